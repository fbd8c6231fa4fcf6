// TrayHandler: the mapping blob in printer data (layout, CRC, damaged and forged
// blobs), the lookup and naming rules over user mappings and device bins, saving and
// what it drops, and tray values offered by the data model.
#include "settings/trayhandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devicecaps/msdevicecapabilities.h"
#include "support/crash_in_write.h"
#include "support/state_dir.h"
#include "support/test_printer.h"
#include "v2core/datamodelmanager.h"
#include "v2util/attributebytes.h"
#include "v2util/cabcompressedbuffer.h"
#include "v2util/crc32.h"
#include "v2util/persistentattributes.h"
#include "v2util/printer.h"
#include "v2util/productstringloader.h"
#include "win/environment.h"
#include "win/spooler.h"

namespace {

// Copies at most 24 UTF-16 units (48 bytes) and adds no terminator, so a name of 24 or more
// characters fills the whole array. Tests use this to feed the handler names that have no room for
// a NUL.
InputBinRecord Rec(uint16_t bin, uint32_t tray, std::u16string_view name) {
  InputBinRecord r;
  r.binId = bin;
  r.trayValue = tray;
  std::memcpy(r.name, name.data(), std::min<size_t>(name.size(), 24) * 2);
  return r;
}

// Copies bytes instead of casting the pointer, so the offset needs no alignment. The offset is not
// checked against the buffer; callers must know that the blob is long enough.
DWORD U32(const ByteBuffer& b, DWORD at) {
  DWORD v = 0;
  std::memcpy(&v, b.getLpbyte() + at, 4);
  return v;
}
void PutU32(ByteBuffer& b, DWORD at, DWORD v) { std::memcpy(b.getLpbyte() + at, &v, 4); }
// The CRC of a blob as the handler computes it (CRC field zero), written into it.
void Reseal(ByteBuffer& b) {
  // The CRC covers its own field, so the field must be zero before the sum is taken; otherwise the
  // old CRC would enter the new one.
  PutU32(b, 0, 0);
  PutU32(b, 0, Crc32::GetCrc(b, TrayHandler::kBlobSeed));
}
// Takes a fixed number of units, NULs included, so a comparison with Padded also checks the filler
// behind the text.
std::u16string TextAt(const ByteBuffer& b, DWORD at, size_t units) {
  std::u16string s(units, u'\0');
  std::memcpy(s.data(), b.getLpbyte() + at, units * 2);
  return s;
}
// Fills up with NULs to the width of a blob field. A text longer than the field would be cut.
std::u16string Padded(std::u16string_view text, size_t units) {
  std::u16string s(text);
  s.resize(units, u'\0');
  return s;
}

// A settings reader holding the input-bin group of the private devmode.
class BinReader : public AttributeBytesReader {
 public:
  // Builds the group as 12 bytes of header, with the record count at offset 8, followed by the
  // records. A nonzero forgedCount replaces the count while the bytes still hold just the given
  // bins; 0 means the true count is written.
  void SetBins(const std::vector<InputBinRecord>& bins, DWORD forgedCount = 0) {
    ByteBuffer blob(4 + 8 + static_cast<DWORD>(bins.size() * sizeof(InputBinRecord)));
    PutU32(blob, 8, forgedCount ? forgedCount : static_cast<DWORD>(bins.size()));
    if (!bins.empty()) std::memcpy(blob.getLpbyte() + 12, bins.data(), bins.size() * sizeof(InputBinRecord));
    caps_.SetAttributeBytes(MSDeviceCapabilities::kBinGroupKey, AttributeBytesDataBlobValue(blob));
  }
  // Counts calls for any namespace, so tests compare the counter before and after instead of
  // expecting an exact number. The lists belong to this reader, which must therefore outlive the
  // handlers that use it.
  AttributeBytesIndexedList* LoadIndexedListForNameSpace(const AttributeBytesNameSpacesId& ns) override {
    ++loads;
    return ns == PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId() ? &caps_ : &other_;
  }
  int loads = 0;

 private:
  AttributeBytesIndexedList caps_;
  AttributeBytesIndexedList other_;
};

// Each test starts with a fresh GN01 printer and an all-access handle in h_. The helpers read and
// write the printer data directly, so a test can check what a handler stored, or plant data for
// one to load.
class TrayHandlerTest : public ::testing::Test {
 protected:
  static constexpr const char16_t* kPrinter = u"Tray Printer";
  static constexpr const char16_t* kPort = u"IP_10.0.0.9";

  void SetUp() override { Define("GN01"); }
  void TearDown() override { winstub::ResetEnvironment(); }
  // May be called again within a test to give the same printer name another model. It replaces h_,
  // so a handler made earlier goes on using the earlier handle.
  void Define(const char* model) {
    winstub::PrinterDefinition def = tamrix_test::TestPrinter::Definition(kPrinter, model);
    def.port = kPort;
    ASSERT_TRUE(printer_.Define(def));
    h_ = Open(PRINTER_ALL_ACCESS);
  }
  HANDLE Open(ACCESS_MASK access) { return printer_.Open(access); }
  // Changes only the context in a copy of the current environment, so the other settings stay as
  // they are. TearDown resets the environment for the next test.
  static void SetContext(winstub::ProcessContext context) {
    winstub::Environment env = winstub::CurrentEnvironment();
    env.context = context;
    winstub::SetEnvironment(env);
  }
  // Stores a blob (compressed) and a CRC value as the printer data of the mappings.
  void Store(const ByteBuffer& blob, DWORD crc) {
    // The CRC comes in as a separate argument and is not taken from the blob, so a test can store
    // two that disagree.
    ByteBuffer packed;
    ASSERT_TRUE(CabCompressedBuffer::CompressBuffer(blob, packed));
    Printer p(h_);
    p.SetPrinterDataBinary(TrayHandler::kMappingsValue, packed);
    p.SetPrinterDataDword(TrayHandler::kMappingsCrcValue, crc);
  }
  // EXPECT is used because googletest allows ASSERT only in functions that return void. After a
  // failed read the function still returns whatever the buffer holds.
  ByteBuffer StoredBlob() {
    ByteBuffer packed, blob;
    Printer p(h_);
    EXPECT_TRUE(p.GetPrinterDataBytes(TrayHandler::kMappingsValue, packed));
    EXPECT_TRUE(CabCompressedBuffer::UncompressBuffer(packed, blob));
    return blob;
  }
  // Reads the CRC value stored beside the blob, not the one in the blob's first four bytes. The
  // layout test checks that both are the same.
  DWORD StoredCrc() {
    DWORD crc = 0;
    Printer p(h_);
    EXPECT_TRUE(p.GetPrinterDataDword(TrayHandler::kMappingsCrcValue, crc));
    return crc;
  }
  // Saves through a handler of its own, so the handlers a test creates later have nothing in
  // memory and must read the printer data.
  bool SaveMappings(const std::vector<InputBinRecord>& mappings, const CXString& name) {
    TrayHandler writer(nullptr, nullptr, h_, nullptr);
    writer.SetUserMappings(mappings);
    return writer.SaveTrayMappings(name);
  }

  tamrix_test::TestPrinter printer_;
  HANDLE h_ = nullptr;
  ProductStringLoader strings_{nullptr};  // no product: value texts fall back to the model's names
};

// The header takes 524 bytes: CRC at 0, count at 4, set name of 256 units at 8, version at 520. An
// entry takes 178: a 2-byte bin, 64 units of tray text at 2 and 24 units of display name at 130.
// The second entry therefore starts at 702 and two entries end at 880. These offsets are a stored
// format, so changing them makes mappings already saved unreadable.
TEST_F(TrayHandlerTest, SavedBlobHasTheFixedLayoutAndItsCrc) {
  const std::u16string longName = u"A name longer than twenty-three";
  const std::u16string longSet(300, u'S');
  ASSERT_TRUE(SaveMappings({Rec(258, 7153, u"Tray one"), Rec(7, 7165, longName)}, CXString(longSet)));

  const ByteBuffer blob = StoredBlob();
  ASSERT_EQ(blob.getDword(), 524u + 2 * 178u);
  EXPECT_EQ(U32(blob, 4), 2u);
  EXPECT_EQ(TextAt(blob, 8, 256), Padded(std::u16string(255, u'S'), 256)) << "set name cut to 255";
  EXPECT_EQ(U32(blob, 520), 1u);
  // 258 is 1 * 256 + 2, so the low byte 2 comes first and the 1 follows.
  EXPECT_EQ(blob.getLpbyte()[524], 2);
  EXPECT_EQ(blob.getLpbyte()[525], 1) << "bin 258, little-endian";
  EXPECT_EQ(TextAt(blob, 524 + 2, 64), Padded(u"Tray1", 64)) << "the tray's CPSS text";
  EXPECT_EQ(TextAt(blob, 524 + 130, 24), Padded(u"Tray one", 24));
  EXPECT_EQ(TextAt(blob, 702 + 2, 64), Padded(u"Automatic", 64));
  EXPECT_EQ(TextAt(blob, 702 + 130, 24), Padded(longName.substr(0, 23), 24)) << "name cut to 23";

  ByteBuffer zeroed = blob;
  PutU32(zeroed, 0, 0);
  // The seed is written out as a number here instead of using kBlobSeed, so a change to the
  // constant fails this test. With another seed, blobs already stored would no longer match their
  // CRC.
  const DWORD crc = Crc32::GetCrc(zeroed, 0x54524D31);
  EXPECT_EQ(U32(blob, 0), crc);
  EXPECT_EQ(StoredCrc(), crc);
  // The same name and records give the same bytes as the saved blob, which lets other tests build
  // their input with BuildMappingBlob and skip saving.
  EXPECT_EQ(TrayHandler::BuildMappingBlob(CXString(longSet), {Rec(258, 7153, u"Tray one"), Rec(7, 7165, longName)}),
            blob);
}

TEST_F(TrayHandlerTest, SavedMappingsLoadBackAndAreNotReReadWhileCurrent) {
  TrayHandler writer(nullptr, nullptr, h_, nullptr);
  InputBinRecord full = Rec(260, 7155, u"Twenty-four characters!!");  // no room for a NUL
  writer.SetUserMappings({Rec(258, 7153, u"Tray one"), full});
  ASSERT_TRUE(writer.SaveTrayMappings(u"Office set"));
  EXPECT_EQ(writer.GetLastLoadedCrc(), StoredCrc());

  // The saved list is current: loading keeps the uncut name in memory.
  writer.LoadTrayMappings();
  // Index 23 is the last unit of the array. The stored name is cut to 23 characters, so a real
  // reload would have replaced the '!' there; finding it shows that the matching CRC made the load
  // stop early.
  ASSERT_EQ(writer.GetUserMappings().size(), 2u);
  EXPECT_EQ(writer.GetUserMappings()[1].name[23], u'!');

  // A new handler holds no CRC yet, so this load has to go through the stored blob.
  TrayHandler reader(nullptr, nullptr, h_, nullptr);
  reader.LoadTrayMappings();
  ASSERT_EQ(reader.GetUserMappings().size(), 2u);
  EXPECT_EQ(reader.GetUserMappings()[0].binId, 258);
  // An entry stores the tray as text, not as a number: 7153 is written as "Tray1" and looked up
  // again on loading.
  EXPECT_EQ(reader.GetUserMappings()[0].trayValue, 7153u);
  EXPECT_EQ(CXString::FromFixedArray(reader.GetUserMappings()[0].name).Compare(u"Tray one"), 0);
  EXPECT_EQ(reader.GetUserMappings()[1].trayValue, 7155u);
  EXPECT_EQ(CXString::FromFixedArray(reader.GetUserMappings()[1].name).Compare(u"Twenty-four characters!"), 0);
  EXPECT_EQ(reader.GetTrayMappingName().Compare(u"Office set"), 0);
  EXPECT_EQ(reader.GetLastLoadedCrc(), StoredCrc());

  // Another writer changes the mappings: the CRC differs, so the list is read again.
  ASSERT_TRUE(SaveMappings({Rec(1, 7147, u"Upper")}, u"Other set"));
  reader.LoadTrayMappings();
  // The second save replaced the whole set; its single entry is not merged with the two loaded
  // before.
  ASSERT_EQ(reader.GetUserMappings().size(), 1u);
  EXPECT_EQ(reader.GetUserMappings()[0].trayValue, 7147u);
}

// Each case damages a good 880-byte blob. Those that keep a matching CRC get past the checksum, so
// the version and size checks have to refuse them. A refused blob leaves an empty list and a last
// loaded CRC of 0, not the CRC of the bad data.
TEST_F(TrayHandlerTest, DamagedOrForgedBlobsGiveNoMappings) {
  const ByteBuffer good = TrayHandler::BuildMappingBlob(u"Set", {Rec(258, 7153, u"One"), Rec(259, 7154, u"Two")});
  struct Case {
    const char* what;
    void (*damage)(ByteBuffer& blob, DWORD& crc);
  } cases[] = {
      {"stored CRC differs", [](ByteBuffer&, DWORD& crc) { crc ^= 1; }},
      {"one byte changed", [](ByteBuffer& b, DWORD&) { b.getLpbyte()[600] ^= 0x20; }},
      {"version 2, CRC matching",
       [](ByteBuffer& b, DWORD& crc) {
         // Order matters in these cases: change the field, reseal the blob, then copy the new CRC
         // out. Copying it earlier would make the case fail on the checksum and leave the later
         // check untested.
         PutU32(b, 520, 2);
         Reseal(b);
         crc = U32(b, 0);
       }},
      {"count larger than the entries, CRC matching",
       [](ByteBuffer& b, DWORD& crc) {
         // Three entries would need 524 + 3 * 178 = 1058 bytes, but the blob has 880.
         PutU32(b, 4, 3);
         Reseal(b);
         crc = U32(b, 0);
       }},
      {"count wrapping the size check, CRC matching",
       [](ByteBuffer& b, DWORD& crc) {
         // In 32 bits 0x80000000 * 178 wraps to 0, so a size check done with that product would
         // ask for just the 524 header bytes and pass. The check has to hold without overflow.
         PutU32(b, 4, 0x80000000u);
         Reseal(b);
         crc = U32(b, 0);
       }},
      {"last entry cut short, CRC matching",
       [](ByteBuffer& b, DWORD& crc) {
         // 780 bytes remain, while the second entry runs from 702 to 880.
         b.resize(b.getDword() - 100);
         Reseal(b);
         crc = U32(b, 0);
       }},
      {"shorter than the header, CRC matching",
       [](ByteBuffer& b, DWORD& crc) {
         // 300 bytes end inside the set name, before the version at 520, so the length must be
         // checked before the header fields are read.
         b.resize(300);
         Reseal(b);
         crc = U32(b, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy and a fresh handler for each case keep one kind of damage, or an earlier load,
    // from hiding the next.
    ByteBuffer blob = good;
    DWORD crc = U32(good, 0);
    c.damage(blob, crc);
    Store(blob, crc);
    TrayHandler handler(nullptr, nullptr, h_, nullptr);
    handler.LoadTrayMappings();
    EXPECT_TRUE(handler.GetUserMappings().empty());
    EXPECT_EQ(handler.GetLastLoadedCrc(), 0u);
  }

  // Compressed bytes that do not inflate, and no blob at all.
  Printer p(h_);
  const BYTE junk[] = {0x10, 0, 0, 0, 1, 2, 3};
  p.SetPrinterData(TrayHandler::kMappingsValue, REG_BINARY, junk, sizeof junk);
  TrayHandler handler(nullptr, nullptr, h_, nullptr);
  handler.LoadTrayMappings();
  EXPECT_TRUE(handler.GetUserMappings().empty());
  // Only the blob is deleted; the CRC value from the last Store stays behind. A CRC without a blob
  // must also give no mappings.
  p.DeletePrinterData(TrayHandler::kMappingsValue);
  handler.LoadTrayMappings();
  EXPECT_TRUE(handler.GetUserMappings().empty());

  // Room for more entries than counted is read as counted.
  ByteBuffer roomy = good;
  // The blob grows to 1058 bytes while the count stays 2, so the size check is a lower bound and
  // not an exact match. The same handler loads it after two failed loads, so a failure does not
  // block later ones.
  roomy.resize(roomy.getDword() + 178);
  Reseal(roomy);
  Store(roomy, U32(roomy, 0));
  handler.LoadTrayMappings();
  EXPECT_EQ(handler.GetUserMappings().size(), 2u);
}

// Unknown tray text costs the entry its tray and nothing else: bin 300 and its name survive, and
// the tray value becomes 7165.
TEST_F(TrayHandlerTest, AStoredTrayTextThatNamesNoTrayReadsAsAutomatic) {
  ByteBuffer blob = TrayHandler::BuildMappingBlob(u"Set", {Rec(300, 7153, u"Kept name")});
  const std::u16string unknown = u"NoSuchTray";
  // The whole 128-byte text field is cleared first, so that nothing of "Tray1" can remain behind
  // the new text.
  std::memset(blob.getLpbyte() + 524 + 2, 0, 128);
  std::memcpy(blob.getLpbyte() + 524 + 2, unknown.data(), unknown.size() * 2);
  Reseal(blob);
  Store(blob, U32(blob, 0));

  TrayHandler handler(nullptr, nullptr, h_, nullptr);
  handler.LoadTrayMappings();
  ASSERT_EQ(handler.GetUserMappings().size(), 1u);
  EXPECT_EQ(handler.GetUserMappings()[0].binId, 300);
  EXPECT_EQ(handler.GetUserMappings()[0].trayValue, 7165u);
  EXPECT_EQ(CXString::FromFixedArray(handler.GetUserMappings()[0].name).Compare(u"Kept name"), 0);
}

// User mappings ahead of device bins, and bin 15 / tray 7165 apart.
TEST_F(TrayHandlerTest, LookupRules) {
  // Bin 258 is mapped by the user to 7154 and by the device to 7153, which shows who wins. Tray
  // 7155 has two user mappings, which shows whether a lookup takes the first or the last.
  ASSERT_TRUE(SaveMappings({Rec(258, 7154, u"Big tray"), Rec(260, 7155, u"First"), Rec(261, 7155, u"Second"),
                            Rec(15, 7156, u"Form source")},
                           u"Floor set"));
  BinReader reader;
  reader.SetBins({Rec(1, 7147, u"DevUpper"), Rec(2, 7123, u"DevLower"), Rec(258, 7153, u"DevTray1")});
  TrayHandler t(&strings_, &reader, h_, nullptr);

  // An unmapped bin gives 7165 from GetTrayValueForBin but 5001 from GetTrayValueEnumForBin, so
  // callers of the second can tell that nothing matched. The user mapping takes bin 258, so the
  // device's record for it is dropped and tray 7153 has no bin (0). Skipping user mappings for
  // 7154 also gives 0, because no device bin has that tray.
  struct {
    const char* what;
    int64_t got;
    int64_t want;
  } rows[] = {
      {"device bin", t.GetTrayValueForBin(1).GetValueEnum(), 7147},
      {"user mapping over device bin", t.GetTrayValueForBin(258).GetValueEnum(), 7154},
      {"bin 15 is automatic even when mapped", t.GetTrayValueForBin(15).GetValueEnum(), 7165},
      {"unmapped bin is automatic", t.GetTrayValueForBin(99).GetValueEnum(), 7165},
      {"enum of bin 15 takes the mapping", t.GetTrayValueEnumForBin(15), 7156},
      {"enum of an unmapped bin", t.GetTrayValueEnumForBin(99), 5001},
      {"enum of a device bin", t.GetTrayValueEnumForBin(2), 7123},
      {"first user mapping's bin", t.GetBinForTrayValue(7155, false), 260},
      {"device bin of a tray", t.GetBinForTrayValue(7123, false), 2},
      {"a device bin a user mapping names is not kept", t.GetBinForTrayValue(7153, false), 0},
      {"skipping user mappings", t.GetBinForTrayValue(7154, true), 0},
      {"bin 15 mapped", t.IsBinMapped(15), 1},
      {"device bin mapped", t.IsBinMapped(2), 1},
      {"user bin mapped", t.IsBinMapped(261), 1},
      {"unknown bin", t.IsBinMapped(99), 0},
      {"tray 7165 mapped", t.IsTrayValueMapped(7165), 1},
      {"user tray mapped", t.IsTrayValueMapped(7156), 1},
      {"tray nothing maps", t.IsTrayValueMapped(7160), 0},
      {"no media type is named like a tray", t.GetMediaTypeForTrayValue(7153), 5001},
  };
  for (const auto& r : rows) EXPECT_EQ(r.got, r.want) << r.what;

  // For tray 7155 the name comes from the last user mapping, "Second", although GetBinForTrayValue
  // answers with the first one's bin, 260. Device names such as "DevUpper" are not used; the
  // tray's own text is.
  struct {
    const char* what;
    CXString got;
    const char16_t* want;
  } names[] = {
      {"last user mapping's name", t.GetTrayDisplayName(7155, false), u"Second"},
      {"device bin named after its tray", t.GetTrayDisplayName(7147, false), u"Upper"},
      {"tray without a bin: the model's name", t.GetTrayDisplayName(7160, false), u"Tray8"},
      {"bin of a user mapping", t.GetBinName(261), u"Second"},
      {"bin of the device, not the device's own name", t.GetBinName(2), u"Lower"},
      {"unknown bin without feature services", t.GetBinName(99), u""},
      {"set name", t.GetTrayMappingName(), u"Floor set"},
      {"user-mapped bin", t.DescribeBinMapping(260), u"\"First\" (260) is mapped to \"Tray3\""},
      {"device bins are not described", t.DescribeBinMapping(1), u"Unmapped (1)"},
  };
  for (const auto& n : names) EXPECT_EQ(n.got.Compare(n.want), 0) << n.what << ": " << n.got.GetAsUtf8();
}

// A description goes into printer comments: the quoted name loses its quotes and line
// ends, so it stays one value on one line.
TEST_F(TrayHandlerTest, DescriptionQuotesOnlySanitisedNames) {
  // The quote and the line feed go and the rest stays, so the name comes out as Abc@PJL. The
  // letters @PJL are kept, which is why removing the line end matters: they must not start a line
  // of their own.
  ASSERT_TRUE(SaveMappings({Rec(262, 7155, u"A\"b\nc@PJL")}, u"Set"));
  TrayHandler t(&strings_, nullptr, h_, nullptr);
  EXPECT_EQ(t.DescribeBinMapping(262).Compare(u"\"Abc@PJL\" (262) is mapped to \"Tray3\""), 0)
      << t.DescribeBinMapping(262).GetAsUtf8();
}

// The reader's load counter shows when device bins are fetched: on the first query, again after a
// reset, and not at all once a bin was added by hand.
TEST_F(TrayHandlerTest, DeviceBinsAreReadOnceAndAddedBinsKeepThemUnread) {
  BinReader reader;
  reader.SetBins({Rec(1, 7147, u"Upper")});
  {
    TrayHandler t(&strings_, &reader, h_, nullptr);
    EXPECT_EQ(t.GetBinForTrayValue(7147, false), 1);
    // Taken after the first query, because one fetch may ask for more than one namespace.
    const int reads = reader.loads;
    EXPECT_EQ(t.GetTrayValueForBin(1).GetValueEnum(), 7147);
    EXPECT_EQ(reader.loads, reads) << "the device bins stay loaded";
    t.ResetDeviceBins();
    EXPECT_EQ(t.GetTrayValueForBin(1).GetValueEnum(), 7147);
    EXPECT_GT(reader.loads, reads) << "a reset reads them again";
  }
  {
    // A bin added before any query keeps the device's bins and the stored user mappings
    // from being read at all.
    ASSERT_TRUE(SaveMappings({Rec(260, 7155, u"User")}, u"Set"));
    // The reader is shared with the block above, so its counter starts again from 0.
    reader.loads = 0;
    TrayHandler t(&strings_, &reader, h_, nullptr);
    // The added bin becomes the whole list. Bin 1 of the device and the stored bin 260 both read
    // as automatic, 7165, although each has a tray. Code that wants them too must query before it
    // adds.
    t.AddTrayMapping(7123, 2, u"");
    EXPECT_EQ(t.GetTrayValueForBin(2).GetValueEnum(), 7123);
    EXPECT_EQ(t.GetTrayValueForBin(1).GetValueEnum(), 7165);
    EXPECT_EQ(t.GetTrayValueForBin(260).GetValueEnum(), 7165);
    EXPECT_EQ(reader.loads, 0);
    // Adding bin 2 a second time takes over from the first entry: the tray changes from 7123 to
    // 7124 and the name from empty to "Replaced".
    t.AddTrayMappingForValue(7124, 2, u"Replaced");
    EXPECT_EQ(t.GetTrayValueEnumForBin(2), 7124);
    EXPECT_EQ(t.GetBinName(2).Compare(u"Replaced"), 0);
  }
  {
    // A bin group whose record count does not fit its bytes gives no device bins.
    BinReader forged;
    // The group has room for one record but claims 1000. It is refused as a whole, so even the one
    // real record, bin 1, is not mapped.
    forged.SetBins({Rec(1, 7147, u"Upper")}, 1000);
    TrayHandler t(&strings_, &forged, h_, nullptr);
    EXPECT_FALSE(t.IsBinMapped(1));
  }
}

TEST_F(TrayHandlerTest, SavingNeedsAPrinterAndDropsCachedCapabilities) {
  // Both a null handle and INVALID_HANDLE_VALUE count as no printer, and the save answers false.
  EXPECT_FALSE(TrayHandler(nullptr, nullptr, nullptr, nullptr).SaveTrayMappings(u"Set"));
  EXPECT_FALSE(TrayHandler(nullptr, nullptr, INVALID_HANDLE_VALUE, nullptr).SaveTrayMappings(u"Set"));
  {
    Printer p(h_);
    ByteBuffer none;
    EXPECT_FALSE(p.GetPrinterDataBytes(TrayHandler::kMappingsValue, none)) << "nothing written";
  }

  struct {
    winstub::ProcessContext context;
    bool machineDropped;
    bool userDropped;
  } rows[] = {
      // The spooler's object keeps no registry cache of its own after Initialize (its
      // hive never changes), so there is nothing to drop.
      {winstub::ProcessContext::Spooler, false, false},
      // An application drops its own hive's values and the spooler's.
      {winstub::ProcessContext::Application, true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.context));
    SetContext(r.context);
    // Both caches are opened with the capability class's own seed and the printer's port, so they
    // address the values that a save is meant to drop.
    DataCache machine(h_, HKEY_LOCAL_MACHINE, kPort, MSDeviceCapabilities::kCacheSeed, true);
    DataCache user(h_, HKEY_CURRENT_USER, kPort, MSDeviceCapabilities::kCacheSeed, true);
    // Every cached name is set to 1 in both hives beforehand. Later a read with default -1 tells
    // the two outcomes apart: 1 means the value was kept, -1 that it was dropped.
    for (const WCHAR* name : MSDeviceCapabilities::kCachedValueNames) {
      machine.SetCachedValue(name, LONG{1}, false);
      user.SetCachedValue(name, LONG{1}, false);
    }
    MSDeviceCapabilities caps;
    caps.Initialize(h_);
    // The check after the save proves something only if the flag is already set here.
    ASSERT_TRUE(caps.AreRegistryWritesSuppressed());
    // Read before the save, which must raise the generation by exactly one so that cached DEVMODEs
    // of this printer count as outdated.
    const uint32_t generation = Printer::GetDevmodeCacheGeneration(kPrinter);

    TrayHandler t(nullptr, nullptr, h_, &caps);
    t.SetUserMappings({Rec(258, 7153, u"One")});
    ASSERT_TRUE(t.SaveTrayMappings(u"Set"));
    for (const WCHAR* name : MSDeviceCapabilities::kCachedValueNames) {
      EXPECT_EQ(machine.GetCachedLongValue(name, -1), r.machineDropped ? -1 : 1);
      EXPECT_EQ(user.GetCachedLongValue(name, -1), r.userDropped ? -1 : 1);
    }
    EXPECT_TRUE(caps.AreRegistryWritesSuppressed()) << "the flag is restored";
    EXPECT_EQ(Printer::GetDevmodeCacheGeneration(kPrinter), generation + 1);
    EXPECT_EQ(t.GetTrayMappingName().Compare(u"Set"), 0);
  }
}

TEST_F(TrayHandlerTest, ARefusedWriteAnswersFalseAndKeepsTheStoredMappings) {
  ASSERT_TRUE(SaveMappings({Rec(258, 7153, u"One")}, u"Old"));
  // A handle with use access can open the printer but not change its data, so the failure comes
  // from the write itself and not from the handle check.
  HANDLE use = Open(PRINTER_ACCESS_USE);  // printer data writes need administer access
  TrayHandler t(nullptr, nullptr, use, nullptr);
  t.SetUserMappings({Rec(1, 7147, u"New")});
  EXPECT_FALSE(t.SaveTrayMappings(u"New"));

  // A new handler on the other handle reads what is stored; t still holds the unsaved mapping in
  // memory and would prove nothing.
  TrayHandler reader(nullptr, nullptr, h_, nullptr);
  reader.LoadTrayMappings();
  ASSERT_EQ(reader.GetUserMappings().size(), 1u);
  EXPECT_EQ(reader.GetUserMappings()[0].binId, 258);
}

TEST_F(TrayHandlerTest, ACrashInsideTheBlobWriteLeavesTheOldMappings) {
  ASSERT_TRUE(SaveMappings({Rec(258, 7153, u"One")}, u"Old"));
  // The handler is set up before arm() is called, so the crash falls into a write made by
  // SaveTrayMappings. The new set differs in name, bins and entry count, so a half-written mixture
  // would not pass the checks below.
  ASSERT_TRUE(tamrix_test::DiesInsideAStateWrite([&](const std::function<void()>& arm) {
    HANDLE h = Open(PRINTER_ALL_ACCESS);
    TrayHandler t(nullptr, nullptr, h, nullptr);
    t.SetUserMappings({Rec(1, 7147, u"New"), Rec(2, 7123, u"New too")});
    arm();
    t.SaveTrayMappings(u"New");
  }));

  TrayHandler reader(nullptr, nullptr, h_, nullptr);
  reader.LoadTrayMappings();
  ASSERT_EQ(reader.GetUserMappings().size(), 1u);
  EXPECT_EQ(reader.GetUserMappings()[0].binId, 258);
  EXPECT_EQ(reader.GetTrayMappingName().Compare(u"Old"), 0);
}

// The data model's root: tray values offered, set from media types, and pruning.
class RootProvider : public DataModelRootProvider {
 public:
  explicit RootProvider(DataModelRoot* root) : root_(root) {}
  DataModelRoot* GetDataModelRoot() override { return root_; }

 private:
  // Borrowed from the test's DataModelManager, which must outlive this provider.
  DataModelRoot* root_;
};

TEST_F(TrayHandlerTest, PruningDropsMappingsToTraysNoLongerOffered) {
  DataModelManager model(1, CXString(), nullptr, nullptr, false, true);
  DataModelRoot& root = model.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface();
  ASSERT_TRUE(root.DeclareFeatures(2, {210, 477, 192}, true));
  RootProvider provider(&root);
  ASSERT_TRUE(SaveMappings({Rec(258, 7153, u"One"), Rec(259, 7154, u"Two"), Rec(260, 7155, u"Three")}, u"Set"));

  // 7154 is not offered, so the mapping of bin 259 will be dropped. The remaining mappings keep
  // their saved order, 258 before 260, although 7155 is offered ahead of 7153.
  ASSERT_TRUE(root.SetOptionValues({210, 193}, {7155, 7153}, false));
  TrayHandler t(&strings_, nullptr, h_, nullptr);
  // Must come before pruning, since the offered tray values are read through these interfaces.
  t.SetDataModelInterfaces(&model.GetFeatureServices(), &root, nullptr, &provider);
  t.PruneStaleTrayMappings();
  ASSERT_EQ(t.GetUserMappings().size(), 2u);
  EXPECT_EQ(t.GetUserMappings()[0].binId, 258);
  EXPECT_EQ(t.GetUserMappings()[1].binId, 260);

  // Media types in trays: the product allows them only for some models; the trays
  // named like the offered media types (Transparency 7170, Labels 7171) are added to
  // the offered tray values, and the mappings to trays still offered are kept.
  ASSERT_TRUE(root.SetOptionValues({477, 210, 175}, {6800, 6801, 6805}, false));
  t.RefreshTrayValuesFromMediaTypes();
  std::vector<ValueId> offered;
  ASSERT_TRUE(root.ReadOptionValues({210, 193}, offered));
  EXPECT_EQ(offered.size(), 2u) << "GN01 does not allow media types in trays";

  // The printer's model changes, so a second handler is made on the new handle; t was opened on
  // the GN01 definition.
  Define("GN21");
  TrayHandler allowed(&strings_, nullptr, h_, nullptr);
  allowed.SetDataModelInterfaces(&model.GetFeatureServices(), &root, nullptr, &provider);
  ASSERT_TRUE(allowed.IsMediaTypeInTraysAllowed());
  allowed.RefreshTrayValuesFromMediaTypes();
  ASSERT_TRUE(root.ReadOptionValues({210, 193}, offered));
  std::vector<int> ids;
  for (const ValueId& v : offered) ids.push_back(v.GetValueEnum());
  // New trays go behind those already offered, so 7155 and 7153 keep their places. Three media
  // types are offered but two trays are added, as one type has no tray of its name.
  EXPECT_EQ(ids, (std::vector<int>{7155, 7153, 7170, 7171}));
  ASSERT_TRUE(root.ReadOptionValues({192, 710}, offered));
  EXPECT_EQ(offered.size(), 2u);
  // Bin 259 stays out, because the refresh did not bring 7154 back.
  ASSERT_EQ(allowed.GetUserMappings().size(), 2u);
  EXPECT_EQ(allowed.GetUserMappings()[0].binId, 258);
  EXPECT_EQ(allowed.GetUserMappings()[1].binId, 260);
}

TEST_F(TrayHandlerTest, ABinNothingNamesTakesTheDefaultTrayName) {
  ProductData product;
  ASSERT_TRUE(product.Initialize(h_, CXString(), 4, CXString()));
  // Unlike the fixture's strings_, this loader has a product behind it, so texts come from the
  // product data.
  ProductStringLoader strings(&product);
  DataModelManager model(1, CXString(), nullptr, nullptr, false, true);
  DataModelRoot& root = model.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface();
  ASSERT_TRUE(root.DeclareFeatures(2, {210}, true));

  EXPECT_TRUE(TrayHandler(nullptr, nullptr, h_, nullptr).GetBinName(0).IsEmpty()) << "without a string loader";
  TrayHandler t(&strings, nullptr, h_, nullptr);
  EXPECT_EQ(t.GetBinName(0).Compare(u"Tray"), 0) << "without feature services: not required, the default name";
  t.SetDataModelInterfaces(&model.GetFeatureServices(), &root, nullptr, nullptr);
  // The wanted text of the first row is asked from the loader instead of written out, so the row
  // does not depend on the product's wording.
  struct {
    bool required;
    CXString want;
  } rows[] = {
      {true, strings.GetStringForValue(7165)},  // the automatic tray's text
      {false, u"Tray"},                         // the product's default tray name (2218)
  };
  for (const auto& r : rows) {
    // The flag changes while t lives on, so GetBinName has to look at it on each call; a
    // remembered answer would fail the second row. Bins 0 and 42 are both unknown and must be
    // named alike.
    root.SetFeatureRequired({210, 193}, r.required);
    EXPECT_EQ(t.GetBinName(0).Compare(r.want), 0) << r.required;
    EXPECT_EQ(t.GetBinName(42).Compare(r.want), 0) << r.required;
  }
}

}  // namespace
