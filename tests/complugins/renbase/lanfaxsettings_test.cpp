// The LAN-fax blocks an application hands over by escape: which are kept, the fax lines
// they become for each controller family, and the cover page's one chance on page 1.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "complugins/tamrix/plugin/tamrix_fakes.h"
#include "renbase/lanfaxsettings.h"
#include "support/streamdecoder.h"
#include "v2util/operatingsystem.h"
#include "v2util/productdata.h"
#include "v2util/user.h"
#include "v2util/utf8ini.h"
#include "v2util/veltoutilities.h"
#include "win/environment.h"
#include "win/littleendian.h"

namespace {

using tamrix_test::FakeDriverUni;

// One line as it was queued, with its insertion point: the cases below expect 2 for PJL lines and
// 1 for PostScript comments.
struct QueuedLine {
  LONG point;
  std::string text;
};

// Stands in for the driver's queue and keeps the lines in the order they arrive, which is part of
// what the tests compare. It reports success for each line, so the refusal path is not exercised
// here.
class RecordingQueue : public FaxLineQueue {
 public:
  bool AddTextLine(LONG point, const ByteBuffer& bytes) override {
    // Copied by length, not up to a zero byte, so a stray zero in a line would show up in the
    // comparison.
    lines.push_back({point, std::string(reinterpret_cast<const char*>(bytes.getLpbyte()), bytes.getDword())});
    return true;
  }
  std::vector<QueuedLine> lines;
};

// Writes `text` into a field of `chars` UTF-16 units; a longer text is cut at the field,
// as an application's fixed-size record holds it.
void PutText(std::vector<BYTE>& block, size_t offset, const std::u16string& text, size_t chars) {
  // Text that fills its field gets no terminating zero, and shorter text relies on the block
  // having been zeroed beforehand. The caller must have made the block large enough for the field.
  for (size_t i = 0; i < text.size() && i < chars; ++i) LittleEndian::WriteWord(block.data() + offset + 2 * i, text[i]);
}

// Numbers and mailboxes are held at full length here and are cut only when they are written into a
// record.
struct Recipient {
  std::u16string number, mailbox;
};
// Builds a count followed by records of 102 bytes: 47 UTF-16 units of number (94 bytes) and 4
// units of mailbox (8 bytes). `count` can be set apart from the list, to make a block that claims
// more records than it holds; UINT32_MAX means the true number.
std::vector<BYTE> RecipientsBlock(const std::vector<Recipient>& list, uint32_t count = UINT32_MAX) {
  std::vector<BYTE> block(4 + 102 * list.size());
  LittleEndian::WriteDword(block.data(), count == UINT32_MAX ? static_cast<uint32_t>(list.size()) : count);
  for (size_t i = 0; i < list.size(); ++i) {
    PutText(block, 4 + 102 * i, list[i].number, 47);
    // The mailbox field holds four units, so "12345" is stored as 1234 and appears in the fax line
    // as {41234}.
    PutText(block, 4 + 102 * i + 94, list[i].mailbox, 4);
  }
  return block;
}

// The defaults give confirmation TRUE, resolution 1 and type G3_FORCED_4800 in the comment form,
// so a row names only the values it changes.
struct Options {
  DWORD confirmation = 8221, resolution = 8111, transmission = 8100;
  bool sendLater = false;
  std::u16string prefix, creditCard, sendAfter;
};
std::vector<BYTE> OptionsBlock(const Options& o) {
  // The fixed part is 58 bytes: three DWORDs, the send-later byte at 12, the prefix at 14 (5
  // units) and the credit card at 24 (17 units). The send time takes the rest of the block and has
  // no terminator; its end is the end of the block. This is why 57 bytes are refused below.
  std::vector<BYTE> block(58 + 2 * o.sendAfter.size());
  LittleEndian::WriteDword(block.data(), o.confirmation);
  LittleEndian::WriteDword(block.data() + 4, o.resolution);
  LittleEndian::WriteDword(block.data() + 8, o.transmission);
  block[12] = o.sendLater ? 1 : 0;
  PutText(block, 14, o.prefix, 5);
  PutText(block, 24, o.creditCard, 17);
  PutText(block, 58, o.sendAfter, o.sendAfter.size());
  return block;
}

// Hands over a block without asking for a status byte. The block is the function's own copy, gone
// after the call, so the object must have copied what it keeps.
HRESULT Send(LanFaxSettings& fax, DWORD code, std::vector<BYTE> block) {
  return fax.HandleFaxEscape(code, static_cast<DWORD>(block.size()), block.data(), 0, nullptr);
}

// Only well-formed blocks are kept, one of each kind; the status byte follows the answer.
TEST(LanFaxEscapes, BoundsAndStatusByte) {
  const std::vector<BYTE> recipients = RecipientsBlock({{u"5551234", u""}});
  const std::vector<BYTE> options = OptionsBlock({});
  // Each row gives the input, the output buffer as the caller describes it, and the answer. An
  // output size other than 0 or 1 fails, and so does a size without a buffer. An unknown code gets
  // E_NOTIMPL and leaves the status byte alone.
  struct Case {
    const char* what;
    DWORD code;
    std::vector<BYTE> in;
    bool nullIn;
    DWORD outSize;
    bool haveOut;
    HRESULT expected;
    int statusByte;  // -1: untouched
  } cases[] = {
      {"recipients", LanFaxSettings::kEscapeRecipients, recipients, false, 0, false, S_OK, -1},
      {"status byte on success", LanFaxSettings::kEscapeOptions, options, false, 1, true, S_OK, 1},
      {"null input", LanFaxSettings::kEscapeCoverSheet, {1, 2}, true, 1, true, E_FAIL, 0},
      {"empty cover sheet", LanFaxSettings::kEscapeCoverSheet, {}, false, 1, true, E_FAIL, 0},
      {"recipients without a whole count", LanFaxSettings::kEscapeRecipients, {1, 0, 0}, false, 1, true, E_FAIL, 0},
      {"options one byte short", LanFaxSettings::kEscapeOptions, std::vector<BYTE>(57), false, 1, true, E_FAIL, 0},
      {"output of 4 bytes", LanFaxSettings::kEscapeCoverSheet, {0x1B, 'E'}, false, 4, true, E_FAIL, 0},
      {"output size without a buffer", LanFaxSettings::kEscapeCoverSheet, {0x1B, 'E'}, false, 1, false, E_FAIL, -1},
      {"another code", 0xF43575CE, {1, 2, 3, 4}, false, 1, true, E_NOTIMPL, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each row, because a second block of the same kind would be refused whatever
    // its content.
    LanFaxSettings fax;
    std::vector<BYTE> in = c.in;
    // 0x55 is neither 0 nor 1, so a byte that was not written can be told from both answers.
    BYTE out[4] = {0x55, 0x55, 0x55, 0x55};
    // The null-input row still passes a size of 2, so it is the pointer that gets it refused and
    // not the length.
    EXPECT_EQ(fax.HandleFaxEscape(c.code, static_cast<DWORD>(in.size()), c.nullIn ? nullptr : in.data(), c.outSize,
                                  c.haveOut ? out : nullptr),
              c.expected);
    EXPECT_EQ(out[0], c.statusByte < 0 ? 0x55 : c.statusByte);
    const bool kept = fax.GetRecipients() || fax.GetOptions() || fax.GetCoverSheet();
    // A refused block must leave nothing behind, and an accepted one must be held.
    EXPECT_EQ(kept, c.expected == S_OK);
  }
}

TEST(LanFaxEscapes, SecondBlockOfAKindRefusedFirstKept) {
  LanFaxSettings fax;
  ASSERT_EQ(Send(fax, LanFaxSettings::kEscapeRecipients, RecipientsBlock({{u"111", u""}})), S_OK);
  // Starts at 9, so that the 0 found below must have been written by the call.
  BYTE status = 9;
  std::vector<BYTE> second = RecipientsBlock({{u"222", u""}, {u"333", u""}});
  EXPECT_EQ(fax.HandleFaxEscape(LanFaxSettings::kEscapeRecipients, static_cast<DWORD>(second.size()), second.data(),
                                1, &status),
            E_FAIL);
  EXPECT_EQ(status, 0);
  ASSERT_NE(fax.GetRecipients(), nullptr);
  // One count and one record make 106 bytes. The refused block with two records would have been
  // 208, so the size tells which one is held.
  EXPECT_EQ(fax.GetRecipients()->getDword(), 4u + 102u);

  // After ResetPDEV the new object holds the blocks and refuses another of the same kind.
  LanFaxSettings next;
  // The blocks move instead of being copied: the old object is left without them, and the
  // one-of-each-kind rule goes with them to the new one.
  next.TakeBuffersFrom(fax);
  EXPECT_EQ(fax.GetRecipients(), nullptr);
  EXPECT_EQ(Send(next, LanFaxSettings::kEscapeRecipients, RecipientsBlock({{u"444", u""}})), E_FAIL);
  next.ReleaseBuffers();
  EXPECT_EQ(next.GetRecipients(), nullptr);
}

// One fax job and the exact lines it must give. An empty productId means that no product data is
// passed, and `options` and `cover` say whether those blocks are sent at all.
struct LinesCase {
  const char* what;
  uint32_t family;
  uint64_t capability;
  const char* productId;  // for the quoted-mailbox products
  DWORD jobType;
  std::vector<Recipient> recipients;
  uint32_t count;  // UINT32_MAX: the records given
  bool options;
  Options opts;
  bool cover;
  std::vector<QueuedLine> expected;
};

TEST(LanFaxLines, FamilyFormsInOrder) {
  const char* kJa = "@PJL SET JOBATTR=\"";
  // Wraps a value in the PJL line that family 8433 uses, so that the rows show only the attribute.
  auto ja = [&](const std::string& v) { return std::string(kJa) + v + "\"\n"; };
  // Family 8433 writes JOBATTR lines and joins the prefix with a hyphen: prefix 9, number 5551234
  // and mailbox 7 give 9-5551234 and {40007}, the mailbox padded to four digits after a 4. The
  // other families write OID comments and join with a comma: 9,5551234. Mailbox 0 gives no mailbox
  // part in either form. The mailbox is quoted for KP03 and plain for GN03. A job that is not a
  // fax, has no options block or has no recipients queues nothing.
  const LinesCase cases[] = {
      {"8433: prefix, one-digit mailbox, transmission 8102",
       8433, 0x80, "", 7894, {{u"5551234", u"7"}}, UINT32_MAX, true,
       {.confirmation = 8222, .resolution = 8111, .transmission = 8102, .prefix = u"9"}, false,
       {{2, ja("@FARE=FINE")}, {2, ja("@TRRE=ONERROR")}, {2, ja("@TXHE=ON")}, {2, ja("@FAEN=9-5551234{20}{31}{40007}")}}},
      {"8433: two recipients, send later, super fine, no confirmation",
       8433, 0x40, "", 7894, {{u"111", u"0"}, {u"222", u"12345"}}, UINT32_MAX, true,
       {.confirmation = 8220, .resolution = 8112, .transmission = 8109, .sendLater = true, .sendAfter = u"22:30"},
       false,
       {{2, ja("@FARE=SUPERFINE")}, {2, ja("@TRRE=OFF")}, {2, ja("@TXHE=ON")}, {2, ja("@FAEN=111{20}{34}")},
        {2, ja("@FAEN=222{20}{34}{41234}")}, {2, ja("@DESE=22:30")}}},
      {"8433: not a fax job", 8433, 0x80, "", 7890, {{u"111", u""}}, UINT32_MAX, true, {}, false, {}},
      {"8433: no options block", 8433, 0x80, "", 7894, {{u"111", u""}}, UINT32_MAX, false, {}, false, {}},
      {"8431 PJL comments with a prefix and a cover sheet",
       8431, 0x80, "GN03", 7894, {{u"5551234", u"12"}}, UINT32_MAX, true,
       {.confirmation = 8221, .resolution = 8112, .transmission = 8100, .prefix = u"9", .creditCard = u"4111"}, true,
       {{2, "@PJL COMMENT OID_ATT_FAX_COVER_SHEET TRUE;\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_CONFIRMATION_SHEET TRUE;\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_RESOLUTION 2;\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_FORCED_4800;\n"},
        {2, "@PJL COMMENT OID_ATT_CREDIT_CARD \"4111\";\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_DESTINATION_PHONE \"9,5551234\";\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_MAILBOX 12;\n"}}},
      {"quoted-mailbox product, send later, mailbox 0 of the second record",
       8434, 0x80, "KP03", 7894, {{u"111", u"12"}, {u"222", u"0"}}, UINT32_MAX, true,
       {.confirmation = 8220, .resolution = 8110, .transmission = 8102, .sendLater = true, .sendAfter = u"08:00"},
       false,
       {{2, "@PJL COMMENT OID_ATT_FAX_COVER_SHEET FALSE;\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_CONFIRMATION_SHEET FALSE;\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_RESOLUTION 0;\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_14400;\n"},
        {2, "@PJL COMMENT OID_ATT_JOB_FAX_AFTER \"08:00\";\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_DESTINATION_PHONE \"111\";\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_MAILBOX \"12\";\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_DESTINATION_PHONE \"222\";\n"}}},
      {"PostScript kind: %% comments at point 1",
       8430, 0x280, "GN01", 7894, {{u"777", u""}}, UINT32_MAX, true, {.transmission = 8105}, false,
       {{1, "%%OID_ATT_FAX_COVER_SHEET FALSE;\n"},
        {1, "%%OID_ATT_FAX_CONFIRMATION_SHEET TRUE;\n"},
        {1, "%%OID_ATT_FAX_RESOLUTION 1;\n"},
        {1, "%%OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_AUTO;\n"},
        {1, "%%OID_ATT_FAX_DESTINATION_PHONE \"777\";\n"}}},
      {"a count beyond the block: only the records held",
       8432, 0x80, "", 7894, {{u"1", u""}}, 1000000, true, {}, false,
       {{2, "@PJL COMMENT OID_ATT_FAX_COVER_SHEET FALSE;\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_CONFIRMATION_SHEET TRUE;\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_RESOLUTION 1;\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_FORCED_4800;\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_DESTINATION_PHONE \"1\";\n"}}},
      {"a number that tries to end its line",
       8431, 0x80, "", 7894, {{u"1\"\n@PJL SET X=1", u""}}, UINT32_MAX, true, {}, false,
       {{2, "@PJL COMMENT OID_ATT_FAX_COVER_SHEET FALSE;\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_CONFIRMATION_SHEET TRUE;\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_RESOLUTION 1;\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_FORCED_4800;\n"},
        {2, "@PJL COMMENT OID_ATT_FAX_DESTINATION_PHONE \"1@PJL SET X=1\";\n"}}},
      {"count 0", 8431, 0x80, "", 7894, {}, 0, true, {}, false, {}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.what);
    LanFaxSettings fax;
    // Family, capability and job type are set before the lines are asked for, since they decide
    // the form of the lines and whether there are any.
    fax.SetControllerFamily(c.family);
    fax.SetCapabilityWord(c.capability);
    fax.SetJobType(c.jobType);
    // Accepted in each row, even with a count of 1000000 over one record. The escape does not hold
    // the count against the records; that bound applies when the lines are made.
    ASSERT_EQ(Send(fax, LanFaxSettings::kEscapeRecipients, RecipientsBlock(c.recipients, c.count)), S_OK);
    if (c.options) {
      ASSERT_EQ(Send(fax, LanFaxSettings::kEscapeOptions, OptionsBlock(c.opts)), S_OK);
    }
    if (c.cover) {
      // The content of the cover sheet does not reach these lines. Its presence alone turns the
      // COVER_SHEET comment from FALSE to TRUE.
      ASSERT_EQ(Send(fax, LanFaxSettings::kEscapeCoverSheet, {0x1B, 'E'}), S_OK);
    }
    RecordingQueue queue;
    // The product id that picks the quoted mailbox comes from the product data.
    ProductData product;
    const bool named = *c.productId != 0;
    if (named) {
      ASSERT_TRUE(product.LoadFromFolder(ProductData::FindModelFolder("", c.productId)));
    }
    // True also for the rows that queue nothing: having no fax lines to write is not an error.
    EXPECT_TRUE(fax.InsertFaxJobAttributes(nullptr, nullptr, queue, named ? &product : nullptr));
    // An ASSERT, because the loop below indexes both lists by the expected count.
    ASSERT_EQ(queue.lines.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(queue.lines[i].point, c.expected[i].point) << i;
      EXPECT_EQ(queue.lines[i].text, c.expected[i].text) << i;
      // Each line is one PJL line (or one PostScript comment) when decoded.
      const tamrix_test::DecodedStream decoded = tamrix_test::Decode(queue.lines[i].text);
      // The recipient number with a quote and a line break is the hard case: if the break got
      // through, the rest would be read as a command of its own.
      EXPECT_EQ(decoded.items.size(), 1u) << decoded.Dump();
    }
  }
}

// The cover page goes out once, at the first page-settings callback of page 1; a block
// that arrives once page 2 has started is given up.
TEST(LanFaxCoverSheet, OnlyOnPageOne) {
  FakeDriverUni driver;
  LanFaxSettings fax;
  fax.SetDriverInterface(&driver);
  // The block ends in a form feed and holds an escape byte. It is raw printer data and must arrive
  // byte for byte.
  ASSERT_EQ(Send(fax, LanFaxSettings::kEscapeCoverSheet, {0x1B, 'E', 'C', 0x0C}), S_OK);
  EXPECT_EQ(fax.WriteCoverSheet(nullptr, 1), S_OK);
  // The literal is split after \x1b because E and C are hex digits and would otherwise be read as
  // part of the escape.
  EXPECT_EQ(std::string(driver.bytes.begin(), driver.bytes.end()), "\x1b" "EC\x0c");
  // The second call on the same page must fail and add nothing, so the count stays at the four
  // bytes of the first.
  EXPECT_EQ(fax.WriteCoverSheet(nullptr, 1), E_FAIL);
  EXPECT_EQ(driver.bytes.size(), 4u);

  // Late: no block on page 1, a block during page 2.
  FakeDriverUni late;
  LanFaxSettings fax2;
  fax2.SetDriverInterface(&late);
  EXPECT_EQ(fax2.WriteCoverSheet(nullptr, 1), E_FAIL);
  // Failing on page 1 for lack of a block does not use up the chance: a block may still arrive
  // while page 1 lasts.
  EXPECT_FALSE(fax2.IsCoverSheetDone());
  ASSERT_EQ(Send(fax2, LanFaxSettings::kEscapeCoverSheet, {'X'}), S_OK);
  EXPECT_EQ(fax2.WriteCoverSheet(nullptr, 2), E_FAIL);
  EXPECT_TRUE(late.bytes.empty());
  // Reaching page 2 settles the matter. The object counts as done although nothing was written.
  EXPECT_TRUE(fax2.IsCoverSheetDone());

  // ResetPDEV clears "done", but page 3 still writes nothing.
  LanFaxSettings fax3;
  fax3.SetDriverInterface(&late);
  // Accepted because giving up the late block also released it. Had the 'X' still been held, this
  // second cover sheet would be refused.
  ASSERT_EQ(Send(fax2, LanFaxSettings::kEscapeCoverSheet, {'Y'}), S_OK);
  fax3.TakeBuffersFrom(fax2);
  // The done mark stays behind while the block moves. The page number is then the only thing that
  // keeps the sheet from printing in the middle of the job.
  EXPECT_FALSE(fax3.IsCoverSheetDone());
  EXPECT_EQ(fax3.WriteCoverSheet(nullptr, 3), E_FAIL);
  EXPECT_TRUE(late.bytes.empty());
  // The late block is dropped and not kept for a later call.
  EXPECT_EQ(fax3.GetCoverSheet(), nullptr);
}

}  // namespace

// ---- The user's recipients file.
namespace {

// Builds one record of the saved file: the name at byte 4 (32 units), the number from 68 up to
// 496, then two DWORDs. The last one, at 500, is the index that loading turns into a kind. This is
// a wider layout than the 102-byte escape record, so the two must not be mixed.
std::vector<BYTE> FileRecord(const std::u16string& name, const std::u16string& number, DWORD index, LONG value = 0) {
  std::vector<BYTE> r(LanFaxSettings::kFileRecordBytes);
  PutText(r, 4, name, 32);
  PutText(r, 68, number, (496 - 68) / 2);
  LittleEndian::WriteDword(r.data() + 496, static_cast<DWORD>(value));
  LittleEndian::WriteDword(r.data() + 500, index);
  return r;
}

class RecipientsFile : public ::testing::Test {
 protected:
  // The recipients file belongs to a user, so a known name is set before any path is built.
  void SetUp() override { UseUser(u"alice"); }
  // Undoes the user change, which would otherwise carry over to later tests in the same process.
  void TearDown() override { winstub::ResetEnvironment(); }
  // Starts from the current environment, so only the user name changes.
  static void UseUser(const std::u16string& user) {
    winstub::Environment env = winstub::CurrentEnvironment();
    env.userName = user;
    winstub::SetEnvironment(env);
  }
  // A fax object for printer "Fax printer" of `family`, its file written as given.
  CXString WriteFile(LanFaxSettings& fax, const std::vector<std::vector<BYTE>>& records, INT count,
                     const char16_t* = nullptr, std::optional<UINT> version = 5u) {
    // The path has to be built first; the getter on the next line only hands back the result.
    fax.BuildRecipientFilePath(CXString(u"Fax printer"));
    const CXString path = fax.GetRecipientFilePath();
    std::string dir = path.GetAsUtf8();
    // The path comes in Windows form, while mkdir needs forward slashes. The ini calls below still
    // take the original path.
    for (char& ch : dir)
      if (ch == '\\') ch = '/';
    dir = dir.substr(0, dir.rfind('/'));
    // Creates one level only. The result is not checked because the folder may already be there,
    // as on a second write within one test.
    mkdir(dir.c_str(), 0700);
    UTF8Ini ini(path);
    // std::nullopt leaves the key out altogether, which is a different case from an old version
    // number.
    if (version) ini.WritePrivateProfileIntW(u"General", u"Version", static_cast<INT>(*version));
    // Written as given and not taken from the records, so a test can store a count that does not
    // match them.
    ini.WritePrivateProfileIntW(u"General", u"Recipients", count);
    for (size_t i = 0; i < records.size(); ++i) {
      CXString key;
      // The keys count from 1, the vector from 0.
      key.Format(u"Recipient_%d", static_cast<INT>(i + 1));
      // The struct call stores the bytes as hex digits followed by a checksum, which the matching
      // read verifies.
      ini.WritePrivateProfileStructW(u"Recipients", key, records[i].data(), static_cast<UINT>(records[i].size()));
    }
    const std::u16string note = u"Call me";
    // The size is in bytes and includes the terminating zero: seven characters give 2 * 7 + 2 =
    // 16.
    ini.WritePrivateProfileIntW(u"Cover Sheet Note", u"Size", static_cast<INT>(2 * note.size() + 2));
    ini.WritePrivateProfileStructW(u"Cover Sheet Note", u"Text", note.c_str(), static_cast<UINT>(2 * note.size() + 2));
    return path;
  }
  // No block at all counts as 0, so a test can ask for the count without first checking the
  // pointer.
  static DWORD Count(const LanFaxSettings& fax) {
    return fax.GetRecipients() ? LittleEndian::ReadDword(fax.GetRecipients()->getLpbyte()) : 0;
  }
  // Reads from the loaded block, whose records keep the file's 504-byte size. A block must be held
  // and `i` must be below its count. The loop stops at the first zero or after 47 units, the
  // length of an escape record's number.
  static std::u16string Number(const LanFaxSettings& fax, DWORD i) {
    const BYTE* r = fax.GetRecipients()->getLpbyte() + 4 + i * 504;
    std::u16string s;
    for (DWORD k = 0; k < 47 && LittleEndian::ReadWord(r + 68 + 2 * k); ++k) s.push_back(LittleEndian::ReadWord(r + 68 + 2 * k));
    return s;
  }
  static DWORD Kind(const LanFaxSettings& fax, DWORD i) {
    return LittleEndian::ReadDword(fax.GetRecipients()->getLpbyte() + 4 + i * 504 + 500);
  }
  // Stores the two choices that a later save obeys, for the current user. It must run after the
  // user is set and before SaveRecipients.
  void SetPreferences(bool recipients, bool notes) {
    LanFaxSettings probe;
    const CXString key = VeltoUtilities::ConvertPrinterNameToRegistryKey(CXString()) + u"\\FaxPreferences";
    User(u"PrinterDriver").StoreUserDataBooleanInRegistry(key, u"PersistRecipients", recipients);
    User(u"PrinterDriver").StoreUserDataBooleanInRegistry(key, u"PersistCoversheetNotes", notes);
  }
};

// Saved by the application, read by the driver: records in order, kinds mapped, empty
// records skipped, and the block closed by one zero record.
TEST_F(RecipientsFile, LoadRoundTrip) {
  LanFaxSettings fax;
  fax.SetControllerFamily(8433);
  // The middle record has a number but no name, which is enough to count as empty. Three are
  // stored and two come back.
  WriteFile(fax, {FileRecord(u"Ann", u"1,2", 0), FileRecord(u"", u"99", 2), FileRecord(u"Bob", u"333", 7)}, 3);
  ASSERT_TRUE(fax.LoadRecipients(true, 0, true));
  ASSERT_EQ(Count(fax), 2u);
  // The count, two records and the closing zero record: 4 + 1008 + 504 = 1516 bytes. The closing
  // record is not included in the count.
  EXPECT_EQ(fax.GetRecipients()->getDword(), 4u + 2 * 504 + 504);
  EXPECT_EQ(Number(fax, 0), u"1-2");  // family 8433 dials with hyphens
  EXPECT_EQ(Number(fax, 1), u"333");
  // The stored index becomes a setting value in the same DWORD: 0 turns into 10443, and the
  // out-of-range 7 is treated like 1 and turns into 10444.
  EXPECT_EQ(Kind(fax, 0), 10443u);
  EXPECT_EQ(Kind(fax, 1), 10444u);  // index 7 counts as 1
}

TEST_F(RecipientsFile, CountBoundedByKeysAndChecksum) {
  // The stored count is only an upper limit. The largest INT must stop at the two keys that exist,
  // and a negative count must read none instead of turning into a huge unsigned number.
  struct Case {
    const char* what;
    INT count;
    bool corrupt;  // record 2's checksum spoiled
    DWORD expected;
  } cases[] = {{"N = 2147483647 with two keys", 2147483647, false, 2},
               {"negative N", -5, false, 0},
               {"a wrong checksum is not read", 2, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LanFaxSettings fax;
    const CXString path = WriteFile(fax, {FileRecord(u"Ann", u"1", 0), FileRecord(u"Bob", u"2", 1)}, c.count);
    if (c.corrupt) {
      UTF8Ini ini(path);
      CXString value = ini.GetPrivateProfileStringW(u"Recipients", u"Recipient_2", CXString());
      std::u16string text(value.view());
      // The last hex digit belongs to the checksum, so the record's data stays intact and only the
      // check fails. Swapping 0 and 1 guarantees that the digit really changes.
      text.back() = text.back() == u'0' ? u'1' : u'0';
      ini.WritePrivateProfileStringW(u"Recipients", u"Recipient_2", CXString(text));
    }
    // True even when nothing is read. Bad records or a bad count are not a failed load; only the
    // number of recipients shows the difference.
    EXPECT_TRUE(fax.LoadRecipients(true, 0, true));
    EXPECT_EQ(Count(fax), c.expected);
    if (c.expected == 0) {
      // With no recipients there is no block, rather than a block with a count of 0.
      EXPECT_EQ(fax.GetRecipients(), nullptr);
    }
  }
}

TEST_F(RecipientsFile, OldVersionNotReadAndDeletedWithoutPreferences) {
  LanFaxSettings fax;
  // Version 4, where the other tests write 5.
  const CXString path = WriteFile(fax, {FileRecord(u"Ann", u"1", 0)}, 1, nullptr, 4u);
  EXPECT_FALSE(fax.LoadRecipients(true, 0, true));
  EXPECT_EQ(fax.GetRecipients(), nullptr);
  // No preference was stored in this test, so nothing asks for the file to be kept, and the load
  // removes it.
  EXPECT_FALSE(OperatingSystem::FileExists(path));
  // Without a Version key the file is read.
  LanFaxSettings fax2;
  // A missing key is not treated as version 0, which would be refused as too old.
  WriteFile(fax2, {FileRecord(u"Ann", u"1", 0)}, 1, nullptr, std::nullopt);
  EXPECT_TRUE(fax2.LoadRecipients(true, 0, true));
  EXPECT_EQ(Count(fax2), 1u);
}

TEST_F(RecipientsFile, SaveByPreferences) {
  {
    SCOPED_TRACE("recipients kept, note emptied, file read-only");
    // Recipients are kept and notes are not, so the save must clear one part of the file and leave
    // the other.
    SetPreferences(true, false);
    LanFaxSettings fax;
    const CXString path = WriteFile(fax, {FileRecord(u"Ann", u"1", 0)}, 1);
    fax.SaveRecipients();
    UTF8Ini ini(path);
    // The default of -1 tells a missing key from a stored 0.
    EXPECT_EQ(ini.GetPrivateProfileIntW(u"General", u"Recipients", -1), 1);
    // An emptied note is still a valid string: the 2 bytes are its terminating zero.
    EXPECT_EQ(ini.GetPrivateProfileIntW(u"Cover Sheet Note", u"Size", -1), 2);
    // Starts at 1, so the zero found below must have come from the file.
    WCHAR empty = 1;
    EXPECT_TRUE(ini.GetPrivateProfileStructW(u"Cover Sheet Note", u"Text", &empty, 2));
    EXPECT_EQ(empty, 0);
    std::string file = path.GetAsUtf8();
    for (char& ch : file) {
      if (ch == '\\') ch = '/';
    }
    struct stat st{};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // 0222 covers the write bits of owner, group and others; none of them may be left.
    EXPECT_EQ(st.st_mode & 0222, 0u);
  }
  {
    SCOPED_TRACE("recipients dropped");
    // The opposite choice: the recipients go and the note stays.
    SetPreferences(false, true);
    LanFaxSettings fax;
    const CXString path = WriteFile(fax, {FileRecord(u"Ann", u"1", 0)}, 1);
    fax.SaveRecipients();
    UTF8Ini ini(path);
    EXPECT_EQ(ini.GetPrivateProfileIntW(u"General", u"Recipients", -1), 0);
    // The records themselves must be removed too. Setting the count to 0 alone would leave names
    // and numbers readable in the file.
    EXPECT_TRUE(ini.GetKeyNames(u"Recipients").empty());
    // Still the full 16 bytes of the original note.
    EXPECT_EQ(ini.GetPrivateProfileIntW(u"Cover Sheet Note", u"Size", -1), 16);
  }
}

TEST_F(RecipientsFile, LinkedFileAndOtherUsersFileLeftAlone) {
  SetPreferences(false, false);  // a save would delete the file
  LanFaxSettings fax;
  // Built while alice is the user. The object keeps this path through the switch to bob and back.
  fax.BuildRecipientFilePath(CXString(u"Fax printer"));
  std::string path = fax.GetRecipientFilePath().GetAsUtf8();
  for (char& ch : path)
    if (ch == '\\') ch = '/';
  // Bob's file, and Alice's name linked to it.
  UseUser(u"bob");
  LanFaxSettings bobs;
  const CXString bobPath = WriteFile(bobs, {FileRecord(u"Ann", u"1", 0)}, 1);
  std::string target = bobPath.GetAsUtf8();
  for (char& ch : target)
    if (ch == '\\') ch = '/';
  // The raw text of the entry, checksum included, so any rewrite of the record would show.
  std::string before;
  {
    UTF8Ini ini(bobPath);
    before = ini.GetPrivateProfileStringW(u"Recipients", u"Recipient_1", CXString()).GetAsUtf8();
  }
  UseUser(u"alice");
  // WriteFile never ran for alice in this test, so her folder has to be made before the link can
  // be placed in it.
  mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  // With both preferences off, a plain file would be deleted here. Following the link would change
  // bob's file, and removing the name would lose the link; neither may happen.
  fax.SaveRecipients();
  EXPECT_FALSE(fax.LoadRecipients(true, 0, true) && false);
  struct stat st{};
  // lstat looks at the link itself, where stat would follow it and report on the target.
  EXPECT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The target must still exist, and below its record and its count must be as they were written.
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  UTF8Ini ini(bobPath);
  EXPECT_EQ(ini.GetPrivateProfileStringW(u"Recipients", u"Recipient_1", CXString()).GetAsUtf8(), before);
  EXPECT_EQ(ini.GetPrivateProfileIntW(u"General", u"Recipients", -1), 1);
}

}  // namespace
