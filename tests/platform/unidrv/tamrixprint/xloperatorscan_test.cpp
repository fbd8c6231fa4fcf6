// Unidrv's look at what the page callbacks wrote in PCL XL: an operator counts only where
// it stands as an operator, never inside an attribute value or embedded data.
#include <gtest/gtest.h>

#include <vector>

#include "rasterstream.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Found(const Bytes& b, uint8_t tag) { return unidrv::XlOperatorFoundIn(b.data(), b.size(), tag); }

TEST(XlOperatorScan, FindsOperatorsNotValues) {
  const Bytes comment = {0xC8, 0xC1, 0x04, 0x00, 'C', 'D', 'C', 'D', 0xF8, 0x81, 0x47};  // Comment "CDCD"
  const Bytes origin = {0xD3, 0xF8, 0x43, 0x44, 0x43, 0xF8, 0x2A, 0x75};                // SetPageOrigin
  const Bytes rop = {0xC0, 0x43, 0xF8, 0x2C, 0x7B};                                     // SetROP 0x43
  const Bytes data = {0xB1, 0xFA, 0x02, 0x00, 0x00, 0x00, 0x43, 0x44};                  // ReadImage, 2 bytes
  const Bytes beginPage = {0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x01, 0xF8, 0x26, 0xC8, 0xC0, 0x02,
                           'A',  '4',  0xF8, 0x25, 0xC0, 0x00, 0xF8, 0x34, 0x43};
  const Bytes endPage = {0xC1, 0x00, 0x00, 0xF8, 0x31, 0x44};
  Bytes all;
  for (const Bytes* piece : {&comment, &origin, &rop, &data}) all.insert(all.end(), piece->begin(), piece->end());
  EXPECT_FALSE(Found(all, 0x43));
  EXPECT_FALSE(Found(all, 0x44));
  EXPECT_TRUE(Found(all, 0x75));
  all.insert(all.end(), beginPage.begin(), beginPage.end());
  EXPECT_TRUE(Found(all, 0x43));
  EXPECT_FALSE(Found(all, 0x44));
  all.insert(all.end(), endPage.begin(), endPage.end());
  EXPECT_TRUE(Found(all, 0x44));
  // A piece cut short, or bytes that are no PCL XL, end the walk without a find.
  EXPECT_FALSE(Found(Bytes(beginPage.begin(), beginPage.end() - 1), 0x43));
  EXPECT_FALSE(Found(Bytes{0xC8, 0xC1, 0xFF, 0xFF, 0x43}, 0x43));
  EXPECT_FALSE(Found(Bytes{'@', 'P', 'J', 'L', 0x43}, 0x43));
  EXPECT_FALSE(unidrv::XlOperatorFoundIn(nullptr, 4, 0x43));
}

}  // namespace
