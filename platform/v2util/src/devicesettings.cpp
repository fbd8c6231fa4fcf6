// DeviceSettingsManager: the printer's device settings list from its printer data.
#include "v2util/devicesettings.h"

#include "v2util/crc32.h"
#include "win/registry.h"

namespace {
constexpr const WCHAR* kSettingsValue = u"VDeviceSettings";
}  // namespace

DeviceSettingsManager::DeviceSettingsManager(const Printer& printer) {
  Printer reader(printer.GetHandle());
  DWORD type = REG_NONE;
  ByteBuffer bytes;
  // A missing, non-binary, empty or malformed value is treated as nothing stored: stored_ is set
  // only after all checks pass.
  if (!reader.GetPrinterDataBytes(kSettingsValue, bytes, &type) || type != REG_BINARY || bytes.isEmpty()) return;
  AttributeBytesIndexedList list(bytes);
  if (!list.IsValid()) return;
  stored_ = true;
  bytes_ = std::move(bytes);
  list_ = std::move(list);
}

DeviceSettingsManager::~DeviceSettingsManager() = default;

bool DeviceSettingsManager::GetDeviceSettingsDataFromStorage(ByteBuffer& settings, DWORD& value) const {
  if (!stored_) return false;
  settings = bytes_;
  // Taken over the bytes as they were read, not over a list written out again.
  value = Crc32::GetCrc(bytes_);
  return true;
}

void DeviceSettingsManager::StoreDeviceSettings(HANDLE printer, const AttributeBytesIndexedList& settings) {
  // Writes to the printer only; a manager already built keeps what its constructor read.
  Printer(printer).SetPrinterDataBinary(kSettingsValue, settings.GetAttributeBytesIndexedListState());
}

AttributeBytesIndexedList* DeviceSettingsManager::LoadIndexedListForNameSpace(const AttributeBytesNameSpacesId&) {
  // Every name space gets the same list. The pointer is into this object, so it must not outlive
  // the manager.
  return &list_;
}
