// _tag_InputBinRec: one input-bin record, the 56-byte layout shared by the device
// capability caches, the user tray mappings and MediaHandler::GetMappedTrays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/types.h"

struct _tag_InputBinRec {
  uint16_t binId = 0;       // Windows bin number (DMBIN value)
  uint16_t reserved = 0;    // always 0
  uint32_t trayValue = 0;   // tray value id of the data model (feature 193)
  WCHAR name[24] = {};      // display name, NUL-terminated
};
using InputBinRecord = _tag_InputBinRec;

static_assert(sizeof(_tag_InputBinRec) == 56);
static_assert(offsetof(_tag_InputBinRec, reserved) == 2);
static_assert(offsetof(_tag_InputBinRec, trayValue) == 4);
static_assert(offsetof(_tag_InputBinRec, name) == 8);
