// The printer's properties as a user sets them in the printer's property sheet: device
// settings that hold for every job of the printer, kept in the printer's data (collection
// 926 of its device settings), not in a job's DEVMODE.
#pragma once

#include <string>
#include <vector>

#include "application/jobdevmode.h"

namespace unidrv::application {

// Whether `feature` is a property of the printer rather than of a job: the job ticket's
// form (546, the text or the XML ticket).
bool IsPrinterProperty(int32_t feature);

// Stores the printer properties among `settings` in the device settings of the printer
// named `printerName`, keeping the device settings it already holds. False with a
// one-line `error` when the printer cannot be opened to administer it or the write is
// refused.
bool SetPrinterProperties(const std::u16string& printerName, const std::vector<JobSetting>& settings,
                          std::string* error);

}  // namespace unidrv::application
