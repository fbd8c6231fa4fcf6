// Shared state of the stream decoder's parts (PJL, PCL 5, PCL XL, raster). Not for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/streamdecoder.h"

namespace tamrix_test::streamdecoder_detail {

// Limits that keep a hostile stream from exhausting memory.
inline constexpr size_t kMaxRowsPerImage = 1u << 17;
inline constexpr size_t kMaxRowBytes = 1u << 20;
// Widest raster the decoder reads, in pixels: the 16-bit range of PCL XL SourceWidth, which
// no page of a PCL 5 printer passes either (a wider declared width is an error).
inline constexpr uint32_t kMaxRasterWidth = 65535;
// Bytes of decoded rows one image may hold; rows past it are reported and dropped.
inline constexpr uint64_t kMaxImageBytes = uint64_t{1} << 28;

inline constexpr std::string_view kUel = "\x1B%-12345X";

// A printer's logical page and top margin until the stream changes them: the logical page
// of Letter paper (0.25 inch in from the sheet's left edge in portrait, 75 dots at 300 dpi),
// a top margin of half an inch, six lines to the inch.
inline constexpr double kDefaultLogicalLeftInches = 75.0 / 300;
inline constexpr double kDefaultTopMarginInches = 0.5;
inline constexpr double kDefaultVmiInches = 1.0 / 6;

struct Pcl5State {
  double unitsPerInch = 300;        // ESC&u#D
  double cursorX = 0, cursorY = 0;  // PCL units, from the logical page's left edge and the top margin
  double logicalLeftInches = kDefaultLogicalLeftInches;  // the logical page's left edge on the sheet (portrait)
  double topMarginInches = kDefaultTopMarginInches;      // ESC&l#E; back to the default with ESC&l#A and #O
  double vmiInches = kDefaultVmiInches;                  // ESC&l#C, ESC&l#D
  int orientation = 0;                                   // ESC&l#O (1 landscape)
  double landscapeLeftInches = 60.0 / 300;               // the landscape logical page's left edge
  double sheetHeightInches = 11;                         // the sheet's long side, by ESC&l#A
  bool rasterFollowsPage = false;                        // ESC*r0F; ESC*r3F (default) is the sheet's
  uint32_t rasterResolution = 75;                        // ESC*t#R
  uint32_t sourceWidth = 0;                              // ESC*r#S, pixels; 0 = not set
  uint32_t sourceHeight = 0;                             // ESC*r#T, rows; 0 = not set
  int method = 0;                                        // ESC*b#M
  uint32_t planes = 1;                                   // ESC*r#U (absolute value)
  uint32_t bitsPerPixel = 1;                             // from ESC*v#W (configure image data)
  bool directColour = false;                             // ESC*v#W direct by pixel, 24 bits
  bool cmy = false;                                      // ESC*v#W colour space 1 (device CMY)
  bool rasterOpen = false;                               // between start and end raster
  bool startAtCursor = false;                            // ESC*r1A / 3A
  bool imageOpen = false;                                // rows go to page.images.back()
  double leftMarginDots = 0;                             // raster left edge, dots
  size_t rowsInRaster = 0;                               // rows transferred since start (for ESC*r#T)
  uint64_t imageBytes = 0;                               // decoded bytes held by the open image
  uint32_t planeIndex = 0;                               // next plane of the current row
  Bytes pendingRow;                                      // planes of the current row so far
  std::vector<Bytes> seeds;                              // one per plane
};

// PCL XL colour state set by SetColorSpace; saved by PushGS, reset by BeginPage.
struct XlColor {
  XlColorSpace space = XlColorSpace::Gray;
  Bytes palette;  // PaletteData as sent
};

// Graphics states a stream may push before the decoder refuses more.
inline constexpr size_t kMaxXlStateDepth = 256;

struct XlState {
  bool littleEndian = true;
  double unitsPerInch = 0;          // BeginSession's UnitsPerMeasure in its Measure; 0 when not given
  int orientation = 0;              // the page's Orientation (1 landscape)
  double sheetHeightInches = 0;     // the page's media, long side; 0 when not known
  double cursorX = 0, cursorY = 0;  // user units from the page origin
  double originX = 0, originY = 0;  // the page origin on the sheet: SetPageOrigin, reset by BeginPage
                                    // and SetPageDefaultCTM
  std::vector<std::pair<double, double>> savedOrigins;  // PushGS stack
  XlColor color;
  std::vector<XlColor> savedColors;  // PushGS stack
  bool imageOpen = false;
  bool pageOpen = false;  // between BeginPage and EndPage
  uint32_t imageHeight = 0;
  Bytes deltaSeed;
};

class Decoder {
 public:
  Decoder(const uint8_t* data, size_t size) : d_(data), n_(size) {}
  DecodedStream Run();

  // Common ------------------------------------------------------------------
  void Error(size_t offset, std::string message);
  StreamItem& Add(ItemKind kind, size_t offset, size_t length);
  // Ends the current page; `always` false keeps a page without images open.
  void FinishPage(size_t offset, bool always);
  bool AtUel(size_t pos) const;
  size_t FindUel(size_t from) const;  // n_ when none

  // PJL mode: handles one line or UEL at pos_ (streamdecoder-pjl.cpp).
  enum class Mode { Pjl, Pcl5, PclXl, Opaque };
  Mode PjlStep();

  // PCL 5 mode until a UEL or the end (streamdecoder-pcl5.cpp).
  void RunPcl5();
  void Pcl5Command(const PclCommand& c, size_t offset);
  void Pcl5RasterData(const PclCommand& c, size_t offset, bool lastPlane);
  void Pcl5StoreRow(Bytes row);
  void Pcl5CloseImage();
  void Pcl5OpenImage();

  // PCL XL session until a UEL or the end (streamdecoder-pclxl.cpp).
  void RunXl();
  void XlOperatorDone(size_t itemIndex);

  const uint8_t* d_;
  size_t n_;
  size_t pos_ = 0;
  DecodedStream out_;
  DecodedPage page_;
  Pcl5State pcl_;
  XlState xl_;
};

// Converts a decoded number to T, saturating at T's range; NaN gives 0. Values in the
// stream are untrusted, and an out-of-range float-to-integer conversion is undefined.
template <class T>
T ClampCast(double v) {
  if (v != v) return 0;
  if (v <= static_cast<double>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
  if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// Case-insensitive equality of ASCII text.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace tamrix_test::streamdecoder_detail
