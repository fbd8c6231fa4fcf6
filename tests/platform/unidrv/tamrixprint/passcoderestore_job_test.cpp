// Whole saved jobs through the host on a model with job storage (GN34, family 8430): a
// user whose passcode an older driver left stored gets it, in its printer form, in the
// ticket of a saved job that brings none (GN34 has both passcode features under one
// rule, so the secure-job value serves both); another user's job does not, and a job's own
// passcode is never replaced.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "hostjob_fixture.h"
#include "support/job_ticket.h"
#include "support/streamdecoder.h"
#include "jobframe.h"
#include "tamrixprint.h"
#include "v2util/dataencrypter.h"
#include "v2util/user.h"
#include "win/environment.h"

namespace {

using namespace tamrix_test;

constexpr DWORD kSaved = 7898;
constexpr DWORD kXmlTicket = 8700;

class PasscodeRestoreJob : public HostJobTest {
 protected:
  void TearDown() override {
    winstub::ResetEnvironment();
    HostJobTest::TearDown();
  }
  static void SetUser(const char16_t* name) {
    winstub::Environment env = winstub::CurrentEnvironment();
    env.userName = name;
    winstub::SetEnvironment(env);
  }
  // The saved-job passcode line of the XML ticket of one saved job.
  std::optional<std::string> SavedJobPasscode(uint32_t kind, const std::vector<AttributeBytes>& saved) {
    Open("GN34", kind, {.settings = {Option(36, kSaved), SavedJob(saved)}, .ticketForm = kXmlTicket});
    if (HasFatalFailure()) return std::nullopt;
    unidrv::HostJob job(*host_, context_, *stream_, pdl_);
    EXPECT_TRUE(job.Run({TestPage(16, 8, 0)}, u"Report.pdf", 1)) << job.GetError();
    const DecodedStream decoded = Decode(Stream());
    EXPECT_TRUE(decoded.ok()) << decoded.Dump();
    Close();
    return ParseXmlTicket(decoded.JobTicket()).At("202.203[0].640");
  }
};

TEST_F(PasscodeRestoreJob, StoredPasscodeReachesOnlyItsUsersSavedJobs) {
  for (uint32_t kind : {0x80u, 0x40u}) {
    SCOPED_TRACE(kind == 0x80 ? "PCL 5" : "PCL XL");
    SetUser(u"alice");
    User(u"PrinterDriver")
        .StoreUserDataBytesInRegistry(u"UserPreferenceVerticalFeature", u"PasscodeKv",
                                      DataEncrypter::EncryptString(u"31415"));
    // Two jobs of the same user: the first imports the stored passcode, the second reads
    // it from the database.
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(SavedJobPasscode(kind, {Option(641, 8795)}), Protected(u"31415")) << run;
    }
    // A passcode typed for the job stays the job's.
    EXPECT_EQ(SavedJobPasscode(kind, {Option(641, 8795), Blob(640, "55117")}), Protected(u"55117"));

    SetUser(u"bob");
    const std::optional<std::string> other = SavedJobPasscode(kind, {Option(641, 8795)});
    EXPECT_NE(other, Protected(u"31415"));
    if (other) {
      EXPECT_EQ(*other, Protected(u""));
    }
    User(u"PrinterDriver").DeleteUserDataFromRegistry(u"UserPreferenceVerticalFeature", u"PasscodeKv");
  }
}

}  // namespace

namespace {

using namespace tamrix_test;

// tamrix-print's secure jobs: the application's side restores the user's stored passcode
// as the driver's user interface does, so a secure job that brings none carries it in its
// header and ticket exactly as if the user had typed it; a typed one stays; another user's
// job carries none.
class PasscodeRestoreCommand : public InOwnFolder {
 protected:
  void TearDown() override {
    winstub::ResetEnvironment();
    InOwnFolder::TearDown();
  }
  // The job's passcode lines: the header's job-type and passcode lines and the ticket's
  // secure passcode.
  std::vector<std::string> PasscodeLines(const std::string& model, const char* pdl, const std::string& user,
                                         const std::vector<std::string>& settings) {
    std::vector<std::string> args = {"--model", model, "--pdl", pdl, "-U", user, "-o", "job.prn", "JobType=Secure"};
    args.insert(args.end(), settings.begin(), settings.end());
    std::ostringstream out, err;
    EXPECT_EQ(tamrixprint::RunTamrixPrint(args, out, err, false, BuildDir() + "/lib/libtamrix.so"), 0) << err.str();
    std::ifstream in("job.prn", std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const DecodedStream decoded = Decode(bytes);
    EXPECT_TRUE(decoded.ok()) << decoded.Dump();
    std::vector<std::string> lines;
    for (const StreamItem& item : decoded.items)
      if (item.kind == ItemKind::Pjl && (item.text.find("PASSWORD") != std::string::npos ||
                                         item.text.find("SECURE") != std::string::npos))
        lines.push_back(item.text);
    if (!decoded.JobTicket().empty()) {
      const std::optional<std::string> secure = ParseXmlTicket(decoded.JobTicket()).At("638");
      lines.push_back("ticket 638 " + secure.value_or("(none)"));
    }
    return lines;
  }
};

TEST_F(PasscodeRestoreCommand, AStoredPasscodeReachesTheHeaderAndTicketOfItsUsersSecureJobs) {
  struct Row {
    const char* model;
    const WCHAR* legacyValue;  // where an older driver of the model's family kept it
    std::vector<std::string> extra;
  };
  // GN34 (family 8430) sends the passcode as typed, GN03 (8431) scrambled in its comment
  // header and with the ticket switched on.
  const Row rows[] = {{"GN34", u"PasscodeKv", {}}, {"GN03", u"PasscodeTz", {"JobTicket=true"}}};
  for (const Row& row : rows) {
    for (const char* pdl : {"pcl5", "pclxl"}) {
      SCOPED_TRACE(std::string(row.model) + " " + pdl);
      winstub::Environment env = winstub::CurrentEnvironment();
      env.userName = u"alice";
      winstub::SetEnvironment(env);
      User(u"PrinterDriver")
          .StoreUserDataBytesInRegistry(u"UserPreferenceVerticalFeature", row.legacyValue,
                                        DataEncrypter::EncryptString(u"31415"));
      winstub::ResetEnvironment();

      std::vector<std::string> typed = row.extra, none = row.extra, other = row.extra;
      typed.push_back("JobPasscode=31415");
      const std::vector<std::string> asTyped = PasscodeLines(row.model, pdl, "alice", typed);
      ASSERT_FALSE(asTyped.empty());
      // Twice: the first job imports the stored passcode, the second reads the database.
      for (int run = 0; run < 2; ++run) EXPECT_EQ(PasscodeLines(row.model, pdl, "alice", none), asTyped) << run;
      other.push_back("JobPasscode=55117");
      const std::vector<std::string> ownPasscode = PasscodeLines(row.model, pdl, "alice", other);
      EXPECT_NE(ownPasscode, asTyped);
      EXPECT_EQ(ownPasscode, PasscodeLines(row.model, pdl, "bob", other));
      // Another user has nothing stored: the job goes without a passcode.
      const std::vector<std::string> bob = PasscodeLines(row.model, pdl, "bob", none);
      for (const std::string& line : bob) EXPECT_EQ(line.find("31415"), std::string::npos) << line;
      EXPECT_NE(bob, asTyped);

      env.userName = u"alice";
      winstub::SetEnvironment(env);
      User(u"PrinterDriver").DeleteUserDataFromRegistry(u"UserPreferenceVerticalFeature", row.legacyValue);
      winstub::ResetEnvironment();
    }
  }
}

}  // namespace
