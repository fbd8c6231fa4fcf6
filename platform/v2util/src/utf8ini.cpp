// UTF8Ini: INI values, numbers and checksummed struct values over the kernel's profile calls.
#include "v2util/utf8ini.h"

#include <cstdint>
#include <string>
#include <vector>

#include "v2util/operatingsystem.h"
#include "win/kernel.h"

namespace {

constexpr char16_t kHex[] = u"0123456789ABCDEF";
// A value never read back is longer than this (16 MiB of UTF-16).
constexpr DWORD kMaxValueChars = 8u << 20;

// Takes both letter cases, although WritePrivateProfileStructW writes upper case. -1 marks a
// character that is not a hex digit.
int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The raw value, or false when the key is missing. A key can only be told from an empty
// value by asking twice with two different defaults.
bool ReadRaw(const CXString& path, const WCHAR* section, const WCHAR* key, std::u16string& out) {
  // A stored value can equal one of these defaults but not both. A real value of "\x01" looks
  // missing to the first probe, yet the second returns it instead of "\x02", which proves that the
  // key exists.
  static constexpr const WCHAR* kProbes[] = {u"\x01", u"\x02"};
  std::u16string answers[2];
  for (int probe = 0; probe < 2; ++probe) {
    std::vector<WCHAR> buf(256);
    for (;;) {
      // Cleared before the call so that an error left by earlier work is not taken for a failure
      // of this read when the value is merely empty.
      SetLastError(ERROR_SUCCESS);
      const DWORD n = ::GetPrivateProfileStringW(section, key, kProbes[probe], buf.data(),
                                                 static_cast<DWORD>(buf.size()), path.c_str());
      // A call that failed inside answers 0 without the default: nothing was read.
      if (n == 0 && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) return false;
      // n == size - 1 (or - 2 for lists) may mean the value was cut: ask with more room.
      if (n + 2 < buf.size() || buf.size() >= kMaxValueChars) {
        answers[probe].assign(buf.data(), n);
        break;
      }
      buf.resize(buf.size() * 4);
    }
    // An answer other than the default settles the matter, so the second read happens only when
    // the first is in doubt.
    if (probe == 0 && answers[0] != kProbes[0]) {
      out = std::move(answers[0]);
      return true;
    }
  }
  // Both probes returned their own default, which happens only when there is no such key.
  if (answers[1] == kProbes[1]) return false;
  out = std::move(answers[1]);
  return true;
}

// A whole decimal number with an optional sign, within int64.
bool ParseDecimal(std::u16string_view v, bool allowNegative, int64_t& out) {
  bool negative = false;
  if (!v.empty() && (v.front() == u'-' || v.front() == u'+')) {
    negative = v.front() == u'-';
    if (negative && !allowNegative) return false;
    v.remove_prefix(1);
  }
  // Ten digits are enough for UINT32_MAX (4294967295) and cannot overflow int64 in the loop below.
  // Leading zeros count toward the limit, and a sign with no digits is refused. The callers check
  // the narrower range.
  if (v.empty() || v.size() > 10) return false;
  int64_t n = 0;
  for (WCHAR c : v) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + (c - u'0');
  }
  out = negative ? -n : n;
  return true;
}

}  // namespace

UTF8Ini::UTF8Ini(const CXString& path) : path_(path) {}

bool UTF8Ini::FileExists() const { return OperatingSystem::FileExists(path_); }

CXString UTF8Ini::GetPrivateProfileStringW(const CXString& section, const CXString& key,
                                           const CXString& defaultValue) const {
  std::u16string value;
  // The default stands in for a key that could not be read. A key that is present with an empty
  // value returns the empty string.
  if (!ReadRaw(path_, section.c_str(), key.c_str(), value)) return defaultValue;
  return CXString(std::move(value));
}

INT UTF8Ini::GetPrivateProfileIntW(const CXString& section, const CXString& key, INT defaultValue) const {
  std::u16string value;
  int64_t n = 0;
  // The whole value must be a number: "12abc" gives the default rather than 12, and so does
  // "2147483648", which is one above INT32_MAX. The order matters, since n is set only once
  // ParseDecimal has succeeded.
  if (!ReadRaw(path_, section.c_str(), key.c_str(), value) || !ParseDecimal(value, true, n) || n < INT32_MIN ||
      n > INT32_MAX)
    return defaultValue;
  return static_cast<INT>(n);
}

UINT UTF8Ini::GetPrivateProfileUIntW(const CXString& section, const CXString& key, UINT defaultValue) const {
  std::u16string value;
  int64_t n = 0;
  // A minus sign is refused by ParseDecimal, so n cannot be negative and only the upper limit
  // needs a check. A leading plus is accepted.
  if (!ReadRaw(path_, section.c_str(), key.c_str(), value) || !ParseDecimal(value, false, n) || n > UINT32_MAX)
    return defaultValue;
  return static_cast<UINT>(n);
}

// Reads the format of WritePrivateProfileStructW: two hex digits per byte, then one checksum byte.
// The bytes 01 FF are stored as "01FF00", because their sum 0x100 keeps its low 8 bits.
bool UTF8Ini::GetPrivateProfileStructW(const CXString& section, const CXString& key, void* out, UINT size) const {
  std::u16string value;
  if (!out || !ReadRaw(path_, section.c_str(), key.c_str(), value)) return false;
  // The stored length must match the caller's size exactly; a struct of another size is refused,
  // not cut or padded. Widening to size_t keeps the sum from wrapping in 32 bits.
  if (value.size() != 2 * (static_cast<size_t>(size) + 1)) return false;
  std::vector<BYTE> bytes(size + 1);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int hi = HexDigit(value[2 * i]), lo = HexDigit(value[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<BYTE>(hi * 16 + lo);
  }
  BYTE sum = 0;
  for (UINT i = 0; i < size; ++i) sum = static_cast<BYTE>(sum + bytes[i]);
  if (sum != bytes[size]) return false;
  // Reached only after the digits and the checksum have been accepted, so a failed read leaves the
  // caller's struct as it was.
  if (size > 0) std::copy(bytes.begin(), bytes.begin() + size, static_cast<BYTE*>(out));
  return true;
}

std::vector<CXString> UTF8Ini::GetKeyNames(const CXString& section) const {
  std::u16string list;
  std::vector<CXString> names;
  // The key list arrives as "a\0b\0\0".
  std::vector<WCHAR> buf(1024);
  for (;;) {
    // A null key asks for the names in the section instead of a value. The leading :: is needed to
    // reach the kernel call, since the member of the same name would hide it.
    const DWORD n =
        ::GetPrivateProfileStringW(section.c_str(), nullptr, u"", buf.data(), static_cast<DWORD>(buf.size()), path_.c_str());
    // A list that was cut reports size - 2, so anything from there up is retried with a buffer
    // four times as large.
    if (n + 2 < buf.size() || buf.size() >= kMaxValueChars) {
      list.assign(buf.data(), n);
      break;
    }
    buf.resize(buf.size() * 4);
  }
  size_t start = 0;
  while (start < list.size()) {
    const size_t end = list.find(u'\0', start);
    const size_t stop = end == std::u16string::npos ? list.size() : end;
    // Skips the empty piece that a closing terminator can leave. A section without keys gives an
    // empty vector.
    if (stop > start) names.emplace_back(std::u16string_view(list).substr(start, stop - start));
    start = stop + 1;
  }
  return names;
}

bool UTF8Ini::WritePrivateProfileStringW(const CXString& section, const CXString& key, const CXString& value) {
  return ::WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), path_.c_str()) != FALSE;
}

bool UTF8Ini::WritePrivateProfileIntW(const CXString& section, const CXString& key, INT value) {
  CXString text;
  // Plain decimal with an optional minus is what GetPrivateProfileIntW parses; even INT32_MIN has
  // just ten digits and fits its limit.
  text.Format(u"%d", value);
  return WritePrivateProfileStringW(section, key, text);
}

bool UTF8Ini::WritePrivateProfileStructW(const CXString& section, const CXString& key, const void* data, UINT size) {
  // Null data is accepted for size 0, where the loop does not run and the stored value is just the
  // checksum "00".
  if (!data && size > 0) return false;
  std::u16string hex;
  hex.reserve(2 * (static_cast<size_t>(size) + 1));
  BYTE sum = 0;
  const auto* bytes = static_cast<const BYTE*>(data);
  for (UINT i = 0; i < size; ++i) {
    // High digit first, the order in which GetPrivateProfileStructW puts the pairs together.
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 0xF];
    sum = static_cast<BYTE>(sum + bytes[i]);
  }
  hex += kHex[sum >> 4];
  hex += kHex[sum & 0xF];
  return WritePrivateProfileStringW(section, key, CXString(std::move(hex)));
}

bool UTF8Ini::DeleteKey(const CXString& section, const CXString& key) {
  // A null value tells the kernel call to remove the key; an empty string would leave the key with
  // an empty value.
  return ::WritePrivateProfileStringW(section.c_str(), key.c_str(), nullptr, path_.c_str()) != FALSE;
}

bool UTF8Ini::DeleteSection(const CXString& section) {
  // A null key removes the section with all its keys, so the null must not be replaced by an empty
  // name.
  return ::WritePrivateProfileStringW(section.c_str(), nullptr, nullptr, path_.c_str()) != FALSE;
}
