// MSDeviceCapabilities: printer data, the registry cache of the groups, the copies kept in
// the private devmode, and the notifications that mark groups for rebuilding.
#include "common/sourcefile.h"
#include "ddi/devmode.h"
#include "devicecaps/msdevicecapabilities.h"
#include "v2core/datasource.h"
#include "v2util/attributebytes.h"
#include "v2util/cforms.h"
#include "v2util/crc32.h"
#include "v2util/driverloadedcontext.h"
#include "v2util/exceptions.h"
#include "v2util/operatingsystem.h"
#include "v2util/persistentattributes.h"
#include "v2util/printdriver.h"
#include "v2util/printer.h"
#include "v2util/veltoutilities.h"

namespace {

// Moves capability groups between the blobs in memory, a registry cache keyed by port, and the
// private devmode. InitializePrinterData opens the printer and the cache, and state bits let
// repeated calls do just the steps still open. Reads fill the in-memory groups, from which the
// devmode copies are made. Notifications are turned into a mask of groups to rebuild, and
// dirtyMask_ then selects what WriteCachedCapabilities stores. Initialize suppresses those group
// writes until the media-ready step of OnNotification lifts the block.
constexpr const WCHAR* kSourceFile = u"complugins\\msdevicecapabilities";

bool IsNoPrinter(HANDLE h) { return h == nullptr || h == INVALID_HANDLE_VALUE; }

// The group a DC_* index reads from the registry cache; none for the other indexes.
std::optional<CapabilityGroup> CachedGroupOfIndex(uint16_t index) {
  // Several indexes are answered from one stored value: 4 and 32, for example, both lead to the
  // scalars group. An index without a group makes ReadCachedCapabilities return S_OK without
  // touching any blob.
  switch (index) {
    case 0: case 1: case 2: case 3: case MSDeviceCapabilities::kIndexPackedPaperNames:
      return CapabilityGroup::kPaper;
    case 4: case 5: case 26: case 27: case 28: case 31: case 32: case MSDeviceCapabilities::kIndexCollation:
      return CapabilityGroup::kScalars;
    case 6: case MSDeviceCapabilities::kIndexPackedBinNames:
      return CapabilityGroup::kBins;
    case 13: case MSDeviceCapabilities::kIndexResolutionRecords:
      return CapabilityGroup::kResolutions;
    case 14:
      return CapabilityGroup::kDependentFiles;
    case 29: case MSDeviceCapabilities::kIndexPackedMediaReady:
      return CapabilityGroup::kMediaReady;
    case 30:
      return CapabilityGroup::kStaple;
    case 34: case 35:
      return CapabilityGroup::kMedia;
    default:
      return std::nullopt;
  }
}

// Changes of the current-settings registrations (change 22003) and the groups they mark.
struct ChangeRule {
  SettingsInstanceId instance;
  int32_t feature;  // 0: any other feature of that instance
  DWORD bits;
};
// The first matching row wins, so the row with feature 0 must stay last for its instance. There,
// feature 193 marks just 0x4000, while a feature with no row of its own marks 0x7FF.
constexpr ChangeRule kValueChangeRules[] = {
    {kSettingsInstanceCurrent, 252, 0x10000},
    {kSettingsInstanceCurrent, 855, 0x4000},
    {kSettingsInstanceIntegrateCapabilities, 94, 0x800},
    {kSettingsInstanceIntegrateCapabilities, 168, 0x2000},
    {kSettingsInstanceIntegrateCapabilities, 175, 0x8000},
    {kSettingsInstanceIntegrateCapabilities, 193, 0x4000},
    {kSettingsInstanceIntegrateCapabilities, 0, 0x7FF},
};

// The groups the private devmode keeps, by key, with the index that reads each from the
// registry cache.
struct PersistedGroup {
  DWORD key;
  uint16_t index;
  CapabilityGroup group;
};
// PersistCapabilitiesBlobs works through the rows in this order. Groups without a row, such as
// staple and media-ready, are not copied to the devmode.
constexpr PersistedGroup kPersistedGroups[] = {
    {2, DC_PAPERS, CapabilityGroup::kPaper},
    {6, DC_BINS, CapabilityGroup::kBins},
    {35, DC_MEDIATYPES, CapabilityGroup::kMedia},
    {32, DC_COLORDEVICE, CapabilityGroup::kScalars},
    {0xFFF7, MSDeviceCapabilities::kIndexResolutionRecords, CapabilityGroup::kResolutions},
};

}  // namespace

// Throws for a null or invalid handle. The same handle again returns early; a new handle resets
// the state bits and reads the printer data again.
void MSDeviceCapabilities::Initialize(HANDLE printer) {
  if (IsNoPrinter(printer)) TAMRIX_THROW(ExceptionInvalidPrinterHandle, u"MSDeviceCapabilities::Initialize", u"");
  // Set before the early return, so a repeated call with the same handle also suppresses group
  // writes.
  registryWritesSuppressed_ = true;
  if (printer == printer_) return;
  const CXString formerName = printerName_;
  printerName_.Empty();
  portName_.Empty();
  printer_ = printer;
  stateBits_ = kStateInitial;
  InitializePrinterData(false, false);
  // The comparison is by name, so a new handle to the same printer keeps the blobs already built.
  // A name that could not be read does not count as another printer.
  if (!formerName.IsEmpty() && (stateBits_ & kStatePrinterName) && printerName_.Compare(formerName) != 0)
    ForgetFormerPrinter();
}

// Another printer on the same object: what was built or read for the former one (blobs,
// dirty mask, CRCs, product data) must not answer for this one, and the registry cache
// moves to the new port's key.
void MSDeviceCapabilities::ForgetFormerPrinter() {
  for (auto& group : groups_) group.reset();
  for (DWORD& crc : lastCrc_) crc = 0;
  dirtyMask_ = 0;
  productData_.reset();
  forms_.reset();
  if (registryCache_) {
    registryCache_.reset();
    // Without clearing this bit, InitializePrinterData would take the cache as open and leave the
    // pointer null.
    stateBits_ &= ~kStateRegistryCache;
    InitializePrinterData(false, false);
  }
}

// Returns true when the handle is valid and no step threw, or whenever force is set. Each state
// bit is set after its step has succeeded, so a step that throws is tried again on the next call,
// while finished ones are skipped.
bool MSDeviceCapabilities::InitializePrinterData(bool useMachineHive, bool force) {
  const HKEY hive = useMachineHive ? HKEY_LOCAL_MACHINE : VeltoUtilities::GetRegistryHiveByContext();
  // An open cache belongs to one hive, so a change of hive makes it be opened again below.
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
        // This checksum of the printer's own cached data later seeds the CRC in
        // BuildCrcPrefixedBlob.
        cacheCrcSeed_ = own.GetCurrentCRC();
        stateBits_ |= kStateCacheSeed;
      }
    }
    if (!(stateBits_ & kStateRegistryCache)) {
      // The port name forms the key, so it has to be read before this step. The cache is opened
      // even when the handle is not valid.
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

std::optional<ByteBuffer> MSDeviceCapabilities::ReadCacheValue(const WCHAR* name) const {
  if (!registryCache_) return std::nullopt;
  ByteBuffer value;
  // An empty value counts as absent, so a returned buffer holds at least one byte.
  if (!registryCache_->GetCachedBytesValue(name, value, nullptr) || value.getDword() == 0) return std::nullopt;
  return value;
}

bool MSDeviceCapabilities::WriteCacheValue(const WCHAR* name, const ByteBuffer& blob) {
  // With nothing to write, the result is true just while writes are suppressed, because then the
  // omission is intended; otherwise it is reported as a failure.
  if (!registryCache_ || blob.getDword() == 0) return registryWritesSuppressed_;
  // A refused write is no success: the flags that vouch for the groups must not follow it.
  try {
    registryCache_->SetCachedValue(name, blob, false);
  } catch (const ExceptionDataCacheFailure&) {
    return false;
  }
  return true;
}

// Returns E_NOTIMPL when the printer is unusable, and E_FAIL when the value is missing, too short
// or, for validated paper, out of date. On success the blob replaces the one in memory.
HRESULT MSDeviceCapabilities::ReadCachedCapabilities(uint16_t index, bool validate) {
  if (!InitializePrinterData(false, false)) return E_NOTIMPL;
  const std::optional<CapabilityGroup> group = CachedGroupOfIndex(index);
  if (!group) return S_OK;
  const CapabilityGroupLayout& layout = LayoutOf(*group);
  const bool paper = *group == CapabilityGroup::kPaper;
  // Zeroed first and set again at the end, so a failed read leaves no CRC from an earlier blob.
  lastCrc_[Slot(*group)] = 0;
  if (paper) {
    if (validate) {
      formsDatabaseCrc_ = GetFormsDatabaseCRC();
      customFormsCrc_ = GetCustomFormsCRC();
    }
    paperCacheStale_ = true;
  }
  std::optional<ByteBuffer> blob = ReadCacheValue(layout.valueName);
  // A value under its group's minimum is dropped, never kept for the answers.
  if (!blob || blob->getDword() < layout.headerSize) {
    groups_[Slot(*group)].reset();
    return E_FAIL;
  }
  groups_[Slot(*group)] = std::make_unique<ByteBuffer>(std::move(*blob));
  const BYTE* p = groups_[Slot(*group)]->getLpbyte();
  if (paper) {
    if (validate) {
      // The paper header holds the forms database CRC at offset 0 and the custom forms CRC at
      // offset 8. Either mismatch returns E_FAIL, but the blob stays in memory, and a custom forms
      // mismatch alone leaves paperCacheStale_ false.
      paperCacheStale_ = LittleEndian::ReadDword(p) != formsDatabaseCrc_;
      if (paperCacheStale_ || LittleEndian::ReadDword(p + 8) != customFormsCrc_) return E_FAIL;
    } else {
      paperCacheStale_ = false;
    }
  }
  lastCrc_[Slot(*group)] = LittleEndian::ReadDword(p + layout.crcOffset);
  return S_OK;
}

// Papers go first and are the one group validated against the current forms. An unusable printer
// ends the run at once; any other failure is remembered while the remaining groups are still read.
// The media-ready group is not part of this run.
HRESULT MSDeviceCapabilities::ReadAllCachedCapabilities() {
  HRESULT result = ReadCachedCapabilities(DC_PAPERS, true);
  if (result == E_NOTIMPL) return result;
  for (uint16_t index : {uint16_t(DC_BINS), uint16_t(DC_MEDIATYPES), uint16_t(DC_FILEDEPENDENCIES),
                         uint16_t(DC_ENUMRESOLUTIONS), kIndexResolutionRecords, uint16_t(DC_COLORDEVICE),
                         uint16_t(DC_STAPLE)})
    if (FAILED(ReadCachedCapabilities(index, false))) result = E_FAIL;
  return result;
}

bool MSDeviceCapabilities::WriteCachedCapabilities() {
  bool ok = true;
  for (size_t i = 0; i < kCapabilityGroupCount; ++i) {
    const CapabilityGroupLayout& layout = LayoutOf(static_cast<CapabilityGroup>(i));
    if (!(dirtyMask_ & layout.dirtyBits) || registryWritesSuppressed_) continue;
    // A dropped group deletes its value, so that no later read brings the group back.
    if (!groups_[i] && registryCache_) {
      registryCache_->DeleteCache(layout.valueName, false);
      continue;
    }
    // The write runs before ok is consulted, so one failed group does not stop the later ones. The
    // two flag values below do depend on ok and are skipped after a failure.
    const bool written = WriteCacheValue(layout.valueName, groups_[i] ? *groups_[i] : ByteBuffer());
    ok = written && ok;
  }
  ok = ok && WriteCacheValue(kCapsFlagsValue, ByteBuffer::createFromLongValue(static_cast<LONG>(dirtyMask_)));
  ok = ok && WriteCacheValue(kFormsDatabaseValue, ByteBuffer::createFromLongValue(static_cast<LONG>(stateBits_)));
  if (dirtyMask_ != 0 && !registryWritesSuppressed_) {
    try {
      Printer(printer_).Invalidate1stLevelDevmodeCache();
    } catch (const ExceptionPrinterFailure&) {
    }
  }
  // Cleared on every path, also after a failed write, so a group is not written again until it is
  // marked again.
  dirtyMask_ = 0;
  return ok;
}

void MSDeviceCapabilities::DeleteCachedCapabilities() {
  for (const WCHAR* name : kCachedValueNames) {
    // While writes are suppressed or no cache is open, nothing is deleted.
    if (registryWritesSuppressed_ || !registryCache_) return;
    registryCache_->DeleteCache(name, false);
  }
}

// Puts a four-byte CRC, seeded for this printer, in front of the blob: 100 bytes become 104.
// ReadPersistedCapabilitiesBlob drops the same four bytes again.
std::optional<ByteBuffer> MSDeviceCapabilities::BuildCrcPrefixedBlob(const ByteBuffer* blob) const {
  if (!blob || blob->getDword() == 0) return std::nullopt;
  ByteBuffer prefixed(4);
  LittleEndian::WriteDword(prefixed.getLpbyte(), Crc32::GetCrc(*blob, cacheCrcSeed_));
  prefixed.append(*blob);
  return prefixed;
}

std::optional<ByteBuffer> MSDeviceCapabilities::ReadPersistedCapabilitiesBlob(AttributeBytesReader* reader,
                                                                               DWORD key) {
  if (!reader) return std::nullopt;
  const AttributeBytesIndexedList* list =
      reader->LoadIndexedListForNameSpace(PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId());
  ByteBuffer stored;
  // A value of exactly four bytes passes and yields an empty buffer, which differs from the
  // nullopt returned for a missing one.
  if (!list || !list->GetDataBlobValue(key, stored) || stored.getDword() < 4) return std::nullopt;
  return ByteBuffer(stored.getLpbyte() + 4, stored.getDword() - 4);
}

bool MSDeviceCapabilities::GetPersistentAttributes(AttributeBytesNameSpacesId& nameSpace,
                                                   AttributeBytesIndexedList& settings) {
  nameSpace = PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId();
  return PersistCapabilitiesBlobs(settings);
}

bool MSDeviceCapabilities::PersistCapabilitiesBlobs(AttributeBytesIndexedList& settings) {
  bool ok = true;
  for (const PersistedGroup& g : kPersistedGroups) {
    // Reading refreshes the in-memory group from the registry without validation. A group that
    // cannot be read is passed over and does not make the result false, whereas a blob that cannot
    // be built stops all later rows.
    if (ReadCachedCapabilities(g.index, false) != S_OK || !ok) continue;
    const std::optional<ByteBuffer> blob = BuildCrcPrefixedBlob(groups_[Slot(g.group)].get());
    ok = blob.has_value();
    if (blob) settings.SetAttributeBytes(AttributeBytesFeatureId(g.key), AttributeBytesDataBlobValue(*blob, true));
  }
  return ok;
}

// Handles two kinds of notification. An event rebuilds the media-ready group when needed and
// flushes dirty groups; a bundle of feature changes is reduced to one mask, so a group marked by
// several changes is requested once.
void MSDeviceCapabilities::OnNotification(Notification& notification) {
  if (auto* event = dynamic_cast<EventNotification*>(&notification)) {
    // Returning here leaves dirtyMask_ untouched, so a later event can still write those groups.
    if (!OperatingSystem::IsOkToWriteToHkcu()) return;
    // Until media-ready has been built once, any event triggers the build, whatever its id.
    if (event->GetEventId() == kEventMediaReady || !mediaReadyBuilt_) {
      mediaReadyBuilt_ = false;
      UpdateCapabilityGroups(LayoutOf(CapabilityGroup::kMediaReady).dirtyBits);
      mediaReadyBuilt_ = true;
      // From here on WriteCachedCapabilities may store groups, starting with the call just below.
      registryWritesSuppressed_ = false;
    }
    if (dirtyMask_ != 0) WriteCachedCapabilities();
    return;
  }
  auto* bundle = dynamic_cast<NotificationBundle*>(&notification);
  if (!bundle) return;
  DWORD mask = 0;
  for (Notification& item : *bundle) {
    auto* change = dynamic_cast<FeatureChangeNotification*>(&item);
    if (!change) continue;
    const SettingsInstanceId instance = change->GetSettingsInstance();
    const int32_t feature = change->GetOriginallyRegisteredSetting().GetSettingId().GetId();
    if (change->GetChangeId() == kChangeAvailability && instance == kSettingsInstanceIntegrateCapabilities) {
      FeatureDefinitionInterface* definitions = Definitions();
      if (!definitions || (feature != 45 && feature != 201)) continue;
      const bool available = definitions->FeaturePresent(FeatureIdWithContext(feature), true, true);
      bool& last = feature == 45 ? lastAvailability45_ : lastAvailability201_;
      // Just a real switch counts: a notice that repeats the last known availability marks
      // nothing.
      if (available == last) continue;
      last = available;
      if (feature == 45) {
        mask |= 0x7FF;
      } else {
        mask |= 0x4000;
        registrationGroups_ = kRegistrationGroupsNoBins;
      }
      continue;
    }
    if (change->GetChangeId() != kChangeValue) continue;
    for (const ChangeRule& rule : kValueChangeRules) {
      if (rule.instance != instance || (rule.feature != 0 && rule.feature != feature)) continue;
      // Bits add up over the bundle: feature 252 of the current instance and feature 94 of the
      // integrate instance give 0x10000 | 0x800 = 0x10800.
      mask |= rule.bits;
      break;
    }
  }
  if (mask == 0) return;
  UpdateCapabilityGroups(mask);
  if (dirtyMask_ != 0) WriteCachedCapabilities();
}
