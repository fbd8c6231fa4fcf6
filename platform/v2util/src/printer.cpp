// Printer: printer handles, printer data and the all-access twin handle.
#include "v2util/printer.h"

#include <map>
#include <mutex>
#include <vector>

#include "v2util/exceptions.h"
#include "win/hresult.h"
#include "win/registry.h"

namespace {

// Wraps a spooler printer handle given by the caller and turns spooler failures into
// ExceptionPrinterFailure, while a value that does not exist is answered with false. Name, port
// and separator file come from one level 2 read. Typed data getters all pass through one raw read,
// which keeps its latest result in lastType_ and lastData_. Apart from the handles, the file holds
// a process-wide count per printer name that tells devmode caches when they are stale.
constexpr const WCHAR* kSeparatorFileValue = u"SeparatorFile";

// Devmode-cache generations per printer name (process-wide, as the caches are).
std::mutex g_generationLock;
// The map is created on first use and handed out by reference, so g_generationLock must be held
// for as long as the reference or an iterator is in use.
std::map<std::u16string, uint32_t>& Generations() {
  static std::map<std::u16string, uint32_t> generations;
  return generations;
}

// The spooler calls take LPWSTR even for names they only read. The pointer is good only while the
// CXString lives and is unchanged.
LPWSTR Mutable(const CXString& s) { return const_cast<LPWSTR>(s.c_str()); }

}  // namespace

Printer::Printer(HANDLE handle) : handle_(handle) {}

Printer::~Printer() = default;

bool Printer::IsValidHandle(HANDLE handle) {
  // Win32 functions report a failed open with either of these two values, so both are ruled out
  // before the spooler is asked.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  return winstub::PrinterOfHandle(handle, nullptr, nullptr);
}

Printer::Info2 Printer::ReadInfo2() const {
  if (!IsValidHandle(handle_)) VELTO_THROW(ExceptionPrinterFailure, u"Printer::ReadInfo2", u"invalid printer handle");
  DWORD needed = 0;
  // This call has no buffer and is expected to fail; its result is ignored because only the size
  // left in needed matters.
  GetPrinterW(handle_, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W))
    VELTO_THROW(ExceptionPrinterFailure, u"Printer::ReadInfo2", u"GetPrinter level 2 failed: %s", DescribeWin32Error(GetLastError()).c_str());
  // 8-byte aligned storage for the record and its strings.
  std::vector<uint64_t> buf((needed + 7) / 8);
  // The buffer is rounded up to whole 8-byte words, so 137 bytes get 18 words, or 144 bytes, and
  // needed still fits.
  if (!GetPrinterW(handle_, 2, reinterpret_cast<LPBYTE>(buf.data()), needed, &needed))
    VELTO_THROW(ExceptionPrinterFailure, u"Printer::ReadInfo2", u"GetPrinter level 2 failed: %s", DescribeWin32Error(GetLastError()).c_str());
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  // The record's string pointers lead into buf, which is gone after the return, so the result
  // carries CXString objects instead.
  return Info2{CXString(info->pPrinterName), CXString(info->pPortName), CXString(info->pSepFile)};
}

CXString Printer::GetPrinterName() const { return ReadInfo2().name; }

CXString Printer::GetPrinterPort() const { return ReadInfo2().port; }

bool Printer::GetPrinterDataUnwrapped(const CXString& name) {
  // The last result is reset first, so a false return or an exception leaves REG_NONE and no
  // bytes, not the previous value.
  lastType_ = REG_NONE;
  lastData_.clear();
  if (!IsValidHandle(handle_))
    VELTO_THROW(ExceptionPrinterFailure, u"Printer::GetPrinterDataUnwrapped", u"invalid printer handle");
  DWORD type = REG_NONE, needed = 0;
  DWORD rc = GetPrinterDataW(handle_, Mutable(name), &type, nullptr, 0, &needed);
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  // With no buffer, a value that has bytes answers with one of the two size errors; plain success
  // also passes, as for a value of zero length.
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA && rc != ERROR_INSUFFICIENT_BUFFER)
    VELTO_THROW(ExceptionPrinterFailure, u"Printer::GetPrinterDataUnwrapped", u"GetPrinterData(%s) failed: %s",
                name.c_str(), DescribeWin32Error(rc).c_str());
  ByteBuffer data(needed);
  if (needed > 0) {
    rc = GetPrinterDataW(handle_, Mutable(name), &type, data.getLpbyte(), needed, &needed);
    if (rc == ERROR_FILE_NOT_FOUND) return false;  // deleted in between
    if (rc != ERROR_SUCCESS)
      VELTO_THROW(ExceptionPrinterFailure, u"Printer::GetPrinterDataUnwrapped", u"GetPrinterData(%s) failed: %s",
                  name.c_str(), DescribeWin32Error(rc).c_str());
    // The second call may report fewer bytes than the first if the value shrank meanwhile. If it
    // grew, the call fails and the error above is thrown.
    data.resize(needed);
  }
  lastType_ = type;
  lastData_ = std::move(data);
  return true;
}

bool Printer::GetPrinterDataBytes(const CXString& name, ByteBuffer& out, DWORD* type) {
  if (!GetPrinterDataUnwrapped(name)) return false;
  out = lastData_;
  if (type) *type = lastType_;
  return true;
}

bool Printer::GetPrinterDataDword(const CXString& name, DWORD& out) {
  if (!GetPrinterDataUnwrapped(name)) return false;
  // A four-byte REG_BINARY value is accepted as a number too; any other type or size answers false
  // and leaves out untouched.
  if ((lastType_ != REG_DWORD && lastType_ != REG_BINARY) || lastData_.getDword() != 4) return false;
  out = static_cast<DWORD>(lastData_.getAsLongValue());
  return true;
}

void Printer::SetPrinterData(const CXString& name, DWORD type, const BYTE* data, DWORD size) {
  if (!IsValidHandle(handle_))
    VELTO_THROW(ExceptionPrinterFailure, u"Printer::SetPrinterData", u"invalid printer handle");
  if (size > 0 && data == nullptr)
    VELTO_THROW(ExceptionPrinterFailure, u"Printer::SetPrinterData", u"no bytes for %s", name.c_str());
  const DWORD rc = SetPrinterDataW(handle_, Mutable(name), type, const_cast<LPBYTE>(data), size);
  if (rc != ERROR_SUCCESS)
    VELTO_THROW(ExceptionPrinterFailure, u"Printer::SetPrinterData", u"SetPrinterData(%s) failed: %s", name.c_str(),
                DescribeWin32Error(rc).c_str());
}

void Printer::SetPrinterDataDword(const CXString& name, DWORD value) {
  // The value goes through LONG bit for bit: 0xFFFFFFFF is stored as -1 and GetPrinterDataDword
  // casts it back.
  const ByteBuffer b = ByteBuffer::createFromLongValue(static_cast<LONG>(value));
  SetPrinterData(name, REG_DWORD, b.getLpbyte(), b.getDword());
}

void Printer::SetPrinterDataBinary(const CXString& name, const ByteBuffer& value) {
  SetPrinterData(name, REG_BINARY, value.getLpbyte(), value.getDword());
}

void Printer::SetPrinterDataString(const CXString& name, const CXString& value) {
  const ByteBuffer b(value);
  SetPrinterData(name, REG_SZ, b.getLpbyte(), b.getDword());
}

bool Printer::DeletePrinterData(const CXString& name) {
  if (!IsValidHandle(handle_))
    VELTO_THROW(ExceptionPrinterFailure, u"Printer::DeletePrinterData", u"invalid printer handle");
  const DWORD rc = DeletePrinterDataW(handle_, Mutable(name));
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  if (rc != ERROR_SUCCESS)
    VELTO_THROW(ExceptionPrinterFailure, u"Printer::DeletePrinterData", u"DeletePrinterData(%s) failed: %s",
                name.c_str(), DescribeWin32Error(rc).c_str());
  return true;
}

HANDLE Printer::CreateAllAccessHandle() {
  // The handle is opened once and kept in allAccess_, so later calls return the same one. It stays
  // with this object, and callers should not close it.
  if (allAccess_) return allAccess_.Get();
  CXString name = GetPrinterName();
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (!OpenPrinterW(Mutable(name), &h, &defaults) || h == nullptr)
    VELTO_THROW(ExceptionPrinterFailure, u"Printer::CreateAllAccessHandle", u"OpenPrinter(%s) failed: %s",
                name.c_str(), DescribeWin32Error(GetLastError()).c_str());
  allAccess_.Reset(h);
  return h;
}

bool Printer::IsMSSeparatorPageSelected() const {
  if (!ReadInfo2().sepFile.IsEmpty()) return true;
  // Reading data changes lastType_ and lastData_, which this const method may not do, so a
  // temporary Printer on the same handle does the read.
  Printer reader(handle_);
  DWORD type = REG_NONE;
  ByteBuffer value;
  if (!reader.GetPrinterDataBytes(kSeparatorFileValue, value, &type)) return false;
  return (type == REG_SZ || type == REG_EXPAND_SZ) && !value.getAsStringValue().IsEmpty();
}

void Printer::Invalidate1stLevelDevmodeCache() const {
  // The name is read before the lock is taken, so a slow or throwing spooler call never happens
  // while other threads wait.
  const CXString name = GetPrinterName();
  std::lock_guard<std::mutex> lock(g_generationLock);
  // A new name starts at 0, so its first invalidation gives 1. Lower-casing makes "Laser" and
  // "LASER" share one count.
  ++Generations()[name.GetLower().str()];
}

uint32_t Printer::GetDevmodeCacheGeneration(const CXString& printerName) {
  std::lock_guard<std::mutex> lock(g_generationLock);
  // find is used because operator[] would add an entry for each name merely asked about; an
  // unknown name reads as 0.
  const auto it = Generations().find(printerName.GetLower().str());
  return it == Generations().end() ? 0 : it->second;
}
