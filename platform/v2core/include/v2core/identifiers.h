// Identifiers of the data model: values, features, feature paths and settings, and the
// fixed numbers (settings instances, change ids, events, registration kinds) that
// observers are registered and notified with.
//
// Names come from the feature catalogue compiled into the library
// (v2core/featurecatalogue.h); these types hold numbers only and never allocate,
// except a ValueId of a user-named value, which carries its own name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "v2util/cxstring.h"
#include "win/types.h"

// Settings instances: which list of settings a registration or notification is about.
using SettingsInstanceId = int32_t;
inline constexpr SettingsInstanceId kSettingsInstanceCurrent = 23002;  // the job's current settings
// The integrate phase: the defaults that data sources write while they integrate.
// 23003 reports changes of the default values; 23004 reports changes of the model's
// capabilities (offered values, ranges, resolutions, availability) and of the defaults.
inline constexpr SettingsInstanceId kSettingsInstanceIntegratePhase = 23003;
inline constexpr SettingsInstanceId kSettingsInstanceIntegrateCapabilities = 23004;

// Change ids of feature-change notifications.
using ChangeId = int32_t;
inline constexpr ChangeId kChangeValue = 22003;         // value or specified state changed
inline constexpr ChangeId kChangeAvailability = 22007;  // the feature became (un)available
// Registration without a change id: every change of the path is reported.
inline constexpr ChangeId kChangeAny = 0;

// Events (EventNotification).
using EventId = int32_t;
inline constexpr EventId kEvent21002 = 21002;
inline constexpr EventId kEvent21003 = 21003;
inline constexpr EventId kEvent21004 = 21004;
inline constexpr EventId kEventMediaReady = 21040;

// Registration kinds: who registered, carried back in every notification.
using RegistrationKind = int32_t;
inline constexpr RegistrationKind kRegistrationFinishing = 26007;
inline constexpr RegistrationKind kRegistrationPreferences = 26018;
inline constexpr RegistrationKind kRegistrationTray = 26019;
inline constexpr RegistrationKind kRegistrationCapabilities = 26021;
inline constexpr RegistrationKind kRegistrationEvents = 26023;

// A feature number.
class FeatureId {
 public:
  FeatureId() = default;
  FeatureId(int32_t id) : id_(id) {}  // NOLINT(runtime/explicit): features are passed as numbers

  int32_t GetId() const { return id_; }
  // The catalogue's name of the feature (the name product files key commands by); empty
  // for a number the catalogue does not know.
  CXString GetName() const;

  friend bool operator==(const FeatureId&, const FeatureId&) = default;
  friend bool operator==(const FeatureId& a, int32_t b) { return a.id_ == b; }
  friend auto operator<=>(const FeatureId&, const FeatureId&) = default;

 private:
  int32_t id_ = 0;
};

// A value of an option feature. Ids come from the catalogue; 5001 means "not set";
// ids from 11001 up are values a user named (a custom paper or media name) and carry
// that name with them. Equality compares the id only.
class ValueId {
 public:
  static constexpr int32_t kNotSet = 5001;
  static constexpr int32_t kFirstUserNamed = 11001;

  ValueId() = default;
  ValueId(int32_t value) : value_(value) {}  // NOLINT(runtime/explicit): values are passed as numbers
  // The value that `feature` offers under the CPSS text `cpssText` in the catalogue;
  // 5001 when it offers none by that text.
  ValueId(FeatureId feature, const CXString& cpssText);
  // A user-named value (id 11001 and up) with its name.
  static ValueId UserNamed(int32_t value, const CXString& name);

  int32_t GetValueEnum() const { return value_; }
  bool IsSet() const { return value_ != kNotSet; }
  bool IsUserNamed() const { return value_ >= kFirstUserNamed; }

  // The model's name of the value: the catalogue's name, or the name a user-named value
  // carries; empty for an id the catalogue does not know.
  CXString GetValueName() const;
  // The text to show for the value when the product strings have none: the value name,
  // or the decimal id when the value has no name.
  CXString GetDisplayString() const;
  // The CPSS text of the value (its name) cut to 63 characters, so that it fits the
  // 64-character fields of the stored records.
  CXString GetAsCpssString() const;
  // True when `feature` offers a value whose CPSS text is `cpssText` in the catalogue.
  static bool DoesValueIdExist(int32_t feature, const CXString& cpssText);

  friend bool operator==(const ValueId& a, const ValueId& b) { return a.value_ == b.value_; }
  friend bool operator==(const ValueId& a, int32_t b) { return a.value_ == b; }
  friend auto operator<=>(const ValueId& a, const ValueId& b) { return a.value_ <=> b.value_; }

 private:
  int32_t value_ = kNotSet;
  CXString userName_;
};

// A path to a feature: context features from the outside in, then the feature itself.
// A step may name an item of a list feature ("192, item 0, then 855"). The root feature
// 2 in front of a longer path is dropped, so (F) and (2, F) are the same path. Paths
// are at most kMaxDepth steps deep and are stored inline (no allocation).
class FeatureIdWithContext {
 public:
  static constexpr size_t kMaxDepth = 8;
  static constexpr int32_t kNoItem = -1;

  struct Step {
    int32_t feature = 0;
    int32_t item = kNoItem;  // index of a list feature's item, or kNoItem
    friend bool operator==(const Step&, const Step&) = default;
  };

  FeatureIdWithContext() = default;
  FeatureIdWithContext(FeatureId feature);                                             // NOLINT(runtime/explicit)
  FeatureIdWithContext(int32_t feature) : FeatureIdWithContext(FeatureId(feature)) {}  // NOLINT
  // A path of several features, outermost first: {2, 210, 168}.
  FeatureIdWithContext(std::initializer_list<int32_t> features);

  // Appends `feature` as the new innermost step. Throws ExceptionInvalidArgument beyond
  // kMaxDepth steps.
  FeatureIdWithContext& PushFeature(FeatureId feature);
  // Appends `feature` inside item `item` of the current innermost step, which must be a
  // list feature: PushFeature(855, 0) on (192) gives "192 item 0, 855".
  FeatureIdWithContext& PushFeature(FeatureId feature, int32_t itemOfInnermost);
  // Names item `item` of the innermost step (a list feature).
  FeatureIdWithContext& SetListItem(int32_t item);
  // The list-item index at step `level` (0 = outermost), or kNoItem.
  int32_t GetListItem(size_t level) const;

  FeatureId GetFeatureId() const;  // the innermost feature; 0 for an empty path
  size_t GetDepth() const { return depth_; }
  bool IsEmpty() const { return depth_ == 0; }
  const Step& GetStep(size_t level) const { return steps_[level]; }
  const Step* begin() const { return steps_.data(); }
  const Step* end() const { return steps_.data() + depth_; }
  // The path without its innermost step.
  FeatureIdWithContext GetParent() const;
  // True when this path is `other` or lies inside it. A step of `other` without an item
  // index covers every item of that list.
  bool IsWithin(const FeatureIdWithContext& other) const;

  // The text form used in dumps and traces: "202/203[0]/640".
  CXString ToString() const;

  friend bool operator==(const FeatureIdWithContext& a, const FeatureIdWithContext& b);

 private:
  void Normalise();

  std::array<Step, kMaxDepth> steps_{};
  size_t depth_ = 0;
};

// A setting: the feature whose value a notification is about.
class SettingId {
 public:
  SettingId() = default;
  explicit SettingId(FeatureId feature) : feature_(feature) {}
  FeatureId GetFeatureId() const { return feature_; }
  int32_t GetId() const { return feature_.GetId(); }
  friend bool operator==(const SettingId&, const SettingId&) = default;

 private:
  FeatureId feature_;
};

// A setting with the path that leads to it; its SettingId is the innermost feature.
class SettingIdWithContext {
 public:
  SettingIdWithContext() = default;
  explicit SettingIdWithContext(const FeatureIdWithContext& path) : path_(path) {}
  SettingId GetSettingId() const { return SettingId(path_.GetFeatureId()); }
  const FeatureIdWithContext& GetFeatureIdWithContext() const { return path_; }
  friend bool operator==(const SettingIdWithContext&, const SettingIdWithContext&) = default;

 private:
  FeatureIdWithContext path_;
};
