// The spooler: printers (rows of the state database, each made from a catalogue model),
// printer data, driver files, jobs, the forms database and WritePrinter.
#pragma once

#include <cstddef>
#include <string>
#include <vector>
#include "win/hresult.h"
#include "win/types.h"

inline constexpr ACCESS_MASK PRINTER_ACCESS_USE = 0x00000008;
inline constexpr ACCESS_MASK PRINTER_ACCESS_ADMINISTER = 0x00000004;
inline constexpr ACCESS_MASK PRINTER_ALL_ACCESS = 0x000F000C;
inline constexpr ACCESS_MASK SERVER_ACCESS_ADMINISTER = 0x00000001;
inline constexpr ACCESS_MASK SERVER_ACCESS_ENUMERATE = 0x00000002;

// Spooler answers beyond the common last-error values.

// JOB_INFO_1W::Status bits.
inline constexpr DWORD JOB_STATUS_SPOOLING = 0x00000008;
inline constexpr DWORD JOB_STATUS_PRINTING = 0x00000010;

struct DEVMODEW;

struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  DEVMODEW* pDevMode;
  ACCESS_MASK DesiredAccess;
};

struct PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;  // "name,driver,location"
  LPWSTR pName;
  LPWSTR pComment;
};

struct PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  DEVMODEW* pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  void* pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};

struct JOB_INFO_1W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pDatatype;
  LPWSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
};

struct SIZEL_FORM { LONG cx; LONG cy; };
struct RECTL_FORM { LONG left; LONG top; LONG right; LONG bottom; };
inline constexpr DWORD FORM_USER = 0;
inline constexpr DWORD FORM_BUILTIN = 1;
inline constexpr DWORD FORM_PRINTER = 2;
// Sizes in thousandths of a millimetre.
struct FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL_FORM Size;
  RECTL_FORM ImageableArea;
};

struct DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;  // MULTI_SZ
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
};

// The record names without the W, as the Unicode build spells them, and pointer forms.
using PRINTER_DEFAULTS = PRINTER_DEFAULTSW;
using PPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;
using PRINTER_INFO_1 = PRINTER_INFO_1W;
using PRINTER_INFO_2 = PRINTER_INFO_2W;
using PPRINTER_INFO_2W = PRINTER_INFO_2W*;
using JOB_INFO_1 = JOB_INFO_1W;
using PJOB_INFO_1W = JOB_INFO_1W*;
using FORM_INFO_1 = FORM_INFO_1W;
using PFORM_INFO_1W = FORM_INFO_1W*;
using DRIVER_INFO_3 = DRIVER_INFO_3W;
using PDRIVER_INFO_3W = DRIVER_INFO_3W*;

// Byte layouts as on 64-bit Windows: callers size buffers from these records.
static_assert(sizeof(FORM_INFO_1W) == 40 && offsetof(FORM_INFO_1W, pName) == 8 && offsetof(FORM_INFO_1W, Size) == 16 &&
              offsetof(FORM_INFO_1W, ImageableArea) == 24);
static_assert(sizeof(JOB_INFO_1W) == 96 && offsetof(JOB_INFO_1W, pUserName) == 24 &&
              offsetof(JOB_INFO_1W, Status) == 56 && offsetof(JOB_INFO_1W, Submitted) == 76);
static_assert(sizeof(PRINTER_DEFAULTSW) == 24 && offsetof(PRINTER_DEFAULTSW, DesiredAccess) == 16);
static_assert(offsetof(PRINTER_INFO_2W, pDevMode) == 56 && offsetof(PRINTER_INFO_2W, Attributes) == 104 &&
              sizeof(PRINTER_INFO_2W) == 136);

// A null or empty name opens a server handle. Access: defaults->DesiredAccess, else
// PRINTER_ACCESS_USE. Unknown name: FALSE, ERROR_INVALID_PRINTER_NAME.
BOOL OpenPrinterW(LPWSTR name, HANDLE* out, PRINTER_DEFAULTSW* defaults);
BOOL ClosePrinter(HANDLE h);
// Levels 1 (name) and 2 are served; buffer rules as on Windows (size query with cb 0).
BOOL GetPrinterW(HANDLE h, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed);
// Level 3; paths lie in the printer's driver directory, dependent files as full paths.
BOOL GetPrinterDriverW(HANDLE h, LPWSTR env, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed);
// Level 1, local machine: $TAMRIX_DRIVER_DIR, else <state folder>/drivers (no trailing
// separator). The A form is in the ANSI code page.
BOOL GetPrinterDriverDirectoryW(LPWSTR server, LPWSTR env, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed);
BOOL GetPrinterDriverDirectoryA(LPSTR server, LPSTR env, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed);
// Printer data: the plain calls use the key "PrinterDriverData". Answers are Win32 codes
// (missing: ERROR_FILE_NOT_FOUND; short buffer: ERROR_MORE_DATA with *needed). Writes and
// deletes need a handle with PRINTER_ACCESS_ADMINISTER, else ERROR_ACCESS_DENIED.
DWORD GetPrinterDataW(HANDLE h, LPWSTR name, LPDWORD type, LPBYTE data, DWORD cb, LPDWORD needed);
DWORD GetPrinterDataExW(HANDLE h, LPCWSTR key, LPCWSTR name, LPDWORD type, LPBYTE data, DWORD cb, LPDWORD needed);
DWORD SetPrinterDataW(HANDLE h, LPWSTR name, DWORD type, LPBYTE data, DWORD cb);
DWORD SetPrinterDataExW(HANDLE h, LPCWSTR key, LPCWSTR name, DWORD type, LPBYTE data, DWORD cb);
DWORD DeletePrinterDataW(HANDLE h, LPWSTR name);
DWORD DeletePrinterDataExW(HANDLE h, LPCWSTR key, LPCWSTR name);
// Level 1, for a job open on the handle's printer.
BOOL GetJobW(HANDLE h, DWORD jobId, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed);
// Forms, level 1: the built-in forms in DMPAPER order (form n is DMPAPER n), then the
// added ones in the order they were added. Built-in forms cannot be changed or deleted.
BOOL EnumFormsW(HANDLE h, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed, LPDWORD returned);
BOOL GetFormW(HANDLE h, LPWSTR name, DWORD level, LPBYTE buf, DWORD cb, LPDWORD needed);
BOOL AddFormW(HANDLE h, DWORD level, LPBYTE form);
BOOL SetFormW(HANDLE h, LPWSTR name, DWORD level, LPBYTE form);
BOOL DeleteFormW(HANDLE h, LPWSTR name);
// Appends to the output file of the job that is open on the handle; without a job,
// FALSE with ERROR_SPL_NO_STARTDOC.
BOOL WritePrinter(HANDLE h, LPVOID buf, DWORD cb, LPDWORD written);

// ---- Administration of the stand-in (the host and tests; not a Windows call).
namespace winstub {

struct PrinterDefinition {
  std::u16string name;
  std::u16string port;         // the port, whose key holds per-printer caches
  std::u16string driverName;
  std::string driverDirectory; // the driver's files on disk (product data, modules)
  std::string model;           // catalogue model id (folder of productdata/)
  std::vector<std::u16string> dependentFiles;
  std::u16string owner;        // user that the job records carry
};

// Creates or replaces a printer row. Answers false when the name is empty.
bool DefinePrinter(const PrinterDefinition& def);
bool RemovePrinter(const std::u16string& name);
bool FindPrinter(const std::u16string& name, PrinterDefinition* out);
// The printer behind an open handle (name, port, model, ...), and the access it was opened with.
bool PrinterOfHandle(HANDLE h, PrinterDefinition* out, ACCESS_MASK* access);

// Opens a job on a printer handle: output goes to `outputPath`; answers the job id (>0).
DWORD StartJob(HANDLE h, const std::u16string& document, const std::string& outputPath);
void EndJob(HANDLE h);

// Test seam: make WritePrinter fail after `okCalls` successful calls (with `partial` bytes
// taken by the failing call); negative okCalls clears it. Every later call fails too
// (FALSE, ERROR_WRITE_FAULT, each taking up to `partial` bytes) until it is cleared.
void SetWritePrinterFault(int okCalls, DWORD partial = 0);

// Test seam: the number of printer handles open in the process.
size_t CountOpenPrinterHandles();

}  // namespace winstub
