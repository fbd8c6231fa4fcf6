// Whole jobs of raster pages through RunJob, read back with the stream decoder: PCL 5 pages
// go through the plug-in's band mode and come out as adaptive compression that decodes to
// the page dot for dot (text, wide white margins, incompressible noise, 1200 dpi); colour
// PCL 5 jobs, which the plug-in leaves to Unidrv, come out as Unidrv's own rows in methods
// 0, 2 and 3; PCL XL images come out of the host compressed and decode to the page as well.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "jobframe.h"
#include "pagesources.h"
#include "printjob.h"
#include "rastercompression.h"
#include "rasterstream.h"
#include "support/state_dir.h"
#include "support/streamdecoder.h"

namespace {

using unidrv::PageRaster;

std::string PluginPath() { return tamrix_test::BuildDir() + "/lib/libtamrix.so"; }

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

size_t DiffDots(const tamrix_test::DecodedPage& decoded, const PageRaster& page) {
  const tamrix_test::Bitmap bits = decoded.Compose(page.width, page.height);
  size_t differ = 0;
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x) differ += bits.Get(x, y) != page.Ink(x, y);
  return differ;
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
      // No colour mode asked: the colour configuration must not be sent ahead of 1-bit rows.
      {"default job on a colour printer that configures colour raster", 600, TextPage(600), 0.1, "GN08"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tamrix_test::Bytes stream = RunPages(unidrv::JobPdl::Pcl5, c.dpi, {c.page, c.page}, c.model);
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(stream);
    tamrix_test::ExpectOneJobFrame(decoded, true);
    EXPECT_EQ(decoded.Commands("*t", 'R').at(0)->Int(), static_cast<int32_t>(c.dpi));
    ASSERT_EQ(decoded.pages.size(), 2u);
    for (const tamrix_test::DecodedPage& page : decoded.pages) {
      ASSERT_FALSE(page.images.empty());
      for (const tamrix_test::RasterImage& image : page.images) EXPECT_EQ(image.compression, 5);
      EXPECT_EQ(DiffDots(page, c.page), 0u);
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
    for (const tamrix_test::DecodedPage& page : decoded.pages) EXPECT_EQ(DiffDots(page, c.page), 0u);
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
    for (const tamrix_test::DecodedPage& page : decoded.pages) EXPECT_EQ(DiffDots(page, c.page), 0u);
    const RowMethods methods = MethodsOfRows(decoded);
    EXPECT_EQ(methods.needlessSets, 0u);
    for (int method : c.methods) EXPECT_GT(methods.rows.count(method), 0u) << method;
    // Unidrv's stream on its own (raster Y offsets over white rows) gives the same page.
    std::vector<uint8_t> own;
    const auto stream = unidrv::RasterStream::Make(unidrv::JobPdl::Pcl5, 600, 6436, 210, 297);
    stream->BeginJob(own);
    stream->Page(c.page, own);
    stream->EndJob(own);
    const tamrix_test::DecodedStream ownDecoded = tamrix_test::Decode(own);
    EXPECT_TRUE(ownDecoded.ok()) << ownDecoded.Dump();
    ASSERT_EQ(ownDecoded.pages.size(), 1u);
    EXPECT_EQ(DiffDots(ownDecoded.pages[0], c.page), 0u);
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
    EXPECT_EQ(image.width, c.page.width);
    EXPECT_EQ(image.rows.size(), c.page.height);
    EXPECT_EQ(DiffDots(decoded.pages[0], c.page), 0u);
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
