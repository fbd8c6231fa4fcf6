/*
 * Keeps one tree of feature definitions and two trees of values, one for the current settings and
 * one for the integrate phase, and turns changes to them into observer notifications. Paths are
 * first put into one canonical form; a walk down the definition tree then decides whether the
 * feature exists and is available before a value node is read or made. A read of the current
 * settings falls back to the integrate phase and from there to the catalogue default. Changes are
 * queued in pending_ and delivered at once, or when the outermost bracket ends. State is updated
 * before a change is queued, because observers may read it during that call.
 */
#include "datamodel.h"

#include <algorithm>

using v2core::FeatureDef;
using v2core::FeatureKind;

namespace {

// Deepest catalogue nesting a declaration follows (the paths' own limit).
constexpr int kMaxDeclareDepth = static_cast<int>(FeatureIdWithContext::kMaxDepth);

// Default string rules: 0 to 255 printable ASCII characters.
constexpr int32_t kDefaultMinCharacters = 0;
constexpr int32_t kDefaultMaxCharacters = 255;
// The 95 characters from space (0x20) to tilde (0x7E), built on the first call and kept for the
// life of the program, so the returned reference stays valid.
const CXString& DefaultCharacters() {
  static const CXString chars = [] {
    std::u16string s;
    for (char16_t c = u' '; c <= u'~'; ++c) s += c;
    return CXString(s);
  }();
  return chars;
}

// Both kinds of list keep their entries in ValueNode::items, so item indexes in a path are
// accepted for these two kinds only.
bool IsList(FeatureKind kind) { return kind == FeatureKind::ListOfFeatures || kind == FeatureKind::ListOfValues; }

// The kind of value each alternative of FeatureValue is (monostate: none).
constexpr FeatureKind kKindOfAlternative[] = {FeatureKind::Collection, FeatureKind::Option,   FeatureKind::Integer,
                                              FeatureKind::Boolean,    FeatureKind::String,   FeatureKind::Bytes,
                                              FeatureKind::Dimension,  FeatureKind::DateTime, FeatureKind::Resolution};
// The table is indexed by the variant's index, so its order must follow the alternatives of
// FeatureValue. This check catches a missing entry but not two entries in the wrong order.
static_assert(std::size(kKindOfAlternative) == std::variant_size_v<FeatureValue>);

// True when a value of that alternative can be stored at a feature of `kind`; `isItem`
// when the path names an item of the feature (an entry of a list of values).
bool Accepts(FeatureKind kind, bool isItem, const FeatureValue& value) {
  // An empty value must be turned away before the table is used: its entry there is Collection,
  // which would otherwise match a collection feature.
  if (value.index() == 0) return false;
  const FeatureKind valueKind = kKindOfAlternative[value.index()];
  // A list of values stores nothing on itself. Only its items take a value, and only an option
  // value, so a write to the whole list is refused.
  if (kind == FeatureKind::ListOfValues) return isItem && valueKind == FeatureKind::Option;
  return !isItem && kind == valueKind;
}

// The empty check comes first because depth minus one would wrap around on an empty path.
bool LastStepIsItem(const FeatureIdWithContext& path) {
  return !path.IsEmpty() && path.GetStep(path.GetDepth() - 1).item != FeatureIdWithContext::kNoItem;
}

// The path of the list that the last step is an item of.
FeatureIdWithContext WithoutLastItem(const FeatureIdWithContext& path) {
  // Only the item of the last step is cleared; items named on earlier steps stay, so the result is
  // still the list inside that particular outer item.
  FeatureIdWithContext list = path;
  list.SetListItem(FeatureIdWithContext::kNoItem);
  return list;
}

// The path with no list item named: a registration through a list covers every item
// (the bin capabilities watch 855 of every tray through "192 item 0, 855").
FeatureIdWithContext WithoutItems(const FeatureIdWithContext& path) {
  FeatureIdWithContext out;
  for (const auto& step : path) out.PushFeature(step.feature);
  return out;
}

}  // namespace

// What a feature offers in the context of the feature that holds it. Shared by every
// declared path whose last two steps are the same (168 in 210 offers the same sizes
// under 477, 478 and each tray item), so a source that sets the values at one such path
// sets them for all.
struct DataModel::Capabilities {
  // A feature counts as required until a source says otherwise; IsRequired gives the same answer
  // for a path that is not declared.
  bool required = true;
  std::vector<ValueId> offered;
  std::optional<std::pair<LONG, LONG>> range;
  std::optional<std::pair<Dimension, Dimension>> dimensionRange;
  std::vector<Resolution> resolutions;
  std::optional<std::pair<std::pair<int32_t, int32_t>, CXString>> stringRules;
};

// One node per feature path. List items get no nodes of their own: every item of a list is
// described by the list's node. Availability and the declared and persisted flags belong to this
// one path, while the capabilities may be shared with other paths.
struct DataModel::DefNode {
  int32_t id = 0;
  const FeatureDef* def = nullptr;  // null for the root only
  bool available = true;
  bool declared = false;  // declared by a source (not only as a step of a path)
  bool persisted = false;
  std::shared_ptr<Capabilities> caps = std::make_shared<Capabilities>();
  std::map<int32_t, std::unique_ptr<DefNode>> children;

  FeatureKind Kind() const { return def ? def->kind : FeatureKind::Collection; }
};

// One setting in a value tree. A node can exist without a value, made merely as a step towards a
// deeper one or to carry the specified flag, so readers must test hasValue and not just the
// pointer. Members of a collection are in children, entries of a list in items.
struct DataModel::ValueNode {
  bool hasValue = false;
  bool specified = false;
  FeatureValue value;
  std::map<int32_t, std::unique_ptr<ValueNode>> children;
  bool listMade = false;  // items holds the list (else the integrate phase's shows through)
  // An item added to the current list (not one standing for the integrate phase's item at
  // its index): its unset fields read not found instead of the integrate phase's.
  bool freshItem = false;
  std::vector<std::unique_ptr<ValueNode>> items;
};

DataModel::DataModel(const v2core::FeatureCatalogue& catalogue)
    : catalogue_(catalogue),
      defRoot_(std::make_unique<DefNode>()),
      current_(std::make_unique<ValueNode>()),
      integrate_(std::make_unique<ValueNode>()) {
  defRoot_->id = v2core::kRootFeature;
}

// Defined here because the node types are complete only in this file, and the unique_ptr members
// need the full types to delete them.
DataModel::~DataModel() = default;

// Gives paths that mean the same setting one spelling, so they can be compared and looked up. A
// list of features passed through without an item gets item 0: 192 -> 855 becomes 192[0] -> 855.
// Applying it to a canonical path changes nothing.
FeatureIdWithContext DataModel::Canonical(const FeatureIdWithContext& path) const {
  FeatureIdWithContext out;
  const size_t depth = path.GetDepth();
  for (size_t i = 0; i < depth; ++i) {
    FeatureIdWithContext::Step step = path.GetStep(i);
    // The last step is left alone, since a list named there without an item means the whole list,
    // as CountItems and AppendItem need it.
    if (i + 1 < depth && step.item == FeatureIdWithContext::kNoItem) {
      const FeatureDef* def = catalogue_.FindFeature(step.feature);
      if (def && def->kind == FeatureKind::ListOfFeatures) step.item = 0;
    }
    out.PushFeature(step.feature);
    if (step.item != FeatureIdWithContext::kNoItem) out.SetListItem(step.item);
  }
  return out;
}

// The answer comes from the catalogue and the last feature alone, so it is also given for features
// that no source has declared. An empty path stands for the root, which is a collection.
std::optional<FeatureKind> DataModel::KindOf(const FeatureIdWithContext& path) const {
  if (path.IsEmpty()) return FeatureKind::Collection;
  const FeatureDef* def = catalogue_.FindFeature(path.GetFeatureId().GetId());
  if (!def) return std::nullopt;
  return def->kind;
}

// ---- Definitions.

DataModel::DefNode* DataModel::FindDef(const FeatureIdWithContext& canonical) const {
  // Availability is ignored here, so capabilities can be set and read while a feature is switched
  // off. Null means that a step is not declared, or that an item is named on a feature that is no
  // list.
  DefNode* node = defRoot_.get();
  for (const auto& step : canonical) {
    // A path of just the root feature's number is another way to name the root, like the empty
    // path.
    if (canonical.GetDepth() == 1 && step.feature == v2core::kRootFeature) return node;
    auto it = node->children.find(step.feature);
    if (it == node->children.end()) return nullptr;
    node = it->second.get();
    if (step.item != FeatureIdWithContext::kNoItem && !IsList(node->Kind())) return nullptr;
  }
  return node;
}

// The same walk as FindDef, but each step must be available. Switching off a container therefore
// hides everything inside it without touching the inner flags, which count again when it is
// switched back on.
DataModel::DefNode* DataModel::FindAvailable(const FeatureIdWithContext& canonical) const {
  DefNode* node = defRoot_.get();
  for (const auto& step : canonical) {
    if (canonical.GetDepth() == 1 && step.feature == v2core::kRootFeature) return node;
    auto it = node->children.find(step.feature);
    if (it == node->children.end() || !it->second->available) return nullptr;
    node = it->second.get();
    // Negative items must be stopped here: FindValue and MakeValue check an index only against the
    // upper end before they use it.
    if (step.item != FeatureIdWithContext::kNoItem && (!IsList(node->Kind()) || step.item < 0)) return nullptr;
  }
  return node;
}

// Adds a feature below a parent together with the features the catalogue says it contains, down to
// the depth limit. That limit also ends the recursion when catalogue features contain each other.
// A child that is already there is returned unchanged with its flags.
DataModel::DefNode* DataModel::AddChild(DefNode& parent, const FeatureDef& def, int depth) {
  auto& slot = parent.children[def.id];
  if (slot) return slot.get();
  slot = std::make_unique<DefNode>();
  slot->id = def.id;
  // The node points at the catalogue's definition instead of copying it, so the definition must
  // outlive the node.
  slot->def = &def;
  // The key is the pair of parent and feature, not the whole path. The first node with the pair
  // starts the capabilities from the catalogue's range; a later one joins them as they are by
  // then, including what sources have set meanwhile.
  std::shared_ptr<Capabilities>& caps = sharedCaps_[{parent.id, def.id}];
  if (!caps) {
    caps = std::make_shared<Capabilities>();
    if (def.range) caps->range = std::make_pair(LONG(def.range->min), LONG(def.range->max));
  }
  slot->caps = caps;
  if (depth < kMaxDeclareDepth) {
    for (int32_t inner : def.contained)
      if (const FeatureDef* innerDef = catalogue_.FindFeature(inner)) AddChild(*slot, *innerDef, depth + 1);
  }
  return slot.get();
}

// Finds the node of a path and adds the steps that are not there yet. An unknown feature sets ok
// to false and gives null, but steps already added stay. ok is never set to true here, so one flag
// can gather the result of several calls, as Declare does.
DataModel::DefNode* DataModel::EnsureDeclared(const FeatureIdWithContext& canonical, bool& ok) {
  DefNode* node = defRoot_.get();
  int depth = 0;
  FeatureIdWithContext walked;
  for (const auto& step : canonical) {
    if (canonical.GetDepth() == 1 && step.feature == v2core::kRootFeature) return node;
    walked.PushFeature(step.feature);
    if (step.item != FeatureIdWithContext::kNoItem) walked.SetListItem(step.item);
    auto it = node->children.find(step.feature);
    if (it != node->children.end()) {
      node = it->second.get();
    } else {
      const FeatureDef* def = catalogue_.FindFeature(step.feature);
      if (!def) {
        ok = false;
        return nullptr;
      }
      node = AddChild(*node, *def, depth);
      // Only the added step is reported, not the contained features that AddChild brought along.
      // Deliver passes an availability change of a container on to registrations inside it, so
      // their observers still hear of it.
      Changed(kSettingsInstanceIntegrateCapabilities, WithoutLastItem(walked), kChangeAvailability);
    }
    ++depth;
  }
  return node;
}

// Declares features below a parent, adding the parent first when needed. An unknown feature is
// skipped and makes the answer false, while the others are still declared. The first declaration
// of a feature decides whether it is persisted.
bool DataModel::Declare(const FeatureIdWithContext& parent, const std::vector<FeatureId>& features, bool persisted) {
  bool ok = true;
  const FeatureIdWithContext parentPath = Canonical(parent);
  DefNode* node = EnsureDeclared(parentPath, ok);
  if (!node) return false;
  for (const FeatureId& feature : features) {
    FeatureIdWithContext path = parentPath;
    // The limit must be tested before the feature is pushed. All features go below the same
    // parent, so this fails on the first one or not at all.
    if (path.GetDepth() + 1 > FeatureIdWithContext::kMaxDepth) return false;
    path.PushFeature(feature);
    DefNode* child = EnsureDeclared(path, ok);
    // Declaring again, under either form, changes nothing.
    if (child && !child->declared) {
      child->declared = true;
      child->persisted = persisted;
    }
  }
  return ok;
}

// Reads the flag of exactly this node. A feature present only because its container was declared
// has never had the flag set and answers false.
bool DataModel::IsPersisted(const FeatureIdWithContext& path) const {
  const DefNode* node = FindDef(Canonical(path));
  return node && node->persisted;
}

bool DataModel::IsAvailable(const FeatureIdWithContext& path) const {
  return FindAvailable(Canonical(path)) != nullptr;
}

// A missing feature is declared first and starts out available, so asking for true on it has
// nothing left to change. The node serves all items of a list on the path, so availability cannot
// differ between items. The root cannot be switched.
void DataModel::SetAvailability(const FeatureIdWithContext& path, bool available) {
  const FeatureIdWithContext canonical = Canonical(path);
  bool ok = true;
  DefNode* node = EnsureDeclared(canonical, ok);
  if (!node || node == defRoot_.get() || node->available == available) return;
  node->available = available;
  Changed(kSettingsInstanceIntegrateCapabilities, canonical, kChangeAvailability);
}

// The flag sits in the shared capabilities and so applies to every path that shares them. No
// notification is sent, and an undeclared path is ignored.
void DataModel::SetRequired(const FeatureIdWithContext& path, bool required) {
  if (DefNode* node = FindDef(Canonical(path))) node->caps->required = required;
}

bool DataModel::IsRequired(const FeatureIdWithContext& path) const {
  const DefNode* node = FindDef(Canonical(path));
  return node ? node->caps->required : true;
}

// Sets what an option, or each item of a list of values, may be. Repeated values are dropped and
// the first position is kept: with 1, 2 offered, merging 2, 3 gives 1, 2, 3, while replacing gives
// 2, 3.
bool DataModel::SetOptionValues(const FeatureIdWithContext& path, const std::vector<ValueId>& values, bool merge) {
  const FeatureIdWithContext canonical = Canonical(path);
  DefNode* node = FindDef(canonical);
  if (!node || (node->Kind() != FeatureKind::Option && node->Kind() != FeatureKind::ListOfValues)) return false;
  std::vector<ValueId> next = merge ? node->caps->offered : std::vector<ValueId>();
  for (const ValueId& v : values)
    if (std::find(next.begin(), next.end(), v) == next.end()) next.push_back(v);
  // Order counts as well: going from 1, 2 to 2, 1 is a change and is reported.
  const bool changed = next.size() != node->caps->offered.size() ||
                       !std::equal(next.begin(), next.end(), node->caps->offered.begin(),
                                   [](const ValueId& a, const ValueId& b) { return a == b; });
  // The new list is stored before the report, so an observer that reads the values in its handler
  // sees the new ones.
  node->caps->offered = std::move(next);
  if (changed) CapabilitiesChanged(canonical);
  return true;
}

bool DataModel::ReadOptionValues(const FeatureIdWithContext& path, std::vector<ValueId>& values) const {
  const DefNode* node = FindDef(Canonical(path));
  if (!node || (node->Kind() != FeatureKind::Option && node->Kind() != FeatureKind::ListOfValues)) return false;
  values = node->caps->offered;
  return true;
}

// Both ends belong to the range, and equal ends allow a single value. A reversed range is refused
// and leaves the old one in place.
bool DataModel::SetIntegerRange(const FeatureIdWithContext& path, LONG minimum, LONG maximum) {
  const FeatureIdWithContext canonical = Canonical(path);
  DefNode* node = FindDef(canonical);
  if (!node || node->Kind() != FeatureKind::Integer || minimum > maximum) return false;
  const auto range = std::make_pair(minimum, maximum);
  // An unset range compares unequal to any pair, so the first range set is always reported, and
  // repeating the same one is silent.
  if (node->caps->range != range) {
    node->caps->range = range;
    CapabilitiesChanged(canonical);
  }
  return true;
}

bool DataModel::ReadIntegerRange(const FeatureIdWithContext& path, LONG& minimum, LONG& maximum) const {
  const DefNode* node = FindDef(Canonical(path));
  if (!node || !node->caps->range) return false;
  minimum = node->caps->range->first;
  maximum = node->caps->range->second;
  return true;
}

bool DataModel::SetDimensionRange(const FeatureIdWithContext& path, const Dimension& minimum,
                                  const Dimension& maximum) {
  const FeatureIdWithContext canonical = Canonical(path);
  DefNode* node = FindDef(canonical);
  if (!node || node->Kind() != FeatureKind::Dimension) return false;
  node->caps->dimensionRange = std::make_pair(minimum, maximum);
  // Every accepted call is reported, also one that repeats the range in force.
  CapabilitiesChanged(canonical);
  return true;
}

bool DataModel::GetDimensionRange(const FeatureIdWithContext& path, Dimension& minimum, Dimension& maximum) const {
  const DefNode* node = FindDef(Canonical(path));
  if (!node || !node->caps->dimensionRange) return false;
  minimum = node->caps->dimensionRange->first;
  maximum = node->caps->dimensionRange->second;
  return true;
}

bool DataModel::SetResolutionList(const FeatureIdWithContext& path, const std::vector<Resolution>& resolutions) {
  const FeatureIdWithContext canonical = Canonical(path);
  DefNode* node = FindDef(canonical);
  if (!node || node->Kind() != FeatureKind::Resolution) return false;
  // The lists are compared entry by entry in order, so the same resolutions in another order count
  // as a change.
  if (node->caps->resolutions != resolutions) {
    node->caps->resolutions = resolutions;
    CapabilitiesChanged(canonical);
  }
  return true;
}

// An empty list still answers true for a resolution feature, unlike the range readers, which
// answer false when nothing is set.
bool DataModel::GetResolutionList(const FeatureIdWithContext& path, std::vector<Resolution>& resolutions) const {
  const DefNode* node = FindDef(Canonical(path));
  if (!node || node->Kind() != FeatureKind::Resolution) return false;
  resolutions = node->caps->resolutions;
  return true;
}

// Rules can be given for text and for byte features. They are stored in the shared capabilities
// without a notification.
bool DataModel::SetStringRules(const FeatureIdWithContext& path, int32_t minimum, int32_t maximum,
                               const CXString& chars) {
  DefNode* node = FindDef(Canonical(path));
  if (!node || (node->Kind() != FeatureKind::String && node->Kind() != FeatureKind::Bytes)) return false;
  if (minimum < 0 || minimum > maximum) return false;
  node->caps->stringRules = std::make_pair(std::make_pair(minimum, maximum), chars);
  return true;
}

void DataModel::GetStringRules(const FeatureIdWithContext& path, int32_t& minimum, int32_t& maximum,
                               CXString& chars) const {
  // There is always an answer: a path that is not declared, or one without rules of its own, gets
  // the default rules.
  const DefNode* node = FindDef(Canonical(path));
  if (node && node->caps->stringRules) {
    minimum = node->caps->stringRules->first.first;
    maximum = node->caps->stringRules->first.second;
    chars = node->caps->stringRules->second;
    return;
  }
  minimum = kDefaultMinCharacters;
  maximum = kDefaultMaxCharacters;
  chars = DefaultCharacters();
}

// ---- Values.

DataModel::ValueNode& DataModel::Root(SettingsInstanceId instance) const {
  // There are only two value trees. Any instance other than the current one, the integrate
  // capabilities included, uses the integrate phase's tree.
  return instance == kSettingsInstanceCurrent ? *current_ : *integrate_;
}

// Finds a value node without creating anything. Null also covers a list that has no items of its
// own in this tree, which tells the callers to look further in the integrate phase. The flag
// becomes true when any item passed on the way is a fresh one, not just the last.
const DataModel::ValueNode* DataModel::FindValue(SettingsInstanceId instance, const FeatureIdWithContext& canonical,
                                                 bool* throughFreshItem) const {
  const ValueNode* node = &Root(instance);
  if (throughFreshItem) *throughFreshItem = false;
  for (const auto& step : canonical) {
    auto it = node->children.find(step.feature);
    if (it == node->children.end()) return nullptr;
    node = it->second.get();
    if (step.item != FeatureIdWithContext::kNoItem) {
      if (!node->listMade || step.item >= static_cast<int32_t>(node->items.size())) return nullptr;
      node = node->items[step.item].get();
      if (throughFreshItem && node->freshItem) *throughFreshItem = true;
    }
  }
  return node;
}

std::unique_ptr<DataModel::ValueNode> DataModel::FreshItem() {
  auto item = std::make_unique<ValueNode>();
  item->freshItem = true;
  return item;
}

// Gives a list its own items before it is changed. In the current settings it makes one empty node
// for each item of the integrate phase, and since those have no values, reads still fall through.
// With three items there, writing to item 1 leaves items 0 and 2 reading as before. Items the
// integrate phase gains later do not appear in a list already made.
void DataModel::Materialise(SettingsInstanceId instance, ValueNode& list, const FeatureIdWithContext& listPath) {
  if (list.listMade) return;
  list.listMade = true;
  if (instance != kSettingsInstanceCurrent) return;
  const ValueNode* phase = FindValue(kSettingsInstanceIntegratePhase, listPath);
  const size_t count = phase && phase->listMade ? phase->items.size() : 0;
  for (size_t i = 0; i < count; ++i) list.items.push_back(std::make_unique<ValueNode>());
}

// Finds or creates the node for a path. Callers check the path with FindAvailable first, since
// this function tests neither declaration nor availability. Null means that an item index lies
// beyond the end of its list.
DataModel::ValueNode* DataModel::MakeValue(SettingsInstanceId instance, const FeatureIdWithContext& canonical) {
  ValueNode* node = &Root(instance);
  FeatureIdWithContext walked;
  for (const auto& step : canonical) {
    auto& slot = node->children[step.feature];
    if (!slot) slot = std::make_unique<ValueNode>();
    node = slot.get();
    walked.PushFeature(step.feature);
    if (step.item != FeatureIdWithContext::kNoItem) {
      Materialise(instance, *node, walked);
      const auto count = static_cast<int32_t>(node->items.size());
      // Item 0 of an empty list is created on demand, because Canonical fills in item 0 where none
      // is named. Any other new item has to come from AppendItem.
      if (step.item == 0 && count == 0)
        node->items.push_back(FreshItem());
      else if (step.item >= count)
        return nullptr;
      node = node->items[step.item].get();
      walked.SetListItem(step.item);
    }
  }
  return node;
}

// Tries the stored value, then for the current settings the integrate phase's value, then the
// catalogue default. The output is left untouched when the answer is false. An unavailable feature
// is never read, even if a value is stored for it.
bool DataModel::Read(SettingsInstanceId instance, const FeatureIdWithContext& path, FeatureValue& value) const {
  const FeatureIdWithContext canonical = Canonical(path);
  if (!FindAvailable(canonical)) return false;
  bool throughFreshItem = false;
  if (const ValueNode* node = FindValue(instance, canonical, &throughFreshItem); node && node->hasValue) {
    value = node->value;
    return true;
  }
  // An item newly added to the current list must not borrow values from an integrate-phase item
  // that happens to have the same index.
  if (instance == kSettingsInstanceCurrent) return !throughFreshItem && ReadDefault(canonical, value);
  // The integrate phase's own default is the catalogue's.
  const FeatureDef* def = catalogue_.FindFeature(canonical.GetFeatureId().GetId());
  if (!def || !def->defaultValue || LastStepIsItem(canonical)) return false;
  switch (def->kind) {
    case FeatureKind::Option:
      // A catalogue default of "not set" means that there is no default, so the caller gets false
      // and not an unset value.
      if (*def->defaultValue == ValueId::kNotSet) return false;
      value = ValueId(*def->defaultValue);
      return true;
    case FeatureKind::Integer:
      value = LONG(*def->defaultValue);
      return true;
    case FeatureKind::Boolean:
      value = *def->defaultValue != 0;
      return true;
    default:
      return false;
  }
}

bool DataModel::ReadDefault(const FeatureIdWithContext& path, FeatureValue& value) const {
  return Read(kSettingsInstanceIntegratePhase, path, value);
}

// Stores a value after checking that the feature is available and takes this kind. The capability
// check is optional: with a range of 1 to 99, 100 is refused when it is on and stored when it is
// off. An option with an empty offered list then accepts only "not set".
bool DataModel::Write(SettingsInstanceId instance, const FeatureIdWithContext& path, const FeatureValue& value,
                      bool markSpecified, bool checkCapabilities) {
  const FeatureIdWithContext canonical = Canonical(path);
  const DefNode* def = FindAvailable(canonical);
  if (!def || def == defRoot_.get() || !Accepts(def->Kind(), LastStepIsItem(canonical), value)) return false;
  if (checkCapabilities) {
    // "Not set" is no value to offer: clearing an option is always accepted.
    if (const auto* v = std::get_if<ValueId>(&value);
        v && v->IsSet() && std::find(def->caps->offered.begin(), def->caps->offered.end(), *v) == def->caps->offered.end())
      return false;
    if (const auto* n = std::get_if<LONG>(&value);
        n && def->caps->range && (*n < def->caps->range->first || *n > def->caps->range->second))
      return false;
  }
  // Nodes are made only after all checks on the definition, so a write refused by them leaves the
  // value tree as it was.
  ValueNode* node = MakeValue(instance, canonical);
  if (!node) return false;
  // Worked out before the node is overwritten. The first stored value counts as a change even if
  // it equals the default read so far, and so does becoming specified with the same value. Writing
  // without markSpecified never clears the flag.
  const bool changed = !node->hasValue || !(node->value == value) || (markSpecified && !node->specified);
  node->hasValue = true;
  node->value = value;
  if (markSpecified) node->specified = true;
  if (changed) Changed(instance, canonical, kChangeValue);
  return true;
}

// There is no fallback here: a setting specified only in the integrate phase is not specified in
// the current settings.
bool DataModel::IsSpecified(SettingsInstanceId instance, const FeatureIdWithContext& path) const {
  const FeatureIdWithContext canonical = Canonical(path);
  if (!FindAvailable(canonical)) return false;
  const ValueNode* node = FindValue(instance, canonical);
  return node && node->specified;
}

// Sets or clears the specified flag on a node and, if asked, on everything available inside it.
// Values are not touched. Each flag that really flips is reported as a value change, so a bracket
// around the call gathers them into one bundle for an observer.
bool DataModel::SetSpecifiedTree(SettingsInstanceId instance, const FeatureIdWithContext& path, ValueNode& node,
                                 const DefNode& def, bool specified, bool includeContained) {
  if (node.specified != specified) {
    node.specified = specified;
    Changed(instance, path, kChangeValue);
  }
  if (!includeContained) return true;
  // Goes through the definitions and not the stored values, so features without a value get the
  // flag too, with a node made to hold it. An unavailable feature is passed over with all it
  // contains.
  auto walkChildren = [&](ValueNode& holder, const FeatureIdWithContext& holderPath) {
    for (const auto& [id, childDef] : def.children) {
      if (!childDef->available) continue;
      auto& slot = holder.children[id];
      if (!slot) slot = std::make_unique<ValueNode>();
      FeatureIdWithContext childPath = holderPath;
      childPath.PushFeature(id);
      SetSpecifiedTree(instance, childPath, *slot, *childDef, specified, true);
    }
  };
  if (def.Kind() == FeatureKind::Collection) {
    walkChildren(node, path);
  } else if (IsList(def.Kind()) && !LastStepIsItem(path)) {
    // The list needs its own items before they can be flagged, otherwise those still showing
    // through from the integrate phase would be missed.
    Materialise(instance, node, path);
    for (size_t i = 0; i < node.items.size(); ++i) {
      FeatureIdWithContext itemPath = path;
      itemPath.SetListItem(static_cast<int32_t>(i));
      if (def.Kind() == FeatureKind::ListOfFeatures) {
        if (node.items[i]->specified != specified) {
          node.items[i]->specified = specified;
          Changed(instance, itemPath, kChangeValue);
        }
        walkChildren(*node.items[i], itemPath);
      } else {
        // An entry of a list of values has nothing inside it, so only its own flag is set.
        SetSpecifiedTree(instance, itemPath, *node.items[i], def, specified, false);
      }
    }
  }
  return true;
}

bool DataModel::SetSpecified(SettingsInstanceId instance, const FeatureIdWithContext& path, bool specified,
                             bool includeContained) {
  const FeatureIdWithContext canonical = Canonical(path);
  const DefNode* def = FindAvailable(canonical);
  if (!def || def == defRoot_.get()) return false;
  ValueNode* node = MakeValue(instance, canonical);
  if (!node) return false;
  return SetSpecifiedTree(instance, canonical, *node, *def, specified, includeContained);
}

// A path that is no list, or that names a single item, counts as 0, just like an empty list.
int32_t DataModel::CountItems(SettingsInstanceId instance, const FeatureIdWithContext& path) const {
  const FeatureIdWithContext canonical = Canonical(path);
  const DefNode* def = FindAvailable(canonical);
  if (!def || !IsList(def->Kind()) || LastStepIsItem(canonical)) return 0;
  const ValueNode* node = FindValue(instance, canonical);
  // A list the current settings have made counts even when it is empty, so a cleared list stays at
  // 0 instead of showing the integrate phase's items again.
  if (node && node->listMade) return static_cast<int32_t>(node->items.size());
  return instance == kSettingsInstanceCurrent ? CountItems(kSettingsInstanceIntegratePhase, canonical) : 0;
}

// Adds an item without values at the end of the list and answers its index, or -1 when the path is
// no available list.
int32_t DataModel::AppendItem(SettingsInstanceId instance, const FeatureIdWithContext& path) {
  const FeatureIdWithContext canonical = Canonical(path);
  const DefNode* def = FindAvailable(canonical);
  if (!def || !IsList(def->Kind()) || LastStepIsItem(canonical)) return -1;
  ValueNode* node = MakeValue(instance, canonical);
  if (!node) return -1;
  // Items showing through must become the list's own before one is added. With two of them, the
  // new item gets index 2; without this step it would get index 0 and hide both.
  Materialise(instance, *node, canonical);
  node->items.push_back(FreshItem());
  Changed(instance, canonical, kChangeValue);
  return static_cast<int32_t>(node->items.size() - 1);
}

bool DataModel::RemoveAllItems(SettingsInstanceId instance, const FeatureIdWithContext& path) {
  const FeatureIdWithContext canonical = Canonical(path);
  const DefNode* def = FindAvailable(canonical);
  if (!def || !IsList(def->Kind()) || LastStepIsItem(canonical)) return false;
  ValueNode* node = MakeValue(instance, canonical);
  if (!node) return false;
  // Needed even though the items are about to go: without it, a list still showing the integrate
  // phase's items would look empty here and keep showing them. Afterwards the list is its own, and
  // stays so when empty.
  Materialise(instance, *node, canonical);
  if (node->items.empty()) return true;
  node->items.clear();
  Changed(instance, canonical, kChangeValue);
  return true;
}

// ---- Registrations and delivery.

void DataModel::Register(IObserver* observer, SettingsInstanceId instance, const FeatureIdWithContext& path,
                         ChangeId change, RegistrationKind kind) {
  // A null observer is ignored, and so is a repeat with the same five arguments, so registering
  // twice does not double the notifications. The path need not be declared yet.
  if (!observer) return;
  const FeatureIdWithContext canonical = Canonical(path);
  for (const auto& r : registrations_)
    if (r.observer == observer && r.instance == instance && r.path == canonical && r.change == change && r.kind == kind)
      return;
  // The token marks whose changes this registration must not hear: the origin in force while
  // registering, or the observer's own address when there is none. Deliver compares it with the
  // origin stored in each change.
  registrations_.push_back(
      {nextRegistration_++, observer, instance, canonical, change, kind, origin_ ? origin_ : observer});
}

void DataModel::Unregister(IObserver* observer, SettingsInstanceId instance, const FeatureIdWithContext& path,
                           ChangeId change, RegistrationKind kind) {
  // Canonical form is used on both sides, so a registration made as 192 -> 855 can be removed as
  // 192[0] -> 855.
  const FeatureIdWithContext canonical = Canonical(path);
  std::erase_if(registrations_, [&](const Registration& r) {
    return r.observer == observer && r.instance == instance && r.path == canonical && r.change == change &&
           r.kind == kind;
  });
}

void DataModel::RegisterEvent(IObserver* observer, EventId event, RegistrationKind kind) {
  if (!observer) return;
  for (const auto& r : events_)
    if (r.observer == observer && r.event == event && r.kind == kind) return;
  events_.push_back({observer, event, kind, origin_ ? origin_ : observer});
}

void DataModel::UnregisterEvent(IObserver* observer, EventId event, RegistrationKind kind) {
  std::erase_if(events_, [&](const EventRegistration& r) {
    return r.observer == observer && r.event == event && r.kind == kind;
  });
}

// Calls the observers directly, without the queue or the brackets, and without leaving out the one
// that caused the event. An observer registered under two kinds is called once for each.
void DataModel::RaiseEvent(EventId event) {
  // Handlers may register or unregister, which would upset a loop over events_ itself. With the
  // copy, an observer added during the event is not called for it, and the check below skips one
  // that was removed.
  const std::vector<EventRegistration> snapshot = events_;
  for (const auto& r : snapshot) {
    if (r.event != event) continue;
    const bool stillRegistered = std::any_of(events_.begin(), events_.end(), [&](const EventRegistration& e) {
      return e.observer == r.observer && e.event == r.event && e.kind == r.kind;
    });
    if (!stillRegistered) continue;
    EventNotification n(event, r.kind);
    OriginScope scope(*this, r.token);
    r.observer->OnNotification(n);
  }
}

// An end without a begin is ignored. With two brackets open, the first end only lowers the depth
// to 1, and the second delivers what has gathered.
void DataModel::EndBracket() {
  if (bracketDepth_ == 0) return;
  if (--bracketDepth_ == 0) Flush();
}

// Queues a change for the instances it concerns and delivers at once when no bracket is open. A
// change already waiting with the same instance, kind, origin and path is not queued again: two
// writes to one setting in a bracket give one entry, at the place of the first. Only the path is
// kept, so observers read the final value.
void DataModel::Changed(SettingsInstanceId instance, const FeatureIdWithContext& canonical, ChangeId change) {
  auto queue = [&](SettingsInstanceId inst) {
    for (const auto& p : pending_)
      if (p.instance == inst && p.change == change && p.origin == origin_ && p.path == canonical) return;
    pending_.push_back({inst, change, canonical, origin_});
  };
  // An integrate-phase value gives two entries, one for each integrate-phase instance, while
  // availability and capability changes give one.
  if (instance == kSettingsInstanceCurrent) {
    queue(kSettingsInstanceCurrent);
  } else if (change == kChangeAvailability) {
    queue(kSettingsInstanceIntegrateCapabilities);
  } else {
    // Integrate-phase values are reported in both integrate-phase instances;
    // capability changes only in 23004.
    if (instance == kSettingsInstanceIntegratePhase) queue(kSettingsInstanceIntegratePhase);
    queue(kSettingsInstanceIntegrateCapabilities);
  }
  if (bracketDepth_ == 0) Flush();
}

// Reports a capability change at every path that shares the changed set. If 168 in 210 is declared
// under both 477 and 478, setting its values at one of them reports both.
void DataModel::CapabilitiesChanged(const FeatureIdWithContext& canonical) {
  const DefNode* node = FindDef(canonical);
  if (!node) return;
  std::vector<FeatureIdWithContext> paths;
  CollectSharing(*defRoot_, FeatureIdWithContext(), node->caps.get(), paths);
  if (paths.empty()) paths.push_back(canonical);
  // The bracket holds delivery back until all sharing paths are queued, so an observer gets them
  // in one bundle.
  BeginBracket();
  for (const FeatureIdWithContext& path : paths) Changed(kSettingsInstanceIntegrateCapabilities, path, kChangeValue);
  EndBracket();
}

void DataModel::CollectSharing(const DefNode& node, const FeatureIdWithContext& path, const Capabilities* caps,
                               std::vector<FeatureIdWithContext>& out) const {
  // Stops before a step is pushed onto a path that is already at its full depth.
  if (path.GetDepth() >= FeatureIdWithContext::kMaxDepth) return;
  for (const auto& [id, child] : node.children) {
    FeatureIdWithContext childPath = path;
    childPath.PushFeature(id);
    // Sharing is told by the same object, not by equal contents. Canonical fills in item 0 for
    // lists on the way, so a path through a list appears once and not once per item.
    if (child->caps.get() == caps) out.push_back(Canonical(childPath));
    CollectSharing(*child, childPath, caps, out);
  }
}

void DataModel::Flush() {
  // A change made by an observer while it is notified waits until the running delivery
  // has reached every observer; the loop below then delivers it, in order.
  if (flushing_) return;
  // The guard clears the flag even when an observer throws; if it stayed set, later changes would
  // be queued and never delivered.
  flushing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{flushing_};
  while (!pending_.empty()) Deliver();
}

// Hands out one batch of changes. The swap leaves an empty queue, so changes made by observers
// during the calls form the next batch, which Flush picks up.
void DataModel::Deliver() {
  std::vector<Pending> changes;
  changes.swap(pending_);

  struct Delivery {
    IObserver* observer;
    const void* token;
    std::unique_ptr<NotificationBundle> bundle;
  };
  // One bundle per observer, set up in the order of first registration, which is also the order of
  // the calls. All bundles are filled before the first call, so handlers that change
  // registrations_ do not disturb the matching.
  std::vector<Delivery> deliveries;
  for (const auto& r : registrations_) {
    auto it =
        std::find_if(deliveries.begin(), deliveries.end(), [&](const Delivery& d) { return d.observer == r.observer; });
    if (it == deliveries.end()) {
      deliveries.push_back({r.observer, r.token, std::make_unique<NotificationBundle>()});
    }
  }
  // Changes form the outer loop, so each bundle keeps the order in which they were queued. An
  // observer with two matching registrations gets two notifications for one change.
  for (const auto& change : changes) {
    for (const auto& r : registrations_) {
      // A change made under the registration's own token is left out, so a source does not hear
      // its own writes.
      if (r.instance != change.instance || r.token == change.origin) continue;
      if (r.change != kChangeAny && r.change != change.change) continue;
      // A registration covers its path, in every item of the lists on it, and everything
      // inside it; an availability change of a container also concerns the features
      // inside it.
      const bool matches = change.path.IsWithin(WithoutItems(r.path)) ||
                           (change.change == kChangeAvailability && r.path.IsWithin(change.path));
      // For example, a registration for 926 hears of a change at 926 -> 263. In the other
      // direction, a registration for 926 -> 263 hears when 926 becomes unavailable, but not when
      // 926 has a value change.
      if (!matches) continue;
      // The search always succeeds, because the first loop made an entry for the observer of every
      // registration and none has changed since.
      auto it = std::find_if(deliveries.begin(), deliveries.end(),
                             [&](const Delivery& d) { return d.observer == r.observer; });
      it->bundle->Add(
          std::make_unique<FeatureChangeNotification>(change.instance, change.change, r.kind, r.path, change.path));
    }
  }
  for (auto& d : deliveries) {
    if (d.bundle->IsEmpty()) continue;
    // An observer unregistered by an earlier delivery gets nothing.
    const bool stillRegistered = std::any_of(registrations_.begin(), registrations_.end(),
                                             [&](const Registration& r) { return r.observer == d.observer; });
    if (!stillRegistered) continue;
    // The scope gets the same token that the filter above compares with a change's origin. The
    // bundle belongs to this function and is freed when it returns, so an observer must copy what
    // it wants to keep.
    OriginScope scope(*this, d.token);
    d.observer->OnNotification(*d.bundle);
  }
}
