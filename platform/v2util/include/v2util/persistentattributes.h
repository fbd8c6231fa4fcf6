// PersistentAttributes: the settings blob of the private devmode part (property 1), one
// attribute list per settings name space. The byte form is described in
// v2util/attributebytes.h ("Settings blob").
#pragma once

#include <map>

#include "v2util/attributebytes.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"

class PersistentAttributes {
 public:
  // Name-space ids of this library (fixed: they are stored in every blob).
  static constexpr LONG kDataModelDocPropNameSpaceId = 1;
  static constexpr LONG kMsDeviceCapabilitiesNameSpaceId = 2;

  // An empty blob (no name space).
  PersistentAttributes() = default;
  // Reads a settings blob. A malformed blob (see the reading rules of the byte form)
  // gives no name space at all and IsValid() false; an empty blob is valid and empty.
  // `upgraded` and `driverVersion` are the callers' upgrade context; this library has
  // one blob version, so they change nothing.
  explicit PersistentAttributes(const ByteBuffer& blob, bool upgraded = false, const CXString* driverVersion = nullptr)
      : PersistentAttributes(blob.getLpbyte(), blob.getDword(), upgraded, driverVersion) {}
  PersistentAttributes(const BYTE* blob, DWORD length, bool upgraded = false, const CXString* driverVersion = nullptr);

  // False when the blob given to the constructor was malformed.
  bool IsValid() const { return valid_; }

  // The DocProp (document settings) name space: 1.
  static AttributeBytesNameSpacesId GetDataModelDocPropNameSpaceId() { return kDataModelDocPropNameSpaceId; }
  // The MS device-capabilities name space: 2.
  static AttributeBytesNameSpacesId GetMsDeviceCapabilitiesNameSpaceId() { return kMsDeviceCapabilitiesNameSpaceId; }

  // The settings of a name space (an empty list when the blob has none).
  AttributeBytesRawList GetAttributeBytesListForNameSpace(const AttributeBytesNameSpacesId& nameSpace) const;
  bool HasNameSpace(const AttributeBytesNameSpacesId& nameSpace) const;
  // Replaces (or adds) the settings of a name space.
  void SetAttributeBytesListForNameSpace(const AttributeBytesNameSpacesId& nameSpace, const AttributeBytesRawList& list);
  void SetAttributeBytesListForNameSpace(const AttributeBytesNameSpacesId& nameSpace,
                                         const AttributeBytesIndexedList& list) {
    SetAttributeBytesListForNameSpace(nameSpace, AttributeBytesRawList(list));
  }

  // The settings blob of all name spaces, in ascending name-space order.
  ByteBuffer GetPersistentAttributesState() const;

 private:
  std::map<LONG, AttributeBytesRawList> nameSpaces_;
  bool valid_ = true;
};
