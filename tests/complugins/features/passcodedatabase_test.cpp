// The user's passcode database: round trips through the per-user registry, legacy
// imports, other users and printers, damaged stored values, and no clear passcode in
// the state database's file.
#include "features/passcodedatabase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "passcode_fixture.h"
#include "support/state_dir.h"
#include "v2util/veltoutilities.h"

namespace {

using namespace passcode_test;

// The boundaries matter to the cases below: "1234" just fits, "12" is too short and the nine
// digits of "123456789" are one too many.
const Rule kDigits{4, 8, u"0123456789"};
// Both features share the same rules, so a passcode stored for one is also acceptable for the
// other.
const Model kModel{kDigits, kDigits};

// Turns the text into a std::string, which GoogleTest can compare with a literal and print on
// failure.
std::string Text(const CXString& s) { return s.GetAsMultiByte(); }

class PasscodeDatabaseTest : public ::testing::Test {
 protected:
  // The stored values are per user, so the user is set before a test writes any of them.
  void SetUp() override { SetUser(u"alice"); }
  void TearDown() override { winstub::ResetEnvironment(); }
};

// The first lookup moves the mode from kNoChoice to kNothingFound, and that result is kept in the
// object. Only a new PasscodeDatabase looks again.
TEST_F(PasscodeDatabaseTest, NothingStoredAnswersEmptyAndSearchesOnce) {
  Job job(kModel);
  PasscodeDatabase db(job.fs());
  EXPECT_EQ(db.GetMode(), PasscodeDatabase::kNoChoice);
  EXPECT_EQ(Text(db.GetPasscodeForFeature638(8430)), "");
  EXPECT_EQ(db.GetMode(), PasscodeDatabase::kNothingFound);
  // A legacy value that appears now is not searched for again by this object.
  StoreLegacy(u"PasscodeKv", u"1234");
  EXPECT_EQ(Text(db.GetPasscodeForFeature638(8430)), "");
  EXPECT_EQ(Text(PasscodeDatabase(job.fs()).GetPasscodeForFeature638(8430)), "1234");
}

// Both legacy values exist for family 8434, and feature 640 must take the saved-job one. The
// import is written as entry 0 with PasscodeManagement 0, and a second object then has to work
// from those stored values alone.
TEST_F(PasscodeDatabaseTest, LegacyImportStoresTheSinglePasscodeAndANewObjectReadsTheIndex) {
  StoreLegacy(u"SavedJobPasscodeLurn", u"24680");
  StoreLegacy(u"PasscodeLurn", u"1357");
  Job job(kModel);
  {
    PasscodeDatabase db(job.fs());
    EXPECT_EQ(Text(db.GetPasscodeForFeature640(8434)), "24680");  // the saved-job value first
    EXPECT_EQ(db.GetMode(), PasscodeDatabase::kSinglePasscode);
  }
  // The fallback of -1 tells a missing value from the stored 0 that is expected.
  EXPECT_EQ(Registry().GetUserDataLongFromRegistry(u"UserPreferenceVerticalFeature", u"PasscodeManagement", -1), 0);
  EXPECT_EQ(Registry().GetUserDataLongFromRegistry(
                VeltoUtilities::ConvertPrinterNameToRegistryKey(u"Office"), u"PasscodeDatabaseIndex", -1),
            0);
  // A new object (index read with the printer handle, written without) answers the
  // stored entry for either feature, without a legacy search.
  StoreLegacy(u"PasscodeLurn", u"9999");
  PasscodeDatabase again(job.fs());
  EXPECT_EQ(again.GetSelectedIndex(), 0);
  ASSERT_EQ(again.GetEntries().size(), 1u);
  // The answer is 24680 and not the newer legacy 9999, so a stored entry wins over the legacy
  // values, even for 638 when it was imported for 640.
  EXPECT_EQ(Text(again.GetPasscodeForFeature638(8434)), "24680");
}

// Each row offers exactly one legacy value and asks for one feature and family. A usable value is
// answered and also stored as an entry; an unusable one gives the empty text and must leave the
// list of entries empty.
TEST_F(PasscodeDatabaseTest, LegacyValuesByFeatureAndRules) {
  struct Case {
    const char* why;
    const char16_t* name;
    const char16_t* passcode;
    int32_t feature, family;
    std::string answer;
  };
  const Case cases[] = {
      {"638 does not read the saved-job value", u"SavedJobPasscodeLurn", u"2468", 638, 8434, ""},
      {"640 falls back to the plain value", u"PasscodeTz", u"2468", 640, 8431, "2468"},
      {"another family's value", u"PasscodeKv", u"2468", 638, 8431, ""},
      {"no family, no legacy values", u"PasscodeKv", u"2468", 638, 5001, ""},
      {"too short for the rules: nothing stored", u"PasscodeAmbor", u"12", 638, 8433, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Removes the entries an earlier row imported, which would otherwise be answered in place of
    // this row's legacy value.
    Registry().DeleteUserDataFromRegistry(u"UserPreferenceVerticalFeature", u"PasscodeDatabase");
    StoreLegacy(c.name, c.passcode);
    Job job(kModel);
    PasscodeDatabase db(job.fs());
    EXPECT_EQ(Text(db.GetStoredPasscode(c.feature, c.family)), c.answer);
    EXPECT_EQ(db.GetEntries().empty(), c.answer.empty());
    // Takes this row's legacy value away again, so the next row finds only its own.
    Registry().DeleteUserDataFromRegistry(u"UserPreferenceVerticalFeature", c.name);
  }
}

// The entries form one list per user, while each printer remembers the index of its own entry.
// Office imports 1111 as entry 1, the next free index becomes 2, and Lab then imports 2222 as
// entry 2 into the same list.
TEST_F(PasscodeDatabaseTest, DatabaseModeEntriesPerPrinterAndUser) {
  // Stored before the first object is made, which then reports kDatabase straight away.
  StoreLong(u"PasscodeManagement", 1);
  StoreLegacy(u"PasscodeKv", u"1111");
  Job office(kModel);
  {
    PasscodeDatabase db(office.fs());
    EXPECT_EQ(db.GetMode(), PasscodeDatabase::kDatabase);
    EXPECT_EQ(Text(db.GetPasscodeForFeature638(8430)), "1111");  // imported as entry 1
    EXPECT_EQ(db.GetSelectedIndex(), 1);
    ASSERT_EQ(db.GetEntries().size(), 1u);
    EXPECT_EQ(Text(db.GetEntries()[0].name), "Passcode 1");
  }
  EXPECT_EQ(Registry().GetUserDataLongFromRegistry(u"UserPreferenceVerticalFeature", u"PasscodeNextAvailableIndex", 0),
            2);

  // Another printer imports the (changed) legacy value as a second entry.
  StoreLegacy(u"PasscodeKv", u"2222");
  Model lab = kModel;
  lab.printer = u"Lab";
  Job labJob(lab);
  {
    PasscodeDatabase db(labJob.fs());
    EXPECT_EQ(Text(db.GetPasscodeForFeature638(8430)), "2222");
    EXPECT_EQ(db.GetSelectedIndex(), 2);
    EXPECT_EQ(db.GetEntries().size(), 2u);
  }
  // Each printer keeps its own entry.
  EXPECT_EQ(Text(PasscodeDatabase(office.fs()).GetPasscodeForFeature638(8430)), "1111");
  EXPECT_EQ(Text(PasscodeDatabase(labJob.fs()).GetPasscodeForFeature638(8430)), "2222");

  // Another user sees none of it: its own registry, its own key.
  SetUser(u"bob");
  Job bobJob(kModel);
  PasscodeDatabase bob(bobJob.fs());
  EXPECT_TRUE(bob.GetEntries().empty());
  // The legacy PasscodeKv value 2222 still exists for alice, so an empty answer shows that the
  // legacy lookup is per user as well.
  EXPECT_EQ(Text(bob.GetPasscodeForFeature638(8430)), "");
}

// An index that was stored is binding: if its entry is absent or unusable, the answer is empty and
// nothing else is tried. The legacy 1234 fits the rules for family 8431, so getting it back would
// reveal a legacy search.
TEST_F(PasscodeDatabaseTest, IndexWithoutEntryAndEntriesThatBreakTheRules) {
  Job job(kModel);
  // Mode 4, the printer's index names no entry: empty, no legacy search.
  StoreLong(u"PasscodeManagement", 1);
  // The index lives under a key made from the printer name, so it must go through the same
  // conversion that the database uses.
  Registry().StoreUserDataLongInRegistry(VeltoUtilities::ConvertPrinterNameToRegistryKey(u"Office"),
                                         u"PasscodeDatabaseIndex", 7);
  StoreLegacy(u"PasscodeTz", u"1234");
  StoreBytes(u"PasscodeDatabase",
             PasscodeDatabase::SerializeEntries({{3, u"Three", DataEncrypter::EncryptString(u"3333")}}));
  {
    PasscodeDatabase db(job.fs());
    EXPECT_EQ(Text(db.GetPasscodeForFeature638(8431)), "");
    EXPECT_EQ(db.GetEntries().size(), 1u);
  }
  // The index names an entry whose passcode is too long now, or whose bytes are not
  // ours: empty.
  for (const ByteBuffer& stored : {DataEncrypter::EncryptString(u"123456789"), ByteBuffer(u"1234")}) {
    StoreBytes(u"PasscodeDatabase", PasscodeDatabase::SerializeEntries({{7, u"Seven", stored}}));
    EXPECT_EQ(Text(PasscodeDatabase(job.fs()).GetPasscodeForFeature638(8431)), "");
  }
}

// There is one single passcode, so storing another replaces its bytes: 5678 takes the place of
// 1234, while index 0 and the name Mine stay and the name Other is dropped.
TEST_F(PasscodeDatabaseTest, OverwriteOfTheSinglePasscodeKeepsItsIndexAndName) {
  Job job(kModel);
  PasscodeDatabase db(job.fs());
  db.StorePasscode(u"Mine", DataEncrypter::EncryptString(u"1234"), PasscodeDatabase::kSinglePasscode, 638);
  db.StorePasscode(u"Other", DataEncrypter::EncryptString(u"5678"), 0, 638);
  PasscodeDatabase again(job.fs());
  ASSERT_EQ(again.GetEntries().size(), 1u);
  EXPECT_EQ(again.GetEntries()[0].index, 0);
  EXPECT_EQ(Text(again.GetEntries()[0].name), "Mine");
  EXPECT_EQ(Text(again.GetPasscodeForFeature640(8431)), "5678");

  // Switching to the database keeps the former single passcode as entry 0, now labelled.
  again.StorePasscode(CXString(), DataEncrypter::EncryptString(u"9012"), PasscodeDatabase::kDatabase, 640);
  PasscodeDatabase third(job.fs());
  ASSERT_EQ(third.GetEntries().size(), 2u);
  EXPECT_EQ(Text(third.GetEntries()[0].name), "Mine");
  EXPECT_EQ(Text(third.GetEntries()[1].name), "Passcode 1");
  // The entry just added is now the selected one; the former single passcode stays in the list but
  // is no longer answered.
  EXPECT_EQ(Text(third.GetPasscodeForFeature640(8431)), "9012");
}

// Parsing stops at the first incomplete record and returns those before it, so damage at the end
// costs only the entries it touches.
TEST_F(PasscodeDatabaseTest, TruncatedStoredValueKeepsTheEntriesBeforeIt) {
  const ByteBuffer whole = PasscodeDatabase::SerializeEntries({{0, u"A", DataEncrypter::EncryptString(u"1111")},
                                                               {1, u"B", DataEncrypter::EncryptString(u"2222")}});
  // Where the first record ends: 4 bytes of count, 4 of index, 4 + 4 for the name, 4 for the
  // passcode's length, then the passcode. That is 20 bytes plus the protected passcode, whose size
  // is read from the parsed entry instead of being assumed.
  const DWORD firstEnd = 4 + 4 + (4 + 4) + 4 + PasscodeDatabase::ParseEntries(whole)[0].passcode.getDword();
  struct Case {
    const char* why;
    DWORD keep;
    size_t entries;
  };
  // The cuts follow that layout. Byte 10 falls inside the name, which starts at byte 8, and 3
  // bytes don't even complete the count.
  const Case cases[] = {{"whole", whole.getDword(), 2},
                        {"cut in the second passcode", whole.getDword() - 1, 1},
                        {"cut after the first entry", firstEnd, 1},
                        {"cut in the second index", firstEnd + 2, 1},
                        {"cut in the first name", 10, 0},
                        {"cut in the count", 3, 0},
                        {"empty", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<PasscodeRecord> read = PasscodeDatabase::ParseEntries(ByteBuffer(whole.getLpbyte(), c.keep));
    // Fatal on a wrong size, because read[0] is used right after.
    ASSERT_EQ(read.size(), c.entries);
    if (c.entries) {
      EXPECT_EQ(Text(DataEncrypter::DecryptString(read[0].passcode)), "1111");
    }
  }
  // A count far beyond the bytes is read as far as the bytes go.
  ByteBuffer huge = whole;
  // Byte 3 is the high byte of the little-endian count, so 2 becomes 0x7F000002, over two billion.
  // The parser must not reserve memory by that number; it has to stop when the bytes run out.
  huge.getLpbyte()[3] = 0x7F;
  EXPECT_EQ(PasscodeDatabase::ParseEntries(huge).size(), 2u);
}

TEST_F(PasscodeDatabaseTest, StoredBytesHoldNoPasscodeInClear) {
  StoreLegacy(u"PasscodeKv", u"80417");
  Job job(kModel);
  // This lookup imports the legacy value, so both the legacy form and the new database entry have
  // been stored before the file is searched.
  EXPECT_EQ(Text(PasscodeDatabase(job.fs()).GetPasscodeForFeature638(8430)), "80417");
  std::ifstream file(tamrix_test::CurrentStateDir() + "/state.db", std::ios::binary);
  ASSERT_TRUE(file);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // An empty file would pass both searches below without proving anything.
  ASSERT_FALSE(bytes.empty());
  // The digits as UTF-16 little-endian. The literal is split because a digit right after \0 would
  // be read as part of an octal escape, and the length is given because the text would otherwise
  // end at its first zero byte. Five digits take 10 bytes; the last zero is left out, which makes
  // 9.
  const std::string utf16("8\0" "0\0" "4\0" "1\0" "7", 9);
  EXPECT_EQ(bytes.find("80417"), std::string::npos);
  EXPECT_EQ(bytes.find(utf16), std::string::npos);
  // The write-ahead log may hold the latest pages too.
  std::ifstream wal(tamrix_test::CurrentStateDir() + "/state.db-wal", std::ios::binary);
  // If there is no log file, the stream yields an empty string and the searches find nothing, so
  // opening it isn't asserted.
  const std::string log((std::istreambuf_iterator<char>(wal)), std::istreambuf_iterator<char>());
  EXPECT_EQ(log.find("80417"), std::string::npos);
  EXPECT_EQ(log.find(utf16), std::string::npos);
}

}  // namespace
