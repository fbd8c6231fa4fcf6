// The host's IPrintCoreHelper: Unidrv's own features (the GPD features of the printer's
// description) reached by keyword. The host keeps the current option of each feature;
// plug-ins read it with GetOption and select options with SetOptions, always on these
// current settings (a null DEVMODE with size 0). Every pair a plug-in sends is recorded, so
// the host (and its tests) can see what was asked. The other methods of the interface are
// not served (E_NOTIMPL).
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ddi/printoem.h"

namespace unidrv {

// The page description language of the printer description.
enum class CorePdl { Pcl5, PclXl };

class PrintCoreHelper final : public IPrintCoreHelper {
 public:
  // One feature pair as a plug-in sent it (null keywords are recorded as empty text).
  using SentPair = std::pair<std::string, std::string>;

  // The features of a PCL 5 or PCL XL printer description, colour or monochrome, each at
  // its default option. The object starts with one reference; Release deletes it.
  PrintCoreHelper(CorePdl pdl, bool colour);
  PrintCoreHelper(const PrintCoreHelper&) = delete;
  PrintCoreHelper& operator=(const PrintCoreHelper&) = delete;

  // ---- IUnknown: IID_IUnknown and IID_IPrintCoreHelper.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // ---- IPrintCoreHelper.
  // The current option keyword of a feature keyword (exact match): S_OK; E_INVALIDARG for
  // an unknown feature or a null argument; E_NOTIMPL for a given DEVMODE (only the current
  // settings are served).
  HRESULT STDMETHODCALLTYPE GetOption(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureRequested,
                                      PCSTR* ppszOption) override;
  // Selects the options of all pairs, or none: every pair must name a feature and one of
  // its options (E_INVALIDARG and nothing applied otherwise). The description has no
  // constraints, so *pdwResult is always 0 (no conflict).
  HRESULT STDMETHODCALLTYPE SetOptions(DEVMODEW* pDevmode, DWORD cbSize, BOOL bResolveConflicts,
                                       const PRINT_FEATURE_OPTION* pFOPairs, DWORD cPairs, DWORD* pcPairsWritten,
                                       DWORD* pdwResult) override;
  HRESULT STDMETHODCALLTYPE EnumConstrainedOptions(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureKeyword,
                                                   PCSTR** pConstrainedOptionList, DWORD* pdwNumOptions) override;
  HRESULT STDMETHODCALLTYPE WhyConstrained(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureKeyword,
                                           PCSTR pszOptionKeyword, const PRINT_FEATURE_OPTION** ppFOConstraints,
                                           DWORD* pdwNumOptions) override;
  HRESULT STDMETHODCALLTYPE EnumFeatures(PCSTR** pFeatureList, DWORD* pdwNumFeatures) override;
  HRESULT STDMETHODCALLTYPE EnumOptions(PCSTR pszFeatureKeyword, PCSTR** pOptionList, DWORD* pdwNumOptions) override;
  HRESULT STDMETHODCALLTYPE GetFontSubstitution(PCWSTR pszTrueTypeFontName, PCWSTR* ppszDevFontName) override;
  HRESULT STDMETHODCALLTYPE SetFontSubstitution(PCWSTR pszTrueTypeFontName, PCWSTR pszDevFontName) override;
  HRESULT STDMETHODCALLTYPE CreateInstanceOfMSXMLObject(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext,
                                                        REFIID riid, LPVOID* ppv) override;

  // ---- The host's side.
  // The current option of a feature; empty when the description has no such feature.
  std::string GetCurrentOption(std::string_view feature) const;
  // Selects an option as the user's settings would; false (nothing changed) when the
  // feature or the option is unknown.
  bool SelectOption(std::string_view feature, std::string_view option);
  // Every pair sent through SetOptions, in order, whether or not it was applied.
  const std::vector<SentPair>& GetSentPairs() const { return sent_; }

 private:
  ~PrintCoreHelper();  // only Release deletes

  // A feature of the description: its options (pointers into constant data, so an
  // answered option stays valid) and the index of the current one.
  struct Feature {
    const char* keyword;
    std::vector<const char*> options;
    size_t current;
  };
  Feature* Find(std::string_view feature);
  const Feature* Find(std::string_view feature) const;

  std::atomic<ULONG> refs_{1};
  std::vector<Feature> features_;
  std::vector<SentPair> sent_;
};

}  // namespace unidrv
