// Kernel services of the platform, as the driver calls them: interlocked counts, critical
// sections, thread and process ids, files, modules, time, locale and code pages.
#pragma once

#include <mutex>
#include <string>
#include "win/hresult.h"
#include "win/types.h"

// ---- Interlocked counts (sequentially consistent).
LONG InterlockedIncrement(volatile LONG* v);
LONG InterlockedDecrement(volatile LONG* v);
LONG InterlockedExchange(volatile LONG* v, LONG value);
LONG InterlockedCompareExchange(volatile LONG* v, LONG exchange, LONG comparand);

// ---- Critical sections: recursive locks, as on Windows.
struct CRITICAL_SECTION {
  std::recursive_mutex* impl = nullptr;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// Scope guard: enters on construction, leaves on destruction.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CRITICAL_SECTION& cs) : cs_(cs) { EnterCriticalSection(&cs_); }
  ~CriticalSectionLock() { LeaveCriticalSection(&cs_); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CRITICAL_SECTION& cs_;
};

// ---- Threads and processes.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
void Sleep(DWORD ms);

// ---- Files.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD GENERIC_ALL = 0x10000000u;
inline constexpr DWORD FILE_SHARE_READ = 1;
inline constexpr DWORD FILE_SHARE_WRITE = 2;
inline constexpr DWORD FILE_SHARE_DELETE = 4;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

// Paths are UTF-16 and may use '\\' or '/' as separators; they map to the Linux file
// system with '\\' read as '/'. New files are made 0600.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* sa, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* sa, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE h, LPVOID buf, DWORD toRead, LPDWORD read, OVERLAPPED* ov);
BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD toWrite, LPDWORD written, OVERLAPPED* ov);
DWORD SetFilePointer(HANDLE h, LONG distance, PLONG distanceHigh, DWORD method);
BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, LARGE_INTEGER* newPos, DWORD method);
DWORD GetFileSize(HANDLE h, LPDWORD high);
BOOL GetFileSizeEx(HANDLE h, LARGE_INTEGER* size);
BOOL SetEndOfFile(HANDLE h);
BOOL FlushFileBuffers(HANDLE h);
BOOL CloseHandle(HANDLE h);
BOOL DeleteFileW(LPCWSTR path);
BOOL DeleteFileA(LPCSTR path);
DWORD GetFileAttributesW(LPCWSTR path);
BOOL CreateDirectoryW(LPCWSTR path, SECURITY_ATTRIBUTES* sa);
// The private temporary folder (see winstub::PrivateTempDirectory), with a trailing '/'.
DWORD GetTempPathW(DWORD cch, LPWSTR buf);
// Makes "<dir>/<prefix 3 chars><4 upper-case hex digits>.tmp"; with unique == 0 the file is
// created empty (exclusively, 0600) so the name is reserved, trying numbers from a random
// start. Answers the number used, 0 on failure. A prefix holding a separator is refused.
UINT GetTempFileNameW(LPCWSTR dir, LPCWSTR prefix, UINT unique, LPWSTR out /* MAX_PATH */);

// Test seam: when set, every WriteFile / ReadFile on a file handle first asks it; a false
// answer fails the call with the given error after `partial` bytes have gone through.
struct FileFault {
  bool failWrites = false;
  bool failReads = false;
  DWORD afterCalls = 0;  // calls that succeed before the failure starts
  DWORD partial = 0;     // bytes of the failing call that still go through
  DWORD error = ERROR_WRITE_FAULT;
};
namespace winstub {
void SetFileFault(const FileFault& f);
void ClearFileFault();

// Test seam: what an open file handle was opened with, as CreateFile received it, so that
// a test can pin the access, sharing, disposition and flags a caller chose.
struct FileHandleInfo {
  std::string path;  // the Linux path ('/' separators)
  DWORD access = 0;
  DWORD share = 0;
  DWORD disposition = 0;
  DWORD flagsAndAttributes = 0;
};
// False (ERROR_INVALID_HANDLE) when the handle is not an open file handle.
bool DescribeFileHandle(HANDLE h, FileHandleInfo* out);
// Test seam: the number of file handles open in the process, so a test can prove that a
// call left none behind.
size_t CountOpenFileHandles();

// Largest text file from outside (product files, INI files) that is read at all, in bytes.
inline constexpr size_t kMaxTextFileBytes = 4u << 20;

// Reads a whole file that came from outside. It is opened without blocking (a FIFO or a
// device never hangs the reader) and must be a regular file of at most `maxBytes`. Answers 0
// with the bytes in *out, else an errno: ENOENT (missing), EISDIR (a folder), ENODEV (a
// FIFO, device or socket), EFBIG (larger than maxBytes), ENOMEM, or what open/read gave.
int ReadRegularFile(const std::string& path, size_t maxBytes, std::string* out);
// The Win32 error for an answer of ReadRegularFile (ENOENT: ERROR_FILE_NOT_FOUND).
DWORD Win32FromReadError(int err);
}  // namespace winstub

// ---- Modules, over dlopen. "name.dll" maps to "libname.so" (see ModuleFileNameFromDll).
inline constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x8;
inline constexpr DWORD LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x100;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
inline constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

HMODULE LoadLibraryW(LPCWSTR path);
HMODULE LoadLibraryA(LPCSTR path);
HMODULE LoadLibraryExW(LPCWSTR path, HANDLE reserved, DWORD flags);
HMODULE LoadLibraryExA(LPCSTR path, HANDLE reserved, DWORD flags);
FARPROC GetProcAddress(HMODULE m, LPCSTR name);
BOOL FreeLibrary(HMODULE m);
// Only full paths load: a name without a folder fails with ERROR_MOD_NOT_FOUND, so that no
// search order can pick a same-named library from elsewhere.
// With FROM_ADDRESS, `name` is an address inside the module; otherwise a module path
// that must already be loaded (RTLD_NOLOAD); null names the program. UNCHANGED_REFCOUNT
// takes no reference. Module file names are real Linux paths ('/').
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* out);
BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* out);
// An already-loaded module by full path (null: the program), taking no reference; null
// with ERROR_MOD_NOT_FOUND when it is not loaded. Same rules as GetModuleHandleExW.
HMODULE GetModuleHandleW(LPCWSTR name);
HMODULE GetModuleHandleA(LPCSTR name);
DWORD GetModuleFileNameW(HMODULE m, LPWSTR buf, DWORD cch);
DWORD GetModuleFileNameA(HMODULE m, LPSTR buf, DWORD cch);
namespace winstub {
// "v2coreZB.dll" -> "libv2coreZB.so"; a name without ".dll" is kept as it is.
std::string ModuleFileNameFromDll(const std::string& name);
}  // namespace winstub

// ---- Time, from the environment's clock and tick source. The performance counter counts
// the environment's milliseconds (frequency 1000).
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq);
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// Fills `buffer` with `length` bytes of the system's cryptographic random source (the
// environment's random source, so tests can fix it). FALSE for a null buffer or when the
// source cannot deliver.
BOOLEAN RtlGenRandom(PVOID buffer, ULONG length);
void GetLocalTime(SYSTEMTIME* st);
void GetSystemTime(SYSTEMTIME* st);
void GetSystemTimeAsFileTime(FILETIME* ft);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);

// ---- Locale.
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCTYPE LOCALE_ICOUNTRY = 0x0005;
inline constexpr LCTYPE LOCALE_IMEASURE = 0x000D;
// Answers LOCALE_ICOUNTRY from the environment, LOCALE_IMEASURE from it (0 metric,
// 1 for countries 1 and 2). Returns characters written with the NUL; 0 and
// ERROR_INSUFFICIENT_BUFFER when cch is too small; cch 0 asks for the size.
int GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR buf, int cch);

// ---- Code pages: CP_ACP (and CP_OEMCP) is Windows-1252 ('?' or the caller's default for
// what it cannot map, never a best fit), CP_UTF8 UTF-8 (U+FFFD for ill-formed input).
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_1252 = 1252;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
inline constexpr DWORD WC_DEFAULTCHAR = 0x40;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
inline constexpr DWORD WC_COMPOSITECHECK = 0x200;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;
// Windows semantics: cch -1 means NUL-terminated input (the NUL is converted too); an
// output size of 0 asks for the size needed; a short buffer answers 0 with
// ERROR_INSUFFICIENT_BUFFER.
int MultiByteToWideChar(UINT cp, DWORD flags, LPCSTR src, int cbSrc, LPWSTR dst, int cchDst);
int WideCharToMultiByte(UINT cp, DWORD flags, LPCWSTR src, int cchSrc, LPSTR dst, int cbDst, LPCSTR defaultChar,
                        BOOL* usedDefault);

// ---- Arithmetic and strings.
// (a * b) / c rounded to nearest, computed in 64 bits; -1 when c is 0 or on overflow.
int MulDiv(int a, int b, int c);
// Length of a NUL-terminated UTF-16 string.
size_t lstrlenW(LPCWSTR s);
// Decimal prefix of a UTF-16 string, as _wtoi (0 when none).
int _wtoi(LPCWSTR s);

// ---- INI files (UTF-8 or ASCII text on Linux). Windows semantics for the answers.
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buf, DWORD cch, LPCWSTR path);
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD cch, LPCWSTR path);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR path);
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR path);
