// VeltoUtilities: text splitting, file-name helpers, registry key names and the byte
// replacement used by the driver.
#include "v2util/veltoutilities.h"

#include <algorithm>

#include "v2util/driverloadedcontext.h"
#include "win/kernel.h"
#include "win/registry.h"

namespace {

constexpr WCHAR kBlanks[] = {u' ', u'\t', u'\r', u'\n'};

bool IsBlank(WCHAR c) { return std::find(std::begin(kBlanks), std::end(kBlanks), c) != std::end(kBlanks); }

bool IsPathSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

// Index just after the last path separator (0 when none).
int NameStart(const CXString& path) {
  // Scans from the end and accepts both kinds of slash. For "C:\dir\a.txt" the last separator is
  // at 6, so the answer is 7.
  for (int i = path.GetLength(); i > 0; --i)
    if (IsPathSeparator(path.GetAt(i - 1))) return i;
  return 0;
}

// Registry keys are split at '\\' only; that is the character a name must not carry.
CXString ToKeyComponent(const CXString& name) {
  // An empty name would not give a usable key component, so it becomes a single comma.
  if (name.IsEmpty()) return CXString(u",");
  std::u16string key = name.str();
  // Backslashes would otherwise split the name into nested keys: "\\srv\prn" becomes ",,srv,prn".
  // Forward slashes stay.
  std::replace(key.begin(), key.end(), u'\\', u',');
  return CXString(std::move(key));
}

}  // namespace

std::vector<CXString> VeltoUtilities::parseCharacterSeparatedStrings(const CXString& text, WCHAR separator, bool trim,
                                                                     bool skipEmpty) {
  std::vector<CXString> items;
  std::u16string_view rest = text.view();
  while (true) {
    const size_t end = rest.find(separator);
    // When no separator is left, end is npos and substr takes all the remaining text as the last
    // item.
    std::u16string_view item = rest.substr(0, end);
    if (trim) {
      while (!item.empty() && IsBlank(item.front())) item.remove_prefix(1);
      while (!item.empty() && IsBlank(item.back())) item.remove_suffix(1);
    }
    // Trimming has already run, so an item of blanks counts as empty only when trim is set.
    // Without skipEmpty an empty text gives one empty item, and "a;" split at ';' gives "a" and
    // "".
    if (!(skipEmpty && item.empty())) items.emplace_back(item);
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return items;
}

CXString VeltoUtilities::GetNameWithoutExtension(const CXString& name) {
  const int start = NameStart(name);
  const int dot = name.ReverseFind(u'.');
  // A dot before start belongs to a folder, so "C:\a.b\file" comes back whole. start is never
  // negative, so a negative dot also leaves the name alone. The folder part is kept in the result.
  return dot >= start ? name.Left(dot) : name;
}

CXString VeltoUtilities::GetNameWithoutExtensionOrSpaces(const CXString& name) {
  std::u16string out = GetNameWithoutExtension(name).str();
  // Removes the space character everywhere, including in a folder part; tabs and other blanks
  // stay.
  out.erase(std::remove(out.begin(), out.end(), u' '), out.end());
  return CXString(std::move(out));
}

CXString VeltoUtilities::getModulePath(HINSTANCE instance) {
  WCHAR path[4096] = {};
  const DWORD n = GetModuleFileNameW(instance, path, static_cast<DWORD>(std::size(path)));
  // The call returns 0 on failure and the full buffer size when the path was cut. Both give an
  // empty string, so callers do not get a partial path.
  if (n == 0 || n >= std::size(path)) return CXString();
  return CXString(path, n);
}

// The trailing separator is part of the result; a bare file name gives an empty string.
CXString VeltoUtilities::getPathFromFileName(const CXString& path) { return path.Left(NameStart(path)); }

CXString VeltoUtilities::ConvertPortNameToRegistryKey(const CXString& portName) { return ToKeyComponent(portName); }

CXString VeltoUtilities::ConvertPrinterNameToRegistryKey(const CXString& printerName, HANDLE /*printer*/) {
  // The key depends on the name alone, so the printer handle plays no part.
  return ToKeyComponent(printerName);
}

HKEY VeltoUtilities::GetRegistryHiveByContext() {
  // The spooler context uses the machine-wide hive; any other context uses the current user's.
  return DriverLoadedContext::IsSpoolerContext() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Adds to what dest already holds and returns the number of replacements. Matches are taken left
// to right and do not overlap: finding "aa" in "aaa" replaces the first two bytes and keeps the
// third.
DWORD VeltoUtilities::ReplaceAllOccurrencesOfAnsiStringAndAppendToByteBuffer(const ByteBuffer& source,
                                                                            std::string_view find,
                                                                            std::string_view replacement,
                                                                            ByteBuffer& dest) {
  const BYTE* bytes = source.getLpbyte();
  const DWORD size = source.getDword();
  if (size == 0) return 0;
  // An empty pattern would match at every position without moving i forward, and the loop below
  // would not end. The source is copied unchanged instead.
  if (find.empty()) {
    dest.append(bytes, size);
    return 0;
  }
  const auto* pattern = reinterpret_cast<const BYTE*>(find.data());
  const auto* with = reinterpret_cast<const BYTE*>(replacement.data());
  // copied is the start of the source bytes not yet written to dest. Unmatched bytes are collected
  // and appended in one run at the next match or at the end.
  DWORD count = 0, copied = 0, i = 0;
  // The size test comes first because size - find.size() is unsigned and would wrap for a source
  // shorter than the pattern.
  while (size >= find.size() && i <= size - find.size()) {
    if (std::equal(pattern, pattern + find.size(), bytes + i)) {
      dest.append(bytes + copied, i - copied);
      dest.append(with, static_cast<DWORD>(replacement.size()));
      i += static_cast<DWORD>(find.size());
      copied = i;
      ++count;
    } else {
      ++i;
    }
  }
  // Writes the rest after the last match, or the whole source when nothing matched.
  dest.append(bytes + copied, size - copied);
  return count;
}
