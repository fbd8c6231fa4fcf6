// ClientJobDataReaderWriter: numbered parameters that applications and the driver's other
// components attach to one spooler job (client job data).
//
// Where it lives: printer data of the job's printer, key "ClientJobData", value named by
// the job id in decimal ("17"), REG_SZ holding the parameter text.
//
// Parameter text: items separated by ';', each "<letter><number>=<value>", the number
// decimal and not 0:
//   L<n>=<decimal 32-bit number, optional '-'>       e.g. "L11=1"
//   S<n>=<text, with '%' written "%25" and ';' "%3B">  e.g. "S5=a%3Bb" is "a;b"
//   B<n>=<bytes as hexadecimal digit pairs>            e.g. "B43=0A0B"
// Because a string never holds a raw ';', a reader that splits the text at ';' always
// sees whole items. Reading is forgiving: a malformed item (bad number, odd or non-hex
// digits, a '%' not followed by two hex digits) reads as absent and never affects other
// items; the first item of a name wins.
#pragma once

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/types.h"

class ClientJobDataReaderWriter {
 public:
  // Reads the job's parameter text. An invalid handle, an unknown job or unreadable data
  // give an empty list.
  ClientJobDataReaderWriter(HANDLE printer, DWORD jobId);
  virtual ~ClientJobDataReaderWriter();
  ClientJobDataReaderWriter(const ClientJobDataReaderWriter&) = delete;
  ClientJobDataReaderWriter& operator=(const ClientJobDataReaderWriter&) = delete;

  // The whole parameter text, as stored.
  const CXString& GetParameterList() const { return text_; }

  // Typed reads of parameter n: true with the value when an item of that kind and number
  // is present and well formed; false (value untouched) otherwise.
  bool GetLongFromParameterList(DWORD n, LONG& value) const;
  bool GetStringFromParameterList(DWORD n, CXString& value) const;
  bool GetBytesFromParameterList(DWORD n, ByteBuffer& value) const;

  // ---- Writer: change the text in memory (an item of the same letter and number is
  // replaced in place, else appended), then WriteParameterList stores it.
  void SetLongInParameterList(DWORD n, LONG value);
  void SetStringInParameterList(DWORD n, const CXString& value);
  void SetBytesInParameterList(DWORD n, const ByteBuffer& value);
  // Stores the text for the job (one printer-data write through the object's handle, which
  // needs administer access: the writer is never raised to rights it was not given).
  // Throws ExceptionPrinterFailure when it cannot be written.
  void WriteParameterList();

 private:
  // The value text of the first item named `name` ("L11"), or false.
  bool FindItem(const CXString& name, CXString& valueText) const;
  void PutItem(const CXString& name, const CXString& valueText);

  HANDLE printer_;
  DWORD jobId_;
  CXString text_;
};
