/*
 * Turns the device part of a product file into feature definitions and default settings. The
 * constructors run Describe, which checks each entry against the built-in feature catalogue, keeps
 * the usable ones in member lists and records the others as problem texts instead of throwing.
 * IntegrateSourceData later replays those lists into the model, declaring a feature before it sets
 * that feature's values, rules or defaults. The replay relies on the checks made by Describe and
 * does not repeat them.
 */
#include "v2core/deviceinterface.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "v2core/featurecatalogue.h"
#include "v2util/productdata.h"

using v2core::FeatureCatalogue;
using v2core::FeatureDef;
using v2core::FeatureKind;

namespace {

// The product file's type words and the catalogue kinds they may describe.
struct TypeRule {
  std::string_view type;
  FeatureKind kind;
};
// A word may appear more than once: "option" fits both Option and ListOfValues, and "list" fits
// both list kinds. A catalogue kind with no row here, such as Collection or Dimension, cannot be
// described by a device feature entry and ends up as a problem.
constexpr TypeRule kTypeRules[] = {
    {"bool", FeatureKind::Boolean},       {"option", FeatureKind::Option},
    {"option", FeatureKind::ListOfValues}, {"integer", FeatureKind::Integer},
    {"string", FeatureKind::String},      {"list", FeatureKind::ListOfFeatures},
    {"list", FeatureKind::ListOfValues},
};

// The word and the kind must match in the same row. The search goes on after a row whose word
// alone matches, because a later row may pair that word with the wanted kind.
bool TypeFits(std::string_view type, FeatureKind kind) {
  for (const auto& rule : kTypeRules)
    if (rule.type == type && rule.kind == kind) return true;
  return false;
}

// An id the catalogue does not know counts as no collection. Callers need this filter because
// ParentsOf also returns list-of-features parents.
bool IsCollection(const FeatureCatalogue& catalogue, int32_t id) {
  const FeatureDef* def = catalogue.FindFeature(id);
  return def && def->kind == FeatureKind::Collection;
}

// Every path that reaches `id` from a feature of no parent through collections,
// and the shorter paths starting at each collection on the way; `id` itself alone.
void Reach(const FeatureCatalogue& catalogue, int32_t id, size_t depth, std::vector<FeatureIdWithContext>& out) {
  out.push_back(FeatureIdWithContext(id));
  // The depth counts the levels the finished path will have, including those below this feature.
  // Stopping here keeps paths within kMaxDepth and also ends the recursion if collections contain
  // each other in a loop.
  if (depth >= FeatureIdWithContext::kMaxDepth) return;
  for (int32_t parent : catalogue.ParentsOf(id)) {
    if (!IsCollection(catalogue, parent)) continue;
    std::vector<FeatureIdWithContext> above;
    Reach(catalogue, parent, depth + 1, above);
    // PushFeature changes the path in place, so the loop variable is a copy.
    for (FeatureIdWithContext path : above) out.push_back(path.PushFeature(id));
  }
}

// Where a device feature is declared (see the header).
std::vector<FeatureIdWithContext> DeclarationPaths(const FeatureCatalogue& catalogue, int32_t id) {
  std::vector<FeatureIdWithContext> paths;
  for (int32_t parent : catalogue.ParentsOf(id)) {
    if (!IsCollection(catalogue, parent)) continue;
    std::vector<FeatureIdWithContext> above;
    // Starts at 2 because the finished path already holds the feature itself and this parent. With
    // C in collection B and B in collection A, Reach gives B and A/B, which become B/C and A/B/C
    // if the depth limit allows.
    Reach(catalogue, parent, 2, above);
    for (FeatureIdWithContext path : above) paths.push_back(path.PushFeature(id));
  }
  // Reached when no parent is a collection, including when the feature sits only in a
  // list-of-features; it is then declared alone.
  if (paths.empty()) paths.push_back(FeatureIdWithContext(id));
  return paths;
}

std::string Problem(uint32_t feature, const std::string& what) { return "F" + std::to_string(feature) + ": " + what; }

// A path of the product file is usable when each feature exists and contains the next,
// and the last is a string or bytes feature.
bool PathEndsIn(const FeatureCatalogue& catalogue, const std::vector<uint32_t>& ids,
                std::initializer_list<FeatureKind> kinds);

bool IsStringPath(const FeatureCatalogue& catalogue, const std::vector<uint32_t>& ids) {
  return PathEndsIn(catalogue, ids, {FeatureKind::String, FeatureKind::Bytes});
}

// A path whose features each contain the next, ending in a feature of one of `kinds`.
bool PathEndsIn(const FeatureCatalogue& catalogue, const std::vector<uint32_t>& ids,
                std::initializer_list<FeatureKind> kinds) {
  // Refusing an empty path here is what lets Describe call front() on an accepted path.
  if (ids.empty() || ids.size() > FeatureIdWithContext::kMaxDepth) return false;
  for (size_t i = 0; i < ids.size(); ++i) {
    const FeatureDef* def = catalogue.FindFeature(static_cast<int32_t>(ids[i]));
    if (!def) return false;
    // Only the last feature's kind is tested; those before it just have to exist and contain their
    // successor. For the path 10, 20, feature 10 must list 20 as contained, and the kind of 20
    // decides the result.
    if (i + 1 == ids.size()) return std::find(kinds.begin(), kinds.end(), def->kind) != kinds.end();
    bool contains = false;
    for (int32_t inner : def->contained) contains = contains || inner == static_cast<int32_t>(ids[i + 1]);
    if (!contains) return false;
  }
  return false;
}

}  // namespace

// Only the printer name, the handle and the product data are used. The product data is read during
// construction and its pointer is not kept.
DeviceInterface::DeviceInterface(const CXString& printerName, const CXString& /*dataFile*/, HANDLE printer,
                                 LONG /*a*/, LONG /*b*/, ProductData* productData, void* /*reserved*/,
                                 const CXString& /*c*/, const CXString& /*d*/, bool /*flag*/)
    : printerName_(printerName), printer_(printer) {
  Describe(productData);
}

DeviceInterface::DeviceInterface(ProductData* productData) { Describe(productData); }

void DeviceInterface::Describe(ProductData* productData) {
  // Without usable product data the lists stay empty, and IntegrateSourceData then declares
  // nothing.
  if (!productData || !productData->IsInitialized()) return;
  const FeatureCatalogue& catalogue = FeatureCatalogue::Builtin();

  for (const auto& entry : productData->GetDeviceFeatures()) {
    const FeatureDef* def = catalogue.FindFeature(static_cast<int32_t>(entry.feature));
    if (!def) {
      problems_.push_back(Problem(entry.feature, "not in the feature catalogue"));
      continue;
    }
    // A wrong type drops the whole entry, because the type word decides below how its default is
    // read.
    if (!TypeFits(entry.type, def->kind)) {
      problems_.push_back(Problem(entry.feature, "type " + entry.type + " is not the catalogue's kind " +
                                                     std::string(v2core::KindName(def->kind))));
      continue;
    }
    DeclaredFeature feature;
    feature.feature = def->id;
    feature.paths = DeclarationPaths(catalogue, def->id);
    for (uint32_t value : entry.offered) {
      // An unknown value is reported and left out, but the feature and its other values stay.
      if (def->OffersValue(static_cast<int32_t>(value)))
        feature.offered.push_back(ValueId(static_cast<int32_t>(value)));
      else
        problems_.push_back(Problem(entry.feature, "offers value " + std::to_string(value) + " it does not have"));
    }
    if (entry.type == "list") {
      // Declared with its members (the model adds them); the job adds the items.
    } else if (entry.type == "string") {
      feature.hasDefault = true;
      feature.defaultText = entry.defaultText;
    } else if (entry.type == "option") {
      const ValueId value(static_cast<int32_t>(entry.defaultNumber));
      // With no offered list the catalogue's values decide; otherwise the default must be in the
      // narrowed list. If 6001 and 6002 are offered, a default of 6003 is reported even if the
      // catalogue has it. The feature is still declared, only without a default.
      bool offered = feature.offered.empty() ? def->OffersValue(value.GetValueEnum()) : false;
      for (const ValueId& v : feature.offered) offered = offered || v == value;
      if (offered) {
        feature.hasDefault = true;
        feature.defaultNumber = value.GetValueEnum();
      } else {
        problems_.push_back(Problem(entry.feature, "default " + std::to_string(entry.defaultNumber) +
                                                       " is not offered"));
      }
    } else if (entry.type == "integer" && def->range &&
               (entry.defaultNumber < def->range->min || entry.defaultNumber > def->range->max)) {
      // Both range ends are allowed: for a range of 1..99, a default of 99 is kept and 100 is
      // reported. As with options, only the default is lost.
      problems_.push_back(Problem(entry.feature, "default " + std::to_string(entry.defaultNumber) +
                                                     " is outside the catalogue's range"));
    } else {
      // Left for booleans and for integers that are in range or have no catalogue range.
      feature.hasDefault = true;
      feature.defaultNumber = static_cast<LONG>(entry.defaultNumber);
    }
    features_.push_back(std::move(feature));
  }

  for (const auto& capability : productData->GetStringCapabilities()) {
    if (!IsStringPath(catalogue, capability.path)) {
      // The problem is filed under the last feature of the path, or under 0 if the path is empty.
      problems_.push_back(Problem(capability.path.empty() ? 0 : capability.path.back(),
                                  "string rule on a path the catalogue does not hold"));
      continue;
    }
    FeatureIdWithContext path(static_cast<int32_t>(capability.path.front()));
    for (size_t i = 1; i < capability.path.size(); ++i) path.PushFeature(static_cast<int32_t>(capability.path[i]));
    stringRules_.push_back({path, static_cast<int32_t>(capability.minCharacters),
                            static_cast<int32_t>(capability.maxCharacters), capability.supported});
  }

  for (const auto& range : productData->GetDeviceRanges()) {
    // The unit flag selects the kind the path must end in, so a millimetre range on an integer
    // feature is refused, as is a plain range on a dimension.
    const FeatureKind kind = range.millimetres ? FeatureKind::Dimension : FeatureKind::Integer;
    if (!PathEndsIn(catalogue, range.path, {kind})) {
      problems_.push_back(Problem(range.path.empty() ? 0 : range.path.back(),
                                  "range on a path the catalogue does not hold with that kind"));
      continue;
    }
    FeatureIdWithContext path(static_cast<int32_t>(range.path.front()));
    for (size_t i = 1; i < range.path.size(); ++i) path.PushFeature(static_cast<int32_t>(range.path[i]));
    rangeRules_.push_back({path, range.minimum, range.maximum, range.millimetres});
  }

  for (const auto& r : productData->GetResolutions())
    resolutions_.push_back(Resolution(static_cast<int32_t>(r.x), static_cast<int32_t>(r.y), kResolutionUnitsDpi));
  // The default is read only when there is a list, the same condition under which
  // IntegrateSourceData uses it.
  if (!resolutions_.empty()) {
    const auto d = productData->GetDefaultResolution();
    defaultResolution_ = Resolution(static_cast<int32_t>(d.x), static_cast<int32_t>(d.y), kResolutionUnitsDpi);
  }
}

void DeviceInterface::IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) {
  FeatureDefinitionInterface& definitions = integrator.GetFeatureDefinitionInterface();
  ListOfFeaturesRef defaults = integrator.GetIntegratePhaseSettings();
  const FeatureCatalogue& catalogue = FeatureCatalogue::Builtin();

  for (const auto& feature : features_) {
    // Not null: Describe stored only ids it had found in this same built-in catalogue, which does
    // not change afterwards.
    const FeatureDef* def = catalogue.FindFeature(feature.feature);
    for (const auto& path : feature.paths) {
      // A one-level path has no parent of its own, so the feature is declared under the root
      // feature.
      const FeatureIdWithContext parent =
          path.GetDepth() > 1 ? path.GetParent() : FeatureIdWithContext(v2core::kRootFeature);
      definitions.DeclareFeatures(parent, {FeatureId(feature.feature)}, true);
      // An empty list means the product file gave no usable narrowing, so no value set is passed
      // on for the feature.
      if (!feature.offered.empty()) definitions.SetOptionValues(path, feature.offered, false);
      if (!feature.hasDefault) continue;
      switch (def->kind) {
        case FeatureKind::Option:
        case FeatureKind::ListOfValues:
          defaults.GetOptionFeature(path).SetValue(ValueId(feature.defaultNumber), true, false);
          break;
        case FeatureKind::Integer:
          defaults.GetIntegerFeature(path).SetValue(feature.defaultNumber, true, false);
          break;
        // A boolean default arrives as a number; zero is false and anything else is true.
        case FeatureKind::Boolean:
          defaults.GetBooleanFeature(path).SetValue(feature.defaultNumber != 0, true, false);
          break;
        case FeatureKind::String:
          defaults.GetStringFeature(path).SetValue(feature.defaultText, true, false);
          break;
        default:
          break;
      }
    }
  }

  for (const StringRule& rule : stringRules_) {
    const FeatureIdWithContext parent =
        rule.path.GetDepth() > 1 ? rule.path.GetParent() : FeatureIdWithContext(v2core::kRootFeature);
    // The rule's path may not be among the device features above, so its last feature is declared
    // here before the capability is set on it.
    definitions.DeclareFeatures(parent, {FeatureId(rule.path.GetFeatureId())}, true);
    definitions.SetStringCapability(rule.path, rule.minCharacters, rule.maxCharacters, rule.supported);
  }

  for (const RangeRule& rule : rangeRules_) {
    const FeatureIdWithContext parent =
        rule.path.GetDepth() > 1 ? rule.path.GetParent() : FeatureIdWithContext(v2core::kRootFeature);
    definitions.DeclareFeatures(parent, {FeatureId(rule.path.GetFeatureId())}, true);
    // The flag was checked against the feature's kind in Describe, so each range goes to the
    // setter for its kind.
    if (rule.dimension)
      definitions.SetDimensionRange(rule.path, Dimension(rule.minimum, kDimensionUnitMillimetre),
                                    Dimension(rule.maximum, kDimensionUnitMillimetre));
    else
      definitions.SetIntegerRange(rule.path, static_cast<LONG>(rule.minimum), static_cast<LONG>(rule.maximum));
  }

  // The resolution feature does not come from the entries above, so its presence in the catalogue
  // is checked here before it is declared.
  if (!resolutions_.empty() && catalogue.FindFeature(kResolutionFeature)) {
    const FeatureIdWithContext path(kResolutionFeature);
    definitions.DeclareFeatures(FeatureIdWithContext(v2core::kRootFeature), {FeatureId(kResolutionFeature)}, true);
    definitions.SetResolutionList(path, resolutions_);
    defaults.GetResolutionFeature(path).SetValue(defaultResolution_, true, false);
  }
}
