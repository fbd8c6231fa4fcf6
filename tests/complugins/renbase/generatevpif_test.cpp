// The ticket's frame: the switch, the text or XML form, the feature set, the encoding and
// one product's media-type syntax.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ticket_fixture.h"
#include "v2util/exceptions.h"
#include "v2util/executioncontext.h"

namespace {

using namespace renbase_test;
using ::testing::HasSubstr;
using ::testing::Not;

class GenerateVpif : public TicketTest {};

// A disabled switch and a model that cannot be populated both answer false, while a null DEVMODE
// throws. In all three cases the output buffer must stay empty, so a caller never sends half a
// ticket.
TEST_F(GenerateVpif, SwitchOffOrNoModelGivesNoTicket) {
  UseProduct({});
  EXPECT_FALSE(Run({Text(78, u"t")}, 0x80, /*ticketOn=*/false));
  EXPECT_TRUE(output_.isEmpty());
  // Without a DEVMODE there is no job to describe.
  JobDevmode job(List({Boolean(286, true)}));
  EXPECT_THROW(ticketing_.GenerateVpif(printer_, nullptr, &pdev_, *job.settings, output_, 0x80, 0x1000, &product_,
                                       nullptr, nullptr),
               ExceptionInvalidArgumentNullPointer);
  EXPECT_TRUE(output_.isEmpty());
  std::filesystem::remove(driverDir_ + "/TK01.GPD");  // the model cannot be populated
  EXPECT_FALSE(Run({Text(78, u"t")}));
  EXPECT_TRUE(output_.isEmpty());
  // Checked after the throwing call and the failed run, so an execution context left on this
  // thread's stack by either would show here.
  EXPECT_TRUE(UtilitiesDllPerThreadStorage::GetExecutionContextStack().IsEmpty());
}

TEST_F(GenerateVpif, TextTicketWhenTheDeviceAsksForIt) {
  UseProduct({});
  // 8701 selects the text form and 8700 the XML form. The same job runs through both, so only the
  // device setting can make the difference.
  for (auto [format, text] : {std::pair{8701u, true}, std::pair{8700u, false}}) {
    TicketFormat(format);
    ASSERT_TRUE(Run({Text(78, u"Q3 \"final\"\n@PJL SET HOLD=ON"), Option(46, 5421)}));
    if (!text) {
      EXPECT_THAT(Output(), HasSubstr("<job-ticket"));
      continue;
    }
    const std::string ticket = Output();
    // rfind with position 0 is a starts-with test, so the three header lines must come first and
    // in this order. The quotes and the line break of the title are dropped, which joins the two
    // halves into "Q3 final@PJL SET HOLD=ON".
    EXPECT_EQ(ticket.rfind("%VLTbegin: 001.0300\n%VLTtitle: Q3 final@PJL SET HOLD=ON\n", 0), 0u) << ticket;
    EXPECT_THAT(ticket, HasSubstr("\n%VLTrequirements: duplex\n"));
    // A title that kept its line break would put @PJL at the start of a line, where a printer
    // could take it for a command.
    EXPECT_THAT(ticket, Not(HasSubstr("\n@PJL")));
  }
}

TEST_F(GenerateVpif, FeatureSetFollowsTheJobTypeAndPasscodesNeverLeave) {
  UseProduct({});
  // A passcode typed for the job makes it a secure job, a fax job too.
  struct Case {
    // Job type 7894 gives set 228 without a passcode and 218 with one. The other job types are
    // tried only with a passcode and give 218 too.
    DWORD jobType;
    const char16_t* typed;
    const char* set;
  } cases[] = {{7894, u"", "228"}, {7894, u"4711secret", "218"}, {7899, u"4711secret", "218"},
               {7890, u"4711secret", "218"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jobType);
    // Both passcodes end in "secret", so one substring search over the whole ticket finds either
    // of them, wherever it might turn up.
    ASSERT_TRUE(Run({Option(36, c.jobType), Text(960, c.typed), Text(965, u"0815secret"),
                     Text(78, u"Budget \"Q3\"\n@PJL EOJ")}));
    const Xml xml = Parse();
    EXPECT_EQ(xml.featureSet, c.set);
    EXPECT_THAT(Output(), Not(HasSubstr("secret")));
    EXPECT_EQ(xml.features.count("960"), 0u);
    EXPECT_EQ(xml.features.count("965"), 0u);
    // An ASSERT, because the next line dereferences the result of find. Unlike the text form, the
    // XML value keeps its quotes and loses only the line break.
    ASSERT_EQ(xml.features.count("78"), 1u);
    EXPECT_EQ(xml.features.find("78")->second, "Budget \"Q3\"@PJL EOJ");  // one value, controls gone
  }
}

TEST_F(GenerateVpif, EncodingByTicketLevelAndDriverKind) {
  // Form 2 needs both a level of at least 1.0 and a kind other than 0x400. Level 1.0 with kind
  // 0x400, level 0.5 and the unreadable level "n/a" all fall back to form 1.
  struct Case {
    const char* vcpt;
    uint64_t kind;
    const char* form;
  } cases[] = {{"1.0", 0x80, "2"}, {"1.5", 0x40, "2"}, {"1.0", 0x400, "1"}, {"0.5", 0x80, "1"}, {"n/a", 0x80, "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.vcpt) + " " + std::to_string(c.kind));
    UseProduct({.vcpt = c.vcpt});
    ASSERT_TRUE(Run({}, c.kind));
    EXPECT_EQ(Parse().form, c.form);
  }
}

TEST_F(GenerateVpif, KP31ReadsMediaTypesByName) {
  // The media type is placed once directly in collection 210 and once in a 210 nested in 477. Both
  // places must be handled, which is why two elements are counted below.
  const auto media = [](DWORD type) { return Collection(210, List({Option(175, type)})); };
  const auto current = [](DWORD type) { return Collection(477, List({Collection(210, List({Option(175, type)}))})); };
  // TK01 is the control: with the same family, level and settings it must keep the keyword syntax,
  // so the change hangs on the product id alone.
  for (const char* id : {"KP31", "TK01"}) {
    SCOPED_TRACE(id);
    UseProduct({.id = id, .family = 8433, .vcpt = "1.0"});
    ASSERT_TRUE(Run({media(6805), current(6801)}));
    const std::string xml = Output();
    const bool kp31 = std::string(id) == "KP31";
    EXPECT_EQ(xml.find(R"(syntax="keyword")") == std::string::npos, kp31) << xml;
    size_t byName = 0;
    // The step past each match keeps find from returning the same position forever.
    for (size_t at = 0; (at = xml.find(R"(<media-type syntax="name">)", at)) != std::string::npos; ++at) ++byName;
    EXPECT_EQ(byName, kp31 ? 2u : 0u) << xml;
    // Parsed again so that the rewritten text is still read as a ticket.
    Parse();
  }
  // The text ticket is never rewritten.
  UseProduct({.id = "KP31", .family = 8433, .vcpt = "1.0"});
  TicketFormat(8701);
  ASSERT_TRUE(Run({media(6805)}));
  EXPECT_THAT(Output(), HasSubstr("%VLTpaperType-opacity: opaque\n"));
}

// Secure, saved and proof jobs of one printer in the state store: a spooler job, the
// numbered job name, the private settings, and both forms of the ticket decoded.
TEST_F(GenerateVpif, SecureSavedAndProofJobsInBothForms) {
  // The product declares the features that the three jobs use. The passcodes 4711 and 2468 have
  // four digits each and so fit the 4..8 limits given for 638 and 202/203/640.
  UseProduct({.features = "F639 = option 8795 : 8795\nF63 = option 5530 : 5530, 5531, 5532\nF736 = string\n"
                          "F800 = option 9790 : 9790\nF43 = integer 1\nF82 = string\n",
              .strings = "638 = 4..8 0123456789\n202/203/640 = 4..8 0123456789\n"});
  SetContext(winstub::ProcessContext::Spooler, u"spooler");
  const DWORD jobId = winstub::StartJob(printer_, u"Report.pdf", tamrix_test::MakeTempDir() + "/job.prn");
  // The PDEV carries the spooler's job id. The document name Report.pdf given to StartJob is the
  // one the saved job expects in feature 736.
  pdev_.SetItemLong(PdevItemId::JobId, static_cast<LONG>(jobId));
  // Each case pairs its settings and copy count with the lines expected in XML and in text. The
  // proof job is set as 7899 but is written as 7890, with 9790 in feature 800 beside it.
  const TicketCase cases[] = {
      {"secure", {Option(36, 7891), Text(960, u"4711")}, 1,
       {{"36", Name(7891)}, {"639", Name(8795)}, {"638", Protected(u"4711")}, {"960", {}}},
       {{"%VLTcopyCount", "1"}}},
      {"saved", {Option(36, 7898), SavedJob({Option(641, 8795), Blob(640, "2468")})}, 2,
       {{"36", Name(7898)}, {"202.63", Name(5531)}, {"202.203[0].640", Protected(u"2468")}, {"78", {}},
        {"736", "Report.pdf"}},
       {{"%VLTdisposition", "SAVE"}, {"%VLTcopyCount", "2"}}},
      {"proof", {Option(36, 7899), Option(800, 9790), SavedJob({Text(65, u"Proof")})}, 1,
       {{"36", Name(7890)}, {"202.63", Name(5530)}, {"202.203[0].65", {}}},
       {{"%VLTdisposition", "PRINT"}, {"%VLTcopyCount", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Job job;
    job.docProp = c.settings;
    job.docProp.push_back(Text(78, u"Plan"));
    job.docProp.push_back(Text(82, u"Ann"));
    // The copy count travels in the DEVMODE, not in the settings list: the saved job's 2 must come
    // out as %VLTcopyCount 2.
    job.devmode = [&](DEVMODEW& dm) { dm.dmCopies = c.copies; };
    TicketFormat(8700);
    const Xml xml = Ticket(job);
    EXPECT_EQ(xml.featureSet, "218");
    ExpectLines(xml, c.xml);
    EXPECT_EQ(xml.At("82"), "Ann");
    // The text form of the same job: its own lines, never a passcode.
    TicketFormat(8701);
    ASSERT_TRUE(Run(job));
    // A copy, since the table is const. The title and sender lines are the same for all three jobs
    // and are added here instead of in each row.
    std::map<std::string, std::string> text = c.text;
    text.insert({{"%VLTtitle", "Plan"}, {"%VLTsenderName", "Ann"}});
    ExpectTextLines(Output(), text);
    // Both passcodes are looked for in each case, so a value carried over from an earlier job
    // would be noticed as well.
    EXPECT_THAT(Output(), Not(HasSubstr("4711")));
    EXPECT_THAT(Output(), Not(HasSubstr("2468")));
  }
  winstub::EndJob(printer_);
}

}  // namespace
