// TrayHandler: relates Windows input bins (DMBIN numbers, as in dmDefaultSource) to the
// data model's tray values (feature 193) and names both for display.
//
// Two sources, user mappings first:
// - user tray mappings: a named list of bin-to-tray assignments, kept per printer in
//   the printer data "TrayMappings" (REG_BINARY, the compressed mapping blob below) and
//   "TrayMappingCRC" (REG_DWORD, the blob's CRC);
// - device bins: the bins the device reports (the input-bin records of the cached
//   device capabilities), and bins added with AddTrayMapping.
// Bin 15 (DMBIN_FORMSOURCE) and tray value 7165 (automatic) belong together: both count
// as mapped, and a bin that nothing maps has tray value 7165.
//
// Mapping blob, before compression (little-endian, zero-filled):
//   0    u32   CRC: Crc32::GetCrc of the whole blob with this field zero, seed kBlobSeed
//   4    u32   number of entries
//   8    512   mapping-set name, 256 UTF-16 units, NUL-terminated (at most 255)
//   520  u32   version, 1
//   524  178 per entry:
//        0    u16  bin
//        2    128  tray value as its CPSS text, 64 UTF-16 units (at most 63)
//        130  48   name, 24 UTF-16 units (at most 23)
// A blob is read only when it is at least 524 bytes long, its CRC equals
// "TrayMappingCRC", its version is 1 and its entry count fits the bytes present;
// otherwise there are no user mappings. Texts are read within their fields.
//
// The handler belongs to one ApplicationFeatureServices and serves one thread at a
// time. Exceptions of the utility library (printer data) pass to the caller.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "common/datamodelids.h"
#include "v2core/appfeatureservicesbase.h"
#include "v2core/identifiers.h"
#include "v2core/inputbinrecord.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "v2util/productdata.h"
#include "win/types.h"

class AttributeBytesReader;
class FeatureServices;
class MSDeviceCapabilities;
class ProductStringLoader;

class TrayHandler {
 public:
  static constexpr uint32_t kDefaultTrayNameString = 2218;
  static constexpr const WCHAR* kMappingsValue = u"TrayMappings";
  static constexpr const WCHAR* kMappingsCrcValue = u"TrayMappingCRC";
  // Blob layout.
  static constexpr DWORD kBlobSeed = 0x54524D31;
  static constexpr DWORD kBlobVersion = 1;
  static constexpr DWORD kHeaderSize = 524;
  static constexpr DWORD kEntrySize = 178;
  static constexpr size_t kSetNameUnits = 256;
  static constexpr size_t kCpssUnits = 64;
  static constexpr size_t kNameUnits = 24;

  // Nothing loaded, no data-model interfaces. `stringLoader` and `settingsReader` are not
  // owned and may be null; `printer` of 0 or -1 means none; `deviceCapabilities` is the
  // services' object (not owned, may be null).
  TrayHandler(ProductStringLoader* stringLoader, AttributeBytesReader* settingsReader, HANDLE printer,
              MSDeviceCapabilities* deviceCapabilities);
  virtual ~TrayHandler();
  TrayHandler(const TrayHandler&) = delete;
  TrayHandler& operator=(const TrayHandler&) = delete;

  // The data-model interfaces, as the services hand them over (any may be null).
  void SetDataModelInterfaces(FeatureServices* featureServices, DataModelRoot* root,
                              DataModelSettingsView* settingsView, DataModelRootProvider* rootProvider);

  // ---- Loading and saving.
  // Re-reads the user mappings from printer data, unless the list is not empty and the
  // stored CRC is the one it was loaded from.
  void LoadTrayMappings();
  // Reads the user mappings, then (once) the device bins.
  void EnsureTrayMappingsLoaded();
  // Writes the user mappings under the set name `name`. False, nothing written, without
  // a valid printer handle; false when a printer-data write fails. Afterwards the cached
  // device capabilities are dropped and the first-level devmode cache is invalidated.
  bool SaveTrayMappings(const CXString& name);

  // ---- Lookups (each loads first while the device bins are not loaded).
  // The bin of a tray value; 0 when none.
  int32_t GetBinForTrayValue(const ValueId& tray, bool skipUserMappings);
  // The tray value of a bin; 7165 for bin 15 and for a bin nothing maps.
  ValueId GetTrayValueForBin(int32_t bin);
  // The tray value enumerator of a bin; 5001 when nothing maps it (bin 15 not apart).
  int32_t GetTrayValueEnumForBin(int32_t bin);
  // The media type (feature 175) named like the tray value; 5001 when none.
  int32_t GetMediaTypeForTrayValue(const ValueId& tray);
  // True when a media type (feature 175) has the tray value's CPSS text.
  bool IsMediaTypeValueName(const ValueId& tray);
  bool IsBinMapped(int32_t bin);
  bool IsTrayValueMapped(const ValueId& tray);

  // ---- Names.
  // The display name of a tray value: the last user mapping of it, else its device bin,
  // else the product's text, else the product's default tray name.
  CXString GetTrayDisplayName(const ValueId& tray, bool skipUserMappings);
  CXString GetTrayDisplayNameHelper(const ValueId& tray, bool skipUserMappings);
  // The name of a bin: its user mapping, else its device bin, else a default.
  CXString GetBinName(int32_t bin);
  CXString GetBinNameHelper(int32_t bin);
  // The set name when user mappings exist, else empty.
  CXString GetTrayMappingName();
  // One line for traces: "\"<name>\" (<bin>) is mapped to \"<tray>\"" or "Unmapped (<bin>)".
  CXString DescribeBinMapping(int32_t bin);

  // ---- Device bins.
  // Adds or replaces device bin `bin`, and marks the device bins loaded (so the device's
  // own bins are not read over it). An empty name takes the product's text of the value.
  void AddTrayMapping(int32_t trayEnum, int32_t bin, const CXString& name);
  void AddTrayMappingForValue(const ValueId& tray, int32_t bin, const CXString& name);
  // Drops the device bins and marks them not loaded (the services' reset).
  void ResetDeviceBins();

  // ---- Media types in trays.
  bool IsMediaTypeInTraysAllowed();
  // Offers as tray values the media types that name a tray, then prunes the mappings.
  void RefreshTrayValuesFromMediaTypes();
  // Re-reads the mappings and drops user mappings to trays the model no longer offers.
  void PruneStaleTrayMappings();

  // ---- Direct access for the services.
  const std::vector<InputBinRecord>& GetUserMappings() const { return userMappings_; }
  void SetUserMappings(const std::vector<InputBinRecord>& mappings) { userMappings_ = mappings; }
  void SetTrayMappingName(const CXString& name) { mappingName_ = name; }
  bool AreDeviceBinsLoadedOrLoading() const { return deviceBinsLoaded_ || loading_; }
  // The CRC of the blob the user mappings were last loaded from (0: none).
  DWORD GetLastLoadedCrc() const { return lastLoadedCrc_; }

  // ---- The blob (exposed for the storage tests).
  // The uncompressed blob of a set name and list, CRC filled in.
  static ByteBuffer BuildMappingBlob(const CXString& name, const std::vector<InputBinRecord>& mappings);

 private:
  struct DeviceBin {
    ValueId tray;
    CXString name;
  };

  void EnsureFirst() {
    if (!deviceBinsLoaded_ && !loading_) EnsureTrayMappingsLoaded();
  }
  const InputBinRecord* FindUserBin(int32_t bin) const;
  const InputBinRecord* FindUserTray(const ValueId& tray) const;
  const DeviceBin* FindDeviceBin(int32_t bin) const;
  // The first device bin (ascending) holding `tray`, or end.
  std::map<int32_t, DeviceBin>::const_iterator FindDeviceTray(const ValueId& tray) const;
  // Drops the cached capability values after a save, in both hives where they may live.
  void DropCachedDeviceCapabilities();
  // Tells the feature services that the tray values changed.
  void NotifyFeatureServices();

  // Data-model interfaces, not owned.
  DataModelSettingsView* settingsView_ = nullptr;
  DataModelRootProvider* rootProvider_ = nullptr;
  DataModelRoot* root_ = nullptr;
  FeatureServices* featureServices_ = nullptr;

  std::map<int32_t, DeviceBin> deviceBins_;
  std::vector<InputBinRecord> userMappings_;
  ProductStringLoader* stringLoader_;
  MSDeviceCapabilities* deviceCapabilities_;
  HANDLE printer_;
  AttributeBytesReader* settingsReader_;
  bool deviceBinsLoaded_ = false;
  bool loading_ = false;
  DWORD lastLoadedCrc_ = 0;
  CXString mappingName_;
  ProductData ownProductData_;
};
