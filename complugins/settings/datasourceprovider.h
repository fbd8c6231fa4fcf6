// DataSourceProvider: per-printer registry caches of the data model's state, kept for
// the workflow module.
//
// Two blobs live in the printer's registry cache (a DataCache on the key made from the
// printer's port): "VDataModelInfoNuggets" and "VDataModelState", each exactly as the
// workflow module hands it over. Both are guarded by one validity stamp,
// "VInstallableOptionsState" (32-bit), the CRC-32 of the device's auto-configuration
// bytes ("VAutoConfig" in the same cache, else the stored device settings) seeded with
// the 32-bit value kept beside the device settings. A blob whose stamp differs from the
// device's present one is stale.
//
// Only the workflow module calls these operations (through the object it is handed);
// the plug-in itself never does. The virtual operations keep the order of the module's
// interface table. Each value is one registry write, so a value is either the old one
// or the new one; exceptions of DataCache, Printer and DeviceSettingsManager pass to
// the caller.
#pragma once

#include <memory>

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "v2util/datacache.h"
#include "win/types.h"

class DataSourceProvider {
 public:
  // Registry-cache value names.
  static constexpr const WCHAR* kInfoNuggetsValue = u"VDataModelInfoNuggets";
  static constexpr const WCHAR* kStateValue = u"VDataModelState";
  static constexpr const WCHAR* kStampValue = u"VInstallableOptionsState";
  static constexpr const WCHAR* kAutoConfigValue = u"VAutoConfig";
  // The seed the registry caches are opened with.
  static constexpr DWORD kCacheSeed = 0xFFFFFFFF;

  // Results of the validity operations.
  static constexpr int kCacheMissing = -1;  // no blob, no stamp, or no device settings
  static constexpr int kCacheStale = 0;     // stamp differs from the device's present one
  static constexpr int kCacheValid = 1;

  DataSourceProvider();
  DataSourceProvider(const DataSourceProvider&) = delete;
  DataSourceProvider& operator=(const DataSourceProvider&) = delete;

  // Slot 0: deletes the registry cache.
  virtual ~DataSourceProvider();
  // Slot 1: the derived class's own operation (the plug-in object's does nothing).
  virtual void ReservedOperation() = 0;

  // Slots 2-6: the data-model info nuggets.
  // Stores the blob, then re-stamps it when the printer has device settings (the stamp
  // is left as it was otherwise).
  virtual void SaveDataModelInfoNuggets(HANDLE printer, const ByteBuffer& blob);
  // -1 missing (no blob, no stamp or no device settings), 0 stale, 1 valid.
  virtual int IsDataModelInfoNuggetsCacheValid(HANDLE printer);
  // Removes the blob and the shared stamp (so the state blob reads -1 too).
  virtual void DeleteDataModelInfoNuggets(HANDLE printer);
  // Replaces `blob` with the stored bytes; leaves it as it was when none are stored.
  virtual void LoadDataModelInfoNuggets(HANDLE printer, ByteBuffer& blob);
  // Copies the nuggets and the stamp, as bytes, from the machine hive's port-key cache
  // to the current user's; the state blob is not copied.
  virtual void CopyDataModelInfoNuggetsToCurrentUser(HANDLE printer);

  // Slots 7-10: the data-model state, with the same rules.
  virtual void SaveDataModelState(HANDLE printer, const ByteBuffer& blob);
  virtual int IsDataModelStateCacheValid(HANDLE printer);
  virtual void DeleteDataModelState(HANDLE printer);
  virtual void LoadDataModelState(HANDLE printer, ByteBuffer& blob);

  // The registry cache in use (null before the first operation); for traces and tests.
  const DataCache* GetRegistryCache() const { return cache_.get(); }

 private:
  // Opens the cache on the printer's port key unless one is open already.
  DataCache& OpenCache(HANDLE printer);
  // Opens the printer's own (keyless) cache unless one is open already.
  DataCache& OpenKeylessCache(HANDLE printer);
  // The stamp of the printer's present device configuration; false when the printer has
  // no (or empty) device settings.
  bool ComputeStamp(HANDLE printer, DataCache& cache, DWORD& stamp) const;

  void Save(HANDLE printer, const WCHAR* value, const ByteBuffer& blob);
  int IsCacheValid(HANDLE printer, const WCHAR* value);
  void Delete(HANDLE printer, const WCHAR* value);
  void Load(HANDLE printer, const WCHAR* value, ByteBuffer& blob);

  std::unique_ptr<DataCache> cache_;
};
