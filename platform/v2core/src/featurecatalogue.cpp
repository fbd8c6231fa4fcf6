// FeatureCatalogue: parsing and checking of the catalogue text, and its lookups.
#include "v2core/featurecatalogue.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <utility>

namespace v2core {

namespace detail {
// Defined in the source that the build generates from data/features.txt.
std::string_view BuiltinCatalogueText();
}  // namespace detail

namespace {

// Serves both KindName and KindFromName, so one row covers both directions. The size is written
// out: a new kind needs a new row and a higher count, since a count above the number of rows would
// leave an entry with an empty name.
constexpr std::array<std::pair<FeatureKind, std::string_view>, 11> kKindNames{{
    {FeatureKind::Option, "option"},
    {FeatureKind::Integer, "integer"},
    {FeatureKind::Boolean, "boolean"},
    {FeatureKind::String, "string"},
    {FeatureKind::Bytes, "bytes"},
    {FeatureKind::Dimension, "dimension"},
    {FeatureKind::DateTime, "datetime"},
    {FeatureKind::Resolution, "resolution"},
    {FeatureKind::ListOfValues, "list-of-values"},
    {FeatureKind::ListOfFeatures, "list-of-features"},
    {FeatureKind::Collection, "collection"},
}};

// Id limits of the format: features 1..9999, values above 5001 (the "not set" id,
// which no feature owns) up to 99999.
constexpr int32_t kMaxFeatureId = 9999;
constexpr int32_t kMaxValueId = 99999;
// A name is a value's CPSS text, which travels in 64-unit fields with a terminator.
constexpr size_t kMaxNameLength = 63;

// These kinds accept 'value' and 'uses' lines, and their default starts as "not set" rather than
// empty.
bool HoldsValues(FeatureKind kind) {
  return kind == FeatureKind::Option || kind == FeatureKind::ListOfValues;
}

bool HoldsFeatures(FeatureKind kind) {
  return kind == FeatureKind::Collection || kind == FeatureKind::ListOfFeatures;
}

// The fields are views into the given line and stay valid only as long as the catalogue text. Runs
// of blanks and tabs count as one separator, so "  value\t6001  A" gives "value", "6001" and "A".
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    size_t end = pos;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    // Trailing blanks leave end equal to pos, which must not add an empty field; ParseLine reads
    // the first character of the first field without a test.
    if (end > pos) fields.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return fields;
}

// Pending references, checked once every feature and value is known.
struct PendingUse {
  size_t feature;  // index into the builder's features
  int32_t value;
  size_t line;
};

// Features are held by index, not by pointer, because the feature vector may reallocate while
// later lines are parsed.
struct PendingContains {
  size_t feature;
  int32_t child;
  size_t line;
};

// A default waits until the end because it may name a value that a later 'value' or 'uses' line
// gives to the feature.
struct PendingDefault {
  size_t feature;
  std::string text;
  size_t line;
};

}  // namespace

// A kind missing from the table gives an empty view.
std::string_view KindName(FeatureKind kind) {
  for (const auto& [k, name] : kKindNames) {
    if (k == kind) return name;
  }
  return {};
}

std::optional<FeatureKind> KindFromName(std::string_view text) {
  for (const auto& [k, name] : kKindNames) {
    if (name == text) return k;
  }
  return std::nullopt;
}

// Once the builder has resolved the 'uses' lines, this covers borrowed values as well as those the
// feature owns.
bool FeatureDef::OffersValue(int32_t valueId) const {
  return std::any_of(values.begin(), values.end(),
                     [valueId](const ValueDef& v) { return v.id == valueId; });
}

CatalogueError::CatalogueError(size_t line, const std::string& message)
    : std::runtime_error(line != 0 ? "feature catalogue line " + std::to_string(line) + ": " + message
                                   : "feature catalogue: " + message),
      line_(line) {}

// Reads the text line by line into a FeatureCatalogue, then resolves and checks the
// references between entries.
class CatalogueBuilder {
 public:
  // Good for one call per builder, because the result is moved out and the pending lists are not
  // cleared.
  FeatureCatalogue Build(std::string_view text) {
    size_t lineNo = 0;
    size_t pos = 0;
    // The condition admits pos equal to the size, so text ending in a newline yields one last
    // empty line, which ParseLine skips. The break below ends the loop; without it pos would step
    // past the end.
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      // Accepts text with CRLF line ends; otherwise the '\r' would become part of the last field.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++lineNo;
      ParseLine(line, lineNo);
      if (end == text.size()) break;
      pos = end + 1;
    }
    // Must follow the last line, since references may point forward in the text.
    Resolve();
    // The catalogue is a member, not a local variable, so without the move it would be copied.
    return std::move(cat_);
  }

 private:
  [[noreturn]] static void Fail(size_t line, const std::string& message) {
    throw CatalogueError(line, message);
  }

  // Both bounds are inclusive. The whole field must be used up, so "12x" fails, while a leading
  // minus is read and then left to the bounds. A number too large for 32 bits is reported as not
  // being a decimal number, because from_chars fails before the bounds are checked.
  static int32_t ParseId(std::string_view field, int32_t min, int32_t max, const char* what,
                         size_t line) {
    int32_t v = 0;
    const char* first = field.data();
    const char* last = field.data() + field.size();
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (field.empty() || ec != std::errc() || ptr != last || field[0] == '+') {
      Fail(line, std::string(what) + " '" + std::string(field) + "' is not a decimal number");
    }
    if (v < min || v > max) {
      Fail(line, std::string(what) + " " + std::to_string(v) + " is outside " +
                     std::to_string(min) + ".." + std::to_string(max));
    }
    return v;
  }

  static void CheckName(std::string_view name, size_t line) {
    if (name.empty() || name.size() > kMaxNameLength) {
      // The 63 is written out in the message, so it has to change together with kMaxNameLength.
      Fail(line, "name '" + std::string(name) + "' must have 1 to 63 characters");
    }
    for (char c : name) {
      // Allows printable ASCII except blank, '#' and '='. Bytes above 127 are refused whether char
      // is signed or not: they are either negative or greater than '~'.
      if (c <= ' ' || c > '~' || c == '#' || c == '=') {
        Fail(line, "name '" + std::string(name) + "' holds a character that names may not hold");
      }
    }
  }

  // The reference points into the feature vector, so it must not be kept past the next 'feature'
  // line, which may reallocate it.
  FeatureDef& Current(std::string_view keyword, size_t line) {
    if (!current_) Fail(line, "'" + std::string(keyword) + "' before any feature line");
    return cat_.features_[*current_];
  }

  void ParseLine(std::string_view line, size_t lineNo) {
    std::vector<std::string_view> f = SplitFields(line);
    // A '#' starts a comment only as the first character of the first field; later on a line it is
    // taken as part of a field.
    if (f.empty() || f[0][0] == '#') return;
    const std::string_view keyword = f[0];
    if (keyword == "feature") {
      ParseFeature(f, lineNo);
    } else if (keyword == "contains") {
      FeatureDef& feature = Current(keyword, lineNo);
      if (!HoldsFeatures(feature.kind)) {
        Fail(lineNo, "feature " + std::to_string(feature.id) + " is a " +
                         std::string(KindName(feature.kind)) + " and contains no features");
      }
      if (f.size() < 2) Fail(lineNo, "'contains' needs at least one feature id");
      for (size_t i = 1; i < f.size(); ++i) {
        int32_t child = ParseId(f[i], 1, kMaxFeatureId, "feature id", lineNo);
        pendingContains_.push_back({*current_, child, lineNo});
      }
    } else if (keyword == "value") {
      FeatureDef& feature = Current(keyword, lineNo);
      if (!HoldsValues(feature.kind)) {
        Fail(lineNo, "feature " + std::to_string(feature.id) + " is a " +
                         std::string(KindName(feature.kind)) + " and offers no values");
      }
      if (f.size() != 3) Fail(lineNo, "expected 'value <id> <name>'");
      int32_t id = ParseId(f[1], kValueNotSet + 1, kMaxValueId, "value id", lineNo);
      CheckName(f[2], lineNo);
      // A value has one owner. Another feature that offers the same value has to name it with
      // 'uses'.
      if (cat_.valueIndex_.count(id) != 0) {
        Fail(lineNo, "value " + std::to_string(id) + " is already owned by feature " +
                         std::to_string(cat_.features_[cat_.valueIndex_[id].feature].id));
      }
      // Has to come before the value is appended, because AddValueName records the current number
      // of values as the new value's position. The index entry on the next line relies on the same
      // order.
      AddValueName(*current_, std::string(f[2]), lineNo);
      cat_.valueIndex_[id] = {*current_, feature.values.size()};
      feature.values.push_back({id, std::string(f[2]), feature.id});
    } else if (keyword == "uses") {
      FeatureDef& feature = Current(keyword, lineNo);
      if (!HoldsValues(feature.kind)) {
        Fail(lineNo, "feature " + std::to_string(feature.id) + " is a " +
                         std::string(KindName(feature.kind)) + " and offers no values");
      }
      if (f.size() < 2) Fail(lineNo, "'uses' needs at least one value id");
      for (size_t i = 1; i < f.size(); ++i) {
        int32_t id = ParseId(f[i], kValueNotSet + 1, kMaxValueId, "value id", lineNo);
        // The value may be defined further down, so only its number is checked now.
        pendingUses_.push_back({*current_, id, lineNo});
      }
    } else if (keyword == "special") {
      ParseSpecial(f, lineNo);
    } else {
      // An unknown keyword stops the load, so a misspelt entry cannot be skipped unnoticed.
      Fail(lineNo, "unknown entry '" + std::string(keyword) + "'");
    }
  }

  void ParseFeature(const std::vector<std::string_view>& f, size_t lineNo) {
    if (f.size() < 4) Fail(lineNo, "expected 'feature <id> <name> <kind> [default=..] [range=..]'");
    FeatureDef def;
    def.id = ParseId(f[1], 1, kMaxFeatureId, "feature id", lineNo);
    CheckName(f[2], lineNo);
    def.name = std::string(f[2]);
    std::optional<FeatureKind> kind = KindFromName(f[3]);
    if (!kind) Fail(lineNo, "unknown kind '" + std::string(f[3]) + "'");
    def.kind = *kind;
    if (cat_.featureById_.count(def.id) != 0) {
      Fail(lineNo, "feature " + std::to_string(def.id) + " is defined twice");
    }
    if (cat_.featureByName_.count(def.name) != 0) {
      Fail(lineNo, "feature name '" + def.name + "' is used twice");
    }
    bool sawDefault = false;
    for (size_t i = 4; i < f.size(); ++i) {
      std::string_view opt = f[i];
      // Options may come in either order after the kind. "default=6001" leaves "6001" after the
      // eight characters of the prefix.
      if (opt.substr(0, 8) == "default=") {
        if (sawDefault) Fail(lineNo, "default given twice");
        sawDefault = true;
        if (def.kind != FeatureKind::Option && def.kind != FeatureKind::ListOfValues &&
            def.kind != FeatureKind::Integer && def.kind != FeatureKind::Boolean) {
          Fail(lineNo, "a " + std::string(KindName(def.kind)) + " feature takes no default");
        }
        // The feature is appended only at the end of this method, so the current size is the index
        // it will get.
        pendingDefaults_.push_back({cat_.features_.size(), std::string(opt.substr(8)), lineNo});
      } else if (opt.substr(0, 6) == "range=") {
        if (def.range) Fail(lineNo, "range given twice");
        if (def.kind != FeatureKind::Integer) Fail(lineNo, "only integer features take a range");
        std::string_view r = opt.substr(6);
        // For "range=-5..10" the dots are found at position 2, which leaves "-5" and "10". Equal
        // ends pass the check below and make a range of one number.
        size_t dots = r.find("..");
        if (dots == std::string_view::npos) Fail(lineNo, "expected 'range=<min>..<max>'");
        IntegerRange range;
        range.min = ParseId(r.substr(0, dots), INT32_MIN, INT32_MAX, "range minimum", lineNo);
        range.max = ParseId(r.substr(dots + 2), INT32_MIN, INT32_MAX, "range maximum", lineNo);
        if (range.min > range.max) Fail(lineNo, "range minimum above its maximum");
        def.range = range;
      } else {
        Fail(lineNo, "unknown field '" + std::string(opt) + "'");
      }
    }
    // Stays in place if the line has no default; otherwise ResolveDefault overwrites it. Integer
    // and boolean features are left without this start value.
    if (HoldsValues(def.kind)) def.defaultValue = kValueNotSet;
    // The size is recorded as the index before the append. An empty name map is appended as well,
    // so that valueByName_ and features_ keep matching positions.
    cat_.featureById_[def.id] = cat_.features_.size();
    cat_.featureByName_[def.name] = cat_.features_.size();
    current_ = cat_.features_.size();
    cat_.features_.push_back(std::move(def));
    cat_.valueByName_.emplace_back();
  }

  void ParseSpecial(const std::vector<std::string_view>& f, size_t lineNo) {
    if (f.size() < 4) Fail(lineNo, "expected 'special <group> <id> <name> [<id> ...]'");
    SpecialDef s;
    CheckName(f[1], lineNo);
    s.group = std::string(f[1]);
    s.id = ParseId(f[2], 1, INT32_MAX, "special id", lineNo);
    CheckName(f[3], lineNo);
    s.name = std::string(f[3]);
    for (size_t i = 4; i < f.size(); ++i) {
      // Member numbers are checked only for being positive; they are not looked up among the
      // features or values.
      s.members.push_back(ParseId(f[i], 1, INT32_MAX, "member id", lineNo));
    }
    if (cat_.specialById_.count(s.id) != 0) {
      Fail(lineNo, "special number " + std::to_string(s.id) + " is listed twice");
    }
    // Kept in step with specials_, so that Resolve can report the line of a clash found later.
    specialLines_.push_back(lineNo);
    cat_.specialById_[s.id] = cat_.specials_.size();
    cat_.specials_.push_back(std::move(s));
    current_.reset();  // value lines after a special line belong to no feature
  }

  void AddValueName(size_t featureIndex, const std::string& name, size_t lineNo) {
    auto& names = cat_.valueByName_[featureIndex];
    // Names must be unique within one feature, while two features may use the same name. The
    // emplace fails on a repeat, which covers owned and borrowed values alike.
    if (!names.emplace(name, cat_.features_[featureIndex].values.size()).second) {
      Fail(lineNo, "feature " + std::to_string(cat_.features_[featureIndex].id) +
                       " offers two values named '" + name + "'");
    }
  }

  // The order matters. Borrowed values are added first because a default may name one, and sorting
  // comes last because the pending entries hold feature positions in text order.
  void Resolve() {
    for (const PendingUse& use : pendingUses_) {
      auto it = cat_.valueIndex_.find(use.value);
      if (it == cat_.valueIndex_.end()) {
        Fail(use.line, "value " + std::to_string(use.value) + " is owned by no feature");
      }
      FeatureDef& feature = cat_.features_[use.feature];
      // Also catches a feature that lists its own value under 'uses'.
      if (feature.OffersValue(use.value)) {
        Fail(use.line, "feature " + std::to_string(feature.id) + " offers value " +
                           std::to_string(use.value) + " twice");
      }
      // The copy keeps the owner's id in its feature field, by which SortAndIndex tells borrowed
      // values from owned ones. Borrowed values are appended after the owned ones, so the stored
      // positions of owned values stay right.
      const ValueDef owned = cat_.features_[it->second.feature].values[it->second.value];
      AddValueName(use.feature, owned.name, use.line);
      feature.values.push_back(owned);
    }
    for (const PendingContains& c : pendingContains_) {
      const FeatureDef& parent = cat_.features_[c.feature];
      if (cat_.featureById_.count(c.child) == 0) {
        Fail(c.line, "feature " + std::to_string(parent.id) + " contains feature " +
                         std::to_string(c.child) + ", which is not defined");
      }
      // Covers direct containment only; code that climbs through parents sets its own depth limit,
      // as Reach does in deviceinterface.cpp.
      if (c.child == parent.id) Fail(c.line, "feature " + std::to_string(c.child) + " contains itself");
      FeatureDef& p = cat_.features_[c.feature];
      if (std::find(p.contained.begin(), p.contained.end(), c.child) != p.contained.end()) {
        Fail(c.line, "feature " + std::to_string(p.id) + " contains feature " +
                         std::to_string(c.child) + " twice");
      }
      p.contained.push_back(c.child);
    }
    for (const PendingDefault& d : pendingDefaults_) ResolveDefault(d);
    for (size_t i = 0; i < cat_.specials_.size(); ++i) {
      const SpecialDef& s = cat_.specials_[i];
      // Special numbers and value ids share one number space, so no number may be both. The test
      // waits until here because either line may come first.
      if (cat_.valueIndex_.count(s.id) != 0) {
        Fail(specialLines_[i], "special number " + std::to_string(s.id) +
                                   " is also a value of feature " +
                                   std::to_string(cat_.features_[cat_.valueIndex_[s.id].feature].id));
      }
    }
    SortAndIndex();
  }

  void ResolveDefault(const PendingDefault& d) {
    FeatureDef& feature = cat_.features_[d.feature];
    switch (feature.kind) {
      case FeatureKind::Option:
      case FeatureKind::ListOfValues: {
        // The lower bound is the "not set" id itself, so a default may name it explicitly although
        // no feature offers it.
        int32_t v = ParseId(d.text, kValueNotSet, kMaxValueId, "default value id", d.line);
        if (v != kValueNotSet && !feature.OffersValue(v)) {
          Fail(d.line, "default " + std::to_string(v) + " is not a value of feature " +
                           std::to_string(feature.id));
        }
        feature.defaultValue = v;
        break;
      }
      case FeatureKind::Integer: {
        int32_t v = ParseId(d.text, INT32_MIN, INT32_MAX, "default", d.line);
        // A feature without a range takes any 32-bit default. With range 1..999, a default of 1000
        // fails and 999 is kept.
        if (feature.range && (v < feature.range->min || v > feature.range->max)) {
          Fail(d.line, "default " + std::to_string(v) + " is outside the range of feature " +
                           std::to_string(feature.id));
        }
        feature.defaultValue = v;
        break;
      }
      case FeatureKind::Boolean:
        if (d.text == "true") {
          // Booleans share the numeric default field, as 1 for true and 0 for false.
          feature.defaultValue = 1;
        } else if (d.text == "false") {
          feature.defaultValue = 0;
        } else {
          Fail(d.line, "a boolean default is true or false, not '" + d.text + "'");
        }
        break;
      default:
        // ParseFeature already refuses a default for these kinds, so this is reached only if the
        // two lists of kinds come to differ.
        Fail(d.line, "feature takes no default");
    }
  }

  // Orders the features by id and rebuilds every index for that order.
  void SortAndIndex() {
    std::vector<size_t> order(cat_.features_.size());
    // Sorting positions instead of the features lets both parallel vectors be rearranged alike.
    // Features 30, 10, 20 in the text give the order 1, 2, 0.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [this](size_t a, size_t b) {
      return cat_.features_[a].id < cat_.features_[b].id;
    });
    std::vector<FeatureDef> features;
    std::vector<std::map<std::string, size_t, std::less<>>> byName;
    features.reserve(order.size());
    byName.reserve(order.size());
    for (size_t i : order) {
      features.push_back(std::move(cat_.features_[i]));
      byName.push_back(std::move(cat_.valueByName_[i]));
    }
    cat_.features_ = std::move(features);
    cat_.valueByName_ = std::move(byName);
    // These indexes still describe text order and would point at the wrong features. The index of
    // specials is left alone because specials are not moved.
    cat_.featureById_.clear();
    cat_.featureByName_.clear();
    cat_.valueIndex_.clear();
    cat_.parents_.clear();
    for (size_t i = 0; i < cat_.features_.size(); ++i) {
      const FeatureDef& f = cat_.features_[i];
      cat_.featureById_[f.id] = i;
      cat_.featureByName_[f.name] = i;
      for (size_t v = 0; v < f.values.size(); ++v) {
        // Skips borrowed copies, so a value id leads to the entry of its owner.
        if (f.values[v].feature == f.id) cat_.valueIndex_[f.values[v].id] = {i, v};
      }
      // Features are visited by rising id, so each list of parents is in rising order too.
      for (int32_t child : f.contained) cat_.parents_[child].push_back(f.id);
    }
  }

  FeatureCatalogue cat_;
  // Index of the feature that 'value', 'uses' and 'contains' lines apply to; empty before the
  // first feature and after a 'special' line.
  std::optional<size_t> current_;
  std::vector<PendingUse> pendingUses_;
  std::vector<PendingContains> pendingContains_;
  std::vector<PendingDefault> pendingDefaults_;
  std::vector<size_t> specialLines_;
};

// Each call uses a fresh builder. The first error ends the load with a CatalogueError, so no
// partly built catalogue is returned.
FeatureCatalogue FeatureCatalogue::Load(std::string_view text) {
  return CatalogueBuilder().Build(text);
}

std::string_view FeatureCatalogue::BuiltinText() { return detail::BuiltinCatalogueText(); }

const FeatureCatalogue& FeatureCatalogue::Builtin() {
  // Parsed on the first call and then shared; the language makes this initialisation thread-safe.
  // If parsing throws, the next call tries again.
  static const FeatureCatalogue builtin = Load(BuiltinText());
  return builtin;
}

// The pointer leads into this catalogue and is valid only while the catalogue lives; null means
// the id is unknown.
const FeatureDef* FeatureCatalogue::FindFeature(int32_t id) const {
  auto it = featureById_.find(id);
  return it == featureById_.end() ? nullptr : &features_[it->second];
}

const FeatureDef* FeatureCatalogue::FindFeature(std::string_view name) const {
  auto it = featureByName_.find(name);
  return it == featureByName_.end() ? nullptr : &features_[it->second];
}

// Returns the owner's entry even if other features borrow the value.
const ValueDef* FeatureCatalogue::FindValue(int32_t valueId) const {
  auto it = valueIndex_.find(valueId);
  if (it == valueIndex_.end()) return nullptr;
  return &features_[it->second.feature].values[it->second.value];
}

// The feature id is needed because value names are unique only within one feature. Values the
// feature borrows are found too.
const ValueDef* FeatureCatalogue::FindValue(int32_t featureId, std::string_view name) const {
  auto f = featureById_.find(featureId);
  if (f == featureById_.end()) return nullptr;
  const auto& names = valueByName_[f->second];
  auto it = names.find(name);
  return it == names.end() ? nullptr : &features_[f->second].values[it->second];
}

int32_t FeatureCatalogue::OwnerOf(int32_t valueId) const {
  const ValueDef* v = FindValue(valueId);
  // Feature ids start at 1, so 0 cannot be mistaken for an owner.
  return v != nullptr ? v->feature : 0;
}

std::vector<int32_t> FeatureCatalogue::ParentsOf(int32_t featureId) const {
  auto it = parents_.find(featureId);
  // Returns a copy, empty for a feature that nothing contains. Parents of either containing kind
  // are included, so callers that want only collections must filter.
  return it == parents_.end() ? std::vector<int32_t>{} : it->second;
}

const SpecialDef* FeatureCatalogue::FindSpecial(int32_t id) const {
  auto it = specialById_.find(id);
  return it == specialById_.end() ? nullptr : &specials_[it->second];
}

// Keeps the order of the catalogue text and gives an empty list for an unknown group. The pointers
// lead into this catalogue.
std::vector<const SpecialDef*> FeatureCatalogue::SpecialsOf(std::string_view group) const {
  std::vector<const SpecialDef*> out;
  for (const SpecialDef& s : specials_) {
    if (s.group == group) out.push_back(&s);
  }
  return out;
}

}  // namespace v2core
