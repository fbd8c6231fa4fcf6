// Whole jobs of raster pages through RunJob, read back with the stream decoder: PCL 5 pages
// go through the plug-in's band mode and come out as adaptive compression that decodes to
// the page dot for dot (text, wide white margins, incompressible noise, 1200 dpi); colour
// PCL 5 jobs, which the plug-in leaves to Unidrv, come out as Unidrv's own rows in methods
// 0, 2 and 3; PCL XL images come out of the host compressed and decode to the page as well.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "jobframe.h"
#include "tamrixprintrun.h"
#include "pagesources.h"
#include "printjob.h"
#include "rastercompression.h"
#include "rasterstream.h"
#include "support/state_dir.h"
#include "support/streamdecoder.h"

namespace {

using unidrv::PageRaster;

using tamrix_test::PluginPath;

class Pages : public unidrv::PageSource {
 public:
  explicit Pages(std::vector<PageRaster> pages) : pages_(std::move(pages)) {}
  uint32_t PageCount() const override { return static_cast<uint32_t>(pages_.size()); }
  bool RenderPage(uint32_t index, const unidrv::PageGeometry&, PageRaster* page, std::string*) override {
    *page = pages_[index];
    return true;
  }

 private:
  std::vector<PageRaster> pages_;
};

// A4 at `dpi`, in dots.
constexpr uint32_t A4Width(uint32_t dpi) { return static_cast<uint32_t>((210 * dpi * 10 + 127) / 254); }
constexpr uint32_t A4Height(uint32_t dpi) { return static_cast<uint32_t>((297 * dpi * 10 + 127) / 254); }

PageRaster TextPage(uint32_t dpi) { return tamrixprint::DrawSamplePage({dpi, A4Width(dpi), A4Height(dpi)}); }

// White but for a small block of marks in the middle of the page.
PageRaster MarginsPage() {
  PageRaster page = PageRaster::White(A4Width(600), A4Height(600));
  for (uint32_t y = 3000; y < 3200; ++y)
    for (uint32_t x = 2000; x < 2300; ++x)
      if ((x / 3 + y / 5) % 4 == 0) page.GreyRow(y)[x] = 0;
  page.ThresholdGreyToMono();
  return page;
}

// Every dot black or white at random, edge to edge: no method compresses it.
PageRaster NoisePage() {
  PageRaster page = PageRaster::White(A4Width(600), A4Height(600));
  std::mt19937 rng(12);
  for (uint8_t& level : page.grey) level = (rng() & 1) ? 0 : 255;
  page.ThresholdGreyToMono();
  return page;
}

// Sheet dots that differ from the page placed at the printable area of `model`'s margin
// table for A4 at `dpi`.
size_t DiffDots(const tamrix_test::DecodedPage& decoded, const PageRaster& page, const char* model, bool pcl5,
                uint32_t dpi = 600) {
  const tamrix_test::PrintableArea area =
      tamrix_test::MarginTableArea(model, pcl5, dpi, tamrix_test::kA4Um[0], tamrix_test::kA4Um[1]);
  std::string first;
  const size_t differ = tamrix_test::MisplacedDots(decoded, page, area, &first);
  EXPECT_EQ(first, "");
  return differ;
}
// Sheet dots that differ from the page placed at (left, top), uncut.
size_t DiffDotsAt(const tamrix_test::DecodedPage& decoded, const PageRaster& page, uint32_t left, uint32_t top) {
  return tamrix_test::MisplacedDots(decoded, page, {left, top, page.width, page.height});
}

tamrix_test::Bytes RunPages(unidrv::JobPdl pdl, uint32_t dpi, std::vector<PageRaster> pages,
                            const char* model = "GN03", std::vector<unidrv::JobSetting> settings = {}) {
  unidrv::JobRequest request;
  request.model = model;
  request.pdl = pdl;
  request.dpi = dpi;
  request.pluginPath = PluginPath();
  request.settings = std::move(settings);
  request.settings.push_back({94, static_cast<int32_t>(dpi), unidrv::JobSetting::Kind::Resolution});
  Pages source(std::move(pages));
  tamrix_test::MemorySink sink;
  const unidrv::JobResult result = unidrv::RunJob(request, source, sink);
  EXPECT_TRUE(result.ok) << result.error;
  return sink.bytes;
}

size_t RawBytes(const PageRaster& page) { return size_t{page.RowBytes()} * page.height; }

TEST(RasterJob, Pcl5PagesComeBackDotForDotFromAdaptiveCompression) {
  const struct {
    const char* what;
    uint32_t dpi;
    PageRaster page;
    double atMost;  // stream bytes as a fraction of the raw page
    const char* model;
  } cases[] = {
      {"text page", 600, TextPage(600), 0.1, "GN03"},
      {"wide white margins", 600, MarginsPage(), 0.01, "GN03"},
      {"noise", 600, NoisePage(), 1.01, "GN03"},
      {"text page at 1200 dpi", 1200, TextPage(1200), 0.1, "GN03"},
      {"monochrome job on a colour printer", 600, TextPage(600), 0.1, "KP31"},
      // A monochrome job: the colour configuration must not be sent ahead of 1-bit rows.
      {"monochrome job on a colour printer that configures colour raster", 600, TextPage(600), 0.1, "GN08"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Colour products default to colour: the job asks for monochrome (colour mode 115 =
    // 5971), as a user printing black text would.
    const tamrix_test::Bytes stream = RunPages(unidrv::JobPdl::Pcl5, c.dpi, {c.page, c.page}, c.model, {{115, 5971}});
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(stream);
    tamrix_test::ExpectOneJobFrame(decoded, true);
    EXPECT_EQ(decoded.Commands("*t", 'R').at(0)->Int(), static_cast<int32_t>(c.dpi));
    ASSERT_EQ(decoded.pages.size(), 2u);
    for (const tamrix_test::DecodedPage& page : decoded.pages) {
      ASSERT_FALSE(page.images.empty());
      for (const tamrix_test::RasterImage& image : page.images) EXPECT_EQ(image.compression, 5);
      EXPECT_EQ(DiffDots(page, c.page, c.model, true, c.dpi), 0u);
    }
    // No row went uncompressed outside a method-5 block.
    for (const tamrix_test::PclCommand* method : decoded.Commands("*b", 'M'))
      EXPECT_TRUE(method->Int() == 5 || method->Int() == 0) << method->Text();
    EXPECT_LE(static_cast<double>(stream.size()), c.atMost * 2 * static_cast<double>(RawBytes(c.page)) + 4096);
  }
}

// A colour job on a colour model (colour mode 115 = 5970): a 24-bit surface, so graphics
// stay out of raster mode, the plug-in declines band mode and Unidrv sends the rows itself,
// 24 bits a pixel.
tamrix_test::Bytes RunColourPages(std::vector<PageRaster> pages, const char* model = "KP31") {
  return RunPages(unidrv::JobPdl::Pcl5, 600, std::move(pages), model, {{115, 5970}});
}

// The methods of a PCL 5 stream's rows, as the printer reads them, and the method commands
// that set the method the raster's previous row already had.
struct RowMethods {
  std::map<int, size_t> rows;  // rows transferred per method
  size_t needlessSets = 0;
};
RowMethods MethodsOfRows(const tamrix_test::DecodedStream& decoded) {
  RowMethods found;
  int method = 0, previous = -1;
  bool set = false;
  for (const tamrix_test::StreamItem& item : decoded.items) {
    if (item.kind != tamrix_test::ItemKind::PclEscape) continue;
    const tamrix_test::PclCommand& c = item.pcl;
    const std::string key = c.Key();
    if (key.empty() && c.terminator == 'E') method = 0, previous = -1;
    if (key == "*r" && c.terminator == 'A') previous = -1;
    if (key == "*r" && c.terminator == 'C') method = 0;
    if (key == "*b" && c.terminator == 'M') method = c.Int(), set = true;
    if (key == "*b" && c.terminator == 'W') {
      found.needlessSets += set && method == previous;
      ++found.rows[method];
      previous = method;
      set = false;
    }
  }
  return found;
}

TEST(RasterJob, ColourPcl5PagesGoAsUnidrvsRowsInTheShortestMethod) {
  const struct {
    const char* what;
    PageRaster page;
    double atMost;  // stream bytes as a fraction of the raw 24-bit pages
    bool packed;    // methods 2 and 3 both used
    const char* model = "KP31";
  } cases[] = {
      {"text page", TextPage(600), 0.005, true},
      {"wide white margins", MarginsPage(), 0.001, false},
      // Each 1-bit dot is three equal bytes, which PackBits halves at least.
      {"noise", NoisePage(), 0.34, false},
      // Its page settings configure 24-bit colour raster too: the rows must match it.
      {"text page, model with its own colour configuration", TextPage(600), 0.005, true, "GN08"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tamrix_test::Bytes stream = RunColourPages({c.page, c.page}, c.model);
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(stream);
    tamrix_test::ExpectOneJobFrame(decoded, true);
    ASSERT_EQ(decoded.pages.size(), 2u);
    for (const tamrix_test::DecodedPage& page : decoded.pages) EXPECT_EQ(DiffDots(page, c.page, c.model, true), 0u);
    const RowMethods methods = MethodsOfRows(decoded);
    for (const auto& [method, rows] : methods.rows) EXPECT_TRUE(method == 0 || method == 2 || method == 3) << method;
    EXPECT_EQ(methods.needlessSets, 0u);
    if (c.packed) {
      EXPECT_GT(methods.rows.count(2) ? methods.rows.at(2) : 0, 0u);
      EXPECT_GT(methods.rows.count(3) ? methods.rows.at(3) : 0, 0u);
    }
    EXPECT_LE(static_cast<double>(stream.size()), c.atMost * 2 * 24 * static_cast<double>(RawBytes(c.page)) + 4096);
  }
}

// Pages made of row patterns that each stress one rule of Unidrv's own rows; each decodes
// to the page dot for dot, in the methods the patterns call for.
TEST(RasterJob, UnidrvRowCasesDecodeToThePage) {
  constexpr uint32_t kWidth = 800, kHeight = 96;
  using Row = std::vector<uint8_t>;  // grey levels, kWidth of them
  const Row white(kWidth, 255);
  Row text = white, sparse = white, shorter = white, noise = white;
  for (uint32_t x = 16; x < kWidth - 8; ++x) text[x] = (x / 5) % 3 == 0 ? 0 : 255;
  for (uint32_t x : {9u, 300u, 301u, 700u, 799u}) sparse[x] = 0;
  for (uint32_t x = 16; x < 200; ++x) shorter[x] = text[x];
  std::mt19937 rng(3);
  for (uint8_t& level : noise) level = (rng() & 1) ? 0 : 255;
  const auto page = [&](const std::vector<std::pair<uint32_t, const Row*>>& runs) {
    PageRaster p = PageRaster::White(kWidth, kHeight);
    uint32_t y = 0;
    for (const auto& [count, row] : runs)
      for (uint32_t i = 0; i < count && y < kHeight; ++i, ++y) std::copy(row->begin(), row->end(), p.GreyRow(y));
    p.ThresholdGreyToMono();
    return p;
  };
  const struct {
    const char* what;
    PageRaster page;
    std::vector<int> methods;  // the methods the rows must use (others may be used too)
  } cases[] = {
      {"blank page", page({}), {}},
      {"repeated rows", page({{96, &text}}), {3}},
      // The seed is white again after the move: the rows below the gap are not repeats.
      {"rows after a Y move", page({{10, &text}, {20, &white}, {10, &text}, {1, &white}, {5, &sparse}}), {3}},
      {"one white row at the top", page({{1, &white}, {40, &text}}), {3}},
      {"a row shorter than the seed", page({{3, &text}, {3, &shorter}, {3, &text}, {3, &white}, {3, &shorter}}), {3}},
      {"rows alternating", page({{1, &text}, {1, &sparse}, {1, &text}, {1, &sparse}, {1, &noise}, {1, &sparse}}), {}},
      {"noise", page({{1, &noise}, {1, &text}, {1, &noise}}), {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tamrix_test::DecodedStream decoded =
        tamrix_test::Decode(RunColourPages({c.page, c.page}));
    EXPECT_TRUE(decoded.ok()) << decoded.Dump();
    ASSERT_EQ(decoded.pages.size(), 2u);
    for (const tamrix_test::DecodedPage& page : decoded.pages) EXPECT_EQ(DiffDots(page, c.page, "KP31", true), 0u);
    const RowMethods methods = MethodsOfRows(decoded);
    EXPECT_EQ(methods.needlessSets, 0u);
    for (int method : c.methods) EXPECT_GT(methods.rows.count(method), 0u) << method;
    // Unidrv's stream on its own (raster Y offsets over white rows) gives the same page.
    std::vector<uint8_t> own;
    const auto stream = unidrv::RasterStream::Make(unidrv::JobPdl::Pcl5, 600, 6436, 210, 297);
    stream->SetPageOrigin(150, 100);
    stream->BeginJob(own);
    stream->Page(c.page, own);
    stream->EndJob(own);
    const tamrix_test::DecodedStream ownDecoded = tamrix_test::Decode(own);
    EXPECT_TRUE(ownDecoded.ok()) << ownDecoded.Dump();
    ASSERT_EQ(ownDecoded.pages.size(), 1u);
    EXPECT_EQ(DiffDotsAt(ownDecoded.pages[0], c.page, 150, 100), 0u);
    EXPECT_EQ(MethodsOfRows(ownDecoded).needlessSets, 0u);
  }
}

TEST(RasterJob, PclXlImagesAreCompressedAndDecodeToThePage) {
  const struct {
    const char* what;
    PageRaster page;
    bool compressed;  // every block shorter than its raw rows
  } cases[] = {
      {"text page", TextPage(600), true},
      {"wide white margins", MarginsPage(), true},
      {"noise", NoisePage(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tamrix_test::Bytes stream = RunPages(unidrv::JobPdl::PclXl, 600, {c.page});
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(stream);
    tamrix_test::ExpectOneJobFrame(decoded, false);
    EXPECT_EQ(decoded.Operators("BeginImage").size(), 1u);
    EXPECT_EQ(decoded.Operators("EndImage").size(), 1u);
    ASSERT_EQ(decoded.pages.size(), 1u);
    ASSERT_EQ(decoded.pages[0].images.size(), 1u);
    const tamrix_test::RasterImage& image = decoded.pages[0].images[0];
    // Cut to GN03's printable area (PCL XL, A4).
    EXPECT_EQ(image.width, 4761u);
    EXPECT_EQ(image.rows.size(), 6816u);
    EXPECT_EQ(DiffDots(decoded.pages[0], c.page, "GN03", false), 0u);
    for (const tamrix_test::XlOperator* read : decoded.Operators("ReadImage")) {
      const double mode = read->Find("CompressMode")->value.Num();
      if (c.compressed) {
        EXPECT_NE(mode, 0);
      }
      const size_t rows = static_cast<size_t>(read->Find("BlockHeight")->value.Num());
      EXPECT_LE(read->data.size(), rows * ((c.page.RowBytes() + 3) / 4 * 4)) << "mode " << mode;
    }
  }
}

// An image of several ReadImage blocks whose rows repeat across the block boundaries: a
// reader zeroes the delta-row seed at BeginImage only, so a block's first row that repeats
// the row above it is sent as an empty delta and must still print.
TEST(RasterJob, PclXlDeltaRowSeedCarriesAcrossBlocks) {
  PageRaster page = PageRaster::White(640, 700);
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x)
      if ((x / 7 + (y / 300) * 3) % 5 == 0) page.GreyRow(y)[x] = 0;  // changes at rows 300 and 600 only
  page.ThresholdGreyToMono();
  std::vector<uint8_t> out;
  const auto stream = unidrv::RasterStream::Make(unidrv::JobPdl::PclXl, 600, 6436, 210, 297);
  stream->SetPageOrigin(100, 100);
  stream->BeginJob(out);
  stream->Page(page, out);
  stream->EndJob(out);
  const tamrix_test::DecodedStream decoded = tamrix_test::Decode(out);
  ASSERT_TRUE(decoded.ok()) << decoded.Dump();
  const std::vector<const tamrix_test::XlOperator*> reads = decoded.Operators("ReadImage");
  ASSERT_GE(reads.size(), 3u);
  for (size_t i = 1; i < reads.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(reads[i]->Find("CompressMode")->value.Num(), 3);
    // The block's first row repeats the last row of the block before: no change to send.
    ASSERT_GE(reads[i]->data.size(), 2u);
    EXPECT_EQ(reads[i]->data[0] | reads[i]->data[1] << 8, 0);
  }
  ASSERT_EQ(decoded.pages.size(), 1u);
  EXPECT_EQ(DiffDotsAt(decoded.pages[0], page, 100, 100), 0u);
}

// The colour (0xRRGGBB) that the decoded sheet has at (x, y): from the image that covers
// it, white where none does.
uint32_t SheetColour(const tamrix_test::DecodedPage& page, int32_t x, int32_t y) {
  for (const tamrix_test::RasterImage& image : page.images) {
    if (y < image.y || y - image.y >= static_cast<int32_t>(image.rows.size()) || x < image.x) continue;
    if (image.width && x - image.x >= static_cast<int32_t>(image.width)) continue;
    EXPECT_EQ(image.bitsPerPixel, 24u);
    return image.Value(static_cast<uint32_t>(x - image.x), static_cast<uint32_t>(y - image.y));
  }
  return 0xFFFFFF;
}

// A colour job on a colour model sends the page's colours (PCL 5: 24-bit rows; PCL XL: an
// RGB image), at the printable area's origin; light colours (yellow) are not taken for white.
TEST(RasterJob, ColourPagesDecodeToTheirColours) {
  constexpr uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x000000, 0x808080};
  constexpr uint32_t kBlock = 40;
  PageRaster page = PageRaster::White(kBlock * 6, kBlock * 3);
  page.rgb.assign(size_t{page.width} * 3 * page.height, 0xFF);
  for (uint32_t y = kBlock; y < 2 * kBlock; ++y)
    for (uint32_t x = 0; x < page.width; ++x) {
      const uint32_t c = kColours[x / kBlock];
      uint8_t* dot = page.rgb.data() + (size_t{y} * page.width + x) * 3;
      dot[0] = static_cast<uint8_t>(c >> 16), dot[1] = static_cast<uint8_t>(c >> 8), dot[2] = static_cast<uint8_t>(c);
      page.GreyRow(y)[x] = static_cast<uint8_t>((299 * dot[0] + 587 * dot[1] + 114 * dot[2] + 500) / 1000);
    }
  page.ThresholdGreyToMono();
  for (unidrv::JobPdl pdl : {unidrv::JobPdl::Pcl5, unidrv::JobPdl::PclXl}) {
    SCOPED_TRACE(unidrv::PdlName(pdl));
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(RunPages(pdl, 600, {page}, "KP31", {{115, 5970}}));
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    ASSERT_EQ(decoded.pages.size(), 1u);
    const tamrix_test::PrintableArea area = tamrix_test::MarginTableArea(
        "KP31", pdl == unidrv::JobPdl::Pcl5, 600, tamrix_test::kA4Um[0], tamrix_test::kA4Um[1]);
    for (uint32_t i = 0; i < 6; ++i) {
      const int32_t x = static_cast<int32_t>(area.left + i * kBlock), y = static_cast<int32_t>(area.top);
      for (const int32_t dx : {0, static_cast<int32_t>(kBlock) - 1}) {
        EXPECT_EQ(SheetColour(decoded.pages[0], x + dx, y + kBlock), kColours[i]) << i;
        EXPECT_EQ(SheetColour(decoded.pages[0], x + dx, y + 2 * kBlock - 1), kColours[i]) << i;
        EXPECT_EQ(SheetColour(decoded.pages[0], x + dx, y + kBlock - 1), 0xFFFFFFu) << i;
        EXPECT_EQ(SheetColour(decoded.pages[0], x + dx, y + 2 * kBlock), 0xFFFFFFu) << i;
      }
    }
  }
}

// The host's own encoders read back through the decoder's row decoders: runs at the
// PackBits piece limits, and delta rows whose offsets need extension bytes.
TEST(RasterJob, HostCompressionReadsBackThroughTheDecoder) {
  std::mt19937 rng(5);
  std::vector<tamrix_test::Bytes> rows;
  for (size_t run : {1u, 2u, 3u, 127u, 128u, 129u, 130u, 131u, 256u, 257u}) {
    tamrix_test::Bytes row(run, 0xAB);
    row.push_back(0x01);
    row.insert(row.end(), run, 0x00);
    rows.push_back(row);
  }
  for (int i = 0; i < 20; ++i) {
    tamrix_test::Bytes row(1 + rng() % 700);
    for (uint8_t& b : row) b = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : 0);
    rows.push_back(row);
  }
  for (const tamrix_test::Bytes& row : rows) {
    std::vector<uint8_t> packed;
    unidrv::PackBits(row.data(), row.size(), packed);
    tamrix_test::Bytes unpacked;
    std::string error;
    ASSERT_TRUE(tamrix_test::UnpackBits(packed.data(), packed.size(), unpacked, row.size(), &error)) << error;
    EXPECT_EQ(unpacked, row);
  }
  // Delta rows: differences far apart (offsets of 31, 286 and 600 need extension bytes).
  tamrix_test::Bytes seed(900, 0), row(900, 0);
  for (size_t at : {0u, 31u, 62u, 349u, 350u, 358u, 959u % 900u, 899u}) row[at] = static_cast<uint8_t>(at | 1);
  for (const auto& [from, to] : {std::pair{seed, row}, std::pair{row, seed}, std::pair{rows[3], rows[3]}}) {
    std::vector<uint8_t> delta;
    unidrv::DeltaRow(to.data(), from.data(), to.size(), delta);
    tamrix_test::Bytes decoded = from;
    std::string error;
    ASSERT_TRUE(tamrix_test::DecodeRasterRow(3, delta.data(), delta.size(), decoded, to.size(), &error)) << error;
    EXPECT_EQ(decoded, to);
  }
}

}  // namespace
