// The finishing source in a real model after a device source: feature 252 follows the
// finishing value of 926 -> 263 (and, for 7787, what 144 offers).
#include "features/finishingverticalfeature.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "v2core/datamodelmanager.h"

namespace {

// The device: the finishing selection inside 926, the finishing positions 144 with the
// values it offers, and, when asked, a 252 that the device lacks.
class Device : public DataSource {
 public:
  Device(std::vector<ValueId> positions, bool lacks252) : positions_(std::move(positions)), lacks252_(lacks252) {}
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override {
    FeatureDefinitionInterface& d = integrator.GetFeatureDefinitionInterface();
    d.DeclareFeatures(2, {926, 144}, true);
    d.SetOptionValues(144, positions_, false);
    if (lacks252_) d.SetFeatureAvailability(252, false);
  }

 private:
  std::vector<ValueId> positions_;
  bool lacks252_;
};

FeatureIdWithContext Selection() { return {926, 263}; }

struct Job {
  Device device;
  FinishingVerticalFeature finishing;
  DataModelManager manager{1, CXString(), nullptr, nullptr, false, true};
  explicit Job(std::vector<ValueId> positions = {6254, 6291}, bool lacks252 = false)
      : device(std::move(positions), lacks252) {
    manager.PopulateFromSourceData({&device, &finishing}, true);
  }
  FeatureServices& fs() { return manager.GetFeatureServices(); }
  FeatureDefinitionInterface& definition() {
    return manager.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface();
  }
  void Select(int32_t value) { fs().GetOptionFeature(Selection()).SetValue(value, true, false); }
  int32_t F252() { return fs().GetOptionFeature(252).GetValue().GetValueEnum(); }
};

TEST(FinishingFeature, DeclaresItsValuesAndDefault) {
  Job job;
  std::vector<ValueId> values;
  ASSERT_TRUE(job.definition().ReadOptionValues(252, values));
  EXPECT_EQ(values, (std::vector<ValueId>{7720, 7721}));
  EXPECT_EQ(job.manager.GetSourceDataIntegratorInterfaces().GetIntegratePhaseSettings().GetOptionFeature(252)
                .GetDefaultValue(),
            ValueId(7721));
  AttributeBytesNameSpacesId nameSpace;
  AttributeBytesIndexedList kept;
  EXPECT_FALSE(job.finishing.GetPersistentAttributes(nameSpace, kept));
  // A device without 252: the values are declared, no default is written.
  Job lacking({}, /*lacks252=*/true);
  values.clear();
  EXPECT_TRUE(lacking.definition().ReadOptionValues(252, values));
  EXPECT_EQ(values, (std::vector<ValueId>{7720, 7721}));
  EXPECT_FALSE(lacking.definition().FeaturePresent(252));
  lacking.Select(8890);
  EXPECT_FALSE(lacking.fs().GetOptionFeature(252).IsSpecified());
}

// The finishing values that need 7720, as listed for the feature.
const std::set<int32_t>& NeedingValues() {
  static const std::set<int32_t> values = [] {
    std::set<int32_t> v;
    auto range = [&](int32_t a, int32_t b) {
      for (int32_t x = a; x <= b; ++x) v.insert(x);
    };
    range(7793, 7799), range(7803, 7805), range(7807, 7812);
    for (int32_t x : {7815, 7817, 7820, 7822, 7824, 7825, 7872, 7874, 7875, 7942, 7944, 7951, 8895, 8896, 9890,
                      10292, 10293, 10341, 10342, 10609})
      v.insert(x);
    range(7827, 7829), range(7864, 7866), range(7946, 7948), range(7956, 7963), range(8886, 8893);
    range(10287, 10289);
    return v;
  }();
  return values;
}

TEST(FinishingFeature, ValueTable) {
  ASSERT_EQ(NeedingValues().size(), 64u);
  Job offersPosition({6291});
  Job offersNone({6266});
  for (int32_t value = 5001; value <= 11000; ++value) {
    const bool needs = NeedingValues().count(value) != 0;
    ASSERT_EQ(offersNone.finishing.FinishingValueNeedsFeature252(value), needs) << value;
    if (value != 7787) {
      ASSERT_EQ(offersPosition.finishing.FinishingValueNeedsFeature252(value), needs) << value;
    }
  }
  // 7787 asks what 144 offers: 6254-6265, 6285 or 6291-6298.
  for (auto [positions, needs] : {std::pair{std::vector<ValueId>{6291}, true}, {{6266}, false}, {{6265}, true},
                                  {{6285}, true}, {{6298, 6299}, true}, {{6253, 6284, 6290, 6299}, false}}) {
    Job job(positions);
    EXPECT_EQ(job.finishing.FinishingValueNeedsFeature252(7787), needs) << positions.front().GetValueEnum();
  }
  // Without a model (no integrator) nothing is read: 7787 needs nothing.
  EXPECT_FALSE(FinishingVerticalFeature().FinishingValueNeedsFeature252(7787));
}

TEST(FinishingFeature, FollowsTheSelectionAndThePositions) {
  Job job({6291});
  EXPECT_EQ(job.F252(), 7721);
  for (auto [value, expected] : {std::pair{8890, 7720}, {7800, 7721}, {7787, 7720}, {5001, 7721}}) {
    job.Select(value);
    EXPECT_EQ(job.F252(), expected) << value;
  }
  // A change of 144 updates 252 too: 7787 is still selected.
  job.Select(7787);
  job.fs().GetOptionFeature(252).SetValue(7721, true, false);  // not watched: stays until a watched change
  job.fs().GetListOfValues(144).CreateOptionFeature().SetValue(6254, true, false);
  EXPECT_EQ(job.F252(), 7720);
  // Changes in one bracket (144 and 263 together) arrive as one bundle.
  job.fs().BeginChange();
  job.Select(7800);
  job.fs().GetListOfValues(144).CreateOptionFeature().SetValue(6255, true, false);
  job.Select(8886);
  job.fs().EndChange();
  EXPECT_EQ(job.F252(), 7720);
  // The registrations stay after the unregister call.
  job.finishing.UnregisterForCurrentSettingsChanges(job.manager.GetObserverInterfaces());
  job.Select(7800);
  EXPECT_EQ(job.F252(), 7721);
  // A 252 that no longer offers 7720 gets 7721 whatever the finishing.
  job.definition().SetOptionValues(252, {7721}, false);
  job.Select(8890);
  EXPECT_EQ(job.F252(), 7721);
}

TEST(FinishingFeature, OnlyCountedChangesInABundleUpdate) {
  Job job;
  job.Select(8890);
  ASSERT_EQ(job.F252(), 7720);
  job.fs().GetOptionFeature(252).SetValue(7721, true, false);
  auto change = [](SettingsInstanceId instance, ChangeId id, int32_t feature) {
    return std::make_unique<FeatureChangeNotification>(instance, id, kRegistrationFinishing, feature, feature);
  };
  NotificationBundle ignored;
  ignored.Add(change(kSettingsInstanceIntegratePhase, kChangeValue, 144));
  ignored.Add(change(kSettingsInstanceCurrent, kChangeAvailability, 144));
  ignored.Add(change(kSettingsInstanceCurrent, kChangeValue, 252));
  ignored.Add(std::make_unique<EventNotification>(kEvent21002, kRegistrationFinishing));
  job.finishing.OnNotification(ignored);
  EventNotification event(kEvent21002, kRegistrationFinishing);
  job.finishing.OnNotification(event);
  FeatureChangeNotification bare(kSettingsInstanceCurrent, kChangeValue, kRegistrationFinishing, 144, 144);
  job.finishing.OnNotification(bare);
  EXPECT_EQ(job.F252(), 7721);
  NotificationBundle counted;
  counted.Add(change(kSettingsInstanceCurrent, kChangeValue, 144));
  job.finishing.OnNotification(counted);
  EXPECT_EQ(job.F252(), 7720);
  // An object that no model drives yet ignores a counted bundle.
  FinishingVerticalFeature alone;
  alone.OnNotification(counted);
}

}  // namespace
