/*
 * Gives data sources narrow views of one shared DataModel: one to register observers, one to
 * define features, and one for the integrate phase that adds the settings and constraints to the
 * definitions. The calls pass straight on to the model, so a change made through one view lands in
 * the same model that the others read. DataModelManager builds the observer and integrator views
 * on its own model and hands them to each source in turn, observers first and integration after.
 */
#include "v2core/datasource.h"

#include "datamodel.h"
#include "v2core/datamodelextensions.h"

// ---- DataModelObserverInterfaces.

void DataModelObserverInterfaces::Register(IObserver* observer, SettingsInstanceId instance,
                                           const FeatureIdWithContext& path, ChangeId change, RegistrationKind kind) {
  model_.Register(observer, instance, path, change, kind);
}

// This short form fills in kChangeAny as the change id. The short Unregister fills in the same
// value, so the two pair up.
void DataModelObserverInterfaces::Register(IObserver* observer, SettingsInstanceId instance,
                                           const FeatureIdWithContext& path, RegistrationKind kind) {
  model_.Register(observer, instance, path, kChangeAny, kind);
}

void DataModelObserverInterfaces::Unregister(IObserver* observer, SettingsInstanceId instance,
                                             const FeatureIdWithContext& path, ChangeId change, RegistrationKind kind) {
  model_.Unregister(observer, instance, path, change, kind);
}

// Names the registration by kChangeAny, just as the short Register does; a registration made for
// one particular change id is named through the longer form instead.
void DataModelObserverInterfaces::Unregister(IObserver* observer, SettingsInstanceId instance,
                                             const FeatureIdWithContext& path, RegistrationKind kind) {
  model_.Unregister(observer, instance, path, kChangeAny, kind);
}

// ---- FeatureDefinitionInterface.

bool FeatureDefinitionInterface::DeclareFeatures(const FeatureIdWithContext& parent,
                                                 const std::vector<FeatureId>& features, bool) {
  // The false means not persisted, which is the one difference from DeclarePersistedFeatures. The
  // unnamed flag of the signature is ignored, so either value gives the same result.
  return model_.Declare(parent, features, false);
}

bool FeatureDefinitionInterface::DeclarePersistedFeatures(const FeatureIdWithContext& parent,
                                                          const std::vector<FeatureId>& features, bool) {
  return model_.Declare(parent, features, true);
}

bool FeatureDefinitionInterface::IsPersistedFeature(const FeatureIdWithContext& path) const {
  return model_.IsPersisted(path);
}

bool FeatureDefinitionInterface::FeaturePresent(const FeatureIdWithContext& path, bool, bool) const {
  // Presence is answered by the model's availability alone; neither of the unnamed flags changes
  // the result.
  return model_.IsAvailable(path);
}

void FeatureDefinitionInterface::SetFeatureAvailability(const FeatureIdWithContext& path, bool available) {
  model_.SetAvailability(path, available);
}

void FeatureDefinitionInterface::SetFeatureRequired(const FeatureIdWithContext& path, bool required) {
  model_.SetRequired(path, required);
}

bool FeatureDefinitionInterface::SetOptionValues(const FeatureIdWithContext& path, const std::vector<ValueId>& values,
                                                 bool merge) {
  return model_.SetOptionValues(path, values, merge);
}

bool FeatureDefinitionInterface::ReadOptionValues(const FeatureIdWithContext& path,
                                                  std::vector<ValueId>& values) const {
  return model_.ReadOptionValues(path, values);
}

bool FeatureDefinitionInterface::SetIntegerRange(const FeatureIdWithContext& path, LONG minimum, LONG maximum) {
  return model_.SetIntegerRange(path, minimum, maximum);
}

bool FeatureDefinitionInterface::ReadIntegerRange(const FeatureIdWithContext& path, LONG& minimum,
                                                  LONG& maximum) const {
  return model_.ReadIntegerRange(path, minimum, maximum);
}

bool FeatureDefinitionInterface::SetDimensionRange(const FeatureIdWithContext& path, const Dimension& minimum,
                                                   const Dimension& maximum) {
  return model_.SetDimensionRange(path, minimum, maximum);
}

bool FeatureDefinitionInterface::GetDimensionRange(const FeatureIdWithContext& path, Dimension& minimum,
                                                   Dimension& maximum, bool) const {
  // The unnamed flag is not passed on, so the model answers the same way for either value.
  return model_.GetDimensionRange(path, minimum, maximum);
}

bool FeatureDefinitionInterface::SetResolutionList(const FeatureIdWithContext& path,
                                                   const std::vector<Resolution>& resolutions) {
  return model_.SetResolutionList(path, resolutions);
}

bool FeatureDefinitionInterface::GetResolutionList(const FeatureIdWithContext& path,
                                                   std::vector<Resolution>& resolutions, bool) const {
  return model_.GetResolutionList(path, resolutions);
}

bool FeatureDefinitionInterface::SetStringCapability(const FeatureIdWithContext& path, int32_t minCharacters,
                                                     int32_t maxCharacters, const CXString& supportedCharacters) {
  return model_.SetStringRules(path, minCharacters, maxCharacters, supportedCharacters);
}

MediaHandler* FeatureDefinitionInterface::GetMediaHandler() const {
  // The handler belongs to the extensions, which DataModelManager attaches to the model only after
  // building this view. The pointer therefore has to be tested on each call rather than cached,
  // and callers must be ready for null.
  return model_.extensions ? model_.extensions->GetMediaHandler() : nullptr;
}

// ---- SourceDataIntegratorInterfaces.

SourceDataIntegratorInterfaces::SourceDataIntegratorInterfaces(DataModel& model) : model_(model), definition_(model) {}

ListOfFeaturesRef SourceDataIntegratorInterfaces::GetIntegratePhaseSettings() const {
  // The empty path makes the returned reference start at the top of the integrate-phase instance,
  // so callers address features by their full paths. DeviceInterface writes its defaults through
  // it.
  return ListOfFeaturesRef(&model_, kSettingsInstanceIntegratePhase, FeatureIdWithContext());
}

// Returns the model's own list by reference, so what a source adds here is in the model at once,
// with no later commit step.
ConstraintList& SourceDataIntegratorInterfaces::GetConstraints() { return model_.constraints; }

// Goes through the definition view, so the null case for absent extensions is handled in one
// place.
MediaHandler* SourceDataIntegratorInterfaces::GetMediaHandler() const { return definition_.GetMediaHandler(); }
