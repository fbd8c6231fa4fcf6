// TrayHandler: the user mappings in printer data, and the device bins read from the
// cached device capabilities.
#include <algorithm>
#include <cstring>

#include "devicecaps/msdevicecapabilities-cachedvectors.h"
#include "devicecaps/msdevicecapabilities.h"
#include "settings/trayhandler.h"
#include "v2util/cabcompressedbuffer.h"
#include "v2util/crc32.h"
#include "v2util/exceptions.h"
#include "v2util/printer.h"
#include "win/littleendian.h"

namespace {

// Byte offsets in the blob header. The CRC takes the first four bytes, and the set name can use at
// most the 512 bytes (256 UTF-16 units) between 8 and 520.
constexpr DWORD kCountOffset = 4;
constexpr DWORD kSetNameOffset = 8;
constexpr DWORD kVersionOffset = 520;
// Byte offsets within one entry. The bin id is the word at 0, which leaves 128 bytes (64 units)
// for the CPSS text before the name.
constexpr DWORD kEntryCpssOffset = 2;
constexpr DWORD kEntryNameOffset = 130;

// UTF-16LE text of a field of `units` units: up to the first NUL or the field's end.
CXString ReadText(const BYTE* field, size_t units) {
  std::u16string text;
  for (size_t i = 0; i < units; ++i) {
    const char16_t c = static_cast<char16_t>(LittleEndian::ReadWord(field + 2 * i));
    if (c == 0) break;
    text.push_back(c);
  }
  return CXString(std::move(text));
}
// Writes at most `maxChars` units of `text` into a zero-filled field.
void WriteText(BYTE* field, const CXString& text, size_t maxChars) {
  // Callers pass the field size less one, so even a text that is cut keeps a zero unit behind it
  // from the zero-filled buffer.
  const size_t n = std::min(static_cast<size_t>(text.GetLength()), maxChars);
  for (size_t i = 0; i < n; ++i) LittleEndian::WriteWord(field + 2 * i, text.GetAt(static_cast<int>(i)));
}

// Restores the capability object's registry-write flag when the drop ends.
class SuppressedFlagRestore {
 public:
  // Reads the flag on construction, so it has to be created before the flag is changed.
  explicit SuppressedFlagRestore(MSDeviceCapabilities& caps)
      : caps_(caps), saved_(caps.AreRegistryWritesSuppressed()) {}
  ~SuppressedFlagRestore() { caps_.SetRegistryWritesSuppressed(saved_); }
  SuppressedFlagRestore(const SuppressedFlagRestore&) = delete;
  SuppressedFlagRestore& operator=(const SuppressedFlagRestore&) = delete;

 private:
  MSDeviceCapabilities& caps_;
  bool saved_;
};

}  // namespace

ByteBuffer TrayHandler::BuildMappingBlob(const CXString& name, const std::vector<InputBinRecord>& mappings) {
  ByteBuffer blob(kHeaderSize + kEntrySize * static_cast<DWORD>(mappings.size()));
  BYTE* p = blob.getLpbyte();
  LittleEndian::WriteDword(p + kCountOffset, static_cast<DWORD>(mappings.size()));
  WriteText(p + kSetNameOffset, name, kSetNameUnits - 1);
  LittleEndian::WriteDword(p + kVersionOffset, kBlobVersion);
  BYTE* entry = p + kHeaderSize;
  for (const InputBinRecord& m : mappings) {
    LittleEndian::WriteWord(entry, m.binId);
    // The tray is stored by name, not by number. LoadTrayMappings looks the name up again and
    // falls back to kAutomaticTray if it no longer exists.
    WriteText(entry + kEntryCpssOffset, ValueId(static_cast<int32_t>(m.trayValue)).GetAsCpssString(), kCpssUnits - 1);
    WriteText(entry + kEntryNameOffset, CXString::FromFixedArray(m.name), kNameUnits - 1);
    entry += kEntrySize;
  }
  // Has to be the last write: the CRC covers the finished blob while its own slot is still zero.
  LittleEndian::WriteDword(p, Crc32::GetCrc(blob, kBlobSeed));
  return blob;
}

// Brings userMappings_ in line with printer data. The blob is accepted only if its size, version,
// entry count and CRC all hold; otherwise the list ends up empty, never half filled.
void TrayHandler::LoadTrayMappings() {
  // An invalid handle reads as a printer without the values.
  const bool validPrinter = Printer::IsValidHandle(printer_);
  DWORD storedCrc = 0;
  ByteBuffer blob;
  if (validPrinter) {
    Printer printer(printer_);
    if (!printer.GetPrinterDataDword(kMappingsCrcValue, storedCrc)) storedCrc = 0;
    // An unchanged CRC spares the unpacking and parsing. An empty list gets no such shortcut and
    // is read again on each call.
    if (!userMappings_.empty() && storedCrc == lastLoadedCrc_) return;
    ByteBuffer packed;
    if (printer.GetPrinterDataBytes(kMappingsValue, packed)) CabCompressedBuffer::UncompressBuffer(packed, blob);
  } else if (!userMappings_.empty() && lastLoadedCrc_ == 0) {
    return;
  }

  if (!blob.isEmpty()) {
    if (blob.getDword() < kHeaderSize) {
      lastLoadedCrc_ = 0;
      blob.clear();
    } else {
      BYTE* p = blob.getLpbyte();
      const bool versionOk = LittleEndian::ReadDword(p + kVersionOffset) == kBlobVersion;
      // Dividing the space left by the entry size, instead of multiplying the count, keeps a huge
      // stored count from overflowing and passing the test.
      const bool countFits = LittleEndian::ReadDword(p + kCountOffset) <= (blob.getDword() - kHeaderSize) / kEntrySize;
      // BuildMappingBlob computed the CRC with this slot at zero, so it must be cleared before
      // recomputing. The reference is the separately stored CRC value, not the one in the blob.
      LittleEndian::WriteDword(p, 0);
      mappingName_ = ReadText(p + kSetNameOffset, kSetNameUnits);
      lastLoadedCrc_ = Crc32::GetCrc(blob, kBlobSeed);
      if (storedCrc != lastLoadedCrc_ || !versionOk || !countFits) {
        lastLoadedCrc_ = 0;
        blob.clear();
      }
    }
  }

  userMappings_.clear();
  if (blob.isEmpty()) return;
  const DWORD count = LittleEndian::ReadDword(blob.getLpbyte() + kCountOffset);
  const BYTE* entry = blob.getLpbyte() + kHeaderSize;
  for (DWORD i = 0; i < count; ++i, entry += kEntrySize) {
    InputBinRecord rec;
    rec.binId = LittleEndian::ReadWord(entry);
    const CXString cpss = ReadText(entry + kEntryCpssOffset, kCpssUnits);
    rec.trayValue = static_cast<uint32_t>(ValueId::DoesValueIdExist(kFeatureTray, cpss)
                                              ? ValueId(kFeatureTray, cpss).GetValueEnum()
                                              : kAutomaticTray);
    // A field filled to its end has no NUL to stop ReadText, so the name is capped one unit short.
    const CXString name = ReadText(entry + kEntryNameOffset, kNameUnits).Left(kNameUnits - 1);
    std::copy_n(name.c_str(), name.GetLength(), rec.name);
    userMappings_.push_back(rec);
  }
}

// User mappings are checked against the printer on every call, device bins are read only until
// some are found. The order matters, because the bin loop below skips bins the user has mapped.
void TrayHandler::EnsureTrayMappingsLoaded() {
  LoadTrayMappings();
  if (deviceBinsLoaded_ || loading_ || !Printer::IsValidHandle(printer_) || !settingsReader_) return;
  MsCachedDeviceCapabilities cached(settingsReader_,
                                    deviceCapabilities_ ? deviceCapabilities_->GetDevmodeKind() : -1);
  const std::vector<_tag_InputBinRec> records = cached.GetInputBinDataVector(printer_);
  // Naming a bin can lead back here through GetMediaTypeForTrayValue and EnsureFirst; the flag
  // makes such a nested call return before it reads the bins again.
  loading_ = true;
  // Clears the flag on every way out, including an exception, which would otherwise block later
  // loads.
  struct LoadingEnd {
    bool& flag;
    ~LoadingEnd() { flag = false; }
  } loadingEnd{loading_};
  for (const _tag_InputBinRec& rec : records) {
    if (FindUserBin(rec.binId)) continue;
    // The device's own name is not used: the bin is named after its tray value.
    const ValueId tray(static_cast<int32_t>(rec.trayValue));
    // If the device lists a bin twice, the first record stays. Passing true keeps user-given names
    // out of the device bin's name.
    deviceBins_.try_emplace(rec.binId, DeviceBin{tray, GetTrayDisplayNameHelper(tray, true)});
  }
  // An empty result leaves the flag false, so the next call asks the device capabilities again.
  deviceBinsLoaded_ = !deviceBins_.empty();
}

bool TrayHandler::SaveTrayMappings(const CXString& name) {
  if (!Printer::IsValidHandle(printer_)) return false;
  const ByteBuffer blob = BuildMappingBlob(name, userMappings_);
  const DWORD crc = LittleEndian::ReadDword(blob.getLpbyte());
  ByteBuffer packed;
  if (!CabCompressedBuffer::CompressBuffer(blob, packed, -1)) return false;

  // Blob first, then its CRC: a failed blob write leaves the old pair intact.
  Printer printer(printer_);
  // Tells the failures apart: at 0 nothing was stored and the caches can stay; at 1 the new blob
  // stands beside the old CRC, so the caches are dropped but the save still reports false.
  int written = 0;
  try {
    printer.SetPrinterDataBinary(kMappingsValue, packed);
    ++written;
    printer.SetPrinterDataDword(kMappingsCrcValue, crc);
    ++written;
  } catch (const ExceptionPrinterFailure&) {
    if (written == 0) return false;
  }

  DropCachedDeviceCapabilities();
  printer.Invalidate1stLevelDevmodeCache();
  if (written < 2) return false;
  // Remembered only after both writes, so that the next LoadTrayMappings finds a matching CRC and
  // keeps the list in memory.
  mappingName_ = name;
  lastLoadedCrc_ = crc;
  return true;
}

void TrayHandler::DropCachedDeviceCapabilities() {
  if (!deviceCapabilities_) return;
  MSDeviceCapabilities& caps = *deviceCapabilities_;
  SuppressedFlagRestore restore(caps);
  caps.SetRegistryWritesSuppressed(false);
  caps.DeleteCachedCapabilities();
  if (!caps.IsSpoolerContext()) {
    // An application also drops the spooler's copy in the machine hive.
    caps.InitializePrinterData(true, false);
    caps.DeleteCachedCapabilities();
    // Called again with false so that later users of the object do not stay on the machine hive.
    caps.InitializePrinterData(false, false);
  }
}
