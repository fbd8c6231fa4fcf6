// Feature references: small handles (model, settings instance, path) through which the
// driver reads and writes one feature of one settings list.
//
// Rules shared by every reference:
// - A read answers a value and a found flag. Not found means the feature is not declared,
//   not available, or has no value and no default. Reads never throw, whatever the
//   assert mode (1 or 3; the modes are accepted for the callers' signature).
// - A write takes (value, mark specified, check capabilities). Mark specified true sets
//   the feature's specified state; false leaves it as it is. Check capabilities true
//   refuses a value the feature does not offer (option; "not set", 5001, is always
//   accepted) or outside its range (integer).
//   A write to a feature that is not declared or not available is ignored without error
//   and answers false.
// - A value the current settings do not hold falls back to the integrate-phase settings
//   (the defaults the data sources wrote), then to the catalogue's default.
// - A reference made with the default constructor refers to nothing: reads answer not
//   found, writes are ignored.
#pragma once

#include <memory>
#include <vector>

#include "v2core/identifiers.h"
#include "v2core/resolution.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "v2util/number.h"
#include "v2util/utctime.h"

class DataModel;

// What an option feature offers (a snapshot taken when it is asked for).
class OptionCapability {
 public:
  OptionCapability() = default;
  explicit OptionCapability(std::vector<ValueId> values) : values_(std::move(values)) {}
  bool ValueIsSupported(const ValueId& value) const;
  const std::vector<ValueId>& GetSupportedValues() const { return values_; }

 private:
  std::vector<ValueId> values_;
};

// Length and character rules of a text or bytes feature (a passcode). Without rules set
// by a data source: 0 to 255 characters, printable ASCII (space to '~').
class StringCapability {
 public:
  StringCapability(int32_t minCharacters, int32_t maxCharacters, const CXString& supported)
      : min_(minCharacters), max_(maxCharacters), supported_(supported) {}
  int32_t GetMinCharacters() const { return min_; }
  int32_t GetMaxCharacters() const { return max_; }
  const CXString& GetSupportedCharacters() const { return supported_; }

 private:
  int32_t min_;
  int32_t max_;
  CXString supported_;
};

// The capabilities of a path. Required means that the feature must always hold a value
// (a tray feature offers no "none"); true unless a data source said otherwise.
class CapabilitiesNode {
 public:
  CapabilitiesNode(bool available, bool required) : available_(available), required_(required) {}
  bool IsAvailable() const { return available_; }
  bool IsRequired() const { return required_; }

 private:
  bool available_;
  bool required_;
};

class FeatureRef {
 public:
  // How a read treats a feature that is not available; every mode answers not found.
  enum UnsupportedFeatureAssertEnum : int { kAssertUnsupported = 1, kReportUnsupported = 2, kQuietUnsupported = 3 };

  FeatureRef() = default;
  FeatureRef(DataModel* model, SettingsInstanceId instance, const FeatureIdWithContext& path);

  bool IsAvailable() const;
  // Whether a value was set for the feature (as opposed to its default showing through).
  bool IsSpecified() const;
  // Sets the specified state; with `includeContained` also that of every feature inside
  // a collection or list. Ignored (false) when the feature is not available.
  bool SetIsSpecified(bool specified, bool includeContained);

  FeatureId GetFeatureId() const { return path_.GetFeatureId(); }
  const FeatureIdWithContext& GetFeatureIdWithContext() const { return path_; }
  SettingsInstanceId GetSettingsInstanceId() const { return instance_; }

 protected:
  DataModel* model_ = nullptr;
  SettingsInstanceId instance_ = kSettingsInstanceCurrent;
  FeatureIdWithContext path_;
};

// A feature holding one value of type T; the kinds are the instantiations below.
template <class T>
class TypedFeatureRef : public FeatureRef {
 public:
  using FeatureRef::FeatureRef;
  // The value (current, else the default); false when there is none.
  bool GetValue(T& value, int assertMode = kQuietUnsupported) const;
  // The default: the integrate-phase value, else the catalogue's default.
  bool GetDefaultValue(T& value, int assertMode = kQuietUnsupported) const;
  bool SetValue(const T& value, bool markSpecified = true, bool checkCapabilities = false);
};

using IntegerFeatureRef = TypedFeatureRef<LONG>;
using BooleanFeatureRef = TypedFeatureRef<bool>;
using StringFeatureRef = TypedFeatureRef<CXString>;
using DimensionFeatureRef = TypedFeatureRef<Dimension>;
using DateTimeFeatureRef = TypedFeatureRef<UtcTime>;
using ResolutionFeatureRef = TypedFeatureRef<Resolution>;

class BytesFeatureRef : public TypedFeatureRef<ByteBuffer> {
 public:
  using TypedFeatureRef<ByteBuffer>::TypedFeatureRef;
  // The length and character rules of the feature (owned by the caller).
  std::unique_ptr<StringCapability> GetStringCapabilities() const;
};

class OptionFeatureRef : public FeatureRef {
 public:
  using FeatureRef::FeatureRef;
  // The value; 5001 when there is none. On a list-of-values feature: its first entry.
  ValueId GetValue() const;
  bool GetValue(ValueId& value, int assertMode = kQuietUnsupported) const;
  // The integrate-phase value, else the catalogue's default; 5001 when none.
  ValueId GetDefaultValue() const;
  bool SetValue(const ValueId& value, bool markSpecified = true, bool checkCapabilities = false);
  // Sets the value the feature offers under that name (catalogue or user-given); a name
  // that names no value leaves the feature unchanged and answers false.
  bool SetValue(const CXString& valueName, bool markSpecified = true);
  OptionCapability GetOptionCapabilities() const;
};

class ListOfValuesRef;

// A list of features: the whole settings list, a collection, or one item of a list of
// features. Paths given to it are relative to it.
class ListOfFeaturesRef : public FeatureRef {
 public:
  using FeatureRef::FeatureRef;

  FeatureRef GetFeature(const FeatureIdWithContext& path) const;
  OptionFeatureRef GetOptionFeature(const FeatureIdWithContext& path) const;
  IntegerFeatureRef GetIntegerFeature(const FeatureIdWithContext& path) const;
  BooleanFeatureRef GetBooleanFeature(const FeatureIdWithContext& path) const;
  StringFeatureRef GetStringFeature(const FeatureIdWithContext& path) const;
  BytesFeatureRef GetBytesFeature(const FeatureIdWithContext& path) const;
  DimensionFeatureRef GetDimensionFeature(const FeatureIdWithContext& path) const;
  DateTimeFeatureRef GetDateTimeFeature(const FeatureIdWithContext& path) const;
  ResolutionFeatureRef GetResolutionFeature(const FeatureIdWithContext& path) const;
  ListOfFeaturesRef GetListOfFeatures(const FeatureIdWithContext& path) const;
  ListOfValuesRef GetListOfValues(const FeatureIdWithContext& path) const;

 private:
  FeatureIdWithContext Inside(const FeatureIdWithContext& path) const;
};

// A list feature: items that are option values (list of values, e.g. 144) or lists of
// features (list of features, e.g. the tray list 192).
class ListOfValuesRef : public FeatureRef {
 public:
  enum ContainedFeatureRefType : int { kContainsOptionFeatures = 0, kContainsListsOfFeatures = 1 };

  using FeatureRef::FeatureRef;

  ContainedFeatureRefType GetContainedFeatureRefType() const;
  // The number of items; 0 when the feature is not available.
  int32_t GetNumItems() const;
  // Item `index` of a list of values / of a list of features.
  OptionFeatureRef GetOptionFeature(int32_t index) const;
  ListOfFeaturesRef GetListOfFeatures(int32_t index) const;
  // Appends an item and answers it; a reference to nothing when the feature is not
  // available or of the other kind.
  OptionFeatureRef CreateOptionFeature();
  ListOfFeaturesRef CreateListOfFeatures();
  // Empties the list (a recipient list rewritten from scratch): afterwards it holds no
  // item, whatever the integrate phase holds. False when the feature is not available.
  bool RemoveAllItems();

 private:
  FeatureIdWithContext Item(int32_t index) const;
};
