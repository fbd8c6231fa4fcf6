// Shared by the fuzz targets over stored capability groups: an abort that libFuzzer reports,
// and a settings reader whose capability name space holds groups made from the fuzz bytes.
#pragma once

#include <cstdlib>

#include "v2util/attributebytes.h"
#include "v2util/persistentattributes.h"
#include "win/types.h"

namespace fuzz_support {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

class GroupReader : public AttributeBytesReader {
 public:
  void SetGroup(DWORD key, const BYTE* bytes, DWORD length) {
    caps_.SetAttributeBytes(key, AttributeBytesDataBlobValue(ByteBuffer(bytes, length)));
  }
  AttributeBytesIndexedList* LoadIndexedListForNameSpace(const AttributeBytesNameSpacesId& ns) override {
    return ns == PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId() ? &caps_ : &other_;
  }

 private:
  AttributeBytesIndexedList caps_;
  AttributeBytesIndexedList other_;
};

}  // namespace fuzz_support
