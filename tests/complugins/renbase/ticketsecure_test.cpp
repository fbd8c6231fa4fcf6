// The ticket lines of secure, saved and proof jobs: which job type, passcode and
// saved-job fields the ticket carries for a model, the job's settings, PDEV items and
// the printer's device settings; and that passcodes never reach a trace.
#include <string>
#include <vector>

#include "support/trace_capture.h"
#include "ticket_fixture.h"
#include "v2util/exceptions.h"

namespace {

using namespace renbase_test;

// Job types.
constexpr DWORD kNormal = 7890, kSecure = 7891, kMailbox = 7895, kSaved = 7898, kProof = 7899;

// Secure printing with a passcode flag on by default, the saved-job collection, the
// secure-print request and the proof conversion; passcodes of 4 to 8 digits.
const char* const kSecureFeatures =
    "F639 = option 8795 : 8795\nF63 = option 5530 : 5530, 5531, 5532\nF736 = string\n"
    "F800 = option 9790 : 9790\nF43 = integer 1\nF82 = string\n";
// Each line gives a length range and the permitted characters. The nine-digit passcodes used below
// exceed the 4 to 8 range on purpose: they are expected on the ticket in full, neither cut nor
// dropped.
const char* const kSecureStrings = "638 = 4..8 0123456789\n202/203/640 = 4..8 0123456789\n206/71 = 0..32 abcx\n";

// A secure-print request whose first item holds `text`.
AttributeBytes List206(const char16_t* text) {
  // The ticket shows this text as 206[0].71.
  return Collection(206, List({Collection(0, List({Text(71, text)}))}));
}

class TicketSecure : public TicketTest {
 protected:
  // After the base set-up, the tests run as an application of user jdoe.
  void SetUp() override {
    TicketTest::SetUp();
    SetContext(winstub::ProcessContext::Application, u"jdoe");
  }
  // The extra text is joined directly to kSecureFeatures, which ends in a line break, so it must
  // consist of complete feature lines in the same format.
  void UseSecureProduct(const char* more = "") {
    UseProduct({.features = std::string(kSecureFeatures) + more, .strings = kSecureStrings});
  }
};

// A passcode typed in 960 turns normal job 7890 into secure job 7891 and drops the saved-job
// fields. A job that is already secure may also take its passcode from the PDEV or from 965. With
// flag 639 at 8796 none is fetched and an imported one stays as its bytes in hex, AB as 4142. With
// 943 at 10221 the printer chooses, so 638 is left out even if the PDEV holds one.
TEST_F(TicketSecure, SecurePrintWithAndWithoutAPasscode) {
  struct Case {
    const char* what;
    std::vector<AttributeBytes> docProp;
    const char16_t* pdevPasscode;
    // An empty string expects the line to be present without a value, {} expects no such line. A
    // secure job without a passcode is the first kind, a normal job the second.
    Lines lines;
  } cases[] = {
      {"typed passcode makes a normal job secure", {Option(36, kNormal), Text(960, u"4711"), SavedJob({Text(65, u"Old")})},
       u"", {{"36", Name(kSecure)}, {"639", Name(8795)}, {"638", Protected(u"4711")}, {"202.63", {}},
             {"202.203[0].65", {}}}},
      {"secure job, passcode from the PDEV", {Option(36, kSecure)}, u"2468",
       {{"36", Name(kSecure)}, {"638", Protected(u"2468")}}},
      {"secure job, passcode from the second source", {Option(36, kSecure), Text(965, u"1357")}, u"",
       {{"638", Protected(u"1357")}}},
      {"secure job without a passcode", {Option(36, kSecure)}, u"", {{"36", Name(kSecure)}, {"638", ""}}},
      {"longest passcode", {Option(36, kSecure), Text(960, u"12345678")}, u"", {{"638", Protected(u"12345678")}}},
      {"too long a passcode goes as typed", {Option(36, kSecure), Text(960, u"123456789")}, u"",
       {{"638", Protected(u"123456789")}}},
      {"passcode flag off: the imported passcode stays", {Option(36, kSecure), Option(639, 8796), Blob(638, "AB")},
       u"2468", {{"638", "4142"}}},
      {"printer makes up the passcode", {Option(36, kSecure), Option(943, 10221), Blob(638, "AB")}, u"2468",
       {{"638", {}}, {"639", {}}, {"36", Name(kSecure)}}},
      {"printer makes up the passcode, normal job", {Option(36, kNormal), Option(943, 10221), Option(639, 8795)},
       u"2468", {{"638", {}}, {"639", Name(8795)}}},
      {"normal job: no passcode", {Option(36, kNormal), Blob(638, "AB")}, u"2468", {{"638", {}}}},
      {"blank secure-print request", {List206(u" ")}, u"", {{"206[0].71", {}}}},
      {"secure-print request", {List206(u"ab")}, u"", {{"206[0].71", "ab"}}},
  };
  UseSecureProduct();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The PDEV belongs to the fixture and outlives a pass, so it is set even to an empty string;
    // otherwise the passcode of the case before would remain.
    pdev_.SetItemString(PdevItemId::JobPasscode, CXString(c.pdevPasscode));
    Job job;
    job.docProp = c.docProp;
    const Xml xml = Ticket(job);
    ExpectLines(xml, c.lines);
    // 960 and 965 only feed 638, so neither may appear on the ticket under its own number,
    // whatever the case.
    EXPECT_EQ(xml.At("960"), std::nullopt);
    EXPECT_EQ(xml.At("965"), std::nullopt);
  }
}

TEST_F(TicketSecure, DeviceSetting486MakesEveryJobSecureAtTheTopLevelOnly) {
  UseSecureProduct();
  // A passcode is available from the start, so a missing 638 below means that the job did not
  // count as secure, not that there was nothing to send.
  pdev_.SetItemString(PdevItemId::JobPasscode, CXString(u"9999"));
  Job job;
  // The job itself asks for no passcode (8796). That lets the second ticket show the device
  // setting overriding it with 8795. The same job is used for all three tickets, so only the
  // stored device settings differ.
  job.docProp = {Option(36, kNormal), Option(639, 8796)};
  // Inside the device-settings collection the setting means nothing here.
  StoreDevice(List({Collection(926, List({Option(486, 8620)}))}));
  ExpectLines(Ticket(job), {{"36", Name(kNormal)}, {"639", "8796"}, {"638", {}}});
  // At the top level: the passcode of a secure job, while the job type stays normal.
  StoreDevice(List({Option(486, 8620)}));
  ExpectLines(Ticket(job), {{"36", Name(kNormal)}, {"639", Name(8795)}, {"638", Protected(u"9999")}});
  // Any other value of the setting: a normal job.
  StoreDevice(List({Option(486, 8621)}));
  ExpectLines(Ticket(job), {{"639", "8796"}, {"638", {}}});
}

// A saved job without a name takes its title from 78, and the 78 line then disappears; an empty
// name counts as a name and is kept. Passcode 640 is protected only for a saved or mailbox job
// whose flag 641 is 8795. Otherwise its bytes go out in hex, 1234 as 31323334.
TEST_F(TicketSecure, SavedJobNamesAndPasscodes) {
  const std::u16string longName(255, u'n');
  struct Case {
    const char* what;
    DWORD jobType;
    // Settings inside the saved job's own entry, unlike the job type and the title, which are set
    // at the top level.
    std::vector<AttributeBytes> entry;
    Lines lines;
  } cases[] = {
      {"no name: the title", kSaved, {}, {{"202.203[0].65", "Plan"}, {"78", {}}, {"736", "Report.pdf"}}},
      {"name kept", kSaved, {Text(65, u"Keep")}, {{"202.203[0].65", "Keep"}, {"78", {}}}},
      {"empty name kept", kSaved, {Text(65, u"")}, {{"202.203[0].65", ""}}},
      {"long name kept", kSaved, {Text(65, longName.c_str())},
       {{"202.203[0].65", CXString(longName).GetAsUtf8()}}},
      {"mailbox job keeps its title", kMailbox, {}, {{"78", "Plan"}, {"202.203[0].65", {}}}},
      {"passcode", kSaved, {Option(641, 8795), Blob(640, "1234")}, {{"202.203[0].640", Protected(u"1234")}}},
      {"empty passcode", kSaved, {Option(641, 8795), Blob(640, "")}, {{"202.203[0].640", ""}}},
      {"longest passcode", kSaved, {Option(641, 8795), Blob(640, "12345678")},
       {{"202.203[0].640", Protected(u"12345678")}}},
      {"too long a passcode goes as typed", kSaved, {Option(641, 8795), Blob(640, "123456789")},
       {{"202.203[0].640", Protected(u"123456789")}}},
      {"mailbox passcode", kMailbox, {Option(641, 8795), Blob(640, "1234")},
       {{"202.203[0].640", Protected(u"1234")}}},
      {"no passcode flag", kSaved, {Blob(640, "1234")}, {{"202.203[0].640", "31323334"}}},
      {"normal job", kNormal, {Option(641, 8795), Blob(640, "1234")}, {{"202.203[0].640", "31323334"}}},
  };
  UseSecureProduct();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Job job;
    job.docProp = {Option(36, c.jobType), Text(78, u"Plan"), SavedJob(c.entry)};
    ExpectLines(Ticket(job), c.lines);
  }
}

// Without F736 in the model the name comes from the document, Report.pdf, and not from title Plan,
// so the 78 line stays. Mailbox jobs get a name here too, although they get none in the test
// above; a normal job still has none.
TEST_F(TicketSecure, SavedJobNameWithoutTheDocumentNameFeature) {
  UseProduct({.features = "F639 = option 8795 : 8795\nF63 = option 5530 : 5530, 5531, 5532\n"});
  for (DWORD type : {kSaved, kMailbox, kNormal}) {
    SCOPED_TRACE(type);
    Job job;
    job.docProp = {Option(36, type), Text(78, u"Plan"), SavedJob({})};
    ExpectLines(Ticket(job), {{"202.203[0].65", type == kNormal ? std::nullopt : std::optional("Report.pdf")},
                              {"78", "Plan"}});
  }
}

// The conversion needs exactly the one-copy case and 800 at its default 9790. The job then becomes
// 7890 with 202.63 at 5530 and loses its saved name. With two copies, or with 800 at 9791, it
// stays 7899 with 5531 and keeps Proof 1.
TEST_F(TicketSecure, OneCopyProofPrintsAsANormalJob) {
  struct Case {
    const char* what;
    SHORT copies;
    std::vector<AttributeBytes> more;
    bool converted;
  } cases[] = {
      {"one copy", 1, {}, true},
      {"two copies", 2, {}, false},
      {"conversion off", 1, {Option(800, 9791)}, false},
  };
  UseSecureProduct();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Job job;
    job.docProp = {Option(36, kProof), SavedJob({Text(65, u"Proof 1")})};
    job.docProp.insert(job.docProp.end(), c.more.begin(), c.more.end());
    job.devmode = [&](DEVMODEW& dm) { dm.dmCopies = c.copies; };
    const Xml xml = Ticket(job);
    // Checked before the branch, because the feature set must be the same whether or not the proof
    // is converted.
    EXPECT_EQ(xml.featureSet, "218");
    if (c.converted) {
      ExpectLines(xml, {{"36", Name(kNormal)}, {"202.63", Name(5530)}, {"202.203[0].65", {}}});
    } else {
      ExpectLines(xml, {{"36", Name(kProof)}, {"202.63", Name(5531)}, {"202.203[0].65", "Proof 1"}});
    }
  }
}

TEST_F(TicketSecure, PasscodesNeverReachATrace) {
  // Starts before the product is set up, so traces written during that step are searched as well.
  tamrix_test::TraceCapture capture;
  UseSecureProduct();
  // A spooler job that the spooler does not know: the owner lookup throws and traces.
  pdev_.SetItemLong(PdevItemId::JobId, 4242);
  // The four passcode sources hold four different numbers, so a match in a trace shows which one
  // leaked.
  pdev_.SetItemString(PdevItemId::JobPasscode, CXString(u"86420"));
  Job job;
  job.docProp = {Option(36, kSaved), Text(960, u"73519"), Text(965, u"19375"),
                 SavedJob({Option(641, 8795), Blob(640, "55117")})};
  const Xml xml = Ticket(job);
  const std::vector<std::string> traced = capture.Texts();
  // Without any trace the search below would pass with nothing to look at.
  ASSERT_FALSE(traced.empty());
  // Shows that a passcode really went through the ticket code, and that the typed 960 wins over
  // both the PDEV and 965.
  EXPECT_EQ(xml.At("638"), Protected(u"73519"));
  // The protected forms of the two passcodes from the job's own 960 and 640 are searched too,
  // since a trace must not carry the encoded value either.
  for (const std::string& secret :
       {std::string("73519"), std::string("19375"), std::string("86420"), std::string("55117"),
        Protected(u"73519"), Protected(u"55117")}) {
    for (const std::string& text : traced) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
}

}  // namespace
