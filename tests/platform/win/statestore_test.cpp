// The state database as a user or another local user meets it: schema versions, a folder
// or file someone else could have planted or loosened, a write-protected database, and
// environment settings that name no usable folder. Every refusal names the path and why.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "support/scoped_env.h"
#include "support/state_dir.h"
#include "win/environment.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace {

using tamrix_test::ScopedEnv;

// lstat reports on a link itself instead of its target. A missing path gives 0, which the
// in-memory test uses as its sign that no database file exists.
mode_t ModeOf(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Runs SQL on a database file directly (as another program, or an older or newer build).
void RunSql(const std::string& path, const std::string& sql) {
  // sqlite3_open creates a missing file, so a prepare step can make a database with this alone. A
  // failed ASSERT leaves only this helper, and the calling test goes on.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

// Opens read-only, so that looking at a database neither creates nor changes it. The answer is -1
// when the open or the query fails or no row comes back, which keeps a failure apart from a real
// count of 0.
int64_t QueryInt(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  int64_t v = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      v = sqlite3_column_int64(st, 0);
    // Finalizing a null statement does nothing, so this also serves a failed prepare. The close
    // below runs after a failed open too, because SQLite usually hands out a handle even then.
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return v;
}

// Only the result code matters to the callers, so a handle that was given out is closed at once
// and no open key outlives the call.
DWORD CreateKey(const char16_t* path) {
  HKEY k = nullptr;
  DWORD rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  if (k) RegCloseKey(k);
  return rc;
}

// One way the store can be handed to us: `prepare` sets up the folder (it gets the folder's
// path); then a registry write must answer `answer` and the error name the path and `why`.
struct StoreCase {
  const char* name;
  // Runs while the store still points elsewhere, on a folder that exists with mode 0700.
  std::function<void(const std::string& dir)> prepare;
  DWORD answer;
  const char* why;  // nullptr: the write succeeds
  // Checks what was left on disk once the store points elsewhere again; nullptr when the answer
  // and the error text say enough.
  std::function<void(const std::string& dir)> after;
};

// fputs writes the text without its terminator, so strlen of this array is exactly the size the
// file must still have afterwards.
constexpr char kNotADatabase[] = "this is not a database, but it is someone's file and long enough to look like one";

const StoreCase kStoreCases[] = {
    {"newer schema is refused and left as it is",
     [](const std::string& d) { RunSql(d + "/state.db", "CREATE TABLE later(x); PRAGMA user_version = 7"); },
     ERROR_CANTOPEN, "schema version 7, newer",
     [](const std::string& d) {
       // The version alone could survive a partial change, so the second query also checks that no
       // registry table was added.
       EXPECT_EQ(QueryInt(d + "/state.db", "PRAGMA user_version"), 7);
       EXPECT_EQ(QueryInt(d + "/state.db", "SELECT count(*) FROM sqlite_master WHERE name = 'reg_key'"), 0);
     }},
    {"older schema is migrated, its other data kept",
     [](const std::string& d) { RunSql(d + "/state.db", "CREATE TABLE keep(x); INSERT INTO keep VALUES (42)"); },
     ERROR_SUCCESS, nullptr,
     [](const std::string& d) {
       // The prepared database never sets user_version, which SQLite then reports as 0. That makes
       // it the older schema, and the write must raise it to 1.
       EXPECT_EQ(QueryInt(d + "/state.db", "PRAGMA user_version"), 1);
       EXPECT_EQ(QueryInt(d + "/state.db", "SELECT x FROM keep"), 42);
     }},
    {"planted link in place of the database",
     [](const std::string& d) {
       // The link's target is a valid database, so the refusal has to come from the link itself
       // and not from unreadable content.
       std::string victim = tamrix_test::MakeTempDir() + "/victim.db";
       RunSql(victim, "CREATE TABLE v(x)");
       ASSERT_EQ(symlink(victim.c_str(), (d + "/state.db").c_str()), 0);
     },
     ERROR_CANTOPEN, "symbolic link",
     [](const std::string& d) {
       struct stat st{};
       // stat would follow the link and describe the victim; lstat shows whether the link is still
       // there.
       ASSERT_EQ(lstat((d + "/state.db").c_str(), &st), 0);
       EXPECT_TRUE(S_ISLNK(st.st_mode));
     }},
    {"planted link in place of the write-ahead log",
     [](const std::string& d) {
       // The target is never created. A dangling link is enough, and opening through it could
       // create a file in another folder.
       std::string victim = tamrix_test::MakeTempDir() + "/victim";
       ASSERT_EQ(symlink(victim.c_str(), (d + "/state.db-wal").c_str()), 0);
     },
     ERROR_CANTOPEN, "symbolic link", nullptr},
    {"folder anyone may write (0777)", [](const std::string& d) { chmod(d.c_str(), 0777); }, ERROR_CANTOPEN,
     "may be written by other users (mode 0777)", nullptr},
    {"folder anyone may write, sticky (1777)", [](const std::string& d) { chmod(d.c_str(), 01777); },
     ERROR_CANTOPEN, "may be written by other users (mode 1777)", nullptr},
    {"folder the group may write (0770)", [](const std::string& d) { chmod(d.c_str(), 0770); }, ERROR_CANTOPEN,
     "may be written by other users", nullptr},
    {"folder others may read (0755) is fine", [](const std::string& d) { chmod(d.c_str(), 0755); }, ERROR_SUCCESS,
     nullptr, nullptr},
    {"a fifo in place of the database", [](const std::string& d) { mkfifo((d + "/state.db").c_str(), 0600); },
     ERROR_CANTOPEN, "not a regular file", nullptr},
    {"a database others may read is made private",
     [](const std::string& d) { RunSql(d + "/state.db", "CREATE TABLE t(x)"); chmod((d + "/state.db").c_str(), 0644); },
     ERROR_SUCCESS, nullptr, [](const std::string& d) { EXPECT_EQ(ModeOf(d + "/state.db"), 0600u); }},
    {"a corrupt database is refused, not overwritten",
     [](const std::string& d) {
       FILE* f = fopen((d + "/state.db").c_str(), "w");
       fputs(kNotADatabase, f);
       fclose(f);
     },
     ERROR_CANTOPEN, "cannot open the state database", [](const std::string& d) {
       struct stat st{};
       stat((d + "/state.db").c_str(), &st);
       // An unchanged size shows that the file was neither truncated nor replaced by a new
       // database.
       EXPECT_EQ(static_cast<size_t>(st.st_size), std::strlen(kNotADatabase));
     }},
};

TEST(StateStore, HandedStoresAreUsedOrRefusedByName) {
  for (const StoreCase& c : kStoreCases) {
    SCOPED_TRACE(c.name);
    std::string dir = tamrix_test::MakeTempDir() + "/state";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // Must come before the store is pointed here, so that the first open already meets the
    // prepared folder. An ASSERT that fails inside prepare leaves only the lambda, not this loop.
    c.prepare(dir);
    winstub::SetStateDirectory(dir);
    EXPECT_EQ(CreateKey(u"Software\\Case"), c.answer);
    // Taken straight after the write and before the store is pointed elsewhere, so the text
    // belongs to this case.
    std::string error = winstub::StateStoreError();
    if (c.why) {
      EXPECT_NE(error.find(dir), std::string::npos) << error;
      EXPECT_NE(error.find(c.why), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
    }
    // Leave the folder before checking it, so that the after step reads the files without the
    // store still pointing at them.
    winstub::SetStateDirectory(tamrix_test::CurrentStateDir());
    if (c.after) c.after(dir);
    // Some cases open the folder to other users; none is left that way.
    chmod(dir.c_str(), 0700);
  }
}

TEST(StateStore, DatabaseAndItsLogFilesArePrivate) {
  ASSERT_EQ(CreateKey(u"Software\\Private"), ERROR_SUCCESS);
  const std::string db = tamrix_test::CurrentStateDir() + "/state.db";
  // The connection stays open, so the write-ahead log and shared-memory files exist.
  EXPECT_EQ(ModeOf(db), 0600u);
  // A missing file would give mode 0, so these two checks also prove that both files exist.
  EXPECT_EQ(ModeOf(db + "-wal"), 0600u);
  EXPECT_EQ(ModeOf(db + "-shm"), 0600u);
}

TEST(StateStore, ReadOnlyDatabaseAnswersReadsAndRefusesWrites) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kept", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  const DWORD value = 0x1234;
  ASSERT_EQ(RegSetValueExW(k, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
  RegCloseKey(k);
  winstub::SetStateDirectory(tamrix_test::CurrentStateDir());  // closes the connection
  const std::string db = tamrix_test::CurrentStateDir() + "/state.db";
  // Done only after the connection is closed: permissions are checked when a file is opened, so a
  // connection already open could go on writing.
  ASSERT_EQ(chmod(db.c_str(), 0400), 0);

  // Opening with full access still succeeds on a read-only database. The refusal comes with the
  // first write, not here.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kept", 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  // size goes in as the room in got, 4 bytes for a DWORD, and comes back as the size of the value.
  DWORD got = 0, type = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(k, u"v", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(got, value);
  // Only failure is required here, not a particular code; the error text checked next carries the
  // reason.
  EXPECT_NE(RegSetValueExW(k, u"w", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
  EXPECT_NE(winstub::StateStoreError().find("read-only"), std::string::npos) << winstub::StateStoreError();
  RegCloseKey(k);
  EXPECT_NE(CreateKey(u"Software\\New"), ERROR_SUCCESS);
  // Opening a database tightens 0644 to 0600, but it must not give a 0400 file its write
  // permission back.
  EXPECT_EQ(ModeOf(db), 0400u);
  // Point the store afresh before restoring the mode, so that the next open meets a writable file
  // instead of keeping a read-only connection.
  winstub::SetStateDirectory(tamrix_test::CurrentStateDir());
  chmod(db.c_str(), 0600);
}

// Environment settings that name no usable folder are refused with the setting named.
struct EnvCase {
  const char* name;
  // Also selects what the test calls: TAMRIX_STATE_DIR goes through the registry and the temp
  // folder, any other name through the driver folder query.
  const char* variable;
  std::function<std::string()> value;  // nullptr: unset
  const char* why;
};

// Makes a new empty file on each call, so the path exists but is not a folder.
std::string PlainFile() {
  std::string path = tamrix_test::MakeTempDir() + "/plain";
  FILE* f = fopen(path.c_str(), "w");
  fclose(f);
  return path;
}

// The values are functions so that temp folders are made when a case runs, not while the program's
// static objects are being built.
const EnvCase kEnvCases[] = {
    {"relative state folder", "TAMRIX_STATE_DIR", [] { return std::string("state/here"); },
     "TAMRIX_STATE_DIR must be an absolute path, not 'state/here'"},
    {"empty state folder", "TAMRIX_STATE_DIR", [] { return std::string(); },
     "TAMRIX_STATE_DIR must be an absolute path, not ''"},
    {"relative driver folder", "TAMRIX_DRIVER_DIR", [] { return std::string("drivers"); },
     "TAMRIX_DRIVER_DIR must be an absolute path, not 'drivers'"},
    {"empty driver folder", "TAMRIX_DRIVER_DIR", [] { return std::string(); },
     "TAMRIX_DRIVER_DIR must be an absolute path, not ''"},
    {"driver folder that is a plain file", "TAMRIX_DRIVER_DIR", PlainFile, "the driver folder is not a folder"},
    {"missing driver folder", "TAMRIX_DRIVER_DIR", [] { return tamrix_test::MakeTempDir() + "/none"; },
     "No such file or directory"},
};

TEST(StateStore, EnvironmentNamingNoUsableFolderIsRefused) {
  for (const EnvCase& c : kEnvCases) {
    SCOPED_TRACE(c.name);
    const std::string value = c.value();
    // Stays set to the end of the iteration, so the error text below is also read under the
    // setting being tested.
    ScopedEnv env(c.variable, value.c_str());
    const bool state = std::string(c.variable) == "TAMRIX_STATE_DIR";
    if (state) {
      winstub::SetStateDirectory("");  // the environment decides
      EXPECT_EQ(CreateKey(u"Software\\Env"), ERROR_CANTOPEN);
      EXPECT_EQ(winstub::PrivateTempDirectory(), "");
    } else {
      char16_t buf[512];
      DWORD needed = 0;
      EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buf), sizeof buf, &needed));
      // Read directly after the failed call, since later calls may replace the thread's last
      // error.
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    }
    EXPECT_NE(winstub::StateStoreError().find(c.why), std::string::npos) << winstub::StateStoreError();
    winstub::SetStateDirectory(tamrix_test::CurrentStateDir());
  }
  // With the settings gone, a write succeeds and the last refusal's text is cleared, so an old
  // error does not linger.
  EXPECT_EQ(CreateKey(u"Software\\Env"), ERROR_SUCCESS);
  EXPECT_EQ(winstub::StateStoreError(), "");
}

}  // namespace

namespace {

// Tools that throw their state away keep it in memory: it holds, touches no file, and is
// gone when the store goes back to the folder.
TEST(StateStore, InMemoryStoreLeavesNoFile) {
  const std::string dir = tamrix_test::MakeTempDir() + "/memory";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  winstub::SetStateDirectory(dir);
  winstub::SetStateInMemory(true);
  EXPECT_EQ(CreateKey(u"Software\\InMemory"), ERROR_SUCCESS);
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\InMemory", 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  // The folder exists and was named as the store, yet a mode of 0 says that no database was made
  // in it.
  EXPECT_EQ(ModeOf(dir + "/state.db"), 0u);
  winstub::SetStateInMemory(false);
  // Not found, rather than cannot open, shows that the folder's own store works and that nothing
  // from memory was carried into it.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\InMemory", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  winstub::SetStateDirectory(tamrix_test::CurrentStateDir());
}

}  // namespace
