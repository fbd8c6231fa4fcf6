#include "rasterstream.h"

#include <iterator>

namespace unidrv {

namespace {

// The sizes every catalogue model offers. PCL 5 page-size codes and PCL XL MediaSize
// enumerations of the published references.
constexpr PaperCodes kPaperCodes[] = {
    {6430, 2, 0},    // Letter
    {6432, 3, 1},    // Legal
    {6436, 26, 2},   // A4
    {6434, 1, 3},    // Executive
    {6431, 6, 4},    // Ledger
    {6435, 27, 5},   // A3
    {6441, 81, 6},   // COM10
    {6447, 80, 7},   // Monarch
    {6443, 91, 8},   // C5
    {6442, 90, 9},   // DL
    {6437, 25, 16},  // A5
};

}  // namespace

const PaperCodes* FindPaperCodes(int32_t pageSize) {
  for (const PaperCodes& codes : kPaperCodes)
    if (codes.pageSize == pageSize) return &codes;
  return nullptr;
}

std::unique_ptr<RasterStream> MakePcl5Stream(uint32_t dpi, const PaperCodes* paper);
std::unique_ptr<RasterStream> MakePclXlStream(uint32_t dpi, const PaperCodes* paper, double widthMm,
                                              double lengthMm);

std::unique_ptr<RasterStream> RasterStream::Make(JobPdl pdl, uint32_t dpi, int32_t pageSize, double widthMm,
                                                 double lengthMm) {
  const PaperCodes* paper = FindPaperCodes(pageSize);
  if (pdl == JobPdl::Pcl5) return MakePcl5Stream(dpi, paper);
  return MakePclXlStream(dpi, paper, widthMm, lengthMm);
}

}  // namespace unidrv
