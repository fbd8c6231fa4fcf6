// Secure, saved and proof jobs through the host on a model with job storage (GN34): the
// ticket decoded out of the job's stream carries the job's values in both forms, the
// passcodes go out only in their printer form, and none reaches a trace.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hostjob_fixture.h"
#include "jobframe.h"
#include "support/job_ticket.h"
#include "support/streamdecoder.h"
#include "support/trace_capture.h"

namespace {

using namespace tamrix_test;

// Job types, dispositions and the ticket forms the device asks for.
constexpr DWORD kNormal = 7890, kSecure = 7891, kSaved = 7898, kProof = 7899;
constexpr DWORD kPrint = 5530, kSave = 5531;
constexpr DWORD kXmlTicket = 8700, kTextTicket = 8701;
// The application's escape that sets a device-context item, and the item of the passcode.
constexpr ULONG kSetItemEscape = 0xF43574AA;
constexpr uint32_t kPasscodeItem = 30;

class HostJobTicket : public HostJobTest {
 protected:
  // Prints one page of a job named "Report.pdf" on GN34 and answers the ticket that the
  // stream carries. A `passcode` is handed to the device context by the application's
  // item escape before the job starts.
  std::string Ticket(uint32_t kind, const HostJobSetup& setup, const std::u16string& passcode = u"") {
    Open("GN34", kind, setup);
    if (HasFatalFailure()) return {};
    unidrv::HostJob job(*host_, context_, *stream_, pdl_);
    if (!passcode.empty()) {
      // {item id, byte count, the text with its NUL}
      const uint32_t size = static_cast<uint32_t>(2 * (passcode.size() + 1));
      std::vector<BYTE> in(8 + size);
      const uint32_t head[2] = {kPasscodeItem, size};
      std::memcpy(in.data(), head, sizeof head);
      std::memcpy(in.data() + 8, passcode.c_str(), size);
      EXPECT_EQ(job.Escape(kSetItemEscape, static_cast<ULONG>(in.size()), in.data(), 0, nullptr), 1u);
    }
    EXPECT_TRUE(job.Run({TestPage(16, 8, 0)}, u"Report.pdf", 12)) << job.GetError();
    const DecodedStream decoded = Decode(Stream());
    EXPECT_TRUE(decoded.ok()) << decoded.Dump();
    EXPECT_EQ(decoded.pages.size(), 1u);
    const std::string ticket = decoded.JobTicket();
    EXPECT_FALSE(ticket.empty()) << decoded.Dump();
    Close();
    return ticket;
  }
};

// Each job in both ticket forms and both PDLs. The XML ticket holds the job type, the
// passcodes in their printer form and the saved-job entry; the text ticket, which has no
// passcode line, the disposition and the copies.
TEST_F(HostJobTicket, SecureSavedAndProofJobsInBothForms) {
  const TicketCase cases[] = {
      {"secure job with a typed passcode",
       {Option(36, kSecure), Text(960, u"73519"), Text(965, u"19375")},
       1,
       {{"36", Name(kSecure)}, {"639", Name(8795)}, {"638", Protected(u"73519")}, {"960", {}}, {"965", {}}},
       {{"%VLTdisposition", "PRINT"}, {"%VLTcopyCount", "1"}}},
      {"secure job without a passcode: the empty text protected",
       {Option(36, kSecure)},
       1,
       {{"36", Name(kSecure)}, {"638", Protected(u"")}},
       {{"%VLTdisposition", "PRINT"}}},
      {"saved job with a name and a passcode",
       {Option(36, kSaved), SavedJob({Text(65, u"Keep"), Option(641, 8795), Blob(640, "55117")})},
       2,
       {{"36", Name(kSaved)},
        {"202.63", Name(kSave)},
        {"202.203[0].65", "Keep"},
        {"202.203[0].640", Protected(u"55117")},
        {"638", {}}},
       {{"%VLTdisposition", "SAVE"}, {"%VLTcopyCount", "2"}}},
      {"saved job without a name: the title, the document name kept",
       {Option(36, kSaved), Text(78, u"Plan"), SavedJob({})},
       1,
       {{"202.203[0].65", "Plan"}, {"78", {}}, {"736", "Report.pdf"}},
       {{"%VLTdisposition", "SAVE"}}},
      {"one-copy proof prints as a normal job",
       {Option(36, kProof), SavedJob({Text(65, u"Proof 1")})},
       1,
       {{"36", Name(kNormal)}, {"202.63", Name(kPrint)}, {"202.203[0].65", {}}},
       {{"%VLTdisposition", "PRINT"}, {"%VLTcopyCount", "1"}}},
      {"proof of two copies stays a proof",
       {Option(36, kProof), SavedJob({Text(65, u"Proof 1")})},
       2,
       {{"36", Name(kProof)}, {"202.63", Name(kSave)}, {"202.203[0].65", "Proof 1"}},
       {{"%VLTdisposition", "SAVE"}, {"%VLTcopyCount", "2"}}},
  };
  for (const TicketCase& c : cases) {
    for (uint32_t kind : {0x80u, 0x40u}) {
      SCOPED_TRACE(std::string(c.what) + (kind == 0x80 ? ", PCL 5" : ", PCL XL"));
      const XmlTicket xml =
          ParseXmlTicket(Ticket(kind, {.settings = c.settings, .copies = c.copies, .ticketForm = kXmlTicket}));
      EXPECT_EQ(xml.featureSet, "218");
      ExpectLines(xml, c.xml);

      ExpectTextLines(Ticket(kind, {.settings = c.settings, .copies = c.copies, .ticketForm = kTextTicket}), c.text);
    }
  }
}

// No passcode, plain or in its printer form, reaches a trace during a secure or a saved
// job, whether the settings or the application give it; a ticket holds a passcode only in
// its printer form, and the text ticket none.
TEST_F(HostJobTicket, PasscodesStayOutOfTracesAndTheirPlainForm) {
  const struct Job {
    const char* what;
    std::vector<AttributeBytes> settings;
    std::u16string escaped;  // the passcode the application hands over
    const char* line;        // the XML line of the passcode the printer gets
    std::string passcode;
  } jobs[] = {
      {"secure, the typed passcode first",
       {Option(36, kSecure), Text(960, u"73519"), Text(965, u"19375")},
       u"86420",
       "638",
       Protected(u"73519")},
      {"secure, the application's passcode", {Option(36, kSecure)}, u"86420", "638", Protected(u"86420")},
      {"saved",
       {Option(36, kSaved), Text(965, u"19375"), SavedJob({Option(641, 8795), Blob(640, "55117")})},
       u"",
       "202.203[0].640",
       Protected(u"55117")},
  };
  const std::string plain[] = {"73519", "19375", "55117", "86420"};
  const std::string secrets[] = {
      plain[0], plain[1], plain[2], plain[3], Protected(u"73519"), Protected(u"55117"), Protected(u"86420")};
  for (const Job& job : jobs) {
    for (DWORD form : {kXmlTicket, kTextTicket}) {
      SCOPED_TRACE(std::string(job.what) + " job, ticket form " + std::to_string(form));
      TraceCapture capture;
      const std::string ticket = Ticket(0x40, {.settings = job.settings, .ticketForm = form}, job.escaped);
      const std::vector<std::string> traced = capture.Texts();
      // The spooler does not know the job: its owner lookup fails and traces.
      ASSERT_FALSE(traced.empty());
      for (const std::string& secret : secrets) {
        for (const std::string& text : traced) EXPECT_EQ(text.find(secret), std::string::npos) << text;
        if (form == kTextTicket) {
          EXPECT_EQ(ticket.find(secret), std::string::npos) << ticket;
        }
      }
      for (const std::string& secret : plain) EXPECT_EQ(ticket.find(secret), std::string::npos) << ticket;
      if (form == kXmlTicket) {
        const XmlTicket xml = ParseXmlTicket(ticket);
        EXPECT_EQ(xml.At("960"), std::nullopt);
        EXPECT_EQ(xml.At("965"), std::nullopt);
        EXPECT_EQ(xml.At(job.line), job.passcode);
      }
    }
  }
}

}  // namespace
