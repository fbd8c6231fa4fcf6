// MediaHandler: the data model's page sizes and trays.
//
// With the driver's ApplicationFeatureServicesBase (given by the DataModelManager), the
// page-size and user-tray questions go to the driver, which keeps the device's papers,
// spooler forms and tray mappings. Without it the handler answers from a dictionary of
// its own (the standard sizes plus what is added to it). The tray numbering that the
// device-capability builder fixes (SetMsTrayId) is always kept here.
//
// Page-size answers are never "null": an id that is no page size, or a sheet that
// matches nothing, gives the no page size (value id 5001, zero size).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "v2core/appfeatureservicesbase.h"
#include "v2core/identifiers.h"
#include "v2core/inputbinrecord.h"
#include "v2core/pagesize.h"
#include "v2util/cxstring.h"
#include "v2util/number.h"

class ProductStringLoader;

class MediaHandler {
 public:
  // Both may be null; neither is owned.
  MediaHandler(ApplicationFeatureServicesBase* applicationServices, const ProductStringLoader* strings);
  ~MediaHandler();
  MediaHandler(const MediaHandler&) = delete;
  MediaHandler& operator=(const MediaHandler&) = delete;

  ApplicationFeatureServicesBase* GetApplicationFeatureServices() const { return appServices_; }
  // The handler's own dictionary (used when there are no application services).
  PageSizeDictionary& GetOwnDictionary() { return *dictionary_; }

  // ---- Page sizes.
  // The page size of a value; the no page size (5001, zero size) when it is none.
  PageSize GetPageSize(const ValueId& id);
  // True when the value is a page size that is not flagged for deletion.
  bool Exists(const ValueId& id);
  // True when a page size of width x length exists (tolerance of PageSizeDictionary).
  bool AnyExist(const Dimension& width, const Dimension& length);
  // Page sizes of width x length. `filterByModel` keeps only sizes the model offers;
  // `addCustom` adds a custom size when none matches (driver's rules).
  std::vector<PageSize> GetPageSizes(const Dimension& width, const Dimension& length, bool filterByModel,
                                     bool addCustom);
  // Page sizes of a type 25001-25008 or group code 25009-25012.
  std::vector<PageSize> GetPageSizes(int32_t typeOrGroup);
  // Page sizes known by that form name (case-insensitive).
  std::vector<PageSize> GetPageSizes(const CXString& formName);
  // Page sizes of a Windows paper id; `noFallback` leaves out the spooler-form fallback.
  std::vector<PageSize> GetPageSizes(int32_t msId, bool noFallback);
  // Drops the page sizes added since construction (the driver's device papers too).
  void ClearPageSizeData();
  // Adds a spooler form as a page size (type 25005 when `custom`, else 25004) and
  // answers its new value id (11001 up). `kind` is the page-size kind value 7490.
  ValueId AddNewMsForm(const Dimension& width, const Dimension& length, const ValueId& kind, bool custom,
                       int32_t msId, const CXString& formName);
  // The best page size for a sheet (see PageSizeDictionary::GetBestMatchPageSize); the
  // no page size when nothing matches.
  PageSize GetBestMatchPageSize(const Dimension& width, const Dimension& length, const ValueId& hint,
                                bool nearestIfNone, const std::vector<PageSize>* candidates);
  // Default margins (left, top, right, bottom), kept here and passed to the driver.
  void SetDefaultMargins(const Dimension& left, const Dimension& top, const Dimension& right,
                         const Dimension& bottom);
  void GetDefaultMargins(Dimension& left, Dimension& top, Dimension& right, Dimension& bottom) const;

  // ---- Trays (bins are Windows DMBIN numbers).
  // True when the user has tray mappings (asks the driver; false without one).
  bool IsTrayMappingEnabled();
  // The user's tray mappings (empty without the driver).
  std::vector<_tag_InputBinRec> GetMappedTrays();
  // The bin numbered for a tray value here; when none and `askDriver`, the driver's bin
  // for it. 0 = none.
  int32_t GetMsTrayId(const ValueId& tray, bool askDriver);
  // The tray value numbered with `bin` here, else the driver's; 5001 when none.
  int32_t GetTrayEnum(int32_t bin);
  ValueId GetTrayValueId(int32_t bin) { return ValueId(GetTrayEnum(bin)); }
  // True when the tray value names a media type (driver's answer; without one, when the
  // value is a media type of feature 175 or has the name of one).
  bool IsTrayMediaType(const ValueId& tray);
  // The name given with SetMsTrayId; else (with `askDriver`) the driver's display name;
  // else the product's text of the value, else the value's display string.
  CXString GetTrayName(const ValueId& tray, bool askDriver);
  // Numbers a tray value with a bin and a name (replacing an earlier number).
  void SetMsTrayId(const ValueId& tray, int32_t bin, const CXString& name);

  // ---- Resolutions.
  // Forgets the mapping of device resolutions; counted (the model keeps no such mapping).
  void ClearResolutionMapping() { ++resolutionMappingClears_; }
  int GetResolutionMappingClearCount() const { return resolutionMappingClears_; }

  // ---- The call that the form synchronisation makes before it lists the standard
  // sizes; it has no effect here and is counted with its argument.
  void PrepareForFormSync(bool flag) {
    ++formSyncCalls_;
    lastFormSyncFlag_ = flag;
  }
  int GetFormSyncCallCount() const { return formSyncCalls_; }
  bool GetLastFormSyncFlag() const { return lastFormSyncFlag_; }

 private:
  std::vector<PageSize> Wrap(const std::vector<PageSizeDictionaryEntry>& entries) const;

  struct TrayNumber {
    int32_t bin = 0;
    CXString name;
  };

  ApplicationFeatureServicesBase* appServices_;
  const ProductStringLoader* strings_;
  std::unique_ptr<PageSizeDictionary> dictionary_;
  std::map<int32_t, TrayNumber> trays_;  // tray value -> its number
  int resolutionMappingClears_ = 0;
  int formSyncCalls_ = 0;
  bool lastFormSyncFlag_ = false;
};
