/*
 * Declares a block of user-preference features in a job's data model, gives them defaults and
 * pushes several fixed values again once the feature services arrive. IntegrateSourceData works on
 * the integrator's interfaces alone, while the later steps go through the services pointer that
 * SetFeatureServices stores. The paths in WatchedPaths decide which changes reach OnNotification,
 * which tracks the controller family and hands passcode changes to the restore methods. When the
 * family equals kFamilyC, both feature lists grow by the same three features.
 */
#include "features/userpreferenceverticalfeature.h"

#include <vector>

#include "common/datamodelids.h"
#include "features/passcodedatabase.h"
#include "v2core/featureservices.h"
#include "v2util/operatingsystem.h"

namespace {

constexpr int32_t kMetric = 7491, kInch = 7492;
constexpr int32_t kOff = 8710;

// The preference block, in declaration order; the family-8432 features 473, 472, 471 go
// in where the lists say.
const std::vector<FeatureId> kListAHead = {237, 50, 438, 439, 440};
// Kept apart from the head so that the family features can land between the two: with them, list A
// runs 440, 473, 472, 471, 441. List B takes them after 983 instead.
const std::vector<FeatureId> kListATail = {441, 442, 571, 580, 581, 582, 583, 584, 585,
                                           586, 587, 588, 589, 590, 591, 982, 983};
// Leaves out 50, 438 to 442 and 571, which list A declares, so those are not declared as
// persisted.
const std::vector<FeatureId> kListB = {237, 580, 581, 582, 583, 584, 585, 586, 587, 588, 589, 590, 591, 982, 983};
const std::vector<FeatureId> kFamily8432Features = {473, 472, 471};

// The booleans that SetBooleanPreferences switches off, in this order.
constexpr int32_t kBooleansOff[] = {580, 582, 581, 583, 584, 585, 586, 587, 588, 589, 590, 982, 983};

FeatureIdWithContext SavedJobEntries() {
  FeatureIdWithContext path(202);
  path.PushFeature(203);
  return path;
}
FeatureIdWithContext SavedJobPasscode() {
  FeatureIdWithContext path = SavedJobEntries();
  path.PushFeature(640, 0);
  return path;
}
// The four current-settings registrations, in registration order.
std::vector<FeatureIdWithContext> WatchedPaths() {
  // Registering and unregistering both walk this list, so a path added or removed here changes
  // both sides together. Each path also needs a matching case in OnNotification to have any
  // effect.
  return {FeatureIdWithContext(638), SavedJobPasscode(), SavedJobEntries(), FeatureIdWithContext(kFeatureControllerFamily)};
}

void Append(std::vector<FeatureId>& to, const std::vector<FeatureId>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

// The family passed in is provisional: IntegrateSourceData replaces it, and the flag derived from
// it, with the default value found in the settings.
UserPreferenceVerticalFeature::UserPreferenceVerticalFeature(int32_t controllerFamily, AttributeBytesReader*,
                                                             const CXString&)
    : controllerFamily_(controllerFamily), family8432_(controllerFamily == kFamilyC) {}

void UserPreferenceVerticalFeature::IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) {
  integrator_ = &integrator;
  FeatureDefinitionInterface& definition = integrator.GetFeatureDefinitionInterface();
  ListOfFeaturesRef defaults = integrator.GetIntegratePhaseSettings();

  // Must come before the lists are built, because the flag set from it decides whether 473, 472
  // and 471 are declared and later given defaults.
  controllerFamily_ = defaults.GetOptionFeature(kFeatureControllerFamily).GetDefaultValue().GetValueEnum();
  family8432_ = controllerFamily_ == kFamilyC;

  std::vector<FeatureId> listA = kListAHead;
  if (family8432_) Append(listA, kFamily8432Features);
  Append(listA, kListATail);
  definition.DeclareFeatures(kFeatureRoot, listA, true);

  std::vector<FeatureId> listB = kListB;
  if (family8432_) Append(listB, kFamily8432Features);
  definition.DeclarePersistedFeatures(kFeatureRoot, listB, true);

  definition.SetOptionValues(237, {kMetric, kInch}, false);
  definition.SetOptionValues(591, {kOff, 8711}, false);
  definition.SetOptionValues(50, {8120, 8121}, false);
  definition.SetIntegerRange(571, 1, 1200);

  // One choice serves both unit settings, so they start out equal: in a metric country 237 and the
  // {210, 238} path both get 7491, elsewhere both get 7492.
  const ValueId units = OperatingSystem::IsMetricCountry() ? kMetric : kInch;
  defaults.GetOptionFeature(237).SetValue(units, true, false);
  defaults.GetOptionFeature({210, 238}).SetValue(units, true, false);
  defaults.GetOptionFeature(50).SetValue(8121, true, false);
  for (int32_t f : {438, 439, 440}) defaults.GetBooleanFeature(f).SetValue(true, true, false);
  defaults.GetStringFeature(441).SetValue(preferenceText_, true, false);
  if (family8432_) {
    for (const FeatureId& f : kFamily8432Features) defaults.GetBooleanFeature(f.GetId()).SetValue(false, true, false);
  }
  // The range stops at 590 because 591 is an option feature with its own "off" value, set on the
  // next line.
  for (int32_t f = 580; f <= 590; ++f) defaults.GetBooleanFeature(f).SetValue(false, true, false);
  defaults.GetOptionFeature(591).SetValue(kOff, true, false);
  for (int32_t f : {982, 983}) defaults.GetBooleanFeature(f).SetValue(true, true, false);
  defaults.GetIntegerFeature(571).SetValue(5, true, false);
}

void UserPreferenceVerticalFeature::RegisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) {
  for (const FeatureIdWithContext& path : WatchedPaths()) {
    observers.Register(this, kSettingsInstanceCurrent, path, kChangeValue, kRegistrationPreferences);
  }
}

void UserPreferenceVerticalFeature::UnregisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) {
  for (const FeatureIdWithContext& path : WatchedPaths()) {
    observers.Unregister(this, kSettingsInstanceCurrent, path, kChangeValue, kRegistrationPreferences);
  }
  for (const FeatureId& f : kFamily8432Features) {
    observers.Register(this, kSettingsInstanceCurrent, FeatureIdWithContext(f), kChangeValue,
                       kRegistrationPreferences);
  }
}

void UserPreferenceVerticalFeature::SetFeatureServices(FeatureServices& services) {
  // Stored first because SetBooleanPreferences, called at the end, dereferences the pointer
  // without testing it.
  services_ = &services;
  services.GetOptionFeature(50).SetValue(8121, true, false);
  services.GetIntegerFeature(571).SetValue(5, true, false);
  services.GetStringFeature(441).SetValue(preferenceText_, true, false);
  RestorePasscodesForNewFeatureServices();
  SetBooleanPreferences();
}

void UserPreferenceVerticalFeature::SetBooleanPreferences() {
  // Without feature 162 nothing here is written, so 982 and 983 keep the true that
  // IntegrateSourceData gave them; with it they are switched to false.
  if (!services_->IsFeatureAvailable(162, true)) return;
  for (int32_t f : kBooleansOff) services_->GetBooleanFeature(f).SetValue(false, true, false);
  services_->GetOptionFeature(591).SetValue(kOff, true, false);
  services_->GetOptionFeature(575).SetValue(kOff, true, false);
}

void UserPreferenceVerticalFeature::OnNotification(Notification& notification) {
  auto* bundle = dynamic_cast<NotificationBundle*>(&notification);
  if (!bundle) return;
  for (Notification& item : *bundle) {
    auto* change = dynamic_cast<FeatureChangeNotification*>(&item);
    // Skips single entries rather than the whole bundle, so a relevant change after a foreign one
    // is still handled. Changes that come in before SetFeatureServices are dropped, not queued.
    if (!change || change->GetSettingsInstance() != kSettingsInstanceCurrent || !services_) continue;
    switch (change->GetChangedSetting().GetSettingId().GetId()) {
      case kFeatureControllerFamily: {
        const int32_t family = services_->GetOptionFeature(kFeatureControllerFamily).GetValue().GetValueEnum();
        if (family != controllerFamily_) controllerFamily_ = family;
        break;
      }
      case 638:
        RestoreSecurePasscodeOnce();
        break;
      // A change of the entry 203 or of the passcode 640 below it leads to the same restore,
      // matching the two registered paths.
      case 203:
      case 640:
        RestoreSavedJobPasscodeOnce();
        break;
      default:
        break;
    }
  }
}
