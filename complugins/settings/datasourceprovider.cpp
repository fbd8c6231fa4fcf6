// DataSourceProvider: the data-model state caches of a printer.
#include "settings/datasourceprovider.h"

#include "v2util/crc32.h"
#include "v2util/devicesettings.h"
#include "v2util/printer.h"
#include "v2util/veltoutilities.h"
#include "win/registry.h"

namespace {

// The registry key of the printer's port.
CXString PortKeyOf(HANDLE printer) {
  return VeltoUtilities::ConvertPortNameToRegistryKey(Printer(printer).GetPrinterPort());
}

}  // namespace

DataSourceProvider::DataSourceProvider() = default;

DataSourceProvider::~DataSourceProvider() = default;

DataCache& DataSourceProvider::OpenCache(HANDLE printer) {
  // Opened once, for the printer of the first operation, and kept for the object's life.
  if (!cache_) cache_ = std::make_unique<DataCache>(printer, PortKeyOf(printer), kCacheSeed, true);
  return *cache_;
}

DataCache& DataSourceProvider::OpenKeylessCache(HANDLE printer) {
  // A delete as the first operation settles the object on the printer's own cache.
  if (!cache_) cache_ = std::make_unique<DataCache>(printer, kCacheSeed, true);
  return *cache_;
}

bool DataSourceProvider::ComputeStamp(HANDLE printer, DataCache& cache, DWORD& stamp) const {
  Printer p(printer);
  DeviceSettingsManager settingsManager(p);
  ByteBuffer bytes;
  DWORD seed = 0;
  if (!settingsManager.GetDeviceSettingsDataFromStorage(bytes, seed) || bytes.isEmpty()) return false;
  // The auto-configuration bytes replace the settings when the cache holds them.
  cache.GetCachedBytesValue(kAutoConfigValue, bytes);
  stamp = Crc32::GetCrc(bytes, seed);
  return true;
}

void DataSourceProvider::Save(HANDLE printer, const WCHAR* value, const ByteBuffer& blob) {
  DataCache& cache = OpenCache(printer);
  cache.SetCachedValue(value, blob, false);
  DWORD stamp = 0;
  if (ComputeStamp(printer, cache, stamp)) cache.SetCachedValue(kStampValue, static_cast<LONG>(stamp), false);
}

int DataSourceProvider::IsCacheValid(HANDLE printer, const WCHAR* value) {
  DataCache& cache = OpenCache(printer);
  ByteBuffer blob;
  if (!cache.GetCachedBytesValue(value, blob) || blob.isEmpty()) return kCacheMissing;
  // A stamp of all one bits cannot be told from "none stored".
  const LONG stored = cache.GetCachedLongValue(kStampValue, -1);
  if (stored == -1) return kCacheMissing;
  DWORD stamp = 0;
  if (!ComputeStamp(printer, cache, stamp)) return kCacheMissing;
  return static_cast<LONG>(stamp) == stored ? kCacheValid : kCacheStale;
}

void DataSourceProvider::Delete(HANDLE printer, const WCHAR* value) {
  DataCache& cache = OpenKeylessCache(printer);
  cache.DeleteCache(value, false);
  cache.DeleteCache(kStampValue, false);
}

void DataSourceProvider::Load(HANDLE printer, const WCHAR* value, ByteBuffer& blob) {
  OpenCache(printer).GetCachedBytesValue(value, blob);
}

void DataSourceProvider::SaveDataModelInfoNuggets(HANDLE printer, const ByteBuffer& blob) {
  Save(printer, kInfoNuggetsValue, blob);
}

int DataSourceProvider::IsDataModelInfoNuggetsCacheValid(HANDLE printer) {
  return IsCacheValid(printer, kInfoNuggetsValue);
}

void DataSourceProvider::DeleteDataModelInfoNuggets(HANDLE printer) { Delete(printer, kInfoNuggetsValue); }

void DataSourceProvider::LoadDataModelInfoNuggets(HANDLE printer, ByteBuffer& blob) {
  Load(printer, kInfoNuggetsValue, blob);
}

void DataSourceProvider::CopyDataModelInfoNuggetsToCurrentUser(HANDLE printer) {
  // A cache of its own: the object's cache may sit in another hive or be keyless.
  DataCache machine(printer, HKEY_LOCAL_MACHINE, PortKeyOf(printer), kCacheSeed, true);
  ByteBuffer nuggets;
  ByteBuffer stamp;
  machine.GetCachedBytesValue(kInfoNuggetsValue, nuggets);
  machine.GetCachedBytesValue(kStampValue, stamp);
  machine.SetHKEY(HKEY_CURRENT_USER);
  machine.SetCachedValue(kInfoNuggetsValue, nuggets, false);
  machine.SetCachedValue(kStampValue, stamp, false);
}

void DataSourceProvider::SaveDataModelState(HANDLE printer, const ByteBuffer& blob) {
  Save(printer, kStateValue, blob);
}

int DataSourceProvider::IsDataModelStateCacheValid(HANDLE printer) { return IsCacheValid(printer, kStateValue); }

void DataSourceProvider::DeleteDataModelState(HANDLE printer) { Delete(printer, kStateValue); }

void DataSourceProvider::LoadDataModelState(HANDLE printer, ByteBuffer& blob) { Load(printer, kStateValue, blob); }
