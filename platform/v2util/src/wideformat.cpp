// Windows wide printf on UTF-16 text; the rules are listed in wideformat.h.
#include "v2util/wideformat.h"

#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "v2util/cxstring.h"
#include "win/kernel.h"

WideFormatArg::WideFormatArg(const CXString& s) : WideFormatArg(s.view()) {}

int64_t WideFormatArg::AsSigned() const {
  switch (kind_) {
    case Kind::Signed:
      return i_;
    case Kind::Unsigned:
    case Kind::Pointer:
      // The bit pattern is kept, so an unsigned value above the int64 maximum comes out negative.
      // Integer conversions count on this when they cut the value to their own width.
      return static_cast<int64_t>(u_);
    case Kind::Floating: {
      // As a C cast would, but defined for every value: NaN is 0, out of range clamps.
      if (std::isnan(d_)) return 0;
      // As a double this constant rounds up to 2^63, the first value that no longer fits, so >= is
      // the right test.
      if (d_ >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
      if (d_ <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
      return static_cast<int64_t>(d_);
    }
    default:
      return 0;
  }
}

uint64_t WideFormatArg::AsUnsigned() const {
  // Values from 2^63 up are handled here because AsSigned would clamp them to the int64 maximum.
  // The rest go through AsSigned: -1.0 becomes all one bits, and NaN fails both comparisons and
  // ends up as 0.
  if (kind_ == Kind::Floating && d_ >= 0 && d_ >= 9223372036854775808.0) {
    return d_ >= 18446744073709551615.0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(d_);
  }
  return static_cast<uint64_t>(AsSigned());
}

double WideFormatArg::AsDouble() const {
  switch (kind_) {
    case Kind::Signed:
      return static_cast<double>(i_);
    case Kind::Unsigned:
      return static_cast<double>(u_);
    case Kind::Floating:
      return d_;
    // Strings and pointers have no floating-point reading and give 0; Floating refuses them before
    // it gets here.
    default:
      return 0.0;
  }
}

std::u16string_view WideFormatArg::AsWide(bool& isNull) const {
  // Also set for an argument of another kind, so callers check the kind first if they must tell a
  // null string from a wrong argument.
  isNull = kind_ != Kind::WideString || ws_ == nullptr;
  if (isNull) return {};
  // npos means that the text ends at its terminator. With an explicit length the text may contain
  // NULs and needs no terminator.
  return len_ == npos ? std::u16string_view(ws_) : std::u16string_view(ws_, len_);
}

std::string_view WideFormatArg::AsNarrow(bool& isNull) const {
  isNull = kind_ != Kind::NarrowString || ns_ == nullptr;
  if (isNull) return {};
  return len_ == npos ? std::string_view(ns_) : std::string_view(ns_, len_);
}

namespace {

// Bounds the output that a format or a '*' argument can ask for, and keeps both counts well inside
// int.
constexpr int kMaxWidthOrPrecision = 65536;

// One parsed conversion (flags, width, precision, length, type).
struct Spec {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = 0;
  int precision = -1;  // -1: none
  enum class Size { Default, Char, Short, Long32, Long64, LongDouble, Wide } size = Size::Default;
  char16_t conv = 0;
};

// The C locale, for locale-independent floating-point text on any thread.
locale_t CLocale() {
  // Created on first use and kept for the life of the process. Initialisation of a function-local
  // static is thread-safe in C++.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// printf into a std::string under the C locale (our own specs and correctly typed values).
std::string CFormat(const char* spec, ...) __attribute__((format(printf, 1, 2)));
std::string CFormat(const char* spec, ...) {
  // uselocale affects the calling thread only. The previous locale must be put back before
  // returning, or the thread's later number formatting would change.
  const locale_t previous = uselocale(CLocale());
  va_list ap;
  va_start(ap, spec);
  va_list ap2;
  // The first vsnprintf uses up its va_list, so the second pass needs its own copy.
  va_copy(ap2, ap);
  // The first pass only measures. The buffer then gets one extra character for the terminator,
  // which the last resize drops. A result of zero or an error gives an empty string.
  const int n = std::vsnprintf(nullptr, 0, spec, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), spec, ap2);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  uselocale(previous);
  return out;
}

// The C format text "%<flags><width>.<precision>" for a conversion (without its letter).
std::string CSpecPrefix(const Spec& s, bool withPrecision) {
  std::string p = "%";
  if (s.left) p += '-';
  if (s.plus) p += '+';
  if (s.space) p += ' ';
  if (s.zero) p += '0';
  if (s.alt) p += '#';
  // A width of 0 is left out, because a literal 0 here would be read as the zero flag.
  if (s.width > 0) p += std::to_string(s.width);
  // Precision 0 is written, since it differs from none: 2.5 with "%.0f" has no decimals, while
  // "%f" prints six.
  if (withPrecision && s.precision >= 0) p += '.' + std::to_string(s.precision);
  return p;
}

void AppendAscii(std::u16string& out, const std::string& ascii) {
  out.reserve(out.size() + ascii.size());
  // Going through unsigned char stops bytes above 0x7F from being sign-extended into the upper
  // half of the unit.
  for (char c : ascii) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

// Pads `text` to the conversion's width (strings and characters: spaces, or zeros with the
// '0' flag, as Windows does).
void AppendPadded(std::u16string& out, std::u16string_view text, const Spec& s) {
  const size_t width = static_cast<size_t>(s.width);
  // The comparison keeps the unsigned subtraction from wrapping when the text is wider than the
  // field; longer text is not cut here.
  const size_t pad = width > text.size() ? width - text.size() : 0;
  // Left alignment overrides the zero flag, since zeros after the text would change how it reads.
  const char16_t fill = (s.zero && !s.left) ? u'0' : u' ';
  if (!s.left) out.append(pad, fill);
  out.append(text);
  if (s.left) out.append(pad, u' ');
}

// ANSI bytes to UTF-16 through the platform's code page.
std::u16string AnsiToWide(std::string_view ansi) {
  std::u16string wide;
  if (ansi.empty()) return wide;
  // The first call asks for the length and the second converts. The input length is passed
  // explicitly, so no terminator is counted or stored.
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  if (n <= 0) return wide;
  wide.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), n);
  return wide;
}

// Pointers do not count as integers, so "%d" and '*' refuse them; Pointer does its own check.
bool IsInteger(const WideFormatArg& a) {
  return a.kind() == WideFormatArg::Kind::Signed || a.kind() == WideFormatArg::Kind::Unsigned;
}
bool IsNumber(const WideFormatArg& a) { return IsInteger(a) || a.kind() == WideFormatArg::Kind::Floating; }
bool IsString(const WideFormatArg& a) {
  return a.kind() == WideFormatArg::Kind::WideString || a.kind() == WideFormatArg::Kind::NarrowString;
}

// Walks the format once, taking arguments in order and appending to the caller's string. next_ is
// not reset, so each format needs a new Formatter.
class Formatter {
 public:
  Formatter(std::u16string& out, const WideFormatArg* args, size_t count) : out_(out), args_(args), count_(count) {}

  // i is passed by reference to Parse, which leaves it just after the conversion letter. The first
  // bad conversion stops the run with the earlier text still in out_; FormatArgs clears it.
  // Arguments left over at the end are ignored.
  bool Run(std::u16string_view f) {
    size_t i = 0;
    while (i < f.size()) {
      const size_t pct = f.find(u'%', i);
      if (pct == std::u16string_view::npos) {
        out_.append(f.substr(i));
        break;
      }
      out_.append(f.substr(i, pct - i));
      i = pct + 1;
      // Only "%%" with nothing in between is a literal percent sign. "%5%" goes through Parse and
      // is refused by Convert.
      if (i < f.size() && f[i] == u'%') {
        out_.push_back(u'%');
        ++i;
        continue;
      }
      Spec s;
      if (!Parse(f, i, s) || !Convert(s)) return false;
    }
    return true;
  }

 private:
  // Running out of arguments gives null, which callers turn into a failed format instead of
  // reading past the array.
  const WideFormatArg* Next() { return next_ < count_ ? &args_[next_++] : nullptr; }

  // Reads a number or '*' (from the arguments); answers false on a bad value.
  bool ReadCount(std::u16string_view f, size_t& i, int& value, bool& fromStar) {
    fromStar = false;
    if (i < f.size() && f[i] == u'*') {
      ++i;
      const WideFormatArg* a = Next();
      if (!a || !IsInteger(*a)) return false;
      const int64_t v = a->AsSigned();
      // '*' values are ints: cut to 32 bits as the callee would read them.
      const int32_t v32 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
      // The lower bound also lets Parse negate the width without overflow, since INT_MIN is
      // refused here.
      if (v32 > kMaxWidthOrPrecision || v32 < -kMaxWidthOrPrecision) return false;
      value = v32;
      fromStar = true;
      return true;
    }
    int64_t v = 0;
    while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
      v = v * 10 + (f[i] - u'0');
      // Checked after each digit, so a long run of digits is refused before v can overflow.
      if (v > kMaxWidthOrPrecision) return false;
      ++i;
    }
    // With no digits the value is 0. A missing width thus means no padding, and "%.f" means
    // precision 0.
    value = static_cast<int>(v);
    return true;
  }

  bool Parse(std::u16string_view f, size_t& i, Spec& s) {
    // Flags may come in any order and repeat. A leading 0 is taken as a flag here, so "%05d" has
    // the zero flag and width 5.
    for (; i < f.size(); ++i) {
      const char16_t c = f[i];
      if (c == u'-')
        s.left = true;
      else if (c == u'+')
        s.plus = true;
      else if (c == u' ')
        s.space = true;
      else if (c == u'0')
        s.zero = true;
      else if (c == u'#')
        s.alt = true;
      else
        break;
    }
    bool star = false;
    if (!ReadCount(f, i, s.width, star)) return false;
    if (s.width < 0) {  // a negative '*' width means left alignment
      s.left = true;
      s.width = -s.width;
    }
    if (i < f.size() && f[i] == u'.') {
      ++i;
      int p = 0;
      if (!ReadCount(f, i, p, star)) return false;
      // A negative '*' precision counts as no precision, as in standard printf.
      s.precision = p < 0 ? -1 : p;
    }
    // Size prefix.
    auto at = [&](std::u16string_view word) { return f.substr(i, word.size()) == word; };
    // Longer prefixes are tested before the shorter ones they begin with. If "I" came before
    // "I64", "%I64d" would leave '6' as the conversion letter. Near the end of the format substr
    // returns less text and the comparison simply fails.
    if (at(u"hh")) {
      s.size = Spec::Size::Char;
      i += 2;
    } else if (at(u"h")) {
      s.size = Spec::Size::Short;
      i += 1;
    } else if (at(u"ll") || at(u"I64")) {
      s.size = Spec::Size::Long64;
      i += at(u"ll") ? 2 : 3;
    } else if (at(u"I32")) {
      s.size = Spec::Size::Long32;
      i += 3;
    } else if (at(u"l")) {
      // long has 32 bits on Windows, so "%ld" cuts its value to 32 bits even where the host's long
      // is wider.
      s.size = Spec::Size::Long32;
      i += 1;
    } else if (at(u"I") || at(u"j") || at(u"z") || at(u"t")) {
      // These prefixes follow the pointer size, taken here as 64 bits.
      s.size = Spec::Size::Long64;
      i += 1;
    } else if (at(u"L")) {
      s.size = Spec::Size::LongDouble;
      i += 1;
    } else if (at(u"w")) {
      s.size = Spec::Size::Wide;
      i += 1;
    }
    // The format ended inside a conversion, as in "100%", so the whole format fails.
    if (i >= f.size()) return false;
    s.conv = f[i++];
    return true;
  }

  bool Convert(const Spec& s) {
    switch (s.conv) {
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o':
        return Integer(s);
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        return Floating(s);
      case u's':
      case u'S':
        // The argument's own kind (wide or narrow) decides how it is read.
        return String(s);
      case u'c':
        // In wide printf a plain %c takes a UTF-16 unit, and the h prefix makes it an ANSI byte.
        return Char(s, s.size == Spec::Size::Short);
      case u'C':
        // %C is the reverse of %c: an ANSI byte unless l or w asks for a wide character.
        return Char(s, !(s.size == Spec::Size::Long32 || s.size == Spec::Size::Wide));
      case u'p':
        return Pointer(s);
      default:
        return false;  // %n and unknown conversions are refused
    }
  }

  bool Integer(const Spec& s) {
    const WideFormatArg* a = Next();
    if (!a || !IsNumber(*a) || s.size == Spec::Size::LongDouble || s.size == Spec::Size::Wide) return false;
    unsigned bits = 32;
    if (s.size == Spec::Size::Char)
      bits = 8;
    else if (s.size == Spec::Size::Short)
      bits = 16;
    else if (s.size == Spec::Size::Long64)
      bits = 64;
    // Positive floating values take the unsigned path so that those from 2^63 up are not clamped
    // to the int64 maximum; zero, negative and NaN go through AsSigned. The fraction is dropped:
    // 3.9 prints as 3.
    uint64_t raw = a->kind() == WideFormatArg::Kind::Floating && a->AsDouble() > 0
                       ? a->AsUnsigned()
                       : static_cast<uint64_t>(a->AsSigned());
    // Keeps the bits that the conversion would read: -1 under "%u" becomes 0xFFFFFFFF and prints
    // as 4294967295.
    if (bits < 64) raw &= (uint64_t{1} << bits) - 1;
    const std::string prefix = CSpecPrefix(s, true);
    std::string text;
    if (s.conv == u'd' || s.conv == u'i') {
      int64_t v = static_cast<int64_t>(raw);
      // Copies the sign bit of the narrow value upward. For "%hhd" with 200, raw is 0xC8 and bit 7
      // is set, so the result is -56.
      if (bits < 64 && (raw >> (bits - 1)) != 0) v = static_cast<int64_t>(raw | ~((uint64_t{1} << bits) - 1));
      // The value has already been narrowed, so "lld" is correct for every size and matches the
      // type passed.
      text = CFormat((prefix + "lld").c_str(), static_cast<long long>(v));
    } else {
      const char letter = static_cast<char>(s.conv);
      text = CFormat((prefix + "ll" + letter).c_str(), static_cast<unsigned long long>(raw));
    }
    AppendAscii(out_, text);
    return true;
  }

  bool Floating(const Spec& s) {
    const WideFormatArg* a = Next();
    if (!a || !IsNumber(*a)) return false;
    // The size prefix is left out because the value passed is a double, even for "%Lf". Integer
    // arguments are converted first, so 3 under "%.1f" prints as 3.0.
    const std::string spec = CSpecPrefix(s, true) + static_cast<char>(s.conv);
    AppendAscii(out_, CFormat(spec.c_str(), a->AsDouble()));
    return true;
  }

  bool String(const Spec& s) {
    const WideFormatArg* a = Next();
    if (!a) return false;
    if (a->kind() == WideFormatArg::Kind::Pointer && a->AsUnsigned() == 0) {
      AppendLimited(u"(null)", s);  // a bare nullptr argument
      return true;
    }
    // Numbers and non-null pointers are refused rather than read as the address of a string.
    if (!IsString(*a)) return false;
    bool isNull = false;
    if (a->kind() == WideFormatArg::Kind::WideString) {
      const std::u16string_view w = a->AsWide(isNull);
      AppendLimited(isNull ? std::u16string_view(u"(null)") : w, s);
    } else {
      // The caller's kind decides, whatever the conversion's size prefix says.
      const std::string_view n = a->AsNarrow(isNull);
      if (isNull) {
        AppendLimited(u"(null)", s);
      } else {
        const std::string_view cut =
            s.precision >= 0 && static_cast<size_t>(s.precision) < n.size() ? n.substr(0, s.precision) : n;
        AppendLimited(AnsiToWide(cut), s);
      }
    }
    return true;
  }

  void AppendLimited(std::u16string_view text, const Spec& s) {
    // Precision counts UTF-16 units and is applied before the padding, so "%6.3s" with "abcdef"
    // gives three spaces and "abc". The "(null)" text is cut in the same way.
    if (s.precision >= 0 && static_cast<size_t>(s.precision) < text.size()) {
      text = text.substr(0, s.precision);
      // Never cut a surrogate pair in half.
      if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.remove_suffix(1);
    }
    AppendPadded(out_, text, s);
  }

  bool Char(const Spec& s, bool narrow) {
    const WideFormatArg* a = Next();
    if (!a || !IsInteger(*a)) return false;
    std::u16string text;
    if (narrow) {
      const char byte = static_cast<char>(a->AsUnsigned() & 0xFF);
      // A zero character adds no text, so no NUL gets into the output, but the field is still
      // padded to its width.
      if (byte != 0) text = AnsiToWide(std::string_view(&byte, 1));
    } else {
      const char16_t unit = static_cast<char16_t>(a->AsUnsigned() & 0xFFFF);
      if (unit != 0) text.push_back(unit);
    }
    Spec padOnly = s;
    padOnly.precision = -1;
    AppendPadded(out_, text, padOnly);
    return true;
  }

  bool Pointer(const Spec& s) {
    const WideFormatArg* a = Next();
    // Integers and strings are accepted as well as pointers; a string argument prints the address
    // of its text.
    if (!a || a->kind() == WideFormatArg::Kind::None || a->kind() == WideFormatArg::Kind::Floating) return false;
    uint64_t value = 0;
    if (IsString(*a)) {
      bool isNull = false;
      // For a null string the returned view is empty with a null data pointer, so the value is 0.
      value = a->kind() == WideFormatArg::Kind::WideString ? reinterpret_cast<uintptr_t>(a->AsWide(isNull).data())
                                                           : reinterpret_cast<uintptr_t>(a->AsNarrow(isNull).data());
    } else {
      value = a->AsUnsigned();
    }
    Spec padOnly = s;
    // The digits are already filled up to 16 places, so a wider field is padded with spaces even
    // if the zero flag was given.
    padOnly.zero = false;
    AppendPadded(
        out_,
        [&] {
          std::u16string t;
          // Sixteen upper-case digits without a 0x prefix, as Windows prints 64-bit pointers.
          AppendAscii(t, CFormat("%016llX", static_cast<unsigned long long>(value)));
          return t;
        }(),
        padOnly);
    return true;
  }

  std::u16string& out_;
  const WideFormatArg* args_;
  size_t count_;
  // One position serves '*' and the conversions alike, so "%*d" takes the width first and the
  // number next.
  size_t next_ = 0;
};

}  // namespace

namespace WideFormatter {

bool FormatArgs(std::u16string& out, std::u16string_view format, const WideFormatArg* args, size_t count) {
  // out is emptied before the format is read, so neither format nor a string argument may point
  // into it.
  out.clear();
  out.reserve(format.size() + 16);
  Formatter f(out, args, count);
  // A failed format leaves out empty, so text from the conversions before the bad one does not
  // reach the caller.
  if (!f.Run(format)) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace WideFormatter
