// Print-stream decoder for stream tests: splits a job into UEL, PJL lines, text lines,
// PCL 5 escape sequences and PCL XL operators, and rebuilds the raster of each page.
//
// Rules this decoder follows (from the published PJL, PCL 5 and PCL XL references):
// - The stream starts in PJL mode. "@PJL ENTER LANGUAGE=PCL" switches to PCL 5 after its line
//   feed, "=PCLXL" to PCL XL; a line that begins ") HP-PCL XL" also opens a PCL XL session and a
//   bare ESC outside PJL lines opens PCL 5. Every UEL (ESC%-12345X) returns to PJL mode.
// - PCL 5 raster: cursor positions are in PCL units (ESC&u#D, default 300 per inch), raster rows
//   in dots of ESC*t#R (default 75). Images are placed on the sheet, in raster dots, as a
//   printer places them: the cursor's X counts from the logical page's left edge (in portrait
//   0.25 inch in from the sheet's edge on inch-sized paper, 0.24 inch on metric paper, by
//   ESC&l#A; Letter until a page size is given), its Y from the top margin (half an inch
//   until ESC&l#E sets it in lines of ESC&l#C / ESC&l#D spacing; ESC&l#A and ESC&l#O set it
//   back); landscape pages below. The seed row is reset by
//   ESC*r#A and ESC*b#Y and survives between rows. Each method-5 (adaptive) ESC*b#W block is
//   decoded from a zero seed row and leaves it zero, as monochrome printers clear the seed row
//   after every block (a reader that kept it would misread the first delta row). A cursor move
//   while raster graphics are open closes the image; the next row opens a new one at the left
//   raster margin. Rows sent without a start raster start one implicitly at the left edge;
//   ESC*rC also sets the compression method back to 0. Pages end at form feed; ESC E and the
//   end of the PCL 5 session end a page only when it holds images. Methods 0-3, 5 and 9 are
//   decoded; any other ESC*b#M (4 included: it is no raster transfer method) is reported as an
//   error and ignored, as a printer ignores it.
// - Landscape (PCL 5 ESC&l1O, PCL XL BeginPage Orientation 1): the page is the sheet turned a
//   quarter clockwise, its origin at the sheet's bottom left corner, its X running up the
//   sheet and its Y to the right. PCL 5's landscape logical page begins 0.2 inch (60 dots at
//   300 dpi; 59 on metric paper) up from the sheet's bottom edge, and raster in presentation
//   mode 0 (ESC*r0F) follows it; presentation mode 3 (the printer's default) on a landscape
//   page is not modelled and reported. The reverse orientations (PCL 5 ESC&l2O and 3O, PCL
//   XL Orientation 2 and 3) are not modelled: their pages are placed as portrait ones. The
//   sheet's size comes from ESC&l#A (HP's dots at
//   300 dpi) or PCL XL's MediaSize (or CustomMediaSize) and the session's units.
// - PCL XL: little-endian binding only. Images are placed on the sheet at the last SetCursor
//   point (user units) from the page origin, which BeginPage and SetPageDefaultCTM put on the
//   sheet's top left corner, SetPageOrigin moves, and PushGS / PopGS save and restore; rows
//   are kept unpadded. NoCompression and RLECompression rows are padded to
//   PadBytesMultiple (default 4) in the data; DeltaRowCompression rows each carry a 16-bit
//   little-endian length; the seed row is zero at BeginImage and carries across the image's
//   ReadImage blocks, changed by delta rows only. Pages end at EndPage.
//   An image keeps the colour space and palette in force at its BeginImage (SetColorSpace:
//   ColorSpace, PaletteDepth, PaletteData) and its own ColorMapping (direct or indexed).
//   PushGS saves the colour space and palette, PopGS restores them, BeginPage resets them to
//   gray without a palette.
//
// Grey levels and ink. A page raster is read as grey levels from 0 (black) to 255 (white); a
// pixel is ink when its grey level is below kInkBelow (128, the midpoint). PCL 5 and PCL XL
// share this one rule:
// - PCL 5 monochrome raster (1 plane of 1 bit): a 1 bit is black (0), a 0 bit white (255).
// - PCL XL gray image, direct mapping: the pixel value scaled to 0..255 (1 bit: 0 is black and
//   1 white; 4 bits: value * 17; 8 bits: the value).
// - PCL XL gray image, indexed mapping: the palette's level for the pixel's index.
// Colour images (PCL 5 with planes or more bits, PCL XL RGB) have no grey level here: their
// rows are kept as bytes and they are left out of the composed page.
// Malformed input becomes an Error item (with its byte offset) and an entry in errors; the
// decoder never reads past the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tamrix_test {

using Bytes = std::vector<uint8_t>;

enum class ItemKind {
  Uel,         // ESC%-12345X
  Pjl,         // an "@PJL" line
  Text,        // any other text line outside PDL data (job ticket "%VLT..." lines, XML ticket)
  PclEscape,   // one PCL 5 command (a combined sequence gives one item per command)
  PclText,     // plain PCL 5 bytes between escapes (without form feeds)
  FormFeed,    // PCL 5 form feed
  XlHeader,    // the PCL XL stream header line, e.g. ") HP-PCL XL;2;0;..."
  XlOperator,  // one PCL XL operator with its attributes and embedded data
  Opaque,      // data of a language this decoder does not read, up to the next UEL
  Error,       // malformed input; text holds the message
};

// One parsed "@PJL" line. Keys and commands compare case-insensitively.
struct PjlLine {
  std::string command;                                     // first word after @PJL, upper case ("SET")
  std::vector<std::string> words;                          // bare words ("LPARM:PCL")
  std::vector<std::pair<std::string, std::string>> pairs;  // KEY=VALUE, quoted values unquoted
  std::string rest;                                        // everything after the command word
  // The value of `key`, or empty when absent.
  std::string Value(std::string_view key) const;
  bool Has(std::string_view key) const;
};

// One PCL 5 command: ESC + parameter + group + value + terminator (+ data).
struct PclCommand {
  char parameter = 0;   // '*', '&', '(', ')', '%', ... ; 0 for a two-character escape (ESC E)
  char group = 0;       // 'p', 'b', 's', ... ; 0 when the sequence has none (ESC(8U, ESC%-12345X)
  char terminator = 0;  // upper case ('X', 'W'); the command letter of a two-character escape
  double value = 0;     // signed, with decimals
  bool hasValue = false;
  bool hasSign = false;  // '+' or '-' given (relative for cursor moves)
  Bytes data;            // binary data of ESC*b#W, ESC(s#W, ESC&p#X, ESC*v#W, ...
  // "*p" style key: parameter and group ("(" for ESC(8U, "" for ESC E).
  std::string Key() const;
  // Compact text form, e.g. "*p300X", "E", "*b12W[12]".
  std::string Text() const;
  int32_t Int() const;
};

// PCL XL data type tags as they appear in the stream.
// clang-format off
enum class XlType : uint8_t {
  UByte = 0xC0, UInt16 = 0xC1, UInt32 = 0xC2, SInt16 = 0xC3, SInt32 = 0xC4, Real32 = 0xC5,
  UByteArray = 0xC8, UInt16Array = 0xC9, UInt32Array = 0xCA, SInt16Array = 0xCB, SInt32Array = 0xCC, Real32Array = 0xCD,
  UByteXy = 0xD0, UInt16Xy = 0xD1, UInt32Xy = 0xD2, SInt16Xy = 0xD3, SInt32Xy = 0xD4, Real32Xy = 0xD5,
  UByteBox = 0xE0, UInt16Box = 0xE1, UInt32Box = 0xE2, SInt16Box = 0xE3, SInt32Box = 0xE4, Real32Box = 0xE5,
};
// clang-format on

struct XlValue {
  XlType type = XlType::UByte;
  std::vector<double> numbers;  // 1 for a scalar, 2 for xy, 4 for a box, n for an array
  // Element i as a number (0 when absent).
  double Num(size_t i = 0) const { return i < numbers.size() ? numbers[i] : 0; }
  // A ubyte array as text (each element one byte).
  std::string Text() const;
};

struct XlAttribute {
  uint16_t id = 0;
  std::string name;  // "MediaSize"; "Attr_0xNN" when not known
  XlValue value;
};

struct XlOperator {
  uint8_t tag = 0;
  std::string name;  // "BeginPage"
  std::vector<XlAttribute> attributes;
  bool hasData = false;  // followed by dataLength / dataLengthByte
  Bytes data;
  // The attribute named `name`, or nullptr.
  const XlAttribute* Find(std::string_view name) const;
};

struct StreamItem {
  ItemKind kind = ItemKind::Error;
  size_t offset = 0;  // first byte in the stream
  size_t length = 0;  // bytes covered
  std::string text;   // Pjl / Text / XlHeader line without its line end, PclText bytes, Error message
  PjlLine pjl;
  PclCommand pcl;
  XlOperator xl;
};

struct DecodeError {
  size_t offset = 0;
  std::string message;
};

// A 1-bit bitmap, rows padded to bytes; bit 7 of byte 0 is the left pixel; 1 = set.
struct Bitmap {
  uint32_t width = 0, height = 0, stride = 0;
  Bytes bits;
  Bitmap() = default;
  Bitmap(uint32_t w, uint32_t h);
  bool Get(uint32_t x, uint32_t y) const;
  void Set(uint32_t x, uint32_t y, bool on = true);
  size_t CountSet() const;
};

// A pixel whose grey level is below this is ink.
inline constexpr uint8_t kInkBelow = 128;

// PCL XL ColorSpace values this decoder reads (others are kept as their number).
enum class XlColorSpace : uint8_t { Gray = 1, Rgb = 2 };

// One raster image of a page: PCL 5 raster graphics between start and end, or one PCL XL image.
struct RasterImage {
  bool pclxl = false;
  // Pixel (0, 0) on the sheet (portrait, from its top left corner): PCL 5 in raster dots,
  // PCL XL in user units. In an upright image it is the top left corner.
  int32_t x = 0, y = 0;
  // A landscape page's image lies turned on the sheet, a quarter counter-clockwise: pixel
  // (px, row) lands at (x + row, y - px), its rows running up the sheet.
  bool turned = false;
  uint32_t resolution = 0;    // PCL 5 raster resolution (dots per inch); 0 for PCL XL
  uint32_t bitsPerPixel = 1;  // per plane
  uint32_t planes = 1;
  uint32_t width = 0;                      // pixels (source width; PCL 5 without ESC*r#S: widest row)
  uint32_t rowBytes = 0;                   // bytes per plane and row; 0 = rows keep their own length
  uint32_t destWidth = 0, destHeight = 0;  // PCL XL DestinationSize
  uint8_t compression = 0;                 // last compression method seen
  // PCL XL: colour space and palette in force at BeginImage, and the image's ColorMapping.
  XlColorSpace colorSpace = XlColorSpace::Gray;
  Bytes palette;         // PaletteData: one level per entry in gray, three bytes in RGB
  bool indexed = false;  // pixels are palette indices
  bool cmy = false;      // PCL 5 direct colour in device CMY (ESC*v#W colour space 1), else RGB
  // Row i, planes concatenated (each plane rowBytes long when rowBytes is set). An empty row is white.
  std::vector<Bytes> rows;
  // True when the pixels have grey levels (see "Grey levels and ink" above).
  bool Gray() const;
  // Raw value of pixel px in row: bitsPerPixel bits of a single-plane image (0 outside the rows
  // or past a short row).
  uint32_t Value(uint32_t px, uint32_t row) const;
  // Grey level of pixel px in row; white (255) outside the rows, past a short row, for an index
  // past the palette and for images that are not Gray().
  uint8_t Level(uint32_t px, uint32_t row) const;
  bool Ink(uint32_t px, uint32_t row) const { return Level(px, row) < kInkBelow; }
};

inline constexpr uint32_t kMaxComposeSide = 1u << 15;

struct DecodedPage {
  size_t endOffset = 0;  // offset of the form feed / EndPage that ended the page
  std::vector<RasterImage> images;
  // The ink of every Gray() image OR'd into one bitmap (1 = ink) at the images' placement, one
  // image pixel per bitmap pixel (PCL XL DestinationSize is not applied; negative placements
  // are clipped). Size 0 = just large enough for every image, at most kMaxComposeSide a side.
  Bitmap Compose(uint32_t width = 0, uint32_t height = 0) const;
};

struct DecodedStream {
  std::vector<StreamItem> items;
  std::vector<DecodedPage> pages;
  std::vector<DecodeError> errors;

  bool ok() const { return errors.empty(); }
  // PJL lines with `command` (and, when key is not empty, that key), in stream order.
  std::vector<const StreamItem*> FindPjl(std::string_view command, std::string_view key = {}) const;
  // Value of the first PJL pair with `key` on any line (empty when none).
  std::string PjlValue(std::string_view key) const;
  // PCL 5 commands whose Key() is `key` ("*p"), optionally only with `terminator`.
  std::vector<const PclCommand*> Commands(std::string_view key, char terminator = 0) const;
  bool HasCommand(std::string_view key, char terminator) const;
  // PCL XL operators named `name`.
  std::vector<const XlOperator*> Operators(std::string_view name) const;
  // Text lines (ticket lines) that begin with `prefix`.
  std::vector<std::string> TextLines(std::string_view prefix = {}) const;
  // The job ticket the stream carries, as it was written: the text lines from the first
  // "%VLTbegin" or "<?xml" line through "%VLTend" or the line that closes "</job-ticket>"
  // (or up to the first item that is no text line), each with the line feed that ended it.
  // Empty when the stream carries no ticket.
  std::string JobTicket() const;
  // One line per item, for failure messages; binary data shown by length only.
  std::string Dump() const;
};

// Decodes a whole print stream.
DecodedStream Decode(const uint8_t* data, size_t size);
inline DecodedStream Decode(const Bytes& b) { return Decode(b.data(), b.size()); }
inline DecodedStream Decode(std::string_view s) { return Decode(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// Parses one PJL line (without its line end). Used by the splitter; exposed for tests.
PjlLine ParsePjlLine(std::string_view line);

// ---- Raster row decoders (PCL 5 methods; PCL XL uses the same PackBits and delta row) ----

// Decodes one PCL 5 row of `method` (0 unencoded, 1 run-length, 2 PackBits, 3 delta row,
// 9 replacement delta row) into `seed`, which holds the previous row and becomes the new one.
// rowBytes > 0 fixes the row width (longer data is clipped, shorter rows are zero-filled);
// 0 lets the row take its decoded length. False with `error` set on malformed data (the row
// decoded so far is kept).
bool DecodeRasterRow(int method, const uint8_t* data, size_t size, Bytes& seed, size_t rowBytes, std::string* error);

// Decodes one PCL 5 adaptive compression (method 5) block into rows appended to `rows`. The
// block starts from a zero seed row: no seed carries over from the rows before it. Rows of
// empty-row entries are appended as empty.
bool DecodeAdaptiveBlock(const uint8_t* data, size_t size, size_t rowBytes, std::vector<Bytes>& rows,
                         std::string* error);

// TIFF PackBits of a whole buffer (PCL 5 method 2, PCL XL RLECompression), appended to `out`;
// stops with an error once `out` would exceed `limit` bytes.
bool UnpackBits(const uint8_t* data, size_t size, Bytes& out, size_t limit, std::string* error);

}  // namespace tamrix_test
