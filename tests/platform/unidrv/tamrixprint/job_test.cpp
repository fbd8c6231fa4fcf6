// Whole jobs through tamrix-print and the host's RunJob, read back with the stream decoder:
// the sample job, PDF and PBM/PGM documents page by page and dot by dot, settings, the
// error lines, and no output file left behind by a job that fails.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

#include "jobframe.h"
#include "pagesources.h"
#include "printjob.h"
#include "support/scoped_env.h"
#include "support/state_dir.h"
#include "support/streamdecoder.h"
#include "tamrixprint.h"
#include "tamrixprintrun.h"
#include "v2util/globalcaches.h"
#include "win/environment.h"

namespace fs = std::filesystem;

namespace {

using unidrv::PageRaster;

using tamrix_test::PluginPath;
using tamrix_test::ReadFileBytes;
using tamrix_test::WriteFile;
using tamrix_test::Listing;

class TamrixPrintJob : public tamrix_test::TamrixPrintRun {
 protected:
  // A PDF of `pages` Letter pages, each with lines of text and a different figure, made
  // by Ghostscript.
  std::string MakePdf(const std::string& name, int pages) {
    std::string ps = "%!PS\n/Helvetica findfont 11 scalefont setfont\n";
    for (int i = 0; i < pages; ++i) {
      for (int line = 0; line < 12; ++line)
        ps += "72 " + std::to_string(740 - 14 * line) + " moveto (Page " + std::to_string(i + 1) + ", line " +
              std::to_string(line + 1) + ": the quick brown fox jumps over the lazy dog 0123456789) show\n";
      ps += "newpath " + std::to_string(72 + 40 * i) + " 500 moveto 200 0 rlineto 0 " + std::to_string(60 + 30 * i) +
            " rlineto -200 0 rlineto closepath fill\n";
      ps += "0.5 setgray 100 " + std::to_string(100 + 50 * i) + " 300 40 rectfill 0 setgray\n";
      ps += "4 setlinewidth 300 700 moveto " + std::to_string(450 - 60 * i) + " 300 lineto stroke showpage\n";
    }
    WriteFile(dir_ + "/figures.ps", ps);
    const std::string pdf = dir_ + "/" + name;
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=612 "
                                "-dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -sOutputFile=" + pdf + " " + dir_ +
                                "/figures.ps >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "ghostscript failed";
    return pdf;
  }

};

// The decoded sheet's ink equals the page's 1-bit form dot for dot, the page at the
// printable area's origin and cut to its size.
void ExpectSameDots(const tamrix_test::DecodedPage& decoded, const PageRaster& page,
                    const tamrix_test::PrintableArea& area, const std::string& what) {
  std::string first;
  EXPECT_EQ(tamrix_test::MisplacedDots(decoded, page, area, &first), 0u) << what << first;
  EXPECT_GT(decoded.Compose().CountSet(), 0u) << what;
}

// GN03, the default model, on A4 (its default paper).
tamrix_test::PrintableArea Gn03A4(bool pcl5, uint32_t dpi) {
  return tamrix_test::MarginTableArea("GN03", pcl5, dpi, tamrix_test::kA4Um[0], tamrix_test::kA4Um[1]);
}

TEST_F(TamrixPrintJob, WithoutArgumentsPrintsTheSamplePageIntoSamplePrn) {
  ASSERT_EQ(Run({}), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"sample.prn"}));
  const tamrix_test::Bytes bytes = ReadFileBytes("sample.prn");
  const tamrix_test::DecodedStream d = tamrix_test::Decode(bytes);
  ASSERT_TRUE(d.ok()) << d.Dump();
  // The default model GN03 prints PCL 5 at 600 dpi on A4.
  EXPECT_EQ(out_.str().rfind("GN03 (family 8431 ControllerFamilyB), PCL 5: 1 page, " + std::to_string(bytes.size()) +
                                 " bytes to sample.prn in ",
                             0),
            0u)
      << out_.str();
  ASSERT_EQ(d.items.front().kind, tamrix_test::ItemKind::Uel);
  EXPECT_EQ(d.items.back().kind, tamrix_test::ItemKind::Uel);
  EXPECT_EQ(d.FindPjl("ENTER", "LANGUAGE").size(), 1u);
  EXPECT_EQ(d.Commands("*t", 'R').at(0)->Int(), 600);
  EXPECT_EQ(d.Commands("&l", 'A').at(0)->Int(), 26);  // A4
  EXPECT_EQ(d.Commands("", 'E').size(), 2u);
  ASSERT_EQ(d.pages.size(), 1u);
  const PageRaster sample = tamrixprint::DrawSamplePage({600, 4961, 7016});
  ExpectSameDots(d.pages[0], sample, Gn03A4(true, 600), "sample page");
}

TEST_F(TamrixPrintJob, SamplePageInPclXl) {
  ASSERT_EQ(Run({"--pdl", "pclxl", "--model", "KP07", "-o", "xl.prn", "PageSize=Letter"}), 0) << err_.str();
  const tamrix_test::DecodedStream d = tamrix_test::Decode(ReadFileBytes("xl.prn"));
  ASSERT_TRUE(d.ok()) << d.Dump();
  EXPECT_EQ(d.FindPjl("ENTER", "LANGUAGE").at(0)->pjl.Value("LANGUAGE"), "PCLXL");
  for (const char* op : {"BeginSession", "OpenDataSource", "BeginPage", "BeginImage", "EndImage", "EndPage",
                         "CloseDataSource", "EndSession"})
    EXPECT_EQ(d.Operators(op).size(), 1u) << op;
  // The image is read in the gray colour space set right before it, whatever the page's.
  const tamrix_test::XlOperator* lastSpace = nullptr;
  for (const auto& item : d.items) {
    if (item.kind != tamrix_test::ItemKind::XlOperator) continue;
    if (item.xl.name == "BeginImage") break;
    if (item.xl.name == "SetColorSpace") lastSpace = &item.xl;
  }
  ASSERT_NE(lastSpace, nullptr);
  EXPECT_EQ(lastSpace->Find("ColorSpace")->value.Num(), 1);  // gray
  EXPECT_EQ(d.Operators("BeginPage")[0]->Find("MediaSize")->value.Num(), 0);  // Letter
  EXPECT_EQ(d.Operators("BeginSession")[0]->Find("UnitsPerMeasure")->value.Num(), 600);
  ASSERT_EQ(d.pages.size(), 1u);
  ExpectSameDots(d.pages[0], tamrixprint::DrawSamplePage({600, 5100, 6600}),
                 tamrix_test::MarginTableArea("KP07", false, 600, tamrix_test::kLetterUm[0], tamrix_test::kLetterUm[1]),
                 "sample page on Letter");
  EXPECT_NE(out_.str().find("KP07 (family 8431 ControllerFamilyB), PCL XL: 1 page"), std::string::npos);
}

TEST_F(TamrixPrintJob, PdfPrintsAsManyPagesAsItHasDotForDot) {
  const std::string pdf = MakePdf("three.pdf", 3);
  std::string error;
  auto source = tamrixprint::OpenDocument(pdf, &error);
  ASSERT_TRUE(source) << error;
  ASSERT_EQ(source->PageCount(), 3u);
  for (const char* pdl : {"pcl5", "pclxl"}) {
    SCOPED_TRACE(pdl);
    ASSERT_EQ(Run({"--pdl", pdl, "Resolution=200", pdf}, /*terminal=*/true), 0) << err_.str();
    // A progress line per page on a terminal, then the summary.
    EXPECT_EQ(out_.str().find("page 1 of 3, "), 0u) << out_.str();
    EXPECT_NE(out_.str().find("page 3 of 3, "), std::string::npos);
    EXPECT_NE(out_.str().find(": 3 pages, "), std::string::npos);
    const tamrix_test::DecodedStream d = tamrix_test::Decode(ReadFileBytes(dir_ + "/three.prn"));
    ASSERT_TRUE(d.ok()) << d.Dump();
    ASSERT_EQ(d.pages.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
      PageRaster page;
      // Letter pages on A4 paper: scaled down to A4's width (1654 dots at 200 dpi), keeping
      // their proportions.
      ASSERT_TRUE(source->RenderPage(i, {200, 1654, 2339}, &page, &error)) << error;
      EXPECT_EQ(page.width, 1654u);
      EXPECT_EQ(page.height, 2140u);
      ExpectSameDots(d.pages[i], page, Gn03A4(std::string(pdl) == "pcl5", 200), "page " + std::to_string(i + 1));
      // Compressed raster: PCL 5 images in adaptive compression, PCL XL blocks RLE or delta row.
      if (std::string(pdl) == "pcl5") {
        for (const tamrix_test::RasterImage& image : d.pages[i].images) EXPECT_EQ(image.compression, 5) << i;
      }
    }
    for (const tamrix_test::XlOperator* read : d.Operators("ReadImage"))
      EXPECT_NE(read->Find("CompressMode")->value.Num(), 0);
    // Far smaller than the raw 1-bit pages.
    EXPECT_LT(ReadFileBytes(dir_ + "/three.prn").size(), 3u * 1700 / 8 * 2200 / 4);
  }
}

// The ink's bounding box on a bitmap: left, top, right, bottom (inclusive); all 0 when blank.
std::vector<uint32_t> InkBox(const tamrix_test::Bitmap& b) {
  uint32_t left = b.width, top = b.height, right = 0, bottom = 0;
  for (uint32_t y = 0; y < b.height; ++y)
    for (uint32_t x = 0; x < b.width; ++x)
      if (b.Get(x, y)) {
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
      }
  return left > right ? std::vector<uint32_t>(4, 0) : std::vector<uint32_t>{left, top, right, bottom};
}

// A landscape job draws on a landscape surface: a landscape PDF page fills the sheet at its
// own size, its frame half an inch in from each edge, and a portrait page is fitted to the
// surface; the sheet, seen turned as the printer turns the page, shows both upright. GN11's
// plug-in writes no orientation of its own: Unidrv's page set-up turns the page.
TEST_F(TamrixPrintJob, LandscapeJobFillsTheTurnedSheetWithALandscapePage) {
  WriteFile(dir_ + "/two.ps",
            "%!PS\n<< /PageSize [612 792] >> setpagedevice 4 setlinewidth 36 36 540 720 rectstroke showpage\n"
            "<< /PageSize [792 612] >> setpagedevice 4 setlinewidth 36 36 720 540 rectstroke showpage\n");
  const std::string pdf = dir_ + "/two.pdf";
  ASSERT_EQ(std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + pdf + " " + dir_ +
                         "/two.ps >/dev/null 2>&1")
                            .c_str()),
            0);
  const std::pair<const char*, uint32_t> models[] = {{"GN03", 200}, {"GN11", 600}};  // each at its lowest resolution
  for (const auto& [model, dpi] : models)
  for (const char* pdl : {"pcl5", "pclxl"}) {
    SCOPED_TRACE(std::string(model) + " " + pdl);
    const uint32_t kInch = dpi, kWidth = 17 * dpi / 2, kLength = 11 * dpi;  // Letter
    const uint32_t slack = 15 * dpi / 200;
    ASSERT_EQ(Run({"--model", model, "--pdl", pdl, "Resolution=" + std::to_string(dpi), "PageSize=Letter",
                   "Orientation=Landscape", "-o", "l.prn", pdf}),
              0)
        << err_.str();
    const tamrix_test::DecodedStream d = tamrix_test::Decode(ReadFileBytes(dir_ + "/l.prn"));
    ASSERT_TRUE(d.ok()) << d.Dump();
    ASSERT_EQ(d.pages.size(), 2u);
    std::vector<std::vector<uint32_t>> boxes;
    for (const tamrix_test::DecodedPage& page : d.pages)
      boxes.push_back(InkBox(tamrix_test::LandscapeView(page.Compose(kWidth, kLength), kWidth, kLength)));
    // The landscape page's frame: 10 x 7.5 inches at its own size, near every edge of the
    // 11 x 8.5 inch page (the printable area's origin is a sixth of an inch in, at most).
    const std::vector<uint32_t>& frame = boxes[1];
    EXPECT_NEAR(frame[2] - frame[0], 10 * kInch, slack);
    EXPECT_NEAR(frame[3] - frame[1], 7.5 * kInch, slack);
    EXPECT_LE(frame[0], kInch * 3 / 4);
    EXPECT_LE(frame[1], kInch * 3 / 4);
    EXPECT_GE(frame[2], kLength - kInch * 3 / 4);
    EXPECT_GE(frame[3], kWidth - kInch * 3 / 4);
    // The portrait page (8.5 x 11 inch) fitted to the 8.5-inch height: 17/22 of its size,
    // upright (its frame's foot may fall below the printable area).
    const std::vector<uint32_t>& fitted = boxes[0];
    EXPECT_NEAR(fitted[2] - fitted[0], 7.5 * kInch * 17 / 22, slack);
    EXPECT_GT(fitted[3] - fitted[1], fitted[2] - fitted[0]);
    EXPECT_LE(fitted[3] - fitted[1], 10 * kInch * 17 / 22 + slack);
  }
}

// Pages rendered ahead on several threads make the stream of a one-thread run, byte for
// byte, on a document longer than the queue of pages ahead (four threads, six pages).
TEST_F(TamrixPrintJob, RenderingAheadWritesTheStreamOfASerialRun) {
  const std::string pdf = MakePdf("eleven.pdf", 11);
  for (const char* pdl : {"pcl5", "pclxl"}) {
    SCOPED_TRACE(pdl);
    std::map<std::string, tamrix_test::Bytes> streams;
    for (const char* threads : {"1", "4"}) {
      const tamrix_test::ScopedEnv env("TAMRIX_RENDER_THREADS", threads);
      const std::string out = std::string(threads) + ".prn";
      ASSERT_EQ(Run({"--pdl", pdl, "Resolution=200", "-o", out, pdf}), 0) << err_.str();
      streams[threads] = ReadFileBytes(out);
    }
    EXPECT_TRUE(streams["1"] == streams["4"]);
    const tamrix_test::DecodedStream d = tamrix_test::Decode(streams["4"]);
    ASSERT_TRUE(d.ok()) << d.Dump();
    EXPECT_EQ(d.pages.size(), 11u);
  }
}

// A job that reads no grey gets the same 1-bit pages from a PDF, without a grey form:
// thresholded, or halftoned through the job's matrix ahead of the job, as the host would
// halftone the grey form.
TEST_F(TamrixPrintJob, PdfPagesWithoutGreyKeepTheirDots) {
  const std::string pdf = MakePdf("two.pdf", 2);
  std::string error;
  auto source = tamrixprint::OpenDocument(pdf, &error);
  ASSERT_TRUE(source) << error;
  auto matrix = std::make_shared<unidrv::Halftone>();
  matrix->width = 5;
  matrix->height = 3;
  for (uint32_t i = 0; i < 15; ++i) matrix->thresholds.push_back(static_cast<uint8_t>(1 + i * 17));
  PageRaster withGrey, without;
  for (uint32_t i = 0; i < 2; ++i) {
    for (bool halftone : {false, true}) {
      SCOPED_TRACE("page " + std::to_string(i + 1) + (halftone ? ", halftoned" : ", thresholded"));
      unidrv::PageGeometry geometry{200, 1654, 2339};
      ASSERT_TRUE(source->RenderPage(i, geometry, &withGrey, &error)) << error;
      geometry.grey = false;
      if (halftone) {
        geometry.halftone = matrix;
        withGrey.HalftoneGreyToMono(*matrix);
      }
      ASSERT_TRUE(source->RenderPage(i, geometry, &without, &error)) << error;
      EXPECT_EQ(withGrey.grey.size(), size_t{withGrey.width} * withGrey.height);
      EXPECT_TRUE(without.grey.empty());
      EXPECT_EQ(without.width, withGrey.width);
      EXPECT_TRUE(without.mono == withGrey.mono);
      EXPECT_EQ(without.halftonedWith, halftone ? matrix : nullptr);
      EXPECT_GT(std::count_if(without.mono.begin(), without.mono.end(), [](uint8_t b) { return b != 0; }), 0);
    }
  }
}

// A PDF page is drawn as GDI draws on a printer's device context: edges without
// antialiasing, so a black figure has black and white dots only; what is painted half
// transparent is blended with the white paper.
TEST_F(TamrixPrintJob, PdfPagesDrawWithoutAntialiasingOnWhitePaper) {
  // An inch square: its left half black at half opacity, a black triangle on its right.
  const std::string content = "q /Half gs 0 g 0 0 36 72 re f Q 0 g 40 4 m 70 20 l 50 68 l f\n";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Resources << /ExtGState << /Half << /ca 0.5 >> >> >> "
      "/Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream"};
  std::string pdf = "%PDF-1.4\n";
  std::string xref = "xref\n0 5\n0000000000 65535 f \n";
  for (size_t i = 0; i < objects.size(); ++i) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    xref += entry;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t start = pdf.size();
  pdf += xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
  WriteFile("figure.pdf", pdf);
  std::string error;
  auto source = tamrixprint::OpenDocument("figure.pdf", &error);
  ASSERT_TRUE(source) << error;
  PageRaster page;
  ASSERT_TRUE(source->RenderPage(0, {72, 0, 0}, &page, &error)) << error;
  ASSERT_EQ(page.width, 72u);
  ASSERT_EQ(page.height, 72u);
  uint32_t black = 0;
  for (uint32_t y = 0; y < 72; ++y)
    for (uint32_t x = 0; x < 72; ++x) {
      const uint8_t level = page.GreyRow(y)[x];
      if (x < 36) {
        ASSERT_NEAR(level, 128, 2) << x << "," << y;
      } else {
        ASSERT_TRUE(level == 0 || level == 255) << x << "," << y << ": " << int{level};
        black += level == 0;
      }
    }
  EXPECT_GT(black, 300u);  // the triangle, about 540 dots
}

TEST_F(TamrixPrintJob, PnmPagesPrintOneDotPerPixel) {
  std::string pgm = "P5 37 5 255\n";
  for (int i = 0; i < 37 * 5; ++i) pgm += static_cast<char>((i * 37) % 256);
  WriteFile("grey.pgm", pgm);
  WriteFile("bits.pbm", "P1 3 2 101 010 P1 2 1 11");
  ASSERT_EQ(Run({"grey.pgm", "bits.pbm", "-o", "both.prn"}), 0) << err_.str();
  const tamrix_test::DecodedStream d = tamrix_test::Decode(ReadFileBytes("both.prn"));
  ASSERT_TRUE(d.ok()) << d.Dump();
  std::vector<PageRaster> pages, more;
  std::string error;
  ASSERT_TRUE(tamrixprint::ReadPnmPages({pgm.begin(), pgm.end()}, &pages, &error));
  const std::string pbm = "P1 3 2 101 010 P1 2 1 11";
  ASSERT_TRUE(tamrixprint::ReadPnmPages({pbm.begin(), pbm.end()}, &more, &error));
  for (PageRaster& p : more) pages.push_back(std::move(p));
  ASSERT_EQ(d.pages.size(), 3u);
  for (size_t i = 0; i < 3; ++i) ExpectSameDots(d.pages[i], pages[i], Gn03A4(true, 600), "page " + std::to_string(i + 1));
}

TEST_F(TamrixPrintJob, SettingsReachTheStreamByNameOrNumber) {
  ASSERT_EQ(Run({"Resolution=1200", "168=6430", "-o", "a.prn"}), 0) << err_.str();
  tamrix_test::DecodedStream d = tamrix_test::Decode(ReadFileBytes("a.prn"));
  EXPECT_EQ(d.Commands("*t", 'R').at(0)->Int(), 1200);
  EXPECT_EQ(d.Commands("&l", 'A').at(0)->Int(), 2);  // Letter
  ASSERT_EQ(d.pages.size(), 1u);
  ExpectSameDots(d.pages[0], tamrixprint::DrawSamplePage({1200, 10200, 13200}),
                 tamrix_test::MarginTableArea("GN03", true, 1200, tamrix_test::kLetterUm[0], tamrix_test::kLetterUm[1]),
                 "sample page at 1200 dpi");
  ASSERT_EQ(Run({"F94=200dpi", "PageSize=a5", "Duplex=5421", "-o", "b.prn"}), 0) << err_.str();
  d = tamrix_test::Decode(ReadFileBytes("b.prn"));
  EXPECT_EQ(d.Commands("*t", 'R').at(0)->Int(), 200);
  EXPECT_EQ(d.Commands("&l", 'A').at(0)->Int(), 25);  // A5
}

TEST_F(TamrixPrintJob, BadInputGetsOneLineAndLeavesNoFile) {
  WriteFile("notes.txt", "just text\n");
  WriteFile("broken.pdf", "%PDF-1.4\nthis is no PDF body\n");
  WriteFile("short.pbm", "P4 16 16\n\x01");
  fs::create_directory("folder");
  ASSERT_EQ(mkfifo("pipe", 0600), 0);  // no writer: a reader that blocks would hang here
  fs::create_directory("locked");
  fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
  const bool root = geteuid() == 0;  // root writes into any folder
  const struct {
    std::vector<std::string> args;
    int status;
    std::string line;
  } cases[] = {
      {{"--pdl", "pcl3"}, 2, "--pdl takes pcl5 or pclxl, not 'pcl3'"},
      {{"--model", "GN3"}, 2, "unknown model 'GN3' (did you mean GN03, GN13 or GN23?)"},
      {{"--model", "../GN03"}, 2, "unknown model '../GN03'"},
      {{"Duplx=Simplex"}, 2,
       "unknown setting 'Duplx' for model GN03 (did you mean Duplex?); it offers Resolution, PrintLanguage, "
       "PageSize, Duplex, Stapling, CopyCount, Collation, Orientation, InputTray, OutputBin, MediaType, EconomyMode, "
       "JobType, FaxDialPrefix, JobPasscode, Title, JobTicket, Staple, Punch, Fold, TicketForm, SavedJobName"},
      {{"AntiWrinkle=On"}, 2,
       "model GN03 does not offer the setting 'AntiWrinkle'; it offers Resolution, PrintLanguage, PageSize, Duplex, "
       "Stapling, CopyCount, Collation, Orientation, InputTray, OutputBin, MediaType, EconomyMode, JobType, "
       "FaxDialPrefix, JobPasscode, Title, JobTicket, Staple, Punch, Fold, TicketForm, SavedJobName"},
      {{"Duplex=DuplexFlipLng"}, 2,
       "model GN03 offers no Duplex 'DuplexFlipLng' (did you mean DuplexFlipLong?); it offers Simplex, "
       "DuplexFlipLong, DuplexFlipShort"},
      {{"Resolution=300"}, 2, "model GN03 offers no Resolution '300'; it offers 200x200, 600x600, 1200x1200"},
      {{"Stapling=Off"}, 2, "model GN03 offers no Stapling 'Off' (did you mean On?); it offers On"},
      {{"missing.pdf"}, 1, "missing.pdf: cannot read the file: No such file or directory"},
      {{"notes.txt"}, 1, "notes.txt: neither a PDF nor a PBM/PGM file"},
      {{"pipe"}, 1, "pipe: not a regular file"},
      {{"folder"}, 1, "folder: is a folder, not a document"},
      {{"broken.pdf"}, 1, "broken.pdf: not a readable PDF file"},
      {{"short.pbm"}, 1, "short.pbm: not a well-formed PBM/PGM file: image 1: the pixel data ends early"},
      {{"-o", "nowhere/out.prn"}, 1, "cannot write nowhere/out.prn: No such file or directory"},
      {{"-o", "folder"}, 1, "cannot write folder: it is a folder"},
      {{"-o", "locked/out.prn"}, 1, root ? "" : "cannot write locked/out.prn: Permission denied"},
      {{"notes.txt", "-o", "./notes.txt"}, 2, "the output ./notes.txt would overwrite the input notes.txt"},
      // GN33's driver files list no workflow module: the plug-in refuses its device context.
      {{"--model", "GN33"}, 1, "the plug-in refused the job's device context (EnablePDEV)"},
  };
  const std::vector<std::string> before = Listing(dir_);
  for (const auto& c : cases) {
    if (c.line.empty()) continue;
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Run(c.args), c.status);
    EXPECT_EQ(err_.str(), "tamrix-print: " + c.line + "\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(Listing(dir_), before);
    EXPECT_TRUE(Listing(dir_ + "/locked").empty());
  }
}

// A state folder that cannot be used ends the job with one line that says why, and nothing
// is made anywhere (least of all below the root, where an empty folder name would lead).
TEST_F(TamrixPrintJob, UnusableStateFolderGetsItsReason) {
  fs::create_directory("open");
  fs::permissions("open", fs::perms::all);
  const struct {
    const char* value;
    std::string line;
  } cases[] = {
      {"state", "TAMRIX_STATE_DIR must be an absolute path, not 'state'"},
      {"", "TAMRIX_STATE_DIR must be an absolute path, not ''"},
      {nullptr, "state folder " + dir_ + "/open may be written by other users (mode 0777); allow only its owner to write"},
  };
  const std::vector<std::string> before = Listing(dir_);
  const bool rootDrivers = fs::exists("/drivers");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string value = c.value ? c.value : dir_ + "/open";
    tamrix_test::ScopedEnv env("TAMRIX_STATE_DIR", value.c_str());
    winstub::SetStateDirectory("");  // the environment decides
    EXPECT_EQ(Run({}), 1);
    winstub::SetStateDirectory(tamrix_test::CurrentStateDir());
    EXPECT_EQ(err_.str(), "tamrix-print: " + c.line + "\n");
    EXPECT_EQ(Listing(dir_), before);
    EXPECT_TRUE(Listing(dir_ + "/open").empty());
  }
  EXPECT_EQ(fs::exists("/drivers"), rootDrivers);
}

TEST_F(TamrixPrintJob, AJobThatFailsLeavesTheOlderOutputAsItWas) {
  WriteFile("sample.prn", "older job");
  // No plug-in where the host looks for it: the job fails after the output was opened.
  std::ostringstream out, err;
  EXPECT_EQ(tamrixprint::RunTamrixPrint({}, out, err, false, dir_ + "/lib/libtamrix.so"), 1);
  EXPECT_EQ(err.str().rfind("tamrix-print: cannot load the plug-in: ", 0), 0u) << err.str();
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"sample.prn"}));
  EXPECT_EQ(ReadFileBytes("sample.prn"), tamrix_test::Bytes({'o', 'l', 'd', 'e', 'r', ' ', 'j', 'o', 'b'}));
  // A good job replaces it.
  ASSERT_EQ(Run({}), 0) << err_.str();
  EXPECT_TRUE(tamrix_test::Decode(ReadFileBytes("sample.prn")).ok());
}

// A document whose second page cannot be made.
class FailingSecondPage : public unidrv::PageSource {
 public:
  uint32_t PageCount() const override { return 3; }
  bool RenderPage(uint32_t index, const unidrv::PageGeometry&, PageRaster* page, std::string* error) override {
    if (index == 1) {
      *error = "page 2 is damaged";
      return false;
    }
    *page = PageRaster::White(16, 4);
    return true;
  }
};

TEST_F(TamrixPrintJob, RunJobStopsAtAPageThatFails) {
  unidrv::JobRequest request;
  request.model = "GN03";
  request.pluginPath = PluginPath();
  FailingSecondPage source;
  tamrix_test::MemorySink sink;
  const unidrv::JobResult result = unidrv::RunJob(request, source, sink);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "page 2 is damaged");
  EXPECT_EQ(result.pages, 1u);
  EXPECT_EQ(result.bytes, sink.bytes.size());
  EXPECT_EQ(tamrix_test::Decode(sink.bytes).pages.size(), 1u);

  request.model = "NO-SUCH-MODEL";
  EXPECT_EQ(unidrv::RunJob(request, source, sink).error, "unknown model 'NO-SUCH-MODEL'");
}

// A mid-grey page whose 1-bit form its source made all ink (no halftone of that grey
// would): taken as it is when it names the job's own matrix laid where the job lays it,
// halftoned again from its greys when it names another matrix, or, on a whole sheet, the
// job's matrix laid from another corner than the printable area's.
enum class Ahead { OwnMatrix, OtherMatrix, WholeSheet, WholeSheetOtherCorner };

class HalftonedAheadPage : public unidrv::PageSource {
 public:
  explicit HalftonedAheadPage(Ahead how) : how_(how) {}
  uint32_t PageCount() const override { return 1; }
  bool RenderPage(uint32_t, const unidrv::PageGeometry& geometry, PageRaster* page, std::string*) override {
    const bool sheet = how_ == Ahead::WholeSheet || how_ == Ahead::WholeSheetOtherCorner;
    *page = sheet ? PageRaster::White(geometry.paperWidth, geometry.paperHeight) : PageRaster::White(64, 64);
    std::fill(page->grey.begin(), page->grey.end(), 128);
    std::fill(page->mono.begin(), page->mono.end(), 0xFF);
    offered = geometry.halftone != nullptr;
    corner = {geometry.cornerX, geometry.cornerY};
    page->wholeSheet = sheet;
    page->halftonedWith =
        how_ == Ahead::OtherMatrix ? std::make_shared<unidrv::Halftone>(unidrv::Halftone{{7}, 1, 1}) : geometry.halftone;
    if (sheet) {
      page->halftoneLeft = geometry.cornerX + (how_ == Ahead::WholeSheetOtherCorner ? 1 : 0);
      page->halftoneTop = geometry.cornerY;
    }
    return true;
  }
  bool offered = false;  // the job offered its matrix
  std::pair<uint32_t, uint32_t> corner;

 private:
  Ahead how_;
};

TEST_F(TamrixPrintJob, APageHalftonedAheadGoesAsItIsOnlyThroughTheJobsMatrixLaidAsTheJobLaysIt) {
  for (Ahead how : {Ahead::OwnMatrix, Ahead::OtherMatrix, Ahead::WholeSheet, Ahead::WholeSheetOtherCorner}) {
    SCOPED_TRACE(static_cast<int>(how));
    unidrv::JobRequest request;
    request.model = "GN03";
    request.dpi = 200;
    request.pdl = unidrv::JobPdl::PclXl;  // the host halftones (GN03 gives GDI no pattern)
    request.pluginPath = PluginPath();
    HalftonedAheadPage source(how);
    tamrix_test::MemorySink sink;
    const unidrv::JobResult result = unidrv::RunJob(request, source, sink);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(source.offered);
    const tamrix_test::DecodedStream d = tamrix_test::Decode(sink.bytes);
    ASSERT_EQ(d.pages.size(), 1u);
    const tamrix_test::PrintableArea area =
        tamrix_test::MarginTableArea("GN03", false, 200, tamrix_test::kA4Um[0], tamrix_test::kA4Um[1]);
    const bool sheet = how == Ahead::WholeSheet || how == Ahead::WholeSheetOtherCorner;
    if (sheet) {
      // The job names the printable area's corner on the paper as where its matrix lies.
      EXPECT_EQ(source.corner, std::make_pair(area.left, area.top));
    }
    const size_t dots = sheet ? size_t{area.width} * area.height : 64u * 64u;
    const size_t ink = d.pages[0].Compose().CountSet();
    if (how == Ahead::OwnMatrix || how == Ahead::WholeSheet) {
      EXPECT_EQ(ink, dots);
    } else {
      EXPECT_GT(ink, dots / 4);
      EXPECT_LT(ink, dots * 3 / 4);
    }
  }
}

// Two pages of their own size: a frame and a diagonal, shifted on the second.
class FramedPages : public unidrv::PageSource {
 public:
  uint32_t PageCount() const override { return 2; }
  bool RenderPage(uint32_t index, const unidrv::PageGeometry&, PageRaster* page, std::string*) override {
    *page = tamrix_test::TestPage(96, 40, 7 * index);
    pages.push_back(*page);
    return true;
  }
  std::vector<PageRaster> pages;
};

// The tamrix-print path carries the plug-in's records: its framing once (the PCL XL
// stream header is the plug-in's where its family frames the job, Unidrv's otherwise),
// the job ticket when the job's settings ask for it, and the pages dot for dot.
TEST_F(TamrixPrintJob, RunJobCarriesThePluginsFramingOnce) {
  const struct {
    const char* model;
    bool pluginFrames;  // the plug-in writes the PCL XL session
  } cases[] = {{"GN01", true},  {"GN03", true},  {"GN05", true}, {"GN07", true},
               {"GN09", true},  {"GN11", false}, {"KP31", true}, {"KP32", true}};
  for (const auto& c : cases) {
    for (unidrv::JobPdl pdl : {unidrv::JobPdl::Pcl5, unidrv::JobPdl::PclXl}) {
      for (bool ticket : {false, true}) {
        SCOPED_TRACE(std::string(c.model) + " " + unidrv::PdlName(pdl) + (ticket ? " ticket" : ""));
        unidrv::JobRequest request;
        request.model = c.model;
        request.pdl = pdl;
        request.pluginPath = PluginPath();
        if (ticket) request.settings.push_back({286, 1, unidrv::JobSetting::Kind::Boolean});
        FramedPages source;
        tamrix_test::MemorySink sink;
        const unidrv::JobResult result = unidrv::RunJob(request, source, sink);
        ASSERT_TRUE(result.ok) << result.error;
        const tamrix_test::DecodedStream decoded = tamrix_test::Decode(sink.bytes);
        const std::string header = tamrix_test::ExpectOneJobFrame(decoded, pdl == unidrv::JobPdl::Pcl5);
        if (pdl == unidrv::JobPdl::PclXl) {
          EXPECT_EQ(header.find(";Comment ") != std::string::npos, c.pluginFrames) << header;
        }
        EXPECT_EQ(decoded.TextLines("<job-ticket").size(), ticket ? 1u : 0u) << decoded.Dump();
        ASSERT_EQ(decoded.pages.size(), 2u) << decoded.Dump();
        const tamrix_test::PrintableArea area = tamrix_test::MarginTableArea(
            c.model, pdl == unidrv::JobPdl::Pcl5, 600, tamrix_test::kA4Um[0], tamrix_test::kA4Um[1]);
        for (size_t p = 0; p < 2; ++p) {
          std::string first;
          EXPECT_EQ(tamrix_test::MisplacedDots(decoded.pages[p], source.pages[p], area, &first), 0u) << p << first;
        }
      }
    }
  }
}

// A process may unload the plug-in and keep the maker's utility library, whose caches then
// outlive what the plug-in put into them. Two jobs with settings, the plug-in unloaded after
// each: the second reads and replaces the first one's cached settings, and emptying the
// caches afterwards frees nothing through the unloaded plug-in.
TEST_F(TamrixPrintJob, CachedSettingsOutliveThePluginAcrossJobs) {
  for (int job = 0; job < 2; ++job) {
    SCOPED_TRACE(job);
    unidrv::JobRequest request;
    request.model = "KP31";
    request.pluginPath = PluginPath();
    request.settings = {{286, 1, unidrv::JobSetting::Kind::Boolean}, {115, 5970}};
    FramedPages source;
    tamrix_test::MemorySink sink;
    const unidrv::JobResult result = unidrv::RunJob(request, source, sink);
    ASSERT_TRUE(result.ok) << result.error;
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(sink.bytes);
    EXPECT_EQ(decoded.TextLines("<job-ticket").size(), 1u) << decoded.Dump();
    EXPECT_EQ(decoded.pages.size(), 2u) << decoded.Dump();
    EXPECT_GT(GlobalCaches::GetPropertyBagCount(), 0u);
    EXPECT_GT(GlobalCaches::GetListCount(), 0u);
  }
  GlobalCaches::ClearAll();
  EXPECT_EQ(GlobalCaches::GetPropertyBagCount(), 0u);
}

TEST_F(TamrixPrintJob, ListsModelsAndTheirSettings) {
  ASSERT_EQ(Run({"--list-models"}), 0);
  const std::string models = out_.str();
  EXPECT_NE(models.find("GN03      family 8431 (ControllerFamilyB), mono, PCL 5, PCL XL\n"), std::string::npos)
      << models;
  EXPECT_NE(models.find("GN11      family 5001 (none), mono, PCL 5, PCL XL\n"), std::string::npos);
  EXPECT_NE(models.find("KP13-s60  family 8431"), std::string::npos);
  ASSERT_EQ(Run({"--list-settings", "GN03"}), 0);
  EXPECT_EQ(out_.str(),
            "Job:\n"
            "  CopyCount (43, integer) default 1: 1..9999\n"
            "  Collation (45, option) default Collated: Collated=5410, Uncollated=5411\n"
            "  JobType (36, option) default Normal: Normal=7890, Secure=7891, Fax=7894, Saved=7898, Proof=7899\n"
            "  FaxDialPrefix (345, string) default \"\": text of 0..255 characters\n"
            "  JobPasscode (960, string) default \"\": text of 4..8 characters of 0123456789\n"
            "  Title (78, string) default \"\": text of 0..255 characters\n"
            "  JobTicket (286, boolean) default false: false, true\n"
            "  SavedJobName (65, string) default \"\": text of 0..255 characters\n"
            "Paper:\n"
            "  PageSize (168, option) default A4: Letter=6430, Legal=6432, Executive=6434, Ledger=6431, A4=6436, "
            "A3=6435, A5=6437, COM10=6441, Monarch=6447, C5=6443, DL=6442\n"
            "  Duplex (46, option) default Simplex: Simplex=5420, DuplexFlipLong=5421, DuplexFlipShort=5422\n"
            "  Orientation (3, option) default Portrait: Portrait=5010, Landscape=5011\n"
            "  InputTray (193, option) default Automatic: Automatic=7165, Tray1=7153, Tray2=7154, BypassTray=7151\n"
            "  OutputBin (139, option) default Standard: Standard=6381, Offset=6389\n"
            "  MediaType (175, option) default Standard: Standard=6800, Transparency=6801, Labels=6805, "
            "Envelopes=6806, HeavyPaper=6807, Bond=6808, Cardstock=6822\n"
            "Quality:\n"
            "  Resolution (94, resolution) default 600x600: 200x200, 600x600, 1200x1200\n"
            "  EconomyMode (150, option) default Off: On=7060, Off=7061\n"
            "Finishing:\n"
            "  Stapling (252, option) default On: On=7720\n"
            "  Staple (144, option) default None: None, TopLeft=6254, DualLeft=6258, Quad=6285, Multi=6295, Saddle=6277\n"
            "  Punch (144, option) default None: None, TwoHoles=6270, ThreeHoles=6271, FourHoles=6272\n"
            "  Fold (144, option) default None: None, BiFold=6278, ZFoldLeft=6273, ZFoldRight=6274, "
            "LetterCFoldInside=6279, LetterZFoldInside=6280\n"
            "Printer:\n"
            "  PrintLanguage (231, option) default PCL: PCL=7364, Other=7365\n"
            "  TicketForm (546, option) default XmlTicket: XmlTicket=8700, TextTicket=8701\n");
  EXPECT_EQ(Run({"--list-settings", "KP7"}), 2);
  EXPECT_EQ(err_.str().rfind("tamrix-print: unknown model 'KP7' (did you mean ", 0), 0u) << err_.str();
}

}  // namespace
