// The job-attribute header of family 8433 and its L dialect: a builder over a catalogue
// printer with a settings fixture in, the ordered records (id, bytes, point, rule) out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/passcodescramblers.h"
#include "complugins/tamrix/insertion/insertion_fixture.h"
#include "complugins/tamrix/insertion/writer_fixture.h"
#include "support/streamdecoder.h"
#include "v2util/dataencrypter.h"
#include "v2util/devicesettings.h"
#include "v2util/utctime.h"
#include "win/environment.h"

namespace {

using insertion_test::BuildFixture;
using insertion_test::PublicFields;
using writer_test::Record;

// A builder whose job context the test sets; the settings come from the fixture's job.
class HeaderBuilder : public VPCLInsertionCode {
 public:
  using VPCLInsertionCode::VPCLInsertionCode;
  // Writes the inherited job members directly, so a header can be built without running whatever
  // else would fill them. The builder keeps these as raw pointers and owns none of them, so the
  // fixture's objects must outlive it. devobj is dereferenced here for its printer handle, so it
  // must already be prepared.
  void Attach(PDEVOBJ devobj, VOemPdevPcl* pdev, VDevmode* reader, MsFeatureManager* manager, PdlInsertionList* list,
              ApplicationFeatureServices* services, bool pcl5) {
    devobj_ = devobj;
    printer_ = devobj->hPrinter;
    pdev_ = pdev;
    reader_ = reader;
    featureManager_ = manager;
    list_ = list;
    services_ = services;
    pcl5_ = pcl5;
  }
  // Gives a test write access to an inherited member by name. Callers dereference the result at
  // once, so the name has to be one of the strings compared here; another one yields null.
  int32_t* Field(const std::string& name) {
    if (name == "jobType") return &jobType_;
    if (name == "source") return &paperSource_;
    if (name == "mediaColour") return &mediaColour_;
    if (name == "media") return &mediaType_;
    if (name == "colourMode") return &colourMode_;
    if (name == "screen") return &screen_;
    if (name == "colour") return &colour_;
    return nullptr;
  }
  void SetProduct(const CXString& id) { productId_ = id; }
  void SetNames(const CXString& user, const CXString& computer) {
    userName_ = user;
    computerName_ = computer;
  }
  void SetColourDevice(bool colour) { colourDevice_ = colour; }
};

// Settings builders.
AttributeBytes Opt(DWORD f, DWORD v) { return AttributeBytes(f, AttributeBytesOptionValue(v)); }
AttributeBytes Str(DWORD f, const CXString& s) { return AttributeBytes(f, AttributeBytesStringValue(s)); }
AttributeBytes Int(DWORD f, LONG v) { return AttributeBytes(f, AttributeBytesIntegerValue(v)); }
AttributeBytes Bool(DWORD f, bool v) { return AttributeBytes(f, AttributeBytesBooleanValue(v)); }
// The 6 is the unit passed with the number, and the number counts tenths of a millimetre: A3
// paper, 297 by 420 mm, is written as 2970 and 4200 further down.
AttributeBytes Dim(DWORD f, int tenthsMm) {
  return AttributeBytes(f, AttributeBytesDimensionValue(Dimension(tenthsMm, 6)));
}
// Adds the entries one after the other, each under the field id it already carries. Coll wraps the
// same list as a value, which is how the nested settings in the tests are built from the inside
// out.
AttributeBytesIndexedList List(const std::vector<AttributeBytes>& entries) {
  AttributeBytesIndexedList list;
  for (const AttributeBytes& e : entries) list.SetAttributeBytes(e);
  return list;
}
AttributeBytes Coll(DWORD f, const std::vector<AttributeBytes>& entries) {
  return AttributeBytes(f, AttributeBytesCollectionValue(List(entries)));
}
// A collection whose elements are option values (finishing list, job offset).
AttributeBytes Values(DWORD f, const std::vector<DWORD>& values) {
  // Gives the values running keys from 1, because a plain option list has no field ids of its own.
  // {6254, 6295} becomes key 1 = 6254 and key 2 = 6295, so the order of the caller survives; the
  // staple cases depend on it, since the two orders of that pair give different lines.
  std::vector<AttributeBytes> entries;
  DWORD key = 1;
  for (DWORD v : values) entries.push_back(Opt(key++, v));
  return Coll(f, entries);
}

// A("FOLD=OFF") gives @PJL SET JOBATTR="@FOLD=OFF" with its line end. As the newline is included,
// several results can be joined with + to describe one record that holds several lines.
std::string A(const std::string& kv) { return "@PJL SET JOBATTR=\"@" + kv + "\"\n"; }
// The universal exit sequence that brings a printer back to PJL. The percent sign is no hex digit,
// so it ends the \x1b escape and the string starts with a single ESC byte.
const std::string kUel = "\x1b%-12345X";

// The context a case sets (5001: leave the builder's default).
struct Context {
  // Run copies these numbers into the builder as they stand, 5001 included. With the defaults,
  // source 7165 gives TRCH=ON and media 6800 gives the NORMAL media lines, which is the baseline
  // the cases vary.
  int32_t jobType = 7890, source = 7165, mediaColour = 5001, media = 6800, colourMode = 5001, screen = 5001;
  int32_t colour = 5971;
  // Kept apart from the printer model given to Run. A case that passes only the model "GN30" still
  // has the product id GN07, so a line that then changes comes from the model and not from this
  // id.
  const char16_t* product = u"GN07";
  bool colourDevice = false;
};

// Builds one header at a time on a stubbed machine. Start prepares printer, settings and builder;
// Run also applies a Context, inserts the header and returns the records. Tests that must change
// something between preparing and inserting call Start themselves. Tests that loop over cases call
// TearDown and SetUp by hand to get a fresh fixture for the next case.
class JobAttributeHeaderTest : public BuildFixture {
 protected:
  void SetUp() override {
    BuildFixture::SetUp();
    // Read after the base SetUp, so it holds whatever that left in place. The stub environment is
    // shared outside this object, so TearDown has to put this copy back or later tests would see
    // the fixed clock and address.
    saved_ = winstub::CurrentEnvironment();
    winstub::Environment env = saved_;
    // This address becomes HOAD=I0A000001 in the expected lines: each part turns into two hex
    // digits, 10 to 0A, 0 to 00, 0 to 00 and 1 to 01.
    env.hostIPv4 = "10.0.0.1";
    // Stops the clock at 480005 hours after the epoch, which is 05:00 on day 20000. The
    // print-after time depends on the current time, so a running clock would make its expected
    // text change.
    env.now = [] { return std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000 + 5)); };
    winstub::SetEnvironment(env);
  }
  void TearDown() override {
    // The builder goes first because it holds raw pointers to the fixture's device, settings
    // reader and insertion list, which the base TearDown may release. The steps then undo SetUp in
    // reverse order.
    builder_.reset();
    winstub::SetEnvironment(saved_);
    BuildFixture::TearDown();
  }
  void SetHostAddress(const std::string& address) {
    winstub::Environment env = winstub::CurrentEnvironment();
    env.hostIPv4 = address;
    winstub::SetEnvironment(env);
  }

  // A builder over `model` printed through PCL 5 (pdl 1) or PCL XL (pdl 2) with the job
  // `settings`, the device settings `device_` and the document name "Report".
  HeaderBuilder& Start(const std::string& model, int32_t pdl, const std::vector<AttributeBytes>& settings,
                       const PublicFields& fields = {}) {
    // Only pdl 1 selects 0x80 and, further down, the PCL 5 flag of the builder; another number is
    // treated as PCL XL. Prepare has to come before the rest, since the steps below use the
    // objects it sets up.
    Prepare(model, pdl == 1 ? 0x80 : 0x40, List(settings), fields);
    // Skipped while device_ is empty, so a test that says nothing about device settings stores
    // none. A test that needs them fills device_ before calling Start or Run.
    if (!device_.IsEmpty()) DeviceSettingsManager::StoreDeviceSettings(admin_, device_);
    // The source of "Report" in the ACNA, JOBNAME and DNAME lines. A test can replace it after
    // Start, as long as it does so before the header is inserted.
    pdev_->SetItemString(PdevItemId::DocumentName, u"Report");
    builder_ = std::make_unique<HeaderBuilder>(module_.get());
    builder_->Attach(&devobj_, pdev_.get(), reader_.get(), manager_.get(), &list_, &services_, pdl == 1);
    // Takes the first four characters as the product id, so "KP20-mono" runs as product KP20 on a
    // different printer model. Run replaces this id with the one from its Context.
    builder_->SetProduct(CXString(model.substr(0, 4).c_str()));
    builder_->SetNames(u"ann", u"desk7");
    return *builder_;
  }

  // Runs the header over `model` printed through PCL 5 (pdl 1) or PCL XL (pdl 2).
  std::vector<Record> Run(const std::vector<AttributeBytes>& settings, const Context& c = {}, int32_t pdl = 1,
                          const PublicFields& fields = {}, const std::string& model = "GN07") {
    // Start goes first because it creates the builder; the assignments after it then overwrite the
    // builder's own initial values with those of the Context.
    HeaderBuilder& builder = Start(model, pdl, settings, fields);
    *builder.Field("jobType") = c.jobType;
    *builder.Field("source") = c.source;
    *builder.Field("mediaColour") = c.mediaColour;
    *builder.Field("media") = c.media;
    *builder.Field("colourMode") = c.colourMode;
    *builder.Field("screen") = c.screen;
    *builder.Field("colour") = c.colour;
    // Overrides the id Start cut from the model name, so a case that needs model and product to
    // agree must set both.
    builder.SetProduct(c.product);
    builder.SetNames(u"ann", u"desk7");
    builder.SetColourDevice(c.colourDevice);
    // A failed insertion is reported here as a soft failure, and the records written so far are
    // still returned for the caller's own checks.
    EXPECT_TRUE(builder.InsertJobAttributeHeader(pdl));
    return writer_test::Records(list_);
  }
  // The texts of the records at `point`, in order.
  static std::vector<std::string> At(const std::vector<Record>& records, LONG point = 5002) {
    // Filters without reordering, so an index into the result is the position of a record among
    // those of the same point. For the family header, index 0 is the exit sequence and index 1 the
    // job-type block, if there is one.
    std::vector<std::string> out;
    for (const Record& r : records)
      if (r.point == point) out.push_back(r.bytes);
    return out;
  }
  // The entry that starts with `prefix` (empty when none).
  static std::string Entry(const std::vector<Record>& records, const std::string& prefix) {
    // rfind with position 0 can match only at the start, so this is a starts-with test and not a
    // search. The first match wins. Since absence gives an empty string, tests compare with "" to
    // show that a line was not written.
    for (const Record& r : records)
      if (r.bytes.rfind(prefix, 0) == 0) return r.bytes;
    return {};
  }
  // Compares whole records, not parts of them. A record made of the IEXT and TABS lines together
  // is not found by asking for the TABS line alone, so the expected text must hold every line of
  // the record.
  static bool Has(const std::vector<Record>& records, const std::string& text) {
    for (const Record& r : records)
      if (r.bytes == text) return true;
    return false;
  }

  winstub::Environment saved_;
  // Neither SetUp nor TearDown clears this, so it stays set when a test resets the fixture between
  // cases. A loop that varies it has to assign it anew for each case.
  AttributeBytesIndexedList device_;  // the printer's device settings for Start
  std::unique_ptr<HeaderBuilder> builder_;
};

// The trailer's point-5002 lines begin with the driver-name comment.
std::vector<std::string> BeforeTrailer(const std::vector<std::string>& lines) {
  // Cuts the list at the first driver-name comment, because the trailer carries driver and build
  // texts that tests check by prefix only. Without such a line the whole list comes back, so a
  // comparison with an exact list still sees what was written.
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    if (l.rfind("@PJL COMMENT DriverName:", 0) == 0) break;
    out.push_back(l);
  }
  return out;
}

// The reference case: no settings and the default Context. It pins the full sequence, so the later
// tests can look at a few neighbouring lines each.
TEST_F(JobAttributeHeaderTest, NormalPcl5JobHasEveryLineInOrder) {
  const auto records = Run({}, Context{});
  // Each string is one record. COPIES and QTY, or the five resolution lines, stand in one string
  // because they are inserted together; writing the same bytes as separate records would fail
  // here.
  const std::vector<std::string> expected = {
      kUel,
      "@PJL JOB MODE=PRINTER\n",
      A("TRCH=ON"),
      A("BANR=OFF"),
      "@PJL COMMENT VLTbegin\n",
      "@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_COLOUR \"Unspecified\";\n",
      "@PJL COMMENT VLTend\n",
      A("APSP=NORMAL"),
      A("MSIP=NORMAL"),
      "@PJL SET ECONOMODE=OFF\n",
      "@PJL SET FINISH=NONE\n",
      "@PJL SET STAPLE=NONE\n",
      "@PJL SET PUNCH=NONE\n",
      A("FOLD=OFF"),
      A("PODR=NORMAL"),
      "@PJL SET COPIES=1\n@PJL SET QTY=1\n",
      "@PJL SET JOBOFFSET=OFF\n",
      A("CNAM=desk7"),
      A("LUNA=ann"),
      A("ACNA=Report"),
      A("HOAD=I0A000001"),
      "@PJL SET SLIPSHEET=OFF\n",
      "@PJL SET IMAGEADAPT=ON\n@PJL SET RESOLUTION=600\n@PJL SET RET=ON\n" + A("DRDM=RASTER") +
          "@PJL SET BITSPERPIXEL=1\n",
      "@PJL COMMENT DNAME=Report\n"};
  EXPECT_EQ(BeforeTrailer(At(records)), expected);
  // The rule is 3 on each record of a PCL 5 job, trailer included; the PCL XL test expects 2 in
  // the same way.
  for (const Record& r : records) {
    EXPECT_EQ(r.id, 0);
    EXPECT_EQ(r.rule, 3);
  }
  // The trailer: comments, the language switch and the end of job at their points.
  const auto lines = At(records);
  // The trailer starts where the expected list ends, so this split relies on the comparison above
  // having matched.
  const auto trailer = std::vector<std::string>(lines.begin() + expected.size(), lines.end());
  // Three records are indexed below, so a shorter trailer stops the test here.
  ASSERT_GE(trailer.size(), 3u);
  EXPECT_EQ(trailer[0].rfind("@PJL COMMENT DriverName: ", 0), 0u);
  // The search begins with a newline, which shows that the language comment is a later line of the
  // same record as the driver name.
  EXPECT_NE(trailer[0].find("\n@PJL COMMENT DriverLanguage: PCL5\n"), std::string::npos);
  EXPECT_EQ(trailer[1].rfind("@PJL COMMENT DriverBuildVer: ", 0), 0u);
  EXPECT_NE(trailer[2].find("@PJL COMMENT DataType: "), std::string::npos);
  // The language switch has to be the last record at this point: after ENTER LANGUAGE the printer
  // hands the data to the PCL interpreter, and a PJL line behind it would no longer be read as
  // PJL.
  EXPECT_EQ(At(records, 3),
            (std::vector<std::string>{"@PJL COMMENT MTKVer: GN07 2.4.0\n", "@PJL ENTER LANGUAGE=PCL\n"}));
  EXPECT_EQ(At(records, 19), std::vector<std::string>{kUel + "@PJL EOJ\n"});
  // Every record is PJL the decoder reads as whole lines.
  for (const Record& r : records) {
    // The decoder is given a stream that opens with the exit sequence. Most records are lines from
    // the middle of the header, so the sequence is put in front unless the record brings its own.
    const auto decoded = tamrix_test::Decode(r.bytes.rfind(kUel, 0) == 0 ? r.bytes : kUel + r.bytes);
    EXPECT_TRUE(decoded.ok()) << decoded.Dump();
  }
}

// The same empty settings as the PCL 5 reference, so the differences come from the language and
// the grey colour mode: rule 2, the PCLXL switch, the 300 dpi row with 8 bits per pixel, and a
// screen record that the PCL 5 header lacks.
TEST_F(JobAttributeHeaderTest, PclXlJobTakesItsRuleLanguageAndScreens) {
  Context grey;
  grey.colourMode = 5971;
  const auto records = Run({}, grey, 2);
  for (const Record& r : records) EXPECT_EQ(r.rule, 2);
  EXPECT_TRUE(Has(records, "@PJL ENTER LANGUAGE=PCLXL\n"));
  EXPECT_TRUE(Has(records, "@PJL SET IMAGEADAPT=ON\n@PJL SET RESOLUTION=300\n@PJL SET RET=ON\n" +
                               A("DRDM=QCIFAST") + "@PJL SET BITSPERPIXEL=8\n"));
  // Grey scale (as on a mono device): the ordinary screens.
  EXPECT_TRUE(Has(records, "@PJL SET RENDERMODE=GRAYSCALE\n"));
  const auto lines = BeforeTrailer(At(records));
  ASSERT_GE(lines.size(), 2u);
  // DNAME is the last line before the trailer, so the screens stand second from the end. The three
  // screen lines share one record.
  EXPECT_EQ(lines[lines.size() - 2], A("TSCR=4") + A("GSCR=4") + A("ISCR=4"));
}

// Job-type block by job type, passcode and saved-job settings.
TEST_F(JobAttributeHeaderTest, JobTypeBlocks) {
  // The expected key is made with the same scrambling function and default keys as this object
  // holds. The test therefore shows that the passcode reaches the right line, not that the
  // scrambling itself is correct.
  const PasscodeScrambleKeys keys;
  const std::string key = ScramblePasscodeToBase64(u"1234", keys).GetAsMultiByte();
  const std::string mode = "@PJL JOB MODE=PRINTER\n";
  const std::string user = "@PJL SET USERNAME=\"ann\"\n";
  // A saved job sits three collections deep: 202, then 203, then entry 1 with its name (65) and
  // its box number (839). They come out as JOBNAME="Saved one" and BOXNUMBER=12, and the name
  // replaces the document name "Report".
  const auto saved = Coll(202, {Coll(203, {Coll(1, {Str(65, u"Saved one"), Int(839, 12)})})});
  // The block is the record right after the exit sequence, given as one string with all its lines.
  // For the types without a block, TRCH=ON moves up into that place, and the comparison below
  // relies on this.
  struct Case {
    int32_t jobType;
    std::vector<AttributeBytes> settings;
    std::string block;  // empty: no block
  } cases[] = {
      {7890, {}, mode},
      {7891, {Str(960, u"1234")},
       mode + "@PJL SET HOLD=STORE\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDENCRYPTKEY=\"" + key + "\"\n" + user +
           "@PJL SET JOBNAME=\"Report\"\n"},
      {7891, {}, mode + "@PJL SET HOLD=STORE\n" + user + "@PJL SET JOBNAME=\"Report\"\n"},
      // Too long to scramble: the job is still held, with an empty key.
      {7891, {Str(960, u"1234567890123456789012")},
       mode + "@PJL SET HOLD=STORE\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDENCRYPTKEY=\"\"\n" + user +
           "@PJL SET JOBNAME=\"Report\"\n"},
      {7899, {saved}, mode + "@PJL SET HOLD=PROOF\n" + user + "@PJL SET JOBNAME=\"Saved one\"\n"},
      {7894, {Str(960, u"1234")}, "@PJL JOB MODE=DIRECTFAX\n"},
      {7895, {saved, Str(960, u"1234")},
       mode + A("SPSE=OFF") + "@PJL SET JOBNAME=\"Saved one\"\n@PJL SET HOLD=BOXSTORE\n@PJL SET BOXNUMBER=12\n"},
      {7895, {saved, Str(960, u"1234"), Bool(38, true)},
       mode + A("SPSE=OFF") + "@PJL SET JOBNAME=\"Saved one\"\n@PJL SET HOLD=BOXSTORE\n@PJL SET BOXNUMBER=12\n" +
           "@PJL SET HOLDTYPE=PRIVATE\n@PJL SET BOXENCRYPTKEY=\"" + key + "\"\n"},
      {7893, {}, ""},  // checked below
      {7897, {}, ""},
      {7901, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobType);
    Context ctx;
    ctx.jobType = c.jobType;
    const auto lines = At(Run(c.settings, ctx));
    ASSERT_GE(lines.size(), 3u);
    // No print-after time is set in this case, so only the start of the block is compared, up to
    // the PRTM key. The time itself is checked in the next test.
    if (c.jobType == 7893) {
      EXPECT_EQ(lines[1].rfind(mode + "@PJL SET JOBNAME=\"Report\"\n@PJL SET JOBATTR=\"@PRTM=", 0), 0u) << lines[1];
      continue;
    }
    EXPECT_EQ(lines[1], c.block.empty() ? A("TRCH=ON") : c.block);
    // gtest runs SetUp and TearDown once per test, so the loop renews the fixture itself. The
    // order TearDown, SetUp leaves a live fixture at the end, which gtest's own TearDown then
    // closes.
    TearDown();
    SetUp();
  }
}

TEST_F(JobAttributeHeaderTest, PrintAfterIsLocalTimeWithinADay) {
  // Clock: day 20000 05:00 UTC; the setting asks for 03:30 of an earlier day, local time is UTC+60.
  winstub::Environment env = winstub::CurrentEnvironment();
  // The local time of the header comes from this offset: 03:30 UTC plus 60 minutes is the 04:30 in
  // the expected text.
  env.utcOffsetMinutes = 60;
  winstub::SetEnvironment(env);
  UtcTime when(2020, 1, 2, 3, 30);
  Context ctx;
  ctx.jobType = 7893;
  const auto lines = At(Run({AttributeBytes(827, AttributeBytesDateTimeValue(when))}, ctx));
  // Works on a copy and lets the same function as the driver's time class move the date. At 05:00
  // the 03:30 of the current day has passed, so the next one falls on the following day. Only the
  // date is computed here; hour and minute are fixed in the format text.
  UtcTime expected = when;
  expected.EnsureTimeIsWithinOneDayAfterCurrentTime();
  const std::tm local = expected.GetTimeInCurrentTimeZone();
  // struct tm counts years from 1900 and months from 0, hence the two additions below. With the
  // fixed clock the text is the same in each run.
  char text[64];
  std::snprintf(text, sizeof text, "PRTM=%04d:%02d:%02d:04:30", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  // Searched for and not compared as a whole, since the block also holds the job mode and job name
  // lines.
  EXPECT_NE(lines[1].find(A(text)), std::string::npos) << lines[1];
}

TEST_F(JobAttributeHeaderTest, BannerDataQualityAndTrayChoice) {
  EXPECT_TRUE(Has(Run({Opt(706, 9587), Opt(748, 9676)}), A("BANR=START")));
  EXPECT_TRUE(Has(Run({Opt(706, 9587), Opt(748, 9676)}), A("DDQM=HIGHQUALITY")));
  // The banner setting is the same 9587 that gives BANR=START for a normal job, but job type 7891
  // turns it into OFF.
  Context secure;
  secure.jobType = 7891;
  EXPECT_TRUE(Has(Run({Opt(706, 9587)}, secure), A("BANR=OFF")));
  Context bypass;
  // Source 7151 switches the tray choice off. The other three settings of this run are independent
  // of it and are checked together: 748 = 9675 for STANDARD, 150 = 7060 for the economy line and
  // 48 = 5441 for SEF.
  bypass.source = 7151;
  const auto records = Run({Opt(748, 9675), Opt(150, 7060), Opt(48, 5441)}, bypass);
  EXPECT_TRUE(Has(records, A("TRCH=OFF")));
  EXPECT_TRUE(Has(records, A("DDQM=STANDARD")));
  EXPECT_TRUE(Has(records, "@PJL SET ECONOMODE=ON\n"));
  EXPECT_TRUE(Has(records, "@PJL SET PAPERDIRECTION=SEF\n"));
}

// Entries 2 to 14 by source, job type, banner (706), paper direction (48) and separator.
TEST_F(JobAttributeHeaderTest, TrayBannerAndDirectionEntries) {
  // Lists both the lines that must appear and their opposites that must not, so a header that
  // wrote both values of a setting would fail.
  struct Case {
    const char* what;
    int32_t source, jobType;
    std::vector<AttributeBytes> settings;
    bool separator;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"source not set: tray choice on", 5001, 7890, {}, false, {A("TRCH=ON")}, {A("TRCH=OFF")}},
      {"a tray: tray choice off", 7153, 7890, {}, false, {A("TRCH=OFF")}, {A("TRCH=ON")}},
      {"proof job with the banner", 7165, 7899, {Opt(706, 9587)}, false, {A("BANR=START")}, {A("BANR=OFF")}},
      {"banner, separator page selected", 7165, 7890, {Opt(706, 9587)}, true, {A("BANR=OFF")}, {A("BANR=START")}},
      {"long edge first", 7165, 7890, {Opt(48, 5440)}, false, {"@PJL SET PAPERDIRECTION=LEF\n"},
       {"@PJL SET PAPERDIRECTION=SEF\n"}},
      {"short edge first", 7165, 7890, {Opt(48, 5441)}, false, {"@PJL SET PAPERDIRECTION=SEF\n"},
       {"@PJL SET PAPERDIRECTION=LEF\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Uses Start and not Run, because the separator file must be stored on the printer after it is
    // prepared and before the header reads it. Only job type and source are set; the other fields
    // keep the builder's initial values.
    HeaderBuilder& builder = Start("GN07", 1, c.settings);
    // The same banner setting gives BANR=START without this file and BANR=OFF with it.
    if (c.separator) Printer(admin_).SetPrinterDataString(u"SeparatorFile", u"sep.sep");
    *builder.Field("jobType") = c.jobType;
    *builder.Field("source") = c.source;
    builder.InsertJobAttributeHeader(1);
    const auto records = writer_test::Records(list_);
    for (const std::string& text : c.present) EXPECT_TRUE(Has(records, text)) << text;
    for (const std::string& text : c.absent) EXPECT_FALSE(Has(records, text)) << text;
    TearDown();
    SetUp();
  }
}

// The medium colour comment names the job's colour only for automatic tray selection.
TEST_F(JobAttributeHeaderTest, MediaColourComment) {
  // For sources 7151 and 7153 the name is "Unspecified" although the colour is 6751, the number
  // that gives "White" for 7165. With 7165 the colour decides: 6768 is still named "Custom5",
  // while 6769 has no name and gets no comment.
  struct Case {
    int32_t source, colour;
    const char* name;  // null: no comment
  } cases[] = {{7151, 6751, "Unspecified"}, {7153, 6751, "Unspecified"}, {7165, 6751, "White"},
               {7165, 6768, "Custom5"}, {7165, 6769, nullptr}};
  for (const Case& c : cases) {
    Context ctx;
    ctx.source = c.source;
    ctx.mediaColour = c.colour;
    const auto lines = At(Run({}, ctx));
    // The begin and end comments are written in each case. Looking at the line right behind the
    // begin mark therefore tells the two results apart: a colour comment, or the end mark itself
    // when there is no name.
    const auto begin = std::find(lines.begin(), lines.end(), "@PJL COMMENT VLTbegin\n");
    ASSERT_NE(begin, lines.end());
    const std::string next = *(begin + 1);
    const std::string expected = c.name ? "@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_COLOUR \"" + std::string(c.name) + "\";\n"
                                        : std::string("@PJL COMMENT VLTend\n");
    EXPECT_EQ(next, expected);
    TearDown();
    SetUp();
  }
}

// Media-type lines of both tray kinds, and the tab-stock lines of the effective medium.
TEST_F(JobAttributeHeaderTest, MediaTypeAndTabLines) {
  // APSP follows the job's medium. MSIP follows setting 859 when it is present and the job's
  // medium otherwise: 6814 with 859 = 6861 gives THICK and COATEDPAPER2REV. The tab lines need tab
  // stock in the tray the job really uses and a value in 936, where 0 gives TABS=OFF and 35 gives
  // TABS=35 with the IEXT line in the same record.
  struct Case {
    int32_t media, source;
    std::vector<AttributeBytes> settings;
    bool colourDevice;
    std::vector<std::string> lines;  // from the standard-tray line to the economy line
  } cases[] = {
      {6885, 7165, {}, false, {A("APSP=TABTHICK2"), A("MSIP=TABTHICK2")}},
      {6885, 7165, {Dim(936, 0)}, false, {A("APSP=TABTHICK2"), A("MSIP=TABTHICK2"), A("TABS=OFF")}},
      {6800, 7151, {Opt(859, 6885), Dim(936, 35), Coll(210, {Int(176, 3)})}, false,
       {A("APSP=NORMAL"), A("MSIP=TABTHICK2"), A("MODC=3"), A("IEXT=EXTEND") + A("TABS=35")}},
      // The bypass medium is tab stock, but the job takes another tray: no tab lines.
      {6800, 7153, {Opt(859, 6885), Dim(936, 35)}, false, {A("APSP=NORMAL"), A("MSIP=TABTHICK2")}},
      {6808, 7165, {}, true, {A("APSP=HIGHQUALITY"), A("MSIP=HIGHQUALITY")}},
      {6808, 7165, {}, false, {A("APSP=FINETHICK2"), A("MSIP=FINETHICK2")}},
      {6814, 7165, {Opt(859, 6861)}, false, {A("APSP=THICK"), A("MSIP=COATEDPAPER2REV")}},
      {5001, 7165, {Opt(859, 6802)}, false, {}},
      {6800, 7165, {Opt(714, 9611)}, false, {A("APSP=NORMAL"), A("MSIP=NORMAL"), A("SPSE=OFF")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media);
    Context ctx;
    ctx.media = c.media;
    ctx.source = c.source;
    ctx.colourDevice = c.colourDevice;
    const auto lines = At(Run(c.settings, ctx));
    // The media block has no marker of its own, so it is taken as what lies between the end of the
    // colour comment and the economy line. An unexpected extra line in that stretch fails the
    // comparison.
    const auto end = std::find(lines.begin(), lines.end(), "@PJL COMMENT VLTend\n");
    const auto economy = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind("@PJL SET ECONOMODE", 0) == 0; });
    ASSERT_TRUE(end != lines.end() && economy != lines.end());
    EXPECT_EQ(std::vector<std::string>(end + 1, economy), c.lines);
    TearDown();
    SetUp();
  }
}

// Every value of the media keyword table on both tray kinds; a value without a row.
TEST_F(JobAttributeHeaderTest, MediaKeywordTable) {
  // Several numbers share a word, for example 6807 and 6814 both give THICK, so the table cannot
  // be read backwards. 6802 has no word and must write neither line.
  const std::pair<int32_t, const char*> rows[] = {
      {6800, "NORMAL"},        {6801, "TRANSPARENCY"},     {6803, "TABTHICK1"},          {6805, "LABELPAPER"},
      {6806, "ENVELOPE"},      {6807, "THICK"},            {6809, "OTHER"},              {6812, "TACKFILM"},
      {6814, "THICK"},         {6815, "COATEDPAPERA"},     {6816, "COATEDPAPERB"},       {6817, "NORMALS1"},
      {6818, "USEDS1"},        {6819, "THICKS1"},          {6820, "COATEDPAPER2"},       {6821, "LETTERHEAD"},
      {6822, "SUPERTHICK"},    {6830, "COLOR"},            {6832, "THIN"},               {6833, "PREPUNCHED"},
      {6834, "PREPRINTED"},    {6838, "USED"},             {6839, "RECYCLE"},            {6840, "USER1"},
      {6841, "USER2"},         {6842, "USER3"},            {6843, "USER4"},              {6844, "USER5"},
      {6851, "SUPERTHICKSIDE2"}, {6853, "THICK3REV"},      {6854, "LABELPAPER2"},        {6855, "LABELPAPER3"},
      {6856, "COATEDPAPER"},   {6857, "COATEDPAPERREV"},   {6859, "COATEDPAPER2REV"},    {6860, "COATEDPAPER2"},
      {6861, "COATEDPAPER2REV"}, {6863, "THICKSIDE2"},     {6869, "POSTCARD"},           {6877, "THICK4"},
      {6878, "THICK3"},        {6885, "TABTHICK2"},        {6886, "TABTHICK3"},          {6887, "TABTHICK4"},
      {6888, "PREPRINTEDTHIN"}, {6889, "PREPRINTEDTHICK1"}, {10146, "THICK4REV"},        {10147, "PREPUNCHEDTHICK3"},
      {10148, "PREPUNCHEDTHICK1"}, {10149, "PREPUNCHEDTHICK2"}, {10153, "THICKSIDE2"},   {10294, "PREPRINTEDTHICK2"},
      {10296, "PREPUNCHEDTHICK4"}, {10396, "SUPERTHICKS1"}, {10397, "RECYCLES1"},        {10398, "PREPRINTEDS1"},
      {10400, "PREPRINTEDTHICK1S1"}, {10401, "PREPRINTEDTHICK2S1"}, {6802, nullptr}};
  // Runs one header and returns the lines between the colour comment and the economy line. The
  // order check keeps assign from getting a range that runs backwards. The texts are copies, so
  // the fixture can be renewed before they are returned.
  const auto mediaLines = [&](int32_t media, bool colourDevice) {
    Context ctx;
    ctx.media = media;
    ctx.colourDevice = colourDevice;
    const auto lines = At(Run({}, ctx));
    const auto end = std::find(lines.begin(), lines.end(), "@PJL COMMENT VLTend\n");
    const auto economy = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind("@PJL SET ECONOMODE", 0) == 0; });
    std::vector<std::string> out;
    if (end != lines.end() && economy != lines.end() && end < economy) out.assign(end + 1, economy);
    TearDown();
    SetUp();
    return out;
  };
  for (const auto& [media, word] : rows) {
    SCOPED_TRACE(media);
    // Setting 859 is absent here, so both tray lines carry the same word.
    const std::vector<std::string> expected =
        word ? std::vector<std::string>{A(std::string("APSP=") + word), A(std::string("MSIP=") + word)}
             : std::vector<std::string>{};
    EXPECT_EQ(mediaLines(media, false), expected);
  }
  // 6808 stands apart from the table because its word depends on the device: HIGHQUALITY on a
  // colour device and FINETHICK2 on a mono one.
  EXPECT_EQ(mediaLines(6808, true), (std::vector<std::string>{A("APSP=HIGHQUALITY"), A("MSIP=HIGHQUALITY")}));
  EXPECT_EQ(mediaLines(6808, false), (std::vector<std::string>{A("APSP=FINETHICK2"), A("MSIP=FINETHICK2")}));
}

// A product command takes the place of the standard-tray line only.
TEST_F(JobAttributeHeaderTest, ProductMediaCommandReplacesTheStandardTrayLine) {
  // Only the model changes; the product id stays GN07 from the default Context. The replacing
  // command happens to use the MSIP key, so this header holds two MSIP lines, the product's in
  // place of APSP and the ordinary one.
  const auto records = Run({}, Context{}, 1, {}, "GN30");
  EXPECT_TRUE(Has(records, "@PJL SET JOBATTR=\"@MSIP=PLAINPAPER2\"\n"));
  EXPECT_FALSE(Has(records, A("APSP=NORMAL")));
  EXPECT_TRUE(Has(records, A("MSIP=NORMAL")));
}

// Finishing list, gate and copies: FINISH, STAPLE, PUNCH, fold, then the copies line.
TEST_F(JobAttributeHeaderTest, FinishingAndCopies) {
  // Three copies without collating come out as COPIES=3 QTY=1, and the collated ones as COPIES=1
  // QTY=3. The pair also drives the staple gate: 6254 is dropped for the uncollated job, while the
  // punch 6271 in the same list stays.
  PublicFields uncollated3;
  uncollated3.copies = 3;
  uncollated3.collate = DMCOLLATE_FALSE;
  PublicFields collated3;
  collated3.copies = 3;
  // The paper size lies in nested collections, 477, 210 and 164, with 2970 in 172 and 4200 in 173.
  // The same finishing value 6258 gives TOPDUAL when this size counts and LEFTDUAL when it does
  // not.
  const AttributeBytes a3 =
      Coll(477, {Coll(210, {Coll(164, {AttributeBytes(172, AttributeBytesDimensionValue(Dimension(2970, 6))),
                                       AttributeBytes(173, AttributeBytesDimensionValue(Dimension(4200, 6)))})})});
  // When two staple values are listed the later one decides: 6254 then 6295 gives the multiple
  // comment, the reverse order gives TOPLEFT. FINISH is ON as soon as the list has an entry, even
  // if the staple was dropped and only a punch or fold remains.
  struct Case {
    const char* what;
    std::vector<AttributeBytes> settings;
    PublicFields fields;
    std::vector<std::string> lines;  // FINISH, STAPLE, PUNCH, FOLD, then the copies line
  } cases[] = {
      {"none", {}, {}, {"NONE", "NONE", "NONE", A("FOLD=OFF"), "COPIES=1 QTY=1"}},
      {"staple not allowed, punch still", {Values(144, {6254, 6271})}, uncollated3,
       {"ON", "NONE", "@PJL SET PUNCH=LEFT\n" + A("PNHN=THREE"), A("FOLD=OFF"), "COPIES=3 QTY=1"}},
      {"staple allowed", {Values(144, {6258})}, collated3,
       {"ON", "@PJL SET STAPLE=LEFTDUAL\n", "NONE", A("FOLD=OFF"), "COPIES=1 QTY=3"}},
      {"saddle", {Values(144, {6277})}, uncollated3,
       {"ON", "@PJL SET STAPLE=SADDLE\n", "NONE", A("FOLD=BIFOLDMULTIOUTSIDE"), "COPIES=3 QTY=1"}},
      {"bifold inside", {Values(144, {6278})}, {}, {"ON", "NONE", "NONE", A("FOLD=BIFOLDINSIDE"), "COPIES=1 QTY=1"}},
      {"bifold outside", {Values(144, {6278}), Bool(216, true)}, {},
       {"ON", "NONE", "NONE", A("FOLD=BIFOLDMULTIOUTSIDE"), "COPIES=1 QTY=1"}},
      {"staple then multiple", {Values(144, {6254, 6295})}, {},
       {"ON", "@PJL COMMENT OID_ATT_FINISHING OID_VAL_FINISHING_STAPLE_MULTIPLE;\n", "NONE", A("FOLD=OFF"),
        "COPIES=1 QTY=1"}},
      {"multiple then staple", {Values(144, {6295, 6254})}, {},
       {"ON", "@PJL SET STAPLE=TOPLEFT\n", "NONE", A("FOLD=OFF"), "COPIES=1 QTY=1"}},
      {"z fold, four holes", {Values(144, {6273, 6272})}, {},
       {"ON", "NONE", "@PJL SET PUNCH=LEFT\n" + A("PNHN=FOUR"), A("FOLD=ZFOLDLEFT"), "COPIES=1 QTY=1"}},
      {"proof counts as collated", {Opt(36, 7899)}, uncollated3,
       {"NONE", "NONE", "NONE", A("FOLD=OFF"), "COPIES=1 QTY=3"}},
      {"quad staple", {Values(144, {6285})}, {},
       {"ON", "@PJL SET STAPLE=LEFTQUAD\n", "NONE", A("FOLD=OFF"), "COPIES=1 QTY=1"}},
      // The paper of the settings (751 = 9685) is A3, long enough for a row along the top;
      // otherwise the DEVMODE's (unset here) counts.
      {"paper from the settings", {Values(144, {6258}), Opt(751, 9685), a3}, {},
       {"ON", "@PJL SET STAPLE=TOPDUAL\n", "NONE", A("FOLD=OFF"), "COPIES=1 QTY=1"}},
      {"paper from the DEVMODE", {Values(144, {6258}), Opt(751, 9686), a3}, {},
       {"ON", "@PJL SET STAPLE=LEFTDUAL\n", "NONE", A("FOLD=OFF"), "COPIES=1 QTY=1"}},
  };
  // Only ON and NONE are short forms, completed with the word of their line. A longer text is
  // taken as the full record, which lets a case give several lines, such as PUNCH together with
  // the number of holes.
  auto expand = [](const std::string& s, const char* word) {
    if (s == "ON" || s == "NONE") return "@PJL SET " + std::string(word) + "=" + s + "\n";
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto lines = At(Run(c.settings, Context{}, 1, c.fields));
    const auto fin = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.rfind("@PJL SET FINISH=", 0) == 0; });
    // The checks below index up to fin[5], so a header that ends early stops here and does not
    // read past the list.
    ASSERT_TRUE(fin + 6 < lines.end());
    EXPECT_EQ(fin[0], expand(c.lines[0], "FINISH"));
    EXPECT_EQ(fin[1], expand(c.lines[1], "STAPLE"));
    EXPECT_EQ(fin[2], expand(c.lines[2], "PUNCH"));
    EXPECT_EQ(fin[3], c.lines[3]);
    // This line is the same in all cases. It is checked for its place between the fold and the
    // copies.
    EXPECT_EQ(fin[4], A("PODR=NORMAL"));
    const std::string copies = c.lines[4];
    // Takes the two numbers out of the short form. In "COPIES=3 QTY=1" the first starts at
    // position 7 and ends before the space at 8, giving "3"; what follows the last equals sign
    // gives "1".
    const std::string n1 = copies.substr(7, copies.find(' ') - 7), n2 = copies.substr(copies.rfind('=') + 1);
    EXPECT_EQ(fin[5], "@PJL SET COPIES=" + n1 + "\n@PJL SET QTY=" + n2 + "\n");
    TearDown();
    SetUp();
  }
}

// A paper size carrying the new id 11001 adds SPSE=SMH directly after PODR. The copies line then
// stands at podr[2] and the job offset at podr[3], one place later than in a job without such a
// size.
TEST_F(JobAttributeHeaderTest, CustomSizeAndJobOffset) {
  const auto lines = At(Run({Coll(477, {Coll(210, {AttributeBytes(168, AttributeBytesNewIdValue(11001, u"Mine"))})}),
                             Values(147, {6361})}));
  const auto podr = std::find(lines.begin(), lines.end(), A("PODR=NORMAL"));
  ASSERT_TRUE(podr + 3 < lines.end());
  EXPECT_EQ(podr[1], A("SPSE=SMH"));
  EXPECT_EQ(podr[3], "@PJL SET JOBOFFSET=ON\n");
  // The two offset values lead to different words: 6361 to ON and 6362 to SET.
  EXPECT_TRUE(Has(Run({Values(147, {6362})}), "@PJL SET JOBOFFSET=SET\n"));
}

// The word depends on the printer model as well as on the bin: 6392 writes no line on GN07 but
// FINISHER2 on GN30.
TEST_F(JobAttributeHeaderTest, OutputBins) {
  struct Case {
    DWORD bin;
    const char* model;
    const char* line;  // null: none
  } cases[] = {{6381, "GN07", "MAINTRAY3"}, {10290, "GN07", "MAINTRAY"}, {6395, "GN07", "OUTBIN3"},
               {6402, "GN07", "OUTBIN10"},  {6404, "GN07", "FOLDERTRAY"}, {6392, "GN07", nullptr},
               {6392, "GN30", "FINISHER2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bin);
    const auto records = Run({Opt(139, c.bin)}, Context{}, 1, {}, c.model);
    // An empty result means that no such line exists, which is what the null rows compare with.
    const std::string line = Entry(records, "@PJL SET OUTBIN=");
    EXPECT_EQ(line, c.line ? "@PJL SET OUTBIN=" + std::string(c.line) + "\n" : "");
    if (c.line) {  // after the accounting-name line, before the host address
      const auto lines = At(records);
      const auto at = std::find(lines.begin(), lines.end(), line);
      // The bin line has no fixed index, so its place is checked through its neighbours: the
      // accounting name before it and the host address after it.
      EXPECT_EQ(at[-1], A("ACNA=Report"));
      EXPECT_EQ(at[1], A("HOAD=I0A000001"));
    }
    TearDown();
    SetUp();
  }
}

// Every output-bin row, and a bin within the range without one.
TEST_F(JobAttributeHeaderTest, OutputBinTable) {
  // Several bins share a word, for example 6382, 9440 and 10290 all give MAINTRAY. 6384 lies
  // between bins that have a word but must write no line.
  const std::pair<DWORD, const char*> rows[] = {
      {6381, "MAINTRAY3"}, {6383, "MAINTRAY3"}, {6382, "MAINTRAY"},    {9440, "MAINTRAY"},   {10290, "MAINTRAY"},
      {6389, "MAINTRAY2"}, {6408, "MAINTRAY2"}, {6386, "OUTBIN101"},   {6391, "OUTBIN101"},  {10291, "OUTBIN104"},
      {6390, "BOOKLETTRAY"}, {6404, "FOLDERTRAY"}, {6405, "SIDETRAY"}, {6393, "OUTBIN1"},    {6394, "OUTBIN2"},
      {6395, "OUTBIN3"},   {6396, "OUTBIN4"},   {6397, "OUTBIN5"},     {6398, "OUTBIN6"},    {6399, "OUTBIN7"},
      {6400, "OUTBIN8"},   {6401, "OUTBIN9"},   {6402, "OUTBIN10"},    {6384, nullptr}};
  for (const auto& [bin, word] : rows) {
    SCOPED_TRACE(bin);
    const std::string line = Entry(Run({Opt(139, bin)}), "@PJL SET OUTBIN=");
    EXPECT_EQ(line, word ? "@PJL SET OUTBIN=" + std::string(word) + "\n" : "");
    TearDown();
    SetUp();
  }
}

// Every slip-sheet feeder row, and a tray without one.
TEST_F(JobAttributeHeaderTest, SlipSheetFeederTable) {
  // 7151 and 7157 share SMH. 7158 still gets a feeder line, with AUTO as the word for a tray that
  // has no name of its own.
  const std::pair<DWORD, const char*> rows[] = {{7151, "SMH"},   {7157, "SMH"},   {7153, "TRAY1"}, {7154, "TRAY2"},
                                                {7155, "TRAY3"}, {7156, "TRAY4"}, {7158, "AUTO"}};
  for (const auto& [tray, word] : rows) {
    SCOPED_TRACE(tray);
    // The slip-sheet collection 420 holds the mode in 419 and the tray one level deeper, under 210
    // and 193. Mode 8140 stays fixed so that only the tray changes.
    const auto records = Run({Coll(420, {Opt(419, 8140), Coll(210, {Opt(193, tray)})})});
    EXPECT_EQ(Entry(records, "@PJL SET SLIPSHEETFEEDER="), "@PJL SET SLIPSHEETFEEDER=" + std::string(word) + "\n");
    TearDown();
    SetUp();
  }
}

TEST_F(JobAttributeHeaderTest, SlipSheets) {
  // The feeder line depends on the collection and not on the mode: 8142 writes SLIPSHEET=OFF and
  // still names TRAY1, whereas a job without the collection writes OFF alone. On GN30 tray 7153 is
  // TRAY5 and not TRAY1.
  struct Case {
    DWORD mode, tray;
    const char* model;
    std::vector<std::string> lines;
  } cases[] = {
      {5001, 7153, "GN07", {"OFF"}},
      {8141, 7152, "GN07", {"COPY", "AUTO"}},
      {8140, 7157, "GN07", {"BLANK", "SMH"}},
      {8142, 7153, "GN07", {"OFF", "TRAY1"}},
      {8140, 7153, "GN30", {"BLANK", "TRAY5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::vector<AttributeBytes> settings;
    // In this table 5001 means that the collection is left out altogether.
    if (c.mode != 5001) settings.push_back(Coll(420, {Opt(419, c.mode), Coll(210, {Opt(193, c.tray)})}));
    const auto lines = At(Run(settings, Context{}, 1, {}, c.model));
    const auto slip = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("@PJL SET SLIPSHEET=", 0) == 0; });
    ASSERT_NE(slip, lines.end());
    EXPECT_EQ(*slip, "@PJL SET SLIPSHEET=" + c.lines[0] + "\n");
    // The line after the slip sheet is either the feeder or already the next part of the header.
    // Comparing this flag with the number of expected words also catches a feeder line that should
    // not be there.
    const bool feeder = slip[1].rfind("@PJL SET SLIPSHEETFEEDER=", 0) == 0;
    EXPECT_EQ(feeder, c.lines.size() == 2);
    if (c.lines.size() == 2) {
      EXPECT_EQ(slip[1], "@PJL SET SLIPSHEETFEEDER=" + c.lines[1] + "\n");
    }
    TearDown();
    SetUp();
  }
}

TEST_F(JobAttributeHeaderTest, IdentityLinesByProductAndDeviceAccounting) {
  for (const auto& [model, id] : {std::pair<const char*, const char16_t*>{"KP21", u"KP21"}, {"KP22", u"KP22"}}) {
    SCOPED_TRACE(model);
    Context context;
    // The product id is set together with the model, since the Context default GN07 would
    // otherwise replace it.
    context.product = id;
    auto lines = At(Run({}, context, 1, {}, model));
    auto cnam = std::find(lines.begin(), lines.end(), A("CNAM=desk7"));
    ASSERT_TRUE(cnam + 2 < lines.end());
    // For these products an empty JOEP and the JOAU line form one record between the computer name
    // and LUNA.
    EXPECT_EQ(cnam[1], A("JOEP=") + A("JOAU=ann"));
    EXPECT_EQ(cnam[2], A("LUNA=ann"));
    TearDown();
    SetUp();
  }
  std::vector<std::string> lines;
  // Filled before Run because Start stores it on the printer. Here the added JOAU line comes after
  // LUNA, as a record of its own and without JOEP, unlike the product case above.
  device_ = List({Coll(926, {Opt(814, 9815)})});
  lines = At(Run({}));
  const auto luna = std::find(lines.begin(), lines.end(), A("LUNA=ann"));
  ASSERT_TRUE(luna + 2 < lines.end());
  EXPECT_EQ(luna[1], A("JOAU=ann"));
  EXPECT_EQ(luna[2], A("ACNA=Report"));
}

// Accounting from the device settings, by mode; passcodes go scrambled.
TEST_F(JobAttributeHeaderTest, AccountingByMode) {
  // The passcodes "1111" and "2222" are scrambled separately, so a header that swapped the user's
  // key in JOEP with the account's key in ACEP would fail.
  const PasscodeScrambleKeys keys;
  const std::string up = ScramblePasscodeToBase64(u"1111", keys).GetAsMultiByte();
  const std::string ap = ScramblePasscodeToBase64(u"2222", keys).GetAsMultiByte();
  // An empty user id falls back to the user name "ann", as in modes 7623 and 7627. Modes 7624 and
  // 7625 write UnknownUser and an empty JOEP although an id and a passcode are stored. ACID and
  // ACEP appear only in 7625 and 7627, and DAID stays empty in 7623 and 7625.
  struct Case {
    DWORD mode;
    const char16_t* userId;
    std::vector<std::string> lines;
  } cases[] = {
      {7623, u"", {A("JOAU=ann"), A("JOEP=" + up), A("DAID=")}},
      {7624, u"dev-user", {A("JOAU=UnknownUser"), A("JOEP="), A("DAID=dev-account")}},
      {7625, u"dev-user", {A("JOAU=UnknownUser"), A("JOEP="), A("DAID="), A("ACID=dev-extra"), A("ACEP=" + ap)}},
      {7626, u"dev-user", {A("JOAU=dev-user"), A("JOEP=" + up), A("DAID=dev-account")}},
      {7627, u"", {A("JOAU=ann"), A("JOEP=" + up), A("DAID=dev-account"), A("ACID=dev-extra"), A("ACEP=" + ap)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Assigned anew for each mode, as the fixture reset leaves the old settings in device_. Apart
    // from the mode and the user id the stored values are the same, so differences between the
    // cases come from those two.
    device_ = List({Coll(926, {Opt(239, c.mode)}), Opt(240, 7640), Str(244, c.userId), Str(245, u"dev-account"),
                      Str(606, u"dev-extra"), Str(604, u"1111"), Str(605, u"2222"), Opt(843, 8795), Opt(844, 8795)});
    const auto lines = At(Run({}));
    const auto acna = std::find(lines.begin(), lines.end(), A("ACNA=Report"));
    ASSERT_TRUE(acna + c.lines.size() < lines.end());
    EXPECT_EQ(std::vector<std::string>(acna + 1, acna + 1 + c.lines.size()), c.lines);
    // The host address must follow at once, which shows that no further accounting line was
    // written behind the expected ones.
    EXPECT_EQ(acna[c.lines.size() + 1], A("HOAD=I0A000001"));
    TearDown();
    SetUp();
  }
}

TEST_F(JobAttributeHeaderTest, RenderModeAndHostAddress) {
  Context colour;
  colour.colourMode = 5970;
  // The address becomes C0A80005: 192 is C0, 168 is A8, 0 is 00 and 5 is 05.
  SetHostAddress("192.168.0.5");
  auto records = Run({}, colour);
  EXPECT_TRUE(Has(records, "@PJL SET RENDERMODE=COLOR\n"));
  EXPECT_TRUE(Has(records, A("HOAD=IC0A80005")));
  TearDown();
  SetUp();
  Context grey;
  grey.colourMode = 5971;
  SetHostAddress("");
  records = Run({}, grey);
  EXPECT_TRUE(Has(records, "@PJL SET RENDERMODE=GRAYSCALE\n"));
  EXPECT_EQ(Entry(records, "@PJL SET JOBATTR=\"@HOAD"), "");
}

// Print mode, quality level, trim, image adaptation and screens after the slip sheet.
TEST_F(JobAttributeHeaderTest, PrintQualityAndScreens) {
  // These rows are single records. The mailbox row differs from the PCL 5 row only in
  // IMAGEADAPT=OFF, and the fine row has no IMAGEADAPT line at all.
  const std::string pcl5Row =
      "@PJL SET IMAGEADAPT=ON\n@PJL SET RESOLUTION=600\n@PJL SET RET=ON\n" + A("DRDM=RASTER") +
      "@PJL SET BITSPERPIXEL=1\n";
  const std::string mailboxRow =
      "@PJL SET IMAGEADAPT=OFF\n@PJL SET RESOLUTION=600\n@PJL SET RET=ON\n" + A("DRDM=RASTER") +
      "@PJL SET BITSPERPIXEL=1\n";
  const std::string fineRow =
      "@PJL SET RESOLUTION=1200\n@PJL SET RET=ON\n" + A("DRDM=RASTER") + "@PJL SET BITSPERPIXEL=1\n";
  const std::string qualityRow = "@PJL SET IMAGEADAPT=ON\n@PJL SET RESOLUTION=300\n@PJL SET RET=ON\n" +
                                 A("DRDM=QCIQUALITY") + "@PJL SET BITSPERPIXEL=8\n";
  // The numbers are in the order T, G, I, and the result is one string because the three lines
  // belong to one record, which may go on with the groups from tri.
  auto scr = [](int t, int g, int i) {
    return A("TSCR=" + std::to_string(t)) + A("GSCR=" + std::to_string(g)) + A("ISCR=" + std::to_string(i));
  };
  auto tri = [](const std::string& k, int t, int g, int i) {
    return A("T" + k + "=" + std::to_string(t)) + A("G" + k + "=" + std::to_string(g)) +
           A("I" + k + "=" + std::to_string(i));
  };
  // Wraps the inner settings in 209 and 769. An empty inner list still creates the collection,
  // which gives SQFD=OFF; the value 9715 in it writes no SQFD line, and 9713 gives LEVEL2.
  const auto quality = [](std::vector<AttributeBytes> inner) { return Coll(209, {Coll(769, inner)}); };
  // Screens are expected for PCL XL only. The screen number counts for colour, while fine mode and
  // the mailbox job type pick other values: 6017 gives 4,4,4 normally, 2,2,2 in fine mode and
  // 1,1,1 for the mailbox. On GN30 with 5470 the product's own lines replace the usual row.
  struct Case {
    const char* what;
    int32_t pdl, jobType, colourMode, screen;
    const char16_t* product;
    const char* model;
    std::vector<AttributeBytes> settings;
    std::vector<std::string> lines;  // after the slip-sheet line, before DNAME
  } cases[] = {
      {"pcl5 default", 1, 7890, 5970, 5001, u"GN08", "GN08", {}, {pcl5Row}},
      {"fine", 1, 7890, 5970, 5001, u"GN08", "GN08", {Opt(52, 5478)}, {fineRow}},
      {"quality level 2, trim", 1, 7890, 5970, 5001, u"GN08", "GN08",
       {Opt(52, 5479), quality({Opt(758, 9713), Dim(759, 52)}), Opt(970, 10297)},
       {qualityRow, A("SQFD=LEVEL2"), A("TRMR=52")}},
      {"collection without level, trim without margin", 1, 7890, 5970, 5001, u"GN08", "GN08",
       {quality({}), Opt(970, 10297)}, {pcl5Row, A("SQFD=OFF")}},
      {"level without a row", 1, 7890, 5970, 5001, u"GN08", "GN08", {quality({Opt(758, 9715)})}, {pcl5Row}},
      {"image adaptation off", 1, 7890, 5970, 5001, u"GN08", "GN08", {Opt(767, 9736)},
       {pcl5Row, "@PJL SET IMAGEADAPT=OFF\n" + A("PMOD=PRINTPAGEMODE")}},
      {"xl mailbox", 2, 7895, 5970, 6017, u"GN08", "GN08", {},
       {mailboxRow, scr(1, 1, 1) + tri("CPR", 3, 3, 4) + A("GRGU=TEXTGRAPHICS")}},
      {"xl colour 6017", 2, 7890, 5970, 6017, u"GN08", "GN08", {},
       {"@PJL SET IMAGEADAPT=ON\n@PJL SET RESOLUTION=300\n@PJL SET RET=ON\n" + A("DRDM=QCIFAST") +
            "@PJL SET BITSPERPIXEL=8\n",
        scr(4, 4, 4) + tri("CPR", 28, 28, 28) + tri("UCR", 28, 28, 28)}},
      {"xl fine 6043", 2, 7890, 5970, 6043, u"GN08", "GN08", {Opt(52, 5478)},
       {fineRow, scr(2, 2, 2) + tri("CPR", 2, 2, 2)}},
      {"xl KP19 grey", 2, 7890, 5971, 5001, u"KP19", "KP19", {}, {pcl5Row, scr(4, 4, 4)}},
      {"xl KP19 colour: the PCL XL row", 2, 7890, 5970, 5001, u"KP19", "KP19", {},
       {"@PJL SET IMAGEADAPT=ON\n@PJL SET RESOLUTION=300\n@PJL SET RET=ON\n" + A("DRDM=QCIFAST") +
            "@PJL SET BITSPERPIXEL=8\n",
        scr(4, 4, 4) + tri("CPR", 24, 24, 25) + tri("UCR", 24, 24, 25)}},
      {"xl grey mailbox", 2, 7895, 5971, 5001, u"GN08", "GN08", {}, {mailboxRow, scr(1, 1, 1) + A("GRGU=OFF")}},
      {"xl fine 6017", 2, 7890, 5970, 6017, u"GN08", "GN08", {Opt(52, 5478)},
       {fineRow, scr(2, 2, 2) + tri("CPR", 7, 7, 7)}},
      {"image adaptation on", 1, 7890, 5970, 5001, u"GN08", "GN08", {Opt(767, 9735)},
       {pcl5Row, "@PJL SET IMAGEADAPT=ON\n"}},
      {"xl KP19 grey fine", 2, 7890, 5971, 5001, u"KP19", "KP19", {Opt(52, 5478)}, {fineRow, scr(2, 2, 2)}},
      {"xl product screen", 2, 7890, 5970, 6017, u"GN30", "GN30", {Opt(52, 5470)},
       {"@PJL SET RENDERMODE=COLOR\n@PJL SET RESOLUTION=600\n", scr(5, 5, 5)}},
      {"xl product colour mode, mailbox", 2, 7895, 5970, 6043, u"GN30", "GN30", {Opt(52, 5470)},
       {"@PJL SET RENDERMODE=COLOR\n@PJL SET RESOLUTION=600\n@PJL SET IMAGEADAPT=OFF\n", scr(6, 6, 6)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Context ctx;
    ctx.jobType = c.jobType;
    ctx.colourMode = c.colourMode;
    ctx.screen = c.screen;
    ctx.product = c.product;
    ctx.colourDevice = true;
    // Keeps the two colour fields equal, so a case describes one colour choice and not a mixture.
    ctx.colour = c.colourMode;
    auto settings = c.settings;
    const auto lines = At(Run(settings, ctx, c.pdl, {}, c.model));
    const auto slip = std::find(lines.begin(), lines.end(), "@PJL SET SLIPSHEET=OFF\n");
    const auto dname = std::find(lines.begin(), lines.end(), "@PJL COMMENT DNAME=Report\n");
    ASSERT_TRUE(slip < dname && dname != lines.end());
    // Compares the whole stretch between slip sheet and document name, so an additional or missing
    // line fails as well as a wrong one.
    EXPECT_EQ(std::vector<std::string>(slip + 1, dname), c.lines);
    TearDown();
    SetUp();
  }
}

// Outside texts stay inside their one line; the document name is cut at 24 characters.
TEST_F(JobAttributeHeaderTest, OutsideTextsStayInTheirLine) {
  Context secure;
  secure.jobType = 7891;
  const auto records = Run({Str(1015, u"Q\"1\n@PJL SET COPIES=99\r\n\" and more text")}, secure);
  // Quotes and line breaks are dropped before the cut. Removing them first leaves "Q1@PJL SET
  // COPIES=99 and" within 24 characters; cutting the raw text first would use up four places on
  // dropped characters and lose the final " and".
  const std::string name = "Q1@PJL SET COPIES=99 and";  // 24 characters once made safe
  EXPECT_TRUE(Has(records, A("ACNA=" + name)));
  EXPECT_TRUE(Has(records, "@PJL COMMENT DNAME=" + name + "\n"));
  // Decodes the records one by one and accepts a COPIES setting only in the real copies record.
  // The text from the document name may appear inside a value but must not be read as a command.
  for (const Record& r : records) {
    const auto decoded = tamrix_test::Decode(kUel + r.bytes);
    EXPECT_TRUE(decoded.ok()) << decoded.Dump();
    EXPECT_TRUE(decoded.FindPjl("SET", "COPIES").empty() || r.bytes.rfind("@PJL SET COPIES=", 0) == 0)
        << r.bytes;
  }
  // Four lines in the secure block, each a PJL line of its own.
  const std::string block = At(records)[1];
  // The four line ends belong to the job mode, HOLD, USERNAME and JOBNAME lines. A line break kept
  // from the document name would raise the count.
  EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 4) << block;
  EXPECT_NE(block.find("@PJL SET JOBNAME=\"" + name + "\"\n"), std::string::npos);
}

TEST_F(JobAttributeHeaderTest, DocumentNameFallbacks) {
  // Setting 1015 wins over the document item, and its 24 letters pass uncut. With no 1015 and an
  // empty item, setting 78 supplies the name. With none of them the lines are still written, with
  // an empty name.
  struct Case {
    std::vector<AttributeBytes> settings;
    const char16_t* item;
    std::string name;
  } cases[] = {{{Str(1015, u"abcdefghijklmnopqrstuvwx")}, u"item", "abcdefghijklmnopqrstuvwx"},
               {{Str(78, u"from 78")}, u"", "from 78"},
               {{}, u"", ""}};
  for (const Case& c : cases) {
    HeaderBuilder& builder = Start("GN07", 1, c.settings);
    *builder.Field("jobType") = 7891;
    // Replaces the "Report" that Start stored. Job type 7891 is used because its block also
    // carries the name, so both places are checked.
    pdev_->SetItemString(PdevItemId::DocumentName, c.item);
    builder.InsertJobAttributeHeader(1);
    const auto records = writer_test::Records(list_);
    EXPECT_TRUE(Has(records, "@PJL COMMENT DNAME=" + c.name + "\n")) << c.name;
    EXPECT_NE(At(records)[1].find("@PJL SET JOBNAME=\"" + c.name + "\"\n"), std::string::npos);
    TearDown();
    SetUp();
  }
}

TEST_F(JobAttributeHeaderTest, SeparatorPageHeadAndFirstPageOrientation) {
  for (const char* model : {"KP17", "KP18", "KP19", "KP21"}) {
    for (bool separator : {false, true}) {
      SCOPED_TRACE(std::string(model) + (separator ? " separator" : ""));
      HeaderBuilder& builder = Start(model, 1, {Opt(706, 9587)});
      if (separator) Printer(admin_).SetPrinterDataString(u"SeparatorFile", u"sep.sep");
      *builder.Field("jobType") = 7890;
      // Page 1 makes the header store the orientation that is read back below.
      pdev_->SetPageCounter(1);
      builder.InsertJobAttributeHeader(1);
      const auto lines = At(writer_test::Records(list_));
      // KP17, KP18 and KP19 with a separator page first end the running job and then start again
      // with a second exit sequence, which moves the job line from index 1 to 2. KP21 keeps the
      // usual head even with a separator file.
      const bool ownEnd = separator && std::string(model) != "KP21";
      EXPECT_EQ(lines[0], ownEnd ? kUel + "@PJL EOJ\r\n" : kUel);
      EXPECT_EQ(lines[1], ownEnd ? kUel : "@PJL JOB MODE=PRINTER\n");
      // Starts at 0 so that 5010 can only come from the stored item.
      LONG orientation = 0;
      EXPECT_TRUE(pdev_->GetItemLong(PdevItemId::FirstPageOrientation, &orientation));
      EXPECT_EQ(orientation, 5010);
      TearDown();
      SetUp();
    }
  }
  // A later page leaves the stored orientation alone.
  HeaderBuilder& builder = Start("GN07", 1, {});
  // With the counter at 3 the header stores nothing, so the lookup below reports that the item
  // does not exist.
  pdev_->SetPageCounter(3);
  builder.InsertJobAttributeHeader(1);
  LONG orientation = 0;
  EXPECT_FALSE(pdev_->GetItemLong(PdevItemId::FirstPageOrientation, &orientation));
}

// ---- The L dialect of "KP20".

TEST_F(JobAttributeHeaderTest, LDialect) {
  // In this dialect the hold, print-mode, offset and staple lines go to point 1, while the fixed
  // head stays at 5002. A key of three characters writes no hold block; the other secure case
  // writes its key as 1234, without the quote and the line break. The proof job writes an empty
  // HOLDKEY although 960 is set. LSTAPLE appears in each case, and is OFF for 6254 with two
  // uncollated copies.
  struct Case {
    const char* what;
    int32_t jobType;
    std::vector<AttributeBytes> settings;
    PublicFields fields;
    const char* model;
    std::vector<std::string> afterTicket;  // point 1
  } cases[] = {
      {"normal", 7890, {}, {}, "KP20", {"@PJL SET LSTAPLE = OFF\n"}},
      {"secure, short key", 7891, {Str(960, u"123")}, {}, "KP20", {"@PJL SET LSTAPLE = OFF\n"}},
      {"secure", 7891, {Str(960, u"12\"34\n")}, {}, "KP20",
       {"@PJL SET HOLD=ON\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET QTY= 1\n@PJL SET HOLDKEY= \"1234\"\n",
        "@PJL SET LSTAPLE = OFF\n"}},
      {"proof, print mode, offset, staple", 7899, {Str(960, u"9999"), Opt(52, 5474), Values(147, {6362}),
                                                   Values(144, {6258, 6254})},
       {}, "KP20-mono",
       {"@PJL SET HOLD=PROOF\n@PJL SET HOLDTYPE=PUBLIC\n@PJL SET HOLDKEY= \"\"\n@PJL SET QTY= 1\n",
        "@PJL SET RESOLUTION=600\n@PJL SET LIMAGEENHANCE=OFF\n", "@PJL SET JOBOFFSET=BETWEENCOPIES\n",
        "@PJL SET LSTAPLE = ON\n"}},
      {"print mode 5470", 7890, {Opt(52, 5470)}, {}, "KP20",
       {"@PJL SET RESOLUTION=600\n@PJL SET LIMAGEENHANCE=ON\n@PJL SET LIMAGEENHANCETYPE=4\n"
        "@PJL SET BITSPERPIXEL=4\n@PJL SET DENSITY=3\n@PJL SET ECONOMODE=OFF\n",
        "@PJL SET LSTAPLE = OFF\n"}},
      {"print mode 5471", 7890, {Opt(52, 5471)}, {}, "KP20",
       {"@PJL SET RESOLUTION=600\n@PJL SET LIMAGEENHANCE=ON\n@PJL SET LIMAGEENHANCETYPE=2\n"
        "@PJL SET BITSPERPIXEL=2\n",
        "@PJL SET LSTAPLE = OFF\n"}},
      {"print mode 5472, staple not allowed", 7890, {Opt(52, 5472), Values(144, {6254}), Values(147, {6360})},
       PublicFields{DMORIENT_PORTRAIT, 2, DMCOLLATE_FALSE}, "KP20",
       {"@PJL SET JOBOFFSET=OFF\n", "@PJL SET LSTAPLE = OFF\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Context ctx;
    ctx.jobType = c.jobType;
    ctx.product = u"KP20";
    // Only the plain "KP20" model counts as a colour device. "KP20-mono" has the same product id
    // and dialect, and differs in the LCOLORMODEL line at the end of the head.
    ctx.colourDevice = std::string(c.model) == "KP20";
    const auto records = Run(c.settings, ctx, 1, c.fields, c.model);
    const std::vector<std::string> head = {kUel,
                                           "@PJL JOB\n",
                                           "@PJL LJOBINFO USERID = \"ann\" HOSTID = \"desk7\"\n",
                                           "@PJL SET USERNAME=\"ann\"\n",
                                           "@PJL SET LBLANKPAGES=PRINT\n",
                                           "@PJL SET TIMEOUT=0\n",
                                           "@PJL SET JOBNAME=\"Report\"\n",
                                           ctx.colourDevice ? "@PJL SET LCOLORMODEL=COLOR\n"
                                                            : "@PJL SET LCOLORMODEL=BLACK\n"};
    EXPECT_EQ(BeforeTrailer(At(records)), head);
    // Compares the complete list at this point, so a print mode without lines of its own, such as
    // 5472, is shown to add nothing.
    EXPECT_EQ(At(records, 1), c.afterTicket);
    // Only the last record at this point is checked, since the language switch has to close the
    // PJL part here too.
    EXPECT_EQ(At(records, 3).back(), "@PJL ENTER LANGUAGE=PCL\n");
    TearDown();
    SetUp();
  }
}

TEST_F(JobAttributeHeaderTest, LDialectWithoutNames) {
  HeaderBuilder& builder = Start("KP20", 1, {});
  builder.SetNames(u"", u"desk7");
  builder.InsertJobAttributeHeader(1);
  auto lines = At(writer_test::Records(list_));
  // Without a user name the job-info line stays, with an empty USERID, but the USERNAME line is
  // left out, so LBLANKPAGES moves up to index 3.
  EXPECT_EQ(lines[2], "@PJL LJOBINFO USERID = \"\" HOSTID = \"desk7\"\n");
  EXPECT_EQ(lines[3], "@PJL SET LBLANKPAGES=PRINT\n");
  TearDown();
  SetUp();
  HeaderBuilder& other = Start("KP20", 1, {});
  other.SetNames(u"ann", u"");
  other.InsertJobAttributeHeader(1);
  lines = At(writer_test::Records(list_));
  // Without a computer name the whole job-info line is dropped, even though the user is known, and
  // USERNAME takes its place at index 2.
  EXPECT_EQ(lines[2], "@PJL SET USERNAME=\"ann\"\n");
}

}  // namespace
