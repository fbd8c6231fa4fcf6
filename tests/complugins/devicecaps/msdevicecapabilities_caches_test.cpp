// The caches of the capability groups: registry values written and read back, the copies
// kept in the private devmode, the vectors read from them, and another printer on the
// same object.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ddi/devmode.h"
#include "devicecaps/msdevicecapabilities-cachedvectors.h"
#include "devicecaps_fixture.h"
#include "v2core/featureservices.h"
#include "v2util/datacache.h"
#include "v2util/veltoutilities.h"
#include "win/registryfault.h"

namespace {

using namespace caps_test;
using ::testing::ElementsAre;

// Bits 0 to 17, used both to rebuild and to write the groups in one go.
constexpr DWORD kAllGroups = 0x3FFFF;

// Compares three places a group can live: the object's memory, the registry values under the
// port's key, and the blobs of the private devmode.
class Caches : public CapsPrinter {
 protected:
  // Opens the key the capability object itself uses for this printer and port, so tests can read,
  // plant or delete its values from outside. h_ must already be open.
  DataCache Registry(HKEY hive = HKEY_CURRENT_USER, const std::u16string& port = kPort) {
    return DataCache(h_, hive, VeltoUtilities::ConvertPortNameToRegistryKey(port), MSDeviceCapabilities::kCacheSeed,
                     true);
  }
  // Reads through a newly opened cache and not through the object under test; nullopt means the
  // value does not exist.
  std::optional<ByteBuffer> Value(const WCHAR* name, const std::u16string& port = kPort) {
    ByteBuffer b;
    if (!Registry(HKEY_CURRENT_USER, port).GetCachedBytesValue(name, b)) return std::nullopt;
    return b;
  }
  // An application's object over GN04 whose groups are all built and written.
  void WriteEveryGroup() {
    // Must come before Populated, which initializes the object: in the spooler context it would
    // open no registry cache and nothing could be written.
    SetContext(winstub::ProcessContext::Application);
    Model& m = Populated("GN04");
    m.features().GetCurrentSettings().GetOptionFeature(252).SetValue(7720, true);
    m.definitions().DeclareFeatures(2, {192}, true);
    caps->UpdateCapabilityGroups(kAllGroups);
    // Populating initialized the object, which suppresses group writes. Without this call the
    // write would succeed and store only the flag values.
    caps->SetRegistryWritesSuppressed(false);
    // Only groups marked here are written, and the write clears the mask.
    caps->SetDirtyMask(kAllGroups);
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's own
    // checks still run.
    ASSERT_TRUE(caps->WriteCachedCapabilities());
  }
};

TEST_F(Caches, GroupsWrittenToTheRegistryReadBackIntoAnotherObject) {
  WriteEveryGroup();
  for (size_t i = 0; i < kCapabilityGroupCount; ++i) {
    const auto group = static_cast<CapabilityGroup>(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(Value(LayoutOf(group).valueName), *caps->GetGroupBlob(group));
  }
  // The flags value is the dirty mask of the write itself, here every bit; the test with mask
  // 0x2000 finds 0x2000.
  EXPECT_EQ(Registry().GetCachedLongValue(u"VCapsFlags", 0), static_cast<LONG>(kAllGroups));
  EXPECT_EQ(static_cast<DWORD>(Registry().GetCachedLongValue(u"VFormsDatabase", 0)), caps->GetPrinterDataState());

  // A second object for the same printer shares no memory with the first, so whatever it holds
  // came from the registry. It has to be initialized first, because that opens its cache.
  MSDeviceCapabilities reader;
  reader.Initialize(h_);
  EXPECT_EQ(reader.ReadAllCachedCapabilities(), S_OK);
  for (CapabilityGroup group : {CapabilityGroup::kPaper, CapabilityGroup::kBins, CapabilityGroup::kMedia,
                                CapabilityGroup::kDependentFiles, CapabilityGroup::kScalars, CapabilityGroup::kStaple,
                                CapabilityGroup::kResolutions}) {
    ASSERT_NE(reader.GetGroupBlob(group), nullptr);
    EXPECT_EQ(*reader.GetGroupBlob(group), *caps->GetGroupBlob(group));
    EXPECT_EQ(reader.GetLastCrc(group), caps->GetLastCrc(group));
  }
  EXPECT_EQ(reader.GetGroupBlob(CapabilityGroup::kMediaReady), nullptr);  // not read by integration
  EXPECT_FALSE(reader.IsPaperCacheStale());
  // The answers of the reading object come from the registry's groups.
  DWORD answer = 0;
  EXPECT_EQ(reader.GetCachedDeviceCapabilities(nullptr, h_, nullptr, DC_STAPLE, nullptr, nullptr, nullptr, 0, &answer),
            S_OK);
  EXPECT_EQ(answer, 1u);
}

TEST_F(Caches, ADroppedGroupDeletesItsRegistryValue) {
  WriteEveryGroup();
  const WCHAR* paper = LayoutOf(CapabilityGroup::kPaper).valueName;
  ASSERT_NE(Value(paper), std::nullopt);
  // Without feature 477 no paper group can be built, so the rebuild below leaves a null blob and
  // not an empty one.
  model->definitions().SetFeatureAvailability(477, false);
  caps->UpdateCapabilityGroups(LayoutOf(CapabilityGroup::kPaper).dirtyBits);
  ASSERT_EQ(caps->GetGroupBlob(CapabilityGroup::kPaper), nullptr);
  // The earlier write emptied the dirty mask and the test does not set it, so the change or the
  // rebuild must have marked the group. Deleting the value counts as a successful write.
  EXPECT_TRUE(caps->WriteCachedCapabilities());
  EXPECT_EQ(Value(paper), std::nullopt);
  EXPECT_NE(Value(LayoutOf(CapabilityGroup::kBins).valueName), std::nullopt);  // the others stay
  // Nothing brings the dropped group back: not the devmode copies, not DC_PAPERS.
  AttributeBytesIndexedList settings;
  AttributeBytesNameSpacesId nameSpace;
  caps->GetPersistentAttributes(nameSpace, settings);
  ByteBuffer blob;
  // Key 2 is the paper group and key 6 the bins: only the dropped group is missing from the
  // devmode copies.
  EXPECT_FALSE(settings.GetDataBlobValue(2, blob));
  EXPECT_TRUE(settings.GetDataBlobValue(6, blob));
  DWORD answer = 0;
  EXPECT_EQ(caps->GetCachedDeviceCapabilities(nullptr, h_, nullptr, DC_PAPERS, nullptr, nullptr, nullptr, 0, &answer),
            E_FAIL);
}

// A group the registry refuses fails the write, and the flags that vouch for the groups
// are left out; the other groups are still written.
TEST_F(Caches, ARefusedGroupWriteLeavesTheFlagsOut) {
  WriteEveryGroup();
  DataCache registry = Registry();
  // Removes what WriteEveryGroup stored. Otherwise an old value could pass for one written now, or
  // hide that the flags were left out.
  for (const WCHAR* name : {u"VPaperCaps", u"VBinCaps", u"VCapsFlags", u"VFormsDatabase"})
    registry.DeleteCache(name, false);
  winstub::SetRegistryValueWriteFault(u"VPaperCaps");
  caps->SetDirtyMask(kAllGroups);
  bool ok = true;
  // The refusal has to come back as false; an exception must not leave the call.
  EXPECT_NO_THROW(ok = caps->WriteCachedCapabilities());
  // Lifted right after the write, so the fault covers nothing but the call under test.
  winstub::SetRegistryValueWriteFault(u"");
  EXPECT_FALSE(ok);
  EXPECT_EQ(Value(u"VPaperCaps"), std::nullopt);
  EXPECT_NE(Value(u"VBinCaps"), std::nullopt);
  EXPECT_EQ(Value(u"VCapsFlags"), std::nullopt);
  EXPECT_EQ(Value(u"VFormsDatabase"), std::nullopt);
}

// The copies kept in the private devmode are seeded with the CRC of the printer's own
// cache as it stood when the object met the printer.
TEST_F(Caches, DevmodeCopiesAreSeededWithThePrintersCacheCrc) {
  WriteEveryGroup();
  // Built without a port key, so this is the printer's own cache and not the one that holds the
  // groups.
  DataCache own(h_, HKEY_CURRENT_USER, MSDeviceCapabilities::kCacheSeed, true);
  own.SetCachedValue(u"Another value", 1234, false);
  const DWORD seed = own.GetCurrentCRC();
  // Guards the test itself: if the CRC still equalled the constant seed, the last check could not
  // tell the two apart.
  ASSERT_NE(seed, MSDeviceCapabilities::kCacheSeed);
  // A new handle to the same printer keeps the groups but takes the cache's CRC again, now with
  // the extra value in it.
  caps->Initialize(printers_.back()->Open());
  AttributeBytesIndexedList settings;
  AttributeBytesNameSpacesId nameSpace;
  ASSERT_TRUE(caps->GetPersistentAttributes(nameSpace, settings));
  ByteBuffer paper;
  ASSERT_TRUE(settings.GetDataBlobValue(2, paper));
  // The stored blob is a 4-byte CRC followed by the payload, so the payload starts at byte 4.
  const ByteBuffer payload(paper.getLpbyte() + 4, paper.getDword() - 4);
  EXPECT_EQ(U32(paper, 0), Crc32::GetCrc(payload, seed));
}

// Every Initialize suppresses the group writes again, even for the same printer.
TEST_F(Caches, InitializeSuppressesGroupWritesAgain) {
  WriteEveryGroup();
  Registry().DeleteCache(u"VPaperCaps", false);
  // First the handle already in use, then a new one for the same printer; both must bring the
  // suppression back.
  for (HANDLE handle : {h_, printers_.back()->Open()}) {
    caps->SetRegistryWritesSuppressed(false);
    caps->Initialize(handle);
    caps->SetDirtyMask(0x2000);
    // A suppressed write is not a failure, so the answer is true although the paper value is not
    // stored.
    EXPECT_TRUE(caps->WriteCachedCapabilities());
    EXPECT_EQ(Value(u"VPaperCaps"), std::nullopt);
  }
}

TEST_F(Caches, ValuesUnderTheirMinimumAreDroppedAndStaleFormsFailThePaperRead) {
  WriteEveryGroup();
  // Pairs a question index with the group it loads and the smallest size that group may have: the
  // header for groups with records, the full size for scalars and staple.
  struct Row {
    uint16_t index;
    CapabilityGroup group;
    DWORD minimum;
  };
  const Row rows[] = {{DC_PAPERS, CapabilityGroup::kPaper, 16},         {DC_BINS, CapabilityGroup::kBins, 8},
                      {DC_MEDIATYPES, CapabilityGroup::kMedia, 8},      {DC_MEDIAREADY, CapabilityGroup::kMediaReady, 8},
                      {DC_FILEDEPENDENCIES, CapabilityGroup::kDependentFiles, 8},
                      {DC_COLORDEVICE, CapabilityGroup::kScalars, 48},       {DC_STAPLE, CapabilityGroup::kStaple, 8},
                      {DC_ENUMRESOLUTIONS, CapabilityGroup::kResolutions, 12}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.minimum);
    const WCHAR* name = LayoutOf(row.group).valueName;
    const ByteBuffer good = *Value(name);
    MSDeviceCapabilities reader;
    reader.Initialize(h_);
    // One byte under the minimum, for instance 15 bytes for the papers. The size is checked even
    // though the read below asks for no validation.
    Registry().SetCachedValue(name, ByteBuffer(good.getLpbyte(), row.minimum - 1), false);
    EXPECT_EQ(reader.ReadCachedCapabilities(row.index, false), E_FAIL);
    EXPECT_EQ(reader.GetGroupBlob(row.group), nullptr);
    Registry().SetCachedValue(name, good, false);
    // The same reader succeeds once the value is whole again, so a failed read is not remembered.
    EXPECT_EQ(reader.ReadCachedCapabilities(row.index, false), S_OK);
    EXPECT_NE(reader.GetGroupBlob(row.group), nullptr);
  }
  // A form added since the paper group was written: the validated read fails, stale.
  std::u16string name = u"Badge";
  // Form sizes are in thousandths of a millimetre, so this is 54 x 86 mm.
  FORM_INFO_1W info{0, name.data(), {54000, 86000}, {0, 0, 54000, 86000}};
  ASSERT_TRUE(AddFormW(h_, 1, reinterpret_cast<LPBYTE>(&info)));
  MSDeviceCapabilities reader;
  reader.Initialize(h_);
  // Validation finds that the printer's forms no longer match the state stored with the group. The
  // unvalidated read below accepts the same value and clears the stale mark.
  EXPECT_EQ(reader.ReadCachedCapabilities(DC_PAPERS, true), E_FAIL);
  EXPECT_TRUE(reader.IsPaperCacheStale());
  EXPECT_EQ(reader.ReadCachedCapabilities(DC_PAPERS, false), S_OK);
  EXPECT_FALSE(reader.IsPaperCacheStale());
}

TEST_F(Caches, ForgedCountsInRegistryValuesAreRefusedByTheAnswers) {
  WriteEveryGroup();
  for (CapabilityGroup group : {CapabilityGroup::kPaper, CapabilityGroup::kBins, CapabilityGroup::kMedia,
                                CapabilityGroup::kMediaReady, CapabilityGroup::kDependentFiles,
                                CapabilityGroup::kResolutions}) {
    ByteBuffer forged = *Value(LayoutOf(group).valueName);
    // With this count the byte length no longer fits 32 bits: 0x7FFFFFFF papers of 152 bytes wrap
    // to 0xFFFFFF68. A check on a 32-bit product would see a wrong length.
    const DWORD huge = 0x7FFFFFFF;
    std::memcpy(forged.getLpbyte() + LayoutOf(group).countOffset, &huge, 4);
    Registry().SetCachedValue(LayoutOf(group).valueName, forged, false);
  }
  MSDeviceCapabilities reader;
  reader.Initialize(h_);
  // Reading checks only the minimum size, which these values still meet; it is the questions below
  // that must reject the count. Media ready needs its own read because the full read leaves it
  // out.
  reader.ReadAllCachedCapabilities();
  reader.ReadCachedCapabilities(DC_MEDIAREADY, false);
  std::vector<BYTE> out(4096, 0xCC);
  for (uint16_t index : {uint16_t(DC_PAPERS), uint16_t(DC_BINS), uint16_t(DC_MEDIATYPES), uint16_t(DC_MEDIAREADY),
                         uint16_t(DC_FILEDEPENDENCIES), uint16_t(DC_ENUMRESOLUTIONS),
                         MSDeviceCapabilities::kIndexResolutionRecords}) {
    SCOPED_TRACE(index);
    DWORD answer = 3;
    EXPECT_EQ(reader.GetCachedDeviceCapabilities(nullptr, h_, nullptr, index, out.data(), nullptr, nullptr, 3, &answer),
              E_FAIL);
    EXPECT_EQ(answer, 3u);
  }
  // Checked once after all questions, as they share the buffer and none of them may touch it.
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](BYTE b) { return b == 0xCC; }));
}

TEST_F(Caches, TheSpoolerHasNoRegistryCacheAndSuppressedWritesStillWriteTheFlags) {
  Populated("GN04");  // spooler: machine hive, so no registry cache is opened
  EXPECT_EQ(caps->GetRegistryCache(), nullptr);
  EXPECT_EQ(caps->ReadCacheValue(u"VFormsDatabase"), std::nullopt);
  caps->SetDirtyMask(0x2000);
  EXPECT_TRUE(caps->WriteCachedCapabilities());  // answers the suppressed flag
  EXPECT_EQ(caps->GetDirtyMask(), 0u);
  // Looks in the machine hive directly, since having no cache object would not by itself prove
  // that nothing was stored there.
  DataCache machine = Registry(HKEY_LOCAL_MACHINE);
  ByteBuffer none;
  EXPECT_FALSE(machine.GetCachedBytesValue(u"VPaperCaps", none));
  EXPECT_FALSE(machine.GetCachedBytesValue(u"VCapsFlags", none));

  // An application's object: group writes stay suppressed after Initialize, the two
  // flag values are written, and the dirty mask is cleared.
  Restart();
  // Restart dropped the printer and the object, so the context is changed first, then the printer
  // is defined again and the new object initialized under it.
  SetContext(winstub::ProcessContext::Application);
  h_ = Define("GN04");
  caps->Initialize(h_);
  ASSERT_NE(caps->GetRegistryCache(), nullptr);
  caps->SetDirtyMask(0x2000);
  EXPECT_TRUE(caps->WriteCachedCapabilities());
  EXPECT_EQ(Value(u"VPaperCaps"), std::nullopt);
  EXPECT_EQ(Registry().GetCachedLongValue(u"VCapsFlags", 0), 0x2000);
  EXPECT_EQ(static_cast<DWORD>(Registry().GetCachedLongValue(u"VFormsDatabase", 0)), 0x3EFu);
  EXPECT_EQ(caps->GetDirtyMask(), 0u);
  caps->DeleteCachedCapabilities();  // suppressed: nothing deleted
  EXPECT_NE(Value(u"VCapsFlags"), std::nullopt);
  // Suppression holds back deletion as well as group writes, so it has to be lifted before the two
  // flag values can go.
  caps->SetRegistryWritesSuppressed(false);
  caps->DeleteCachedCapabilities();
  EXPECT_EQ(Value(u"VCapsFlags"), std::nullopt);
  EXPECT_EQ(Value(u"VFormsDatabase"), std::nullopt);
}

TEST_F(Caches, ThePrivateDevmodeKeepsFiveGroupsInKeyOrderAndTheVectorsReadThem) {
  WriteEveryGroup();
  AttributeBytesIndexedList settings;
  AttributeBytesNameSpacesId nameSpace;
  ASSERT_TRUE(caps->GetPersistentAttributes(nameSpace, settings));
  EXPECT_EQ(nameSpace, PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId());
  std::vector<DWORD> keys;
  for (DWORD i = 0; i < settings.GetCount(); ++i)
    keys.push_back(settings.GetAttributeBytesByIndex(i)->GetFeatureId().GetFeatureId());
  // Papers, bins, media, scalars and resolutions, in the order they are stored, which is not
  // ascending: 35 comes before 32. Media ready, dependent files and staple are not kept here.
  EXPECT_THAT(keys, ElementsAre(2u, 6u, 35u, 32u, 0xFFF7u));
  ByteBuffer paper;
  ASSERT_TRUE(settings.GetDataBlobValue(2, paper));
  DataCache own(h_, HKEY_CURRENT_USER, MSDeviceCapabilities::kCacheSeed, true);
  const ByteBuffer payload(paper.getLpbyte() + 4, paper.getDword() - 4);
  EXPECT_EQ(payload, *caps->GetGroupBlob(CapabilityGroup::kPaper));
  EXPECT_EQ(U32(paper, 0), Crc32::GetCrc(payload, own.GetCurrentCRC()));

  // What the tray handler and the feature services read: the groups' own records.
  StoredGroups stored;
  stored.caps = settings;
  // Works on the stored blobs through the pointer, so the forged counts written further down reach
  // the same object.
  MsCachedDeviceCapabilities vectors(&stored, -1);
  const auto papers = vectors.GetPaperDatabaseVector(h_);
  ASSERT_EQ(papers.size(), Papers().size());
  // Compares raw bytes, so the vectors must hand out the records exactly as the group stores them,
  // padding included.
  EXPECT_EQ(std::memcmp(papers.data(), Papers().data(), papers.size() * sizeof(MsPaperRecord)), 0);
  const auto bins = vectors.GetInputBinDataVector(h_);
  ASSERT_EQ(bins.size(), 5u);  // automatic selection and GN04's four trays
  ASSERT_EQ(bins.size(), Bins().size());
  EXPECT_EQ(std::memcmp(bins.data(), Bins().data(), bins.size() * sizeof(_tag_InputBinRec)), 0);
  EXPECT_EQ(bins[4].trayValue, 7153u);  // numbered last: the trays are visited last first
  const auto resolutions = vectors.GetResolutionEnumsVector(h_);
  ASSERT_EQ(resolutions.size(), 2u);
  EXPECT_EQ(resolutions[0].kind, 0u);

  // A forged count in each persisted group: empty vectors, nothing read past the blob.
  for (DWORD key : {2u, 6u, 0xFFF7u}) {
    ByteBuffer blob;
    ASSERT_TRUE(stored.caps.GetDataBlobValue(key, blob));
    // Skips the 4-byte CRC, then goes to the count: byte 16 of the blob for papers, byte 8 for
    // bins and resolutions.
    const DWORD countAt = 4 + (key == 2 ? 12 : 4);
    // Times 152 bytes this is 0x980000000, of which 32 bits keep only 0x80000000.
    const DWORD huge = 0x10000000;
    std::memcpy(blob.getLpbyte() + countAt, &huge, 4);
    stored.caps.SetAttributeBytes(key, AttributeBytesDataBlobValue(blob));
  }
  EXPECT_TRUE(vectors.GetPaperDatabaseVector(h_).empty());
  EXPECT_TRUE(vectors.GetInputBinDataVector(h_).empty());
  EXPECT_TRUE(vectors.GetResolutionEnumsVector(h_).empty());

  // Without a registry cache nothing is stored, and that is no failure.
  MSDeviceCapabilities spooler;
  AttributeBytesIndexedList none;
  // Set before Initialize, which decides by the context whether a registry cache is opened.
  SetContext(winstub::ProcessContext::Spooler);
  spooler.Initialize(h_);
  EXPECT_TRUE(spooler.GetPersistentAttributes(nameSpace, none));
  EXPECT_EQ(none.GetCount(), 0u);
}

TEST_F(Caches, EventsBuildMediaReadyAndReleaseTheRegistryWrites) {
  SetContext(winstub::ProcessContext::Application);
  Model& m = Populated("GN04");
  EXPECT_EQ(caps->GetGroupBlob(CapabilityGroup::kMediaReady), nullptr);  // no data-source call builds it
  EXPECT_TRUE(caps->AreRegistryWritesSuppressed());
  // One event does three things: it builds the missing group, lifts the suppression and writes the
  // value.
  m.features().RaiseEvent(21002);
  ASSERT_NE(caps->GetGroupBlob(CapabilityGroup::kMediaReady), nullptr);
  EXPECT_FALSE(caps->AreRegistryWritesSuppressed());
  EXPECT_EQ(Value(u"VMediaReady"), *caps->GetGroupBlob(CapabilityGroup::kMediaReady));
  // Another event finds it built: no rebuild; 21040 rebuilds it every time.
  m.definitions().DeclareFeatures(2, {192}, true);
  // Changes a setting the media ready group is built from. The group does not follow by itself, so
  // the copy taken next still holds the old contents.
  m.features().GetListOfValues(192).CreateListOfFeatures().GetListOfFeatures(477).GetListOfFeatures(210)
      .GetOptionFeature(168).SetValue(6436);
  const ByteBuffer before = *caps->GetGroupBlob(CapabilityGroup::kMediaReady);
  m.features().RaiseEvent(21003);
  EXPECT_EQ(*caps->GetGroupBlob(CapabilityGroup::kMediaReady), before);
  m.features().RaiseEvent(21040);
  // The contents differ only because this event rebuilt the group from the changed setting.
  EXPECT_NE(*caps->GetGroupBlob(CapabilityGroup::kMediaReady), before);
  EXPECT_EQ(Value(u"VMediaReady"), *caps->GetGroupBlob(CapabilityGroup::kMediaReady));
  // Feature 201 changing its availability rebuilds the bins and leaves them out of the
  // groups rebuilt at registration.
  EXPECT_EQ(caps->GetRegistrationGroups(), MSDeviceCapabilities::kRegistrationGroups);
  m.definitions().SetFeatureAvailability(201, true);
  EXPECT_EQ(caps->GetRegistrationGroups(), MSDeviceCapabilities::kRegistrationGroupsNoBins);
}

TEST_F(Caches, AReadableStapleGroupIsNotRebuiltWhenTheFeatureServicesArrive) {
  SetContext(winstub::ProcessContext::Application);
  h_ = Define("GN01");  // no stapling feature
  ByteBuffer staple(8);
  // The opposite of what the model would produce, so a 1 after populating can only be the cached
  // value.
  staple.getLpbyte()[4] = 1;  // cached: stapling possible
  // Has to be in place before the model is built and populated, because that is when the cached
  // group is looked for.
  Registry().SetCachedValue(u"VStaple", staple, false);
  model = std::make_unique<Model>(h_, "GN01", *caps);
  model->Populate();
  EXPECT_EQ(U32(*caps->GetGroupBlob(CapabilityGroup::kStaple), 4), 1u);
  Restart();
  h_ = Define("GN01");
  // With the value gone the same steps build the group from the model, which gives 0. This shows
  // that the 1 above did not come from GN01.
  Registry().DeleteCache(u"VStaple", false);
  model = std::make_unique<Model>(h_, "GN01", *caps);
  model->Populate();
  EXPECT_EQ(U32(*caps->GetGroupBlob(CapabilityGroup::kStaple), 4), 0u);
}

TEST_F(Caches, AnotherPrinterOnTheSameObjectStartsAfresh) {
  WriteEveryGroup();
  // A different port gives this printer its own registry key, while h_ still names the first
  // printer.
  const HANDLE other = Define("GN02", u"Other Printer", u"IP_10.0.0.77");
  caps->Initialize(other);
  for (size_t i = 0; i < kCapabilityGroupCount; ++i) {
    EXPECT_EQ(caps->GetGroupBlob(static_cast<CapabilityGroup>(i)), nullptr);
    // The remembered CRCs go along with the blobs, so nothing the former printer stored can be
    // taken for this one's state.
    EXPECT_EQ(caps->GetLastCrc(static_cast<CapabilityGroup>(i)), 0u);
  }
  EXPECT_EQ(caps->GetDirtyMask(), 0u);
  ASSERT_NE(caps->GetRegistryCache(), nullptr);
  EXPECT_EQ(caps->GetRegistryCache()->GetKeyPath(),
            Registry(HKEY_CURRENT_USER, u"IP_10.0.0.77").GetKeyPath());
  // The former printer's answers are gone; its registry values stay its own.
  DWORD answer = 0;
  EXPECT_EQ(caps->GetCachedDeviceCapabilities(nullptr, other, nullptr, DC_STAPLE, nullptr, nullptr, nullptr, 0, &answer),
            E_FAIL);
  EXPECT_NE(Value(u"VStaple"), std::nullopt);
  EXPECT_EQ(Value(u"VStaple", u"IP_10.0.0.77"), std::nullopt);
  // A new handle to the same printer keeps everything.
  caps->SetDirtyMask(0x800);
  caps->Initialize(Define("GN02", u"Other Printer", u"IP_10.0.0.77"));
  EXPECT_EQ(caps->GetDirtyMask(), 0x800u);
}

}  // namespace
