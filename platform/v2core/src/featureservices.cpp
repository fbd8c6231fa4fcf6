/*
 * Gives clients one entry point to a DataModel: observer registration, feature references, change
 * brackets and optional extensions. The feature getters start from the current settings at the
 * root and let the list reference build the final one, so paths given here are absolute.
 * Translators, media handling and special pages come from the model's extensions object and are
 * null when none is attached.
 */
#include "v2core/featureservices.h"

#include "datamodel.h"
#include "v2core/datamodelextensions.h"

void FeatureServices::RegisterForEvent(IObserver* observer, EventId event, RegistrationKind kind) {
  model_.RegisterEvent(observer, event, kind);
}

void FeatureServices::UnregisterForEvent(IObserver* observer, EventId event, RegistrationKind kind) {
  model_.UnregisterEvent(observer, event, kind);
}

void FeatureServices::RegisterForFeatureChange(IObserver* observer, SettingsInstanceId instance,
                                               const FeatureIdWithContext& path, ChangeId change,
                                               RegistrationKind kind) {
  model_.Register(observer, instance, path, change, kind);
}

void FeatureServices::UnregisterForFeatureChange(IObserver* observer, SettingsInstanceId instance,
                                                 const FeatureIdWithContext& path, ChangeId change,
                                                 RegistrationKind kind) {
  model_.Unregister(observer, instance, path, change, kind);
}

void FeatureServices::RaiseEvent(EventId event) { model_.RaiseEvent(event); }

// The second argument is ignored; the answer depends on the path alone.
bool FeatureServices::IsFeatureAvailable(const FeatureIdWithContext& path, bool) const {
  return model_.IsAvailable(path);
}

ListOfFeaturesRef FeatureServices::GetCurrentSettings() const {
  // The empty path stands for the top of the settings tree, so joining a caller's path to it
  // yields that same path.
  return ListOfFeaturesRef(&model_, kSettingsInstanceCurrent, FeatureIdWithContext());
}

FeatureRef FeatureServices::GetFeature(const FeatureIdWithContext& path) const {
  // The result is built from the model, the instance and the joined path, so it does not need the
  // temporary list reference afterwards. The typed getters below work the same way.
  return GetCurrentSettings().GetFeature(path);
}
OptionFeatureRef FeatureServices::GetOptionFeature(const FeatureIdWithContext& path) const {
  return GetCurrentSettings().GetOptionFeature(path);
}
IntegerFeatureRef FeatureServices::GetIntegerFeature(const FeatureIdWithContext& path) const {
  return GetCurrentSettings().GetIntegerFeature(path);
}
BooleanFeatureRef FeatureServices::GetBooleanFeature(const FeatureIdWithContext& path) const {
  return GetCurrentSettings().GetBooleanFeature(path);
}
StringFeatureRef FeatureServices::GetStringFeature(const FeatureIdWithContext& path) const {
  return GetCurrentSettings().GetStringFeature(path);
}
BytesFeatureRef FeatureServices::GetBytesFeature(const FeatureIdWithContext& path) const {
  return GetCurrentSettings().GetBytesFeature(path);
}
DimensionFeatureRef FeatureServices::GetDimensionFeature(const FeatureIdWithContext& path) const {
  return GetCurrentSettings().GetDimensionFeature(path);
}
DateTimeFeatureRef FeatureServices::GetDateTimeFeature(const FeatureIdWithContext& path) const {
  return GetCurrentSettings().GetDateTimeFeature(path);
}
ResolutionFeatureRef FeatureServices::GetResolutionFeature(const FeatureIdWithContext& path) const {
  return GetCurrentSettings().GetResolutionFeature(path);
}
ListOfValuesRef FeatureServices::GetListOfValues(const FeatureIdWithContext& path) const {
  return GetCurrentSettings().GetListOfValues(path);
}
ListOfFeaturesRef FeatureServices::GetListOfFeatures(const FeatureIdWithContext& path) const {
  return GetCurrentSettings().GetListOfFeatures(path);
}

CapabilitiesNode FeatureServices::GetCapabilities(const FeatureIdWithContext& path) const {
  // Both flags are asked of the model during this call, so ask again after settings have changed.
  return CapabilitiesNode(model_.IsAvailable(path), model_.IsRequired(path));
}

std::unique_ptr<FeatureIdWithContext> FeatureServices::CopyFeatureIdWithContext(
    const FeatureIdWithContext& path) const {
  // The caller owns the copy and may change it without affecting the path passed in.
  return std::make_unique<FeatureIdWithContext>(path);
}

// Opens the same model bracket as BeginMassSet, so each Begin needs its matching End on every way
// out, early returns included.
void FeatureServices::BeginChange() { model_.BeginBracket(); }
void FeatureServices::EndChange() { model_.EndBracket(); }

LONG FeatureServices::GetInputBinMergeMode() const { return model_.inputBinMergeMode; }
// The mode is stored in the model and not in this object, so everyone working on the same model
// sees the change. No event is raised here.
void FeatureServices::SetInputBinMergeMode(LONG mode) { model_.inputBinMergeMode = mode; }

MediaHandler* FeatureServices::GetMediaHandler() const {
  // The handler belongs to the extensions object: callers must not delete it, and must expect null
  // when the model has no extensions.
  return model_.extensions ? model_.extensions->GetMediaHandler() : nullptr;
}

AttributeBytesListTranslator* FeatureServices::GetSettingsTranslator(LONG a, LONG b, LONG c) {
  // MediaExtensions creates a new translator on each call and keeps no pointer to it, so deleting
  // it falls to the caller.
  return model_.extensions ? model_.extensions->CreateSettingsTranslator(*this, a, b, c) : nullptr;
}

void DataModelFeatureServices::BeginMassSet() { model_.BeginBracket(); }
void DataModelFeatureServices::EndMassSet() { model_.EndBracket(); }

AttributeTranslatorForXml* DataModelFeatureServices::GetVpifTranslator(LONG featureSet) {
  return model_.extensions ? model_.extensions->CreateVpifTranslator(*this, featureSet) : nullptr;
}

SpecialPagesServices* DataModelFeatureServices::GetSpecialPagesServices() const {
  // Unlike the translators, this object is a member of the extensions and lives as long as they
  // do.
  return model_.extensions ? model_.extensions->GetSpecialPagesServices() : nullptr;
}
