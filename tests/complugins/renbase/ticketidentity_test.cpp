// The ticket lines of who sends a job, under which names, from where, when and with
// which driver (and, beside them, its copies, collation, colour mode and resolution):
// each case is a model, the job's settings, PDEV items and device settings, and the
// ticket lines they change.
#include <cstdio>
#include <regex>
#include <tuple>
#include <utility>

#include "renbase/jobticketinputs.h"
#include "ticket_fixture.h"
#include "v2core/datamodelmanager.h"
#include "v2core/deviceinterface.h"
#include "v2core/translators.h"
#include "v2util/impersonation.h"
#include "v2util/printjob.h"
#include "v2util/utctime.h"
#include "win/environment.h"

namespace {

using namespace renbase_test;

// The features of identity and delivery that the model declares.
const char* const kIdentityFeatures =
    "F82 = string\nF83 = string\nF914 = string\nF278 = string\nF765 = string\nF716 = string\n"
    "F236 = option 8630 : 8630, 8631\nF628 = option 8835 : 8835\nF629 = string\n"
    "F623 = option 8825 : 8825, 8826, 8827, 8828, 8829, 8830\nF624 = string\nF345 = string\n";

// Runs its tests as an application under the user "jdoe", a name none of the job settings here
// contain, so a ticket line reading "jdoe" can only come from the process's user. PrinterTest's
// TearDown resets the environment, so the name does not reach later tests.
class TicketIdentity : public TicketTest {
 protected:
  void SetUp() override {
    // The base must run first: it opens the printer, points its driver folder at the model's data
    // file and sets the document name "Report.pdf" that the title cases fall back on.
    TicketTest::SetUp();
    SetContext(winstub::ProcessContext::Application, u"jdoe");
  }
};

// One model serves the whole table and each row brings its own settings. The rows give the
// precedence: 1015 beats 78 for the title, 1014 beats both 82 and the user's name, and 439 and 440
// put the owner in place of the 82 and 83 the job brought.
TEST_F(TicketIdentity, TitleSenderRecipientAddressAndOwner) {
  struct Case {
    const char* what;
    std::vector<AttributeBytes> docProp;
    // No value leaves property 22 out of the private devmode, while u"" stores it with an empty
    // text. The two are different inputs, though neither may write an address line.
    std::optional<std::u16string> address;
    // An empty pair of braces as the expected value means that the feature must be absent from the
    // ticket, which differs from "", a feature present with an empty text.
    Lines lines;
  } cases[] = {
      {"devmode texts", {Text(78, u"Plan"), Text(82, u"Ann"), Text(83, u"Bob")}, {},
       {{"78", "Plan"}, {"82", "Ann"}, {"83", "Bob"}, {"278", "jdoe"}, {"911.914", {}}}},
      {"preset title and owner setting", {Text(78, u"Plan"), Text(1015, u"Preset"), Text(1014, u"Boss")}, {},
       {{"78", "Preset"}, {"82", "Boss"}, {"278", "Boss"}}},
      {"empty preset: the document's name", {Text(78, u"Plan"), Text(1015, u""), Boolean(438, true)}, {},
       {{"78", "Report.pdf"}}},
      {"owner as sender and recipient", {Text(82, u"Ann"), Text(83, u"Bob"), Boolean(439, true), Boolean(440, true)},
       {}, {{"82", "jdoe"}, {"83", "jdoe"}}},
      {"IPv4 client", {}, u"10.0.0.5", {{"911.914", "10.0.0.5"}, {"911.913", Name(10097)}}},
      {"IPv6 client", {}, u"fe80::1%3", {{"911.914", "fe80::1%3"}, {"911.913", Name(10098)}}},
      {"host name", {}, u"printhost", {{"911.914", "printhost"}, {"911.913", Name(10099)}}},
      {"empty address", {}, u"", {{"911.914", {}}, {"911.913", {}}}},
  };
  UseProduct({.features = kIdentityFeatures});
  // Set once before the loop because the text comes from the PDEV and not from the job's settings,
  // so each row must show it unchanged whatever else the row sets.
  pdev_.SetItemString(PdevItemId::Feature765Text, CXString(u"cost centre 4"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Job job;
    job.docProp = c.docProp;
    job.address = c.address;
    const Xml xml = Ticket(job);
    ExpectLines(xml, c.lines);
    EXPECT_EQ(xml.At("765"), "cost centre 4");
  }
  // Without the address path (911 -> 914) neither the address nor its kind is written.
  std::string withoutAddress = kIdentityFeatures;
  // The erased text includes its line end, so the neighbouring features stay intact. If the list
  // no longer held this exact text, find would answer npos and erase would throw, so the two must
  // change together.
  withoutAddress.erase(withoutAddress.find("F914 = string\n"), std::string("F914 = string\n").size());
  UseProduct({.features = withoutAddress});
  Job job;
  job.address = u"10.0.0.5";
  // The same address gave 911.914 and kind 10097 in the table above, so their absence here is due
  // to the model alone.
  ExpectLines(Ticket(job), {{"911.914", {}}, {"911.913", {}}});
}

// The key is stored with the spooler's job, and the ticket can reach it only through the job id in
// the PDEV. The first ticket is therefore made with the key already stored but no id, and must
// leave 716 out.
TEST_F(TicketIdentity, JobIdKeyOfTheSpoolerJob) {
  UseProduct({.features = kIdentityFeatures});
  const DWORD jobId = winstub::StartJob(printer_, u"Report.pdf", tamrix_test::MakeTempDir() + "/job.prn");
  ASSERT_GT(jobId, 0u);
  PrintJob::SetCorvanPrintJobIDkey(printer_, jobId, CXString(u"KEY-77"));
  EXPECT_EQ(Ticket({}).At("716"), std::nullopt);  // no job id in the PDEV
  pdev_.SetItemLong(PdevItemId::JobId, static_cast<LONG>(jobId));
  EXPECT_EQ(Ticket({}).At("716"), "KEY-77");
  winstub::EndJob(printer_);
}

// The driver kind follows the kind word, and for 0x80 also the colour word: 0x800 gives 8827,
// while 0x1000 and 0 give 8826. With both bits 0x80 and 0x40 set (0xC0) it falls to 8825. The
// output kind also depends on the family: 0x40 gives 8632 for family 8430 but 8631 for 8432.
TEST_F(TicketIdentity, DriverKindAndOutputKind) {
  struct Case {
    int family;
    uint64_t kind;
    uint64_t colour;
    // No value means that 236 must not be written, as for kind 0x100, which still has a driver
    // kind.
    std::optional<std::string> outputKind;
    std::string driverKind;
  } cases[] = {
      {8430, 0x80, 0x800, Name(8631), Name(8827)}, {8430, 0x80, 0x1000, Name(8631), Name(8826)},
      {8430, 0x80, 0, Name(8631), Name(8826)},     {8430, 0x40, 0x1000, Name(8632), Name(8828)},
      {8430, 0xC0, 0x1000, Name(8631), Name(8825)}, {8432, 0x40, 0x1000, Name(8631), Name(8828)},
      {8430, 0x200, 0x1000, Name(8630), Name(8825)}, {8430, 0x400, 0x1000, Name(8633), Name(8830)},
      {8430, 0x100, 0x1000, {}, Name(8829)},
  };
  // The build's own version and date are matched by shape, so a new build does not break the test.
  // The part after "MTK:" is exact: 2.4.0 is the MTKVERSION that WriteModel puts in the model's
  // file.
  const std::regex version(R"(\d+\.\d+\.\d+[a-z] \d{4}\.\d{2}\.\d{2}; MTK: TK01\(2\.4\.0\))");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.family) + " " + std::to_string(c.kind) + " " + std::to_string(c.colour));
    // The family is part of the model's file, so the model has to be written and loaded again for
    // each row.
    UseProduct({.family = c.family, .features = kIdentityFeatures});
    Job job;
    job.kind = c.kind;
    job.colour = c.colour;
    const Xml xml = Ticket(job);
    ExpectLines(xml, {{"236", c.outputKind}, {"623", c.driverKind}});
    // A ticket without 624 becomes an empty text here, which the pattern does not match, so an
    // absent line fails like a malformed one.
    EXPECT_TRUE(std::regex_match(xml.At("624").value_or(""), version)) << xml.At("624").value_or("");
  }
}

TEST_F(TicketIdentity, ApplicationNameAndText) {
  UseProduct({.features = kIdentityFeatures});
  // Without any PDEV text, 628 is written with the model's 8835 and 629 is present but empty.
  ExpectLines(Ticket({}), {{"628", Name(8835)}, {"629", ""}});  // no application named
  // A name is looked up lower-case without extension or blanks; one that names no value
  // leaves the feature as it was.
  pdev_.SetItemString(PdevItemId::Feature628Name, CXString(u"My App.exe"));
  pdev_.SetItemString(PdevItemId::Feature629Text, CXString(u"build 12"));
  // "My App.exe" is looked up as "myapp", which names no value, so 628 is now absent instead of
  // 8835. The text of 629 is independent of that lookup and goes out as given.
  ExpectLines(Ticket({}), {{"628", {}}, {"629", "build 12"}});
}

// The LAN-fax side of a PDEV, recording what the ticket asks of it.
class RecordingFax : public LanFaxSettings {
 public:
  // Tells under which identity the recipients are loaded by comparing the revert count now with
  // the count when this object was made. A higher count means that a revert to the spooler's own
  // identity happened in between.
  bool LoadRecipients(bool, int32_t, bool) override {
    calls.push_back(RevertToPrinterSelfWrapper::GetRevertCount() > revertsBefore ? "load as spooler" : "load");
    return loads;
  }
  void StoreRecipientsInDataModel(FeatureServices&, int32_t) override { calls.push_back("store"); }
  void SaveRecipients() override { calls.push_back("save"); }

  bool loads = true;
  // Taken at construction, so reverts made by earlier jobs do not count. This is why the test
  // makes a fresh object for each row.
  uint32_t revertsBefore = RevertToPrinterSelfWrapper::GetRevertCount();
  std::vector<std::string> calls;
};

// The recorded order matters as much as the calls: load, then store into the data model, then
// save. A load that answers false stops the sequence after "load", yet the ticket itself must
// still succeed. Kind 0x400 differs from 0x80 only in loading after a revert.
TEST_F(TicketIdentity, FaxRecipientsOfFaxJobsOnly) {
  using Calls = std::vector<std::string>;
  struct Case {
    const char* what;
    DWORD jobType;
    uint64_t kind;
    bool loads;
    Calls calls;
  } cases[] = {
      {"fax job", 7894, 0x80, true, {"load", "store", "save"}},
      {"fax job, kind 0x400", 7894, 0x400, true, {"load as spooler", "store", "save"}},
      {"file missing", 7894, 0x80, false, {"load"}},
      {"normal job", 7890, 0x80, true, {}},
  };
  UseProduct({.features = kIdentityFeatures});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingFax fax;
    fax.loads = c.loads;
    fax_ = &fax;
    Job job;
    job.docProp = {Option(36, c.jobType)};
    job.kind = c.kind;
    ASSERT_TRUE(Run(job));
    // The fixture's pointer is cleared because the object it points to ends with this pass of the
    // loop.
    fax_ = nullptr;
    EXPECT_EQ(fax.calls, c.calls);
  }
}

// The XML ticket's text of a time.
std::string TimeText(const UtcTime& t) {
  const std::tm tm = t.GetTime();
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions. The milliseconds are a
  // fixed .000, so this suits only times on a whole second.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

TEST_F(TicketIdentity, PrintAfterTimeMovesIntoTheNextDay) {
  winstub::Environment env = winstub::CurrentEnvironment();
  // Stops the clock at ten hours into a day. A whole hour leaves no fraction of a second, which
  // TimeText could not show. It must be in place before UtcTime::Now is read below.
  env.now = [] { return std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000 + 10)); };
  winstub::SetEnvironment(env);
  const UtcTime now = UtcTime::Now();  // 10:00 UTC
  // Works on a copy of now, so the calls do not add up; negative hours give a time in the past.
  const auto hoursFromNow = [&](int64_t hours) {
    UtcTime t = now;
    t.AddMilliseconds(hours * 3600 * 1000);
    return t;
  };
  UseProduct({.features = kIdentityFeatures});
  struct Case {
    // Whole days are added or taken away until the time lies within the coming 24 hours: -70 + 72
    // = 2, 27 - 24 = 3, -1 + 24 = 23, and 5 stays.
    int64_t given, expected;  // hours from now
  } cases[] = {{-70, 2}, {5, 5}, {27, 3}, {-1, 23}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    Job job;
    job.docProp = {Option(36, 7894),
                   Collection(332, List({AttributeBytes(827, AttributeBytesDateTimeValue(hoursFromNow(c.given)))}))};
    const Xml xml = Ticket(job);
    // The time travels in a job of type 7894, whose ticket is written for feature set 228.
    EXPECT_EQ(xml.featureSet, "228");
    EXPECT_EQ(xml.At("332.827"), TimeText(hoursFromNow(c.expected)));
  }
}

// The accounting identity as the accounting service gives it, into a job model of its
// own.
class TicketAccounting : public TicketIdentity {
 protected:
  // Applies one accounting identity without going through GenerateVpif: it fills a data model from
  // the loaded product, hands it to ApplyAccounting and exports the job's feature set as XML.
  // UseProduct must have run before, since the device is built on product_. The result is left in
  // output_, where Parse finds it.
  std::string Apply(const JobAccounting& accounting) {
    DataModelManager manager(1, CXString(), nullptr, nullptr, false, true);
    DeviceInterface device(&product_);
    manager.PopulateFromSourceData({&device}, false);
    DataModelFeatureServices& services = manager.GetFeatureServices();
    JobDevmode devmode;
    const AttributeBytesIndexedList deviceList;
    // The values are matched by position, so a change to the order of the struct's members must be
    // followed here. Kind 0x80 and colour 0x1000 are the defaults of Job as well.
    JobTicketInputs job{printer_,          devmode.buffer.devmode(), &pdev_,    *devmode.settings, 0x80,
                        0x1000,            &product_,               nullptr,   CXString(u"TK01"), services,
                        services.GetCurrentSettings(), deviceList, CXString(), CXString()};
    job.accounting = accounting;
    ApplyAccounting(job);
    std::unique_ptr<AttributeTranslatorForXml> translator(services.GetVpifTranslator(kFeatureSetJob));
    // Parse reads this buffer, so what the previous mode left is cleared before the export.
    output_.clear();
    translator->ExportToBuffer(output_, kXmlEncodingForm1, true);
    return Output();
  }
};

// The mode decides which parts go out: 7623 user and passcode, 7624 the account alone, 7625 the
// second account with the account passcode, 7629 everything, and 5001 nothing. For 7621 the
// account type also picks the account's feature: 7681 gives 929, 7682 gives 930, 7680 none and
// 5001 gives 79.
TEST_F(TicketAccounting, ModesWriteTheirFeatures) {
  UseProduct({.features = "F79 = string\nF80 = string\nF852 = string\nF929 = string\nF930 = string\n",
              .strings = "847 = 0..32 0123456789ABCDEF\n853 = 0..32 0123456789ABCDEF\n"});
  JobAccounting a;
  a.present = true;
  a.userId = u"u1";
  a.accountId = u"a1";
  a.secondAccountId = u"s1";
  a.userPasscode = ByteBuffer(reinterpret_cast<const BYTE*>("0A1B"), 4);
  a.accountPasscode = ByteBuffer(reinterpret_cast<const BYTE*>("2C3D"), 4);
  // Each byte becomes two hex digits: '0', 'A', '1', 'B' are 30 41 31 42, and '2', 'C', '3', 'D'
  // are 32 43 33 44.
  const std::string user = "30413142", account = "32433344";  // the protected bytes, as hex
  struct Case {
    int32_t mode;
    int32_t type;
    Lines lines;
  } cases[] = {
      {7621, 7681, {{"929", "a1"}, {"930", {}}, {"79", {}}, {"80", "u1"}}},
      {7621, 7682, {{"930", "a1"}, {"929", {}}, {"79", {}}, {"80", "u1"}}},
      {7621, 7680, {{"79", {}}, {"929", {}}, {"930", {}}, {"80", "u1"}}},
      {7621, 5001, {{"79", "a1"}, {"80", "u1"}, {"847", {}}}},
      {7622, 5001, {{"79", "a1"}, {"80", "u1"}, {"847", {}}}},
      {7623, 5001, {{"79", {}}, {"80", "u1"}, {"847", user}}},
      {7624, 5001, {{"79", "a1"}, {"80", {}}}},
      {7625, 5001, {{"79", {}}, {"852", "s1"}, {"853", account}}},
      {7626, 5001, {{"79", "a1"}, {"80", "u1"}, {"847", user}, {"852", {}}}},
      {7629, 5001, {{"79", "a1"}, {"80", "u1"}, {"847", user}, {"852", "s1"}, {"853", account}}},
      {5001, 5001, {{"79", {}}, {"80", {}}, {"847", {}}, {"852", {}}, {"853", {}}, {"929", {}}, {"930", {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.type));
    // The identity is the same for all rows and always complete, so a line that is absent was left
    // out because of the mode or type and not for lack of a value.
    a.mode = c.mode;
    a.accountType = c.type;
    Apply(a);
    ExpectLines(Parse(), c.lines);
  }
}

// The printer's accounting configuration and the application's values reach the ticket
// through the accounting service.
TEST_F(TicketAccounting, DeviceSettingsAndApplicationValuesReachTheTicket) {
  UseProduct({.features = "F79 = string\nF80 = string\nF852 = string\nF929 = string\nF930 = string\n",
              .strings = "847 = 0..32 0123456789ABCDEF\n853 = 0..32 0123456789ABCDEF\n"});
  pdev_.SetItemString(PdevItemId::AccountingUserId, u"app-user");
  pdev_.SetItemString(PdevItemId::AccountingAccountId, u"app-account");
  pdev_.SetItemString(PdevItemId::AccountingUserPasscode, u"3333");
  // Account type 2 sends the application's account to 930, as 7682 does in the table above. The
  // device settings below use 7681, so their account goes to 929 and the two sources can be told
  // apart by feature as well as by text.
  pdev_.SetItemLong(PdevItemId::AccountingAccountType, 2);
  pdev_.SetItemLong(PdevItemId::ClientAccountingValues, 0);
  struct Case {
    // Kind 7640 takes the values from the device settings and 7641 from the PDEV. Both sources are
    // filled for each row, so a mix-up would show as the wrong text. Mode 7620 writes none of
    // them.
    DWORD mode, kind;
    Lines lines;
  } cases[] = {
      {7621, 7640, {{"929", "dev-account"}, {"80", "dev-user"}, {"79", {}}}},
      {7621, 7641, {{"930", "app-account"}, {"80", "app-user"}, {"79", {}}}},
      {7622, 7640, {{"79", "dev-account"}, {"80", "dev-user"}, {"847", {}}}},
      {7623, 7640, {{"79", {}}, {"80", "dev-user"}, {"847", Protected(u"1111")}}},
      {7623, 7641, {{"80", "app-user"}, {"847", Protected(u"3333")}}},
      {7620, 7640, {{"79", {}}, {"80", {}}, {"847", {}}, {"929", {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.kind));
    // The mode sits inside collection 926, while the kind and the values lie beside it at the top
    // level. Storing replaces the former settings, so no row inherits from the one before.
    StoreDevice(List({Collection(926, List({Option(239, c.mode)})), Option(240, c.kind), Text(244, u"dev-user"),
                      Text(245, u"dev-account"), Option(246, 7681), Text(604, u"1111"), Option(843, 8795)}));
    ExpectLines(Ticket(Job{}), c.lines);
  }
}

// ---- Copies, collation, colour mode and resolution.

const char* const kCopiesFeatures =
    "F673 = option 6019 : 6017, 6018, 6019, 6081, 6087\nF143 = option 6017 : 6017, 6018, 6019, 6081, 6087\n"
    "F115 = option 5970 : 5970, 5971\nF44 = option 5400 : 5400\nF415 = option 8090 : 8090\n"
    "F45 = option 5410 : 5410, 5411\nF43 = integer 1\nF147 = option 6360 : 6360, 6361, 6362\nF148 = integer 0\n";

// Without permission, level 1.0 keeps 673 at 6019 and adds 5971 in 115, while level 0.5 turns 673
// into 6018 and writes no 115; setting 972 to 10301 gives that second result at level 1.0 too.
// With permission, 6087 in 673 means that the value is taken from 143.
TEST_F(TicketIdentity, ColourModeByPermissionAndTicketLevel) {
  struct Case {
    const char* what;
    const char* vcpt;
    bool colourAllowed;
    std::vector<AttributeBytes> docProp;
    Lines lines;
  } cases[] = {
      {"not allowed, level 1.0", "1.0", false, {}, {{"673", Name(6019)}, {"115", Name(5971)}}},
      {"not allowed, level 0.5", "0.5", false, {}, {{"673", Name(6018)}, {"115", {}}}},
      {"not allowed, rule as is", "1.0", false, {Option(972, 10301)}, {{"673", Name(6018)}, {"115", {}}}},
      {"screen 6081 taken over", "0.5", true, {Option(673, 6087), Option(143, 6081)}, {{"673", "5001"}}},
      {"screen 6017 taken over", "1.0", true, {Option(673, 6087), Option(143, 6017)},
       {{"673", Name(6017)}, {"115", {}}}},
      {"black-and-white screen", "1.0", true, {Option(673, 6087), Option(143, 6018)},
       {{"673", Name(6018)}, {"115", Name(5971)}}},
      {"allowed, as imported", "1.0", true, {Option(673, 6017)}, {{"673", Name(6017)}, {"115", {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseProduct({.vcpt = c.vcpt, .features = kCopiesFeatures});
    Job job;
    job.docProp = c.docProp;
    // Permission is given here through the DEVMODE's colour field alone; it overrides the colour
    // that Run sets by default.
    job.devmode = [&](DEVMODEW& dm) { dm.dmColor = c.colourAllowed ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME; };
    ExpectLines(Ticket(job), c.lines);
  }
  // A screen taken over must be one the model offers for 673.
  UseProduct({.vcpt = "1.0",
              .features = "F673 = option 6019 : 6018, 6019, 6087\nF143 = option 6017 : 6017, 6018, 6019, 6087\n"
                          "F115 = option 5970 : 5970, 5971\n"});
  Job offered;
  // 6017 is in this model's list for 143 but not in its list for 673, so it is not taken over and
  // 673 stays at 6087.
  offered.docProp = {Option(673, 6087), Option(143, 6017)};
  offered.devmode = [](DEVMODEW& dm) { dm.dmColor = DMCOLOR_COLOR; };
  ExpectLines(Ticket(offered), {{"673", Name(6087)}});
}

// With colour tied to a tag in the job's name, the colour test reads the title the job
// chose (the preset title here), so the title is settled before the colour mode: a tagged
// title keeps the model's colour mode (not written), an untagged one is black and white.
TEST_F(TicketIdentity, ColourTagOfTheChosenTitle) {
  UseProduct({.vcpt = "0.5", .features = kCopiesFeatures});
  // Run asks for colour in the DEVMODE, so with this setting the black-and-white result for "Plan"
  // can only come from the absent tag.
  StoreDevice(List({Boolean(665, true)}));
  const struct {
    const char16_t* title;
    const char* shown;
    // The tag counts as "@C" and also as "%40c", with the sign percent-encoded and the letter in
    // lower case. Either way the title is shown as the job gave it, tag included.
    std::optional<std::string> mode;
  } cases[] = {{u"Plan@C", "Plan@C", {}}, {u"Plan%40c", "Plan%40c", {}}, {u"Plan", "Plan", Name(6018)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Job job;
    job.docProp = {Text(1015, c.title)};
    ExpectLines(Ticket(job), {{"78", c.shown}, {"673", c.mode}});
  }
}

TEST_F(TicketIdentity, CopiesCollationOffsetAndResolution) {
  ByteBuffer resolution;
  // Builds a 12-byte value from three LONGs of 4 bytes. The first two appear in the ticket as
  // "1200x1200", which differs from the model's own 600x600, so the source of the line is plain.
  for (LONG v : {1200, 1200, 1}) resolution.append(reinterpret_cast<const BYTE*>(&v), 4);
  struct Case {
    const char* what;
    int family;
    const char* vcpt;
    std::vector<AttributeBytes> docProp;
    // These go to the DEVMODE and compete with the private settings: dmCopies 3 beats a 43 of 7
    // unless 44 is 5401, and dmCollate 1 loses to a 45 of 5411 when 415 is 8091. Job type 7901
    // collates even with dmCollate 0. An offset count of 0 is written only when 147 is set, while
    // 2 is written without it.
    SHORT copies, collate;
    Lines lines;
  } cases[] = {
      {"copies from the DEVMODE", 8430, "0.5", {Integer(43, 7)}, 3, 0, {{"43", "3"}, {"45", Name(5411)}}},
      {"copies kept", 8430, "0.5", {Option(44, 5401), Integer(43, 7)}, 3, 1, {{"43", "7"}, {"45", Name(5410)}}},
      {"collation kept", 8430, "0.5", {Option(415, 8091), Option(45, 5411)}, 1, 1, {{"45", Name(5411)}}},
      {"print-with job collates", 8430, "0.5", {Option(36, 7901)}, 1, 0, {{"45", Name(5410)}}},
      {"family D proof collates", 8433, "1.0", {Option(36, 7899), Option(45, 5411), Option(800, 9791)}, 2, 0,
       {{"45", Name(5410)}, {"36", Name(7899)}}},
      {"family D proof below 1.0", 8433, "0.5", {Option(36, 7899), Option(45, 5411)}, 2, 0, {{"45", Name(5411)}}},
      {"offset count 0 without offset", 8430, "0.5", {Integer(148, 0)}, 1, 0, {{"148", {}}}},
      {"offset count 2", 8430, "0.5", {Integer(148, 2)}, 1, 0, {{"148", "2"}}},
      {"offset count 0 with offset", 8430, "0.5", {Integer(148, 0), Values(147, {6361})}, 1, 0,
       {{"148", "0"}}},
      {"resolution kept without print mode", 8430, "0.5",
       {AttributeBytes(94, AttributeBytesDataBlobValue(resolution))}, 1, 0, {{"94", "1200x1200"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseProduct({.family = c.family, .vcpt = c.vcpt, .features = kCopiesFeatures});
    Job job;
    job.docProp = c.docProp;
    // Run calls this after filling in its own defaults, so these values replace one copy and
    // uncollated.
    job.devmode = [&](DEVMODEW& dm) {
      dm.dmCopies = c.copies;
      dm.dmCollate = c.collate;
    };
    ExpectLines(Ticket(job), c.lines);
  }
  // Without F 415 the collation follows dmCollate.
  for (const auto& [collate, value] : {std::pair<SHORT, int32_t>{1, 5410}, {0, 5411}}) {
    SCOPED_TRACE(collate);
    // This model declares neither 415 nor 44, so no setting can hold back the DEVMODE: dmCollate 1
    // gives 5410 and 0 gives 5411.
    UseProduct({.features = "F45 = option 5410 : 5410, 5411\nF43 = integer 1\n"});
    Job job;
    job.devmode = [&](DEVMODEW& dm) {
      dm.dmCopies = 2;
      dm.dmCollate = collate;
    };
    ExpectLines(Ticket(job), {{"45", Name(value)}});
  }
  // A model with print modes takes the resolution from them.
  UseProduct({.features = std::string(kCopiesFeatures) + "F52 = option 5470 : 5470, 5471\n"});
  Job job;
  job.docProp = {AttributeBytes(94, AttributeBytesDataBlobValue(resolution))};
  // The same value was written as "1200x1200" in the table above; declaring F52 is what keeps it
  // out of 94 here.
  EXPECT_EQ(Ticket(job).At("94"), std::nullopt);
}

}  // namespace
