#include "pageraster.h"

namespace unidrv {

PageRaster PageRaster::White(uint32_t width, uint32_t height) {
  PageRaster page;
  page.width = width;
  page.height = height;
  page.grey.assign(size_t{width} * height, 255);
  page.mono.assign(size_t{page.RowBytes()} * height, 0);
  return page;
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

}  // namespace unidrv
