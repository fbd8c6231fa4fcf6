// Shared pieces of the job-attribute header's files (family 8433): the attribute-line form
// and the settings the several parts of the header read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/datamodelids.h"
#include "v2util/cxstring.h"
#include "win/types.h"

namespace jobattr {

// "@PJL SET JOBATTR=\"@KEY=VALUE\"\n" for `keyValue` = "KEY=VALUE".
inline CXString Attr(const CXString& keyValue) { return CXString(u"@PJL SET JOBATTR=\"@") + keyValue + u"\"\n"; }

// Attr with a formatted value: AttrF(u"MODC=%d", n).
template <class... Args>
CXString AttrF(const WCHAR* format, const Args&... args) {
  CXString kv;
  kv.Format(format, args...);
  return Attr(kv);
}

// A value id and the printer's word for it; the tables are searched from the top and a
// value without a row has no word (null).
struct ValueWord {
  int32_t value;
  const WCHAR* word;
};
template <size_t N>
const WCHAR* WordOf(const ValueWord (&table)[N], int32_t value) {
  for (const ValueWord& row : table)
    if (row.value == value) return row.word;
  return nullptr;
}

}  // namespace jobattr
