// The host's pixel work on a 600 dpi letter page of grey (a text-like page: white with dark
// strokes and grey edges), each beside the same work dot by dot and a plain copy of the
// grey page, in the same run: thresholding at the midpoint, halftoning with a 16 x 16
// matrix, white-row tests over the 1-bit page, and placing 1-bit rows into band lines at
// an odd column.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "pageraster.h"

namespace {

// Letter paper at 600 dpi: 8.5 * 600 = 5100 and 11 * 600 = 6600. The width is no multiple of 8, so
// the dots of a 1-bit row end in the middle of a byte (5100 / 8 = 637.5).
constexpr uint32_t kWidth = 5100, kHeight = 6600;

// Built on the first call and then shared by the benchmarks of this program. Each one fetches it
// before its timed loop, so building the page is not measured.
const unidrv::PageRaster& Page() {
  static const unidrv::PageRaster page = [] {
    unidrv::PageRaster p = unidrv::PageRaster::White(kWidth, kHeight);
    // The fixed seed puts the strokes at the same columns in each run of the program, so results
    // stay comparable.
    std::mt19937 random(3);
    // Lines of "glyphs": short dark runs with grey edges, every 100 rows.
    for (uint32_t top = 200; top + 60 < kHeight; top += 100)
      for (uint32_t y = top; y < top + 60; ++y)
        for (uint32_t x = 300; x + 8 < kWidth - 300; x += 37 + random() % 11) {
          // A stroke covers x to x + 6, and the loop's bound keeps that inside the row. Steps of
          // 37 to 47 dots keep strokes apart. At a midpoint threshold 90 turns to ink and 160
          // stays white, so seven touched dots give six of ink.
          uint8_t* row = p.GreyRow(y);
          row[x] = 160;
          std::memset(row + x + 1, 0, 5);
          row[x + 6] = 90;
        }
    // Must follow the drawing: the white-row and placement benchmarks read the 1-bit plane made
    // here.
    p.ThresholdGreyToMono();
    return p;
  }();
  return page;
}

void BM_ThresholdDotByDot(benchmark::State& state) {
  const unidrv::PageRaster& page = Page();
  std::vector<uint8_t> mono(page.mono.size());
  for (auto _ : state) {
    // Ink bits are only ORed in below, so the last pass has to be cleared first; the clear is part
    // of the measured time.
    std::fill(mono.begin(), mono.end(), 0);
    for (uint32_t y = 0; y < kHeight; ++y) {
      const uint8_t* in = page.GreyRow(y);
      uint8_t* out = mono.data() + size_t{y} * page.RowBytes();
      // The leftmost dot is a byte's top bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
      for (uint32_t x = 0; x < kWidth; ++x)
        if (in[x] < unidrv::kInkBelowLevel) out[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
    benchmark::DoNotOptimize(mono.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.grey.size()));
}

void BM_ThresholdRows(benchmark::State& state) {
  const unidrv::PageRaster& page = Page();
  std::vector<uint8_t> mono(page.mono.size());
  for (auto _ : state) {
    for (uint32_t y = 0; y < kHeight; ++y)
      unidrv::ThresholdRow(page.GreyRow(y), kWidth, mono.data() + size_t{y} * page.RowBytes());
    benchmark::DoNotOptimize(mono.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.grey.size()));
}

std::vector<uint8_t> Matrix() {
  std::vector<uint8_t> m(16 * 16);
  // 97 and 255 share no factor, so the first 255 entries are the values 1 to 255, each once, and
  // the last entry is 1 again. With ink where grey < entry, grey 0 prints at every position and
  // 255 at none.
  for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<uint8_t>((i * 97) % 255 + 1);
  return m;
}

void BM_HalftoneDotByDot(benchmark::State& state) {
  const unidrv::PageRaster& page = Page();
  const std::vector<uint8_t> matrix = Matrix();
  std::vector<uint8_t> mono(page.mono.size());
  for (auto _ : state) {
    std::fill(mono.begin(), mono.end(), 0);
    for (uint32_t y = 0; y < kHeight; ++y) {
      const uint8_t* in = page.GreyRow(y);
      // The matrix repeats from the page's top left corner: row 21 uses matrix row 5, at offset
      // 80.
      const uint8_t* t = matrix.data() + (y % 16) * 16;
      uint8_t* out = mono.data() + size_t{y} * page.RowBytes();
      for (uint32_t x = 0; x < kWidth; ++x)
        if (in[x] < t[x % 16]) out[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
    benchmark::DoNotOptimize(mono.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.grey.size()));
}

void BM_HalftonePage(benchmark::State& state) {
  // A copy, since halftoning rewrites the 1-bit plane and the shared page must keep its
  // thresholded one for the other benchmarks.
  unidrv::PageRaster page = Page();
  const std::vector<uint8_t> matrix = Matrix();
  for (auto _ : state) {
    page.HalftoneGreyToMono(matrix.data(), 16, 16);
    benchmark::DoNotOptimize(page.mono.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.grey.size()));
}

void BM_WhiteRowsByteByByte(benchmark::State& state) {
  const unidrv::PageRaster& page = Page();
  for (auto _ : state) {
    // Text lines start at rows 200 to 6500, 64 lines of 60 rows, which leaves 6600 - 3840 = 2760
    // white rows. On a text row the test stops at the first byte with ink, near column 300.
    uint32_t white = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
      white += std::all_of(page.MonoRow(y), page.MonoRow(y) + page.RowBytes(), [](uint8_t b) { return b == 0; });
    benchmark::DoNotOptimize(white);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.mono.size()));
}

void BM_WhiteRows(benchmark::State& state) {
  const unidrv::PageRaster& page = Page();
  for (auto _ : state) {
    uint32_t white = 0;
    for (uint32_t y = 0; y < kHeight; ++y) white += unidrv::AllBytesAre(page.MonoRow(y), page.RowBytes(), 0);
    benchmark::DoNotOptimize(white);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.mono.size()));
}

constexpr uint32_t kLeft = 142;  // the column a band's first dot goes to (not a byte boundary)

void BM_PlaceRowsByteByByte(benchmark::State& state) {
  const unidrv::PageRaster& page = Page();
  // (142 + 5100 + 7) / 8 = 656 bytes hold the shifted dots, and 656 is already a multiple of 4.
  std::vector<uint8_t> line(((kLeft + kWidth + 7) / 8 + 3) / 4 * 4);
  const uint32_t shift = kLeft % 8;
  for (auto _ : state) {
    for (uint32_t y = 0; y < kHeight; ++y) {
      std::fill(line.begin(), line.end(), 0);
      const uint8_t* row = page.MonoRow(y);
      uint8_t* to = line.data() + kLeft / 8;
      for (uint32_t i = 0; i < page.RowBytes(); ++i) {
        // With a shift of 6, a row byte of 0xFF puts 0x03 here and 0xFC into the byte after it.
        to[i] |= static_cast<uint8_t>(row[i] >> shift);
        // Only this carry is checked against the line's end; the store before it relies on the
        // line holding kLeft / 8 + RowBytes() bytes.
        if (to + i + 1 < line.data() + line.size()) to[i + 1] |= static_cast<uint8_t>(row[i] << (8 - shift));
      }
      // Done for each row because the next one reuses the line; otherwise the compiler could drop
      // the work of all but the last.
      benchmark::DoNotOptimize(line.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.mono.size()));
}

void BM_PlaceRows(benchmark::State& state) {
  const unidrv::PageRaster& page = Page();
  std::vector<uint8_t> line(((kLeft + kWidth + 7) / 8 + 3) / 4 * 4);
  for (auto _ : state) {
    for (uint32_t y = 0; y < kHeight; ++y) {
      unidrv::PlaceRow(page.MonoRow(y), page.RowBytes(), kLeft, line.data(), line.size());
      benchmark::DoNotOptimize(line.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.mono.size()));
}

void BM_CopyGreyPage(benchmark::State& state) {
  const unidrv::PageRaster& page = Page();
  std::vector<uint8_t> copy(page.grey.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), page.grey.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
  }
  // Counts grey bytes as the threshold and halftone runs do, so their rates compare directly with
  // this one; the white-row and placement runs count 1-bit bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.grey.size()));
}

}  // namespace

BENCHMARK(BM_ThresholdDotByDot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThresholdRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalftoneDotByDot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalftonePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhiteRowsByteByByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhiteRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceRowsByteByByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyGreyPage)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
