// VDevmode: the property bag of the private part (load, read, change, save).
#include <cstring>

#include "settings/vdevmode.h"
#include "v2util/crc32.h"
#include "v2util/globalcaches.h"
#include "win/littleendian.h"

namespace {
constexpr DWORD kEntryHeaderBytes = 4;  // u16 id, u16 length
}  // namespace

bool VDevmode::PartCrcIsValid() const {
  const DWORD crc = LittleEndian::ReadDword(part_ + kCrcOffset);
  if (crc == 0 && LittleEndian::ReadWord(part_ + kBagOffset) == 0) return true;  // an empty part has no CRC
  return crc == Crc32::GetCrc(part_ + kBagOffset, kBagBytes);
}

bool VDevmode::LoadPropertyBag() {
  if (!part_) {
    bagNeedsLoad_ = false;
    return false;
  }
  if (!bagNeedsLoad_) return true;
  bagNeedsLoad_ = false;
  if (!PartCrcIsValid()) return false;  // reads as holding no property until the next attach

  const DWORD crc = LittleEndian::ReadDword(part_ + kCrcOffset);
  const BYTE* bagBytes = part_ + kBagOffset;
  if (useProcessWideCaches_) {
    if (auto cached = GlobalCaches::CheckVDevmodePropertyBagCache(crc, bagBytes, kBagBytes)) {
      for (auto& [id, buffer] : *cached) bag_.emplace(id, buffer);
      return true;
    }
  }

  // Parse; an entry whose header or value would pass the end of the part ends the bag.
  GlobalCaches::PropertyBagEntries read;
  const DWORD count = LittleEndian::ReadWord(bagBytes);
  DWORD offset = kEntriesOffset;
  for (DWORD i = 0; i < count; ++i) {
    if (kPartSize - offset < kEntryHeaderBytes) break;
    const WORD id = LittleEndian::ReadWord(part_ + offset);
    const WORD length = LittleEndian::ReadWord(part_ + offset + 2);
    offset += kEntryHeaderBytes;
    if (kPartSize - offset < length) break;
    auto buffer = std::make_shared<ByteBuffer>(part_ + offset, length);
    offset += length;
    bag_.emplace(id, buffer);  // a repeated id keeps its first entry
    if (useProcessWideCaches_) read.emplace_back(id, std::move(buffer));
  }
  if (useProcessWideCaches_) GlobalCaches::AddVDevmodePropertyBagCacheEntry(crc, bagBytes, kBagBytes, read);
  return true;
}

const ByteBuffer* VDevmode::GetProperty(WORD id) {
  LoadPropertyBag();
  auto it = bag_.find(id);
  return it == bag_.end() ? nullptr : it->second.get();
}

bool VDevmode::GetPropertyString(WORD id, CXString& out) {
  const ByteBuffer* value = GetProperty(id);
  if (!value) return false;
  out = value->getAsStringValue();
  return true;
}

bool VDevmode::SetProperty(WORD id, const ByteBuffer& value) {
  LoadPropertyBag();
  // A new buffer each time: the old one may be shared with the process-wide cache.
  bag_[id] = std::make_shared<ByteBuffer>(value);
  dirty_ = true;
  if (id == VDevmodePropertyId::SettingsBlob) {
    DropCachedList();
    bag_[VDevmodePropertyId::SettingsHash] =
        std::make_shared<ByteBuffer>(ByteBuffer::createFromLongValue(static_cast<LONG>(HashDocPropSettings(value))));
  }
  return true;
}

DWORD VDevmode::HashDocPropSettings(const ByteBuffer& settingsBlob) {
  const PersistentAttributes attributes(settingsBlob, false, nullptr);
  const ByteBuffer state =
      attributes.GetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId())
          .GetAttributeBytesRawListState();
  return Hash32::GetHash32(state);
}

bool VDevmode::SavePropertyBag(bool /*flag*/) {
  bool answer = true;
  if (dirty_) {
    answer = false;
    size_t needed = 2;  // the count word
    bool fits = part_ != nullptr && bag_.size() <= 0xFFFF;
    for (const auto& [id, buffer] : bag_) {
      fits = fits && buffer->getDword() <= 0xFFFF;
      needed += kEntryHeaderBytes + buffer->getDword();
    }
    if (fits && needed <= kBagBytes) {
      std::memset(part_ + kCrcOffset, 0, kDataSize);
      LittleEndian::WriteWord(part_ + kBagOffset, static_cast<WORD>(bag_.size()));
      DWORD offset = kEntriesOffset;
      for (const auto& [id, buffer] : bag_) {  // std::map: ascending ids
        LittleEndian::WriteWord(part_ + offset, id);
        LittleEndian::WriteWord(part_ + offset + 2, static_cast<WORD>(buffer->getDword()));
        offset += kEntryHeaderBytes;
        if (buffer->getDword() != 0) std::memcpy(part_ + offset, buffer->getLpbyte(), buffer->getDword());
        offset += buffer->getDword();
      }
      LittleEndian::WriteDword(part_ + kCrcOffset, Crc32::GetCrc(part_ + kBagOffset, kBagBytes));
      dirty_ = false;
      answer = true;
    }
  }
  OnPropertyBagSaved();
  return answer;
}
