// Test helpers for the private DEVMODE part: DEVMODEs in exact-size heap buffers (so
// AddressSanitizer flags any byte read past the end), parts written by hand, and
// settings blobs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "settings/vdevmode.h"
#include "v2util/attributebytes.h"
#include "v2util/crc32.h"
#include "v2util/globalcaches.h"
#include "v2util/persistentattributes.h"
#include "win/environment.h"
#include "win/littleendian.h"

namespace vdevmode_test {

// The fields of a part, little-endian at any address.
using LittleEndian::ReadDword;
using LittleEndian::ReadWord;
using LittleEndian::WriteDword;
using LittleEndian::WriteWord;

// A DEVMODE of exactly `bufferBytes` bytes: public part of `dmSize` bytes, then
// `dmDriverExtra` bytes of driver-private data (claimed; the buffer may be shorter).
class DevmodeBuffer {
 public:
  DevmodeBuffer(size_t bufferBytes, WORD dmSize, WORD dmDriverExtra)
      : bytes_(new BYTE[bufferBytes]()), size_(bufferBytes) {
    DEVMODEW* dm = devmode();
    dm->dmSize = dmSize;
    dm->dmDriverExtra = dmDriverExtra;
    dm->dmSpecVersion = DM_SPECVERSION;
  }
  // The usual DEVMODE: 220 public bytes and a part at offset `k` of the private data,
  // named by Unidrv's size word (offset 8); the buffer ends where the DEVMODE ends.
  static DevmodeBuffer WithPart(WORD k = 16) {
    const WORD extra = static_cast<WORD>(k + VDevmode::kPartSize);
    DevmodeBuffer b(220 + extra, 220, extra);
    b.SetSizeWord(8, k);
    VDevmode::ClearOemDevmode(b.priv() + k);
    return b;
  }
  DevmodeBuffer(const DevmodeBuffer& other) : DevmodeBuffer(other.size_, 0, 0) {
    std::memcpy(bytes_.get(), other.bytes_.get(), size_);
  }

  DEVMODEW* devmode() { return reinterpret_cast<DEVMODEW*>(bytes_.get()); }
  BYTE* data() { return bytes_.get(); }
  size_t size() const { return size_; }
  BYTE* priv() { return bytes_.get() + devmode()->dmSize; }
  // Writes the core driver's private-size word at `wordOffset` of the private data.
  void SetSizeWord(DWORD wordOffset, WORD k) { WriteWord(priv() + wordOffset, k); }
  // The part found in this DEVMODE (checked against the real buffer size).
  BYTE* part() { return VDevmode::GetOemDevmodeFromDevmode(devmode(), size_); }

 private:
  std::unique_ptr<BYTE[]> bytes_;
  size_t size_;
};

using Entry = std::pair<WORD, std::vector<BYTE>>;

// Writes `entries` as they are (order and duplicates kept) into a part, with a correct
// CRC unless `crc` is given.
inline void WriteBag(BYTE* part, const std::vector<Entry>& entries, std::optional<DWORD> crc = std::nullopt) {
  std::memset(part + VDevmode::kCrcOffset, 0, VDevmode::kDataSize);
  WriteWord(part + VDevmode::kBagOffset, static_cast<WORD>(entries.size()));
  DWORD offset = VDevmode::kEntriesOffset;
  for (const auto& [id, value] : entries) {
    WriteWord(part + offset, id);
    WriteWord(part + offset + 2, static_cast<WORD>(value.size()));
    if (!value.empty()) std::memcpy(part + offset + 4, value.data(), value.size());
    offset += 4 + static_cast<DWORD>(value.size());
  }
  WriteDword(part + VDevmode::kCrcOffset, crc ? *crc : Crc32::GetCrc(part + VDevmode::kBagOffset, VDevmode::kBagBytes));
}
inline void FixCrc(BYTE* part) {
  WriteDword(part + VDevmode::kCrcOffset, Crc32::GetCrc(part + VDevmode::kBagOffset, VDevmode::kBagBytes));
}
inline bool CrcMatches(const BYTE* part) {
  return ReadDword(part + VDevmode::kCrcOffset) == Crc32::GetCrc(part + VDevmode::kBagOffset, VDevmode::kBagBytes);
}

inline std::vector<BYTE> Bytes(const ByteBuffer& b) { return b.bytes(); }
inline std::vector<BYTE> TextBytes(const CXString& text) { return ByteBuffer(text).bytes(); }

// A settings blob with the given DocProp and device-capability lists.
inline ByteBuffer SettingsBlob(const AttributeBytesIndexedList& docProp,
                               const AttributeBytesIndexedList& deviceCaps = AttributeBytesIndexedList()) {
  PersistentAttributes attributes;
  attributes.SetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId(), docProp);
  if (!deviceCaps.IsEmpty()) {
    attributes.SetAttributeBytesListForNameSpace(PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId(),
                                                 deviceCaps);
  }
  return attributes.GetPersistentAttributesState();
}
inline AttributeBytesIndexedList OptionList(DWORD feature, DWORD value) {
  AttributeBytesIndexedList list;
  list.SetAttributeBytes(feature, AttributeBytesOptionValue(value));
  return list;
}

// Every test starts with empty process-wide caches and the default environment.
class VDevmodeTest : public ::testing::Test {
 protected:
  void SetUp() override { GlobalCaches::ClearAll(); }
  void TearDown() override {
    GlobalCaches::ClearAll();
    winstub::ResetEnvironment();
  }
};

}  // namespace vdevmode_test
