// The jobs of VCPT products: the PJL frame by VCPT level, the PCL 5 page settings as
// escapes (resolution, page size and frame, orientation, media by name, colour, tray,
// duplex) and the PCL XL page (comments, BeginPage, origin, EndPage), decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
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
  // Sets the inherited fields directly, so these tests need no tray synchronisation. 5001 as type
  // or colour leaves the matching record (175 or 174) out of the job.
  void SetMedia(int32_t type, int32_t colour, int32_t source) {
    mediaType_ = type;
    mediaColour_ = colour;
    paperSource_ = source;
  }
  void SetScreen(int32_t v) { screen_ = v; }
};

// Services whose page sizes by MS id answer one page size value when the test sets one.
class VcptServices : public insertion_test::FakeServices {
 public:
  std::optional<int32_t> pageSize;
  // With pageSize set, the list holds exactly that size whatever id is asked for, which lets a
  // test reach a page size value without knowing a paper id for it.
  PageSizeList GetPageSizesByMsId(int32_t msId, bool noFallback) override {
    if (!pageSize) return FakeServices::GetPageSizesByMsId(msId, noFallback);
    return {GetPageSize(ValueId(*pageSize))};
  }
};

// A feature manager that answers the layout rules' integer questions from its codes too.
class LayoutManager : public writer_test::FakeManager {
 public:
  // Both kinds of question read the same table, so a test changes one entry and the enum and
  // integer answers cannot disagree.
  int GetMsIntegerFeatureValue(int32_t code) override { return GetMsFeatureValueEnum(code); }
};

// A test calls Use first, then changes codes or the builder, then calls Run. Use replaces the
// codes, the list and the builder, so changes made before it are lost. It does not reset pdev_ or
// services_: what a case leaves there is still present after the next Use in the same test.
class VcptTest : public ::testing::Test {
 protected:
  // A job on `model`, A4 portrait at 600 dpi, one-sided, automatic tray, with `settings`.
  void Use(const std::string& model, const std::vector<AttributeBytes>& settings = {}) {
    product_ = writer_test::Model(model);
    module_ = std::make_unique<insertion_test::FakeModule>(&product_);
    // 12 is the paper id (9 is A4), 13 and 14 are its width and length in tenths of a millimetre,
    // 3 is the orientation, 8 the resolution and 10 the duplex mode.
    manager_.codes = {{12, 9}, {13, 2100}, {14, 2970}, {3, 5010}, {8, 5023}, {10, 5420}};
    dm_ = std::make_unique<pdev_test::DevmodeBuffer>(
        pdev_test::DevmodeWith({{1, pdev_test::SettingsBytes(List(settings))}}));
    // The reader works on the memory owned by dm_, so the buffer is made first and both are kept
    // as members for as long as the builder uses them.
    reader_ = std::make_unique<VDevmode>(dm_->devmode(), true);
    list_ = PdlInsertionList();
    list_.BeginBuild();
    builder_ = std::make_unique<VcptBuilder>(module_.get());
    builder_->SetProductId(product_.GetPrinterProductUniqueId());
    builder_->UseJob(&pdev_, reader_.get(), &manager_, &services_, nullptr);
    builder_->SetMedia(5001, 5001, 7165);
  }
  std::vector<Record> Run(bool pcl5) {
    // Run appends to list_ and does not clear it. A second Run after the same Use needs a new list
    // with BeginBuild, or its result would also contain the records of the first.
    builder_->Use(&list_, pcl5);
    // Orientation and duplex are copied from the codes at this point, which is why a test can
    // still change entries 3 and 10 after Use.
    builder_->SetOrientation(manager_.codes[3]);
    builder_->SetDuplex(manager_.codes[10]);
    pcl5 ? builder_->InsertVcptPcl5Job() : builder_->InsertVcptPclXlJob();
    return writer_test::Records(list_);
  }
  // Keeps the queue order among the matches; an empty result means that the job wrote no record
  // with this id.
  static std::vector<Record> WithId(const std::vector<Record>& records, LONG id) {
    std::vector<Record> out;
    for (const Record& r : records)
      if (r.id == id) out.push_back(r);
    return out;
  }
  // Expected names come from the value dictionary in ANSI bytes, the form in which they appear in
  // the stream, so the tests do not spell them out.
  static std::string Name(int32_t value) { return ValueId(value).GetValueName().GetAsMultiByte(); }

  // Members are destroyed in reverse order. builder_ stands last so that it goes before the
  // module, manager, services, devmode, reader, pdev and list whose addresses it was given.
  ProductData product_;
  std::unique_ptr<insertion_test::FakeModule> module_;
  LayoutManager manager_;
  VcptServices services_;
  std::unique_ptr<pdev_test::DevmodeBuffer> dm_;
  std::unique_ptr<VDevmode> reader_;
  VOemPdevPcl pdev_;
  PdlInsertionList list_;
  std::unique_ptr<VcptBuilder> builder_;
};

// The first UEL leaves the page language, since a printer in PCL or PCL XL would not read the EOJ
// line as PJL; the last one ends the PJL section again.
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
  // The ids come in the order of queueing, which is not the order of the points: 168 at point 30
  // is queued before 3 at point 5.
  for (const Record& rec : r) ids.push_back(std::to_string(rec.id) + "@" + std::to_string(rec.point));
  EXPECT_EQ(ids, (std::vector<std::string>{"0@5002", "0@3", "0@3", "-997@4", "-996@4", "168@30", "3@5", "9@31",
                                           "7@5", "10@5", "0@19"}));
  // A4 at 600 dpi: 4960 x 7015 dots, a frame of 5952 x 8418 decipoints.
  const std::vector<Record> size = WithId(r, 168);
  ASSERT_EQ(size.size(), 1u);
  EXPECT_EQ(size[0].rule, 2);
  // The record packs commands with a common prefix into one sequence, and the decoder takes them
  // apart: "&l26a1E" reads as "&l26A" and "&l1E".
  EXPECT_EQ(writer_test::EscapeTexts(writer_test::DecodePcl5(size[0].bytes)),
            (std::vector<std::string>{"&l26A", "&l1E", "*p0X", "*p0Y", "*c0T", "*c5952X", "*c8418Y"}));
  // At 600 dpi a dot is 1.2 decipoints, so 4960 dots give 5952 and 7015 give 8418. The printable
  // area reported by the builder has to equal the frame it wrote.
  EXPECT_EQ(builder_->GetPrintableAreaX(), 5952);
  EXPECT_EQ(builder_->GetPrintableAreaY(), 8418);
  // Id 0 marks the PJL frame. Without it the remaining bytes are plain PCL and can be decoded as
  // one page.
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
  // Two roundings meet here. 5952 x 8418 comes from whole dots; 5953 x 8419, seen with a custom
  // size or edge 8011, matches 2100 and 2970 converted straight to decipoints (5952.76 and
  // 8418.90). The custom size command has whole points times ten: 595.28 gives 5950 and 841.89
  // gives 8420. Landscape swaps the frame but not that paper size. Edge 8010 goes with &l1E and
  // 8011 with &l0E.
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
    // A missing record counts as an empty string, so the 400 dpi row checks that nothing was
    // queued at all.
    EXPECT_EQ(resolution.empty() ? std::string() : resolution[0].bytes, c.resolutionBytes);
    // An empty size marks a row that is about the resolution only.
    if (c.size.empty()) continue;
    ASSERT_EQ(WithId(r, 168).size(), 1u);
    EXPECT_EQ(WithId(r, 168)[0].bytes, c.size);
  }
}

TEST_F(VcptTest, Pcl5ResolutionRows) {
  const std::pair<int32_t, std::vector<std::string>> rows[] = {
      {5020, {"*t200R", "&u200D"}}, {5021, {"*t300R", "&u300D"}}, {5023, {"*t600R", "&u600D"}},
      {5026, {"*t1200R", "&u1200D"}}, {5022, {}}, {5001, {}}};
  for (const auto& [resolution, escapes] : rows) {
    SCOPED_TRACE(resolution);
    Use("GN12");
    manager_.codes[8] = resolution;
    const std::vector<Record> r = WithId(Run(true), -997);
    // A resolution without a command must give no record, not an empty one. The count is asserted
    // before the first record is read.
    ASSERT_EQ(r.size(), escapes.empty() ? 0u : 1u);
    if (!r.empty()) {
      EXPECT_EQ(writer_test::EscapeTexts(writer_test::DecodePcl5(r[0].bytes)), escapes);
    }
  }
}

// Every page-size value of the PCL 5 code list gives its code; a value outside it is a
// custom size.
TEST_F(VcptTest, Pcl5PageSizeCodes) {
  // The mapping is not one to one: 6446 and 6455 both give 100, and 6506 and 6529 both give 182,
  // so a value cannot be recovered from its code. 101 is the code for a custom size.
  const std::pair<int32_t, int> codes[] = {
      {6430, 2},   {6431, 6},   {6432, 3},   {6433, 15},  {6434, 1},   {6435, 27},  {6436, 26},  {6437, 25},
      {6438, 46},  {6439, 45},  {6440, 18},  {6441, 81},  {6442, 90},  {6443, 91},  {6444, 171}, {6445, 92},
      {6446, 100}, {6447, 80},  {6448, 116}, {6449, 71},  {6450, 146}, {6451, 120}, {6452, 24},  {6453, 72},
      {6454, 44},  {6455, 100}, {6456, 174}, {6457, 38},  {6458, 133}, {6459, 122}, {6460, 130}, {6461, 144},
      {6462, 78},  {6463, 74},  {6464, 147}, {6466, 160}, {6468, 152}, {6473, 159}, {6475, 149}, {6477, 161},
      {6479, 150}, {6482, 131}, {6484, 121}, {6485, 33},  {6486, 119}, {6487, 34},  {6495, 117}, {6496, 181},
      {6497, 180}, {6505, 151}, {6506, 182}, {6507, 173}, {6508, 176}, {6509, 175}, {6510, 102}, {6511, 155},
      {6512, 134}, {6516, 158}, {6518, 123}, {6522, 223}, {6523, 218}, {6524, 224}, {6525, 233}, {6526, 232},
      {6527, 222}, {6528, 163}, {6529, 182}, {9195, 115}, {6465, 101}};  // 6465 is listed nowhere: custom
  for (const auto& [value, code] : codes) {
    SCOPED_TRACE(value);
    Use("GN12");
    manager_.codes[12] = 300;  // not Letter or A4: the services answer the value
    services_.pageSize = value;
    // A size the stand-in's dictionary lacks or types as user-defined prints as a custom size.
    const auto sizes = services_.GetPageSizesByMsId(300, false);
    // The row expecting 101 is exempt from skipping, because the custom size is the very result it
    // is there to show.
    if (code != 101 && (sizes.empty() || sizes.front().GetValueId().GetValueEnum() != value ||
                        services_.ContainsUserDefinedPageSize(sizes, 300)))
      continue;
    const std::vector<Record> size = WithId(Run(true), 168);
    ASSERT_EQ(size.size(), 1u);
    const std::vector<std::string> escapes = writer_test::EscapeTexts(writer_test::DecodePcl5(size[0].bytes));
    // Only the presence of the size code is checked, since the frame, and for a custom size the
    // dimensions as well, differ from row to row.
    EXPECT_NE(std::find(escapes.begin(), escapes.end(), "&l" + std::to_string(code) + "A"), escapes.end())
        << ::testing::PrintToString(escapes);
  }
}

// Each paper source's PCL 5 command and PCL XL MediaSource.
TEST_F(VcptTest, PaperSourceRows) {
  // A null pcl5 or a negative xl means that nothing may be written: source 7199 gives neither a
  // record 7 nor a MediaSource attribute.
  const struct {
    int32_t source;
    const char* pcl5;
    double xl;
  } rows[] = {{7151, "&l2H", 33}, {7153, "&l4H", 4},   {7154, "&l1H", 5},   {7155, "&l5H", 7}, {7156, "&l8H", 8},
              {7157, "&l21H", 10}, {7158, "&l22H", 9}, {7159, "&l23H", 11}, {7165, "&l7H", 1}, {7199, nullptr, -1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.source);
    Use("GN12");
    builder_->SetMedia(5001, 5001, row.source);
    const std::vector<Record> tray = WithId(Run(true), 7);
    ASSERT_EQ(tray.size(), row.pcl5 ? 1u : 0u);
    if (row.pcl5) {
      // The tray record carries rule 2 even in a PCL 5 job, where the frame records carry 3.
      EXPECT_EQ(tray[0].rule, 2);
      EXPECT_EQ(writer_test::EscapeTexts(writer_test::DecodePcl5(tray[0].bytes)), std::vector<std::string>{row.pcl5});
    }
    // The same job is run again as PCL XL. The PCL 5 records have to go first, or their escapes
    // would end up in the bytes decoded as PCL XL.
    list_ = PdlInsertionList();
    list_.BeginBuild();
    std::string page;
    for (const Record& rec : Run(false))
      if (rec.id != 0) page += rec.bytes;
    const tamrix_test::DecodedStream decoded = writer_test::DecodeXl(page);
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    const tamrix_test::XlAttribute* source = decoded.Operators("BeginPage").at(0)->Find("MediaSource");
    if (row.xl < 0) {
      EXPECT_EQ(source, nullptr);
    } else {
      ASSERT_NE(source, nullptr);
      EXPECT_EQ(source->value.Num(), row.xl);
    }
  }
}

// The page's records and the rules they are queued with.
TEST_F(VcptTest, Pcl5PageRecordRules) {
  // The automatic tray 7165 is used below because a chosen tray drops the media colour, and at
  // level 1.0 the media type too; then records 174 and 175 would not be there to check.
  Use("GN13", {Opt(52, 5470)});
  builder_->SetMedia(6800, 6753, 7165);
  builder_->SetScreen(5001);
  builder_->SetColor(5971);
  manager_.codes[10] = 5421;
  const std::vector<Record> r = Run(true);
  for (const auto& [id, rule] : {std::pair<LONG, LONG>{175, 2}, {174, 2}, {7, 2}, {52, 3}, {9, 3}, {10, 3}}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(WithId(r, id).size(), 1u);
    EXPECT_EQ(WithId(r, id)[0].rule, rule);
  }
}

// The first page keeps its effective orientation in item 24; later pages leave it.
TEST_F(VcptTest, FirstPageStoresItsOrientation) {
  for (bool pcl5 : {true, false}) {
    for (DWORD page : {1u, 2u}) {
      SCOPED_TRACE(std::to_string(pcl5) + " page " + std::to_string(page));
      Use("GN12");
      manager_.codes[3] = 5011;
      // pdev_ outlives Use, so without this the second page would find the value stored by the
      // first and the check for its absence would fail.
      pdev_.RemoveItem(PdevItemId::FirstPageOrientation);
      pdev_.SetPageCounter(page);
      Run(pcl5);
      LONG orientation = 0;
      // The call reports whether the item exists, so for page 2 a false result is the expected
      // one.
      EXPECT_EQ(pdev_.GetItemLong(PdevItemId::FirstPageOrientation, &orientation), page == 1);
      if (page == 1) {
        EXPECT_EQ(orientation, 5011);
      }
    }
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
    // The count covers the operation byte as well as the name: a name of six bytes gives
    // "&n7W[7]", the bracket being the decoder's note of how much data followed.
    const std::string count = std::to_string(Name(value).size() + 1);
    return "&n" + count + "W[" + count + "]";
  };
  const std::string a = named(6800);
  // Duplex 5420, 5421 and 5422 end in &l0S, &l1S and &l2S, while 5001 writes no duplex command. In
  // the manual feed row source 7154 alone would give &l1H; option 711 with 9605 turns it into
  // &l2H. Screen 6018 makes a colour job write the same two commands as a monochrome one.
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
    // The page is put together in this fixed order of ids, not in the order of queueing, so the
    // expected lists follow the ids and say nothing about where a record stood in the job.
    for (LONG id : {175, 174, 52, 9, 7, 10})
      for (const Record& rec : WithId(r, id)) page += rec.bytes;
    const tamrix_test::DecodedStream decoded = writer_test::DecodePcl5(page);
    EXPECT_TRUE(decoded.ok()) << decoded.Dump();
    EXPECT_EQ(writer_test::EscapeTexts(decoded), c.page);
    // Checks the data bytes, which the decoded text shows only as a length. The count is cut out
    // of the text between "&n" and "W": from "&n7W[7]" it takes "7". Rows without a record 175
    // pass through the loop without a check.
    for (const Record& rec : WithId(r, 175)) EXPECT_EQ(rec.bytes, "\x1b&n" + a.substr(2, a.find('W') - 2) + "Wd" + Name(6800));
  }
}

// A user-named media type goes by its name; the byte count is that of the name's ANSI
// bytes, so a character outside the code page cannot desynchronise the command.
TEST_F(VcptTest, UserNamedMediaTypeCountsItsBytes) {
  // The emoji is two UTF-16 units and has no ANSI form. The expected name goes through the same
  // conversion, so the test does not depend on how many substitute bytes come out.
  Use("GN13", {Coll(477, {Coll(210, {AttributeBytes(175, AttributeBytesNewIdValue(11001, u"Gl\U0001F600ssy"))})})});
  builder_->SetMedia(11001, 5001, 7165);
  const std::vector<Record> r = Run(true);
  ASSERT_EQ(WithId(r, 175).size(), 1u);
  const std::string bytes = WithId(r, 175)[0].bytes;
  const std::string name = CXString(u"Gl\U0001F600ssy").GetAsMultiByte();
  EXPECT_EQ(bytes, "\x1b&n" + std::to_string(name.size() + 1) + "Wd" + name);
  // The extra command acts as a probe: a count that is too large would swallow its first bytes as
  // data, and one that is too small would leave name bytes in front of it.
  const tamrix_test::DecodedStream decoded = writer_test::DecodePcl5(bytes + "\x1b&l0O");
  EXPECT_TRUE(decoded.ok()) << decoded.Dump();
  EXPECT_EQ(writer_test::EscapeTexts(decoded).back(), "&l0O");
}

TEST_F(VcptTest, Pcl5OrientationRotation) {
  for (int32_t orientation : {5010, 5011}) {
    Use("GN12");
    manager_.codes[3] = orientation;
    // Rotation 5602 adds 2 to the orientation code, turning portrait 0 into 2 and landscape 1 into
    // 3.
    builder_->SetRotation(5602);
    const std::vector<Record> r = Run(true);
    ASSERT_EQ(WithId(r, 3).size(), 1u);
    EXPECT_EQ(WithId(r, 3)[0].bytes, orientation == 5010 ? "\x1b&l2O" : "\x1b&l3O");
  }
}

// With a finishing position that turns the page (the user's rule for any paper), the
// rotation setting and the test combine: PCL 5 by exclusive-or, PCL XL only when the
// setting is not 5602.
TEST_F(VcptTest, OrientationWithAFinishingPositionThatRotates) {
  const std::vector<AttributeBytes> turning = {Opt(950, 10240), Opt(947, 6521), Opt(948, 10237)};
  // The rows cover the four combinations of the two conditions. The languages differ in one of
  // them: 5602 without a turning position gives &l2O in PCL 5 but orientation 0 in PCL XL.
  const struct {
    int32_t rotation;
    bool turns;
    const char* pcl5;
    double xl;
  } cases[] = {{5600, false, "\x1b&l0O", 0}, {5602, false, "\x1b&l2O", 0}, {5600, true, "\x1b&l2O", 2},
               {5602, true, "\x1b&l0O", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rotation) + (c.turns ? " turned" : ""));
    Use("GN12", c.turns ? turning : std::vector<AttributeBytes>{});
    builder_->SetRotation(c.rotation);
    const std::vector<Record> r = Run(true);
    ASSERT_EQ(WithId(r, 3).size(), 1u);
    EXPECT_EQ(WithId(r, 3)[0].bytes, c.pcl5);
    list_ = PdlInsertionList();
    list_.BeginBuild();
    std::string page;
    for (const Record& rec : Run(false))
      if (rec.id != 0) page += rec.bytes;
    const tamrix_test::DecodedStream decoded = writer_test::DecodeXl(page);
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    EXPECT_EQ(decoded.Operators("BeginPage").at(0)->Find("Orientation")->value.Num(), c.xl);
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
  // The duplex value names the binding edge relative to the portrait sheet, so landscape turns it
  // round: long edge is 1 in portrait and 0 in landscape, and short edge in landscape is 1 again.
  // In the last row manual feed gives MediaSource 2, where tray 7151 alone would give 33.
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
        // Page records carry rule 7, in contrast to the frame records checked above, which carry
        // the PCL XL rule 2.
        EXPECT_EQ(rec.rule, 7) << rec;
        page += rec.bytes;
      }
    const tamrix_test::DecodedStream decoded = writer_test::DecodeXl(page);
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    // GN12 is at level 1.0, where a chosen tray brings its own media. The colour comment and the
    // MediaType attribute are therefore expected for the automatic tray only.
    const bool automatic = c.source == 7165;
    std::vector<std::string> expected = {"BeginPage", "SetPageOrigin", "SetROP", "EndPage"};
    // The comment has to stand ahead of BeginPage. The media colour travels in it as tagged text,
    // while the media type is an attribute of BeginPage.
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
    // Find gives null for a missing attribute, so its presence is asserted before the value is
    // read. One-sided jobs use SimplexPageMode and two-sided ones DuplexPageMode.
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
  // The media colour is still 5001 from Use and writes nothing, so the print quality is the only
  // comment.
  ASSERT_EQ(decoded.Operators("Comment").size(), 1u);
  EXPECT_EQ(decoded.Operators("Comment")[0]->Find("CommentData")->value.Text(),
            "<print-quality-level>" + Name(5470) + "</print-quality-level>");
  const tamrix_test::XlOperator* begin = decoded.Operators("BeginPage")[0];
  EXPECT_EQ(begin->Find("MediaSize"), nullptr);
  ASSERT_NE(begin->Find("CustomMediaSize"), nullptr);
  // The dimensions are entries 13 and 14 of the codes, passed on without conversion. Unit 2 is
  // tenths of a millimetre in PCL XL, so 2100 by 2970 means 210 by 297 mm.
  EXPECT_EQ(begin->Find("CustomMediaSize")->value.Num(0), 2100);
  EXPECT_EQ(begin->Find("CustomMediaSize")->value.Num(1), 2970);
  EXPECT_EQ(begin->Find("CustomMediaSizeUnits")->value.Num(), 2);
}

}  // namespace
