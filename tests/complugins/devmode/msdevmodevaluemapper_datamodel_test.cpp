// The copies between a DEVMODEW and the data model, through feature managers that also
// declare the MS features as a data source: a DEVMODE copied into the model and back into
// another DEVMODE keeps every setting (both strategies, PCL 5 and PCL XL, colour and
// monochrome), and the copy modes and kinds touch only what they name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devmode/msdevmodeusingiprintcorehelper.h"
#include "devmode/msfeaturemanager.h"
#include "complugins/devmode/msdevmodevaluemapper_fixture.h"
#include "printcorehelper.h"
#include "settings/vdevmode.h"

namespace {

using namespace msdevmode_test;
using namespace msmapper_test;

const FeatureIdWithContext kTray{210, 193};
const FeatureIdWithContext kPageSize{478, 210, 168};
constexpr int32_t kUpperTray = 7121;
constexpr int32_t kLetter = 6430;

struct HostHelper {
  unidrv::PrintCoreHelper* p;
  HostHelper(unidrv::CorePdl pdl, bool colour) : p(new unidrv::PrintCoreHelper(pdl, colour)) {}
  ~HostHelper() { p->Release(); }
};

// One DEVMODE with its reader, host helper (when the helper strategy is used) and manager.
struct Side {
  DevmodeBuffer buffer;
  std::unique_ptr<VDevmode> reader;
  std::unique_ptr<HostHelper> host;
  std::unique_ptr<MsFeatureManager> manager;

  Side(HANDLE printer, bool postScript, bool viaHelper, unidrv::CorePdl pdl, bool colour)
      : buffer(FullDevmode(postScript)) {
    reader = std::make_unique<VDevmode>(buffer.dm(), true);
    if (viaHelper) host = std::make_unique<HostHelper>(pdl, colour);
    manager.reset(CreateMsFeatureManager(printer, *reader, 3, host ? host->p : nullptr, nullptr));
  }
  DEVMODEW* dm() { return buffer.dm(); }
};

class DataModelCopyTest : public MsDevmodeFixture {
 protected:
  // The model: a device with the media features, the tray, duplex set by the user, and
  // `source` as the MS feature source; bin 260 numbered as the upper tray.
  void Populate(MsFeatureManager& source, std::vector<FeatureId> extra = {}) {
    std::vector<FeatureId> features = MediaFeatures();
    features.push_back(210);
    features.insert(features.end(), extra.begin(), extra.end());
    device_ = std::make_unique<DeviceSource>(features);
    model_ = std::make_unique<Model>();
    model_->media()->SetMsTrayId(ValueId(kUpperTray), 260, CXString(u"Upper"));
    model_->Populate({device_.get(), &source});
    model_->services().GetOptionFeature(46).SetValue(ValueId(5420), true, false);
  }
  FeatureServices& services() { return model_->services(); }

  std::unique_ptr<DeviceSource> device_;
  std::unique_ptr<Model> model_;
};

// ---- Round trip.

struct Driver {
  const char* name;
  uint64_t word;
  unidrv::CorePdl pdl;
  bool colour;
  bool viaHelper;
};

// A value other than the default for every considered option row (the second of its
// table), written through the source side; public fields are set in the DEVMODE itself
// because the helper strategy reads them there.
void ChangeEverything(Side& a) {
  DEVMODEW* dm = a.dm();
  dm->dmOrientation = DMORIENT_LANDSCAPE;
  dm->dmCopies = 7;
  dm->dmCollate = 0;
  dm->dmPrintQuality = 1200;
  dm->dmYResolution = 1200;
  dm->dmDuplex = DMDUP_VERTICAL;
  dm->dmDefaultSource = 260;
  dm->dmPaperSize = 1;
  dm->dmPaperWidth = 2159;
  dm->dmPaperLength = 2794;
  dm->dmTTOption = 3;
  for (const MsFeatureRow& row : a.manager->GetStrategy()->GetFeatureRows()) {
    if (!row.exposed || row.noOption || !row.valueTable || row.isPublic) continue;
    if (!row.valueTable[1].displayName) continue;
    a.manager->SetMsFeatureValueEnum(row.code, static_cast<int>(row.valueTable[1].valueEnum));
  }
}

// What a side holds for a code: through the helper, a code with an option keyword lives
// in the core driver's settings (translated back to its value enum); otherwise the read.
int Held(Side& s, const MsFeatureRow& row) {
  if (s.host && row.optionKeyword) {
    const std::string option = s.host->p->GetCurrentOption(row.optionKeyword);
    return s.manager->GetStrategy()->GetFeatureValueFromIPrintCoreHelperValue_Helper(row.code, option.c_str(), true);
  }
  return s.manager->GetMsFeatureValueEnum(row.code);
}

TEST_F(DataModelCopyTest, DevmodeGoesIntoTheModelAndBackWithNothingLost) {
  const std::vector<Driver> drivers = {
      {"PCL 5 colour, offsets", kPcl5Colour, unidrv::CorePdl::Pcl5, true, false},
      {"PCL 5 mono, offsets", kPcl5Mono, unidrv::CorePdl::Pcl5, false, false},
      {"PCL XL colour, offsets", kPclXlColour, unidrv::CorePdl::PclXl, true, false},
      {"PCL XL mono, offsets", kPclXlMono, unidrv::CorePdl::PclXl, false, false},
      {"PCL 5 colour, helper", kPcl5Colour, unidrv::CorePdl::Pcl5, true, true},
      {"PCL 5 mono, helper", kPcl5Mono, unidrv::CorePdl::Pcl5, false, true},
      {"PCL XL colour, helper", kPclXlColour, unidrv::CorePdl::PclXl, true, true},
      {"PCL XL mono, helper", kPclXlMono, unidrv::CorePdl::PclXl, false, true},
  };
  for (const Driver& d : drivers) {
    SCOPED_TRACE(d.name);
    SetDriver(d.word);
    Side a(printer_, false, d.viaHelper, d.pdl, d.colour);
    ChangeEverything(a);
    Populate(*a.manager);
    a.manager->SetCurrentMsPublicAndPrivateDmSettingsInDataModel(services(), 0);
    EXPECT_EQ(model_->current().GetOptionFeature(3).GetValue(), ValueId(5011));
    EXPECT_EQ(model_->current().GetOptionFeature(kPageSize).GetValue(), ValueId(kLetter));
    EXPECT_EQ(model_->current().GetOptionFeature(kTray).GetValue(), ValueId(kUpperTray));

    Side b(printer_, false, d.viaHelper, d.pdl, d.colour);
    b.manager->SetMsDmSettingsFromDataModel(services(), MsDevmodeValueMapper::kCopyAll, false);
    int compared = 0;
    for (const MsFeatureRow& row : a.manager->GetStrategy()->GetFeatureRows()) {
      if (!row.exposed || row.noOption) continue;
      SCOPED_TRACE(row.name);
      const int expected = a.manager->GetMsFeatureValueEnum(row.code);
      if (expected == ValueId::kNotSet) continue;  // a setting this driver has no place for
      EXPECT_EQ(Held(b, row), expected);
      ++compared;
    }
    EXPECT_GE(compared, 9);
    EXPECT_EQ(b.dm()->dmPaperSize, 1);
    EXPECT_EQ(b.dm()->dmPaperWidth, 2159);
    EXPECT_EQ(b.dm()->dmPaperLength, 2794);
    EXPECT_EQ(b.dm()->dmDefaultSource, 260);
    EXPECT_EQ(Held(b, *b.manager->GetStrategy()->FindRow(10)), 5421);
  }
}

// ---- Copy modes and kinds.

class CopyKindTest : public DataModelCopyTest {
 protected:
  void SetUp() override {
    DataModelCopyTest::SetUp();
    SetDriver(kPcl5Mono);
    source_ = std::make_unique<Side>(printer_, false, false, unidrv::CorePdl::Pcl5, false);
    Populate(*source_->manager, {311});
    target_ = std::make_unique<Side>(printer_, false, false, unidrv::CorePdl::Pcl5, false);
    // The model: landscape, page order back to front, Letter, edge-to-edge on.
    ListOfFeaturesRef current = model_->current();
    current.GetOptionFeature(3).SetValue(ValueId(5011), true, false);
    current.GetOptionFeature(21).SetValue(ValueId(5121), true, false);
    current.GetOptionFeature(kPageSize).SetValue(ValueId(kLetter), true, false);
    current.GetOptionFeature(311).SetValue(ValueId(8011), true, false);
  }
  void CopyBack(int kind) { target_->manager->SetMsDmSettingsFromDataModel(services(), kind, true); }
  MsFeatureManager& target() { return *target_->manager; }

  std::unique_ptr<Side> source_;
  std::unique_ptr<Side> target_;
};

TEST_F(CopyKindTest, KindsWriteOnlyTheirRows) {
  struct Case {
    int kind;
    int orientation, pageOrder, edgeToEdge;
    int16_t paperSize;
  };
  const std::vector<Case> cases = {
      {MsDevmodeValueMapper::kCopyAll, 5011, 5121, 5261, 1},
      {MsDevmodeValueMapper::kCopyPublic, 5011, 5120, 5260, 1},
      {MsDevmodeValueMapper::kCopyPrivate, 5010, 5121, 5261, 9},
      {MsDevmodeValueMapper::kCopyAllButPaper, 5011, 5121, 5261, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    target_ = std::make_unique<Side>(printer_, false, false, unidrv::CorePdl::Pcl5, false);
    CopyBack(c.kind);
    EXPECT_EQ(target().GetMsFeatureValueEnum(3), c.orientation);
    EXPECT_EQ(target().GetMsFeatureValueEnum(21), c.pageOrder);
    EXPECT_EQ(target().GetMsFeatureValueEnum(35), c.edgeToEdge);
    EXPECT_EQ(target_->dm()->dmPaperSize, c.paperSize);
  }
}

TEST_F(CopyKindTest, TraysWithoutABinWriteTheFormSource) {
  for (const int32_t tray : {7165, int32_t{ValueId::kNotSet}, 7124}) {
    SCOPED_TRACE(tray);
    target_->dm()->dmDefaultSource = 260;
    model_->current().GetOptionFeature(kTray).SetValue(ValueId(tray), true, false);
    CopyBack(MsDevmodeValueMapper::kCopyPublic);
    EXPECT_EQ(target_->dm()->dmDefaultSource, DMBIN_FORMSOURCE);
  }
  model_->current().GetOptionFeature(kTray).SetValue(ValueId(kUpperTray), true, false);
  CopyBack(MsDevmodeValueMapper::kCopyPublic);
  EXPECT_EQ(target_->dm()->dmDefaultSource, 260);
}

TEST_F(CopyKindTest, LayoutModeCopiesOnlyOrientationScaleResolutionAndPaper) {
  DEVMODEW* dm = source_->dm();
  dm->dmOrientation = DMORIENT_LANDSCAPE;
  dm->dmPrintQuality = dm->dmYResolution = 1200;
  dm->dmCopies = 7;
  dm->dmDefaultSource = 260;
  dm->dmPaperSize = 1;
  source_->manager->SetMsFeatureValueEnum(21, 5121);
  Populate(*source_->manager);  // a fresh model
  source_->manager->SetCurrentMsPublicAndPrivateDmSettingsInDataModel(services(), 1);
  ListOfFeaturesRef current = model_->current();
  EXPECT_EQ(current.GetOptionFeature(3).GetValue(), ValueId(5011));
  EXPECT_EQ(current.GetOptionFeature(8).GetValue(), ValueId(5026));
  EXPECT_EQ(current.GetOptionFeature(kPageSize).GetValue(), ValueId(kLetter));
  EXPECT_FALSE(current.GetIntegerFeature(5).IsSpecified());
  EXPECT_FALSE(current.GetOptionFeature(21).IsSpecified());
  EXPECT_FALSE(current.GetOptionFeature(kTray).IsSpecified());
  EXPECT_EQ(current.GetOptionFeature(46).GetValue(), ValueId(5420));  // duplex left as the user set it
}

// Duplex reaches the model only where the model already has a duplex setting and the
// DEVMODEW names one (0xFFFF: none); back to the DEVMODEW only when the model's is set.
TEST_F(DataModelCopyTest, DuplexIsCopiedOnlyWhereBothSidesHaveOne) {
  const struct {
    bool specified;
    int16_t dmDuplex;
    int32_t expected;  // F 46 afterwards; 5001 for not specified
  } cases[] = {
      {true, DMDUP_VERTICAL, 5421},
      {true, static_cast<int16_t>(0xFFFF), 5420},
      {false, DMDUP_VERTICAL, ValueId::kNotSet},
  };
  SetDriver(kPcl5Mono);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.specified << " " << c.dmDuplex);
    Side a(printer_, false, false, unidrv::CorePdl::Pcl5, false);
    Populate(*a.manager);
    if (!c.specified) services().GetOptionFeature(46).SetIsSpecified(false, false);
    a.dm()->dmDuplex = c.dmDuplex;
    a.manager->SetCurrentMsPublicAndPrivateDmSettingsInDataModel(services(), 0);
    OptionFeatureRef duplex = services().GetOptionFeature(46);
    EXPECT_EQ(duplex.IsSpecified() ? duplex.GetValue().GetValueEnum() : ValueId::kNotSet, c.expected);
  }
  // Copying back: an unset duplex leaves dmDuplex alone.
  Side a(printer_, false, false, unidrv::CorePdl::Pcl5, false);
  Populate(*a.manager);
  services().GetOptionFeature(46).SetValue(ValueId(ValueId::kNotSet), true, false);
  a.dm()->dmDuplex = DMDUP_HORIZONTAL;
  a.manager->SetMsDmSettingsFromDataModel(services(), MsDevmodeValueMapper::kCopyPublic, true);
  EXPECT_EQ(a.dm()->dmDuplex, DMDUP_HORIZONTAL);
}

// An integer that cannot be read is not written: on PostScript Scale comes after Copies,
// and Scale must not receive the copies count.
TEST_F(DataModelCopyTest, UnreadableIntegerRowIsSkipped) {
  SetDriver(kPostScriptMono);
  Side a(printer_, true, false, unidrv::CorePdl::Pcl5, false);
  Populate(*a.manager);
  model_->current().GetIntegerFeature(5).SetValue(3, true, false);
  model_->manager.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface().SetFeatureAvailability(4, false);
  a.dm()->dmScale = 77;
  a.manager->SetMsDmSettingsFromDataModel(services(), MsDevmodeValueMapper::kCopyPublic, false);
  EXPECT_EQ(a.dm()->dmCopies, 3);
  EXPECT_EQ(a.dm()->dmScale, 77);
}

}  // namespace
