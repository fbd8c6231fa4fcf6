// The shared page-setting tables (orientation, duplex, colour), decoded; the product's
// overrides with their feature-level then value-level order and how they survive a
// rebuild; the orientation-code rule; and the re-arming of the PCL 5 page set-up.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "complugins/tamrix/insertion/insertion_fixture.h"
#include "complugins/tamrix/insertion/writer_fixture.h"
#include "devmode/mslayoutvalues.h"
#include "settings/layoutservices.h"

namespace {

using writer_test::DecodePcl5;
using writer_test::DecodeXl;
using writer_test::EscapeTexts;
using writer_test::Record;
using writer_test::Records;
using writer_test::WriterBuilder;

// The length comes from the row's count rather than from a terminator, because a row may hold zero
// bytes, such as the value 0 of an attribute.
std::string Bytes(const PdlCommandRow& row) { return std::string(reinterpret_cast<const char*>(row.bytes), row.count); }

// A PCL XL attribute row, closed by a BeginPage so that the decoder reads it as one.
const tamrix_test::XlAttribute* DecodedAttribute(const std::string& bytes, tamrix_test::DecodedStream& keep) {
  // The attribute handed back belongs to an operator decoded into `keep`, so the caller must hold
  // `keep` unchanged for as long as it reads the pointer. This is why the callers declare it next
  // to the result.
  keep = DecodeXl(bytes + "\x43");
  const auto ops = keep.Operators("BeginPage");
  // A row must decode to exactly one attribute. An empty row, or one with a second attribute,
  // gives nullptr, which the callers assert on before they read the name or value.
  if (ops.size() != 1 || ops[0]->attributes.size() != 1) return nullptr;
  return &ops[0]->attributes[0];
}

TEST(PageSettingTables, OrientationRowsDecodeToTheirCode) {
  for (int32_t code = 5600; code <= 5603; ++code) {
    // The last digit of the code is the value in both languages: 5602 must give "&l2O" in PCL 5,
    // and an Orientation of 2 both as a PCL XL attribute row and as a bare code.
    const int n = code - 5600;
    const auto pcl5 = DecodePcl5(Bytes(FindCommandRowOr(std::span<const PdlCommandRow>(kOrientationPcl5Rows), code)));
    EXPECT_EQ(EscapeTexts(pcl5), std::vector<std::string>{"&l" + std::to_string(n) + "O"});
    tamrix_test::DecodedStream keep;
    const auto* attr =
        DecodedAttribute(Bytes(FindCommandRowOr(std::span<const PdlCommandRow>(kOrientationPclXlRows), code)), keep);
    ASSERT_NE(attr, nullptr) << keep.Dump();
    EXPECT_EQ(attr->name, "Orientation");
    EXPECT_EQ(attr->value.Num(), n);
    EXPECT_EQ(FindCommandRowOr(std::span<const XlCodeRow>(kOrientationXlCodeRows), code).code, n);
  }
  // A code outside the table selects row 0.
  EXPECT_EQ(Bytes(FindCommandRowOr(std::span<const PdlCommandRow>(kOrientationPcl5Rows), 5700)), "\x1b&l0O");
}

TEST(PageSettingTables, Pcl5DuplexWithRowZeroForOtherValues) {
  const struct {
    int32_t duplex;
    const char* escape;
  } cases[] = {{5420, "&l0S"}, {5421, "&l1S"}, {5422, "&l2S"}, {5423, "&l0S"}, {5001, "&l0S"}};
  for (const auto& c : cases) {
    const auto decoded = DecodePcl5(Bytes(FindCommandRowOr(std::span<const PdlCommandRow>(kDuplexPcl5Rows), c.duplex)));
    EXPECT_EQ(EscapeTexts(decoded), std::vector<std::string>{c.escape}) << c.duplex;
  }
  // The plain lookup reports a missing row as nullptr. So the "&l0S" seen above for 5423 comes
  // from the row 0 fallback of FindCommandRowOr and not from a row of its own.
  EXPECT_EQ(FindCommandRow(std::span<const PdlCommandRow>(kDuplexPcl5Rows), 5423), nullptr);
}

TEST(PageSettingTables, PclXlDuplexRowFollowsOrientation) {
  // The two duplex values trade places with the orientation: 5421 gives DuplexPageMode 1 under
  // 5010 but 0 under 5011, and 5422 the reverse. An orientation outside the pair (5012) or an
  // unknown duplex value (5430) ends in simplex, even when 5421 asks for duplex.
  const struct {
    int32_t orientation, duplex;
    const char* attribute;
    int value;
  } cases[] = {
      {5010, 5420, "SimplexPageMode", 0}, {5010, 5421, "DuplexPageMode", 1}, {5010, 5422, "DuplexPageMode", 0},
      {5011, 5421, "DuplexPageMode", 0},  {5011, 5422, "DuplexPageMode", 1}, {5011, 5420, "SimplexPageMode", 0},
      {5012, 5421, "SimplexPageMode", 0}, {5010, 5430, "SimplexPageMode", 0},
  };
  for (const auto& c : cases) {
    // A null module is enough here, since the row follows from the two settings alone. A new
    // builder per case keeps the previous case's settings out.
    WriterBuilder builder(nullptr);
    builder.SetOrientation(c.orientation);
    builder.SetDuplex(c.duplex);
    tamrix_test::DecodedStream keep;
    const auto* attr = DecodedAttribute(Bytes(builder.GetDuplexPclXlRow()), keep);
    ASSERT_NE(attr, nullptr) << keep.Dump();
    EXPECT_EQ(attr->name, c.attribute) << c.orientation << "/" << c.duplex;
    EXPECT_EQ(attr->value.Num(), c.value) << c.orientation << "/" << c.duplex;
  }
}

class ColorCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_.BeginBuild();
    builder_.Use(&list_, true);
  }
  PdlInsertionList list_;
  WriterBuilder builder_{nullptr};
};

TEST_F(ColorCommandsTest, ColourQueuesModeAndConfigurationDecoded) {
  builder_.SetColor(5970);
  EXPECT_TRUE(builder_.InsertPcl5ColorCommands());
  const std::vector<Record> records = Records(list_);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, 9);
  // Three separate escapes of 5, 5 and 7 bytes make 17, so the size check also rules out stray
  // bytes that the decoded texts might not show.
  EXPECT_EQ(records[0].bytes.size(), 17u);
  EXPECT_EQ(EscapeTexts(DecodePcl5(records[0].bytes)), (std::vector<std::string>{"*v1N", "*v1O", "*l184O"}));
  EXPECT_EQ(records[1].id, 143);
  // The decoder lists combined parameters one by one, but the size shows that they share an
  // escape: 11 bytes for *v6W with its data, 25 for the eight *v parameters behind one prefix, 8
  // for *o3W with its data and 5 for *t3J make 49.
  EXPECT_EQ(records[1].bytes.size(), 49u);
  const auto block = DecodePcl5(records[1].bytes);
  EXPECT_EQ(EscapeTexts(block), (std::vector<std::string>{"*v6W[6]", "*v0A", "*v0B", "*v0C", "*v7I", "*v255A", "*v255B",
                                                          "*v255C", "*v0I", "*o3W[3]", "*t3J"}))
      << block.Dump();
  for (const Record& r : records) {
    EXPECT_EQ(r.point, 31);
    EXPECT_EQ(r.rule, 3);
  }
}

TEST_F(ColorCommandsTest, MonochromeRebuildReplacesTheColourBlockWithNothing) {
  builder_.SetColor(5970);
  builder_.InsertPcl5ColorCommands();
  // Closing this build and opening another on the same list imitates a rebuild, so the colour
  // records are still known when the monochrome ones are queued.
  list_.FinishBuild();
  list_.BeginBuild();
  builder_.SetColor(5971);
  EXPECT_TRUE(builder_.InsertPcl5ColorCommands());
  const std::vector<Record> records = Records(list_);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(EscapeTexts(DecodePcl5(records[0].bytes)), (std::vector<std::string>{"&b1M", "*t5J"}));
  // The block is not just left out: an empty record with the same id, point and rule takes its
  // place, which keeps the list at two records and leaves no colour configuration behind.
  EXPECT_EQ(records[1], (Record{143, "", 31, 3}));
}

// Product-data overrides over catalogue models.
class ProductOverrideTest : public ::testing::Test {
 protected:
  void Use(const std::string& model) {
    product_ = writer_test::Model(model);
    module_ = std::make_unique<insertion_test::FakeModule>(&product_);
    builder_ = std::make_unique<WriterBuilder>(module_.get());
    // A second Use in one test starts from an empty list, so the records of the previous model
    // cannot show up in its expectations.
    list_ = PdlInsertionList();
    builder_->Use(&list_, false);
    list_.BeginBuild();
  }
  ProductData product_;
  std::unique_ptr<insertion_test::FakeModule> module_;
  std::unique_ptr<WriterBuilder> builder_;
  PdlInsertionList list_;
};

TEST_F(ProductOverrideTest, FeatureLevelThenValueLevelWithTheGivenRule) {
  Use("GN28");
  // The arguments are the feature id, the chosen value, the insertion point, the rule and the PDL,
  // where 2 is PCL XL and 1 is PCL 5. Point and rule reach both records unchanged.
  EXPECT_TRUE(builder_->InsertProductPdlCommand(193, 7153, 8, 7, 2));
  const std::vector<Record> records = Records(list_);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (Record{193, "\xC0\x01\xF8\x26", 8, 7}));
  EXPECT_EQ(records[1], (Record{193, "\xC0\x03\xF8\x26", 8, 7}));
  tamrix_test::DecodedStream keep;
  const auto* attr = DecodedAttribute(records[1].bytes, keep);
  ASSERT_NE(attr, nullptr);
  EXPECT_EQ(attr->name, "MediaSource");
  EXPECT_EQ(attr->value.Num(), 3);
}

TEST_F(ProductOverrideTest, OnlyOneLevelOrNone) {
  Use("GN28");
  // A value the product has no command for: the feature level alone.
  EXPECT_TRUE(builder_->InsertProductPdlCommand(193, 7151, 8, 2, 2));
  // A value without a name asks once, with the empty option: the same feature-level command.
  EXPECT_TRUE(builder_->InsertProductPdlCommand(193, 99999, 6, 2, 2));
  // Another PDL, another feature: nothing.
  EXPECT_FALSE(builder_->InsertProductPdlCommand(193, 7153, 6, 2, 1));
  // The return value tells whether at least one level queued a command. The two failing calls must
  // leave no record, so the list below holds only the feature-level command at points 8 and 6.
  EXPECT_FALSE(builder_->InsertProductPdlCommand(311, 8011, 30, 2, 1));
  EXPECT_EQ(Records(list_), (std::vector<Record>{{193, "\xC0\x01\xF8\x26", 8, 2}, {193, "\xC0\x01\xF8\x26", 6, 2}}));

  Use("GN27");
  EXPECT_TRUE(builder_->InsertProductPdlCommand(311, 8011, 30, 2, 1));
  EXPECT_EQ(Records(list_), (std::vector<Record>{{311, "\x1b&y1E", 30, 2}}));
}

TEST_F(ProductOverrideTest, TwoRecordsOfOneIdAndPointSurviveARebuildOnceEachInOrder) {
  Use("GN28");
  builder_->InsertProductPdlCommand(193, 7153, 8, 7, 2);
  list_.FinishBuild();
  // Both records share id and point, so a rebuild that matched on these alone would merge or
  // reorder them. The second round starts from a list that has itself been rebuilt, which would
  // expose copies that pile up.
  for (int rebuild = 0; rebuild < 2; ++rebuild) {
    list_.BeginBuild();
    builder_->InsertProductPdlCommand(193, 7153, 8, 7, 2);
    list_.FinishBuild();
    EXPECT_EQ(Records(list_), (std::vector<Record>{{193, "\xC0\x01\xF8\x26", 8, 7}, {193, "\xC0\x03\xF8\x26", 8, 7}}));
  }
  // Both go out once on the next page, feature level first.
  std::vector<std::string> written;
  // FindInsertion hands out one unsent record of the point per call and marks it sent. That is
  // what ends the loop and what makes a repeated record visible as a third entry.
  PdlInsertion out;
  while (list_.FindInsertion(8, out, 1)) written.push_back(writer_test::BytesOf(out.bytes));
  EXPECT_EQ(written, (std::vector<std::string>{"\xC0\x01\xF8\x26", "\xC0\x03\xF8\x26"}));
}

TEST(OrientationCode, RotationAndOrientation) {
  // Without settings the finishing position never turns the page: the rotation setting decides.
  const struct {
    // Rotation 5602 adds 2 to 5600 and landscape adds 1, so 5602 with 5011 gives 5603. Rotation
    // 5601 adds nothing, and an orientation other than 5010, such as 5001, counts as landscape.
    int32_t rotation, orientation, code;
  } cases[] = {{5600, 5010, 5600}, {5600, 5011, 5601}, {5602, 5010, 5602},
               {5602, 5011, 5603}, {5601, 5010, 5600}, {5600, 5001, 5601}};
  for (const auto& c : cases) {
    WriterBuilder builder(nullptr);
    builder.SetRotation(c.rotation);
    builder.SetOrientation(c.orientation);
    EXPECT_EQ(builder.GetOrientationCode(), c.code) << c.rotation << "/" << c.orientation;
  }
}

// The re-arm helper clears the sent mark of the PCL 5 page set-up, only when changed.
class RearmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test may call SetUp again by hand to get back to the all-sent state, so the list is
    // replaced rather than added to.
    list_ = PdlInsertionList();
    list_.BeginBuild();
    for (const auto& [id, point] : kSetup) list_.AddInsertion(PdlInsertion(id, ByteBuffer("x", 1), point, 3));
    // Id 7 is the control: it sits at point 5 beside ids 10 and 3 but is not part of the set-up,
    // so re-arming by point alone would be noticed.
    list_.AddInsertion(PdlInsertion(7, ByteBuffer("s", 1), 5, 3));
    list_.FinishBuild();
    PdlInsertion out;
    // Draining both points marks all six records as sent. The new build is opened only afterwards,
    // so each test sees re-arming as the sole source of unsent records.
    for (LONG point : {4, 5})
      while (list_.FindInsertion(point, out, 1)) {
      }
    list_.BeginBuild();
    builder_.Use(&list_, true);
  }
  std::vector<LONG> Unsent() const {
    std::vector<LONG> ids;
    for (const PdlInsertion& r : list_.GetRecords())
      if (!r.sent) ids.push_back(r.insertionId);
    return ids;
  }
  static constexpr std::pair<LONG, LONG> kSetup[] = {{-998, 4}, {-997, 4}, {-996, 4}, {10, 5}, {3, 5}};
  PdlInsertionList list_;
  WriterBuilder builder_{nullptr};
};

TEST_F(RearmTest, UnchangedRearmsNothing) {
  ASSERT_TRUE(Unsent().empty());
  builder_.RearmPcl5PageSetup(5);
  EXPECT_TRUE(Unsent().empty());
}

TEST_F(RearmTest, ChangedRearmsTheSetupButNotOtherSettings) {
  builder_.SetChanged(true);
  builder_.RearmPcl5PageSetup(5);
  EXPECT_EQ(Unsent(), (std::vector<LONG>{-998, -997, -996, 10, 3}));
}

TEST_F(RearmTest, DuplexAndOrientationOnlyWhenQueuedOrAtTheirPoint) {
  builder_.SetChanged(true);
  builder_.RearmPcl5PageSetup(30);  // family 8434's point: the records at 5 stay sent
  EXPECT_EQ(Unsent(), (std::vector<LONG>{-998, -997, -996}));
  SetUp();
  builder_.SetChanged(true);
  // The first flag governs id 10 and the second id 3, so only id 3 joins the three records of
  // point 4. Left out, as in the test above, both flags let their record through.
  builder_.RearmPcl5PageSetup(5, false, true);
  EXPECT_EQ(Unsent(), (std::vector<LONG>{-998, -997, -996, 3}));
}

}  // namespace

namespace {

// With the finishing position turned by the layout rules (landscape 2-up on a large
// sheet), the rotation setting turns it back.
class OrientationCodeJobTest : public insertion_test::BuildFixture {};

TEST_F(OrientationCodeJobTest, FinishingRotationCancelsTheRotationSetting) {
  insertion_test::PublicFields fields;
  fields.orientation = DMORIENT_LANDSCAPE;
  Prepare("GN03", 0x40, insertion_test::Options({{215, 7241}}), fields);
  dm_->devmode()->dmPaperWidth = 2970;
  dm_->devmode()->dmPaperLength = 4200;
  // The paper size counts only when its dmFields bits are set. They are added with OR so that the
  // fields already marked by Prepare stay valid.
  dm_->devmode()->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
  pdev_->SetPageCounter(2);
  MsFeatureManagerLayoutValues view(*manager_);
  const LayoutPdevFacts facts{pdev_.get(), pdev_->GetPageCounter()};
  // This guards the premise: if the layout rules did not turn the finishing position, the codes
  // below would test the plain case again.
  ASSERT_TRUE(IsFinishingPositionRotated(pdev_->GetProductData(), *reader_, view, facts, false));
  // The turned position swaps the results of the plain landscape case: rotation 5602 gives 5601
  // instead of 5603, because the two turns cancel, and 5600 gives 5603 instead of 5601. Landscape
  // still adds its 1 in both.
  for (const auto& [rotation, code] : {std::pair{5602, 5601}, {5600, 5603}}) {
    WriterBuilder builder(module_.get());
    builder.UseJob(pdev_.get(), reader_.get(), manager_.get(), &services_, &devobj_);
    builder.SetOrientation(5011);
    builder.SetRotation(rotation);
    EXPECT_EQ(builder.GetOrientationCode(), code) << rotation;
  }
}

}  // namespace
