// Unidrv's own print stream for pages that no plug-in filters: the job frame, each page's
// raster sent uncompressed, and the job end, in PCL 5 or PCL XL.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pageraster.h"
#include "printjob.h"

namespace unidrv {

// Page-size commands of the sizes the catalogue's models offer, by value of the page-size
// feature (168).
struct PaperCodes {
  int32_t pageSize = 0;
  int32_t pcl5 = 0;   // ESC&l#A
  int32_t pclxl = 0;  // PCL XL MediaSize enumeration
};
// The codes of `pageSize`, or null when the host has none (a custom page).
const PaperCodes* FindPaperCodes(int32_t pageSize);

class RasterStream {
 public:
  virtual ~RasterStream() = default;
  // The stream for `pdl`; the job draws at `dpi` on paper `pageSize` of widthMm x lengthMm.
  static std::unique_ptr<RasterStream> Make(JobPdl pdl, uint32_t dpi, int32_t pageSize, double widthMm,
                                            double lengthMm);

  // Each call appends its bytes to `out`.
  virtual void BeginJob(std::vector<uint8_t>& out) = 0;
  // One page: its 1-bit raster at the page's top left corner (StartPage, Raster, EndPage).
  void Page(const PageRaster& page, std::vector<uint8_t>& out) {
    StartPage(out);
    Raster(page, out);
    EndPage(out);
  }
  // The page's three parts, for a job whose callbacks come between them: the page's start
  // (paper, cursor), its raster image, and its end (form feed or EndPage).
  virtual void StartPage(std::vector<uint8_t>& out) = 0;
  virtual void Raster(const PageRaster& page, std::vector<uint8_t>& out) = 0;
  virtual void EndPage(std::vector<uint8_t>& out) = 0;
  virtual void EndJob(std::vector<uint8_t>& out) = 0;
};

}  // namespace unidrv
