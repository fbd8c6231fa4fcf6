// RasterOutput: what the raster writer needs of Unidrv and of the PDEV, and nothing more:
// a place to write printer bytes, Unidrv's standard variables, and the page's image count.
// One virtual call per command string or per block, never per byte.
#pragma once

#include <cstdint>

#include "ddi/printoem.h"
#include "win/types.h"

class RasterOutput {
 public:
  virtual ~RasterOutput() = default;
  // Sends `size` bytes to the printer stream (Unidrv's spool-write call).
  virtual HRESULT Write(const uint8_t* bytes, uint32_t size) = 0;
  // Reads one 4-byte standard variable (SVI_* index) into `value`.
  virtual HRESULT GetStandardVariable(uint32_t index, uint32_t& value) = 0;
  // Counts one raster image on the current page (page buffering judges pages by it).
  virtual void CountImage() = 0;
};

// RasterOutput over Unidrv's helper interface for one device context. The image count is
// the PDEV's page counter, kept by the owner; null means images are not counted.
class OemDriverRasterOutput final : public RasterOutput {
 public:
  OemDriverRasterOutput(IPrintOemDriverUni* driver, PDEVOBJ pdevobj, uint32_t* imageCount)
      : driver_(driver), pdevobj_(pdevobj), imageCount_(imageCount) {}

  HRESULT Write(const uint8_t* bytes, uint32_t size) override;
  HRESULT GetStandardVariable(uint32_t index, uint32_t& value) override;
  void CountImage() override {
    if (imageCount_) ++*imageCount_;
  }

 private:
  IPrintOemDriverUni* driver_;
  PDEVOBJ pdevobj_;
  uint32_t* imageCount_;
};
