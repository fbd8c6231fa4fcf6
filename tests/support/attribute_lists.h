// Settings as a job carries them: attribute-bytes entries of each kind and lists of them,
// for tests that write a job's settings blob or a printer's device settings.
#pragma once

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "v2util/attributebytes.h"

namespace tamrix_test {

inline AttributeBytesIndexedList List(std::initializer_list<AttributeBytes> entries) {
  AttributeBytesIndexedList list;
  for (const auto& e : entries) list.SetAttributeBytes(e);
  return list;
}
inline AttributeBytes Boolean(DWORD f, bool v) { return AttributeBytes(f, AttributeBytesBooleanValue(v)); }
inline AttributeBytes Option(DWORD f, DWORD v) { return AttributeBytes(f, AttributeBytesOptionValue(v)); }
inline AttributeBytes Integer(DWORD f, LONG v) { return AttributeBytes(f, AttributeBytesIntegerValue(v)); }
inline AttributeBytes Text(DWORD f, const char16_t* v) {
  return AttributeBytes(f, AttributeBytesStringValue(CXString(v)));
}
inline AttributeBytes Collection(DWORD f, const AttributeBytesIndexedList& l) {
  return AttributeBytes(f, AttributeBytesCollectionValue(l));
}
inline AttributeBytes Values(DWORD f, std::vector<DWORD> ids) {
  return AttributeBytes(f, AttributeBytesValueListValue(std::move(ids)));
}
// A bytes entry holding the ANSI text.
inline AttributeBytes Blob(DWORD f, const char* ansi) {
  return AttributeBytes(f, AttributeBytesDataBlobValue(
                               ByteBuffer(reinterpret_cast<const BYTE*>(ansi), static_cast<DWORD>(std::strlen(ansi)))));
}

}  // namespace tamrix_test
