// MSDeviceCapabilities: the device-capability answers of the driver, the eight capability
// groups they come from, and the caches that keep those groups.
//
// The object plays two roles of the data model: as a DataSource it is handed the model's
// integrator interfaces and feature services and builds the groups from them; as an
// IObserver it marks groups dirty when features change and rebuilds them. Each group is a
// little-endian byte payload with a CRC (layouts in capabilitygroups.h); a rebuild whose
// CRC changed sets the group's dirty bits, and the dirty groups are written to a
// per-printer registry cache on the port's key. Five groups also travel in the private
// devmode (GetPersistentAttributes). The DC_* answers read the object's blobs, else the
// private devmode's copies, always through a checked view of the blob.
//
// Files by aspect: msdevicecapabilities.cpp (object, data-source roles, queries),
// -paper, -bins, -media, -scalars (the builders), -caches (printer data, registry,
// private devmode, notifications), -forms (spooler forms), -answers (DC_* answers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <utility>

#include "devicecaps/capabilitygroups.h"
#include "v2core/datasource.h"
#include "v2core/inputbinrecord.h"
#include "v2core/notifications.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "v2util/datacache.h"
#include "v2util/number.h"
#include "v2util/productdata.h"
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

class CForms;
class FeatureServices;
class FeatureIdWithContext;
class SourceDataIntegratorInterfaces;
class FeatureDefinitionInterface;
class MediaHandler;

class MSDeviceCapabilities : public IObserver, public DataSource {
 public:
  // The registry values DeleteCachedCapabilities removes, in its order.
  static constexpr const WCHAR* kCachedValueNames[] = {
      u"VCapsFlags", u"VPaperCaps", u"VMediaCaps", u"VMediaReady", u"VBinCaps",
      u"VDependentFilesCaps", u"VDevCaps", u"VStaple", u"VFormsDatabase", u"VResolutions"};
  static constexpr const WCHAR* kCapsFlagsValue = u"VCapsFlags";
  static constexpr const WCHAR* kFormsDatabaseValue = u"VFormsDatabase";
  // Seed of the registry caches the object opens and of every group CRC.
  static constexpr DWORD kCacheSeed = 0x534B47B9;
  // Keys of the groups among the private devmode's capability attributes.
  static constexpr DWORD kPaperGroupKey = 2;
  static constexpr DWORD kBinGroupKey = 6;
  static constexpr DWORD kMediaGroupKey = 35;
  static constexpr DWORD kScalarGroupKey = 32;
  static constexpr DWORD kResolutionRecordsKey = 0xFFF7;
  // Group headers: paper (forms CRC, content CRC, custom-forms CRC, count), resolutions
  // (CRC, count, 200 x 200 flag byte and padding), bins (CRC, count).
  static constexpr DWORD kPaperHeaderSize = 16;
  static constexpr DWORD kResolutionHeaderSize = 12;
  static constexpr DWORD kBinHeaderSize = 8;
  // Private indexes (the top bits of the 16-bit index set).
  static constexpr uint16_t kIndexCollation = 0xFFFD;          // -3
  static constexpr uint16_t kIndexTrayValues = 0xFFFC;         // -4
  static constexpr uint16_t kIndexBinEntries = 0xFFFB;         // -5
  static constexpr uint16_t kIndexColour = 0xFFFA;             // -6
  static constexpr uint16_t kIndexPackedPaperNames = 0xFFF9;   // -7
  static constexpr uint16_t kIndexPackedMediaReady = 0xFFF8;   // -8
  static constexpr uint16_t kIndexResolutionRecords = 0xFFF7;  // -9
  static constexpr uint16_t kIndexPackedBinNames = 0xFFF6;     // -10
  static constexpr uint16_t kIndexPaperRecords = 0xFFF5;       // -11
  static constexpr uint16_t kIndexTrayMapping = 0xFFED;        // -19
  static constexpr uint16_t kIndexFields = 1;                  // DC_FIELDS
  static constexpr uint16_t kIndexCollate = 22;                // DC_COLLATE
  // DEVMODE field bits DC_FIELDS adds: paper size, length and width, copies, colour,
  // duplex, collate, form name and media type.
  static constexpr DWORD kFieldBits = 0x0201990E;
  // Answer of a private index that a reader answered, and of the paper and bin vectors.
  static constexpr HRESULT kVectorRead = static_cast<HRESULT>(0x0004DC01);
  // The groups rebuilt at registration (paper, bins, resolutions), and after feature 201
  // changed its availability (paper, resolutions).
  static constexpr DWORD kRegistrationGroups = 0x6800;
  static constexpr DWORD kRegistrationGroupsNoBins = 0x2800;
  // Printer-data state bit: the spooler forms were completed for this printer.
  static constexpr DWORD kStateFormsCompleted = 0x200;

  // No printer bound (-1), machine hive, registry writes suppressed, no registry cache.
  MSDeviceCapabilities();
  ~MSDeviceCapabilities() override;
  MSDeviceCapabilities(const MSDeviceCapabilities&) = delete;
  MSDeviceCapabilities& operator=(const MSDeviceCapabilities&) = delete;

  // ---- Data source and observer.
  // Registers for availability changes of features 45 and 201 (instance 23004, 22007).
  void RegisterForIntegrateSourceDataChanges(DataModelObserverInterfaces& observers) override;
  // Keeps the integrator, completes the spooler forms once per printer (spooler only),
  // loads the cached groups and gives the model's page sizes their MS form ids.
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override;
  // Rebuilds the registration groups, writes what changed, and registers for the nine
  // feature paths whose changes touch a group.
  void RegisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) override;
  // Keeps the feature services, builds media, dependent files and scalars (and staple
  // when it is neither cached nor a device feature), writes what changed, and registers
  // for events 21040, 21002 and 21003.
  void SetFeatureServices(FeatureServices& services) override;
  // The five groups the private devmode keeps, as read back from the registry cache.
  bool GetPersistentAttributes(AttributeBytesNameSpacesId& nameSpace, AttributeBytesIndexedList& settings) override;
  void Dump() const override {}
  // Marks and rebuilds the groups a feature change or event touches, then writes them.
  void OnNotification(Notification& notification) override;

  // Runs the builders of the groups whose bits `mask` holds (nothing without integrator).
  void UpdateCapabilityGroups(DWORD mask);

  // ---- Builders (one per group; each sets the group's dirty bits when its CRC changed).
  void BuildPaperCaps();
  void BuildBinCaps();
  void BuildMediaCaps();
  void BuildMediaReadyCaps();
  void BuildDependentFilesCaps();
  void BuildDevCaps();
  void BuildStapleCaps();
  void BuildResolutionCaps();
  // Numbers the model's tray values (MediaHandler::SetMsTrayId) and appends bin records.
  bool BuildBinList(std::vector<_tag_InputBinRec>& list, bool addAll);
  bool MergeMappedTrays(std::vector<_tag_InputBinRec>& list);
  // qsort comparators of the paper, bin and resolution records.
  static int ComparePageSizeTypes(int32_t a, int32_t b);
  static int ComparePaperRecordsInchFirst(const void* a, const void* b);
  static int ComparePaperRecordsMetricFirst(const void* a, const void* b);
  static int CompareInputBins(const void* a, const void* b);
  static int CompareResolutions(const void* a, const void* b);

  // ---- Data-model queries of the builders.
  // Available on the device: path (2, F), or (2, 210, F) for the tray-level features.
  bool IsDeviceFeatureAvailable(int32_t feature) const;
  // F offers value v (needs the integrator).
  bool IsFeatureValueOffered(int32_t feature, int32_t value) const;
  // Current integer value of F; 0 without feature services.
  LONG GetIntegerFeatureValue(int32_t feature) const;
  // Current value of feature 251; 5001 without feature services.
  int32_t GetPrintRateUnitValue() const;
  void GetDimensionRange(const FeatureIdWithContext& path, Dimension& minimum, Dimension& maximum) const;
  // "w x l mm" (one decimal) or "w x l inches" (two); measurement 7491 / 7492, any other
  // value takes the locale's.
  static CXString FormatCustomSizeName(const Dimension& width, const Dimension& length, int32_t measurement);
  using NamePair = std::pair<CXString, CXString>;
  // True when the list holds the pair, both names compared without regard to case.
  static bool ContainsNamePair(const std::vector<NamePair>& list, const NamePair& pair);

  // ---- Spooler forms.
  // CRC of the spooler forms database (replaces the spooler forms object).
  DWORD GetFormsDatabaseCRC();
  DWORD GetCustomFormsCRC() const { return kCacheSeed; }
  // Adds the model's standard page sizes to the forms database, or corrects them; sets
  // state bit 0x200 in every case.
  void AddMissingForms();
  // Gives the model's page sizes MS ids and form names from the spooler forms and adds
  // the forms the model lacks.
  void BuildMsFormList(FeatureDefinitionInterface& definitions);

  // ---- Printer data and caches.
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
  std::optional<ByteBuffer> ReadCacheValue(const WCHAR* name) const;
  bool WriteCacheValue(const WCHAR* name, const ByteBuffer& blob);
  // Reads the group of a DC_* index from the registry cache into the object.
  HRESULT ReadCachedCapabilities(uint16_t index, bool validate);
  HRESULT ReadAllCachedCapabilities();
  // Writes the dirty groups (unless suppressed) and the two flag values; clears the mask.
  bool WriteCachedCapabilities();
  // Removes the cached capability values (kCachedValueNames, in order) from the
  // registry cache; the flag is tested before each value, and nothing is removed while
  // registry writes are suppressed or without a registry cache.
  void DeleteCachedCapabilities();
  // 4 bytes of CRC (seeded with the cache CRC seed) before a copy of the payload.
  std::optional<ByteBuffer> BuildCrcPrefixedBlob(const ByteBuffer* blob) const;
  bool PersistCapabilitiesBlobs(AttributeBytesIndexedList& settings);
  // The payload of the capability group `key` kept in the reader's private devmode (the
  // bytes after the 4-byte CRC prefix, which is not verified); none when the reader, the
  // attribute or its prefix is missing.
  static std::optional<ByteBuffer> ReadPersistedCapabilitiesBlob(AttributeBytesReader* reader, DWORD key);

  // ---- Answers.
  // One device-capability answer (the IPrintOemUni::DeviceCapabilities parameter list;
  // `pdevobj`, `deviceName` and `oemDevmode` are not used). `index` is the 16-bit DC_*
  // index (private ones have a top bit set); `output` the caller's buffer, or null for a
  // count query; `old` Unidrv's own answer (0xFFFFFFFF when none); `result` receives the
  // answer or count and must not be null. Answers S_OK, kVectorRead for an answered
  // private index, E_FAIL when the group is missing or on any failure (reported, never
  // thrown), E_NOTIMPL for an index not handled or a printer that is not usable.
  virtual HRESULT GetCachedDeviceCapabilities(void* pdevobj, HANDLE printer, const WCHAR* deviceName,
                                              uint16_t index, void* output, AttributeBytesReader* reader,
                                              void* oemDevmode, DWORD old, DWORD* result);
  // The dispatcher behind it, on the recorded printer.
  HRESULT DeviceCapabilities(uint16_t index, void* output, AttributeBytesReader* reader, DWORD old, DWORD* result);

  // ---- Vectors of the records persisted in the reader's private devmode (stored order).
  // Paper: kVectorRead (every record, whatever the application). Resolutions: S_OK.
  // Bins: kVectorRead. E_FAIL (nothing appended) for an invalid handle, a missing
  // reader, no persisted group, or a group whose count does not fit its bytes.
  HRESULT GetInputBinDataCachedDeviceCapabilitiesVector(HANDLE printer, AttributeBytesReader* reader,
                                                        std::vector<_tag_InputBinRec>& out);
  HRESULT GetPaperDatabaseCachedDeviceCapabilitiesVector(HANDLE printer, AttributeBytesReader* reader,
                                                         std::vector<MsPaperRecord>& out);
  HRESULT GetResolutionEnumsCachedDeviceCapabilitiesVector(HANDLE printer, AttributeBytesReader* reader,
                                                           std::vector<ResolutionRecord>& out);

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
  DWORD GetDirtyMask() const { return dirtyMask_; }
  void SetDirtyMask(DWORD mask) { dirtyMask_ = mask; }
  DWORD GetPrinterDataState() const { return stateBits_; }
  DWORD GetFormsDatabaseCrcField() const { return formsDatabaseCrc_; }
  bool IsPaperCacheStale() const { return paperCacheStale_; }
  DWORD GetRegistrationGroups() const { return registrationGroups_; }
  // The blob the object holds for a group, or null.
  const ByteBuffer* GetGroupBlob(CapabilityGroup group) const { return groups_[Slot(group)].get(); }
  DWORD GetLastCrc(CapabilityGroup group) const { return lastCrc_[Slot(group)]; }

 private:
  static size_t Slot(CapabilityGroup group) { return static_cast<size_t>(group); }
  FeatureDefinitionInterface* Definitions() const;
  MediaHandler* Media() const;
  ProductData& Product();
  // Takes a freshly built payload: computes its CRC into the CRC field, replaces the
  // group blob and sets the dirty bits when the CRC differs from the last one.
  void CommitGroup(CapabilityGroup group, ByteBuffer payload);
  // Drops a group: no blob, its dirty bits set, its last CRC kept.
  void DropGroup(CapabilityGroup group);
  // The display name of a value: the product's text, else the value's display string.
  CXString ValueDisplayName(int32_t value);
  // The group of an answer index loaded into the object (from the private devmode when
  // the object holds none); null when there is no valid blob.
  const ByteBuffer* AnswerBlob(CapabilityGroup group, AttributeBytesReader* reader, DWORD key);
  // Binds the printer and replaces the group blob by the reader's persisted copy (none
  // when the printer is not usable or there is no reader); the checked view of it.
  CapabilityGroupView LoadPersistedGroup(HANDLE printer, AttributeBytesReader* reader, CapabilityGroup group,
                                         DWORD key);
  // Drops the group blobs and the dirty mask when a different printer was recorded.
  void ForgetFormerPrinter();

  // Printer-data state bits.
  static constexpr DWORD kStatePrinterName = 0x1;
  static constexpr DWORD kStatePortName = 0x2;
  static constexpr DWORD kStateCacheSeed = 0x4;
  static constexpr DWORD kStateRegistryCache = 0x8;
  static constexpr DWORD kStateDriverCapability = 0x40;
  static constexpr DWORD kStateInitial = 0x3A8;

  bool registryWritesSuppressed_ = true;
  HANDLE printer_;
  CXString printerName_;
  CXString portName_;
  SourceDataIntegratorInterfaces* integrator_ = nullptr;
  FeatureServices* featureServices_ = nullptr;
  std::unique_ptr<CForms> forms_;
  std::unique_ptr<ByteBuffer> groups_[kCapabilityGroupCount];
  std::unique_ptr<DataCache> registryCache_;
  DWORD dirtyMask_ = 0;
  DWORD formsDatabaseCrc_ = 0xFFFFFFFF;
  DWORD lastCrc_[kCapabilityGroupCount] = {};
  DWORD cacheCrcSeed_ = 0;
  DWORD customFormsCrc_ = 0;
  uint64_t driverCapability_ = 0;
  std::unique_ptr<ProductData> productData_;
  bool spoolerContext_ = true;
  DWORD stateBits_ = kStateInitial;
  HKEY hive_ = HKEY_LOCAL_MACHINE;
  bool paperCacheStale_ = true;
  bool mediaReadyBuilt_ = false;
  bool lastAvailability45_ = false;
  bool lastAvailability201_ = false;
  DWORD registrationGroups_ = kRegistrationGroups;
  int32_t devmodeKind_ = -1;
};
