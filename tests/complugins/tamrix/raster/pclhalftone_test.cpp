// Halftone patterns: the built-in choice per family, product, speed, PDL and option; the
// product's halftone file and its cache; the printer-data test overrides.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/state_dir.h"
#include "support/test_printer.h"
#include "tamrix/raster/pclhalftone.h"
#include "v2util/globalcaches.h"
#include "v2util/productdata.h"
#include "win/kernel.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace tables = pclhalftone_tables;

namespace {

// The bits by which a job names its page language. The cache key spells them "PCL5" and "PCL6".
constexpr uint32_t kPcl5 = 0x80, kPclXl = 0x40;

// A 600 dpi print job of standard quality, from which each test changes what it needs. As the
// cases below show, option 5240 is Normal, 5241 Hi-Contrast and 5242 Hi-Brightness; resolution
// 5026 is 1200 dpi; job type 7894 is fax; quality 5471 is draft.
HalftoneJob MonoJob(uint32_t capability, int32_t option = 5240) {
  HalftoneJob job;
  job.monochrome = true;
  job.capability = capability;
  job.option = option;
  job.resolution = 5023;
  job.jobType = 7890;
  job.printQuality = 5470;
  job.faxResolution = 8110;
  job.application = u"report.exe";
  return job;
}

// No halftone path is set, so GetHalftone chooses from the built-in tables unless the test fills
// the path in itself.
HalftoneProduct Product(uint32_t family, const char16_t* id, uint32_t speed) {
  HalftoneProduct p;
  p.family = family;
  p.productId = id;
  p.ratedSpeed = speed;
  return p;
}

// In the records with six matrices, indexes 0 to 2 are PCL 5 and 3 to 5 PCL XL, in the order
// Normal, Hi-Brightness, Hi-Contrast. PCL XL with Hi-Contrast is therefore index 5.
ByteBuffer RecordMatrix(const tables::MatrixRecord& r, int index) {
  return ByteBuffer(r.matrices[index], static_cast<DWORD>(r.width * r.height));
}

// ---- Built-in tables.

TEST(HalftoneTables, ChoicePerFamilyProductSpeedAndPdl) {
  struct Case {
    const char* what;
    uint32_t family;
    const char16_t* product;
    uint32_t speed;
    uint32_t capability;
    int32_t option;
    int32_t resolution;
    LONG width, height;
    const tables::MatrixRecord* record;  // expected source, or null for no matrix
    int index;
  };
  // The rows with a null record matter as much as the others: a product, speed or language outside
  // the rules must give an empty result, not the nearest table. KP12 at 1200 dpi, for example, has
  // a matrix for PCL XL but none for PCL 5.
  const Case cases[] = {
      {"KP07 at 35 ppm: set P", 8431, u"KP07", 35, kPcl5, 5240, 5023, 16, 16, &tables::kRecord8431P, 0},
      {"KP07 at 40 ppm: set Q", 8431, u"KP07", 40, kPcl5, 5240, 5023, 16, 16, &tables::kRecord8431Q, 0},
      {"KP06 at 55 ppm, Hi-Brightness: set P", 8431, u"KP06", 55, kPcl5, 5242, 5023, 16, 16, &tables::kRecord8431P, 1},
      {"KP08, PCL XL Hi-Contrast: set P", 8431, u"KP08", 30, kPclXl, 5241, 5023, 16, 16, &tables::kRecord8431P, 5},
      {"KP12 at 1200 dpi, PCL 5: none", 8431, u"KP12", 35, kPcl5, 5240, 5026, 0, 0, nullptr, 0},
      {"KP12 at 1200 dpi, PCL XL: first speed record", 8431, u"KP12", 35, kPclXl, 5240, 5026, 24, 16,
       &tables::kRecord8431HiA, 3},
      {"KP13 at 45 ppm, 1200 dpi: second", 8431, u"KP13", 45, kPclXl, 5240, 5026, 24, 16, &tables::kRecord8431HiB, 3},
      {"KP14 at 75 ppm, 600 dpi: set Q", 8431, u"KP14", 75, kPclXl, 5240, 5023, 16, 16, &tables::kRecord8431Q, 3},
      {"KP13 at 60 ppm: no speed record", 8431, u"KP13", 60, kPcl5, 5240, 5023, 0, 0, nullptr, 0},
      {"another 8431 product: none", 8431, u"GN03", 30, kPcl5, 5240, 5023, 0, 0, nullptr, 0},
      {"8432 Normal (not set counts as Normal)", 8432, u"GN05", 30, kPcl5, 5001, 5023, 12, 8, &tables::kRecord8432, 0},
      {"8432 Hi-Contrast", 8432, u"GN05", 30, kPcl5, 5241, 5023, 12, 8, &tables::kRecord8432, 2},
      {"8432 PCL XL: none", 8432, u"GN05", 30, kPclXl, 5240, 5023, 0, 0, nullptr, 0},
      {"8434 KP15 PCL 5", 8434, u"KP15", 30, kPcl5, 5241, 5023, 128, 128, &tables::kRecord8434Pcl5, 0},
      {"8434 KP15 PCL XL", 8434, u"KP15", 30, kPclXl, 5240, 5023, 256, 256, &tables::kRecord8434PclXl, 3},
      {"8434 other product: none", 8434, u"GN07", 30, kPcl5, 5240, 5023, 0, 0, nullptr, 0},
      {"8430 KP16 PCL 5, option fixed to Normal", 8430, u"KP16", 30, kPcl5, 5241, 5023, 96, 96, &tables::kRecord8430, 0},
      {"8430 KP16 PCL XL: none", 8430, u"KP16", 30, kPclXl, 5240, 5023, 0, 0, nullptr, 0},
      {"8433: none", 8433, u"KP31", 30, kPcl5, 5240, 5023, 0, 0, nullptr, 0},
  };
  // One object serves all cases, while each case gets a fresh result, so a matrix left from the
  // case before cannot pass for a new one.
  PclHalftone halftone;
  for (const auto& c : cases) {
    HalftoneJob job = MonoJob(c.capability, c.option);
    job.resolution = c.resolution;
    PdevHalftone out;
    // The null last argument means that there is no source of test overrides, so the choice rests
    // on job and product alone.
    halftone.GetHalftone(out, job, Product(c.family, c.product, c.speed), nullptr);
    EXPECT_EQ(out.width, c.width) << c.what;
    EXPECT_EQ(out.height, c.height) << c.what;
    // The built-in tables carry a matrix only; a tone curve can come from a halftone file or a
    // test override.
    EXPECT_TRUE(out.toneCurve.isEmpty()) << c.what;
    if (c.record) {
      EXPECT_EQ(out.matrix, RecordMatrix(*c.record, c.index)) << c.what;
    } else {
      EXPECT_TRUE(out.matrix.isEmpty()) << c.what;
    }
  }
}

// Every rated speed of the family-8431 speed rules, at 600 and 1200 dpi.
TEST(HalftoneTables, Family8431SpeedGroups) {
  PclHalftone halftone;
  // PCL XL is used throughout because the 1200 dpi records are not offered to PCL 5. With the
  // Normal option that makes index 3 the expected matrix everywhere in this test.
  const auto pick = [&](const char16_t* product, uint32_t speed, int32_t resolution) {
    HalftoneJob job = MonoJob(kPclXl, 5240);
    job.resolution = resolution;
    PdevHalftone out;
    halftone.GetHalftone(out, job, Product(8431, product, speed), nullptr);
    return out.matrix;
  };
  const ByteBuffer setP = RecordMatrix(tables::kRecord8431P, 3), setQ = RecordMatrix(tables::kRecord8431Q, 3);
  for (const char16_t* product : {u"KP06", u"KP11", u"KP07"}) {
    // The speeds do not split at a threshold: 38 takes set P, 40 set Q, and 45 set P again. They
    // have to be matched one by one, not by range.
    for (uint32_t speed : {32u, 35u, 38u, 45u, 55u}) EXPECT_EQ(pick(product, speed, 5023), setP) << speed;
    for (uint32_t speed : {30u, 40u, 50u, 65u}) EXPECT_EQ(pick(product, speed, 5023), setQ) << speed;
  }
  // The first two groups share set P at 600 dpi and part only at 1200 dpi, so both resolutions are
  // needed to tell the three groups apart.
  const struct {
    std::vector<uint32_t> speeds;
    const tables::MatrixRecord* at600;
    const tables::MatrixRecord* at1200;
  } groups[] = {{{30, 32, 35, 38}, &tables::kRecord8431P, &tables::kRecord8431HiA},
                {{40, 45, 50, 55}, &tables::kRecord8431P, &tables::kRecord8431HiB},
                {{65, 75, 87, 90}, &tables::kRecord8431Q, &tables::kRecord8431HiC}};
  for (const char16_t* product : {u"KP12", u"KP13", u"KP14"}) {
    for (const auto& g : groups) {
      for (uint32_t speed : g.speeds) {
        EXPECT_EQ(pick(product, speed, 5023), RecordMatrix(*g.at600, 3)) << speed;
        EXPECT_EQ(pick(product, speed, 5026), RecordMatrix(*g.at1200, 3)) << speed;
      }
    }
    // Speeds between and beyond the groups are not rounded to a neighbour; they get no matrix.
    for (uint32_t speed : {31u, 60u, 100u}) EXPECT_TRUE(pick(product, speed, 5023).isEmpty()) << speed;
  }
}

TEST(HalftoneTables, FaxJobsByFaxResolution) {
  PclHalftone halftone;
  // The last pair is a resolution code outside the three known ones, which falls back to the first
  // fax record.
  const std::pair<int32_t, const tables::MatrixRecord*> cases[] = {
      {8110, &tables::kRecord8431F1}, {8111, &tables::kRecord8431F2}, {8112, &tables::kRecord8431F3},
      {5001, &tables::kRecord8431F1}};
  for (const auto& [resolution, record] : cases) {
    HalftoneJob job = MonoJob(kPcl5);
    job.jobType = 7894;
    job.faxResolution = resolution;
    PdevHalftone out;
    // For a print job this product gets no matrix at all, so a result here shows that the fax
    // choice is made without the product rules.
    halftone.GetHalftone(out, job, Product(8431, u"GN03", 30), nullptr);  // every product
    EXPECT_EQ(out.matrix, RecordMatrix(*record, 0)) << resolution;
  }
}

TEST(HalftoneTables, FixedFirstRowsAndWellFormedThresholds) {
  const std::vector<uint8_t> p5{67, 41, 17, 85, 108, 211, 179, 135, 65, 40, 17, 83, 105, 208, 176, 131};
  const std::vector<uint8_t> pxl{141, 173, 208, 122, 102, 22, 47, 79, 143, 175, 209, 125, 105, 24, 50, 82};
  const std::vector<uint8_t> n8432{151, 119, 86, 97, 129, 162, 154, 121, 89, 100, 132, 164};
  const std::vector<uint8_t> b8432{206, 179, 149, 159, 188, 214, 209, 181, 153, 163, 191, 215};
  const std::vector<uint8_t> c8432{170, 108, 52, 68, 128, 188, 176, 112, 56, 72, 134, 192};
  // The matrices are stored row by row, so the first `width` bytes are the top row.
  auto first = [](const tables::MatrixRecord& r, int i) {
    return std::vector<uint8_t>(r.matrices[i], r.matrices[i] + r.width);
  };
  EXPECT_EQ(first(tables::kRecord8431P, 0), p5);
  EXPECT_EQ(first(tables::kRecord8431P, 3), pxl);
  EXPECT_EQ(first(tables::kRecord8432, 0), n8432);
  EXPECT_EQ(first(tables::kRecord8432, 1), b8432);
  EXPECT_EQ(first(tables::kRecord8432, 2), c8432);

  const tables::MatrixRecord* all[] = {
      &tables::kRecord8430,   &tables::kRecord8431P,  &tables::kRecord8431Q,  &tables::kRecord8431HiA,
      &tables::kRecord8431HiB, &tables::kRecord8431HiC, &tables::kRecord8431F1, &tables::kRecord8431F2,
      &tables::kRecord8431F3, &tables::kRecord8432,   &tables::kRecord8434Pcl5, &tables::kRecord8434PclXl};
  int matrices = 0;
  for (const auto* r : all) {
    for (const uint8_t* m : r->matrices) {
      // A record may leave slots empty, for options or languages it does not serve. Skipping them
      // would also hide a lost matrix, which is why the total is checked after the loop.
      if (!m) continue;
      ++matrices;
      // Thresholds 1..255 that spread over the range (a matrix, not a constant).
      uint8_t lo = 255, hi = 0;
      for (int i = 0; i < r->width * r->height; ++i) {
        lo = std::min(lo, m[i]);
        hi = std::max(hi, m[i]);
      }
      // A threshold of 0 is ruled out for the built-in matrices, although the halftone file's
      // padding does produce zeros.
      EXPECT_GE(lo, 1);
      EXPECT_LT(lo, 70);  // Hi-Brightness starts higher
      EXPECT_GT(hi, 215);
    }
  }
  // When a matrix is added to or removed from a record, this total has to change with it.
  EXPECT_EQ(matrices, 45);
}

TEST(HalftoneTables, ColourJobsGetNoMatrix) {
  PclHalftone halftone;
  HalftoneJob job = MonoJob(kPcl5);
  job.monochrome = false;
  PdevHalftone out;
  // A monochrome job with this same product and option gets the 12 x 8 table, so the colour flag
  // alone makes the difference.
  halftone.GetHalftone(out, job, Product(8432, u"GN05", 30), nullptr);
  EXPECT_EQ(out.width, 0);
  EXPECT_TRUE(out.matrix.isEmpty());
}

// ---- The halftone file.

class HalftoneFile : public ::testing::Test {
 protected:
  // The caches are shared by the whole process. Without clearing them, an entry from an earlier
  // test with the same key would be returned and the file of this test not read.
  void SetUp() override { GlobalCaches::ClearAll(); }

  // Takes the model through the product data folders, so family, speed and halftone path come from
  // the model's own files instead of being set by hand.
  static HalftoneProduct Model(const std::string& id) {
    ProductData data;
    EXPECT_TRUE(data.LoadFromFolder(ProductData::FindModelFolder("", id))) << data.GetLoadError();
    return HalftoneProduct::From(data);
  }
  // A file of `body` inside HalftoneSettings with every switch on, and `sets` as the
  // PCL 5 Normal sets.
  std::string WriteFile(const std::string& name, const std::string& content) {
    const std::string path = tamrix_test::CurrentStateDir() + "/" + name;
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before anyone gets the path.
    std::ofstream(path) << content;
    return path;
  }
  // The switches decide which job properties are compared with a set's filters. Tests pass "Yes"
  // and "yes" to show that the case of the word does not matter.
  static std::string File(const std::string& sets, const std::string& switches = "Yes") {
    std::string s = "<?xml version=\"1.0\"?><Root><HalftoneSettings>";
    for (const char* n : {"UseFaxHalftones", "UsePrintQualityHalftones", "UsePrintResolutionHalftones",
                          "UseFaxResolutionHalftones", "UseRatedSpeedHalftones", "UseApplicationHalftones"}) {
      s += std::string("<") + n + ">" + switches + "</" + n + ">";
    }
    return s + "</HalftoneSettings><PCL5><VLT_NORMAL_HT>" + sets + "</VLT_NORMAL_HT></PCL5></Root>";
  }
  // Goes straight to the parser instead of through GetHalftone, so each call reads the file anew.
  // The sizes test depends on this, since it rewrites one file name for every case.
  PdevHalftone Parse(const std::string& path, const HalftoneJob& job, uint32_t speed = 45) {
    PdevHalftone out;
    HalftoneProduct p = Product(8431, u"GN24", speed);
    p.halftonePath = CXString::FromUtf8(path);
    PclHalftone::ParseHalftoneXml(out, p.halftonePath, job, p);
    return out;
  }
};

TEST_F(HalftoneFile, ModelGN24ChoosesTheFirstFittingSet) {
  const HalftoneProduct gn24 = Model("GN24");
  // Fatal because the draft case below fits its set only at this speed.
  ASSERT_EQ(gn24.ratedSpeed, 45u);
  PclHalftone halftone;
  struct Case {
    const char* what;
    uint32_t capability;
    int32_t option, jobType, quality;
    LONG width, height;
    bool toneCurve;
  };
  // Every case differs from the others in language, option, job type or quality. These are all
  // parts of the cache key, so no case is answered with the entry of another.
  const Case cases[] = {
      {"a print of standard quality: the set for any quality, with its tone curve", kPcl5, 5240, 7890, 5470, 16, 16,
       true},
      {"draft at 45 ppm (listed with 35)", kPcl5, 5240, 7890, 5471, 8, 8, false},
      {"a LAN-fax job", kPcl5, 5240, 7894, 5470, 4, 4, false},
      {"output width 8 without a height: 8 x 16", kPcl5, 5241, 7890, 5470, 8, 16, false},
      {"PCL XL", kPclXl, 5240, 7890, 5470, 8, 8, false},
      {"no set for the option: no matrix, and no table either", kPcl5, 5242, 7890, 5470, 0, 0, false},
  };
  for (const auto& c : cases) {
    HalftoneJob job = MonoJob(c.capability, c.option);
    job.jobType = c.jobType;
    job.printQuality = c.quality;
    PdevHalftone out;
    halftone.GetHalftone(out, job, gn24, nullptr);
    EXPECT_EQ(out.width, c.width) << c.what;
    EXPECT_EQ(out.height, c.height) << c.what;
    // The byte count must be exactly width times height, also when output sizes replace the
    // declared ones, as in 8 x 16 = 128.
    EXPECT_EQ(out.matrix.getDword(), static_cast<DWORD>(c.width * c.height)) << c.what;
    // A tone curve is either absent or a full 256 bytes, one for each input level.
    EXPECT_EQ(out.toneCurve.getDword(), c.toneCurve ? 256u : 0u) << c.what;
  }
}

TEST_F(HalftoneFile, RatedSpeedFilter) {
  const std::string sizes = "<HalftoneSizeX>4</HalftoneSizeX><HalftoneSizeY>4</HalftoneSizeY>";
  const std::string path = WriteFile(
      "speed.xml",
      File("<HalftoneSet><vdrv-rated-speed>35, 45</vdrv-rated-speed>" + sizes + "<HalftoneArray>1</HalftoneArray></HalftoneSet>"
           "<HalftoneSet><vdrv-rated-speed>40</vdrv-rated-speed>" + sizes + "<HalftoneArray>2</HalftoneArray></HalftoneSet>"
           "<HalftoneSet><vdrv-rated-speed>any</vdrv-rated-speed>" + sizes + "<HalftoneArray>3</HalftoneArray></HalftoneSet>",
           "yes"));
  // 45 fits both the first set and "any", and the first in file order wins. 50 is in neither list,
  // so it passes over two sets and lands on "any". The first matrix byte tells which set was
  // taken.
  const std::pair<uint32_t, uint8_t> cases[] = {{45, 1}, {35, 1}, {40, 2}, {50, 3}};
  for (const auto& [speed, first] : cases) {
    const PdevHalftone out = Parse(path, MonoJob(kPcl5), speed);
    ASSERT_EQ(out.matrix.getDword(), 16u) << speed;
    EXPECT_EQ(out.matrix.getLpbyte()[0], first) << speed;
  }
}

TEST_F(HalftoneFile, SizesArraysAndNumberLists) {
  // Ten numbers are fewer than any accepted size here, so byte 9 holds the last number and byte 10
  // the first filler zero.
  const std::string ten = "<HalftoneArray>1 2 3 4 5 6 7 8 9 10</HalftoneArray>";
  auto set = [](const std::string& inner) { return "<HalftoneSet>" + inner + "</HalftoneSet>"; };
  struct Case {
    const char* what;
    std::string sets;
    LONG width, height;
  };
  // A side may be at most 256, so 300 and 257 are refused, for declared and output sizes alike. A
  // refused set leaves both sizes at 0 rather than being cut down to the limit.
  const Case cases[] = {
      {"16 x 16 with 10 numbers", set("<HalftoneSizeX>16</HalftoneSizeX><HalftoneSizeY>16</HalftoneSizeY>" + ten), 16,
       16},
      {"declared 300 wide: no matrix", set("<HalftoneSizeX>300</HalftoneSizeX><HalftoneSizeY>16</HalftoneSizeY>" + ten),
       0, 0},
      {"output height 257: no matrix",
       set("<HalftoneSizeX>4</HalftoneSizeX><HalftoneSizeY>4</HalftoneSizeY><HalftoneOutputSizeY>257</HalftoneOutputSizeY>" +
           ten),
       0, 0},
      {"no height: no matrix", set("<HalftoneSizeX>4</HalftoneSizeX>" + ten), 0, 0},
      {"output 4 x 8 of a 4 x 4: padded with zeros",
       set("<HalftoneSizeX>4</HalftoneSizeX><HalftoneSizeY>4</HalftoneSizeY><HalftoneOutputSizeY>8</HalftoneOutputSizeY>" +
           ten),
       4, 8},
  };
  for (const auto& c : cases) {
    const PdevHalftone out = Parse(WriteFile("sizes.xml", File(c.sets)), MonoJob(kPcl5));
    EXPECT_EQ(out.width, c.width) << c.what;
    EXPECT_EQ(out.height, c.height) << c.what;
    ASSERT_EQ(out.matrix.getDword(), static_cast<DWORD>(c.width * c.height)) << c.what;
    // Without a matrix there are no bytes to look at, and indexes 9 and 10 would lie outside the
    // buffer.
    if (c.width) {
      EXPECT_EQ(out.matrix.getLpbyte()[9], 10) << c.what;
      EXPECT_EQ(out.matrix.getLpbyte()[10], 0) << c.what;
      EXPECT_EQ(out.matrix.bytes().back(), 0) << c.what;
    }
  }

  // The buffer's size sets how many numbers are read. The three spell 16 in hexadecimal, octal and
  // decimal, with braces, commas and blanks as separators.
  ByteBuffer three(3);
  PclHalftone::ParseNumberList(u"{0x10, 020,16}", three);
  EXPECT_EQ(three.bytes(), (std::vector<BYTE>{16, 16, 16}));
  ByteBuffer wrap(4);
  // 258 keeps 2, -1 becomes 255, the word counts as 0, and 7 fills the fourth byte. The remaining
  // 8 and 9 are dropped without an error.
  PclHalftone::ParseNumberList(u"\t258\r\n-1,word 7 8 9", wrap);  // low 8 bits; text reads 0
  EXPECT_EQ(wrap.bytes(), (std::vector<BYTE>{2, 255, 0, 7}));
}

TEST_F(HalftoneFile, BrokenFilesGiveNoMatrixAndAreCached) {
  PclHalftone halftone;
  struct Case {
    const char* what;
    HalftoneProduct product;
    uint32_t capability;
  };
  const Case cases[] = {
      {"GN25: not well-formed", Model("GN25"), kPcl5},
      {"GN26: a set too large (the 12 x 8 table is not used)", Model("GN26"), kPcl5},
      {"GN26 PCL XL: no PCL6 element", Model("GN26"), kPclXl},
  };
  for (const auto& c : cases) {
    PdevHalftone out;
    // A width no case expects, so the 0 below proves that GetHalftone reset the result instead of
    // leaving it alone.
    out.width = 99;
    halftone.GetHalftone(out, MonoJob(c.capability), c.product, nullptr);
    // A product with a halftone file does not fall back to the built-in tables when the file is
    // unusable.
    EXPECT_EQ(out.width, 0) << c.what;
    EXPECT_TRUE(out.matrix.isEmpty()) << c.what;
    std::pair<SIZE, ByteBuffer> cached;
    // The failure is stored too, as an entry with an empty matrix, so a broken file is not parsed
    // again for each job. Finding an entry therefore does not mean that there is a matrix.
    EXPECT_TRUE(GlobalCaches::CheckPCLHalftonesCache(PclHalftone::BuildCacheKey(MonoJob(c.capability), c.product),
                                                     cached))
        << c.what;
  }
}

TEST_F(HalftoneFile, SecondPdevFindsTheCacheEntry) {
  const std::string sizes = "<HalftoneSizeX>4</HalftoneSizeX><HalftoneSizeY>4</HalftoneSizeY>";
  const std::string path =
      WriteFile("cache.xml", File("<HalftoneSet>" + sizes + "<HalftoneArray>7</HalftoneArray><TRCArray>9</TRCArray></HalftoneSet>"));
  HalftoneProduct p = Product(8431, u"GN24", 45);
  p.halftonePath = CXString::FromUtf8(path);
  PclHalftone halftone;
  PdevHalftone first, second;
  halftone.GetHalftone(first, MonoJob(kPcl5), p, nullptr);
  // Removing the file between the two calls leaves the cache as the only place the second result
  // can come from.
  std::remove(path.c_str());  // a second read would find nothing
  halftone.GetHalftone(second, MonoJob(kPcl5), p, nullptr);
  EXPECT_EQ(second.width, 4);
  EXPECT_EQ(second.matrix, first.matrix);
  EXPECT_EQ(second.toneCurve, first.toneCurve);
  EXPECT_EQ(second.toneCurve.getLpbyte()[0], 9);
  // One entry is the matrix and the other the tone curve, which is kept under its own key. The
  // count is exact because SetUp emptied the caches.
  EXPECT_EQ(GlobalCaches::GetHalftoneCount(), 2u);
}

TEST(HalftoneCacheKey, NamesTheJob) {
  // Option 5001 is named like Normal in the key, so a job without the option shares the entry of a
  // Normal job, just as it shares the table.
  HalftoneJob job = MonoJob(kPcl5, 5001);
  const HalftoneProduct p = Product(8431, u"GN24", 45);
  // The key holds what a set in the file can be chosen by: product, language, option, job type,
  // quality, resolution, fax resolution, speed and application. A new filter needs its place here,
  // or two jobs with different matrices would share an entry.
  EXPECT_EQ(PclHalftone::BuildCacheKey(job, p).GetAsUtf8(),
            "GN24_PCL5_VLT_NORMAL_HT_print_Standard_600x600dpi_Value8110_45_report.exe");
  job.capability = kPclXl;
  job.jobType = 7894;
  // The suffix keeps the curve from colliding with the matrix of the same job.
  EXPECT_EQ(PclHalftone::BuildTrcCacheKey(job, p).GetAsUtf8(),
            "GN24_PCL6_VLT_NORMAL_HT_Fax_Standard_600x600dpi_Value8110_45_report.exe_TRC");
}

// ---- Test overrides.

class FakeTestValues : public HalftoneTestValues {
 public:
  std::map<std::u16string, DWORD> dwords;
  std::map<std::u16string, ByteBuffer> binaries;
  std::map<std::u16string, ByteBuffer> writtenBinary;
  std::map<std::u16string, std::u16string> writtenText;

  // A missing name returns false and leaves `value` untouched, which is how an override that was
  // not set looks to the caller.
  bool ReadDword(const CXString& name, DWORD& value) override {
    auto it = dwords.find(name.str());
    if (it == dwords.end()) return false;
    value = it->second;
    return true;
  }
  bool ReadBinary(const CXString& name, ByteBuffer& value) override {
    auto it = binaries.find(name.str());
    if (it == binaries.end()) return false;
    value = it->second;
    return true;
  }
  void WriteBinary(const CXString& name, const ByteBuffer& value) override { writtenBinary[name.str()] = value; }
  void WriteString(const CXString& name, const CXString& text) override { writtenText[name.str()] = text.str(); }
};

TEST(HalftoneOverrides, MatrixAndToneCurve) {
  // The 12 x 8 table in force before the overrides. A width of 12 afterwards means that it was
  // kept.
  const ByteBuffer table(std::vector<BYTE>(96, 50).data(), 96);
  struct Case {
    const char* what;
    DWORD enable, sx, sy;
    DWORD dataSize;
    bool applied;
    LONG width;
  };
  // The data must have exactly width times height bytes: 4 x 5 takes 20 and refuses 21. The 15
  // bytes of the second case do match 3 x 5, so there it is the width that is refused.
  const Case cases[] = {
      {"a 4 x 5 test matrix", 1, 4, 5, 20, true, 4},
      {"width 3 is refused", 1, 3, 5, 15, false, 12},
      {"data of the wrong size is refused", 1, 4, 5, 21, false, 12},
      {"2: no matrix", 2, 0, 0, 0, true, 0},
      {"other values change nothing", 7, 0, 0, 0, false, 12},
  };
  for (const auto& c : cases) {
    FakeTestValues values;
    values.dwords[u"TestHalftone_Enable"] = c.enable;
    // Cases without a size leave the size and data names out entirely; value 2 must work without
    // them.
    if (c.sx) {
      values.dwords[u"TestHalftone_SizeX"] = c.sx;
      values.dwords[u"TestHalftone_SizeY"] = c.sy;
      values.binaries[u"TestHalftone_Data"] = ByteBuffer(std::vector<BYTE>(c.dataSize, 9).data(), c.dataSize);
    }
    PdevHalftone h{12, 8, table, {}};
    // True means that the overrides changed something, which includes clearing the matrix: value 2
    // returns true with a width of 0.
    EXPECT_EQ(PclHalftone::ApplyTestOverrides(values, h), c.applied) << c.what;
    EXPECT_EQ(h.width, c.width) << c.what;
    // The feedback tells what is in force, not what was asked for. After a refusal it is the old
    // table, and with no matrix a text goes out under the same name.
    if (c.width) {
      EXPECT_EQ(values.writtenBinary[u"TestHalftoneOutput_Actual_Data_Used"], h.matrix) << c.what;
    } else {
      EXPECT_EQ(values.writtenText[u"TestHalftoneOutput_Actual_Data_Used"],
                u"Unidrv used a default halftone, not a Velto custom halftone.")
          << c.what;
    }
    EXPECT_TRUE(values.writtenText.count(u"TestTRCOutput_Actual_Data_Used") == 0) << c.what;
  }

  FakeTestValues trc;
  trc.dwords[u"TestTRC_Enable"] = 1;
  // A tone curve needs exactly 256 bytes. One byte short is refused, and the feedback then says so
  // in words.
  trc.binaries[u"TestTRC_Data"] = ByteBuffer(std::vector<BYTE>(255, 1).data(), 255);
  PdevHalftone h;
  EXPECT_FALSE(PclHalftone::ApplyTestOverrides(trc, h));
  EXPECT_EQ(trc.writtenText[u"TestTRCOutput_Actual_Data_Used"], u"No TRC will be used");
  trc.binaries[u"TestTRC_Data"] = ByteBuffer(std::vector<BYTE>(256, 1).data(), 256);
  EXPECT_TRUE(PclHalftone::ApplyTestOverrides(trc, h));
  EXPECT_EQ(h.toneCurve.getDword(), 256u);
  EXPECT_EQ(trc.writtenBinary[u"TestTRCOutput_Actual_Data_Used"], h.toneCurve);
}

TEST(HalftoneOverrides, ApplyToColourJobsToo) {
  FakeTestValues values;
  values.dwords[u"TestHalftone_Enable"] = 1;
  values.dwords[u"TestHalftone_SizeX"] = 4;
  values.dwords[u"TestHalftone_SizeY"] = 4;
  values.binaries[u"TestHalftone_Data"] = ByteBuffer(std::vector<BYTE>(16, 3).data(), 16);
  HalftoneJob job = MonoJob(kPcl5);
  job.monochrome = false;
  PdevHalftone out;
  // The tables give a colour job nothing, so the 4 x 4 matrix can come only from the overrides,
  // which GetHalftone applies whether or not the job is monochrome.
  PclHalftone().GetHalftone(out, job, Product(8432, u"GN05", 30), &values);
  EXPECT_EQ(out.width, 4);
  EXPECT_EQ(out.matrix.getDword(), 16u);
}

// Through a printer of the stand-in spooler: values set by an administrator, read on a
// user's handle, feedback written back; a handle that is no printer changes nothing.
TEST(HalftoneOverrides, PrinterDataOfAPrinter) {
  winstub::PrinterDefinition def = tamrix_test::TestPrinter::Definition(u"Halftone test printer", "GN05");
  def.port = u"LPT1:";
  def.driverName = u"Tamrix PCL";
  tamrix_test::TestPrinter printer(def);
  ASSERT_TRUE(printer.IsDefined());
  // Two handles, because setting the value takes administrator rights, while the override code
  // must manage with a handle that has use access only.
  HANDLE admin = printer.Open(PRINTER_ALL_ACCESS);
  HANDLE use = printer.Open(PRINTER_ACCESS_USE);
  DWORD two = 2;
  ASSERT_EQ(SetPrinterDataW(admin, const_cast<LPWSTR>(u"TestHalftone_Enable"), REG_DWORD,
                            reinterpret_cast<LPBYTE>(&two), 4),
            ERROR_SUCCESS);

  PrinterHalftoneTestValues values(use);
  PdevHalftone out;
  PclHalftone().GetHalftone(out, MonoJob(kPcl5), Product(8432, u"GN05", 30), &values);
  EXPECT_EQ(out.width, 0);  // the table's 12 x 8 was cleared
  WCHAR text[80] = {};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(use, const_cast<LPWSTR>(u"TestHalftoneOutput_Actual_Data_Used"), &type,
                            reinterpret_cast<LPBYTE>(text), sizeof text, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // GetPrinterData counts bytes and includes the terminating null: 60 characters and the null make
  // 61 x 2 = 122.
  EXPECT_EQ(needed, 122u);

  // Reads on such a handle fail, which must count as a value not set and not as an error, so the
  // 12 x 8 table stays.
  PrinterHalftoneTestValues nothing(reinterpret_cast<HANDLE>(0x1234));
  PdevHalftone kept;
  PclHalftone().GetHalftone(kept, MonoJob(kPcl5), Product(8432, u"GN05", 30), &nothing);
  EXPECT_EQ(kept.width, 12);
}

}  // namespace
