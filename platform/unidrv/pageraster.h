// One page of a job as the host renders it: 8-bit grey (what GDI hands to the driver's
// image processing) and the 1-bit form Unidrv sends to a monochrome printer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unidrv {

// Grey levels below this are ink in the 1-bit form; the same midpoint that a printer
// reading an 8-bit grey image applies.
inline constexpr uint8_t kInkBelowLevel = 128;

// A page in device dots. Invariants once made: grey holds width x height levels (0 black,
// 255 white), one byte per dot, rows `width` long; mono holds height rows of RowBytes()
// bytes, bit 7 of a byte is its leftmost dot and a 1 bit is ink.
struct PageRaster {
  uint32_t width = 0;   // dots
  uint32_t height = 0;  // dots
  std::vector<uint8_t> grey;
  std::vector<uint8_t> mono;

  // A white page of width x height dots (both forms).
  static PageRaster White(uint32_t width, uint32_t height);

  uint32_t RowBytes() const { return (width + 7) / 8; }
  uint8_t* GreyRow(uint32_t y) { return grey.data() + size_t{y} * width; }
  const uint8_t* GreyRow(uint32_t y) const { return grey.data() + size_t{y} * width; }
  const uint8_t* MonoRow(uint32_t y) const { return mono.data() + size_t{y} * RowBytes(); }
  bool Ink(uint32_t x, uint32_t y) const { return (MonoRow(y)[x / 8] >> (7 - x % 8)) & 1; }

  // Makes the 1-bit form from the grey one: a dot is ink when its level is below
  // kInkBelowLevel.
  void ThresholdGreyToMono();
};

}  // namespace unidrv
