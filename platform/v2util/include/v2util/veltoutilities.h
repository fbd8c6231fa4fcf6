// VeltoUtilities: static helpers of the utility library.
#pragma once

#include <string_view>
#include <vector>

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "v2util/wideformat.h"
#include "win/types.h"

class VeltoUtilities {
 public:
  // The fixed text that stands in for a detail message that formats to nothing.
  static const WCHAR* const kSafeFormatFallbackText;

  // Formats like CXString::Format (Windows wide printf), for exception details: when
  // formatting fails or gives an empty string, answers kSafeFormatFallbackText. Never
  // throws for a bad format or argument.
  template <class... Args>
  static CXString SafeFormatString(const WCHAR* format, const Args&... args) {
    const WideFormatArg list[] = {WideFormatArg(args)..., WideFormatArg()};
    return SafeFormatStringArgs(format ? std::u16string_view(format) : std::u16string_view(), format != nullptr, list,
                                sizeof...(Args));
  }
  template <class... Args>
  static CXString SafeFormatString(const CXString& format, const Args&... args) {
    const WideFormatArg list[] = {WideFormatArg(args)..., WideFormatArg()};
    return SafeFormatStringArgs(format.view(), true, list, sizeof...(Args));
  }

  // Formats like CXString::Format and answers the text (empty when formatting fails).
  template <class... Args>
  static CXString formatString(const WCHAR* format, const Args&... args) {
    CXString out;
    out.Format(format, args...);
    return out;
  }
  template <class... Args>
  static CXString formatString(const CXString& format, const Args&... args) {
    CXString out;
    out.Format(format, args...);
    return out;
  }

  // ---- Texts, names, paths and registry keys (veltoutilities.cpp).

  // Splits `text` at every `separator`. trim true removes blanks (space, tab, CR, LF)
  // around each item; skipEmpty true drops items that are empty (after trimming).
  static std::vector<CXString> parseCharacterSeparatedStrings(const CXString& text, WCHAR separator, bool trim,
                                                              bool skipEmpty);
  // The name without its extension: everything from the last '.' that follows the last
  // path separator ('\\' or '/') is removed; folders are kept ("a\\b.c.txt" -> "a\\b.c").
  static CXString GetNameWithoutExtension(const CXString& name);
  // As GetNameWithoutExtension, then every space removed ("My App.exe" -> "MyApp").
  static CXString GetNameWithoutExtensionOrSpaces(const CXString& name);
  // Full path of the module file of `instance` (empty when unknown).
  static CXString getModulePath(HINSTANCE instance);
  // The folder part of a path, with its trailing separator ("/x/y/f.so" -> "/x/y/"); empty
  // when the path has no separator.
  static CXString getPathFromFileName(const CXString& path);
  // A registry key component made from a port or printer name: every '\\' (the only
  // separator of registry paths) becomes ',' so that the name can never reach another key
  // ("\\\\srv\\p" -> ",,srv,p"); an empty name, which would name the parent key itself,
  // becomes ",". The printer handle does not change the answer.
  static CXString ConvertPortNameToRegistryKey(const CXString& portName);
  static CXString ConvertPrinterNameToRegistryKey(const CXString& printerName, HANDLE printer = nullptr);
  // The hive for per-printer caches of the calling process: HKEY_LOCAL_MACHINE in the
  // spooler, HKEY_CURRENT_USER in an application or the 32-on-64-bit host.
  static HKEY GetRegistryHiveByContext();
  // Appends `source` to `dest` with every non-overlapping occurrence of the ANSI bytes
  // `find` replaced by `replacement` (left to right). Answers the number replaced. An
  // empty `find` copies the source unchanged.
  static DWORD ReplaceAllOccurrencesOfAnsiStringAndAppendToByteBuffer(const ByteBuffer& source, std::string_view find,
                                                                      std::string_view replacement, ByteBuffer& dest);

 private:
  static CXString SafeFormatStringArgs(std::u16string_view format, bool haveFormat, const WideFormatArg* args,
                                       size_t count);
};
