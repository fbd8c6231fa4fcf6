// ByteBuffer: byte forms and bounds against short, odd and forged input.
#include "v2util/bytebuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

ByteBuffer Bytes(std::vector<BYTE> v) { return ByteBuffer(v.data(), static_cast<DWORD>(v.size())); }

TEST(ByteBuffer, LongFormIsFourBytesLittleEndian) {
  const ByteBuffer b = ByteBuffer::createFromLongValue(-2);
  EXPECT_EQ(b, Bytes({0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(b.getAsLongValue(), -2);
  EXPECT_EQ(ByteBuffer::createFromLongValue(0x12345678).getAsLongValue(), 0x12345678);
  // Short buffers read what is there, zero-extended; longer ones read the first four.
  EXPECT_EQ(ByteBuffer().getAsLongValue(), 0);
  EXPECT_EQ(Bytes({0x34, 0x12}).getAsLongValue(), 0x1234);
  EXPECT_EQ(Bytes({1, 0, 0, 0, 9, 9}).getAsLongValue(), 1);
}

TEST(ByteBuffer, TextFormAndItsBoundedReading) {
  const ByteBuffer b(CXString(u"A\u00E9"));
  EXPECT_EQ(b, Bytes({'A', 0, 0xE9, 0, 0, 0}));
  EXPECT_EQ(b.getAsStringValue(), CXString(u"A\u00E9"));
  EXPECT_EQ(ByteBuffer(CXString()).getDword(), 2u);

  struct {
    std::vector<BYTE> bytes;
    const char16_t* expected;
  } const cases[] = {
      {{}, u""},
      {{'A'}, u""},                    // a lone odd byte is no unit
      {{'A', 0, 'B'}, u"A"},           // odd trailing byte ignored, no NUL
      {{'A', 0, 'B', 0}, u"AB"},       // unterminated: stops at the end
      {{'A', 0, 0, 0, 'B', 0}, u"A"},  // stops at the NUL
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bytes(c.bytes).getAsStringValue(), CXString(c.expected)) << c.bytes.size();
  }
  // ANSI reading stops at a NUL or the end.
  EXPECT_EQ(Bytes({'o', 'k', 0xE9}).getAsStringValueFromAnsiBuffer(), CXString(u"ok\u00E9"));
  EXPECT_EQ(Bytes({'o', 0, 'k'}).getAsStringValueFromAnsiBuffer(), CXString(u"o"));
  EXPECT_TRUE(ByteBuffer().getAsStringValueFromAnsiBuffer().IsEmpty());
}

TEST(ByteBuffer, PersistedFormsReadBackToBackAndRefuseForgedLengths) {
  ByteBuffer stream;
  const ByteBuffer first(CXString(u"name"));
  const ByteBuffer second;  // empty
  const ByteBuffer third = Bytes({1, 2, 3});
  first.persistToByteStream(stream);
  second.persistToByteStream(stream);
  third.persistToByteStream(stream);
  EXPECT_EQ(stream.getDword(), 4 + 10 + 4 + 0 + 4 + 3u);

  ByteBuffer a, b, c;
  DWORD offset = 0;
  DWORD used = a.initializeFromByteStream(stream, offset);
  EXPECT_EQ(used, 14u);
  offset += used;
  used = b.initializeFromByteStream(stream, offset);
  EXPECT_EQ(used, 4u);
  offset += used;
  used = c.initializeFromByteStream(stream, offset);
  EXPECT_EQ(used, 7u);
  offset += used;
  EXPECT_EQ(a, first);
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(c, third);
  EXPECT_EQ(a.getAsStringValue(), CXString(u"name"));
  EXPECT_EQ(c.initializeFromByteStream(stream, offset), 0u);  // nothing left

  // A forged length, a truncated stream and a short header are refused; nothing changes.
  ByteBuffer kept = Bytes({7});
  EXPECT_EQ(kept.initializeFromByteStream(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 2})), 0u);
  EXPECT_EQ(kept.initializeFromByteStream(Bytes({5, 0, 0, 0, 1, 2, 3, 4})), 0u);
  EXPECT_EQ(kept.initializeFromByteStream(Bytes({0, 0, 0})), 0u);
  EXPECT_EQ(kept.initializeFromByteStream(nullptr, 100), 0u);
  EXPECT_EQ(kept, Bytes({7}));
  // The length may use exactly what is left.
  EXPECT_EQ(kept.initializeFromByteStream(Bytes({2, 0, 0, 0, 8, 9})), 6u);
  EXPECT_EQ(kept, Bytes({8, 9}));
}

TEST(ByteBuffer, ChangesKeepTheirInvariants) {
  ByteBuffer z(3);
  EXPECT_EQ(z, Bytes({0, 0, 0}));
  EXPECT_EQ(z.getAsByteValue(), 0);
  EXPECT_EQ(ByteBuffer().getAsByteValue(), 0);
  EXPECT_EQ(ByteBuffer().getLpbyte(), nullptr);

  ByteBuffer b = Bytes({1, 2, 3});
  b.resize(5);
  EXPECT_EQ(b, Bytes({1, 2, 3, 0, 0}));
  b.resize(2);
  EXPECT_EQ(b, Bytes({1, 2}));
  EXPECT_EQ(b.getAsByteValue(), 1);

  b.appendAscii(CXString(u"\u00E9x\u4E2D"));  // one byte per character, no NUL
  EXPECT_EQ(b, Bytes({1, 2, 0xE9, 'x', '?'}));
  b.append(b.getLpbyte(), 2);  // appending part of itself
  EXPECT_EQ(b, Bytes({1, 2, 0xE9, 'x', '?', 1, 2}));
  b.setWithLpbyte(b.getLpbyte() + 5, 2);  // replacing with part of itself
  EXPECT_EQ(b, Bytes({1, 2}));
  b.setWithLpbyte(nullptr, 0);
  EXPECT_TRUE(b.isEmpty());

  ByteBuffer moved = std::move(z);
  EXPECT_EQ(moved.getDword(), 3u);
  EXPECT_NE(moved, Bytes({0, 0}));
}

TEST(ByteBuffer, DeleteByteBufferFreesAndClearsTheOwner) {
  ByteBuffer* owned = new ByteBuffer(8);
  DeleteByteBuffer(&owned);
  EXPECT_EQ(owned, nullptr);
  DeleteByteBuffer(&owned);  // already cleared: nothing to do
  DeleteByteBuffer(nullptr);
}

}  // namespace
