// Fuzz target: the tray-mapping blob kept in printer data, and the capability groups
// (paper, bin, resolution records) read from the private devmode.
//
// Input: byte 0 picks the mode, the rest is the material.
//   0  the rest is the stored (compressed) "TrayMappings" value; "TrayMappingCRC" is the
//      CRC of what it inflates to when it inflates, so the inner parse is reached
//   1  the rest is the inner blob: compressed and stored with a valid CRC (or a wrong one
//      when bit 7 is set)
//   2  the rest holds the three capability groups, each as a u16 length and its bytes
//      (paper 2, bin 6, resolutions 0xFFF7); bits 2-3 of byte 0 pick the reader: 0 the
//      record vectors, 1 the counted answers, 2 a tray handler that takes its device bins
//      from them, 3 all three (one reader an input keeps each input's work, and the
//      features libFuzzer weighs for it, to what that input is about)
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capability_group_reader.h"
#include "fuzz_state.h"
#include "devicecaps/msdevicecapabilities-cachedvectors.h"
#include "devicecaps/msdevicecapabilities.h"
#include "settings/trayhandler.h"
#include "v2util/attributebytes.h"
#include "v2util/cabcompressedbuffer.h"
#include "v2util/crc32.h"
#include "v2util/persistentattributes.h"
#include "v2util/printer.h"

namespace {

using fuzz_support::Check;
using fuzz_support::GroupReader;

void Store(const ByteBuffer& packed, DWORD crc) {
  Printer p(fuzz_support::Printer());
  p.SetPrinterDataBinary(TrayHandler::kMappingsValue, packed);
  p.SetPrinterDataDword(TrayHandler::kMappingsCrcValue, crc);
}

DWORD BlobCrc(ByteBuffer blob) {
  if (blob.getDword() >= 4) std::memset(blob.getLpbyte(), 0, 4);
  return Crc32::GetCrc(blob, TrayHandler::kBlobSeed);
}

// Loads the stored mappings and asks every question over them. While no device bin is
// loaded every question loads again from printer data (as it must), which made a few
// hundred state reads an input; after one such question a spare device bin marks the bins
// loaded, and the rest are answered from what was read.
void ReadMappings(AttributeBytesReader* reader) {
  TrayHandler handler(nullptr, reader, fuzz_support::Printer(), nullptr);
  handler.EnsureTrayMappingsLoaded();
  handler.GetTrayMappingName();
  if (!handler.AreDeviceBinsLoadedOrLoading()) handler.AddTrayMapping(7165, 0x4000, CXString(u"Spare"));
  std::vector<int32_t> bins = {0, 1, 7, 15, 256, -1};
  for (const InputBinRecord& m : handler.GetUserMappings()) {
    Check(m.name[23] == 0);
    bins.push_back(m.binId);
  }
  for (int32_t bin : bins) {
    handler.GetBinName(bin);
    handler.DescribeBinMapping(bin);
    handler.IsBinMapped(bin);
    const ValueId tray = handler.GetTrayValueForBin(bin);
    handler.GetTrayValueEnumForBin(bin);
    handler.GetBinForTrayValue(tray, false);
    handler.GetTrayDisplayName(tray, false);
  }
  handler.LoadTrayMappings();  // the same CRC again: kept
}

void ReadCounted(HANDLE printer, GroupReader& reader);

void ReadGroups(const uint8_t* data, size_t size, unsigned readers) {
  GroupReader reader;
  const DWORD keys[] = {MSDeviceCapabilities::kPaperGroupKey, MSDeviceCapabilities::kBinGroupKey,
                        MSDeviceCapabilities::kResolutionRecordsKey};
  for (DWORD key : keys) {
    if (size < 2) break;
    const size_t length = std::min<size_t>(data[0] | data[1] << 8, size - 2);
    const fuzz_support::ExactCopy group(data + 2, length);
    reader.SetGroup(key, group.bytes.get(), static_cast<DWORD>(length));
    data += 2 + length;
    size -= 2 + length;
  }
  const HANDLE printer = fuzz_support::Printer();
  if (readers == 0 || readers == 3) {
    MsCachedDeviceCapabilities cached(&reader, -1);
    cached.GetPaperDatabaseVector(printer);
    cached.GetResolutionEnumsVector(printer);
    cached.GetInputBinDataVector(printer);
  }
  if (readers == 1 || readers == 3) ReadCounted(printer, reader);
  if (readers == 2 || readers == 3) {
    // No user mappings: the device bins come from the bin group.
    ByteBuffer none;
    const BYTE zero = 0;
    CabCompressedBuffer::CompressBuffer(&zero, 1, none);
    Store(none, 0);
    ReadMappings(&reader);
  }
}

void ReadCounted(HANDLE printer, GroupReader& reader) {
  MSDeviceCapabilities caps;
  for (uint16_t index : {MSDeviceCapabilities::kIndexPaperRecords, MSDeviceCapabilities::kIndexResolutionRecords}) {
    DWORD count = 0;
    if (FAILED(caps.GetCachedDeviceCapabilities(nullptr, printer, nullptr, index, nullptr, &reader, nullptr,
                                                0xFFFFFFFF, &count)))
      continue;
    // The caller sizes its buffer from the count query.
    const size_t record = index == MSDeviceCapabilities::kIndexPaperRecords ? sizeof(MsPaperRecord)
                                                                            : sizeof(ResolutionRecord);
    if (count > 100000) std::abort();
    std::vector<BYTE> out(record * count + 1);
    DWORD again = 0;
    caps.GetCachedDeviceCapabilities(nullptr, printer, nullptr, index, out.data(), &reader, nullptr, 0xFFFFFFFF,
                                     &again);
    Check(again == count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  fuzz_support::Printer();
  const uint8_t mode = data[0];
  const fuzz_support::ExactCopy rest(data + 1, size - 1);
  const DWORD restSize = static_cast<DWORD>(size - 1);
  switch (mode & 3) {
    case 0: {
      const ByteBuffer packed(rest.bytes.get(), restSize);
      ByteBuffer inner;
      DWORD crc = 0;
      if (CabCompressedBuffer::UncompressBuffer(packed, inner)) crc = BlobCrc(inner);
      Store(packed, crc);
      ReadMappings(nullptr);
      break;
    }
    case 1: {
      const ByteBuffer inner(rest.bytes.get(), restSize);
      ByteBuffer packed;
      if (!CabCompressedBuffer::CompressBuffer(inner, packed)) return 0;
      DWORD crc = BlobCrc(inner);
      if (mode & 0x80) crc ^= 1;
      Store(packed, crc);
      ReadMappings(nullptr);
      break;
    }
    default:
      ReadGroups(rest.bytes.get(), restSize, (mode >> 2) & 3);
      break;
  }
  return 0;
}
