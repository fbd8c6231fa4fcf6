// Job pages, a memory sink and checks shared by the host-job and tamrix-print tests.
//
// Checks that a decoded job is one job frame, whoever wrote its pieces: one PJL language
// entry, and for PCL XL one stream header and one session (BeginSession, OpenDataSource,
// CloseDataSource, EndSession) with no UEL or PJL line inside it; for PCL 5 a printer
// reset as the first and the last PCL command.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pageraster.h"
#include "printjob.h"
#include "support/state_dir.h"
#include "support/streamdecoder.h"
#include "v2util/productdata.h"

namespace tamrix_test {

// Keeps a job's print stream in memory.
class MemorySink : public unidrv::ByteSink {
 public:
  bool Write(const uint8_t* data, size_t size, std::string*) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  Bytes bytes;
};

// Each test runs in a folder of its own, as a user in a fresh folder would.
class InOwnFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override { std::filesystem::current_path(old_); }

  std::string dir_;
  std::filesystem::path old_;
};

// A page with a black frame and a diagonal, moved right by `shift` dots.
inline unidrv::PageRaster TestPage(uint32_t width, uint32_t height, uint32_t shift) {
  unidrv::PageRaster page = unidrv::PageRaster::White(width, height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if (x == 0 || y == 0 || x + 1 == width || y + 1 == height || (x + shift) % width == y % width)
        page.GreyRow(y)[x] = 0;
  page.ThresholdGreyToMono();
  return page;
}

// A printable area on the sheet, in dots.
struct PrintableArea {
  uint32_t left = 0, top = 0, width = 0, height = 0;
};

// The printable area of `model`'s margin table (its margins.ini: section PCL5 or PCL6, the
// line of the paper `paperWidthUm` x `paperHeightUm` micrometres; portrait, or with
// `landscape` the line's landscape numbers, on the page turned) at `dpi`, read here on its
// own so that tests check the host's placement against the table itself.
// Where the table has no line, the fixed margins: 0.25 inch in PCL 5, 0.16 inch in PCL XL.
inline PrintableArea MarginTableArea(const std::string& model, bool pcl5, uint32_t dpi, double paperWidthUm,
                                     double paperHeightUm, bool landscape = false) {
  const auto dots = [dpi](double um) { return static_cast<uint32_t>(std::lround(um / 25400.0 * dpi)); };
  std::ifstream ini(ProductData::FindModelFolder("", model) + "/margins.ini");
  const std::string wanted = pcl5 ? "[PCL5]" : "[PCL6]";
  std::string line, section;
  while (std::getline(ini, line)) {
    if (!line.empty() && line[0] == '[') {
      section = line.substr(0, line.find(']') + 1);
      continue;
    }
    if (section != wanted || line.empty() || line[0] == ';') continue;
    for (char& c : line)
      if (c == 'x' || c == '=' || c == '{' || c == '}') c = ' ';
    std::istringstream numbers(line);
    std::vector<double> v;
    for (double n; numbers >> n;) v.push_back(n);
    if (v.size() >= 10 && v[0] == paperWidthUm && v[1] == paperHeightUm)
      return landscape ? PrintableArea{dots(v[9]), dots(v[8]), dots(v[7]), dots(v[6])}
                       : PrintableArea{dots(v[4]), dots(v[5]), dots(v[2]), dots(v[3])};
  }
  const double margin = pcl5 ? 6350 : 4064;
  if (landscape) std::swap(paperWidthUm, paperHeightUm);
  return {dots(margin), dots(margin), dots(paperWidthUm - 2 * margin), dots(paperHeightUm - 2 * margin)};
}

// A landscape page's sheet seen as the page: the sheet (portrait, `sheetWidth` x
// `sheetLength` dots) turned a quarter clockwise, as PCL 5 and PCL XL turn a landscape page,
// so that page dot (x, y) is sheet dot (y, sheetLength - 1 - x).
inline Bitmap LandscapeView(const Bitmap& sheet, uint32_t sheetWidth, uint32_t sheetLength) {
  Bitmap page(sheetLength, sheetWidth);
  for (uint32_t y = 0; y < sheetWidth; ++y)
    for (uint32_t x = 0; x < sheetLength; ++x)
      if (sheet.Get(y, sheetLength - 1 - x)) page.Set(x, y);
  return page;
}
// A4 and Letter in micrometres.
inline constexpr double kA4Um[2] = {210000, 297000};
inline constexpr double kLetterUm[2] = {215900, 279400};

// Sheet dots of `sheet` whose ink differs from `page` placed at `area`'s origin (at the
// sheet's corner when the page is the whole sheet) and cut to the area (none anywhere else),
// with the first few named in `first`. Dots of the page's mid greys are left out: the
// printer's halftone decides them, not the midpoint. The area's first `cutLeft` columns are
// expected cut (white): columns the PDL cannot reach.
inline size_t MisplacedDots(const Bitmap& sheet, const unidrv::PageRaster& page, const PrintableArea& area,
                            std::string* first = nullptr, uint32_t cutLeft = 0) {
  const uint32_t left = page.wholeSheet ? 0 : area.left, top = page.wholeSheet ? 0 : area.top;
  const uint32_t w = std::max(sheet.width, left + page.width), h = std::max(sheet.height, top + page.height);
  size_t count = 0;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const bool inside = x >= area.left && y >= area.top && x - area.left < area.width && y - area.top < area.height;
      const uint32_t px = x - left, py = y - top;
      const bool onPage = inside && px < page.width && py < page.height;
      if (onPage && !page.grey.empty() && page.GreyRow(py)[px] != 0 && page.GreyRow(py)[px] != 255) continue;
      const bool want = onPage && x - area.left >= cutLeft && page.Ink(px, py);
      if (sheet.Get(x, y) == want) continue;
      if (++count <= 5 && first)
        *first += " (" + std::to_string(x) + "," + std::to_string(y) + (want ? " lost)" : " extra)");
    }
  }
  return count;
}

inline size_t MisplacedDots(const DecodedPage& decoded, const unidrv::PageRaster& page, const PrintableArea& area,
                            std::string* first = nullptr) {
  return MisplacedDots(decoded.Compose(), page, area, first);
}

// The stream header's text (empty for PCL 5); failures are reported to the running test.
inline std::string ExpectOneJobFrame(const DecodedStream& decoded, bool pcl5) {
  EXPECT_TRUE(decoded.ok()) << decoded.Dump();
  EXPECT_EQ(decoded.FindPjl("ENTER").size(), 1u) << decoded.Dump();
  std::string header;
  if (pcl5) {
    const PclCommand* first = nullptr;
    const PclCommand* last = nullptr;
    for (const StreamItem& item : decoded.items) {
      if (item.kind != ItemKind::PclEscape) continue;
      if (!first) first = &item.pcl;
      last = &item.pcl;
    }
    EXPECT_TRUE(first && first->Text() == "E") << decoded.Dump();
    EXPECT_TRUE(last && last->Text() == "E") << decoded.Dump();
    return header;
  }
  int headers = 0, depth = 0, sessions = 0;
  for (const StreamItem& item : decoded.items) {
    if (item.kind == ItemKind::XlHeader) {
      ++headers;
      header = item.text;
    }
    if ((item.kind == ItemKind::Uel || item.kind == ItemKind::Pjl) && depth > 0)
      ADD_FAILURE() << "a UEL or PJL line inside the session at " << item.offset;
    if (item.kind != ItemKind::XlOperator) continue;
    if (item.xl.name == "BeginSession") {
      EXPECT_EQ(depth, 0) << "nested session at " << item.offset;
      ++depth;
      ++sessions;
    } else if (item.xl.name == "EndSession") {
      --depth;
    }
  }
  EXPECT_EQ(headers, 1) << decoded.Dump();
  EXPECT_EQ(sessions, 1) << decoded.Dump();
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(decoded.Operators("OpenDataSource").size(), 1u);
  EXPECT_EQ(decoded.Operators("CloseDataSource").size(), 1u);
  return header;
}

}  // namespace tamrix_test
