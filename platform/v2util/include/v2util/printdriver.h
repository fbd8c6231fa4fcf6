// PrintDriver: what the utility library answers about the driver of a printer: its
// capability words, files, name, language, version and device feature strings.
//
// The stand-in spooler has no driver description of its own beyond DRIVER_INFO_3W, so
// the rest is printer data under the key "VDriverDescription" of each printer (written
// with the setters below, normally by whoever installs the printer):
//   "CapabilityWord"  REG_QWORD (or REG_DWORD) - the driver's capability word; kind bits
//                     0x7C0 (0x80 PCL 5, 0x40 PCL XL, 0x200 PostScript, 0x100, 0x400),
//                     language bits 0xF, colour word 0x1800 (0x800 colour, 0x1000 mono),
//                     0x6000 further capabilities. Absent: 0.
//   "Manufacturer"    REG_SZ - manufacturer of level-6 driver information. Absent: "".
//   "Version"         REG_SZ - displayable driver version. Absent: "1.0.0.0".
//   "Feature:<name>"  REG_SZ - device feature value strings (GPD attributes such as
//                     "xManufacturer"). Absent: "", except "xManufacturer": "\"Velto\"".
#pragma once

#include <cstdint>
#include <vector>

#include "v2util/cxstring.h"
#include "win/types.h"

// Level-6 driver information (the fields callers read).
struct PrintDriverInfo {
  DWORD level = 6;
  CXString pName;       // driver name
  CXString pszMfgName;  // manufacturer
  CXString version;     // displayable version
};

class PrintDriver {
 public:
  // Driver file kinds for GetDriverFiles (bits, may be combined).
  static constexpr DWORD kDriverFile = 0x1;
  static constexpr DWORD kDataFile = 0x2;
  static constexpr DWORD kConfigFile = 0x4;
  static constexpr DWORD kDependentFiles = 0x8;

  PrintDriver() = default;

  // The bits of `mask` that the printer's driver has (see the capability word above).
  // Throws ExceptionPrintDriverFailure when the handle is not a valid printer handle.
  static uint64_t GetDriverCapability(HANDLE printer, uint64_t mask);

  // File names (no folder) of the kinds in `kinds`, in the driver's order: driver file,
  // data file, config file, then the dependent files. A non-empty `endsWith` keeps only
  // names ending with it (case-insensitive). Throws ExceptionPrintDriverFailure.
  static std::vector<CXString> GetDriverFiles(HANDLE printer, DWORD kinds, const CXString& endsWith);
  // The dependent files (kind 8), in the driver's order.
  static std::vector<CXString> GetDriverDependentFiles(HANDLE printer);
  // Full path of the driver's data file (the feature definitions the core loads):
  // DRIVER_INFO_3W.pDataFile. Throws ExceptionPrintDriverFailure when there is none.
  static CXString GetVeltoDriverDataFilePathFromHandle(HANDLE printer);

  // The driver's name (DRIVER_INFO_3W.pName). Throws ExceptionPrintDriverFailure.
  static CXString GetDriverName(HANDLE printer);
  // The page description language of the driver kind: "PCL5", "PCLXL", "PostScript",
  // or "Unknown" for a capability word without a known kind bit.
  static CXString GetDriverLanguageString(HANDLE printer);
  // The driver version as shown to people ("Version" above).
  static CXString GetDisplayableDriverVersion(HANDLE printer);
  // Driver information; only level 6 is served. Throws ExceptionPrintDriverFailure.
  static PrintDriverInfo GetDriverInfo(HANDLE printer, DWORD level);
  // A device feature value string ("Feature:<name>" above); "" when absent.
  static CXString GetDeviceFeatureValueString(HANDLE printer, const CXString& name);

  // ---- Installation (the host, installers and tests): write the driver description of
  // a printer. The handle needs administer access (see Printer::CreateAllAccessHandle).
  // Throw ExceptionPrintDriverFailure when the spooler refuses the write.
  static void SetDriverCapabilityWord(HANDLE printer, uint64_t word);
  static void SetDriverDescriptionString(HANDLE printer, const CXString& valueName, const CXString& text);
};
