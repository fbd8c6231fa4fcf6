// Stream decoder: PCL 5 escape sequences, text, form feeds and the raster graphics state.
#include <algorithm>
#include <cmath>

#include "support/streamdecoder-internal.h"
#include "support/streamdecoder.h"

namespace tamrix_test::streamdecoder_detail {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kFormFeed = 0x0C;

bool IsParameterChar(uint8_t c) { return c >= 0x21 && c <= 0x2F; }
bool IsGroupChar(uint8_t c) { return c >= 0x60 && c <= 0x7E; }
bool IsFinalChar(uint8_t c) { return c >= 0x40 && c <= 0x5E; }
bool IsTwoCharEscape(uint8_t c) { return c >= 0x30 && c <= 0x7E; }

// Commands that carry binary data besides every "#W": (key, terminator).
struct DataCommand {
  std::string_view key;
  char terminator;
};
constexpr DataCommand kDataCommands[] = {
    {"*b", 'V'},  // transfer raster data by plane
    {"&p", 'X'},  // transparent print data
};

bool CarriesData(const PclCommand& c) {
  if (c.parameter == 0) return false;
  if (c.terminator == 'W') return true;
  std::string key = c.Key();
  return std::any_of(std::begin(kDataCommands), std::end(kDataCommands),
                     [&](const DataCommand& d) { return d.key == key && d.terminator == c.terminator; });
}

// Compression methods a PCL 5 printer accepts for ESC*b#M; others are ignored by it.
constexpr int kRasterMethods[] = {0, 1, 2, 3, 5, 9};

}  // namespace

void Decoder::RunPcl5() {
  pcl_ = Pcl5State{};
  while (pos_ < n_) {
    uint8_t b = d_[pos_];
    if (b == kFormFeed) {
      Add(ItemKind::FormFeed, pos_, 1);
      FinishPage(pos_, true);
      pcl_.cursorX = pcl_.cursorY = 0;
      ++pos_;
      continue;
    }
    if (b != kEsc) {
      size_t e = pos_;
      while (e < n_ && d_[e] != kEsc && d_[e] != kFormFeed) ++e;
      Add(ItemKind::PclText, pos_, e - pos_).text.assign(reinterpret_cast<const char*>(d_ + pos_), e - pos_);
      pos_ = e;
      continue;
    }
    if (AtUel(pos_)) {
      FinishPage(pos_, false);
      return;
    }
    size_t start = pos_;
    if (pos_ + 1 >= n_) {
      Error(start, "escape sequence cut off at the end of the stream");
      pos_ = n_;
      break;
    }
    uint8_t c = d_[pos_ + 1];
    if (!IsParameterChar(c)) {
      if (!IsTwoCharEscape(c)) {
        Error(start, "ESC followed by byte " + std::to_string(c) + " is no PCL escape sequence");
        pos_ += 1;
        continue;
      }
      PclCommand cmd;
      cmd.terminator = static_cast<char>(c);
      Add(ItemKind::PclEscape, start, 2).pcl = cmd;
      pos_ += 2;
      Pcl5Command(cmd, start);
      continue;
    }
    // Parameterized: ESC param [group] (value terminator)+ with lower-case terminators chaining.
    size_t p = pos_ + 2;
    char group = 0;
    if (p < n_ && IsGroupChar(d_[p])) group = static_cast<char>(d_[p++]);
    size_t itemStart = start;
    bool done = false;
    while (!done) {
      PclCommand cmd;
      cmd.parameter = static_cast<char>(c);
      cmd.group = group;
      // value: [+|-] digits [. digits]
      if (p < n_ && (d_[p] == '+' || d_[p] == '-')) {
        cmd.hasSign = true;
        ++p;
      }
      bool negative = cmd.hasSign && d_[p - 1] == '-';
      double v = 0, scale = 1;
      bool fraction = false;
      size_t digits = 0;
      while (p < n_ && ((d_[p] >= '0' && d_[p] <= '9') || (d_[p] == '.' && !fraction))) {
        if (d_[p] == '.') {
          fraction = true;
        } else if (fraction) {
          scale /= 10;
          v += (d_[p] - '0') * scale;
          ++digits;
        } else {
          v = v * 10 + (d_[p] - '0');
          ++digits;
        }
        ++p;
      }
      // PCL values stay within +-32767.9999; a longer digit string is clamped, not overflowed.
      v = std::min(v, 1e9);
      cmd.value = negative ? -v : v;
      cmd.hasValue = digits > 0;
      if (p >= n_) {
        Error(itemStart, "escape sequence cut off at the end of the stream");
        pos_ = n_;
        return;
      }
      uint8_t t = d_[p];
      if (IsFinalChar(t)) {
        done = true;
      } else if (!IsGroupChar(t)) {
        Error(itemStart, "escape sequence ends in byte " + std::to_string(t) + " instead of a command letter");
        pos_ = p;
        break;
      }
      cmd.terminator = static_cast<char>(t >= 0x60 ? t - 0x20 : t);
      ++p;
      if (CarriesData(cmd)) {
        double want = std::max(0.0, cmd.value);
        size_t avail = n_ - p;
        if (want > static_cast<double>(avail)) {
          cmd.data.assign(d_ + p, d_ + n_);
          Add(ItemKind::PclEscape, itemStart, n_ - itemStart).pcl = cmd;
          Error(itemStart, "ESC" + cmd.Text() + " announces " + std::to_string(ClampCast<int64_t>(want)) +
                               " data bytes but only " + std::to_string(avail) + " remain");
          pos_ = n_;
          return;
        }
        size_t count = static_cast<size_t>(want);
        cmd.data.assign(d_ + p, d_ + p + count);
        p += count;
      }
      Add(ItemKind::PclEscape, itemStart, p - itemStart).pcl = cmd;
      pos_ = p;
      Pcl5Command(cmd, itemStart);
      itemStart = p;
    }
  }
  FinishPage(n_, false);
}

namespace {

double DotsPerUnit(const Pcl5State& s) { return s.rasterResolution / s.unitsPerInch; }

// Printer reset: ejects a marked page and restores the defaults.
void Reset(Decoder& d, const PclCommand&, size_t offset) {
  d.FinishPage(offset, false);
  d.pcl_ = Pcl5State{};
}

void UnitOfMeasure(Decoder& d, const PclCommand& c, size_t) {
  if (c.value > 0) d.pcl_.unitsPerInch = c.value;
}

// ESC*p#X/#Y in PCL units, ESC&a#H/#V in decipoints (720 per inch); a sign makes it relative.
void MoveCursor(Decoder& d, const PclCommand& c, size_t) {
  Pcl5State& s = d.pcl_;
  double v = c.parameter == '&' ? c.value * s.unitsPerInch / 720.0 : c.value;
  double& axis = (c.terminator == 'X' || c.terminator == 'H') ? s.cursorX : s.cursorY;
  axis = c.hasSign ? axis + v : v;
  if (s.imageOpen) d.Pcl5CloseImage();
  // A cursor move in raster graphics ends them for the printer, which clears the seed
  // rows and keeps the compression method; the next row starts them again.
  if (s.rasterOpen)
    for (auto& seed : s.seeds) std::fill(seed.begin(), seed.end(), 0);
}

// The sheet's left edge to the logical page's, in portrait at 300 dots per inch, by page size
// (ESC&l#A): 0.25 inch on inch-sized paper, 0.24 inch on metric paper.
// In landscape the same from the landscape page's left edge (the sheet's bottom edge), and
// the sheet's long side (HP's page lengths in dots at 300 dpi).
struct LogicalPage {
  int code;
  int left300;
  int landscapeLeft300;
  int length300;
};
constexpr LogicalPage kLogicalPages[] = {
    {1, 75, 60, 3150},  {2, 75, 60, 3300},  {3, 75, 60, 4200},  {6, 75, 60, 5100},    // Executive Letter Legal Ledger
    {80, 75, 60, 2250}, {81, 75, 60, 2850},                                           // Monarch COM10
    {25, 71, 59, 2480}, {26, 71, 59, 3507}, {27, 71, 59, 4960}, {45, 71, 59, 3035},   // A5 A4 A3 JIS B5
    {46, 71, 59, 4299}, {90, 71, 59, 2598}, {91, 71, 59, 2704}, {100, 71, 59, 2952},  // JIS B4 DL C5 B5
};

// ESC&l#A: a new page size moves the logical page and sets the top margin back to its default.
void PageSize(Decoder& d, const PclCommand& c, size_t) {
  Pcl5State& s = d.pcl_;
  const Pcl5State defaults;
  s.logicalLeftInches = defaults.logicalLeftInches;
  s.landscapeLeftInches = defaults.landscapeLeftInches;
  s.sheetHeightInches = defaults.sheetHeightInches;
  for (const LogicalPage& p : kLogicalPages)
    if (p.code == c.Int()) {
      s.logicalLeftInches = p.left300 / 300.0;
      s.landscapeLeftInches = p.landscapeLeft300 / 300.0;
      s.sheetHeightInches = p.length300 / 300.0;
    }
  s.topMarginInches = kDefaultTopMarginInches;
}

// ESC&l#O: orientation sets the top margin back to its default. The reverse orientations
// (2 and 3) are not modelled: their pages are placed as portrait ones.
void Orientation(Decoder& d, const PclCommand& c, size_t) {
  d.pcl_.topMarginInches = kDefaultTopMarginInches;
  if (c.Int() >= 0 && c.Int() <= 3) d.pcl_.orientation = c.Int();
}

// ESC*r#F: raster presentation, 0 along the logical page, 3 along the sheet; ignored inside
// raster graphics and for other values.
void Presentation(Decoder& d, const PclCommand& c, size_t) {
  if (d.pcl_.rasterOpen || (c.Int() != 0 && c.Int() != 3)) return;
  d.pcl_.rasterFollowsPage = c.Int() == 0;
}

// ESC&l#E: the top margin in lines of the current line spacing.
void TopMargin(Decoder& d, const PclCommand& c, size_t) {
  if (c.value >= 0) d.pcl_.topMarginInches = std::min(c.value, 1e4) * d.pcl_.vmiInches;
}

// ESC&l#C: line spacing in 1/48 inch; ESC&l#D: lines per inch.
void LineSpacing(Decoder& d, const PclCommand& c, size_t) {
  if (c.terminator == 'C' && c.value >= 0 && c.value <= 336) d.pcl_.vmiInches = c.value / 48;
  if (c.terminator == 'D' && c.value > 0) d.pcl_.vmiInches = 1 / std::min(c.value, 48.0);
}

void RasterResolution(Decoder& d, const PclCommand& c, size_t) {
  if (c.value >= 1) d.pcl_.rasterResolution = static_cast<uint32_t>(std::min(c.value, 100000.0));
}

void SourceWidth(Decoder& d, const PclCommand& c, size_t offset) {
  if (c.value > kMaxRasterWidth) {
    d.Error(offset, "source raster width " + std::to_string(ClampCast<int64_t>(c.value)) +
                        " passes the decoder's limit of " + std::to_string(kMaxRasterWidth) + " pixels");
  }
  d.pcl_.sourceWidth = static_cast<uint32_t>(std::clamp(c.value, 0.0, double{kMaxRasterWidth}));
}

void SourceHeight(Decoder& d, const PclCommand& c, size_t) {
  d.pcl_.sourceHeight = static_cast<uint32_t>(std::clamp(c.value, 0.0, 1e6));
}

// Simple colour: 1 plane (mono), 3 (RGB) or -3 (CMY) planes, 1 bit each.
void SimpleColor(Decoder& d, const PclCommand& c, size_t) {
  double a = std::fabs(c.value);
  d.pcl_.planes = a >= 1 && a <= 8 ? static_cast<uint32_t>(a) : 1;
  d.pcl_.bitsPerPixel = 1;
}

void StartRaster(Decoder& d, const PclCommand& c, size_t) {
  Pcl5State& s = d.pcl_;
  if (s.rasterOpen) return;  // ignored while raster graphics are open
  s.rasterOpen = true;
  s.startAtCursor = c.Int() == 1 || c.Int() == 3;
  s.leftMarginDots = s.startAtCursor ? s.cursorX * DotsPerUnit(s) : 0;
  s.seeds.clear();
  s.rowsInRaster = 0;
  s.planeIndex = 0;
  s.pendingRow.clear();
  s.imageOpen = false;
}

void EndRaster(Decoder& d, const PclCommand& c, size_t) {
  Pcl5State& s = d.pcl_;
  d.Pcl5CloseImage();
  s.rasterOpen = false;
  s.planeIndex = 0;
  s.pendingRow.clear();
  if (c.terminator == 'C') s.method = 0;
}

void CompressionMethod(Decoder& d, const PclCommand& c, size_t offset) {
  int m = c.Int();
  if (std::find(std::begin(kRasterMethods), std::end(kRasterMethods), m) == std::end(kRasterMethods)) {
    d.Error(offset, "raster compression method " + std::to_string(m) +
                        " is not a PCL 5 transfer method (a printer ignores it)");
    return;
  }
  d.pcl_.method = m;
}

// Moves the raster down by # rows and clears the seed rows.
void YOffset(Decoder& d, const PclCommand& c, size_t) {
  Pcl5State& s = d.pcl_;
  if (s.imageOpen) d.Pcl5CloseImage();
  s.cursorY += std::clamp(c.value, -1e6, 1e6) / DotsPerUnit(s);
  for (auto& seed : s.seeds) std::fill(seed.begin(), seed.end(), 0);
}

void TransferRow(Decoder& d, const PclCommand& c, size_t offset) { d.Pcl5RasterData(c, offset, true); }
void TransferPlane(Decoder& d, const PclCommand& c, size_t offset) { d.Pcl5RasterData(c, offset, false); }

// Configure image data: byte 1 is the pixel encoding mode, 2 bits per index, 3-5 bits per primary.
void ConfigureImageData(Decoder& d, const PclCommand& c, size_t offset) {
  if (c.data.size() < 6) {
    d.Error(offset, "configure image data needs 6 bytes, got " + std::to_string(c.data.size()));
    return;
  }
  Pcl5State& s = d.pcl_;
  s.directColour = false;
  s.cmy = c.data[0] == 1;
  uint8_t mode = c.data[1];
  uint32_t perIndex = c.data[2];
  uint32_t direct = uint32_t{c.data[3]} + c.data[4] + c.data[5];
  switch (mode) {
    case 0:  // indexed by plane: one plane per index bit
      s.planes = std::clamp<uint32_t>(perIndex, 1, 8);
      s.bitsPerPixel = 1;
      break;
    case 1:  // direct by plane: one plane per primary
      s.planes = 3;
      s.bitsPerPixel = 1;
      break;
    case 2:  // indexed by pixel
      s.planes = 1;
      s.bitsPerPixel = std::clamp<uint32_t>(perIndex, 1, 32);
      break;
    case 3:  // direct by pixel: the primaries side by side
      s.planes = 1;
      s.bitsPerPixel = std::clamp<uint32_t>(direct, 1, 32);
      s.directColour = direct == 24;
      break;
    default:
      d.Error(offset, "configure image data: unknown pixel encoding mode " + std::to_string(mode));
      break;
  }
}

struct Handler {
  std::string_view key;
  std::string_view terminators;
  void (*run)(Decoder&, const PclCommand&, size_t);
};

// The commands that change the cursor or the raster state; all others are only listed.
constexpr Handler kHandlers[] = {
    {"", "E", Reset},          {"&u", "D", UnitOfMeasure},     {"*p", "XY", MoveCursor},
    {"&a", "HV", MoveCursor},  {"*t", "R", RasterResolution},  {"*r", "S", SourceWidth},
    {"*r", "T", SourceHeight}, {"*r", "U", SimpleColor},       {"*r", "A", StartRaster},
    {"*r", "BC", EndRaster},   {"*b", "M", CompressionMethod}, {"*b", "Y", YOffset},
    {"*b", "W", TransferRow},  {"*b", "V", TransferPlane},     {"*v", "W", ConfigureImageData},
    {"&l", "A", PageSize},     {"&l", "O", Orientation},       {"&l", "E", TopMargin},
    {"&l", "CD", LineSpacing}, {"*r", "F", Presentation},
};

}  // namespace

void Decoder::Pcl5Command(const PclCommand& c, size_t offset) {
  std::string key = c.Key();
  for (const Handler& h : kHandlers) {
    if (h.key == key && h.terminators.find(c.terminator) != std::string_view::npos) {
      h.run(*this, c, offset);
      return;
    }
  }
}

void Decoder::Pcl5OpenImage() {
  Pcl5State& s = pcl_;
  RasterImage im;
  // On the page: the logical page's left edge and the top margin are the cursor's origin.
  const bool landscape = s.orientation == 1;
  const double logicalLeft = landscape ? s.landscapeLeftInches : s.logicalLeftInches;
  const int32_t x = ClampCast<int32_t>(std::round(s.leftMarginDots + logicalLeft * s.rasterResolution));
  const int32_t y =
      ClampCast<int32_t>(std::round((s.cursorY / s.unitsPerInch + s.topMarginInches) * s.rasterResolution));
  im.x = x;
  im.y = y;
  if (landscape) {
    // The landscape page on the sheet: its X runs up from the bottom edge, its Y right.
    if (!s.rasterFollowsPage) Error(pos_, "raster on a landscape page in presentation mode 3 is not modelled");
    im.turned = true;
    im.x = y;
    im.y = ClampCast<int32_t>(std::round(s.sheetHeightInches * s.rasterResolution)) - 1 - x;
  }
  im.resolution = s.rasterResolution;
  im.bitsPerPixel = s.bitsPerPixel;
  if (s.directColour && s.planes == 1) {
    im.colorSpace = XlColorSpace::Rgb;
    im.cmy = s.cmy;
  }
  im.planes = s.planes;
  im.width = s.sourceWidth;
  im.rowBytes = static_cast<uint32_t>((uint64_t{s.sourceWidth} * s.bitsPerPixel + 7) / 8);
  im.compression = static_cast<uint8_t>(s.method);
  page_.images.push_back(std::move(im));
  s.imageOpen = true;
  s.imageBytes = 0;
}

void Decoder::Pcl5CloseImage() { pcl_.imageOpen = false; }

void Decoder::Pcl5StoreRow(Bytes row) {
  Pcl5State& s = pcl_;
  ++s.rowsInRaster;
  if (s.sourceHeight && s.rowsInRaster > s.sourceHeight) return;  // clipped by ESC*r#T
  if (!s.imageOpen) Pcl5OpenImage();
  RasterImage& im = page_.images.back();
  if (im.rows.size() >= kMaxRowsPerImage) {
    if (im.rows.size() == kMaxRowsPerImage) Error(pos_, "raster image exceeds the decoder's row limit");
    im.rows.emplace_back();
    return;
  }
  if (s.imageBytes + row.size() > kMaxImageBytes) {
    if (s.imageBytes <= kMaxImageBytes) Error(pos_, "raster image exceeds the decoder's memory limit");
    s.imageBytes = kMaxImageBytes + 1;  // reported once
    row = Bytes();
  }
  s.imageBytes += row.size();
  if (!im.rowBytes && im.bitsPerPixel && im.planes) {
    im.width = std::max<uint32_t>(im.width, static_cast<uint32_t>(row.size() * 8 / im.bitsPerPixel / im.planes));
  }
  im.rows.push_back(std::move(row));
  s.cursorY += s.unitsPerInch / s.rasterResolution;
}

void Decoder::Pcl5RasterData(const PclCommand& c, size_t offset, bool lastPlane) {
  Pcl5State& s = pcl_;
  if (!s.rasterOpen) {  // implicit start raster at the left edge
    s.rasterOpen = true;
    s.startAtCursor = false;
    s.leftMarginDots = 0;
    s.seeds.clear();
    s.rowsInRaster = 0;
    s.planeIndex = 0;
    s.pendingRow.clear();
  }
  size_t rowBytes = static_cast<size_t>((uint64_t{s.sourceWidth} * s.bitsPerPixel + 7) / 8);
  if (rowBytes > kMaxRowBytes) rowBytes = kMaxRowBytes;
  if (s.seeds.size() != s.planes) s.seeds.assign(s.planes, Bytes(rowBytes, 0));
  std::string err;
  if (s.method == 5) {
    std::vector<Bytes> rows;
    if (!DecodeAdaptiveBlock(c.data.data(), c.data.size(), rowBytes, rows, &err)) {
      Error(offset, "adaptive compression block: " + err);
    }
    std::fill(s.seeds[0].begin(), s.seeds[0].end(), 0);  // cleared after every block
    for (auto& r : rows) {
      if (rowBytes && r.empty()) r.assign(rowBytes, 0);
      Pcl5StoreRow(std::move(r));
    }
    return;
  }
  uint32_t plane = std::min(s.planeIndex, s.planes - 1);
  if (!DecodeRasterRow(s.method, c.data.data(), c.data.size(), s.seeds[plane], rowBytes, &err)) {
    Error(offset, "raster row (method " + std::to_string(s.method) + "): " + err);
  }
  if (s.planeIndex < s.planes) s.pendingRow.insert(s.pendingRow.end(), s.seeds[plane].begin(), s.seeds[plane].end());
  ++s.planeIndex;
  if (!lastPlane && s.planeIndex < s.planes) return;
  // A row ended early leaves its missing planes white.
  for (uint32_t p = s.planeIndex; p < s.planes; ++p) s.pendingRow.insert(s.pendingRow.end(), rowBytes, 0);
  s.planeIndex = 0;
  Pcl5StoreRow(std::move(s.pendingRow));
  s.pendingRow.clear();
}

}  // namespace tamrix_test::streamdecoder_detail
