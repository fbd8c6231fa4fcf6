// FeatureCatalogue: the data model's table of features and values, read from text.
//
// The catalogue says, for every feature number the driver uses, what kind of feature
// it is, its stable name, the features it contains, the values it offers, its default
// and (for integers) its range; and it lists the numbers that are neither features nor
// values (settings instances, change ids, events, page-size types, ...). The engine of
// the data model builds its features from it; product files name features and values
// by the names given here. The text format is documented at the top of
// platform/v2core/data/features.txt, which is compiled into the library (Builtin()).
//
// Invariants of a loaded catalogue: feature ids and names are unique; every value id is
// owned by exactly one feature; a feature's values (owned and shared) have unique names
// within it; every contained feature exists; every default is valid for its feature.
// Pointers handed out stay valid as long as the catalogue object lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace v2core {

// The value id that means "not set"; also what an option without a default reads as.
inline constexpr int32_t kValueNotSet = 5001;
// Value ids from here up are values that a user named (custom page sizes, media names).
inline constexpr int32_t kFirstUserNamedValue = 11001;
// The root feature under which data sources declare their features.
inline constexpr int32_t kRootFeature = 2;

enum class FeatureKind : uint8_t {
  Option,          // one value id
  Integer,         // a 32-bit number, optionally ranged
  Boolean,         // true or false
  String,          // UTF-16 text
  Bytes,           // a byte buffer
  Dimension,       // a length with its unit
  DateTime,        // a UTC time
  Resolution,      // cross-feed x feed resolution
  ListOfValues,    // several option values (e.g. the finishing positions)
  ListOfFeatures,  // items, each a list of the contained features (e.g. the trays)
  Collection,      // one fixed list of the contained features
};

// The catalogue spelling of a kind ("option", "list-of-features", ...).
std::string_view KindName(FeatureKind kind);
// The kind whose catalogue spelling is `text`, or none.
std::optional<FeatureKind> KindFromName(std::string_view text);

struct ValueDef {
  int32_t id = 0;
  std::string name;     // the value's CPSS text; unique within each feature offering it
  int32_t feature = 0;  // the feature that owns the value
};

struct IntegerRange {
  int32_t min = 0;
  int32_t max = 0;
};

struct FeatureDef {
  int32_t id = 0;
  std::string name;
  FeatureKind kind = FeatureKind::Option;
  std::vector<int32_t> contained;  // members of a collection or of each list item
  std::vector<ValueDef> values;    // owned and shared values, in catalogue order
  // The default: a value id (option, list of values; kValueNotSet when none is given),
  // the number (integer) or 0/1 (boolean). Other kinds have none.
  std::optional<int32_t> defaultValue;
  std::optional<IntegerRange> range;  // integers only

  // True when the feature owns or shares the value.
  bool OffersValue(int32_t valueId) const;
};

// A number that is neither a feature nor a value of one (a settings instance, an event,
// a page-size type, ...). `members` lists the ids a group code stands for.
struct SpecialDef {
  std::string group;
  int32_t id = 0;
  std::string name;
  std::vector<int32_t> members;
};

// Raised by FeatureCatalogue::Load. line() is the 1-based line of the text at fault,
// 0 for a fault of the catalogue as a whole (such as a contained feature that is never
// defined, reported at the line that names it when it is known).
class CatalogueError : public std::runtime_error {
 public:
  CatalogueError(size_t line, const std::string& message);
  size_t line() const { return line_; }

 private:
  size_t line_;
};

class FeatureCatalogue {
 public:
  FeatureCatalogue() = default;

  // Parses and checks a catalogue text; throws CatalogueError naming the first bad line.
  static FeatureCatalogue Load(std::string_view text);
  // The catalogue compiled into the library, parsed once on first use (thread-safe).
  static const FeatureCatalogue& Builtin();
  // The text of the compiled-in catalogue.
  static std::string_view BuiltinText();

  // Every feature, in ascending id order.
  const std::vector<FeatureDef>& Features() const { return features_; }
  const std::vector<SpecialDef>& Specials() const { return specials_; }

  // The feature with that id or name, or null.
  const FeatureDef* FindFeature(int32_t id) const;
  const FeatureDef* FindFeature(std::string_view name) const;
  // The value with that id as its owning feature defines it, or null.
  const ValueDef* FindValue(int32_t valueId) const;
  // The value that `featureId` offers (owned or shared) under that name, or null.
  const ValueDef* FindValue(int32_t featureId, std::string_view name) const;
  // The feature that owns the value, or 0 when no feature does.
  int32_t OwnerOf(int32_t valueId) const;
  // The features that contain `featureId` (empty for a top-level feature).
  std::vector<int32_t> ParentsOf(int32_t featureId) const;
  // The special number with that id, or null.
  const SpecialDef* FindSpecial(int32_t id) const;
  // The special numbers of one group ("settings", "event", ...), in catalogue order.
  std::vector<const SpecialDef*> SpecialsOf(std::string_view group) const;

  size_t ValueCount() const { return valueIndex_.size(); }

 private:
  struct ValueSlot {
    size_t feature;  // index into features_
    size_t value;    // index into that feature's values
  };

  std::vector<FeatureDef> features_;
  std::vector<SpecialDef> specials_;
  std::unordered_map<int32_t, size_t> featureById_;
  std::map<std::string, size_t, std::less<>> featureByName_;
  std::unordered_map<int32_t, ValueSlot> valueIndex_;  // owned values only
  // Per feature (same index as features_): value name -> index into its values.
  std::vector<std::map<std::string, size_t, std::less<>>> valueByName_;
  std::unordered_map<int32_t, std::vector<int32_t>> parents_;
  std::unordered_map<int32_t, size_t> specialById_;

  friend class CatalogueBuilder;
};

}  // namespace v2core
