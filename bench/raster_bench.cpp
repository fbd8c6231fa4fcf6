// The raster hot paths against a plain copy of the same bytes, in the same run:
// - the raster writer on a 600 dpi text page and on a page of noise (1 bit, letter size);
// - the scanline halftoner (with the writer behind it) on an 8-bit grey page;
// - the page buffer: a compressed page appended in spooler-sized writes to its file and
//   flushed with the marker cut out.
// After the runs a summary gives each path's time as a multiple of its copy and the
// writer's output as a fraction of the raw page, beside methods 2 and 3 alone.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/testpages.h"
#include "tamrix/raster/pclperformance.h"
#include "tamrix/raster/pclrasterwriter.h"
#include "tamrix/raster/vltimageprocessing.h"
#include "win/environment.h"

namespace {

constexpr uint32_t kWidth = 5100, kHeight = 6600;  // letter at 600 dpi
constexpr uint32_t kBandSize = 0x100000;

// Takes the writer's output into a buffer made once, as a spooler write would copy it.
class Sink : public RasterOutput {
 public:
  // The 64 MiB are allocated and zeroed here, before the timed loops, so a Write costs only its
  // copy.
  explicit Sink(uint32_t paper) : paper_(paper) { bytes_.resize(64u << 20); }
  HRESULT Write(const uint8_t* b, uint32_t n) override {
    // When a write does not fit, the buffer is reused from its start; the bytes are not read back,
    // only total_ matters. A single write must not exceed 64 MiB, as nothing checks it again after
    // the wrap.
    if (used_ + n > bytes_.size()) used_ = 0;
    std::memcpy(bytes_.data() + used_, b, n);
    used_ += n;
    total_ += n;
    return S_OK;
  }
  HRESULT GetStandardVariable(uint32_t index, uint32_t& v) override {
    // Every index but the paper width is answered with 600, the resolution of the test pages.
    v = index == SVI_PHYSPAPERWIDTH ? paper_ : 600;
    return S_OK;
  }
  void CountImage() override {}
  // Answers the bytes written since the last call and rewinds the buffer, so calling it once a
  // page gives that page's output size.
  uint64_t Take() {
    const uint64_t t = total_;
    total_ = used_ = 0;
    return t;
  }

 private:
  uint32_t paper_;
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
  uint64_t total_ = 0;
};

// Made on first use and kept, as the summary reads this page again after the runs.
const tamrix_test::Page1& TextPage() {
  static const auto page = tamrix_test::MakeTextPage(kWidth, kHeight, 600);
  return page;
}
const tamrix_test::Page1& NoisePage() {
  static const auto page = tamrix_test::MakeNoisePage(kWidth, kHeight);
  return page;
}
const tamrix_test::Page8& GreyPage() {
  static const auto page = tamrix_test::MakeGreyPage(kWidth, kHeight);
  return page;
}

// Carries the output sizes from WritePage to Summary::Finalize. The keys "text" and "noise" must
// match in both; a key whose benchmark did not run reads as 0.
std::map<std::string, double>& Fractions() {
  static std::map<std::string, double> f;
  return f;
}

void WritePage(benchmark::State& state, const tamrix_test::Page1& page, const char* name) {
  // The reported paper width is twice the row's dots: 8 dots a byte, times 2.
  Sink sink(page.rowBytes * 16);
  PclRasterWriter writer;
  writer.Configure(&sink, true, 1);
  writer.SetBandSize(kBandSize);
  uint64_t out = 0;
  for (auto _ : state) {
    writer.StartPage(false);
    int32_t result = 0;
    // The rows have to go between commands 20 and 21, after the writer's StartPage; the whole
    // sequence is repeated for each page.
    writer.CommandCallback(20, 0, nullptr, &result);
    for (uint32_t y = 0; y < page.height; ++y) writer.AddScanline(page.Row(y), page.rowBytes);
    writer.CommandCallback(21, 0, nullptr, &result);
    // Assigned rather than added up, so after the loop it holds the output of one page, however
    // many iterations ran.
    out = sink.Take();
  }
  const double raw = static_cast<double>(page.bits.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bits.size()));
  state.counters["out/raw"] = static_cast<double>(out) / raw;
  Fractions()[name] = static_cast<double>(out) / raw;
}

// The yardstick of the summary: it copies exactly the bytes that the measured path reads. The two
// calls after memcpy make the compiler perform the copy on every pass.
void CopyBytes(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_WriterTextPage(benchmark::State& s) { WritePage(s, TextPage(), "text"); }
void BM_CopyTextPage(benchmark::State& s) { CopyBytes(s, TextPage().bits); }
void BM_WriterNoisePage(benchmark::State& s) { WritePage(s, NoisePage(), "noise"); }
void BM_CopyNoisePage(benchmark::State& s) { CopyBytes(s, NoisePage().bits); }

void BM_HalftoneGreyPage(benchmark::State& state) {
  const auto& grey = GreyPage();
  // The grey page has one byte a dot, so stride / 8 is the width of a 1-bit row in bytes, and the
  // factor 16 is the same as in WritePage.
  Sink sink(grey.stride / 8 * 16);
  PclRasterWriter writer;
  writer.Configure(&sink, true, 1);
  writer.SetBandSize(kBandSize);
  PdevHalftone halftone;
  VltImageProcessing ip;
  // The halftoner is tied to the writer once, outside the loop; only the writer starts a new page
  // in each iteration.
  ip.StartPage(true, halftone, writer);
  const uint32_t bandRows = 128;
  for (auto _ : state) {
    writer.StartPage(false);
    int32_t result = 0;
    writer.CommandCallback(20, 0, nullptr, &result);
    for (uint32_t top = 0; top < grey.height; top += bandRows) {
      // 6600 rows make 51 bands of 128 and a last one of 72, which the minimum keeps from reading
      // past the page.
      const uint32_t rows = std::min(bandRows, grey.height - top);
      // Describes just this band: its own row count, 1 plane, 8 bits a dot, uncompressed. The
      // band's place on the page goes into the parameters below as the offset (0, top).
      BITMAPINFOHEADER header{sizeof header, static_cast<LONG>(grey.width), static_cast<LONG>(rows), 1, 8, 0,
                              rows * grey.stride};
      IPPARAMS params{sizeof params, {0, static_cast<LONG>(top)}, nullptr, TRUE, FALSE};
      uint8_t* out = nullptr;
      ip.ProcessScanlines(grey.pixels.data() + size_t{top} * grey.stride, &header, &params, &out);
    }
    writer.CommandCallback(21, 0, nullptr, &result);
    // The size is not needed here; the call rewinds the sink for the next page.
    sink.Take();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * grey.pixels.size()));
}
void BM_CopyGreyPage(benchmark::State& s) { CopyBytes(s, GreyPage().pixels); }

// A page as the buffer holds it: 1 MiB of PCL 5 with the marker near its start.
const std::vector<uint8_t>& BufferedPage() {
  static const std::vector<uint8_t> page = [] {
    std::vector<uint8_t> p(1u << 20);
    // 131 is odd, so 256 successive bytes take every value once, and i >> 9 moves the pattern on
    // by one every 512 bytes: byte 0 is 0, byte 1 is 131, byte 512 is 1.
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    const ByteBuffer marker = ImageAssistMarker(false);
    // Has to come after the fill, which would otherwise overwrite the marker.
    std::memcpy(p.data() + 64, marker.getLpbyte(), marker.getDword());
    return p;
  }();
  return page;
}

void BM_PageBufferPage(benchmark::State& state) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/tamrix-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  // Set before the buffer opens its file, and removed with all its contents at the end.
  winstub::SetStateDirectory(folder);
  const auto& page = BufferedPage();
  std::vector<uint8_t> sent(page.size());
  size_t used = 0;
  // Accepts every byte and appends it at used without a bounds check, so what is sent between two
  // resets must fit in one page's size.
  const PCLPerformance::Writer writer = [&](const uint8_t* b, uint32_t n, uint32_t* written) {
    std::memcpy(sent.data() + used, b, n);
    used += n;
    *written = n;
    return S_OK;
  };
  {
    // The inner scope destroys the buffer before its folder is removed.
    PCLPerformance buffer;
    buffer.Configure(true, false, 25);
    buffer.OpenTempFile();
    buffer.SetActive(true);
    constexpr uint32_t kWrite = 4096;
    for (auto _ : state) {
      uint32_t written = 0;
      // 1 MiB in writes of 4096 bytes is 256 appends; the minimum would shorten the last one if
      // the sizes did not divide evenly.
      for (size_t at = 0; at < page.size(); at += kWrite)
        buffer.Append(page.data() + at, static_cast<uint32_t>(std::min<size_t>(kWrite, page.size() - at)), &written,
                      writer);
      // Without this reset the second iteration's flush would run past the end of sent.
      used = 0;
      buffer.ProcessAndSendBufferedPageData(0, writer);
    }
  }
  std::filesystem::remove_all(folder);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
void BM_CopyBufferedPage(benchmark::State& s) { CopyBytes(s, BufferedPage()); }

BENCHMARK(BM_WriterTextPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyTextPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterNoisePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyNoisePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalftoneGreyPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyGreyPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageBufferPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBufferedPage)->Unit(benchmark::kMillisecond);

// Output of one method alone for every row, as ESC*b#W transfers with the seed kept.
double MethodAlone(const tamrix_test::Page1& page, int method) {
  std::vector<uint8_t> out(page.rowBytes * 2 + 16), seed(page.rowBytes, 0);
  uint64_t total = 0;
  for (uint32_t y = 0; y < page.height; ++y) {
    const uint8_t* row = page.Row(y);
    // Method 2 encodes the row by itself; method 3 encodes it against the row before, with an
    // all-zero seed for the first row.
    const int32_t n = method == 2 ? PclRasterWriter::EncodeMode2(row, page.rowBytes, out.data(), out.size())
                                  : PclRasterWriter::EncodeMode3(row, seed.data(), page.rowBytes, out.data(), out.size());
    // Each row is charged 6 fixed bytes, the digits of its length and its data: 120 encoded bytes
    // count as 6 + 3 + 120 = 129.
    total += 6 + std::to_string(n).size() + static_cast<uint64_t>(n);
    std::memcpy(seed.data(), row, page.rowBytes);
  }
  return static_cast<double>(total) / static_cast<double>(page.bits.size());
}

// Keeps the times of the runs for the summary.
class Summary : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Keyed by the name the benchmark was registered with, which Finalize must spell the same way.
    // The times are in each run's own unit, so a ratio holds only because all are registered in
    // milliseconds.
    for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A pair with a run missing, as when a filter left it out, gives 0 instead of a division by a
    // time that was not measured.
    auto ratio = [&](const char* a, const char* b) { return times_.count(a) && times_.count(b) ? times_[a] / times_[b] : 0; };
    std::printf("\nSummary (time as a multiple of a memcpy of the same bytes):\n");
    std::printf("  raster writer, 600 dpi text page : %6.2fx  output %.4f of the raw page\n",
                ratio("BM_WriterTextPage", "BM_CopyTextPage"), Fractions()["text"]);
    std::printf("  raster writer, noise page        : %6.2fx  output %.4f of the raw page\n",
                ratio("BM_WriterNoisePage", "BM_CopyNoisePage"), Fractions()["noise"]);
    std::printf("  halftoner + writer, 8-bit page   : %6.2fx\n", ratio("BM_HalftoneGreyPage", "BM_CopyGreyPage"));
    std::printf("  page buffer, 1 MiB page          : %6.2fx  (file append, flush, marker cut)\n",
                ratio("BM_PageBufferPage", "BM_CopyBufferedPage"));
    // Encodes the text page twice more at this point, after the runs, so none of it enters the
    // measured times.
    std::printf("  text page, method 2 alone %.4f, method 3 alone %.4f of the raw page\n",
                MethodAlone(TextPage(), 2), MethodAlone(TextPage(), 3));
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A main of its own instead of BENCHMARK_MAIN, to pass in this reporter; it must outlive the
  // runs, which use it through a pointer.
  Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  benchmark::Shutdown();
  return 0;
}
