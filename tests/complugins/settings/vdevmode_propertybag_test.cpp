// The property bag of the private part: round trips, the CRC rules, damaged parts from
// applications, the fit of a save, and the process-wide caches.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>

#include "complugins/settings/vdevmode_fixture.h"

namespace vdevmode_test {
namespace {

class VDevmodePropertyBagTest : public VDevmodeTest {};

std::set<WORD> PropertyIds(VDevmode& reader) {
  std::set<WORD> ids;
  for (DWORD id = 0; id <= 0xFFFF; ++id) {
    if (reader.GetProperty(static_cast<WORD>(id))) ids.insert(static_cast<WORD>(id));
  }
  return ids;
}

// The ids of a part's entries in stored order (the part must be valid).
std::vector<WORD> StoredIds(const BYTE* part) {
  std::vector<WORD> ids;
  DWORD offset = VDevmode::kEntriesOffset;
  for (WORD i = 0, n = ReadWord(part + VDevmode::kBagOffset); i < n; ++i) {
    ids.push_back(ReadWord(part + offset));
    offset += 4 + ReadWord(part + offset + 2);
  }
  return ids;
}

CXString String(VDevmode& reader, WORD id) {
  CXString out(u"(absent)");
  reader.GetPropertyString(id, out);
  return out;
}

ByteBuffer SampleSettings() {
  AttributeBytesIndexedList docProp = OptionList(840, 6254);
  docProp.SetAttributeBytes(500, AttributeBytesDataBlobValue(ByteBuffer(std::vector<BYTE>(16, 0xA5).data(), 16)));
  return SettingsBlob(docProp, OptionList(7, 8));
}

// A DEVMODE whose part holds a settings blob, an application name and a user name.
DevmodeBuffer SampleDevmode() {
  auto b = DevmodeBuffer::WithPart();
  WriteBag(b.part(), {{1, Bytes(SampleSettings())}, {2, TextBytes(u"app.exe")}, {4, TextBytes(u"ann")}});
  return b;
}

// ---- Round trips.

TEST_F(VDevmodePropertyBagTest, PropertiesRoundTripThroughSaveAndACopyOfTheDevmode) {
  auto b = DevmodeBuffer::WithPart();
  {
    VDevmode writer(b.devmode());
    EXPECT_TRUE(writer.SetProperty(VDevmodePropertyId::UserName, ByteBuffer(CXString(u"ann"))));
    EXPECT_TRUE(writer.SetProperty(VDevmodePropertyId::InputBin, ByteBuffer(std::array<BYTE, 2>{3, 0}.data(), 2)));
    EXPECT_TRUE(writer.SetProperty(VDevmodePropertyId::ApplicationFileName, ByteBuffer(CXString(u"app.exe"))));
    EXPECT_EQ(String(writer, VDevmodePropertyId::UserName), CXString(u"ann"));  // readable before the save
    EXPECT_TRUE(writer.IsDirty());
    EXPECT_TRUE(writer.SavePropertyBag());
    EXPECT_FALSE(writer.IsDirty());
  }
  EXPECT_TRUE(CrcMatches(b.part()));
  EXPECT_EQ(StoredIds(b.part()), (std::vector<WORD>{2, 4, 11}));

  DevmodeBuffer copy = b;  // what an application does with a DEVMODE
  VDevmode reader(copy.devmode());
  EXPECT_EQ(String(reader, 4), CXString(u"ann"));
  EXPECT_EQ(String(reader, 2), CXString(u"app.exe"));
  ASSERT_NE(reader.GetProperty(11), nullptr);
  EXPECT_EQ(reader.GetProperty(11)->getAsLongValue(), 3);

  // Replace one and read the result through yet another reader.
  reader.SetProperty(4, ByteBuffer(CXString(u"bob")));
  EXPECT_TRUE(reader.SavePropertyBag());
  VDevmode again(copy.devmode());
  EXPECT_EQ(PropertyIds(again), (std::set<WORD>{2, 4, 11}));
  EXPECT_EQ(String(again, 4), CXString(u"bob"));
  EXPECT_EQ(StoredIds(copy.part()), (std::vector<WORD>{2, 4, 11}));
  CXString untouched(u"keep");
  EXPECT_FALSE(again.GetPropertyString(14, untouched));
  EXPECT_EQ(untouched, CXString(u"keep"));
}

TEST_F(VDevmodePropertyBagTest, SaveWithoutChangesLeavesThePartAndUnsavedChangesAreDropped) {
  auto b = SampleDevmode();
  b.part()[20] = 0x5A;  // a reserved byte a save must not touch when nothing changed
  const std::vector<BYTE> before(b.part(), b.part() + VDevmode::kPartSize);
  {
    VDevmode reader(b.devmode());
    EXPECT_NE(reader.GetProperty(4), nullptr);
    EXPECT_TRUE(reader.SavePropertyBag());
    reader.SetProperty(4, ByteBuffer(CXString(u"bob")));  // never saved
  }
  EXPECT_EQ(std::vector<BYTE>(b.part(), b.part() + VDevmode::kPartSize), before);
}

TEST_F(VDevmodePropertyBagTest, SettingTheSettingsBlobRefreshesTheDocPropHash) {
  auto b = DevmodeBuffer::WithPart();
  VDevmode reader(b.devmode());
  const ByteBuffer blob = SampleSettings();
  reader.SetProperty(VDevmodePropertyId::SettingsBlob, blob);
  const DWORD hash =
      Hash32::GetHash32(PersistentAttributes(blob)
                            .GetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId())
                            .GetAttributeBytesRawListState());
  EXPECT_EQ(VDevmode::HashDocPropSettings(blob), hash);
  ASSERT_NE(reader.GetProperty(VDevmodePropertyId::SettingsHash), nullptr);
  EXPECT_EQ(*reader.GetProperty(VDevmodePropertyId::SettingsHash), ByteBuffer::createFromLongValue(hash));

  // Only the DocProp list counts: other device capabilities give the same hash.
  EXPECT_EQ(VDevmode::HashDocPropSettings(SettingsBlob(OptionList(840, 6254))),
            VDevmode::HashDocPropSettings(SettingsBlob(OptionList(840, 6254), OptionList(9, 9))));
  EXPECT_NE(VDevmode::HashDocPropSettings(SettingsBlob(OptionList(840, 6254))),
            VDevmode::HashDocPropSettings(SettingsBlob(OptionList(840, 6255))));

  reader.SetProperty(VDevmodePropertyId::UserName, ByteBuffer(CXString(u"ann")));
  EXPECT_EQ(*reader.GetProperty(VDevmodePropertyId::SettingsHash), ByteBuffer::createFromLongValue(hash));
}

TEST_F(VDevmodePropertyBagTest, TheFirstOfTwoEntriesWithOneIdIsRead) {
  auto b = DevmodeBuffer::WithPart();
  WriteBag(b.part(), {{4, TextBytes(u"first")}, {4, TextBytes(u"second")}});
  VDevmode reader(b.devmode());
  EXPECT_EQ(String(reader, 4), CXString(u"first"));
  // The cache serves the same answer to the next reader of these bytes.
  VDevmode next(b.devmode());
  EXPECT_EQ(String(next, 4), CXString(u"first"));
}

// ---- The CRC.

TEST_F(VDevmodePropertyBagTest, CrcRules) {
  struct Case {
    const char* name;
    std::function<void(BYTE*)> shape;
    bool loads;
  };
  const Case cases[] = {
      {"cleared part: no CRC check", [](BYTE*) {}, true},
      {"count 0 with the CRC of the empty area", [](BYTE* p) { FixCrc(p); }, true},
      {"count 0 with a wrong CRC", [](BYTE* p) { WriteDword(p + VDevmode::kCrcOffset, 1); }, false},
      {"entries with CRC 0",
       [](BYTE* p) {
         WriteBag(p, {{4, TextBytes(u"ann")}}, 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = DevmodeBuffer::WithPart();
    c.shape(b.part());
    VDevmode reader;
    reader.AttachToDevmode(b.devmode(), true, b.size());
    EXPECT_EQ(reader.LoadPropertyBag(), c.loads);
    EXPECT_EQ(reader.GetProperty(4), nullptr);
  }
}

TEST_F(VDevmodePropertyBagTest, AnyChangedByteUnderTheCrcEmptiesTheBagAndTheHeaderAreaDoesNot) {
  auto b = SampleDevmode();
  VDevmode reader;
  for (DWORD offset = 16; offset < VDevmode::kPartSize; ++offset) {
    if (offset >= VDevmode::kCrcOffset && offset < VDevmode::kBagOffset) continue;  // the CRC itself
    b.part()[offset] ^= 0x01;
    reader.AttachToDevmode(b.devmode(), true, b.size());
    const bool expectLoad = offset < VDevmode::kCrcOffset;
    if (reader.LoadPropertyBag() != expectLoad || (reader.GetProperty(4) != nullptr) != expectLoad) {
      ADD_FAILURE() << "byte " << offset;
    }
    b.part()[offset] ^= 0x01;
  }
}

// ---- Damaged parts from applications. Every DEVMODE ends exactly where its buffer
// ends, so a read past the end fails under the sanitizer build.

struct DamageCase {
  const char* name;
  std::function<DevmodeBuffer()> make;
  bool attached;
  std::set<WORD> ids;    // properties read from the part
  bool settingsListed;   // the DocProp list holds option 840
  bool roomForMore = true;  // the readable entries leave room for one more property
};

DevmodeBuffer Damaged(const std::function<void(DevmodeBuffer&)>& damage) {
  DevmodeBuffer b = SampleDevmode();
  damage(b);
  return b;
}

// A DEVMODE whose bag is `entries`, with one 16-bit field at `fieldOffset` of the part
// then forged to `value` and the CRC made to match again.
DevmodeBuffer Forged(const std::vector<Entry>& entries, DWORD fieldOffset, WORD value) {
  auto b = DevmodeBuffer::WithPart();
  WriteBag(b.part(), entries);
  WriteWord(b.part() + fieldOffset, value);
  FixCrc(b.part());
  return b;
}

// A settings blob with one 32-bit field at `offset` forged to `value`.
std::vector<BYTE> ForgedBlob(DWORD offset, DWORD value) {
  std::vector<BYTE> blob = Bytes(SampleSettings());
  WriteDword(blob.data() + offset, value);
  return blob;
}

const std::vector<BYTE> kLong5888(5888, 0x11);
const std::vector<BYTE> kLong5000(5000, 0x22);
constexpr DWORD kFirst = VDevmode::kEntriesOffset;  // offset of the first entry header

const DamageCase kDamageCases[] = {
    {"intact", [] { return SampleDevmode(); }, true, {1, 2, 4}, true},
    {"bad CRC",
     [] { return Damaged([](DevmodeBuffer& b) { b.part()[VDevmode::kCrcOffset] ^= 0x80; }); },
     true,
     {},
     false},
    {"changed byte in the bag",
     [] { return Damaged([](DevmodeBuffer& b) { b.part()[3000] ^= 0x04; }); },
     true,
     {},
     false},
    {"version and data size changed (not checked)",
     [] {
       return Damaged([](DevmodeBuffer& b) {
         WriteDword(b.part() + 8, 9);
         WriteDword(b.part() + 12, 0xFFFFFFFF);
       });
     },
     true,
     {1, 2, 4},
     true},
    {"wrong signature", [] { return Damaged([](DevmodeBuffer& b) { b.part()[4] = 'X'; }); }, false, {}, false},
    {"wrong size field",
     [] { return Damaged([](DevmodeBuffer& b) { WriteDword(b.part(), 5957); }); },
     false,
     {},
     false},
    {"dmDriverExtra smaller than the part",
     [] { return Damaged([](DevmodeBuffer& b) { b.devmode()->dmDriverExtra -= 1; }); },
     false,
     {},
     false},
    {"dmSize past the buffer",
     [] { return Damaged([](DevmodeBuffer& b) { b.devmode()->dmSize += 2; }); },
     false,
     {},
     false},
    {"private-size word forged",
     [] { return Damaged([](DevmodeBuffer& b) { b.SetSizeWord(8, 0xFFF0); }); },
     false,
     {},
     false},
    {"truncated buffer",
     [] {
       DevmodeBuffer full = SampleDevmode();
       DevmodeBuffer cut(full.size() - 1, 0, 0);
       std::memcpy(cut.data(), full.data(), cut.size());
       return cut;
     },
     false,
     {},
     false},
    {"forged count: zero fill reads as empty entries of id 0",
     [] {
       return Forged({{2, TextBytes(u"ab")}, {4, TextBytes(u"ann")}}, VDevmode::kBagOffset, 0xFFFF);
     },
     true,
     {0, 2, 4},
     false},
    {"forged length in the middle of the bag",
     [] {
       return Forged({{2, TextBytes(u"ab")}, {4, TextBytes(u"ann")}, {11, {1, 0}}}, kFirst + 4 + 6 + 2, 6000);
     },
     true,
     {2},
     false},
    {"last value runs past the end",
     [] {
       return Forged({{2, kLong5000}, {4, {}}}, kFirst + 4 + 5000 + 2, 0xFFFF);
     },
     true,
     {2},
     false},
    {"last header runs past the end",
     [] {
       return Forged({{2, kLong5888}}, VDevmode::kBagOffset, 2);
     },
     true,
     {2},
     false,
     false},
    {"settings blob: forged name-space count",
     [] {
       auto b = DevmodeBuffer::WithPart();
       WriteBag(b.part(), {{1, ForgedBlob(8, 0xFFFFFFFF)}});
       return b;
     },
     true,
     {1},
     false},
    {"settings blob: forged record length",
     [] {
       auto b = DevmodeBuffer::WithPart();
       WriteBag(b.part(), {{1, ForgedBlob(16, 0x7FFFFFF0)}});
       return b;
     },
     true,
     {1},
     false},
    {"settings blob: forged attribute count",
     [] {
       auto b = DevmodeBuffer::WithPart();
       WriteBag(b.part(), {{1, ForgedBlob(12 + 8 + 4, 0x40000000)}});
       return b;
     },
     true,
     {1},
     false},
};

TEST_F(VDevmodePropertyBagTest, DamagedPartsAreReadOnlyAsFarAsTheyHoldAndReplacedOnSave) {
  for (const DamageCase& c : kDamageCases) {
    SCOPED_TRACE(c.name);
    GlobalCaches::ClearAll();
    DevmodeBuffer b = c.make();
    const std::vector<BYTE> before(b.data(), b.data() + b.size());
    {
      VDevmode reader;
      reader.AttachToDevmode(b.devmode(), true, b.size());
      EXPECT_EQ(reader.IsAttached(), c.attached);
      EXPECT_EQ(PropertyIds(reader), c.ids);
      bool present = false;
      EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(840, &present), c.settingsListed ? 6254u : 5001u);
      EXPECT_EQ(present, c.settingsListed);

      // Writing over a damaged part leaves a valid one with what could be read.
      reader.SetProperty(VDevmodePropertyId::ClientText, ByteBuffer(CXString(u"new")));
      EXPECT_EQ(reader.SavePropertyBag(), c.attached && c.roomForMore);
    }
    if (!c.attached || !c.roomForMore) {
      EXPECT_EQ(std::vector<BYTE>(b.data(), b.data() + b.size()), before);
      continue;
    }
    EXPECT_TRUE(CrcMatches(b.part()));
    VDevmode again;
    again.AttachToDevmode(b.devmode(), true, b.size());
    std::set<WORD> expected = c.ids;
    expected.insert(VDevmodePropertyId::ClientText);
    EXPECT_EQ(PropertyIds(again), expected);
    EXPECT_EQ(String(again, VDevmodePropertyId::ClientText), CXString(u"new"));
  }
}

// ---- The fit of a save.

TEST_F(VDevmodePropertyBagTest, ABagThatDoesNotFitIsNotSaved) {
  auto b = DevmodeBuffer::WithPart();
  VDevmode reader(b.devmode());
  // 2 (count) + 4 (header) + 5890 fills the 5896 bytes under the CRC exactly.
  reader.SetProperty(2, ByteBuffer(DWORD{5890}));
  EXPECT_TRUE(reader.SavePropertyBag());
  EXPECT_TRUE(CrcMatches(b.part()));
  VDevmode full(b.devmode());
  ASSERT_NE(full.GetProperty(2), nullptr);
  EXPECT_EQ(full.GetProperty(2)->getDword(), 5890u);

  const std::vector<BYTE> before(b.part(), b.part() + VDevmode::kPartSize);
  for (DWORD size : {5891u, 70000u}) {
    SCOPED_TRACE(size);
    VDevmode writer(b.devmode());
    writer.SetProperty(2, ByteBuffer(size));
    EXPECT_FALSE(writer.SavePropertyBag());
    EXPECT_TRUE(writer.IsDirty());
    EXPECT_EQ(std::vector<BYTE>(b.part(), b.part() + VDevmode::kPartSize), before);
  }
}

// ---- The process-wide caches.

// Flips a set of the 40 bits from `offset` of the part so that its CRC stays the same
// (CRC-32 is affine, so 33 single-bit changes always have a subset whose changes cancel).
void FlipKeepingCrc(BYTE* part, DWORD offset) {
  auto crc = [part] { return Crc32::GetCrc(part + VDevmode::kBagOffset, VDevmode::kBagBytes); };
  const DWORD base = crc();
  struct Row {
    DWORD value = 0;
    uint64_t bits = 0;
  };
  std::array<Row, 32> pivots{};
  for (DWORD j = 0; j < 40; ++j) {
    part[offset + j / 8] ^= static_cast<BYTE>(1 << (j % 8));
    Row row{crc() ^ base, uint64_t{1} << j};
    part[offset + j / 8] ^= static_cast<BYTE>(1 << (j % 8));
    for (int bit = 31; bit >= 0 && row.value; --bit) {
      if (!(row.value >> bit & 1)) continue;
      if (!pivots[bit].bits) {
        pivots[bit] = row;
        row.value = 0;
        row.bits = 0;
        break;
      }
      row.value ^= pivots[bit].value;
      row.bits ^= pivots[bit].bits;
    }
    if (row.bits) {  // these flips cancel
      for (DWORD k = 0; k < 40; ++k) {
        if (row.bits >> k & 1) part[offset + k / 8] ^= static_cast<BYTE>(1 << (k % 8));
      }
      ASSERT_EQ(crc(), base);
      return;
    }
  }
  FAIL() << "no cancelling set of bit flips found";
}

DWORD OffsetOf(const BYTE* part, const std::vector<BYTE>& pattern) {
  const BYTE* end = part + VDevmode::kPartSize;
  return static_cast<DWORD>(std::search(part, end, pattern.begin(), pattern.end()) - part);
}

TEST_F(VDevmodePropertyBagTest, PropertyBagCacheHitsOnIdenticalBytesOnly) {
  auto a = SampleDevmode();
  DevmodeBuffer same = a;
  DevmodeBuffer collision = a;
  const std::vector<BYTE> appName = TextBytes(u"app.exe");
  FlipKeepingCrc(collision.part(), OffsetOf(collision.part(), appName));
  ASSERT_EQ(ReadDword(collision.part() + VDevmode::kCrcOffset), ReadDword(a.part() + VDevmode::kCrcOffset));
  ASSERT_NE(std::memcmp(collision.part(), a.part(), VDevmode::kPartSize), 0);

  VDevmode first(a.devmode());
  const ByteBuffer* shared = first.GetProperty(2);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(GlobalCaches::GetPropertyBagCount(), 1u);

  // Readers of the same bytes share the cache's own copy of the buffer.
  VDevmode second(same.devmode());
  const ByteBuffer* cached = second.GetProperty(2);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(*cached, *shared);
  VDevmode fourth(same.devmode());
  EXPECT_EQ(fourth.GetProperty(2), cached);  // the cached buffer itself

  VDevmode third(collision.devmode());
  ASSERT_NE(third.GetProperty(2), nullptr);
  EXPECT_NE(third.GetProperty(2), shared);
  EXPECT_NE(*third.GetProperty(2), ByteBuffer(CXString(u"app.exe")));
  EXPECT_EQ(third.GetProperty(2)->bytes(),
            std::vector<BYTE>(collision.part() + OffsetOf(a.part(), appName),
                              collision.part() + OffsetOf(a.part(), appName) + appName.size()));

  // A change to a property replaces the reader's buffer, never the cached one.
  second.SetProperty(2, ByteBuffer(CXString(u"other.exe")));
  EXPECT_EQ(*fourth.GetProperty(2), ByteBuffer(CXString(u"app.exe")));
  EXPECT_EQ(*shared, ByteBuffer(CXString(u"app.exe")));
}

TEST_F(VDevmodePropertyBagTest, ListCacheHitsOnIdenticalBytesOnly) {
  auto a = SampleDevmode();
  DevmodeBuffer collision = a;
  const std::vector<BYTE> blob(16, 0xA5);  // the data blob of feature 500
  FlipKeepingCrc(collision.part(), OffsetOf(collision.part(), blob));
  const BYTE* part = a.part();
  const auto docProp = PersistentAttributes::GetDataModelDocPropNameSpaceId();

  // A list planted under the exact bytes of `a` is what a reader of `a` gets.
  GlobalCaches::AddVDevmodeAttributeBytesIndexedListCacheEntry(
      VDevmode::kDocPropListCacheName, docProp, ReadDword(part + VDevmode::kCrcOffset), part + VDevmode::kBagOffset,
      VDevmode::kBagBytes, OptionList(840, 7777));
  VDevmode reader(a.devmode());
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(840), 7777u);

  // The same CRC over other bytes is parsed from its own settings.
  VDevmode other(collision.devmode());
  EXPECT_EQ(other.GetOptionValueFromAttributeBytes(840), 6254u);
  ByteBuffer value;
  ASSERT_TRUE(other.GetDocPropIndexedList()->GetDataBlobValue(500, value));
  EXPECT_NE(value.bytes(), blob);
}

TEST_F(VDevmodePropertyBagTest, ACorruptBodyBehindAnIntactCrcFieldGivesTheEmptyList) {
  auto a = SampleDevmode();
  VDevmode reader(a.devmode());
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(840), 6254u);  // now cached for this CRC
  a.part()[4000] ^= 0x10;
  reader.AttachToDevmode(a.devmode(), true, a.size());
  bool present = true;
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(840, &present), 5001u);
  EXPECT_FALSE(present);
  EXPECT_EQ(reader.GetCachedNameSpaceId(), -1);
}

}  // namespace
}  // namespace vdevmode_test
