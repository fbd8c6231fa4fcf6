// Whole saved jobs through the host on a model with job storage (GN34, family 8430): a
// user whose passcode an older driver left stored gets it, in its printer form, in the
// ticket of a saved job that brings none (GN34 has both passcode features under one
// rule, so the secure-job value serves both); another user's job does not, and a job's own
// passcode is never replaced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostjob_fixture.h"
#include "support/job_ticket.h"
#include "support/streamdecoder.h"
#include "jobframe.h"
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
