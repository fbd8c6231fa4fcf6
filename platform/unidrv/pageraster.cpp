#include "pageraster.h"

#include <algorithm>

namespace unidrv {

PageRaster PageRaster::White(uint32_t width, uint32_t height) {
  PageRaster page;
  page.width = width;
  page.height = height;
  page.grey.assign(size_t{width} * height, 255);
  page.mono.assign(size_t{page.RowBytes()} * height, 0);
  return page;
}

PageRaster PageRaster::Cropped(uint32_t w, uint32_t h) const {
  PageRaster out;
  out.width = std::min(w, width);
  out.height = std::min(h, height);
  const uint32_t rowBytes = out.RowBytes();
  if (!grey.empty()) {
    out.grey.resize(size_t{out.width} * out.height);
    for (uint32_t y = 0; y < out.height; ++y) std::copy_n(GreyRow(y), out.width, out.GreyRow(y));
  }
  if (Colour()) {
    out.rgb.resize(size_t{out.width} * 3 * out.height);
    for (uint32_t y = 0; y < out.height; ++y)
      std::copy_n(RgbRow(y), size_t{out.width} * 3, out.rgb.data() + size_t{y} * out.width * 3);
  }
  out.mono.resize(size_t{rowBytes} * out.height);
  for (uint32_t y = 0; y < out.height; ++y) {
    uint8_t* to = out.mono.data() + size_t{y} * rowBytes;
    std::copy_n(MonoRow(y), rowBytes, to);
    if (out.width % 8) to[rowBytes - 1] &= static_cast<uint8_t>(0xFF00u >> (out.width % 8));  // dots past the edge
  }
  return out;
}

void PageRaster::ThresholdGreyToMono() {
  const uint32_t rowBytes = RowBytes();
  mono.assign(size_t{rowBytes} * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = GreyRow(y);
    uint8_t* out = mono.data() + size_t{y} * rowBytes;
    for (uint32_t x = 0; x < width; ++x)
      if (in[x] < kInkBelowLevel) out[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
  }
}

void PageRaster::HalftoneGreyToMono(const uint8_t* matrix, uint32_t matrixWidth, uint32_t matrixHeight) {
  const uint32_t rowBytes = RowBytes();
  mono.assign(size_t{rowBytes} * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* in = GreyRow(y);
    const uint8_t* thresholds = matrix + size_t{y % matrixHeight} * matrixWidth;
    uint8_t* out = mono.data() + size_t{y} * rowBytes;
    for (uint32_t x = 0; x < width; ++x)
      if (in[x] < thresholds[x % matrixWidth]) out[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
  }
}

}  // namespace unidrv
