// CRC-32 and Hash32 against published check values.
#include "v2util/crc32.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const BYTE* B(const char* s) { return reinterpret_cast<const BYTE*>(s); }
DWORD Len(const char* s) { return static_cast<DWORD>(std::strlen(s)); }

TEST(Crc32, StandardCheckValues) {
  const struct {
    const char* text;
    DWORD crc;
  } cases[] = {
      {"123456789", 0xCBF43926u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto& c : cases) EXPECT_EQ(Crc32::GetCrc(B(c.text), Len(c.text)), c.crc) << c.text;
}

TEST(Crc32, SeedContinuesACrc) {
  // The seed is the CRC so far: a CRC taken in two pieces equals the CRC of the whole.
  const DWORD first = Crc32::GetCrc(B("12345"), 5);
  EXPECT_EQ(Crc32::GetCrc(B("6789"), 4, first), 0xCBF43926u);
  // A fixed seed gives a different, repeatable answer; no bytes answer the seed.
  EXPECT_NE(Crc32::GetCrc(B("123456789"), 9, 0x534B47B9u), 0xCBF43926u);
  EXPECT_EQ(Crc32::GetCrc(B("123456789"), 9, 0x534B47B9u), Crc32::GetCrc(B("123456789"), 9, 0x534B47B9u));
  EXPECT_EQ(Crc32::GetCrc(nullptr, 0, 0x534B47B9u), 0x534B47B9u);
  EXPECT_EQ(Crc32::GetCrc(nullptr, 10, 0x534B47B9u), 0x534B47B9u);
  EXPECT_EQ(Crc32::GetCrc(ByteBuffer(B("123456789"), 9)), 0xCBF43926u);
}

TEST(Hash32, Fnv1aCheckValues) {
  const struct {
    const char* text;
    DWORD hash;
  } cases[] = {
      {"", 0x811C9DC5u},
      {"a", 0xE40C292Cu},
      {"foobar", 0xBF9CF968u},
  };
  for (const auto& c : cases) EXPECT_EQ(Hash32::GetHash32(B(c.text), Len(c.text)), c.hash) << c.text;
}

}  // namespace
