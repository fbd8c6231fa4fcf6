// CForms: the spooler's forms database as fixed 292-byte records.
#include "v2util/cforms.h"

#include <algorithm>
#include <cstring>

#include "v2util/exceptions.h"

namespace {

// Copies the spooler's forms into an in-memory list that is searched by number or by name. Load
// rebuilds the whole list, and adding or changing a form goes to the spooler first and then
// through Load. Record pointers handed out by the lookups therefore must not be kept across those
// calls, and a form's number, being its place in the enumeration, may change too.
constexpr size_t kMaxForms = 0xFFFF;

// Copies at most 63 units into a zeroed field, so the last unit stays a terminator; null text
// gives an empty name.
void CopyName(WCHAR (&field)[64], const WCHAR* text) {
  std::memset(field, 0, sizeof(field));
  if (!text) return;
  for (size_t i = 0; i < 63 && text[i]; ++i) field[i] = text[i];
}

}  // namespace

CForms::CForms(HANDLE printer, bool throwOnFailure) {
  if (!Load(printer) && throwOnFailure)
    VELTO_THROW(ExceptionUserFailure, u"CForms::CForms", u"cannot read the forms database: %s", DescribeWin32Error(GetLastError()).c_str());
}

bool CForms::Load(HANDLE printer) {
  forms_.clear();
  DWORD needed = 0, returned = 0;
  if (!EnumFormsW(printer, 1, nullptr, 0, &needed, &returned)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  }
  if (needed == 0) return true;
  // 64-bit elements give the alignment the records' pointers need; 100 bytes round up to 13
  // elements.
  std::vector<uint64_t> buf((needed + 7) / 8);
  if (!EnumFormsW(printer, 1, reinterpret_cast<LPBYTE>(buf.data()), needed, &needed, &returned)) return false;
  // The records must fit in what the spooler filled.
  if (static_cast<uint64_t>(returned) * sizeof(FORM_INFO_1W) > needed) return false;
  const auto* info = reinterpret_cast<const FORM_INFO_1W*>(buf.data());
  // Form numbers are 16-bit and start at 1, so forms past 65535 are dropped.
  const size_t count = std::min<size_t>(returned, kMaxForms);
  forms_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    CFormRecord& r = forms_[i];
    std::memset(&r, 0, sizeof(r));
    r.wFormNumber = static_cast<WORD>(i + 1);
    r.dwFlags = info[i].Flags;
    // pName points into `buf`, which dies with this call, so the text itself is copied.
    CopyName(r.szName, info[i].pName);
    r.Size = info[i].Size;
    r.ImageableArea = info[i].ImageableArea;
  }
  return true;
}

const CFormRecord* CForms::GetFormW(int msId) const {
  if (msId <= 0 || static_cast<size_t>(msId) > forms_.size()) return nullptr;
  return &forms_[static_cast<size_t>(msId) - 1];
}

const CFormRecord* CForms::GetFormW(const CXString& name) const {
  for (const auto& r : forms_)
    if (CXString::FromFixedArray(r.szName).CompareNoCase(name) == 0) return &r;
  return nullptr;
}

// The result is that of the spooler call, not of the reload, which runs even when the call failed.
bool CForms::AddFormW(HANDLE printer, const FORM_INFO_1W* form) {
  if (!form) return false;
  const bool ok = ::AddFormW(printer, 1, reinterpret_cast<LPBYTE>(const_cast<FORM_INFO_1W*>(form))) != FALSE;
  Load(printer);
  return ok;
}

bool CForms::SetFormW(HANDLE printer, const CXString& name, const FORM_INFO_1W* form) {
  if (!form) return false;
  const bool ok = ::SetFormW(printer, const_cast<LPWSTR>(name.c_str()), 1,
                             reinterpret_cast<LPBYTE>(const_cast<FORM_INFO_1W*>(form))) != FALSE;
  Load(printer);
  return ok;
}
