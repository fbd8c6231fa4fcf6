// The job's passcode features filled from the user's passcode database: what each
// passcode state writes when the feature services arrive, and the one restoration per
// feature on its first change.
#include <gtest/gtest.h>

#include "passcode_fixture.h"

namespace {

using namespace passcode_test;

const Rule kDigits{4, 8, u"0123456789"};
const Rule kFiveUp{5, 8, u"0123456789"};

class PasscodeRestoration : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUser(u"alice");
    // An older driver's values: the plain one for every feature, the saved-job one for 640.
    StoreLegacy(u"PasscodeTz", u"1234");
    StoreLegacy(u"SavedJobPasscodeTz", u"56789");
  }
  void TearDown() override { winstub::ResetEnvironment(); }
};

TEST_F(PasscodeRestoration, WhatEachStateWritesWhenTheFeatureServicesArrive) {
  struct Case {
    const char* why;
    Model model;
    int32_t state;
    std::string secure, savedJob;
  };
  const Case cases[] = {
      {"1: neither feature", Model{std::nullopt, std::nullopt}, 1, "<unset>", "<unset>"},
      {"2: only F 638", Model{kDigits, std::nullopt}, 2, "1234", "<unset>"},
      {"3: only F 640, its own value", Model{std::nullopt, kDigits}, 3, "<unset>", "56789"},
      {"4: same rules: the F 638 passcode in both", Model{kDigits, kDigits}, 4, "1234", "1234"},
      // The database now holds 638's passcode as the single passcode; under 640's rules
      // it is too short, so F 640 gets the empty text and nothing of 638's.
      {"5: different rules: each its own", Model{kDigits, kFiveUp}, 5, "1234", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const char16_t* name : {u"PasscodeDatabase", u"PasscodeManagement"}) {
      Registry().DeleteUserDataFromRegistry(u"UserPreferenceVerticalFeature", name);
    }
    Registry().DeleteUserDataFromRegistry(u"Office", u"PasscodeDatabaseIndex");
    Job job(c.model);
    EXPECT_EQ(job.preferences.GetPasscodeState(), c.state);
    EXPECT_EQ(job.Bytes(638), c.secure);
    EXPECT_EQ(job.Bytes(kSavedJobPasscode), c.savedJob);
    if (c.savedJob != "<unset>") {
      // Also the default of the integrate phase, where the path operation points.
      ByteBuffer bytes;
      EXPECT_TRUE(job.manager.GetSourceDataIntegratorInterfaces()
                      .GetIntegratePhaseSettings()
                      .GetBytesFeature(kSavedJobPasscode)
                      .GetValue(bytes));
      EXPECT_EQ(std::string(bytes.bytes().begin(), bytes.bytes().end()), c.savedJob);
    }
  }
}

TEST_F(PasscodeRestoration, SecurePasscodeStaysUnspecifiedAndEachFeatureIsRestoredOnce) {
  Job job(Model{kDigits, kDigits});
  // Its own writes at the feature services did not count as the first change.
  BytesFeatureRef secure = job.fs().GetBytesFeature(638);
  BytesFeatureRef savedJob = job.fs().GetBytesFeature(kSavedJobPasscode);
  EXPECT_EQ(job.Bytes(638), "1234");
  EXPECT_FALSE(secure.IsSpecified());

  // The first change that leaves no passcode gets the stored one back; later ones stay.
  ASSERT_TRUE(secure.SetValue(ByteBuffer()));
  EXPECT_EQ(job.Bytes(638), "1234");
  ASSERT_TRUE(secure.SetValue(ByteBuffer()));
  EXPECT_EQ(job.Bytes(638), "");

  // A passcode the job brings is its own: kept, and the restoration is spent.
  ByteBuffer own;
  own.appendAscii(u"9999");
  ASSERT_TRUE(savedJob.SetValue(own));
  EXPECT_EQ(job.Bytes(kSavedJobPasscode), "9999");
  ASSERT_TRUE(savedJob.SetValue(ByteBuffer()));
  EXPECT_EQ(job.Bytes(kSavedJobPasscode), "");
}

TEST_F(PasscodeRestoration, TheFamilyOfTheLookupIsTheOneHeldThen) {
  // Nothing stored for family 8431; family 8434 has an older driver's value.
  StoreLegacy(u"PasscodeLurn", u"424242");
  Model model{std::nullopt, kFiveUp};
  model.family = 8431;
  Registry().DeleteUserDataFromRegistry(u"UserPreferenceVerticalFeature", u"SavedJobPasscodeTz");
  Registry().DeleteUserDataFromRegistry(u"UserPreferenceVerticalFeature", u"PasscodeTz");
  Job job(model);
  EXPECT_EQ(job.Bytes(kSavedJobPasscode), "");
  // New feature services make the database again, which asks for the family held now.
  ASSERT_TRUE(job.fs().GetOptionFeature(285).SetValue(ValueId(8434), true, false));
  job.preferences.SetFeatureServices(job.fs());
  EXPECT_EQ(job.Bytes(kSavedJobPasscode), "424242");
}

}  // namespace
