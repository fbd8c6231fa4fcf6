// User: per-user registry values round trip, defaults, the atomic counter, the user's
// name, folders and temporary file names.
#include "v2util/user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "support/state_dir.h"
#include "v2util/exceptions.h"
#include "win/environment.h"
#include "win/kernel.h"
#include "win/registry.h"

namespace {

// Shared by every test that stores values. The counter test also needs JobIndex to be absent when
// it starts, since it expects 1 as the lowest number.
constexpr const char16_t* kSubkey = u"UserPreferenceVerticalFeature";

// Each value is read before it is stored and again afterwards, with a default that differs from
// the stored value, so a reader that ignored the store could not pass.
TEST(UserTest, ValuesRoundTripAndAbsentOnesReadAsTheDefault) {
  User user(u"PrinterDriver");
  EXPECT_EQ(user.GetUserDataLongFromRegistry(kSubkey, u"JobIndex", 1, true), 1);
  EXPECT_FALSE(user.GetUserDataBooleanFromRegistry(u"P,1\\FaxPreferences", u"PersistRecipients", false, true));
  EXPECT_EQ(user.GetUserDataStringFromRegistry(kSubkey, u"S", u"dflt"), CXString(u"dflt"));
  // The braces make this an object; with parentheses the line would declare a function.
  const ByteBuffer emptyText{CXString()};
  EXPECT_EQ(user.GetUserDataBytesFromRegistry(kSubkey, u"PasscodeDatabase", emptyText, true), emptyText);

  // The zero in the middle would cut the value short if it were handled as terminated text.
  const BYTE blob[] = {9, 0, 8};
  user.StoreUserDataLongInRegistry(kSubkey, u"JobIndex", -42, false, true);
  // With the trailing flags left out, the value still lands where a read with true as its last
  // argument finds it.
  user.StoreUserDataBooleanInRegistry(u"P,1\\FaxPreferences", u"PersistRecipients", true);
  user.StoreUserDataStringInRegistry(kSubkey, u"S", u"text");
  user.StoreUserDataBytesInRegistry(kSubkey, u"PasscodeDatabase", ByteBuffer(blob, 3), false, true);
  EXPECT_EQ(user.GetUserDataLongFromRegistry(kSubkey, u"JobIndex", 1, true), -42);
  EXPECT_TRUE(user.GetUserDataBooleanFromRegistry(u"P,1\\FaxPreferences", u"PersistRecipients", false, true));
  EXPECT_EQ(user.GetUserDataStringFromRegistry(kSubkey, u"S", u""), CXString(u"text"));
  EXPECT_EQ(user.GetUserDataBytesFromRegistry(kSubkey, u"PasscodeDatabase", ByteBuffer(), true), ByteBuffer(blob, 3));

  // Values of another product, or of the shared scope, are separate.
  EXPECT_EQ(User(u"OtherProduct").GetUserDataLongFromRegistry(kSubkey, u"JobIndex", 7), 7);
  // JobIndex holds -42 from the store whose last argument was true. Reading with false returns the
  // default 7, so that argument selects the scope.
  EXPECT_EQ(user.GetUserDataLongFromRegistry(kSubkey, u"JobIndex", 7, false), 7);

  EXPECT_TRUE(user.DeleteUserDataFromRegistry(kSubkey, u"JobIndex"));
  // A second delete reports false instead of throwing, and later reads fall back to the default.
  EXPECT_FALSE(user.DeleteUserDataFromRegistry(kSubkey, u"JobIndex"));
  EXPECT_EQ(user.GetUserDataLongFromRegistry(kSubkey, u"JobIndex", 1), 1);
}

// Writers that pass the machine-wide flag third, (subkey, name, false, value, true), store
// the value per user, exactly as the value-third order does.
TEST(UserTest, StoresWithTheFlagThirdKeepTheValue) {
  User user(u"PrinterDriver");
  const LONG next = 7;
  // bool and LONG convert to each other silently. Taken in the value-third order, this call would
  // store 0 and use 7 as the machine-wide flag; reading back 7 rules that out.
  user.StoreUserDataLongInRegistry(kSubkey, u"PasscodeNextAvailableIndex", false, next, true);
  EXPECT_EQ(user.GetUserDataLongFromRegistry(kSubkey, u"PasscodeNextAvailableIndex", 1, true), 7);
  const BYTE blob[] = {1, 2, 3, 4, 5};
  user.StoreUserDataBytesInRegistry(kSubkey, u"PasscodeDatabase", false, ByteBuffer(blob, 5), true);
  EXPECT_EQ(user.GetUserDataBytesFromRegistry(kSubkey, u"PasscodeDatabase", ByteBuffer(), true), ByteBuffer(blob, 5));
  // Nothing went to the machine-wide hive.
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velto\\PrinterDriver\\UserPreferenceVerticalFeature", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  // The open is expected to fail and leave key null, so this only releases the handle when the
  // check above has failed.
  if (key) RegCloseKey(key);
}

TEST(UserTest, ValuesOfAnotherTypeReadAsTheDefault) {
  User user(u"PrinterDriver");
  // Text is not parsed as a number: "12" reads as the default -1, not as 12.
  user.StoreUserDataStringInRegistry(kSubkey, u"N", u"12");
  user.StoreUserDataBytesInRegistry(kSubkey, u"B3", ByteBuffer(3));
  user.StoreUserDataBytesInRegistry(kSubkey, u"B4", ByteBuffer::createFromLongValue(5));
  EXPECT_EQ(user.GetUserDataLongFromRegistry(kSubkey, u"N", -1), -1);
  EXPECT_EQ(user.GetUserDataLongFromRegistry(kSubkey, u"B3", -1), -1) << "3 bytes are no long";
  EXPECT_EQ(user.GetUserDataLongFromRegistry(kSubkey, u"B4", -1), 5) << "4 binary bytes are";
  EXPECT_EQ(user.GetUserDataStringFromRegistry(kSubkey, u"B4", u"d"), CXString(u"d"));
}

// An update returns the value from before the function is applied, or the default if none is
// stored. The first call therefore returns 1 and stores 2, and 100 calls hand out 1 to 100 and
// leave 101. A lost update would hand out one number twice and shrink the set below 100.
TEST(UserTest, CounterUpdatesNeverHandOutANumberTwice) {
  User user(u"PrinterDriver");
  constexpr int kThreads = 4, kEach = 25;
  // Each thread appends only to its own vector, so no lock is needed here; the vectors are merged
  // after the joins.
  std::vector<LONG> seen[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i)
        seen[t].push_back(user.UpdateUserDataLongInRegistry(kSubkey, u"JobIndex", 1, [](LONG n) { return n + 1; }));
    });
  for (auto& th : threads) th.join();
  std::set<LONG> all;
  for (const auto& s : seen) all.insert(s.begin(), s.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(user.GetUserDataLongFromRegistry(kSubkey, u"JobIndex", 0), kThreads * kEach + 1);
}

TEST(UserTest, NameFoldersAndTemporaryFiles) {
  winstub::Environment env = winstub::CurrentEnvironment();
  // A name with path parts must come back unchanged from GetUserNameW, yet must not lead the
  // profile folder out of users.
  env.userName = u"../bob";
  winstub::SetEnvironment(env);
  User user(u"PrinterDriver");
  EXPECT_EQ(user.GetUserNameW(), CXString(u"../bob"));

  const std::string state = tamrix_test::CurrentStateDir();
  const CXString profile = user.GetUserProfileDirectory();
  const CXString app = user.GetUserApplicationDirectory();
  // rfind with position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(profile.GetAsUtf8().rfind(state + "/users/", 0), 0u) << profile.GetAsUtf8();
  // 7 is the length of "/users/", so leaf is whatever follows it.
  const std::string leaf = profile.GetAsUtf8().substr(state.size() + 7);
  EXPECT_EQ(leaf.find('/'), std::string::npos) << "the user name stays one folder below users: " << leaf;
  EXPECT_NE(leaf, "..");
  EXPECT_EQ(app.Find(profile), 0);
  EXPECT_EQ(GetFileAttributesW(app.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);

  const CXString a = user.GetTempFileNameW(), b = user.GetTempFileNameW();
  EXPECT_NE(a, b);
  EXPECT_NE(GetFileAttributesW(a.c_str()), INVALID_FILE_ATTRIBUTES) << "the name is reserved by an empty file";
}

TEST(UserTest, FoldersThatCannotBeMadeThrowUserFailure) {
  // A regular file takes the place of the users folder, so nothing can be created below it. The
  // temporary stream closes at the end of this statement, before User looks at the path.
  std::ofstream(tamrix_test::CurrentStateDir() + "/users") << "not a folder";
  User user(u"PrinterDriver");
  EXPECT_THROW(user.GetUserApplicationDirectory(), ExceptionUserFailure);
  EXPECT_THROW(user.GetUserProfileDirectory(), ExceptionUserFailure);
}

}  // namespace

namespace {

// A store that cannot be opened: the throw's trace names the database and the reason, not
// only the Win32 code.
TEST(UserTest, StoreFailureIsTracedWithThePathAndTheReason) {
  const std::string dir = tamrix_test::MakeTempDir() + "/open";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // The link's target does not exist, but the message must name the symbolic link as the reason.
  ASSERT_EQ(symlink("/nonexistent/elsewhere.db", (dir + "/state.db").c_str()), 0);
  winstub::SetStateDirectory(dir);
  std::vector<VeltoTraceRecord> traces;
  // The sink holds a reference to traces, so it has to be removed before the vector goes out of
  // scope.
  VeltoException::SetTraceSink([&](const VeltoTraceRecord& r) { traces.push_back(r); });
  User user(u"PrinterDriver");
  EXPECT_THROW(user.StoreUserDataStringInRegistry(kSubkey, u"S", u"text"), ExceptionRegistryRequest);
  VeltoException::SetTraceSink(nullptr);
  // The sink and state directory are restored before the first ASSERT that follows, because a
  // failing ASSERT returns from the test at once and would skip the cleanup.
  winstub::SetStateDirectory(tamrix_test::CurrentStateDir());
  ASSERT_FALSE(traces.empty());
  const std::string message = traces.back().message.GetAsUtf8();
  EXPECT_NE(message.find(dir + "/state.db"), std::string::npos) << message;
  EXPECT_NE(message.find("symbolic link"), std::string::npos) << message;
}

}  // namespace
