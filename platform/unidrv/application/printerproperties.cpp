/*
 * Stores the settings that belong to the printer, not to a single job, in the printer's own device
 * settings. One table of feature numbers decides which these are, and the job's DEVMODE code uses
 * the same test to leave them out. Storing is a read, change and write back of the whole settings
 * list, so values not named in the request are carried along.
 */
#include "application/printerproperties.h"

#include <algorithm>

#include "v2util/attributebytes.h"
#include "v2util/devicesettings.h"
#include "v2util/exceptions.h"
#include "v2util/printer.h"
#include "win/handleowner.h"
#include "win/spooler.h"

namespace unidrv::application {

namespace {

constexpr int32_t kDeviceSettingsCollection = 926;
constexpr int32_t kPrinterProperties[] = {546};  // the job ticket's form

}  // namespace

bool IsPrinterProperty(int32_t feature) {
  return std::find(std::begin(kPrinterProperties), std::end(kPrinterProperties), feature) !=
         std::end(kPrinterProperties);
}

bool SetPrinterProperties(const std::u16string& printerName, const std::vector<JobSetting>& settings,
                          std::string* error) {
  std::vector<const JobSetting*> properties;
  for (const JobSetting& s : settings)
    if (IsPrinterProperty(s.feature) && s.kind == JobSetting::Kind::Option) properties.push_back(&s);
  // Leaves before the printer is opened, so a job without such settings needs no administrator
  // access.
  if (properties.empty()) return true;
  // OpenPrinterW takes a non-const name, hence the copy.
  std::u16string name = printerName;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE raw = nullptr;
  if (!OpenPrinterW(name.data(), &raw, &access)) {
    *error = "the printer's properties cannot be set: the printer does not open for administration";
    return false;
  }
  PrinterHandle admin(raw);
  try {
    AttributeBytesIndexedList stored = DeviceSettingsManager(Printer(admin.Get())).GetDeviceSettings();
    // A printer with no such collection yet starts from an empty one.
    AttributeBytesIndexedList device =
        stored.GetCollection(kDeviceSettingsCollection).value_or(AttributeBytesIndexedList());
    for (const JobSetting* s : properties)
      device.SetAttributeBytes(
          AttributeBytes(static_cast<DWORD>(s->feature), AttributeBytesOptionValue(static_cast<DWORD>(s->value))));
    // The edits were made on a separate collection object; they reach the stored list only by
    // being put back here.
    stored.SetAttributeBytes(AttributeBytes(kDeviceSettingsCollection, AttributeBytesCollectionValue(device)));
    DeviceSettingsManager::StoreDeviceSettings(admin.Get(), stored);
  } catch (const VeltoException& e) {
    *error = "the printer's properties cannot be set: " + std::string(e.what());
    return false;
  }
  return true;
}

}  // namespace unidrv::application
