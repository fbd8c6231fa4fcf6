// The PCL raster writer: encoders, the method-5 block, band mode, pass-through mode, and
// whole pages that must decode back to the input pixel for pixel.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "raster_fixture.h"

using namespace std::string_literals;
using raster_test::BandHarness;
using raster_test::Blocks;
using raster_test::DecodesTo;
using raster_test::Entries;
using raster_test::FakeOutput;
using tamrix_test::Bytes;
using tamrix_test::Page1;

namespace {

Bytes Encode(int method, const Bytes& row, uint32_t limit, const Bytes& seed = {}) {
  Bytes out(limit + 16, 0xEE);
  int32_t n = -1;
  if (method == 1) n = PclRasterWriter::EncodeMode1(row.data(), static_cast<uint32_t>(row.size()), out.data(), limit);
  if (method == 2) n = PclRasterWriter::EncodeMode2(row.data(), static_cast<uint32_t>(row.size()), out.data(), limit);
  if (method == 3) {
    Bytes s = seed.empty() ? Bytes(row.size(), 0) : seed;
    n = PclRasterWriter::EncodeMode3(row.data(), s.data(), static_cast<uint32_t>(row.size()), out.data(), limit);
  }
  if (n < 0) return {0xDE, 0xAD};  // marks "does not fit"
  out.resize(static_cast<size_t>(n));
  return out;
}

const Bytes kNoFit{0xDE, 0xAD};

TEST(RasterEncoders, KnownEncodings) {
  struct Case {
    const char* what;
    int method;
    Bytes row;
    uint32_t limit;
    Bytes seed;
    Bytes expected;
  };
  const Bytes run300(300, 0x55);
  const Case cases[] = {
      {"run of 300 in pieces of 256 and 44", 1, run300, 300, {}, {0xFF, 0x55, 0x2B, 0x55}},
      {"PackBits needs 6 bytes for the same run", 2, run300, 300, {}, {0x81, 0x55, 0x81, 0x55, 0xD5, 0x55}},
      {"PackBits does not fit a limit of 4", 2, run300, 4, {}, kNoFit},
      {"one changed byte at offset 3", 3, {0, 0, 0, 1}, 4, {}, {0x03, 0x01}},
      {"method 3 collects only while more bytes remain than collected", 3, {0x11, 0x22, 0x33, 0x44}, 10, {},
       {0x20, 0x11, 0x22, 0x00, 0x33, 0x00, 0x44}},
      {"a final run of zeros is left out (method 1)", 1, {7, 7, 0, 0, 0}, 10, {}, {0x01, 0x07}},
      {"a final run of zeros is left out (method 2)", 2, {5, 0}, 10, {}, {0x00, 0x05}},
      {"all zeros answer 0 (method 1)", 1, Bytes(9, 0), 9, {}, {}},
      {"all zeros answer 0 (method 2)", 2, Bytes(9, 0), 9, {}, {}},
      {"equal to the seed answers 0", 3, {1, 2, 3}, 9, {1, 2, 3}, {}},
      {"129 equal bytes: a piece of 128, the last joins a literal", 2,
       [] {
         Bytes r(129, 9);
         r.push_back(4);
         return r;
       }(),
       20, {}, {0x81, 0x09, 0x01, 0x09, 0x04}},
      {"an offset of 31 takes an extra byte 0", 3,
       [] {
         Bytes r(40, 0);
         r[31] = 1;
         return r;
       }(),
       10, {}, {0x1F, 0x00, 0x01}},
      {"an offset of 286 takes 255 and 0", 3,
       [] {
         Bytes r(300, 0);
         r[286] = 1;
         return r;
       }(),
       10, {}, {0x1F, 0xFF, 0x00, 0x01}},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.method, c.row, c.limit, c.seed), c.expected) << c.what;
}

TEST(RasterEncoders, EveryEncodingDecodesBack) {
  // Rows of runs, literals and random bytes against random seeds, through the decoder.
  std::mt19937 rng(11);
  for (int trial = 0; trial < 400; ++trial) {
    const size_t n = 1 + rng() % 700;
    Bytes row(n), seed(n);
    for (size_t i = 0; i < n;) {
      const size_t run = 1 + rng() % (trial % 3 == 0 ? 300 : 4);
      const uint8_t b = (rng() % 3 == 0) ? 0 : static_cast<uint8_t>(rng());
      for (size_t k = 0; k < run && i < n; ++k, ++i) row[i] = b;
    }
    for (size_t i = 0; i < n; ++i) seed[i] = (rng() % 4 == 0) ? static_cast<uint8_t>(rng()) : row[i];
    for (int method = 1; method <= 3; ++method) {
      const Bytes enc = Encode(method, row, static_cast<uint32_t>(4 * n + 8), seed);
      ASSERT_NE(enc, kNoFit);
      Bytes decoded = method == 3 ? seed : Bytes(n, 0);
      std::string err;
      ASSERT_TRUE(tamrix_test::DecodeRasterRow(method, enc.data(), enc.size(), decoded, n, &err)) << err;
      ASSERT_EQ(decoded, row) << "method " << method << ", trial " << trial;
    }
  }
}

// ---- The block: empty and repeated rows, method choice.

// Sends `rows` (each `width` bytes) as one raster and answers the entries of every block.
std::vector<std::vector<raster_test::Entry>> EntriesOf(const std::vector<Bytes>& rows, uint32_t width) {
  BandHarness h(width);
  EXPECT_EQ(h.Callback(20), S_OK);
  for (const auto& r : rows) EXPECT_EQ(h.writer.AddScanline(r.data(), width), S_OK);
  EXPECT_EQ(h.Callback(21), S_OK);
  std::vector<std::vector<raster_test::Entry>> out;
  for (const auto& b : Blocks(h.Stream())) out.push_back(Entries(b));
  return out;
}

TEST(RasterBlock, EmptyAndRepeatedRowsBecomeCounts) {
  const Bytes mark{0x80, 0, 0, 1};
  const Bytes zero(4, 0);
  auto blocks = EntriesOf({mark, zero, zero, zero, zero, zero, mark, mark, mark}, 4);
  ASSERT_EQ(blocks.size(), 1u);
  const auto& e = blocks[0];
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].command, 0);  // methods 1-3 are no shorter than the 4 bytes themselves
  EXPECT_EQ(e[0].data, mark);
  EXPECT_EQ(e[1].command, 4);
  EXPECT_EQ(e[1].count, 5u);  // 04 00 05
  EXPECT_EQ(e[2].command, 0);  // after empty rows the seed is zero again
  EXPECT_EQ(e[3].command, 5);
  EXPECT_EQ(e[3].count, 2u);
}

TEST(RasterBlock, ShortestMethodWins) {
  Bytes run(304, 0);
  std::fill(run.begin(), run.begin() + 300, 0x55);
  auto blocks = EntriesOf({run}, 304);
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(blocks[0].size(), 1u);
  EXPECT_EQ(blocks[0][0].command, 1);  // 01 00 04 FF 55 2B 55
  EXPECT_EQ(blocks[0][0].data, (Bytes{0xFF, 0x55, 0x2B, 0x55}));
  // Methods 1 and 3 tie at 4 bytes (method 2 needs 4 too): method 3 only when shorter.
  blocks = EntriesOf({{0, 0, 0, 0x11, 0x11, 0x11, 0, 0}}, 8);
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(blocks[0].size(), 1u);
  EXPECT_EQ(blocks[0][0].command, 1);
  EXPECT_EQ(blocks[0][0].data, (Bytes{0x02, 0x00, 0x02, 0x11}));
}

// The counts of `pending` empty (or repeated) rows between two marked rows.
std::vector<raster_test::Entry> CountEntries(uint32_t pending, bool repeated) {
  const uint32_t width = 8;
  BandHarness h(width, (pending + 4) * 8);
  const Bytes mark{0x81, 0, 0, 0, 0, 0, 0, 0x18}, other{0x42, 0, 0, 0, 0, 0, 0, 0x24};
  const Bytes zero(width, 0);
  EXPECT_EQ(h.Callback(20), S_OK);
  h.writer.AddScanline(mark.data(), width);
  for (uint32_t i = 0; i < pending; ++i) h.writer.AddScanline((repeated ? mark : zero).data(), width);
  h.writer.AddScanline(other.data(), width);
  EXPECT_EQ(h.Callback(21), S_OK);
  const auto blocks = Blocks(h.Stream());
  std::vector<raster_test::Entry> counts;
  std::vector<Bytes> expected{mark};
  for (uint32_t i = 0; i < pending; ++i) expected.push_back(repeated ? mark : zero);
  expected.push_back(other);
  EXPECT_EQ(raster_test::RowsOfBlocks(blocks, width), expected);
  for (const auto& b : blocks)
    for (const auto& e : Entries(b))
      if (e.command >= 4) counts.push_back(e);
  return counts;
}

TEST(RasterBlock, LongCountsSplitRemainderFirst) {
  struct Case {
    uint32_t pending;
    std::vector<uint32_t> counts;
  };
  const Case cases[] = {{65535, {65535}}, {65536, {1, 65535}}, {131071, {1, 65535, 65535}}};
  for (bool repeated : {false, true}) {
    for (const auto& c : cases) {
      const auto entries = CountEntries(c.pending, repeated);
      std::vector<uint32_t> counts;
      for (const auto& e : entries) {
        EXPECT_EQ(e.command, repeated ? 5 : 4);
        counts.push_back(e.count);
      }
      EXPECT_EQ(counts, c.counts) << c.pending << (repeated ? " repeated" : " empty");
    }
  }
}

// A block filled to 32761 bytes, then 131071 pending rows: their three entries do not fit
// and must not overrun the block; repeated rows still repeat the right row.
TEST(RasterBlock, PendingCountsNeverOverrunAFullBlock) {
  for (bool repeated : {false, true}) {
    const uint32_t width = 176;
    std::mt19937 rng(5);
    std::vector<Bytes> rows;
    for (int i = 0; i < 179; ++i) {  // 179 unencodable rows of 3 + 176 bytes
      Bytes r(width);
      for (auto& b : r) b = static_cast<uint8_t>(rng() | 0x11);
      rows.push_back(r);
    }
    // 144 entries of 5 bytes (method 1: one byte, then zeros); the last is the held row
    // when the rows that follow repeat it.
    for (int i = 0; i < (repeated ? 143 : 144); ++i) {
      Bytes r(width, 0);
      r[0] = static_cast<uint8_t>(1 + i % 2);
      rows.push_back(r);
    }
    Bytes held(width, 0);
    held[0] = 0x77;
    if (repeated) rows.push_back(held);
    for (int i = 0; i < 131071; ++i) rows.push_back(repeated ? held : Bytes(width, 0));
    Bytes tail(width, 0);
    tail[5] = 0x3C;
    rows.push_back(tail);

    BandHarness h(width, static_cast<uint32_t>(rows.size() + 8) * width);
    ASSERT_EQ(h.Callback(20), S_OK);
    for (const auto& r : rows) ASSERT_EQ(h.writer.AddScanline(r.data(), width), S_OK);
    ASSERT_EQ(h.Callback(21), S_OK);
    const auto blocks = Blocks(h.Stream());
    for (const auto& b : blocks) EXPECT_LE(b.size(), PclRasterWriter::kBlockCapacity);
    EXPECT_EQ(raster_test::RowsOfBlocks(blocks, width), rows) << (repeated ? "repeated" : "empty");
  }
}

TEST(RasterBlock, SeedRowIsZeroAgainAfterEachBlock) {
  // A block is sent at the end of each band; the next band's first row is encoded anew.
  BandHarness h(8, 0x100000);
  const uint32_t rowsPerBand = h.writer.RowsPerBand();
  const Bytes row{1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(h.Callback(20), S_OK);
  for (uint32_t i = 0; i < rowsPerBand + 1; ++i) ASSERT_EQ(h.writer.AddScanline(row.data(), 8), S_OK);
  ASSERT_EQ(h.Callback(21), S_OK);
  const auto blocks = Blocks(h.Stream());
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(Entries(blocks[1]).front().command, 0);  // not "repeated": the printer's seed is zero
  EXPECT_EQ(raster_test::RowsOfBlocks(blocks, 8).size(), rowsPerBand + 1);
}

TEST(RasterBlock, SecondBlockStartingWithADeltaRowDecodes) {
  // Sparse rows (isolated bytes a few bytes apart): a delta row against zeros is their
  // shortest form, so the second block of the band starts with one.
  const uint32_t width = 2000;
  Page1 page(width * 8, 100);
  std::mt19937 rng(9);
  for (uint32_t y = 0; y < page.height; ++y) {
    for (uint32_t x = rng() % 8; x < page.rowBytes; x += 6 + rng() % 12) page.Row(y)[x] = static_cast<uint8_t>(rng() | 1);
  }
  BandHarness h(width);
  h.SendPage(page);
  const auto blocks = Blocks(h.Stream());
  ASSERT_GE(blocks.size(), 2u);
  EXPECT_EQ(Entries(blocks[1]).front().command, 3);
  EXPECT_TRUE(DecodesTo(h.Stream(), page));
}

// ---- Band mode: placement, trimming, cursor moves.

TEST(RasterBand, TrimsToTheMarkedWords) {
  BandHarness h(300);
  Bytes row(300, 0);
  for (int i = 100; i < 200; ++i) row[i] = 0xA5;
  ASSERT_EQ(h.Callback(20), S_OK);
  ASSERT_EQ(h.writer.AddScanline(row.data(), 300), S_OK);
  ASSERT_EQ(h.Callback(21), S_OK);
  ASSERT_GE(h.out.writes.size(), 3u);
  EXPECT_EQ(h.out.writes[0], "\x1b*p800X");
  EXPECT_EQ(h.out.writes[1], "\x1b*r800s1A");
  EXPECT_EQ(h.out.writes[2], "\x1b*b5M");
  EXPECT_EQ(h.out.images, 1u);
  // The raster ends and the cursor goes back to the callback's X before compression ends.
  const size_t n = h.out.writes.size();
  ASSERT_GE(n, 6u);
  EXPECT_EQ(h.out.writes[n - 3], "\x1b*rB");
  EXPECT_EQ(h.out.writes[n - 2], "\x1b*p0X");
  EXPECT_EQ(h.out.writes[n - 1], "\x1b*b0M");
}

TEST(RasterBand, OneRowRasterByteForByte) {
  BandHarness h(4);
  const Bytes row{0x80, 0, 0, 1};
  ASSERT_EQ(h.Callback(20), S_OK);
  ASSERT_EQ(h.writer.AddScanline(row.data(), 4), S_OK);
  ASSERT_EQ(h.Callback(21), S_OK);
  const std::vector<std::string> expected{"\x1b*p0X", "\x1b*r32s1A", "\x1b*b5M", "\x1b*b7W",
                                          "\x00\x00\x04\x80\x00\x00\x01"s, "\x1b*rB", "\x1b*b0M"};
  EXPECT_EQ(h.out.writes, expected);
}

TEST(RasterBand, LandscapePagesAreSizedByThePaperLength) {
  FakeOutput out;
  out.vars[SVI_PHYSPAPERWIDTH] = 1600;   // 100 bytes a row
  out.vars[SVI_PHYSPAPERLENGTH] = 3200;  // 200 bytes a row
  PclRasterWriter w;
  w.Configure(&out, true, 1);
  w.SetBandSize(0x100000);
  w.StartPage(true);
  EXPECT_EQ(w.Stride(), 200u);
  w.StartPage(false);
  EXPECT_EQ(w.Stride(), 104u);
  out.vars.clear();  // a failed read keeps the buffers of the last page
  w.StartPage(false);
  EXPECT_EQ(w.Status(), S_OK);
  EXPECT_EQ(w.Stride(), 104u);
}

TEST(RasterBand, WhiteBandSendsNothingAndMovesDown) {
  BandHarness h(8, 0x100000);
  const uint32_t rows = h.writer.RowsPerBand();
  const Bytes white(8, 0), mark{0, 0, 0, 0, 0xF0, 0, 0, 0};
  ASSERT_EQ(h.Callback(20), S_OK);
  for (uint32_t i = 0; i < rows; ++i) ASSERT_EQ(h.writer.AddScanline(white.data(), 8), S_OK);
  EXPECT_TRUE(h.out.writes.empty());
  EXPECT_EQ(h.writer.CurrentY(), rows);
  ASSERT_EQ(h.writer.AddScanline(mark.data(), 8), S_OK);
  ASSERT_EQ(h.Callback(21), S_OK);
  // Found only from the right, the mark's word keeps the word before it (left edge 0).
  EXPECT_EQ(h.out.writes[0], "\x1b*p0x" + std::to_string(rows) + "Y");
  EXPECT_EQ(h.out.writes[1], "\x1b*r64s1A");
}

TEST(RasterBand, YMovesAddWhiteLinesAndBackwardMovesAddNone) {
  BandHarness h(16);
  Page1 page(128, 30);
  page.Set(3, 0);
  page.Set(100, 25);
  ASSERT_EQ(h.Callback(20), S_OK);
  ASSERT_EQ(h.writer.AddScanline(page.Row(0), 16), S_OK);
  // To row 10 in master units at 600 dpi (10 rows x 4 units): 9 white lines.
  EXPECT_EQ(h.Callback(23, {40, 600}), S_FALSE);
  // Backwards (row 2): nothing is added, the rows keep their places.
  EXPECT_EQ(h.Callback(23, {8, 600}), S_FALSE);
  for (uint32_t y = 10; y < 30; ++y) ASSERT_EQ(h.writer.AddScanline(page.Row(y), 16), S_OK);
  ASSERT_EQ(h.Callback(21), S_OK);
  Page1 expected(128, 30);
  expected.Set(3, 0);
  expected.Set(100, 25);
  EXPECT_TRUE(DecodesTo(h.Stream(), expected));
}

TEST(RasterBand, BandAfterUnsentWhiteRowsIsPlacedByY) {
  // The first band ends in white rows that are not sent; the second starts with a mark on
  // its first row, which must land on that row and not right below the first band's mark.
  BandHarness h(8, 4096);
  const uint32_t rows = h.writer.RowsPerBand();
  Page1 page(64, 2 * rows);
  page.Set(9, 0);
  page.Set(9, rows);
  h.SendPage(page);
  EXPECT_TRUE(DecodesTo(h.Stream(), page));
}

TEST(RasterBand, LongYMoveSkipsWholeBands) {
  BandHarness h(8, 4096);
  const uint32_t rows = h.writer.RowsPerBand();
  const Bytes mark{0x80, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(h.Callback(20), S_OK);
  ASSERT_EQ(h.writer.AddScanline(mark.data(), 8), S_OK);
  const uint32_t target = 3 * rows + 7;
  EXPECT_EQ(h.Callback(23, {target * 4, 600}), S_FALSE);
  ASSERT_EQ(h.writer.AddScanline(mark.data(), 8), S_OK);
  ASSERT_EQ(h.Callback(21), S_OK);
  const auto decoded = tamrix_test::Decode(h.Stream());
  ASSERT_TRUE(decoded.ok());
  ASSERT_EQ(decoded.pages.size(), 1u);
  const auto bm = raster_test::FromCursorOrigin(decoded.pages[0], 64, target + 1);
  EXPECT_TRUE(bm.Get(0, 0));
  EXPECT_TRUE(bm.Get(0, target));
  EXPECT_EQ(bm.CountSet(), 2u);
}

TEST(RasterBand, FailedWriteStopsTheBandUntilTheNextPage) {
  BandHarness h(16);
  const Bytes mark{0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  h.out.failAfter = 1;
  ASSERT_EQ(h.Callback(20), S_OK);
  ASSERT_EQ(h.writer.AddScanline(mark.data(), 16), S_OK);
  ASSERT_EQ(h.Callback(21), E_NOTIMPL);  // the block could not be written
  EXPECT_TRUE(FAILED(h.writer.Status()));
  EXPECT_EQ(h.writer.AddScanline(mark.data(), 16), E_FAIL);
  EXPECT_EQ(h.Callback(20), E_NOTIMPL);
  h.out.failAfter = -1;
  h.writer.StartPage(false);
  EXPECT_EQ(h.writer.Status(), S_OK);
  EXPECT_EQ(h.Callback(20), S_OK);
}

TEST(RasterBand, LargerBandSizeAfterAResetGetsALargerBuffer) {
  FakeOutput out;
  out.vars[SVI_PHYSPAPERWIDTH] = raster_test::PaperForRowBytes(64);
  PclRasterWriter old;
  old.Configure(&out, true, 1);
  old.SetBandSize(0x100000);
  old.StartPage(false);
  PclRasterWriter fresh;
  fresh.Configure(&out, true, 1);
  fresh.SetBandSize(0x300000);
  fresh.TakeOver(old);
  EXPECT_FALSE(old.BuffersReady());
  fresh.StartPage(false);
  ASSERT_EQ(fresh.RowsPerBand(), 0x300000u / 64);
  const Bytes row(64, 0x3C);
  int32_t result = 0;
  ASSERT_EQ(fresh.CommandCallback(20, 0, nullptr, &result), S_OK);
  for (uint32_t i = 0; i + 1 < fresh.RowsPerBand(); ++i) ASSERT_EQ(fresh.AddScanline(row.data(), 64), S_OK);
  EXPECT_TRUE(fresh.HasCollectedRows());
}

// ---- Whole pages.

struct PageCase {
  const char* name;
  Page1 page;
  uint32_t dpi;
  uint32_t bandSize;
};

TEST(RasterPages, DecodeBackPixelForPixel) {
  const PageCase cases[] = {
      // Letter width at 600 dpi (5100 pixels: a row that ends inside a word), several bands.
      {"text at 600 dpi", tamrix_test::MakeTextPage(5100, 1600, 600), 600, 0x40000},
      {"wide blank margins", tamrix_test::MakeTextPage(4960, 1200, 600, 2.0, 4), 600, 0x40000},
      {"noise", tamrix_test::MakeNoisePage(2400, 300, 0), 600, 0x40000},
      // Rows of 301 bytes: the last byte lies in a word of its own.
      {"noise to the last pixel", tamrix_test::MakeNoisePage(2404, 200, 0, 3), 600, 0x40000},
      {"noise inside margins", tamrix_test::MakeNoisePage(2400, 300, 333), 600, 0x20000},
      {"text at 1200 dpi", tamrix_test::MakeTextPage(10200, 1400, 1200, 0.5, 8), 1200, 0x100000},
  };
  for (const auto& c : cases) {
    BandHarness h(c.page.rowBytes, c.bandSize, c.dpi);
    h.SendPage(c.page);
    EXPECT_TRUE(DecodesTo(h.Stream(), c.page)) << c.name;
  }
}

TEST(RasterPages, TextIsNoLargerThanMethod2Or3Alone) {
  const Page1 page = tamrix_test::MakeTextPage(5100, 3300, 600);
  BandHarness h(page.rowBytes, 0x100000);
  h.SendPage(page);
  size_t adaptive = h.out.All().size();
  size_t alone[2] = {0, 0};
  Bytes out(page.rowBytes * 2 + 16), seed(page.rowBytes, 0);
  for (uint32_t y = 0; y < page.height; ++y) {
    const uint8_t* row = page.Row(y);
    const int32_t m2 = PclRasterWriter::EncodeMode2(row, page.rowBytes, out.data(), static_cast<uint32_t>(out.size()));
    const int32_t m3 =
        PclRasterWriter::EncodeMode3(row, seed.data(), page.rowBytes, out.data(), static_cast<uint32_t>(out.size()));
    alone[0] += 6 + std::to_string(m2).size() + static_cast<size_t>(m2);  // ESC*b#W + data
    alone[1] += 6 + std::to_string(m3).size() + static_cast<size_t>(m3);
    std::copy(row, row + page.rowBytes, seed.begin());
  }
  EXPECT_LE(adaptive, std::min(alone[0], alone[1]));
}

// ---- Pass-through mode.

struct PassThrough {
  FakeOutput out;
  PclRasterWriter writer;
  explicit PassThrough(int32_t format = 1) {
    out.vars[SVI_TEXTXRES] = out.vars[SVI_TEXTYRES] = 600;
    writer.Configure(&out, false, format);
    writer.StartPage(false);
  }
  HRESULT Callback(uint32_t id, std::vector<uint32_t> params = {}) {
    int32_t result = 0;
    return writer.CommandCallback(id, static_cast<uint32_t>(params.size()), params.empty() ? nullptr : params.data(),
                                  &result);
  }
};

TEST(RasterPassThrough, WritesTheCommandOfEachCallback) {
  PassThrough p;
  EXPECT_EQ(p.Callback(20), S_OK);
  EXPECT_EQ(p.Callback(24, {160}), S_OK);
  EXPECT_EQ(p.Callback(25, {12}), S_OK);
  EXPECT_EQ(p.Callback(23, {4, 600}), S_OK);   // row 1 right after the start: no command
  EXPECT_EQ(p.Callback(23, {40, 600}), S_OK);  // row 10
  EXPECT_EQ(p.Callback(22, {80, 600}), S_OK);
  EXPECT_EQ(p.Callback(21), S_OK);
  EXPECT_EQ(p.Callback(19), E_NOTIMPL);
  const std::vector<std::string> expected{"\x1b*r1A", "\x1b*r1280S", "\x1b*b12W", "\x1b*p10Y",
                                          "\x1b*p20X", "\x1b*rB",    "\x1b*b0M"};
  EXPECT_EQ(p.out.writes, expected);
  EXPECT_EQ(p.out.images, 1u);
}

TEST(RasterPassThrough, OneRowMoveIsSkippedOnlyAfterARow) {
  // Row 0 white and skipped by the host: the move to row 1 must be written.
  PassThrough p;
  p.Callback(20);
  p.Callback(23, {4, 600});  // row 1
  p.Callback(25, {12});
  p.Callback(23, {8, 600});  // row 2, right after row 1 went out: no command
  p.Callback(25, {12});
  p.Callback(23, {12, 600});  // row 3
  const std::vector<std::string> expected{"\x1b*r1A", "\x1b*p1Y", "\x1b*b12W", "\x1b*b12W"};
  EXPECT_EQ(p.out.writes, expected);
}

TEST(RasterPassThrough, FormatsBandModeCannotServe) {
  // Format 6 (32 bpp) and a 24-bpp row too wide for one block run pass-through.
  PassThrough six(6);
  EXPECT_FALSE(six.writer.InBandMode());

  FakeOutput out;
  out.vars[SVI_PHYSPAPERWIDTH] = 2 * 11000;  // 11000 pixels x 3 bytes > 32758
  PclRasterWriter wide;
  wide.Configure(&out, true, 5);
  wide.SetBandSize(0x100000);
  wide.StartPage(false);
  EXPECT_FALSE(wide.InBandMode());
  // The page still goes out: Unidrv sends the rows after the writer's block headers.
  int32_t result = 0;
  std::string stream = "\x1b&u600D\x1b*t600R\x1b*v6W"s + std::string("\x00\x03\x00\x08\x08\x08", 6);
  ASSERT_EQ(wide.CommandCallback(20, 0, nullptr, &result), S_OK);
  uint32_t width = 33000;
  ASSERT_EQ(wide.CommandCallback(24, 1, &width, &result), S_OK);
  const std::string row(33000, '\x7f');
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(wide.CommandCallback(25, 1, &width, &result), S_OK);
    out.writes.push_back(row);
  }
  ASSERT_EQ(wide.CommandCallback(21, 0, nullptr, &result), S_OK);
  const auto decoded = tamrix_test::Decode(stream + out.All() + "\x0c");
  ASSERT_TRUE(decoded.ok()) << decoded.errors[0].message;
  ASSERT_EQ(decoded.pages.size(), 1u);
  ASSERT_EQ(decoded.pages[0].images.size(), 1u);
  EXPECT_EQ(decoded.pages[0].images[0].width, 11000u);
  ASSERT_EQ(decoded.pages[0].images[0].rows.size(), 3u);
  EXPECT_EQ(decoded.pages[0].images[0].rows[2], Bytes(33000, 0x7f));
}

TEST(RasterPassThrough, BandSizeIsComputedWithoutWrapping) {
  EXPECT_EQ(PclRasterWriter::BandSizeFor(100000000), 51000000u);
  EXPECT_EQ(PclRasterWriter::BandSizeFor(1000), 0x100000u);
  EXPECT_EQ(PclRasterWriter::BandSizeFor(0xFFFFFFFFu), 2190433320u);
}

}  // namespace
