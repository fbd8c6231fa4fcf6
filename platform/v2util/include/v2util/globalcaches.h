// GlobalCaches: the utility library's process-wide caches of parsed settings and
// halftones. Thread-safe; they live as long as the process.
//
// Keys: the settings caches are looked up by the CRC of the private devmode part, and a
// CRC alone can collide. So each entry also keeps a copy of the bytes the CRC was taken
// over (the part's bytes from its count word to its end), and the Check calls take those
// bytes too: a hit needs the CRC and every byte to be equal. A collision is a miss, and
// the following Add replaces the entry.
//
// Size: every cache holds at most a fixed number of entries (kMaxPropertyBagEntries,
// kMaxListEntriesPerCache per cache name, kMaxHalftoneEntries); adding to a full cache
// evicts the entry used least recently, so a spooler that runs for months does not grow.
//
// Values are copied in and out (the property-bag buffers are shared, never changed in
// place), so no caller ever holds a reference into a cache.
//
// Modules: the caches outlive the plug-ins that fill them (a process may unload a plug-in
// and keep this library). So an entry holds nothing that another module made: the buffers
// of a property bag are copied on the way in, and the buffers handed out are the cache's.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "v2util/attributebytes.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/types.h"

class GlobalCaches {
 public:
  // A parsed property bag: (property id, shared value) in stored order.
  using PropertyBagEntries = std::vector<std::pair<WORD, std::shared_ptr<ByteBuffer>>>;

  static constexpr size_t kMaxPropertyBagEntries = 64;
  static constexpr size_t kMaxListEntriesPerCache = 64;
  static constexpr size_t kMaxHalftoneEntries = 128;

  // The parsed bag of a part with this CRC and these `length` bytes (the part from its
  // count word on), or none. The buffers are shared with the cache.
  static std::optional<PropertyBagEntries> CheckVDevmodePropertyBagCache(DWORD crc, const BYTE* bytes, DWORD length);
  // Stores a copy of the parsed bag of a part (replacing an entry with the same CRC).
  static void AddVDevmodePropertyBagCacheEntry(DWORD crc, const BYTE* bytes, DWORD length,
                                               const PropertyBagEntries& entries);

  // Copies the cached list of (name space, part CRC, part bytes) into `list`; false (list
  // unchanged) on a miss.
  static bool CheckVDevmodeAttributeBytesIndexedListCache(const AttributeBytesNameSpacesId& nameSpace, DWORD crc,
                                                          const BYTE* bytes, DWORD length,
                                                          AttributeBytesIndexedList& list);
  // Stores a copy of `list` under the cache `cacheName` ("VDevmodeDocPropABILCache",
  // "VDevmodeDeviceCapsABILCache"); each cache name has its own size bound.
  static void AddVDevmodeAttributeBytesIndexedListCacheEntry(const CXString& cacheName,
                                                             const AttributeBytesNameSpacesId& nameSpace, DWORD crc,
                                                             const BYTE* bytes, DWORD length,
                                                             const AttributeBytesIndexedList& list);

  // The halftone (size {W, H} and matrix) cached under the full text `key`; false (out
  // unchanged) on a miss.
  static bool CheckPCLHalftonesCache(const CXString& key, std::pair<SIZE, ByteBuffer>& out);
  static void AddPCLHalftonesCacheEntry(const CXString& key, const std::pair<SIZE, ByteBuffer>& value);

  // Empties every cache (tests, and a process that wants its memory back).
  static void ClearAll();
  // Number of entries now held: property bags, lists (all cache names), halftones.
  static size_t GetPropertyBagCount();
  static size_t GetListCount();
  static size_t GetHalftoneCount();
};
