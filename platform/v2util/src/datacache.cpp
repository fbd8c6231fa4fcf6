// DataCache: whole registry values under a port's or a printer's cache key, and the
// checksum over them.
#include "registrykey.h"
#include "v2util/datacache.h"

#include <algorithm>
#include <vector>

#include "v2util/crc32.h"
#include "v2util/exceptions.h"
#include "v2util/printer.h"
#include "v2util/veltoutilities.h"

namespace {

// Key names are appended directly, so both roots must end in a backslash.
constexpr const WCHAR* kPortsRoot = u"Software\\Velto\\DataCache\\Ports\\";
constexpr const WCHAR* kPrintersRoot = u"Software\\Velto\\DataCache\\Printers\\";

using Key = RegistryKey;

struct CachedValue {
  CXString name;
  DWORD type = REG_NONE;
  ByteBuffer data;
};

// Every value of the key, in case-insensitive name order; empty when the key is absent.
std::vector<CachedValue> ReadAll(HKEY hive, const CXString& path) {
  std::vector<CachedValue> values;
  Key key;
  // A key that cannot be opened for any reason, not only an absent one, gives an empty list.
  if (RegOpenKeyExW(hive, path.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return values;
  for (DWORD i = 0;; ++i) {
    // A registry value name has at most 16383 characters, so this holds the longest one plus its
    // terminator. cchName goes in as room and comes back as length, so it must be set again on
    // each pass.
    WCHAR name[16384];
    DWORD cchName = 16384, type = REG_NONE, cb = 0;
    LONG rc = RegEnumValueW(key.get(), i, name, &cchName, nullptr, &type, nullptr, &cb);
    if (rc != ERROR_SUCCESS) break;
    CachedValue v{CXString(name, cchName), type, ByteBuffer(cb)};
    DWORD size = cb;
    if (RegQueryValueExW(key.get(), v.name.c_str(), nullptr, &v.type, v.data.getLpbyte(), &size) != ERROR_SUCCESS)
      continue;  // removed in between
    // The value may have shrunk since its size was asked; only the bytes really read are kept.
    v.data.resize(size);
    values.push_back(std::move(v));
  }
  // The registry promises no order of enumeration. Sorting keeps the listing in Dump and the
  // chained checksum in GetCurrentCRC from depending on it.
  std::sort(values.begin(), values.end(), [](const CachedValue& a, const CachedValue& b) {
    return a.name.CompareNoCase(b.name) < 0;
  });
  return values;
}

// Runs while a constructor is setting up its members. A bad handle and a failure to read the
// printer's name both reach the caller as ExceptionDataCacheFailure, the latter with the printer
// error's own text.
CXString PrinterKeyPath(HANDLE printer) {
  if (!Printer::IsValidHandle(printer))
    VELTO_THROW(ExceptionDataCacheFailure, u"DataCache::DataCache", u"invalid printer handle");
  try {
    return CXString(kPrintersRoot) +
           VeltoUtilities::ConvertPrinterNameToRegistryKey(Printer(printer).GetPrinterName(), printer);
  } catch (const ExceptionPrinterFailure& e) {
    VELTO_THROW(ExceptionDataCacheFailure, u"DataCache::DataCache", u"%s", e.GetDetail());
  }
}

}  // namespace

CXString DataCache::PortKeyPath(const CXString& portKey) {
  return CXString(kPortsRoot) + VeltoUtilities::ConvertPortNameToRegistryKey(portKey);
}

DataCache::DataCache(HANDLE printer, const CXString& portKey, DWORD seed, bool createKey)
    : DataCache(printer, VeltoUtilities::GetRegistryHiveByContext(), portKey, seed, createKey) {}

// Without createKey the constructor leaves the registry untouched; the first SetCachedValue that
// writes makes the key.
DataCache::DataCache(HANDLE /*printer*/, HKEY hive, const CXString& portKey, DWORD seed, bool createKey)
    : hive_(hive), keyPath_(PortKeyPath(portKey)), seed_(seed) {
  if (createKey) CreateKey();
}

DataCache::DataCache(HANDLE printer, DWORD seed, bool createKey)
    : DataCache(printer, VeltoUtilities::GetRegistryHiveByContext(), seed, createKey) {}

DataCache::DataCache(HANDLE printer, HKEY hive, DWORD seed, bool createKey)
    : hive_(hive), keyPath_(PrinterKeyPath(printer)), seed_(seed) {
  if (createKey) CreateKey();
}

void DataCache::CreateKey() const {
  Key key;
  // Opens the key when it exists already, so calling this again does no harm and keeps the stored
  // values.
  const LONG rc = RegCreateKeyExW(hive_, keyPath_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, key.out(), nullptr);
  if (rc != ERROR_SUCCESS)
    VELTO_THROW(ExceptionDataCacheFailure, u"DataCache::CreateKey", u"cannot make key %s: %s", keyPath_.c_str(), DescribeWin32Error(rc).c_str());
}

// Only the hive changes: later calls use the same path under the new one, and nothing stored is
// moved.
void DataCache::SetHKEY(HKEY hive) { hive_ = hive; }

bool DataCache::GetCachedBytesValue(const CXString& name, ByteBuffer& out, FILETIME* lastWrite) const {
  if (lastWrite) *lastWrite = FILETIME{0, 0};
  Key key;
  if (RegOpenKeyExW(hive_, keyPath_.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return false;
  DWORD type = REG_NONE, size = 0;
  // Asks for the size first, then reads into a buffer of that size. If the value grows in between,
  // the second query fails and the answer is false; out is assigned only after a complete read.
  if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  ByteBuffer data(size);
  if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data.getLpbyte(), &size) != ERROR_SUCCESS)
    return false;
  data.resize(size);
  out = std::move(data);
  return true;
}

LONG DataCache::GetCachedLongValue(const CXString& name, LONG defaultValue) const {
  Key key;
  if (RegOpenKeyExW(hive_, keyPath_.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return defaultValue;
  DWORD type = REG_NONE;
  // Four bytes of room are the limit: a longer value fails the query, a shorter one fails the size
  // check, and both give the default.
  BYTE data[4] = {};
  DWORD size = sizeof(data);
  if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, data, &size) != ERROR_SUCCESS) return defaultValue;
  // REG_BINARY is accepted too, because the ByteBuffer form of SetCachedValue writes that type;
  // four bytes stored that way can be read as a number.
  if ((type != REG_DWORD && type != REG_BINARY) || size != 4) return defaultValue;
  return ByteBuffer(data, 4).getAsLongValue();
}

void DataCache::SetCachedValue(const CXString& name, const ByteBuffer& value, bool onlyWhenChanged) {
  if (onlyWhenChanged) {
    ByteBuffer stored;
    // Only the bytes are compared, not the type, so a REG_DWORD holding the same four bytes counts
    // as unchanged and is not rewritten.
    if (GetCachedBytesValue(name, stored) && stored == value) return;
  }
  Key key;
  LONG rc = RegCreateKeyExW(hive_, keyPath_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            key.out(), nullptr);
  // rc carries on from the key to the value, so the one check below reports a failure of either
  // step.
  if (rc == ERROR_SUCCESS) rc = RegSetValueExW(key.get(), name.c_str(), 0, REG_BINARY, value.getLpbyte(), value.getDword());
  if (rc != ERROR_SUCCESS)
    VELTO_THROW(ExceptionDataCacheFailure, u"DataCache::SetCachedValue", u"cannot write %s\\%s: %s",
                keyPath_.c_str(), name.c_str(), DescribeWin32Error(rc).c_str());
}

void DataCache::SetCachedValue(const CXString& name, LONG value, bool onlyWhenChanged) {
  // ~value differs from value in every bit, so a missing or unreadable number cannot pass for an
  // unchanged one: for 5 the default is -6, and the write goes ahead.
  if (onlyWhenChanged && GetCachedLongValue(name, ~value) == value) return;
  const ByteBuffer bytes = ByteBuffer::createFromLongValue(value);
  Key key;
  LONG rc = RegCreateKeyExW(hive_, keyPath_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            key.out(), nullptr);
  if (rc == ERROR_SUCCESS) rc = RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD, bytes.getLpbyte(), 4);
  if (rc != ERROR_SUCCESS)
    VELTO_THROW(ExceptionDataCacheFailure, u"DataCache::SetCachedValue", u"cannot write %s\\%s: %s",
                keyPath_.c_str(), name.c_str(), DescribeWin32Error(rc).c_str());
}

void DataCache::DeleteCache(const CXString& name, bool removeEmptyKey) {
  {
    // The block ends this key object's life before the emptiness check and the deletion of the key
    // itself.
    Key key;
    if (RegOpenKeyExW(hive_, keyPath_.c_str(), 0, KEY_ALL_ACCESS, key.out()) != ERROR_SUCCESS) return;
    const LONG rc = RegDeleteValueW(key.get(), name.c_str());
    // A value that is already gone counts as deleted, and the clean-up of the empty key still
    // runs.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
      VELTO_THROW(ExceptionDataCacheFailure, u"DataCache::DeleteCache", u"cannot delete %s\\%s: %s",
                  keyPath_.c_str(), name.c_str(), DescribeWin32Error(rc).c_str());
  }
  // ReadAll sees values only, not subkeys. On Windows RegDeleteKeyW refuses a key that has
  // subkeys; its result is ignored, so such a key just stays.
  if (removeEmptyKey && ReadAll(hive_, keyPath_).empty()) RegDeleteKeyW(hive_, keyPath_.c_str());
}

CXString DataCache::Dump() const {
  CXString listing;
  // One line per value with its name, type number and size in bytes; the data itself is not
  // listed.
  for (const auto& v : ReadAll(hive_, keyPath_)) listing.AppendFormat(u"%s %lu %lu\n", v.name, v.type, v.data.getDword());
  return listing;
}

DWORD DataCache::GetCurrentCRC() const {
  // The seed starts the chain and each record's checksum starts the next, so an absent or empty
  // key returns the seed itself.
  DWORD crc = seed_;
  for (const auto& v : ReadAll(hive_, keyPath_)) {
    // A record is the name, four bytes of type, four bytes of size, then the data. A type change
    // therefore enters the checksum even when the bytes stay the same. Changing this layout or the
    // sort order changes the result for the same values.
    ByteBuffer record(v.name);
    const ByteBuffer type = ByteBuffer::createFromLongValue(static_cast<LONG>(v.type));
    const ByteBuffer size = ByteBuffer::createFromLongValue(static_cast<LONG>(v.data.getDword()));
    record.append(type);
    record.append(size);
    record.append(v.data);
    crc = Crc32::GetCrc(record, crc);
  }
  return crc;
}
