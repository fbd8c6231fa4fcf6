// The rendering pipeline's own parts: the word-wide pixel work against a dot-by-dot
// reference, and the pages rendered ahead on several threads (order, bound, failures,
// one thread per document copy).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "jobframe.h"
#include "pageraster.h"
#include "renderahead.h"

namespace {

using unidrv::PageGeometry;
using unidrv::PageRaster;

// The 1-bit form dot by dot: ink where the level is below the threshold of its dot.
std::vector<uint8_t> ReferenceBits(const std::vector<uint8_t>& levels, const std::vector<uint8_t>& thresholds) {
  std::vector<uint8_t> bits((levels.size() + 7) / 8, 0);
  for (size_t x = 0; x < levels.size(); ++x)
    if (levels[x] < thresholds[x]) bits[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
  return bits;
}

TEST(PixelWork, RowsMatchTheDotByDotRuleAtEveryWidth) {
  std::mt19937 random(7);
  // Levels around the midpoint and the ends, where an off-by-one would show.
  const uint8_t edges[] = {0, 1, 126, 127, 128, 129, 254, 255};
  for (uint32_t width : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 31u, 33u, 64u, 100u, 4961u}) {
    SCOPED_TRACE(width);
    std::vector<uint8_t> levels(width), thresholds(width);
    for (uint32_t x = 0; x < width; ++x) {
      levels[x] = x % 3 ? edges[random() % 8] : static_cast<uint8_t>(random());
      thresholds[x] = x % 2 ? edges[random() % 8] : static_cast<uint8_t>(random());
    }
    // Past the row's bytes: stale contents that must be overwritten, never kept.
    std::vector<uint8_t> bits((width + 7) / 8 + 1, 0xA5);
    unidrv::ThresholdRow(levels.data(), width, bits.data());
    const std::vector<uint8_t> midpoint(width, unidrv::kInkBelowLevel);
    EXPECT_EQ(std::vector<uint8_t>(bits.begin(), bits.end() - 1), ReferenceBits(levels, midpoint));
    EXPECT_EQ(bits.back(), 0xA5);  // nothing written past the row
    std::fill(bits.begin(), bits.end(), 0xA5);
    unidrv::HalftoneRow(levels.data(), thresholds.data(), width, bits.data());
    EXPECT_EQ(std::vector<uint8_t>(bits.begin(), bits.end() - 1), ReferenceBits(levels, thresholds));
    EXPECT_EQ(bits.back(), 0xA5);
  }
}

TEST(PixelWork, PageFormsMatchTheDotByDotRuleOverReusedBuffers) {
  std::mt19937 random(11);
  const struct {
    uint32_t width, height, matrixWidth, matrixHeight;
  } cases[] = {{37, 9, 1, 1}, {61, 13, 3, 5}, {130, 20, 16, 16}, {16, 3, 17, 2}};
  PageRaster page;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // A page over the buffers of the one before, its 1-bit form left stale.
    page.Reshape(c.width, c.height);
    std::fill(page.mono.begin(), page.mono.end(), 0xFF);
    for (uint8_t& level : page.grey) level = static_cast<uint8_t>(random());
    std::vector<uint8_t> matrix(size_t{c.matrixWidth} * c.matrixHeight);
    for (uint8_t& t : matrix) t = static_cast<uint8_t>(random());
    for (bool halftone : {false, true}) {
      if (halftone)
        page.HalftoneGreyToMono(matrix.data(), c.matrixWidth, c.matrixHeight);
      else
        page.ThresholdGreyToMono();
      ASSERT_EQ(page.mono.size(), size_t{page.RowBytes()} * c.height);
      for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < page.RowBytes() * 8; ++x) {
          const uint8_t threshold =
              halftone ? matrix[size_t{y % c.matrixHeight} * c.matrixWidth + x % c.matrixWidth] : unidrv::kInkBelowLevel;
          const bool ink = x < c.width && page.GreyRow(y)[x] < threshold;
          ASSERT_EQ((page.MonoRow(y)[x / 8] >> (7 - x % 8)) & 1, ink ? 1 : 0) << x << "," << y << " " << halftone;
        }
    }
  }
  // Cut over the buffers of a larger page: the dots kept, none past the new edge.
  PageRaster cut = tamrix_test::TestPage(200, 30, 0);
  std::fill(cut.mono.begin(), cut.mono.end(), 0xFF);
  page.CropInto(13, 2, &cut);
  ASSERT_EQ(cut.width, 13u);
  ASSERT_EQ(cut.height, 2u);
  ASSERT_EQ(cut.mono.size(), 4u);
  ASSERT_EQ(cut.grey.size(), 26u);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      EXPECT_EQ((cut.MonoRow(y)[x / 8] >> (7 - x % 8)) & 1, x < 13 && page.Ink(x, y) ? 1 : 0) << x << "," << y;
      if (x < 13) {
        EXPECT_EQ(cut.GreyRow(y)[x], page.GreyRow(y)[x]);
      }
    }
  // Cut from a corner inside the page (a whole-sheet page cut to the printable area): every
  // dot of the piece is the page's dot at the corner's offset, none past the page's edges.
  struct Corner {
    uint32_t left, top, width, height;
  };
  const PageRaster sheet = tamrix_test::TestPage(77, 9, 5);
  for (const Corner c : {Corner{0, 0, 77, 9}, Corner{8, 1, 40, 5}, Corner{3, 2, 70, 7}, Corner{13, 0, 64, 9},
                         Corner{70, 4, 20, 20}, Corner{77, 9, 4, 4}}) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
    std::fill(cut.mono.begin(), cut.mono.end(), 0xFF);
    sheet.CropInto(c.left, c.top, c.width, c.height, &cut);
    ASSERT_EQ(cut.width, std::min(c.width, 77 - c.left));
    ASSERT_EQ(cut.height, std::min(c.height, 9 - c.top));
    for (uint32_t y = 0; y < cut.height; ++y)
      for (uint32_t x = 0; x < cut.RowBytes() * 8; ++x) {
        const bool ink = x < cut.width && sheet.Ink(c.left + x, c.top + y);
        ASSERT_EQ((cut.MonoRow(y)[x / 8] >> (7 - x % 8)) & 1, ink ? 1 : 0) << x << "," << y;
        if (x < cut.width) {
          ASSERT_EQ(cut.GreyRow(y)[x], sheet.GreyRow(c.top + y)[c.left + x]);
        }
      }
  }
  // Without the grey form the page keeps none; the 1-bit form is sized all the same.
  page.Reshape(20, 3, /*withGrey=*/false);
  EXPECT_TRUE(page.grey.empty());
  EXPECT_EQ(page.mono.size(), 9u);
  EXPECT_FALSE(page.Colour());
}

TEST(PixelWork, AllBytesAreFindsAnyOddByte) {
  for (size_t size : {0u, 1u, 7u, 8u, 63u, 64u, 65u, 130u}) {
    for (uint8_t value : {0x00, 0xFF}) {
      std::vector<uint8_t> bytes(size + 1, value);
      bytes[size] = static_cast<uint8_t>(~value);  // just past the bytes asked about
      EXPECT_TRUE(unidrv::AllBytesAre(bytes.data(), size, value)) << size;
      for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(value ^ 0x10);
        EXPECT_FALSE(unidrv::AllBytesAre(bytes.data(), size, value)) << size << " at " << i;
        bytes[i] = value;
      }
    }
  }
}

// What the renderers did, shared by every copy of a document.
struct RenderLog {
  std::mutex mutex;
  std::atomic<uint32_t> handed{0};  // pages the test has taken
  uint32_t largestLead = 0;         // how far ahead of the taken pages a page was started
  std::set<std::thread::id> threads;
  bool sharedCopy = false;          // a copy drawn on by two threads at once
  int opened = 0;
};

// Pages whose dots say their index and the geometry's resolution; page `failing` fails.
class CountingDocument final : public unidrv::PageSource {
 public:
  CountingDocument(RenderLog& log, uint32_t pages, uint32_t failing) : log_(log), pages_(pages), failing_(failing) {}
  uint32_t PageCount() const override { return pages_; }
  bool RenderPage(uint32_t index, const PageGeometry& geometry, PageRaster* page, std::string* error) override {
    if (busy_.exchange(true)) log_.sharedCopy = true;
    {
      std::lock_guard<std::mutex> lock(log_.mutex);
      log_.threads.insert(std::this_thread::get_id());
      log_.largestLead = std::max(log_.largestLead, index - std::min(index, log_.handed.load()));
    }
    *page = tamrix_test::TestPage(64, 8, index + geometry.dpi);
    busy_ = false;
    if (index == failing_) {
      *error = "page " + std::to_string(index + 1) + " is damaged";
      return false;
    }
    return true;
  }

 private:
  RenderLog& log_;
  uint32_t pages_, failing_;
  std::atomic<bool> busy_{false};
};

std::unique_ptr<unidrv::PageSource> Pipeline(RenderLog& log, uint32_t pages, unsigned threads, unsigned queue,
                                             uint32_t failing = UINT32_MAX) {
  return tamrixprint::RenderAhead(
      std::make_unique<CountingDocument>(log, pages, failing),
      [&log, pages, failing](std::string*) {
        ++log.opened;
        return std::make_unique<CountingDocument>(log, pages, failing);
      },
      threads, queue);
}

TEST(RenderAhead, HandsEveryPageInOrderAndStaysWithinItsQueue) {
  RenderLog log;
  const uint32_t kPages = 60, kQueue = 3;
  std::unique_ptr<unidrv::PageSource> doc = Pipeline(log, kPages, 4, kQueue);
  ASSERT_EQ(doc->PageCount(), kPages);
  EXPECT_EQ(log.opened, 3);  // one copy for each thread past the first
  PageRaster page;
  std::string error;
  for (uint32_t i = 0; i < kPages; ++i) {
    ASSERT_TRUE(doc->RenderPage(i, {600, 0, 0}, &page, &error)) << error;
    log.handed = i + 1;
    const PageRaster expected = tamrix_test::TestPage(64, 8, i + 600);
    ASSERT_EQ(page.mono, expected.mono) << "page " << i;
  }
  doc.reset();
  EXPECT_LE(log.largestLead, kQueue);  // never more than the queue ahead of the job
  EXPECT_FALSE(log.sharedCopy);
  EXPECT_EQ(log.threads.count(std::this_thread::get_id()), 0u);  // the job's thread renders nothing
}

TEST(RenderAhead, AFailingPageFailsWhereASerialRunFails) {
  RenderLog log;
  std::unique_ptr<unidrv::PageSource> doc = Pipeline(log, 12, 3, 4, /*failing=*/5);
  PageRaster page;
  std::string error;
  for (uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(doc->RenderPage(i, {300, 0, 0}, &page, &error)) << i << error;
  EXPECT_FALSE(doc->RenderPage(5, {300, 0, 0}, &page, &error));
  EXPECT_EQ(error, "page 6 is damaged");
}

TEST(RenderAhead, StartsAgainWhenAskedOutOfOrderOrForAnotherGeometry) {
  RenderLog log;
  std::unique_ptr<unidrv::PageSource> doc = Pipeline(log, 10, 2, 2);
  PageRaster page;
  std::string error;
  ASSERT_TRUE(doc->RenderPage(0, {600, 0, 0}, &page, &error));
  const struct {
    uint32_t index, dpi;
  } asks[] = {{7, 600}, {8, 600}, {2, 600}, {3, 200}, {9, 200}};
  for (const auto& a : asks) {
    ASSERT_TRUE(doc->RenderPage(a.index, {a.dpi, 0, 0}, &page, &error)) << a.index;
    EXPECT_EQ(page.mono, tamrix_test::TestPage(64, 8, a.index + a.dpi).mono) << a.index << " at " << a.dpi;
  }
  EXPECT_FALSE(doc->RenderPage(10, {200, 0, 0}, &page, &error));
}

TEST(RenderAhead, OneThreadOrOnePageKeepsTheDocumentItself) {
  RenderLog log;
  auto single = std::make_unique<CountingDocument>(log, 5, UINT32_MAX);
  unidrv::PageSource* raw = single.get();
  EXPECT_EQ(tamrixprint::RenderAhead(std::move(single), nullptr, 1, 4).get(), raw);
  auto onePage = std::make_unique<CountingDocument>(log, 1, UINT32_MAX);
  raw = onePage.get();
  EXPECT_EQ(tamrixprint::RenderAhead(std::move(onePage), nullptr, 8, 4).get(), raw);
  // No copy to be had: the document alone, on the job's thread.
  auto noCopies = std::make_unique<CountingDocument>(log, 5, UINT32_MAX);
  raw = noCopies.get();
  EXPECT_EQ(tamrixprint::RenderAhead(std::move(noCopies), [](std::string*) { return nullptr; }, 4, 4).get(), raw);
}

}  // namespace
