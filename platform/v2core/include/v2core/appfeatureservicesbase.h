// ApplicationFeatureServicesBase: the interface through which the data-model core (its
// media handler) and the workflow module call back into the driver for page sizes,
// device papers, resolutions, trays, custom sizes and device capabilities. The driver
// implements it (ApplicationFeatureServices); the core only calls it.
//
// The operations are declared in the order of the maker's interface table (slot 0 the
// destructor, 57 further operations). Callers reach them by slot, so the order is a
// calling contract: never insert, remove or reorder a virtual here.
// The base keeps what the core hands over (SetDataModelInterfaces) and the identity of
// the printer and settings; every operation but GetDataModelRoot is pure.
#pragma once

#include <cstdint>
#include <vector>

#include "v2core/featurerefs.h"
#include "v2core/identifiers.h"
#include "v2core/inputbinrecord.h"
#include "v2core/pagesize.h"
#include "v2core/resolution.h"
#include "v2util/cxstring.h"
#include "v2util/number.h"
#include "win/types.h"

class AttributeBytesReader;
class FeatureDefinitionInterface;
class FeatureServices;
class ProductData;
class ProductStringLoader;
class TrayHandler;
struct DEVMODEW;

// The data-model root: the definitions of the model (the values offered for a path,
// setting such a list, the presence test).
using DataModelRoot = FeatureDefinitionInterface;

// The settings view: the current feature references and what a resolution feature offers.
class DataModelSettingsView {
 public:
  virtual ~DataModelSettingsView() = default;
  // The current settings (instance 23002).
  virtual ListOfFeaturesRef GetCurrentSettings() = 0;
  // The resolutions the feature at `path` (94) offers; false when it offers none.
  virtual bool GetSupportedResolutions(const FeatureIdWithContext& path, std::vector<Resolution>& out) = 0;
};

// Supplies the data-model root when the services have none stored.
class DataModelRootProvider {
 public:
  virtual ~DataModelRootProvider() = default;
  virtual DataModelRoot* GetDataModelRoot() = 0;
};

class ApplicationFeatureServicesBase {
 public:
  using PageSizeList = std::vector<PageSize>;

  // Slot 0.
  virtual ~ApplicationFeatureServicesBase() = default;
  // 1: stores the four interfaces of the data model (any may be null).
  virtual void SetDataModelInterfaces(FeatureServices* featureServices, DataModelRoot* root,
                                      DataModelSettingsView* settingsView, DataModelRootProvider* rootProvider) = 0;
  // 2: the main page-size dictionary, built on first use.
  virtual PageSizeDictionary* GetPageSizeDictionary(bool withStrings) = 0;
  // 3: the tray handler (a new one when `recreate`).
  virtual TrayHandler* GetTrayHandler(bool recreate) = 0;
  // 4: a page size of these dimensions exists.
  virtual bool AnyPageSizeExists(const Dimension& width, const Dimension& length) = 0;
  // 5: the page size exists and is not flagged for deletion.
  virtual bool IsPageSizeAvailable(const ValueId& id) = 0;
  // 6-8: lookups in one dictionary.
  virtual void GetPageSizesByNameFrom(PageSizeDictionary* dictionary, CXString name, PageSizeList& out) = 0;
  virtual void GetPageSizesByMsIdFrom(PageSizeDictionary* dictionary, int32_t msId, bool noFallback,
                                      PageSizeList& out) = 0;
  virtual void GetPageSizesByDimensionsFrom(PageSizeDictionary* dictionary, const Dimension& width,
                                            const Dimension& length, bool filterByModel, bool addCustom,
                                            PageSizeList& inOut) = 0;
  // 9-12: lookups in the base dictionary, then the main one.
  virtual PageSizeList GetPageSizesByName(CXString name) = 0;
  virtual PageSizeList GetPageSizesByMsId(int32_t msId, bool noFallback) = 0;
  // Type 25001-25008 or group code 25009-25012.
  virtual PageSizeList GetPageSizesByType(int32_t typeOrGroup) = 0;
  virtual PageSizeList GetPageSizesByDimensions(const Dimension& width, const Dimension& length, bool filterByModel,
                                                bool addCustom) = 0;
  // 13-14: one page size (a deleted entry is brought back).
  virtual PageSize GetPageSizeFrom(PageSizeDictionary* dictionary, const ValueId& id) = 0;
  virtual PageSize GetPageSize(const ValueId& id) = 0;
  // 15: chooses one page size for a sheet.
  virtual PageSize SelectPageSize(const Dimension& width, const Dimension& length, ValueId current,
                                  bool preferDefaultPaper, const PageSizeList* candidates) = 0;
  // 16-21: tray queries (bins are DMBIN numbers).
  virtual int32_t GetBinForTrayValue(const ValueId& tray, bool skipUserMappings) = 0;
  virtual ValueId GetTrayValueForBin(int32_t bin) = 0;
  virtual int32_t GetMediaTypeForTrayValue(const ValueId& tray) = 0;
  virtual int32_t GetTrayValueEnumForBin(int32_t bin) = 0;
  virtual CXString GetBinName(int32_t bin) = 0;
  virtual CXString GetTrayDisplayName(const ValueId& tray, bool skipUserMappings) = 0;
  // 22: default margins (left, top, right, bottom).
  virtual void GetDefaultMargins(Dimension& left, Dimension& top, Dimension& right, Dimension& bottom) = 0;
  // 23-24.
  virtual Resolution GetDefaultResolution() = 0;
  // 7491 metric or 7492 inch.
  virtual ValueId GetMeasurementSystem() = 0;
  // 25: a cached DeviceCapabilities answer (DC_* index); the count or needed size goes
  // through `size`.
  virtual HRESULT GetCachedDeviceCapabilities(uint16_t capability, void* output, DWORD* size) = 0;
  // 26: the settings reader.
  virtual AttributeBytesReader* GetVDevmode(bool create) = 0;
  // 27-31: user tray mappings.
  virtual bool IsMediaTypeValueName(const ValueId& tray) = 0;
  virtual bool HasTrayMappings() = 0;
  virtual void GetTrayMappings(std::vector<InputBinRecord>& out) = 0;
  virtual bool SetTrayMappings(const CXString& name, const std::vector<InputBinRecord>& mappings) = 0;
  virtual bool SaveTrayMappings(const CXString& name) = 0;
  // 32: adds a device page size (25005 when custom, else 25004) to the main dictionary.
  virtual PageSize AddPageSize(const Dimension& width, const Dimension& length, const ValueId& measurement,
                               bool custom, int32_t msId, const CXString& formName) = 0;
  // 33-35: device bins.
  virtual void AddTrayMappingWithValueName(const ValueId& tray, int32_t bin) = 0;
  virtual void AddTrayMappingForValue(const ValueId& tray, int32_t bin, const CXString& name) = 0;
  virtual void AddTrayMapping(int32_t trayEnum, int32_t bin, const CXString& name) = 0;
  // 36.
  virtual void SetDefaultMargins(const Dimension& left, const Dimension& top, const Dimension& right,
                                 const Dimension& bottom) = 0;
  // 37: adds a custom size.
  virtual PageSize AddCustomPageSize(const Dimension& width, const Dimension& length, CXString name, int32_t msId,
                                     int32_t type, bool addToModel) = 0;
  // 38-43.
  virtual void RefreshTrayValuesFromMediaTypes() = 0;
  virtual void ResetServices() = 0;
  virtual void RefreshServices() = 0;
  virtual void LoadDevicePaperList(bool force, bool withStrings) = 0;
  virtual void LoadDeviceResolutionList() = 0;
  virtual bool IsResolutionSupported(Resolution resolution) = 0;
  // 44-48.
  virtual bool IsBinMapped(int32_t bin) = 0;
  virtual bool IsTrayValueMapped(const ValueId& tray) = 0;
  virtual bool ContainsPageSizeOfType(const PageSizeList& list, int32_t typeOrGroup) = 0;
  virtual bool ContainsUserDefinedPageSize(const PageSizeList& list, int32_t msId) = 0;
  virtual bool IsUserDefinedMsId(int32_t msId) = 0;
  // 49: the stored root, fetched from the root provider when missing (may be null).
  virtual DataModelRoot* GetDataModelRoot() {
    if (!root_ && rootProvider_) root_ = rootProvider_->GetDataModelRoot();
    return root_;
  }
  // 50-55.
  virtual void ResetDeviceCapabilitiesCache() = 0;
  virtual void ClearPaperList() = 0;
  virtual void ClearResolutionList() = 0;
  virtual void ResetTrayHandler(bool recreate) = 0;
  virtual CXString GetTrayMappingName() = 0;
  virtual CXString DescribeBinMapping(int32_t bin) = 0;
  // 56: does nothing.
  virtual void Reserved() = 0;
  // 57: the dictionary of standard sizes, built on first use.
  virtual PageSizeDictionary* GetBasePageSizeDictionary(bool withStrings) = 0;

  // The printer the services act for (0 or -1 when none).
  HANDLE GetPrinterHandle() const { return printer_; }
  ProductStringLoader* GetStringLoader() const { return stringLoader_; }
  ProductData* GetProductData() const { return productData_; }
  FeatureServices* GetFeatureServices() const { return featureServices_; }
  DataModelSettingsView* GetSettingsView() const { return settingsView_; }

 protected:
  DataModelSettingsView* settingsView_ = nullptr;
  DataModelRootProvider* rootProvider_ = nullptr;
  DataModelRoot* root_ = nullptr;
  FeatureServices* featureServices_ = nullptr;
  DEVMODEW* devmode_ = nullptr;
  HANDLE printer_ = nullptr;
  ProductStringLoader* stringLoader_ = nullptr;
  ProductData* productData_ = nullptr;
  bool devmodeChanged_ = true;
};
