// CForms: a snapshot of the spooler's forms database for a printer, as an array of fixed
// 292-byte records, plus the calls that add and change forms.
//
// A form's MS id (its DMPAPER number) is its 1-based position in the database.
#pragma once

#include <cstddef>
#include <vector>

#include "v2util/cxstring.h"
#include "win/spooler.h"
#include "win/types.h"

// One form, 292 bytes, little-endian; sizes in thousandths of a millimetre.
struct CFormRecord {
  WORD wFormNumber;        // 0: MS id, 1-based position in the database
  WORD wReserved;          // 2: 0
  DWORD dwFlags;           // 4: FORM_USER 0, FORM_BUILTIN 1, FORM_PRINTER 2
  WCHAR szName[64];        // 8: NUL-terminated, cut to 63 units
  SIZEL_FORM Size;         // 136
  RECTL_FORM ImageableArea;// 144
  WCHAR szKeyword[64];     // 160: the form's keyword; the stand-in spooler keeps none (empty)
  DWORD dwReserved;        // 288: 0
};
static_assert(sizeof(CFormRecord) == 292);
static_assert(offsetof(CFormRecord, dwFlags) == 4 && offsetof(CFormRecord, szName) == 8);
static_assert(offsetof(CFormRecord, Size) == 136 && offsetof(CFormRecord, ImageableArea) == 144);
static_assert(offsetof(CFormRecord, szKeyword) == 160 && offsetof(CFormRecord, dwReserved) == 288);

class CForms {
 public:
  // Reads the forms database through `printer`. With throwOnFailure true a failed read
  // throws ExceptionUserFailure; with false it leaves the snapshot empty.
  CForms(HANDLE printer, bool throwOnFailure);

  // Number of forms (at most 65535 are kept).
  WORD GetFormCount() const { return static_cast<WORD>(forms_.size()); }
  // The records, GetFormCount() of them (null when there are none).
  const CFormRecord* GetFormRecords() const { return forms_.empty() ? nullptr : forms_.data(); }
  // Form `msId` (1-based); null for 0, negative or past the count.
  const CFormRecord* GetFormW(int msId) const;
  // The first form with this name (case-insensitive, as the spooler matches), or null.
  const CFormRecord* GetFormW(const CXString& name) const;

  // Add or change a form in the spooler's database, then read the snapshot again. Answer
  // the spooler's result (false when it refused, for instance a name already in use).
  bool AddFormW(HANDLE printer, const FORM_INFO_1W* form);
  bool SetFormW(HANDLE printer, const CXString& name, const FORM_INFO_1W* form);

 private:
  bool Load(HANDLE printer);
  std::vector<CFormRecord> forms_;
};
