// Where the state lives: the folder's resolution order, private modes, and re-pointing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "support/state_dir.h"
#include "win/environment.h"
#include "win/registry.h"

namespace {

using tamrix_test::ScopedEnv;

// Set-id and sticky bits are kept along with the permissions. A path that cannot be read gives 0,
// so a folder that was never made fails a comparison with 0700.
mode_t ModeOf(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(StateDirectory, ResolutionOrderAndPrivateModes) {
  std::string base = tamrix_test::MakeTempDir();
  winstub::SetStateDirectory("");  // no override: the environment decides
  {
    ScopedEnv home("HOME", (base + "/home").c_str());
    ScopedEnv xdg("XDG_STATE_HOME", nullptr);
    ScopedEnv tamrix("TAMRIX_STATE_DIR", nullptr);
    EXPECT_EQ(winstub::StateDirectory(), base + "/home/.local/state/tamrix");
    EXPECT_EQ(ModeOf(base + "/home/.local/state/tamrix"), 0700u);
    {
      // HOME is still set here, so this answer shows that XDG_STATE_HOME goes before it.
      // TAMRIX_STATE_DIR then goes before both and is used as it stands, with no "tamrix" folder
      // added below it.
      ScopedEnv xdg2("XDG_STATE_HOME", (base + "/xdg").c_str());
      EXPECT_EQ(winstub::StateDirectory(), base + "/xdg/tamrix");
      ScopedEnv tamrix2("TAMRIX_STATE_DIR", (base + "/explicit").c_str());
      EXPECT_EQ(winstub::StateDirectory(), base + "/explicit");
      EXPECT_EQ(ModeOf(base + "/explicit"), 0700u);

      std::string tmp = winstub::PrivateTempDirectory();
      EXPECT_EQ(tmp, base + "/explicit/tmp");
      EXPECT_EQ(ModeOf(tmp), 0700u);
      chmod(tmp.c_str(), 0755);  // loosened by someone: tightened again on use
      EXPECT_EQ(winstub::PrivateTempDirectory(), tmp);
      EXPECT_EQ(ModeOf(tmp), 0700u);
    }
  }
  // The empty override would otherwise stay in force for later tests in this process.
  winstub::SetStateDirectory(tamrix_test::CurrentStateDir());
  EXPECT_EQ(winstub::StateDirectory(), tamrix_test::CurrentStateDir());
}

TEST(StateDirectory, RepointingSwitchesDatabases) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Here", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
  // The same folder again (several times) keeps the data; another folder is another store.
  for (int i = 0; i < 3; ++i) winstub::SetStateDirectory(tamrix_test::CurrentStateDir());
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Here", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);

  winstub::SetStateDirectory(tamrix_test::MakeTempDir());
  // Not found, rather than cannot open, shows that the new folder has a working store of its own
  // without the key. The failed open leaves nothing to close.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Here", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  // Going back must find the key again: switching away leaves the first folder's data in place.
  winstub::SetStateDirectory(tamrix_test::CurrentStateDir());
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Here", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
}

TEST(StateDirectory, UnusableFolderAnswersAnErrorNotACrash) {
  std::string file = tamrix_test::MakeTempDir() + "/plain-file";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // A path component that is a regular file makes folder creation fail for every user, whatever
  // the permissions are.
  winstub::SetStateDirectory(file + "/state");  // below a file: cannot be made
  HKEY k = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_CANTOPEN);
  // k starts as null, so this checks that a failed create hands out no handle.
  EXPECT_EQ(k, nullptr);
  EXPECT_EQ(winstub::PrivateTempDirectory(), "");
  winstub::SetStateDirectory(tamrix_test::CurrentStateDir());
}

}  // namespace
