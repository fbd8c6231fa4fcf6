// The product-data lookups of the job settings over catalogue models, the resolution
// rule, the page-size insertion per PDL (tokens, change test, edge-to-edge, misses) and
// the paper-name resolution of PCL XL pages. Commands are decoded, not only compared.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "complugins/tamrix/insertion/insertion_fixture.h"
#include "complugins/tamrix/insertion/writer_fixture.h"
#include "tamrix/pdev/voempdevpcl.h"

namespace {

using writer_test::DecodePcl5;
using writer_test::DecodeXl;
using writer_test::EscapeTexts;
using writer_test::Record;
using writer_test::Records;
using writer_test::WriterBuilder;

using writer_test::FakeManager;

constexpr int kA4 = 9;  // the DEVMODE's paper id of A4

class PageSizeTest : public ::testing::Test {
 protected:
  // A job on `model` with the DEVMODE's paper `paperId` of `width` x `length` tenths of a mm.
  void Use(const std::string& model, int paperId = kA4, int width = 2100, int length = 2970) {
    product_ = writer_test::Model(model);
    module_ = std::make_unique<insertion_test::FakeModule>(&product_);
    manager_.codes = {{12, paperId}, {13, width}, {14, length}, {3, 5010}, {8, 5023}};
    NewBuild();
  }
  // A new builder and list over the same PDEV (what a rebuild keeps).
  void NewBuild(bool pcl5 = true) {
    list_ = PdlInsertionList();
    list_.BeginBuild();
    builder_ = std::make_unique<WriterBuilder>(module_.get());
    builder_->Use(&list_, pcl5);
    builder_->UseJob(&pdev_, nullptr, &manager_, &services_, nullptr);
  }
  std::vector<Record> WithId(LONG id) const {
    std::vector<Record> out;
    for (const Record& r : Records(list_))
      if (r.id == id) out.push_back(r);
    return out;
  }

  ProductData product_;
  std::unique_ptr<insertion_test::FakeModule> module_;
  FakeManager manager_;
  insertion_test::FakeServices services_;
  VOemPdevPcl pdev_;
  PdlInsertionList list_;
  std::unique_ptr<WriterBuilder> builder_;
};

TEST_F(PageSizeTest, ResolutionRule) {
  Use("GN03");
  const struct {
    int value, x, y;
  } cases[] = {{5020, 200, 200},   {5021, 300, 300},   {5022, 400, 400},   {5023, 600, 600}, {5024, 600, 600},
               {5025, 1200, 600},  {5026, 1200, 1200}, {5027, 1800, 1800}, {5028, 2400, 2400}, {5001, 600, 600}};
  for (const auto& c : cases) {
    manager_.codes[8] = c.value;
    int32_t x = 0, y = 0;
    builder_->GetResolution(x, y);
    EXPECT_EQ(x, c.x) << c.value;
    EXPECT_EQ(y, c.y) << c.value;
  }
}

TEST_F(PageSizeTest, MediaTypeAndOneByteLookups) {
  Use("GN31");
  CXString text;
  EXPECT_TRUE(builder_->GetMediaTypePdlCommand(6800, text));
  EXPECT_EQ(text, CXString(u"Plain Paper 2"));
  EXPECT_FALSE(builder_->GetMediaTypePdlCommand(6801, text));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_FALSE(builder_->GetMediaTypePdlCommand(99999, text));  // no name: one question, no entry

  Use("GN09");
  BYTE code = 0xFF;
  EXPECT_TRUE(builder_->GetPdlCommandByte(168, 6430, code));
  EXPECT_EQ(code, 0x00);
  EXPECT_TRUE(builder_->GetPdlCommandByte(168, 6432, code));
  EXPECT_EQ(code, 0x01);
  code = 0x55;
  EXPECT_FALSE(builder_->GetPdlCommandByte(168, 6528, code));
  EXPECT_EQ(code, 0x55);
}

TEST_F(PageSizeTest, ColourLookupQualifiers) {
  Use("GN30");
  ByteBuffer out;
  builder_->SetColor(5970);
  ASSERT_TRUE(builder_->GetColorPdlCommand(5470, 2, {}, out));
  EXPECT_EQ(tamrix_test::Decode(writer_test::BytesOf(out)).PjlValue("RENDERMODE"), "COLOR");
  ASSERT_TRUE(builder_->GetColorPdlCommand(5470, 2, {7895}, out));
  EXPECT_EQ(tamrix_test::Decode(writer_test::BytesOf(out)).PjlValue("IMAGEADAPT"), "OFF");
  builder_->SetColor(5971);
  EXPECT_FALSE(builder_->GetColorPdlCommand(5470, 2, {}, out));

  // KP19 qualifies PCL XL colour commands by the colour mode, not the colour.
  Use("KP19");
  builder_->SetProductId(u"KP19");
  builder_->SetColor(5970);
  builder_->SetColorMode(5971);
  ASSERT_TRUE(builder_->GetColorPdlCommand(5470, 2, {}, out));
  EXPECT_EQ(tamrix_test::Decode(writer_test::BytesOf(out)).PjlValue("RET"), "OFF");  // the grey-scale entry
  // Any other product asks with the colour's text: the model's entry for every qualifier.
  builder_->SetProductId(u"KP20");
  ASSERT_TRUE(builder_->GetColorPdlCommand(5470, 2, {}, out));
  EXPECT_EQ(tamrix_test::Decode(writer_test::BytesOf(out)).PjlValue("RET"), "ON");
}

TEST_F(PageSizeTest, Pcl5StandardSizeQueuedOnceAndRemembered) {
  Use("GN03");
  builder_->InsertPageSizeCommands(1, true, true, 168, 30);
  const std::vector<Record> records = WithId(168);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].point, 30);
  EXPECT_EQ(records[0].rule, 3);
  EXPECT_EQ(EscapeTexts(DecodePcl5(records[0].bytes)), std::vector<std::string>{"&l26A"});
  const VOemPdevPcl::LastPageSize& last = pdev_.GetLastPageSizeSent();
  EXPECT_FALSE(last.sent);
  EXPECT_EQ(last.a, kA4);
  EXPECT_EQ(last.b, 2970);
  EXPECT_EQ(last.c, 2100);
  // Portrait A4 at 600 dpi: 4960 x 7015 dots, in decipoints.
  EXPECT_EQ(builder_->GetPrintableAreaX(), 5952);
  EXPECT_EQ(builder_->GetPrintableAreaY(), 8418);

  // A rebuild with the same paper queues no page size, but the printable area is known.
  NewBuild();
  builder_->InsertPageSizeCommands(1, true, true, 168, 30);
  EXPECT_TRUE(WithId(168).empty());
  EXPECT_EQ(builder_->GetPrintableAreaX(), 5952);
  // Another paper id is a change.
  manager_.codes[12] = 1;
  manager_.codes[13] = 2159;
  manager_.codes[14] = 2794;
  NewBuild();
  builder_->InsertPageSizeCommands(1, true, true, 168, 30);
  ASSERT_EQ(WithId(168).size(), 1u);
  EXPECT_EQ(EscapeTexts(DecodePcl5(WithId(168)[0].bytes)), std::vector<std::string>{"&l2A"});
}

TEST_F(PageSizeTest, LandscapeSwapsThePrintableArea) {
  Use("GN03");
  manager_.codes[3] = 5011;
  builder_->SetOrientation(5011);
  builder_->InsertPageSizeCommands(1, true, true, 168, 30);
  EXPECT_EQ(builder_->GetPrintableAreaX(), 8418);
  EXPECT_EQ(builder_->GetPrintableAreaY(), 5952);
}

TEST_F(PageSizeTest, EdgeToEdgeCommandAskedEvenWithoutAChange) {
  Use("GN27");
  builder_->SetEdgeToEdge(8011);
  builder_->InsertPageSizeCommands(1, true, true, 168, 30);
  // The edge-to-edge page size wins over the orientation's, then the product's 311 command.
  EXPECT_EQ(EscapeTexts(DecodePcl5(WithId(168).at(0).bytes)), (std::vector<std::string>{"&l26A", "&l0E"}));
  EXPECT_EQ(WithId(311), (std::vector<Record>{{311, "\x1b&y1E", 30, 2}}));
  NewBuild();
  builder_->SetEdgeToEdge(8011);
  builder_->InsertPageSizeCommands(1, true, true, 168, 30);
  EXPECT_TRUE(WithId(168).empty());
  EXPECT_EQ(WithId(311).size(), 1u);
  // Without the edge-to-edge flag of the dispatch, no 311 command.
  NewBuild();
  builder_->InsertPageSizeCommands(1, false, false, 168, 30);
  EXPECT_TRUE(WithId(311).empty());
}

TEST_F(PageSizeTest, PublicPaperDimensionsTakeTheCustomPathWithTokensReplaced) {
  Use("GN03");
  builder_->SetPublicPaperDimensions(true);
  builder_->InsertPageSizeCommands(1, true, true, 168, 30);
  const std::vector<Record> records = WithId(168);
  ASSERT_EQ(records.size(), 1u);
  // A4: 595.3 points, rounded, times 10; the picture frame from the paper in dots.
  EXPECT_EQ(EscapeTexts(DecodePcl5(records[0].bytes)),
            (std::vector<std::string>{"&l101A", "&f5950I", "&f8420J", "*c5953X", "*c8419Y"}));
  EXPECT_TRUE(pdev_.GetLastPageSizeSent().sent);
  // The same custom size again is no change; another length is.
  NewBuild();
  builder_->SetPublicPaperDimensions(true);
  builder_->InsertPageSizeCommands(1, true, true, 168, 30);
  EXPECT_TRUE(WithId(168).empty());
  manager_.codes[14] = 3000;
  NewBuild();
  builder_->SetPublicPaperDimensions(true);
  builder_->InsertPageSizeCommands(1, false, true, 168, 30);
  ASSERT_EQ(WithId(168).size(), 1u);
  // Without token replacement the printable-area tokens stay as the product wrote them.
  EXPECT_NE(WithId(168)[0].bytes.find("{PrintableAreaX}"), std::string::npos);
}

TEST_F(PageSizeTest, PclXlQueuesTheMediaSizeOnEveryBuild) {
  Use("GN03");
  for (int build = 0; build < 2; ++build) {
    NewBuild(false);
    builder_->InsertPageSizeCommands(2, true, true, 168, 30);
    const std::vector<Record> records = WithId(168);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].rule, 7);
    // The product's command is the page's MediaSize closed by BeginPage.
    const auto decoded = DecodeXl(records[0].bytes);
    ASSERT_EQ(decoded.Operators("BeginPage").size(), 1u) << decoded.Dump();
    EXPECT_EQ(decoded.Operators("BeginPage")[0]->Find("MediaSize")->value.Num(), 2);
  }
  EXPECT_TRUE(WithId(311).empty());
}

TEST_F(PageSizeTest, NoCommandQueuesAndRemembersNothing) {
  Use("GN32");
  builder_->InsertPageSizeCommands(1, true, true, 168, 30);
  EXPECT_TRUE(Records(list_).empty());
  EXPECT_EQ(pdev_.GetLastPageSizeSent().a, -1);
}

TEST_F(PageSizeTest, HpglAnchorWithProductPrefix) {
  Use("KP15");
  builder_->SetProductId(u"KP15");
  builder_->SetPrintableArea(5953, 8419);
  ASSERT_TRUE(builder_->InsertHpglAnchorPoint());
  const std::vector<Record> records = Records(list_);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, 2255);
  EXPECT_EQ(records[0].point, 30);
  EXPECT_EQ(records[0].rule, 2);
  EXPECT_EQ(records[0].bytes.rfind("\x1b*p0x0Y", 0), 0u);
  EXPECT_NE(records[0].bytes.find("IP0,0,5953,8419;"), std::string::npos);
  const auto escapes = EscapeTexts(DecodePcl5(records[0].bytes));
  ASSERT_GE(escapes.size(), 3u);
  EXPECT_EQ(escapes[0], "*p0X");
  EXPECT_EQ(escapes[1], "*p0Y");

  Use("GN09");
  EXPECT_FALSE(builder_->InsertHpglAnchorPoint());
  EXPECT_TRUE(Records(list_).empty());
}

TEST_F(PageSizeTest, PaperNameOrCodeOrCustom) {
  Use("GN09");
  builder_->ResolvePaperName(true);
  EXPECT_FALSE(builder_->IsCustomSize());
  EXPECT_EQ(builder_->GetXlMediaSizeName(), CXString(u"A4"));
  EXPECT_EQ(builder_->GetPrintableRect()[2], 4960);
  EXPECT_EQ(builder_->GetPrintableRect()[3], 7015);
  EXPECT_EQ(builder_->GetPaperWidth().GetDoubleValue(kDimensionUnitTenthMillimetre, 0.5), 2100);

  builder_->ResolvePaperName(false);
  EXPECT_FALSE(builder_->IsCustomSize());
  EXPECT_EQ(builder_->GetXlMediaSizeCode(), 0x02);
  EXPECT_TRUE(builder_->GetXlMediaSizeName().IsEmpty());

  // A model without page-size codes makes the size custom; so do public dimensions.
  Use("GN32");
  builder_->ResolvePaperName(false);
  EXPECT_TRUE(builder_->IsCustomSize());
  Use("GN09");
  builder_->SetPublicPaperDimensions(true);
  builder_->ResolvePaperName(true);
  EXPECT_TRUE(builder_->IsCustomSize());
  EXPECT_TRUE(builder_->GetXlMediaSizeName().IsEmpty());
}

}  // namespace
