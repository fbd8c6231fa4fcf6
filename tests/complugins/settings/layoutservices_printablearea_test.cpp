// Printable areas from the products' margin tables or the fixed margins, the printable-area
// query with its edge-to-edge rule, and the check of a requested resolution.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "complugins/settings/vdevmode_fixture.h"
#include "platform/workflow/workflow_fixture.h"
#include "settings/applicationfeatureservices.h"
#include "settings/layoutservices.h"
#include "settings/vdevmode.h"
#include "v2util/printdriver.h"
#include "v2util/productdata.h"

namespace {

using vdevmode_test::DevmodeBuffer;

// EXPECT_TRUE records a load failure without stopping, because ASSERT_TRUE cannot be used in a
// function that returns a value; the product is returned even then, so later failures in the same
// test may only follow from this one.
ProductData Model(const std::string& id) {
  ProductData product;
  EXPECT_TRUE(product.LoadFromFolder(ProductData::FindModelFolder("", id))) << product.GetLoadError();
  return product;
}

// Both the choice of lines and the conversion of their fields are pinned here: fractions round to
// the nearest integer, so 3.4 reads as 3 and 4.6 as 5, while 210X297 is one field that yields 210.
TEST(MarginTable, LinesWithTenNumbersAreReadAndOthersSkipped) {
  const std::string path = tamrix_test::MakeTempDir() + "/margins.ini";
  std::ofstream(path) << "[PCL5]\n"
                         "1 x 2 x 3 = {4 5 6 7 8 9 10}\n"          // the key carries three numbers
                         "{11 12 13} = 14 15 16\n"                 // six numbers: skipped
                         "210X297 abc 3.4 4.6 -5 6 7 8 9 10 11\n"  // eleven fields, first ten read
                         "[PCL6]\n"
                         "\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\n";
  const auto pcl5 = ReadMarginTableSection(u"PCL5", CXString::FromUtf8(path));
  // An assertion, since the lines below index both entries and would read past the end of a
  // shorter vector.
  ASSERT_EQ(pcl5.size(), 2u);
  EXPECT_EQ(pcl5[0].field, (std::array<int32_t, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Text that is no number reads as the number at its start, or 0.
  EXPECT_EQ(pcl5[1].field, (std::array<int32_t, 10>{210, 0, 3, 5, -5, 6, 7, 8, 9, 10}));
  // Tabs separate fields as well as spaces do. This row also shows that a section ends at the next
  // header, otherwise the PCL5 read above would have found three lines.
  EXPECT_EQ(ReadMarginTableSection(u"PCL6", CXString::FromUtf8(path)).size(), 1u);
  // An unknown section, a missing file and an empty path all give an empty table rather than an
  // error.
  EXPECT_TRUE(ReadMarginTableSection(u"OTHER", CXString::FromUtf8(path)).empty());
  EXPECT_TRUE(ReadMarginTableSection(u"PCL5", CXString::FromUtf8(path + ".missing")).empty());
  EXPECT_TRUE(ReadMarginTableSection(u"PCL5", CXString()).empty());
}

struct MarginCase {
  const char* name;
  const char* model;
  // Picks the section of the margin table: for KP07, 0x80 reads PCL5, 0x40 PCL6 and 0x200 OTHER,
  // which the A4 portrait cases tell apart by left margins of 150, 100 and 118 dots.
  uint64_t word;
  // The paper sides use the DEVMODE unit, tenths of a millimetre, and orientation is 1 for
  // portrait and 2 for landscape. The dpi goes into both resolution fields and may be a negative
  // DMRES_ code.
  SHORT paperSize, widthTenths, lengthTenths, orientation, dpi;
  // Page size in dots, used as the starting extent for fixed margins: 900 x 990 less 75 on each
  // side gives 750 x 840. A matching table line supplies the extent itself, which is why the B5
  // cases can pass 0 x 0.
  int32_t pageWidth, pageHeight;
  std::optional<std::array<int32_t, 4>> expected;  // left, top, width, height; none: false, untouched
  // 1 when a table line supplied the margins, 0 when fixed margins were used or nothing was
  // adjusted.
  DWORD matched;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// MarginCase; without it a failing case would be printed as raw bytes.
void PrintTo(const MarginCase& c, std::ostream* os) { *os << c.name; }

class PrintableMargins : public ::testing::TestWithParam<MarginCase> {};

// Table values become dots at the job's resolution. For A4 portrait at 600 dpi, 6.35 mm gives 150
// and the width 210 - 12.7 = 197.3 mm gives 4661, one more than 4960 - 300, so the extent is
// rounded from millimetres and not taken from the page's dots. Landscape swaps both pairs.
TEST_P(PrintableMargins, FromTheTableOrTheFixedMargins) {
  const MarginCase& c = GetParam();
  ProductData product = Model(c.model);
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmPaperSize = c.paperSize;
  dm.dmPaperWidth = c.widthTenths;
  dm.dmPaperLength = c.lengthTenths;
  dm.dmOrientation = c.orientation;
  dm.dmPrintQuality = c.dpi;
  dm.dmYResolution = c.dpi;
  // The origin starts at -1, which no case expects as an answer, so an origin left unwritten shows
  // up. The last two entries are input and output at once.
  int32_t area[4] = {-1, -1, c.pageWidth, c.pageHeight};
  // 7 is neither valid answer, so the check below proves that the flag is written even when the
  // call returns false.
  DWORD matched = 7;
  const bool answer = GetPrintableMargins(&product, nullptr, c.word, &dm, area, area + 2, &matched);
  EXPECT_EQ(answer, c.expected.has_value());
  const std::array<int32_t, 4> got{area[0], area[1], area[2], area[3]};
  // Without an expected area the four input values are compared, so a refused call must not change
  // even part of the record.
  EXPECT_EQ(got, c.expected.value_or(std::array<int32_t, 4>{-1, -1, c.pageWidth, c.pageHeight}));
  EXPECT_EQ(matched, c.matched);
}

// KP07's table: PCL5 left 6.35 mm, top 4.233 mm; PCL6 4.233 mm; OTHER 5 mm; the B5
// envelope line has these margins, the B5 paper line twice them.
INSTANTIATE_TEST_SUITE_P(
    Table, PrintableMargins,
    ::testing::Values(
        MarginCase{"A4Portrait", "KP07", 0x80, 9, 2100, 2970, 1, 600, 4960, 7015, {{150, 100, 4661, 6816}}, 1},
        MarginCase{"A4Landscape", "KP07", 0x80, 9, 2100, 2970, 2, 600, 7015, 4960, {{100, 150, 6816, 4661}}, 1},
        MarginCase{"A4PclXl", "KP07", 0x40, 9, 2100, 2970, 1, 600, 4960, 7015, {{100, 100, 4761, 6816}}, 1},
        MarginCase{"A4OtherDriver", "KP07", 0x200, 9, 2100, 2970, 1, 600, 4960, 7015, {{118, 118, 4724, 6780}}, 1},
        MarginCase{"B5EnvelopeTakesTheSmallerSum", "KP07", 0x80, 34, 1760, 2500, 1, 600, 0, 0,
                   {{150, 100, 3857, 5706}}, 1},
        MarginCase{"B5PaperTakesTheLargerSum", "KP07", 0x80, 13, 1760, 2500, 1, 600, 0, 0, {{300, 200, 3557, 5506}}, 1},
        MarginCase{"B5AnyOtherIdTakesTheLargerSum", "KP07", 0x80, 256, 1760, 2500, 1, 600, 0, 0,
                   {{300, 200, 3557, 5506}}, 1},
        MarginCase{"UnlistedPaperPcl5", "KP07", 0x80, 256, 1000, 1000, 1, 300, 900, 990, {{75, 75, 750, 840}}, 0},
        MarginCase{"UnlistedPaperPclXl", "KP07", 0x40, 256, 1000, 1000, 1, 600, 2000, 2000, {{96, 96, 1808, 1808}}, 0},
        MarginCase{"UnlistedPaperOtherDriver", "KP07", 0x200, 256, 1000, 1000, 1, 600, 2000, 2000, std::nullopt, 0},
        MarginCase{"FourMmProductOnPcl5", "GN18", 0x80, 9, 2100, 2970, 1, 600, 4960, 7015, {{96, 96, 4768, 6823}}, 0},
        MarginCase{"FourMmProductA3FromItsTable", "GN18", 0x80, 8, 2970, 4200, 1, 600, 0, 0,
                   {{150, 100, 6716, 9721}}, 1},
        MarginCase{"FourMmProductOnOtherDriver", "GN18", 0x400, 9, 2100, 2970, 1, 600, 4960, 7015,
                   {{96, 96, 4768, 6823}}, 0},
        MarginCase{"MissingTableFile", "GN19", 0x80, 9, 2100, 2970, 1, 600, 4960, 7015, {{150, 150, 4660, 6715}}, 0},
        MarginCase{"NoTablePath", "GN32", 0x40, 9, 2100, 2970, 1, 600, 4960, 7015, {{96, 96, 4768, 6823}}, 0},
        MarginCase{"NegativeQualityCodeAdjustsNothing", "KP07", 0x80, 9, 2100, 2970, 1, -4, 4960, 7015, std::nullopt,
                   0},
        MarginCase{"ZeroResolutionAdjustsNothing", "GN19", 0x80, 9, 2100, 2970, 1, 0, 4960, 7015, std::nullopt, 0}));

// Two 176 x 250 mm lines whose margins add up alike: the earlier line stays, for the
// envelope and for the paper.
TEST(PrintableMarginsTie, TheEarlierOfTwoEqualB5LinesStays) {
  const std::string dir = tamrix_test::MakeTempDir() + "/KP07";
  std::filesystem::create_directories(dir);
  const std::string source = ProductData::FindModelFolder("", "KP07");
  // Only these two files are copied; margins.ini is written below, so the table holds nothing but
  // the two tied lines. All three must be in place before LoadFromFolder.
  for (const char* file : {"product.ini", "pdlcommands.txt"})
    std::filesystem::copy_file(source + "/" + file, dir + "/" + file);
  std::ofstream(dir + "/margins.ini") << "[PCL5]\n"
                                         "176000 x 250000 x 163300 = {241534 6350 4233 163300 241534 6350 4233}\n"
                                         "176000 x 250000 x 163300 = {241534 4233 6350 163300 241534 4233 6350}\n";
  ProductData product;
  ASSERT_TRUE(product.LoadFromFolder(dir)) << product.GetLoadError();
  // 34 is the B5 envelope, which takes the smaller margin sum, and 13 the B5 paper, which takes
  // the larger. Both lines add up to 6350 + 4233 = 10583, so a comparison that lets an equal later
  // line win would give 100 and 150 instead.
  for (SHORT paperSize : {SHORT(34), SHORT(13)}) {
    SCOPED_TRACE(paperSize);
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmPaperSize = paperSize;
    dm.dmPaperWidth = 1760;
    dm.dmPaperLength = 2500;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPrintQuality = dm.dmYResolution = 600;
    int32_t area[4] = {-1, -1, 0, 0};
    DWORD matched = 0;
    ASSERT_TRUE(GetPrintableMargins(&product, nullptr, 0x80, &dm, area, area + 2, &matched));
    EXPECT_EQ(area[0], 150);  // the first line's 6.35 mm left margin
    // 4.233 mm at 600 dpi is 99.99 dots, so this value also depends on rounding; truncation would
    // give 99.
    EXPECT_EQ(area[1], 100);
  }
}

// ---- The query on a printer of the catalogue.
class PrintableAreaQuery : public workflow_test::WorkflowPrinter {
 protected:
  // Sets up the same job as the A4Portrait case, 0x80 and A4 at 600 dpi, so a query that is
  // carried out must report a left margin of 150.
  void SetUp() override {
    DefinePrinter("KP07", {});
    PrintDriver::SetDriverCapabilityWord(admin_, 0x80);
    devobj_.hPrinter = use_;
    // A borrowed pointer into dm_, so later changes to the buffer are seen through devobj_ too.
    devobj_.pPublicDM = dm_.devmode();
    dm_.devmode()->dmPaperSize = 9;
    dm_.devmode()->dmPaperWidth = 2100;
    dm_.devmode()->dmPaperLength = 2970;
    dm_.devmode()->dmOrientation = 1;
    dm_.devmode()->dmPrintQuality = dm_.devmode()->dmYResolution = 600;
  }
  void SetEdgeToEdge() {
    vdevmode_test::WriteBag(dm_.part(), {{1, vdevmode_test::SettingsBlob(vdevmode_test::OptionList(311, 8011)).bytes()}});
  }
  ProductData product_ = Model("KP07");
  DevmodeBuffer dm_ = DevmodeBuffer::WithPart();
  DEVOBJ devobj_{};
};

TEST_F(PrintableAreaQuery, AnswersTheRecordAndOrsDone) {
  VDevmode reader(dm_.devmode());
  int32_t area[4] = {0, 0, 4960, 7015};
  BOOL done = 0;
  DWORD matched = 0;
  EXPECT_EQ(QueryPrintableAreaForProduct(&product_, reader, &devobj_, 8, area, 16, false, false, &done, &matched),
            S_OK);
  EXPECT_EQ(area[0], 150);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(matched, 1u);
  // Another record size, or no product data: nothing done.
  int32_t other[4] = {0, 0, 1, 1};
  // Cleared because the first call set it; otherwise the final check could not show that the
  // skipped calls leave it alone.
  done = 0;
  // The record is four 32-bit integers, 16 bytes; 12 does not fit and is passed over with S_OK,
  // not an error. A null matched pointer is accepted.
  EXPECT_EQ(QueryPrintableAreaForProduct(&product_, reader, &devobj_, 8, other, 12, false, false, &done, nullptr), S_OK);
  EXPECT_EQ(QueryPrintableAreaForProduct(nullptr, reader, &devobj_, 8, other, 16, false, false, &done, nullptr), S_OK);
  EXPECT_EQ(QueryPrintableAreaForProduct(&product_, reader, &devobj_, 8, nullptr, 16, false, false, &done, nullptr),
            S_OK);
  EXPECT_EQ(other[0], 0);
  EXPECT_EQ(done, 0);
  // A reader without a DEVMODE fails.
  VDevmode unattached;
  EXPECT_EQ(QueryPrintableAreaForProduct(&product_, unattached, &devobj_, 8, other, 16, false, false, &done, nullptr),
            E_FAIL);
}

TEST_F(PrintableAreaQuery, EdgeToEdgeIsLeftAloneUnlessForced) {
  SetEdgeToEdge();
  VDevmode reader(dm_.devmode());
  int32_t area[4] = {0, 0, 4960, 7015};
  BOOL done = 0;
  EXPECT_EQ(QueryPrintableAreaForProduct(&product_, reader, &devobj_, 8, area, 16, false, false, &done, nullptr), S_OK);
  EXPECT_EQ(area[0], 0);
  EXPECT_EQ(done, 0);
  // Only the last flag before done differs from the call above, so it alone lifts the edge-to-edge
  // exception.
  EXPECT_EQ(QueryPrintableAreaForProduct(&product_, reader, &devobj_, 8, area, 16, false, true, &done, nullptr), S_OK);
  EXPECT_EQ(area[0], 150);
  EXPECT_EQ(done, 1);
}

// ---- Resolution check.
class FixedResolutions : public ApplicationFeatureServices {
 public:
  explicit FixedResolutions(VDevmode* reader) : ApplicationFeatureServices(reader, nullptr) {}
  // Accepts 200 x 200 so that the job type is the only reason left to refuse it, and counts the
  // calls so that a test can prove none was made.
  bool IsResolutionSupported(Resolution r) override {
    ++asked;
    return r == Resolution(600, 600) || r == Resolution(200, 200) || r == Resolution(1200, 1200);
  }
  // Differs from every resolution the cases request, so a replacement cannot be mistaken for an
  // untouched value.
  Resolution GetDefaultResolution() override { return Resolution(1200, 1200); }
  int asked = 0;
};

TEST(ResolutionCheck, UnsupportedAnd200DpiOutsideFaxTakeTheDefault) {
  struct Case {
    DWORD x, y;
    DWORD jobType;
    DWORD ex, ey;
    BOOL done;
  } cases[] = {
      {600, 600, 5001, 600, 600, 0},      // supported: left alone
      {300, 300, 5001, 1200, 1200, 1},    // unsupported
      {200, 200, 5001, 1200, 1200, 1},    // supported, yet 200 dpi belongs to fax jobs
      {600, 200, 5001, 1200, 1200, 1},
      {200, 200, 7894, 200, 200, 0},      // a fax job keeps it
      {static_cast<DWORD>(-3), static_cast<DWORD>(-3), 5001, 1200, 1200, 1},  // a DMRES_ code is no resolution
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "x" << c.y << " job " << c.jobType);
    DevmodeBuffer dm = DevmodeBuffer::WithPart();
    vdevmode_test::WriteBag(dm.part(), {{1, vdevmode_test::SettingsBlob(vdevmode_test::OptionList(36, c.jobType)).bytes()}});
    // 77 is neither requested nor the default, so it reveals whether the DEVMODE was written.
    dm.devmode()->dmPrintQuality = dm.devmode()->dmYResolution = 77;
    VDevmode reader(dm.devmode());
    FixedResolutions services(&reader);
    DEVOBJ devobj{};
    devobj.pPublicDM = dm.devmode();
    DWORD resolution[2] = {c.x, c.y};
    BOOL done = 0;
    // The result is 0 whether or not the request was replaced; only done tells the two apart.
    EXPECT_EQ(ValidateRequestedResolution(services, reader, &devobj, resolution, &done), 0u);
    EXPECT_EQ(resolution[0], c.ex);
    EXPECT_EQ(resolution[1], c.ey);
    EXPECT_EQ(done, c.done);
    // An accepted request is not copied into the DEVMODE: for 600 x 600 the field stays 77. It is
    // written only when the default replaces the request.
    EXPECT_EQ(dm.devmode()->dmPrintQuality, c.done ? 1200 : 77);
    EXPECT_EQ(dm.devmode()->dmYResolution, c.done ? 1200 : 77);
  }
  DevmodeBuffer dm = DevmodeBuffer::WithPart();
  VDevmode reader(dm.devmode());
  FixedResolutions services(&reader);
  BOOL done = 0;
  // With neither a device object nor a resolution, the call still returns 0 and gives up before
  // asking the services anything.
  EXPECT_EQ(ValidateRequestedResolution(services, reader, nullptr, nullptr, &done), 0u);
  EXPECT_EQ(services.asked, 0);
}

}  // namespace
