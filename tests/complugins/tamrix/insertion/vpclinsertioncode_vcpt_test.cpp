// The jobs of VCPT products: the PJL frame by VCPT level, the PCL 5 page settings as
// escapes (resolution, page size and frame, orientation, media by name, colour, tray,
// duplex) and the PCL XL page (comments, BeginPage, origin, EndPage), decoded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "complugins/settings/vdevmode_fixture.h"
#include "complugins/tamrix/pdev/pdev_fixture.h"
#include "header_fixture.h"
#include "settings/vdevmode.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "v2core/identifiers.h"

namespace {

using header_test::Coll;
using header_test::List;
using header_test::Opt;
using writer_test::Record;

// A builder whose media, tray, colour and screen the test sets.
class VcptBuilder : public writer_test::WriterBuilder {
 public:
  using WriterBuilder::WriterBuilder;
  void SetMedia(int32_t type, int32_t colour, int32_t source) {
    mediaType_ = type;
    mediaColour_ = colour;
    paperSource_ = source;
  }
  void SetScreen(int32_t v) { screen_ = v; }
};

// A feature manager that answers the layout rules' integer questions from its codes too.
class LayoutManager : public writer_test::FakeManager {
 public:
  int GetMsIntegerFeatureValue(int32_t code) override { return GetMsFeatureValueEnum(code); }
};

class VcptTest : public ::testing::Test {
 protected:
  // A job on `model`, A4 portrait at 600 dpi, one-sided, automatic tray, with `settings`.
  void Use(const std::string& model, const std::vector<AttributeBytes>& settings = {}) {
    product_ = writer_test::Model(model);
    module_ = std::make_unique<insertion_test::FakeModule>(&product_);
    manager_.codes = {{12, 9}, {13, 2100}, {14, 2970}, {3, 5010}, {8, 5023}, {10, 5420}};
    dm_ = std::make_unique<pdev_test::DevmodeBuffer>(
        pdev_test::DevmodeWith({{1, pdev_test::SettingsBytes(List(settings))}}));
    reader_ = std::make_unique<VDevmode>(dm_->devmode(), true);
    list_ = PdlInsertionList();
    list_.BeginBuild();
    builder_ = std::make_unique<VcptBuilder>(module_.get());
    builder_->SetProductId(product_.GetPrinterProductUniqueId());
    builder_->UseJob(&pdev_, reader_.get(), &manager_, &services_, nullptr);
    builder_->SetMedia(5001, 5001, 7165);
  }
  std::vector<Record> Run(bool pcl5) {
    builder_->Use(&list_, pcl5);
    builder_->SetOrientation(manager_.codes[3]);
    builder_->SetDuplex(manager_.codes[10]);
    pcl5 ? builder_->InsertVcptPcl5Job() : builder_->InsertVcptPclXlJob();
    return writer_test::Records(list_);
  }
  static std::vector<Record> WithId(const std::vector<Record>& records, LONG id) {
    std::vector<Record> out;
    for (const Record& r : records)
      if (r.id == id) out.push_back(r);
    return out;
  }
  static std::string Name(int32_t value) { return ValueId(value).GetValueName().GetAsMultiByte(); }

  ProductData product_;
  std::unique_ptr<insertion_test::FakeModule> module_;
  LayoutManager manager_;
  insertion_test::FakeServices services_;
  std::unique_ptr<pdev_test::DevmodeBuffer> dm_;
  std::unique_ptr<VDevmode> reader_;
  VOemPdevPcl pdev_;
  PdlInsertionList list_;
  std::unique_ptr<VcptBuilder> builder_;
};

const std::string kEoj = "\x1b%-12345X@PJL EOJ\n\x1b%-12345X";

TEST_F(VcptTest, Pcl5FrameByVcptLevel) {
  Use("GN12");  // level 1.0
  std::vector<Record> r = Run(true);
  EXPECT_EQ(WithId(r, 0), (std::vector<Record>{{0, "\x1b%-12345X@PJL JOB\n", 5002, 3},
                                               {0, "@PJL COMMENT MTKVer: GN12 2.4.0\n", 3, 3},
                                               {0, "@PJL ENTER LANGUAGE=PCL\n", 3, 3},
                                               {0, kEoj, 19, 3}}));
  Use("GN13");  // level 0.5: a bare UEL, still the end of job
  r = Run(true);
  EXPECT_EQ(WithId(r, 0), (std::vector<Record>{{0, "\x1b%-12345X", 1, 3}, {0, kEoj, 19, 3}}));
}

// The whole PCL 5 job of an A4 portrait page decodes to the page settings in order.
TEST_F(VcptTest, Pcl5JobDecodes) {
  Use("GN12");
  const std::vector<Record> r = Run(true);
  std::vector<std::string> ids;
  for (const Record& rec : r) ids.push_back(std::to_string(rec.id) + "@" + std::to_string(rec.point));
  EXPECT_EQ(ids, (std::vector<std::string>{"0@5002", "0@3", "0@3", "-997@4", "-996@4", "168@30", "3@5", "9@31",
                                           "7@5", "10@5", "0@19"}));
  // A4 at 600 dpi: 4960 x 7015 dots, a frame of 5952 x 8418 decipoints.
  const std::vector<Record> size = WithId(r, 168);
  ASSERT_EQ(size.size(), 1u);
  EXPECT_EQ(size[0].rule, 2);
  EXPECT_EQ(writer_test::EscapeTexts(writer_test::DecodePcl5(size[0].bytes)),
            (std::vector<std::string>{"&l26A", "&l1E", "*p0X", "*p0Y", "*c0T", "*c5952X", "*c8418Y"}));
  EXPECT_EQ(builder_->GetPrintableAreaX(), 5952);
  EXPECT_EQ(builder_->GetPrintableAreaY(), 8418);
  std::string page;
  for (const Record& rec : r)
    if (rec.id != 0) page += rec.bytes;
  EXPECT_EQ(writer_test::EscapeTexts(writer_test::DecodePcl5(page)),
            (std::vector<std::string>{"*t600R", "&u600D", "*r0F", "&l26A", "&l1E", "*p0X", "*p0Y", "*c0T", "*c5952X",
                                      "*c8418Y", "&l0O", "&b1M", "*t5J", "&l7H", "&l0S"}));
}

TEST_F(VcptTest, Pcl5PageSizeAndResolutionRules) {
  struct Case {
    const char* what;
    int32_t orientation, resolution;
    bool publicDimensions;
    int32_t edge;
    std::string size, resolutionBytes;
  };
  const std::vector<Case> cases = {
      {"landscape without a margin-table line swaps the frame", 5011, 5023, false, 8010,
       "\x1b&l26a1E\x1b*p0x0Y\x1b*c0t8418x5952Y", "\x1b*t600R\x1b&u600D"},
      {"explicit paper dimensions make the custom size", 5010, 5023, true, 8010,
       "\x1b&f5950I\x1b&f8420J\x1b&l101a1E\x1b*p0x0Y\x1b*c0t5953x8419Y", "\x1b*t600R\x1b&u600D"},
      {"custom size in landscape", 5011, 5023, true, 8011,
       "\x1b&f5950I\x1b&f8420J\x1b&l101a0E\x1b*p0x0Y\x1b*c0t8419x5953Y", "\x1b*t600R\x1b&u600D"},
      {"1200 dpi", 5010, 5026, false, 8011, "\x1b&l26a0E\x1b*p0x0Y\x1b*c0t5953x8419Y",
       "\x1b*t1200R\x1b&u1200D"},
      {"400 dpi has no command", 5010, 5022, false, 8010, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use("GN12");
    manager_.codes[3] = c.orientation;
    manager_.codes[8] = c.resolution;
    builder_->SetPublicPaperDimensions(c.publicDimensions);
    builder_->SetEdgeToEdge(c.edge);
    const std::vector<Record> r = Run(true);
    const std::vector<Record> resolution = WithId(r, -997);
    EXPECT_EQ(resolution.empty() ? std::string() : resolution[0].bytes, c.resolutionBytes);
    if (c.size.empty()) continue;
    ASSERT_EQ(WithId(r, 168).size(), 1u);
    EXPECT_EQ(WithId(r, 168)[0].bytes, c.size);
  }
}

TEST_F(VcptTest, Pcl5MediaColourTrayAndDuplex) {
  struct Case {
    const char* what;
    const char* model;
    int32_t type, colour, source, screen, printColour, duplex;
    std::vector<AttributeBytes> settings;
    std::vector<std::string> page;  // ids 175, 174, 52, 9, 7, 10 decoded
  };
  // "&n<count>W" with its <count> data bytes: the operation byte and the name.
  const auto named = [](int32_t value) {
    const std::string count = std::to_string(Name(value).size() + 1);
    return "&n" + count + "W[" + count + "]";
  };
  const std::string a = named(6800);
  const std::vector<Case> cases = {
      {"automatic tray: media type, colour and print mode by name", "GN12", 6800, 6753, 7165, 5001, 5971, 5421,
       {Opt(52, 5470)},
       {a, named(6753), named(5470),
        "&b1M", "*t5J", "&l7H", "&l1S"}},
      {"a chosen tray at level 1.0 brings its own media", "GN12", 6800, 6753, 7157, 5001, 5971, 5422, {},
       {"&b1M", "*t5J", "&l21H", "&l2S"}},
      {"below level 1.0 the media type stays, the colour goes", "GN13", 6800, 6753, 7157, 5001, 5971, 5420, {},
       {a, "&b1M", "*t5J", "&l21H", "&l0S"}},
      {"colour job: the colour block", "GN12", 5001, 5001, 7165, 6019, 5970, 5001, {},
       {"&b0M", "*v1N", "*v1O", "*l184O", "*v6W[6]", "*v0A", "*v0B", "*v0C", "*v7I", "*v255A", "*v255B", "*v255C",
        "*v0I", "*t3J", "&l7H"}},
      {"colour job with the black-and-white screen", "GN12", 5001, 5001, 7165, 6018, 5970, 5420, {},
       {"&b1M", "*t5J", "&l7H", "&l0S"}},
      {"manual feed wins over the tray", "GN12", 5001, 5001, 7154, 5001, 5971, 5420,
       {Coll(210, {Opt(711, 9605)})}, {"&b1M", "*t5J", "&l2H", "&l0S"}},
      {"unknown tray: no tray command", "GN12", 5001, 5001, 7199, 5001, 5971, 5420, {}, {"&b1M", "*t5J", "&l0S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.model, c.settings);
    manager_.codes[10] = c.duplex;
    builder_->SetMedia(c.type, c.colour, c.source);
    builder_->SetScreen(c.screen);
    builder_->SetColor(c.printColour);
    const std::vector<Record> r = Run(true);
    std::string page;
    for (LONG id : {175, 174, 52, 9, 7, 10})
      for (const Record& rec : WithId(r, id)) page += rec.bytes;
    const tamrix_test::DecodedStream decoded = writer_test::DecodePcl5(page);
    EXPECT_TRUE(decoded.ok()) << decoded.Dump();
    EXPECT_EQ(writer_test::EscapeTexts(decoded), c.page);
    for (const Record& rec : WithId(r, 175)) EXPECT_EQ(rec.bytes, "\x1b&n" + a.substr(2, a.find('W') - 2) + "Wd" + Name(6800));
  }
}

// A user-named media type goes by its name; the byte count is that of the name's ANSI
// bytes, so a character outside the code page cannot desynchronise the command.
TEST_F(VcptTest, UserNamedMediaTypeCountsItsBytes) {
  Use("GN13", {Coll(477, {Coll(210, {AttributeBytes(175, AttributeBytesNewIdValue(11001, u"Gl\U0001F600ssy"))})})});
  builder_->SetMedia(11001, 5001, 7165);
  const std::vector<Record> r = Run(true);
  ASSERT_EQ(WithId(r, 175).size(), 1u);
  const std::string bytes = WithId(r, 175)[0].bytes;
  const std::string name = CXString(u"Gl\U0001F600ssy").GetAsMultiByte();
  EXPECT_EQ(bytes, "\x1b&n" + std::to_string(name.size() + 1) + "Wd" + name);
  const tamrix_test::DecodedStream decoded = writer_test::DecodePcl5(bytes + "\x1b&l0O");
  EXPECT_TRUE(decoded.ok()) << decoded.Dump();
  EXPECT_EQ(writer_test::EscapeTexts(decoded).back(), "&l0O");
}

TEST_F(VcptTest, Pcl5OrientationRotation) {
  for (int32_t orientation : {5010, 5011}) {
    Use("GN12");
    manager_.codes[3] = orientation;
    builder_->SetRotation(5602);
    const std::vector<Record> r = Run(true);
    ASSERT_EQ(WithId(r, 3).size(), 1u);
    EXPECT_EQ(WithId(r, 3)[0].bytes, orientation == 5010 ? "\x1b&l2O" : "\x1b&l3O");
  }
}

// The PCL XL job: comments, one BeginPage with orientation, tray, size, media type and
// duplex, the page origin, SetROP and EndPage.
TEST_F(VcptTest, PclXlJobDecodes) {
  struct Case {
    const char* what;
    int32_t orientation, duplex, source, rotation;
    std::vector<AttributeBytes> settings;
    double orientationCode, mediaSource;
    const char* pageModeAttribute;
    double pageMode;
  };
  const std::vector<Case> cases = {
      {"portrait long edge", 5010, 5421, 7165, 5600, {}, 0, 1, "DuplexPageMode", 1},
      {"landscape long edge", 5011, 5421, 7153, 5600, {}, 1, 4, "DuplexPageMode", 0},
      {"landscape short edge", 5011, 5422, 7165, 5600, {}, 1, 1, "DuplexPageMode", 1},
      {"one-sided, manual feed, rotation setting alone does not turn", 5010, 5420, 7151, 5602,
       {Coll(210, {Opt(711, 9605)})}, 0, 2, "SimplexPageMode", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use("GN12", c.settings);
    manager_.codes[3] = c.orientation;
    manager_.codes[10] = c.duplex;
    builder_->SetMedia(6800, 6753, c.source);
    builder_->SetRotation(c.rotation);
    const std::vector<Record> r = Run(false);
    EXPECT_EQ(WithId(r, 0), (std::vector<Record>{{0, "\x1b%-12345X@PJL JOB\n", 5002, 2},
                                                 {0, "@PJL COMMENT MTKVer: GN12 2.4.0\n", 3, 2},
                                                 {0, "@PJL ENTER LANGUAGE=PCLXL\n", 3, 2},
                                                 {0, kEoj, 19, 2}}));
    std::string page;
    for (const Record& rec : r)
      if (rec.id != 0) {
        EXPECT_EQ(rec.rule, 7) << rec;
        page += rec.bytes;
      }
    const tamrix_test::DecodedStream decoded = writer_test::DecodeXl(page);
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    const bool automatic = c.source == 7165;
    std::vector<std::string> expected = {"BeginPage", "SetPageOrigin", "SetROP", "EndPage"};
    if (automatic) expected.insert(expected.begin(), "Comment");
    EXPECT_EQ(writer_test::OperatorNames(decoded), expected);
    if (automatic) {
      EXPECT_EQ(decoded.Operators("Comment")[0]->Find("CommentData")->value.Text(),
                "<media-color>" + Name(6753) + "</media-color>");
    }
    const tamrix_test::XlOperator* begin = decoded.Operators("BeginPage")[0];
    EXPECT_EQ(begin->Find("Orientation")->value.Num(), c.orientationCode);
    EXPECT_EQ(begin->Find("MediaSource")->value.Num(), c.mediaSource);
    EXPECT_EQ(begin->Find("MediaSize")->value.Text(), "A4");
    ASSERT_NE(begin->Find(c.pageModeAttribute), nullptr);
    EXPECT_EQ(begin->Find(c.pageModeAttribute)->value.Num(), c.pageMode);
    if (automatic) {
      EXPECT_EQ(begin->Find("MediaType")->value.Text(), Name(6800));
    } else {
      EXPECT_EQ(begin->Find("MediaType"), nullptr);
    }
    EXPECT_EQ(decoded.Operators("EndPage")[0]->Find("PageCopies")->value.Num(), 0);
  }
}

TEST_F(VcptTest, PclXlPrintQualityAndCustomSize) {
  Use("GN12", {Opt(52, 5470)});
  builder_->SetPublicPaperDimensions(true);
  const std::vector<Record> r = Run(false);
  std::string page;
  for (const Record& rec : r)
    if (rec.id != 0) page += rec.bytes;
  const tamrix_test::DecodedStream decoded = writer_test::DecodeXl(page);
  ASSERT_TRUE(decoded.ok()) << decoded.Dump();
  ASSERT_EQ(decoded.Operators("Comment").size(), 1u);
  EXPECT_EQ(decoded.Operators("Comment")[0]->Find("CommentData")->value.Text(),
            "<print-quality-level>" + Name(5470) + "</print-quality-level>");
  const tamrix_test::XlOperator* begin = decoded.Operators("BeginPage")[0];
  EXPECT_EQ(begin->Find("MediaSize"), nullptr);
  ASSERT_NE(begin->Find("CustomMediaSize"), nullptr);
  EXPECT_EQ(begin->Find("CustomMediaSize")->value.Num(0), 2100);
  EXPECT_EQ(begin->Find("CustomMediaSize")->value.Num(1), 2970);
  EXPECT_EQ(begin->Find("CustomMediaSizeUnits")->value.Num(), 2);
}

}  // namespace
