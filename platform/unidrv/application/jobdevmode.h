// The application's side of a job: what a program does with the printer's DEVMODE before
// it starts a document. It takes the DEVMODE the plug-in made, asks the capability
// questions a print dialog asks, sets the user's choices in the data model of the
// printer's product and writes them back through the driver's devmode mapping, so that
// the public fields, the core driver's private options and the settings lists (with their
// nested collections) say the same thing, whichever of them the job reads. The user's
// preferences take part as in the driver's user interface: the job's passcodes are
// restored from the user's passcode database, and a secure job without a passcode of its
// own takes the restored one.
//
// This folder is the one place of the host that uses the driver's own settings, devmode,
// capability and user-preference libraries, as the driver's user interface (built from
// the same sources) does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win/types.h"

struct DEVMODEW;
struct IPrintCoreHelper;

namespace unidrv {

// One choice of the user by the data-model catalogue's numbers: an option's value id, an
// integer, a boolean as 0 or 1, a resolution as its dots per inch, a text, or one item of
// a list of values (a finishing position: the job's list holds every item chosen, in the
// order given).
struct JobSetting {
  enum class Kind { Option, Boolean, Integer, Resolution, String, ListItem };
  int32_t feature = 0;
  int32_t value = 0;
  Kind kind = Kind::Option;
  std::string text;  // a string setting's value (UTF-8)
};

namespace application {

// Prepares `devmode` (the plug-in's DEVMODE of the printer `printer`, of `bufferBytes`
// bytes in all) for a job of catalogue model `model` with `settings`, in the application's
// context: the capability groups go into the private part, every setting into the data
// model, and the model back into the public fields, the core driver's options and the
// settings lists. The core driver's options are reached through `coreHelper` (Unidrv's
// helper of the printer, borrowed). False with a one-line `error` when the product cannot be read, the
// DEVMODE takes no settings, or a setting did not reach the settings list.
bool PrepareJobDevmode(HANDLE printer, const std::string& model, DEVMODEW* devmode, size_t bufferBytes,
                       IPrintCoreHelper* coreHelper, const std::vector<JobSetting>& settings, std::string* error);

}  // namespace application
}  // namespace unidrv
