// Scanline halftoning: the threshold rule, the matrix phase, blank bands, bad bands, and
// an 8-bit page halftoned through the raster writer and decoded back.
#include <gtest/gtest.h>

#include <vector>

#include "raster_fixture.h"
#include "tamrix/raster/vltimageprocessing.h"

using raster_test::BandHarness;
using tamrix_test::Page1;

namespace {

struct Halftoner {
  BandHarness band;
  PdevHalftone halftone;
  VltImageProcessing ip;

  explicit Halftoner(uint32_t rowBytes, PdevHalftone h = {}) : band(rowBytes), halftone(std::move(h)) {
    ip.StartPage(true, halftone, band.writer);
  }

  // One band of `rows` lines of `width` grey pixels (lines padded to four bytes).
  HRESULT Band(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t rows, bool blank = false) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = static_cast<LONG>(rows);
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biSizeImage = static_cast<DWORD>(pixels.size());
    IPPARAMS params{};
    params.dwSize = sizeof params;
    params.bBlankBand = blank;
    uint8_t* result = nullptr;
    const HRESULT hr = ip.ProcessScanlines(pixels.data(), &header, &params, &result);
    EXPECT_EQ(result, pixels.data());
    return hr;
  }
  std::vector<uint8_t> Output() const { return {ip.OutputLine(), ip.OutputLine() + ip.OutputLength()}; }
};

TEST(ScanlineHalftoning, ThresholdRule) {
  {  // 10 black pixels: one full byte and the two high bits of the next
    Halftoner h(8);
    ASSERT_EQ(h.band.Callback(20), S_OK);
    std::vector<uint8_t> line(12, 255);
    std::fill(line.begin(), line.begin() + 10, 0);
    EXPECT_EQ(h.Band(line, 10, 1), S_OK);
    EXPECT_EQ(h.Output(), (std::vector<uint8_t>{0xFF, 0xC0}));
  }
  {  // ink 1 is black only under the thresholds 1 (row 3 of the default matrix)
    Halftoner h(8);
    ASSERT_EQ(h.band.Callback(20), S_OK);
    std::vector<uint8_t> line(16, 254);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(h.Band(line, 16, 1), S_OK);
    EXPECT_EQ(h.Output(), (std::vector<uint8_t>{0x01, 0x01}));
  }
  {  // white stays white even under thresholds of 0
    PdevHalftone zeros{4, 4, ByteBuffer(std::vector<BYTE>(16, 0).data(), 16), {}};
    Halftoner h(8, zeros);
    ASSERT_EQ(h.band.Callback(20), S_OK);
    std::vector<uint8_t> line{255, 0, 255, 128, 255, 255, 255, 255};
    EXPECT_EQ(h.Band(line, 8, 1), S_OK);
    EXPECT_EQ(h.Output(), (std::vector<uint8_t>{0x50}));
  }
}

TEST(ScanlineHalftoning, DefaultMatrixIsGivenToThePdevOnce) {
  Halftoner h(8);
  EXPECT_TRUE(h.ip.IsBound());
  ASSERT_EQ(h.halftone.width, 16);
  ASSERT_EQ(h.halftone.height, 16);
  EXPECT_EQ(h.halftone.matrix, ByteBuffer(VltImageProcessing::kDefaultMatrix, 256));
  PdevHalftone other{4, 4, ByteBuffer(std::vector<BYTE>(16, 9).data(), 16), {}};
  h.ip.StartPage(true, other, h.band.writer);  // bound already: nothing changes
  EXPECT_EQ(other.width, 4);
}

TEST(ScanlineHalftoning, BlankBandRestartsTheMatrixPhase) {
  Halftoner h(8);
  ASSERT_EQ(h.band.Callback(20), S_OK);
  std::vector<uint8_t> line(16, 128);
  EXPECT_EQ(h.Band(line, 16, 1), S_OK);  // phase 1
  std::vector<uint8_t> blank(16 * 40, 255);
  EXPECT_EQ(h.Band(blank, 16, 40, true), S_OK);
  EXPECT_EQ(h.ip.ThresholdRowIndex(), 8u);
  EXPECT_EQ(h.ip.RowsLeft(), 8);
  EXPECT_EQ(h.band.writer.CurrentY(), 41u);
}

TEST(ScanlineHalftoning, BandsThatCannotBeHalftoned) {
  std::vector<uint8_t> pixels(64, 0);
  {  // not on the raster path: no writer bound, nothing changes, blank or not
    BandHarness band(8);
    PdevHalftone pdev;
    VltImageProcessing ip;
    ip.StartPage(false, pdev, band.writer);
    BITMAPINFOHEADER header{sizeof header, 16, 4, 1, 8, 0, 64};
    IPPARAMS params{sizeof params, {}, nullptr, TRUE, TRUE};
    uint8_t* result = nullptr;
    EXPECT_EQ(ip.ProcessScanlines(pixels.data(), &header, &params, &result), E_FAIL);
    EXPECT_EQ(result, pixels.data());
    EXPECT_EQ(band.writer.CurrentY(), 0u);
  }
  Halftoner h(8);
  EXPECT_EQ(h.Band(pixels, 16, 0), E_FAIL);
  EXPECT_EQ(h.Band(pixels, 0, 4), E_FAIL);
  EXPECT_EQ(h.Band(pixels, 17, 4), E_FAIL);  // lines of 16 bytes hold no 17 pixels
  EXPECT_EQ(h.Band(pixels, 16, 4), S_OK);  // a good band after them
}

TEST(ScanlineHalftoning, GreyPageDecodesToTheRuleOfTheMatrix) {
  const tamrix_test::Page8 grey = tamrix_test::MakeGreyPage(600, 256);
  ByteBuffer curve(256);
  for (int i = 0; i < 256; ++i) curve.getLpbyte()[i] = static_cast<BYTE>(std::min(255, i * 3 / 2));
  PdevHalftone custom{12, 8, ByteBuffer(), curve};
  custom.matrix = ByteBuffer(12 * 8);
  for (int i = 0; i < 96; ++i) custom.matrix.getLpbyte()[i] = static_cast<BYTE>(1 + (i * 37) % 255);

  for (bool useDefault : {true, false}) {
    Halftoner h(grey.stride / 8, useDefault ? PdevHalftone{} : custom);
    ASSERT_EQ(h.band.Callback(20), S_OK);
    const uint32_t bandRows = 64;
    for (uint32_t top = 0; top < grey.height; top += bandRows) {
      std::vector<uint8_t> band(grey.pixels.begin() + top * grey.stride,
                                grey.pixels.begin() + (top + bandRows) * grey.stride);
      ASSERT_EQ(h.Band(band, grey.width, bandRows), S_OK);
    }
    ASSERT_EQ(h.band.Callback(21), S_OK);

    // The rule, written out: ink = 255 - pixel; black when ink is not 0 and the tone curve
    // at ink reaches the threshold under the pixel (the matrix tiled from the top left).
    const PdevHalftone& ht = h.halftone;
    Page1 expected(grey.width, grey.height);
    for (uint32_t y = 0; y < grey.height; ++y) {
      for (uint32_t x = 0; x < grey.width; ++x) {
        const int ink = 255 - grey.pixels[y * grey.stride + x];
        const int level = ht.toneCurve.isEmpty() ? ink : ht.toneCurve.getLpbyte()[ink];
        const int threshold = ht.matrix.getLpbyte()[(y % ht.height) * ht.width + x % ht.width];
        if (ink != 0 && level >= threshold) expected.Set(x, y);
      }
    }
    EXPECT_TRUE(raster_test::DecodesTo(h.band.Stream(), expected)) << (useDefault ? "default" : "custom");
  }
}

}  // namespace
