// Fuzz target: VDevmode over a DEVMODEW and driver-private bytes from an application.
//
// Input: byte 0 picks the shape, the rest is the material.
//   shape & 3 == 0  the rest is the whole DEVMODE, in a buffer of exactly its length
//                   (dmSize and dmDriverExtra as the bytes say);
//   shape & 3 == 1  a DEVMODEW of 220 bytes with a Unidrv size word, and a private part
//                   with a valid header whose bag bytes (count and entries) are the rest,
//                   CRC made valid unless shape & 4;
//   shape & 3 == 2  as 1, but the rest is the settings blob, stored as property 1
//                   through SetProperty/SavePropertyBag, then read by a fresh reader;
//   shape & 3 == 3  CopyOemDevmode from the rest (its real size) into a 5956-byte part.
// Bits 4-7 shorten or lengthen the buffer around the DEVMODE (the sized attach must
// refuse a DEVMODE that claims more than its buffer).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_state.h"
#include "v2util/crc32.h"
#include "settings/vdevmode.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void PutWord(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void PutDword(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// Reads everything a caller reads from an attached reader.
void Touch(VDevmode& reader) {
  reader.LoadPropertyBag();
  for (WORD id : {1, 2, 4, 11, 14, 15, 16, 18, 22, 23, 0, 0xFFFF}) {
    const ByteBuffer* value = reader.GetProperty(id);
    if (value && value->getDword() > 0) Check(value->getLpbyte() != nullptr);
    CXString text;
    reader.GetPropertyString(id, text);
  }
  const AttributeBytesIndexedList* docProp = reader.GetDocPropIndexedListConst();
  Check(docProp != nullptr);
  std::vector<DWORD> features = {0, 1, 168, 193, 175, 0xFFFFFFFF};
  for (DWORD i = 0; i < docProp->GetCount() && i < 64; ++i)
    features.push_back(docProp->GetAttributeBytesByIndex(i)->GetFeatureId().GetFeatureId());
  for (DWORD f : features) {
    bool present = false;
    reader.GetOptionValueFromAttributeBytes(f, &present);
    reader.GetIntegerValueFromAttributeBytes(f, &present);
    reader.GetBooleanValueFromAttributeBytes(f, &present);
    reader.GetStringValueFromAttributeBytes(f, &present);
    reader.GetDimensionValueFromAttributeBytes(f, &present);
    reader.GetDateTimeValueFromAttributeBytes(f, &present);
    reader.GetCollectionFromAttributeBytes(f, &present);
    CXString name;
    reader.GetNewValueIdFromAttributeBytes(f, &name, &present);
  }
  reader.IsAttributeBytesListEmpty();
  reader.GetIndexedListForNameSpace(PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId());
  reader.LoadIndexedListForNameSpace(AttributeBytesNameSpacesId(7));
  reader.GetDocPropIndexedList();
}

// A buffer of `dmBytes` DEVMODE bytes inside `bufferBytes` (>= 1) bytes of heap.
struct DevmodeBuffer {
  explicit DevmodeBuffer(size_t bufferBytes) : bytes(new BYTE[std::max<size_t>(bufferBytes, 1)]), size(bufferBytes) {
    std::memset(bytes.get(), 0, std::max<size_t>(bufferBytes, 1));
  }
  DEVMODEW* dm() { return reinterpret_cast<DEVMODEW*>(bytes.get()); }
  std::unique_ptr<BYTE[]> bytes;
  size_t size;
};

// Attaches with the sized forms and reads; the unsized forms only where the DEVMODE is
// known to fit its buffer.
void AttachAndRead(DevmodeBuffer& buf) {
  if (buf.size < sizeof(DEVMODEW)) {
    // Too short for the record: the sized forms must refuse without reading it.
    Check(VDevmode::GetOemDevmodeFromDevmode(buf.dm(), buf.size) == nullptr);
    VDevmode reader;
    Check(!reader.AttachToDevmode(buf.dm(), true, buf.size));
    return;
  }
  const bool fits = VDevmode::IsDevmodeWithinBuffer(buf.dm(), buf.size);
  BYTE* part = VDevmode::GetOemDevmodeFromDevmode(buf.dm(), buf.size);
  if (part) {
    Check(fits);
    Check(part >= buf.bytes.get() && part + VDevmode::kPartSize <= buf.bytes.get() + buf.size);
  }
  VDevmode reader;
  reader.AttachToDevmode(buf.dm(), true, buf.size);
  Check(reader.GetOemPart() == part);
  Touch(reader);
  if (part) {
    // A round trip through the bag keeps the part readable.
    reader.SetProperty(VDevmodePropertyId::ClientText, ByteBuffer(reinterpret_cast<const BYTE*>("x\0"), 2));
    reader.SavePropertyBag();
    VDevmode again;
    again.AttachToDevmode(buf.dm(), true, buf.size);
    Touch(again);
  }
}

// DEVMODEW with a Unidrv size word pointing at a valid part header; returns the part.
BYTE* BuildPart(DevmodeBuffer& buf, WORD offset) {
  DEVMODEW* dm = buf.dm();
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = static_cast<WORD>(offset + VDevmode::kPartSize);
  BYTE* priv = buf.bytes.get() + sizeof(DEVMODEW);
  PutWord(priv + 8, offset);
  BYTE* part = priv + offset;
  VDevmode::ClearOemDevmode(part);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::StateDirectory();
  if (size < 1 || size > 64 * 1024) return 0;
  const uint8_t shape = data[0];
  const uint8_t* rest = data + 1;
  const size_t restSize = size - 1;
  // Signed slack in bytes: -8..+7.
  const int slack = static_cast<int>(shape >> 4) - 8;

  switch (shape & 3) {
    case 0: {
      size_t bytes = restSize;
      if (slack < 0) bytes = bytes > size_t(-slack) ? bytes + slack : 0;
      DevmodeBuffer buf(bytes);
      std::memcpy(buf.bytes.get(), rest, std::min(bytes, restSize));
      AttachAndRead(buf);
      break;
    }
    case 1: {
      constexpr WORD kOffset = 16;
      const size_t exact = sizeof(DEVMODEW) + kOffset + VDevmode::kPartSize;
      DevmodeBuffer buf(static_cast<size_t>(static_cast<ptrdiff_t>(exact) + slack));
      if (buf.size < exact) {
        // The claimed DEVMODE does not fit: build it in a full buffer, then check the
        // sized forms against the short length.
        DevmodeBuffer full(exact);
        BuildPart(full, kOffset);
        std::memcpy(buf.bytes.get(), full.bytes.get(), buf.size);
        AttachAndRead(buf);
        break;
      }
      BYTE* part = BuildPart(buf, kOffset);
      std::memcpy(part + VDevmode::kBagOffset, rest, std::min<size_t>(restSize, VDevmode::kBagBytes));
      DWORD crc = Crc32::GetCrc(part + VDevmode::kBagOffset, VDevmode::kBagBytes);
      if (shape & 4) crc ^= 1;
      PutDword(part + VDevmode::kCrcOffset, crc);
      if (shape & 4) {
        // A part with a wrong CRC holds no property.
        VDevmode reader;
        reader.AttachToDevmode(buf.dm(), true, buf.size);
        const bool empty = crc == 0 && part[VDevmode::kBagOffset] == 0 && part[VDevmode::kBagOffset + 1] == 0;
        if (!empty) {
          Check(!reader.LoadPropertyBag());
          for (WORD id : {1, 2, 4, 22, 23}) Check(reader.GetProperty(id) == nullptr);
        }
      }
      AttachAndRead(buf);
      break;
    }
    case 2: {
      constexpr WORD kOffset = 16;
      DevmodeBuffer buf(sizeof(DEVMODEW) + kOffset + VDevmode::kPartSize);
      BuildPart(buf, kOffset);
      {
        VDevmode writer;
        writer.AttachToDevmode(buf.dm(), true, buf.size);
        Check(writer.IsAttached());
        writer.SetProperty(VDevmodePropertyId::SettingsBlob, ByteBuffer(rest, static_cast<DWORD>(restSize)));
        Touch(writer);
        // A bag that does not fit leaves the part as it was.
        const std::vector<BYTE> before(writer.GetOemPart(), writer.GetOemPart() + VDevmode::kPartSize);
        if (!writer.SavePropertyBag())
          Check(std::equal(before.begin(), before.end(), writer.GetOemPart()));
      }
      AttachAndRead(buf);
      break;
    }
    case 3: {
      const fuzz_support::ExactCopy source(rest, restSize);
      std::vector<BYTE> target(VDevmode::kPartSize);
      if (shape & 4) VDevmode::StampOemDevmodeHeader(target.data());
      Check(VDevmode::CopyOemDevmode(restSize ? source.bytes.get() : nullptr, restSize, target.data(), target.size()) ==
            (restSize != 0));
      // In place, over the same bytes, when the source is a whole part.
      if (restSize >= VDevmode::kPartSize) {
        std::vector<BYTE> same(rest, rest + VDevmode::kPartSize);
        VDevmode::CopyOemDevmode(same.data(), same.size(), same.data(), same.size());
      }
      break;
    }
  }
  return 0;
}
