// The spooler stand-in: printers, printer handles, driver information, printer data,
// jobs and WritePrinter.
//
// Printers are rows of the state database. A printer handle is a tagged number (kPrinterTag
// in the top 16 bits, a serial below, never reused), so null, closed and foreign handles —
// the kernel's file handles among them — are told apart without being dereferenced.
//
// Printer data lives in the registry tables, under HKEY_LOCAL_MACHINE
// "System\CurrentControlSet\Control\Print\Printers\<printer>\<key>", where <printer> is
// the printer name with '\' written as ','; GetPrinterDataW and friends use the key
// "PrinterDriverData". Reads need any valid printer handle; writes and deletes need
// PRINTER_ACCESS_ADMINISTER.
//
// The driver directory (GetPrinterDriverDirectory) is $TAMRIX_DRIVER_DIR, else
// <state folder>/drivers (made on first use).
//
// A job (winstub::StartJob) is a row of the database (id, printer, document, user, time)
// while it is open, and an output file that WritePrinter appends to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "kernel_internal.h"
#include "regstore.h"
#include "spoolerinternal.h"
#include "statestore.h"
#include "win/environment.h"
#include "win/kernel.h"
#include "win/registry.h"

namespace winstub::spool {
namespace {

namespace reg = winstub::reg;
namespace state = winstub::state;

// A handle is this tag with a serial or'ed in: serial 1 gives 0x5052000000000001. OpenPrinterW
// makes it and enters it in g_handles, FindHandle turns it back into the object, and ClosePrinter
// takes it out. The scheme holds while serials stay below 2^48.
constexpr uint64_t kPrinterTag = 0x5052ull << 48;  // "PR"
constexpr uint64_t kTagMask = 0xFFFFull << 48;
constexpr char16_t kNativeEnvironment[] = u"Windows x64";
constexpr char16_t kPrinterDataKey[] = u"PrinterDriverData";

// What one handle stands for. info is filled in by OpenPrinterW before the handle is entered in
// the table and not changed afterwards, so it is read without a lock. fd and jobId are set and
// reset together under jobMutex; -1 and 0 mean that no job is open.
struct PrinterHandle {
  HandleInfo info;
  std::mutex jobMutex;  // guards the job fields
  int fd = -1;
  DWORD jobId = 0;
};

// Guards g_handles and g_nextSerial. StartJob takes it while holding a jobMutex, so the order is
// jobMutex first: taking a jobMutex while holding this one could deadlock.
std::mutex g_handleMutex;
std::unordered_map<uint64_t, std::shared_ptr<PrinterHandle>> g_handles;
uint64_t g_nextSerial = 1;

// Makes WritePrinter fail on demand. okCalls is the number of calls still to succeed. Once it is
// 0, each call writes at most partial bytes and fails, until SetWritePrinterFault changes the
// setting.
struct WriteFault {
  bool active = false;
  int okCalls = 0;
  DWORD partial = 0;
};
// One setting for the whole process, shared by the jobs of all handles.
std::mutex g_faultMutex;
WriteFault g_fault;

// The caller gets its own reference, so the object outlives a ClosePrinter on another thread. The
// last error is not set here; that is left to the caller.
std::shared_ptr<PrinterHandle> FindHandle(HANDLE h) {
  auto v = reinterpret_cast<uint64_t>(h);
  if ((v & kTagMask) != kPrinterTag) return nullptr;
  std::lock_guard<std::mutex> lock(g_handleMutex);
  auto it = g_handles.find(v);
  return it == g_handles.end() ? nullptr : it->second;
}

BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

// Failure of StartJob: no job id.
DWORD NoJob(DWORD err) {
  SetLastError(err);
  return 0;
}

// Copies the string. A null pointer and an empty string give the same result, so callers that must
// tell them apart test the pointer first.
std::u16string View(LPCWSTR s) { return s ? std::u16string(s, state::Length16(s)) : std::u16string(); }

// Rights that generic and maximum access stand for on a printer.
ACCESS_MASK MapPrinterAccess(ACCESS_MASK a) {
  struct Generic {
    ACCESS_MASK bit, rights;
  };
  static constexpr Generic kGeneric[] = {
      {0x80000000u, PRINTER_ACCESS_USE}, {0x40000000u, PRINTER_ACCESS_USE}, {0x20000000u, PRINTER_ACCESS_USE},
      {0x10000000u, PRINTER_ALL_ACCESS}, {0x02000000u, PRINTER_ALL_ACCESS},
  };
  // The low 24 bits pass through as they are. Higher bits count only through the table, so a
  // request of 0x10000000 alone becomes PRINTER_ALL_ACCESS, and a high bit without an entry is
  // dropped.
  ACCESS_MASK out = a & 0x00FFFFFFu;
  for (const auto& g : kGeneric)
    if (a & g.bit) out |= g.rights;
  return out;
}

// Each name is followed by a NUL: {A, B} becomes A NUL B NUL, and an empty list becomes an empty
// blob. DecodeFiles reads this back, which works because DefinePrinter refuses names that hold a
// NUL.
std::string EncodeFiles(const std::vector<std::u16string>& files) {
  std::string out;
  for (const auto& f : files) {
    out += state::ToWtf8(f);
    out.push_back('\0');
  }
  return out;
}

std::vector<std::u16string> DecodeFiles(const std::vector<BYTE>& blob) {
  std::vector<std::u16string> out;
  std::string cur;
  for (BYTE b : blob) {
    if (b == 0) {
      out.push_back(state::FromWtf8(cur));
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(b));
    }
  }
  // Bytes after the last NUL are not a finished name and are left out.
  return out;
}

// Reads a printer row inside a transaction.
bool ReadPrinter(sqlite3* db, const std::string& fold, PrinterDefinition* out) {
  state::Stmt q(db,
                "SELECT name, port, driver_name, driver_dir, model, dependent_files, owner FROM printer"
                " WHERE name_fold = ?1");
  q.Bind(1, fold);
  // When there is no row, out is left as it was.
  if (!q.Step()) return false;
  out->name = state::FromWtf8(q.Text(0));
  out->port = state::FromWtf8(q.Text(1));
  out->driverName = state::FromWtf8(q.Text(2));
  out->driverDirectory = q.Text(3);
  out->model = q.Text(4);
  out->dependentFiles = DecodeFiles(q.Blob(5));
  out->owner = state::FromWtf8(q.Text(6));
  return true;
}

// Registry path of a printer's data key.
reg::Path PrinterDataPath(const std::u16string& printer, const reg::Path& sub) {
  std::u16string keyName = printer;
  // Makes the name a single key component: "\\srv\p" becomes ",,srv,p". With its backslashes left
  // in, the joined path would read as several levels.
  std::replace(keyName.begin(), keyName.end(), u'\\', u',');
  reg::Path p = {u"System", u"CurrentControlSet", u"Control", u"Print", u"Printers", keyName};
  p.insert(p.end(), sub.begin(), sub.end());
  return p;
}

bool HasNul(std::u16string_view s) { return s.find(u'\0') != std::u16string_view::npos; }

// Printer rows by folded name, and with them the printer's job count (GetPrinterW), kept
// while the database is unchanged: every handle-based call reads its printer.
struct PrinterRow {
  // Also filled in when the printer is gone, so that "no such printer" can be kept as an answer
  // too.
  DWORD rc = ERROR_SUCCESS;
  PrinterDefinition def;
  int64_t jobs = 0;
};
state::ReadMemo<std::shared_ptr<const PrinterRow>> g_printerRows;

// The printer row of `fold` with its job count (rc ERROR_INVALID_PRINTER_NAME when it is
// gone); shared, as it is asked for far more often than it changes.
std::shared_ptr<const PrinterRow> ReadPrinterRow(const std::string& fold) {
  return g_printerRows.Answer(
      fold,
      [&] {
        auto row = std::make_shared<PrinterRow>();
        // Definition and job count are read in one transaction, so they describe the same state of
        // the database.
        row->rc = state::Transact(false, [&](sqlite3* db) -> DWORD {
          if (!ReadPrinter(db, fold, &row->def)) return ERROR_INVALID_PRINTER_NAME;
          state::Stmt q(db, "SELECT count(*) FROM job WHERE printer_fold = ?1");
          row->jobs = q.Bind(1, fold).Step() ? q.Int(0) : 0;
          return ERROR_SUCCESS;
        });
        return std::shared_ptr<const PrinterRow>(std::move(row));
      },
      [](const std::shared_ptr<const PrinterRow>& row) {
        // Only these two outcomes are facts about the database. Any other code is a failure of the
        // read itself and is not kept, so the next call tries again.
        return row->rc == ERROR_SUCCESS || row->rc == ERROR_INVALID_PRINTER_NAME;
      });
}

// The printer behind a printer (not server) handle, or the failure code.
DWORD PrinterOf(HANDLE h, HandleInfo* info, PrinterDefinition* def) {
  if (!LookupHandle(h, info) || info->server) return ERROR_INVALID_HANDLE;
  // Without a def only the handle is checked: a printer removed since the handle was opened still
  // gives ERROR_SUCCESS. PrinterOfHandle is the one that checks the row in every case.
  if (!def) return ERROR_SUCCESS;
  const std::shared_ptr<const PrinterRow> row = ReadPrinterRow(info->printerFold);
  if (row->rc == ERROR_SUCCESS) *def = row->def;
  return row->rc;
}

std::u16string Widen(const std::string& utf8) { return state::FromWtf8(utf8); }

// "/d" and "/d/" both give "/d/UNIDRV.DLL". An empty dir gives the bare file name, not a path from
// the root.
std::u16string JoinPath(const std::string& dir, std::u16string_view file) {
  std::u16string out = Widen(dir);
  if (!out.empty() && out.back() != u'/') out.push_back(u'/');
  return out + std::u16string(file);
}

// The driver folder, or empty with the reason kept for StateStoreError(). A
// TAMRIX_DRIVER_DIR that is set must be an absolute path to a folder.
std::string DriverDirectory() {
  std::string dir;
  if (const char* d = std::getenv("TAMRIX_DRIVER_DIR")) {
    // Also refuses a variable that is set but empty, rather than falling back to the default
    // folder.
    if (*d != '/') {
      state::SetStateError(std::string("TAMRIX_DRIVER_DIR must be an absolute path, not '") + d + "'");
      return {};
    }
    dir = d;
  } else {
    std::string why;
    std::string stateDir = state::ResolveStateDirectory(&why);
    if (stateDir.empty()) {
      state::SetStateError(why);
      return {};
    }
    dir = stateDir + "/drivers";
    // EEXIST is the usual case after the first call. It does not tell a folder from a file of that
    // name, which is why the stat below still has to look. Only this default folder is made; one
    // named by the variable must exist already.
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      state::SetStateError(dir + ": cannot make the driver folder: " + std::strerror(errno));
      return {};
    }
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  struct stat st{};
  if (stat(dir.c_str(), &st) != 0) {
    state::SetStateError(dir + ": cannot use the driver folder: " + std::strerror(errno));
    return {};
  }
  if (!S_ISDIR(st.st_mode)) {
    state::SetStateError(dir + ": the driver folder is not a folder");
    return {};
  }
  return dir;
}

// A null environment reaches this as an empty string and means the native one. Other names match
// without regard to case.
bool KnownEnvironment(std::u16string_view env) { return env.empty() || state::FoldCase(env) == state::FoldCase(kNativeEnvironment); }

SYSTEMTIME ToSystemTime(int64_t unixMs) {
  // Rounds down, also before 1970, where plain division would round towards zero. For -1 ms this
  // gives second -1 and the millisecond line below gives 999, which is 23:59:59.999 on 31 December
  // 1969. The result is in UTC.
  time_t secs = static_cast<time_t>(unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000);
  tm t{};
  gmtime_r(&secs, &t);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(t.tm_year + 1900);
  st.wMonth = static_cast<WORD>(t.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st.wDay = static_cast<WORD>(t.tm_mday);
  st.wHour = static_cast<WORD>(t.tm_hour);
  st.wMinute = static_cast<WORD>(t.tm_min);
  st.wSecond = static_cast<WORD>(t.tm_sec);
  st.wMilliseconds = static_cast<WORD>(((unixMs % 1000) + 1000) % 1000);
  return st;
}

std::u16string MachineName() {
  // Zero-filled and passed one byte short, so the name is terminated even if gethostname cuts it
  // off. If the call fails, the result is the two backslashes alone.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
  return u"\\\\" + Widen(host);
}

// Ends the job open on a handle (caller holds its job mutex).
void EndJobLocked(PrinterHandle& ph) {
  // Does nothing when no job is open, so EndJob followed by ClosePrinter is fine. The output file
  // stays on disk; only the descriptor and the database row go.
  if (ph.fd >= 0) close(ph.fd);
  ph.fd = -1;
  if (ph.jobId) {
    DWORD id = ph.jobId;
    state::Transact(true, [&](sqlite3* db) -> DWORD {
      state::Stmt d(db, "DELETE FROM job WHERE id = ?1");
      d.Bind(1, static_cast<int64_t>(id)).Run();
      return ERROR_SUCCESS;
    });
  }
  // Reset whatever code the delete returned, so the handle can take a new job.
  ph.jobId = 0;
}

}  // namespace

// Gives a copy of info, so the caller needs neither a lock nor a reference to the handle object.
// It sets the last error on failure, even for callers that report by return code.
bool LookupHandle(HANDLE h, HandleInfo* out) {
  auto ph = FindHandle(h);
  if (!ph) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  *out = ph->info;
  return true;
}

// Shared ending of the calls that fill a caller's buffer. needed is stored before cb is compared,
// so the usual first call with a null buffer and cb 0 fails with ERROR_INSUFFICIENT_BUFFER but
// learns the size. A null buffer is ERROR_INVALID_PARAMETER only when cb claims enough room.
bool CheckOutBuffer(const BYTE* buf, DWORD cb, LPDWORD needed, size_t size) {
  if (!needed) return Fail(ERROR_INVALID_PARAMETER);
  if (size > 0xFFFFFFFFu) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  *needed = static_cast<DWORD>(size);
  if (cb < size) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (!buf) return Fail(ERROR_INVALID_PARAMETER);
  return true;
}

}  // namespace winstub::spool

using namespace winstub::spool;
using winstub::PrinterDefinition;
namespace reg = winstub::reg;
namespace state = winstub::state;

// ---- Administration.

namespace winstub {

// Adds a printer or replaces the whole row of one with the same folded name, so fields left empty
// in def are stored empty, not kept from before. NULs are refused because the names go out as
// NUL-terminated strings, and because the file list and the printer-data memo key use NUL as a
// separator.
bool DefinePrinter(const PrinterDefinition& def) {
  if (def.name.empty() || HasNul(def.name) || HasNul(def.port) || HasNul(def.driverName) || HasNul(def.owner) ||
      def.driverDirectory.find('\0') != std::string::npos || def.model.find('\0') != std::string::npos)
    return false;
  // An empty name is refused too: with an empty driver directory it would put an empty string in
  // GetPrinterDriverW's list, which marks the end of the list.
  for (const auto& f : def.dependentFiles)
    if (f.empty() || HasNul(f)) return false;
  std::string files = EncodeFiles(def.dependentFiles);
  return state::Transact(true, [&](sqlite3* db) -> DWORD {
           state::Stmt up(db,
                          "INSERT OR REPLACE INTO printer (name_fold, name, port, driver_name, driver_dir, model,"
                          " dependent_files, owner) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
           up.Bind(1, state::FoldKey(def.name)).Bind(2, state::ToWtf8(def.name)).Bind(3, state::ToWtf8(def.port));
           up.Bind(4, state::ToWtf8(def.driverName)).Bind(5, def.driverDirectory).Bind(6, def.model);
           up.BindBlob(7, files.data(), files.size()).Bind(8, state::ToWtf8(def.owner)).Run();
           return ERROR_SUCCESS;
         }) == ERROR_SUCCESS;
}

// Handles open on the printer stay in the table. Calls that read the row through them then fail
// with ERROR_INVALID_PRINTER_NAME, and the handles must still be closed.
bool RemovePrinter(const std::u16string& name) {
  return state::Transact(true, [&](sqlite3* db) -> DWORD {
           state::Stmt d(db, "DELETE FROM printer WHERE name_fold = ?1");
           d.Bind(1, state::FoldKey(name)).Run();
           if (sqlite3_changes(db) == 0) return ERROR_INVALID_PRINTER_NAME;
           // Its printer data goes with it.
           if (int64_t key = reg::FindKey(db, reg::kHiveMachine, PrinterDataPath(name, {}))) reg::DeleteKey(db, key);
           return ERROR_SUCCESS;
         }) == ERROR_SUCCESS;
}

// Reads the database itself, not the kept rows. out may be null for a plain existence test and is
// not touched when the printer is missing.
bool FindPrinter(const std::u16string& name, PrinterDefinition* out) {
  PrinterDefinition def;
  bool found = state::Transact(false, [&](sqlite3* db) -> DWORD {
                 return ReadPrinter(db, state::FoldKey(name), &def) ? ERROR_SUCCESS : ERROR_INVALID_PRINTER_NAME;
               }) == ERROR_SUCCESS;
  if (found && out) *out = std::move(def);
  return found;
}

bool PrinterOfHandle(HANDLE h, PrinterDefinition* out, ACCESS_MASK* access) {
  HandleInfo info;
  if (!LookupHandle(h, &info) || info.server) return false;
  // The printer must still be there even when its definition is not asked for.
  const std::shared_ptr<const PrinterRow> row = ReadPrinterRow(info.printerFold);
  if (row->rc != ERROR_SUCCESS) return false;
  if (out) *out = row->def;
  if (access) *access = info.access;
  return true;
}

DWORD StartJob(HANDLE h, const std::u16string& document, const std::string& outputPath) {
  auto ph = FindHandle(h);
  if (!ph || ph->info.server) return NoJob(ERROR_INVALID_HANDLE);
  if (!(ph->info.access & PRINTER_ACCESS_USE)) return NoJob(ERROR_ACCESS_DENIED);
  if (HasNul(document) || outputPath.empty() || outputPath.find('\0') != std::string::npos)
    return NoJob(ERROR_INVALID_PARAMETER);
  // Held to the end of the function, so two threads cannot both find the handle without a job and
  // start one each.
  std::lock_guard<std::mutex> lock(ph->jobMutex);
  if (ph->jobId) return NoJob(ERROR_INVALID_PRINTER_STATE);
  HandleInfo info;
  PrinterDefinition def;
  // Looks the handle up again now that the lock is held. If ClosePrinter has already removed it,
  // this fails before a file is made. If ClosePrinter removes it later, it waits for the lock and
  // then ends the job started here. A printer that is gone is caught here too, before an existing
  // output file is emptied.
  if (DWORD e = PrinterOf(h, &info, &def)) return NoJob(e);
  // An existing file is emptied. The file is opened before the row is inserted, so a path that
  // cannot be opened leaves no job row behind.
  int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return NoJob(winstub::internal::Win32FromErrno(errno, ERROR_CANTWRITE));
  // The printer's owner, if it has one, is recorded as the job's user in place of the current
  // user.
  std::u16string user = def.owner.empty() ? CurrentEnvironment().userName : def.owner;
  int64_t id = 0;
  DWORD rc = state::Transact(true, [&](sqlite3* db) -> DWORD {
    state::Stmt ins(db,
                    "INSERT INTO job (printer_fold, document, user, submitted_ms, status) VALUES (?1, ?2, ?3, ?4, ?5)");
    ins.Bind(1, ph->info.printerFold).Bind(2, state::ToWtf8(document)).Bind(3, state::ToWtf8(user));
    ins.Bind(4, state::NowUnixMs()).Bind(5, static_cast<int64_t>(JOB_STATUS_SPOOLING)).Run();
    id = sqlite3_last_insert_rowid(db);
    return ERROR_SUCCESS;
  });
  // Job ids are handed out as DWORDs with 0 meaning failure, so the row id must lie between 1 and
  // 0xFFFFFFFF. An id outside that range comes with rc 0, and ERROR_CANTWRITE then keeps the
  // failure from being reported as success.
  if (rc != ERROR_SUCCESS || id <= 0 || id > 0xFFFFFFFF) {
    close(fd);
    return NoJob(rc ? rc : ERROR_CANTWRITE);
  }
  // The handle's fields are set only after every step has succeeded, so a failed start leaves it
  // ready for another try.
  ph->fd = fd;
  ph->jobId = static_cast<DWORD>(id);
  return ph->jobId;
}

// An unknown handle is ignored without an error. The handle itself stays open and can start
// another job.
void EndJob(HANDLE h) {
  auto ph = FindHandle(h);
  if (!ph) return;
  std::lock_guard<std::mutex> lock(ph->jobMutex);
  EndJobLocked(*ph);
}

// A negative okCalls switches the fault off. With (2, 10), two calls succeed; a third call of 100
// bytes then writes 10 and fails, as do the calls after it.
void SetWritePrinterFault(int okCalls, DWORD partial) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_fault = okCalls < 0 ? WriteFault{} : WriteFault{true, okCalls, partial};
}

}  // namespace winstub

// Counts server handles as well as printer handles.
size_t winstub::CountOpenPrinterHandles() {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  return g_handles.size();
}

// ---- Printer handles.

BOOL OpenPrinterW(LPWSTR name, HANDLE* out, PRINTER_DEFAULTSW* defaults) {
  if (!out) return Fail(ERROR_INVALID_PARAMETER);
  *out = nullptr;
  auto ph = std::make_shared<PrinterHandle>();
  ACCESS_MASK wanted = defaults ? defaults->DesiredAccess : 0;
  // A null or empty name opens the print server. The functions here that need a printer refuse
  // such a handle with ERROR_INVALID_HANDLE.
  if (!name || !*name) {
    ph->info.server = true;
    ph->info.access = wanted ? MapPrinterAccess(wanted) : SERVER_ACCESS_ENUMERATE;
  } else {
    ph->info.printerFold = state::FoldKey(View(name));
    PrinterDefinition def;
    DWORD rc = state::Transact(false, [&](sqlite3* db) -> DWORD {
      return ReadPrinter(db, ph->info.printerFold, &def) ? ERROR_SUCCESS : ERROR_INVALID_PRINTER_NAME;
    });
    if (rc != ERROR_SUCCESS) return Fail(rc);
    // The spelling stored in the database, not the one the caller used. Look-ups go by
    // printerFold; this name is for building the data path and for GetJobW when the row is gone.
    ph->info.printer = def.name;
    ph->info.access = wanted ? MapPrinterAccess(wanted) : PRINTER_ACCESS_USE;
  }
  // Taken only once the object is complete, because other threads can find it as soon as it is in
  // the table.
  std::lock_guard<std::mutex> lock(g_handleMutex);
  uint64_t v = kPrinterTag | g_nextSerial++;
  g_handles.emplace(v, std::move(ph));
  *out = reinterpret_cast<HANDLE>(v);
  return TRUE;
}

BOOL ClosePrinter(HANDLE h) {
  std::shared_ptr<PrinterHandle> ph;
  {
    auto v = reinterpret_cast<uint64_t>(h);
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto it = (v & kTagMask) == kPrinterTag ? g_handles.find(v) : g_handles.end();
    if (it == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
    // Moved out before the entry is erased, so the object lives on to have its job ended. From
    // here on, new calls with this handle fail.
    ph = std::move(it->second);
    g_handles.erase(it);
  }
  // Waits for a WritePrinter or StartJob in progress on this handle, so the descriptor is not
  // closed under it. The table lock is already released: holding it here could deadlock with
  // StartJob.
  std::lock_guard<std::mutex> lock(ph->jobMutex);
  EndJobLocked(*ph);
  return TRUE;
}

// ---- Printer and driver information.

BOOL GetPrinterW(HANDLE h, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed) {
  HandleInfo info;
  PrinterDefinition def;
  if (!LookupHandle(h, &info) || info.server) return Fail(ERROR_INVALID_HANDLE);
  if (level != 1 && level != 2) return Fail(ERROR_INVALID_LEVEL);
  // Uses the kept row, whose job count is kept with it and read again after the database changes.
  const std::shared_ptr<const PrinterRow> row = ReadPrinterRow(info.printerFold);
  if (row->rc != ERROR_SUCCESS) return Fail(row->rc);
  def = row->def;
  const int64_t jobs = row->jobs;

  if (level == 1) {
    std::u16string description = def.name + u"," + def.driverName + u",";
    // StringArea is given a start but no end, so this sum must have one term for each Put below. A
    // string added there and not here would run past the size that was checked.
    size_t size = sizeof(PRINTER_INFO_1W) + Bytes16(description) + Bytes16(def.name) + Bytes16(u"");
    if (!CheckOutBuffer(buf, cb, needed, size)) return FALSE;
    // The strings follow the record in the caller's buffer and the record's pointers lead into it,
    // so they are good only as long as that buffer is.
    StringArea strings(buf + sizeof(PRINTER_INFO_1W));
    PRINTER_INFO_1W rec{};
    rec.pDescription = strings.Put(description);
    rec.pName = strings.Put(def.name);
    rec.pComment = strings.Put(u"");
    StoreRecord(buf, rec);
    return TRUE;
  }

  // Level 2. Fields the stand-in has no notion of are empty strings or zero.
  const std::u16string empty;
  const std::u16string processor = u"WinPrint", datatype = u"RAW";
  // The five empty strings are share name, comment, location, separator file and parameters. Each
  // still needs room for its terminator, while the pointers left null need none.
  size_t size = sizeof(PRINTER_INFO_2W) + Bytes16(def.name) + Bytes16(def.port) + Bytes16(def.driverName) +
                5 * Bytes16(empty) + Bytes16(processor) + Bytes16(datatype);
  if (!CheckOutBuffer(buf, cb, needed, size)) return FALSE;
  StringArea strings(buf + sizeof(PRINTER_INFO_2W));
  PRINTER_INFO_2W rec{};
  rec.pServerName = nullptr;  // a local printer
  rec.pPrinterName = strings.Put(def.name);
  rec.pShareName = strings.Put(empty);
  rec.pPortName = strings.Put(def.port);
  rec.pDriverName = strings.Put(def.driverName);
  rec.pComment = strings.Put(empty);
  rec.pLocation = strings.Put(empty);
  rec.pDevMode = nullptr;
  rec.pSepFile = strings.Put(empty);
  rec.pPrintProcessor = strings.Put(processor);
  rec.pDatatype = strings.Put(datatype);
  rec.pParameters = strings.Put(empty);
  rec.pSecurityDescriptor = nullptr;
  rec.Attributes = 0x40;  // PRINTER_ATTRIBUTE_LOCAL
  rec.Priority = 1;
  rec.cJobs = static_cast<DWORD>(jobs);
  StoreRecord(buf, rec);
  return TRUE;
}

BOOL GetPrinterDriverW(HANDLE h, LPWSTR env, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed) {
  HandleInfo info;
  PrinterDefinition def;
  // The checks run in a fixed order: handle and printer, then environment, then level. A call with
  // several faults reports the first of these.
  if (DWORD e = PrinterOf(h, &info, &def)) return Fail(e);
  if (!KnownEnvironment(View(env))) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (level != 3) return Fail(ERROR_INVALID_LEVEL);
  // Unidrv's files; the model's data file; dependent files as full paths (MULTI_SZ).
  std::u16string driverPath = JoinPath(def.driverDirectory, u"UNIDRV.DLL");
  // With directory "/d" and model "M" this is "/d/M.GPD".
  std::u16string dataFile = JoinPath(def.driverDirectory, Widen(def.model) + u".GPD");
  std::u16string configFile = JoinPath(def.driverDirectory, u"UNIDRVUI.DLL");
  std::u16string helpFile = JoinPath(def.driverDirectory, u"UNIDRV.HLP");
  std::u16string dependent;
  for (const auto& f : def.dependentFiles) {
    // A name that starts with '/' is taken as a full path; others are placed in the driver
    // directory.
    dependent += !f.empty() && f.front() == u'/' ? f : JoinPath(def.driverDirectory, f);
    dependent.push_back(u'\0');
  }
  // Ends the list with an empty string: file A in "/d" gives "/d/A" and two NULs. An empty list
  // has no string to end, so the next line adds a second NUL and a reader finds the same double
  // NUL.
  dependent.push_back(u'\0');
  if (def.dependentFiles.empty()) dependent.push_back(u'\0');
  const std::u16string environment = kNativeEnvironment, monitor, datatype = u"RAW";
  size_t size = sizeof(DRIVER_INFO_3W) + Bytes16(def.driverName) + Bytes16(environment) + Bytes16(driverPath) +
                Bytes16(dataFile) + Bytes16(configFile) + Bytes16(helpFile) + dependent.size() * sizeof(WCHAR) +
                Bytes16(monitor) + Bytes16(datatype);
  if (!CheckOutBuffer(buf, cb, needed, size)) return FALSE;
  StringArea strings(buf + sizeof(DRIVER_INFO_3W));
  DRIVER_INFO_3W rec{};
  rec.cVersion = 3;
  rec.pName = strings.Put(def.driverName);
  rec.pEnvironment = strings.Put(environment);
  rec.pDriverPath = strings.Put(driverPath);
  rec.pDataFile = strings.Put(dataFile);
  rec.pConfigFile = strings.Put(configFile);
  rec.pHelpFile = strings.Put(helpFile);
  // Copied by length, not as a string, since a copy that stopped at the first NUL would lose all
  // names but the first. Its term in the size is likewise its full length.
  rec.pDependentFiles = strings.PutRaw(dependent);
  rec.pMonitorName = strings.Put(monitor);
  rec.pDefaultDataType = strings.Put(datatype);
  StoreRecord(buf, rec);
  return TRUE;
}

BOOL GetPrinterDriverDirectoryW(LPWSTR server, LPWSTR env, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed) {
  if (server && *server) return Fail(ERROR_INVALID_PARAMETER);  // only the local machine
  if (!KnownEnvironment(View(env))) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  // Comes after the argument checks because it may make the default folder.
  std::string dir = DriverDirectory();
  // Every cause becomes this one code; the text that tells them apart is kept for
  // StateStoreError().
  if (dir.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  std::u16string wide = Widen(dir);
  // There is no record at this level: the path starts at the first byte of the buffer.
  if (!CheckOutBuffer(buf, cb, needed, Bytes16(wide))) return FALSE;
  StringArea(buf).Put(wide);
  return TRUE;
}

BOOL GetPrinterDriverDirectoryA(LPSTR server, LPSTR env, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed) {
  if (server && *server) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string wideEnv;
  if (env) wideEnv = Widen(env);  // environment names are ASCII
  if (!KnownEnvironment(wideEnv)) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  std::string dir = DriverDirectory();
  if (dir.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  // The ANSI form is the ANSI code page, as the ...A file calls read it back.
  std::u16string wide = Widen(dir);
  BOOL lossy = FALSE;
  // Measures only. The length -1 takes in the terminator, so n is the full number of bytes the
  // caller needs.
  int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
  // A path with a character the code page lacks is refused, since the replaced character would
  // name another folder.
  if (n <= 0 || lossy) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (!CheckOutBuffer(buf, cb, needed, static_cast<size_t>(n))) return FALSE;
  if (WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, reinterpret_cast<LPSTR>(buf), n, nullptr, nullptr) != n)
    return Fail(ERROR_NO_UNICODE_TRANSLATION);
  return TRUE;
}

// ---- Printer data.

namespace {

// Printer-data reads, found or not, kept while the database is unchanged.
struct PrinterDataAnswer {
  DWORD rc = ERROR_SUCCESS;
  reg::Value value;
};
state::ReadMemo<PrinterDataAnswer> g_printerData;

}  // namespace

// Reports by return value, unlike the BOOL calls above. A null or empty value name reads the value
// whose name is empty. type may be null, but needed may not.
DWORD GetPrinterDataExW(HANDLE h, LPCWSTR key, LPCWSTR name, LPDWORD type, LPBYTE data, DWORD cb, LPDWORD needed) {
  HandleInfo info;
  if (!LookupHandle(h, &info) || info.server) return ERROR_INVALID_HANDLE;
  reg::Path sub;
  // The last test catches a key made only of backslashes, which splits without error into nothing.
  if (!key || !*key || !reg::SplitPath(View(key), &sub) || sub.empty()) return ERROR_INVALID_PARAMETER;
  if (!needed || (!data && cb > 0)) return ERROR_INVALID_PARAMETER;
  // Kept by printer, key and value name (each folded, as they are looked up).
  // Neither the printer's name nor a key part holds a NUL, and no part a backslash.
  std::string memoKey = info.printerFold + '\0';
  for (const std::u16string& part : sub) memoKey += state::FoldKey(part) + '\\';
  memoKey += '\0' + state::FoldKey(View(name));
  const PrinterDataAnswer answer = g_printerData.Answer(
      memoKey,
      [&] {
        PrinterDataAnswer a;
        a.rc = state::Transact(false, [&](sqlite3* db) -> DWORD {
          int64_t id = reg::FindKey(db, reg::kHiveMachine, PrinterDataPath(info.printer, sub));
          // A missing key and a missing value give the same code, and both are kept as answers.
          return id && reg::ReadValue(db, id, View(name), &a.value) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
        return a;
      },
      [](const PrinterDataAnswer& a) {
        // A larger value is still returned in full; it is only not kept.
        return (a.rc == ERROR_SUCCESS || a.rc == ERROR_FILE_NOT_FOUND) && a.value.data.size() <= reg::kMostKeptBytes;
      });
  if (answer.rc != ERROR_SUCCESS) return answer.rc;
  const reg::Value& v = answer.value;
  if (type) *type = v.type;
  *needed = static_cast<DWORD>(v.data.size());
  // type and needed are already set here. For a 10-byte value and cb 4 the caller gets needed 10
  // and ERROR_MORE_DATA, and no bytes are copied.
  if (cb < v.data.size()) return ERROR_MORE_DATA;
  // An empty value may come with a null data pointer, which memcpy must not be given even for a
  // length of 0.
  if (!v.data.empty()) std::memcpy(data, v.data.data(), v.data.size());
  return ERROR_SUCCESS;
}

DWORD GetPrinterDataW(HANDLE h, LPWSTR name, LPDWORD type, LPBYTE data, DWORD cb, LPDWORD needed) {
  return GetPrinterDataExW(h, kPrinterDataKey, name, type, data, cb, needed);
}

DWORD SetPrinterDataExW(HANDLE h, LPCWSTR key, LPCWSTR name, DWORD type, LPBYTE data, DWORD cb) {
  HandleInfo info;
  if (!LookupHandle(h, &info) || info.server) return ERROR_INVALID_HANDLE;
  if (!(info.access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  reg::Path sub;
  if (!key || !*key || !reg::SplitPath(View(key), &sub) || sub.empty()) return ERROR_INVALID_PARAMETER;
  std::u16string valueName = View(name);
  // Checked before the transaction, so a refused value does not leave newly made keys behind.
  if (DWORD e = reg::CheckValueWrite(valueName, type, data, cb)) return e;
  return state::Transact(true, [&](sqlite3* db) -> DWORD {
    // Makes any missing level of the path, so a first write needs no set-up. No caller needs to
    // know whether the key was new.
    int64_t id = reg::CreateKey(db, reg::kHiveMachine, PrinterDataPath(info.printer, sub), nullptr);
    reg::WriteValue(db, id, valueName, type, data, cb);
    return ERROR_SUCCESS;
  });
}

DWORD SetPrinterDataW(HANDLE h, LPWSTR name, DWORD type, LPBYTE data, DWORD cb) {
  return SetPrinterDataExW(h, kPrinterDataKey, name, type, data, cb);
}

DWORD DeletePrinterDataExW(HANDLE h, LPCWSTR key, LPCWSTR name) {
  HandleInfo info;
  if (!LookupHandle(h, &info) || info.server) return ERROR_INVALID_HANDLE;
  if (!(info.access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  reg::Path sub;
  if (!key || !*key || !reg::SplitPath(View(key), &sub) || sub.empty()) return ERROR_INVALID_PARAMETER;
  // Takes away the value alone; the key stays even when this was its last one.
  return state::Transact(true, [&](sqlite3* db) -> DWORD {
    int64_t id = reg::FindKey(db, reg::kHiveMachine, PrinterDataPath(info.printer, sub));
    return id && reg::DeleteValue(db, id, View(name)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

DWORD DeletePrinterDataW(HANDLE h, LPWSTR name) { return DeletePrinterDataExW(h, kPrinterDataKey, name); }

// ---- Jobs.

BOOL GetJobW(HANDLE h, DWORD jobId, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed) {
  HandleInfo info;
  if (!LookupHandle(h, &info) || info.server) return Fail(ERROR_INVALID_HANDLE);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  std::u16string printer, document, user;
  int64_t submitted = 0, status = 0, position = 0;
  DWORD rc = state::Transact(false, [&](sqlite3* db) -> DWORD {
    // position counts this printer's jobs with an id up to this one. With ids 3, 7 and 9 in the
    // table, job 7 is at position 2, and moves to 1 when job 3 ends.
    state::Stmt q(db,
                  "SELECT document, user, submitted_ms, status,"
                  " (SELECT count(*) FROM job j2 WHERE j2.printer_fold = job.printer_fold AND j2.id <= job.id)"
                  " FROM job WHERE id = ?1 AND printer_fold = ?2");
    // The printer is part of the search, so the id of another printer's job is not found through
    // this handle.
    q.Bind(1, static_cast<int64_t>(jobId)).Bind(2, info.printerFold);
    if (!q.Step()) return ERROR_INVALID_PARAMETER;  // no such job on this printer
    document = state::FromWtf8(q.Text(0));
    user = state::FromWtf8(q.Text(1));
    submitted = q.Int(2);
    status = q.Int(3);
    position = q.Int(4);
    PrinterDefinition def;
    // If the printer was removed while the job is open, the name from when the handle was opened
    // stands in.
    printer = ReadPrinter(db, info.printerFold, &def) ? def.name : info.printer;
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return Fail(rc);
  const std::u16string machine = MachineName(), datatype = u"RAW";
  size_t size = sizeof(JOB_INFO_1W) + Bytes16(printer) + Bytes16(machine) + Bytes16(user) + Bytes16(document) +
                Bytes16(datatype);
  if (!CheckOutBuffer(buf, cb, needed, size)) return FALSE;
  StringArea strings(buf + sizeof(JOB_INFO_1W));
  JOB_INFO_1W rec{};
  rec.JobId = jobId;
  rec.pPrinterName = strings.Put(printer);
  rec.pMachineName = strings.Put(machine);
  rec.pUserName = strings.Put(user);
  rec.pDocument = strings.Put(document);
  rec.pDatatype = strings.Put(datatype);
  rec.pStatus = nullptr;
  rec.Status = static_cast<DWORD>(status);
  rec.Priority = 1;
  rec.Position = static_cast<DWORD>(position);
  rec.Submitted = ToSystemTime(submitted);
  StoreRecord(buf, rec);
  return TRUE;
}

BOOL WritePrinter(HANDLE h, LPVOID buf, DWORD cb, LPDWORD written) {
  auto ph = FindHandle(h);
  if (!ph || ph->info.server) return Fail(ERROR_INVALID_HANDLE);
  if (!written || (!buf && cb > 0)) return Fail(ERROR_INVALID_PARAMETER);
  *written = 0;
  // Held over the whole write, so the bytes of two calls are not mixed and neither EndJob nor
  // ClosePrinter can close the descriptor midway.
  std::lock_guard<std::mutex> lock(ph->jobMutex);
  if (!ph->jobId || ph->fd < 0) return Fail(ERROR_SPL_NO_STARTDOC);
  DWORD toWrite = cb;
  bool fail = false;
  {
    std::lock_guard<std::mutex> faultLock(g_faultMutex);
    if (g_fault.active) {
      if (g_fault.okCalls > 0) {
        // Counts every call that gets this far, including one with cb 0.
        --g_fault.okCalls;
      } else {
        fail = true;
        // The failing call still writes this much to the file and reports it in written.
        toWrite = std::min(cb, g_fault.partial);
      }
    }
  }
  auto* p = static_cast<const BYTE*>(buf);
  DWORD done = 0;
  // write may take fewer bytes than asked, so the rest is offered again from where it stopped.
  while (done < toWrite) {
    ssize_t n = write(ph->fd, p + done, toWrite - done);
    // A signal interrupted the call before any byte was written; this is not a failure.
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 also ends the loop, as it would otherwise repeat without progress. It sets no
    // errno, so EIO is used. The caller is told how many bytes reached the file before the
    // failure.
    if (n <= 0) {
      *written = done;
      return Fail(winstub::internal::Win32FromErrno(n < 0 ? errno : EIO, ERROR_WRITE_FAULT));
    }
    done += static_cast<DWORD>(n);
  }
  *written = done;
  // Reported only after the partial write, so the file and written agree just as they do after a
  // real failure.
  if (fail) return Fail(ERROR_WRITE_FAULT);
  return TRUE;
}
