// The public DEVMODEW and its own size: a field lies in the record only when its offset
// plus its size is within dmSize. A field past it is not there: it is neither read nor
// written, whatever the structure declares (older and foreign DEVMODEs are shorter).
#pragma once

#include <cstddef>

#include "ddi/devmode.h"

// Whether `devmode` (may be null) holds the `size` bytes at `offset`.
inline bool PublicFieldFits(const DEVMODEW* devmode, size_t offset, size_t size) {
  return devmode != nullptr && offset + size <= devmode->dmSize;
}
