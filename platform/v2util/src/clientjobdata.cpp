// ClientJobDataReaderWriter: the job's parameter text, its typed reads and the writer.
#include "v2util/clientjobdata.h"

#include <string>
#include <string_view>

#include "v2util/exceptions.h"
#include "v2util/printer.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace {

// Keeps a job's parameters as one text of name=value items split by semicolons, such as
// L1=5;S2=abc;B3=0AFF, where the letter gives the type: number, string or hex bytes. The
// constructor loads the text from the printer's data under the job's number. The typed getters
// search and decode that text through FindItem, and the setters encode a value and change the text
// through PutItem. Setters touch memory alone; WriteParameterList must be called to store the
// result.
constexpr const WCHAR* kDataKey = u"ClientJobData";
constexpr WCHAR kItemSeparator = u';';

// Escapes of string values: '%' and ';' as %XX.
struct Escape {
  WCHAR ch;
  const WCHAR* text;
};
// The separator would end an item early, and the percent sign introduces the escapes themselves.
// An equals sign needs none, since items are split at their first one: a;b=c is stored as a%3Bb=c.
constexpr Escape kEscapes[] = {{u'%', u"%25"}, {u';', u"%3B"}};

int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The decimal job number; loading and storing must build the same name to meet at the same value.
CXString JobValueName(DWORD jobId) {
  CXString name;
  name.Format(u"%lu", jobId);
  return name;
}

CXString ItemName(WCHAR letter, DWORD n) {
  CXString name;
  name.Format(u"%c%lu", letter, n);
  return name;
}

}  // namespace

// Failure is silent: with a bad handle, a missing value or a type other than REG_SZ the text stays
// empty, and the getters then return false.
ClientJobDataReaderWriter::ClientJobDataReaderWriter(HANDLE printer, DWORD jobId) : printer_(printer), jobId_(jobId) {
  if (!Printer::IsValidHandle(printer)) return;
  const CXString valueName = JobValueName(jobId);
  DWORD type = REG_NONE, needed = 0;
  // With no buffer this call only asks for the size, so a "more data" answer is expected here.
  DWORD rc = GetPrinterDataExW(printer, kDataKey, valueName.c_str(), &type, nullptr, 0, &needed);
  if ((rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA && rc != ERROR_INSUFFICIENT_BUFFER) || needed == 0) return;
  ByteBuffer data(needed);
  rc = GetPrinterDataExW(printer, kDataKey, valueName.c_str(), &type, data.getLpbyte(), needed, &needed);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return;
  data.resize(needed);
  text_ = data.getAsStringValue();
}

// Nothing is stored on destruction; changes not yet written are lost.
ClientJobDataReaderWriter::~ClientJobDataReaderWriter() = default;

bool ClientJobDataReaderWriter::FindItem(const CXString& name, CXString& valueText) const {
  std::u16string_view rest = text_.view();
  while (!rest.empty()) {
    const size_t end = rest.find(kItemSeparator);
    const std::u16string_view item = rest.substr(0, end);
    const size_t eq = item.find(u'=');
    // The whole name must match, case included, so L1 does not find L10=5. Items without an equals
    // sign are skipped, and the first match wins.
    if (eq != std::u16string_view::npos && item.substr(0, eq) == name.view()) {
      valueText = CXString(item.substr(eq + 1));
      return true;
    }
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

// `value` is set only on success. Number 0 is refused, as it is by the other getters.
bool ClientJobDataReaderWriter::GetLongFromParameterList(DWORD n, LONG& value) const {
  CXString text;
  if (n == 0 || !FindItem(ItemName(u'L', n), text)) return false;
  std::u16string_view v = text.view();
  const bool negative = !v.empty() && v.front() == u'-';
  if (negative) v.remove_prefix(1);
  // Ten digits are enough for 4294967295 and keep the 64-bit sum far from overflow.
  if (v.empty() || v.size() > 10) return false;
  int64_t magnitude = 0;
  for (WCHAR c : v) {
    if (c < u'0' || c > u'9') return false;
    magnitude = magnitude * 10 + (c - u'0');
  }
  // Negative values down to INT32_MIN; positive ones up to UINT32_MAX (read as 32 bits).
  if (negative ? magnitude > 2147483648LL : magnitude > 4294967295LL) return false;
  // Values above INT32_MAX wrap to negative ones: 4294967295 is returned as -1.
  value = static_cast<LONG>(static_cast<uint32_t>(negative ? -magnitude : magnitude));
  return true;
}

bool ClientJobDataReaderWriter::GetStringFromParameterList(DWORD n, CXString& value) const {
  CXString text;
  if (n == 0 || !FindItem(ItemName(u'S', n), text)) return false;
  std::u16string out;
  const std::u16string_view v = text.view();
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != u'%') {
      out += v[i];
      continue;
    }
    // An escape cut off by the end of the text, such as a final %2, yields -1 and fails the whole
    // read.
    const int hi = i + 1 < v.size() ? HexDigit(v[i + 1]) : -1;
    const int lo = i + 2 < v.size() ? HexDigit(v[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    const WCHAR c = static_cast<WCHAR>(hi * 16 + lo);
    if (c == 0) return false;
    out += c;
    i += 2;
  }
  value = CXString(std::move(out));
  return true;
}

// Two hex digits make one byte, so an odd count is refused; 0AFF gives 0A FF. An empty value
// succeeds with an empty buffer.
bool ClientJobDataReaderWriter::GetBytesFromParameterList(DWORD n, ByteBuffer& value) const {
  CXString text;
  if (n == 0 || !FindItem(ItemName(u'B', n), text)) return false;
  const std::u16string_view v = text.view();
  if (v.size() % 2 != 0) return false;
  ByteBuffer out;
  out.reserve(static_cast<DWORD>(v.size() / 2));
  for (size_t i = 0; i < v.size(); i += 2) {
    const int hi = HexDigit(v[i]), lo = HexDigit(v[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.append(static_cast<BYTE>(hi * 16 + lo));
  }
  value = std::move(out);
  return true;
}

// Replaces the first item of that name where it stands, or appends a new one, so the other items
// keep their order. Setting L1 to 42 in L1=5;S2=x replaces four units at offset 0 and gives
// L1=42;S2=x.
void ClientJobDataReaderWriter::PutItem(const CXString& name, const CXString& valueText) {
  const CXString item = name + u"=" + valueText;
  std::u16string_view rest = text_.view();
  size_t offset = 0;
  while (!rest.empty()) {
    const size_t end = rest.find(kItemSeparator);
    const std::u16string_view current = rest.substr(0, end);
    const size_t eq = current.find(u'=');
    if (eq != std::u16string_view::npos && current.substr(0, eq) == name.view()) {
      // The views still point into `text_`, so the edit is made on a copy.
      std::u16string text = text_.str();
      text.replace(offset, current.size(), item.str());
      text_ = CXString(std::move(text));
      return;
    }
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 1);
    offset += end + 1;
  }
  // Text that already ends in a separator gets no second one.
  if (!text_.IsEmpty() && text_.GetAt(text_.GetLength() - 1) != kItemSeparator) text_ += kItemSeparator;
  text_ += item;
}

// Written as signed, so a number read from 4294967295 goes back as -1, which reads as the same
// value.
void ClientJobDataReaderWriter::SetLongInParameterList(DWORD n, LONG value) {
  CXString text;
  text.Format(u"%ld", value);
  PutItem(ItemName(u'L', n), text);
}

void ClientJobDataReaderWriter::SetStringInParameterList(DWORD n, const CXString& value) {
  std::u16string escaped;
  for (WCHAR c : value.view()) {
    const WCHAR* replacement = nullptr;
    for (const auto& e : kEscapes)
      if (e.ch == c) replacement = e.text;
    if (replacement)
      escaped += replacement;
    else
      escaped += c;
  }
  PutItem(ItemName(u'S', n), CXString(std::move(escaped)));
}

// High half first, the order GetBytesFromParameterList expects.
void ClientJobDataReaderWriter::SetBytesInParameterList(DWORD n, const ByteBuffer& value) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string hex;
  hex.reserve(value.getDword() * 2);
  for (BYTE b : value.bytes()) {
    hex += kHex[b >> 4];
    hex += kHex[b & 0xF];
  }
  PutItem(ItemName(u'B', n), CXString(std::move(hex)));
}

void ClientJobDataReaderWriter::WriteParameterList() {
  if (!Printer::IsValidHandle(printer_))
    VELTO_THROW(ExceptionPrinterFailure, u"ClientJobDataReaderWriter::WriteParameterList", u"invalid printer handle");
  const CXString valueName = JobValueName(jobId_);
  // The conversion adds the terminator that REG_SZ data should carry, so even empty text is stored
  // as two bytes.
  const ByteBuffer data(text_);
  const DWORD rc = SetPrinterDataExW(printer_, kDataKey, valueName.c_str(), REG_SZ,
                                     const_cast<LPBYTE>(data.getLpbyte()), data.getDword());
  if (rc != ERROR_SUCCESS)
    VELTO_THROW(ExceptionPrinterFailure, u"ClientJobDataReaderWriter::WriteParameterList",
                u"cannot store the client job data of job %lu: %s", jobId_, DescribeWin32Error(rc).c_str());
}
