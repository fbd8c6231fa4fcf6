// Printers of the host: a printer of the stand-in spooler made from a model of the
// product catalogue, with its driver folder and driver capability word.
#pragma once

#include <string>

#include "win/types.h"

namespace unidrv {

struct PrinterSetup {
  std::u16string name;          // the printer's name
  std::string model;            // catalogue model id (a folder of productdata/)
  uint32_t driverKind = 0;      // 0x80 PCL 5 or 0x40 PCL XL; 0 takes the model's first kind
  std::string driverDirectory;  // the driver's files; empty: a folder "<model>" under the state folder's "drivers"
  std::u16string port = u"IP_127.0.0.1";
};

struct InstalledPrinter {
  std::string driverDirectory;  // where the driver's files lie
  uint32_t capabilityWord = 0;  // driver kind | colour word
};

// Defines (or redefines) the printer: the model's folder is linked into the driver folder
// as "productdata/<model>" (the first place the product data is looked for), the model's
// workflow modules are listed as driver files, and the capability word is the driver kind
// or-ed with the model's colour word. Answers false with `error` set when the model is
// unknown or malformed, the kind is not one the model ships, or the spooler refuses.
bool InstallPrinter(const PrinterSetup& setup, InstalledPrinter* installed, std::string* error);

// Opens the printer (PRINTER_ACCESS_USE); null when it does not exist.
HANDLE OpenHostPrinter(const std::u16string& name);

}  // namespace unidrv
