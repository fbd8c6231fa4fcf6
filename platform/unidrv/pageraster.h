// One page of a job as the host renders it: 8-bit grey (what GDI hands to the driver's
// image processing) and the 1-bit form Unidrv sends to a monochrome printer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace unidrv {

// Grey levels below this are ink in the 1-bit form; the same midpoint that a printer
// reading an 8-bit grey image applies.
inline constexpr uint8_t kInkBelowLevel = 128;

// A threshold matrix laid over a page from its top left corner, as GDI halftones with a
// driver's pattern: a dot is ink when its level is below the matrix's threshold there.
struct Halftone {
  std::vector<uint8_t> thresholds;  // width x height, row by row
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const Halftone&) const = default;
  // Each row of the matrix laid across `pageWidth` dots into `tiled` (height rows of
  // pageWidth bytes), so that a page row is compared with one row as wide as itself; the
  // page's dot 0 takes the matrix's column `firstColumn` (modulo its width).
  void Tile(uint32_t pageWidth, uint32_t firstColumn, std::vector<uint8_t>* tiled) const;
};

// Whether two pages' matrices are one: the same object or equal thresholds (null is none).
inline bool SameHalftone(const std::shared_ptr<const Halftone>& a, const std::shared_ptr<const Halftone>& b) {
  return a == b || (a && b && *a == *b);
}

// The matrix column (or row) at a page's dot 0 when the matrix's corner lies at dot
// `corner` of the page, for a matrix `period` dots wide (or high); 0 for an empty matrix.
inline uint32_t MatrixPhase(uint32_t corner, uint32_t period) {
  return period ? (period - corner % period) % period : 0;
}

// A page in device dots. Invariants once made: grey holds width x height levels (0 black,
// 255 white), one byte per dot, rows `width` long; mono holds height rows of RowBytes()
// bytes, bit 7 of a byte is its leftmost dot and a 1 bit is ink.
struct PageRaster {
  uint32_t width = 0;   // dots
  uint32_t height = 0;  // dots
  std::vector<uint8_t> grey;
  std::vector<uint8_t> mono;
  // A colour page's dots, three bytes each (red, green, blue; 255 is full light), rows
  // `width` dots long; empty on a page without colour, whose grey form is the page.
  std::vector<uint8_t> rgb;
  // The page is the whole sheet, its dot (0,0) the paper's corner (a document page fitted
  // to the paper, drawn as a viewer draws it, minus the printer's physical offsets), so the
  // printable area is cut from the printable area's origin. Otherwise dot (0,0) is the
  // printable area's origin, as for an application drawing from the DC's origin.
  bool wholeSheet = false;
  // The matrix the source already halftoned the grey content through into the 1-bit form
  // (the job's own, drawn ahead of the job); null when that form is thresholded or drawn
  // in 1 bit.
  std::shared_ptr<const Halftone> halftonedWith;
  // The page dot where the halftone matrix's corner lies when halftonedWith is set.
  uint32_t halftoneLeft = 0, halftoneTop = 0;

  // A white page of width x height dots (both forms).
  static PageRaster White(uint32_t width, uint32_t height);
  // Makes the page width x height dots with its forms sized for it (the grey one empty
  // without `withGrey`, no colour, not halftoned), keeping the buffers' memory from an
  // earlier page; the dots are left as they are, for the caller to draw every one of them.
  // The page is not the whole sheet until its source says so.
  void Reshape(uint32_t width, uint32_t height, bool withGrey = true);

  uint32_t RowBytes() const { return (width + 7) / 8; }
  uint8_t* GreyRow(uint32_t y) { return grey.data() + size_t{y} * width; }
  const uint8_t* GreyRow(uint32_t y) const { return grey.data() + size_t{y} * width; }
  const uint8_t* MonoRow(uint32_t y) const { return mono.data() + size_t{y} * RowBytes(); }
  bool Ink(uint32_t x, uint32_t y) const { return (MonoRow(y)[x / 8] >> (7 - x % 8)) & 1; }
  bool Colour() const { return !rgb.empty(); }
  const uint8_t* RgbRow(uint32_t y) const { return rgb.data() + size_t{y} * width * 3; }

  // The top left `width` x `height` dots of the page (both forms), as GDI clips drawing to
  // the printable area; both at most the page's own.
  PageRaster Cropped(uint32_t width, uint32_t height) const;
  // The same into `out`, whose buffers serve again (`out` is not this page).
  void CropInto(uint32_t width, uint32_t height, PageRaster* out) const { CropInto(0, 0, width, height, out); }
  // The `width` x `height` dots from dot (left, top) into `out` (none past the page's edges).
  void CropInto(uint32_t left, uint32_t top, uint32_t width, uint32_t height, PageRaster* out) const;

  // Makes the 1-bit form from the grey one: a dot is ink when its level is below
  // kInkBelowLevel.
  void ThresholdGreyToMono();
  // Makes the 1-bit form from the grey one through a threshold matrix of `matrixWidth` x
  // `matrixHeight` bytes laid over the page from its top left corner, as GDI halftones with
  // a driver's pattern: a dot is ink when its level is below the matrix's threshold there.
  void HalftoneGreyToMono(const uint8_t* matrix, uint32_t matrixWidth, uint32_t matrixHeight);
  // The same with the page's dot 0 at column `firstColumn` of the surface the matrix lies on.
  void HalftoneGreyToMono(const Halftone& halftone, uint32_t firstColumn = 0);
};

// The pixel work of a page row, a machine word or vector at a time. `bits` receives
// (width + 7) / 8 bytes, bit 7 of a byte its leftmost dot, 1 for ink, 0 past the width.
// Ink where a level is below kInkBelowLevel.
void ThresholdRow(const uint8_t* levels, uint32_t width, uint8_t* bits);
// Ink where a level is below the threshold of its own dot (`thresholds`, width bytes).
void HalftoneRow(const uint8_t* levels, const uint8_t* thresholds, uint32_t width, uint8_t* bits);
// True when each of the `size` bytes is `value`.
bool AllBytesAre(const uint8_t* bytes, size_t size, uint8_t value);
// A line of `lineBytes` bytes without ink but the `rowBytes` bytes of a 1-bit row, whose
// first dot goes to dot `left` of the line (a line at least as long as that).
void PlaceRow(const uint8_t* row, size_t rowBytes, uint32_t left, uint8_t* line, size_t lineBytes);

}  // namespace unidrv
