// Helpers shared by the kernel stand-in's source files; not part of the public headers.
#pragma once

#include <chrono>
#include <new>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "win/hresult.h"
#include "win/types.h"

namespace winstub::internal {

// UTF-8 -> UTF-16; ill-formed sequences become U+FFFD (one per maximal ill-formed part).
// `invalid`, when given, is set when any replacement was made.
std::u16string Utf8ToUtf16(std::string_view in, bool* invalid = nullptr);
// UTF-16 -> UTF-8; a lone surrogate becomes U+FFFD. `invalid` as above.
std::string Utf16ToUtf8(std::u16string_view in, bool* invalid = nullptr);
// Windows-1252 bytes -> UTF-16 (every byte maps to one code unit).
std::u16string AnsiToUtf16(std::string_view in);
// UTF-16 -> Windows-1252; `defaultChar` for each character (or surrogate pair) that the
// code page cannot hold, and *usedDefault set when that happened.
std::string Utf16ToAnsi(std::u16string_view in, char defaultChar = '?', bool* usedDefault = nullptr);
// False when the C library offers no Windows-1252 converter (conversions then fail).
bool AnsiAvailable();

// A Windows-style path (UTF-16, '\\' or '/') as a Linux path in UTF-8. Empty when the
// path is null, empty or not well-formed UTF-16; the last error is set then.
std::optional<std::string> LinuxPath(LPCWSTR path);
// The same for an ANSI (Windows-1252) path, as the ...A calls take it.
std::optional<std::string> LinuxPathA(LPCSTR path);

// The Win32 error that stands for an errno value; `fallback` when none fits.
DWORD Win32FromErrno(int err, DWORD fallback);

// Copies `s` with its NUL into buf[cch] with the Windows "size or characters" rule used by
// GetTempPathW: answers the length without the NUL when it fits, else the size needed.
DWORD CopyOutOrSize(std::u16string_view s, LPWSTR buf, DWORD cch);

// Runs the body of a Windows-style call so that no exception leaves it: an allocation
// failure answers `failed` with ERROR_NOT_ENOUGH_MEMORY as the last error, anything else
// `failed` with ERROR_INVALID_FUNCTION.
template <class R, class Body>
R GuardedCall(R failed, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastError(ERROR_INVALID_FUNCTION);
  }
  return failed;
}

// Current values of the injectable environment (see win/environment.h).
std::chrono::system_clock::time_point Now();
uint64_t Ticks();
uint32_t Random();
uint32_t CountryCode();
int32_t UtcOffsetMinutes();

}  // namespace winstub::internal
