// ApplicationFeatureServices beyond page sizes: the device resolution list and the
// resolution answers, default margins, cached device-capability questions, and the tray
// questions forwarded to the tray handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "complugins/settings/applicationfeatureservices_fixture.h"
#include "settings/trayhandler.h"

namespace {

using afs_test::Bin;
using afs_test::CapsReader;
using afs_test::Paper;
using afs_test::Res;

class ResolutionServices : public afs_test::PrinterFixture {};

struct ResolutionCase {
  const char* what;
  std::vector<ResolutionRecord> records;
  DWORD forgedCount;
  Resolution expectedDefault;
  std::vector<std::pair<Resolution, bool>> supported;
};

TEST_F(ResolutionServices, DeviceRecordsGiveTheDefaultAndTheSupportedResolutions) {
  const ResolutionCase cases[] = {
      {"default record",
       {Res(1, 300, 300), Res(0, 600, 1200), Res(2, 200, 200)},
       0,
       Resolution(600, 1200),
       {{Resolution(300, 300, 5), true}, {Resolution(200, 200), true}, {Resolution(1200, 600), false}}},
      {"no default record", {Res(1, 300, 300), Res(2, 200, 200)}, 0, Resolution(600, 600), {{Resolution(300, 300), true}}},
      {"forged count", {Res(0, 1200, 1200)}, 9, Resolution(600, 600), {{Resolution(1200, 1200), false}}},
  };
  for (const ResolutionCase& c : cases) {
    CapsReader reader;
    reader.SetResolutions(c.records, c.forgedCount);
    ApplicationFeatureServices services(&reader, h_);
    ApplicationFeatureServicesBase& api = services;
    EXPECT_EQ(api.GetDefaultResolution(), c.expectedDefault) << c.what;
    for (const auto& [resolution, expected] : c.supported)
      EXPECT_EQ(api.IsResolutionSupported(resolution), expected) << c.what << " " << resolution.GetCrossFeedValue();
  }
  // Without a printer the device list is never read.
  CapsReader reader;
  reader.SetResolutions({Res(0, 1200, 1200)});
  ApplicationFeatureServices noPrinter(&reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(static_cast<ApplicationFeatureServicesBase&>(noPrinter).GetDefaultResolution(), Resolution(600, 600));
  EXPECT_EQ(reader.capsLoads, 0);
}

TEST_F(ResolutionServices, TheModelAnswersOnceItIsThere) {
  CapsReader reader;
  reader.SetResolutions({Res(0, 300, 300)});
  ApplicationFeatureServices services(&reader, h_);
  ApplicationFeatureServicesBase& api = services;
  {
    // Feature services alone: the list counts as loaded and is not read.
    DataModelManager bare(1, u"", nullptr, nullptr, false, true);
    api.SetDataModelInterfaces(&bare.GetFeatureServices(), nullptr, nullptr, nullptr);
    EXPECT_EQ(api.GetDefaultResolution(), Resolution(600, 600));
    EXPECT_EQ(reader.capsLoads, 0);
    api.SetDataModelInterfaces(nullptr, nullptr, nullptr, nullptr);
  }
  afs_test::Model model(&services);
  model.definitions().SetResolutionList(94, {Resolution(600, 600), Resolution(1200, 1200)});
  model.defaults().GetResolutionFeature(94).SetValue(Resolution(1200, 1200));
  EXPECT_EQ(api.GetDefaultResolution(), Resolution(1200, 1200));
  EXPECT_TRUE(api.IsResolutionSupported(Resolution(1200, 1200)));
  EXPECT_FALSE(api.IsResolutionSupported(Resolution(1200, 1200, 5)));  // the model compares units too
  EXPECT_FALSE(api.IsResolutionSupported(Resolution(300, 300)));
  EXPECT_EQ(reader.capsLoads, 0);
}

TEST_F(ResolutionServices, MarginsLiveInTheMainDictionary) {
  ApplicationFeatureServices services(nullptr, nullptr, nullptr, h_);
  ApplicationFeatureServicesBase& api = services;
  const Dimension edge(1500, kDimensionUnit7200thInch);
  api.SetDefaultMargins(edge, edge, afs_test::Mm(3), afs_test::Mm(4));
  Dimension m[4];
  api.GetDefaultMargins(m[0], m[1], m[2], m[3]);
  EXPECT_EQ(m[0], edge);
  EXPECT_EQ(m[3], afs_test::Mm(4));

  // Dropping the paper list drops the dictionary; the next question rebuilds it.
  api.ClearPaperList();
  Dimension fresh[4];
  PageSizeDictionary().GetDefaultMargins(fresh[0], fresh[1], fresh[2], fresh[3]);
  api.GetDefaultMargins(m[0], m[1], m[2], m[3]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m[i], fresh[i]) << i;
}

TEST_F(ResolutionServices, CachedDeviceCapabilitiesNeedReaderPrinterAndSize) {
  CapsReader reader;
  const std::vector<MsPaperRecord> papers = {Paper(9, 9, 2100, 2970, 6436, kPageSizeTypeStandard, u"A4"),
                                             Paper(300, 300, 900, 1300, 0, kPageSizeTypeSpoolerForm, u"Badge")};
  reader.SetPapers(papers);
  ApplicationFeatureServices services(&reader, h_);
  ApplicationFeatureServicesBase& api = services;

  DWORD size = 0x1;
  EXPECT_EQ(api.GetCachedDeviceCapabilities(MSDeviceCapabilities::kIndexFields, nullptr, &size), S_OK);
  EXPECT_EQ(size, 0x0201990Fu);  // Unidrv's bits kept
  EXPECT_EQ(api.GetCachedDeviceCapabilities(MSDeviceCapabilities::kIndexFields, nullptr, nullptr), E_FAIL);
  size = 0;
  EXPECT_EQ(api.GetCachedDeviceCapabilities(17, nullptr, &size), E_NOTIMPL);

  // Whole paper records: a count, then the records as stored.
  size = 0xFFFFFFFF;
  ASSERT_EQ(api.GetCachedDeviceCapabilities(MSDeviceCapabilities::kIndexPaperRecords, nullptr, &size),
            MSDeviceCapabilities::kVectorRead);
  ASSERT_EQ(size, 2u);
  std::vector<MsPaperRecord> out(size);
  EXPECT_EQ(api.GetCachedDeviceCapabilities(MSDeviceCapabilities::kIndexPaperRecords, out.data(), &size),
            MSDeviceCapabilities::kVectorRead);
  EXPECT_EQ(std::memcmp(out.data(), papers.data(), sizeof(MsPaperRecord) * 2), 0);
  // The group once held stays for this object; a fresh one reads the forged count and refuses it.
  reader.SetPapers(papers, 3);
  EXPECT_EQ(api.GetCachedDeviceCapabilities(MSDeviceCapabilities::kIndexPaperRecords, nullptr, &size),
            MSDeviceCapabilities::kVectorRead);
  ApplicationFeatureServices fresh(&reader, h_);
  EXPECT_EQ(static_cast<ApplicationFeatureServicesBase&>(fresh).GetCachedDeviceCapabilities(
                MSDeviceCapabilities::kIndexPaperRecords, nullptr, &size),
            E_FAIL);

  // Whole resolution records: a name that fills its field comes back cut to 31 characters.
  ResolutionRecord full = Res(0, 600, 600);
  std::fill(std::begin(full.name), std::end(full.name), u'x');
  reader.SetResolutions({full});
  size = 0;
  ASSERT_EQ(api.GetCachedDeviceCapabilities(MSDeviceCapabilities::kIndexResolutionRecords, nullptr, &size), S_OK);
  ASSERT_EQ(size, 1u);
  ResolutionRecord back;
  ASSERT_EQ(api.GetCachedDeviceCapabilities(MSDeviceCapabilities::kIndexResolutionRecords, &back, &size), S_OK);
  EXPECT_EQ(std::u16string(back.name), std::u16string(31, u'x'));
  EXPECT_EQ(back.x, 600);

  ApplicationFeatureServices noPrinter(&reader, nullptr);
  EXPECT_EQ(static_cast<ApplicationFeatureServicesBase&>(noPrinter).GetCachedDeviceCapabilities(1, nullptr, &size),
            E_FAIL);
  ApplicationFeatureServices noReader(static_cast<VDevmode*>(nullptr), h_);
  EXPECT_EQ(static_cast<ApplicationFeatureServicesBase&>(noReader).GetCachedDeviceCapabilities(1, nullptr, &size),
            E_FAIL);
}

class TrayServices : public afs_test::ServicesFixture {};

struct TrayCase {
  const char* what;
  std::function<std::u16string(ApplicationFeatureServicesBase&)> ask;
  std::u16string expected;
};

std::u16string Num(int32_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}
std::u16string Text(const CXString& s) { return std::u16string(s.view()); }

// User mappings come first; device bins (the device's and those added) answer the rest.
TEST_F(TrayServices, QuestionsReachTheTrayHandler) {
  reader.SetBins({Bin(7, 7157, u"Bypass")});
  ASSERT_TRUE(api->SetTrayMappings(u"Office", {Bin(3, 7155, u"Drawer 3")}));
  api->AddTrayMapping(7156, 4, u"Side");
  api->AddTrayMapping(7158, 3, u"Other");  // bin 3 keeps its user mapping
  api->AddTrayMappingWithValueName(7159, 6);
  const TrayCase cases[] = {
      {"bin of a user tray", [](auto& s) { return Num(s.GetBinForTrayValue(7155, false)); }, u"3"},
      {"bin of a device tray", [](auto& s) { return Num(s.GetBinForTrayValue(7156, false)); }, u"4"},
      {"tray of a user bin", [](auto& s) { return Num(s.GetTrayValueForBin(3).GetValueEnum()); }, u"7155"},
      {"tray enum of a device bin", [](auto& s) { return Num(s.GetTrayValueEnumForBin(4)); }, u"7156"},
      {"tray of a value-named bin", [](auto& s) { return Num(s.GetTrayValueForBin(6).GetValueEnum()); }, u"7159"},
      {"name of a user bin", [](auto& s) { return Text(s.GetBinName(3)); }, u"Drawer 3"},
      {"display name", [](auto& s) { return Text(s.GetTrayDisplayName(7155, false)); }, u"Drawer 3"},
      {"bin mapped", [](auto& s) { return Num(s.IsBinMapped(4)); }, u"1"},
      {"bin not mapped", [](auto& s) { return Num(s.IsBinMapped(9)); }, u"0"},
      {"tray mapped", [](auto& s) { return Num(s.IsTrayValueMapped(7156)); }, u"1"},
      {"mapping name", [](auto& s) { return Text(s.GetTrayMappingName()); }, u"Office"},
      {"description", [](auto& s) { return Text(s.DescribeBinMapping(9)); }, u"Unmapped (9)"},
  };
  for (const TrayCase& c : cases) EXPECT_EQ(c.ask(*api), c.expected) << c.what;
  EXPECT_EQ(Text(api->DescribeBinMapping(3)), Text(api->GetTrayHandler(false)->DescribeBinMapping(3)));

  // The user mappings were saved for the printer: another object finds them.
  ApplicationFeatureServices other(&reader, h_);
  ApplicationFeatureServicesBase& otherApi = other;
  EXPECT_TRUE(otherApi.HasTrayMappings());
  std::vector<InputBinRecord> mappings = {Bin(1, 1, u"stale")};
  otherApi.GetTrayMappings(mappings);
  ASSERT_EQ(mappings.size(), 1u);
  EXPECT_EQ(mappings[0].binId, 3);
  EXPECT_EQ(mappings[0].trayValue, 7155u);
  // Device bins were read for it, the user's bin 3 still first.
  EXPECT_EQ(otherApi.GetBinForTrayValue(7157, false), 7);
  EXPECT_EQ(otherApi.GetTrayValueForBin(3), ValueId(7155));
  // With its device bins loaded, the handler answers its own list, though the stored
  // mappings changed behind it.
  ASSERT_TRUE(api->SetTrayMappings(u"Changed", {Bin(5, 7157, u"Drawer 5")}));
  otherApi.GetTrayMappings(mappings);
  ASSERT_EQ(mappings.size(), 1u);
  EXPECT_EQ(mappings[0].binId, 3);
}

TEST_F(TrayServices, NoMappingsWithoutAPrinter) {
  ApplicationFeatureServices services(&reader, nullptr);
  ApplicationFeatureServicesBase& s = services;
  EXPECT_FALSE(s.SetTrayMappings(u"Office", {Bin(3, 7155, u"Drawer 3")}));
  EXPECT_FALSE(s.SaveTrayMappings(u"Office"));
}

}  // namespace
