// The library's one formatter: Windows wide printf semantics on UTF-16 text.
//
// Arguments are captured with their kind (WideFormatArg), so each conversion is checked
// at run time against the argument it consumes; nothing is read through va_list.
//
// Conversions (Windows wide printf):
//   %s %ls %ws  wide string (const WCHAR*, CXString, std::u16string); null gives "(null)"
//   %hs %S      narrow ANSI string (const char*, std::string); null gives "(null)"
//   %c %lc %wc  wide character;  %hc %C narrow (ANSI) character
//   %d %i %u %x %X %o  integers; no size prefix, h (16 bits), hh (8), l (32, Windows long),
//                      ll / I64 / j (64), I / z / t (pointer width, 64), I32 (32);
//                      the argument is cut to that width, then read as signed (d, i) or
//                      unsigned (u, x, X, o), as printf does with the promoted value
//   %f %F %e %E %g %G %a %A  floating point, always with '.' as the decimal point
//                            (independent of the C locale); L and l prefixes are accepted
//   %p          pointer as 16 upper-case hex digits (the 64-bit Windows form)
//   %%          a percent sign
// Flags - + space 0 #, width and precision (also '*', taken from an int argument; a
// negative '*' width means '-', a negative '*' precision means none) are honoured.
// Width and precision above 65536 are refused.
//
// Failures (the whole call fails, no partial text): a null or malformed format, %n, an
// unknown conversion, a missing argument, or an argument of the wrong kind (a string for
// a number or a character, a number for a string). Integer and floating arguments stand
// in for each other (converted as C would convert them), and so do wide and narrow
// strings (the argument's own kind decides how its text is read); a bare nullptr for a
// string conversion gives "(null)"; surplus arguments are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "win/types.h"

class CXString;

// One captured argument of a wide format call. Built implicitly from the arguments of
// the variadic Format helpers; it borrows strings, so it must not outlive the call.
class WideFormatArg {
 public:
  enum class Kind : uint8_t { None, Signed, Unsigned, Floating, WideString, NarrowString, Pointer };

  WideFormatArg() = default;
  template <class T>
  requires(std::is_integral_v<T>&& std::is_signed_v<T> && !std::is_same_v<T, bool>) WideFormatArg(T v)
      : kind_(Kind::Signed), i_(static_cast<int64_t>(v)) {}
  template <class T>
  requires(std::is_integral_v<T> && !std::is_signed_v<T>) WideFormatArg(T v)
      : kind_(Kind::Unsigned), u_(static_cast<uint64_t>(v)) {}
  template <class T>
  requires std::is_enum_v<T> WideFormatArg(T v) : WideFormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
  template <class T>
  requires std::is_floating_point_v<T> WideFormatArg(T v) : kind_(Kind::Floating), d_(static_cast<double>(v)) {}
  WideFormatArg(const WCHAR* s) : kind_(Kind::WideString), ws_(s), len_(s ? npos : 0) {}
  WideFormatArg(WCHAR* s) : WideFormatArg(static_cast<const WCHAR*>(s)) {}
  WideFormatArg(std::u16string_view s) : kind_(Kind::WideString), ws_(s.data()), len_(s.size()) {
    if (!ws_) ws_ = u"";
  }
  WideFormatArg(const std::u16string& s) : WideFormatArg(std::u16string_view(s)) {}
  WideFormatArg(const CXString& s);
  WideFormatArg(const char* s) : kind_(Kind::NarrowString), ns_(s), len_(s ? npos : 0) {}
  WideFormatArg(char* s) : WideFormatArg(static_cast<const char*>(s)) {}
  WideFormatArg(std::string_view s) : kind_(Kind::NarrowString), ns_(s.data()), len_(s.size()) {
    if (!ns_) ns_ = "";
  }
  WideFormatArg(const std::string& s) : WideFormatArg(std::string_view(s)) {}
  // Any other pointer formats with %p.
  template <class T>
  WideFormatArg(T* p) : kind_(Kind::Pointer), u_(reinterpret_cast<uintptr_t>(p)) {}
  WideFormatArg(std::nullptr_t) : kind_(Kind::Pointer), u_(0) {}

  Kind kind() const { return kind_; }
  int64_t AsSigned() const;
  uint64_t AsUnsigned() const;
  double AsDouble() const;
  // Wide string text; isNull tells a null pointer apart from "".
  std::u16string_view AsWide(bool& isNull) const;
  std::string_view AsNarrow(bool& isNull) const;

 private:
  static constexpr size_t npos = static_cast<size_t>(-1);
  Kind kind_ = Kind::None;
  union {
    int64_t i_;
    uint64_t u_ = 0;
    double d_;
    const WCHAR* ws_;
    const char* ns_;
  };
  size_t len_ = 0;  // npos: NUL-terminated
};

namespace WideFormatter {

// Formats `format` with args[0..count) into out (replacing it). Answers false, with out
// emptied, on any failure listed at the top of this file.
bool FormatArgs(std::u16string& out, std::u16string_view format, const WideFormatArg* args, size_t count);

// Variadic convenience form of FormatArgs.
template <class... Args>
bool Format(std::u16string& out, std::u16string_view format, const Args&... args) {
  const WideFormatArg list[] = {WideFormatArg(args)..., WideFormatArg()};
  return FormatArgs(out, format, list, sizeof...(Args));
}

}  // namespace WideFormatter
