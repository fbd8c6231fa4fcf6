// UTF8Ini: Windows INI files kept as UTF-8 text, with the Windows answers (default for a
// missing key, sections and keys case-insensitive) through the kernel's profile calls.
//
// Struct values use the Windows WritePrivateProfileStruct form: every byte as two
// upper-case hexadecimal digits, followed by one more byte, the sum of all bytes modulo
// 256. A read succeeds only when the value has exactly 2 x (size + 1) digits and the
// checksum matches.
#pragma once

#include <vector>

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/types.h"

class UTF8Ini {
 public:
  // `path` may use '\\' or '/' separators.
  explicit UTF8Ini(const CXString& path);

  const CXString& GetPath() const { return path_; }
  bool FileExists() const;

  // The value text, or `defaultValue` when the key is missing.
  CXString GetPrivateProfileStringW(const CXString& section, const CXString& key, const CXString& defaultValue) const;
  // The value as a decimal number (optional '-'); `defaultValue` when missing or not a number.
  INT GetPrivateProfileIntW(const CXString& section, const CXString& key, INT defaultValue) const;
  // As above, read as unsigned 32-bit (a leading '-' counts as not a number).
  UINT GetPrivateProfileUIntW(const CXString& section, const CXString& key, UINT defaultValue) const;
  // Reads a struct value of exactly `size` bytes into `out`; false (out untouched) when the
  // key is missing, the length is wrong or the checksum does not match.
  bool GetPrivateProfileStructW(const CXString& section, const CXString& key, void* out, UINT size) const;
  // The key names of a section, in file order.
  std::vector<CXString> GetKeyNames(const CXString& section) const;

  // Writes (creating the file and section when needed). Answer false on failure.
  bool WritePrivateProfileStringW(const CXString& section, const CXString& key, const CXString& value);
  bool WritePrivateProfileIntW(const CXString& section, const CXString& key, INT value);
  bool WritePrivateProfileStructW(const CXString& section, const CXString& key, const void* data, UINT size);
  // Removes a key, or a whole section.
  bool DeleteKey(const CXString& section, const CXString& key);
  bool DeleteSection(const CXString& section);

 private:
  CXString path_;
};
