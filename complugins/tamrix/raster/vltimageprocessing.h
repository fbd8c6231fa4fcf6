// VltImageProcessing: halftones the 8-bit grey bands of a monochrome PCL 5 page on the
// raster path and hands the 1-bit lines to the PDEV's raster writer. Each pixel goes
// through the tone curve and is compared with a tiled threshold matrix: the PDEV's
// halftone, or the built-in 16 x 16 default and the identity curve.
#pragma once

#include <cstdint>

#include "ddi/gdi.h"
#include "ddi/printoem.h"
#include "tamrix/raster/pclhalftone.h"
#include "tamrix/raster/pclrasterwriter.h"
#include "v2util/bytebuffer.h"

class VltImageProcessing {
 public:
  // The default threshold matrix: 16 x 16, row by row.
  static const uint8_t kDefaultMatrix[256];

  VltImageProcessing();
  virtual ~VltImageProcessing() = default;
  VltImageProcessing(const VltImageProcessing&) = delete;
  VltImageProcessing& operator=(const VltImageProcessing&) = delete;

  // Page start: binds once, on the raster path, to the PDEV's writer and halftone; a PDEV
  // without a matrix (or with one smaller than its stated size) gets the default one.
  // The PDEV must keep `halftone` and `writer` alive and unchanged while bound.
  void StartPage(bool rasterPath, PdevHalftone& halftone, PclRasterWriter& writer);

  // One band of Unidrv's ImageProcessing: halftones its lines into the writer and sends
  // the band. `*result` is always set to the band's own bits.
  HRESULT ProcessScanlines(const uint8_t* bits, const BITMAPINFOHEADER* header, const IPPARAMS* params,
                           uint8_t** result);

  // Halftones one line of `width` pixels into the output line; answers 0.
  int32_t Halftone(const uint8_t* line, uint32_t width);

  bool IsBound() const { return bound_; }
  // Row of the matrix that applies to the next line, and lines until it starts again.
  uint32_t ThresholdRowIndex() const;
  int32_t RowsLeft() const { return rowsLeft_; }
  const uint8_t* OutputLine() const { return outputLine_.getLpbyte(); }
  uint32_t OutputLength() const { return outputLength_; }

 private:
  void UseToneCurve(const uint8_t* curve);

  ByteBuffer outputLine_;
  const uint8_t* thresholdRow_ = nullptr;
  const uint8_t* toneCurve_ = nullptr;
  int32_t rowsLeft_ = 0;
  uint32_t outputLength_ = 0;
  uint8_t* output_ = nullptr;
  PclRasterWriter* writer_ = nullptr;
  bool bound_ = false;
  // The bound matrix.
  const uint8_t* matrix_ = nullptr;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  // The tone curve as compared: ink 0 (white) maps below every threshold.
  int16_t levels_[256];
};
