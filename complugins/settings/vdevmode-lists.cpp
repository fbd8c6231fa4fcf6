// VDevmode: the settings list of a name space, built from property 1 and shared through
// the process-wide list cache.
#include "settings/vdevmode.h"
#include "v2util/globalcaches.h"
#include "win/littleendian.h"

const AttributeBytesIndexedList* VDevmode::GetDocPropIndexedListConst() { return GetDocPropIndexedList(); }

AttributeBytesIndexedList* VDevmode::GetDocPropIndexedList() {
  return LoadIndexedListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId());
}

AttributeBytesIndexedList* VDevmode::GetIndexedListForNameSpace(AttributeBytesNameSpacesId nameSpace) {
  const AttributeBytesNameSpacesId copy = nameSpace;
  return LoadIndexedListForNameSpace(copy);
}

void VDevmode::DropCachedList() {
  cachedList_.reset();
  cachedNameSpace_ = -1;
}

void VDevmode::AdoptDocPropListState(const ByteBuffer& state) {
  cachedList_ = std::make_unique<AttributeBytesIndexedList>(state);
  cachedNameSpace_ = PersistentAttributes::GetDataModelDocPropNameSpaceId().GetNameSpaceId();
}

AttributeBytesIndexedList* VDevmode::LoadIndexedListForNameSpace(const AttributeBytesNameSpacesId& nameSpace) {
  const LONG id = nameSpace.GetNameSpaceId();
  if (cachedList_ && cachedNameSpace_ == id) return cachedList_.get();
  cachedList_ = std::make_unique<AttributeBytesIndexedList>();
  AttributeBytesIndexedList* list = cachedList_.get();
  if (!part_) {
    cachedNameSpace_ = -1;
    return list;
  }
  const DWORD crc = LittleEndian::ReadDword(part_ + kCrcOffset);
  if (dirty_) {
    // Unsaved changes: the part no longer says what the bag holds. This empty list stays
    // the answer for the name space until something drops it.
    cachedNameSpace_ = id;
    return list;
  }
  // The cache is keyed by the stored CRC, so the part is verified first: a damaged part
  // must not reach a list cached for an intact one.
  if (!PartCrcIsValid()) {
    cachedNameSpace_ = -1;
    return list;
  }
  const BYTE* bagBytes = part_ + kBagOffset;
  if (useProcessWideCaches_ &&
      GlobalCaches::CheckVDevmodeAttributeBytesIndexedListCache(nameSpace, crc, bagBytes, kBagBytes, *list)) {
    cachedNameSpace_ = id;
    return list;
  }
  const ByteBuffer* blob = GetProperty(VDevmodePropertyId::SettingsBlob);
  if (!blob) {
    cachedNameSpace_ = -1;
    return list;
  }
  const PersistentAttributes attributes(*blob, false, nullptr);
  list->ImportFromRawList(attributes.GetAttributeBytesListForNameSpace(nameSpace));
  cachedNameSpace_ = id;
  if (useProcessWideCaches_) {
    const bool deviceCaps = nameSpace == PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId();
    GlobalCaches::AddVDevmodeAttributeBytesIndexedListCacheEntry(
        deviceCaps ? kDeviceCapsListCacheName : kDocPropListCacheName, nameSpace, crc, bagBytes, kBagBytes, *list);
  }
  return list;
}

std::unique_ptr<VDevmode> VDevmode::VDevmodeWithCachingInPdev(PDEVOBJ devobj, VOemPdev* pdev) {
  if (!devobj || !pdev) ThrowNullPointer(u"VDevmode::VDevmodeWithCachingInPdev");
  auto reader = std::make_unique<VDevmode>(devobj->pPublicDM, true);
  ByteBuffer state;
  if (pdev->GetItem(PdevItemId::DocPropListState, state) && !state.isEmpty()) {
    reader->AdoptDocPropListState(state);
  } else {
    state = reader->GetDocPropIndexedList()->GetAttributeBytesIndexedListState();
    pdev->SetItem(PdevItemId::DocPropListState, state);
  }
  return reader;
}
