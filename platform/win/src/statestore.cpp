// The state database: connection, schema, transactions with retry, text forms.
#include "statestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "win/environment.h"
#include "win/hresult.h"

namespace winstub::state {

// ---- Text forms.

std::string ToWtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c < 0x80) {  // most names are ASCII
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string FromWtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char16_t>(b));
      ++i;
      continue;
    }
    int extra = b < 0x80 ? 0 : b < 0xC0 ? -1 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : -1;
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (!ok) {
      // A stray byte (only text that this store did not write has them): U+FFFD.
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += static_cast<size_t>(extra) + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + ((c >> 10) & 0x3FF)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

namespace {

// Lower-case ranges and how to reach their upper case: `delta` is subtracted from every
// code in [first, last] whose distance from `first` is a multiple of `step`.
struct FoldRange {
  char16_t first, last;
  uint16_t step;
  int16_t delta;
};
constexpr FoldRange kFoldRanges[] = {
    {u'a', u'z', 1, 0x20},         {0x00E0, 0x00F6, 1, 0x20}, {0x00F8, 0x00FE, 1, 0x20},
    {0x00FF, 0x00FF, 1, -0x79},    {0x0101, 0x012F, 2, 1},    {0x0133, 0x0137, 2, 1},
    {0x013A, 0x0148, 2, 1},        {0x014B, 0x0177, 2, 1},    {0x017A, 0x017E, 2, 1},
    {0x03B1, 0x03C1, 1, 0x20},     {0x03C3, 0x03CB, 1, 0x20}, {0x0430, 0x044F, 1, 0x20},
    {0x0450, 0x045F, 1, 0x50},
};

}  // namespace

std::u16string FoldCase(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) {
    if (c < u'a') continue;
    if (c < 0x80) {  // ASCII: only a-z folds
      if (c <= u'z') c = static_cast<char16_t>(c - 0x20);
      continue;
    }
    for (const auto& r : kFoldRanges) {
      if (c >= r.first && c <= r.last && (c - r.first) % r.step == 0) {
        c = static_cast<char16_t>(c - r.delta);
        break;
      }
    }
  }
  return out;
}

size_t Length16(const char16_t* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

std::string FoldKey(std::u16string_view s) { return ToWtf8(FoldCase(s)); }

// ---- Connection.

namespace {

// Steps of the schema: kMigrations[v] takes a database of version v to v + 1. Version 1:
// registry keys form a tree per hive (parent ids, cascade deletes);
// ids are never reused (AUTOINCREMENT) so a handle on a deleted key can tell.
constexpr const char* kVersion1[] = {
    "CREATE TABLE IF NOT EXISTS reg_key ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " hive INTEGER NOT NULL,"
    " parent INTEGER REFERENCES reg_key(id) ON DELETE CASCADE,"
    " path_fold TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " name_fold TEXT NOT NULL,"
    " written INTEGER NOT NULL,"
    " UNIQUE (hive, path_fold))",
    "CREATE INDEX IF NOT EXISTS reg_key_parent ON reg_key(parent, name_fold)",
    "CREATE TABLE IF NOT EXISTS reg_value ("
    " key INTEGER NOT NULL REFERENCES reg_key(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL,"
    " name_fold TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY (key, name_fold))",
    "CREATE TABLE IF NOT EXISTS printer ("
    " name_fold TEXT PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " port TEXT NOT NULL,"
    " driver_name TEXT NOT NULL,"
    " driver_dir TEXT NOT NULL,"
    " model TEXT NOT NULL,"
    " dependent_files BLOB NOT NULL,"
    " owner TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS job ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " printer_fold TEXT NOT NULL,"
    " document TEXT NOT NULL,"
    " user TEXT NOT NULL,"
    " submitted_ms INTEGER NOT NULL,"
    " status INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS form ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL,"
    " name_fold TEXT NOT NULL UNIQUE,"
    " flags INTEGER NOT NULL,"
    " cx INTEGER NOT NULL, cy INTEGER NOT NULL,"
    " left_ INTEGER NOT NULL, top_ INTEGER NOT NULL, right_ INTEGER NOT NULL, bottom_ INTEGER NOT NULL)",
    nullptr,
};
constexpr const char* const* kMigrations[] = {kVersion1};
static_assert(std::size(kMigrations) == kSchemaVersion, "one migration step per schema version");

constexpr int kBusyTimeoutMs = 5000;
constexpr int kMaxAttempts = 12;  // about a minute of waiting in all

struct Connection {
  sqlite3* db = nullptr;
  std::string dir;
  pid_t pid = 0;
  bool readOnly = false;  // the database file is write-protected: reads only
  // Cached statements by SQL text; a statement in use is out of its list. Lists, not a
  // multimap, so that taking one out and putting it back allocates nothing.
  std::unordered_map<const char*, std::vector<sqlite3_stmt*>> idle;
};

std::recursive_mutex g_mutex;
Connection g_conn;
// Connections inherited through fork(): never closed in the child (that would disturb the
// parent's locks); kept reachable here.
std::vector<sqlite3*> g_inherited;

bool IsBusy(int rc) {
  int primary = rc & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void Exec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw SqlError{rc};
}

// Moves on whenever the connection closes: a new one counts its changes from 0 again and
// may be another database (see CurrentVersion).
uint64_t g_connectionSerial = 1;
int g_writeDepth = 0;  // write transactions open on this thread (g_mutex is held)

void CloseLocked() {
  ++g_connectionSerial;
  if (!g_conn.db) return;
  if (g_conn.pid == getpid()) {
    for (auto& [sql, stmts] : g_conn.idle)
      for (sqlite3_stmt* stmt : stmts) sqlite3_finalize(stmt);
    sqlite3_close_v2(g_conn.db);
  } else {
    g_inherited.push_back(g_conn.db);
  }
  g_conn = Connection{};
}

std::string g_error;  // why the last open failed (guarded by g_mutex)

// Records why the open failed and ends it.
[[noreturn]] void OpenFailed(int code, std::string text) {
  g_error = std::move(text);
  throw SqlError{code};
}

std::string SqliteText(sqlite3* db, int rc) {
  return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

int UserVersion(sqlite3* db) {
  Stmt v(db, "PRAGMA user_version");
  return v.Step() ? static_cast<int>(v.Int(0)) : 0;
}

// Makes `path` a private regular file of ours, never through a link: created 0600 when
// missing (`create`); an existing one that group or others may read loses those rights (it
// holds the protected passcodes). A mode is never widened: a read-only (0400) file stays so.
// Answers the file's mode (0 when it is missing and not made).
mode_t PrepareFile(const std::string& path, bool create) {
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = create ? open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0600) : -1;
  if (fd < 0) fd = open(path.c_str(), O_RDONLY | kFlags);
  if (fd < 0) {
    if (errno == ENOENT && !create) return 0;
    if (errno == ELOOP)
      OpenFailed(SQLITE_CANTOPEN, path + ": is a symbolic link; the state database is never reached through one");
    OpenFailed(SQLITE_CANTOPEN, path + ": cannot open: " + std::strerror(errno));
  }
  struct stat st{};
  std::string fault;
  if (fstat(fd, &st) != 0)
    fault = std::string(": cannot open: ") + std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    fault = ": is not a regular file";
  else if (st.st_uid != geteuid())
    fault = ": belongs to another user";
  else if ((st.st_mode & 077) && fchmod(fd, st.st_mode & 0700) != 0)
    fault = std::string(": cannot make it private: ") + std::strerror(errno);
  close(fd);
  if (!fault.empty()) OpenFailed(SQLITE_CANTOPEN, path + fault);
  return st.st_mode & 0700;
}

// Runs the migration steps from `from` up to this build's version and stamps it.
void Migrate(sqlite3* db, int from) {
  for (int v = from; v < kSchemaVersion; ++v)
    for (const char* const* sql = kMigrations[v]; *sql; ++sql) Exec(db, *sql);
  Exec(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
}

std::string NewerSchemaText(const std::string& path, int version) {
  return path + ": the state database has schema version " + std::to_string(version) +
         ", newer than this program's " + std::to_string(kSchemaVersion) + "; it is left as it is";
}

// The connection's `dir` when the database lives in memory (SetStateInMemory).
constexpr const char* kInMemory = ":memory:";
bool g_inMemory = false;

// A fresh database in memory, of this build's schema.
void OpenInMemoryLocked() {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(kInMemory, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  try {
    if (rc != SQLITE_OK) OpenFailed(rc, std::string("cannot make the state database in memory: ") + SqliteText(db, rc));
    Exec(db, "PRAGMA foreign_keys = ON");
    Migrate(db, 0);
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  g_conn.db = db;
  g_conn.dir = kInMemory;
  g_conn.pid = getpid();
}

// Opens the database of the current state folder, migrating an older schema up. Throws
// SqlError after recording why (g_error).
void OpenLocked(const std::string& dir, const std::string& why) {
  if (dir == kInMemory) return OpenInMemoryLocked();
  if (dir.empty()) OpenFailed(SQLITE_CANTOPEN, why.empty() ? "no state folder" : why);
  if (std::string problem = PrivateFolderProblem(dir, "state folder"); !problem.empty())
    OpenFailed(SQLITE_CANTOPEN, problem);
  std::string path = dir + "/state.db";
  // A database its owner made read-only is opened for reading only, whoever runs us.
  const bool writeProtected = !(PrepareFile(path, true) & S_IWUSR);
  PrepareFile(path + "-wal", false);
  PrepareFile(path + "-shm", false);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           (writeProtected ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOFOLLOW |
                               SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string text = SqliteText(db, rc);
    sqlite3_close_v2(db);
    OpenFailed(rc, path + ": cannot open the state database: " + text);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  const bool readOnly = sqlite3_db_readonly(db, "main") == 1;
  try {
    // The version is read before anything is written: a newer database is not touched.
    int version = UserVersion(db);
    if (version > kSchemaVersion) OpenFailed(SQLITE_CANTOPEN, NewerSchemaText(path, version));
    if (readOnly) {
      if (version < kSchemaVersion)
        OpenFailed(SQLITE_CANTOPEN, path + ": the state database is read-only and has schema version " +
                                        std::to_string(version) + "; it needs version " +
                                        std::to_string(kSchemaVersion));
    } else {
      Exec(db, "PRAGMA journal_mode = WAL");
      Exec(db, "PRAGMA synchronous = NORMAL");
    }
    Exec(db, "PRAGMA foreign_keys = ON");
    if (!readOnly && version < kSchemaVersion) {
      Exec(db, "BEGIN IMMEDIATE");
      try {
        // Another process may have moved it on meanwhile.
        version = UserVersion(db);
        if (version > kSchemaVersion) OpenFailed(SQLITE_CANTOPEN, NewerSchemaText(path, version));
        if (version < kSchemaVersion) Migrate(db, version);
        Exec(db, "COMMIT");
      } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
    }
  } catch (const SqlError& e) {
    if (g_error.empty()) g_error = path + ": cannot open the state database: " + SqliteText(db, e.code);
    sqlite3_close_v2(db);
    throw;
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  g_conn.db = db;
  g_conn.dir = dir;
  g_conn.pid = getpid();
  g_conn.readOnly = readOnly;
  g_error.clear();
}

sqlite3* AcquireLocked() {
  // The database in memory stays while this process keeps it (asked for often: no strings).
  if (g_inMemory && g_conn.db && g_conn.pid == getpid() && g_conn.dir == kInMemory) return g_conn.db;
  std::string why;
  std::string dir = g_inMemory ? std::string(kInMemory) : ResolveStateDirectory(&why);
  if (g_conn.db && (g_conn.pid != getpid() || g_conn.dir != dir)) CloseLocked();
  if (!g_conn.db) {
    g_error.clear();
    OpenLocked(dir, why);
  }
  return g_conn.db;
}

}  // namespace

// ---- Statements.

Stmt::Stmt(sqlite3* db, const char* sql) : db_(db), sql_(sql), stmt_(nullptr) {
  auto it = g_conn.db == db ? g_conn.idle.find(sql) : g_conn.idle.end();
  if (it != g_conn.idle.end() && !it->second.empty()) {
    stmt_ = it->second.back();
    it->second.pop_back();
    return;
  }
  int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) throw SqlError{rc};
}

Stmt::~Stmt() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  if (g_conn.db == db_)
    g_conn.idle[sql_].push_back(stmt_);
  else
    sqlite3_finalize(stmt_);
}

Stmt& Stmt::Bind(int i, int64_t v) {
  int rc = sqlite3_bind_int64(stmt_, i, v);
  if (rc != SQLITE_OK) throw SqlError{rc};
  return *this;
}

Stmt& Stmt::Bind(int i, const std::string& text) {
  int rc = sqlite3_bind_text64(stmt_, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) throw SqlError{rc};
  return *this;
}

Stmt& Stmt::BindBlob(int i, const void* data, size_t size) {
  static const BYTE kEmpty = 0;  // a null pointer would bind NULL, not an empty blob
  int rc = sqlite3_bind_blob64(stmt_, i, size ? data : &kEmpty, size, SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) throw SqlError{rc};
  return *this;
}

Stmt& Stmt::BindNull(int i) {
  int rc = sqlite3_bind_null(stmt_, i);
  if (rc != SQLITE_OK) throw SqlError{rc};
  return *this;
}

bool Stmt::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw SqlError{rc};
}

void Stmt::Run() {
  while (Step()) {
  }
}

int64_t Stmt::Int(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string Stmt::Text(int col) const {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

std::vector<BYTE> Stmt::Blob(int col) const {
  auto p = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, col));
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::vector<BYTE>(p, p + n) : std::vector<BYTE>();
}

// ---- Transactions.

DWORD Transact(bool write, const std::function<DWORD(sqlite3*)>& work) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  // While a write is open, what it has changed is not yet counted: no version is given.
  struct WriteDepth {
    bool write;
    explicit WriteDepth(bool w) : write(w) {
      if (write) ++g_writeDepth;
    }
    ~WriteDepth() {
      if (write) --g_writeDepth;
    }
  } depth(write);
  for (int attempt = 0;; ++attempt) {
    sqlite3* db = nullptr;
    try {
      db = AcquireLocked();
    } catch (const SqlError& e) {
      // Another process may be making the database at this moment.
      if (!IsBusy(e.code) || attempt + 1 >= kMaxAttempts) return ERROR_CANTOPEN;
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * (attempt + 1)));
      continue;
    } catch (const std::bad_alloc&) {
      return ERROR_OUTOFMEMORY;
    }
    if (write && g_conn.readOnly) {
      g_error = g_conn.dir + "/state.db: the state database is read-only; nothing can be changed";
      return ERROR_ACCESS_DENIED;
    }
    g_error.clear();  // the reason stays only as long as it holds
    // A nested call (same thread) joins the open transaction.
    if (!sqlite3_get_autocommit(db)) {
      try {
        return work(db);
      } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
      } catch (...) {
        return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
      }
    }
    int rc = SQLITE_OK;
    try {
      // The framing statements come from the statement cache: a transaction is the
      // store's unit of work, so it should not cost three parses.
      static constexpr const char* kBeginWrite = "BEGIN IMMEDIATE";
      static constexpr const char* kBeginRead = "BEGIN";
      static constexpr const char* kCommit = "COMMIT";
      static constexpr const char* kRollback = "ROLLBACK";
      Stmt(db, write ? kBeginWrite : kBeginRead).Run();
      DWORD answer = work(db);
      Stmt(db, answer == ERROR_SUCCESS ? kCommit : kRollback).Run();
      return answer;
    } catch (const SqlError& e) {
      rc = e.code;
    } catch (const std::bad_alloc&) {
      rc = SQLITE_NOMEM;
    } catch (...) {
      rc = SQLITE_ERROR;  // nothing else may cross into the Win32 callers
    }
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc == SQLITE_NOMEM) return ERROR_OUTOFMEMORY;
    if (!IsBusy(rc) || attempt + 1 >= kMaxAttempts) return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    // Another process kept the lock past the busy timeout: back off a little and retry.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * (attempt + 1)));
  }
}

bool CurrentVersion(Version* out) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (g_writeDepth > 0) return false;
  try {
    sqlite3* db = AcquireLocked();
    // Every row this connection inserts, updates or deletes counts, rolled back or not.
    out->connection = g_connectionSerial;
    out->changes = sqlite3_total_changes64(db);
    out->others = 0;
    if (g_conn.dir != kInMemory) {
      // Another process's commit changes it; a database in memory has no other writer.
      Stmt v(db, "PRAGMA data_version");
      if (!v.Step()) return false;
      out->others = v.Int(0);
    }
  } catch (...) {
    return false;  // the ordinary read then says why
  }
  g_error.clear();
  return true;
}

void CloseDatabase() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  CloseLocked();
}

void SetInMemory(bool inMemory) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_inMemory = inMemory;
  CloseLocked();
}

void SetStateError(std::string text) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_error = std::move(text);
}

}  // namespace winstub::state

namespace winstub {

void SetStateInMemory(bool inMemory) { state::SetInMemory(inMemory); }

std::string StateStoreError() {
  std::lock_guard<std::recursive_mutex> lock(state::g_mutex);
  return state::g_error;
}

}  // namespace winstub

namespace winstub::state {

uint64_t NowFileTime() {
  auto since1970 = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
      winstub::CurrentEnvironment().now().time_since_epoch());
  constexpr int64_t k1601To1970 = 116444736000000000LL;
  int64_t t = since1970.count() + k1601To1970;
  return t < 0 ? 0 : static_cast<uint64_t>(t);
}

int64_t NowUnixMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(winstub::CurrentEnvironment().now().time_since_epoch())
      .count();
}

}  // namespace winstub::state
