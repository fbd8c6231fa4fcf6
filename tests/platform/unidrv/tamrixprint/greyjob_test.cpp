// Grey through tamrix-print: a grey ramp (PGM) and a PDF page with a grey image, decoded
// and rebuilt into dots on the sheet, print each patch at the density of its grey level,
// halftoned by GDI with the pattern the plug-in gives (PCL XL) or by the plug-in itself in
// its grey bands (PCL 5); a grey never prints solid black or white.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "jobframe.h"
#include "tamrixprintrun.h"
#include "support/state_dir.h"
#include "support/streamdecoder.h"
#include "tamrixprint.h"

namespace {

constexpr uint32_t kPatch = 96;  // dots a side, several halftone cells
const std::vector<uint8_t> kLevels = {0, 32, 64, 96, 128, 160, 192, 224, 255};

using tamrix_test::ReadFile;

class GreyJob : public tamrix_test::InOwnFolder {
 protected:
  // Prints `input` on `model` in `pdl` and answers the decoded page 1 composed on the sheet.
  tamrix_test::Bitmap Print(const std::string& model, const char* pdl, const std::string& input) {
    std::ostringstream out, err;
    const std::vector<std::string> args = {"--model", model, "--pdl", pdl, "-o", "grey.prn", input};
    EXPECT_EQ(tamrixprint::RunTamrixPrint(args, out, err, false, tamrix_test::BuildDir() + "/lib/libtamrix.so"), 0)
        << err.str();
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(ReadFile("grey.prn"));
    EXPECT_TRUE(decoded.ok()) << decoded.Dump();
    if (decoded.pages.empty()) return {};
    return decoded.pages[0].Compose();
  }

 public:
  // The share of ink in the square of `side` dots at (x, y) of the sheet.
  static double Density(const tamrix_test::Bitmap& sheet, uint32_t x, uint32_t y, uint32_t side) {
    size_t ink = 0;
    for (uint32_t j = y; j < y + side; ++j)
      for (uint32_t i = x; i < x + side; ++i) ink += i < sheet.width && j < sheet.height && sheet.Get(i, j);
    return static_cast<double>(ink) / (static_cast<double>(side) * side);
  }
};

// Checks the densities of the patches of `levels`, side by side from (x, y) of the sheet,
// `patch` dots a side: the share of ink follows 1 - level/255 within the halftone's steps
// and tone curve (the plug-in's default matrix runs a little dark), falls as the level
// rises, and only black and white print solid.
void ExpectDensities(const tamrix_test::Bitmap& sheet, uint32_t x, uint32_t y, uint32_t patch,
                     const std::vector<uint8_t>& levels) {
  double before = 2;
  for (size_t i = 0; i < levels.size(); ++i) {
    SCOPED_TRACE("level " + std::to_string(levels[i]));
    // The patch less a border, where the rendering may blur.
    const double d =
        GreyJob::Density(sheet, x + static_cast<uint32_t>(i) * patch + patch / 8, y + patch / 8, patch - patch / 4);
    EXPECT_NEAR(d, 1.0 - levels[i] / 255.0, 0.15);
    if (levels[i] != 0 && levels[i] != 255) {
      EXPECT_GT(d, 0.02);
      EXPECT_LT(d, 0.98);
    }
    EXPECT_LT(d, before);
    before = d;
  }
}

// KP07, whose plug-in gives a halftone pattern (its family's table), and GN03, whose plug-in
// gives none: GDI's own pattern applies in PCL XL, and in PCL 5 the plug-in halftones the
// grey bands with its built-in default matrix.
const char* const kModels[] = {"KP07", "GN03"};

TEST_F(GreyJob, GreyRampPrintsAtItsDensities) {
  // The ramp: one patch per level, side by side.
  std::string pgm = "P5 " + std::to_string(kPatch * kLevels.size()) + " " + std::to_string(kPatch) + " 255\n";
  for (uint32_t y = 0; y < kPatch; ++y)
    for (uint8_t level : kLevels) pgm.append(kPatch, static_cast<char>(level));
  std::ofstream("ramp.pgm", std::ios::binary) << pgm;
  for (const char* model : kModels) {
    for (const char* pdl : {"pcl5", "pclxl"}) {
      SCOPED_TRACE(std::string(model) + " " + pdl);
      const tamrix_test::Bitmap sheet = Print(model, pdl, "ramp.pgm");
      const tamrix_test::PrintableArea area = tamrix_test::MarginTableArea(
          model, std::string(pdl) == "pcl5", 600, tamrix_test::kA4Um[0], tamrix_test::kA4Um[1]);
      ExpectDensities(sheet, area.left, area.top, kPatch, kLevels);
    }
  }
}

// A PDF page with a grey image (a photograph's greys) prints with them: each band of the
// image at its density.
TEST_F(GreyJob, PdfImagePrintsWithItsGreys) {
  // An 8 x 1 image of eight greys drawn 4 inches wide and half an inch high, an inch from
  // the left and top edges of an A4 page (PostScript's origin is the bottom left of the
  // page: 842 points high).
  const std::vector<uint8_t> levels = {0, 36, 73, 109, 146, 182, 219, 255};
  std::string hex;
  char byte[3];
  for (uint8_t level : levels) {
    std::snprintf(byte, sizeof byte, "%02x", level);
    hex += byte;
  }
  std::ofstream("image.ps") << "%!PS\ngsave 72 734 translate 288 36 scale 8 1 8 [8 0 0 -1 0 1] {<" << hex
                            << ">} image grestore showpage\n";
  ASSERT_EQ(std::system("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=595 "
                        "-dDEVICEHEIGHTPOINTS=842 -dFIXEDMEDIA -sOutputFile=image.pdf image.ps >/dev/null 2>&1"),
            0);
  for (const char* model : kModels) {
    for (const char* pdl : {"pcl5", "pclxl"}) {
      SCOPED_TRACE(std::string(model) + " " + pdl);
      const tamrix_test::Bitmap sheet = Print(model, pdl, "image.pdf");
      // A document page is the whole sheet: each grey is half an inch (300 dots) a side, from
      // an inch (600 dots) from the sheet's left and top edges, wherever the printable area starts.
      ExpectDensities(sheet, 600, 600, 300, levels);
    }
  }
}

}  // namespace
