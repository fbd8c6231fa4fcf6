// Where pages land on the sheet, read as a printer reads the stream (the decoder's printer
// model: PCL 5's logical page and top margin, PCL XL's page origin): a page's pixel (0, 0)
// lands at the top left corner of the printable area the plug-in gives for the job's paper
// and PDL, every dot of the printable area at its place, and what lies past the printable
// area is cut, as GDI clips the application's drawing.
#include <gtest/gtest.h>

#include "jobframe.h"
#include "printjob.h"
#include "support/state_dir.h"
#include "support/streamdecoder.h"

namespace {

using unidrv::PageRaster;

class OnePage : public unidrv::PageSource {
 public:
  explicit OnePage(PageRaster page) : page_(std::move(page)) {}
  uint32_t PageCount() const override { return 1; }
  bool RenderPage(uint32_t, const unidrv::PageGeometry&, PageRaster* page, std::string*) override {
    *page = page_;
    return true;
  }

 private:
  PageRaster page_;
};

// GN03's printable area on A4 at 600 dpi, from its margin table (micrometres, rounded to
// dots): PCL 5 margins of 6350 left and 4233 top, 197300 x 288534 printable; PCL XL 4233 on
// both and 201534 x 288534.
using Printable = tamrix_test::PrintableArea;
constexpr Printable kGn03Pcl5 = {150, 100, 4661, 6816};
constexpr Printable kGn03PclXl = {100, 100, 4761, 6816};
constexpr uint32_t kA4Width = 4961, kA4Height = 7016;

tamrix_test::DecodedStream Print(unidrv::JobPdl pdl, const PageRaster& page, bool landscapeLetter = false) {
  unidrv::JobRequest request;
  request.model = "GN03";
  request.pdl = pdl;
  request.pluginPath = tamrix_test::BuildDir() + "/lib/libtamrix.so";
  request.settings.push_back({94, 600, unidrv::JobSetting::Kind::Resolution});
  if (landscapeLetter) {
    request.pageSize = 6430;
    request.paperWidthMm = 215.9;
    request.paperLengthMm = 279.4;
    request.settings.push_back({168, 6430});
    request.settings.push_back({3, 5011});  // orientation: landscape
  }
  OnePage source(page);
  tamrix_test::MemorySink sink;
  const unidrv::JobResult result = unidrv::RunJob(request, source, sink);
  EXPECT_TRUE(result.ok) << result.error;
  return tamrix_test::Decode(sink.bytes);
}

TEST(Placement, PagePixelZeroLandsAtThePrintableOriginAndNothingOfTheAreaIsCut) {
  const struct {
    const char* what;
    unidrv::JobPdl pdl;
    Printable area;
    PageRaster page;
  } cases[] = {
      // Ink on the printable area's four edges, and a diagonal.
      {"PCL 5, the printable area's size", unidrv::JobPdl::Pcl5, kGn03Pcl5,
       tamrix_test::TestPage(kGn03Pcl5.width, kGn03Pcl5.height, 3)},
      {"PCL XL, the printable area's size", unidrv::JobPdl::PclXl, kGn03PclXl,
       tamrix_test::TestPage(kGn03PclXl.width, kGn03PclXl.height, 3)},
      // A page of the paper's size: its right and bottom strips lie past the printable area.
      {"PCL 5, the paper's size", unidrv::JobPdl::Pcl5, kGn03Pcl5, tamrix_test::TestPage(kA4Width, kA4Height, 5)},
      {"PCL XL, the paper's size", unidrv::JobPdl::PclXl, kGn03PclXl, tamrix_test::TestPage(kA4Width, kA4Height, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tamrix_test::DecodedStream decoded = Print(c.pdl, c.page);
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    ASSERT_EQ(decoded.pages.size(), 1u);
    std::string first;
    EXPECT_EQ(tamrix_test::MisplacedDots(decoded.pages[0], c.page, c.area, &first), 0u) << first;
    // The hand-read table above is the one the tests' reader takes.
    const Printable table = tamrix_test::MarginTableArea("GN03", c.pdl == unidrv::JobPdl::Pcl5, 600, 210000, 297000);
    EXPECT_EQ((std::vector<uint32_t>{table.left, table.top, table.width, table.height}),
              (std::vector<uint32_t>{c.area.left, c.area.top, c.area.width, c.area.height}));
  }
}

}  // namespace

namespace {

// GN03's landscape printable area on Letter at 600 dpi, on the page turned (11 x 8.5 inch,
// 6600 x 5100 dots), from its margin table's landscape numbers: PCL 5 left 4233 and top
// 6350, 270934 x 203200 printable; PCL XL 4233 on both, 270934 x 207434.
constexpr Printable kGn03LandscapePcl5 = {100, 150, 6400, 4800};
constexpr Printable kGn03LandscapePclXl = {100, 100, 6400, 4900};
constexpr uint32_t kLetterWidth = 5100, kLetterLength = 6600;

// A landscape job: the application draws on the landscape page; the printer turns the page
// onto the sheet a quarter (its X up the sheet from the bottom edge), so every dot of the
// printable area lands at its place on the sheet seen turned. PCL 5 cannot reach the
// columns left of its landscape logical page (0.2 inch, 120 dots in): they are cut.
TEST(Placement, LandscapePagesLandOnTheTurnedSheetWithTheirPrintableAreaInPlace) {
  const struct {
    const char* what;
    unidrv::JobPdl pdl;
    Printable area;
    uint32_t cutLeft;
    PageRaster page;
  } cases[] = {
      {"PCL 5, the printable area's size", unidrv::JobPdl::Pcl5, kGn03LandscapePcl5, 20,
       tamrix_test::TestPage(kGn03LandscapePcl5.width, kGn03LandscapePcl5.height, 3)},
      {"PCL XL, the printable area's size", unidrv::JobPdl::PclXl, kGn03LandscapePclXl, 0,
       tamrix_test::TestPage(kGn03LandscapePclXl.width, kGn03LandscapePclXl.height, 3)},
      {"PCL XL, the landscape paper's size", unidrv::JobPdl::PclXl, kGn03LandscapePclXl, 0,
       tamrix_test::TestPage(kLetterLength, kLetterWidth, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tamrix_test::DecodedStream decoded = Print(c.pdl, c.page, true);
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    ASSERT_EQ(decoded.pages.size(), 1u);
    const tamrix_test::Bitmap seen =
        tamrix_test::LandscapeView(decoded.pages[0].Compose(kLetterWidth, kLetterLength), kLetterWidth, kLetterLength);
    std::string first;
    EXPECT_EQ(tamrix_test::MisplacedDots(seen, c.page, c.area, &first, c.cutLeft), 0u) << first;
    // The page's top edge runs up the sheet at the area's top margin from its left side.
    const tamrix_test::Bitmap sheet = decoded.pages[0].Compose(kLetterWidth, kLetterLength);
    EXPECT_TRUE(sheet.Get(c.area.top, kLetterLength - 1 - c.area.left - 2 * c.cutLeft - 1));
    const Printable table =
        tamrix_test::MarginTableArea("GN03", c.pdl == unidrv::JobPdl::Pcl5, 600, 215900, 279400, true);
    EXPECT_EQ((std::vector<uint32_t>{table.left, table.top, table.width, table.height}),
              (std::vector<uint32_t>{c.area.left, c.area.top, c.area.width, c.area.height}));
  }
}

}  // namespace
