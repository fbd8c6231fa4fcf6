// The end-of-page annotation: a white box with one line of black 9-point text that the
// client application asks for, as PCL 5 commands or PCL XL operators. The client gives the
// text and a box record as client job data; these functions only build the bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"

// The box record (little-endian signed 32-bit fields): box width and height, the text
// baseline's height above the box's bottom edge (dots), the horizontal and vertical
// resolution (dots per inch), then one advance per character (dots, low 16 bits used).
struct AnnotationBox {
  int32_t width = 0;
  int32_t height = 0;
  int32_t baseline = 0;
  int32_t dpiX = 0;
  int32_t dpiY = 0;
  std::vector<int16_t> advances;

  static constexpr uint32_t kHeaderBytes = 20;
  // Reads a record; false for one shorter than its 20-byte header. The advances are the
  // whole 4-byte entries present; bytes beyond the last whole entry are ignored.
  static bool Parse(const ByteBuffer& record, AnnotationBox* box);
};

// Where the box goes: its top left corner (dots) and, for a rotated page, the paper length
// in dots at the vertical resolution (the PCL XL origin shift).
struct AnnotationPlacement {
  int32_t x = 0;
  int32_t y = 0;
  bool rotated = false;
  int32_t paperLengthDots = 0;
};

// One millimetre in dots at `dpi` (to the nearest dot): the box's distance from the left
// and top edges of the page's coordinate space.
int32_t DotsPerMillimetre(int32_t dpi);
// The placement for a page of `paperWidth` x `paperLength` (tenths of a millimetre).
// Resolutions are doubled for the box position when `doubled`. A rotated PCL 5 page moves
// x by half the difference of the paper's width (at dpiX) and length (at dpiY) in dots.
AnnotationPlacement PlaceAnnotation(const AnnotationBox& box, bool doubled, bool rotated, bool pcl5,
                                    int32_t paperWidth, int32_t paperLength);

// The PCL 5 annotation without the page's form feed. The text passes the printer-text
// sanitiser and goes out in the ANSI code page.
ByteBuffer BuildPcl5Annotation(const CXString& text, const AnnotationBox& box, const AnnotationPlacement& place);
// The PCL XL annotation, graphics state saved and restored around it. The text is cut to
// the advances the record holds (PCL XL text is counted, so it needs no sanitising).
ByteBuffer BuildPclXlAnnotation(const CXString& text, const AnnotationBox& box, const AnnotationPlacement& place);
