// Printer: a printer handle of the spooler seen through the utility library: its name,
// port, printer data, separator-page choice and an all-access twin handle.
#pragma once

#include <cstdint>

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/handleowner.h"
#include "win/registry.h"
#include "win/spooler.h"
#include "win/types.h"

class Printer {
 public:
  // Wraps `handle` (not owned). An invalid handle is accepted here; the calls that need
  // the printer throw ExceptionPrinterFailure.
  explicit Printer(HANDLE handle);
  // Closes the all-access handle when one was made.
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // The printer-handle test: false for null, INVALID_HANDLE_VALUE and a handle that the
  // spooler does not know (closed or never opened).
  static bool IsValidHandle(HANDLE handle);
  bool IsValidHandle() const { return IsValidHandle(handle_); }
  HANDLE GetHandle() const { return handle_; }

  // Name and port of the printer (PRINTER_INFO_2W). Throw ExceptionPrinterFailure.
  CXString GetPrinterName() const;
  CXString GetPrinterPort() const;

  // ---- Printer data, read through the object: a raw get, then type and bytes of that read.
  // Reads value `name` into the object. Answers false when the printer has no such value;
  // throws ExceptionPrinterFailure when the handle is not valid or the spooler fails.
  bool GetPrinterDataUnwrapped(const CXString& name);
  // Type (REG_*) and bytes of the last successful GetPrinterDataUnwrapped (REG_NONE and
  // null before one, or after one that found nothing).
  DWORD GetPrinterDataType() const { return lastType_; }
  const BYTE* GetPrinterDataPtr() const { return lastData_.getLpbyte(); }
  DWORD GetPrinterDataSize() const { return lastData_.getDword(); }

  // Convenience reads: false (outputs untouched) when absent or, for the DWORD form, when
  // the value is not a 4-byte REG_DWORD or REG_BINARY.
  bool GetPrinterDataBytes(const CXString& name, ByteBuffer& out, DWORD* type = nullptr);
  bool GetPrinterDataDword(const CXString& name, DWORD& out);

  // ---- Typed setters. Writes go through the handle the object wraps; the spooler refuses
  // them on a handle opened without PRINTER_ACCESS_ADMINISTER (use CreateAllAccessHandle
  // and a Printer on that). Throw ExceptionPrinterFailure when the write is refused.
  void SetPrinterData(const CXString& name, DWORD type, const BYTE* data, DWORD size);
  void SetPrinterDataDword(const CXString& name, DWORD value);
  void SetPrinterDataBinary(const CXString& name, const ByteBuffer& value);
  // REG_SZ: the UTF-16 units and the terminating NUL.
  void SetPrinterDataString(const CXString& name, const CXString& value);
  // Answers false when there was no such value; throws when the delete is refused.
  bool DeletePrinterData(const CXString& name);

  // Opens the same printer again with PRINTER_ALL_ACCESS. The handle is owned by this
  // object (made once, closed by the destructor). Throws ExceptionPrinterFailure.
  HANDLE CreateAllAccessHandle();

  // Whether the printer's Windows separator page is selected: the separator file of
  // PRINTER_INFO_2W (pSepFile) is not empty, or, because the stand-in spooler keeps no
  // separator file of its own, the printer-data string "SeparatorFile" is not empty.
  bool IsMSSeparatorPageSelected() const;

  // Tells the process's first-level devmode caches that this printer's settings changed:
  // the printer's devmode-cache generation goes up by one.
  void Invalidate1stLevelDevmodeCache() const;
  // The devmode-cache generation of a printer (0 until the first invalidation); caches
  // keyed by printer compare it to notice invalidations.
  static uint32_t GetDevmodeCacheGeneration(const CXString& printerName);

 private:
  // PRINTER_INFO_2W of the handle as owned strings; throws ExceptionPrinterFailure.
  struct Info2 {
    CXString name, port, sepFile;
  };
  Info2 ReadInfo2() const;

  HANDLE handle_;
  PrinterHandle allAccess_;  // opened on demand by CreateAllAccessHandle
  DWORD lastType_ = REG_NONE;
  ByteBuffer lastData_;
};
