// Hostile input: every truncation and random mutations of sample jobs decode without a crash
// (run under AddressSanitizer), never read past the buffer, and report cut-off input.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "pclencode.h"
#include "support/streamdecoder.h"

namespace tamrix_test {
namespace {

using enc::Append;
using enc::Esc;

const std::string kUel = "\x1B%-12345X";

Bytes PclSample() {
  Bytes b;
  Append(b, kUel + "@PJL JOB NAME=\"t\"\n%VLTbegin: 001.0300\n%VLTend\n@PJL ENTER LANGUAGE=PCL\n");
  Append(b, Esc("E") + Esc("*t600R") + Esc("&u600D") + Esc("&l26a1E") + Esc("&n17Wh") + "ImageAssist=true");
  Append(b, Esc("*v6W") + std::string("\x00\x03\x08\x08\x08\x08", 6) + Esc("*r0U"));
  auto rows = enc::Picture(12, 6, 3);
  Bytes block = enc::AdaptiveBlock(rows, 6);
  Append(b, Esc("*p48x10Y") + Esc("*r48s1A") + Esc("*b5M") + Esc("*b" + std::to_string(block.size()) + "W"));
  Append(b, block);
  Append(b, Esc("*rB") + Esc("*b3M") + Esc("*r1A") + Esc("*b2W") + "\x05\xAA" + Esc("*b2Y") + Esc("*b9M"));
  Append(b, Esc("*b2W") + "\x28\x11" + Esc("*rB") + "\x0C" + kUel + "@PJL EOJ\n" + kUel);
  return b;
}

Bytes XlSample() {
  Bytes b;
  Append(b, kUel + "@PJL ENTER LANGUAGE=PCLXL\n) HP-PCL XL;2;0\n");
  Append(b, Bytes{0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0x41, 0xC0, 0x00, 0xF8, 0x88, 0x48});
  Append(b, Bytes{0xC0, 0x00, 0xF8, 0x22, 0xD1, 0x02, 0x00, 0x02, 0x00, 0xF8, 0x32, 0x6D, 0xFB, 0x04, 1, 2, 3, 4});
  Append(b, Bytes{0xC8, 0xC1, 0x02, 0x00, 'A', '4', 0xF8, 0x25, 0x43, 0xC0, 0x01, 0xF8, 0x03, 0x6A});
  enc::UByte(b, 0, 0x64);
  enc::UByte(b, 0, 0x62);
  enc::UInt16(b, 16, 0x6C);
  enc::UInt16(b, 3, 0x6B);
  b.push_back(0xB0);
  const Bytes modes{0, 1, 3};
  for (uint8_t k = 0; k < 3; ++k) {
    enc::UInt16(b, k, 0x6D);
    enc::UInt16(b, 1, 0x63);
    enc::UByte(b, modes[k], 0x65);
    b.push_back(0xB1);
    Bytes row{0xF0, 0x0F, 0, 0};
    if (modes[k] == 1) row = enc::PackBits(row);
    if (modes[k] == 3) row = {0x03, 0x00, 0x20, 0xAA, 0xBB};
    enc::Data(b, row);
  }
  Append(b, Bytes{0xB2, 0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44, 0x49, 0x42});
  Append(b, kUel + "@PJL EOJ\n" + kUel);
  return b;
}

TEST(Robustness, SamplesDecodeCleanly) {
  for (const Bytes& sample : {PclSample(), XlSample()}) {
    DecodedStream s = Decode(sample);
    EXPECT_TRUE(s.ok()) << s.Dump();
    EXPECT_EQ(s.pages.size(), 1u) << s.Dump();
  }
}

// A job cut short inside escape data, a data block or an XL value must say so; a cut at a
// boundary between items may decode cleanly. Either way no byte past the cut is read.
TEST(Robustness, EveryTruncationDecodesWithinBounds) {
  for (const Bytes& sample : {PclSample(), XlSample()}) {
    size_t flagged = 0;
    for (size_t len = 0; len < sample.size(); ++len) {
      // A fresh heap copy of exactly `len` bytes lets ASan catch any read past the end.
      std::unique_ptr<uint8_t[]> copy(new uint8_t[len ? len : 1]);
      std::copy(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(len), copy.get());
      DecodedStream s = Decode(copy.get(), len);
      flagged += !s.ok();
      for (const auto& it : s.items) ASSERT_LE(it.offset + it.length, len) << s.Dump();
    }
    EXPECT_GT(flagged, sample.size() / 3);
  }
}

TEST(Robustness, TruncatedDataBlocksAreReported) {
  const Bytes pcl = PclSample();
  const Bytes xl = XlSample();
  // Cut inside the adaptive block and inside the halftone's embedded data.
  std::string pclText(pcl.begin(), pcl.end());
  size_t blockAt = pclText.find("\x1B*b5M") + 12;
  DecodedStream a = Decode(pcl.data(), blockAt);
  EXPECT_FALSE(a.ok()) << a.Dump();
  std::string xlText(xl.begin(), xl.end());
  size_t dataAt = xlText.find(std::string("\x6D\xFB\x04", 3)) + 4;
  DecodedStream b = Decode(xl.data(), dataAt);
  EXPECT_FALSE(b.ok()) << b.Dump();
}

TEST(Robustness, HostileNumbersAreClamped) {
  // A 400-digit cursor value and a zero resolution still place the image somewhere defined.
  DecodedStream a = Decode(Esc("*t0R") + Esc("&u0D") + Esc("*p" + std::string(400, '9') + "X") + Esc("*r1A") +
                           Esc("*b1W") + "\x80" + Esc("*rB") + "\x0C");
  ASSERT_TRUE(a.ok()) << a.Dump();
  // Clamped to 1e9 units (300 per inch, default 75 dpi), from the logical page's left edge.
  EXPECT_EQ(a.pages.at(0).images.at(0).x, 250000000 + 19);
  // NaN cursor, a 2^32-1 high image, and a ReadImage far past its height.
  Bytes xl;
  Append(xl, std::string(") HP-PCL XL;2;0\n"));
  Append(xl, Bytes{0xD5, 0x00, 0x00, 0xC0, 0x7F, 0x00, 0x00, 0x80, 0xFF, 0xF8, 0x4C, 0x6B});
  Append(xl, Bytes{0xC0, 0x00, 0xF8, 0x62, 0xC2, 0x10, 0x00, 0x00, 0x00, 0xF8, 0x6C, 0xC2, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8,
                   0x6B, 0xB0});
  Append(xl, Bytes{0xC2, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0x6D, 0xC5, 0x00, 0x00, 0xC0, 0x7F, 0xF8,
                   0x63, 0xC5, 0xFF, 0xFF, 0x7F, 0x7F, 0xF8, 0x65, 0xB1, 0xFB, 0x01, 0x00, 0xB2});
  DecodedStream b = Decode(xl);
  EXPECT_FALSE(b.ok());
  ASSERT_EQ(b.pages.size(), 1u) << b.Dump();
  EXPECT_EQ(b.pages[0].images.at(0).x, 0);
  EXPECT_EQ(b.pages[0].images[0].y, std::numeric_limits<int32_t>::lowest());
}

// A declared raster width far past any page is an error, not a reason to hold gigabytes:
// PCL 5 rows are read at the widest width the decoder takes, a PCL XL image is refused.
TEST(Robustness, AbsurdRasterWidthsAreRefusedWithinBounds) {
  Bytes block{4, 0x01, 0x00, 0, 0x00, 0x02, 0xAA, 0x55, 5, 0x01, 0x00};
  Bytes pcl;
  Append(pcl, Esc("E") + Esc("*r100000S") + Esc("*r1A") + Esc("*b5M") +
                  Esc("*b" + std::to_string(block.size()) + "W"));
  Append(pcl, block);
  Append(pcl, Esc("*rB") + "\x0C");
  const DecodedStream a = Decode(pcl);
  ASSERT_FALSE(a.ok());
  EXPECT_NE(a.Dump().find("source raster width 100000 passes the decoder's limit of 65535 pixels"),
            std::string::npos)
      << a.Dump();
  ASSERT_EQ(a.pages.size(), 1u);
  const RasterImage& image = a.pages[0].images.at(0);
  EXPECT_EQ(image.width, 65535u);
  ASSERT_EQ(image.rows.size(), 513u);
  // 256 white rows, a row of AA 55, and 256 repeats of it.
  EXPECT_FALSE(image.Ink(0, 255));
  EXPECT_TRUE(image.Ink(0, 256));
  EXPECT_FALSE(image.Ink(1, 256));
  EXPECT_TRUE(image.Ink(9, 512));

  Bytes xl;
  Append(xl, std::string(") HP-PCL XL;2;0\n"));
  Append(xl, Bytes{0xC0, 0x00, 0xF8, 0x62, 0xC2, 0x00, 0x00, 0x01, 0x00, 0xF8, 0x6C, 0xC1, 0x10, 0x00, 0xF8, 0x6B, 0xB0});
  const DecodedStream b = Decode(xl);
  ASSERT_FALSE(b.ok());
  EXPECT_NE(b.Dump().find("SourceWidth 65536 passes the decoder's limit of 65535 pixels"), std::string::npos)
      << b.Dump();
}

TEST(Robustness, RandomMutationsNeverCrash) {
  std::mt19937 rng(20261217);
  for (const Bytes& sample : {PclSample(), XlSample()}) {
    for (int round = 0; round < 3000; ++round) {
      Bytes m = sample;
      int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; ++e) {
        size_t at = rng() % m.size();
        switch (rng() % 4) {
          case 0:
            m[at] = static_cast<uint8_t>(rng());
            break;
          case 1:
            m[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
          case 2:
            m.erase(m.begin() + static_cast<std::ptrdiff_t>(at));
            break;
          default:
            m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(rng()));
            break;
        }
        if (m.empty()) m.push_back(0x1B);
      }
      std::unique_ptr<uint8_t[]> copy(new uint8_t[m.size()]);
      std::copy(m.begin(), m.end(), copy.get());
      DecodedStream s = Decode(copy.get(), m.size());
      for (const auto& it : s.items) ASSERT_LE(it.offset + it.length, m.size());
      (void)s.Dump();
      for (const auto& p : s.pages) (void)p.Compose(64, 64);
    }
  }
}

}  // namespace
}  // namespace tamrix_test
