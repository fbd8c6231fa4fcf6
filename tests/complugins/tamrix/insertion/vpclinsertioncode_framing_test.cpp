// The stream framing decoded: the PCL 5 resets, the PCL XL end of session, page scale and
// colour space, the stream header with its session, the blank cover page, EndPage,
// SetROP, and the ImageAssist marker with the settings that silence it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "complugins/tamrix/insertion/insertion_fixture.h"
#include "complugins/tamrix/insertion/writer_fixture.h"
#include "tamrix/raster/pclperformance.h"

namespace {

using insertion_test::BuildFixture;
using insertion_test::Options;
using writer_test::DecodePcl5;
using writer_test::DecodeXl;
using writer_test::EscapeTexts;
using writer_test::FakeManager;
using writer_test::OperatorNames;
using writer_test::Record;
using writer_test::Records;
using writer_test::WriterBuilder;

using Names = std::vector<std::string>;

// Checks the page-stream framing written by the builder: each test calls one or more Insert
// methods, reads the queued records back from the shared list and decodes their bytes instead of
// trusting the raw text. The list must have had BeginBuild called and the builder must have been
// pointed at it before an insertion, which SetUp arranges. The builder writes through that
// pointer, so a test can empty the list between rounds and go on using the same builder.
class FramingTest : public ::testing::Test {
 protected:
  // The false passed to Use selects PCL XL; a PCL 5 test has to call Use again with true. UseJob
  // gets the fake manager and nulls for the rest, so the insertions tested with this fixture must
  // work without a device, settings reader or services.
  void SetUp() override {
    list_.BeginBuild();
    builder_.Use(&list_, false);
    builder_.UseJob(nullptr, nullptr, &manager_, nullptr, nullptr);
  }
  PdlInsertionList list_;
  FakeManager manager_;
  WriterBuilder builder_{nullptr};
};

TEST_F(FramingTest, Pcl5ResetAndCompressionOff) {
  // Switches the builder from the PCL XL mode chosen in SetUp to PCL 5 on the same list.
  builder_.Use(&list_, true);
  EXPECT_TRUE(builder_.InsertPcl5Framing());
  const std::vector<Record> records = Records(list_);
  ASSERT_EQ(records.size(), 2u);
  // A Record lists id, bytes, point and rule in that order. The literal is split because E is a
  // hex digit and would otherwise be read as part of the \x1b escape.
  EXPECT_EQ(records[0], (Record{-998, "\x1b" "E", 4, 3}));
  EXPECT_EQ(records[1], (Record{-1000, "\x1b*b0M", 9, 3}));
  // Both records are decoded as one stream, so the test also shows that the reset and the
  // compression command stay separate when they follow each other.
  EXPECT_EQ(EscapeTexts(DecodePcl5(records[0].bytes + records[1].bytes)), (Names{"E", "*b0M"}));
}

TEST_F(FramingTest, PclXlEndOfSessionScaleAndColourSpace) {
  // Colour code 5970 must give ColorSpace 2, which is RGB in PCL XL, while 5971 and 5001 must both
  // give 1, which is gray.
  for (int32_t colour : {5970, 5971, 5001}) {
    SetUp();
    // Assigning a new list drops the records of the previous round but keeps the object's address,
    // so the pointer held by the builder stays valid. BeginBuild has to follow, because the fresh
    // list has not been opened for building.
    list_ = PdlInsertionList();
    list_.BeginBuild();
    builder_.SetColor(colour);
    EXPECT_TRUE(builder_.InsertPclXlFraming());
    const std::vector<Record> records = Records(list_);
    ASSERT_EQ(records.size(), 3u);
    // The three records are compared in queue order: session end, page scale, colour space. The
    // extra parentheses keep the commas inside the braces from being taken as macro argument
    // separators.
    EXPECT_EQ((std::vector<LONG>{records[0].id, records[1].id, records[2].id}), (std::vector<LONG>{0, -999, 9}));
    EXPECT_EQ((std::vector<LONG>{records[0].point, records[1].point, records[2].point}),
              (std::vector<LONG>{17, 10, 10}));
    EXPECT_EQ((std::vector<LONG>{records[0].rule, records[1].rule, records[2].rule}), (std::vector<LONG>{1, 7, 7}));
    // The data source has to be closed before the session that contains it, so the order of the
    // two operators matters.
    EXPECT_EQ(OperatorNames(DecodeXl(records[0].bytes)), (Names{"CloseDataSource", "EndSession"}));
    const auto scale = DecodeXl(records[1].bytes);
    ASSERT_EQ(OperatorNames(scale), Names{"SetPageScale"});
    const auto* ps = scale.Operators("SetPageScale")[0]->Find("PageScale");
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->value.numbers, (std::vector<double>{1.0, 1.0}));
    const auto space = DecodeXl(records[2].bytes);
    ASSERT_EQ(OperatorNames(space), Names{"SetColorSpace"});
    EXPECT_EQ(space.Operators("SetColorSpace")[0]->Find("ColorSpace")->value.Num(), colour == 5970 ? 2 : 1);
  }
}

TEST_F(FramingTest, SessionHeaderAtTheJobsResolution) {
  const ProductData product = writer_test::Model("GN03");
  // Code 5025 gives 1200 by 600, and 5023 gives 600 by 600. Code 5001 also ends at 600 by 600, so
  // a value that names neither of those resolutions still produces a usable session.
  for (const auto& [value, x, y] : {std::tuple{5025, 1200, 600}, {5023, 600, 600}, {5001, 600, 600}}) {
    list_ = PdlInsertionList();
    list_.BeginBuild();
    // The header takes its resolution from the manager's code for feature 8, so changing this
    // entry is enough to drive each round.
    manager_.codes[8] = value;
    // The method takes a non-const pointer, while the catalogue model is held as const here.
    EXPECT_TRUE(builder_.InsertXlSessionHeader(const_cast<ProductData*>(&product)));
    const std::vector<Record> records = Records(list_);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, -986);
    EXPECT_EQ(records[0].point, 4);
    EXPECT_EQ(records[0].rule, 2);
    // The general decoder is used so that the stream header shows up as the first item and can be
    // checked along with the operators behind it.
    const auto decoded = tamrix_test::Decode(records[0].bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    ASSERT_EQ(decoded.items.at(0).kind, tamrix_test::ItemKind::XlHeader);
    EXPECT_EQ(decoded.items[0].text.rfind(") HP-PCL XL;" + product.GetInfo(20).GetAsMultiByte() + ";" +
                                              product.GetInfo(19).GetAsMultiByte() + ";Comment Copyright (C) ",
                                          0),
              0u)
        << decoded.items[0].text;
    EXPECT_EQ(OperatorNames(decoded), (Names{"BeginSession", "OpenDataSource"}));
    const auto* session = decoded.Operators("BeginSession")[0];
    // Measure 0 means inches, so these units per measure are the horizontal and vertical dots per
    // inch.
    EXPECT_EQ(session->Find("UnitsPerMeasure")->value.numbers, (std::vector<double>{double(x), double(y)}));
    EXPECT_EQ(session->Find("Measure")->value.Num(), 0);
    EXPECT_EQ(session->Find("ErrorReport")->value.Num(), 3);
    const auto* source = decoded.Operators("OpenDataSource")[0];
    EXPECT_EQ(source->Find("SourceType")->value.Num(), 0);
    // DataOrg 1 is low byte first and has to agree with the closing parenthesis that starts the
    // stream header.
    EXPECT_EQ(source->Find("DataOrg")->value.Num(), 1);
  }
}

TEST_F(FramingTest, CoverPageByFamily) {
  // The first three families print one copy of the blank page without a comment. Family 8433 adds
  // a comment and writes zero copies, and 5001 writes zero copies without the comment.
  const struct {
    uint32_t family;
    bool comment;
    int copies;
  } cases[] = {{8431, false, 1}, {8430, false, 1}, {8434, false, 1}, {8433, true, 0}, {5001, false, 0}};
  for (const auto& c : cases) {
    list_ = PdlInsertionList();
    list_.BeginBuild();
    builder_.SetFamily(c.family);
    // The arguments are record id, media size, width, length, point, rule and media source. Empty
    // dimensions are enough here because size 2 is written as a plain MediaSize code.
    ASSERT_TRUE(builder_.InsertXlCoverPage(-990, 2, Dimension(), Dimension(), 8, 9, 4));
    const std::vector<Record> records = Records(list_);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, -990);
    EXPECT_EQ(records[0].point, 8);
    EXPECT_EQ(records[0].rule, 9);
    const auto decoded = DecodeXl(records[0].bytes);
    // The rotation is written twice, to 90 degrees and later back to 0, with the default matrix,
    // origin and scale set in between. The comment, where there is one, must stand before EndPage.
    Names expected{"BeginPage", "SetPageRotation", "SetPageDefaultCTM", "SetPageOrigin", "SetPageScale",
                   "SetPageRotation"};
    if (c.comment) expected.push_back("Comment");
    expected.push_back("EndPage");
    EXPECT_EQ(OperatorNames(decoded), expected) << c.family;
    const auto* begin = decoded.Operators("BeginPage")[0];
    EXPECT_EQ(begin->Find("Orientation")->value.Num(), 0);
    EXPECT_EQ(begin->Find("MediaSource")->value.Num(), 4);
    EXPECT_EQ(begin->Find("MediaSize")->value.Num(), 2);
    EXPECT_EQ(begin->Find("MediaType"), nullptr);
    // A cover page must leave these attributes out altogether, which is different from writing
    // them with a default value.
    for (const char* absent : {"SimplexPageMode", "DuplexPageMode", "MediaDestination", "DuplexPageSide"})
      EXPECT_EQ(begin->Find(absent), nullptr) << absent;
    const auto rotations = decoded.Operators("SetPageRotation");
    EXPECT_EQ(rotations[0]->Find("PageAngle")->value.Num(), 90);
    EXPECT_EQ(rotations[1]->Find("PageAngle")->value.Num(), 0);
    EXPECT_EQ(decoded.Operators("SetPageOrigin")[0]->Find("PageOrigin")->value.numbers, (std::vector<double>{0, 0}));
    if (c.comment) {
      EXPECT_EQ(decoded.Operators("Comment")[0]->Find("CommentData")->value.Text(), "FXCC=00");
    }
    EXPECT_EQ(decoded.Operators("EndPage")[0]->Find("PageCopies")->value.Num(), c.copies) << c.family;
  }
}

TEST_F(FramingTest, CustomSizeCoverPageInTenthsOfAMillimetre) {
  builder_.SetFamily(8433);
  // Size 11001 takes the two dimensions instead of a size code. They come in different units on
  // purpose: 2100 tenths stay 2100, and 297 millimetres become 2970 tenths, so both match the
  // single unit code 2.
  ASSERT_TRUE(builder_.InsertXlCoverPage(-990, 11001, Dimension(2100, kDimensionUnitTenthMillimetre),
                                         Dimension(297, kDimensionUnitMillimetre), 8, 9, 1));
  const auto decoded = DecodeXl(Records(list_).at(0).bytes);
  const auto* begin = decoded.Operators("BeginPage").at(0);
  EXPECT_EQ(begin->Find("MediaSize"), nullptr);
  EXPECT_EQ(begin->Find("CustomMediaSize")->value.numbers, (std::vector<double>{2100, 2970}));
  EXPECT_EQ(begin->Find("CustomMediaSizeUnits")->value.Num(), 2);
  // A media size no code can carry queues nothing.
  EXPECT_FALSE(builder_.InsertXlCoverPage(-989, 300, Dimension(), Dimension(), 8, 9, 1));
  // The count is still one, so the refused call left the earlier cover page alone and added no
  // partial record.
  EXPECT_EQ(Records(list_).size(), 1u);
}

TEST_F(FramingTest, EndPageWithItsCopiesAndSetRop) {
  // The first two calls differ only in the copy count, and their records are expected in call
  // order, with SetROP last.
  ASSERT_TRUE(builder_.InsertXlEndPage(0));
  ASSERT_TRUE(builder_.InsertXlEndPage(3));
  ASSERT_TRUE(builder_.InsertXlSetRop());
  const std::vector<Record> records = Records(list_);
  ASSERT_EQ(records.size(), 3u);
  // Zero copies is written as such.
  EXPECT_EQ(records[0], (Record{5, std::string("\xC1\x00\x00\xF8\x31\x44", 6), 13, 7}));
  EXPECT_EQ(DecodeXl(records[1].bytes).Operators("EndPage").at(0)->Find("PageCopies")->value.Num(), 3);
  EXPECT_EQ(records[2].id, -983);
  EXPECT_EQ(records[2].point, 30);
  EXPECT_EQ(records[2].rule, 7);
  // 204 is 0xCC, the raster operation that copies the source unchanged.
  EXPECT_EQ(DecodeXl(records[2].bytes).Operators("SetROP").at(0)->Find("ROP3")->value.Num(), 204);
}

// The writer's open points as the pages use them: the page mode of BeginPage with and
// without the duplex flag, and comment text in the ANSI code page.
TEST(XlWriterPoints, PageModeAndAnsiComment) {
  // The duplex flag picks the attribute and the page mode supplies its value. With the flag on,
  // modes 1 and 0 are written as they are; with it off, modes 0 and 2 both give SimplexPageMode 0.
  // Mode -1 writes neither attribute.
  const struct {
    INT pageMode;
    bool duplex;
    const char* attribute;  // nullptr: none written
    int value;
  } cases[] = {{1, true, "DuplexPageMode", 1}, {0, true, "DuplexPageMode", 0}, {0, false, "SimplexPageMode", 0},
               {2, false, "SimplexPageMode", 0}, {-1, false, nullptr, 0}};
  for (const auto& c : cases) {
    ByteBuffer out;
    // The -1 given for the media source means "not set", and the check below confirms that no
    // MediaSource attribute comes out.
    ASSERT_TRUE(PCLXLEmitter().xl_beginpage(0, -1, 2, CXString(), -1, c.pageMode, c.duplex, -1, out));
    const auto decoded = DecodeXl(writer_test::BytesOf(out));
    const auto* begin = decoded.Operators("BeginPage").at(0);
    EXPECT_EQ(begin->Find("MediaSource"), nullptr);
    if (!c.attribute) {
      EXPECT_EQ(begin->Find("SimplexPageMode"), nullptr);
      EXPECT_EQ(begin->Find("DuplexPageMode"), nullptr);
      continue;
    }
    ASSERT_NE(begin->Find(c.attribute), nullptr) << c.pageMode << c.duplex;
    EXPECT_EQ(begin->Find(c.attribute)->value.Num(), c.value);
  }
  ByteBuffer comment;
  // The euro sign tells the code page apart from Latin-1: it becomes byte 0x80 in Windows-1252,
  // while the accented e becomes 0xE9.
  ASSERT_TRUE(PCLXLEmitter().xl_comment(CXString(u"Caf\u00e9 \u20ac"), comment));
  EXPECT_EQ(DecodeXl(writer_test::BytesOf(comment)).Operators("Comment").at(0)->Find("CommentData")->value.Text(),
            "Caf\xE9 \x80");
}

TEST(ImageAssistMarkerBytes, Pcl5Is23BytesAndPclXlAComment) {
  const ByteBuffer pcl5 = ImageAssistMarker(false);
  EXPECT_EQ(writer_test::BytesOf(pcl5), "\x1b&n17WhImageAssist=true");
  // The command prefix up to W takes 6 bytes and the data after it 17, counting the leading h,
  // which makes 23.
  EXPECT_EQ(pcl5.getDword(), 23u);
  // A reset is appended to prove the data length. With a count above 17 the command would swallow
  // the ESC, and with a smaller one the end of the text would be left over as loose data.
  const auto decoded = DecodePcl5(writer_test::BytesOf(pcl5) + "\x1b" "E");
  ASSERT_EQ(EscapeTexts(decoded).size(), 2u) << decoded.Dump();
  EXPECT_EQ(decoded.Commands("&n").at(0)->Int(), 17);
  EXPECT_EQ(std::string(decoded.Commands("&n")[0]->data.begin(), decoded.Commands("&n")[0]->data.end()),
            "hImageAssist=true");
  EXPECT_EQ(decoded.Commands("").size(), 1u);  // the following ESC E stays whole
  const auto xl = DecodeXl(writer_test::BytesOf(ImageAssistMarker(true)));
  EXPECT_EQ(xl.Operators("Comment").at(0)->Find("CommentData")->value.Text(), "ImageAssist=true");
}

// The marker over a real job's settings.
class ImageAssistTest : public BuildFixture {
 protected:
  // Prepares a fresh job, queues the marker and returns what was queued. A pdl of 1 stands for PCL
  // 5 (kind 0x80), and other values for PCL XL (kind 0x40). Tests call this several times and
  // compare the full result, so Prepare must leave no records from the call before.
  std::vector<Record> Marker(const AttributeBytesIndexedList& settings, int32_t pdl, int32_t duplex = 5420,
                             int32_t jobType = 7890) {
    Prepare("GN09", pdl == 1 ? 0x80 : 0x40, settings);
    WriterBuilder builder(module_.get());
    builder.Use(&list_, pdl == 1);
    builder.UseJob(pdev_.get(), reader_.get(), manager_.get(), &services_, &devobj_);
    builder.SetDuplex(duplex);
    builder.SetJobType(jobType);
    // Insertion reports success for a silenced marker too. The silenced cases run through this
    // same check and differ only in the empty list that is returned.
    EXPECT_TRUE(builder.InsertImageAssistMarker(pdl));
    return Records(list_);
  }
  // Builds the settings from option codes and adds the boolean switches separately, because they
  // are stored as a different attribute type.
  static AttributeBytesIndexedList With(std::vector<std::pair<DWORD, DWORD>> options,
                                        std::vector<std::pair<DWORD, bool>> flags = {}) {
    AttributeBytesIndexedList list = Options(options);
    for (const auto& [f, v] : flags) list.SetAttributeBytes(f, AttributeBytesBooleanValue(v));
    return list;
  }
};

TEST_F(ImageAssistTest, RuleFollowsDuplexInBothPdls) {
  const auto on = With({{958, 10249}});
  // Duplex 5420, the default of Marker, gives rule 7. Both 5421 and 5422 give rule 8, and the
  // point stays 5003.
  EXPECT_EQ(Marker(on, 1), (std::vector<Record>{{-982, "\x1b&n17WhImageAssist=true", 5003, 7}}));
  EXPECT_EQ(Marker(on, 1, 5421).at(0).rule, 8);
  const std::vector<Record> xl = Marker(on, 2, 5422);
  ASSERT_EQ(xl.size(), 1u);
  EXPECT_EQ(xl[0].id, -982);
  EXPECT_EQ(xl[0].point, 5003);
  EXPECT_EQ(xl[0].rule, 8);
  EXPECT_EQ(xl[0].bytes, writer_test::BytesOf(ImageAssistMarker(true)));
  // Cover mode "no cover" and switches that are off keep it.
  EXPECT_EQ(Marker(With({{958, 10249}, {272, 7760}}, {{416, false}, {417, false}}), 1).size(), 1u);
}

TEST_F(ImageAssistTest, SilencedByItsSettings) {
  // Each of these calls departs from the working case, option 958 at 10249, by a single setting,
  // so an empty result can be traced to that setting.
  EXPECT_TRUE(Marker(With({{958, 10248}}), 1).empty());                      // off
  EXPECT_TRUE(Marker(With({}), 1).empty());                                  // unset
  EXPECT_TRUE(Marker(With({{958, 10249}}), 2, 5420, 7894).empty());         // fax job
  EXPECT_TRUE(Marker(With({{958, 10249}}, {{417, true}}), 1).empty());       // DocProp switch 417
  EXPECT_TRUE(Marker(With({{958, 10249}}, {{416, true}}), 2).empty());       // DocProp switch 416
  EXPECT_TRUE(Marker(With({{958, 10249}, {272, 7761}}), 1).empty());         // a cover page
}

}  // namespace
