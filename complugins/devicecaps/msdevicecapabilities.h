// MSDeviceCapabilities: the device-capability answers of the driver and their caches.
//
// MINIMAL FORM. This is the part that the tray mapping and the feature services rely
// on, and no more: binding to a printer, the printer-data setup (hive, names, the
// port-key registry cache), deleting the cached capability values, the paper,
// resolution and input-bin records persisted in the private devmode, and the answer
// entry for the indexes those records serve (1, 22, -9, -11). The capability groups,
// their builders, the other DC_* answers, the data source and observer roles and the
// registry writes are added in place, in this class, when the device-capabilities
// subsystem is built; the members and names here follow that subsystem so that the
// callers do not change.
//
// Registry cache: a DataCache on the key made from the printer's port, in the machine
// hive or the hive of the calling context; it holds one value per capability group plus
// two flag values (kCachedValueNames).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "v2core/inputbinrecord.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "v2util/datacache.h"
#include "win/hresult.h"
#include "win/registry.h"
#include "win/types.h"

class AttributeBytesReader;

// One device paper (152 bytes, little-endian), the record of the paper group.
struct MsPaperRecord {
  uint16_t msPaperId = 0;    // DMPAPER value given to the page size (256 for the filler)
  uint16_t formNumber = 0;   // spooler forms-database number of the same name, 0 = none
  int32_t width = 0;         // tenths of a millimetre
  int32_t length = 0;        // tenths of a millimetre
  int32_t pageSizeValue = 0; // page-size value id of the data model
  int32_t measurement = 0;   // 7491 metric, 7492 inch
  int32_t pageSizeType = 0;  // 25001-25008
  WCHAR name[64] = {};       // NUL-terminated
};
static_assert(sizeof(MsPaperRecord) == 152);
static_assert(offsetof(MsPaperRecord, formNumber) == 2 && offsetof(MsPaperRecord, width) == 4);
static_assert(offsetof(MsPaperRecord, pageSizeValue) == 12 && offsetof(MsPaperRecord, pageSizeType) == 20);
static_assert(offsetof(MsPaperRecord, name) == 24);

// One device resolution (76 bytes, little-endian), the record of the resolution group.
struct ResolutionRecord {
  uint32_t kind = 0;   // 0 the default, 1 another, 2 a 200 x 200 dpi entry that is not the default
  int32_t x = 0;       // cross-feed, dpi
  int32_t y = 0;       // feed, dpi
  WCHAR name[32] = {}; // NUL-terminated
};
static_assert(sizeof(ResolutionRecord) == 76);
static_assert(offsetof(ResolutionRecord, x) == 4 && offsetof(ResolutionRecord, y) == 8);
static_assert(offsetof(ResolutionRecord, name) == 12);

class MSDeviceCapabilities {
 public:
  // The registry values DeleteCachedCapabilities removes, in its order.
  static constexpr const WCHAR* kCachedValueNames[] = {
      u"VCapsFlags", u"VPaperCaps", u"VMediaCaps", u"VMediaReady", u"VBinCaps",
      u"VDependentFilesCaps", u"VDevCaps", u"VStaple", u"VFormsDatabase", u"VResolutions"};
  // Seed of the registry caches the object opens.
  static constexpr DWORD kCacheSeed = 0x534B47B9;
  // Keys of the groups among the private devmode's capability attributes.
  static constexpr DWORD kPaperGroupKey = 2;
  static constexpr DWORD kBinGroupKey = 6;
  static constexpr DWORD kResolutionRecordsKey = 0xFFF7;
  // Group headers: paper (forms CRC, content CRC, custom-forms CRC, count), resolutions
  // (CRC, count, 200 x 200 flag byte and padding), bins (CRC, count).
  static constexpr DWORD kPaperHeaderSize = 16;
  static constexpr DWORD kResolutionHeaderSize = 12;
  static constexpr DWORD kBinHeaderSize = 8;
  // Private indexes answered here: whole paper records, whole resolution records.
  static constexpr uint16_t kIndexPaperRecords = 0xFFF5;       // -11
  static constexpr uint16_t kIndexResolutionRecords = 0xFFF7;  // -9
  static constexpr uint16_t kIndexFields = 1;                  // DC_FIELDS
  static constexpr uint16_t kIndexCollate = 22;                // DC_COLLATE
  // DEVMODE field bits DC_FIELDS adds: paper size, length and width, copies, colour,
  // duplex, collate, form name and media type.
  static constexpr DWORD kFieldBits = 0x0201990E;
  // Answer of the bin-vector getter when it read the records.
  static constexpr HRESULT kVectorRead = static_cast<HRESULT>(0x0004DC01);

  // No printer bound (-1), machine hive, registry writes suppressed, no registry cache.
  MSDeviceCapabilities();
  virtual ~MSDeviceCapabilities();
  MSDeviceCapabilities(const MSDeviceCapabilities&) = delete;
  MSDeviceCapabilities& operator=(const MSDeviceCapabilities&) = delete;

  // Binds the object to a printer and suppresses registry writes again. A new handle
  // resets the printer-data state and runs InitializePrinterData(false, false). Throws
  // ExceptionInvalidPrinterHandle for a null handle or -1.
  void Initialize(HANDLE printer);
  // Completes the printer-data steps still open: the hive (machine, or the calling
  // context's), printer name and port, the seed taken from the printer's own cache, the
  // port-key registry cache (reopened when the hive changed) and the driver capability
  // word. Printer, cache and driver failures are swallowed (the step stays open).
  // Answers whether the printer handle is valid, or `force`.
  bool InitializePrinterData(bool useMachineHive, bool force);
  // Removes the cached capability values (kCachedValueNames, in order) from the
  // registry cache; the flag is tested before each value, and nothing is removed while
  // registry writes are suppressed or without a registry cache.
  void DeleteCachedCapabilities();

  // The input-bin records persisted in the settings reader's private devmode, appended
  // to `out` in stored order: kVectorRead, or E_FAIL (nothing appended) for an invalid
  // handle, a missing reader, no persisted bin group, or a group whose record count does
  // not fit its bytes. Exceptions are reported, not thrown.
  HRESULT GetInputBinDataCachedDeviceCapabilitiesVector(HANDLE printer, AttributeBytesReader* reader,
                                                        std::vector<_tag_InputBinRec>& out);
  // The paper records persisted in the reader's private devmode, appended to `out` in
  // stored order (all of them, whatever the application): kVectorRead, or E_FAIL
  // (nothing appended) for an invalid handle, a missing reader, no persisted paper group,
  // or a group whose record count does not fit its bytes. Exceptions are reported.
  HRESULT GetPaperDatabaseCachedDeviceCapabilitiesVector(HANDLE printer, AttributeBytesReader* reader,
                                                         std::vector<MsPaperRecord>& out);
  // The resolution records persisted there (key 0xFFF7), names cut to 31 characters:
  // S_OK, or E_FAIL under the same rules.
  HRESULT GetResolutionEnumsCachedDeviceCapabilitiesVector(HANDLE printer, AttributeBytesReader* reader,
                                                           std::vector<ResolutionRecord>& out);

  // One device-capability answer (the IPrintOemUni::DeviceCapabilities parameter list;
  // `pdevobj`, `deviceName` and `oemDevmode` are not used). `index` is the 16-bit DC_*
  // index (private ones have a top bit set); `output` the caller's buffer, or null for a
  // count query; `old` Unidrv's own answer (0xFFFFFFFF when none); `result` receives the
  // answer or count and must not be null. Answers S_OK, kVectorRead for an answered
  // private index, E_FAIL when the group is missing or on any failure (reported, never
  // thrown), E_NOTIMPL for an index not handled or a printer that is not usable.
  // MINIMAL FORM: indexes 1, 22, -9 and -11; every other index answers E_NOTIMPL.
  virtual HRESULT GetCachedDeviceCapabilities(void* pdevobj, HANDLE printer, const WCHAR* deviceName,
                                              uint16_t index, void* output, AttributeBytesReader* reader,
                                              void* oemDevmode, DWORD old, DWORD* result);

  // The payload of the capability group `key` kept in the reader's private devmode (the
  // bytes after the 4-byte CRC prefix, which is not verified); none when the reader, the
  // attribute or its prefix is missing.
  static std::optional<ByteBuffer> ReadPersistedCapabilitiesBlob(AttributeBytesReader* reader, DWORD key);

  // ---- Fields others read and set.
  // The devmode kind of the owner (-1 until set).
  int32_t GetDevmodeKind() const { return devmodeKind_; }
  void SetDevmodeKind(int32_t kind) { devmodeKind_ = kind; }
  // While set, no cached value is written or deleted.
  bool AreRegistryWritesSuppressed() const { return registryWritesSuppressed_; }
  void SetRegistryWritesSuppressed(bool suppressed) { registryWritesSuppressed_ = suppressed; }
  // Whether the object runs in the spooler (true until the printer data records it).
  bool IsSpoolerContext() const { return spoolerContext_; }
  HANDLE GetPrinterHandle() const { return printer_; }
  HKEY GetRegistryHive() const { return hive_; }
  // The port-key registry cache, or null.
  DataCache* GetRegistryCache() const { return registryCache_.get(); }

 private:
  template <class Record>
  HRESULT ReadCachedVector_Helper(const WCHAR* method, HANDLE printer, AttributeBytesReader* reader, DWORD groupKey,
                                  DWORD headerSize, DWORD countOffset, HRESULT found, std::vector<Record>& out);

  // Printer-data state bits.
  static constexpr DWORD kStatePrinterName = 0x1;
  static constexpr DWORD kStatePortName = 0x2;
  static constexpr DWORD kStateCacheSeed = 0x4;
  static constexpr DWORD kStateRegistryCache = 0x8;
  static constexpr DWORD kStateDriverCapability = 0x40;
  static constexpr DWORD kStateInitial = 0x3A8;

  HANDLE printer_;
  CXString printerName_;
  CXString portName_;
  HKEY hive_ = HKEY_LOCAL_MACHINE;
  std::unique_ptr<DataCache> registryCache_;
  DWORD cacheCrcSeed_ = 0;
  DWORD stateBits_ = kStateInitial;
  uint64_t driverCapability_ = 0;
  bool registryWritesSuppressed_ = true;
  bool spoolerContext_ = true;
  int32_t devmodeKind_ = -1;
};
