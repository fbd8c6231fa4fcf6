#include "v2core/identifiers.h"

#include <string>

#include "v2core/featurecatalogue.h"
#include "v2util/exceptions.h"
#include "v2util/productdata.h"

namespace {

const v2core::FeatureCatalogue& Catalogue() { return v2core::FeatureCatalogue::Builtin(); }

// The longest CPSS text that the stored records hold (64 characters with the NUL).
constexpr int kMaxCpssCharacters = 63;

// The catalogue's name behind a token of a product's command table ({F<n>} a feature,
// {V<n>} and {T<n>} a value); a number the catalogue does not know keeps its token form.
std::u16string CatalogueName(char kind, uint32_t id) {
  const CXString name =
      kind == 'F' ? FeatureId(static_cast<int32_t>(id)).GetName() : ValueId(static_cast<int32_t>(id)).GetValueName();
  if (!name.IsEmpty()) return std::u16string(name.view());
  std::u16string token(1, static_cast<char16_t>(kind));
  for (char c : std::to_string(id)) token += static_cast<char16_t>(c);
  return token;
}

// Product files name features and values as the core does, so the core installs its
// names when it is loaded, and takes them back when it is unloaded (a host that unloads
// the plug-in may unload the core with it), so that no one calls into code that is gone.
struct CatalogueNamesInstalled {
  CatalogueNamesInstalled() { ProductData::SetCatalogueNameResolver(&CatalogueName); }
  ~CatalogueNamesInstalled() {
    if (ProductData::GetCatalogueNameResolver() == &CatalogueName) ProductData::SetCatalogueNameResolver(nullptr);
  }
} g_catalogueNamesInstalled;

}  // namespace

// ---- FeatureId.

CXString FeatureId::GetName() const {
  const v2core::FeatureDef* def = Catalogue().FindFeature(id_);
  return def ? CXString::FromUtf8(def->name) : CXString();
}

// ---- ValueId.

ValueId::ValueId(FeatureId feature, const CXString& cpssText) {
  const v2core::ValueDef* def = Catalogue().FindValue(feature.GetId(), cpssText.GetAsUtf8());
  if (def) value_ = def->id;
}

ValueId ValueId::UserNamed(int32_t value, const CXString& name) {
  ValueId id(value);
  id.userName_ = name;
  return id;
}

CXString ValueId::GetValueName() const {
  if (IsUserNamed() && !userName_.IsEmpty()) return userName_;
  const v2core::ValueDef* def = Catalogue().FindValue(value_);
  return def ? CXString::FromUtf8(def->name) : CXString();
}

CXString ValueId::GetDisplayString() const {
  CXString name = GetValueName();
  if (name.IsEmpty()) name.Format(u"%d", value_);
  return name;
}

CXString ValueId::GetAsCpssString() const { return GetValueName().Left(kMaxCpssCharacters); }

bool ValueId::DoesValueIdExist(int32_t feature, const CXString& cpssText) {
  return Catalogue().FindValue(feature, cpssText.GetAsUtf8()) != nullptr;
}

// ---- FeatureIdWithContext.

FeatureIdWithContext::FeatureIdWithContext(FeatureId feature) {
  steps_[0].feature = feature.GetId();
  depth_ = 1;
}

FeatureIdWithContext::FeatureIdWithContext(std::initializer_list<int32_t> features) {
  for (int32_t f : features) PushFeature(f);
}

FeatureIdWithContext& FeatureIdWithContext::PushFeature(FeatureId feature) {
  if (depth_ == kMaxDepth)
    VELTO_THROW(ExceptionInvalidArgument, u"FeatureIdWithContext::PushFeature", u"a path holds at most %d features",
                static_cast<int>(kMaxDepth));
  steps_[depth_++] = Step{feature.GetId(), kNoItem};
  Normalise();
  return *this;
}

FeatureIdWithContext& FeatureIdWithContext::PushFeature(FeatureId feature, int32_t itemOfInnermost) {
  SetListItem(itemOfInnermost);
  return PushFeature(feature);
}

FeatureIdWithContext& FeatureIdWithContext::SetListItem(int32_t item) {
  if (depth_ == 0 || item < kNoItem)
    VELTO_THROW(ExceptionInvalidArgument, u"FeatureIdWithContext::SetListItem",
                u"list item %d of a path of %d features", item, static_cast<int>(depth_));
  steps_[depth_ - 1].item = item;
  return *this;
}

int32_t FeatureIdWithContext::GetListItem(size_t level) const { return level < depth_ ? steps_[level].item : kNoItem; }

FeatureId FeatureIdWithContext::GetFeatureId() const { return depth_ ? FeatureId(steps_[depth_ - 1].feature) : 0; }

FeatureIdWithContext FeatureIdWithContext::GetParent() const {
  FeatureIdWithContext parent = *this;
  if (parent.depth_) parent.steps_[--parent.depth_] = Step{};
  return parent;
}

bool FeatureIdWithContext::IsWithin(const FeatureIdWithContext& other) const {
  if (other.depth_ > depth_) return false;
  for (size_t i = 0; i < other.depth_; ++i) {
    const Step& mine = steps_[i];
    const Step& theirs = other.steps_[i];
    if (mine.feature != theirs.feature) return false;
    if (theirs.item != kNoItem && theirs.item != mine.item) return false;
  }
  return true;
}

CXString FeatureIdWithContext::ToString() const {
  CXString text;
  for (size_t i = 0; i < depth_; ++i) {
    if (i) text += u'/';
    text.AppendFormat(u"%d", steps_[i].feature);
    if (steps_[i].item != kNoItem) text.AppendFormat(u"[%d]", steps_[i].item);
  }
  return text;
}

bool operator==(const FeatureIdWithContext& a, const FeatureIdWithContext& b) {
  if (a.depth_ != b.depth_) return false;
  for (size_t i = 0; i < a.depth_; ++i)
    if (!(a.steps_[i] == b.steps_[i])) return false;
  return true;
}

void FeatureIdWithContext::Normalise() {
  // The root feature in front of a longer path adds nothing: (2, F) is (F).
  if (depth_ >= 2 && steps_[0].feature == v2core::kRootFeature && steps_[0].item == kNoItem) {
    for (size_t i = 1; i < depth_; ++i) steps_[i - 1] = steps_[i];
    steps_[--depth_] = Step{};
  }
}
