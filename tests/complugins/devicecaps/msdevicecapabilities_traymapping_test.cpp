// The bin group with the user's tray mappings merged in, through the driver's application
// feature services in front of the data model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devicecaps_fixture.h"
#include "settings/applicationfeatureservices.h"
#include "settings/vdevmode.h"

namespace {

using namespace caps_test;
using ::testing::ElementsAre;

_tag_InputBinRec Mapping(uint16_t bin, uint32_t tray, std::u16string_view name) {
  _tag_InputBinRec r;
  r.binId = bin;
  r.trayValue = tray;
  CXString(name).CopyTo(r.name);
  return r;
}

class TrayMapping : public CapsPrinter {};

TEST_F(TrayMapping, MappedTraysReplaceListedBinsAndTheOthersAreAdded) {
  DerivedModel derived("GN04", "ZZ93", WithTrays("GN04", "ZZ93", "7165 : 7165, 7147, 7123, 7151, 7153"));
  h_ = Define("ZZ93");
  ApplicationFeatureServices services(static_cast<VDevmode*>(nullptr), h_);
  ASSERT_TRUE(services.SetTrayMappings(u"Office", {Mapping(2, 7155, u"Drawer 3"), Mapping(300, 7156, u"Side Tray")}));
  model = std::make_unique<Model>(h_, "ZZ93", *caps, &services);
  model->Populate();
  std::vector<std::tuple<uint16_t, uint32_t, std::u16string>> bins;
  for (const auto& b : Bins()) bins.emplace_back(b.binId, b.trayValue, b.name);
  EXPECT_THAT(bins, ElementsAre(std::tuple(15, 7165, u"Automatic"), std::tuple(1, 7147, u"Upper"),
                                std::tuple(2, 7155, u"Drawer 3"), std::tuple(4, 7151, u"BypassTray"),
                                std::tuple(257, 7153, u"Tray1"), std::tuple(300, 7156, u"Side Tray")));
  // The scalar group tells that tray mapping is on.
  EXPECT_EQ(U32(*caps->GetGroupBlob(CapabilityGroup::kScalars), 4) & 0x40000, 0x40000u);
  // Feature services that do not ask for the merge leave the device's bins as they are.
  model->features().SetInputBinMergeMode(0);
  caps->UpdateCapabilityGroups(0x4000);
  bins.clear();
  for (const auto& b : Bins()) bins.emplace_back(b.binId, b.trayValue, b.name);
  EXPECT_THAT(bins, ElementsAre(std::tuple(15, 7165, u"Automatic"), std::tuple(1, 7147, u"Upper"),
                                std::tuple(2, 7123, u"Lower"), std::tuple(4, 7151, u"BypassTray"),
                                std::tuple(257, 7153, u"Tray1")));
  model.reset();
}

TEST_F(TrayMapping, TheSecondPassNeverAddsASecondAutomaticRecord) {
  // No automatic tray among the model's trays.
  DerivedModel derived("GN10", "ZZ94", WithTrays("GN10", "ZZ94", "7147 : 7147, 7123, 7153, 7154"));
  h_ = Define("ZZ94");
  ApplicationFeatureServices services(static_cast<VDevmode*>(nullptr), h_);
  ASSERT_TRUE(services.SetTrayMappings(u"Office", {Mapping(300, 7156, u"Side Tray")}));
  model = std::make_unique<Model>(h_, "ZZ94", *caps, &services);
  model->Populate();
  const auto bins = Bins();
  EXPECT_EQ(std::count_if(bins.begin(), bins.end(), [](const _tag_InputBinRec& b) { return b.binId == 15; }), 1);
  EXPECT_EQ(bins.back().binId, 300);
  model.reset();
}

}  // namespace
