// Compression of registry blobs: round trips, and damaged or forged input refused.
#include "v2util/cabcompressedbuffer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

ByteBuffer Sample(DWORD size, unsigned seed) {
  std::mt19937 rng(seed);
  ByteBuffer b(size);
  // Half repetitive, half random: both branches of deflate are used.
  for (DWORD i = 0; i < size; ++i) b.getLpbyte()[i] = i < size / 2 ? static_cast<BYTE>(i / 7) : static_cast<BYTE>(rng());
  return b;
}

TEST(CabCompressedBuffer, RoundTrips) {
  for (DWORD size : {0u, 1u, 524u, 70000u, 1u << 20}) {
    for (int level : {-1, 0, 9}) {
      SCOPED_TRACE(testing::Message() << size << " bytes, level " << level);
      const ByteBuffer in = Sample(size, size);
      ByteBuffer packed, out(3);
      ASSERT_TRUE(CabCompressedBuffer::CompressBuffer(in.getLpbyte(), in.getDword(), packed, level));
      EXPECT_EQ(packed.getLpbyte()[0] | (packed.getLpbyte()[1] << 8) | (packed.getLpbyte()[2] << 16), static_cast<int>(size));
      ASSERT_TRUE(CabCompressedBuffer::UncompressBuffer(packed, out));
      EXPECT_EQ(out, in);
    }
  }
  ByteBuffer packed;
  ASSERT_TRUE(CabCompressedBuffer::CompressBuffer(Sample(100000, 1), packed));
  EXPECT_LT(packed.getDword(), 60000u);  // the repetitive half shrinks
}

// The densest input there is (all zeros, at the largest size) still inflates; a short form
// that states more than deflate can make of it is refused.
TEST(CabCompressedBuffer, StatedLengthBeyondTheStreamIsRefused) {
  const ByteBuffer zeros(CabCompressedBuffer::kMaxUncompressedSize);
  ByteBuffer packed, out;
  ASSERT_TRUE(CabCompressedBuffer::CompressBuffer(zeros, packed, 9));
  ASSERT_TRUE(CabCompressedBuffer::UncompressBuffer(packed, out));
  EXPECT_EQ(out.getDword(), zeros.getDword());
  ByteBuffer small;
  ASSERT_TRUE(CabCompressedBuffer::CompressBuffer(ByteBuffer(8), small));
  const DWORD body = small.getDword() - 4;
  for (DWORD stated : {body * CabCompressedBuffer::kMostDeflateRatio + 1, CabCompressedBuffer::kMaxUncompressedSize}) {
    std::vector<BYTE> forged = small.bytes();
    for (int i = 0; i < 4; ++i) forged[static_cast<size_t>(i)] = static_cast<BYTE>(stated >> (8 * i));
    EXPECT_FALSE(CabCompressedBuffer::UncompressBuffer(forged.data(), static_cast<DWORD>(forged.size()), out)) << stated;
    EXPECT_TRUE(out.isEmpty());
  }
}

TEST(CabCompressedBuffer, RefusesBadArguments) {
  ByteBuffer out(5);
  EXPECT_FALSE(CabCompressedBuffer::CompressBuffer(nullptr, 4, out));
  EXPECT_TRUE(out.isEmpty());
  const ByteBuffer in = Sample(10, 2);
  EXPECT_FALSE(CabCompressedBuffer::CompressBuffer(in, out, 10));
  EXPECT_FALSE(CabCompressedBuffer::CompressBuffer(in.getLpbyte(), CabCompressedBuffer::kMaxUncompressedSize + 1, out));
}

TEST(CabCompressedBuffer, DamagedInputIsRefused) {
  const ByteBuffer in = Sample(4000, 3);
  ByteBuffer packed;
  ASSERT_TRUE(CabCompressedBuffer::CompressBuffer(in, packed));
  const std::vector<BYTE> good = packed.bytes();
  auto refused = [](std::vector<BYTE> bytes) {
    ByteBuffer out(7);
    const bool ok = CabCompressedBuffer::UncompressBuffer(bytes.data(), static_cast<DWORD>(bytes.size()), out);
    EXPECT_TRUE(out.isEmpty() || ok);
    return !ok;
  };
  // Every cut is refused.
  for (size_t n = 0; n < good.size(); ++n) EXPECT_TRUE(refused({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)})) << n;
  // Stated length too small, too large, over the limit; trailing bytes; a changed body byte.
  std::vector<BYTE> b = good;
  b[0] -= 1;
  EXPECT_TRUE(refused(b));
  b = good;
  b[0] += 1;
  EXPECT_TRUE(refused(b));
  b = good;
  b[3] = 0x02;  // 32 MiB stated
  EXPECT_TRUE(refused(b));
  b = good;
  b.push_back(0);
  EXPECT_TRUE(refused(b));
  std::mt19937 rng(4);
  int changedAccepted = 0;
  for (int i = 0; i < 500; ++i) {
    b = good;
    b[4 + rng() % (b.size() - 4)] ^= static_cast<BYTE>(1 + rng() % 255);
    changedAccepted += refused(b) ? 0 : 1;
  }
  EXPECT_EQ(changedAccepted, 0);  // the Adler-32 check catches a changed body
  EXPECT_TRUE(refused({}));
  ByteBuffer out;
  EXPECT_FALSE(CabCompressedBuffer::UncompressBuffer(nullptr, 10, out));
}

}  // namespace
