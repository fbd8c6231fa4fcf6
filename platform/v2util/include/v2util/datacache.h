// DataCache: a printer's cached values in the registry (whole values, one registry write
// each, so a value is either the old one or the new one, never half written).
//
// Where: in the hive given (default: VeltoUtilities::GetRegistryHiveByContext()), key
//   "Software\Velto\DataCache\Ports\<port key>"        with a port key
//   "Software\Velto\DataCache\Printers\<printer key>"  without one (the printer's own)
// where the keys are VeltoUtilities::ConvertPortNameToRegistryKey of the given port key
// and ConvertPrinterNameToRegistryKey of the printer's name, so no name escapes its parent.
// Types: bytes are REG_BINARY, longs REG_DWORD; a long also reads from a 4-byte
// REG_BINARY, and bytes read from any type (its raw bytes).
//
// Checksum: GetCurrentCRC is Crc32::GetCrc, seeded with the object's seed, over every
// value of the key in ascending case-insensitive name order, each as: name in UTF-16LE,
// a 2-byte NUL, type (u32 LE), size (u32 LE), the bytes. An empty cache answers the seed.
#pragma once

#include <cstdint>

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/registry.h"
#include "win/types.h"

class DataCache {
 public:
  // createKey true makes the key at once (ExceptionDataCacheFailure when it cannot be
  // made); false makes it at the first write. Port-key caches do not use the handle.
  DataCache(HANDLE printer, const CXString& portKey, DWORD seed, bool createKey);
  DataCache(HANDLE printer, HKEY hive, const CXString& portKey, DWORD seed, bool createKey);
  // The printer's own cache; the handle must be valid (else ExceptionDataCacheFailure).
  DataCache(HANDLE printer, DWORD seed, bool createKey);
  DataCache(HANDLE printer, HKEY hive, DWORD seed, bool createKey);
  DataCache(const DataCache&) = delete;
  DataCache& operator=(const DataCache&) = delete;

  // Moves the cache to another hive (same key path); later calls use that hive.
  void SetHKEY(HKEY hive);
  HKEY GetHKEY() const { return hive_; }
  // The registry path of the cache (below the hive).
  const CXString& GetKeyPath() const { return keyPath_; }

  // Reads value `name`. Present: replaces `out` with its bytes and answers true. Absent:
  // answers false and leaves `out` as it was. `lastWrite`, when given, receives 0 (the
  // stand-in registry keeps no per-value times).
  bool GetCachedBytesValue(const CXString& name, ByteBuffer& out, FILETIME* lastWrite = nullptr) const;
  // Reads a long (REG_DWORD or 4-byte REG_BINARY); `defaultValue` when absent or of
  // another form.
  LONG GetCachedLongValue(const CXString& name, LONG defaultValue) const;

  // Writes a value (REG_BINARY / REG_DWORD). onlyWhenChanged true skips the write when the
  // stored value already holds these bytes. Throws ExceptionDataCacheFailure.
  void SetCachedValue(const CXString& name, const ByteBuffer& value, bool onlyWhenChanged);
  void SetCachedValue(const CXString& name, LONG value, bool onlyWhenChanged);
  // Removes a value (absent is fine); removeEmptyKey true also removes the key when no
  // value is left. Throws ExceptionDataCacheFailure when the registry refuses.
  void DeleteCache(const CXString& name, bool removeEmptyKey);

  // A listing of the cache for traces and tests: one line per value, "name type size",
  // in checksum order. Byte contents are never listed.
  CXString Dump() const;
  // Checksum of the cache's present content (see above).
  DWORD GetCurrentCRC() const;
  DWORD GetSeed() const { return seed_; }

 private:
  // Makes the key when it is missing; throws ExceptionDataCacheFailure.
  void CreateKey() const;
  static CXString PortKeyPath(const CXString& portKey);

  HKEY hive_;
  CXString keyPath_;
  DWORD seed_;
};
