// The state database shared by the registry, printer data, printers, jobs and forms.
//
// One SQLite file, <state folder>/state.db, in WAL mode with a busy timeout, so several
// processes read and write it at once. Every operation runs inside one transaction
// (Transact); a write takes the write lock at its start (BEGIN IMMEDIATE), so a crash never
// leaves half a value and two writers never deadlock. A transaction that meets another
// process's lock is retried as a whole. SQL text is always constant; names and values are
// bound parameters only.
//
// Text columns hold WTF-8 (UTF-8 that also carries unpaired surrogates), so every UTF-16
// name round-trips exactly. Case-insensitive names are stored twice: as given, and folded
// (FoldCase) for lookups, uniqueness and order.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "win/types.h"

namespace winstub::state {

// UTF-16 -> WTF-8 and back (exact round trip, unpaired surrogates included).
std::string ToWtf8(std::u16string_view s);
std::u16string FromWtf8(std::string_view s);
// Upper-cases the letters of the common alphabets (ASCII, Latin-1, Latin Extended-A,
// Greek, Cyrillic), as the registry and the spooler compare names.
std::u16string FoldCase(std::u16string_view s);
// Length of a NUL-terminated UTF-16 string; 0 for null.
size_t Length16(const char16_t* s);
// FoldCase + ToWtf8: the lookup form of a name.
std::string FoldKey(std::u16string_view s);

// A failed SQLite call inside a transaction; Transact catches it.
struct SqlError {
  int code;
};

// One prepared statement of the process's connection (cached; reset when this goes).
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Binding, 1-based as in SQLite. Text is bound as given (already WTF-8).
  Stmt& Bind(int i, int64_t v);
  Stmt& Bind(int i, const std::string& text);
  Stmt& BindBlob(int i, const void* data, size_t size);
  Stmt& BindNull(int i);
  // Steps once: true when a row is ready, false when done; throws SqlError otherwise.
  bool Step();
  // Runs to completion (for writes).
  void Run();

  int64_t Int(int col) const;
  std::string Text(int col) const;
  std::vector<BYTE> Blob(int col) const;

 private:
  sqlite3* db_;
  const char* sql_;  // the constant SQL text: the cache key
  sqlite3_stmt* stmt_;
};

// Runs `work` in one transaction on the process's connection, opened on demand in the
// current state folder. `write` takes the write lock at the start. `work` answers a Win32
// code: ERROR_SUCCESS commits, anything else rolls back, and the code is the answer.
// Lock conflicts with other processes retry the whole transaction (for up to about a
// minute); other database failures answer ERROR_CANTREAD / ERROR_CANTWRITE, a database
// that cannot be opened ERROR_CANTOPEN. Calls from several threads are serialised.
DWORD Transact(bool write, const std::function<DWORD(sqlite3*)>& work);

// Where the database stands for this process: the connection, the rows it has changed
// (a write that changes nothing, such as opening an existing key for writing, leaves it
// as it was) and, for a database in a file, the commits of other processes (PRAGMA
// data_version). Two equal versions mean nothing was written in between, so an answer
// read at the first still holds at the second.
struct Version {
  uint64_t connection = 0;
  int64_t changes = 0;
  int64_t others = 0;
  bool operator==(const Version& o) const {
    return connection == o.connection && changes == o.changes && others == o.others;
  }
};
// The version now; false when the database cannot be reached (the ordinary read then
// reports why) or a write transaction is open (its changes are not counted yet).
bool CurrentVersion(Version* out);

// Answers of one kind of read, kept while the database's version is the one they were read
// at: a caller that asks the same printer or value many times costs one read while nothing
// changes. Keep takes the version from before the read, so a change during the read is
// seen by the next Find. At most kMost answers; the next one after that starts afresh.
template <class T>
class ReadMemo {
 public:
  static constexpr size_t kMost = 1024;
  bool Find(const std::string& key, const Version& now, T* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!(now == version_)) {
      answers_.clear();
      version_ = now;
      return false;
    }
    auto it = answers_.find(key);
    if (it == answers_.end()) return false;
    *out = it->second;
    return true;
  }
  // The kept answer of `key`, else read() (kept when keep(answer) says it depends on the
  // database alone, not on a failure of the moment).
  template <class Read, class Keepable>
  T Answer(const std::string& key, Read read, Keepable keep) {
    Version at;
    const bool known = CurrentVersion(&at);
    T answer;
    if (known && Find(key, at, &answer)) return answer;
    answer = read();
    if (known && keep(answer)) Keep(key, at, answer);
    return answer;
  }
  void Keep(const std::string& key, const Version& at, const T& answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!(at == version_) || answers_.size() >= kMost) {
      answers_.clear();
      version_ = at;
    }
    answers_[key] = answer;
  }

 private:
  std::mutex mutex_;
  Version version_;
  std::unordered_map<std::string, T> answers_;
};

// Closes the connection (the next Transact opens the then current state folder).
void CloseDatabase();

// The schema version this build writes into `PRAGMA user_version`. A database of a newer
// version is refused (never re-stamped); an older one is migrated up when opened.
inline constexpr int kSchemaVersion = 1;

// The state folder (made 0700 when missing), or empty with the reason in *why when the
// environment names none or names a relative path.
std::string ResolveStateDirectory(std::string* why);
// Empty when `dir` is a folder of the calling user that no other user may write; else a
// sentence naming `what`, the folder and the fault.
std::string PrivateFolderProblem(const std::string& dir, const char* what);
// Keeps the database in memory (true) or in the state folder (false); closes the open one.
void SetInMemory(bool inMemory);
// Records the reason the store or a folder of the state cannot be used (empty: clears it).
void SetStateError(std::string text);

// Wall-clock time from the environment, as FILETIME ticks (100 ns since 1601) and as
// milliseconds since 1970.
uint64_t NowFileTime();
int64_t NowUnixMs();

}  // namespace winstub::state
