// Page settings and covers of controller family 8433: which covers a job gets, the
// records of each PDL in queue order, cover pages decoded, the body source's page rule
// after a printed front cover, product commands for cover and body sources, and the body
// page size that the covers' own sizes must not hide.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "complugins/tamrix/insertion/family_writer_fixture.h"

namespace {

using family_test::Collection;
using family_test::Context;
using family_test::FamilyBuilder;
using writer_test::DecodePcl5;
using writer_test::DecodeXl;
using writer_test::EscapeTexts;
using writer_test::Record;
using writer_test::Records;

const std::string kMonoColour = "\x1b&b1M\x1b*t5J";

// The cover settings of a job.
struct Covers {
  std::optional<DWORD> mode;  // 272
  bool frontOnly = false;     // 216
  DWORD frontSource = 5001, frontPrinting = 5001, backSource = 5001;
  std::optional<DWORD> pageSize;  // 477/210/168
  CXString userSizeName;          // with a page size of 11001
};

AttributeBytesIndexedList Settings(const Covers& c) {
  AttributeBytesIndexedList list;
  if (c.mode) list.SetAttributeBytes(272, AttributeBytesOptionValue(*c.mode));
  if (c.frontOnly) list.SetAttributeBytes(216, AttributeBytesBooleanValue(true));
  AttributeBytesIndexedList front = Collection({{186, c.frontPrinting}});
  front.SetAttributeBytes(210, Collection({{193, c.frontSource}}));
  list.SetAttributeBytes(197, front);
  AttributeBytesIndexedList back;
  back.SetAttributeBytes(210, Collection({{193, c.backSource}}));
  list.SetAttributeBytes(198, back);
  if (c.pageSize) {
    AttributeBytesIndexedList media;
    if (*c.pageSize >= 11001) {
      media.SetAttributeBytes(168, AttributeBytesNewIdValue(*c.pageSize, c.userSizeName));
    } else {
      media.SetAttributeBytes(168, AttributeBytesOptionValue(*c.pageSize));
    }
    AttributeBytesIndexedList paper;
    paper.SetAttributeBytes(210, media);
    list.SetAttributeBytes(477, paper);
  }
  return list;
}

class Family8433Test : public family_test::FamilyWriterTest {
 protected:
  void SetUp() override { Use("GN07", 8433); }
  // The writer, then the body's page size as the dispatch queues it.
  void Pcl5(const Covers& covers, const Context& c = {}) {
    Build(true, Settings(covers), c, [](FamilyBuilder& b) {
      b.InsertFamilyDPcl5Settings();
      b.InsertPageSizeCommands(VPCLInsertionCode::kPdlPcl5, true, true, 168, 8);
    });
  }
  void Xl(const Covers& covers, const Context& c = {}) {
    Build(false, Settings(covers), c, [](FamilyBuilder& b) { b.InsertFamilyDPclXlSettings(); });
  }
  bool HasCoverIds() const {
    for (LONG id : Ids())
      if ((id >= -995 && id <= -988) || id == 197 || id == 198) return true;
    return false;
  }
};

TEST_F(Family8433Test, CoverDecision) {
  const struct {
    std::optional<DWORD> mode;
    bool frontOnly, feature286;
    bool front, back;
  } cases[] = {
      {std::nullopt, false, false, false, false}, {7760, false, false, false, false},
      {std::nullopt, true, false, true, false},  // an absent mode reads 5001: 216 makes a front cover
      {7760, true, false, false, false},  // no cover is tested before 216
      {7761, false, false, true, false},          {7762, false, false, false, true},
      {7762, true, false, true, false},  // 216 makes it a front cover alone
      {7764, false, false, true, true},           {7764, false, true, false, false},
      {7764, true, false, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.mode.value_or(0)) + " " + std::to_string(k.frontOnly) + " " +
                 std::to_string(k.feature286));
    Covers covers;
    covers.mode = k.mode;
    covers.frontOnly = k.frontOnly;
    covers.frontSource = 7155;
    covers.backSource = 7156;
    covers.frontPrinting = 5950;
    Context c;
    c.feature286 = k.feature286;
    c.paperSource = 7154;
    for (bool pcl5 : {true, false}) {
      list_ = PdlInsertionList();
      pcl5 ? Pcl5(covers, c) : Xl(covers, c);
      EXPECT_EQ(!WithId(pcl5 ? -995 : 197).empty(), k.front) << pcl5;
      EXPECT_EQ(!WithId(pcl5 ? -994 : 198).empty(), k.back) << pcl5;
      // The body's source is sent as usual: no printed front cover holds it back.
      ASSERT_EQ(WithId(7).size(), 1u);
      EXPECT_EQ(WithId(7)[0].rule, pcl5 ? 3 : 7);
    }
  }
}

TEST_F(Family8433Test, Pcl5BlankFrontCoverOnADuplexJob) {
  Covers covers;
  covers.mode = 7761;
  covers.frontSource = 7155;
  covers.frontPrinting = 5950;
  Context c;
  c.duplex = 5421;
  c.paperSource = 7153;
  Pcl5(covers, c);
  const std::vector<Record> records = Records(list_);
  const std::vector<LONG> ids = {-996, -997, -993, -992, -995, -991, -990, 10, 3, 7, 9, 143, 168};
  ASSERT_EQ(Ids(), ids);
  const std::vector<Record> head(records.begin(), records.begin() + 5);
  const std::vector<Record> expected = {{-996, "\x1b*r0F", 4, 3},
                                        {-997, "\x1b*t600R\x1b&u600D", 4, 3},
                                        {-993, "\x1b&l1S", 4, 3},
                                        {-992, "\x1b&l0O", 4, 3},
                                        {-995, "\x1b&l5H", 4, 9}};
  EXPECT_EQ(head, expected);
  EXPECT_EQ(records[5].point, 4);
  EXPECT_EQ(EscapeTexts(DecodePcl5(records[5].bytes)), std::vector<std::string>{"&l26A"});  // A4
  EXPECT_EQ(records[6], (Record{-990, "\f\f", 4, 9}));
  EXPECT_EQ(WithId(7).at(0), (Record{7, "\x1b&l4H", 8, 3}));
  EXPECT_EQ(WithId(9).at(0), (Record{9, kMonoColour, 31, 3}));
  // The body still gets its page size after the cover's.
  ASSERT_EQ(WithId(168).size(), 1u);
  EXPECT_EQ(WithId(168)[0].point, 8);
  // One-sided: a single form feed. A side job keeps its PCL 5 covers.
  list_ = PdlInsertionList();
  Context side;
  side.sideJob = true;
  Pcl5(covers, side);
  EXPECT_EQ(WithId(-990).at(0).bytes, "\f");
  EXPECT_EQ(WithId(-995).size(), 1u);
}

TEST_F(Family8433Test, Pcl5PrintedFrontCoverHoldsTheBodySourceBack) {
  Covers covers;
  covers.mode = 7761;
  covers.frontSource = 7157;
  covers.frontPrinting = 5951;
  for (const auto& [duplex, rule] : {std::pair{5420, 13}, {5422, 14}}) {
    Context c;
    c.duplex = duplex;
    c.paperSource = 7158;
    list_ = PdlInsertionList();
    Pcl5(covers, c);
    EXPECT_EQ(WithId(-995), (std::vector<Record>{{-995, "\x1b&l2H", 8, 9}}));
    EXPECT_EQ(WithId(7), (std::vector<Record>{{7, "\x1b&l21H", 8, rule}}));
    for (LONG id : {-993, -992, -991, -990}) EXPECT_TRUE(WithId(id).empty()) << id;
  }
  // From the automatic source the body's source goes from the first page.
  covers.frontSource = 7165;
  list_ = PdlInsertionList();
  Context c;
  c.paperSource = 7158;
  Pcl5(covers, c);
  EXPECT_EQ(WithId(7).at(0).rule, 3);
}

// A back cover alone: its source, size and feed at the page end once, and the body's page
// size still queued at point 8 on the first build and left alone on an unchanged rebuild.
TEST_F(Family8433Test, Pcl5BackCoverKeepsTheBodyPageSize) {
  Covers covers;
  covers.mode = 7762;
  covers.backSource = 7999;  // not in the table: the automatic source
  Pcl5(covers);
  EXPECT_EQ(WithId(-994), (std::vector<Record>{{-994, "\x1b&l20H", 14, 1}}));
  ASSERT_EQ(WithId(-988).size(), 1u);
  EXPECT_EQ(WithId(-988)[0].point, 14);
  EXPECT_EQ(WithId(-989), (std::vector<Record>{{-989, "\f", 14, 1}}));
  ASSERT_EQ(WithId(168).size(), 1u);
  EXPECT_EQ(WithId(168)[0].point, 8);
  EXPECT_EQ(WithId(168)[0].bytes, WithId(-988)[0].bytes);
  Print(1);
  Pcl5(covers);
  EXPECT_TRUE(Unsent().empty()) << ::testing::PrintToString(Unsent());
  // Another paper: the body's size is sent again.
  manager_.codes[12] = 1;
  manager_.codes[13] = 2159;
  manager_.codes[14] = 2794;
  Pcl5(covers);
  const auto body = WithId(168);
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(EscapeTexts(DecodePcl5(body[0].bytes)), std::vector<std::string>{"&l2A"});  // Letter
}

TEST_F(Family8433Test, Pcl5ResolutionTable) {
  const struct {
    int value;
    const char* escape;
  } cases[] = {{5020, "*t200R"}, {5021, "*t300R"}, {5022, "*t600R"}, {5023, "*t600R"}, {5026, "*t1200R"}};
  for (const auto& k : cases) {
    manager_.codes[8] = k.value;
    list_ = PdlInsertionList();
    Pcl5({});
    EXPECT_EQ(EscapeTexts(DecodePcl5(WithId(-997).at(0).bytes)).at(0), k.escape) << k.value;
  }
}

// Every paper-source row for the job's source in both PDLs; a source without a row
// sends nothing.
TEST_F(Family8433Test, PaperSourceTable) {
  const struct {
    int32_t source;
    const char* pcl5;
    int xl;
  } rows[] = {{7165, "\x1b&l20H", 0x01}, {7153, "\x1b&l4H", 0x11}, {7154, "\x1b&l1H", 0x12}, {7155, "\x1b&l5H", 0x13},
              {7156, "\x1b&l8H", 0x14},  {7157, "\x1b&l2H", 0x15}, {7158, "\x1b&l21H", 0x65}, {7159, "\x1b&l22H", 0x66},
              {7160, "\x1b&l39H", 0x67}, {7151, "\x1b&l2H", 0x15}, {7199, nullptr, -1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.source);
    Context c;
    c.paperSource = row.source;
    list_ = PdlInsertionList();
    Pcl5({}, c);
    ASSERT_EQ(WithId(7).size(), row.pcl5 ? 1u : 0u);
    if (row.pcl5) {
      EXPECT_EQ(WithId(7)[0].bytes, row.pcl5);
    }
    list_ = PdlInsertionList();
    Xl({}, c);
    ASSERT_EQ(WithId(7).size(), row.xl >= 0 ? 1u : 0u);
    if (row.xl >= 0) {
      EXPECT_EQ(WithId(7)[0].bytes, (std::string{'\xC0', static_cast<char>(row.xl), '\xF8', '\x26'}));
    }
  }
}

TEST_F(Family8433Test, PclXlBlankCoversAreWholePages) {
  Covers covers;
  covers.mode = 7764;
  covers.frontSource = 7155;
  covers.frontPrinting = 5950;
  covers.backSource = 7160;
  covers.pageSize = 6436;
  Context c;
  c.paperSource = 7153;
  c.duplex = 5421;
  Xl(covers, c);
  EXPECT_EQ(Ids(), (std::vector<LONG>{197, 198, 5, 3, 7, 46}));
  const auto front = WithId(197).at(0);
  const auto back = WithId(198).at(0);
  EXPECT_EQ(front.point, 8);
  EXPECT_EQ(front.rule, 9);
  EXPECT_EQ(back.point, 14);
  EXPECT_EQ(back.rule, 1);
  for (const auto& [record, source] : {std::pair{front, 0x13}, {back, 0x67}}) {
    const auto decoded = DecodeXl(record.bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    const auto begin = decoded.Operators("BeginPage");
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0]->Find("MediaSource")->value.Num(), source);
    EXPECT_EQ(begin[0]->Find("MediaSize")->value.Num(), 0x02);  // A4
    EXPECT_EQ(decoded.Operators("EndPage").size(), 1u);
  }
  // The cover was a sheet of its own: the body's source goes on every page.
  EXPECT_EQ(WithId(7), (std::vector<Record>{{7, std::string("\xC0\x11\xF8\x26", 4), 8, 7}}));
  EXPECT_EQ(WithId(5).at(0).bytes, std::string("\xC1\x00\x00\xF8\x31\x44", 6));
  EXPECT_EQ(WithId(46).at(0).bytes, std::string("\xC0\x01\xF8\x35", 4));
}

TEST_F(Family8433Test, PclXlCoverSizes) {
  const struct {
    DWORD pageSize;
    std::optional<int> code;  // none: a custom size
  } cases[] = {{6430, 0x00}, {6435, 0x05}, {6436, 0x02}, {6437, 0x10}, {6452, 0x11}, {6438, 0x0A}, {6439, 0x0B},
               {6454, 0x12}, {6457, 0xC9}, {6458, 0xD5}, {6463, 0xD7}, {6459, 0xD8}, {6433, 0xCC}, {6434, 0x03},
               {6461, 0xCE}, {6482, 0xCF}, {6440, 0xCD}, {6432, 0x01}, {6450, 0xD6}, {6431, 0x04}, {6451, 0xCA},
               {6449, 0x0D}, {6453, 0x0E}, {6508, 0xD9}, {6486, 0x14}, {6484, 0x13}, {6473, 0xD0}, {6447, 0x07},
               {6441, 0x06}, {6442, 0x09}, {6466, 0xE1}, {6443, 0x00} /* not listed */, {11001, std::nullopt}};
  for (const auto& k : cases) {
    Covers covers;
    covers.mode = 7761;
    covers.frontPrinting = 5950;
    covers.pageSize = k.pageSize;
    covers.userSizeName = u"Poster";
    manager_.codes[13] = 1500;
    manager_.codes[14] = 2500;
    list_ = PdlInsertionList();
    Xl(covers);
    const auto decoded = DecodeXl(WithId(197).at(0).bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    const auto* begin = decoded.Operators("BeginPage").at(0);
    if (k.code) {
      EXPECT_EQ(begin->Find("MediaSize")->value.Num(), *k.code) << k.pageSize;
    } else {
      ASSERT_NE(begin->Find("CustomMediaSize"), nullptr) << decoded.Dump();
      EXPECT_EQ(begin->Find("CustomMediaSizeUnits")->value.Num(), 2);
    }
  }
}

TEST_F(Family8433Test, PclXlPrintedFrontCoverAndSideJobs) {
  Covers covers;
  covers.mode = 7764;
  covers.frontSource = 7157;
  covers.frontPrinting = 5951;
  Context c;
  c.paperSource = 7154;
  Xl(covers, c);
  EXPECT_EQ(WithId(197), (std::vector<Record>{{197, std::string("\xC0\x15\xF8\x26", 4), 8, 9}}));
  EXPECT_EQ(WithId(7), (std::vector<Record>{{7, std::string("\xC0\x12\xF8\x26", 4), 8, 13}}));
  // A side job gets no blank pages, but a printed front cover still names its source.
  c.sideJob = true;
  list_ = PdlInsertionList();
  Xl(covers, c);
  EXPECT_EQ(WithId(197).size(), 1u);
  EXPECT_TRUE(WithId(198).empty());
  covers.frontPrinting = 5950;
  list_ = PdlInsertionList();
  Xl(covers, c);
  EXPECT_TRUE(WithId(197).empty());
  EXPECT_EQ(WithId(7).at(0).rule, 7);
}

// GN30 names its own cover and body sources.
TEST_F(Family8433Test, PclXlProductSourceCommands) {
  Use("GN30", 8433);
  Covers covers;
  covers.mode = 7764;
  covers.frontSource = 7157;
  covers.frontPrinting = 5951;
  covers.backSource = 7156;
  Context c;
  c.paperSource = 7154;
  c.duplex = 5422;
  Xl(covers, c);
  EXPECT_EQ(WithId(197), (std::vector<Record>{{197, std::string("\xC0\x17\xF8\x26", 4), 8, 9}}));
  EXPECT_EQ(WithId(7), (std::vector<Record>{{7, std::string("\xC0\x18\xF8\x26", 4), 8, 14}}));
  const auto back = DecodeXl(WithId(198).at(0).bytes);
  EXPECT_EQ(back.Operators("BeginPage").at(0)->Find("MediaSource")->value.Num(), 0x16);
  // Its duplex commands (feature level, then value level) replace the built-in row.
  EXPECT_EQ(WithId(46), (std::vector<Record>{{46, std::string("\xC0\x00\xF8\x24", 4), 8, 7},
                                             {46, std::string("\xC0\x00\xF8\x35\xC0\x01\xF8\x36", 8), 8, 7}}));
}

// Two duplex records share id 46 and point 8; after a ResetPDEV with another duplex each
// is replaced by its own successor: each command once, in the order queued.
TEST_F(Family8433Test, ProductDuplexRecordsSurviveAResetOnceEachInOrder) {
  Use("GN30", 8433);
  Context c;
  c.duplex = 5421;
  Xl({}, c);
  Print(1);
  c.duplex = 5422;
  Xl({}, c);
  EXPECT_EQ(WithId(46), (std::vector<Record>{{46, std::string("\xC0\x00\xF8\x24", 4), 8, 7},
                                             {46, std::string("\xC0\x00\xF8\x35\xC0\x01\xF8\x36", 8), 8, 7}}));
  std::vector<LONG> page2 = Print(2);
  EXPECT_EQ(std::count(page2.begin(), page2.end(), 46), 2);
}

}  // namespace
