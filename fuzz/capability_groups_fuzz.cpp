// Fuzz target: the eight capability groups as they come back from storage, asked every
// public and private DC_* index, and read into the record vectors.
//
// Input: byte 0 picks where the groups are stored (bit 0: registry values of an
// application's port cache, else the private devmode); then, for each stored group in
// the order paper 2, bins 6, media 35, media ready 29, dependent files 14, scalars 32,
// staple 30, resolutions 13 and 0xFFF7, a u16 length and that many bytes.
//
// Every answer's buffer is sized from its own count query, as a caller does; AddressSanitizer
// catches any read past a group blob or write past the buffer.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "ddi/devmode.h"
#include "devicecaps/msdevicecapabilities-cachedvectors.h"
#include "devicecaps/msdevicecapabilities.h"
#include "capability_group_reader.h"
#include "fuzz_state.h"
#include "v2util/attributebytes.h"
#include "v2util/datacache.h"
#include "v2util/persistentattributes.h"
#include "v2util/veltoutilities.h"

namespace {

using fuzz_support::Check;
using fuzz_support::GroupReader;

struct Stored {
  DWORD key;
  const WCHAR* registryValue;
};
constexpr Stored kStored[] = {{2, u"VPaperCaps"},  {6, u"VBinCaps"},           {35, u"VMediaCaps"},
                              {29, u"VMediaReady"}, {14, u"VDependentFilesCaps"}, {32, u"VDevCaps"},
                              {30, u"VStaple"},     {13, u"VResolutions"},       {0xFFF7, u"VResolutions"}};

// Bytes of buffer per counted item of an index (packed names take a whole slot each); 0
// for the indexes whose answer is a value, not a count.
size_t BytesPerItem(uint16_t index) {
  switch (index) {
    case DC_FIELDS: case DC_MINEXTENT: case DC_MAXEXTENT: case DC_DUPLEX: case DC_COPIES: case DC_COLLATE:
    case DC_PRINTRATE: case DC_PRINTRATEUNIT: case DC_PRINTERMEM: case DC_STAPLE: case DC_PRINTRATEPPM:
    case DC_COLORDEVICE: case MSDeviceCapabilities::kIndexCollation: case MSDeviceCapabilities::kIndexColour:
    case MSDeviceCapabilities::kIndexTrayMapping:
      return 0;
    case DC_PAPERS: case DC_BINS: return 2;
    case DC_PAPERSIZE: case DC_ENUMRESOLUTIONS: case MSDeviceCapabilities::kIndexBinEntries: return 8;
    case MSDeviceCapabilities::kIndexTrayValues: case DC_MEDIATYPES: return 4;
    case DC_BINNAMES: return 48;
    case MSDeviceCapabilities::kIndexPaperRecords: return 152;
    case MSDeviceCapabilities::kIndexResolutionRecords: return 76;
    default: return 128;
  }
}

constexpr uint16_t kIndexes[] = {
    DC_FIELDS, DC_PAPERS, DC_PAPERSIZE, DC_MINEXTENT, DC_MAXEXTENT, DC_BINS, DC_DUPLEX, DC_BINNAMES,
    DC_ENUMRESOLUTIONS, DC_FILEDEPENDENCIES, DC_PAPERNAMES, DC_COPIES, DC_COLLATE, DC_PRINTRATE, DC_PRINTRATEUNIT,
    DC_PRINTERMEM, DC_MEDIAREADY, DC_STAPLE, DC_PRINTRATEPPM, DC_COLORDEVICE, DC_MEDIATYPENAMES, DC_MEDIATYPES,
    MSDeviceCapabilities::kIndexCollation, MSDeviceCapabilities::kIndexTrayValues,
    MSDeviceCapabilities::kIndexBinEntries, MSDeviceCapabilities::kIndexColour,
    MSDeviceCapabilities::kIndexPackedPaperNames, MSDeviceCapabilities::kIndexPackedMediaReady,
    MSDeviceCapabilities::kIndexResolutionRecords, MSDeviceCapabilities::kIndexPackedBinNames,
    MSDeviceCapabilities::kIndexPaperRecords, MSDeviceCapabilities::kIndexTrayMapping};

void AskEverything(MSDeviceCapabilities& caps, HANDLE printer, AttributeBytesReader* reader) {
  for (uint16_t index : kIndexes) {
    // Unidrv's own answer is 0: an answer that keeps it (an empty media-ready list) is 0.
    DWORD count = 0;
    const HRESULT hr =
        caps.GetCachedDeviceCapabilities(nullptr, printer, nullptr, index, nullptr, reader, nullptr, 0, &count);
    if (hr != S_OK && hr != MSDeviceCapabilities::kVectorRead) continue;
    if (BytesPerItem(index) == 0) continue;
    // A count never passes what the stored bytes can hold (the count floors aside).
    Check(count <= 256 * 1024);
    std::vector<BYTE> out(BytesPerItem(index) * count + 1);
    DWORD again = 0;
    caps.GetCachedDeviceCapabilities(nullptr, printer, nullptr, index, out.data(), reader, nullptr, 0, &again);
    Check(again <= count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  const HANDLE printer = fuzz_support::Printer();
  const bool registry = data[0] & 1;
  ++data;
  --size;
  GroupReader reader;
  winstub::Environment env = winstub::CurrentEnvironment();
  env.context = registry ? winstub::ProcessContext::Application : winstub::ProcessContext::Spooler;
  winstub::SetEnvironment(env);
  // One cache object writes every group of an input, as the capability object does.
  std::optional<DataCache> cache;
  if (registry)
    cache.emplace(printer, HKEY_CURRENT_USER, VeltoUtilities::ConvertPortNameToRegistryKey(u"IP_10.0.0.9"),
                  MSDeviceCapabilities::kCacheSeed, true);
  for (const Stored& s : kStored) {
    if (size < 2) break;
    const size_t length = std::min<size_t>(data[0] | data[1] << 8, size - 2);
    const fuzz_support::ExactCopy group(data + 2, length);
    if (registry) {
      cache->SetCachedValue(s.registryValue, ByteBuffer(group.bytes.get(), static_cast<DWORD>(length)), false);
    } else {
      reader.SetGroup(s.key, group.bytes.get(), static_cast<DWORD>(length));
    }
    data += 2 + length;
    size -= 2 + length;
  }
  MSDeviceCapabilities caps;
  caps.Initialize(printer);
  if (registry) {
    caps.ReadAllCachedCapabilities();
    caps.ReadCachedCapabilities(DC_MEDIAREADY, false);
    AttributeBytesIndexedList persisted;
    AttributeBytesNameSpacesId nameSpace;
    caps.GetPersistentAttributes(nameSpace, persisted);
  }
  AskEverything(caps, printer, registry ? nullptr : &reader);
  MsCachedDeviceCapabilities cached(&reader, -1);
  for (const MsPaperRecord& p : cached.GetPaperDatabaseVector(printer)) Check(p.name[63] == 0);
  for (const ResolutionRecord& r : cached.GetResolutionEnumsVector(printer)) Check(r.name[31] == 0);
  for (const _tag_InputBinRec& b : cached.GetInputBinDataVector(printer)) Check(b.name[23] == 0);
  return 0;
}
