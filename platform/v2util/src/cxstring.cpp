// CXString: UTF-16 string of the utility library.
#include "v2util/cxstring.h"

#include <algorithm>
#include <climits>

#include "win/kernel.h"

namespace {

// The text up to its first NUL: the string never holds one.
std::u16string_view UpToNul(std::u16string_view s) {
  // find gives npos when there is no NUL, and the view then passes through whole. The result
  // points into the caller's text, so it has to be copied before that text goes away, as the view
  // constructor below does.
  const size_t nul = s.find(u'\0');
  return nul == std::u16string_view::npos ? s : s.substr(0, nul);
}

// Lower case of ASCII and Latin-1 capitals (U+00D7, the multiplication sign, is no letter).
char16_t ToLowerUnit(char16_t c) {
  // In both ranges a capital and its small letter lie 32 apart: 'A' (0x41) becomes 'a' (0x61),
  // 0xC0 becomes 0xE0. Letters outside them, Greek or Cyrillic for instance, keep their case.
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
  return c;
}

// Upper case of ASCII and Latin-1 small letters; U+00FF goes to U+0178, U+00DF (sharp s,
// no single-unit capital) and U+00F7 (division sign) stay.
char16_t ToUpperUnit(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
  // ToLowerUnit has no way back from U+0178, so MakeUpper followed by MakeLower does not restore
  // U+00FF.
  if (c == 0xFF) return 0x178;
  return c;
}

std::u16string AnsiToWide(const char* ansi, size_t length) {
  std::u16string out;
  if (!ansi || length == 0) return out;
  // Without a buffer the call only answers how many UTF-16 units are needed. The length is passed
  // explicitly, so no terminator is counted or written.
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi, static_cast<int>(length), nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, ansi, static_cast<int>(length), out.data(), n);
  return out;
}

std::string WideToMultiByte(UINT codePage, std::u16string_view text) {
  std::string out;
  // The room is three bytes a unit and is handed over as an int; the cap at INT_MAX / 3 keeps that
  // product from overflowing. Longer text gives an empty result, just as empty text does.
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX / 3)) return out;
  // One call into room for the longest answer (a UTF-16 unit is at most three bytes in
  // UTF-8, one in the ANSI code page), not a sizing call and a second conversion.
  out.resize(text.size() * 3);
  const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                    static_cast<int>(out.size()), nullptr, nullptr);
  // Cuts the spare room off: four ASCII letters get 12 bytes of room and shrink to 4. A failed
  // conversion leaves an empty string.
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

CXString::CXString(const WCHAR* text) {
  if (text) text_ = text;
}

CXString::CXString(const WCHAR* text, size_t maxChars) {
  if (!text) return;
  // Stops at maxChars or at a NUL, whichever comes first, so the text needs no terminator if
  // maxChars units can be read.
  size_t n = 0;
  while (n < maxChars && text[n] != 0) ++n;
  text_.assign(text, n);
}

CXString::CXString(const char* ansi) {
  if (ansi) text_ = AnsiToWide(ansi, std::char_traits<char>::length(ansi));
}

// Cuts in place at the first NUL, so a string moved in needs no second copy.
CXString::CXString(std::u16string text) : text_(std::move(text)) {
  const size_t nul = text_.find(u'\0');
  if (nul != std::u16string::npos) text_.resize(nul);
}

CXString::CXString(std::u16string_view text) : text_(UpToNul(text)) {}

CXString CXString::FromAnsi(const char* ansi, size_t length) {
  if (!ansi) return CXString();
  // std::find returns the end when there is no NUL, and n is then the full length; "ab\0c" with
  // length 4 gives 2.
  const size_t n = std::find(ansi, ansi + length, '\0') - ansi;
  return CXString(AnsiToWide(ansi, n));
}

CXString CXString::FromUtf8(std::string_view utf8) {
  std::u16string out;
  if (utf8.empty()) return CXString();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return CXString();
  out.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return CXString(std::move(out));
}

WCHAR CXString::GetAt(int i) const {
  // A negative index, or one at or past the end, answers 0 instead of reading outside the text.
  return i >= 0 && static_cast<size_t>(i) < text_.size() ? text_[static_cast<size_t>(i)] : 0;
}

std::string CXString::GetAsMultiByte() const { return WideToMultiByte(CP_ACP, text_); }

std::string CXString::GetAsUtf8() const { return WideToMultiByte(CP_UTF8, text_); }

int CXString::Find(const CXString& sub, int start) const {
  if (start < 0) start = 0;
  // A start equal to the length is still allowed, because an empty search text is found there: on
  // "abc", start 3 gives 3 and start 4 gives npos.
  if (static_cast<size_t>(start) > text_.size()) return npos;
  const size_t at = text_.find(sub.text_, static_cast<size_t>(start));
  return at == std::u16string::npos ? npos : static_cast<int>(at);
}

int CXString::Find(WCHAR ch, int start) const {
  if (start < 0) start = 0;
  if (ch == 0 || static_cast<size_t>(start) >= text_.size()) return npos;
  const size_t at = text_.find(ch, static_cast<size_t>(start));
  return at == std::u16string::npos ? npos : static_cast<int>(at);
}

int CXString::ReverseFind(WCHAR ch) const {
  if (ch == 0) return npos;
  const size_t at = text_.rfind(ch);
  return at == std::u16string::npos ? npos : static_cast<int>(at);
}

int CXString::Compare(const CXString& other) const { return Sign(text_.compare(other.text_)); }

int CXString::CompareNoCase(const CXString& other) const {
  // The folded common part decides first, then the length: "ab" against "ABC" agrees for two units
  // and gives -1. Folding is to lower case, which matters for signs between the two alphabets: '_'
  // (0x5F) sorts before "A" here, but after it in Compare.
  const size_t n = std::min(text_.size(), other.text_.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t a = ToLowerUnit(text_[i]);
    const char16_t b = ToLowerUnit(other.text_[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return text_.size() == other.text_.size() ? 0 : (text_.size() < other.text_.size() ? -1 : 1);
}

CXString CXString::Left(int count) const {
  if (count <= 0) return CXString();
  return CXString(std::u16string_view(text_).substr(0, static_cast<size_t>(count)));
}

CXString CXString::Mid(int start) const { return Mid(start, GetLength()); }

CXString CXString::Mid(int start, int count) const {
  // A negative start moves to 0 without shortening the count: Mid(-2, 3) of "abcdef" is "abc".
  if (start < 0) start = 0;
  // substr throws for a start past the end, so that case must leave here; a count past the end is
  // simply cut.
  if (count <= 0 || static_cast<size_t>(start) >= text_.size()) return CXString();
  return CXString(std::u16string_view(text_).substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

CXString CXString::Right(int count) const {
  if (count <= 0) return CXString();
  const size_t n = std::min(text_.size(), static_cast<size_t>(count));
  return CXString(std::u16string_view(text_).substr(text_.size() - n));
}

int CXString::Replace(WCHAR from, WCHAR to) {
  int count = 0;
  for (char16_t& c : text_)
    if (c == from) {
      c = to;
      ++count;
    }
  return count;
}

int CXString::Replace(const CXString& find, const CXString& with) {
  // An empty search text matches everywhere without moving pos forward, so the loop below would
  // not end.
  if (find.text_.empty()) return 0;
  std::u16string out;
  int count = 0;
  size_t pos = 0;
  // The search goes on behind each hit in the old text, so inserted text is not searched again and
  // hits do not overlap: "aa" to "b" turns "aaa" into "ba" with count 1. text_ changes only after
  // the loop, so either argument may be this very string.
  for (size_t hit; (hit = text_.find(find.text_, pos)) != std::u16string::npos; pos = hit + find.text_.size()) {
    out.append(text_, pos, hit - pos);
    out += with.text_;
    ++count;
  }
  if (count == 0) return 0;
  out.append(text_, pos, std::u16string::npos);
  text_ = std::move(out);
  return count;
}

size_t CXString::CopyTo(WCHAR* dest, size_t capacity) const {
  if (dest == nullptr || capacity == 0) return 0;
  // One unit is kept for the terminator: with capacity 4, "abcdef" is copied as "abc" plus 0, and
  // the result is 3.
  const size_t n = std::min(text_.size(), capacity - 1);
  std::copy_n(text_.data(), n, dest);
  dest[n] = 0;
  return n;
}

CXString& CXString::MakeLower() {
  for (char16_t& c : text_) c = ToLowerUnit(c);
  return *this;
}

CXString& CXString::MakeUpper() {
  for (char16_t& c : text_) c = ToUpperUnit(c);
  return *this;
}

CXString CXString::GetLower() const {
  CXString copy(*this);
  return copy.MakeLower();
}

CXString CXString::GetUpper() const {
  CXString copy(*this);
  return copy.MakeUpper();
}

bool CXString::IsBlank() const {
  // An empty string counts as blank, since all_of holds for an empty range; the digit test below
  // asks for at least one character. 0xA0 is the no-break space.
  return std::all_of(text_.begin(), text_.end(), [](char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == 0xA0;
  });
}

bool CXString::IsContainNumericCharsOnly() const {
  return !text_.empty() && std::all_of(text_.begin(), text_.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

CXString& CXString::operator+=(const WCHAR* other) {
  if (other) text_ += other;
  return *this;
}

bool CXString::FormatArgs(std::u16string_view format, bool haveFormat, const WideFormatArg* args, size_t count) {
  if (!haveFormat) {
    text_.clear();
    return false;
  }
  // Formatting goes into a local string, so a format that views this string's own text stays
  // readable until the end. The result is stored even when ok is false.
  std::u16string out;
  const bool ok = WideFormatter::FormatArgs(out, format, args, count);
  // Formatted text could carry a NUL (a "%c" of 0 writes none, but a format may hold one).
  text_ = std::u16string(UpToNul(out));
  return ok;
}
