// Raster row decompression: reference examples, the raster writer's own cases, round trips.
#include <gtest/gtest.h>

#include <ostream>

#include "pclencode.h"
#include "support/streamdecoder.h"

namespace tamrix_test {
namespace {

struct RowCase {
  const char* name;
  int method;
  Bytes seed;
  Bytes data;
  size_t rowBytes;
  Bytes expected;
};

// Test names and failure lines show the case's name, not a dump of its bytes (which holds
// heap addresses and changes from build to build).
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class RowDecode : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowDecode, GivesTheKnownRow) {
  const RowCase& c = GetParam();
  Bytes seed = c.seed;
  std::string err;
  EXPECT_TRUE(DecodeRasterRow(c.method, c.data.data(), c.data.size(), seed, c.rowBytes, &err)) << err;
  EXPECT_EQ(seed, c.expected);
}

const Bytes k55(13, 0x55);

INSTANTIATE_TEST_SUITE_P(
    Methods, RowDecode,
    ::testing::Values(
        RowCase{"unencoded_padded", 0, {}, {0x80, 0x01}, 4, {0x80, 0x01, 0, 0}},
        RowCase{"unencoded_clipped", 0, {}, {1, 2, 3, 4, 5}, 3, {1, 2, 3}},
        RowCase{"unencoded_free_width", 0, {9, 9, 9}, {7}, 0, {7}},
        // Reference: (3)U(0)A(1)T = UUUUATT.
        RowCase{"runlength_reference", 1, {}, {3, 'U', 0, 'A', 1, 'T'}, 0, {'U', 'U', 'U', 'U', 'A', 'T', 'T'}},
        RowCase{"runlength_300x55", 1, {}, {0xFF, 0x55, 0x2B, 0x55}, 0, Bytes(300, 0x55)},
        // Reference: (-3)U(0)A(-1)T and (-3)U(2)ATT.
        RowCase{"packbits_reference_a", 2, {}, {253, 'U', 0, 'A', 255, 'T'}, 0, {'U', 'U', 'U', 'U', 'A', 'T', 'T'}},
        RowCase{"packbits_reference_b", 2, {}, {253, 'U', 2, 'A', 'T', 'T'}, 0, {'U', 'U', 'U', 'U', 'A', 'T', 'T'}},
        RowCase{"packbits_noop_128", 2, {}, {128, 0, 0x11}, 0, {0x11}},
        // Reference delta rows: seed zero, width 5, three rows in a row.
        RowCase{"delta_reference_row1", 3, Bytes(5, 0), {0x01, 0xFF}, 5, {0, 0xFF, 0, 0, 0}},
        RowCase{"delta_reference_row2", 3, {0, 0xFF, 0, 0, 0}, {0x02, 0xF0}, 5, {0, 0xFF, 0xF0, 0, 0}},
        RowCase{"delta_reference_row3",
                3,
                {0, 0xFF, 0xF0, 0, 0},
                {0x00, 0x0F, 0x22, 0xAA, 0xAA},
                5,
                {0x0F, 0xFF, 0xF0, 0xAA, 0xAA}},
        RowCase{"delta_writer_case", 3, Bytes(4, 0), {0x03, 0x01}, 4, {0, 0, 0, 1}},
        RowCase{"delta_empty_repeats_seed", 3, {1, 2, 3}, {}, 3, {1, 2, 3}},
        RowCase{"delta_clipped_at_width", 3, Bytes(2, 0), {0x21, 7, 8}, 2, {0, 7}},
        // Reference method 9 rows against a seed of 0x55.
        RowCase{"replacement_literal_reference",
                9,
                k55,
                {0x2F, 0x00, 0x11, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77},
                13,
                {0x55, 0x55, 0x55, 0x55, 0x55, 0x11, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}},
        RowCase{"replacement_repeat_reference",
                9,
                k55,
                {0xE1, 0x00, 0x11, 0xC2, 0x66},
                13,
                {0x55, 0x55, 0x55, 0x11, 0x11, 0x11, 0x55, 0x55, 0x66, 0x66, 0x66, 0x66, 0x55}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RowDecode, LongDeltaOffsetUsesExtensionBytes) {
  // Reference: offset 31 + 255 + 128 = 414.
  Bytes seed(420, 0), data{0x1F, 255, 128, 0xAB};
  std::string err;
  ASSERT_TRUE(DecodeRasterRow(3, data.data(), data.size(), seed, 420, &err)) << err;
  EXPECT_EQ(seed[414], 0xAB);
  EXPECT_EQ(std::count(seed.begin(), seed.end(), 0), 419);
}

TEST(RowDecode, MalformedRowsReportAndStayInBounds) {
  struct Bad {
    int method;
    Bytes data;
  };
  const Bad cases[] = {
      {1, {3}},           // odd run-length data
      {2, {5, 1, 2}},     // literal run past the end
      {2, {0xFD}},        // repeat without its byte
      {3, {0x1F, 255}},   // offset extension cut off
      {3, {0xE0, 1, 2}},  // 8 bytes announced, 2 given
      {9, {0x7F, 255}},   // method 9 offset extension cut off
      {9, {0x07}},        // method 9 count extension missing
      {4, {1, 2}},        // no row method 4
  };
  for (const auto& c : cases) {
    Bytes seed(4, 0);
    std::string err;
    EXPECT_FALSE(DecodeRasterRow(c.method, c.data.data(), c.data.size(), seed, 4, &err)) << c.method;
    EXPECT_FALSE(err.empty());
    EXPECT_LE(seed.size(), 4u);
  }
}

// Rows in every method round-trip through the test-side encoder, seeds carried row to row.
TEST(RowDecode, RoundTripsEveryMethodWithSeedsAcrossRows) {
  for (int method : {0, 1, 2, 3, 9}) {
    for (size_t rowBytes : {1u, 7u, 40u, 600u}) {
      auto rows = enc::Picture(30, rowBytes, static_cast<uint32_t>(method * 1000 + rowBytes));
      Bytes encoderSeed(rowBytes, 0), decoderSeed(rowBytes, 0);
      for (size_t i = 0; i < rows.size(); ++i) {
        Bytes data = enc::EncodeRow(method, rows[i], encoderSeed);
        std::string err;
        ASSERT_TRUE(DecodeRasterRow(method, data.data(), data.size(), decoderSeed, rowBytes, &err))
            << "method " << method << " row " << i << ": " << err;
        ASSERT_EQ(decoderSeed, rows[i]) << "method " << method << " width " << rowBytes << " row " << i;
        encoderSeed = rows[i];
      }
    }
  }
}

TEST(AdaptiveBlock, DecodesTheWriterCases) {
  struct Case {
    const char* name;
    Bytes block;
    size_t rowBytes;
    std::vector<Bytes> expected;
  };
  const Case cases[] = {
      {"five_empty_rows", {4, 0, 5}, 4, {{}, {}, {}, {}, {}}},
      {"unencoded_row", {0, 0, 4, 0x80, 0, 0, 1}, 4, {{0x80, 0, 0, 1}}},
      {"runlength_entry", {1, 0, 4, 0xFF, 0x55, 0x2B, 0x55}, 300, {Bytes(300, 0x55)}},
      // Reference-style block: delta 8 x FF, run-length, 3 duplicates, PackBits 8 x FF.
      {"reference_mix",
       {3, 0,    9, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1,    0,   6,
        0, 0x80, 5, 0,    0,    1,    5,    0,    3,    2,    0,    2,    0xF9, 0xFF},
       8,
       {Bytes(8, 0xFF),
        {0x80, 0, 0, 0, 0, 0, 0, 1},
        {0x80, 0, 0, 0, 0, 0, 0, 1},
        {0x80, 0, 0, 0, 0, 0, 0, 1},
        {0x80, 0, 0, 0, 0, 0, 0, 1},
        Bytes(8, 0xFF)}},
      // The delta entry after empty rows works against a zero seed.
      {"delta_after_empty", {0, 0, 2, 0xAA, 0xBB, 4, 0, 1, 3, 0, 2, 0x01, 0xCC}, 2, {{0xAA, 0xBB}, {}, {0, 0xCC}}},
  };
  for (const auto& c : cases) {
    std::vector<Bytes> rows;
    std::string err;
    EXPECT_TRUE(DecodeAdaptiveBlock(c.block.data(), c.block.size(), c.rowBytes, rows, &err)) << c.name << err;
    EXPECT_EQ(rows, c.expected) << c.name;
  }
}

TEST(AdaptiveBlock, EachBlockStartsFromAZeroSeed) {
  std::vector<Bytes> rows;
  Bytes first{0, 0, 3, 1, 2, 3};
  Bytes second{3, 0, 2, 0x02, 9, 5, 0, 1};  // delta on byte 2, then one duplicate
  ASSERT_TRUE(DecodeAdaptiveBlock(first.data(), first.size(), 3, rows, nullptr));
  ASSERT_TRUE(DecodeAdaptiveBlock(second.data(), second.size(), 3, rows, nullptr));
  EXPECT_EQ(rows, (std::vector<Bytes>{{1, 2, 3}, {0, 0, 9}, {0, 0, 9}}));
}

TEST(AdaptiveBlock, ReportsBrokenBlocks) {
  const Bytes cases[] = {
      {0, 0},                                         // header cut off
      {0, 0, 5, 1, 2},                                // entry longer than the block
      {7, 0, 1, 0},                                   // unknown entry command
      {254, 0, 2, 1, 1},                              // TIFF word entries are not decoded
      {5, 0xFF, 0xFF, 5, 0xFF, 0xFF, 5, 0xFF, 0xFF},  // past the row limit
  };
  for (const auto& b : cases) {
    std::vector<Bytes> rows;
    std::string err;
    EXPECT_FALSE(DecodeAdaptiveBlock(b.data(), b.size(), 4, rows, &err));
    EXPECT_FALSE(err.empty());
  }
}

TEST(AdaptiveBlock, RoundTripsAPicture) {
  for (size_t rowBytes : {3u, 64u}) {
    auto rows = enc::Picture(120, rowBytes, 7);
    Bytes block = enc::AdaptiveBlock(rows, rowBytes);
    std::vector<Bytes> got;
    std::string err;
    ASSERT_TRUE(DecodeAdaptiveBlock(block.data(), block.size(), rowBytes, got, &err)) << err;
    ASSERT_EQ(got.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      Bytes expect = got[i].empty() ? Bytes(rowBytes, 0) : got[i];
      EXPECT_EQ(expect, rows[i]) << "row " << i;
    }
  }
}

}  // namespace
}  // namespace tamrix_test
