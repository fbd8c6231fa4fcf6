/*
 * Reads and writes a blob of attribute lists keyed by name space id: magic, version and count,
 * then an id, a byte length and the list for each name space. Loading is all or nothing, so a
 * malformed blob leaves the object invalid and without lists. The accessors work on the map in
 * memory, and saving serializes that map in the form the constructor accepts.
 */
#include "v2util/persistentattributes.h"

#include <cstring>
#include <vector>

#include "attributebytes-codec.h"

namespace {

constexpr BYTE kBlobMagic[4] = {'T', 'P', 'A', '1'};
constexpr DWORD kBlobVersion = 1;
constexpr size_t kNameSpaceHeaderSize = 8;  // u32 id, u32 length

}  // namespace

PersistentAttributes::PersistentAttributes(const BYTE* blob, DWORD length, bool, const CXString*) {
  if (blob == nullptr || length == 0) return;  // nothing stored yet: valid and empty
  attributebytes_codec::ByteReader r(blob, length);
  const BYTE* magic = nullptr;
  DWORD version = 0;
  DWORD count = 0;
  valid_ = false;
  // Each name space needs at least its 8-byte header, so 20 remaining bytes allow a count of 2 at
  // most. This bounds the loop before it starts.
  if (!r.Take(4, magic) || std::memcmp(magic, kBlobMagic, 4) != 0 || !r.ReadU32(version) ||
      version != kBlobVersion || !r.ReadU32(count) || count > r.Left() / kNameSpaceHeaderSize)
    return;
  std::map<LONG, AttributeBytesRawList> spaces;
  bool first = true;
  LONG last = 0;
  for (DWORD i = 0; i < count; ++i) {
    DWORD id = 0;
    DWORD size = 0;
    const BYTE* list = nullptr;
    if (!r.ReadU32(id) || !r.ReadU32(size) || !r.Take(size, list)) return;
    const LONG ns = static_cast<LONG>(id);
    // Compared as signed values, the order in which the map writes them. The flag is needed
    // because the first id may be any LONG, even negative.
    if (!first && ns <= last) return;  // ids strictly ascending: no repeats
    AttributeBytesRawList raw(list, size);
    if (!raw.IsValid()) return;
    spaces.emplace(ns, std::move(raw));
    first = false;
    last = ns;
  }
  // Leftover bytes make the whole blob invalid.
  if (r.Left() != 0) return;
  nameSpaces_ = std::move(spaces);
  valid_ = true;
}

AttributeBytesRawList PersistentAttributes::GetAttributeBytesListForNameSpace(
    const AttributeBytesNameSpacesId& nameSpace) const {
  const auto it = nameSpaces_.find(nameSpace.GetNameSpaceId());
  // An absent name space also yields an empty list; HasNameSpace tells the two apart.
  return it != nameSpaces_.end() ? it->second : AttributeBytesRawList();
}

bool PersistentAttributes::HasNameSpace(const AttributeBytesNameSpacesId& nameSpace) const {
  return nameSpaces_.count(nameSpace.GetNameSpaceId()) != 0;
}

void PersistentAttributes::SetAttributeBytesListForNameSpace(const AttributeBytesNameSpacesId& nameSpace,
                                                             const AttributeBytesRawList& list) {
  nameSpaces_.insert_or_assign(nameSpace.GetNameSpaceId(), list);
}

ByteBuffer PersistentAttributes::GetPersistentAttributesState() const {
  using namespace attributebytes_codec;
  std::vector<BYTE> out(kBlobMagic, kBlobMagic + 4);
  PutU32(out, kBlobVersion);
  PutU32(out, static_cast<DWORD>(nameSpaces_.size()));
  for (const auto& [id, list] : nameSpaces_) {
    PutU32(out, static_cast<DWORD>(id));
    const size_t lengthAt = out.size();
    PutU32(out, 0);
    WriteList(list.GetEntries().data(), list.GetCount(), out);
    // The length is known only after the list is written, and excludes its own 4 bytes: with the
    // field at 16 and the end at 30, it is 30 - 16 - 4 = 10.
    PatchU32(out, lengthAt, static_cast<DWORD>(out.size() - lengthAt - 4));
  }
  return ByteBuffer(out.data(), static_cast<DWORD>(out.size()));
}
