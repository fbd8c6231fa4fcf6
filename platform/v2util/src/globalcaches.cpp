/*
 * Holds process-wide caches that share one mutex: property bags found by CRC, attribute lists
 * found by name space and CRC within named groups, and halftones found by text. The Add functions
 * build or receive a value and store it under the lock, and the Check functions copy a hit out
 * before releasing it. For bags and lists the CRC only selects a candidate; the stored source
 * bytes must also match, so a CRC collision reads as a miss. When a cache is full, the entry used
 * longest ago makes room.
 */
#include "v2util/globalcaches.h"

#include <list>
#include <map>
#include <mutex>
#include <algorithm>

namespace {

// A bounded map that forgets the least recently used entry when full.
template <class Key, class Value>
class LruCache {
 public:
  // Capacity must be at least 1, because Put looks at the last list node before it inserts.
  explicit LruCache(size_t capacity) : capacity_(capacity) {}

  // A lookup also reorders the list, so it needs the same exclusive lock as a write. The pointer
  // lasts only until the entry is dropped, hence callers copy from it while still holding the
  // mutex.
  Value* Find(const Key& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    // Splicing relinks the node without copying it, and the iterator kept in index_ stays valid.
    order_.splice(order_.begin(), order_, it->second);  // now the most recent
    return &it->second->second;
  }

  // Replacing an existing key never evicts anything. With capacity 2, after Put A, Put B and Find
  // A, a Put of C drops B, since A was used later.
  void Put(const Key& key, Value value) {
    const auto it = index_.find(key);
    if (it != index_.end()) {
      it->second->second = std::move(value);
      order_.splice(order_.begin(), order_, it->second);
      return;
    }
    if (order_.size() >= capacity_) {
      // The index goes first: its key is read from the node that pop_back destroys.
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    order_.emplace_front(key, std::move(value));
    index_.emplace(key, order_.begin());
  }

  void Erase(const Key& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return;
    // The list node is erased through the index entry, so that entry has to outlive this step.
    order_.erase(it->second);
    index_.erase(it);
  }

  size_t Size() const { return order_.size(); }
  void Clear() {
    index_.clear();
    order_.clear();
  }

 private:
  size_t capacity_;
  std::list<std::pair<Key, Value>> order_;  // most recent first
  std::map<Key, typename std::list<std::pair<Key, Value>>::iterator> index_;
};

struct BagEntry {
  // Full input the entries were built from, kept to tell apart inputs with equal CRCs.
  std::vector<BYTE> source;
  GlobalCaches::PropertyBagEntries entries;
};

struct ListEntry {
  std::vector<BYTE> source;
  AttributeBytesIndexedList list;
};

using ListKey = std::pair<LONG, DWORD>;  // name space, CRC

struct Caches {
  // Not recursive: a function that holds it must not call another public GlobalCaches function.
  std::mutex mutex;
  LruCache<DWORD, BagEntry> bags{GlobalCaches::kMaxPropertyBagEntries};
  // The entry limit applies to each name separately.
  std::map<std::u16string, LruCache<ListKey, ListEntry>> lists;  // by cache name
  LruCache<std::u16string, std::pair<SIZE, ByteBuffer>> halftones{GlobalCaches::kMaxHalftoneEntries};
};

// Never destroyed: other libraries may still use the caches while the process exits.
Caches& Instance() {
  static Caches* caches = new Caches;
  return *caches;
}

bool SameBytes(const std::vector<BYTE>& kept, const BYTE* bytes, DWORD length) {
  if (kept.size() != length) return false;
  // Length 0 is settled first, as bytes may then be null.
  return length == 0 || std::equal(kept.begin(), kept.end(), bytes);
}

std::vector<BYTE> CopyBytes(const BYTE* bytes, DWORD length) {
  return bytes != nullptr ? std::vector<BYTE>(bytes, bytes + length) : std::vector<BYTE>();
}

}  // namespace

std::optional<GlobalCaches::PropertyBagEntries> GlobalCaches::CheckVDevmodePropertyBagCache(DWORD crc,
                                                                                             const BYTE* bytes,
                                                                                             DWORD length) {
  if (bytes == nullptr && length != 0) return std::nullopt;
  Caches& c = Instance();
  std::lock_guard lock(c.mutex);
  BagEntry* e = c.bags.Find(crc);
  // A different input with the same CRC is a miss, though Find has already made that entry the
  // most recent.
  if (e == nullptr || !SameBytes(e->source, bytes, length)) return std::nullopt;
  return e->entries;
}

void GlobalCaches::AddVDevmodePropertyBagCacheEntry(DWORD crc, const BYTE* bytes, DWORD length,
                                                    const PropertyBagEntries& entries) {
  if (bytes == nullptr && length != 0) return;
  // The caller's buffers were made in the caller's module, and so was the code that frees
  // them; a plug-in may be unloaded while the cache outlives it. The cache keeps buffers of
  // its own making, so that dropping an entry never runs code of a module that is gone.
  BagEntry entry{CopyBytes(bytes, length), {}};
  entry.entries.reserve(entries.size());
  for (const auto& [id, buffer] : entries)
    entry.entries.emplace_back(id, buffer ? std::make_shared<ByteBuffer>(*buffer) : nullptr);
  // The copies are complete before the lock is taken, which keeps the locked section short.
  Caches& c = Instance();
  std::lock_guard lock(c.mutex);
  // One entry per CRC: a colliding input replaces the earlier one.
  c.bags.Put(crc, std::move(entry));
}

bool GlobalCaches::CheckVDevmodeAttributeBytesIndexedListCache(const AttributeBytesNameSpacesId& nameSpace, DWORD crc,
                                                               const BYTE* bytes, DWORD length,
                                                               AttributeBytesIndexedList& list) {
  if (bytes == nullptr && length != 0) return false;
  const ListKey key(nameSpace.GetNameSpaceId(), crc);
  Caches& c = Instance();
  std::lock_guard lock(c.mutex);
  // The caller gives no cache name, so every group is searched. A key whose bytes differ does not
  // end the search.
  for (auto& [name, cache] : c.lists) {
    ListEntry* e = cache.Find(key);
    if (e != nullptr && SameBytes(e->source, bytes, length)) {
      list = e->list;
      return true;
    }
  }
  return false;
}

void GlobalCaches::AddVDevmodeAttributeBytesIndexedListCacheEntry(const CXString& cacheName,
                                                                  const AttributeBytesNameSpacesId& nameSpace,
                                                                  DWORD crc, const BYTE* bytes, DWORD length,
                                                                  const AttributeBytesIndexedList& list) {
  if (bytes == nullptr && length != 0) return;
  ListEntry entry{CopyBytes(bytes, length), list};
  const ListKey key(nameSpace.GetNameSpaceId(), crc);
  Caches& c = Instance();
  std::lock_guard lock(c.mutex);
  // The same key under another cache name would shadow this entry: drop it there.
  for (auto& [name, cache] : c.lists) {
    if (name != cacheName.str()) cache.Erase(key);
  }
  // Builds a cache only for a new name; an existing one keeps its entries.
  auto it = c.lists.try_emplace(cacheName.str(), kMaxListEntriesPerCache).first;
  it->second.Put(key, std::move(entry));
}

bool GlobalCaches::CheckPCLHalftonesCache(const CXString& key, std::pair<SIZE, ByteBuffer>& out) {
  Caches& c = Instance();
  std::lock_guard lock(c.mutex);
  // The text key alone decides a hit here, with no source bytes to compare. On a miss, out is left
  // untouched.
  const auto* e = c.halftones.Find(key.str());
  if (e == nullptr) return false;
  out = *e;
  return true;
}

void GlobalCaches::AddPCLHalftonesCacheEntry(const CXString& key, const std::pair<SIZE, ByteBuffer>& value) {
  Caches& c = Instance();
  std::lock_guard lock(c.mutex);
  c.halftones.Put(key.str(), value);
}

void GlobalCaches::ClearAll() {
  Caches& c = Instance();
  std::lock_guard lock(c.mutex);
  c.bags.Clear();
  c.lists.clear();
  c.halftones.Clear();
}

size_t GlobalCaches::GetPropertyBagCount() {
  Caches& c = Instance();
  std::lock_guard lock(c.mutex);
  return c.bags.Size();
}

size_t GlobalCaches::GetListCount() {
  Caches& c = Instance();
  std::lock_guard lock(c.mutex);
  size_t n = 0;
  // Adding a list removes its key from the other names, so no key is counted twice.
  for (auto& [name, cache] : c.lists) n += cache.Size();
  return n;
}

size_t GlobalCaches::GetHalftoneCount() {
  Caches& c = Instance();
  std::lock_guard lock(c.mutex);
  return c.halftones.Size();
}
