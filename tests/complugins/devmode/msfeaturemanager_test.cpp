// MsFeatureManager: creation and ownership, and the manager as a data source and observer
// of a DataModelManager (what it declares, its defaults and constraint, its registrations
// and how it reacts to the notifications they bring).
#include "devmode/msfeaturemanager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "settings/applicationfeatureservices.h"
#include "v2core/constraints.h"
#include "devmode/msdevmodeusingiprintcorehelper.h"
#include "devmode/msdevmodeusingreverseengineering.h"
#include "complugins/devmode/msdevmodevaluemapper_fixture.h"
#include "printcorehelper.h"
#include "v2util/executioncontext.h"
#include "settings/vdevmode.h"

namespace {

using namespace msdevmode_test;
using namespace msmapper_test;

const FeatureIdWithContext kTray{210, 193};
constexpr int32_t kUpperTray = 7121;
constexpr int32_t kLowerTray = 7123;

// The host's helper, released at the end of the scope.
struct HostHelper {
  unidrv::PrintCoreHelper* p;
  HostHelper(unidrv::CorePdl pdl, bool colour) : p(new unidrv::PrintCoreHelper(pdl, colour)) {}
  ~HostHelper() { p->Release(); }
};

class FeatureManagerTest : public MsDevmodeFixture {
 protected:
  void SetUp() override {
    MsDevmodeFixture::SetUp();
    SetDriver(kPcl5Colour);
    buffer_.dm()->dmDefaultSource = 260;
    reader_ = std::make_unique<VDevmode>(buffer_.dm(), true);
  }
  std::unique_ptr<MsFeatureManager> Create(IPrintCoreHelper* helper = nullptr) {
    return std::unique_ptr<MsFeatureManager>(CreateMsFeatureManager(printer_, *reader_, 3, helper, nullptr));
  }
  // A model whose device declares the media features, the tray and `extra`, and whose
  // integrate step runs `integrate`; then the manager as the second source. Bin 260 is
  // numbered as the upper tray.
  void Populate(MsFeatureManager& manager, std::function<void(SourceDataIntegratorInterfaces&)> integrate = {}) {
    std::vector<FeatureId> features = MediaFeatures();
    features.push_back(210);
    device_ = std::make_unique<DeviceSource>(features);
    device_->integrate = std::move(integrate);
    model_ = std::make_unique<Model>();
    model_->media()->SetMsTrayId(ValueId(kUpperTray), 260, CXString(u"Upper"));
    model_->Populate({device_.get(), &manager});
  }
  FeatureDefinitionInterface& definition() {
    return model_->manager.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface();
  }
  std::pair<LONG, LONG> Range(int32_t feature) {
    LONG lo = 0, hi = 0;
    EXPECT_TRUE(definition().ReadIntegerRange(feature, lo, hi));
    return {lo, hi};
  }

  DevmodeBuffer buffer_ = FullDevmode();
  std::unique_ptr<VDevmode> reader_;
  std::unique_ptr<DeviceSource> device_;
  std::unique_ptr<Model> model_;
};

// ---- Creation.

TEST_F(FeatureManagerTest, ReaderWithoutDevmodeGivesNoManager) {
  VDevmode unattached;
  EXPECT_EQ(CreateMsFeatureManager(printer_, unattached, 3, nullptr, nullptr), nullptr);
}

TEST_F(FeatureManagerTest, StrategyFollowsTheCoreHelperAndIsOwned) {
  HostHelper host(unidrv::CorePdl::Pcl5, true);
  auto viaHelper = Create(host.p);
  ASSERT_TRUE(viaHelper);
  EXPECT_NE(dynamic_cast<MsDevmodeUsingIPrintCoreHelper*>(viaHelper->GetOwnedStrategy()), nullptr);
  EXPECT_EQ(viaHelper->GetStrategy(), viaHelper->GetOwnedStrategy());
  EXPECT_EQ(viaHelper->GetServices(), viaHelper->GetOwnedServices());
  auto viaOffsets = Create();
  EXPECT_NE(dynamic_cast<MsDevmodeUsingReverseEngineering*>(viaOffsets->GetOwnedStrategy()), nullptr);
  // Both read the caller's settings the same way.
  for (int32_t code : {3, 5, 6, 8, 10, 12, 13, 14})
    EXPECT_EQ(viaHelper->GetMsFeatureValueEnum(code), viaOffsets->GetMsFeatureValueEnum(code)) << code;
  // Deleting through any base leaves the caller's reader alone (AddressSanitizer checks).
  DataSource* asSource = viaHelper.release();
  delete asSource;
  EXPECT_EQ(reader_->GetDevmode(), buffer_.dm());
}

// The private options, set on each side as Unidrv keeps them (the host's current options;
// the words of the core driver's private part), read the same through both strategies.
TEST_F(FeatureManagerTest, BothStrategiesReadThePrivateOptionsAlike) {
  HostHelper host(unidrv::CorePdl::Pcl5, true);
  const std::pair<const char*, const char*> options[] = {
      {"%PageOrder", "BackToFront"},       {"%PagePerSheet", "4"},
      {"%MetafileSpooling", "False"},      {"%TextAsGraphics", "True"},
      {"GraphicsMode", "RASTERMODE"},      {"VltTrueTypeFontDlOption", "TTF_DOWNLOAD_NONE"},
      {"VltEdgeToEdge", "EDGE_TO_EDGE_ON"}, {"ColorMode", "Mono"},
  };
  for (const auto& [feature, option] : options) ASSERT_TRUE(host.p->SelectOption(feature, option)) << feature;
  const std::pair<uint32_t, uint16_t> words[] = {
      {20, 1},     // page order: back to front
      {24, 2},     // pages per sheet: 4
      {16, 0x12},  // spooling off (0x10 set), text as graphics (0x2 set)
      {52, 1},     // graphics mode: raster
      {54, 2},     // TrueType download: none
      {56, 1},     // edge to edge: on
      {58, 0},     // colour mode: mono
  };
  for (const auto& [offset, value] : words) buffer_.SetPrivateWord(offset, value);

  auto viaHelper = Create(host.p);
  auto viaOffsets = Create();
  const std::pair<int32_t, int> expected[] = {{19, 7242}, {20, 5110}, {21, 5121}, {23, 5150}, {30, 5220},
                                              {31, 5230}, {32, 5252}, {34, 5971}, {35, 5261}};
  for (const auto& [code, value] : expected) {
    EXPECT_EQ(viaHelper->GetMsFeatureValueEnum(code), value) << code;
    EXPECT_EQ(viaOffsets->GetMsFeatureValueEnum(code), value) << code;
  }
}

TEST_F(FeatureManagerTest, FailedCreationLeavesNothingBehind) {
  // A handle the spooler does not know: the strategy refuses it; LeakSanitizer checks.
  EXPECT_ANY_THROW(CreateMsFeatureManager(reinterpret_cast<HANDLE>(0x7777), *reader_, 3, nullptr, nullptr));
}

TEST_F(FeatureManagerTest, StrategyExceptionsReachTheCaller) {
  // A core driver part of 12 bytes: too small for the page-order word at its offset.
  DevmodeBuffer small(sizeof(DEVMODEW), static_cast<WORD>(12 + VDevmode::kPartSize), 8, 12);
  VDevmode::ClearOemDevmode(small.priv() + 12);
  VDevmode reader(small.dm(), true);
  ASSERT_EQ(reader.GetDevmode(), small.dm());
  std::unique_ptr<MsFeatureManager> manager(CreateMsFeatureManager(printer_, reader, 3, nullptr, nullptr));
  ASSERT_TRUE(manager);
  EXPECT_THROW(manager->GetMsFeatureValueEnum(21), ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds);
  EXPECT_THROW(manager->SetMsFeatureValueEnum(12, 9), ExceptionMicrosoftFeatureNotFound);
  EXPECT_THROW(manager->GetMsOptionFeatureDefaultValueEnum(5, nullptr), ExceptionMicrosoftFeatureNotFound);
}

// ---- The data-source role.

TEST_F(FeatureManagerTest, DeclaresExposedFeaturesWithOptionsDefaultsAndRanges) {
  auto manager = Create();
  Populate(*manager, [](SourceDataIntegratorInterfaces& i) {
    i.GetIntegratePhaseSettings().GetBooleanFeature(247).SetValue(true, true, false);
    i.GetFeatureDefinitionInterface().SetIntegerRange(43, 2, 50);
  });
  std::vector<ValueId> offered;
  ASSERT_TRUE(definition().ReadOptionValues(3, offered));
  EXPECT_EQ(offered, (std::vector<ValueId>{5010, 5011}));
  EXPECT_TRUE(definition().FeaturePresent(33));
  EXPECT_FALSE(definition().FeaturePresent(34));  // not exposed
  // Declared by the first form; the second declaration that follows it changes nothing.
  EXPECT_FALSE(definition().IsPersistedFeature(8));

  ListOfFeaturesRef defaults = model_->integratePhase();
  EXPECT_EQ(defaults.GetOptionFeature(8).GetValue(), ValueId(5023));
  EXPECT_EQ(defaults.GetOptionFeature(9).GetValue(), ValueId(5970));  // a colour device
  LONG copies = 0;
  EXPECT_TRUE(defaults.GetIntegerFeature(5).GetValue(copies));
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(defaults.GetOptionFeature({478, 210, 168}).GetValue(), ValueId(6436));  // the DEVMODE's A4

  // The copy-count range reached the manager between integration and current settings.
  EXPECT_EQ(Range(5), std::make_pair(LONG{2}, LONG{50}));
  EXPECT_FALSE(definition().FeaturePresent(4));  // Scale is a PostScript feature
  // No negative-image feature on a PCL driver: no constraint.
  EXPECT_EQ(model_->manager.GetSourceDataIntegratorInterfaces().GetConstraints().GetCount(), 0u);
}

TEST_F(FeatureManagerTest, MonochromeDefaultAndNegativeImageConstraintOnPostScript) {
  SetDriver(kPostScriptMono);
  buffer_ = FullDevmode(true);
  reader_ = std::make_unique<VDevmode>(buffer_.dm(), true);
  auto manager = Create();
  Populate(*manager);
  EXPECT_EQ(model_->integratePhase().GetOptionFeature(9).GetValue(), ValueId(5971));
  LONG scale = 0;
  EXPECT_TRUE(model_->integratePhase().GetIntegerFeature(4).GetValue(scale));
  EXPECT_EQ(scale, 100);
  const auto& constraints = model_->manager.GetSourceDataIntegratorInterfaces().GetConstraints().GetConstraints();
  ASSERT_EQ(constraints.size(), 1u);
  const auto* rule = dynamic_cast<const ConstraintMkIIDefinition*>(constraints[0].get());
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->GetFirst().GetFeatureId(), 216);
  EXPECT_EQ(std::get<bool>(rule->GetFirst().GetOperand()), true);
  EXPECT_EQ(rule->GetSecond().GetFeatureId(), 28);
  EXPECT_EQ(std::get<ValueId>(rule->GetSecond().GetOperand()), ValueId(5200));
  EXPECT_EQ(rule->GetSecond().GetComparison(), kConditionEquals);

  // Scale always gets 10..400 with the copy-count range.
  ASSERT_TRUE(definition().SetIntegerRange(4, 1, 999));
  NotificationBundle bundle;
  bundle.Add(std::make_unique<FeatureChangeNotification>(23004, 22003, 26018, 43, 43));
  manager->OnNotification(bundle);
  EXPECT_EQ(Range(4), std::make_pair(LONG{10}, LONG{400}));
}

// ---- The observer role.

// The copy-count range as read, and the Copies range the manager sets for it.
TEST_F(FeatureManagerTest, CopiesRangeFollowsTheCopyCountRange) {
  struct Case {
    LONG readMin, readMax, copiesMin, copiesMax;
  };
  const std::vector<Case> cases = {
      {2, 50, 2, 50},   {0, 50, 1, 50},     {-3, 0, 1, 9999},
      {3, 10000, 3, 9999}, {10001, 20000, 9999, 9999},  // a minimum above the maximum becomes it
  };
  auto manager = Create();
  Populate(*manager);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.readMin << ".." << c.readMax);
    ASSERT_TRUE(definition().SetIntegerRange(43, c.readMin, c.readMax));
    NotificationBundle bundle;
    bundle.Add(std::make_unique<FeatureChangeNotification>(23004, 22003, 26018, 43, 43));
    manager->OnNotification(bundle);
    EXPECT_EQ(Range(5), std::make_pair(c.copiesMin, c.copiesMax));
  }
}

TEST_F(FeatureManagerTest, UnreadableCopyCountRangeGivesTheFullCopiesRange) {
  auto manager = Create();
  device_ = std::make_unique<DeviceSource>(std::vector<FeatureId>{478});  // no feature 43
  model_ = std::make_unique<Model>();
  model_->Populate({device_.get(), manager.get()});
  definition().SetIntegerRange(5, 4, 8);
  NotificationBundle bundle;
  bundle.Add(std::make_unique<FeatureChangeNotification>(23004, 22003, 26018, 43, 43));
  manager->OnNotification(bundle);
  EXPECT_EQ(Range(5), std::make_pair(LONG{1}, LONG{9999}));
}

TEST_F(FeatureManagerTest, CopyCountWatchEndsWhenCurrentSettingsBegin) {
  // Population registers for the copy count before integration and drops that
  // registration when current settings begin: a later change of its range is not seen.
  auto manager = Create();
  Populate(*manager, [](SourceDataIntegratorInterfaces& i) {
    i.GetFeatureDefinitionInterface().SetIntegerRange(43, 2, 50);
  });
  EXPECT_EQ(Range(5), std::make_pair(LONG{2}, LONG{50}));
  ASSERT_TRUE(definition().SetIntegerRange(43, 5, 6));
  EXPECT_EQ(Range(5), std::make_pair(LONG{2}, LONG{50}));
}

TEST_F(FeatureManagerTest, FirstTrayChangeIsSetBackFromTheDevmodeThenIgnored) {
  auto manager = Create();
  Populate(*manager);
  OptionFeatureRef tray = model_->services().GetOptionFeature(kTray);
  tray.SetValue(ValueId(kLowerTray), true, false);
  EXPECT_EQ(tray.GetValue(), ValueId(kUpperTray));  // dmDefaultSource 260
  tray.SetValue(ValueId(kLowerTray), true, false);
  EXPECT_EQ(tray.GetValue(), ValueId(kLowerTray));  // no longer watched
}

TEST_F(FeatureManagerTest, UnregisteringStopsTheTrayWatch) {
  auto manager = Create();
  Populate(*manager);
  manager->UnregisterForCurrentSettingsChanges(model_->manager.GetObserverInterfaces());
  OptionFeatureRef tray = model_->services().GetOptionFeature(kTray);
  tray.SetValue(ValueId(kLowerTray), true, false);
  EXPECT_EQ(tray.GetValue(), ValueId(kLowerTray));
}

// An observer that records the execution contexts open while the orientation changes.
class ContextSpy : public IObserver {
 public:
  void OnNotification(Notification&) override {
    const ExecutionContextStack& stack = UtilitiesDllPerThreadStorage::GetExecutionContextStack();
    if (!stack.IsEmpty()) seen.push_back(stack.GetAt(stack.GetCount() - 1));
  }
  std::vector<BasicExecutionContext> seen;
};

TEST_F(FeatureManagerTest, CopyIntoTheModelRunsUnderItsExecutionContext) {
  buffer_.dm()->dmOrientation = DMORIENT_LANDSCAPE;
  auto manager = Create();
  Populate(*manager);
  ContextSpy spy;
  model_->services().RegisterForFeatureChange(&spy, 23002, 3, 22003, 26018);
  manager->SetCurrentMsPublicAndPrivateDmSettingsInDataModel(model_->services(), 0);
  EXPECT_EQ(model_->current().GetOptionFeature(3).GetValue(), ValueId(5011));
  ASSERT_EQ(spy.seen.size(), 1u);
  EXPECT_EQ(spy.seen[0].GetId(), 31557u);
  EXPECT_EQ(spy.seen[0].GetSourceFile(), CXString(u"complugins\\msfeaturemanager"));
  EXPECT_EQ(spy.seen[0].GetContextText(),
            CXString(u"MsFeatureManager::SetCurrentMsPublicAndPrivateDmSettingsInDataModel"));
  EXPECT_TRUE(UtilitiesDllPerThreadStorage::GetExecutionContextStack().IsEmpty());
}

}  // namespace
