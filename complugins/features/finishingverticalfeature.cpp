/*
 * Derives option feature 252 from the finishing choice, using fixed ranges of finishing values and
 * positions. Integration stores the integrator and declares 252 with the default 7721;
 * registration then watches both finishing settings. A relevant change bundle leads to one
 * recalculation, which reads the offered values through the stored integrator and writes the
 * result to the current settings. Until both the integrator and the feature services have been
 * supplied, notifications change nothing.
 */
#include "features/finishingverticalfeature.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/datamodelids.h"
#include "v2core/featureservices.h"

namespace {

constexpr int32_t kFeature252 = 252;
constexpr int32_t kNeeded = 7720, kNotNeeded = 7721;
constexpr int32_t kFinishingSelection = 263;
constexpr int32_t kFinishingByPosition = 7787;

// Finishing values that always need 252 = 7720, as inclusive ranges.
struct Range {
  int32_t first, last;
};
// Both ends count, and a single value is written as a range with equal ends. Values in the gaps do
// not need 7720: 7799 matches the first range, but 7800 lies before 7803 and matches none.
constexpr Range kNeedingValues[] = {
    {7793, 7799}, {7803, 7805}, {7807, 7812}, {7815, 7815},   {7817, 7817},   {7820, 7820},   {7822, 7822},
    {7824, 7825}, {7827, 7829}, {7864, 7866}, {7872, 7872},   {7874, 7875},   {7942, 7942},   {7944, 7944},
    {7946, 7948}, {7951, 7951}, {7956, 7963}, {8886, 8893},   {8895, 8896},   {9890, 9890},   {10287, 10289},
    {10292, 10293}, {10341, 10342}, {10609, 10609}};
// Positions of 144 that make 7787 need 252 = 7720.
constexpr Range kNeedingPositions[] = {{6254, 6265}, {6285, 6285}, {6291, 6298}};

// N is deduced from the array, so ranges can be added to either table without keeping a count.
template <size_t N>
bool InRanges(const Range (&ranges)[N], int32_t value) {
  return std::any_of(std::begin(ranges), std::end(ranges),
                     [value](const Range& r) { return value >= r.first && value <= r.last; });
}

FeatureIdWithContext FinishingSelectionPath() {
  FeatureIdWithContext path(kCollectionDeviceSettings);
  path.PushFeature(kFinishingSelection);
  return path;
}

}  // namespace

void FinishingVerticalFeature::IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) {
  integrator_ = &integrator;
  FeatureDefinitionInterface& definition = integrator.GetFeatureDefinitionInterface();
  definition.DeclareFeatures(kFeatureRoot, {kFeature252}, true);
  FeatureIdWithContext path(kFeatureRoot);
  path.PushFeature(kFeature252);
  definition.SetOptionValues(path, {kNeeded, kNotNeeded}, false);
  ListOfFeaturesRef defaults = integrator.GetIntegratePhaseSettings();
  // The default is written only if 252 is present after the declaration; UpdateFeature252 makes
  // the same check before writing.
  if (definition.FeaturePresent(kFeature252, true, true))
    defaults.GetOptionFeature(kFeature252).SetValue(kNotNeeded, true, false);
}

void FinishingVerticalFeature::RegisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) {
  IObserver* self = this;
  observers.Register(self, kSettingsInstanceCurrent, FinishingSelectionPath(), kChangeValue, kRegistrationFinishing);
  observers.Register(self, kSettingsInstanceCurrent, FeatureIdWithContext(kFeatureFinishing), kChangeValue,
                     kRegistrationFinishing);
}

void FinishingVerticalFeature::OnNotification(Notification& notification) {
  auto* bundle = dynamic_cast<NotificationBundle*>(&notification);
  if (!bundle) return;
  bool counted = false;
  // The loop only sets a flag, so a bundle that changes both finishing settings still causes a
  // single update.
  for (Notification& item : *bundle) {
    auto* change = dynamic_cast<FeatureChangeNotification*>(&item);
    if (!change || change->GetSettingsInstance() != kSettingsInstanceCurrent ||
        change->GetChangeId() != kChangeValue)
      continue;
    const int32_t feature = change->GetOriginallyRegisteredSetting().GetSettingId().GetId();
    if (feature == kFeatureFinishing || feature == kFinishingSelection) counted = true;
  }
  // The update reads what the model offers and writes the current settings: both
  // references must have come.
  if (counted && services_ && integrator_) UpdateFeature252(services_->GetCurrentSettings());
}

void FinishingVerticalFeature::UpdateFeature252(const ListOfFeaturesRef& settings) {
  if (!integrator_) return;
  FeatureDefinitionInterface& definition = integrator_->GetFeatureDefinitionInterface();
  if (!definition.FeaturePresent(kFeature252, true, true)) return;
  std::vector<ValueId> offered;
  definition.ReadOptionValues(kFeature252, offered);
  bool need = false;
  // Without 7720 among the offered values `need` stays false, so 7721 is written whatever the
  // finishing value is.
  if (std::find(offered.begin(), offered.end(), ValueId(kNeeded)) != offered.end())
    need = FinishingValueNeedsFeature252(settings.GetOptionFeature(FinishingSelectionPath()).GetValue().GetValueEnum());
  settings.GetOptionFeature(kFeature252).SetValue(need ? kNeeded : kNotNeeded, true, false);
}

// A listed value answers at once. For 7787 the answer depends on the positions that 144 offers,
// not on the one selected: a single offered 6285 is enough for true. Without an integrator the
// offer cannot be read, and 7787 gives false.
bool FinishingVerticalFeature::FinishingValueNeedsFeature252(int32_t value) const {
  if (InRanges(kNeedingValues, value)) return true;
  if (value != kFinishingByPosition || !integrator_) return false;
  std::vector<ValueId> positions;
  integrator_->GetFeatureDefinitionInterface().ReadOptionValues(kFeatureFinishing, positions);
  return std::any_of(positions.begin(), positions.end(),
                     [](const ValueId& v) { return InRanges(kNeedingPositions, v.GetValueEnum()); });
}
