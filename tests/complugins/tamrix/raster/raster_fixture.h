// Raster writer fixtures: an output that records what the writer sends, a harness that
// pushes a 1-bit page through band mode, and a walker of the method-5 blocks in a stream.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/streamdecoder.h"
#include "support/testpages.h"
#include "tamrix/raster/pclrasterwriter.h"

namespace raster_test {

using tamrix_test::Bytes;
using tamrix_test::Page1;

// Records every write (one string per call) and serves standard variables from a table.
class FakeOutput : public RasterOutput {
 public:
  std::vector<std::string> writes;
  std::map<uint32_t, uint32_t> vars;
  int failAfter = -1;  // writes that succeed before every further write fails
  uint32_t images = 0;

  HRESULT Write(const uint8_t* bytes, uint32_t size) override {
    if (failAfter == 0) return E_FAIL;
    if (failAfter > 0) --failAfter;
    writes.emplace_back(reinterpret_cast<const char*>(bytes), size);
    return S_OK;
  }
  HRESULT GetStandardVariable(uint32_t index, uint32_t& value) override {
    auto it = vars.find(index);
    if (it == vars.end()) return E_FAIL;
    value = it->second;
    return S_OK;
  }
  void CountImage() override { ++images; }

  std::string All() const {
    std::string s;
    for (const auto& w : writes) s += w;
    return s;
  }
};

// Paper width in master units that gives a 1-bit stride of at least `rowBytes`.
inline uint32_t PaperForRowBytes(uint32_t rowBytes) { return rowBytes * 16; }

// A writer in band mode at `dpi` over a FakeOutput, page started.
struct BandHarness {
  FakeOutput out;
  PclRasterWriter writer;
  uint32_t dpi;

  BandHarness(uint32_t rowBytes, uint32_t bandSize = 0x100000, uint32_t dpiIn = 600) : dpi(dpiIn) {
    out.vars[SVI_PHYSPAPERWIDTH] = PaperForRowBytes(rowBytes);
    out.vars[SVI_TEXTXRES] = out.vars[SVI_TEXTYRES] = dpi;
    writer.Configure(&out, true, 1);
    writer.SetBandSize(bandSize);
    writer.StartPage(false);
  }

  HRESULT Callback(uint32_t id, std::vector<uint32_t> params = {}) {
    int32_t result = 0;
    return writer.CommandCallback(id, static_cast<uint32_t>(params.size()), params.empty() ? nullptr : params.data(),
                                  &result);
  }

  // One raster sequence: start, every row of the page, end.
  void SendPage(const Page1& page) {
    ASSERT_EQ(Callback(20), S_OK);
    for (uint32_t y = 0; y < page.height; ++y) ASSERT_EQ(writer.AddScanline(page.Row(y), page.rowBytes), S_OK);
    ASSERT_EQ(Callback(21), S_OK);
  }

  // The stream as a printer would read it: units and raster resolution of the job, the
  // writer's bytes, a form feed.
  std::string Stream() const {
    const std::string res = std::to_string(dpi);
    return "\x1b&u" + res + "D\x1b*t" + res + "R" + out.All() + "\x0c";
  }
};

// The decoded page's `width` x `height` dots from the cursor's origin: a writer's stream
// sets no page, so a printer keeps its defaults, the logical page of Letter 0.25 inch in
// from the sheet's edge and a top margin of half an inch (at the raster's resolution).
inline tamrix_test::Bitmap FromCursorOrigin(const tamrix_test::DecodedPage& page, uint32_t width, uint32_t height) {
  const uint32_t res = page.images.empty() ? 0 : page.images[0].resolution;
  const uint32_t left = (res + 2) / 4, top = (res + 1) / 2;
  const tamrix_test::Bitmap sheet = page.Compose(left + width, top + height);
  tamrix_test::Bitmap out(width, height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if (sheet.Get(left + x, top + y)) out.Set(x, y);
  return out;
}

// Compares the decoded page with the input, pixel for pixel; reports the first difference.
inline ::testing::AssertionResult DecodesTo(const std::string& stream, const Page1& page) {
  const auto decoded = tamrix_test::Decode(stream);
  if (!decoded.ok()) return ::testing::AssertionFailure() << "decode errors: " << decoded.errors[0].message;
  if (decoded.pages.size() != 1) return ::testing::AssertionFailure() << decoded.pages.size() << " pages";
  const auto bm = FromCursorOrigin(decoded.pages[0], page.width, page.height);
  if (bm.bits == page.bits) return ::testing::AssertionSuccess();
  for (uint32_t y = 0; y < page.height; ++y) {
    for (uint32_t x = 0; x < page.width; ++x) {
      if (bm.Get(x, y) != page.Get(x, y)) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << bm.Get(x, y);
      }
    }
  }
  return ::testing::AssertionFailure() << "bitmaps differ";
}

// One method-5 entry as the stream carries it.
struct Entry {
  uint8_t command;
  uint32_t count;
  Bytes data;
};

// The blocks (ESC*b#W data) of a stream, in order.
inline std::vector<Bytes> Blocks(const std::string& stream) {
  std::vector<Bytes> blocks;
  const auto decoded = tamrix_test::Decode(stream);
  for (const auto& it : decoded.items) {
    if (it.kind == tamrix_test::ItemKind::PclEscape && it.pcl.Key() == "*b" && it.pcl.terminator == 'W') {
      blocks.push_back(it.pcl.data);
    }
  }
  return blocks;
}

inline std::vector<Entry> Entries(const Bytes& block) {
  std::vector<Entry> entries;
  for (size_t i = 0; i + 3 <= block.size();) {
    Entry e{block[i], (uint32_t{block[i + 1]} << 8) | block[i + 2], {}};
    i += 3;
    if (e.command <= 3) {
      e.data.assign(block.begin() + static_cast<long>(i), block.begin() + static_cast<long>(i + e.count));
      i += e.count;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

// Rebuilds the rows of all blocks, each block from a zero seed row (as the printers of
// this kind read them); `rowBytes` is the raster width in bytes. For streams with more rows
// than the stream decoder keeps in one image.
inline std::vector<Bytes> RowsOfBlocks(const std::vector<Bytes>& blocks, size_t rowBytes) {
  std::vector<Bytes> rows;
  for (const auto& block : blocks) {
    Bytes seed(rowBytes, 0);
    for (const auto& e : Entries(block)) {
      if (e.command <= 3) {
        std::string err;
        EXPECT_TRUE(tamrix_test::DecodeRasterRow(e.command, e.data.data(), e.data.size(), seed, rowBytes, &err)) << err;
        rows.push_back(seed);
      } else {
        if (e.command == 4) std::fill(seed.begin(), seed.end(), 0);
        rows.insert(rows.end(), e.count, seed);
      }
    }
  }
  return rows;
}

}  // namespace raster_test
