// MSDeviceCapabilities (minimal form): printer binding, printer-data setup, deleting
// the cached values, and the persisted input-bin records.
#include "devicecaps/msdevicecapabilities.h"

#include <cstring>
#include <iterator>

#include "v2util/attributebytes.h"
#include "v2util/driverloadedcontext.h"
#include "v2util/exceptions.h"
#include "v2util/executioncontext.h"
#include "v2util/operatingsystem.h"
#include "v2util/persistentattributes.h"
#include "v2util/printdriver.h"
#include "v2util/printer.h"
#include "v2util/veltoutilities.h"

namespace {

DWORD ReadU32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

bool IsNoPrinter(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }

// The records of a group payload: `header` bytes, the u32 record count at `countOffset`,
// then the fixed-size records. False (nothing appended) when the payload is shorter than
// its header or the count does not fit the bytes present: a forged count counts as no
// group. Each record's name is ended inside its field.
template <class Record>
bool ReadGroupRecords(const std::optional<ByteBuffer>& blob, DWORD header, DWORD countOffset,
                      std::vector<Record>& out) {
  if (!blob || blob->getDword() < header) return false;
  const uint64_t count = ReadU32(blob->getLpbyte() + countOffset);
  if (header + count * sizeof(Record) > blob->getDword()) return false;
  const BYTE* records = blob->getLpbyte() + header;
  out.reserve(out.size() + count);
  for (uint64_t i = 0; i < count; ++i) {
    Record rec;
    std::memcpy(&rec, records + i * sizeof(rec), sizeof(rec));
    rec.name[std::size(rec.name) - 1] = 0;
    out.push_back(rec);
  }
  return true;
}

// Reports an exception caught at one of the public entries, as every outer boundary does.
void Report(const std::exception* e, const WCHAR* method) {
  VeltoException::DisplayExceptionMessage(nullptr, false, OperatingSystem::IsThreadWithLowPermissions(), e,
                                          u"complugins\\msdevicecapabilities", __LINE__, method,
                                          UtilitiesDllPerThreadStorage::GetExecutionContextStack());
}

}  // namespace

MSDeviceCapabilities::MSDeviceCapabilities() : printer_(INVALID_HANDLE_VALUE) {}

MSDeviceCapabilities::~MSDeviceCapabilities() = default;

void MSDeviceCapabilities::Initialize(HANDLE printer) {
  if (IsNoPrinter(printer)) VELTO_THROW(ExceptionInvalidPrinterHandle, u"MSDeviceCapabilities::Initialize", u"");
  registryWritesSuppressed_ = true;
  if (printer == printer_) return;
  printerName_.Empty();
  portName_.Empty();
  printer_ = printer;
  stateBits_ = kStateInitial;
  InitializePrinterData(false, false);
}

bool MSDeviceCapabilities::InitializePrinterData(bool useMachineHive, bool force) {
  const HKEY hive = useMachineHive ? HKEY_LOCAL_MACHINE : VeltoUtilities::GetRegistryHiveByContext();
  if (hive != hive_) {
    hive_ = hive;
    stateBits_ &= ~kStateRegistryCache;
  }
  bool usable = false;
  try {
    const bool valid = Printer::IsValidHandle(printer_);
    if (valid) {
      Printer printer(printer_);
      if (!(stateBits_ & kStatePrinterName)) {
        printerName_ = printer.GetPrinterName();
        spoolerContext_ = DriverLoadedContext::IsSpoolerContext();
        stateBits_ |= kStatePrinterName;
      }
      if (!(stateBits_ & kStatePortName)) {
        portName_ = printer.GetPrinterPort();
        stateBits_ |= kStatePortName;
      }
      if (!(stateBits_ & kStateCacheSeed)) {
        DataCache own(printer_, hive_, kCacheSeed, true);
        own.Dump();
        cacheCrcSeed_ = own.GetCurrentCRC();
        stateBits_ |= kStateCacheSeed;
      }
    }
    if (!(stateBits_ & kStateRegistryCache)) {
      registryCache_ = std::make_unique<DataCache>(
          printer_, hive_, VeltoUtilities::ConvertPortNameToRegistryKey(portName_), kCacheSeed, true);
      registryCache_->Dump();
      stateBits_ |= kStateRegistryCache;
    }
    if (valid) {
      if (!(stateBits_ & kStateDriverCapability)) {
        driverCapability_ = PrintDriver::GetDriverCapability(printer_, 0x7C0);
        stateBits_ |= kStateDriverCapability;
      }
      usable = true;
    }
  } catch (const ExceptionPrinterFailure&) {
  } catch (const ExceptionDataCacheFailure&) {
  } catch (const ExceptionPrintDriverFailure&) {
  }
  return usable || force;
}

void MSDeviceCapabilities::DeleteCachedCapabilities() {
  for (const WCHAR* name : kCachedValueNames) {
    if (registryWritesSuppressed_ || !registryCache_) return;
    registryCache_->DeleteCache(name, false);
  }
}

std::optional<ByteBuffer> MSDeviceCapabilities::ReadPersistedCapabilitiesBlob(AttributeBytesReader* reader,
                                                                               DWORD key) {
  if (!reader) return std::nullopt;
  const AttributeBytesIndexedList* list =
      reader->LoadIndexedListForNameSpace(PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId());
  ByteBuffer stored;
  if (!list || !list->GetDataBlobValue(key, stored) || stored.getDword() < 4) return std::nullopt;
  return ByteBuffer(stored.getLpbyte() + 4, stored.getDword() - 4);
}

// One capability vector read from the copy persisted in the private part; `found` is the
// answer when every record is in.
template <class Record>
HRESULT MSDeviceCapabilities::ReadCachedVector_Helper(const WCHAR* method, HANDLE printer,
                                                     AttributeBytesReader* reader, DWORD groupKey,
                                                     DWORD headerSize, DWORD countOffset, HRESULT found,
                                                     std::vector<Record>& out) {
  try {
    Initialize(printer);
    if (!InitializePrinterData(false, false) || !reader) return E_FAIL;
    if (!ReadGroupRecords(ReadPersistedCapabilitiesBlob(reader, groupKey), headerSize, countOffset, out))
      return E_FAIL;
    return found;
  } catch (const std::exception& e) {
    Report(&e, method);
  } catch (...) {
    Report(nullptr, method);
  }
  return E_FAIL;
}

HRESULT MSDeviceCapabilities::GetInputBinDataCachedDeviceCapabilitiesVector(HANDLE printer,
                                                                            AttributeBytesReader* reader,
                                                                            std::vector<_tag_InputBinRec>& out) {
  return ReadCachedVector_Helper(u"MSDeviceCapabilities::GetInputBinDataCachedDeviceCapabilitiesVector", printer,
                                 reader, kBinGroupKey, kBinHeaderSize, 4, kVectorRead, out);
}

HRESULT MSDeviceCapabilities::GetPaperDatabaseCachedDeviceCapabilitiesVector(HANDLE printer,
                                                                             AttributeBytesReader* reader,
                                                                             std::vector<MsPaperRecord>& out) {
  return ReadCachedVector_Helper(u"MSDeviceCapabilities::GetPaperDatabaseCachedDeviceCapabilitiesVector", printer,
                                 reader, kPaperGroupKey, kPaperHeaderSize, 12, kVectorRead, out);
}

HRESULT MSDeviceCapabilities::GetResolutionEnumsCachedDeviceCapabilitiesVector(HANDLE printer,
                                                                               AttributeBytesReader* reader,
                                                                               std::vector<ResolutionRecord>& out) {
  return ReadCachedVector_Helper(u"MSDeviceCapabilities::GetResolutionEnumsCachedDeviceCapabilitiesVector",
                                 printer, reader, kResolutionRecordsKey, kResolutionHeaderSize, 4, S_OK, out);
}

HRESULT MSDeviceCapabilities::GetCachedDeviceCapabilities(void* pdevobj, HANDLE printer, const WCHAR* deviceName,
                                                          uint16_t index, void* output, AttributeBytesReader* reader,
                                                          void* oemDevmode, DWORD old, DWORD* result) {
  constexpr const WCHAR* kMethod = u"MSDeviceCapabilities::GetCachedDeviceCapabilities";
  if (!result) return E_FAIL;
  try {
    Initialize(printer);
    *result = old;
    const bool force = index == kIndexFields || index == kIndexCollate;
    if (!InitializePrinterData(false, force)) return E_NOTIMPL;
    switch (index) {
      case kIndexFields:
        *result = old | kFieldBits;
        return S_OK;
      case kIndexCollate:
        *result = 1;
        return S_OK;
      case kIndexPaperRecords: {
        std::vector<MsPaperRecord> papers;
        if (!ReadGroupRecords(ReadPersistedCapabilitiesBlob(reader, kPaperGroupKey), kPaperHeaderSize, 12, papers))
          return E_FAIL;
        *result = static_cast<DWORD>(papers.size());
        if (output && !papers.empty()) std::memcpy(output, papers.data(), papers.size() * sizeof(MsPaperRecord));
        return kVectorRead;
      }
      case kIndexResolutionRecords: {
        std::vector<ResolutionRecord> resolutions;
        if (!ReadGroupRecords(ReadPersistedCapabilitiesBlob(reader, kResolutionRecordsKey), kResolutionHeaderSize, 4,
                              resolutions))
          return E_FAIL;
        *result = static_cast<DWORD>(resolutions.size());
        if (output && !resolutions.empty())
          std::memcpy(output, resolutions.data(), resolutions.size() * sizeof(ResolutionRecord));
        return S_OK;
      }
      default:
        return E_NOTIMPL;
    }
  } catch (const std::exception& e) {
    Report(&e, kMethod);
  } catch (...) {
    Report(nullptr, kMethod);
  }
  return E_FAIL;
}
