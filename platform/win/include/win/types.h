// Windows base types with their Windows widths on an LP64 Linux.
// WCHAR is UTF-16 (char16_t); LONG/DWORD are 32-bit; C++ `long` never appears in a layout.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using UCHAR = uint8_t;
using CHAR = char;
using WORD = uint16_t;
using USHORT = uint16_t;
using SHORT = int16_t;
using DWORD = uint32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using INT = int32_t;
using BOOL = int32_t;
using BOOLEAN = uint8_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORDLONG = uint64_t;
using DWORD64 = uint64_t;
using ULONG_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using INT_PTR = intptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using WCHAR = char16_t;
using FLOAT = float;

using PBYTE = BYTE*;
using LPBYTE = BYTE*;
using PDWORD = DWORD*;
using LPDWORD = DWORD*;
using PULONG = ULONG*;
using PLONG = LONG*;
using LPLONG = LONG*;
using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using PSTR = char*;
using LPSTR = char*;
using PCSTR = const char*;
using LPCSTR = const char*;
using PWSTR = WCHAR*;
using LPWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using LPCWSTR = const WCHAR*;
using PINT = INT*;
using PBOOL = BOOL*;

using HRESULT = int32_t;
using LRESULT = LONG_PTR;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using ATOM = WORD;
using LCID = DWORD;
using LCTYPE = DWORD;
using REGSAM = DWORD;
using ACCESS_MASK = DWORD;

using HANDLE = void*;
using PHANDLE = HANDLE*;
// The empty-looking tag structs exist to give each handle kind its own pointer type: passing an
// HKEY where an HWND is expected fails to compile. HANDLE is plain void*, so these convert to it
// without a cast, but not back.
struct HINSTANCE__ { int unused; };
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HKEY__ { int unused; };
using HKEY = HKEY__*;
using PHKEY = HKEY*;
struct HWND__ { int unused; };
using HWND = HWND__*;
struct HDC__ { int unused; };
using HDC = HDC__*;
using FARPROC = void (*)();

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
// Const rather than constexpr, because reinterpret_cast is not allowed in a constant expression.
// All bits are set, so it differs from a null handle, and code must test for the one its call
// answers.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
// Counts the terminating null, so the longest name that fits has 259 characters.
inline constexpr DWORD MAX_PATH = 260;

// Reasons a module's entry point is called for.
inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

#define WINAPI
#define STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT
#define CALLBACK

inline constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr BYTE LOBYTE(WORD v) { return static_cast<BYTE>(v & 0xFF); }
inline constexpr BYTE HIBYTE(WORD v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
// hi is widened to DWORD before the shift; as a WORD it would promote to signed int, and 0x8000 <<
// 16 would reach the sign bit. MAKELONG(0x5678, 0x1234) gives 0x12345678.
inline constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }

struct POINT { LONG x; LONG y; };
struct POINTS { SHORT x; SHORT y; };
struct SIZE { LONG cx; LONG cy; };
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };

// The halves are reachable directly (li.LowPart) and through u, as Windows code writes both.
union LARGE_INTEGER {
  // The low half is unsigned and the high half carries the sign: a QuadPart of -1 reads as LowPart
  // 0xFFFFFFFF and HighPart -1.
  struct { DWORD LowPart; LONG HighPart; };
  struct { DWORD LowPart; LONG HighPart; } u;
  LONGLONG QuadPart;
};
// Two DWORDs need 4-byte alignment, not 8, so combine the halves by shifting instead of casting
// the pointer to a 64-bit integer.
struct FILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; };
// Eight WORDs with 2-byte alignment; this lets JOB_INFO_1W hold it at offset 76 without padding.
struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

static_assert(sizeof(WCHAR) == 2);
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(BOOL) == 4);
static_assert(sizeof(LARGE_INTEGER) == 8 && sizeof(SYSTEMTIME) == 16);
// Both spellings of the high half must name the same bytes, the upper four of QuadPart.
static_assert(offsetof(LARGE_INTEGER, HighPart) == 4 && offsetof(LARGE_INTEGER, u.HighPart) == 4);
