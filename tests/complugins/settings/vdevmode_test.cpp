// The private DEVMODE part: where it is found, attaching to it, and the whole-part
// operations that the DevMode method uses (size, default, convert, merge).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "complugins/settings/vdevmode_fixture.h"

namespace vdevmode_test {
namespace {

class VDevmodePartTest : public VDevmodeTest {};

// Four little-endian DWORDs, which CopyRules reads one by one at offsets 0, 4, 8 and 12: size,
// signature, version and data size. The first holds 0x1744, which is 5956, the size of the whole
// part. Keeping the bytes as literals, not built from the VDevmode constants, means a change to
// the stored layout fails here.
constexpr BYTE kHeader[16] = {0x44, 0x17, 0, 0, 0x31, 0x4E, 0x4C, 0x56, 1, 0, 0, 0, 0x0C, 0x17, 0, 0};

bool HasDefaultHeader(const BYTE* part) { return std::equal(std::begin(kHeader), std::end(kHeader), part); }
bool IsZero(const BYTE* p, size_t n) {
  return std::all_of(p, p + n, [](BYTE b) { return b == 0; });
}

// ---- Where the part sits.

struct LocateCase {
  const char* name;
  // A factory rather than a ready buffer, so each case starts from fresh bytes; attaching may
  // write into the DEVMODE.
  std::function<DevmodeBuffer()> make;
  ptrdiff_t expectedOffset;  // from the start of the DEVMODE; -1: no part
};

DevmodeBuffer PartAt114And8() {
  // Both size words name valid parts: 200 through offset 114, 16 through offset 8.
  const WORD extra = 200 + VDevmode::kPartSize;
  DevmodeBuffer b(220 + extra, 220, extra);
  // The two parts overlap: the one at 16 covers private bytes 16 to 5971, so the one at 200 starts
  // inside it. Clearing zeroes a whole part, so the part at 200 must come second; the other way
  // round its header would be wiped and only offset 16 would name a valid part.
  VDevmode::ClearOemDevmode(b.priv() + 16);
  VDevmode::ClearOemDevmode(b.priv() + 200);
  b.SetSizeWord(8, 16);
  b.SetSizeWord(114, 200);
  return b;
}

const LocateCase kLocateCases[] = {
    {"Unidrv size word", [] { return DevmodeBuffer::WithPart(16); }, 220 + 16},
    {"odd offset", [] { return DevmodeBuffer::WithPart(17); }, 220 + 17},
    {"PostScript word wins over Unidrv word", PartAt114And8, 220 + 200},
    {"invalid PostScript word falls back to Unidrv word",
     [] {
       auto b = DevmodeBuffer::WithPart(16);
       // A part at 3000 would need 3000 + 5956 = 8956 bytes of private data, while one at 16 needs
       // only 5972. The bad word must not end the search, because the word at offset 8 is still
       // good.
       b.SetSizeWord(114, 3000);
       return b;
     },
     220 + 16},
    {"dmSize 219 has no part although the bytes are there",
     [] {
       const WORD extra = 16 + VDevmode::kPartSize;
       // Everything but dmSize is as in a valid DEVMODE, so the result -1 can only come from the
       // minimum of 220 for dmSize.
       DevmodeBuffer b(219 + extra, 219, extra);
       b.SetSizeWord(8, 16);
       VDevmode::ClearOemDevmode(b.priv() + 16);
       return b;
     },
     -1},
    {"dmDriverExtra one short of the part",
     [] {
       const WORD extra = 16 + VDevmode::kPartSize - 1;
       DevmodeBuffer b(220 + extra, 220, extra);
       b.SetSizeWord(8, 16);
       // Only the 16 header bytes are stamped here. ClearOemDevmode would write all 5956 bytes,
       // one more than the 5955 left behind offset 16.
       VDevmode::StampOemDevmodeHeader(b.priv() + 16);
       return b;
     },
     -1},
    {"offset 0",
     [] {
       auto b = DevmodeBuffer::WithPart(16);
       // The valid part stays in place at 16, so it is the size word alone that decides: nothing
       // searches the private data for a header.
       b.SetSizeWord(8, 0);
       return b;
     },
     -1},
    {"forged offset past the private data",
     [] {
       auto b = DevmodeBuffer::WithPart(16);
       // Offset 65535 lies far outside the buffer, so the range has to be checked before the
       // header at that place is read.
       b.SetSizeWord(8, 0xFFFF);
       return b;
     },
     -1},
    {"size field 5955",
     [] {
       auto b = DevmodeBuffer::WithPart(16);
       WriteDword(b.priv() + 16, 5955);
       return b;
     },
     -1},
    {"signature VLN2",
     [] {
       auto b = DevmodeBuffer::WithPart(16);
       // The signature starts at byte 4 of the part and its lowest byte comes first, so this
       // changes the '1' to '2' and leaves the other three bytes alone.
       b.priv()[16 + 4] = '2';
       return b;
     },
     -1},
    {"dmDriverExtra 9: the size word would pass the end", [] { return DevmodeBuffer(220 + 9, 220, 9); }, -1},
    {"dmDriverExtra 0", [] { return DevmodeBuffer(220, 220, 0); }, -1},
    {"dmSize past the buffer",
     [] {
       auto b = DevmodeBuffer::WithPart(16);
       // dmSize also says where the private data begins. With 4000 in place of 220 and
       // dmDriverExtra unchanged, the two together reach past the end of the buffer.
       b.devmode()->dmSize = 4000;
       return b;
     },
     -1},
    {"truncated buffer: dmDriverExtra claims more than is there",
     [] {
       const WORD extra = 16 + VDevmode::kPartSize;
       // The DEVMODE claims 220 + 5972 = 6192 bytes but only 6092 exist. The header itself lies
       // within them and is valid, so only a comparison with the real buffer size can turn the
       // part down.
       DevmodeBuffer b(220 + extra - 100, 220, extra);
       b.SetSizeWord(8, 16);
       VDevmode::StampOemDevmodeHeader(b.priv() + 16);
       return b;
     },
     -1},
};

TEST_F(VDevmodePartTest, LocatesThePartOnlyWhereEveryCheckHolds) {
  for (const LocateCase& c : kLocateCases) {
    SCOPED_TRACE(c.name);
    DevmodeBuffer b = c.make();
    BYTE* part = VDevmode::GetOemDevmodeFromDevmode(b.devmode(), b.size());
    EXPECT_EQ(part ? part - b.data() : -1, c.expectedOffset);
    // The overload without a size has nothing but dmSize and dmDriverExtra to go by. It may be
    // called only when these fit the buffer, otherwise it could read past the end; where they do
    // fit, both overloads must agree.
    if (VDevmode::IsDevmodeWithinBuffer(b.devmode(), b.size())) {
      EXPECT_EQ(VDevmode::GetOemDevmodeFromDevmode(b.devmode()), part);
    }
    VDevmode reader;
    EXPECT_EQ(reader.AttachToDevmode(b.devmode(), true, b.size()), false);  // an empty part holds no data
    // AttachToDevmode answers false both for an empty part and for none at all, so a caller who
    // needs to know whether there is a part has to ask IsAttached.
    EXPECT_EQ(reader.IsAttached(), part != nullptr);
    EXPECT_EQ(reader.GetOemPart(), part);
  }
}

TEST_F(VDevmodePartTest, NullArgumentsThrowWithTheirContext) {
  struct Case {
    const char16_t* context;
    std::function<void()> call;
  };
  const Case cases[] = {
      {u"VDevmode::VDevmode", [] { VDevmode reader(nullptr, true); }},
      {u"VDevmode::GetOemDevmodeFromDevmode", [] { VDevmode::GetOemDevmodeFromDevmode(nullptr); }},
      {u"VDevmode::ClearOemDevmode", [] { VDevmode::ClearOemDevmode(nullptr); }},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const ExceptionInvalidArgumentNullPointer& e) {
      EXPECT_EQ(e.GetContext(), CXString(c.context));
    }
  }
  VDevmode reader;
  EXPECT_FALSE(reader.AttachToDevmode(nullptr));
  // The reader was never attached, so its part is null as well and both arguments are null.
  // Copying answers false here, whereas ClearOemDevmode throws.
  EXPECT_FALSE(VDevmode::CopyOemDevmode(nullptr, reader.GetOemPart()));
  // With a size given, a null DEVMODE simply has no part. The overload without a size throws for
  // the same pointer, as the table above expects.
  EXPECT_EQ(VDevmode::GetOemDevmodeFromDevmode(nullptr, 5000), nullptr);
}

// ---- Attaching.

TEST_F(VDevmodePartTest, AttachTerminatesNamesAndAnswersWhetherThePartHoldsData) {
  auto b = DevmodeBuffer::WithPart();
  // All 32 characters are filled, so neither name has a terminator. Attaching must overwrite the
  // last one, index 31, and keep the 31 before it.
  std::fill(std::begin(b.devmode()->dmDeviceName), std::end(b.devmode()->dmDeviceName), u'X');
  std::fill(std::begin(b.devmode()->dmFormName), std::end(b.devmode()->dmFormName), u'Y');
  VDevmode reader(b.devmode(), true);
  EXPECT_TRUE(reader.IsAttached());
  EXPECT_EQ(b.devmode()->dmDeviceName[31], 0);
  EXPECT_EQ(b.devmode()->dmDeviceName[30], u'X');
  EXPECT_EQ(b.devmode()->dmFormName[31], 0);
  EXPECT_EQ(b.devmode()->dmFormName[30], u'Y');

  WriteBag(b.part(), {{4, TextBytes(u"ann")}});
  // The bag was written after the constructor had bound the part, so attaching again is what makes
  // the reader look at the new contents.
  EXPECT_TRUE(reader.AttachToDevmode(b.devmode()));
  // A damaged part still holds data: the answer is true, reading then finds nothing.
  b.part()[100] ^= 1;
  // True promises only that the part is not empty, not that its properties can be read.
  EXPECT_TRUE(reader.AttachToDevmode(b.devmode()));
  EXPECT_EQ(reader.GetProperty(4), nullptr);
}

TEST_F(VDevmodePartTest, AttachToADevmodeWithoutPartKeepsTheFormerBinding) {
  auto a = DevmodeBuffer::WithPart();
  WriteBag(a.part(), {{4, TextBytes(u"ann")}});
  DevmodeBuffer none(220, 220, 0);
  VDevmode reader(a.devmode());
  // A failed attach changes nothing in the reader: DEVMODE, part and properties still come from
  // the first buffer. Code that ignores the false answer therefore goes on reading the former
  // DEVMODE.
  EXPECT_FALSE(reader.AttachToDevmode(none.devmode()));
  EXPECT_EQ(reader.GetDevmode(), a.devmode());
  EXPECT_EQ(reader.GetOemPart(), a.part());
  CXString name;
  EXPECT_TRUE(reader.GetPropertyString(4, name));
  EXPECT_EQ(name, CXString(u"ann"));
}

TEST_F(VDevmodePartTest, SizedAttachLeavesADevmodeLargerThanItsBufferUntouched) {
  auto b = DevmodeBuffer::WithPart();
  std::fill(std::begin(b.devmode()->dmFormName), std::end(b.devmode()->dmFormName), u'Y');
  DevmodeBuffer before = b;
  VDevmode reader;
  // One byte less than the DEVMODE claims is enough to refuse it. The form name has no terminator,
  // so if attaching ended the names before checking the size, the comparison below would show it.
  EXPECT_FALSE(reader.AttachToDevmode(b.devmode(), true, b.size() - 1));
  EXPECT_FALSE(reader.IsAttached());
  EXPECT_EQ(std::memcmp(b.data(), before.data(), b.size()), 0);
}

TEST_F(VDevmodePartTest, ConstructorRemembersADevmodeWithoutPart) {
  DevmodeBuffer none(220, 220, 0);
  VDevmode reader(none.devmode());
  // The constructor keeps the pointer even when no part is found, while a later AttachToDevmode
  // without a part leaves the pointer as it was.
  EXPECT_EQ(reader.GetDevmode(), none.devmode());
  EXPECT_FALSE(reader.IsAttached());
  EXPECT_EQ(reader.GetProperty(1), nullptr);
  // Starts as true so that the false afterwards must have been written by the call.
  bool present = true;
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(840, &present), kAttributeBytesValueNotSet);
  EXPECT_FALSE(present);
  EXPECT_TRUE(reader.SavePropertyBag());  // nothing was set
  reader.SetProperty(4, ByteBuffer(CXString(u"x")));
  EXPECT_FALSE(reader.SavePropertyBag());  // something was set and there is nowhere to put it
}

// ---- The DevMode method's operations.

TEST_F(VDevmodePartTest, DefaultPartIsEmptyValidAndStamped) {
  // OEMDM_SIZE answers the part's size; OEMDM_DEFAULT clears whatever the buffer held.
  EXPECT_EQ(VDevmode::kPartSize, 5956u);
  // The fill value is neither zero nor a header, so any byte that ClearOemDevmode skips shows up
  // in the two checks below.
  std::vector<BYTE> out(VDevmode::kPartSize, 0xCD);
  VDevmode::ClearOemDevmode(out.data());
  EXPECT_TRUE(HasDefaultHeader(out.data()));
  EXPECT_TRUE(IsZero(out.data() + 16, out.size() - 16));

  auto b = DevmodeBuffer::WithPart();
  // The reader works on exactly the bytes ClearOemDevmode produced, which ties the cleared form to
  // what loading accepts as an empty bag.
  std::memcpy(b.part(), out.data(), out.size());
  VDevmode reader;
  EXPECT_FALSE(reader.AttachToDevmode(b.devmode(), true, b.size()));  // attached, holds no data
  EXPECT_TRUE(reader.IsAttached());
  EXPECT_TRUE(reader.LoadPropertyBag());  // CRC 0 and count 0: valid without a CRC check
  EXPECT_EQ(reader.GetProperty(VDevmodePropertyId::SettingsBlob), nullptr);
  EXPECT_TRUE(reader.IsAttributeBytesListEmpty());
  bool present = true;
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(840, &present), kAttributeBytesValueNotSet);
  EXPECT_FALSE(present);
}

TEST_F(VDevmodePartTest, DefaultPaperFollowsTheUsersCountry) {
  struct Case {
    uint32_t country;
    bool letter;
  };
  // 1234567 needs 8 characters: the locale query fails and the preset "1" stands.
  const Case cases[] = {{1, true},   {0, true},   {2, true},    {3, false},   {44, false},   {49, false},
                        {50, true},  {55, true},  {59, true},   {60, false},  {499, false},  {500, true},
                        {502, true}, {599, true}, {600, false}, {1234567, true}};
  // The countries sit on both sides of each change: 2 and 3, 49 and 50, 59 and 60, 499 and 500,
  // 599 and 600. So 0 to 2, the fifties and the five hundreds give Letter, and the others tried
  // give A4, apart from the failed query.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.country);
    // Taking over the current environment first means only the country differs between cases.
    winstub::Environment env = winstub::CurrentEnvironment();
    env.countryCode = c.country;
    winstub::SetEnvironment(env);
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    // Length, width and form name are flagged on purpose. Explicit dimensions override dmPaperSize
    // in a DEVMODE, so their flags must go when the paper size is set, while the unrelated
    // orientation flag must survive.
    dm.dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME | DM_ORIENTATION;
    std::fill(std::begin(dm.dmFormName), std::end(dm.dmFormName), u'Z');
    VDevmode::SetDefaultPaperForLocale(&dm);
    EXPECT_EQ(dm.dmPaperSize, c.letter ? DMPAPER_LETTER : DMPAPER_A4);
    // Paper dimensions are in tenths of a millimetre: 2159 by 2794 is 215.9 by 279.4 mm.
    EXPECT_EQ(dm.dmPaperWidth, c.letter ? 2159 : 2100);
    EXPECT_EQ(dm.dmPaperLength, c.letter ? 2794 : 2970);
    const std::u16string form = c.letter ? u"Letter" : u"A4";
    EXPECT_EQ(std::u16string(dm.dmFormName), form);
    // The name was filled with 'Z' throughout, so zeros to the end prove that the whole field was
    // rewritten and not just the new name and its terminator.
    EXPECT_TRUE(std::all_of(dm.dmFormName + form.size(), std::end(dm.dmFormName), [](WCHAR ch) { return ch == 0; }));
    EXPECT_EQ(dm.dmFields, DM_PAPERSIZE | DM_ORIENTATION);
  }
  VDevmode::SetDefaultPaperForLocale(nullptr);  // nothing to do
}

// OEMDM_CONVERT copies; OEMDM_MERGE copies and then stamps the header.
TEST_F(VDevmodePartTest, ConvertAndMergeCopyMatchingPartsAndStampTheHeader) {
  std::vector<BYTE> source(VDevmode::kPartSize);
  VDevmode::ClearOemDevmode(source.data());
  WriteBag(source.data(), {{4, TextBytes(u"ann")}, {11, {7, 0}}});
  WriteDword(source.data() + 8, 7);    // another version
  WriteDword(source.data() + 12, 99);  // another data size
  source[16] = 0xFF;                 // duplex override -1 travels along
  source[20] = 0x42;                 // reserved bytes travel along

  struct Case {
    const char* name;
    bool merge;
  };
  for (const Case& c : {Case{"convert", false}, Case{"merge", true}}) {
    SCOPED_TRACE(c.name);
    auto b = DevmodeBuffer::WithPart();
    // Filling starts behind the header, so the target still carries its own valid header when the
    // copy begins.
    std::fill(b.part() + 16, b.part() + VDevmode::kPartSize, 0xEE);  // stale output
    ASSERT_TRUE(VDevmode::CopyOemDevmode(source.data(), b.part()));
    if (c.merge) VDevmode::StampOemDevmodeHeader(b.part());
    // Without the merge stamp this must hold too: the 7 and 99 in the source header may not reach
    // the target, even though the signatures match.
    EXPECT_TRUE(HasDefaultHeader(b.part()));
    EXPECT_EQ(std::memcmp(b.part() + 16, source.data() + 16, VDevmode::kPartSize - 16), 0);
    VDevmode reader(b.devmode());
    CXString name;
    // Bytes 16 and 20 were changed after the bag was written, and the name still reads back, so
    // these bytes lie outside what the bag's check covers.
    EXPECT_TRUE(reader.GetPropertyString(4, name));
    EXPECT_EQ(name, CXString(u"ann"));
  }
}

TEST_F(VDevmodePartTest, CopyRules) {
  struct Case {
    const char* name;
    std::function<void(std::vector<BYTE>&)> shapeSource;
    size_t sourceBytes;           // real bytes of the source buffer
    size_t expectedCopied;        // bytes of the source found in the target; 0: target cleared
  };
  // The count copied is the smallest of size field, source bytes and target size. A size field of
  // 100 brings over source bytes 16 to 99 and leaves zeros from 100 on; 5 ends inside the header,
  // so nothing behind it is copied. Seven source bytes cannot hold a signature, which ends at byte
  // 8, and this counts as a mismatch.
  const Case cases[] = {
      {"same signature", [](std::vector<BYTE>&) {}, 5956, 5956},
      {"other signature", [](std::vector<BYTE>& s) { s[7] = 'X'; }, 5956, 0},
      {"size field 100", [](std::vector<BYTE>& s) { WriteDword(s.data(), 100); }, 5956, 100},
      {"size field 5", [](std::vector<BYTE>& s) { WriteDword(s.data(), 5); }, 5956, 5},
      {"forged size field", [](std::vector<BYTE>& s) { WriteDword(s.data(), 0xFFFFFFFF); }, 5956, 5956},
      {"source buffer of 300 bytes", [](std::vector<BYTE>&) {}, 300, 300},
      {"source buffer of 7 bytes: no signature", [](std::vector<BYTE>&) {}, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> full(VDevmode::kPartSize);
    VDevmode::ClearOemDevmode(full.data());
    // Neighbouring bytes differ, 113 at index 16 and 120 at 17, so data copied to a slightly wrong
    // place is noticed.
    for (size_t i = 16; i < full.size(); ++i) full[i] = static_cast<BYTE>(i * 7 + 1);
    c.shapeSource(full);
    // The source lives in a buffer of exactly its real size, so any over-read is caught.
    std::unique_ptr<BYTE[]> source(new BYTE[c.sourceBytes]);
    std::memcpy(source.get(), full.data(), c.sourceBytes);
    std::vector<BYTE> target(VDevmode::kPartSize, 0xEE);
    VDevmode::StampOemDevmodeHeader(target.data());
    ASSERT_TRUE(VDevmode::CopyOemDevmode(source.get(), c.sourceBytes, target.data(), target.size()));
    // The target keeps its own header in every case, including those where the source's size field
    // or signature was altered.
    EXPECT_EQ(ReadDword(target.data()), VDevmode::kPartSize);
    EXPECT_EQ(ReadDword(target.data() + 8), VDevmode::kVersion);
    EXPECT_EQ(ReadDword(target.data() + 12), VDevmode::kDataSize);
    EXPECT_EQ(ReadDword(target.data() + 4), VDevmode::kSignature);
    // The first 16 bytes belong to the target's header, so the zero check may not start before
    // them: with 5 expected bytes it starts at 16, with 300 at 300.
    const size_t copied = std::max<size_t>(c.expectedCopied, 16);
    if (c.expectedCopied > 16) {
      EXPECT_EQ(std::memcmp(target.data() + 16, full.data() + 16, copied - 16), 0);
    }
    EXPECT_TRUE(IsZero(target.data() + copied, target.size() - copied));
  }
}

TEST_F(VDevmodePartTest, CopyRefusesATargetTooSmallAndCopiesOntoItself) {
  std::vector<BYTE> source(VDevmode::kPartSize);
  VDevmode::ClearOemDevmode(source.data());
  WriteBag(source.data(), {{2, {1, 2, 3}}});
  std::vector<BYTE> small(VDevmode::kPartSize - 1, 0xEE);
  EXPECT_FALSE(VDevmode::CopyOemDevmode(source.data(), source.size(), small.data(), small.size()));
  // The refusal has to come before any write, so the short buffer is still entirely 0xEE.
  EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](BYTE x) { return x == 0xEE; }));

  const std::vector<BYTE> before = source;
  // Source and target are the same memory. Clearing the target before copying would destroy the
  // data, so this case must leave every byte as it is.
  EXPECT_TRUE(VDevmode::CopyOemDevmode(source.data(), source.data()));
  EXPECT_EQ(source, before);
}

}  // namespace
}  // namespace vdevmode_test
