// The PDEV's item store and its four private escapes.
#include "common/voempdev.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "win/hresult.h"

namespace {

// Copies the value in the machine's own byte order. The table's literal bytes expect
// little-endian: LongBytes(13) is 13, 0, 0, 0.
std::vector<BYTE> LongBytes(LONG v) {
  std::vector<BYTE> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

// Input of the set-item escape: id, stated length, then `payload` bytes.
std::vector<BYTE> SetInput(LONG id, DWORD statedLength, std::vector<BYTE> payload) {
  // The stated length is not taken from the payload, so a case can make the two disagree: length 5
  // with four payload bytes gives a 12-byte input that claims one byte too many.
  std::vector<BYTE> in = LongBytes(id);
  // The cast keeps the bit pattern, so 0xFFFFFFFF goes in as four FF bytes. Adding the 8 header
  // bytes to it in 32 bits would wrap to 7, which is why a huge length has its own row.
  const auto len = LongBytes(static_cast<LONG>(statedLength));
  in.insert(in.end(), len.begin(), len.end());
  in.insert(in.end(), payload.begin(), payload.end());
  return in;
}

// The answer of GetItem is dropped: an absent item and an empty one both come back as an empty
// buffer, so a test that must tell them apart asks HasItem.
ByteBuffer Item(VOemPdev& pdev, LONG id) {
  ByteBuffer b;
  pdev.GetItem(id, b);
  return b;
}

// The outputs start with 77, "left" and 5, so the first half proves that a getter which finds
// nothing also resets its output.
TEST(VOemPdevItems, GettersOfAbsentAndPresentItems) {
  VOemPdev pdev;
  LONG value = 77;
  CXString text(u"left");
  ByteBuffer bytes(ByteBuffer::createFromLongValue(5));
  EXPECT_FALSE(pdev.GetItemLong(16, &value));
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(pdev.GetItemString(7, text));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_FALSE(pdev.GetItem(7, bytes));
  EXPECT_TRUE(bytes.isEmpty());

  pdev.SetItemLong(16, -42);
  EXPECT_TRUE(pdev.GetItemLong(16, &value));
  EXPECT_EQ(value, -42);
  pdev.SetItemString(7, CXString(u"Report"));
  EXPECT_EQ(Item(pdev, 7).getDword(), 14u);  // 6 units and a NUL
  EXPECT_TRUE(pdev.GetItemString(7, text));
  EXPECT_EQ(text, CXString(u"Report"));
  // Replacing keeps one item; a text item read as a long reads its first four bytes.
  pdev.SetItemString(7, CXString(u"B"));
  // One unit and its NUL, two bytes each; the 14 bytes of the longer text are gone.
  EXPECT_EQ(Item(pdev, 7).getDword(), 4u);
  EXPECT_TRUE(pdev.GetItemLong(7, &value));
  EXPECT_EQ(value, 'B');
  pdev.ClearItems();
  EXPECT_EQ(pdev.GetItemCount(), 0u);
}

TEST(VOemPdevItems, SettingTheDevmodeCopyEmptiesTheCachedSettingsList) {
  VOemPdev pdev;
  // The temporary vector lives until the end of the statement, so its pointer stays valid while
  // the buffer is built and the item is set.
  pdev.SetItem(1, ByteBuffer(std::vector<BYTE>(300, 1).data(), 300));
  ASSERT_TRUE(pdev.HasItem(22));  // made even when it did not exist
  EXPECT_TRUE(Item(pdev, 22).isEmpty());
  // Item 22 gets content first, so that the second write of item 1 has something to throw away.
  pdev.SetItem(22, ByteBuffer::createFromLongValue(9));
  pdev.SetItem(1, ByteBuffer::createFromLongValue(1));
  EXPECT_TRUE(Item(pdev, 22).isEmpty());
}

// One table over the escapes: code, input, output size -> answer, stored item, output.
struct EscapeCase {
  // Becomes part of the test's name, so it must be unique and hold only characters that GoogleTest
  // accepts there.
  const char* name;
  DWORD code;
  std::vector<BYTE> in;
  // Also the size of the buffer the test allocates; 0 passes a null output pointer.
  DWORD outSize;
  LONG answer;
  std::vector<BYTE> out;  // expected output bytes (empty: not checked)
};

// GoogleTest finds this by argument-dependent lookup; without it, a failing case would be shown as
// a dump of the struct's bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class VOemPdevEscapes : public ::testing::TestWithParam<EscapeCase> {};

// Before every case the store holds: 13 = "ab" (UTF-16, 6 bytes), 30 and 26 = passcodes,
// 50 = 10 bytes.
TEST_P(VOemPdevEscapes, AnswersAndLeavesTheStoreAsTheTableSays) {
  const EscapeCase& c = GetParam();
  VOemPdev pdev;
  pdev.SetItemString(13, CXString(u"ab"));
  pdev.SetItemString(30, CXString(u"1234"));
  pdev.SetItemString(26, CXString(u"9999"));
  pdev.SetItem(50, ByteBuffer(std::vector<BYTE>(10, 0xAB).data(), 10));
  // 0xEE marks bytes nobody wrote: a row expecting 0xEE proves the output was left alone, and one
  // expecting zeros proves it was cleared.
  std::vector<BYTE> out(c.outSize, 0xEE);
  // An empty vector may return a non-null data(), so null is passed explicitly for a missing input
  // or output.
  const LONG answer = pdev.HandlePrivateEscape(c.code, static_cast<DWORD>(c.in.size()),
                                               c.in.empty() ? nullptr : c.in.data(), c.outSize,
                                               out.empty() ? nullptr : out.data());
  EXPECT_EQ(answer, c.answer);
  if (!c.out.empty()) {
    EXPECT_EQ(out, c.out);
  }
}

const LONG kFail = E_FAIL;
// The set and value codes write their answer into a four-byte output as well as returning it. The
// other two codes do not: on failure the size code leaves the output as it was, and the bytes code
// leaves zeros once it has accepted the input.
const std::vector<BYTE> kFailBytes = LongBytes(E_FAIL);
const std::vector<BYTE> kOneBytes = LongBytes(1);

// A set input needs at least 12 bytes. The 11-byte row fails although its stated length of 3 fits
// exactly behind the 8-byte header, so short items must be sent with filler up to four payload
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, VOemPdevEscapes,
    ::testing::Values(
        // 0xF43574AA: set an item.
        EscapeCase{"SetStoresAndAnswersInAFourByteOutput", 0xF43574AA, SetInput(40, 2, {'h', 'i', 0, 0}), 4, 1, kOneBytes},
        EscapeCase{"SetWithElevenBytesFails", 0xF43574AA, {1, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3}, 4, kFail, kFailBytes},
        EscapeCase{"SetWithLengthPastTheInputFails", 0xF43574AA, SetInput(40, 5, {1, 2, 3, 4}), 4, kFail, kFailBytes},
        EscapeCase{"SetWithAHugeLengthFails", 0xF43574AA, SetInput(40, 0xFFFFFFFFu, {1, 2, 3, 4}), 0, kFail, {}},
        EscapeCase{"SetWithoutInputFails", 0xF43574AA, {}, 4, kFail, kFailBytes},
        EscapeCase{"SetLeavesAnOutputOfOtherSizeAlone", 0xF43574AA, SetInput(40, 4, {1, 2, 3, 4}), 8, 1,
                   std::vector<BYTE>(8, 0xEE)},
        // Ids the plug-in alone writes are refused from outside.
        EscapeCase{"SetOfTheDevmodeCopyIsRefused", 0xF43574AA, SetInput(1, 4, {1, 2, 3, 4}), 4, kFail, kFailBytes},
        EscapeCase{"SetOfTheSpoolPathIsRefused", 0xF43574AA, SetInput(6, 4, {'/', 0, 'x', 0}), 4, kFail, kFailBytes},
        EscapeCase{"SetOfTheSettingsListIsRefused", 0xF43574AA, SetInput(22, 4, {1, 2, 3, 4}), 4, kFail, kFailBytes},
        EscapeCase{"SetOfThePageNumberIsRefused", 0xF43574AA, SetInput(17, 4, {1, 0, 0, 0}), 4, kFail, kFailBytes},
        EscapeCase{"SetOfAPasscodeIsAllowed", 0xF43574AA, SetInput(30, 4, {'9', 0, 0, 0}), 4, 1, kOneBytes},
        // 0xF43574AB: size of an item.
        EscapeCase{"SizeOfAnItem", 0xF43574AB, LongBytes(13), 4, 1, LongBytes(6)},
        EscapeCase{"SizeOfAnAbsentItemFails", 0xF43574AB, LongBytes(99), 4, kFail, std::vector<BYTE>(4, 0xEE)},
        EscapeCase{"SizeWithAnEightByteOutputFails", 0xF43574AB, LongBytes(13), 8, kFail, {}},
        EscapeCase{"SizeWithAShortInputFails", 0xF43574AB, {13, 0, 0}, 4, kFail, {}},
        EscapeCase{"SizeOfAPasscodeIsRefused", 0xF43574AB, LongBytes(30), 4, kFail, std::vector<BYTE>(4, 0xEE)},
        // 0xF43574AC: bytes of an item.
        EscapeCase{"ItemBytesZeroFilledBeyondTheItem", 0xF43574AC, LongBytes(13), 8, 1,
                   {'a', 0, 'b', 0, 0, 0, 0, 0}},
        EscapeCase{"ItemExactlyAsLongAsTheOutput", 0xF43574AC, LongBytes(50), 10, 1, std::vector<BYTE>(10, 0xAB)},
        EscapeCase{"ItemLongerThanTheOutputFailsAndLeavesZeros", 0xF43574AC, LongBytes(50), 8, kFail,
                   std::vector<BYTE>(8, 0)},
        EscapeCase{"AbsentItemFailsAndLeavesZeros", 0xF43574AC, LongBytes(99), 3, kFail, std::vector<BYTE>(3, 0)},
        EscapeCase{"PasscodeBytesAreRefusedAndTheOutputStaysZero", 0xF43574AC, LongBytes(26), 16, kFail,
                   std::vector<BYTE>(16, 0)},
        EscapeCase{"JobPasscodeBytesAreRefused", 0xF43574AC, LongBytes(30), 16, kFail, std::vector<BYTE>(16, 0)},
        EscapeCase{"ItemBytesWithAFiveByteInputFail", 0xF43574AC, {13, 0, 0, 0, 0}, 8, kFail,
                   std::vector<BYTE>(8, 0xEE)},
        // 0xF43574AD: a value stored as item 48.
        EscapeCase{"ValueAnswersOneInAFourByteOutput", 0xF43574AD, LongBytes(7), 4, 1, kOneBytes},
        EscapeCase{"ValueWithAShortInputFails", 0xF43574AD, {7, 0}, 4, kFail, kFailBytes},
        EscapeCase{"ValueWithoutInputFails", 0xF43574AD, {}, 0, kFail, {}},
        // Any other code goes on to the next handler.
        EscapeCase{"OtherCodesPassOn", 0xF4357504, LongBytes(13), 4, E_NOTIMPL, std::vector<BYTE>(4, 0xEE)}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

// Follows the escapes into the store, which the table above does not look at: what a successful
// write leaves there, and that a refused one changes nothing.
TEST(VOemPdevEscapeEffects, WritesReachTheStoreAndRefusalsLeaveItAlone) {
  VOemPdev pdev;
  pdev.SetItemString(6, CXString(u"/private/spool.tmp"));
  auto in = SetInput(40, 3, {7, 8, 9, 10});  // the stated length wins over the input size
  // With no output buffer the item is still stored, and the answer comes back through the return
  // value alone.
  EXPECT_EQ(pdev.HandlePrivateEscape(0xF43574AA, static_cast<DWORD>(in.size()), in.data(), 0, nullptr), 1);
  EXPECT_EQ(Item(pdev, 40), ByteBuffer(std::vector<BYTE>{7, 8, 9}.data(), 3));
  in = SetInput(6, 4, {'/', 0, 'x', 0});
  EXPECT_EQ(pdev.HandlePrivateEscape(0xF43574AA, static_cast<DWORD>(in.size()), in.data(), 0, nullptr), E_FAIL);
  CXString path;
  pdev.GetItemString(6, path);
  EXPECT_EQ(path, CXString(u"/private/spool.tmp"));
  in = SetInput(1, 4, {1, 2, 3, 4});
  pdev.HandlePrivateEscape(0xF43574AA, static_cast<DWORD>(in.size()), in.data(), 0, nullptr);
  // A write of item 1 that got through would also have created item 22, so both must be absent.
  EXPECT_FALSE(pdev.HasItem(1));
  EXPECT_FALSE(pdev.HasItem(22));

  const auto value = LongBytes(-3);
  EXPECT_EQ(pdev.HandlePrivateEscape(0xF43574AD, 4, value.data(), 0, nullptr), 1);
  LONG v = 0;
  EXPECT_TRUE(pdev.GetItemLong(48, &v));
  EXPECT_EQ(v, -3);
  // An empty item can be set and read back as size 0.
  in = SetInput(41, 0, {0, 0, 0, 0});
  // The stated length is 0, and the four filler bytes only bring the input up to the accepted
  // minimum.
  EXPECT_EQ(pdev.HandlePrivateEscape(0xF43574AA, static_cast<DWORD>(in.size()), in.data(), 0, nullptr), 1);
  const auto id = LongBytes(41);
  // Starts at 99, so the 0 below must have been written by the escape.
  DWORD size = 99;
  EXPECT_EQ(pdev.HandlePrivateEscape(0xF43574AB, 4, id.data(), 4, &size), 1);
  EXPECT_EQ(size, 0u);
}

TEST(VOemPdevEscapeEffects, OutsideWritableIdsAreAllButTheInternalOnes) {
  for (LONG id : {1, 6, 7, 8, 10, 16, 17, 22, 24, 32}) EXPECT_FALSE(VOemPdev::IsWritableFromOutside(id)) << id;
  // Ids without a known use, such as 1000 and -1, are writable too: the rule lists what is
  // refused, so a new internal id stays open to outside writes until it is added there.
  for (LONG id : {4, 5, 9, 11, 13, 26, 30, 45, 46, 48, 1000, -1}) EXPECT_TRUE(VOemPdev::IsWritableFromOutside(id)) << id;
  // Reading has its own rule: 26 and 30 can be set from outside but never read back.
  for (LONG id : {26, 27, 30}) EXPECT_FALSE(VOemPdev::IsReadableFromOutside(id)) << id;
}

}  // namespace
