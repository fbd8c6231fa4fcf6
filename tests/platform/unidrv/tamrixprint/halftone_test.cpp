// Grey prints as grey: the host halftones grey content with the threshold matrix the
// plug-in gives GDI, so the printed dot density follows the grey level (within the
// matrix's steps) in both PDLs, for a grey ramp drawn by code and for a PDF page with an
// image rendered by poppler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "jobframe.h"
#include "pagesources.h"
#include "printjob.h"
#include "support/state_dir.h"
#include "support/streamdecoder.h"

namespace {

using unidrv::PageRaster;

constexpr uint32_t kBands = 8, kBandWidth = 64, kBandHeight = 64;

// The level of band i of the ramp: from black (0) to white (255).
uint8_t BandLevel(uint32_t i) { return static_cast<uint8_t>(i * 255 / (kBands - 1)); }

class Source : public unidrv::PageSource {
 public:
  explicit Source(PageRaster page) : page_(std::move(page)) {}
  uint32_t PageCount() const override { return 1; }
  bool RenderPage(uint32_t, const unidrv::PageGeometry&, PageRaster* page, std::string*) override {
    *page = page_;
    return true;
  }

 private:
  PageRaster page_;
};

// The share of inked dots in each band of the decoded sheet, the ramp at (left, top).
std::vector<double> BandDensities(const tamrix_test::DecodedPage& page, uint32_t left, uint32_t top) {
  const tamrix_test::Bitmap sheet = page.Compose();
  std::vector<double> density;
  for (uint32_t i = 0; i < kBands; ++i) {
    size_t ink = 0;
    for (uint32_t y = 0; y < kBandHeight; ++y)
      for (uint32_t x = 0; x < kBandWidth; ++x) ink += sheet.Get(left + i * kBandWidth + x, top + y);
    density.push_back(static_cast<double>(ink) / (kBandWidth * kBandHeight));
  }
  return density;
}

// Black is all ink, white none, and the density falls with the level, about as far as
// the level rises.
void ExpectDensityFollowsLevel(const std::vector<double>& density) {
  ASSERT_EQ(density.size(), kBands);
  EXPECT_EQ(density.front(), 1.0);
  EXPECT_EQ(density.back(), 0.0);
  for (uint32_t i = 1; i < kBands; ++i) {
    EXPECT_LE(density[i], density[i - 1]) << "band " << i;
    const double wanted = 1.0 - BandLevel(i) / 255.0;
    EXPECT_NEAR(density[i], wanted, 0.2) << "band " << i << " at level " << int(BandLevel(i));
  }
}

TEST(Halftone, GreyRampPrintsWithItsGreysInBothPdls) {
  PageRaster page = PageRaster::White(kBands * kBandWidth, kBandHeight);
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x) page.GreyRow(y)[x] = BandLevel(x / kBandWidth);
  page.ThresholdGreyToMono();
  for (unidrv::JobPdl pdl : {unidrv::JobPdl::Pcl5, unidrv::JobPdl::PclXl}) {
    SCOPED_TRACE(unidrv::PdlName(pdl));
    unidrv::JobRequest request;
    request.model = "GN03";
    request.pdl = pdl;
    request.pluginPath = tamrix_test::BuildDir() + "/lib/libtamrix.so";
    Source source(page);
    tamrix_test::MemorySink sink;
    ASSERT_TRUE(unidrv::RunJob(request, source, sink).ok);
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(sink.bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    ASSERT_EQ(decoded.pages.size(), 1u);
    const tamrix_test::PrintableArea area = tamrix_test::MarginTableArea(
        "GN03", pdl == unidrv::JobPdl::Pcl5, 600, tamrix_test::kA4Um[0], tamrix_test::kA4Um[1]);
    ExpectDensityFollowsLevel(BandDensities(decoded.pages[0], area.left, area.top));
  }
}

TEST(Halftone, PdfImagePrintsWithItsGreys) {
  // A PDF page (A4) whose image is the ramp, one image pixel per 600 dpi dot at the
  // page's top left corner, made by Ghostscript.
  const std::string dir = tamrix_test::MakeTempDir();
  std::string hex;
  const char* digits = "0123456789abcdef";
  for (uint32_t x = 0; x < kBands * kBandWidth; ++x) {
    const uint8_t level = BandLevel(x / kBandWidth);
    hex += digits[level >> 4];
    hex += digits[level & 15];
  }
  std::ofstream(dir + "/ramp.ps") << "%!PS\n<< /PageSize [595.276 841.89] >> setpagedevice\n"
                                  << "0 841.89 " << kBandHeight * 72.0 / 600 << " sub translate "
                                  << kBands * kBandWidth * 72.0 / 600 << " " << kBandHeight * 72.0 / 600 << " scale\n"
                                  << kBands * kBandWidth << " " << kBandHeight << " 8 [" << kBands * kBandWidth
                                  << " 0 0 -" << kBandHeight << " 0 " << kBandHeight << "] {<" << hex
                                  << ">} image\nshowpage\n";
  const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dAutoFilterGrayImages=false "
                              "-dGrayImageFilter=/FlateEncode -sOutputFile=" +
                              dir + "/ramp.pdf " + dir + "/ramp.ps >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "ghostscript failed";
  std::string error;
  std::unique_ptr<unidrv::PageSource> pdf = tamrixprint::OpenDocument(dir + "/ramp.pdf", &error);
  ASSERT_TRUE(pdf) << error;
  for (unidrv::JobPdl pdl : {unidrv::JobPdl::Pcl5, unidrv::JobPdl::PclXl}) {
    SCOPED_TRACE(unidrv::PdlName(pdl));
    unidrv::JobRequest request;
    request.model = "GN03";
    request.pdl = pdl;
    request.pluginPath = tamrix_test::BuildDir() + "/lib/libtamrix.so";
    tamrix_test::MemorySink sink;
    ASSERT_TRUE(unidrv::RunJob(request, *pdf, sink).ok);
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(sink.bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    ASSERT_EQ(decoded.pages.size(), 1u);
    const tamrix_test::PrintableArea area = tamrix_test::MarginTableArea(
        "GN03", pdl == unidrv::JobPdl::Pcl5, 600, tamrix_test::kA4Um[0], tamrix_test::kA4Um[1]);
    // Antialiased band edges aside: a band's middle half is one level.
    std::vector<double> density = BandDensities(decoded.pages[0], area.left, area.top);
    ExpectDensityFollowsLevel(density);
  }
}

}  // namespace
