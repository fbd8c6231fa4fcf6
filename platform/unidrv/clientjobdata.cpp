/*
 * Turns KINDNUMBER=VALUE texts into checked items, builds the default items, and stores or deletes
 * a job's items in the printer's data. Parsing keeps the value as text; AttachClientJobData
 * converts it to a number, bytes or a string only when it hands it to ClientJobDataReaderWriter.
 * Attaching and detaching each open the printer anew and find the job's value under the same key
 * by its decimal job id.
 */
#include "clientjobdata.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "v2util/clientjobdata.h"
#include "v2util/exceptions.h"
#include "win/environment.h"
#include "win/handleowner.h"
#include "win/spooler.h"

namespace unidrv {
namespace {

constexpr const WCHAR* kDataKey = u"ClientJobData";

// Returns false so that a caller can report and leave in one statement; a null `error` drops the
// text.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The printer opened to change its data: an application may attach data to its own job.
HANDLE OpenForJobData(const std::u16string& printerName) {
  // OpenPrinterW takes a non-const name, hence the copy.
  std::u16string name = printerName;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  return OpenPrinterW(name.data(), &h, &defaults) ? h : nullptr;
}

// Digits are ASCII, so widening each char is enough: job 17 gives u"17".
std::u16string JobValueName(DWORD jobId) {
  const std::string digits = std::to_string(jobId);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

bool ParseClientJobDataItem(const std::string& text, ClientJobDataItem* item, std::string* error) {
  const size_t eq = text.find('=');
  // An '=' at index 0 or 1 leaves no room for both a kind and a digit, so "=x" and "S=x" fail
  // here.
  if (eq == std::string::npos || eq < 2) return Fail(error, "job data '" + text + "' is not KINDNUMBER=VALUE");
  ClientJobDataItem out;
  out.kind = text[0];
  if (out.kind != 'L' && out.kind != 'S' && out.kind != 'B')
    return Fail(error, "job data '" + text + "': the kind is L (number), S (text) or B (hexadecimal bytes)");
  const std::string digits = text.substr(1, eq - 1);
  char* end = nullptr;
  // strtoull sets errno on overflow but never clears it, so an old error must be wiped first. The
  // first-digit test below refuses the blanks and signs strtoull would accept, and *end refuses a
  // tail as in "S4x".
  errno = 0;
  const unsigned long long number = std::strtoull(digits.c_str(), &end, 10);
  if (digits.empty() || digits[0] < '0' || digits[0] > '9' || *end != 0 || errno != 0 || number == 0 ||
      number > UINT32_MAX)
    return Fail(error, "job data '" + text + "': the number after the kind must be 1 to 4294967295");
  out.number = static_cast<uint32_t>(number);
  // Only the first '=' divides, so "S42=a=b" has the value "a=b".
  out.value = text.substr(eq + 1);
  if (out.kind == 'L') {
    errno = 0;
    const long long value = std::strtoll(out.value.c_str(), &end, 10);
    if (out.value.empty() || *end != 0 || errno != 0 || value < INT32_MIN || value > INT32_MAX)
      return Fail(error, "job data '" + text + "': an L value is a 32-bit decimal number");
  } else if (out.kind == 'B') {
    // An empty B value passes and means zero bytes.
    if (out.value.size() % 2 != 0) return Fail(error, "job data '" + text + "': a B value is pairs of hex digits");
    for (char c : out.value)
      if (HexValue(c) < 0) return Fail(error, "job data '" + text + "': a B value is pairs of hex digits");
  }
  *item = std::move(out);
  return true;
}

std::vector<ClientJobDataItem> DefaultClientJobData() {
  const std::u16string user = winstub::CurrentEnvironment().userName;
  char host[256] = {};
  // One byte less than the buffer is offered, so the last zero stays and a cut name is still
  // terminated.
  if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
  std::vector<ClientJobDataItem> items;
  if (!user.empty()) items.push_back({'S', 45, CXString(user).GetAsUtf8()});
  if (host[0]) items.push_back({'S', 46, host});
  return items;
}

bool AttachClientJobData(const std::u16string& printerName, DWORD jobId, const std::vector<ClientJobDataItem>& items,
                         std::string* error) {
  PrinterHandle printer(OpenForJobData(printerName));
  if (!printer.Get()) return Fail(error, "cannot open the printer to attach the job's data");
  // The job starts from no data: whatever a former job of that id left goes first.
  const std::u16string valueName = JobValueName(jobId);
  DeletePrinterDataExW(printer.Get(), kDataKey, valueName.c_str());
  // Comes after the deletion, so an empty list clears the job's data.
  if (items.empty()) return true;
  try {
    ClientJobDataReaderWriter data(printer.Get(), jobId);
    for (const ClientJobDataItem& item : items) {
      switch (item.kind) {
        case 'L':
          data.SetLongInParameterList(item.number, static_cast<LONG>(std::strtoll(item.value.c_str(), nullptr, 10)));
          break;
        case 'B': {
          ByteBuffer bytes;
          // Each pair gives one byte, high digit first: "0A0B" becomes 10, 11. The digits must
          // have been checked, since HexValue's -1 is not tested here.
          for (size_t i = 0; i + 1 < item.value.size(); i += 2)
            bytes.append(static_cast<BYTE>(HexValue(item.value[i]) * 16 + HexValue(item.value[i + 1])));
          data.SetBytesInParameterList(item.number, bytes);
          break;
        }
        default:
          data.SetStringInParameterList(item.number, CXString::FromUtf8(item.value));
          break;
      }
    }
    data.WriteParameterList();
  } catch (const VeltoException& e) {
    return Fail(error, std::string("cannot attach the job's data: ") + e.what());
  }
  return true;
}

void DetachClientJobData(const std::u16string& printerName, DWORD jobId) {
  PrinterHandle printer(OpenForJobData(printerName));
  // When the printer cannot be opened, the data stays and the caller is not told.
  if (printer.Get()) DeletePrinterDataExW(printer.Get(), kDataKey, JobValueName(jobId).c_str());
}

}  // namespace unidrv
