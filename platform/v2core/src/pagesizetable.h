// The data table of standard page sizes (internal to the library).
#pragma once

#include <cstdint>
#include <span>

namespace v2core::detail {

struct StandardPageSize {
  int32_t valueId;      // value of the page-size feature 168
  double width;         // in `unit`
  double length;        // in `unit`
  int unit;             // Dimension unit: inch (0) or millimetre (5); also the display units
  int32_t type;         // 25001 sheet, 25002 envelope
  uint16_t msId;        // DMPAPER number, 0 = none
  const char16_t* displayName;
  const char16_t* psfName;  // Windows print-schema page media size name, may be empty
};

std::span<const StandardPageSize> StandardPageSizes();

}  // namespace v2core::detail
