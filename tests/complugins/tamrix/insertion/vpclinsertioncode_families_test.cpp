// The job and page settings of controller families 8430, 8431 and 8434, built for
// catalogue printers: the records each family's writers queue, in order, with their ids,
// points and rules; the rules that pick a line or leave it out; and a rebuild after a
// settings change.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "complugins/tamrix/insertion/insertion_fixture.h"
#include "complugins/tamrix/insertion/writer_fixture.h"

namespace {

using writer_test::DecodeXl;
using writer_test::OperatorNames;
using writer_test::Record;

// A builder whose header, framing and page-size writers are silent, so that a build
// queues only the family's job and page settings.
class FamilyBuilder : public VPCLInsertionCode {
 public:
  using VPCLInsertionCode::VPCLInsertionCode;
  // These overrides queue nothing and still answer true, because BuildJob and Rebuild expect Build
  // itself to return true. A writer that should appear in the expected queues must not be silenced
  // here.
  bool InsertTrayMappingComments(bool, int32_t) override { return true; }
  bool InsertOidCommentHeader() override { return true; }
  bool InsertPartnerApiHeader() override { return true; }
  bool InsertPcl5Framing() override { return true; }
  bool InsertPclXlFraming() override { return true; }
  bool InsertImageAssistMarker(int32_t) override { return true; }
  bool InsertXlSessionHeader(ProductData*) override { return true; }
  bool InsertPageSizeCommands(int32_t, bool, bool, int32_t, int32_t) override { return true; }
  // The colour answer of the device capabilities, as a test sets it.
  bool IsColorDeviceByCapabilities() override { return colourAnswer; }
  // BuildJob copies the fixture's colourAnswer_ into this field before Build runs. Rebuild leaves
  // it at false.
  bool colourAnswer = false;
};

constexpr uint64_t kPcl5 = 0x80;
constexpr uint64_t kXl = 0x40;
// A flag that is ORed onto kPcl5 or kXl, as in `kXl | kColourWord`. The tests do not pass it
// alone, since the PDL still has to be named.
constexpr uint64_t kColourWord = 0x800;

// A job's settings: top-level options, the job medium (477/210/175, 11001 with a name),
// the paper size of 477/210/168, and nested collections given whole.
struct JobSettings {
  // Pairs of feature number and option number. {150, 8390} stores option 8390 under feature 150 at
  // the top level.
  std::vector<std::pair<DWORD, DWORD>> options;
  std::optional<DWORD> media;
  CXString mediaName;
  std::optional<DWORD> pageSize;
  std::vector<std::pair<DWORD, AttributeBytesIndexedList>> collections;
  std::vector<std::pair<DWORD, std::vector<DWORD>>> lists;
  std::vector<std::pair<DWORD, AttributeBytesValue>> values;

  // Builds the nested settings from the inside out. A top-level 210 given through `collections` is
  // a different place from the 210 inside 477 that `media` and `pageSize` fill, so a test must
  // pick the one its rule reads.
  AttributeBytesIndexedList Make() const {
    AttributeBytesIndexedList all = insertion_test::Options(options);
    // Feature 477 is written when a medium or a size is given. Without either it stays absent
    // altogether, which is not the same input as an empty collection.
    if (media || pageSize) {
      AttributeBytesIndexedList inner;
      // 11001 is the id of a user-named entry, so it is stored together with its name, while
      // another id is stored as a plain option. media = 6801 gives 477/210/175 = 6801, and
      // mediaName is then ignored.
      if (media && *media == 11001)
        inner.SetAttributeBytes(175, AttributeBytesNewIdValue(11001, mediaName));
      else if (media)
        inner.SetAttributeBytes(175, AttributeBytesOptionValue(*media));
      // A user's paper size needs a name as well. The tests do not look at it, so it is fixed; the
      // dimensions come from the public fields.
      if (pageSize && *pageSize == 11001)
        inner.SetAttributeBytes(168, AttributeBytesNewIdValue(11001, u"My size"));
      else if (pageSize)
        inner.SetAttributeBytes(168, AttributeBytesOptionValue(*pageSize));
      // `inner` becomes feature 210 of `job`, and `job` becomes feature 477 of the whole, which
      // gives the path 477/210/175 or 477/210/168.
      AttributeBytesIndexedList job;
      job.SetAttributeBytes(210, inner);
      all.SetAttributeBytes(477, job);
    }
    for (const auto& [f, c] : collections) all.SetAttributeBytes(f, c);
    for (const auto& [f, l] : lists) all.SetAttributeBytes(f, AttributeBytesValueListValue(l));
    for (const auto& [f, v] : values) all.SetAttributeBytes(f, v);
    return all;
  }
};

AttributeBytesIndexedList Collection(const std::vector<std::pair<DWORD, DWORD>>& options) {
  return insertion_test::Options(options);
}

// A collection holding 210/193 = `tray` and the given options.
AttributeBytesIndexedList WithTray(DWORD tray, const std::vector<std::pair<DWORD, DWORD>>& options = {}) {
  // Feature 210 goes in after the options, next to them and not among them. WithTray(7157, {{418,
  // 8131}}) holds 418 = 8131 and 210/193 = 7157 side by side.
  AttributeBytesIndexedList outer = Collection(options);
  outer.SetAttributeBytes(210, Collection({{193, tray}}));
  return outer;
}

// Holds the state that a test sets before BuildJob and reads after it. One test may build many
// times, and the flags below keep their value from one build to the next, so a loop over cases has
// to set them on each pass. GoogleTest makes a new fixture object for each TEST_F, so nothing
// carries over between tests.
class FamilyTest : public insertion_test::BuildFixture {
 protected:
  // Builds `model` with its `kind` driver; the public fields and the tray of `bin`.
  std::vector<Record> BuildJob(const std::string& model, uint64_t kind, const JobSettings& settings,
                               insertion_test::PublicFields fields = {}) {
    // Tests choose a tray through the public defaultSource field, and this map turns that bin
    // number into the tray id the writers see: defaultSource = 260 gives tray 7153. Bin 15 is
    // Windows' DMBIN_FORMSOURCE, and numbers from 256 up are left to the driver.
    services_.trayForBin = {{15, 7165},  {260, 7153}, {261, 7154}, {262, 7151}, {263, 7158},
                           {264, 7155}, {265, 7156}, {266, 7157}, {267, 7152}};
    Prepare(model, kind, settings.Make(), fields);
    // A failed ASSERT inside Prepare returns from Prepare alone, not from the test. Without this
    // check the code below would go on to use module_ after a failed set-up.
    if (::testing::Test::HasFatalFailure()) return {};
    // The separator page is printer data and not part of the job's settings, so it is written to
    // the printer directly, before the builder runs.
    if (separatorPage_) Printer(admin_).SetPrinterDataString(u"SeparatorFile", u"sep.sep");
    // The device values go into the module after Prepare and before the builder is made from it.
    // The loop's `kind` is the kind of value and hides the driver kind passed to BuildJob.
    for (const auto& [kind, value] : deviceValues_) module_->values[kind] = value;
    FamilyBuilder builder(module_.get());
    builder.colourAnswer = colourAnswer_;
    // A failed Build is reported without ending the test, so the records that were queued can
    // still be compared and printed.
    EXPECT_TRUE(Build(builder));
    // The builder is gone when the function returns, so its changed flag is copied out for the
    // test to read.
    changed_ = builder.IsChanged();
    return writer_test::Records(list_);
  }
  // The build again with `settings` over the records of the last one (a ResetPDEV).
  std::vector<Record> Rebuild(const std::string& model, uint64_t kind, const JobSettings& settings,
                              insertion_test::PublicFields fields = {}) {
    // The first build has to be closed before its records are read back and before BeginBuild
    // opens the next one below.
    list_.FinishBuild();
    // Every record has been written once.
    PdlInsertionList kept = list_;
    // Covers the insertion points that the expected records in these tests use, for page 1. A
    // writer that queues at another point needs that point added here, or its records enter the
    // rebuild as not yet sent.
    for (DWORD page = 1; page <= 1; ++page) {
      for (LONG point : {1, 2, 4, 5, 6, 8, 9, 10, 13, 30, 31}) {
        PdlInsertion out;
        // The body is empty because the call does the work: it hands out one record at a time and
        // marks it as sent, until the point has none left.
        while (kept.FindInsertion(point, out, page)) {
        }
      }
    }
    // The new settings need a fresh Prepare, just as a first build does. The records of the
    // earlier build wait in `kept` meanwhile.
    Prepare(model, kind, settings.Make(), fields);
    // Putting the copy back after Prepare makes the second build start from the records already
    // sent, whatever Prepare did to list_. With an empty list there would be nothing to compare
    // against and no change to detect.
    list_ = kept;
    list_.BeginBuild();
    // The colour answer, separator page and device values of the fixture are not applied here. A
    // rebuild test that depends on one of them has to add it first.
    FamilyBuilder builder(module_.get());
    EXPECT_TRUE(Build(builder));
    changed_ = builder.IsChanged();
    return writer_test::Records(list_);
  }
  // The builder's changed flag after the latest BuildJob or Rebuild.
  bool changed_ = false;
  bool colourAnswer_ = false;
  bool separatorPage_ = false;  // the Windows separator page selected for the printer
  std::map<DWORD, uint32_t> deviceValues_;  // the printer's current values, by kind
};

// Job lines sent as text share id 0, so they can be told apart by point and bytes alone. Product
// commands that carry a feature number as id, such as the 52 line of GN27, are left out here and
// are looked up with Find.
std::vector<std::string> Texts(const std::vector<Record>& records, LONG point) {
  std::vector<std::string> out;
  for (const Record& r : records)
    if (r.id == 0 && r.point == point) out.push_back(r.bytes);
  return out;
}

// Returns the first match as a pointer into `records`, or nullptr. The pointer lives as long as
// the vector: `Find(BuildJob(...), 7, 6)->bytes` works within one statement, but a pointer that is
// kept needs the records in a named variable first.
const Record* Find(const std::vector<Record>& records, LONG id, LONG point) {
  for (const Record& r : records)
    if (r.id == id && r.point == point) return &r;
  return nullptr;
}

// Find stops at the first match, so a test that must rule out a second command with the same id
// and point counts them here.
size_t Count(const std::vector<Record>& records, LONG id, LONG point) {
  size_t n = 0;
  for (const Record& r : records) n += r.id == id && r.point == point;
  return n;
}

// The escape character is a literal of its own. In a single literal, \x1b would also swallow any
// hex digits that follow it.
std::string Esc(const std::string& s) { return "\x1b" + s; }

// ---- Family 8430.

TEST_F(FamilyTest, FamilyAPcl5Queue) {
  JobSettings s;
  // Both options are needed for the 1200 line: 150 = 8390 asks for it, and 52 = 5470 lets it
  // through. With 52 = 5471 the same job falls back to 600, as FamilyAPrintModeLines shows.
  s.options = {{150, 8390}, {52, 5470}};
  s.media = 6801;
  insertion_test::PublicFields f;
  f.defaultSource = 260;  // tray 7153
  const auto records = BuildJob("GN01", kPcl5, s, f);
  // A record is written as id, bytes, point and rule. Covers and slip sheets are off here, yet
  // their source lines still go out with TRAY1. The number in the medium escape counts the letter
  // d and the name: 1 + 12 for Transparency gives 13. Record 143 is queued with no bytes on this
  // device.
  const std::vector<Record> expected = {
      {0, "@PJL SET QTY=1\n", 1, 3},
      {0, "@PJL SET FINISH=NONE\n", 2, 3},
      {0, "@PJL SET VPUNCH=OFF\n", 2, 3},
      {0, "@PJL SET VCOVERPAGE=NONE\n", 2, 3},
      {0, "@PJL SET VCOVERPAGESOURCE=TRAY1\n", 2, 3},
      {0, "@PJL SET VSLIPSHEET=OFF\n", 2, 3},
      {0, "@PJL SET VSLIPSHEETSOURCE=TRAY1\n", 2, 3},
      {0, "@PJL SET RESOLUTION=1200\n@PJL SET ECONOMODE=OFF\n", 1, 3},
      {-997, Esc("*t600R") + Esc("&u600D"), 4, 3},
      {-996, Esc("*r0F"), 4, 3},
      {10, Esc("&l0S"), 5, 3},
      {3, Esc("&l0O"), 5, 3},
      {7, Esc("&l4H"), 6, 3},
      {175, Esc("&n13WdTransparency"), 5, 3},
      {9, Esc("&b1M") + Esc("*t5J"), 31, 3},
      {143, "", 31, 3},
  };
  // Compares whole vectors, so an extra record, a missing one or two swapped ones fail the test,
  // as does a wrong point or rule.
  EXPECT_EQ(records, expected);
}

TEST_F(FamilyTest, FamilyAPclXlQueue) {
  JobSettings s;
  s.options = {{150, 7060}};
  s.media = 6800;
  insertion_test::PublicFields f;
  f.copies = 2;
  f.orientation = DMORIENT_LANDSCAPE;
  f.duplex = DMDUP_VERTICAL;
  f.defaultSource = 261;  // tray 7154
  const auto records = BuildJob("GN01", kXl, s, f);
  // The indices below count back from the end. With fewer than six records the unsigned
  // subtraction would wrap round and the test would read outside the vector.
  ASSERT_GE(records.size(), 9u);
  EXPECT_EQ(Texts(records, 1), (std::vector<std::string>{"@PJL SET QTY=2\n",
                                                         "@PJL SET RESOLUTION=600\n@PJL SET ECONOMODE=ON\n"}));
  // EndPage with the copy count, then the BeginPage attributes in order.
  const size_t first = records.size() - 6;
  // The last six records belong to the page: EndPage first, then the five compared in `tail`.
  // EndPage is decoded instead of compared byte by byte, since the copy count is what matters in
  // it.
  EXPECT_EQ(records[first].id, 5);
  const auto endPage = DecodeXl(records[first].bytes);
  ASSERT_EQ(endPage.Operators("EndPage").size(), 1u) << endPage.Dump();
  EXPECT_EQ(endPage.Operators("EndPage")[0]->Find("PageCopies")->value.Num(), 2);
  const std::vector<Record> tail(records.begin() + first + 1, records.end());
  // Byte strings take an explicit length because they contain zero bytes, where a plain literal
  // would end. In the medium record the two bytes before the name are its length, low byte first:
  // 4 bytes, 5 for Paper and 2 at the end make 11.
  const std::vector<Record> expected = {
      {3, std::string("\xC0\x01\xF8\x28", 4), 8, 7},
      {7, std::string("\xC0\x05\xF8\x26", 4), 8, 7},
      {0, "@PJL SET RESOLUTION=600\n@PJL SET ECONOMODE=ON\n", 1, 2},
      {175, std::string("\xC8\xC1\x05\x00Paper\xF8\x27", 11), 8, 2},
      {46, std::string("\xC0\x00\xF8\x35", 4), 8, 7},  // long edge in landscape binds horizontally
  };
  EXPECT_EQ(tail, expected);
}

TEST_F(FamilyTest, FamilyAPrintModeLines) {
  // offA and offB hold the same two commands in opposite order. The order shows which rule chose
  // the line, so the strings must not be merged into one.
  const std::string on = "@PJL SET RESOLUTION=600\n@PJL SET ECONOMODE=ON\n";
  const std::string offA = "@PJL SET ECONOMODE=OFF\n@PJL SET RESOLUTION=600\n";
  const std::string offB = "@PJL SET RESOLUTION=600\n@PJL SET ECONOMODE=OFF\n";
  const std::string hi = "@PJL SET RESOLUTION=1200\n@PJL SET ECONOMODE=OFF\n";
  struct Case {
    const char* model;
    uint64_t kind;
    DWORD economy, mode;
    // No value means that no print-mode line may be sent, which is not the same as a line that
    // turns economy mode off.
    std::optional<std::string> line;
  } cases[] = {
      {"GN02", kPcl5, 7060, 5470, on},   {"GN02", kXl, 7060, 5470, offA},   {"GN02", kPcl5, 5001, 5470, offA},
      {"GN01", kPcl5, 8390, 5470, hi},   {"GN01", kXl, 8390, 5470, hi},     {"GN01", kPcl5, 8390, 5471, offB},
      {"GN01", kXl, 7060, 5471, on},     {"GN01", kPcl5, 5001, 5470, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.kind) + " " + std::to_string(c.economy));
    JobSettings s;
    s.options = {{150, c.economy}, {52, c.mode}};
    // Set on each pass, since the member keeps its value between builds: the GN02 rows run on a
    // device that answers colour, the GN01 rows on one that does not.
    colourAnswer_ = std::string(c.model) == "GN02";
    const auto records = BuildJob(c.model, c.kind, s);
    std::vector<std::string> lines;
    // Point 1 also carries the quantity line, so the print-mode line is picked out by the one word
    // that all four variants contain.
    for (const std::string& t : Texts(records, 1))
      if (t.find("ECONOMODE") != std::string::npos) lines.push_back(t);
    // Comparing lists also catches a print-mode line that is sent twice.
    EXPECT_EQ(lines, c.line ? std::vector<std::string>{*c.line} : std::vector<std::string>{});
  }
}

// Each case names just the lines its rule is about. Wanted lines must appear in the given order,
// with others allowed in between, and unwanted ones must be missing at points 1 and 2. A new
// default line therefore does not disturb the table; the full order is checked in the queue tests.
TEST_F(FamilyTest, FamilyAJobLines) {
  AttributeBytesIndexedList printWith;
  {
    // The entries sit under keys 1 and 2 while their values fall from 17 to 4. The expected lines,
    // 17 before 4, thus show the order of the keys and could not come from sorting the values.
    AttributeBytesIndexedList a, b;
    a.SetAttributeBytes(735, AttributeBytesIntegerValue(17));
    b.SetAttributeBytes(735, AttributeBytesIntegerValue(4));
    printWith.SetAttributeBytes(1, a);
    printWith.SetAttributeBytes(2, b);
  }
  AttributeBytesIndexedList saved;
  {
    // The saved job is reached through 202/203/1/635, one level for each collection built here.
    // Together with 36 = 7898 it gives the VSAVEDJOB line.
    AttributeBytesIndexedList entries;
    entries.SetAttributeBytes(1, Collection({{635, 8785}}));
    saved.SetAttributeBytes(203, entries);
  }
  struct Case {
    const char* name;
    JobSettings settings;
    insertion_test::PublicFields fields;
    std::vector<std::string> point1, point2;  // lines that must be there, in order
    std::vector<std::string> absent;          // lines that must not
  };
  JobSettings secure;
  secure.options = {{36, 7891}};
  // A quote or a line break would end the passcode's PJL line early. Both are dropped and the
  // other characters stay, so `12"34`, a line break and `@PJL` come out as 1234@PJL on a single
  // line.
  secure.values = {{960, AttributeBytesStringValue(u"12\"34\n@PJL")}};
  JobSettings printWithJob;
  printWithJob.options = {{36, 7901}};
  printWithJob.collections = {{636, printWith}};
  // The same three uncollated copies serve two cases: an ordinary job sends them as COPIES=3 and
  // no quantity of 3, while a print-with job sends QTY=3.
  insertion_test::PublicFields uncollated3;
  uncollated3.collate = DMCOLLATE_FALSE;
  uncollated3.copies = 3;
  JobSettings savedJob;
  savedJob.options = {{36, 7898}};
  savedJob.collections = {{202, saved}};
  // The PIN line has four digits. Shorter input is filled with zeros on the left (7 gives 0007,
  // 123 gives 0123, empty gives 0000), longer input keeps its first four (123456 gives 1234), and
  // input with a letter is not sent as typed.
  JobSettings pin1;
  pin1.values = {{55, AttributeBytesStringValue(u"7")}};
  JobSettings pin6;
  pin6.values = {{55, AttributeBytesStringValue(u"123456")}};
  JobSettings pinLetter;
  pinLetter.values = {{55, AttributeBytesStringValue(u"12a4")}};
  JobSettings pinEmpty;
  pinEmpty.values = {{55, AttributeBytesStringValue(u"")}};
  JobSettings pin3;
  pin3.values = {{55, AttributeBytesStringValue(u"123")}};
  // 9630 here and 9631 in `edge` both switch the colour mode switch off, while 9629 sends no such
  // line.
  JobSettings switch9630, switch9629;
  switch9630.options = {{719, 9630}};
  switch9629.options = {{719, 9629}};
  JobSettings holes2, holes4;
  // Feature 144 is a list because stapling and punching can be chosen together. 6270, 6271 and
  // 6272 give two, three and four holes, and 6254 staples.
  holes2.lists = {{144, {6270}}};
  holes4.lists = {{144, {6272}}};

  JobSettings edge;
  edge.options = {{311, 8011}, {719, 9631}};
  edge.lists = {{147, {6362}}};
  // Covers and slip sheets each bring their own tray: 7156 under 197 comes out as TRAY4 and 7157
  // under 420 as TRAY5. Without these settings both sources read TRAY1.
  JobSettings covers;
  covers.options = {{272, 7762}};
  covers.collections = {{197, WithTray(7156)}, {420, WithTray(7157, {{418, 8131}})}};
  // A copy of `covers` plus feature 216. True reduces the covers to the first one, and the copy
  // with false below keeps both, which shows that the value decides and not the mere presence of
  // the feature.
  JobSettings booklet = covers;
  booklet.values = {{216, AttributeBytesBooleanValue(true)}};
  JobSettings bookletOff = covers;
  bookletOff.values = {{216, AttributeBytesBooleanValue(false)}};
  // Option 6386 of feature 139 moves the output to OPTIONALOUTPUTBIN2, and the staple and punch
  // lines repeat that bin. Without feature 139, as in `holes2`, finishing goes to
  // OPTIONALOUTPUTBIN1.
  JobSettings punch;
  punch.options = {{139, 6386}};
  punch.lists = {{144, {6254, 6271}}};
  // Two copies with DMCOLLATE_FALSE: stapling falls back to FINISH=NONE, while the punch line
  // stays as it is for one copy.
  insertion_test::PublicFields collated2;
  collated2.copies = 2;
  collated2.collate = DMCOLLATE_FALSE;
  const Case cases[] = {
      {"secure job, sanitised passcode", secure, {}, {"@PJL VSECUREJOB\n@PJL VJOBPASSWORD = 1234@PJL\n"}, {}, {}},
      {"print-with job counts a quantity",
       printWithJob,
       uncollated3,
       {"@PJL SET QTY=3\n", "@PJL VPRINTWITHJOB\n"},
       {"@PJL VPRINTWITH = 17\n", "@PJL VPRINTWITH = 4\n"},
       {}},
      {"uncollated copies", {}, uncollated3, {"@PJL SET COPIES=3\n"}, {}, {"@PJL SET QTY=3\n"}},
      {"saved job", savedJob, {}, {"@PJL VSAVEDJOB\n"}, {}, {}},
      {"one-digit PIN", pin1, {}, {}, {"@PJL VPERMITCOLORPIN = 0007\n"}, {}},
      {"six-digit PIN", pin6, {}, {}, {"@PJL VPERMITCOLORPIN = 1234\n"}, {}},
      {"PIN with a letter", pinLetter, {}, {}, {}, {"@PJL VPERMITCOLORPIN = 12a4\n"}},
      {"empty PIN", pinEmpty, {}, {}, {"@PJL VPERMITCOLORPIN = 0000\n"}, {}},
      {"three-digit PIN", pin3, {}, {}, {"@PJL VPERMITCOLORPIN = 0123\n"}, {}},
      {"colour switch 9630", switch9630, {}, {"@PJL SET /DEFAULT VCOLORMODESWITCH=OFF\n"}, {}, {}},
      {"colour switch 9629: no line", switch9629, {}, {}, {}, {"@PJL SET /DEFAULT VCOLORMODESWITCH=OFF\n"}},
      {"two holes", holes2, {}, {}, {"@PJL SET OUTBIN=OPTIONALOUTPUTBIN1\n@PJL SET VPUNCH=ON\n@PJL SET VPUNCHHOLES=2\n"}, {}},
      {"four holes", holes4, {}, {}, {"@PJL SET OUTBIN=OPTIONALOUTPUTBIN1\n@PJL SET VPUNCH=ON\n@PJL SET VPUNCHHOLES=4\n"}, {}},
      {"covers, booklet switch present and false", bookletOff, {}, {}, {"@PJL SET VCOVERPAGE=FIRSTANDLAST\n"}, {}},
      {"edge, colour switch, offset",
       edge,
       {},
       {"@PJL SET VEDGETOEDGE=ON\n", "@PJL SET /DEFAULT VCOLORMODESWITCH=OFF\n", "@PJL SET JOBOFFSET=SET\n"},
       {},
       {}},
      {"covers and slip sheets",
       covers,
       {},
       {},
       {"@PJL SET VCOVERPAGE=FIRSTANDLAST\n", "@PJL SET VCOVERPAGESOURCE=TRAY4\n", "@PJL SET VSLIPSHEET=SET\n",
        "@PJL SET VSLIPSHEETSOURCE=TRAY5\n"},
       {}},
      {"booklet covers", booklet, {}, {}, {"@PJL SET VCOVERPAGE=FIRSTONLY\n"}, {}},
      {"staple and punch",
       punch,
       {},
       {"@PJL SET OUTBIN=OPTIONALOUTPUTBIN2\n"},
       {"@PJL SET OUTBIN=OPTIONALOUTPUTBIN2\n@PJL SET FINISH=STAPLEREAR\n",
        "@PJL SET OUTBIN=OPTIONALOUTPUTBIN2\n@PJL SET VPUNCH=ON\n@PJL SET VPUNCHHOLES=3\n"},
       {}},
      {"no stapling of collated copies, punching stays",
       punch,
       collated2,
       {},
       {"@PJL SET FINISH=NONE\n", "@PJL SET OUTBIN=OPTIONALOUTPUTBIN2\n@PJL SET VPUNCH=ON\n@PJL SET VPUNCHHOLES=3\n"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = BuildJob("GN01", kPcl5, c.settings, c.fields);
    // Walks `have` once and moves on in `want` at each match. With have = QTY, FINISH, VPUNCH and
    // want = QTY, VPUNCH, `at` goes 1, 1, 2 and the answer is true. An empty `want` is met by any
    // list, so a case may leave a point out.
    const auto inOrder = [](const std::vector<std::string>& have, const std::vector<std::string>& want) {
      size_t at = 0;
      for (const std::string& line : have)
        if (at < want.size() && line == want[at]) ++at;
      return at == want.size();
    };
    EXPECT_TRUE(inOrder(Texts(records, 1), c.point1)) << ::testing::PrintToString(Texts(records, 1));
    EXPECT_TRUE(inOrder(Texts(records, 2), c.point2)) << ::testing::PrintToString(Texts(records, 2));
    // Whole lines are compared, so an entry in `absent` has to be spelled out in full, with its
    // line break. Part of a line would match nothing and the check would pass without testing
    // anything.
    for (const std::string& line : c.absent) {
      for (LONG point : {1, 2})
        for (const std::string& t : Texts(records, point)) EXPECT_NE(t, line);
    }
  }
}

// Paper and orientation together choose the staple position: A4 (9) is stapled at the rear in
// landscape and at the front in portrait, and A3 (8) the other way round. Feature 661 overrides
// that, 9500 for the front and 9501 for the rear, whatever the paper.
TEST_F(FamilyTest, FamilyAStaplePositionByPaperAndOrientation) {
  struct Case {
    SHORT paper, orientation;
    std::optional<DWORD> position;
    const char* finish;
  } cases[] = {
      {9, DMORIENT_LANDSCAPE, std::nullopt, "STAPLEREAR"},  {8, DMORIENT_LANDSCAPE, std::nullopt, "STAPLEFRONT"},
      {9, DMORIENT_PORTRAIT, std::nullopt, "STAPLEFRONT"},  {8, DMORIENT_PORTRAIT, std::nullopt, "STAPLEREAR"},
      {9, DMORIENT_LANDSCAPE, 9500u, "STAPLEFRONT"},        {9, DMORIENT_PORTRAIT, 9501u, "STAPLEREAR"},
      {9, DMORIENT_PORTRAIT, 5001u, "STAPLEFRONT"},  // stored 5001 is not set: by paper and orientation
      {13, DMORIENT_PORTRAIT, std::nullopt, "STAPLEFRONT"}, {1, DMORIENT_PORTRAIT, std::nullopt, "STAPLEFRONT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.paper) + "/" + std::to_string(c.orientation));
    JobSettings s;
    s.lists = {{144, {6254}}};
    // Without a position, feature 661 is left out of the settings. The row with 5001 stores it and
    // must give the same result as leaving it out.
    if (c.position) s.options = {{661, *c.position}};
    insertion_test::PublicFields f;
    f.orientation = c.orientation;
    f.paperSize = c.paper;
    const auto lines = Texts(BuildJob("GN01", kPcl5, s, f), 2);
    ASSERT_FALSE(lines.empty());
    // The finish line is the first at point 2, and it names OPTIONALOUTPUTBIN1 because no output
    // bin is set here.
    EXPECT_EQ(lines[0], std::string("@PJL SET OUTBIN=OPTIONALOUTPUTBIN1\n@PJL SET FINISH=") + c.finish + "\n");
  }
}

TEST_F(FamilyTest, FamilyASourceAndMediaRules) {
  // 210/711 = 9605 turns the source into the manual feed; 7151 has no command.
  JobSettings manual;
  manual.collections = {{210, Collection({{711, 9605}})}};
  insertion_test::PublicFields tray7153;
  tray7153.defaultSource = 260;
  insertion_test::PublicFields tray7151;
  tray7151.defaultSource = 262;
  EXPECT_EQ(Find(BuildJob("GN01", kPcl5, manual, tray7153), 7, 6)->bytes, Esc("&l2H"));
  EXPECT_EQ(Find(BuildJob("GN01", kXl, manual, tray7153), 7, 8)->bytes, std::string("\xC0\x02\xF8\x26", 4));
  // The expected answer is no record at all, not a record with empty bytes. Later tests keep the
  // two apart through BytesOf.
  EXPECT_EQ(Find(BuildJob("GN01", kPcl5, {}, tray7151), 7, 6), nullptr);
  EXPECT_EQ(Find(BuildJob("GN01", kXl, {}, tray7151), 7, 8), nullptr);

  // Feature 714 = 9612 silences a user-named medium in both PDLs.
  JobSettings silenced;
  silenced.media = 11001;
  silenced.mediaName = u"Letterhead blue";
  silenced.options = {{714, 9612}};
  EXPECT_EQ(Find(BuildJob("GN01", kPcl5, silenced), 175, 5), nullptr);
  EXPECT_EQ(Find(BuildJob("GN01", kXl, silenced), 175, 8), nullptr);
  // The control for the two checks above: with 714 gone, the same medium is sent. The escape
  // counts 1 for the letter d and 15 for the name, which gives 16.
  silenced.options.clear();
  EXPECT_EQ(Find(BuildJob("GN01", kPcl5, silenced), 175, 5)->bytes, Esc("&n16WdLetterhead blue"));

  // A PCL XL name over 255 bytes is cut to 255, and the length field says so.
  JobSettings longName;
  longName.media = 11001;
  longName.mediaName = CXString::FromUtf8(std::string(300, 'm'));
  const auto longRecords = BuildJob("GN01", kXl, longName);
  const Record* type = Find(longRecords, 175, 8);
  ASSERT_NE(type, nullptr);
  // The length field is FF 00, low byte first, so 255. The closing bytes are a literal of their
  // own after the 255 letters, and the first four need their explicit length because of the zero
  // byte.
  EXPECT_EQ(type->bytes, std::string("\xC8\xC1\xFF\x00", 4) + std::string(255, 'm') + "\xF8\x27");
}

TEST_F(FamilyTest, FamilyAProductCommandsTakeThePlaceOfTheBuiltInOnes) {
  // GN27 has its own bin line, print-mode line, manual-feed tray and PCL XL duplex.
  JobSettings s;
  // Each setting triggers one of the product's own commands: 139 the bin line, 52 the print-mode
  // line. The manual feed below brings the tray command and the duplex field the PCL XL one.
  s.options = {{139, 6381}, {52, 5470}};
  s.collections = {{210, Collection({{711, 9605}})}};
  insertion_test::PublicFields f;
  f.duplex = DMDUP_VERTICAL;
  colourAnswer_ = true;
  const auto pcl5 = BuildJob("GN27", kPcl5, s, f);
  EXPECT_EQ(Texts(pcl5, 1).front(), "@PJL SET OUTBIN=UPPER\n");
  ASSERT_NE(Find(pcl5, 52, 1), nullptr);
  // A product's command can be told from a built-in one by its record: the id is the feature
  // number, here 52, where the built-in line has id 0, and the rule is 2.
  EXPECT_EQ(*Find(pcl5, 52, 1), (Record{52, "@PJL SET RESOLUTION=600\n@PJL SET RENDERMODE=COLOR\n", 1, 2}));
  EXPECT_EQ(*Find(pcl5, 193, 6), (Record{193, Esc("&l5H"), 6, 2}));
  // The built-in source has id 7. It must be absent, or the page would carry two tray commands and
  // the later one would decide.
  EXPECT_EQ(Find(pcl5, 7, 6), nullptr);
  const auto xl = BuildJob("GN27", kXl, s, f);
  EXPECT_EQ(*Find(xl, 193, 8), (Record{193, std::string("\xC0\x05\xF8\x26", 4), 8, 7}));
  EXPECT_EQ(*Find(xl, 46, 8), (Record{46, std::string("\xC0\x01\xF8\x35\xC0\x00\xF8\x36", 8), 8, 7}));
  // The built-in duplex record uses id 46 at point 8 as well. Finding the product's bytes is
  // therefore not enough, and the count shows that the built-in record was not queued beside it.
  EXPECT_EQ(Count(xl, 46, 8), 1u);
}

// ---- Family 8431.

TEST_F(FamilyTest, FamilyBPcl5Queue) {
  JobSettings s;
  s.media = 6801;
  // Each option shows up in one line further down: 139 = 6384 as the stacker, 706 = 9587 as the
  // full start sheet, and 154 = 7102 as face up.
  s.options = {{139, 6384}, {706, 9587}, {154, 7102}};
  s.lists = {{147, {6362}}};
  insertion_test::PublicFields f;
  f.copies = 2;
  f.duplex = DMDUP_VERTICAL;
  const auto records = BuildJob("GN03", kPcl5, s, f);
  // Orientation is queued twice, at points 5 and 6, unlike in family 8430. The copies line comes
  // after the page set-up records in the queue although its point is 1; the point and not the
  // queue position says where it is written.
  const std::vector<Record> expected = {
      {0, "@PJL COMMENT OID_ATT_INTERLEAVE OID_VAL_INTERLEAVE_NONE\n", 2, 3},
      {0, "@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_TYPE \"Transparency\";\n", 2, 3},
      {0, "@PJL SET RESOLUTION=600\n", 1, 3},
      {-997, Esc("*t600R") + Esc("&u600D"), 4, 3},
      {-996, Esc("*r0F"), 4, 3},
      {10, Esc("&l1S"), 5, 3},
      {3, Esc("&l0O"), 5, 3},
      {3, Esc("&l0O"), 6, 3},
      {7, Esc("&l0H"), 6, 3},
      {0, "@PJL SET COPIES=2\n", 1, 3},
      {0, "@PJL COMMENT OID_ATT_OUTPUT OID_VAL_OUTPUT_PAGE_COLLATE;\n", 2, 3},
      {0, "@PJL COMMENT OID_ATT_OUTPUT_BINS OID_VAL_OUTPUT_BIN_STACKER;\n", 2, 3},
      {0, "@PJL COMMENT OID_ATT_START_SHEET OID_VAL_JOB_SHEET_FULL;\n", 2, 3},
      {0, "@PJL COMMENT OID_ATT_OUTPUT_FACE_UP TRUE;\n", 2, 3},
      {0, "@PJL SET JOBOFFSET=ON\n", 1, 3},
      {0, "@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_COLOUR \"Unspecified\";\n", 2, 3},
      {0, "@PJL COMMENT OID_ATT_COLOR_MODE OID_VAL_COLOR_MODE_BLACK_WHITE\n", 2, 3},
      {9, Esc("&b1M") + Esc("*t5J"), 31, 3},
      {143, "", 31, 3},
  };
  EXPECT_EQ(records, expected);
}

TEST_F(FamilyTest, FamilyBPclXlQueue) {
  JobSettings s;
  // Nearly everything else is left unset, so the expected lines also record the defaults of this
  // family: face down, no job offset and an unspecified medium colour.
  s.options = {{139, 6389}};
  insertion_test::PublicFields f;
  f.color = DMCOLOR_COLOR;
  f.defaultSource = 260;
  const auto records = BuildJob("GN04", kXl | kColourWord, s, f);
  ASSERT_GE(records.size(), 2u);
  // The job writer's medium line, EndPage, ..., SetROP from the dispatch.
  EXPECT_EQ(records[0], (Record{0, "@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_TYPE \"Unspecified\";\n", 2, 2}));
  // The first record is compared whole, but EndPage and the last record by id alone. What lies
  // between them is compared in full as `middle`.
  EXPECT_EQ(records[1].id, 5);
  EXPECT_EQ(records.back().id, -983);
  const std::vector<Record> middle(records.begin() + 2, records.end() - 1);
  std::vector<Record> expected = {
      {3, std::string("\xC0\x00\xF8\x28", 4), 8, 7},
      {7, std::string("\xC0\x04\xF8\x26", 4), 8, 7},
      {0, "@PJL COMMENT OID_ATT_OUTPUT OID_VAL_OUTPUT_PAGE_COLLATE;\n", 2, 2},
      {0, "@PJL COMMENT OID_ATT_OUTPUT_BINS OID_VAL_OUTPUT_BIN_MAIN;\n", 2, 2},
      {143, std::string("\xC0\x00\xF8\x78\x58\xC0\x02\xF8\x1D\x92\xC0\x02\xF8\x1E\xC0\x02\xF8\x1F\xC0\x02\xF8\x20\x6D"
                        "\xC0\x00\xF8\x1E\xC0\x00\xF8\x1F\xC0\x00\xF8\x20\x7E", 36), 10, 7},
      {0, "@PJL SET RESOLUTION=600\n", 1, 2},
      {0, "@PJL COMMENT OID_ATT_OUTPUT_FACE_UP FALSE;\n", 2, 2},
      {0, "@PJL SET JOBOFFSET=OFF\n", 1, 2},
      {0, "@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_COLOUR \"Unspecified\";\n", 2, 2},
      {46, std::string("\xC0\x00\xF8\x34", 4), 8, 7},
  };
  EXPECT_EQ(middle, expected);
}

TEST_F(FamilyTest, FamilyBProductRules) {
  insertion_test::PublicFields three;
  three.copies = 3;
  // KP01-KP05 take the copies in a PJL line as well as in EndPage.
  for (const char* model : {"KP03", "GN03"}) {
    SCOPED_TRACE(model);
    const auto records = BuildJob(model, kXl, {}, three);
    const bool line = std::string(model) == "KP03";
    // One comparison covers both models. For KP03 the condition must hold: three lines at point 1,
    // the copies line first. For GN03 it must not.
    EXPECT_EQ(Texts(records, 1).size() == 3 && Texts(records, 1)[0] == "@PJL SET COPIES=3\n", line)
        << ::testing::PrintToString(Texts(records, 1));
    const Record* endPage = Find(records, 5, 13);
    ASSERT_NE(endPage, nullptr);
    // Checked for both models, because the extra PJL line does not replace the count in EndPage.
    EXPECT_EQ(DecodeXl(endPage->bytes).Operators("EndPage")[0]->Find("PageCopies")->value.Num(), 3);
  }
  // KP26 (partner API, monochrome): the colour-mode line of its own, no dagger rows in XL.
  const auto kp26 = Texts(BuildJob("KP26", kPcl5, {}), 2);
  // Looks at the last line at point 2, where other models of the family send a colour-mode
  // comment.
  EXPECT_EQ(kp26.back(), "@PJL SET COLORMODE=MONO\n");
  const auto kp26xl = BuildJob("KP26", kXl, {});
  for (const std::string& t : Texts(kp26xl, 2)) {
    EXPECT_EQ(t.find("OID_ATT_OUTPUT OID_VAL"), std::string::npos) << t;
    EXPECT_EQ(t.find("MEDIUM_COLOUR"), std::string::npos) << t;
  }
  // A comparison with the full list, which also shows that the job offset line of the other models
  // is missing here.
  EXPECT_TRUE(Texts(kp26xl, 1) == std::vector<std::string>{"@PJL SET RESOLUTION=600\n"})
      << ::testing::PrintToString(Texts(kp26xl, 1));
  // KP12 in portrait with long-edge duplex: the built-in row, the product's not asked.
  insertion_test::PublicFields duplex;
  duplex.duplex = DMDUP_VERTICAL;
  EXPECT_EQ(Find(BuildJob("KP12", kXl, {}, duplex), 46, 8)->bytes, std::string("\xC0\x01\xF8\x35", 4));
  // The feed edge of COM10 on KP13 is left out; on another product it is sent.
  insertion_test::PublicFields com10;
  // Paper 20 is Envelope #10, and the measures are in tenths of a millimetre: 1048 by 2413 is
  // 104.8 by 241.3 mm.
  com10.paperSize = 20;
  com10.paperWidth = 1048;
  com10.paperLength = 2413;
  const std::string feed = "@PJL COMMENT OID_ATT_FEED_EDGE OID_VAL_FEED_EDGE_LONG_LEADING;\n";
  const auto hasFeed = [&](const std::vector<Record>& r) {
    for (const std::string& t : Texts(r, 2))
      if (t == feed) return true;
    return false;
  };
  EXPECT_TRUE(hasFeed(BuildJob("GN03", kPcl5, {}, com10)));
  EXPECT_FALSE(hasFeed(BuildJob("KP13", kPcl5, {}, com10)));
  // A user's size: the dimensions comment and no feed edge.
  JobSettings custom;
  // The size is a user's by the job setting, although the public fields below still describe A4.
  // The comment takes its numbers from those fields: 2100 becomes 210.000000.
  custom.pageSize = 11001;
  insertion_test::PublicFields a4;
  a4.paperSize = 9;
  a4.paperWidth = 2100;
  a4.paperLength = 2970;
  const auto customRecords = BuildJob("GN03", kPcl5, custom, a4);
  EXPECT_FALSE(hasFeed(customRecords));
  bool dims = false;
  for (const std::string& t : Texts(customRecords, 2))
    dims |= t == "@PJL COMMENT OID_ATT_PCL_CUSTOM_DIMENSIONS (210.000000 297.000000);\n";
  EXPECT_TRUE(dims);
}

TEST_F(FamilyTest, FamilyBFaxJobGetsItsPageSetUpOnly) {
  JobSettings fax;
  fax.options = {{36, 7894}};
  fax.media = 6801;
  fax.collections = {{210, Collection({{193, 7153}})}};  // a fax job's tray
  const auto pcl5 = BuildJob("GN03", kPcl5, fax);
  std::vector<LONG> ids;
  for (const Record& r : pcl5) ids.push_back(r.id);
  // The list holds no id 0 and no 175: a fax job gets no PJL lines, and its medium 6801 is not
  // sent, although both would be there in a print job.
  EXPECT_EQ(ids, (std::vector<LONG>{-997, -996, 10, 3, 3, 7}));
  const auto xl = BuildJob("GN03", kXl, fax);
  ids.clear();
  for (const Record& r : xl) ids.push_back(r.id);
  // In PCL XL the same rule leaves EndPage, two page attributes and the closing SetROP.
  EXPECT_EQ(ids, (std::vector<LONG>{5, 3, 7, -983}));
}

// Families 8431 and 8434 are expected to give the same lines for these settings, so each case runs
// once on a model of each, GN03 and GN09.
TEST_F(FamilyTest, SharedJobLineTables) {
  struct Case {
    const char* name;
    JobSettings settings;
    insertion_test::PublicFields fields;
    std::vector<std::string> want;   // among the id-0 lines
    std::vector<std::string> unwanted;
  };
  JobSettings bin6390;
  // 706 = 1234 and 147 = 6999 are in neither table. A set but unlisted start sheet still gets a
  // line, with NONE, and an unlisted offset reads as OFF, while bin 6390 gets no line at all.
  bin6390.options = {{139, 6390}, {706, 1234}};
  bin6390.lists = {{147, {6999}}};
  JobSettings bin6382;
  bin6382.options = {{139, 6382}};
  insertion_test::PublicFields res300;
  res300.resolution = 300;
  const Case cases[] = {
      {"bin without a line, unlisted start sheet and offset",
       bin6390,
       {},
       {"@PJL COMMENT OID_ATT_START_SHEET OID_VAL_JOB_SHEET_NONE;\n", "@PJL SET JOBOFFSET=OFF\n"},
       {"OID_ATT_OUTPUT_BINS"}},
      {"300 dpi reads as 600", {}, res300, {"@PJL SET RESOLUTION=600\n"}, {"OID_ATT_START_SHEET"}},
      {"bin 6382", bin6382, {}, {"@PJL COMMENT OID_ATT_OUTPUT_BINS OID_VAL_OUTPUT_BIN_MIDDLE;\n"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* model : {"GN03", "GN09"}) {
      SCOPED_TRACE(model);
      const auto records = BuildJob(model, kPcl5, c.settings, c.fields);
      // The lines of both points go into one list, so the cases need not say at which point a line
      // belongs. Order is not checked here.
      std::vector<std::string> lines = Texts(records, 1);
      for (const std::string& t : Texts(records, 2)) lines.push_back(t);
      for (const std::string& w : c.want) EXPECT_NE(std::find(lines.begin(), lines.end(), w), lines.end()) << w;
      // Unlike the wanted lines, these are parts of a line and are searched for inside each one,
      // so a name such as OID_ATT_OUTPUT_BINS rules out every value of it.
      for (const std::string& u : c.unwanted)
        for (const std::string& t : lines) EXPECT_EQ(t.find(u), std::string::npos) << t;
      // The extra check is tied to the case by its name, so renaming the case in the table means
      // changing this string too, or the check silently stops running. The escape has to agree
      // with the PJL line: both say 600.
      if (std::string(c.name) == "300 dpi reads as 600") {
        EXPECT_EQ(Find(records, -997, 4)->bytes, Esc("*t600R") + Esc("&u600D"));
      }
    }
  }
}

// The bytes of the first record `id` at `point`, "none" without one.
std::string BytesOf(const std::vector<Record>& records, LONG id, LONG point) {
  // A missing record becomes a word no command consists of, so tables can expect absence with a
  // plain comparison, and a record with empty bytes still counts as present.
  const Record* r = Find(records, id, point);
  return r ? r->bytes : "none";
}
// Builds the expected source record around one code: XlSource(4) gives C0 04 F8 26. A negative
// code gives the same word as BytesOf does for a missing record, so both sides of a comparison
// agree.
std::string XlSource(int code) {
  return code < 0 ? "none" : std::string("\xC0", 1) + static_cast<char>(code) + std::string("\xF8\x26", 2);
}

// Every paper-source row of families 8430, 8431 and 8434 in both PDLs, and trays a table
// does not list: nothing is sent, except that the 8434 PCL XL page takes row 0's source.
TEST_F(FamilyTest, PaperSourceTablesOfFamiliesABAndE) {
  // One row per tray, with a pair of columns for each family. The columns are independent: tray
  // 7158 has a PCL 5 command in 8431 but no PCL XL source, and in 8434 it has both.
  struct Case {
    SHORT bin;
    int32_t tray;
    const char* aPcl5;  // nullptr: no source command
    int aXl;            // -1: none
    const char* bPcl5;
    int bXl;
    const char* ePcl5;
    int eXl;
  } cases[] = {
      {15, 7165, "&l7H", 0x01, "&l0H", 1, "&l7H", 1},      {260, 7153, "&l4H", 0x04, "&l1H", 4, "&l1H", 4},
      {261, 7154, "&l1H", 0x05, "&l4H", 5, "&l4H", 5},     {264, 7155, "&l5H", 0x07, "&l23H", 7, "&l23H", 7},
      {265, 7156, "&l8H", 0x82, "&l24H", 8, "&l24H", 8},   {266, 7157, "&l21H", 0x83, "&l5H", 9, "&l6H", 10},
      {263, 7158, "&l22H", 0x84, "&l5H", -1, "&l5H", 9},   {262, 7151, nullptr, -1, "&l2H", 2, "&l2H", 2},
      {267, 7152, nullptr, -1, nullptr, -1, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tray);
    insertion_test::PublicFields f;
    f.defaultSource = c.bin;
    f.paperSize = 9;
    f.paperWidth = 2100;
    f.paperLength = 2970;
    EXPECT_EQ(BytesOf(BuildJob("GN01", kPcl5, {}, f), 7, 6), c.aPcl5 ? Esc(c.aPcl5) : "none");
    EXPECT_EQ(BytesOf(BuildJob("GN01", kXl, {}, f), 7, 8), XlSource(c.aXl));
    EXPECT_EQ(BytesOf(BuildJob("GN03", kPcl5, {}, f), 7, 6), c.bPcl5 ? Esc(c.bPcl5) : "none");
    EXPECT_EQ(BytesOf(BuildJob("GN03", kXl, {}, f), 7, 8), XlSource(c.bXl));
    // Family 8434 sends the source at point 5, the other two at point 6. A lookup at the wrong
    // point would read as "none".
    EXPECT_EQ(BytesOf(BuildJob("GN09", kPcl5, {}, f), 7, 5), c.ePcl5 ? Esc(c.ePcl5) : "none");
    // Family 8434 has no separate source record in PCL XL. The source is one attribute of the
    // BeginPage record, so the page is decoded and asked for it.
    const auto eXl = BuildJob("GN09", kXl, {}, f);
    const Record* begin = Find(eXl, -985, 8);
    ASSERT_NE(begin, nullptr);
    const auto decoded = DecodeXl(begin->bytes);
    ASSERT_EQ(decoded.Operators("BeginPage").size(), 1u) << decoded.Dump();
    const auto* attribute = decoded.Operators("BeginPage")[0]->Find("MediaSource");
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->value.Num(), c.eXl);
  }
  // Family 8430's manual feed (210/711 = 9605) is tray 7121 in both PDLs.
  JobSettings manual;
  manual.collections = {{210, Collection({{711, 9605}})}};
  EXPECT_EQ(BytesOf(BuildJob("GN01", kPcl5, manual), 7, 6), Esc("&l2H"));
  EXPECT_EQ(BytesOf(BuildJob("GN01", kXl, manual), 7, 8), XlSource(0x02));
}

// The output-bin comment of both tables, a bin without a line and a bin neither lists.
TEST_F(FamilyTest, OutputBinTablesOfFamiliesBAndE) {
  const std::string top = "TOP", middle = "MIDDLE", main = "MAIN", stacker = "STACKER", stacker2 = "STACKER2";
  // Each row gives the end of the bin line for 8431 and for 8434. The two tables differ at 6389,
  // which 8431 calls MAIN and for which 8434 sends nothing.
  const struct {
    DWORD bin;
    std::string b, e;  // empty: no bin line
  } cases[] = {
      {6380, "", ""},           {6381, top, top},         {6389, main, ""},         {6382, middle, middle},
      {6383, top, top},         {6384, stacker, stacker}, {6385, stacker2, stacker2}, {6386, stacker, stacker},
      {6403, stacker, stacker}, {6404, stacker2, stacker2}, {6390, "", ""},         {6405, middle, middle},
      {6999, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bin);
    JobSettings s;
    s.options = {{139, c.bin}};
    for (const auto& [model, want] : {std::pair{"GN03", c.b}, std::pair{"GN09", c.e}}) {
      SCOPED_TRACE(model);
      std::vector<std::string> lines;
      // The lines are picked by the part all bin lines share and then compared as a list, so a
      // wrong bin, a second line or a line where none belongs all fail.
      for (const std::string& t : Texts(BuildJob(model, kPcl5, s), 2))
        if (t.find("OID_ATT_OUTPUT_BINS") != std::string::npos) lines.push_back(t);
      EXPECT_EQ(lines, want.empty() ? std::vector<std::string>{}
                                    : std::vector<std::string>{"@PJL COMMENT OID_ATT_OUTPUT_BINS OID_VAL_OUTPUT_BIN_" +
                                                               want + ";\n"});
    }
  }
}

// The feed edge of family 8431: the four sizes fed long edge first, a standard size
// without a row (A4) and a size the dictionary does not know.
TEST_F(FamilyTest, FeedEdgeRowsOfFamilyB) {
  const std::string feed = "@PJL COMMENT OID_ATT_FEED_EDGE OID_VAL_FEED_EDGE_LONG_LEADING;\n";
  // Width and length are in tenths of a millimetre and belong to the paper number beside them.
  // Envelope B5 is there to show that being an envelope is not enough: it has no row and gets no
  // line.
  const struct {
    SHORT paper, width, length;
    bool line;
  } cases[] = {
      {20, 1048, 2413, true},  // Envelope #10 (6441)
      {27, 1100, 2200, true},  // Envelope DL (6442)
      {28, 1620, 2290, true},  // Envelope C5 (6443)
      {37, 984, 1905, true},   // Envelope Monarch (6447)
      {34, 1760, 2500, false},  // Envelope B5 (6446): no row
      {9, 2100, 2970, false},  // A4
      {256, 1234, 1777, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paper);
    insertion_test::PublicFields f;
    f.paperSize = c.paper;
    f.paperWidth = c.width;
    f.paperLength = c.length;
    for (uint64_t kind : {kPcl5, kXl}) {
      const auto lines = Texts(BuildJob("GN03", kind, {}, f), 2);
      // Counts exact matches for both PDLs, so a feed-edge line sent twice fails as well as a
      // missing one.
      EXPECT_EQ(std::count(lines.begin(), lines.end(), feed), c.line ? 1 : 0) << kind;
    }
  }
}

// The start sheet: a selected separator page makes it the user's, whatever 706 holds.
TEST_F(FamilyTest, StartSheetWithTheSeparatorPage) {
  const std::string user = "@PJL COMMENT OID_ATT_START_SHEET OID_VAL_JOB_SHEET_USER;\n";
  const std::string full = "@PJL COMMENT OID_ATT_START_SHEET OID_VAL_JOB_SHEET_FULL;\n";
  // 5001 stands for no choice: without a separator page no line is sent. With one, both 5001 and
  // the explicit 9587 give the user's sheet.
  const struct {
    DWORD sheet;
    bool separator;
    std::string line;  // empty: no start-sheet line
  } cases[] = {{5001, false, ""}, {5001, true, user}, {9587, true, user}, {9587, false, full}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sheet) + (c.separator ? " separator" : ""));
    for (const char* model : {"GN03", "GN09"}) {
      SCOPED_TRACE(model);
      // Assigned on each pass, since the last case needs it false again after two cases with true.
      separatorPage_ = c.separator;
      JobSettings s;
      s.options = {{706, c.sheet}};
      std::vector<std::string> lines;
      for (const std::string& t : Texts(BuildJob(model, kPcl5, s), 2))
        if (t.find("OID_ATT_START_SHEET") != std::string::npos) lines.push_back(t);
      EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
  }
}

// Product rules of family 8431's PCL XL page: KP27's and KP28's own trays, KP01's copies
// line from two copies, and KP12's duplex command only for landscape codes 5601 and 5603.
TEST_F(FamilyTest, FamilyBProductSourcesCopiesAndDuplex) {
  const std::string xl2 = XlSource(2), xl3 = XlSource(3), xl4 = XlSource(4);
  insertion_test::PublicFields bypass;
  bypass.defaultSource = 262;  // 7151
  insertion_test::PublicFields tray1;
  tray1.defaultSource = 260;  // 7153
  JobSettings manual;
  manual.collections = {{210, Collection({{711, 9605}})}};
  // KP27 differs from GN03 for tray 7151 alone in these checks, 3 against 2. For 7153 it gives 4,
  // the same as the family's own table.
  EXPECT_EQ(BytesOf(BuildJob("KP27", kXl, {}, bypass), 7, 8), xl3);
  EXPECT_EQ(BytesOf(BuildJob("GN03", kXl, {}, bypass), 7, 8), xl2);
  EXPECT_EQ(BytesOf(BuildJob("KP27", kXl, {}, tray1), 7, 8), xl4);
  // KP28 answers the manual feed setting with source 2 and ignores the tray. GN03 gets the same
  // settings and keeps the tray's 4, so the setting counts by product here, not for the whole
  // family.
  EXPECT_EQ(BytesOf(BuildJob("KP28", kXl, manual, tray1), 7, 8), xl2);
  EXPECT_EQ(BytesOf(BuildJob("KP28", kXl, {}, tray1), 7, 8), xl4);
  EXPECT_EQ(BytesOf(BuildJob("GN03", kXl, manual, tray1), 7, 8), xl4);

  for (SHORT copies : {1, 2}) {
    insertion_test::PublicFields f;
    f.copies = copies;
    const auto job = Texts(BuildJob("KP01", kXl, {}, f), 1);
    EXPECT_EQ(std::count(job.begin(), job.end(), "@PJL SET COPIES=2\n"), copies == 2 ? 1 : 0)
        << ::testing::PrintToString(job);
  }

  const std::string product("\xC0\x01\xF8\x35\xC0\x00\xF8\x36", 8);
  // Only the orientation decides between the two commands: both values of feature 88 give the
  // product's bytes in landscape and not in portrait.
  const struct {
    SHORT orientation;
    DWORD rotation;
    bool productCommand;
  } duplex[] = {{DMORIENT_PORTRAIT, 5600, false},
                {DMORIENT_PORTRAIT, 5602, false},
                {DMORIENT_LANDSCAPE, 5600, true},
                {DMORIENT_LANDSCAPE, 5602, true}};
  for (const auto& d : duplex) {
    SCOPED_TRACE(std::to_string(d.orientation) + " " + std::to_string(d.rotation));
    insertion_test::PublicFields f;
    f.duplex = DMDUP_VERTICAL;
    f.orientation = d.orientation;
    JobSettings s;
    s.options = {{88, d.rotation}};
    const auto records = BuildJob("KP12", kXl, s, f);
    const Record* record = Find(records, 46, 8);
    ASSERT_NE(record, nullptr);
    // Compares two truth values, so portrait has to give different bytes and not merely pass
    // unchecked. The assertion above makes sure that a duplex record exists in either case.
    EXPECT_EQ(record->bytes == product, d.productCommand);
  }
}

// ---- Family 8434.

TEST_F(FamilyTest, FamilyEPcl5ColourBlocks) {
  struct Case {
    int32_t color;
    DWORD screen, mode;
    std::string colourMode, screenStart;
    BYTE renderByte;
  } cases[] = {
      // Monochrome on a colour device: the 6018 screen and print mode.
      {DMCOLOR_MONOCHROME, 6019, 5472, Esc("&b1M"), std::string("\x1b*v6W\x02\x01\x01\x01\x01\x01", 11), 0x02},
      // Colour with screen 6017: the print mode follows the screen.
      {DMCOLOR_COLOR, 6017, 5472, Esc("*v1N") + Esc("*v1O") + Esc("*l184O"),
       std::string("\x1b*v6W\x00\x03\x08\x08\x08\x08", 11), 0x00},
      {DMCOLOR_COLOR, 6019, 5470, Esc("*v1N") + Esc("*v1O") + Esc("*l184O"),
       std::string("\x1b*v6W\x02\x03\x08\x08\x08\x08", 11), 0x06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderByte);
    JobSettings s;
    // Feature 673 holds the screen and 52 the print mode. Both are set in each case, and the
    // monochrome row shows them being overridden by the colour field.
    s.options = {{673, c.screen}, {52, c.mode}};
    insertion_test::PublicFields f;
    f.color = static_cast<SHORT>(c.color);
    const auto records = BuildJob("GN10", kPcl5 | kColourWord, s, f);
    ASSERT_GE(records.size(), 3u);
    // The colour blocks are the last three records: colour mode, then screen, then print mode.
    const std::vector<Record> colour(records.end() - 3, records.end());
    EXPECT_EQ(colour[0], (Record{9, c.colourMode, 31, 3}));
    EXPECT_EQ(colour[1].id, 143);
    // Eleven bytes are the five of the escape and its six data bytes, as the 6 in it announces. Of
    // the rest of the 36 bytes just the number is checked.
    EXPECT_EQ(colour[1].bytes.substr(0, 11), c.screenStart);
    EXPECT_EQ(colour[1].bytes.size(), 36u);
    EXPECT_EQ(colour[2].id, 52);
    // The escape announces three data bytes: two fixed ones and the render byte of the case. It is
    // appended as a character because it may be zero, which would end a literal.
    EXPECT_EQ(colour[2].bytes, std::string("\x1b*o3W\x06\x04", 7) + static_cast<char>(c.renderByte) + Esc("*t3J"));
  }
  // A monochrome device gets no colour blocks.
  EXPECT_EQ(Find(BuildJob("GN09", kPcl5, {}), 9, 31), nullptr);
}

TEST_F(FamilyTest, FamilyEPcl5Queue) {
  JobSettings s;
  // 719 = 9630 gives no VCOLORMODESWITCH line in this family, unlike in 8430.
  s.options = {{52, 5471}, {719, 9630}};
  s.media = 6801;
  insertion_test::PublicFields f;
  f.defaultSource = 260;  // 7153: the Unspecified medium
  f.orientation = DMORIENT_LANDSCAPE;
  deviceValues_ = {{8, 6801}};  // the tray holds the job's medium
  const auto records = BuildJob("GN09", kPcl5, s, f);
  // The job asks for medium 6801, but the escape names Unspecified, 1 + 11 = 12 characters. The
  // order of the page set-up also differs from the other families: the source comes before the
  // orientation, and the duplex command goes to point 30.
  const std::vector<Record> expected = {
      {0, "@PJL COMMENT OID_ATT_PRINT_MODE OID_VAL_PRINT_MODE_DRAFT;\n", 2, 3},
      {0, "@PJL COMMENT OID_ATT_PRINT_ASPECT OID_VAL_PRINT_ASPECT_PRINT_FOR_ECONOMY\n", 2, 3},
      {0, "@PJL COMMENT OID_ATT_INTERLEAVE OID_VAL_INTERLEAVE_NONE\n", 2, 3},
      {175, Esc("&n12WdUnspecified"), 5, 3},
      {0, "@PJL SET RESOLUTION=600\n", 1, 3},
      {-997, Esc("*t600R") + Esc("&u600D"), 4, 3},
      {-996, Esc("*r0F"), 4, 3},
      {7, Esc("&l1H"), 5, 3},
      {3, Esc("&l1O"), 5, 3},
      {3, Esc("&l1O"), 30, 3},
      {10, Esc("&l0S"), 30, 3},
      {0, "@PJL SET COPIES=1\n", 1, 3},
      {0, "@PJL COMMENT OID_ATT_OUTPUT OID_VAL_OUTPUT_PAGE_COLLATE;\n", 2, 3},
      {0, "@PJL SET JOBOFFSET=OFF\n", 1, 3},
      {0, "@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_COLOUR \"Unspecified\";\n", 2, 3},
  };
  EXPECT_EQ(records, expected);
}

TEST_F(FamilyTest, FamilyEPclXlPage) {
  struct Case {
    const char* name;
    JobSettings settings;
    insertion_test::PublicFields fields;
    // The expected DuplexPageMode. Short-edge duplex gives 0 in portrait and 1 in landscape, since
    // turning the page swaps the edge it is bound on.
    int binding;
    bool duplex;
    std::vector<std::string> halftone;
    int treatment;
  };
  insertion_test::PublicFields landscapeShort;
  landscapeShort.orientation = DMORIENT_LANDSCAPE;
  landscapeShort.duplex = DMDUP_HORIZONTAL;
  landscapeShort.color = DMCOLOR_COLOR;
  JobSettings screen6019;
  screen6019.options = {{673, 6019}};
  JobSettings fax;
  fax.options = {{36, 7894}};
  JobSettings mode5470, mode6018;
  mode5470.options = {{52, 5470}};
  mode6018.options = {{52, 6018}};
  insertion_test::PublicFields portraitShort;
  portraitShort.duplex = DMDUP_HORIZONTAL;
  // The operator names of the halftone record in order. SetAdaptiveHalftoning is expected twice,
  // so the list must not be reduced to distinct names.
  const std::vector<std::string> treatment = {"SetColorTreatment", "SetColorTrapping", "SetAdaptiveHalftoning",
                                              "SetAdaptiveHalftoning"};
  const Case cases[] = {
      // Screen 6019 without a print mode: the draft print mode's colour treatment 1.
      {"landscape short edge", screen6019, landscapeShort, 1, true, treatment, 1},
      {"portrait short edge", {}, portraitShort, 0, true, treatment, 0},
      {"fax", fax, portraitShort, 0, true, {}, 0},
      {"print mode 5470", mode5470, portraitShort, 0, true, treatment, 1},
      {"print mode 6018: adaptive halftoning off alone", mode6018, portraitShort, 0, true, {"SetAdaptiveHalftoning"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share a few field sets, so the paper is added to a copy: A4 for each case, in
    // tenths of a millimetre.
    insertion_test::PublicFields fields = c.fields;
    fields.paperSize = 9;
    fields.paperWidth = 2100;
    fields.paperLength = 2970;
    const auto records = BuildJob("GN10", kXl | kColourWord, c.settings, fields);
    const Record* begin = Find(records, -985, 8);
    ASSERT_NE(begin, nullptr);
    const auto decoded = DecodeXl(begin->bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    const auto ops = decoded.Operators("BeginPage");
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0]->Find("DuplexPageMode") != nullptr, c.duplex);
    if (c.duplex) {
      EXPECT_EQ(ops[0]->Find("DuplexPageMode")->value.Num(), c.binding);
    }
    ASSERT_NE(Find(records, -984, 9), nullptr);
    EXPECT_EQ(OperatorNames(DecodeXl(Find(records, -984, 9)->bytes)), std::vector<std::string>{"SetPageOrigin"});
    ASSERT_NE(Find(records, -983, 30), nullptr);
    const Record* halftone = Find(records, 143, 10);
    // A missing halftone record reads as an empty list, which is what the fax case expects.
    EXPECT_EQ(halftone ? OperatorNames(DecodeXl(halftone->bytes)) : std::vector<std::string>{}, c.halftone);
    if (halftone && !c.halftone.empty()) {
      const auto d = DecodeXl(halftone->bytes);
      // The `treatment` number is read when the operator is there. In the 6018 case it is not, and
      // the attributes of the one adaptive halftoning operator must all be 0 instead. For the fax
      // case neither branch runs.
      if (!d.Operators("SetColorTreatment").empty()) {
        EXPECT_EQ(d.Operators("SetColorTreatment")[0]->attributes[0].value.Num(), c.treatment);
      } else {
        for (const auto& a : d.Operators("SetAdaptiveHalftoning").at(0)->attributes) EXPECT_EQ(a.value.Num(), 0);
      }
    }
  }
}

TEST_F(FamilyTest, FamilyEProductCommandsTakeThePlaceOfTheBuiltInOnes) {
  // GN31: its own medium escape and name, screen and print-mode commands, duplex binding.
  JobSettings s;
  s.media = 6800;
  const auto pcl5 = BuildJob("GN31", kPcl5 | kColourWord, s);
  // The name is the product's: 6800 comes out as Plain here. Rule 2 marks the product's command,
  // while the family's own medium record carries rule 3.
  EXPECT_EQ(*Find(pcl5, 175, 5), (Record{175, Esc("&n6WdPlain"), 5, 2}));
  // The family's own medium escape has the same id and point, so the count is what shows that it
  // was left out.
  EXPECT_EQ(Count(pcl5, 175, 5), 1u);
  EXPECT_EQ(*Find(pcl5, 143, 31), (Record{143, Esc("*t5J"), 31, 2}));
  EXPECT_EQ(*Find(pcl5, 52, 31), (Record{52, Esc("*o0M"), 31, 2}));
  insertion_test::PublicFields f;
  f.duplex = DMDUP_VERTICAL;
  f.paperSize = 9;
  f.paperWidth = 2100;
  f.paperLength = 2970;
  const auto xl = BuildJob("GN31", kXl | kColourWord, s, f);
  const Record* begin = Find(xl, -985, 8);
  ASSERT_NE(begin, nullptr);
  const auto decoded = DecodeXl(begin->bytes);
  ASSERT_EQ(decoded.Operators("BeginPage").size(), 1u) << decoded.Dump();
  const auto* page = decoded.Operators("BeginPage")[0];
  // In PCL XL the product has a different name for the same medium than in its PCL 5 escape, so
  // the two must not be taken from one string.
  EXPECT_EQ(page->Find("MediaType")->value.Text(), "Plain Paper 2");
  EXPECT_EQ(page->Find("DuplexPageMode")->value.Num(), 0);  // the product's binding, not portrait's 1
}

// ---- A settings change between pages (ResetPDEV).

TEST_F(FamilyTest, RebuildRearmsThePageSetUpOnlyWhenSomethingChanged) {
  JobSettings paper;
  paper.media = 6800;
  JobSettings transparency;
  transparency.media = 6801;
  BuildJob("GN01", kPcl5, paper);
  // The same settings again: nothing changed, nothing re-armed.
  Rebuild("GN01", kPcl5, paper);
  EXPECT_FALSE(changed_);
  // Reads the insertion list itself, because the sent flag is what matters here.
  for (const PdlInsertion& r : list_.GetRecords()) {
    if (r.insertionId == -997) {
      EXPECT_TRUE(r.sent);
    }
  }
  // Only the medium changes: the page set-up goes out again with it.
  const auto records = Rebuild("GN01", kPcl5, transparency);
  EXPECT_TRUE(changed_);
  for (const PdlInsertion& r : list_.GetRecords()) {
    // These four records have the same bytes as before. They go out again because the medium
    // changed, and the page set-up is sent as a whole.
    if (r.insertionId == -997 || r.insertionId == -996 || r.insertionId == 10 || r.insertionId == 3) {
      EXPECT_FALSE(r.sent) << r.insertionId;
    }
  }
  EXPECT_EQ(Find(records, 175, 5)->bytes, Esc("&n13WdTransparency"));
  // One medium record, not two: the new name took the place of the old one in the list.
  EXPECT_EQ(Count(records, 175, 5), 1u);
}

TEST_F(FamilyTest, TrackedTextLinesAreNotSentAgainAfterARebuild) {
  // The medium-colour line has id 0: a rebuild refuses it, so a changed colour is not sent
  // and sets no changed flag.
  JobSettings white;
  // The medium colour sits at top-level 210/174. 6751 comes out as White, and the second build
  // changes it to 6758.
  white.collections = {{210, Collection({{174, 6751}})}};
  JobSettings red;
  red.collections = {{210, Collection({{174, 6758}})}};
  BuildJob("GN03", kPcl5, white);
  const auto records = Rebuild("GN03", kPcl5, red);
  EXPECT_FALSE(changed_);
  size_t lines = 0;
  for (const std::string& t : Texts(records, 2)) {
    // Other lines at point 2 are passed over. The count after the loop makes sure that the colour
    // line was met once, since the comparison inside would not run if it were missing.
    if (t.find("MEDIUM_COLOUR") == std::string::npos) continue;
    ++lines;
    EXPECT_EQ(t, "@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_COLOUR \"White\";\n");
  }
  EXPECT_EQ(lines, 1u);
}

TEST_F(FamilyTest, TwoProductCommandsWithOneIdAndPointSurviveARebuild) {
  // GN28 has a feature-level and a value-level tray command for 7153.
  insertion_test::PublicFields f;
  // Bin 260 selects tray 7153, the one for which both of the product's commands apply.
  f.defaultSource = 260;
  const auto first = BuildJob("GN28", kXl, {}, f);
  // Ends the test unless there are exactly two, which also keeps the two indexed reads below
  // within the vector.
  ASSERT_EQ(Count(first, 193, 8), 2u);
  std::vector<std::string> before;
  for (const Record& r : first)
    if (r.id == 193) before.push_back(r.bytes);
  // The two commands must differ, or the comparison after the rebuild could not show that each
  // kept its own bytes.
  EXPECT_NE(before[0], before[1]);
  const auto again = Rebuild("GN28", kXl, {}, f);
  std::vector<std::string> after;
  for (const Record& r : again)
    if (r.id == 193) after.push_back(r.bytes);
  // Id and point do not tell the two records apart. Equal lists mean that the rebuild neither
  // wrote one command over the other nor added a third, and that their order held.
  EXPECT_EQ(after, before);
}

}  // namespace
