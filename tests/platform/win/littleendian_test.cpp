#include "win/littleendian.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Lowest byte first, at an odd address, with the top bit set (no sign spreads).
TEST(LittleEndian, ReadsAndWritesLowestByteFirstAtAnyAddress) {
  const BYTE bytes[] = {0xEE, 0x01, 0x82, 0x03, 0x84, 0x05, 0x06, 0x07, 0x88};
  EXPECT_EQ(LittleEndian::ReadWord(bytes + 1), 0x8201u);
  EXPECT_EQ(LittleEndian::ReadDword(bytes + 1), 0x84038201u);
  EXPECT_EQ(LittleEndian::ReadQword(bytes + 1), 0x8807060584038201ull);

  BYTE out[7] = {};
  LittleEndian::WriteWord(out + 1, 0x8201);
  LittleEndian::WriteDword(out + 3, 0x84038201u);
  const BYTE want[] = {0x00, 0x01, 0x82, 0x01, 0x82, 0x03, 0x84};
  EXPECT_EQ(0, std::memcmp(out, want, sizeof want));
}

}  // namespace
