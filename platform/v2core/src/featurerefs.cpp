/*
 * Hands out lightweight references to features in a DataModel, each made of a model pointer, a
 * settings instance and a path. Reads and writes go through to the model at the time of the call,
 * and the typed references then unpack the FeatureValue variant they get back. List references
 * build longer paths and return new references on the same model and instance. A reference with a
 * null model stays usable: its reads and writes report failure, or answer with an unset, zero or
 * empty result.
 */
#include "v2core/featurerefs.h"

#include <algorithm>

#include "datamodel.h"

using v2core::FeatureKind;

// ---- Capabilities.

bool OptionCapability::ValueIsSupported(const ValueId& value) const {
  return std::find(values_.begin(), values_.end(), value) != values_.end();
}

// ---- FeatureRef.

FeatureRef::FeatureRef(DataModel* model, SettingsInstanceId instance, const FeatureIdWithContext& path)
    : model_(model), instance_(instance), path_(path) {}

// Availability is asked for the path alone, whereas IsSpecified also needs the settings instance.
bool FeatureRef::IsAvailable() const { return model_ && model_->IsAvailable(path_); }

bool FeatureRef::IsSpecified() const { return model_ && model_->IsSpecified(instance_, path_); }

bool FeatureRef::SetIsSpecified(bool specified, bool includeContained) {
  return model_ && model_->SetSpecified(instance_, path_, specified, includeContained);
}

// ---- Typed references.

template <class T>
bool TypedFeatureRef<T>::GetValue(T& value, int) const {
  FeatureValue v;
  if (!model_ || !model_->Read(instance_, path_, v)) return false;
  // get_if gives null when the variant holds another type, so reading a bool feature through a
  // LONG reference returns false and leaves the caller's value untouched.
  const T* typed = std::get_if<T>(&v);
  if (!typed) return false;
  value = *typed;
  return true;
}

template <class T>
bool TypedFeatureRef<T>::GetDefaultValue(T& value, int) const {
  // The default belongs to the path, so no settings instance is passed; the type check is the same
  // as in GetValue.
  FeatureValue v;
  if (!model_ || !model_->ReadDefault(path_, v)) return false;
  const T* typed = std::get_if<T>(&v);
  if (!typed) return false;
  value = *typed;
  return true;
}

template <class T>
bool TypedFeatureRef<T>::SetValue(const T& value, bool markSpecified, bool checkCapabilities) {
  return model_ && model_->Write(instance_, path_, FeatureValue(value), markSpecified, checkCapabilities);
}

// The template bodies live in this source file, so other translation units can link only against
// the types instantiated here. A new value type needs its own line, or its users fail at link
// time.
template class TypedFeatureRef<LONG>;
template class TypedFeatureRef<bool>;
template class TypedFeatureRef<CXString>;
template class TypedFeatureRef<ByteBuffer>;
template class TypedFeatureRef<Dimension>;
template class TypedFeatureRef<UtcTime>;
template class TypedFeatureRef<Resolution>;

std::unique_ptr<StringCapability> BytesFeatureRef::GetStringCapabilities() const {
  // The limits start at 0 and the model overwrites them. Without a model the caller still gets an
  // object, with both limits 0, and never a null pointer.
  int32_t minimum = 0;
  int32_t maximum = 0;
  CXString chars;
  if (model_) {
    model_->GetStringRules(path_, minimum, maximum, chars);
  }
  return std::make_unique<StringCapability>(minimum, maximum, chars);
}

// ---- OptionFeatureRef.

namespace {

// A list-of-values feature read as one option answers its first entry.
FeatureIdWithContext FirstEntryIfList(const DataModel& model, const FeatureIdWithContext& path) {
  const auto kind = model.KindOf(path);
  // Only a list path whose innermost step names no item is redirected: F becomes F[0], while F[2]
  // is returned as it is. The path must not be empty, because SetListItem throws at depth 0;
  // GetValue checks that before it calls.
  if (kind != FeatureKind::ListOfValues || path.GetListItem(path.GetDepth() - 1) != FeatureIdWithContext::kNoItem)
    return path;
  FeatureIdWithContext first = path;
  first.SetListItem(0);
  return first;
}

}  // namespace

// Failure comes back as kNotSet, which looks the same as a stored kNotSet. Use the bool overload
// where the difference matters.
ValueId OptionFeatureRef::GetValue() const {
  ValueId value;
  return GetValue(value) ? value : ValueId(ValueId::kNotSet);
}

bool OptionFeatureRef::GetValue(ValueId& value, int) const {
  if (!model_ || path_.IsEmpty()) return false;
  const FeatureIdWithContext path = FirstEntryIfList(*model_, path_);
  // A changed path means that the first list entry was chosen. An empty list has no entry 0, so
  // the read stops here instead of asking the model for it.
  if (!(path == path_) && model_->CountItems(instance_, path_) == 0) return false;
  FeatureValue v;
  if (!model_->Read(instance_, path, v)) return false;
  const ValueId* typed = std::get_if<ValueId>(&v);
  if (!typed) return false;
  value = *typed;
  return true;
}

// Reads the default of the path as given, without the step to the first list entry that GetValue
// takes.
ValueId OptionFeatureRef::GetDefaultValue() const {
  FeatureValue v;
  if (!model_ || !model_->ReadDefault(path_, v)) return ValueId(ValueId::kNotSet);
  const ValueId* typed = std::get_if<ValueId>(&v);
  return typed ? *typed : ValueId(ValueId::kNotSet);
}

bool OptionFeatureRef::SetValue(const ValueId& value, bool markSpecified, bool checkCapabilities) {
  return model_ && model_->Write(instance_, path_, FeatureValue(value), markSpecified, checkCapabilities);
}

bool OptionFeatureRef::SetValue(const CXString& valueName, bool markSpecified) {
  if (!model_ || valueName.IsEmpty()) return false;
  // The offered values first (they include user-named ones), then the catalogue's.
  std::vector<ValueId> offered;
  // Offered values are compared by name in the model's order and the first match is written, so an
  // offered value wins over a catalogue value of the same name.
  model_->ReadOptionValues(path_, offered);
  for (const ValueId& v : offered)
    if (v.GetValueName() == valueName) return SetValue(v, markSpecified, false);
  // This constructor looks the name up under the innermost feature of the path and leaves the id
  // unset when the catalogue has no such value.
  const ValueId byName(path_.GetFeatureId(), valueName);
  if (!byName.IsSet()) return false;
  return SetValue(byName, markSpecified, false);
}

OptionCapability OptionFeatureRef::GetOptionCapabilities() const {
  std::vector<ValueId> values;
  // An unavailable feature, or a null model, leaves the list empty, so ValueIsSupported then
  // answers false for every value.
  if (model_ && model_->IsAvailable(path_)) model_->ReadOptionValues(path_, values);
  return OptionCapability(std::move(values));
}

// ---- ListOfFeaturesRef.

FeatureIdWithContext ListOfFeaturesRef::Inside(const FeatureIdWithContext& path) const {
  // Appends the relative path to this list's own path: 10[2] and 20[1]/30 give 10[2]/20[1]/30.
  // PushFeature throws when the joined path grows deeper than kMaxDepth, and it drops a leading
  // root feature that carries no item.
  FeatureIdWithContext full = path_;
  for (const auto& step : path) {
    full.PushFeature(step.feature);
    // SetListItem acts on the innermost step, so it has to follow the push of the feature it
    // belongs to.
    if (step.item != FeatureIdWithContext::kNoItem) full.SetListItem(step.item);
  }
  return full;
}

// The path is relative to this list, here and in the typed getters below. An empty path gives a
// reference to the list itself.
FeatureRef ListOfFeaturesRef::GetFeature(const FeatureIdWithContext& path) const {
  return FeatureRef(model_, instance_, Inside(path));
}
OptionFeatureRef ListOfFeaturesRef::GetOptionFeature(const FeatureIdWithContext& path) const {
  return OptionFeatureRef(model_, instance_, Inside(path));
}
IntegerFeatureRef ListOfFeaturesRef::GetIntegerFeature(const FeatureIdWithContext& path) const {
  return IntegerFeatureRef(model_, instance_, Inside(path));
}
BooleanFeatureRef ListOfFeaturesRef::GetBooleanFeature(const FeatureIdWithContext& path) const {
  return BooleanFeatureRef(model_, instance_, Inside(path));
}
StringFeatureRef ListOfFeaturesRef::GetStringFeature(const FeatureIdWithContext& path) const {
  return StringFeatureRef(model_, instance_, Inside(path));
}
BytesFeatureRef ListOfFeaturesRef::GetBytesFeature(const FeatureIdWithContext& path) const {
  return BytesFeatureRef(model_, instance_, Inside(path));
}
DimensionFeatureRef ListOfFeaturesRef::GetDimensionFeature(const FeatureIdWithContext& path) const {
  return DimensionFeatureRef(model_, instance_, Inside(path));
}
DateTimeFeatureRef ListOfFeaturesRef::GetDateTimeFeature(const FeatureIdWithContext& path) const {
  return DateTimeFeatureRef(model_, instance_, Inside(path));
}
ResolutionFeatureRef ListOfFeaturesRef::GetResolutionFeature(const FeatureIdWithContext& path) const {
  return ResolutionFeatureRef(model_, instance_, Inside(path));
}
ListOfFeaturesRef ListOfFeaturesRef::GetListOfFeatures(const FeatureIdWithContext& path) const {
  return ListOfFeaturesRef(model_, instance_, Inside(path));
}
ListOfValuesRef ListOfFeaturesRef::GetListOfValues(const FeatureIdWithContext& path) const {
  return ListOfValuesRef(model_, instance_, Inside(path));
}

// ---- ListOfValuesRef.

ListOfValuesRef::ContainedFeatureRefType ListOfValuesRef::GetContainedFeatureRefType() const {
  // Everything but a ListOfFeatures counts as a list of options, including the case without a
  // model. Callers that need a model must therefore check for it themselves.
  return model_ && model_->KindOf(path_) == FeatureKind::ListOfFeatures ? kContainsListsOfFeatures
                                                                        : kContainsOptionFeatures;
}

int32_t ListOfValuesRef::GetNumItems() const { return model_ ? model_->CountItems(instance_, path_) : 0; }

FeatureIdWithContext ListOfValuesRef::Item(int32_t index) const {
  FeatureIdWithContext item = path_;
  // SetListItem would throw on an empty path, so an empty path or a negative index leaves the path
  // without an item.
  if (!item.IsEmpty() && index >= 0) item.SetListItem(index);
  return item;
}

OptionFeatureRef ListOfValuesRef::GetOptionFeature(int32_t index) const {
  // A negative index or a list of the other kind gives an empty reference. The index is not
  // compared with GetNumItems, so the caller keeps it in range.
  if (index < 0 || GetContainedFeatureRefType() != kContainsOptionFeatures) return OptionFeatureRef();
  return OptionFeatureRef(model_, instance_, Item(index));
}

ListOfFeaturesRef ListOfValuesRef::GetListOfFeatures(int32_t index) const {
  if (index < 0 || GetContainedFeatureRefType() != kContainsListsOfFeatures) return ListOfFeaturesRef();
  return ListOfFeaturesRef(model_, instance_, Item(index));
}

OptionFeatureRef ListOfValuesRef::CreateOptionFeature() {
  // The null check has to come first, because GetContainedFeatureRefType reports options even
  // without a model and AppendItem would then be called through null.
  if (!model_ || GetContainedFeatureRefType() != kContainsOptionFeatures) return OptionFeatureRef();
  const int32_t index = model_->AppendItem(instance_, path_);
  return index < 0 ? OptionFeatureRef() : OptionFeatureRef(model_, instance_, Item(index));
}

bool ListOfValuesRef::RemoveAllItems() { return model_ && model_->RemoveAllItems(instance_, path_); }

ListOfFeaturesRef ListOfValuesRef::CreateListOfFeatures() {
  if (!model_ || GetContainedFeatureRefType() != kContainsListsOfFeatures) return ListOfFeaturesRef();
  // The list grows before the reference exists, and the returned index addresses the new item. A
  // negative index means that nothing can be referred to.
  const int32_t index = model_->AppendItem(instance_, path_);
  return index < 0 ? ListOfFeaturesRef() : ListOfFeaturesRef(model_, instance_, Item(index));
}
