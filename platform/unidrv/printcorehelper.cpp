// The host's IPrintCoreHelper over the features of its printer description.
#include "printcorehelper.h"

#include <cstdint>
#include <cstring>

namespace unidrv {

namespace {

// Which descriptions have a feature.
constexpr uint8_t kPcl5 = 0x1;
// The four bits form two independent pairs, page language and colour, so that one byte can state
// both conditions of a feature.
constexpr uint8_t kPclXl = 0x2;
constexpr uint8_t kColour = 0x4;
constexpr uint8_t kMono = 0x8;
constexpr uint8_t kBothPdls = kPcl5 | kPclXl;
constexpr uint8_t kBothColours = kColour | kMono;

// The GPD features of the host's printer descriptions, as the plug-in's feature keywords
// name them. Each option list starts with the default and ends with null.
struct FeatureDef {
  const char* keyword;
  // Mask with bits from both pairs. A feature is listed only when its mask shares a bit with the
  // language and another with the colour setting, so a mask lacking either pair would never match.
  uint8_t where;
  const char* const* options;
};

constexpr const char* kTrueFalse[] = {"True", "False", nullptr};
// Same two options as kTrueFalse in the other order, because the first entry is what a feature
// starts with.
constexpr const char* kFalseTrue[] = {"False", "True", nullptr};
constexpr const char* kDuplex[] = {"NONE", "VERTICAL", "HORIZONTAL", nullptr};
constexpr const char* kPagePerSheet[] = {"1", "2", "4", "6", "9", "16", "Booklet", nullptr};
constexpr const char* kPageOrder[] = {"FrontToBack", "BackToFront", nullptr};
constexpr const char* kOrientation[] = {"PORTRAIT", "LANDSCAPE_CC90", nullptr};
constexpr const char* kResolution[] = {"Res600x600",   "Res200x200",   "Res300x300", "Res400x400",
                                       "Res1200x1200", "Res2400x2400", nullptr};
constexpr const char* kGraphicsMode[] = {"HPGL2MODE", "RASTERMODE", nullptr};
constexpr const char* kTrueTypeDownload[] = {"TTF_DOWNLOAD_AS_TRUETYPE", "TTF_DOWNLOAD_AS_BITMAP", "TTF_DOWNLOAD_NONE",
                                             nullptr};
constexpr const char* kEdgeToEdge[] = {"EDGE_TO_EDGE_OFF", "EDGE_TO_EDGE_ON", nullptr};
constexpr const char* kHalftone[] = {"VLT_NORMAL_HT", "VLT_HIGH_CONTRAST_HT", "VLT_HIGH_BRIGHT_HT", nullptr};
constexpr const char* kColourMode[] = {"24bpp", "Mono", "CustomMono", nullptr};

constexpr FeatureDef kFeatures[] = {
    {"%MetafileSpooling", kBothPdls | kBothColours, kTrueFalse},
    {"Duplex", kBothPdls | kBothColours, kDuplex},
    {"%PagePerSheet", kBothPdls | kBothColours, kPagePerSheet},
    {"%PageOrder", kBothPdls | kBothColours, kPageOrder},
    {"Orientation", kBothPdls | kBothColours, kOrientation},
    {"%TextAsGraphics", kBothPdls | kBothColours, kFalseTrue},
    {"Resolution", kBothPdls | kBothColours, kResolution},
    {"GraphicsMode", kPcl5 | kBothColours, kGraphicsMode},
    {"VltTrueTypeFontDlOption", kBothPdls | kBothColours, kTrueTypeDownload},
    {"VltEdgeToEdge", kBothPdls | kBothColours, kEdgeToEdge},
    {"VltHalftone", kBothPdls | kBothColours, kHalftone},
    {"ColorMode", kBothPdls | kColour, kColourMode},
};

// The index of `option` in the feature's list, or -1.
int IndexOfOption(const std::vector<const char*>& options, std::string_view option) {
  for (size_t i = 0; i < options.size(); ++i)
    if (option == options[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace

// Builds the feature list for one description from kFeatures, in table order, with each feature
// set to its first option.
PrintCoreHelper::PrintCoreHelper(CorePdl pdl, bool colour) {
  const uint8_t pdlBit = pdl == CorePdl::Pcl5 ? kPcl5 : kPclXl;
  const uint8_t colourBit = colour ? kColour : kMono;
  for (const FeatureDef& def : kFeatures) {
    // Both tests must pass. GraphicsMode has mask 0x1 | 0xC = 0xD, which shares nothing with
    // kPclXl (0x2), so it is left out there; ColorMode has 0x3 | 0x4 = 0x7, which shares nothing
    // with kMono (0x8).
    if ((def.where & pdlBit) == 0 || (def.where & colourBit) == 0) continue;
    Feature f{def.keyword, {}, 0};
    // Stops before the null, so the size of the copied list is the number of real options and a
    // valid index never reaches the end mark.
    for (const char* const* o = def.options; *o != nullptr; ++o) f.options.push_back(*o);
    features_.push_back(std::move(f));
  }
}

PrintCoreHelper::~PrintCoreHelper() = default;

HRESULT PrintCoreHelper::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_IPrintCoreHelper) return E_NOINTERFACE;
  *ppv = static_cast<IPrintCoreHelper*>(this);
  // The caller receives its own reference and must give it back with Release.
  AddRef();
  return S_OK;
}

ULONG PrintCoreHelper::AddRef() { return ++refs_; }

ULONG PrintCoreHelper::Release() {
  // The count is kept in a local because no member may be read once the object has deleted itself.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// The pointer refers to an element of features_, so it stays valid only while that vector is not
// resized; the constructor is the one place here that adds to it.
PrintCoreHelper::Feature* PrintCoreHelper::Find(std::string_view feature) {
  for (Feature& f : features_)
    if (feature == f.keyword) return &f;
  return nullptr;
}

const PrintCoreHelper::Feature* PrintCoreHelper::Find(std::string_view feature) const {
  for (const Feature& f : features_)
    if (feature == f.keyword) return &f;
  return nullptr;
}

// Answers from the helper's current settings only; a call that passes a DEVMODE or a size gets
// E_NOTIMPL. The returned text is one of the constant option strings, so the caller must not free
// it.
HRESULT PrintCoreHelper::GetOption(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureRequested,
                                   PCSTR* ppszOption) {
  if (ppszOption == nullptr) return E_POINTER;
  *ppszOption = nullptr;
  if (pDevmode != nullptr || cbSize != 0) return E_NOTIMPL;
  // Tested before Find, since a string_view cannot be made from a null pointer.
  if (pszFeatureRequested == nullptr) return E_INVALIDARG;
  const Feature* f = Find(pszFeatureRequested);
  if (f == nullptr) return E_INVALIDARG;
  *ppszOption = f->options[f->current];
  return S_OK;
}

// Works in three passes: record what was sent, check every pair, then apply. The written count
// stays 0 on each failure.
HRESULT PrintCoreHelper::SetOptions(DEVMODEW* pDevmode, DWORD cbSize, BOOL bResolveConflicts,
                                    const PRINT_FEATURE_OPTION* pFOPairs, DWORD cPairs, DWORD* pcPairsWritten,
                                    DWORD* pdwResult) {
  if (pcPairsWritten != nullptr) *pcPairsWritten = 0;
  if (pdwResult != nullptr) *pdwResult = 0;
  if (pFOPairs == nullptr && cPairs != 0) return E_POINTER;
  // Recorded ahead of the checks below, so refused calls leave their pairs in sent_ too. A null
  // name is stored as an empty string because std::string cannot be built from null.
  for (DWORD i = 0; i < cPairs; ++i)
    sent_.emplace_back(pFOPairs[i].pszFeature != nullptr ? pFOPairs[i].pszFeature : "",
                       pFOPairs[i].pszOption != nullptr ? pFOPairs[i].pszOption : "");
  if (pDevmode != nullptr || cbSize != 0) return E_NOTIMPL;
  // Check every pair first, so that a bad pair leaves the settings as they were.
  std::vector<std::pair<Feature*, size_t>> picks;
  for (DWORD i = 0; i < cPairs; ++i) {
    if (pFOPairs[i].pszFeature == nullptr || pFOPairs[i].pszOption == nullptr) return E_INVALIDARG;
    Feature* f = Find(pFOPairs[i].pszFeature);
    // An unknown feature and an unknown option both end up as -1 and are refused alike.
    const int index = f != nullptr ? IndexOfOption(f->options, pFOPairs[i].pszOption) : -1;
    if (index < 0) return E_INVALIDARG;
    picks.emplace_back(f, static_cast<size_t>(index));
  }
  // Nothing can fail from here on. If a feature appears twice, the later pair wins: Duplex
  // VERTICAL then HORIZONTAL leaves index 2, and both count as written.
  for (const auto& [f, index] : picks) f->current = index;
  if (pcPairsWritten != nullptr) *pcPairsWritten = cPairs;
  return S_OK;
}

// This and the following E_NOTIMPL methods leave their output parameters untouched.
HRESULT PrintCoreHelper::EnumConstrainedOptions(const DEVMODEW*, DWORD, PCSTR, PCSTR**, DWORD*) { return E_NOTIMPL; }
HRESULT PrintCoreHelper::WhyConstrained(const DEVMODEW*, DWORD, PCSTR, PCSTR, const PRINT_FEATURE_OPTION**, DWORD*) {
  return E_NOTIMPL;
}
HRESULT PrintCoreHelper::EnumFeatures(PCSTR**, DWORD*) { return E_NOTIMPL; }
HRESULT PrintCoreHelper::EnumOptions(PCSTR, PCSTR**, DWORD*) { return E_NOTIMPL; }
HRESULT PrintCoreHelper::GetFontSubstitution(PCWSTR, PCWSTR*) { return E_NOTIMPL; }
HRESULT PrintCoreHelper::SetFontSubstitution(PCWSTR, PCWSTR) { return E_NOTIMPL; }
HRESULT PrintCoreHelper::CreateInstanceOfMSXMLObject(REFCLSID, IUnknown*, DWORD, REFIID, LPVOID*) { return E_NOTIMPL; }

// Returns a copy of the option's text, or an empty string for a feature this description does not
// list.
std::string PrintCoreHelper::GetCurrentOption(std::string_view feature) const {
  const Feature* f = Find(feature);
  return f != nullptr ? f->options[f->current] : std::string();
}

// Changes one setting directly, without adding to sent_, so that list holds only what came through
// SetOptions. On false the setting is unchanged.
bool PrintCoreHelper::SelectOption(std::string_view feature, std::string_view option) {
  Feature* f = Find(feature);
  const int index = f != nullptr ? IndexOfOption(f->options, option) : -1;
  if (index < 0) return false;
  f->current = static_cast<size_t>(index);
  return true;
}

}  // namespace unidrv
