// PrintDriver: driver facts of a printer from DRIVER_INFO_3W and the printer's
// "VDriverDescription" printer data.
#include "v2util/printdriver.h"

#include <vector>

#include "v2util/exceptions.h"
#include "v2util/printer.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace {

constexpr const WCHAR* kDescriptionKey = u"VDriverDescription";
constexpr const WCHAR* kCapabilityWord = u"CapabilityWord";
constexpr const WCHAR* kManufacturer = u"Manufacturer";
constexpr const WCHAR* kVersion = u"Version";
constexpr const WCHAR* kDefaultVersion = u"1.0.0.0";
constexpr const WCHAR* kFeaturePrefix = u"Feature:";

// Device feature strings that have a value when the description names none.
struct FeatureDefault {
  const WCHAR* name;
  // The quotation marks are part of the value.
  const WCHAR* value;
};
constexpr FeatureDefault kFeatureDefaults[] = {
    {u"xManufacturer", u"\"Velto\""},
};

// Driver kind bits of the capability word and their language names, first match wins.
struct KindLanguage {
  // Table order sets priority: a word with both 0x80 and 0x40 yields the 0x80 entry.
  uint64_t bit;
  const WCHAR* language;
};
constexpr KindLanguage kKindLanguages[] = {
    {0x80, u"PCL5"},
    {0x40, u"PCLXL"},
    {0x200, u"PostScript"},
};
constexpr const WCHAR* kUnknownLanguage = u"Unknown";

// Turns a bad handle into an exception that carries the calling function's name.
void RequireValid(HANDLE printer, const WCHAR* context) {
  if (!Printer::IsValidHandle(printer)) VELTO_THROW(ExceptionPrintDriverFailure, context, u"invalid printer handle");
}

// A value of the driver description: false when absent.
bool ReadDescription(HANDLE printer, const CXString& name, DWORD& type, ByteBuffer& out) {
  DWORD needed = 0;
  // The first call passes no buffer and only asks for the size and type.
  DWORD rc = GetPrinterDataExW(printer, kDescriptionKey, name.c_str(), &type, nullptr, 0, &needed);
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  // Plain success here means an empty value; the other two accepted codes report that a buffer of
  // the needed size is required.
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA && rc != ERROR_INSUFFICIENT_BUFFER)
    VELTO_THROW(ExceptionPrintDriverFailure, u"PrintDriver::ReadDescription", u"GetPrinterDataEx(%s) failed: %s",
                name.c_str(), DescribeWin32Error(rc).c_str());
  ByteBuffer data(needed);
  if (needed > 0) {
    rc = GetPrinterDataExW(printer, kDescriptionKey, name.c_str(), &type, data.getLpbyte(), needed, &needed);
    // A value deleted between the two calls counts as absent, just as if the first call had not
    // found it.
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    if (rc != ERROR_SUCCESS)
      VELTO_THROW(ExceptionPrintDriverFailure, u"PrintDriver::ReadDescription", u"GetPrinterDataEx(%s) failed: %s",
                  name.c_str(), DescribeWin32Error(rc).c_str());
    // The second call reports the bytes it really wrote, which may be fewer than first announced.
    data.resize(needed);
  }
  out = std::move(data);
  return true;
}

CXString ReadDescriptionString(HANDLE printer, const CXString& name, const CXString& fallback) {
  DWORD type = REG_NONE;
  ByteBuffer value;
  // The fallback covers an absent value or one that is not a string. A stored empty string is
  // returned as it is, and other read errors still throw.
  if (!ReadDescription(printer, name, type, value) || (type != REG_SZ && type != REG_EXPAND_SZ)) return fallback;
  return value.getAsStringValue();
}

// DRIVER_INFO_3W of the printer's driver, with the strings copied out.
struct DriverFiles {
  // Copies are needed because the pointers in DRIVER_INFO_3W lead into a buffer that is freed when
  // ReadDriverInfo3 returns.
  CXString name, driverPath, dataFile, configFile;
  std::vector<CXString> dependent;
};

DriverFiles ReadDriverInfo3(HANDLE printer) {
  RequireValid(printer, u"PrintDriver::GetDriverInfo3");
  DWORD needed = 0;
  // This call is expected to fail; only the size it reports matters. A size below that of the
  // structure means the query itself went wrong.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W))
    VELTO_THROW(ExceptionPrintDriverFailure, u"PrintDriver::GetDriverInfo3", u"GetPrinterDriver failed: %s",
                DescribeWin32Error(GetLastError()).c_str());
  // 64-bit elements give the alignment the structure's pointers need. The size is rounded up: 100
  // bytes take (100 + 7) / 8 = 13 elements, or 104 bytes.
  std::vector<uint64_t> buf((needed + 7) / 8);
  if (!GetPrinterDriverW(printer, nullptr, 3, reinterpret_cast<LPBYTE>(buf.data()), needed, &needed))
    VELTO_THROW(ExceptionPrintDriverFailure, u"PrintDriver::GetDriverInfo3", u"GetPrinterDriver failed: %s",
                DescribeWin32Error(GetLastError()).c_str());
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buf.data());
  DriverFiles files{CXString(info->pName), CXString(info->pDriverPath), CXString(info->pDataFile),
                    CXString(info->pConfigFile), {}};
  // MULTI_SZ: strings up to an empty one, never past the buffer the spooler filled.
  if (info->pDependentFiles) {
    const auto* begin = reinterpret_cast<const WCHAR*>(buf.data());
    const WCHAR* end = begin + needed / sizeof(WCHAR);
    const WCHAR* p = info->pDependentFiles;
    // The start must lie within the buffer as well. A last string without a terminator ends at the
    // buffer's end, and the step past it then fails the p < end test.
    while (p >= begin && p < end && *p) {
      const WCHAR* q = p;
      while (q < end && *q) ++q;
      files.dependent.emplace_back(std::u16string_view(p, static_cast<size_t>(q - p)));
      p = q + 1;
    }
  }
  return files;
}

CXString FileNameOnly(const CXString& path) {
  // Starting at -1 makes Mid(0) return the whole text when there is no separator. Both slash kinds
  // count, so "a\b/c.dll" gives "c.dll".
  int cut = -1;
  for (int i = 0; i < path.GetLength(); ++i)
    if (path.GetAt(i) == u'\\' || path.GetAt(i) == u'/') cut = i;
  return path.Mid(cut + 1);
}

bool EndsWithNoCase(const CXString& text, const CXString& tail) {
  // A tail longer than the text cannot match.
  if (tail.GetLength() > text.GetLength()) return false;
  return text.Right(tail.GetLength()).CompareNoCase(tail) == 0;
}

void WriteDescription(HANDLE printer, const CXString& name, DWORD type, const ByteBuffer& value,
                      const WCHAR* context) {
  RequireValid(printer, context);
  const DWORD rc = SetPrinterDataExW(printer, kDescriptionKey, name.c_str(), type,
                                     const_cast<LPBYTE>(value.getLpbyte()), value.getDword());
  if (rc != ERROR_SUCCESS)
    VELTO_THROW(ExceptionPrintDriverFailure, context, u"SetPrinterDataEx(%s) failed: %s", name.c_str(), DescribeWin32Error(rc).c_str());
}

}  // namespace

// Returns the stored capability word limited to mask. An absent value, or one whose type and size
// do not fit together, reads as 0 and not as an error.
uint64_t PrintDriver::GetDriverCapability(HANDLE printer, uint64_t mask) {
  RequireValid(printer, u"PrintDriver::GetDriverCapability");
  DWORD type = REG_NONE;
  ByteBuffer value;
  if (!ReadDescription(printer, kCapabilityWord, type, value)) return 0;
  uint64_t word = 0;
  if ((type == REG_QWORD && value.getDword() == 8) || (type == REG_DWORD && value.getDword() == 4) ||
      (type == REG_BINARY && (value.getDword() == 4 || value.getDword() == 8))) {
    // Bytes are stored lowest first, so the loop starts from the last one: 80 02 00 00 in
    // hexadecimal becomes 0x280. The decrement inside the condition lets the unsigned index stop
    // at zero.
    for (DWORD i = value.getDword(); i-- > 0;) word = (word << 8) | value.getLpbyte()[i];
  }
  return word & mask;
}

// Returns bare file names, with the driver, data and configuration files ahead of the dependent
// ones. Nothing removes duplicates, so a file listed in two roles appears twice.
std::vector<CXString> PrintDriver::GetDriverFiles(HANDLE printer, DWORD kinds, const CXString& endsWith) {
  const DriverFiles info = ReadDriverInfo3(printer);
  std::vector<CXString> all;
  const std::pair<DWORD, const CXString*> singles[] = {
      {kDriverFile, &info.driverPath}, {kDataFile, &info.dataFile}, {kConfigFile, &info.configFile}};
  for (const auto& [kind, path] : singles)
    if ((kinds & kind) && !path->IsEmpty()) all.push_back(FileNameOnly(*path));
  if (kinds & kDependentFiles)
    for (const auto& f : info.dependent) all.push_back(FileNameOnly(f));
  std::vector<CXString> out;
  for (auto& f : all)
    if (endsWith.IsEmpty() || EndsWithNoCase(f, endsWith)) out.push_back(std::move(f));
  return out;
}

std::vector<CXString> PrintDriver::GetDriverDependentFiles(HANDLE printer) {
  return GetDriverFiles(printer, kDependentFiles, CXString());
}

// Gives the path as the spooler reports it, unlike GetDriverFiles, which strips the folder. An
// empty path is an error here.
CXString PrintDriver::GetVeltoDriverDataFilePathFromHandle(HANDLE printer) {
  const DriverFiles info = ReadDriverInfo3(printer);
  if (info.dataFile.IsEmpty())
    VELTO_THROW(ExceptionPrintDriverFailure, u"PrintDriver::GetVeltoDriverDataFilePathFromHandle",
                u"the driver %s has no data file", info.name.c_str());
  return info.dataFile;
}

CXString PrintDriver::GetDriverName(HANDLE printer) { return ReadDriverInfo3(printer).name; }

CXString PrintDriver::GetDriverLanguageString(HANDLE printer) {
  // The mask spans bits 0x40 to 0x400, but only those in the table have a name. A word of 0x280
  // gives "PCL5", since 0x80 is tested before 0x200, while 0x100 alone gives "Unknown".
  const uint64_t kind = GetDriverCapability(printer, 0x7C0);
  for (const auto& k : kKindLanguages)
    if (kind & k.bit) return k.language;
  return kUnknownLanguage;
}

CXString PrintDriver::GetDisplayableDriverVersion(HANDLE printer) {
  RequireValid(printer, u"PrintDriver::GetDisplayableDriverVersion");
  // A printer without a stored version string reports the default one.
  return ReadDescriptionString(printer, kVersion, kDefaultVersion);
}

PrintDriverInfo PrintDriver::GetDriverInfo(HANDLE printer, DWORD level) {
  // Only level 6 is supported, and it is checked before the printer is touched.
  if (level != 6)
    VELTO_THROW(ExceptionPrintDriverFailure, u"PrintDriver::GetDriverInfo", u"driver information level %lu", level);
  PrintDriverInfo info;
  // Goes first and validates the handle, which the two description reads below do not do
  // themselves.
  info.pName = GetDriverName(printer);
  info.pszMfgName = ReadDescriptionString(printer, kManufacturer, CXString());
  info.version = ReadDescriptionString(printer, kVersion, kDefaultVersion);
  return info;
}

CXString PrintDriver::GetDeviceFeatureValueString(HANDLE printer, const CXString& name) {
  RequireValid(printer, u"PrintDriver::GetDeviceFeatureValueString");
  // A stored value wins, then the table's default, then an empty string.
  CXString fallback;
  for (const auto& d : kFeatureDefaults)
    if (name == d.name) fallback = d.value;
  return ReadDescriptionString(printer, CXString(kFeaturePrefix) + name, fallback);
}

void PrintDriver::SetDriverCapabilityWord(HANDLE printer, uint64_t word) {
  ByteBuffer value;
  // Writes the lowest byte first to match the reading loop in GetDriverCapability: 0x280 is stored
  // as 80 02 followed by six zero bytes.
  for (int i = 0; i < 8; ++i) value.append(static_cast<BYTE>(word >> (8 * i)));
  WriteDescription(printer, kCapabilityWord, REG_QWORD, value, u"PrintDriver::SetDriverCapabilityWord");
}

// The name is used as given. To set a device feature, the caller must include the "Feature:"
// prefix, which GetDeviceFeatureValueString adds by itself when reading.
void PrintDriver::SetDriverDescriptionString(HANDLE printer, const CXString& valueName, const CXString& text) {
  WriteDescription(printer, valueName, REG_SZ, ByteBuffer(text), u"PrintDriver::SetDriverDescriptionString");
}
