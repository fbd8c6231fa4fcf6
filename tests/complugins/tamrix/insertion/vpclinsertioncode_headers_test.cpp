// The comment-and-extension job header (families 8430, 8431, 8432, 8434) and the header
// of partner-API products: a catalogue printer and its job settings in, the header's lines
// by callback point out, in queue order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "header_fixture.h"
#include "support/streamdecoder.h"
#include "v2util/printdriver.h"
#include "v2util/printer.h"
#include "v2util/printjob.h"
#include "v2util/utctime.h"
#include "win/environment.h"

namespace {

using header_test::Blob;
using header_test::Bool;
using header_test::Coll;
using header_test::HeaderTest;
using header_test::Int;
using header_test::List;
using header_test::Lines;
using header_test::Opt;
using header_test::Scrambled;
using header_test::Str;
using header_test::ValueList;
using insertion_test::PublicFields;
using writer_test::Record;

// Checks the job header line by line: a test runs a model with some settings, then reads the lines
// queued at point 1 (job start), point 2 (body), point 3 (header end and trailer) and point 19
// (job end). The lines shared by several tests are held here as whole strings. They are compared
// exactly, so a semicolon present in one and absent in another is part of what is expected. Tests
// that run more than one job rebuild the fixture between them.
const std::string kBegin = "@PJL COMMENT VLTbegin";
const std::string kEnd = "@PJL COMMENT VLTend";
const std::string kOwner = "@PJL COMMENT OID_ATT_JOB_OWNER \"owner\"";
const std::string kName = "@PJL COMMENT OID_ATT_JOB_NAME \"Doc\"";
const std::string kPortrait = "@PJL COMMENT OID_ATT_CONTENT_ORIENTATION OID_VAL_CONTENT_ORIENTATION_PORTRAIT;";
const std::string kLandscape = "@PJL COMMENT OID_ATT_CONTENT_ORIENTATION OID_VAL_CONTENT_ORIENTATION_LANDSCAPE;";
const std::string kMono = "@PJL COMMENT OID_ATT_COLOR_MODE OID_VAL_COLOR_MODE_BLACK_WHITE;";
const std::string kNoFinishing = "@PJL COMMENT OID_ATT_FINISHING OID_VAL_GENERIC_NONE;";
const std::string kPunch0 = "@PJL COMMENT OID_ATT_PUNCH 0;";
const std::string kSecure = "@PJL COMMENT OID_ATT_JOB_TYPE OID_VAL_JOB_TYPE_SECURE_PRINT;";
const std::string kDoc = "\"Doc\"";

// The settings include a job type and a density, which produce lines in other families. Point 2
// must still be empty here, which shows that this family ignores them in its header.
TEST_F(HeaderTest, Family8432IsJobAndTrailerOnly) {
  // Kind 0x80 prints as PCL 5 and 0x40 as PCL XL. This changes the language comment, the closing
  // PJL lines and the expected rule.
  for (uint64_t kind : {0x80u, 0x40u}) {
    SCOPED_TRACE(kind);
    Run("GN05", kind, {Str(1015, u"Doc"), Opt(36, 7890), Int(152, 1)});
    EXPECT_EQ(At(1), (Lines{"\x1b%-12345X@PJL JOB"}));
    EXPECT_EQ(At(2), Lines{});
    const Lines end = At(3);
    // Stops the test before the fixed indexes and the begin() + 8 below could run past the end of
    // a short trailer.
    ASSERT_GE(end.size(), 9u);
    EXPECT_EQ(end[0], "@PJL COMMENT DriverName: " + PrintDriver::GetDriverName(use_).GetAsMultiByte());
    EXPECT_EQ(end[1], kind == 0x80 ? "@PJL COMMENT DriverLanguage: PCL5" : "@PJL COMMENT DriverLanguage: PCLXL");
    EXPECT_EQ(end[2], "@PJL COMMENT MTKVer: GN05 2.4.0");
    // The rest of this line depends on the build, so the comparison covers only its start. The
    // same is done for the operating system line.
    EXPECT_EQ(end[3].rfind("@PJL COMMENT DriverBuildVer: ", 0), 0u);
    EXPECT_EQ(end[6].rfind("@PJL COMMENT RenOSVer: ", 0), 0u);
    EXPECT_EQ(end[7], "@PJL COMMENT DataType: EMF");
    // PCL XL sets the bits per pixel before it enters the language. The language switch must come
    // last, since the printer stops reading PJL after it.
    const Lines language = kind == 0x80 ? Lines{"@PJL ENTER LANGUAGE=PCL"}
                                        : Lines{"@PJL SET BITSPERPIXEL=1", "@PJL ENTER LANGUAGE=PCLXL"};
    EXPECT_EQ(Lines(end.begin() + 8, end.end()), language);
    // The job end closes the PJL job and then sends one more exit sequence by itself.
    EXPECT_EQ(At(19), (Lines{"\x1b%-12345X@PJL EOJ", "\x1b%-12345X"}));
    ExpectRules(kind == 0x80 ? 3 : 2);
    // Google Test runs these two once per test, so a loop that runs several jobs has to call them
    // by hand. Ending on SetUp leaves a live fixture for the framework's own TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(HeaderTest, Family8430ExtensionCommands) {
  // The two expected names are kept apart because they can differ: jobName goes into the JOB line
  // at point 1, fileName into the VJAFILENAME line at point 2.
  struct Case {
    const char* what;
    std::vector<AttributeBytes> settings;
    std::string fileName, jobName;
  };
  // In the first case the leading "Microsoft Word - " is removed once and the later one stays. The
  // parentheses and the backslash each get a backslash in front, so a(b)\c.doc becomes
  // a\(b\)\\c.doc. A stored job replaces just the job name, and the title is used only when a
  // proof job has no document name.
  const std::vector<Case> cases = {
      {"Word prefix and escapes",
       {Str(1015, u"Microsoft Word - a(b)\\c.doc Microsoft Word - x")},
       "a\\(b\\)\\\\c.doc Microsoft Word - x",
       "a\\(b\\)\\\\c.doc Microsoft Word - x"},
      {"no name anywhere", {}, "", ""},
      {"saved job takes the stored name",
       {Str(1015, u"Doc"), Opt(36, 7898), Coll(202, {Coll(203, {Coll(1, {Str(65, u"Kept")})})})},
       "Doc",
       "Kept"},
      {"proof job takes the title when the name is missing", {Str(78, u"Title"), Opt(36, 7899)}, "Title", "Title"},
      {"proof job keeps the document name", {Str(1015, u"Doc"), Str(78, u"Title"), Opt(36, 7899)}, "Doc", "Doc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run("GN01", 0x80, c.settings);
    EXPECT_EQ(At(1), (Lines{"\x1b%-12345X@PJL JOB NAME = \"" + c.jobName + "\""}));
    EXPECT_EQ(At(2), (Lines{"@PJL VJAUSERNAME = \"owner\"", "@PJL VJAFILENAME = \"" + c.fileName + "\""}));
    // This family puts no comment block into these jobs, so nothing may stand at point 3 ahead of
    // the trailer.
    EXPECT_EQ(HeaderEnd(), Lines{});
    TearDown();
    SetUp();
  }
}

TEST_F(HeaderTest, Family8430ApplicationNameClientKeyAndFax) {
  // The last argument of Run is a hook that changes the prepared job before its header is built.
  // It is needed here because the application name, job number and client key do not come from the
  // settings list.
  Run("GN27", 0x80, {Str(1015, u"Doc"), Opt(36, 7894)}, {}, [&] {
    const std::u16string app = u"My App.EXE";
    const auto* appBytes = reinterpret_cast<const BYTE*>(app.c_str());
    // Bag entry 2 holds the application name as UTF-16 with its terminator: 10 characters plus
    // one, times 2, is 22 bytes. Entry 1 repeats the settings, so that the document name and the
    // fax type are still there after the reload.
    vdevmode_test::WriteBag(dm_->part(), {{1, pdev_test::SettingsBytes(List({Str(1015, u"Doc"), Opt(36, 7894)}))},
                                          {2, std::vector<BYTE>(appBytes, appBytes + (app.size() + 1) * 2)}});
    // The bag was changed behind the reader's back, so it has to be loaded again for the new entry
    // to be seen.
    reader_->LoadPropertyBag();
    // The job number must equal the one the key is stored under in the next line, otherwise the
    // client key would not be found.
    pdev_->SetItemLong(PdevItemId::JobId, 42);
    PrintJob::SetCorvanPrintJobIDkey(admin_, 42, u"key\"7");
  });
  // The application name is reduced from "My App.EXE" to "myapp": lower case, without the space
  // and without the extension. The quote inside the client key is dropped, because it would end
  // the quoted value early.
  EXPECT_EQ(At(2), (Lines{"@PJL VJAUSERNAME = \"owner\"", "@PJL COMMENT OID_ATT_APPLICATION_NAME \"myapp\";",
                          "@PJL VJAFILENAME = \"Doc\"", "@PJL VCLIENTJOBID = \"key7\"", kBegin}));
  EXPECT_EQ(HeaderEnd(), Lines{kEnd});
}

// The comment block of families 8431 and 8434: a table of settings to the header's body
// (point 2) and its end (point 3, before the trailer).
TEST_F(HeaderTest, CommentBlockBySettings) {
  // The body is compared with point 2 and the end with the lines of point 3 before the trailer. An
  // empty body means that the full comparison is skipped for that case. The public fields default
  // to an unchanged device mode.
  struct Case {
    const char* what;
    const char* model;
    std::vector<AttributeBytes> settings;
    Lines body, end;
    PublicFields fields = {};
  };
  // The order is fixed: block start, owner, document, orientation, colour, finishing, punch. A
  // quality line goes in before the orientation, and a density line goes before the block start.
  const Lines plainBody = {kBegin, kOwner, kName, kPortrait, kMono, kNoFinishing, kPunch0};
  // Builds a body for a portrait job in black and white, where just the part from the finishing
  // line onwards changes.
  const auto bodyWith = [&](Lines tail) {
    Lines l = {kBegin, kOwner, kName, kPortrait, kMono};
    l.insert(l.end(), tail.begin(), tail.end());
    return l;
  };
  // Secure print and the stored job both use passcode 1234, one from setting 960 and one from the
  // stored job's own data, so they share this expected line.
  const std::string password = "@PJL COMMENT OID_ATT_JOB_PASSWORD \"" + Scrambled(u"1234") + "\";";
  PublicFields landscape;
  landscape.orientation = DMORIENT_LANDSCAPE;
  // Two copies with collation off: stapling is refused for such a job, while punching is still
  // written.
  PublicFields collatedCopies;
  collatedCopies.copies = 2;
  collatedCopies.collate = DMCOLLATE_FALSE;
  // Covers have the least obvious rules. A front cover (197) and a back cover (198) together give
  // FIRSTLAST lines, and a single one gives FIRST or LAST. Option 186 at 5950 means not imaged and
  // 5951 imaged. Sizes are tenths of a millimetre written as whole millimetres, so 2100 by 2974
  // becomes "210 297". Media type 6814 is named LightCardStock on KP25 but CardStock on GN03.
  // These cover lines end in a carriage return, which belongs to the expected text.
  const std::vector<Case> cases = {
      {"plain", "GN03", {Str(1015, u"Doc")}, plainBody, {kEnd}},
      {"print job, draft, density",
       "GN03",
       {Str(1015, u"Doc"), Opt(36, 7890), Opt(150, 7060), Int(152, 1)},
       {"@PJL SET DENSITY=3", kBegin, kOwner, kName,
        "@PJL COMMENT OID_ATT_PRINT_QUALITY OID_VAL_PRINT_QUALITY_DRAFT;", kPortrait, kMono, kNoFinishing, kPunch0},
       {"@PJL COMMENT OID_ATT_JOB_TYPE OID_VAL_JOB_TYPE_PRINT;", kEnd}},
      {"normal quality",
       "GN03",
       {Str(1015, u"Doc"), Opt(150, 7061)},
       {kBegin, kOwner, kName, "@PJL COMMENT OID_ATT_PRINT_QUALITY OID_VAL_PRINT_QUALITY_NORMAL;", kPortrait, kMono,
        kNoFinishing, kPunch0},
       {kEnd}},
      {"proof", "GN03", {Str(1015, u"Doc"), Opt(36, 7899)}, plainBody,
       {"@PJL COMMENT OID_ATT_JOB_TYPE OID_VAL_JOB_TYPE_PROOF_PRINT;", kEnd}},
      {"fax on a colour device is black and white",
       "GN04",
       {Str(1015, u"Doc"), Opt(36, 7894), Opt(673, 6019)},
       plainBody,
       {"@PJL COMMENT OID_ATT_JOB_TYPE OID_VAL_JOB_TYPE_FAX_SEND;", kEnd}},
      {"secure print", "GN03", {Str(1015, u"Doc"), Str(960, u"1234")}, plainBody, {kSecure, password, kEnd}},
      {"secure print, passcode too short", "GN03", {Str(1015, u"Doc"), Str(960, u"123")}, plainBody, {kEnd}},
      {"secure print, scrambled passcode would break its line: held with an empty passcode",
       "GN03",
       {Str(1015, u"Doc"), Str(960, u"J234")},
       plainBody,
       {kSecure, "@PJL COMMENT OID_ATT_JOB_PASSWORD \"\";", kEnd}},
      {"stored job",
       "GN03",
       {Str(1015, u"Doc"), Opt(36, 7900),
        Coll(202, {Opt(63, 5532), Coll(203, {Coll(1, {Str(65, u"Box \"job\""),
                                                     AttributeBytes(66, AttributeBytesNewIdValue(11001, u"Shelf A")),
                                                     Opt(635, 8786), Blob(640, "1234")})})})},
       plainBody,
       {"@PJL COMMENT OID_ATT_SAVE_DISPOSITION OID_VAL_SAVE_DISPOSITION_PRINT_SAVE;",
        "@PJL COMMENT OID_ATT_SAVE_LOCATION \"Shelf A\";", "@PJL COMMENT OID_ATT_SAVE_NAME \"Box job\";", kSecure,
        password, kEnd}},
      {"stored job without a name or passcode",
       "GN03",
       {Str(1015, u"Doc"), Opt(36, 7900), Coll(202, {Opt(63, 5531)})},
       plainBody,
       {"@PJL COMMENT OID_ATT_SAVE_DISPOSITION OID_VAL_SAVE_DISPOSITION_SAVE_ONLY;",
        "@PJL COMMENT OID_ATT_SAVE_NAME \"Doc\";", kEnd}},
      {"landscape", "GN03", {Str(1015, u"Doc")}, {kBegin, kOwner, kName, kLandscape, kMono, kNoFinishing, kPunch0},
       {kEnd}, landscape},
      {"no orientation line on KP09",
       "KP09",
       {Str(1015, u"Doc"), Opt(673, 6018)},
       {kBegin, kOwner, kName, "@PJL COMMENT OID_ATT_COLOR_MODE OID_VAL_COLOR_MODE_BLACK_WHITE", kNoFinishing,
        kPunch0},
       {kEnd}},
      {"colour device, automatic screen",
       "GN04",
       {Str(1015, u"Doc"), Opt(673, 6019)},
       {kBegin, kOwner, kName, kPortrait, "@PJL COMMENT OID_ATT_COLOR_MODE OID_VAL_COLOR_MODE_AUTOMATIC",
        kNoFinishing, kPunch0},
       {kEnd}},
      {"colour device, no screen: no colour line",
       "GN04",
       {Str(1015, u"Doc")},
       {kBegin, kOwner, kName, kPortrait, kNoFinishing, kPunch0},
       {kEnd}},
      {"dual staple and punch, trailing feed edge on KP08",
       "KP08",
       {Str(1015, u"Doc"), ValueList(144, {6258, 6270}), Opt(48, 5441)},
       bodyWith({"@PJL COMMENT VLTSTAPLE=DUAL;", "@PJL COMMENT OID_ATT_PUNCH 2;"}),
       {"@PJL COMMENT OID_ATT_FEED_EDGE OID_VAL_FEED_EDGE_SHORT_TRAILING", kEnd}},
      {"same on another product: leading",
       "GN03",
       {Str(1015, u"Doc"), ValueList(144, {6258, 6271}), Opt(48, 5441)},
       bodyWith({"@PJL COMMENT VLTSTAPLE=DUAL;", "@PJL COMMENT OID_ATT_PUNCH 1;"}),
       {"@PJL COMMENT OID_ATT_FEED_EDGE OID_VAL_FEED_EDGE_SHORT_LEADING", kEnd}},
      {"portrait staple, multiple staple overwrites it, punch 4",
       "GN03",
       {Str(1015, u"Doc"), ValueList(144, {6254, 6272}), Opt(48, 5440)},
       bodyWith({"@PJL COMMENT VLTSTAPLE=PORTRAIT;", "@PJL COMMENT OID_ATT_PUNCH 4;"}),
       {"@PJL COMMENT OID_ATT_FEED_EDGE OID_VAL_FEED_EDGE_LONG_LEADING", kEnd}},
      {"multiple staple", "GN03", {Str(1015, u"Doc"), ValueList(144, {6254, 6295})},
       bodyWith({"@PJL COMMENT OID_ATT_FINISHING OID_VAL_FINISHING_STAPLE_MULTIPLE;", kPunch0}), {kEnd}},
      {"staples are not allowed for uncollated copies, punches are",
       "GN03",
       {Str(1015, u"Doc"), ValueList(144, {6254, 6270})},
       bodyWith({kNoFinishing, "@PJL COMMENT OID_ATT_PUNCH 2;"}),
       {kEnd},
       collatedCopies},
      {"booklet then Z-fold: the feed edge is written again, the back cover is dropped",
       "GN03",
       {Str(1015, u"Doc"), ValueList(144, {6277, 6273}), Opt(48, 5440), Coll(198, {Opt(186, 5951)})},
       bodyWith({kNoFinishing, kPunch0, "@PJL COMMENT OID_ATT_FINISHING OID_VAL_FINISHING_BOOKLET;",
                 "@PJL COMMENT OID_ATT_BOOKLET OID_VAL_BOOKLET_STAPLE;",
                 "@PJL COMMENT OID_ATT_FEED_EDGE OID_VAL_FEED_EDGE_SHORT_TRAILING;",
                 "@PJL COMMENT OID_ATT_FOLD OID_VAL_FOLD_ZFOLD;"}),
       {"@PJL COMMENT OID_ATT_FEED_EDGE OID_VAL_FEED_EDGE_LONG_LEADING", kEnd}},
      {"C-fold on KP23 trails, and takes the feed edge",
       "KP23",
       {Str(1015, u"Doc"), ValueList(144, {6279}), Opt(48, 5440)},
       bodyWith({kNoFinishing, kPunch0, "@PJL COMMENT OID_ATT_FOLD OID_VAL_FOLD_TRIFOLDC;",
                 "@PJL COMMENT OID_ATT_FEED_EDGE OID_VAL_FEED_EDGE_SHORT_TRAILING;"}),
       {kEnd}},
      {"Z-tri-fold leads",
       "GN03",
       {Str(1015, u"Doc"), ValueList(144, {6280, 6278})},
       bodyWith({kNoFinishing, kPunch0, "@PJL COMMENT OID_ATT_FINISHING OID_VAL_FINISHING_BOOKLET;",
                 "@PJL COMMENT OID_ATT_BOOKLET OID_VAL_BOOKLET_NOSTAPLE;",
                 "@PJL COMMENT OID_ATT_FEED_EDGE OID_VAL_FEED_EDGE_SHORT_TRAILING;",
                 "@PJL COMMENT OID_ATT_FOLD OID_VAL_FOLD_TRIFOLDZ;",
                 "@PJL COMMENT OID_ATT_FEED_EDGE OID_VAL_FEED_EDGE_SHORT_LEADING;"}),
       {kEnd}},
      {"front and back cover, light card stock on KP25",
       "KP25",
       {Str(1015, u"Doc"),
        Coll(197, {Opt(186, 5950),
                   Coll(477, {Coll(210, {Opt(175, 6814),
                                         Coll(164, {AttributeBytes(172, AttributeBytesDimensionValue(
                                                                             Dimension(2100, 6))),
                                                    AttributeBytes(173, AttributeBytesDimensionValue(
                                                                             Dimension(2974, 6)))})})}),
                   Coll(210, {Opt(174, 6999)})}),
        Coll(198, {})},
       bodyWith({kNoFinishing, kPunch0, "@PJL COMMENT OID_ATT_FIRSTLAST_PAGE_IMAGED FALSE;\r",
                 "@PJL COMMENT OID_ATT_FIRSTLAST_PAGE_MEDIA_TYPE \"LightCardStock\";\r",
                 "@PJL COMMENT OID_ATT_FIRSTLAST_PAGE_MEDIA_COLOR \"Clear\";\r",
                 "@PJL COMMENT OID_ATT_FIRSTLAST_PAGE_MEDIA_SIZE \"210 297\";\r"}),
       {kEnd}},
      {"back cover only, job's media type, named colour",
       "GN03",
       {Str(1015, u"Doc"), Coll(477, {Coll(210, {Opt(175, 6814)})}),
        Coll(198, {Opt(186, 5951), Coll(210, {Opt(174, 6753)}),
                   Coll(477, {Coll(210, {Coll(164, {AttributeBytes(172, AttributeBytesDimensionValue(
                                                                         Dimension(1480, 6))),
                                                    AttributeBytes(173, AttributeBytesDimensionValue(
                                                                         Dimension(2100, 6)))})})})})},
       bodyWith({kNoFinishing, kPunch0, "@PJL COMMENT OID_ATT_LAST_PAGE_IMAGED TRUE;\r",
                 "@PJL COMMENT OID_ATT_LAST_PAGE_MEDIA_TYPE \"CardStock\";\r",
                 "@PJL COMMENT OID_ATT_LAST_PAGE_MEDIA_COLOR \"Yellow\";\r",
                 "@PJL COMMENT OID_ATT_LAST_PAGE_MEDIA_SIZE \"148 210\";\r"}),
       {kEnd}},
      {"front cover with an unknown media type, back cover dropped by the booklet switch",
       "GN03",
       {Str(1015, u"Doc"), Bool(216, true), Coll(197, {Coll(477, {Coll(210, {Opt(175, 6999)})})}), Coll(198, {})},
       {},
       {kEnd}},
      {"anti-wrinkle on KP15",
       "KP15",
       {Str(1015, u"Doc"), Opt(815, 9803)},
       {kBegin, kOwner, kName, kPortrait, kNoFinishing, kPunch0},
       {"@PJL COMMENT OID_ATT_ANTI_WRINKLE OID_VAL_ANTI_WRINKLE_ON;", kEnd}},
      {"anti-wrinkle off", "KP15", {Str(1015, u"Doc"), Opt(815, 9802)},
       {kBegin, kOwner, kName, kPortrait, kNoFinishing, kPunch0},
       {"@PJL COMMENT OID_ATT_ANTI_WRINKLE OID_VAL_ANTI_WRINKLE_OFF;", kEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.model, 0x80, c.settings, c.fields);
    // None of the settings in the table may change the job start, so this line is the same for
    // each case.
    EXPECT_EQ(At(1), (Lines{"\x1b%-12345X@PJL JOB"}));
    // The case without a body is too specific for a full listing and gets its own check further
    // down.
    if (!c.body.empty()) {
      EXPECT_EQ(At(2), c.body);
    }
    EXPECT_EQ(HeaderEnd(), c.end);
    // The case is recognised by the beginning of its description. Rewording that text in the table
    // would switch this check off without a failure.
    if (std::string(c.what).rfind("front cover with an unknown", 0) == 0) {
      const Lines body = At(2);
      // Media type 6999 has no name of its own and falls back to System-Default. The prefix is
      // FIRST and not FIRSTLAST, which also shows that switch 216 removed the back cover.
      EXPECT_NE(std::find(body.begin(), body.end(), "@PJL COMMENT OID_ATT_FIRST_PAGE_MEDIA_TYPE \"System-Default\";\r"),
                body.end());
    }
    TearDown();
    SetUp();
  }
}

// Cover lines: none when the workflow module writes the cover itself; the cover's colour
// becomes the job's.
TEST_F(HeaderTest, CoverLinesModuleColourAndSize) {
  // The cover is not imaged and has a colour but no size or media type, so the runs below can show
  // where the missing values come from.
  const std::vector<AttributeBytes> front = {Str(1015, u"Doc"), Coll(197, {Opt(186, 5950), Coll(210, {Opt(174, 6753)})})};
  Run("GN28", 0x80, front);
  // Looks at the complete body, since no front cover line of any kind may remain on this model.
  for (const std::string& line : At(2)) EXPECT_EQ(line.find("OID_ATT_FIRST_PAGE"), std::string::npos) << line;
  TearDown();
  SetUp();
  Run("GN03", 0x80, front);
  // The colour was set only inside the cover's own collection, so finding it here shows that it
  // was passed on to the job.
  EXPECT_EQ(mediaColour_, 6753);
  TearDown();
  SetUp();
  // A cover without its own size takes the job's paper width and length.
  PublicFields paper;
  // Paper size 9 is A4 in the Windows device mode. Width and length are in tenths of a millimetre,
  // so 2100 and 2970 must come out as "210 297".
  paper.paperSize = 9;
  paper.paperWidth = 2100;
  paper.paperLength = 2970;
  Run("GN03", 0x80, front, paper);
  const Lines body = At(2);
  EXPECT_NE(std::find(body.begin(), body.end(), "@PJL COMMENT OID_ATT_FIRST_PAGE_MEDIA_SIZE \"210 297\";\r"),
            body.end())
      << ::testing::PrintToString(body);
}

// A delayed job's time, moved into the next day and written in local time.
TEST_F(HeaderTest, PrintAfterDateLine) {
  // The test starts from the current environment and replaces just the clock and the time zone,
  // leaving the other entries as they were.
  winstub::Environment env = winstub::CurrentEnvironment();
  // The clock stands at noon on 10 May 2026. The job's time, 18:30:15 on the same day, is still
  // ahead of it, so the date does not move. With the real clock the result would depend on the day
  // of the run.
  env.now = [] { return std::chrono::sys_days{std::chrono::year{2026} / 5 / 10} + std::chrono::hours{12}; };
  // With an offset of zero, local time equals UTC and the digits appear in the line unchanged.
  env.utcOffsetMinutes = 0;
  winstub::SetEnvironment(env);
  Run("GN03", 0x80, {Str(1015, u"Doc"), Opt(36, 7893),
                     AttributeBytes(827, AttributeBytesDateTimeValue(UtcTime(2026, 5, 10, 18, 30, 15)))});
  const Lines end = HeaderEnd();
  EXPECT_NE(std::find(end.begin(), end.end(), "@PJL COMMENT OID_ATT_JOB_PRINT_AFTER \"20260510183015\";"), end.end())
      << ::testing::PrintToString(end);
  // The replaced environment does not belong to the fixture, so it is put back here to keep the
  // fixed clock out of later tests.
  winstub::ResetEnvironment();
}

// The trailer's tray-mapping block is not wrapped in a job of its own: it sits between
// the driver's comments and the PDL switch.
TEST_F(HeaderTest, TrailerTrayBlockIsUnwrapped) {
  // The block is framed by the same line of 64 dashes at its top and bottom.
  const std::string rule = "@PJL COMMENT " + std::string(64, '-');
  for (const auto& [model, kind] : {std::pair<const char*, uint64_t>{"GN03", 0x80}, {"KP26", 0x40}}) {
    SCOPED_TRACE(model);
    // The mapping comes from the services object and not from the job settings, so it is filled in
    // by the hook.
    Run(model, kind, {Str(1015, u"Doc")}, {}, [&] {
      services_.hasMappings = true;
      services_.mappingName = u"Floor set";
      // The braces set the other fields to zero, so each record carries nothing but its bin number
      // and the expected line shows just that number.
      InputBinRecord a{}, b{};
      a.binId = 260;
      b.binId = 15;
      services_.mappings = {a, b};
    });
    const Lines end = At(3);
    // The last driver comment marks where the tray block has to begin. Searching for it avoids
    // counting the driver lines in front of it.
    const auto first = std::find(end.begin(), end.end(), "@PJL COMMENT DataType: EMF");
    ASSERT_NE(first, end.end()) << ::testing::PrintToString(end);
    // Takes everything after that comment up to the end. An extra job start or job end around the
    // block would therefore make the comparison fail.
    const Lines block(first + 1, end.end());
    Lines expected = {rule, "@PJL COMMENT Tray Mapping Driver Emulation: Floor set", "@PJL COMMENT Bin (260)",
                      "@PJL COMMENT Bin (15)", rule};
    if (kind == 0x80) {
      expected.push_back("@PJL ENTER LANGUAGE=PCL");
    } else {
      // The PCL XL switch needs the additional bits-per-pixel line, just as in a trailer without a
      // tray block.
      expected.insert(expected.end(), {"@PJL SET BITSPERPIXEL=1", "@PJL ENTER LANGUAGE=PCLXL"});
    }
    EXPECT_EQ(block, expected);
    TearDown();
    SetUp();
  }
}

// Family 8434 adds the owner's domain; page 1 records the orientation.
TEST_F(HeaderTest, DomainLineAndFirstPageOrientation) {
  PublicFields landscape;
  landscape.orientation = DMORIENT_LANDSCAPE;
  Run("GN09", 0x40, {Str(1015, u"Doc")}, landscape, [&] {
    // The quote and the line feed in the domain must both be dropped, leaving CORP, so that the
    // value cannot close its quotes or start another line.
    pdev_->SetItemString(PdevItemId::OwnerDomain, u"CORP\"\n");
    // The orientation is recorded while page 1 is handled, so the counter must be set before the
    // header is built.
    pdev_->SetPageCounter(1);
  });
  const Lines body = At(2);
  // Guards the index below. The domain line is expected directly after the block start and the
  // owner.
  ASSERT_GE(body.size(), 4u);
  EXPECT_EQ(body[2], "@PJL COMMENT OID_ATT_JOB_OWNER_DOMAIN \"CORP\"");
  LONG orientation = 0;
  EXPECT_TRUE(pdev_->GetItemLong(PdevItemId::FirstPageOrientation, &orientation));
  // Landscape in the public device mode is stored in the job as option code 5011.
  EXPECT_EQ(orientation, 5011);
  ExpectRules(2);
}

// Product KP14 makes up a 4-digit passcode from the system's random source for a secure
// job with feature 943 on, and only when the job had a passcode.
TEST_F(HeaderTest, RandomPasscodeOfKP14) {
  winstub::Environment env = winstub::CurrentEnvironment();
  // The value is 49711. Taken modulo 9000 it leaves 4711, and adding 1000 gives 5711, the passcode
  // expected below. The multiple of 9000 shows that larger random numbers are reduced to the
  // range.
  env.random = [] { return 9000u * 5u + 4711u; };  // -> 1000 + 4711
  winstub::SetEnvironment(env);
  // The user's passcode 99999 must not appear in the output; its presence is what allows a random
  // one to be made.
  Run("KP14", 0x80, {Str(1015, u"Doc"), Str(960, u"99999"), Opt(943, 10221)});
  EXPECT_EQ(HeaderEnd(), (Lines{kSecure, "@PJL COMMENT OID_ATT_JOB_PASSWORD \"" + Scrambled(u"5711") + "\";", kEnd}));
  TearDown();
  SetUp();
  // This job is marked as secure by its type but has no passcode. No random one is made up, and
  // the header has neither the job type line nor a password line.
  Run("KP14", 0x80, {Str(1015, u"Doc"), Opt(36, 7891), Opt(943, 10221)});
  EXPECT_EQ(HeaderEnd(), Lines{kEnd});
  // A random source that fails: the job stays secure, with an empty passcode rather than a
  // fixed one.
  TearDown();
  SetUp();
  // The exception must be handled inside the header code: the run has to finish and still write
  // its lines.
  env.random = []() -> uint32_t { throw std::runtime_error("no entropy"); };
  winstub::SetEnvironment(env);
  Run("KP14", 0x80, {Str(1015, u"Doc"), Str(960, u"99999"), Opt(943, 10221)});
  EXPECT_EQ(HeaderEnd(), (Lines{kSecure, "@PJL COMMENT OID_ATT_JOB_PASSWORD \"\";", kEnd}));
  winstub::ResetEnvironment();
  // This runs after the reset and so draws from the normal random source. The range from 1000 to
  // 9999 guarantees four digits without a leading zero, and stoi would throw on an empty passcode.
  for (int i = 0; i < 200; ++i) {
    const int n = std::stoi(VPCLInsertionCode::MakeRandomJobPasscode().GetAsMultiByte());
    EXPECT_GE(n, 1000);
    EXPECT_LE(n, 9999);
  }
}

// Accounting lines by mode and account type, from the printer's device settings.
TEST_F(HeaderTest, AccountingByMode) {
  // The mode decides whether and in which form accounting is written. The type chooses the kind of
  // account in mode 7621.
  struct Case {
    const char* model;
    int32_t mode, type;
    Lines lines;
  };
  const std::string user = "@PJL COMMENT OID_ATT_ACCOUNTING_INFORMATION_AVP \"VLT_USERID,u1\";\r";
  // On GN03, mode 7622 writes the user and an account id. Mode 7621 writes the user and then a
  // general account for type 7681, a group account for 7682, or nothing more for 7680. Mode 7620
  // writes no line even with a type set. The listed KP models join user and account into one line
  // in mode 7622, while KP07 in mode 7621 returns to separate pairs.
  const std::vector<Case> cases = {
      {"GN03", 7622, 5001, {user, "@PJL COMMENT OID_ATT_ACCOUNTING_INFORMATION_AVP \"VLT_ACCTID,a1\";\r"}},
      {"GN03", 7621, 7681, {user, "@PJL COMMENT OID_ATT_ACCOUNTING_INFORMATION_AVP \"VLT_GENERALACCT,a1\";\r"}},
      {"GN03", 7621, 7682, {user, "@PJL COMMENT OID_ATT_ACCOUNTING_INFORMATION_AVP \"VLT_GROUPACCT,a1\";\r"}},
      {"GN03", 7621, 7680, {user}},
      {"GN03", 7620, 7681, {}},
      {"KP07", 7622, 5001, {"@PJL COMMENT OID_ATT_ACCOUNTING_INFORMATION \"u1|042a1\";\r"}},
      {"KP25", 7622, 5001, {"@PJL COMMENT OID_ATT_ACCOUNTING_INFORMATION \"u1|042a1\";\r"}},
      {"KP10", 7622, 5001, {"@PJL COMMENT OID_ATT_ACCOUNTING_INFORMATION \"u1|042a1\";\r"}},
      {"KP11", 7622, 5001, {"@PJL COMMENT OID_ATT_ACCOUNTING_INFORMATION \"u1|042a1\";\r"}},
      {"KP08", 7622, 5001, {"@PJL COMMENT OID_ATT_ACCOUNTING_INFORMATION \"u1|042a1\";\r"}},
      {"KP07", 7621, 7681, {user, "@PJL COMMENT OID_ATT_ACCOUNTING_INFORMATION_AVP \"VLT_GENERALACCT,a1\";\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.mode << " " << c.type);
    Run(c.model, 0x80, {Str(1015, u"Doc")}, {}, [&] {
      // These values are stored for the printer and not in the job. The user is given as u"1 and
      // must come out as u1, without the quote.
      StoreDevice({Coll(926, {Opt(239, c.mode)}), Opt(240, 7640), Str(244, u"u\"1"), Str(245, u"a1"),
                   Opt(246, c.type)});
    });
    Lines expected = c.lines;
    // Accounting lines belong inside the comment block, so the block end must follow them. It is
    // also the one line left when accounting is off.
    expected.push_back(kEnd);
    EXPECT_EQ(HeaderEnd(), expected);
    TearDown();
    SetUp();
  }
}

// The partner-API header: built-in lines on KP26, the product's own commands on GN16.
TEST_F(HeaderTest, PartnerApiHeader) {
  // As in the comment block test, an empty body skips the usual comparison. Here it marks the
  // single case that has its own full listing in the loop.
  struct Case {
    const char* what;
    const char* model;
    std::vector<AttributeBytes> settings;
    Lines body, end;
    PublicFields fields = {};
  };
  // The user name appears twice, as a comment and as a setting. The space after the equals sign is
  // part of the expected text.
  const Lines head = {kBegin, "@PJL COMMENT USERNAME= \"owner\"", "@PJL SET USERNAME= \"owner\"",
                      "@PJL COMMENT DOCNAME= \"Doc\""};
  // Stored jobs pass false for jobName, because their name is written at the header's end, and
  // only if the stored job has one.
  const auto body = [&](Lines tail, bool jobName = true) {
    Lines l = head;
    if (jobName) l.push_back("@PJL SET JOBNAME= \"Doc\"");
    l.insert(l.end(), tail.begin(), tail.end());
    return l;
  };
  PublicFields three;
  three.copies = 3;
  // Starts from the three copies above and turns collation off, so the two cases differ in nothing
  // else.
  PublicFields threeUncollated = three;
  threeUncollated.collate = DMCOLLATE_FALSE;
  PublicFields duplex;
  duplex.duplex = DMDUP_VERTICAL;
  // Copies show the difference between the models. On KP26 three copies give QTY=3, and a proof
  // job repeats the number after its hold line. On GN16 three uncollated copies give COPIES=3 with
  // QTY=1. The hold key differs as well: KP26 writes it scrambled, while GN16 writes it plain with
  // the quote removed, so 12"34 becomes 1234.
  const std::vector<Case> cases = {
      {"secure, built-in: scrambled hold key",
       "KP26",
       {Str(1015, u"Doc"), Str(960, u"1234")},
       body({"@PJL SET QTY=1"}),
       {"@PJL COMMENT PRIVATE PRINT", "@PJL SET HOLD=ON", "@PJL SET HOLDTYPE=PRIVATE",
        "@PJL SET HOLDKEY= \"" + Scrambled(u"1234") + "\"", kEnd}},
      {"secure, product's command: plain hold key",
       "GN16",
       {Str(1015, u"Doc"), Str(960, u"12\"34")},
       body({"@PJL SET QTY=1"}),
       {"@PJL COMMENT GN16 SECURE PRINT", "@PJL SET HOLD=ON", "@PJL SET HOLDTYPE=PRIVATE",
        "@PJL SET HOLDKEY= \"1234\"", kEnd}},
      {"secure without passcode: no hold lines", "KP26", {Str(1015, u"Doc"), Opt(36, 7891)}, body({"@PJL SET QTY=1"}),
       {kEnd}},
      {"normal job, economy, enhancement, resolution, banner; no resolution on KP26",
       "KP26",
       {Str(1015, u"Doc"), Opt(36, 7890), Opt(150, 7061), Opt(52, 5470), Opt(8, 5026), Opt(706, 9587),
        Int(152, 2)},
       {},
       {"@PJL COMMENT NORMAL PRINT", "@PJL SET HOLD=OFF", kEnd},
       three},
      {"resolution elsewhere, uncollated copies",
       "GN16",
       {Str(1015, u"Doc"), Opt(150, 7060), Opt(52, 5471), Opt(8, 5023), Opt(706, 9585)},
       body({"@PJL SET ECONOMODE=ON", "@PJL SET COPIES=3", "@PJL SET RET = NORMAL", "@PJL SET RESOLUTION = 600",
             "@PJL SET BANNERSHEET = OFF", "@PJL SET QTY=1", "@PJL SET COLLATE=ON"}),
       {kEnd},
       threeUncollated},
      {"proof, built-in",
       "KP26",
       {Str(1015, u"Doc"), Opt(36, 7899)},
       body({"@PJL SET QTY=3"}),
       {"@PJL COMMENT PROOF PRINT", "@PJL SET HOLD=PROOF", "@PJL SET QTY= 3", kEnd},
       three},
      {"proof, product's command", "GN16", {Str(1015, u"Doc"), Opt(36, 7899)}, body({"@PJL SET QTY=1"}),
       {"@PJL COMMENT GN16 PROOF PRINT", "@PJL SET HOLD=PROOF", kEnd}},
      {"stored private job without passcode: empty hold key",
       "KP26",
       {Str(1015, u"Doc"), Opt(36, 7900), Coll(202, {Opt(63, 5532), Coll(203, {Coll(1, {Opt(635, 8786)})})})},
       body({"@PJL SET QTY=1"}, false),
       {"@PJL SET HOLD=STORE", "@PJL SET USERBOXID=1", "@PJL SET PRINTMODE=PRINT", "@PJL SET HOLDTYPE=PRIVATE",
        "@PJL SET HOLDKEY= \"\"", kEnd}},
      {"stored public job with a name",
       "KP26",
       {Str(1015, u"Doc"), Opt(36, 7900), Coll(202, {Coll(203, {Coll(1, {Str(65, u"Kept")})})})},
       body({"@PJL SET QTY=1"}, false),
       {"@PJL SET HOLD=STORE", "@PJL SET USERBOXID=1", "@PJL SET PRINTMODE=NONE", "@PJL SET HOLDTYPE=PUBLIC",
        "@PJL SET JOBNAME=\"Kept\"", kEnd}},
      {"duplex, product's command", "GN16", {Str(1015, u"Doc"), Opt(46, 5421)},
       body({"@PJL SET QTY=1", "@PJL SET DUPLEX=ON", "@PJL SET BINDING=LONGEDGE"}), {kEnd}, duplex},
  };
  // A selected separator page leaves the banner line out.
  Run("GN16", 0x40, {Str(1015, u"Doc"), Opt(706, 9587)}, {},
      [&] { Printer(admin_).SetPrinterDataString(u"SeparatorFile", u"sep.sep"); });
  // The banner option is on in this job, so the missing line can only be due to the separator file
  // stored for the printer.
  for (const std::string& line : At(2)) EXPECT_EQ(line.find("BANNERSHEET"), std::string::npos) << line;
  TearDown();
  SetUp();
  // The counter-check: the same job without a separator file must have the banner line. Without
  // it, the loop above would also pass if the line were never written.
  Run("GN16", 0x40, {Str(1015, u"Doc"), Opt(706, 9587)});
  const Lines banner = At(2);
  EXPECT_NE(std::find(banner.begin(), banner.end(), "@PJL SET BANNERSHEET = ON"), banner.end());
  TearDown();
  SetUp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.model, 0x40, c.settings, c.fields);
    EXPECT_EQ(At(1), (Lines{"\x1b%-12345X@PJL JOB"}));
    if (!c.body.empty()) {
      EXPECT_EQ(At(2), c.body);
    }
    EXPECT_EQ(HeaderEnd(), c.end);
    // This is the normal job. Its density line comes before the block start, so the body helper,
    // which begins with the block start, cannot describe it.
    if (c.body.empty()) {
      // Density setting 2 appears as DENSITY=2, and quality 7061 turns economy mode off. The
      // resolution from setting 8 must not appear on this model.
      EXPECT_EQ(At(2), (Lines{"@PJL SET DENSITY=2", kBegin, "@PJL COMMENT USERNAME= \"owner\"",
                              "@PJL SET USERNAME= \"owner\"", "@PJL COMMENT DOCNAME= \"Doc\"",
                              "@PJL SET JOBNAME= \"Doc\"", "@PJL SET ECONOMODE = OFF", "@PJL SET QTY=3",
                              "@PJL SET RET = ENHANCE", "@PJL SET BANNERSHEET = ON"}));
    }
    const Lines trailer = At(3);
    // These jobs run with kind 0x40, so the switch to PCL XL must be the last line before the page
    // data.
    EXPECT_EQ(trailer.back(), "@PJL ENTER LANGUAGE=PCLXL");
    EXPECT_EQ(At(19), (Lines{"\x1b%-12345X@PJL EOJ", "\x1b%-12345X"}));
    TearDown();
    SetUp();
  }
}

// A value holding '"', a line feed and "@PJL" stays inside its one line in every header:
// the decoded header has no PJL command but the header's own, and the value one line.
TEST_F(HeaderTest, OutsideTextStaysInsideItsLine) {
  // Once the quotes, the carriage return and the line feeds are taken out, the value reads A@PJL
  // SET COPIES=99B. The A and B at its ends make it possible to tell whether it stayed in one
  // piece.
  const char16_t* hostile = u"A\"\n@PJL SET COPIES=99\r\n\"B";
  // The models are chosen so that the different kinds of header are covered, each of which writes
  // the names through its own lines.
  for (const char* model : {"GN01", "GN03", "GN09", "KP26"}) {
    SCOPED_TRACE(model);
    // The same text is used as document name, stored job name and storage location, and through
    // the hook also as accounting user and account.
    Run(model, 0x80,
        {Str(1015, hostile), Opt(36, 7900),
         Coll(202, {Coll(203, {Coll(1, {Str(65, hostile),
                                        AttributeBytes(66, AttributeBytesNewIdValue(11001, hostile))})})})},
        {}, [&] {
          StoreDevice({Coll(926, {Opt(239, 7622)}), Opt(240, 7640), Str(244, hostile), Str(245, hostile)});
        });
    std::string header;
    // Joins the raw bytes in the order in which the printer receives the points. Keeping to id 0
    // leaves out the other insertions that may share a point with the header.
    for (LONG point : {1, 2, 3, 19})
      for (const Record& r : records_)
        if (r.point == point && r.id == 0) header += r.bytes;
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(header);
    EXPECT_TRUE(decoded.ok()) << decoded.Dump();
    // If a line feed got through, the rest of the value would be decoded as a command of its own
    // and be found here.
    EXPECT_TRUE(decoded.FindPjl("SET", "COPIES").empty()) << decoded.Dump();
    for (const tamrix_test::StreamItem& item : decoded.items) {
      // Loose text would mean that part of a value had escaped from its PJL line without forming a
      // valid command.
      EXPECT_NE(item.kind, tamrix_test::ItemKind::Text) << item.text;
      if (item.kind == tamrix_test::ItemKind::Pjl && item.text.find("A@PJL") != std::string::npos) {
        // A line that contains the start of the value must contain all of it, so a value split in
        // the middle is noticed as well.
        EXPECT_NE(item.text.find("A@PJL SET COPIES=99B"), std::string::npos) << item.text;
      }
    }
    // Confirms that the value was written at all. Without this, a header that dropped the text
    // would pass the checks above.
    EXPECT_NE(header.find("A@PJL SET COPIES=99B"), std::string::npos);
    TearDown();
    SetUp();
  }
}

}  // namespace
