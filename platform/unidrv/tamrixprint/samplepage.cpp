// The built-in sample page: drawn by code at the job's resolution on the job's paper, with
// content that gives a raster writer something to do (long white runs, short marks,
// solid areas and a smooth ramp).
#include <algorithm>

#include "pagesources.h"

namespace tamrixprint {

using unidrv::PageGeometry;
using unidrv::PageRaster;

namespace {

// Fills the rectangle [x0, x1) x [y0, y1) with `level`, clipped to the page.
void Fill(PageRaster& page, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t level) {
  x1 = std::min(x1, page.width);
  y1 = std::min(y1, page.height);
  for (uint32_t y = y0; y < y1; ++y)
    if (x0 < x1) std::fill(page.GreyRow(y) + x0, page.GreyRow(y) + x1, level);
}

// A line of glyph-sized boxes in words, from x0 to x1 with its baseline at `baseline`.
// `ink` draws dark marks on white, otherwise white marks (for the reversed title).
void GlyphLine(PageRaster& page, uint32_t x0, uint32_t x1, uint32_t baseline, uint32_t dpi, uint32_t& seed,
               uint8_t level) {
  const uint32_t capHeight = std::max<uint32_t>(2, dpi * 7 / 72);
  const uint32_t advance = std::max<uint32_t>(3, dpi * 6 / 72);
  const uint32_t stroke = std::max<uint32_t>(1, dpi / 150);
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (uint32_t x = x0; x + advance <= x1;) {
    const uint32_t word = 2 + next() % 8;
    for (uint32_t g = 0; g < word && x + advance <= x1; ++g, x += advance) {
      const uint32_t kind = next() % 4;
      const uint32_t h = kind == 3 ? capHeight * 2 / 3 : capHeight;
      const uint32_t top = baseline - h;
      Fill(page, x + 1, top, x + 1 + stroke, baseline, level);  // left stem
      if (kind != 1) Fill(page, x + advance - 1 - stroke, top, x + advance - 1, baseline, level);
      if (kind >= 2) {
        Fill(page, x + 1, top, x + advance - 1, top + stroke, level);  // bowl
        Fill(page, x + 1, baseline - stroke, x + advance - 1, baseline, level);
      }
    }
    x += advance;  // the space between words
  }
}

class SampleDocument final : public unidrv::PageSource {
 public:
  uint32_t PageCount() const override { return 1; }
  bool RenderPage(uint32_t, const PageGeometry& geometry, PageRaster* page, std::string* error) override {
    if (geometry.paperWidth == 0 || geometry.paperHeight == 0 || geometry.paperWidth > kMaxPageSide ||
        geometry.paperHeight > kMaxPageSide) {
      *error = "the paper is too large for the sample page at " + std::to_string(geometry.dpi) + " dpi";
      return false;
    }
    *page = DrawSamplePage(geometry);
    return true;
  }
};

}  // namespace

PageRaster DrawSamplePage(const PageGeometry& geometry) {
  PageRaster page = PageRaster::White(geometry.paperWidth, geometry.paperHeight);
  const uint32_t dpi = geometry.dpi;
  const uint32_t margin = dpi / 2;
  if (page.width <= 2 * margin + dpi || page.height <= 2 * margin + 3 * dpi) {
    page.ThresholdGreyToMono();
    return page;  // paper too small for the layout: a white page
  }
  const uint32_t left = margin, right = page.width - margin, bottom = page.height - margin;
  uint32_t seed = 1;

  // Title block: a black bar with a line of white glyphs in it.
  const uint32_t titleHeight = dpi * 6 / 10;
  Fill(page, left, margin, right, margin + titleHeight, 0);
  GlyphLine(page, left + dpi / 4, right - dpi / 4, margin + titleHeight * 3 / 4, dpi * 2, seed, 255);

  // Body text down to the rule, then the ramp, then a last line of text.
  const uint32_t leading = dpi * 14 / 72;
  const uint32_t rampHeight = dpi;
  const uint32_t rule = bottom - rampHeight - 2 * leading - dpi / 4;
  for (uint32_t baseline = margin + titleHeight + dpi / 3; baseline + leading < rule; baseline += leading)
    GlyphLine(page, left, right, baseline, dpi, seed, 0);
  Fill(page, left, rule, right, rule + std::max<uint32_t>(1, dpi / 36), 0);  // a 2-point rule

  const uint32_t rampTop = rule + dpi / 8;
  for (uint32_t y = rampTop; y < rampTop + rampHeight; ++y) {
    uint8_t* row = page.GreyRow(y);
    for (uint32_t x = left; x < right; ++x) row[x] = static_cast<uint8_t>(uint64_t{x - left} * 255 / (right - left - 1));
  }
  GlyphLine(page, left, right, bottom, dpi, seed, 0);
  page.ThresholdGreyToMono();
  return page;
}

std::unique_ptr<unidrv::PageSource> MakeSampleDocument() { return std::make_unique<SampleDocument>(); }

}  // namespace tamrixprint
