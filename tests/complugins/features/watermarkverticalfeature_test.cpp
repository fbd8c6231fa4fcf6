// The watermark escape's block: how the kept blocks are framed, which blocks are refused
// (and leave the object as it was), and how each part is written.
#include "features/watermarkverticalfeature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "complugins/tamrix/plugin/tamrix_fakes.h"
#include "win/littleendian.h"

namespace {

// Unidrv's spool writer, one entry per write; it can be told to fail.
class Recorder : public tamrix_test::FakeDriverUni {
 public:
  HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ, PVOID buf, DWORD cb, DWORD* written) override {
    writes.emplace_back(static_cast<const char*>(buf), cb);
    if (written) *written = cb;
    return fail ? E_FAIL : S_OK;
  }
  std::vector<std::string> writes;
  bool fail = false;
};

struct PartAt {
  uint32_t offset = 0;
  std::string bytes;
};

// A received block of `total` bytes (at least what the parts need): the header, zeros,
// and each part at its offset.
std::vector<uint8_t> Received(uint32_t flags, const PartAt& a, const PartAt& b, const PartAt& c, size_t total = 0) {
  size_t size = std::max<size_t>(total, 32);
  for (const PartAt* p : {&a, &b, &c})
    if (!p->bytes.empty()) size = std::max<size_t>(size, p->offset + p->bytes.size());
  std::vector<uint8_t> block(size, 0);
  const uint32_t fields[8] = {static_cast<uint32_t>(size), flags, a.offset, static_cast<uint32_t>(a.bytes.size()),
                              b.offset, static_cast<uint32_t>(b.bytes.size()), c.offset,
                              static_cast<uint32_t>(c.bytes.size())};
  for (int i = 0; i < 8; ++i) LittleEndian::WriteDword(block.data() + 4 * i, fields[i]);
  for (const PartAt* p : {&a, &b, &c}) std::copy(p->bytes.begin(), p->bytes.end(), block.begin() + p->offset);
  return block;
}

std::vector<uint32_t> Header(const ByteBuffer& block) {
  std::vector<uint32_t> fields;
  for (int i = 0; i < 8; ++i) fields.push_back(LittleEndian::ReadDword(block.getLpbyte() + 4 * i));
  return fields;
}

class Watermark : public ::testing::Test {
 protected:
  void SetUp() override {
    feature_.SetDriverInterface(&driver_);
    feature_.SetCapabilityWord(0x80);
  }
  HRESULT Send(const std::vector<uint8_t>& block, DWORD outSize = 0, void* out = nullptr, DWORD page = 1) {
    return feature_.OnEscape(nullptr, page, WatermarkVerticalFeature::kEscape, static_cast<DWORD>(block.size()),
                             block.data(), outSize, out);
  }
  Recorder driver_;
  WatermarkVerticalFeature feature_;
};

TEST_F(Watermark, KeptBlocksAreFramedFromTheReceivedParts) {
  // Part A well behind the header, B after it, C before it; flags copied to both blocks.
  const auto block = Received(0x31, {200, "AAAAAAAAAA"}, {240, std::string(20, 'B')}, {40, "CCC"});
  ASSERT_EQ(Send(block), 1);
  const ByteBuffer& page = *feature_.GetPageBlock();
  EXPECT_EQ(Header(page), (std::vector<uint32_t>{62, 0x31, 32, 10, 42, 20, 0, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(page.getLpbyte()) + 32, 30), "AAAAAAAAAA" + std::string(20, 'B'));
  const ByteBuffer& start = *feature_.GetStartBlock();
  EXPECT_EQ(Header(start), (std::vector<uint32_t>{35, 0x31, 0, 0, 0, 0, 32, 3}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(start.getLpbyte()) + 32, 3), "CCC");
  EXPECT_TRUE(driver_.writes.empty());  // the job has not started: nothing goes out yet
}

TEST_F(Watermark, RefusedEscapesLeaveTheObjectAndAnswerInTheOutputByte) {
  ASSERT_EQ(Send(Received(0, {32, "old-A"}, {}, {37, "old-C"})), 1);
  const ByteBuffer pageBefore = *feature_.GetPageBlock(), startBefore = *feature_.GetStartBlock();
  const auto good = Received(0, {32, "A"}, {}, {});
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    DWORD code;
    DWORD inSize;  // 0xFFFFFFFF: the block's own size
    bool input;
    DWORD outSize;
    bool output;
    HRESULT answer;
    int outputByte;  // what the one-byte output holds afterwards; -1: untouched
  };
  auto header = [](std::initializer_list<uint32_t> f) {
    std::vector<uint8_t> b(32, 0);
    int i = 0;
    for (uint32_t v : f) LittleEndian::WriteDword(b.data() + 4 * i++, v);
    return b;
  };
  const DWORD own = 0xFFFFFFFF;
  const Case cases[] = {
      {"another escape code", good, 0xF4357505, own, true, 1, true, E_NOTIMPL, -1},
      {"no input", good, WatermarkVerticalFeature::kEscape, own, false, 1, true, E_FAIL, 0},
      {"input size 0", good, WatermarkVerticalFeature::kEscape, 0, true, 0, false, E_FAIL, -1},
      {"output of 4 bytes", good, WatermarkVerticalFeature::kEscape, own, true, 4, true, E_FAIL, -1},
      {"output size without buffer", good, WatermarkVerticalFeature::kEscape, own, true, 1, false, E_FAIL, -1},
      {"output buffer without size", good, WatermarkVerticalFeature::kEscape, own, true, 0, true, E_FAIL, -1},
      {"shorter than a header", good, WatermarkVerticalFeature::kEscape, 31, true, 1, true, E_FAIL, 0},
      {"part A past the input", header({40, 0, 32, 9}), WatermarkVerticalFeature::kEscape, own, true, 1, true, E_FAIL,
       0},
      {"part B offset past the input", header({32, 0, 0, 0, 33, 1}), WatermarkVerticalFeature::kEscape, own, true, 1,
       true, E_FAIL, 0},
      {"part C wrapping 32 bits", header({32, 0, 0, 0, 0, 0, 0xFFFFFFF0, 0x20}), WatermarkVerticalFeature::kEscape,
       own, true, 1, true, E_FAIL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    const DWORD size = c.inSize == own ? static_cast<DWORD>(c.block.size()) : c.inSize;
    EXPECT_EQ(feature_.OnEscape(nullptr, 1, c.code, size, c.input ? c.block.data() : nullptr, c.outSize,
                                c.output ? out : nullptr),
              c.answer);
    EXPECT_EQ(out[0], c.outputByte < 0 ? 0xAA : c.outputByte);
    EXPECT_EQ(feature_.GetPageBlock()->bytes(), pageBefore.bytes());
    EXPECT_EQ(feature_.GetStartBlock()->bytes(), startBefore.bytes());
  }
  // An empty part may name any offset; a taken block answers 1 in the output byte.
  uint8_t out = 0xAA;
  EXPECT_EQ(Send(header({32, 0, 0xFFFFFFFF, 0, 0, 0, 12345, 0}), 1, &out), 1);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(feature_.GetPageBlock()->getDword(), 32u);
}

TEST_F(Watermark, PartsSelectorsAndFailedWrites) {
  ASSERT_EQ(Send(Received(0, {32, "<A>"}, {35, "<B>"}, {38, "<C>"})), 1);
  const ByteBuffer* page = feature_.GetPageBlock();
  const ByteBuffer* start = feature_.GetStartBlock();
  EXPECT_TRUE(feature_.WriteBlockPart(nullptr, page, WatermarkVerticalFeature::kPartA));
  EXPECT_TRUE(feature_.WriteBlockPart(nullptr, page, WatermarkVerticalFeature::kPartB));
  EXPECT_TRUE(feature_.WriteBlockPart(nullptr, page, 7));  // any other selector: part A
  EXPECT_TRUE(feature_.WriteBlockPart(nullptr, start, WatermarkVerticalFeature::kPartC));
  EXPECT_TRUE(feature_.WriteBlockPart(nullptr, start, WatermarkVerticalFeature::kPartCWord));
  EXPECT_FALSE(feature_.WriteBlockPart(nullptr, page, WatermarkVerticalFeature::kPartC));  // empty in the page block
  EXPECT_FALSE(feature_.WriteBlockPart(nullptr, nullptr, WatermarkVerticalFeature::kPartA));
  EXPECT_EQ(driver_.writes, (std::vector<std::string>{"<A>", "<B>", "<A>", "<C>", "<C>"}));
  driver_.fail = true;
  EXPECT_FALSE(feature_.WriteBlockPart(nullptr, page, WatermarkVerticalFeature::kPartA));
  EXPECT_FALSE(feature_.WritePageBlock(nullptr, 1, false));  // flags 0: callback 11
}

TEST_F(Watermark, PostScriptKindWritesThePageWordEvenWithoutPartA) {
  feature_.SetCapabilityWord(0x200);
  EXPECT_FALSE(feature_.WritePageBlock(nullptr, 1, false));  // no page block: nothing at all
  EXPECT_TRUE(driver_.writes.empty());
  ASSERT_EQ(Send(Received(0, {}, {32, "<B>"}, {})), 1);
  for (DWORD page : {1u, 2u, 3u}) EXPECT_FALSE(feature_.WritePageBlock(nullptr, page, false));
  EXPECT_EQ(driver_.writes, (std::vector<std::string>{"false ", "true ", "false "}));
}

TEST_F(Watermark, JobFlagsAtTheJobStartAndTheEndOfTheDocument) {
  // No escape in the job: nothing is written and the flags clear.
  feature_.OnJobStartCallback(nullptr);
  EXPECT_TRUE(feature_.IsJobStarted());
  EXPECT_FALSE(feature_.IsStartSent());
  feature_.OnEndDocument(nullptr);
  EXPECT_FALSE(feature_.IsJobStarted());
  EXPECT_TRUE(driver_.writes.empty());
  // Part C of length 0: callback 8 writes nothing but counts the start as sent.
  ASSERT_EQ(Send(Received(0x10, {32, "<A>"}, {}, {})), 1);
  feature_.OnJobStartCallback(nullptr);
  EXPECT_TRUE(feature_.IsStartSent());
  EXPECT_TRUE(driver_.writes.empty());
  // Two escapes before the job's start: only the second block is ever written.
  feature_.OnEndDocument(nullptr);
  ASSERT_EQ(Send(Received(0x10, {32, "<A1>"}, {36, "<B1>"}, {40, "<C1>"})), 1);
  ASSERT_EQ(Send(Received(0x10, {32, "<A2>"}, {36, "<B2>"}, {40, "<C2>"})), 1);
  feature_.OnJobStartCallback(nullptr);
  feature_.WritePageBlock(nullptr, 1, true);
  feature_.OnEndDocument(nullptr);
  EXPECT_EQ(driver_.writes, (std::vector<std::string>{"<C2>", "<A2>", "<B2>"}));
  // The blocks outlive the document; Reset drops them and the writer.
  EXPECT_NE(feature_.GetPageBlock(), nullptr);
  feature_.Reset();
  EXPECT_EQ(feature_.GetPageBlock(), nullptr);
  EXPECT_EQ(feature_.GetStartBlock(), nullptr);
  EXPECT_EQ(feature_.GetDriverInterface(), nullptr);
}

}  // namespace
