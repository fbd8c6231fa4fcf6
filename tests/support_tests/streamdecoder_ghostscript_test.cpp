// Streams from an independent writer: Ghostscript's ljet4 (PCL 5) and pxlmono (PCL XL) devices
// print generated pages, and the decoder must rebuild exactly the pages they were given. The
// pages are PostScript images at one image pixel per 600 dpi device dot, so no scaling blurs
// the comparison. Ghostscript's PCL 5 rows come in delta row and PackBits, its PCL XL images
// through a gray palette whose order depends on the PostScript operator (image: index 0
// black; imagemask: index 0 white).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/state_dir.h"
#include "support/streamdecoder.h"

namespace tamrix_test {
namespace {

constexpr uint32_t kWidth = 1212;  // not a multiple of 8: rows end in a partial byte
constexpr uint32_t kHeight = 1000;
// ljet4 leaves 1/6 inch (100 dots) unprinted on every side; the pages keep ink inside this.
constexpr uint32_t kBorder = 128;

struct Page {
  const char* name;
  Bitmap ink;
  bool asMask;  // imagemask (paints the 1 bits) rather than image (0 bits are black)
};

void FillRect(Bitmap& b, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  for (uint32_t yy = y; yy < y + h; ++yy) {
    for (uint32_t xx = x; xx < x + w; ++xx) b.Set(xx, yy);
  }
}

// Lines of "words": glyphs of stems, bars and dots, the shapes that text leaves at 600 dpi.
Bitmap TextPage() {
  Bitmap b(kWidth, kHeight);
  std::mt19937 rng(19);
  auto pick = [&](uint32_t lo, uint32_t hi) { return lo + rng() % (hi - lo + 1); };
  for (uint32_t base = kBorder + 40; base + 12 < kHeight - kBorder; base += 44) {
    uint32_t x = kBorder + pick(0, 30);
    while (true) {
      uint32_t glyphs = pick(1, 8);
      if (x + glyphs * 24 >= kWidth - kBorder) break;
      for (uint32_t g = 0; g < glyphs && x + 26 < kWidth - kBorder; ++g) {  // a glyph and its gap fit
        uint32_t w = pick(12, 20), top = base - (rng() % 3 == 0 ? 30 : 20);
        FillRect(b, x, top, 3, base - top);                            // stem
        if (rng() % 2) FillRect(b, x, top + pick(0, 8), w, 2);         // bar
        if (rng() % 3 == 0) FillRect(b, x + w - 3, base - 20, 3, 20);  // second stem
        if (rng() % 5 == 0) FillRect(b, x + 1, base + 4, 2, 8);        // descender
        if (rng() % 7 == 0) b.Set(x + w / 2, top - 6);                 // a dot
        x += w + pick(3, 6);
      }
      x += pick(14, 24);
    }
  }
  return b;
}

// One small block in the middle: long runs of blank rows and blank row starts around it.
Bitmap MarginsPage() {
  Bitmap b(kWidth, kHeight);
  std::mt19937 rng(5);
  for (uint32_t y = 420; y < 520; ++y) {
    for (uint32_t x = 500; x < 700; ++x) {
      if (rng() % 3 == 0) b.Set(x, y);
    }
  }
  FillRect(b, 480, 400, 240, 1);  // a one-dot frame
  FillRect(b, 480, 540, 240, 1);
  FillRect(b, 480, 400, 1, 141);
  FillRect(b, 719, 400, 1, 141);
  return b;
}

// Random dots over the whole printable area, its corners included.
Bitmap NoisePage() {
  Bitmap b(kWidth, kHeight);
  std::mt19937 rng(77);
  for (uint32_t y = kBorder; y < kHeight - kBorder; ++y) {
    for (uint32_t x = kBorder; x < kWidth - kBorder; ++x) {
      if (rng() & 1) b.Set(x, y);
    }
  }
  return b;
}

// The pages as PostScript: each a kWidth x kHeight dot page with one image at one pixel per dot.
std::string PostScript(const std::vector<Page>& pages) {
  std::ostringstream ps;
  ps << "%!PS\n";
  const char* hex = "0123456789abcdef";
  for (const Page& p : pages) {
    ps << "<< /PageSize [" << kWidth * 72.0 / 600 << " " << kHeight * 72.0 / 600 << "] >> setpagedevice\n"
       << "72 600 div dup scale " << kWidth << " " << kHeight << " scale\n"
       << kWidth << " " << kHeight << (p.asMask ? " true" : " 1") << " [" << kWidth << " 0 0 -" << kHeight << " 0 "
       << kHeight << "] currentfile /ASCIIHexDecode filter " << (p.asMask ? "imagemask" : "image") << "\n";
    for (size_t i = 0; i < p.ink.bits.size(); ++i) {
      uint8_t v = p.asMask ? p.ink.bits[i] : static_cast<uint8_t>(~p.ink.bits[i]);
      ps << hex[v >> 4] << hex[v & 15] << ((i + 1) % 64 ? "" : "\n");
    }
    ps << ">\nshowpage\n";
  }
  return ps.str();
}

bool GhostscriptOnPath() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/gs").c_str(), X_OK) == 0) return true;
  }
  return false;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Runs gs with `device` (and the device's `options`) on `input`; the output's bytes, empty
// when gs failed.
Bytes RunGhostscript(const std::string& dir, const std::string& device, const std::string& input,
                     const std::string& options = "") {
  std::string out = dir + "/out." + device, log = dir + "/gs." + device + ".log";
  std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -r600 -sDEVICE=" + device + " " + options + " -sOutputFile='" +
                    out + "' '" + input + "' >'" + log + "' 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    Bytes text = ReadFile(log);
    ADD_FAILURE() << "gs -sDEVICE=" << device << " failed:\n" << std::string(text.begin(), text.end());
    return {};
  }
  return ReadFile(out);
}

// Pixels where `got` and `want` differ, with the first few named.
std::string Differences(const Bitmap& got, const Bitmap& want) {
  size_t count = 0;
  std::string first;
  for (uint32_t y = 0; y < want.height; ++y) {
    for (uint32_t x = 0; x < want.width; ++x) {
      if (got.Get(x, y) == want.Get(x, y)) continue;
      if (++count <= 5) first += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  }
  return count ? std::to_string(count) + " pixels differ, first at" + first : "";
}

class GhostscriptStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GhostscriptOnPath()) GTEST_SKIP() << "Ghostscript (gs) is not on PATH; scripts/install-deps installs it";
    pages_ = {{"text", TextPage(), false}, {"blank margins", MarginsPage(), true}, {"noise", NoisePage(), false}};
    dir_ = MakeTempDir();
    input_ = dir_ + "/pages.ps";
    std::ofstream(input_) << PostScript(pages_);
  }

  // Decodes `stream` and compares every rebuilt page with the page given to Ghostscript,
  // turned onto the sheet where `landscapeMonarch` says so.
  void ExpectPagesRebuilt(const Bytes& stream, bool landscapeMonarch = false) {
    ASSERT_FALSE(stream.empty());
    DecodedStream d = Decode(stream);
    for (const auto& e : d.errors) ADD_FAILURE() << "decode error at " << e.offset << ": " << e.message;
    ASSERT_EQ(d.pages.size(), pages_.size());
    if (landscapeMonarch) {
      ASSERT_TRUE(d.HasCommand("&l", 'O') && d.Commands("&l", 'O').back()->Int() == 1) << d.Dump();
      ASSERT_TRUE(d.HasCommand("&l", 'A') && d.Commands("&l", 'A').back()->Int() == 80) << d.Dump();
    }
    for (size_t i = 0; i < pages_.size(); ++i) {
      const Bitmap want = landscapeMonarch ? OnMonarchLandscape(pages_[i].ink) : pages_[i].ink;
      EXPECT_EQ(Differences(d.pages[i].Compose(want.width, want.height), want), "") << pages_[i].name << " page";
    }
  }

  // ljet4 prints these pages, wider than tall, landscape on Monarch paper (7.5 inch, 4500
  // dots long): a page lands turned a quarter counter-clockwise, its X running up the sheet
  // from the landscape logical page's left edge (0.2 inch, 120 dots, above the bottom edge),
  // its Y to the right from the sheet's left edge (ljet4 sets the top margin to 0).
  static Bitmap OnMonarchLandscape(const Bitmap& page) {
    constexpr uint32_t kLength = 4500, kLogicalLeft = 120;
    Bitmap sheet(page.height, kLength);
    for (uint32_t y = 0; y < page.height; ++y)
      for (uint32_t x = 0; x < page.width; ++x)
        if (page.Get(x, y)) sheet.Set(y, kLength - 1 - kLogicalLeft - x);
    return sheet;
  }

  std::vector<Page> pages_;
  std::string dir_, input_;
};

// Guards the fixture: Ghostscript's own rendering of the PostScript is the page, dot for dot.
TEST_F(GhostscriptStreams, PostScriptRendersOnePixelPerDot) {
  Bytes pbm = RunGhostscript(dir_, "pbmraw", input_);
  std::string text(pbm.begin(), pbm.end());
  const std::string size = std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n";
  const size_t bytes = size_t{(kWidth + 7) / 8} * kHeight;
  size_t at = 0;
  for (const Page& page : pages_) {
    // "P4", comment lines, "width height", then the rows.
    ASSERT_EQ(text.compare(at, 3, "P4\n"), 0) << page.name;
    at += 3;
    while (at < text.size() && text[at] == '#') at = std::min(text.find('\n', at), text.size() - 1) + 1;
    ASSERT_EQ(text.compare(at, size.size(), size), 0) << page.name;
    at += size.size();
    ASSERT_LE(at + bytes, pbm.size()) << page.name;
    Bitmap rendered(kWidth, kHeight);
    rendered.bits.assign(pbm.begin() + at, pbm.begin() + at + bytes);
    at += bytes;
    EXPECT_EQ(Differences(rendered, page.ink), "") << page.name << " page";
  }
  EXPECT_EQ(at, pbm.size());
}

TEST_F(GhostscriptStreams, Ljet4PagesDecodeDotForDot) {
  ExpectPagesRebuilt(RunGhostscript(dir_, "ljet4", input_), true);
}

TEST_F(GhostscriptStreams, PxlmonoPagesDecodeDotForDot) { ExpectPagesRebuilt(RunGhostscript(dir_, "pxlmono", input_)); }

// PCL XL images in delta row compression, as the host writes them too: an image mask of
// 64 x 64 dots whose rows alternate between two patterns comes back row for row.
TEST_F(GhostscriptStreams, PxlmonoDeltaRowImageDecodesRowForRow) {
  const std::string input = dir_ + "/mask.ps";
  std::ofstream(input) << "%!PS\n100 100 translate 200 200 scale\n"
                          "64 64 true [64 0 0 -64 0 64] {<F0F0F0F0F0F0F0F0AAAA5555AAAA5555>} imagemask\nshowpage\n";
  const DecodedStream d = Decode(RunGhostscript(dir_, "pxlmono", input, "-dCompressMode=3"));
  ASSERT_TRUE(d.ok()) << d.Dump();
  ASSERT_EQ(d.Operators("ReadImage").size(), 1u) << d.Dump();
  EXPECT_EQ(d.Operators("ReadImage")[0]->Find("CompressMode")->value.Num(), 3);
  ASSERT_EQ(d.pages.size(), 1u);
  ASSERT_EQ(d.pages[0].images.size(), 1u);
  const RasterImage& image = d.pages[0].images[0];
  ASSERT_EQ(image.rows.size(), 64u);
  const uint8_t patterns[2][8] = {{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0},
                                  {0xAA, 0xAA, 0x55, 0x55, 0xAA, 0xAA, 0x55, 0x55}};
  for (uint32_t row = 0; row < 64; ++row)
    for (uint32_t x = 0; x < 64; ++x)
      ASSERT_EQ(image.Ink(x, row), ((patterns[row % 2][x / 8] >> (7 - x % 8)) & 1) != 0) << x << "," << row;
}

// A tall image in delta row compression: Ghostscript writes it in strips, each an image of
// one ReadImage block (it never puts several blocks in one image; the decoder's reading of
// several blocks, with the seed row carried across them, is checked on hand-built streams),
// and the strips come back dot for dot where the image lies.
TEST_F(GhostscriptStreams, PxlmonoTallImageStripsDecodeDotForDot) {
  constexpr uint32_t kTall = 4000;  // more rows than one strip of Ghostscript's holds at this width
  Bitmap ink(kWidth, kTall);
  std::mt19937 rng(5);
  for (uint8_t& b : ink.bits) b = static_cast<uint8_t>(rng());
  for (uint32_t y = 0; y < kTall; ++y)  // the partial byte's spare bits stay clear
    for (uint32_t x = kWidth; x < ink.stride * 8; ++x) ink.Set(x, y, false);
  std::ostringstream ps;
  ps << "%!PS\n<< /PageSize [" << kWidth * 72.0 / 600 << " " << kTall * 72.0 / 600 << "] >> setpagedevice\n"
     << "72 600 div dup scale " << kWidth << " " << kTall << " scale\n"
     << kWidth << " " << kTall << " true [" << kWidth << " 0 0 -" << kTall << " 0 " << kTall
     << "] currentfile /ASCIIHexDecode filter imagemask\n";
  static const char hex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < ink.bits.size(); ++i)
    ps << hex[ink.bits[i] >> 4] << hex[ink.bits[i] & 15] << ((i + 1) % 64 ? "" : "\n");
  ps << ">\nshowpage\n";
  const std::string input = dir_ + "/tall.ps";
  std::ofstream(input) << ps.str();
  const DecodedStream d = Decode(RunGhostscript(dir_, "pxlmono", input, "-dCompressMode=3"));
  ASSERT_TRUE(d.ok()) << d.Dump();
  EXPECT_GT(d.Operators("BeginImage").size(), 1u);
  EXPECT_EQ(d.Operators("ReadImage").size(), d.Operators("BeginImage").size());
  ASSERT_EQ(d.pages.size(), 1u);
  EXPECT_EQ(Differences(d.pages[0].Compose(kWidth, kTall), ink), "");
}

}  // namespace
}  // namespace tamrix_test
