// Shared by the spooler's source files: printer handles and the packing of *_INFO records.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "win/spooler.h"

namespace winstub::spool {

// What a valid printer or server handle stands for.
struct HandleInfo {
  bool server = false;
  std::u16string printer;    // as opened (empty for a server handle)
  std::string printerFold;   // its lookup form
  ACCESS_MASK access = 0;
};
// False (last error ERROR_INVALID_HANDLE) for null, INVALID_HANDLE_VALUE, closed and
// foreign handles.
bool LookupHandle(HANDLE h, HandleInfo* out);

// Bytes of a string with its NUL.
inline size_t Bytes16(std::u16string_view s) { return (s.size() + 1) * sizeof(WCHAR); }

// The Windows buffer rule of the Get/Enum calls: sets *needed, then FALSE with
// ERROR_INSUFFICIENT_BUFFER when cb is short, ERROR_INVALID_PARAMETER for a missing
// `needed` or a null buffer of non-zero size. TRUE when `size` bytes may be written.
bool CheckOutBuffer(const BYTE* buf, DWORD cb, LPDWORD needed, size_t size);

// Strings of a record, written one after the other into the caller's buffer.
class StringArea {
 public:
  explicit StringArea(BYTE* at) : next_(at) {}
  LPWSTR Put(std::u16string_view s) {
    auto* p = next_;
    if (!s.empty()) std::memcpy(p, s.data(), s.size() * sizeof(WCHAR));
    std::memset(p + s.size() * sizeof(WCHAR), 0, sizeof(WCHAR));
    next_ += Bytes16(s);
    return reinterpret_cast<LPWSTR>(p);
  }
  // Raw UTF-16 units (for MULTI_SZ, which carries its own NULs).
  LPWSTR PutRaw(std::u16string_view units) {
    auto* p = next_;
    if (!units.empty()) std::memcpy(p, units.data(), units.size() * sizeof(WCHAR));
    next_ += units.size() * sizeof(WCHAR);
    return reinterpret_cast<LPWSTR>(p);
  }

 private:
  BYTE* next_;
};

// Copies a record into a caller's buffer that need not be aligned.
template <class T>
void StoreRecord(BYTE* at, const T& rec) {
  std::memcpy(at, &rec, sizeof(T));
}

}  // namespace winstub::spool
