#include "tamrix/raster/vltimageprocessing.h"

#include <algorithm>
#include <cstring>

#include "common/boundaryguard.h"

namespace {

constexpr const WCHAR* kSourceFile = u"complugins\\tamrix\\raster\\vltimageprocessing";

// The identity tone curve.
struct Identity {
  uint8_t curve[256];
  Identity() {
    for (int i = 0; i < 256; ++i) curve[i] = static_cast<uint8_t>(i);
  }
};
const Identity kIdentity;

}  // namespace

// clang-format off
const uint8_t VltImageProcessing::kDefaultMatrix[256] = {
    253, 219,  76,   8,  17,  59, 230, 255, 253, 220,  75,   7,  16,  58, 229, 255,
    245, 168, 104,  35,  68, 128, 147, 188, 246, 169, 103,  34,  66, 127, 146, 187,
     46, 133, 162, 238, 212, 181, 110,  80,  47, 135, 166, 240, 216, 184, 109,  79,
     20,  88, 202, 255, 251, 243,  39,   1,  22,  89, 206, 255, 253, 244,  38,   1,
     11,  54, 232, 255, 254, 223,  72,   5,  12,  55, 234, 255, 254, 226,  71,   4,
     62, 120, 150, 191, 247, 171,  99,  31,  63, 122, 155, 195, 249, 175,  98,  30,
    211, 179, 113,  82,  49, 138, 156, 235, 207, 176, 117,  86,  52, 143, 161, 237,
    251, 242,  41,   2,  24,  92, 196, 255, 249, 240,  44,   3,  28,  95, 200, 255,
    254, 221,  74,   7,  14,  57, 228, 255, 253, 218,  77,   9,  18,  60, 231, 255,
    247, 170, 102,  33,  65, 125, 144, 186, 245, 167, 106,  36,  69, 130, 149, 189,
     48, 136, 165, 239, 215, 183, 107,  78,  45, 131, 163, 239, 214, 182, 111,  81,
     23,  90, 204, 255, 252, 244,  37,   1,  19,  87, 203, 255, 252, 243,  40,   1,
     13,  56, 233, 255, 254, 225,  70,   4,  10,  53, 233, 255, 254, 224,  73,   6,
     64, 123, 153, 193, 248, 174,  97,  29,  61, 119, 152, 192, 248, 172, 100,  32,
    208, 177, 116,  85,  51, 141, 159, 237, 210, 178, 114,  84,  50, 139, 158, 236,
    250, 241,  43,   3,  26,  94, 199, 255, 250, 242,  42,   2,  25,  93, 197, 255,
};
// clang-format on

VltImageProcessing::VltImageProcessing() { UseToneCurve(kIdentity.curve); }

void VltImageProcessing::UseToneCurve(const uint8_t* curve) {
  toneCurve_ = curve;
  // Ink 0 is white whatever the curve and the threshold say: it compares below 0.
  levels_[0] = -1;
  for (int i = 1; i < 256; ++i) levels_[i] = curve[i];
}

void VltImageProcessing::StartPage(bool rasterPath, PdevHalftone& halftone, PclRasterWriter& writer) {
  if (bound_) return;
  if (rasterPath) {
    if (!writer_) writer_ = &writer;
    // A matrix shorter than its stated size would be read past its end: the default
    // serves instead.
    const bool usable = halftone.width > 0 && halftone.height > 0 &&
                        halftone.matrix.getDword() >= uint64_t(halftone.width) * uint64_t(halftone.height);
    if (!usable) {
      halftone.matrix = ByteBuffer(kDefaultMatrix, sizeof kDefaultMatrix);
      halftone.width = halftone.height = 16;
    }
    matrix_ = halftone.matrix.getLpbyte();
    width_ = static_cast<uint32_t>(halftone.width);
    height_ = static_cast<uint32_t>(halftone.height);
    thresholdRow_ = matrix_;
    rowsLeft_ = halftone.height;
    UseToneCurve(halftone.toneCurve.getDword() == 256 ? halftone.toneCurve.getLpbyte() : kIdentity.curve);
  }
  bound_ = true;
}

uint32_t VltImageProcessing::ThresholdRowIndex() const {
  return matrix_ && width_ ? static_cast<uint32_t>((thresholdRow_ - matrix_) / width_) : 0;
}

int32_t VltImageProcessing::Halftone(const uint8_t* line, uint32_t width) {
  if (!output_ || !thresholdRow_) return 0;  // no band yet: nothing to fill
  RunGuarded(TAMRIX_GUARD_SITE(u"VltImageProcessing::Halftone"), [&] {
    std::memset(output_, 0, outputLength_);
    const uint32_t pixels = std::min<uint64_t>(width, uint64_t{outputLength_} * 8);
    const uint8_t* thresholds = thresholdRow_;
    const uint32_t w = width_;
    uint32_t column = 0;
    uint32_t px = 0;
    uint32_t byte = 0;
    // Whole bytes whose eight thresholds lie in one piece of the row need no wrap test.
    for (; px + 8 <= pixels; px += 8, ++byte) {
      uint64_t eight;
      std::memcpy(&eight, line + px, sizeof eight);
      if (eight == ~uint64_t{0}) {
        // Eight white pixels are never ink, whatever the curve and the matrix: the byte
        // stays clear. Most of a page is white.
        column += 8;
        while (column >= w) column -= w;
        continue;
      }
      uint32_t bits = 0;
      if (column + 8 <= w) {
        const uint8_t* t = thresholds + column;
        const uint8_t* p = line + px;
        for (uint32_t k = 0; k < 8; ++k) bits = (bits << 1) | (levels_[255 - p[k]] >= t[k]);
        column += 8;
        if (column == w) column = 0;
      } else {
        for (uint32_t k = 0; k < 8; ++k) {
          bits = (bits << 1) | (levels_[255 - line[px + k]] >= thresholds[column]);
          if (++column == w) column = 0;
        }
      }
      output_[byte] = static_cast<uint8_t>(bits);
    }
    if (px < pixels) {  // a last, partly filled byte keeps its pixels in the high bits
      const uint32_t n = pixels - px;
      uint32_t bits = 0;
      for (uint32_t k = 0; k < n; ++k) {
        bits = (bits << 1) | (levels_[255 - line[px + k]] >= thresholds[column]);
        if (++column == w) column = 0;
      }
      output_[byte] = static_cast<uint8_t>(bits << (8 - n));
    }
  });
  return 0;
}

HRESULT VltImageProcessing::ProcessScanlines(const uint8_t* bits, const BITMAPINFOHEADER* header,
                                             const IPPARAMS* params, uint8_t** result) {
  HRESULT answer = E_NOTIMPL;
  if (result) *result = const_cast<uint8_t*>(bits);
  // Without a bound writer, or with a band that cannot be read, nothing changes.
  if (!writer_ || !matrix_ || !header || !bits || header->biHeight <= 0 || header->biWidth <= 0) return E_FAIL;
  const uint32_t lineLength = header->biSizeImage / static_cast<uint32_t>(header->biHeight);
  if (lineLength < static_cast<uint32_t>(header->biWidth)) return E_FAIL;
  // An exception leaves the answer as far as it got.
  RunGuarded(TAMRIX_GUARD_SITE(u"VltImageProcessing::ProcessScanlines"), [&] {
    const uint32_t rows = static_cast<uint32_t>(header->biHeight);
    const uint32_t outLength = (lineLength + 7) / 8;
    if (outputLine_.getDword() < outLength) outputLine_.resize(outLength);  // only ever grows
    output_ = outputLine_.getLpbyte();
    outputLength_ = outLength;
    answer = S_OK;

    if (params && params->bBlankBand) {
      writer_->SkipBlankBand(rows);
      // The matrix moves on as if the band had started at its first row.
      const uint32_t k = rows % height_;
      thresholdRow_ = matrix_ + size_t{k} * width_;
      rowsLeft_ = static_cast<int32_t>(height_ - k);
      return;  // answer: S_OK
    }

    HRESULT line = S_OK;
    const uint8_t* source = bits;
    for (uint32_t r = 0; r < rows && line >= 0; ++r, source += lineLength) {
      line = Halftone(source, static_cast<uint32_t>(header->biWidth));
      if (line >= 0) line = writer_->AddScanline(output_, outputLength_);
      if (--rowsLeft_ == 0) {
        thresholdRow_ = matrix_;
        rowsLeft_ = static_cast<int32_t>(height_);
      } else {
        thresholdRow_ += width_;
      }
    }
    if (writer_->InBandMode() && writer_->BuffersReady() && writer_->Status() == S_OK) {
      if (writer_->HasCollectedRows()) writer_->SendBand();
      answer = writer_->Status();
    } else {
      answer = E_FAIL;
    }
  });
  return answer;
}
