// Fuzz target: the settings-blob and attribute-list parsers. Any input must parse or be
// refused without a read past its end; whatever parses must write back to a form that
// parses to the same settings.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "v2util/attributebytes.h"
#include "v2util/persistentattributes.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Reads every setting of a list the way callers do, down into its collections.
void Touch(const AttributeBytesIndexedList& list, int depth) {
  for (DWORD i = 0; i < list.GetCount(); ++i) {
    const AttributeBytes& e = *list.GetAttributeBytesByIndex(i);
    const AttributeBytesFeatureId f = e.GetFeatureId();
    bool present = false;
    CXString name;
    list.GetOptionValueOrNewId(f, &name, &present);
    list.GetOptionValueByIndex(f, 0, &present);
    list.GetIntegerValue(f);
    list.GetStringValue(f);
    list.GetDimensionValue(f);
    Dimension w, l;
    list.GetPaperSizeValues(f, w, l, present);
    if (auto c = list.GetCollection(f); c && depth < 20) Touch(*c, depth + 1);
  }
}

void FuzzList(const BYTE* data, DWORD size) {
  const AttributeBytesIndexedList list(data, size);
  if (!list.IsValid()) {
    Check(list.IsEmpty());
    return;
  }
  Touch(list, 0);
  list.Dump(true);
  const ByteBuffer state = list.GetAttributeBytesIndexedListState();
  const AttributeBytesIndexedList again(state);
  Check(again.IsValid() && again == list);
  Check(again.GetAttributeBytesIndexedListState() == state);
}

void FuzzBlob(const BYTE* data, DWORD size) {
  const PersistentAttributes blob(data, size);
  if (!blob.IsValid()) {
    Check(!blob.HasNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId()));
    return;
  }
  const ByteBuffer state = blob.GetPersistentAttributesState();
  const PersistentAttributes again(state);
  Check(again.IsValid() && again.GetPersistentAttributesState() == state);
  AttributeBytesIndexedList docProp;
  docProp.ImportFromRawList(blob.GetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId()));
  Touch(docProp, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  // An exact-size copy, so AddressSanitizer catches any read past the end.
  std::unique_ptr<BYTE[]> copy(new BYTE[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  const BYTE* p = size != 0 ? copy.get() : nullptr;
  FuzzList(p, static_cast<DWORD>(size));
  FuzzBlob(p, static_cast<DWORD>(size));
  return 0;
}
