// Files over POSIX descriptors: CreateFile with Windows access, dispositions and flags,
// read / write / seek / size, delete, attributes, folders and temporary names. Handles are
// small tagged numbers in a table, so a stale or foreign handle is refused, never used.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "kernel_internal.h"
#include "win/environment.h"
#include "win/kernel.h"

// Tag (8 bits) and slot index (24 bits) fill the lower half of a handle, so the generation needs
// 32 more; with 32-bit pointers the shift by 32 would be undefined.
static_assert(sizeof(void*) == 8, "file handles carry a generation in the upper 32 bits");

namespace winstub::internal {

namespace {
struct ErrnoMapping {
  int err;
  DWORD win32;
};
constexpr ErrnoMapping kErrnoMap[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},      {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},       {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},        {EISDIR, ERROR_ACCESS_DENIED},
    {EEXIST, ERROR_FILE_EXISTS},         {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},           {EFBIG, ERROR_DISK_FULL},
    {ENAMETOOLONG, ERROR_INVALID_NAME},  {ELOOP, ERROR_INVALID_NAME},
    {EINVAL, ERROR_INVALID_PARAMETER},   {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EBADF, ERROR_INVALID_HANDLE},       {EBUSY, ERROR_SHARING_VIOLATION},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
};
}  // namespace

// Linear search of the table above. An errno it lacks gives the caller's fallback, so each caller
// passes the error that suits its own operation, such as ERROR_WRITE_FAULT for a write.
DWORD Win32FromErrno(int err, DWORD fallback) {
  for (const auto& m : kErrnoMap)
    if (m.err == err) return m.win32;
  return fallback;
}

// Null and empty paths are both refused. The last error is set here, so callers just return their
// own failure value.
std::optional<std::string> LinuxPath(LPCWSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return std::nullopt;
  }
  std::u16string p(path);
  for (auto& c : p)
    if (c == u'\\') c = u'/';
  bool invalid = false;
  std::string out = Utf16ToUtf8(p, &invalid);
  // An unpaired surrogate would become U+FFFD, and two different names could then lead to the same
  // file; the path is refused instead.
  if (invalid) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  return out;
}

// Goes through UTF-16 so that both forms of a call name the same file: the ANSI byte 0xE9 becomes
// U+00E9 and then the UTF-8 bytes C3 A9 on disk. Null is passed on as null to get the same error
// as the wide form.
std::optional<std::string> LinuxPathA(LPCSTR path) {
  if (!path) return LinuxPath(nullptr);
  std::u16string wide = AnsiToUtf16(path);
  return LinuxPath(wide.c_str());
}

// The answer leaves out the null when the text was copied and counts it when the buffer was too
// short. For "abc", cch 4 copies and answers 3, while cch 3 answers 4 and leaves buf alone. A
// result below cch therefore means success, apart from the 0 for a null buf.
DWORD CopyOutOrSize(std::u16string_view s, LPWSTR buf, DWORD cch) {
  if (cch > s.size()) {
    if (!buf) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    s.copy(buf, s.size());
    buf[s.size()] = u'\0';
    return static_cast<DWORD>(s.size());
  }
  return static_cast<DWORD>(s.size() + 1);
}

}  // namespace winstub::internal

namespace {

using winstub::internal::LinuxPath;
using winstub::internal::Win32FromErrno;

// FALSE is 0, so functions that answer a count or number, such as GetTempFileNameW, return through
// this as well.
BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

// ENOENT means a missing file, or a missing folder on the way to it.
DWORD NotFoundError(const std::string& path) {
  // Checks the parent folder after the fact. For "/a/b.txt" with no folder /a the answer is
  // ERROR_PATH_NOT_FOUND; "b.txt" and "/b.txt" have no parent worth checking and give
  // ERROR_FILE_NOT_FOUND. The stat here overwrites errno, so callers must have taken their value
  // before.
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st {};
  if (stat(path.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

DWORD ErrnoError(int err, const std::string& path, DWORD fallback) {
  return err == ENOENT ? NotFoundError(path) : Win32FromErrno(err, fallback);
}

// Owns the descriptor: the destructor closes it. The object is shared between its table slot and
// the calls in progress, so it can outlive CloseHandle. The fields after path keep the arguments
// of CreateFile, which DescribeFileHandle reports back.
struct OpenFile {
  int fd = -1;
  std::string path;
  DWORD access = 0;
  DWORD share = 0;
  DWORD disposition = 0;
  DWORD flagsAndAttributes = 0;

  // Only the generic bits grant access; a handle opened with neither of them can still be asked
  // for its size.
  bool CanRead() const { return access & (GENERIC_READ | GENERIC_ALL); }
  bool CanWrite() const { return access & (GENERIC_WRITE | GENERIC_ALL); }

  ~OpenFile() {
    if (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) {
      // Only when the name still leads to this file: it may have been replaced meanwhile.
      struct stat mine {}, named {};
      // Device and inode together identify a file. The comparison runs before close, because while
      // the descriptor is open the inode number cannot pass to another file.
      if (fstat(fd, &mine) == 0 && stat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
          mine.st_ino == named.st_ino)
        unlink(path.c_str());
    }
    close(fd);
  }
};

// A handle is (generation << 32) | (slot << 8) | kFileTag: the tag sets file handles apart
// from every other kind of handle, the generation makes a closed handle stay invalid after
// its slot is reused.
constexpr uintptr_t kFileTag = 0xF1;
// The index has 24 bits in the handle; a larger one would spill into the generation.
constexpr size_t kMaxSlots = size_t{1} << 24;

// A slot with a null file is free. Its generation goes up at each close, which is what turns older
// handle values away.
struct Slot {
  uint32_t generation = 1;
  std::shared_ptr<OpenFile> file;
};

std::mutex g_tableMutex;
// Growing this vector moves the slots, so a Slot pointer is good only while g_tableMutex is held.
// The same lock guards g_freeSlots, whose entries are indexes of closed slots, reused last in,
// first out.
std::vector<Slot> g_slots;
std::vector<size_t> g_freeSlots;

// Takes over the file. If the table is full, the caller gets INVALID_HANDLE_VALUE and the
// descriptor closes with the dropped object.
HANDLE Register(std::shared_ptr<OpenFile> file) {
  std::lock_guard lock(g_tableMutex);
  size_t index;
  if (!g_freeSlots.empty()) {
    index = g_freeSlots.back();
    g_freeSlots.pop_back();
  } else {
    if (g_slots.size() >= kMaxSlots) {
      SetLastError(ERROR_TOO_MANY_OPEN_FILES);
      return INVALID_HANDLE_VALUE;
    }
    index = g_slots.size();
    g_slots.emplace_back();
  }
  g_slots[index].file = std::move(file);
  // The first file gets slot 0 in generation 1, handle 0x1000000F1; slot 2 would give 0x1000002F1.
  // After slot 0 is closed and reused, its handle is 0x2000000F1, so the old value no longer
  // matches.
  uintptr_t value = (static_cast<uintptr_t>(g_slots[index].generation) << 32) | (index << 8) | kFileTag;
  return reinterpret_cast<HANDLE>(value);
}

// The slot of a live file handle, or nothing; call with the table lock held.
Slot* FindSlot(HANDLE h) {
  uintptr_t value = reinterpret_cast<uintptr_t>(h);
  // INVALID_HANDLE_VALUE ends in 0xFF and null in 0x00, so both stop at the tag check, before any
  // table access.
  if ((value & 0xFF) != kFileTag) return nullptr;
  size_t index = (value >> 8) & 0xFFFFFF;
  uint32_t generation = static_cast<uint32_t>(value >> 32);
  if (index >= g_slots.size()) return nullptr;
  Slot& slot = g_slots[index];
  if (slot.generation != generation || !slot.file) return nullptr;
  return &slot;
}

// The open file behind a handle; null with ERROR_INVALID_HANDLE when there is none.
std::shared_ptr<OpenFile> Lookup(HANDLE h) {
  // Answers a shared reference, not a bare descriptor. If another thread closes the handle during
  // a read, the descriptor stays open until that read ends; otherwise its number could be reused
  // and the read would hit a different file.
  std::lock_guard lock(g_tableMutex);
  if (Slot* slot = FindSlot(h)) return slot->file;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// ---- Fault seam.
std::mutex g_faultMutex;
std::optional<FileFault> g_fault;
// Calls let through since the fault was set, counted apart for writes and reads. Guarded by
// g_faultMutex, like g_fault.
DWORD g_writeCalls = 0;
DWORD g_readCalls = 0;

// Counts this call; when it must fail, answers the error and lowers *allowed to the bytes
// that still go through.
std::optional<DWORD> InjectedFault(bool write, DWORD* allowed) {
  std::lock_guard lock(g_faultMutex);
  if (!g_fault || !(write ? g_fault->failWrites : g_fault->failReads)) return std::nullopt;
  DWORD& calls = write ? g_writeCalls : g_readCalls;
  // With afterCalls 2, the first two calls pass and raise the counter to 2. It stays there, so the
  // third and all later calls fail until the fault is cleared or set anew.
  if (calls < g_fault->afterCalls) {
    ++calls;
    return std::nullopt;
  }
  // Only lowers the amount: with partial 10, a request for 4 bytes still transfers 4 before it
  // fails, and a request for 100 transfers 10.
  if (*allowed > g_fault->partial) *allowed = g_fault->partial;
  return g_fault->error;
}

// Works out the absolute target first and then seeks to it from the start, so that a target before
// the file and an overflow get their own errors. *newPos is written on success only.
BOOL Seek(OpenFile& f, int64_t distance, DWORD method, int64_t* newPos) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // Must come before kWhence is indexed, as method is the index.
  if (method > FILE_END) return Fail(ERROR_INVALID_PARAMETER);
  if (method == FILE_BEGIN && distance < 0) return Fail(ERROR_NEGATIVE_SEEK);
  off_t base = 0;
  if (method != FILE_BEGIN) {
    base = lseek(f.fd, 0, kWhence[method]);
    if (base < 0) return Fail(Win32FromErrno(errno, ERROR_INVALID_PARAMETER));
  }
  // From base 100, a distance of -100 lands on 0 and is accepted, while -101 is refused.
  if (distance < -static_cast<int64_t>(base)) return Fail(ERROR_NEGATIVE_SEEK);
  // Written as a subtraction because base + distance could itself overflow, which is undefined for
  // signed integers.
  if (distance > 0 && base > INT64_MAX - distance) return Fail(ERROR_INVALID_PARAMETER);
  off_t pos = lseek(f.fd, static_cast<off_t>(base + distance), SEEK_SET);
  if (pos < 0) return Fail(Win32FromErrno(errno, ERROR_INVALID_PARAMETER));
  *newPos = pos;
  return TRUE;
}

}  // namespace

namespace winstub {
void SetFileFault(const FileFault& f) {
  std::lock_guard lock(g_faultMutex);
  g_fault = f;
  // Both counters restart, so afterCalls counts from the moment the fault is set.
  g_writeCalls = g_readCalls = 0;
}

void ClearFileFault() {
  std::lock_guard lock(g_faultMutex);
  g_fault.reset();
}

// Answers 0 or an errno value and leaves *out empty on failure. The errno has two special uses:
// ENODEV means neither file nor folder, EFBIG means larger than maxBytes. Win32FromReadError
// translates these answers.
int ReadRegularFile(const std::string& path, size_t maxBytes, std::string* out) {
  out->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st {};
  int err = 0;
  // The checks look at the open descriptor, not the path, so what is checked is what gets read.
  // They also come before reserve, which keeps the allocation within maxBytes.
  if (fstat(fd, &st) != 0)
    err = errno;
  else if (S_ISDIR(st.st_mode))
    err = EISDIR;
  else if (!S_ISREG(st.st_mode))
    err = ENODEV;
  else if (static_cast<uint64_t>(st.st_size) > maxBytes)
    err = EFBIG;
  try {
    if (!err) out->reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    while (!err) {
      // Reads to the end of the file rather than to st_size, since the file may grow or shrink
      // after fstat. That is why the limit is checked again for each chunk.
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = errno;
      if (n <= 0) break;
      if (out->size() + static_cast<size_t>(n) > maxBytes) err = EFBIG;  // grew while read
      else out->append(chunk, static_cast<size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    // Caught here so that the descriptor is still closed below and the caller gets an error code
    // instead of an exception.
    err = ENOMEM;
  }
  close(fd);
  if (err) out->clear();
  return err;
}

// For the errno values ReadRegularFile answers. They need their own cases ahead of the general
// table, where EFBIG stands for a full disk and ENODEV has no entry.
DWORD Win32FromReadError(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case EISDIR: return ERROR_ACCESS_DENIED;  // as Windows answers for a folder
    case ENODEV: return ERROR_INVALID_DATA;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    default: return internal::Win32FromErrno(err, ERROR_READ_FAULT);
  }
}

bool DescribeFileHandle(HANDLE h, FileHandleInfo* out) {
  auto f = Lookup(h);
  // With a null out this is a plain test of whether the handle is open.
  if (!f || !out) return f != nullptr;
  *out = FileHandleInfo{f->path, f->access, f->share, f->disposition, f->flagsAndAttributes};
  return true;
}
}  // namespace winstub

namespace {

HANDLE OpenFileHandle(LPCWSTR path, DWORD access, DWORD share, DWORD disposition, DWORD flagsAndAttributes,
                      HANDLE templateFile) {
  auto p = LinuxPath(path);
  if (!p) return INVALID_HANDLE_VALUE;
  // Access with neither generic bit opens the file read-only underneath, but ReadFile and
  // WriteFile then refuse the handle.
  const bool read = access & (GENERIC_READ | GENERIC_ALL);
  const bool write = access & (GENERIC_WRITE | GENERIC_ALL);
  // Truncating changes the file, so TRUNCATE_EXISTING without write access is refused before
  // anything is opened.
  if (templateFile || (share & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) ||
      (disposition == TRUNCATE_EXISTING && !write)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Without blocking: a FIFO or device in place of a file must not hang the caller.
  const int mode = (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  bool existed = false;
  switch (disposition) {
    case CREATE_NEW:
      fd = open(p->c_str(), mode | O_CREAT | O_EXCL, 0600);
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      // Create exclusively first, so that a new file is surely 0600 and we know whether
      // the file was there (Windows answers ERROR_ALREADY_EXISTS then).
      for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        fd = open(p->c_str(), mode | O_CREAT | O_EXCL, 0600);
        if (fd >= 0 || errno != EEXIST) break;
        // No O_CREAT here, so success proves that the file was there before. CREATE_ALWAYS empties
        // it but keeps its permissions.
        fd = open(p->c_str(), mode | (disposition == CREATE_ALWAYS ? O_TRUNC : 0));
        existed = fd >= 0;
        // ENOENT now means the file vanished between the two opens, so the loop tries to create it
        // again. A dangling symbolic link gives the same pair of answers every time; the limit of
        // 16 attempts ends that case.
        if (fd < 0 && errno != ENOENT) break;
      }
      break;
    case OPEN_EXISTING:
      fd = open(p->c_str(), mode);
      break;
    case TRUNCATE_EXISTING:
      fd = open(p->c_str(), mode | O_TRUNC);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  if (fd < 0) {
    SetLastError(ErrnoError(errno, *p, ERROR_ACCESS_DENIED));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  // Linux opens a folder for reading without complaint, so it has to be turned away here. Opening
  // one for writing already failed above with EISDIR, which maps to the same ERROR_ACCESS_DENIED.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    close(fd);
    SetLastError(folder ? ERROR_ACCESS_DENIED : winstub::Win32FromReadError(ENODEV));
    return INVALID_HANDLE_VALUE;
  }
  // The flag was needed for the open alone; reading the flags first keeps the others as they are.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::shared_ptr<OpenFile> file;
  try {
    file = std::make_shared<OpenFile>();
  } catch (const std::bad_alloc&) {
    // No OpenFile owns the descriptor yet, so it has to be closed by hand. From the assignment of
    // file->fd on, the destructor does it.
    close(fd);
    throw;
  }
  file->fd = fd;
  file->path = *p;
  file->access = access;
  file->share = share;
  file->disposition = disposition;
  file->flagsAndAttributes = flagsAndAttributes;
  HANDLE h = Register(std::move(file));
  // Success sets the last error too, so a caller can test for ERROR_ALREADY_EXISTS without seeing
  // a leftover value. On failure the error set by Register stays.
  if (h != INVALID_HANDLE_VALUE) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES*, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
  return winstub::internal::GuardedCall<HANDLE>(INVALID_HANDLE_VALUE, [&] {
    return OpenFileHandle(path, access, share, disposition, flagsAndAttributes, templateFile);
  });
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* sa, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
  // Null has to be caught before AnsiToUtf16, whose string_view cannot be built from a null
  // pointer.
  if (!path) return CreateFileW(nullptr, access, share, sa, disposition, flagsAndAttributes, templateFile);
  std::u16string wide = winstub::internal::AnsiToUtf16(path);
  return CreateFileW(wide.c_str(), access, share, sa, disposition, flagsAndAttributes, templateFile);
}

BOOL ReadFile(HANDLE h, LPVOID buf, DWORD toRead, LPDWORD read, OVERLAPPED* ov) {
  // Zeroed before any check, so the count is defined on every failure path.
  if (read) *read = 0;
  auto f = Lookup(h);
  if (!f) return FALSE;
  if (ov || (!buf && toRead > 0)) return Fail(ERROR_INVALID_PARAMETER);
  if (!f->CanRead()) return Fail(ERROR_ACCESS_DENIED);
  DWORD allowed = toRead;
  // Comes after the handle, argument and access checks, so a refused call does not use up the
  // fault's afterCalls.
  auto fault = InjectedFault(false, &allowed);
  auto* p = static_cast<unsigned char*>(buf);
  DWORD done = 0;
  while (done < allowed) {
    ssize_t n = ::read(f->fd, p + done, allowed - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (read) *read = done;
      return Fail(Win32FromErrno(errno, ERROR_READ_FAULT));
    }
    if (n == 0) break;  // end of file: success with fewer bytes
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  // An injected failure still reports the bytes that were really read: the buffer and *read hold
  // the partial data although the answer is FALSE.
  if (fault) return Fail(*fault);
  return TRUE;
}

BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD toWrite, LPDWORD written, OVERLAPPED* ov) {
  if (written) *written = 0;
  auto f = Lookup(h);
  if (!f) return FALSE;
  if (ov || (!buf && toWrite > 0)) return Fail(ERROR_INVALID_PARAMETER);
  if (!f->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
  DWORD allowed = toWrite;
  auto fault = InjectedFault(true, &allowed);
  const auto* p = static_cast<const unsigned char*>(buf);
  DWORD done = 0;
  while (done < allowed) {
    ssize_t n = ::write(f->fd, p + done, allowed - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure too; going round again could loop forever.
    if (n <= 0) {
      if (written) *written = done;
      return Fail(n < 0 ? Win32FromErrno(errno, ERROR_WRITE_FAULT) : ERROR_WRITE_FAULT);
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  if (fault) return Fail(*fault);
  return TRUE;
}

// The low half is cast to unsigned so that its sign does not spread over the high half. A distance
// of -1 with no high part moves back one byte; with a high part of 0 the same bits mean 4294967295
// forward.
DWORD SetFilePointer(HANDLE h, LONG distance, PLONG distanceHigh, DWORD method) {
  auto f = Lookup(h);
  if (!f) return INVALID_SET_FILE_POINTER;
  // Without a high part the distance is a signed 32-bit value; with one, the two halves
  // form a signed 64-bit distance.
  int64_t d = distanceHigh ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                  static_cast<uint32_t>(distance))
                           : distance;
  int64_t pos = 0;
  if (!Seek(*f, d, method, &pos)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(pos >> 32);
  SetLastError(NO_ERROR);  // callers tell a position of 0xFFFFFFFF from a failure by this
  return static_cast<DWORD>(pos & 0xFFFFFFFF);
}

BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, LARGE_INTEGER* newPos, DWORD method) {
  auto f = Lookup(h);
  if (!f) return FALSE;
  int64_t pos = 0;
  if (!Seek(*f, distance.QuadPart, method, &pos)) return FALSE;
  if (newPos) newPos->QuadPart = pos;
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size) {
  auto f = Lookup(h);
  if (!f) return FALSE;
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  // Taking the size from fstat leaves the file position where it is.
  struct stat st {};
  if (fstat(f->fd, &st) != 0) return Fail(Win32FromErrno(errno, ERROR_INVALID_HANDLE));
  size->QuadPart = st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE h, LPDWORD high) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
  if (high) *high = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
  // A file whose low half is 0xFFFFFFFF gives the same answer as a failure; NO_ERROR tells them
  // apart. For a size of 0x100000005, *high gets 1 and the answer is 5.
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size.QuadPart & 0xFFFFFFFF);
}

BOOL SetEndOfFile(HANDLE h) {
  auto f = Lookup(h);
  if (!f) return FALSE;
  if (!f->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
  // The current position becomes the file's length: data after it is cut off, and a position past
  // the end extends the file with zeros.
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) return Fail(Win32FromErrno(errno, ERROR_WRITE_FAULT));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
  auto f = Lookup(h);
  if (!f) return FALSE;
  if (!f->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
  if (fsync(f->fd) != 0) return Fail(Win32FromErrno(errno, ERROR_WRITE_FAULT));
  return TRUE;
}

namespace winstub {
// Counts table entries. A file closed while another call still uses it is no longer counted, even
// though its descriptor is open for a little longer.
size_t CountOpenFileHandles() {
  std::lock_guard lock(g_tableMutex);
  size_t n = 0;
  for (const Slot& slot : g_slots)
    if (slot.file) ++n;
  return n;
}
}  // namespace winstub

BOOL CloseHandle(HANDLE h) {
  std::shared_ptr<OpenFile> file;
  {
    std::lock_guard lock(g_tableMutex);
    Slot* slot = FindSlot(h);
    if (!slot) return Fail(ERROR_INVALID_HANDLE);
    file = std::move(slot->file);
    slot->file.reset();
    // From here on the old handle value fails in FindSlot, so a second CloseHandle gets
    // ERROR_INVALID_HANDLE even after the slot is reused.
    ++slot->generation;
    g_freeSlots.push_back(static_cast<size_t>(slot - g_slots.data()));
  }
  // The descriptor closes (and a delete-on-close file goes) when the last call still
  // using it ends, outside the table lock.
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
  auto p = LinuxPath(path);
  if (!p) return FALSE;
  // Removes the name only; handles already open on the file keep working on its data. A folder is
  // refused with ERROR_ACCESS_DENIED.
  if (unlink(p->c_str()) != 0) return Fail(ErrnoError(errno, *p, ERROR_ACCESS_DENIED));
  return TRUE;
}

BOOL DeleteFileA(LPCSTR path) {
  auto p = winstub::internal::LinuxPathA(path);
  if (!p) return FALSE;
  if (unlink(p->c_str()) != 0) return Fail(ErrnoError(errno, *p, ERROR_ACCESS_DENIED));
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR path) {
  auto p = LinuxPath(path);
  if (!p) return INVALID_FILE_ATTRIBUTES;
  struct stat st {};
  if (stat(p->c_str(), &st) != 0) {
    SetLastError(ErrnoError(errno, *p, ERROR_ACCESS_DENIED));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attrs = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  // Read-only follows the owner's write bit, not what the calling user may do. Mode 0444 gives
  // READONLY, and 0644 has no attribute to report and so answers NORMAL.
  if (!(st.st_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
  return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES* sa) {
  auto p = LinuxPath(path);
  if (!p) return FALSE;
  if (mkdir(p->c_str(), 0700) != 0) {
    int err = errno;
    // Two codes differ from the shared table: an existing name is ERROR_ALREADY_EXISTS here, and
    // ENOENT can only concern a parent, as mkdir makes just the last folder of the path.
    return Fail(err == EEXIST ? ERROR_ALREADY_EXISTS : err == ENOENT ? ERROR_PATH_NOT_FOUND
                                                                     : Win32FromErrno(err, ERROR_ACCESS_DENIED));
  }
  return TRUE;
}

DWORD GetTempPathW(DWORD cch, LPWSTR buf) {
  std::string dir;
  try {
    dir = winstub::PrivateTempDirectory();
  } catch (...) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  if (dir.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // Callers append a file name directly to the answer, so it must end in a separator.
  if (dir.back() != '/') dir.push_back('/');
  return winstub::internal::CopyOutOrSize(winstub::internal::Utf8ToUtf16(dir), buf, cch);
}

UINT GetTempFileNameW(LPCWSTR dir, LPCWSTR prefix, UINT unique, LPWSTR out) {
  if (!dir || !*dir || !out) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string base(dir);
  if (base.back() != u'/' && base.back() != u'\\') base.push_back(u'/');
  std::u16string pre = prefix ? std::u16string(prefix).substr(0, 3) : std::u16string();
  if (pre.find_first_of(u"/\\") != std::u16string::npos) return Fail(ERROR_INVALID_NAME);  // stays in `dir`
  auto nameFor = [&](UINT n) {
    char hex[8];
    // The mask keeps the number to four digits, which fit the buffer with their null. Number 0x1A
    // with prefix "abc" gives "abc001A.tmp".
    std::snprintf(hex, sizeof hex, "%04X", n & 0xFFFF);
    return base + pre + winstub::internal::Utf8ToUtf16(hex) + u".tmp";
  };
  auto deliver = [&](const std::u16string& name, UINT n) -> UINT {
    name.copy(out, name.size());
    out[name.size()] = u'\0';
    return n;
  };
  // Each number takes four digits, so the names all have one length and a single check covers
  // them. out must hold MAX_PATH characters.
  if (nameFor(0).size() >= MAX_PATH) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // A number chosen by the caller just forms the name: no file is created and nothing checks
  // whether one exists.
  if (unique != 0) return deliver(nameFor(unique), unique);
  // Try every 16-bit number once, from a random start, until an exclusive create succeeds.
  UINT start = winstub::internal::Random() & 0xFFFF;
  for (UINT k = 0; k <= 0xFFFF; ++k) {
    UINT n = (start + k) & 0xFFFF;
    // 0 is the failure answer, so it cannot be used as a number. From a start of 0xFFFE the order
    // is FFFE, FFFF, then 1.
    if (n == 0) continue;
    std::u16string name = nameFor(n);
    auto p = LinuxPath(name.c_str());
    if (!p) return 0;
    // The empty file stays behind to reserve the name; O_EXCL ensures that two callers cannot both
    // get it.
    int fd = open(p->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
      close(fd);
      return deliver(name, n);
    }
    // Only a taken name is worth another number; a missing folder or a lack of rights would fail
    // the same way for the rest.
    if (errno != EEXIST) return Fail(ErrnoError(errno, *p, ERROR_ACCESS_DENIED));
  }
  return Fail(ERROR_FILE_EXISTS);
}
