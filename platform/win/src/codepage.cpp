// Code-page conversion: Windows-1252 (the ANSI code page) and UTF-8, with the answers,
// size queries and replacement rules of MultiByteToWideChar / WideCharToMultiByte.
#include <array>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

#include <iconv.h>

#include "kernel_internal.h"
#include "win/kernel.h"

namespace winstub::internal {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Windows-1252 in both directions, built once from glibc's converter. iconv leaves five
// bytes (0x81 0x8D 0x8F 0x90 0x9D) undefined; Windows maps them to the C1 controls of the
// same value, and so do we.
struct Cp1252Tables {
  std::array<char16_t, 256> toWide{};
  std::vector<int16_t> toByte = std::vector<int16_t>(0x10000, -1);  // -1: not in the code page
  bool ok = false;

  Cp1252Tables() {
    for (int b = 0; b < 0x100; ++b) toWide[b] = static_cast<char16_t>(b);
    iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int b = 0x80; b < 0x100; ++b) {
      char in = static_cast<char>(b);
      unsigned char out[4] = {};
      char* inp = &in;
      char* outp = reinterpret_cast<char*>(out);
      size_t inLeft = 1, outLeft = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      bool mapped = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && outLeft == 2;
      toWide[b] = mapped ? static_cast<char16_t>(out[0] | (out[1] << 8)) : static_cast<char16_t>(b);
    }
    iconv_close(cd);
    for (int b = 0; b < 0x100; ++b) toByte[toWide[b]] = static_cast<int16_t>(b);
    ok = true;
  }
};

const Cp1252Tables& Tables() {
  static const Cp1252Tables tables;
  return tables;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendCodePoint(std::u16string& out, uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Windows-1252 encoding; `defaultChar` stands for every character (or surrogate pair)
// the code page lacks.
std::string EncodeAnsi(std::u16string_view in, char defaultChar, bool* usedDefault) {
  const Cp1252Tables& t = Tables();
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char16_t c = in[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    int16_t b = t.toByte[c];
    if (b >= 0) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    if (IsHighSurrogate(c) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) ++i;  // one character
    out.push_back(defaultChar);
    if (usedDefault) *usedDefault = true;
  }
  return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view in, bool* invalid) {
  std::u16string out;
  out.reserve(in.size());
  if (invalid) *invalid = false;
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    unsigned char b0 = s[i];
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    // Lead byte: sequence length, first bits, and the allowed range of the second byte
    // (which rules out overlong forms, encoded surrogates and values above U+10FFFF).
    size_t len = 0;
    uint32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3, cp = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4, cp = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    size_t j = 1;
    if (len != 0) {
      for (; j < len && i + j < n; ++j) {
        unsigned char b = s[i + j];
        unsigned char min = j == 1 ? lo : 0x80, max = j == 1 ? hi : 0xBF;
        if (b < min || b > max) break;
        cp = (cp << 6) | (b & 0x3F);
      }
    }
    if (len == 0 || j < len) {
      // One replacement for the maximal part of an ill-formed sequence.
      out.push_back(kReplacement);
      if (invalid) *invalid = true;
      i += j;
      continue;
    }
    AppendCodePoint(out, cp);
    i += len;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view in, bool* invalid) {
  if (invalid) *invalid = false;
  // Most text is ASCII: its leading ASCII run is copied in one step.
  const char16_t* const text = in.data();
  const size_t size = in.size();
  size_t ascii = 0;
  while (ascii < size && text[ascii] < 0x80) ++ascii;
  std::string out(text, text + ascii);
  if (ascii == size) return out;
  out.reserve(size + (size - ascii) * 2);
  for (size_t i = ascii; i < size; ++i) {
    uint32_t cp = text[i];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    if (IsHighSurrogate(text[i]) && i + 1 < size && IsLowSurrogate(text[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
      cp = kReplacement;
      if (invalid) *invalid = true;
    }
    if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

std::u16string AnsiToUtf16(std::string_view in) {
  const Cp1252Tables& t = Tables();
  std::u16string out(in.size(), u'\0');
  for (size_t i = 0; i < in.size(); ++i) out[i] = t.toWide[static_cast<unsigned char>(in[i])];
  return out;
}

std::string Utf16ToAnsi(std::u16string_view in, char defaultChar, bool* usedDefault) {
  if (usedDefault) *usedDefault = false;
  return EncodeAnsi(in, defaultChar, usedDefault);
}

bool AnsiAvailable() { return Tables().ok; }

}  // namespace winstub::internal

namespace {

using namespace winstub::internal;

bool IsAnsi(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_1252; }

// Flags each direction accepts per code page (Windows refuses others with
// ERROR_INVALID_FLAGS). The composition and best-fit flags are accepted and change
// nothing: this code page is converted one character at a time and never best-fits.
constexpr DWORD kMbPrecomposed = 0x1, kMbComposite = 0x2, kMbUseGlyphChars = 0x4;
constexpr DWORD kWcDiscardNs = 0x10, kWcSepChars = 0x20;
constexpr DWORD kMbAnsiFlags = kMbPrecomposed | kMbComposite | kMbUseGlyphChars | MB_ERR_INVALID_CHARS;
constexpr DWORD kMbUtf8Flags = MB_ERR_INVALID_CHARS;
constexpr DWORD kWcAnsiFlags = kWcDiscardNs | kWcSepChars | WC_DEFAULTCHAR | WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;
constexpr DWORD kWcUtf8Flags = WC_ERR_INVALID_CHARS;

int Fail(DWORD err) {
  SetLastError(err);
  return 0;
}

// The Windows output rule: size 0 asks for the size; a short buffer is an error.
template <typename Str>
int Deliver(const Str& out, typename Str::value_type* dst, int cap) {
  if (out.size() > static_cast<size_t>(INT_MAX)) return Fail(ERROR_INVALID_PARAMETER);
  int need = static_cast<int>(out.size());
  if (cap == 0) return need;
  if (need > cap) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(dst, out.data(), out.size() * sizeof(typename Str::value_type));
  return need;
}

}  // namespace

int MultiByteToWideChar(UINT cp, DWORD flags, LPCSTR src, int cbSrc, LPWSTR dst, int cchDst) {
  if (!src || cbSrc == 0 || cbSrc < -1 || cchDst < 0 || (cchDst > 0 && !dst)) return Fail(ERROR_INVALID_PARAMETER);
  std::string_view in(src, cbSrc == -1 ? std::strlen(src) + 1 : static_cast<size_t>(cbSrc));
  if (cp == CP_UTF8) {
    if (flags & ~kMbUtf8Flags) return Fail(ERROR_INVALID_FLAGS);
    bool invalid = false;
    std::u16string out = Utf8ToUtf16(in, &invalid);
    if (invalid && (flags & MB_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    return Deliver(out, dst, cchDst);
  }
  if (!IsAnsi(cp)) return Fail(ERROR_INVALID_PARAMETER);
  if (flags & ~kMbAnsiFlags) return Fail(ERROR_INVALID_FLAGS);
  if (!AnsiAvailable()) return Fail(ERROR_NOT_SUPPORTED);
  return Deliver(AnsiToUtf16(in), dst, cchDst);
}

int WideCharToMultiByte(UINT cp, DWORD flags, LPCWSTR src, int cchSrc, LPSTR dst, int cbDst, LPCSTR defaultChar,
                        BOOL* usedDefault) {
  if (!src || cchSrc == 0 || cchSrc < -1 || cbDst < 0 || (cbDst > 0 && !dst)) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string_view in(src, cchSrc == -1 ? std::char_traits<char16_t>::length(src) + 1 : static_cast<size_t>(cchSrc));
  if (cp == CP_UTF8) {
    if (flags & ~kWcUtf8Flags) return Fail(ERROR_INVALID_FLAGS);
    if (defaultChar || usedDefault) return Fail(ERROR_INVALID_PARAMETER);
    bool invalid = false;
    std::string out = Utf16ToUtf8(in, &invalid);
    if (invalid && (flags & WC_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    return Deliver(out, dst, cbDst);
  }
  if (!IsAnsi(cp)) return Fail(ERROR_INVALID_PARAMETER);
  if (flags & ~kWcAnsiFlags) return Fail(ERROR_INVALID_FLAGS);
  if (!AnsiAvailable()) return Fail(ERROR_NOT_SUPPORTED);
  bool used = false;
  std::string out = Utf16ToAnsi(in, defaultChar ? defaultChar[0] : '?', &used);
  if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  return Deliver(out, dst, cbDst);
}
