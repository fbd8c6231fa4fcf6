// Synthetic 1-bit and 8-bit pages for raster tests and benchmarks: text-like lines of
// glyph-sized marks, wide blank margins, incompressible noise. Deterministic per seed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace tamrix_test {

// A 1-bit page: rows of `rowBytes` bytes, bit 7 of byte 0 is the left pixel, 1 = black.
struct Page1 {
  uint32_t width = 0, height = 0, rowBytes = 0;
  std::vector<uint8_t> bits;
  Page1() = default;
  Page1(uint32_t w, uint32_t h) : width(w), height(h), rowBytes((w + 7) / 8), bits(size_t{rowBytes} * h, 0) {}
  uint8_t* Row(uint32_t y) { return bits.data() + size_t{y} * rowBytes; }
  const uint8_t* Row(uint32_t y) const { return bits.data() + size_t{y} * rowBytes; }
  void Set(uint32_t x, uint32_t y) { Row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }
  bool Get(uint32_t x, uint32_t y) const { return (Row(y)[x / 8] >> (7 - x % 8)) & 1; }
};

// Lines of text at `dpi`: 10-point lines of glyph-sized marks (strokes and bowls), words
// separated by spaces, inside margins of `marginInches` on every side.
inline Page1 MakeTextPage(uint32_t width, uint32_t height, uint32_t dpi, double marginInches = 0.5,
                          uint32_t seed = 1) {
  Page1 p(width, height);
  std::mt19937 rng(seed);
  const uint32_t margin = static_cast<uint32_t>(marginInches * dpi);
  const uint32_t lineHeight = dpi * 14 / 72;   // 14-point leading
  const uint32_t capHeight = dpi * 7 / 72;     // about 10-point type
  const uint32_t glyphWidth = dpi * 6 / 72;
  const uint32_t stroke = std::max<uint32_t>(1, dpi / 150);
  for (uint32_t top = margin; top + lineHeight < height - margin; top += lineHeight) {
    uint32_t x = margin;
    const uint32_t lineEnd = width - margin - glyphWidth;
    while (x < lineEnd) {
      const uint32_t word = 2 + rng() % 8;
      for (uint32_t g = 0; g < word && x < lineEnd; ++g, x += glyphWidth) {
        const uint32_t kind = rng() % 4;
        const uint32_t h = kind == 3 ? capHeight * 2 / 3 : capHeight;
        const uint32_t y0 = top + capHeight - h;
        for (uint32_t y = y0; y < top + capHeight; ++y) {
          for (uint32_t s = 0; s < stroke; ++s) {
            p.Set(x + 1 + s, y);                                    // left stem
            if (kind != 1) p.Set(x + glyphWidth - 2 - s, y);        // right stem
          }
          if (kind >= 2 && (y - y0 < stroke || top + capHeight - 1 - y < stroke)) {
            for (uint32_t c = x + 1; c < x + glyphWidth - 1; ++c) p.Set(c, y);  // bowl
          }
        }
      }
      x += glyphWidth;  // space
    }
  }
  return p;
}

// Random bits inside the margins (incompressible by any method).
inline Page1 MakeNoisePage(uint32_t width, uint32_t height, uint32_t marginPixels = 0, uint32_t seed = 7) {
  Page1 p(width, height);
  std::mt19937 rng(seed);
  for (uint32_t y = marginPixels; y + marginPixels < height; ++y) {
    for (uint32_t x = marginPixels; x + marginPixels < width; ++x) {
      if (rng() & 1) p.Set(x, y);
    }
  }
  return p;
}

// An 8-bit grey page (0 black, 255 white) with a grey ramp, text-like dark marks and white
// paper; rows of `stride` bytes (the bitmap's four-byte alignment).
struct Page8 {
  uint32_t width = 0, height = 0, stride = 0;
  std::vector<uint8_t> pixels;
};
inline Page8 MakeGreyPage(uint32_t width, uint32_t height, uint32_t seed = 3) {
  Page8 p{width, height, (width + 3) / 4 * 4, {}};
  p.pixels.assign(size_t{p.stride} * height, 255);
  std::mt19937 rng(seed);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = p.pixels.data() + size_t{y} * p.stride;
    for (uint32_t x = 0; x < width; ++x) {
      if (y < height / 3) {
        row[x] = static_cast<uint8_t>(255 * x / width);  // ramp
      } else if ((y / 40) % 2 == 0 && (rng() % 5) == 0) {
        row[x] = static_cast<uint8_t>(rng() % 96);  // dark marks
      }
    }
  }
  return p;
}

}  // namespace tamrix_test
