// The user-preference source in a real job model, after the device source.
#include "features/userpreferenceverticalfeature.h"

#include <gtest/gtest.h>

#include <vector>

#include "v2core/datamodelmanager.h"
#include "win/environment.h"

namespace {

// The device: the controller family (F 285) with its default, the media collection, the
// preference F 575 and, when asked, the feature that enables the boolean preferences (F 162).
class Device : public DataSource {
 public:
  Device(int32_t family, bool booleanPreferences) : family_(family), booleans_(booleanPreferences) {}
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override {
    std::vector<FeatureId> features = {285, 210, 575};
    if (booleans_) features.push_back(162);
    integrator.GetFeatureDefinitionInterface().DeclareFeatures(2, features, true);
    // The list holds every family the tests select: 8430 and 8432 as the default, 8433 and 8430 as
    // later changes.
    integrator.GetFeatureDefinitionInterface().SetOptionValues(285, {8430, 8431, 8432, 8433, 8434}, false);
    integrator.GetFeatureDefinitionInterface().SetOptionValues(575, {8710, 8711}, false);
    // The family is given as a default in the integrate phase, which is where the preference
    // source, integrated next, finds it.
    integrator.GetIntegratePhaseSettings().GetOptionFeature(285).SetValue(ValueId(family_), true, false);
  }

 private:
  int32_t family_;
  bool booleans_;
};

// The manager receives pointers to both sources, so they are declared before it: they are then
// built first and destroyed last. Moving the manager up would let it outlive them.
struct Job {
  Device device;
  UserPreferenceVerticalFeature preferences;
  DataModelManager manager{1, CXString(), nullptr, nullptr, false, true};
  // The two families are separate parameters so that a test can make them disagree and see which
  // one counts.
  Job(int32_t deviceFamily, int32_t constructorFamily, bool booleans = true)
      : device(deviceFamily, booleans), preferences(constructorFamily, nullptr, CXString(u"doc")) {
    // The order of the list matters: the device has to declare F 285, F 575 and F 162 before the
    // preference source looks at them.
    manager.PopulateFromSourceData({&device, &preferences}, true);
  }
  FeatureServices& fs() { return manager.GetFeatureServices(); }
  bool Available(const FeatureIdWithContext& f) { return fs().IsFeatureAvailable(f, true); }
  // Gives the value and, through the reference parameter, whether it was set or is a mere default.
  // A feature without a readable value fails the test but does not stop it, and false is returned.
  bool Boolean(int32_t f, bool& specified) {
    BooleanFeatureRef ref = fs().GetBooleanFeature(f);
    bool value = false;
    EXPECT_TRUE(ref.GetValue(value)) << f;
    specified = ref.IsSpecified();
    return value;
  }
  int32_t Option(const FeatureIdWithContext& f) { return fs().GetOptionFeature(f).GetValue().GetValueEnum(); }
};

class UserPreferences : public ::testing::Test {
 protected:
  // The stub environment is shared by the tests of the process, so a country set in one test would
  // otherwise reach the next.
  void TearDown() override { winstub::ResetEnvironment(); }
  void SetCountry(uint32_t code) {
    // Changing a copy of the current environment keeps its other fields as they are.
    winstub::Environment env = winstub::CurrentEnvironment();
    env.countryCode = code;
    winstub::SetEnvironment(env);
  }
};

TEST_F(UserPreferences, Family8432FeaturesFollowTheDeviceFamilyNotTheConstructor) {
  for (int32_t deviceFamily : {8432, 8430}) {
    SCOPED_TRACE(deviceFamily);
    // The constructor is given the other family on purpose: with device 8432 it gets 8430, and the
    // reverse, so a source that trusted its constructor argument would fail both rounds.
    Job job(deviceFamily, deviceFamily == 8432 ? 8430 : 8432);
    EXPECT_EQ(job.preferences.GetControllerFamily(), deviceFamily);
    EXPECT_EQ(job.preferences.IsFamily8432(), deviceFamily == 8432);
    SourceDataIntegratorInterfaces& integrator = job.manager.GetSourceDataIntegratorInterfaces();
    for (int32_t f : {471, 472, 473}) {
      EXPECT_EQ(job.Available(f), deviceFamily == 8432) << f;
      // The second list declares them again, which changes nothing of a declared feature.
      EXPECT_FALSE(integrator.GetFeatureDefinitionInterface().IsPersistedFeature(f)) << f;
      // The value is read just for family 8432, because for 8430 the three features are not
      // available.
      if (deviceFamily == 8432) {
        bool specified = true;
        EXPECT_FALSE(job.Boolean(f, specified)) << f;
      }
    }
    EXPECT_FALSE(integrator.GetFeatureDefinitionInterface().IsPersistedFeature(983));
    EXPECT_FALSE(integrator.GetFeatureDefinitionInterface().IsPersistedFeature(438));
  }
}

TEST_F(UserPreferences, FixedValuesAndBooleanPreferences) {
  Job job(8430, 8430, /*booleans=*/true);
  EXPECT_EQ(job.Option(50), 8121);
  EXPECT_TRUE(job.fs().GetOptionFeature(50).IsSpecified());
  // Both 0 here and the 0 of the range below lie outside the expected results, so a call that
  // writes nothing is noticed.
  LONG count = 0;
  EXPECT_TRUE(job.fs().GetIntegerFeature(571).GetValue(count));
  EXPECT_EQ(count, 5);
  LONG low = 0, high = 0;
  EXPECT_TRUE(job.manager.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface().ReadIntegerRange(
      571, low, high));
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 1200);
  bool specified = false;
  for (int32_t f : {438, 439, 440}) {
    EXPECT_TRUE(job.Boolean(f, specified)) << f;
  }
  // All thirteen end false (F 982 and F 983 default to true).
  for (int32_t f : {580, 581, 582, 583, 584, 585, 586, 587, 588, 589, 590, 982, 983}) {
    EXPECT_FALSE(job.Boolean(f, specified)) << f;
    // A false value alone could be a default; the specified flag proves that the source set it.
    EXPECT_TRUE(specified) << f;
  }
  for (int32_t f : {591, 575}) {
    EXPECT_EQ(job.Option(f), 8710) << f;
    EXPECT_TRUE(job.fs().GetOptionFeature(f).IsSpecified()) << f;
  }
  // Starting from a text that is not empty shows that the empty one was delivered by the feature.
  CXString text(u"x");
  EXPECT_TRUE(job.fs().GetStringFeature(441).GetValue(text));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_TRUE(job.Available(442));
}

TEST_F(UserPreferences, WithoutFeature162NoBooleanPreferenceIsSet) {
  Job job(8430, 8430, /*booleans=*/false);
  // Starts true so that the false expected below must come from the feature.
  bool specified = true;
  // With F 162 this same feature ends false and specified, as the test above shows; here its
  // default of true survives.
  EXPECT_TRUE(job.Boolean(982, specified));  // the declared default
  EXPECT_FALSE(specified);
  // The returned value is dropped since the flag is what counts, but the helper still checks that
  // the feature can be read.
  job.Boolean(580, specified);
  EXPECT_FALSE(specified);
  EXPECT_FALSE(job.fs().GetOptionFeature(591).IsSpecified());
  EXPECT_FALSE(job.fs().GetOptionFeature(575).IsSpecified());
}

TEST_F(UserPreferences, MeasurementUnitsFollowTheCountry) {
  for (auto [country, units] : {std::pair{1u, 7492}, std::pair{49u, 7491}}) {
    SCOPED_TRACE(country);
    // The country must be set before the job is built, because the units become defaults while the
    // constructor populates the model.
    SetCountry(country);
    Job job(8430, 8430);
    EXPECT_EQ(job.Option(237), units);
    // F 238 is asked in the context of F 210, the media collection that the device declares.
    EXPECT_EQ(job.Option({210, 238}), units);
    EXPECT_FALSE(job.fs().GetOptionFeature(237).IsSpecified());  // a default, never set afterwards
  }
}

TEST_F(UserPreferences, FollowsChangesOfTheControllerFamily) {
  Job job(8432, 8432);
  // An assertion that stops the test, since the family expected next depends on this change going
  // through.
  ASSERT_TRUE(job.fs().GetOptionFeature(285).SetValue(ValueId(8433), true, false));
  EXPECT_EQ(job.preferences.GetControllerFamily(), 8433);
  // The current family and this answer part ways here: the first follows the change to 8433, the
  // second still reflects the 8432 seen at integration.
  EXPECT_TRUE(job.preferences.IsFamily8432());  // kept from integration

  // After unregistering, only the family-8432 features still report, and change nothing.
  job.preferences.UnregisterForCurrentSettingsChanges(job.manager.GetObserverInterfaces());
  ASSERT_TRUE(job.fs().GetOptionFeature(285).SetValue(ValueId(8430), true, false));
  // F 285 now holds 8430, so the old 8433 shows that the change was no longer followed.
  EXPECT_EQ(job.preferences.GetControllerFamily(), 8433);
  // F 471 exists because the job was integrated with family 8432. Its change still reaches the
  // source, which must not take that as a reason to read the family again.
  EXPECT_TRUE(job.fs().GetBooleanFeature(471).SetValue(true, true, false));
  EXPECT_EQ(job.preferences.GetControllerFamily(), 8433);
}

}  // namespace
