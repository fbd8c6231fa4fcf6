// ApplicationFeatureServices: the driver's side of ApplicationFeatureServicesBase, the
// interface through which the data-model core and the workflow module ask the driver
// about page sizes, device papers, resolutions, trays, custom sizes and cached device
// capabilities. Both call it only through its virtual table.
//
// Page sizes come from two dictionaries: a base dictionary of the standard sizes, asked
// first and kept for the object's life, and a main dictionary that also holds the
// device's papers (read lazily from the capability groups persisted in the private
// devmode), spooler forms and custom sizes; ClearPaperList drops and rebuilds the main
// one. Resolutions come from the data model's settings view when there is one, else
// from the device's resolution records. Tray questions go to the owned TrayHandler.
//
// Sizes: the device paper records are in tenths of a millimetre (Dimension unit 6),
// spooler forms in thousandths of a millimetre (unit 8).
//
// One thread at a time, no locks: the plug-in keeps one object and re-targets it
// (Retarget) when the calling thread, the DEVMODE or the printer changes; callers on
// different threads must not use it at once. The services throw nothing of their own;
// exceptions of the utility and core libraries pass to the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/datamodelids.h"
#include "devicecaps/msdevicecapabilities.h"
#include "v2core/appfeatureservicesbase.h"
#include "v2core/pagesize.h"
#include "v2core/resolution.h"

class CForms;
class VDevmode;

class ApplicationFeatureServices : public ApplicationFeatureServicesBase {
 public:
  // Data-model feature paths the services read.
  static constexpr int32_t kDefaultPaperFeature = 238;  // inside 210: 7491 prefers A4
  static constexpr int32_t kResolutionFeature = 94;
  // Value ids the page-size rules name.
  static constexpr int32_t kEnvelopeB5 = 6446;
  static constexpr int32_t kFirstUserDefinedMsId = 10000;
  // Product string: custom-size name format, one %s for the size text.
  static constexpr uint32_t kCustomSizeNameString = 1311;

  // The plug-in's object: a settings reader is built on `devmode` when it is not null.
  // None of the pointers is owned; `printer` of 0 or -1 means no printer.
  ApplicationFeatureServices(ProductData* productData, ProductStringLoader* stringLoader, DEVMODEW* devmode,
                             HANDLE printer);
  // A short-lived object on an existing reader (not owned; its DEVMODE is used), without
  // string loader or product data.
  ApplicationFeatureServices(VDevmode* reader, HANDLE printer);
  ~ApplicationFeatureServices() override;
  ApplicationFeatureServices(const ApplicationFeatureServices&) = delete;
  ApplicationFeatureServices& operator=(const ApplicationFeatureServices&) = delete;

  // Points the object at new settings: stores the four values, builds a new reader on
  // `devmode` (none when it is null) and resets every list, the tray handler and the
  // data-model interfaces.
  void Retarget(ProductData* productData, ProductStringLoader* stringLoader, DEVMODEW* devmode, HANDLE printer);
  // Follows another DEVMODEW of the same settings chain: stores it and sets the
  // devmode-changed flag. The lists, the tray handler and the data-model interfaces stay
  // (the caller refreshes them); a reader the caller gave stays the caller's to attach,
  // and a reader of the object's own is attached to the new DEVMODEW.
  void SetDevmode(DEVMODEW* devmode);
  // The owned device-capabilities object, made on first use.
  MSDeviceCapabilities* GetDeviceCapabilities();

  // ---- ApplicationFeatureServicesBase, in slot order.
  void SetDataModelInterfaces(FeatureServices* featureServices, DataModelRoot* root,
                              DataModelSettingsView* settingsView, DataModelRootProvider* rootProvider) override;
  PageSizeDictionary* GetPageSizeDictionary(bool withStrings) override;
  TrayHandler* GetTrayHandler(bool recreate) override;
  bool AnyPageSizeExists(const Dimension& width, const Dimension& length) override;
  bool IsPageSizeAvailable(const ValueId& id) override;
  void GetPageSizesByNameFrom(PageSizeDictionary* dictionary, CXString name, PageSizeList& out) override;
  void GetPageSizesByMsIdFrom(PageSizeDictionary* dictionary, int32_t msId, bool noFallback,
                              PageSizeList& out) override;
  void GetPageSizesByDimensionsFrom(PageSizeDictionary* dictionary, const Dimension& width, const Dimension& length,
                                    bool filterByModel, bool addCustom, PageSizeList& inOut) override;
  PageSizeList GetPageSizesByName(CXString name) override;
  PageSizeList GetPageSizesByMsId(int32_t msId, bool noFallback) override;
  PageSizeList GetPageSizesByType(int32_t typeOrGroup) override;
  PageSizeList GetPageSizesByDimensions(const Dimension& width, const Dimension& length, bool filterByModel,
                                        bool addCustom) override;
  PageSize GetPageSizeFrom(PageSizeDictionary* dictionary, const ValueId& id) override;
  PageSize GetPageSize(const ValueId& id) override;
  PageSize SelectPageSize(const Dimension& width, const Dimension& length, ValueId current, bool preferDefaultPaper,
                          const PageSizeList* candidates) override;
  int32_t GetBinForTrayValue(const ValueId& tray, bool skipUserMappings) override;
  ValueId GetTrayValueForBin(int32_t bin) override;
  int32_t GetMediaTypeForTrayValue(const ValueId& tray) override;
  int32_t GetTrayValueEnumForBin(int32_t bin) override;
  CXString GetBinName(int32_t bin) override;
  CXString GetTrayDisplayName(const ValueId& tray, bool skipUserMappings) override;
  void GetDefaultMargins(Dimension& left, Dimension& top, Dimension& right, Dimension& bottom) override;
  Resolution GetDefaultResolution() override;
  ValueId GetMeasurementSystem() override;
  HRESULT GetCachedDeviceCapabilities(uint16_t capability, void* output, DWORD* size) override;
  AttributeBytesReader* GetVDevmode(bool create) override;
  bool IsMediaTypeValueName(const ValueId& tray) override;
  bool HasTrayMappings() override;
  void GetTrayMappings(std::vector<InputBinRecord>& out) override;
  bool SetTrayMappings(const CXString& name, const std::vector<InputBinRecord>& mappings) override;
  bool SaveTrayMappings(const CXString& name) override;
  PageSize AddPageSize(const Dimension& width, const Dimension& length, const ValueId& measurement, bool custom,
                       int32_t msId, const CXString& formName) override;
  void AddTrayMappingWithValueName(const ValueId& tray, int32_t bin) override;
  void AddTrayMappingForValue(const ValueId& tray, int32_t bin, const CXString& name) override;
  void AddTrayMapping(int32_t trayEnum, int32_t bin, const CXString& name) override;
  void SetDefaultMargins(const Dimension& left, const Dimension& top, const Dimension& right,
                         const Dimension& bottom) override;
  PageSize AddCustomPageSize(const Dimension& width, const Dimension& length, CXString name, int32_t msId,
                             int32_t type, bool addToModel) override;
  void RefreshTrayValuesFromMediaTypes() override;
  void ResetServices() override;
  void RefreshServices() override;
  void LoadDevicePaperList(bool force, bool withStrings) override;
  void LoadDeviceResolutionList() override;
  bool IsResolutionSupported(Resolution resolution) override;
  bool IsBinMapped(int32_t bin) override;
  bool IsTrayValueMapped(const ValueId& tray) override;
  bool ContainsPageSizeOfType(const PageSizeList& list, int32_t typeOrGroup) override;
  bool ContainsUserDefinedPageSize(const PageSizeList& list, int32_t msId) override;
  bool IsUserDefinedMsId(int32_t msId) override;
  // GetDataModelRoot: the base's.
  void ResetDeviceCapabilitiesCache() override;
  void ClearPaperList() override;
  void ClearResolutionList() override;
  void ResetTrayHandler(bool recreate) override;
  CXString GetTrayMappingName() override;
  CXString DescribeBinMapping(int32_t bin) override;
  void Reserved() override {}
  PageSizeDictionary* GetBasePageSizeDictionary(bool withStrings) override;

  // ---- State, for the plug-in's re-target test and diagnostics.
  DEVMODEW* GetDevmode() const { return devmode_; }
  const std::vector<MsPaperRecord>& GetDevicePaperList() const { return devicePapers_; }
  const std::vector<ResolutionRecord>& GetDeviceResolutionList() const { return deviceResolutions_; }
  bool IsPaperListLoaded() const { return paperListLoaded_; }
  bool IsResolutionListLoaded() const { return resolutionListLoaded_; }

 private:
  // A printer handle other than 0 and -1.
  bool HasPrinter() const;
  // Replaces the owned reader by one on `devmode` (none when null) and makes it current.
  void ReplaceReader(DEVMODEW* devmode);
  // The PageSize list of dictionary entries (entries flagged for deletion left out).
  static PageSizeList Wrap(const PageSizeDictionary& dictionary, const std::vector<PageSizeDictionaryEntry>& entries);
  // The custom-size name for a sheet: product string 1311 around the size text, or the
  // size text alone when the product has no such string.
  CXString CustomSizeName(const Dimension& width, const Dimension& length, const ValueId& measurement) const;
  // Applies one device paper record to the main dictionary.
  void ApplyDevicePaper(PageSizeDictionary& dictionary, const MsPaperRecord& record, bool spooler);

  std::vector<MsPaperRecord> devicePapers_;
  std::vector<ResolutionRecord> deviceResolutions_;
  std::unique_ptr<MSDeviceCapabilities> deviceCapabilities_;
  std::unique_ptr<TrayHandler> trayHandler_;
  std::unique_ptr<PageSizeDictionary> mainDictionary_;
  std::unique_ptr<PageSizeDictionary> baseDictionary_;
  std::unique_ptr<VDevmode> ownedReader_;
  AttributeBytesReader* currentReader_ = nullptr;
  bool paperListLoaded_ = false;
  bool resolutionListLoaded_ = false;
  ValueId measurementSystem_ = ValueId::kNotSet;
  std::unique_ptr<CForms> forms_;
};
