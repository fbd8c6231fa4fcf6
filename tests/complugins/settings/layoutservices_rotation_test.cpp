// Layout rules of finishing: feed edge and envelopes, effective orientation, the paper's
// source, and whether the finishing position turns, by family rule set, model and user
// rule, in the base and the VCPT form.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/voempdev.h"
#include "settings/layoutservices.h"
#include "v2util/attributebytes.h"
#include "v2util/productdata.h"

namespace {

// A settings reader over one DocProp list.
class ListReader : public AttributeBytesReader {
 public:
  AttributeBytesIndexedList list;
  AttributeBytesIndexedList* LoadIndexedListForNameSpace(const AttributeBytesNameSpacesId&) override { return &list; }
};

// The DEVMODE mapping's answers.
struct FakeMs : MsLayoutValues {
  int m3 = kOrientationPortrait;
  int width = 2100, length = 2970;  // tenths of a mm
  int outputFormat = 0;
  uint64_t capability = 0x80;
  int GetMsFeatureValueEnum(int32_t code) override { return code == 3 ? m3 : code == 24 ? outputFormat : 0; }
  int GetMsIntegerFeatureValue(int32_t code) override { return code == 13 ? width : code == 14 ? length : 0; }
  uint64_t GetDriverCapabilityWord() override { return capability; }
};

ProductData* Product(const std::string& id) {
  static std::map<std::string, std::unique_ptr<ProductData>> products;
  auto& p = products[id];
  if (!p) {
    p = std::make_unique<ProductData>();
    EXPECT_TRUE(p->LoadFromFolder(ProductData::FindModelFolder("", id))) << p->GetLoadError();
  }
  return p.get();
}

// The job's paper in the settings: 477 -> 210 -> {164 size (mm), 168 value}.
AttributeBytesIndexedList PaperCollection(double widthMm, double lengthMm, const AttributeBytesValue& paperValue) {
  AttributeBytesIndexedList size;
  size.SetAttributeBytes(172, AttributeBytesDimensionValue(Dimension(widthMm, kDimensionUnitMillimetre)));
  size.SetAttributeBytes(173, AttributeBytesDimensionValue(Dimension(lengthMm, kDimensionUnitMillimetre)));
  AttributeBytesIndexedList media;
  media.SetAttributeBytes(164, size);
  media.SetAttributeBytes(168, paperValue);
  AttributeBytesIndexedList paper;
  paper.SetAttributeBytes(210, media);
  return paper;
}

TEST(LayoutRules, FeedEdgeAndEnvelopes) {
  struct Case {
    const char* model;
    uint32_t w, l;
    bool envelope, shortEdge;
  };
  const std::vector<Case> cases = {
      {"GN01", 2100, 2970, false, false},  // A4
      {"GN01", 2159, 2794, false, false},  // Letter
      {"GN01", 2970, 4200, false, true},   // A3
      {"GN01", 1050, 1480, false, true},   // A6
      {"GN01", 1390, 2980, false, false},  // both ends of the long-edge range
      {"GN01", 1389, 2980, false, true},
      {"GN01", 1100, 2200, true, true},    // DL on 8430 follows its sides
      {"GN01", 1109, 2209, true, true},    // under 1 mm off
      {"GN01", 1110, 2210, false, true},   // 1 mm off
      {"GN07", 1100, 2200, true, false},   // 8433: an envelope is never short-edge fed
      {"GN07", 984, 1905, true, false},    // Monarch
      {"KP09", 1048, 2413, true, false},   // 8434, Commercial #10
      {"GN05", 984, 1905, true, true},     // 8432 follows the sides
      {"GN20", 2100, 2970, false, true},   // short-edge-only product
  };
  ListReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.w << "x" << c.l);
    const uint64_t size = PackPaperSize(c.w, c.l);
    EXPECT_EQ(IsEnvelopeSize(Product(c.model), reader, size), c.envelope);
    EXPECT_EQ(IsShortEdgeFeed(Product(c.model), reader, size), c.shortEdge);
  }
}

TEST(LayoutRules, EffectiveOrientationAndRotation) {
  struct Case {
    int m3;
    DWORD pagesPerSheet;
    bool booklet;
    uint64_t capability;
    int32_t effective;
    bool rotated;
  };
  const std::vector<Case> cases = {
      {5010, 7240, false, 0x80, 5010, false}, {5010, 7241, false, 0x80, 5011, false},
      {5011, 7241, false, 0x80, 5010, true},  {5011, 7243, false, 0x40, 5010, true},
      {5010, 7241, false, 0x200, 5011, true}, {5011, 7241, false, 0x200, 5010, false},
      {5011, 7240, true, 0x80, 5010, true},   {5010, 7240, true, 0x80, 5011, false},
      {5011, 7240, true, 0x200, 5010, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m3 << " " << c.pagesPerSheet << " " << c.booklet << " " << c.capability);
    ListReader reader;
    reader.list.SetAttributeBytes(215, AttributeBytesOptionValue(c.pagesPerSheet));
    reader.list.SetAttributeBytes(216, AttributeBytesBooleanValue(c.booklet));
    FakeMs ms;
    ms.m3 = c.m3;
    ms.capability = c.capability;
    EXPECT_EQ(GetEffectiveOrientation(reader, ms), c.effective);
    EXPECT_EQ(IsOrientationRotated(reader, ms), c.rotated);
  }
}

// The settings' own paper size counts for a job that is no fax and whose paper-size
// source (751 = 9685) or paper source (219 = 7260) says so; fax jobs always take the
// DEVMODE's size, whichever setting is on.
TEST(LayoutRules, PaperSizeSource) {
  struct Case {
    DWORD jobType, sizeSource, paperSource;
    bool settingsHaveSize;
    uint64_t expected;
  };
  const uint64_t fromSettings = PackPaperSize(2100, 2970), fromDevmode = PackPaperSize(2159, 2794);
  const std::vector<Case> cases = {
      {7890, 5001, 5001, true, fromDevmode},  {7890, 9685, 5001, true, fromSettings},
      {7890, 5001, 7260, true, fromSettings}, {7894, 9685, 5001, true, fromDevmode},
      {7894, 5001, 7260, true, fromDevmode},  {7890, 9685, 5001, false, fromDevmode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.jobType << " " << c.sizeSource << " " << c.paperSource);
    ListReader reader;
    reader.list.SetAttributeBytes(36, AttributeBytesOptionValue(c.jobType));
    reader.list.SetAttributeBytes(751, AttributeBytesOptionValue(c.sizeSource));
    reader.list.SetAttributeBytes(219, AttributeBytesOptionValue(c.paperSource));
    if (c.settingsHaveSize) {
      reader.list.SetAttributeBytes(477, PaperCollection(210, 297, AttributeBytesOptionValue(6436)));
    }
    FakeMs ms;
    ms.width = 2159;
    ms.length = 2794;
    EXPECT_EQ(GetPaperSizeTenthsMm(reader, ms), c.expected);
  }
}

// One job for the finishing-position rules.
struct Job {
  const char* name;
  const char* model;
  std::vector<std::pair<DWORD, DWORD>> options;  // DocProp option settings
  int m3 = 5010;
  uint32_t w = 2100, l = 2970;                    // the DEVMODE's paper
  uint64_t capability = 0x80;
  int outputFormat = 0;
  bool booklet = false;
  LONG sideJob = 0;                               // 0: item 11 absent
  LONG firstPage = 0;                             // 0: item 24 absent
  DWORD pageCounter = 1;
  bool countFromFirstPage = true;
  bool modelRuleItem = false;                     // collection 144 holds 6280
  const char16_t* userPaperName = nullptr;        // 947 as a user-named paper
  const char16_t* jobPaperName = nullptr;         // 477/210/168 as a user-named paper
  bool base;
  bool vcpt;
};

bool Rotated(const Job& j, bool vcptForm) {
  ListReader reader;
  for (const auto& [feature, value] : j.options) {
    reader.list.SetAttributeBytes(feature, AttributeBytesOptionValue(value));
  }
  reader.list.SetAttributeBytes(216, AttributeBytesBooleanValue(j.booklet));
  if (j.modelRuleItem) {
    AttributeBytesIndexedList items;
    items.SetAttributeBytes(1, AttributeBytesOptionValue(6281));
    items.SetAttributeBytes(2, AttributeBytesOptionValue(6280));
    reader.list.SetAttributeBytes(144, items);
  }
  if (j.userPaperName) reader.list.SetAttributeBytes(947, AttributeBytesNewIdValue(11002, j.userPaperName));
  if (j.jobPaperName)
    reader.list.SetAttributeBytes(477, PaperCollection(300, 500, AttributeBytesNewIdValue(11005, j.jobPaperName)));
  FakeMs ms;
  ms.m3 = j.m3;
  ms.width = static_cast<int>(j.w);
  ms.length = static_cast<int>(j.l);
  ms.capability = j.capability;
  ms.outputFormat = j.outputFormat;
  VOemPdev items;
  if (j.sideJob) items.SetItemLong(PdevItemId::SideJob, j.sideJob);
  if (j.firstPage) items.SetItemLong(PdevItemId::FirstPageOrientation, j.firstPage);
  const LayoutPdevFacts pdev{&items, j.pageCounter};
  ProductData* product = Product(j.model);
  return vcptForm ? IsFinishingPositionRotatedVcpt(product, reader, ms, pdev, j.countFromFirstPage)
                  : IsFinishingPositionRotated(product, reader, ms, pdev, j.countFromFirstPage);
}

// Settings: 36 job type, 48 feed edge, 215 pages per sheet, 947-950 the user rule.
constexpr DWORD kFax = 7894;
constexpr std::pair<DWORD, DWORD> kTwoUp{215, 7241};
constexpr std::pair<DWORD, DWORD> kSefSetting{48, 5441};
constexpr std::pair<DWORD, DWORD> kOrientationRule{949, 10238};
constexpr std::pair<DWORD, DWORD> kUserRuleOn{950, 10240};
constexpr std::pair<DWORD, DWORD> kBothOrientations{948, 10237};
constexpr std::pair<DWORD, DWORD> kPortraitOnly{948, 10235};
constexpr std::pair<DWORD, DWORD> kAnyPaper{947, 6521};
constexpr std::pair<DWORD, DWORD> kAnySefPaper{947, 6520};

TEST(LayoutRules, FinishingPositionRotated) {
  // A3 (2970 x 4200) is fed short edge first, A4 and envelopes on 8431-8434 are not.
  // clang-format off
  const std::vector<Job> jobs = {
      // Exits: a fax answers false in both forms; a side job and PostScript output
      // without finishing in the base form only (the VCPT form keeps its R of true).
      {.name = "fax", .model = "GN05", .options = {{36, kFax}, kUserRuleOn, kAnyPaper, kBothOrientations},
       .m3 = 5011, .base = false, .vcpt = false},
      {.name = "side job", .model = "GN05", .options = {kTwoUp}, .m3 = 5011, .sideJob = 1, .base = false, .vcpt = true},
      {.name = "PS without finishing", .model = "GN05", .options = {kTwoUp}, .capability = 0x200,
       .outputFormat = 5163, .base = false, .vcpt = true},
      {.name = "PS with finishing", .model = "GN05", .options = {kTwoUp}, .capability = 0x200, .outputFormat = 5160,
       .base = true, .vcpt = true},
      // Default rules (8432): R, flipped by 949 for S' and landscape; 48 = 5441 makes S'.
      {.name = "default plain", .model = "GN05", .options = {}, .m3 = 5011, .base = false, .vcpt = false},
      {.name = "default 949 S' landscape", .model = "GN05", .options = {kOrientationRule, kSefSetting}, .m3 = 5011,
       .base = true, .vcpt = true},
      {.name = "default 949 long edge", .model = "GN05", .options = {kOrientationRule}, .m3 = 5011, .base = false,
       .vcpt = false},
      // Basic rules (8430, and 8433 without VCPT).
      {.name = "basic portrait N-up SEF PCL", .model = "GN01", .options = {kTwoUp}, .w = 2970, .l = 4200,
       .base = true, .vcpt = false},
      {.name = "basic portrait N-up SEF PCL 949", .model = "GN01", .options = {kTwoUp, kOrientationRule}, .w = 2970,
       .l = 4200, .base = false,
       .vcpt = true},
      {.name = "basic portrait N-up LEF PCL", .model = "GN01", .options = {kTwoUp}, .base = false, .vcpt = false},
      {.name = "basic portrait N-up LEF PS", .model = "GN01", .options = {kTwoUp}, .capability = 0x200,
       .base = true, .vcpt = true},
      {.name = "basic landscape N-up PCL", .model = "GN01", .options = {kTwoUp}, .m3 = 5011, .base = true,
       .vcpt = true},
      {.name = "basic 8433 portrait N-up SEF PS", .model = "GN07", .options = {kTwoUp}, .w = 2970, .l = 4200,
       .capability = 0x200, .base = true,
       .vcpt = true},
      {.name = "basic 8433 portrait N-up SEF PCL", .model = "GN07", .options = {kTwoUp}, .w = 2970, .l = 4200,
       .base = false, .vcpt = false},
      // 8433: a landscape booklet is rotated (R) under the default rules that VCPT
      // products use; the basic rules do not look at booklets.
      {.name = "8433 VCPT booklet", .model = "KP31", .options = {}, .m3 = 5011, .booklet = true, .base = true,
       .vcpt = true},
      {.name = "8433 booklet", .model = "GN07", .options = {}, .m3 = 5011, .booklet = true, .base = false,
       .vcpt = true},
      // Model rules, group G2 (KP06-KP09) with 949: S' and landscape.
      {.name = "KP07 flips", .model = "KP07", .options = {kOrientationRule}, .m3 = 5011, .w = 2970, .l = 4200,
       .base = true, .vcpt = true},
      {.name = "KP08 keeps", .model = "KP08", .options = {kOrientationRule}, .m3 = 5011, .w = 2970, .l = 4200,
       .base = false, .vcpt = true},
      {.name = "KP06 flips", .model = "KP06", .options = {kOrientationRule}, .m3 = 5011, .w = 2970, .l = 4200,
       .base = true, .vcpt = true},
      {.name = "KP09 flips", .model = "KP09", .options = {kOrientationRule}, .m3 = 5011, .w = 2970, .l = 4200,
       .base = true, .vcpt = true},
      {.name = "KP09 keeps with 5441", .model = "KP09", .options = {kOrientationRule, kSefSetting}, .m3 = 5011,
       .base = false, .vcpt = true},
      {.name = "KP09 5441 portrait flips", .model = "KP09", .options = {kOrientationRule, kSefSetting}, .base = true,
       .vcpt = true},
      // Model rules outside G2: the first page's orientation, from page 1 with the flag,
      // from page 2 without it; the second flip only with it (outside G1, envelopes).
      {.name = "KP01 page 1 flag", .model = "KP01", .options = {kOrientationRule}, .m3 = 5011, .w = 2970, .l = 4200,
       .firstPage = 5010,
       .base = true, .vcpt = true},
      {.name = "KP01 page 1 no flag", .model = "KP01", .options = {kOrientationRule}, .m3 = 5011, .w = 2970,
       .l = 4200, .firstPage = 5010,
       .countFromFirstPage = false, .base = false, .vcpt = false},
      {.name = "KP01 page 2 no flag", .model = "KP01", .options = {kOrientationRule}, .m3 = 5011, .w = 2970,
       .l = 4200, .firstPage = 5010,
       .pageCounter = 2, .countFromFirstPage = false, .base = true, .vcpt = true},
      {.name = "KP01 same orientation", .model = "KP01", .options = {kOrientationRule}, .m3 = 5011, .w = 2970,
       .l = 4200, .firstPage = 5011,
       .base = false, .vcpt = false},
      {.name = "KP01 no first page item", .model = "KP01", .options = {kOrientationRule}, .m3 = 5011, .w = 2970,
       .l = 4200, .base = true,
       .vcpt = true},
      // KP10, C5 envelope fed short edge by setting: no orientation flip, the envelope
      // flip, then the KP10 envelope negation.
      {.name = "KP10 envelope", .model = "KP10", .options = {kOrientationRule, kSefSetting}, .m3 = 5011, .w = 1620,
       .l = 2290, .firstPage = 5011,
       .base = false, .vcpt = false},
      {.name = "KP10 envelope page counter not reached", .model = "KP10",
       .options = {kOrientationRule, kSefSetting}, .m3 = 5011, .w = 1620,
       .l = 2290, .firstPage = 5011, .countFromFirstPage = false, .base = true, .vcpt = false},
      {.name = "KP08 envelope negates", .model = "KP08", .options = {}, .w = 1100, .l = 2200, .base = true,
       .vcpt = false},
      {.name = "KP06 model rule item negates", .model = "KP06", .options = {}, .modelRuleItem = true, .base = true,
       .vcpt = false},
      {.name = "KP07 model rule item ignored", .model = "KP07", .options = {}, .modelRuleItem = true, .base = false,
       .vcpt = false},
      // The user rule: any paper in both orientations sets the base answer and flips the
      // VCPT one; any short-edge paper needs S; the orientation must fit.
      {.name = "user any paper over the model rules", .model = "KP08",
       .options = {kOrientationRule, kUserRuleOn, kAnyPaper, kBothOrientations}, .m3 = 5011, .w = 2970, .l = 4200,
       .base = true, .vcpt = false},
      {.name = "user any paper R", .model = "GN05", .options = {kTwoUp, kUserRuleOn, kAnyPaper, kBothOrientations},
       .m3 = 5011, .base = true,
       .vcpt = false},
      {.name = "user any SEF paper, A3", .model = "GN05", .options = {kUserRuleOn, kAnySefPaper, kBothOrientations},
       .w = 2970, .l = 4200,
       .base = true, .vcpt = true},
      {.name = "user any SEF paper, A4 with 5441", .model = "GN05",
       .options = {kUserRuleOn, kAnySefPaper, kBothOrientations, kSefSetting},
       .base = false, .vcpt = false},
      {.name = "user portrait rule, landscape job", .model = "GN05",
       .options = {kUserRuleOn, kAnyPaper, kPortraitOnly}, .m3 = 5011, .base = false,
       .vcpt = false},
      {.name = "user rule off", .model = "GN05", .options = {kAnyPaper, kBothOrientations}, .base = false,
       .vcpt = false},
      // A paper of the dictionary matches by its value id (A4 6436, Letter 6430).
      {.name = "user A4 rule, A4 job", .model = "GN05", .options = {kUserRuleOn, {947, 6436}, kBothOrientations},
       .base = true, .vcpt = true},
      {.name = "user Letter rule, A4 job", .model = "GN05",
       .options = {kUserRuleOn, {947, 6430}, kBothOrientations}, .base = false, .vcpt = false},
      // A user-named paper matches by the name the settings keep for the job's paper.
      {.name = "user custom paper", .model = "GN05", .options = {kUserRuleOn, kBothOrientations}, .w = 3000,
       .l = 5000, .userPaperName = u"Poster",
       .jobPaperName = u"Poster", .base = true, .vcpt = true},
      {.name = "user custom paper, other name", .model = "GN05", .options = {kUserRuleOn, kBothOrientations},
       .w = 3000, .l = 5000,
       .userPaperName = u"Poster", .jobPaperName = u"Banner", .base = false, .vcpt = false},
  };
  // clang-format on
  for (const Job& j : jobs) {
    SCOPED_TRACE(j.name);
    EXPECT_EQ(Rotated(j, false), j.base);
    EXPECT_EQ(Rotated(j, true), j.vcpt);
  }
}

}  // namespace
