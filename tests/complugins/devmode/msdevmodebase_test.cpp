// MsDevmodeBase: the rows kept per driver kind, the translations between MS values, value
// enums and option keywords, the public DEVMODEW fields by code (bounded by dmSize), the
// defaults, and the throws with their trace lines and contexts.
#include "devmode/msdevmodebase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "complugins/devmode/msdevmode_fixture.h"
#include "v2core/featurecatalogue.h"

namespace {

using msdevmode_test::DevmodeBuffer;
using namespace msdevmode_test;

// Expected source name of every throw checked here. ExpectThrow compares it with both the
// exception and the trace record, so it must match exactly: one backslash once the escape is read,
// and no file extension.
constexpr const char16_t* kBaseFile = u"complugins\\msdevmodebase";

// The base with only the public fields behind it, so that its own operations can be
// driven without a private-part strategy.
class PublicOnlyDevmode : public MsDevmodeBase {
 public:
  using MsDevmodeBase::MsDevmodeBase;
  // The null last argument asks the helper to throw when the code has no readable public field.
  // With a found pointer it would return 0 and clear the flag instead, as the scale and
  // short-buffer tests show.
  int GetMsFeatureValue(int32_t code, bool asEnum) override {
    return GetPublicDmFeatureValue_Helper(GetDevmode(), code, asEnum, nullptr);
  }
  // Writes go to whatever buffer GetDevmode returns at the time of the call, so a later SetDevmode
  // redirects them.
  void SetMsFeatureValue(int32_t code, int value, bool asEnum) override {
    SetPublicDmFeatureValue_Helper(GetDevmode(), code, value, asEnum);
  }
  // Says yes to every code, so this class adds no limit of its own and the outcomes below come
  // from the base's rows and field checks.
  bool IsMsFeatureSupported(int32_t) override { return true; }
};

class MsDevmodeBaseTest : public MsDevmodeFixture {
 protected:
  // Builds the object under test for one driver word. `dm` may stay null for tests that only
  // translate values or look at rows; otherwise the object works directly on the caller's buffer,
  // which has to outlive its use.
  PublicOnlyDevmode Make(uint64_t word, DEVMODEW* dm = nullptr) {
    // The word must be installed before construction, because that is when it is read. An object
    // made earlier keeps its own rows when a later Make changes the word, so two driver kinds can
    // be compared within one test.
    SetDriver(word);
    return PublicOnlyDevmode(printer_, dm);
  }
};

// Flattens the kept rows to their codes in stored order, so that one vector comparison catches a
// missing row, an extra or duplicate one, and a change of order.
std::vector<int32_t> Codes(const MsDevmodeBase& b) {
  std::vector<int32_t> out;
  for (const MsFeatureRow& r : b.GetFeatureRows()) out.push_back(r.code);
  return out;
}

TEST_F(MsDevmodeBaseTest, KeepsTheRowsOfEachDriverKindInTableOrder) {
  // The differences between the lists are what matters. Going from PCL 5 colour to mono drops 15,
  // 16 and 34; going to PCL XL colour drops only 31. PostScript trades 30 to 35 for 24 to 29 and
  // adds 4, with 28 kept on mono but not on colour. With no colour bit, 9 goes as well, while 33
  // stays.
  const struct {
    uint64_t word;
    std::vector<int32_t> codes;
  } cases[] = {
      {kPcl5Colour, {23, 10, 19, 20, 21, 3, 30, 11, 8, 5, 6, 9, 15, 16, 12, 13, 14, 7, 17, 31, 32, 35, 33, 34}},
      {kPcl5Mono, {23, 10, 19, 20, 21, 3, 30, 11, 8, 5, 6, 9, 12, 13, 14, 7, 17, 31, 32, 35, 33}},
      {kPclXlColour, {23, 10, 19, 20, 21, 3, 30, 11, 8, 5, 6, 9, 15, 16, 12, 13, 14, 7, 17, 32, 35, 33, 34}},
      {kPostScriptMono, {23, 10, 19, 20, 21, 3, 24, 27, 28, 25, 26, 29, 11, 8, 5, 6, 4, 9, 12, 13, 14, 7, 17}},
      {kPostScriptColour, {23, 10, 19, 20, 21, 3, 24, 27, 25, 26, 29, 11, 8, 5, 6, 4, 9, 15, 16, 12, 13, 14, 7, 17}},
      {kKind100Colour, {10, 8, 5, 6, 9, 15, 16, 12, 13, 14, 7, 17}},
      {kKind400Mono, {10, 3, 8, 5, 6, 9, 12, 13, 14, 7, 17}},
      {0x80, {23, 10, 19, 20, 21, 3, 30, 11, 8, 5, 6, 12, 13, 14, 7, 17, 31, 32, 35, 33}},  // no colour word
  };
  for (const auto& c : cases) {
    const PublicOnlyDevmode b = Make(c.word);
    EXPECT_EQ(Codes(b), c.codes) << std::hex << c.word;
  }
  // Of two rows with one code, the one of the driver's kind and colour is kept.
  const struct {
    // `kindMask` identifies which of the rows sharing a code was kept. 0xC0 is 0x80 | 0x40, one
    // row for both PCL kinds. For code 9 the five kind bits add up to 0x7C0, and the colour bit
    // tells the two rows apart: 0x7C0 | 0x800 is 0xFC0, 0x7C0 | 0x1000 is 0x17C0.
    uint64_t word;
    int32_t code;
    uint32_t kindMask;
    const char* keyword;
    uint32_t displayNameId;
  } rowCases[] = {
      {kPcl5Colour, 3, 0xC0, "Orientation", 0},
      {kPostScriptMono, 3, 0x200, "%Orientation", 0},
      {kKind400Mono, 3, 0x400, "Orientation", 0},
      {kPcl5Colour, 9, 0xFC0, nullptr, 0},
      {kPcl5Mono, 9, 0x17C0, nullptr, 0},
      {0x80 | 0x200 | 0x800, 3, 0xC0, "Orientation", 0},  // several kind bits: the first row answers
      // The PostScript driver's private options.
      {kPostScriptMono, 24, 0x200, "%OutputFormat", 454},
      {kPostScriptMono, 26, 0x200, "%PSErrorHandler", 450},
      {kPostScriptColour, 27, 0x200, "%Mirroring", 423},
  };
  for (const auto& c : rowCases) {
    const PublicOnlyDevmode b = Make(c.word);
    const MsFeatureRow* row = b.FindRow(c.code);
    // A fatal check, since the lines below dereference the row.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kindMask, c.kindMask) << c.code;
    // EXPECT_STREQ treats two null pointers as equal, which is how the code 9 cases state that the
    // row has no keyword.
    EXPECT_STREQ(row->optionKeyword, c.keyword) << c.code;
    EXPECT_EQ(row->displayNameId, c.displayNameId) << c.code;
  }
}

// Which kept rows take part in the data model (exposed) and which live in the public
// DEVMODEW, per driver kind.
TEST_F(MsDevmodeBaseTest, ExposedAndPublicCodesPerDriverKind) {
  // The two flags are independent. On PCL 5 colour, 3 is in both lists, 23 is exposed but not
  // public, 10 is public but not exposed, and 19, 20, 34 and 35 are kept rows that appear in
  // neither.
  const struct {
    uint64_t word;
    std::vector<int32_t> exposed, isPublic;
  } cases[] = {
      {kPcl5Colour,
       {23, 21, 3, 30, 11, 8, 5, 6, 9, 15, 16, 31, 32, 33},
       {10, 3, 11, 8, 5, 6, 9, 15, 16, 12, 13, 14, 7, 17}},
      {kPclXlMono, {23, 21, 3, 30, 11, 8, 5, 6, 9, 32, 33}, {10, 3, 11, 8, 5, 6, 9, 12, 13, 14, 7, 17}},
      {kPostScriptMono,
       {23, 21, 3, 24, 27, 28, 25, 26, 29, 11, 8, 5, 6, 4, 9},
       {10, 3, 11, 8, 5, 6, 4, 9, 12, 13, 14, 7, 17}},
      {kKind100Colour, {8, 5, 6, 9, 15, 16}, {10, 8, 5, 6, 9, 15, 16, 12, 13, 14, 7, 17}},
  };
  for (const auto& c : cases) {
    const PublicOnlyDevmode b = Make(c.word);
    std::vector<int32_t> exposed, isPublic;
    // Walking the rows once keeps both lists in table order, so the comparisons check order as
    // well as membership.
    for (const MsFeatureRow& r : b.GetFeatureRows()) {
      if (r.exposed) exposed.push_back(r.code);
      if (r.isPublic) isPublic.push_back(r.code);
    }
    EXPECT_EQ(exposed, c.exposed) << std::hex << c.word;
    EXPECT_EQ(isPublic, c.isPublic) << std::hex << c.word;
  }
}

// Guards the agreement between two separate tables: a value enum added to a feature row must also
// be offered by the catalogue feature of the same code, and the two names must match.
TEST_F(MsDevmodeBaseTest, EveryValueEnumIsOfferedByItsFeatureInTheCatalogue) {
  const v2core::FeatureCatalogue& catalogue = v2core::FeatureCatalogue::Builtin();
  // The two 0x100 words are here because they select resolution values the other drivers lack,
  // such as 5028 and 5027 in the translation test. They are spelled uint64_t so that the braced
  // list has a single element type.
  for (uint64_t word :
       {kPcl5Colour, kPclXlMono, kPostScriptMono, uint64_t{0x100 | 0x800 | 0x8}, uint64_t{0x100 | 0x4}}) {
    const PublicOnlyDevmode b = Make(word);
    for (const MsFeatureRow& row : b.GetFeatureRows()) {
      const v2core::FeatureDef* feature = catalogue.FindFeature(row.code);
      ASSERT_NE(feature, nullptr) << row.code;
      EXPECT_EQ(feature->name, row.name);
      // A value table ends at the entry whose displayName is null. Integer settings such as code 5
      // have no table at all, and the null test on `e` skips them.
      for (const MsValueEntry* e = row.valueTable; e != nullptr && e->displayName != nullptr; ++e)
        EXPECT_TRUE(feature->OffersValue(static_cast<int32_t>(e->valueEnum))) << row.code << " " << e->valueEnum;
    }
  }
}

// One translation: from the given form, the other two forms of the value.
enum class From { Ms, Enum, Keyword };
// `from` names the member used as input; the others are the expected results. A case is therefore
// not a promise that the value survives a round trip.
struct TranslationCase {
  uint64_t word;
  int32_t code;
  From from;
  int ms;
  int valueEnum;
  const char* keyword;  // null: the entry has no keyword
};

TEST_F(MsDevmodeBaseTest, TranslatesBetweenMsValuesValueEnumsAndKeywordsPerDriverKind) {
  // Several mappings are deliberately not reversible. For code 9 on PCL 5 colour, MS 1 reads as
  // 5971 although 5972 is also written as 1. For code 8, the pair 600 x 1200 has its own entry
  // 5024 on PostScript, but on PCL 5 mono it falls back to 5023, the 600 x 600 default.
  const TranslationCase cases[] = {
      // Orientation: PostScript and Unidrv tables.
      {kPcl5Mono, 3, From::Ms, 2, 5011, "LANDSCAPE_CC90"},
      {kPclXlColour, 3, From::Keyword, 1, 5010, "portrait"},  // keywords match ignoring case
      {kPostScriptMono, 3, From::Enum, 3, 5012, "RotatedLandscape"},
      {kPostScriptMono, 3, From::Keyword, 1, 5010, "PORTRAIT"},
      // Resolution: dmPrintQuality in the high half, dmYResolution in the low half.
      {kPcl5Colour, 8, From::Ms, (600 << 16) | 600, 5023, "Res600x600"},
      {kPclXlMono, 8, From::Keyword, (1200 << 16) | 1200, 5026, "Res1200x1200"},
      {kPcl5Mono, 8, From::Ms, (600 << 16) | 1200, 5023, "Res600x600"},  // unknown: the default's enum
      {kPostScriptMono, 8, From::Ms, (600 << 16) | 1200, 5024, "600x1200dpi"},
      {kPostScriptColour, 8, From::Enum, (1200 << 16) | 600, 5025, "1200x600dpi"},
      {0x100 | 0x800 | 0x8, 8, From::Enum, (2400 << 16) | 2400, 5028, "Res2400x2400"},
      {0x100 | 0x4, 8, From::Enum, (1800 << 16) | 1800, 5027, "1800x1800dpi"},
      // Duplex.
      {kPcl5Colour, 10, From::Ms, 3, 5422, "HORIZONTAL"},
      {kPostScriptMono, 10, From::Ms, 3, 5422, "DuplexTumble"},
      {kPclXlMono, 10, From::Keyword, 2, 5421, "VERTICAL"},
      // Colour mode: MS 1 reads as Monochrome; CustomMono writes as 1.
      {kPcl5Colour, 9, From::Ms, 1, 5971, nullptr},
      {kPcl5Colour, 9, From::Enum, 1, 5972, nullptr},
      {kPostScriptMono, 9, From::Ms, 2, 5970, nullptr},
      // N-up and booklet share "%PagePerSheet".
      {kPcl5Mono, 19, From::Ms, 0, 7240, "1"},
      {kPcl5Mono, 19, From::Keyword, 0, 7240, "Booklet"},
      {kPclXlColour, 19, From::Keyword, 2, 7242, "4"},
      {kPcl5Mono, 20, From::Ms, 0, 5110, "1"},
      {kPcl5Mono, 20, From::Keyword, 0, 5110, "4"},
      {kPostScriptMono, 20, From::Ms, 1, 5111, "Booklet"},
      // Private options of the PostScript driver.
      {kPostScriptMono, 25, From::Keyword, 2, 5171, "2"},
      {kPostScriptMono, 28, From::Ms, 1, 5201, "True"},
      {kPostScriptColour, 29, From::Enum, 3, 5213, "NativeTrueType"},
      // Private options of the PCL drivers.
      {kPcl5Colour, 30, From::Ms, 1, 5221, "False"},
      {kPcl5Mono, 31, From::Keyword, 1, 5230, "RASTERMODE"},
      {kPclXlMono, 32, From::Ms, 2, 5252, "TTF_DOWNLOAD_NONE"},
      {kPclXlMono, 33, From::Keyword, 1, 5241, "VLT_HIGH_CONTRAST_HT"},
      {kPcl5Colour, 34, From::Ms, 0, 5971, "Mono"},
      {kPcl5Colour, 34, From::Keyword, 0, 5972, "CustomMono"},
      {kPclXlColour, 34, From::Enum, 1, 5970, "24bpp"},
      {kPcl5Colour, 35, From::Ms, 1, 5261, "EDGE_TO_EDGE_ON"},
      {kPcl5Mono, 23, From::Keyword, 0, 5150, "False"},
      // Collation, TrueType option, ICM method and intent: every entry.
      {kPcl5Colour, 6, From::Ms, 1, 5410, nullptr},
      {kPcl5Colour, 6, From::Ms, 0, 5411, nullptr},
      {kPostScriptMono, 6, From::Enum, 0, 5411, nullptr},
      {kPcl5Colour, 11, From::Ms, 3, 5053, nullptr},
      {kPcl5Colour, 11, From::Enum, 2, 5051, nullptr},
      {kPcl5Colour, 15, From::Ms, 1, 5070, nullptr},
      {kPcl5Colour, 15, From::Ms, 2, 5071, nullptr},
      {kPcl5Colour, 15, From::Enum, 3, 5072, nullptr},
      {kPcl5Colour, 15, From::Enum, 4, 5073, nullptr},
      {kPcl5Colour, 16, From::Ms, 2, 5092, nullptr},
      {kPcl5Colour, 16, From::Ms, 1, 5093, nullptr},
      {kPcl5Colour, 16, From::Enum, 4, 5090, nullptr},
      {kPcl5Colour, 16, From::Enum, 3, 5091, nullptr},
      // Page order, N-up 16, resolution keywords of both tables.
      {kPcl5Colour, 21, From::Keyword, 0, 5120, "FrontToBack"},
      {kPostScriptMono, 21, From::Ms, 1, 5121, "BackToFront"},
      {kPcl5Mono, 19, From::Ms, 5, 7245, "16"},
      {kPcl5Colour, 8, From::Keyword, (300 << 16) | 300, 5021, "Res300x300"},
      {kPostScriptMono, 8, From::Keyword, (400 << 16) | 400, 5022, "400x400dpi"},
      // The PostScript driver's output format, error handler and mirroring.
      {kPostScriptMono, 24, From::Ms, 2, 5162, "EPS"},
      {kPostScriptMono, 26, From::Keyword, 0, 5180, "False"},
      {kPostScriptColour, 27, From::Ms, 1, 5191, "True"},
  };
  for (const TranslationCase& c : cases) {
    // The stream is switched back to decimal after the driver word; otherwise the code and MS
    // value would be printed in hex too.
    SCOPED_TRACE(testing::Message() << std::hex << c.word << std::dec << " code " << c.code << " ms " << c.ms);
    const PublicOnlyDevmode b = Make(c.word);
    switch (c.from) {
      case From::Ms:
        EXPECT_EQ(b.GetValueEnumFromMsDmValue_Helper(c.code, c.ms), c.valueEnum);
        break;
      case From::Enum:
        EXPECT_EQ(b.GetMsDmValueFromValueEnum_Helper(c.code, c.valueEnum), c.ms);
        break;
      case From::Keyword:
        // The last argument chooses the form of the result: true gives the value enum, false the
        // MS value. Both are checked from the same keyword.
        EXPECT_EQ(b.GetFeatureValueFromIPrintCoreHelperValue_Helper(c.code, c.keyword, true), c.valueEnum);
        EXPECT_EQ(b.GetFeatureValueFromIPrintCoreHelperValue_Helper(c.code, c.keyword, false), c.ms);
        break;
    }
    // Keyword cases skip the way back because it yields the table's own spelling, and several
    // keywords can share one enum. For code 19, "Booklet" gives 7240, but 7240 gives "1"; likewise
    // "portrait" is accepted in a case the table need not use.
    if (c.from != From::Keyword) {
      EXPECT_STREQ(b.GetIPrintCoreHelperValueFromFeatureValue_Helper(c.code, c.valueEnum, true), c.keyword);
    }
  }
}

TEST_F(MsDevmodeBaseTest, IntegerSettingsPassUnchangedAndMissingRowsOrValuesThrow) {
  const PublicOnlyDevmode pcl = Make(kPcl5Colour);
  // Code 5 has a row but no value table, so numbers go through unchanged in either direction. A
  // null table is thus a valid answer, distinct from a missing row, which throws.
  EXPECT_EQ(pcl.GetValueEnumFromMsDmValue_Helper(5, 7), 7);
  EXPECT_EQ(pcl.GetMsDmValueFromValueEnum_Helper(17, 260), 260);
  EXPECT_EQ(pcl.GetDmValueTable_Helper(5), nullptr);

  const char16_t* get = u"MsDevmodeBase::GetDmValueTable_Helper";
  // No row: codes 18 and 22 in every driver, code 4 on PCL drivers.
  for (int32_t code : {18, 22, 4, 24}) {
    // The expected context is the table lookup, not the function called here, because the
    // translations reach the missing row through GetDmValueTable_Helper.
    ExpectThrow<ExceptionMicrosoftFeatureNotFound>([&] { pcl.GetValueEnumFromMsDmValue_Helper(code, 0); }, get,
                                                   kBaseFile);
    ExpectThrow<ExceptionMicrosoftFeatureNotFound>(
        [&] { pcl.GetFeatureValueFromIPrintCoreHelperValue_Helper(code, "x", true); }, get, kBaseFile);
  }
  // 5010 is a valid orientation on other drivers, but this kind keeps no row for code 3, so the
  // failure is a missing feature and not a bad value.
  const PublicOnlyDevmode kind100 = Make(kKind100Colour);
  ExpectThrow<ExceptionMicrosoftFeatureNotFound>([&] { kind100.GetMsDmValueFromValueEnum_Helper(3, 5010); }, get,
                                                 kBaseFile);

  const char16_t* fromKeyword = u"MsDevmodeBase::GetFeatureValueFromIPrintCoreHelperValue_Helper";
  // Code 18 has no row either, so this also fixes the order of the checks: the null keyword is
  // rejected before the row is looked up.
  ExpectThrow<ExceptionInvalidArgumentNullPointer>(
      [&] { pcl.GetFeatureValueFromIPrintCoreHelperValue_Helper(18, nullptr, true); }, fromKeyword, kBaseFile);
  // "RotatedLandscape" belongs to the PostScript table. Here the row exists and the keyword does
  // not, which gives a mapping failure instead of a missing feature.
  ExpectThrow<ExceptionMicrosoftDevmodeValueMappingFailed>(
      [&] { pcl.GetFeatureValueFromIPrintCoreHelperValue_Helper(3, "RotatedLandscape", true); }, fromKeyword,
      kBaseFile);
  // Integer settings pass numbers through, but with no table there is nothing to match a keyword
  // against, so even "1" fails.
  ExpectThrow<ExceptionMicrosoftDevmodeValueMappingFailed>(
      [&] { pcl.GetFeatureValueFromIPrintCoreHelperValue_Helper(5, "1", true); }, fromKeyword, kBaseFile);
  // 5024 is the 600 x 1200 entry of the PostScript table; the PCL table has no such value to take
  // a keyword from.
  ExpectThrow<ExceptionMicrosoftDevmodeValueMappingFailed>(
      [&] { pcl.GetIPrintCoreHelperValueFromFeatureValue_Helper(8, 5024, true); },
      u"MsDevmodeBase::GetIPrintCoreHelperValueFromFeatureValue_Helper", kBaseFile);
  // An unknown enum throws on the way to an MS value, whereas an unknown MS resolution is quietly
  // read as the default.
  ExpectThrow<ExceptionMicrosoftDevmodeValueMappingFailed>([&] { pcl.GetMsDmValueFromValueEnum_Helper(9, 5001); },
                                                           u"MsDevmodeBase::GetMsDmValueFromValueEnum_Helper",
                                                           kBaseFile);
}

TEST_F(MsDevmodeBaseTest, DefaultsAreTheFirstEntryOfTheValueTable) {
  // Being first in the table need not mean the smallest number: code 15 starts with MS 4 (5073),
  // code 16 with 2 (5092), code 31 with 0 (5231). Reordering a value table would therefore change
  // a default.
  const struct {
    uint64_t word;
    int32_t code;
    int ms, valueEnum;
  } cases[] = {
      {kPcl5Mono, 10, 1, 5420},   {kPostScriptMono, 25, 3, 5172}, {kPclXlColour, 8, (600 << 16) | 600, 5023},
      {kPcl5Colour, 31, 0, 5231}, {kPcl5Colour, 15, 4, 5073},   {kPcl5Colour, 16, 2, 5092},
      {kPcl5Colour, 11, 3, 5053}, {kPcl5Colour, 6, 1, 5410},
  };
  for (const auto& c : cases) {
    PublicOnlyDevmode b = Make(c.word);
    // Starts false, so the later EXPECT_TRUE proves that the call set it. The enum variant is then
    // called with null, which is accepted when a default exists.
    bool found = false;
    EXPECT_EQ(b.GetMsOptionFeatureDefaultMsValue(c.code, &found), c.ms) << c.code;
    EXPECT_TRUE(found);
    EXPECT_EQ(b.GetMsOptionFeatureDefaultValueEnum(c.code, nullptr), c.valueEnum) << c.code;
  }
  PublicOnlyDevmode b = Make(kPcl5Colour);
  // Starts true for the opposite proof: a code without a row returns 0 and clears the flag,
  // without throwing.
  bool found = true;
  EXPECT_EQ(b.GetMsOptionFeatureDefaultValue(22, true, &found), 0);  // no row
  EXPECT_FALSE(found);
  // Code 5 has a row but no value table to take a default from. That throws even though a found
  // pointer is passed, and the context is the shared GetMsOptionFeatureDefaultValue.
  ExpectThrow<ExceptionMicrosoftFeatureNotFound>([&] { b.GetMsOptionFeatureDefaultValueEnum(5, &found); },
                                                 u"MsDevmodeBase::GetMsOptionFeatureDefaultValue", kBaseFile);
}

TEST_F(MsDevmodeBaseTest, PublicFieldsAreReadAndWrittenByCodeWithTheirFieldBits) {
  // `size` tells 16-bit fields from 32-bit ones. The media type value 70000 does not fit in 16
  // bits, so a store of two bytes would leave 4464 and fail the comparison.
  const struct {
    int32_t code;
    int value;
    size_t offset;
    int size;
    DWORD bit;
  } cases[] = {
      {3, 2, offsetof(DEVMODEW, dmOrientation), 2, DM_ORIENTATION},
      {4, 75, offsetof(DEVMODEW, dmScale), 2, DM_SCALE},
      {5, 12, offsetof(DEVMODEW, dmCopies), 2, DM_COPIES},
      {6, 1, offsetof(DEVMODEW, dmCollate), 2, DM_COLLATE},
      {7, 259, offsetof(DEVMODEW, dmDefaultSource), 2, DM_DEFAULTSOURCE},
      {9, 2, offsetof(DEVMODEW, dmColor), 2, DM_COLOR},
      {10, 3, offsetof(DEVMODEW, dmDuplex), 2, DM_DUPLEX},
      {11, 2, offsetof(DEVMODEW, dmTTOption), 2, DM_TTOPTION},
      {15, 3, offsetof(DEVMODEW, dmICMMethod), 4, DM_ICMMETHOD},
      {16, 4, offsetof(DEVMODEW, dmICMIntent), 4, DM_ICMINTENT},
      {17, 70000, offsetof(DEVMODEW, dmMediaType), 4, DM_MEDIATYPE},
      {18, 5, offsetof(DEVMODEW, dmDitherType), 4, DM_DITHERTYPE},  // no row, but a public field
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    DevmodeBuffer buf = msdevmode_test::UnidrvDevmode();
    // Copied before the object is made, so the byte comparison covers changes by the constructor
    // as well as by the write.
    const std::vector<BYTE> before = buf.bytes;
    // A PostScript word is needed for code 4, since PCL drivers ignore writes to the scale.
    PublicOnlyDevmode b = Make(kPostScriptColour, buf.dm());
    b.SetMsFeatureValue(c.code, c.value, false);
    // The public part starts zeroed, so equality shows that exactly this bit was set and no other.
    EXPECT_EQ(buf.dm()->dmFields, c.bit);
    // Zeroed first because a 16-bit field fills just the low two bytes on this little-endian
    // layout.
    int32_t stored = 0;
    std::memcpy(&stored, buf.bytes.data() + c.offset, c.size);
    EXPECT_EQ(stored, c.value);
    // Nothing else changed.
    for (size_t i = 0; i < buf.bytes.size(); ++i) {
      // Skips the field itself and bytes 72 to 75, which hold dmFields. All the rest must match,
      // including the patterned private part behind the public one.
      if ((i < c.offset || i >= c.offset + c.size) && (i < 72 || i >= 76)) {
        ASSERT_EQ(buf.bytes[i], before[i]) << i;
      }
    }
    EXPECT_EQ(b.GetMsFeatureValue(c.code, false), c.value);
  }
}

TEST_F(MsDevmodeBaseTest, ResolutionPacksQualityAndYResolution) {
  DevmodeBuffer buf = msdevmode_test::UnidrvDevmode();
  buf.dm()->dmPrintQuality = 600;
  buf.dm()->dmYResolution = 1200;
  PublicOnlyDevmode ps = Make(kPostScriptMono, buf.dm());
  // 600 * 65536 + 1200 = 39322800. The fields were assigned directly and dmFields is still 0, so
  // reading does not depend on the field bits.
  EXPECT_EQ(ps.GetMsFeatureValue(8, false), 39322800);
  EXPECT_EQ(ps.GetMsFeatureValue(8, true), 5024);
  PublicOnlyDevmode pcl = Make(kPcl5Mono, buf.dm());
  EXPECT_EQ(pcl.GetMsFeatureValue(8, true), 5023);  // no 600 x 1200 entry: the default

  // `ps` still translates with its PostScript rows although the installed word is now PCL. 5025
  // becomes (1200 << 16) | 600, which is split over the two fields, and both field bits are set.
  ps.SetMsFeatureValue(8, 5025, true);
  EXPECT_EQ(buf.dm()->dmPrintQuality, 1200);
  EXPECT_EQ(buf.dm()->dmYResolution, 600);
  EXPECT_EQ(buf.dm()->dmFields, DM_PRINTQUALITY | DM_YRESOLUTION);

  // Negative 16-bit fields are sign-extended.
  buf.dm()->dmCopies = -3;
  // An unsigned read of the same two bytes would give 65533.
  EXPECT_EQ(pcl.GetMsFeatureValue(5, false), -3);
  buf.dm()->dmColor = 1;
  EXPECT_EQ(pcl.GetMsFeatureValue(9, true), 5971);
  // 5972 is stored as 1, the value already there, so a later read reports 5971 again: the DEVMODEW
  // field cannot hold the difference between the two.
  pcl.SetMsFeatureValue(9, 5972, true);
  EXPECT_EQ(buf.dm()->dmColor, 1);
}

TEST_F(MsDevmodeBaseTest, ScaleOnPclIsIgnoredAndPaperCodesAreReadOnly) {
  DevmodeBuffer buf = msdevmode_test::UnidrvDevmode();
  buf.dm()->dmScale = 100;
  buf.dm()->dmPaperSize = 9;
  for (uint64_t word : {kPcl5Mono, kPclXlColour}) {
    PublicOnlyDevmode b = Make(word, buf.dm());
    // The write is dropped without an exception, and neither dmScale nor its field bit changes.
    b.SetMsFeatureValue(4, 50, false);
    EXPECT_EQ(buf.dm()->dmScale, 100);
    EXPECT_EQ(buf.dm()->dmFields, 0u);
    // The raw value stays readable without a row. Asking for the enum form, as the next check
    // does, needs the value table and so throws on PCL.
    EXPECT_EQ(b.GetMsFeatureValue(4, false), 100);
    ExpectThrow<ExceptionMicrosoftFeatureNotFound>([&] { b.GetMsFeatureValue(4, true); },
                                                   u"MsDevmodeBase::GetDmValueTable_Helper", kBaseFile);
    EXPECT_EQ(b.GetMsFeatureValue(12, false), 9);
    // 12, 13 and 14 are public fields that can be read but not set through this helper; 19 and 31
    // are not public fields at all. Both groups end in the same exception.
    for (int32_t code : {12, 13, 14, 19, 31})
      ExpectThrow<ExceptionMicrosoftFeatureNotFound>([&] { b.SetMsFeatureValue(code, 1, false); },
                                                     u"MsDevmodeBase::SetPublicDmFeatureValue_Helper", kBaseFile);
  }
  PublicOnlyDevmode b = Make(kPcl5Mono, buf.dm());
  // Starts at 7, neither of the flag's two states, so the 0 afterwards must have been written by
  // the call.
  int found = 7;
  EXPECT_EQ(b.GetPublicDmFeatureValue_Helper(buf.dm(), 20, false, &found), 0);
  EXPECT_EQ(found, 0);
  ExpectThrow<ExceptionMicrosoftFeatureNotFound>(
      [&] { b.GetPublicDmFeatureValue_Helper(buf.dm(), 20, false, nullptr); },
      u"MsDevmodeBase::GetPublicDmFeatureValue_Helper", kBaseFile);
}

// An older, shorter public part: dmICMMethod and the fields after it lie past dmSize 156,
// in the bytes of the private part. They are neither read nor written.
TEST_F(MsDevmodeBaseTest, FieldsPastDmSizeAreNeitherReadNorWritten) {
  // The buffer holds 156 + 64 = 220 bytes, so the whole structure is backed by memory. dmICMMethod
  // at offset 188 is then byte 32 of the private part, where a stray write would change the
  // pattern.
  DevmodeBuffer buf(156, 64);
  buf.dm()->dmCopies = 4;
  const std::vector<BYTE> before = buf.bytes;
  PublicOnlyDevmode b = Make(kPcl5Colour, buf.dm());
  EXPECT_EQ(buf.bytes, before) << "names are left alone below 220 bytes";
  EXPECT_EQ(b.GetMsFeatureValue(5, false), 4);
  for (int32_t code : {15, 16, 17, 18}) {
    SCOPED_TRACE(code);
    int found = 1;
    EXPECT_EQ(b.GetPublicDmFeatureValue_Helper(buf.dm(), code, false, &found), 0);
    EXPECT_EQ(found, 0);
    ExpectThrow<ExceptionMicrosoftFeatureNotFound>([&] { b.GetMsFeatureValue(code, false); },
                                                   u"MsDevmodeBase::GetPublicDmFeatureValue_Helper", kBaseFile);
    ExpectThrow<ExceptionMicrosoftFeatureNotFound>([&] { b.SetMsFeatureValue(code, 1, false); },
                                                   u"MsDevmodeBase::SetPublicDmFeatureValue_Helper", kBaseFile);
  }
  // Must come before the valid write below. It shows that the refused writes left no trace, not
  // even a bit in dmFields.
  EXPECT_EQ(buf.bytes, before);
  b.SetMsFeatureValue(5, 2, false);  // inside dmSize
  EXPECT_EQ(buf.dm()->dmCopies, 2);
}

TEST_F(MsDevmodeBaseTest, NamesAreTerminatedOnlyInAFullPublicPart) {
  // 219 is one byte short of the full 220. The 16 extra bytes keep both name arrays inside the
  // buffer in either case, so just the declared dmSize decides the outcome.
  for (WORD size : {WORD{219}, WORD{220}}) {
    DevmodeBuffer buf(size, 16);
    for (int i = 0; i < 32; ++i) buf.dm()->dmDeviceName[i] = u'D';
    for (int i = 0; i < 32; ++i) buf.dm()->dmFormName[i] = u'F';
    const bool full = size >= 220;
    PublicOnlyDevmode b = Make(kPcl5Mono, buf.dm());
    // Construction puts the terminator in the last of the 32 characters. Index 30 keeps its
    // letter, so a full-length name loses one character and no more.
    EXPECT_EQ(buf.dm()->dmDeviceName[31], full ? 0 : u'D');
    EXPECT_EQ(buf.dm()->dmFormName[31], full ? 0 : u'F');
    EXPECT_EQ(buf.dm()->dmFormName[30], u'F');

    DevmodeBuffer other(size, 16);
    other.dm()->dmDeviceName[31] = u'X';
    // Attaching another buffer applies the same size rule as construction, so a full DEVMODEW is
    // terminated whichever way it comes in.
    b.SetDevmode(other.dm());
    EXPECT_EQ(b.GetDevmode(), other.dm());
    EXPECT_EQ(other.dm()->dmDeviceName[31], full ? 0 : u'X');
  }
}

TEST_F(MsDevmodeBaseTest, FeatureAvailabilityFollowsTheKeptRows) {
  const PublicOnlyDevmode colour = Make(kPcl5Colour);
  EXPECT_TRUE(colour.IsMsFeatureAvailable(9));
  // Availability depends on kind and colour together: 34 is kept for colour PCL and absent on
  // mono, 35 is kept for PCL and absent on PostScript, and 28 is present on mono PostScript.
  EXPECT_TRUE(colour.IsMsFeatureAvailable(34));
  EXPECT_TRUE(colour.IsMsFeatureAvailable(35));
  const PublicOnlyDevmode mono = Make(kPcl5Mono);
  EXPECT_FALSE(mono.IsMsFeatureAvailable(34));
  const PublicOnlyDevmode ps = Make(kPostScriptMono);
  EXPECT_FALSE(ps.IsMsFeatureAvailable(35));
  EXPECT_TRUE(ps.IsMsFeatureAvailable(28));
}

}  // namespace
