// CXString: the utility library's UTF-16 string value type.
//
// Invariants: the text is a sequence of UTF-16 code units (char16_t) without embedded
// NULs; c_str() always answers a NUL-terminated pointer that stays valid until the next
// change. Comparisons are ordinal (code-unit order); the case-insensitive forms fold
// ASCII and Latin-1 letters only. ANSI means the process's ANSI code page (Windows-1252,
// see WideCharToMultiByte(CP_ACP)).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "v2util/wideformat.h"
#include "win/types.h"

class CXString {
 public:
  // Find answers this when the text is absent.
  static constexpr int npos = -1;

  CXString() = default;
  // From a NUL-terminated UTF-16 text; a null pointer gives the empty string.
  CXString(const WCHAR* text);  // NOLINT(runtime/explicit): used as the library's LPCWSTR
  // From a fixed-size UTF-16 field (such as DEVMODEW::dmFormName): stops at the first NUL
  // or after maxChars units, whichever comes first. A null pointer gives the empty string.
  CXString(const WCHAR* text, size_t maxChars);
  CXString(std::nullptr_t) {}
  // From ANSI text (NUL-terminated; null = empty), converted from the ANSI code page.
  CXString(const char* ansi);  // NOLINT(runtime/explicit)
  CXString(std::u16string text);
  CXString(std::u16string_view text);
  CXString(const CXString&) = default;
  CXString(CXString&&) noexcept = default;
  CXString& operator=(const CXString&) = default;
  CXString& operator=(CXString&&) noexcept = default;

  // From a fixed WCHAR array, bounded by its size (stops at the first NUL).
  template <size_t N>
  static CXString FromFixedArray(const WCHAR (&field)[N]) {
    return CXString(field, N);
  }
  // From `length` bytes of ANSI text (stops early at a NUL).
  static CXString FromAnsi(const char* ansi, size_t length);
  // From UTF-8 text; invalid sequences become U+FFFD.
  static CXString FromUtf8(std::string_view utf8);

  // ---- Access.
  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  // The unit at index i; 0 when i is out of range.
  WCHAR GetAt(int i) const;
  // NUL-terminated UTF-16 view of the text.
  const WCHAR* c_str() const { return text_.c_str(); }
  const WCHAR* GetString() const { return text_.c_str(); }
  const std::u16string& str() const { return text_; }
  std::u16string_view view() const { return text_; }
  void Empty() { text_.clear(); }
  void reserve(size_t units) { text_.reserve(units); }

  // ---- Conversions.
  // ANSI (Windows-1252) bytes of the text, without a terminating NUL; unmappable
  // characters become '?'.
  std::string GetAsMultiByte() const;
  // UTF-8 bytes of the text (unpaired surrogates become U+FFFD).
  std::string GetAsUtf8() const;

  // ---- Search and comparison.
  // Index of the first occurrence at or after `start`, or npos (-1).
  int Find(const CXString& sub, int start = 0) const;
  int Find(WCHAR ch, int start = 0) const;
  // Index of the last occurrence of ch, or npos.
  int ReverseFind(WCHAR ch) const;
  // Ordinal comparison: 0 when equal, <0 when this sorts first, >0 otherwise.
  int Compare(const CXString& other) const;
  int compare(const CXString& other) const { return Compare(other); }
  // As Compare, with ASCII and Latin-1 letters folded to lower case.
  int CompareNoCase(const CXString& other) const;

  // ---- Pieces (counts are clamped to the text; negative counts give empty).
  CXString Left(int count) const;
  CXString Mid(int start) const;
  CXString Mid(int start, int count) const;
  CXString Right(int count) const;

  // ---- Case (ASCII and Latin-1 letters).
  CXString& MakeLower();
  CXString& MakeUpper();
  CXString GetLower() const;
  CXString GetUpper() const;

  // ---- Replacing. Each answers the number of replacements made.
  // Replaces every `from` unit by `to` (such as ',' by '-').
  int Replace(WCHAR from, WCHAR to);
  // Replaces every non-overlapping occurrence of `find`, left to right, by `with`; an
  // empty `find` replaces nothing.
  int Replace(const CXString& find, const CXString& with);

  // ---- Copy into a fixed UTF-16 field of `capacity` units (such as a 32-unit form name):
  // at most capacity - 1 units, then a NUL; the rest of the field is left as it was.
  // Nothing is written when `dest` is null or `capacity` is 0. Answers the units copied.
  size_t CopyTo(WCHAR* dest, size_t capacity) const;
  template <size_t N>
  size_t CopyTo(WCHAR (&field)[N]) const {
    return CopyTo(field, N);
  }

  // ---- Predicates.
  // True when the text is empty or holds only white space (space, tab, CR, LF, VT, FF, NBSP).
  bool IsBlank() const;
  // True when the text is not empty and every unit is an ASCII digit '0'-'9'.
  bool IsContainNumericCharsOnly() const;

  // ---- Formatting (Windows wide printf; see wideformat.h). On a malformed format, a
  // missing argument or an argument of the wrong kind the string becomes empty and the
  // call answers false.
  template <class... Args>
  bool Format(const WCHAR* format, const Args&... args) {
    const WideFormatArg list[] = {WideFormatArg(args)..., WideFormatArg()};
    return FormatArgs(format ? std::u16string_view(format) : std::u16string_view(), format != nullptr, list,
                      sizeof...(Args));
  }
  template <class... Args>
  bool Format(const CXString& format, const Args&... args) {
    const WideFormatArg list[] = {WideFormatArg(args)..., WideFormatArg()};
    return FormatArgs(format.view(), true, list, sizeof...(Args));
  }
  // As Format, appending to the current text (unchanged on failure).
  template <class... Args>
  bool AppendFormat(const WCHAR* format, const Args&... args) {
    CXString more;
    if (!more.Format(format, args...)) return false;
    text_ += more.text_;
    return true;
  }

  // ---- Concatenation.
  CXString& operator+=(const CXString& other) {
    text_ += other.text_;
    return *this;
  }
  CXString& operator+=(const WCHAR* other);
  CXString& operator+=(WCHAR ch) {
    if (ch != 0) text_ += ch;
    return *this;
  }
  friend CXString operator+(CXString a, const CXString& b) { return a += b; }
  friend CXString operator+(CXString a, const WCHAR* b) { return a += b; }
  friend CXString operator+(const WCHAR* a, const CXString& b) { return CXString(a) += b; }
  friend CXString operator+(CXString a, WCHAR b) { return a += b; }

  friend bool operator==(const CXString& a, const CXString& b) { return a.text_ == b.text_; }
  friend bool operator==(const CXString& a, const WCHAR* b) { return a.Compare(CXString(b)) == 0; }
  friend auto operator<=>(const CXString& a, const CXString& b) { return a.text_ <=> b.text_; }

 private:
  bool FormatArgs(std::u16string_view format, bool haveFormat, const WideFormatArg* args, size_t count);

  std::u16string text_;
};

template <>
struct std::hash<CXString> {
  size_t operator()(const CXString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};
