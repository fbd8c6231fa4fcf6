// VDevmode::HandlePrivateEscape: single settings of the job's DEVMODE, the paper of a
// paper collection and the printable area, asked for by applications and the driver's
// other components through private escape codes.
#include <cstring>

#include "common/datamodelids.h"
#include "settings/layoutservices.h"
#include "settings/vdevmode.h"
#include "v2util/number.h"

namespace {

constexpr DWORD kFeaturePaperCollectionSecond = 478;

DWORD ReadDword(const void* in, size_t index) {
  DWORD value = 0;
  std::memcpy(&value, static_cast<const BYTE*>(in) + index * sizeof value, sizeof value);
  return value;
}

void WriteDword(void* out, DWORD value) { std::memcpy(out, &value, sizeof value); }

// High 16 bits `high`, low 16 bits `low`, as the escapes pack two sizes into one answer.
LONG Pack(int32_t high, int32_t low) {
  return static_cast<LONG>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFFu));
}

int32_t TenthsOfMillimetre(const Dimension& d) {
  return d.GetValue(kDimensionUnitTenthMillimetre).GetIntValue(kNearestIntegerBias);
}

// Collection 210 of the paper collection `f` (477 or 478) of the DocProp list; none for
// another feature or a collection that is not there.
std::optional<AttributeBytesIndexedList> MediaOfPaperCollection(VDevmode& reader, DWORD f) {
  if (f != kCollectionPaper && f != kFeaturePaperCollectionSecond) return std::nullopt;
  bool present = false;
  const AttributeBytesIndexedList paper = reader.GetCollectionFromAttributeBytes(f, &present);
  if (!present) return std::nullopt;
  return paper.GetCollection(kCollectionMedia);
}

// The printable width and height (device pixels) of a page of `width` x `height`; the
// page as it came when the question cannot be answered.
LONG PrintableArea(VDevmode& reader, PDEVOBJ devobj, ProductData* product, DWORD width, DWORD height) {
  int32_t area[4] = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  BOOL done = FALSE;
  QueryPrintableAreaForProduct(product, reader, devobj, 0, area, kPrintableAreaRecordSize, false, true, &done,
                               nullptr);
  return Pack(area[3], area[2]);
}

}  // namespace

LONG VDevmode::HandlePrivateEscape(VDevmode& reader, SURFOBJ* surface, DWORD escape, DWORD inSize, const void* in,
                                   DWORD outSize, void* out, ProductData* product) {
  constexpr LONG kFail = E_FAIL;
  const bool hasFeature = in && inSize >= 4;
  const DWORD f = hasFeature ? ReadDword(in, 0) : 0;
  bool present = false;
  switch (escape) {
    case kEscapeGetOption:
    case kEscapeGetInteger: {
      if (!hasFeature || !out || outSize < 4) return kFail;
      const DWORD value = escape == kEscapeGetOption
                              ? reader.GetOptionValueFromAttributeBytes(f, &present)
                              : static_cast<DWORD>(reader.GetIntegerValueFromAttributeBytes(f, &present));
      if (!present) return kFail;
      WriteDword(out, value);
      return 1;
    }
    case kEscapeGetBoolean: {
      if (!hasFeature || !out || outSize < 1) return kFail;
      const bool value = reader.GetBooleanValueFromAttributeBytes(f, &present);
      if (!present) return kFail;
      *static_cast<BYTE*>(out) = value ? 1 : 0;
      return 1;
    }
    case kEscapeOptionAnswer:
      return hasFeature ? static_cast<LONG>(reader.GetOptionValueFromAttributeBytes(f)) : kFail;
    case kEscapeIntegerAnswer:
      return hasFeature ? reader.GetIntegerValueFromAttributeBytes(f) : kFail;
    case kEscapeBooleanAnswer:
      return hasFeature ? (reader.GetBooleanValueFromAttributeBytes(f) ? 1 : 0) : kFail;
    case kEscapePaperSize: {
      if (!hasFeature) return kFail;
      const std::optional<AttributeBytesIndexedList> media = MediaOfPaperCollection(reader, f);
      Dimension width, length;
      bool found = false;
      if (!media || !media->GetPaperSizeValues(kFeaturePaperSize, width, length, found) || !found) return kFail;
      return Pack(TenthsOfMillimetre(length), TenthsOfMillimetre(width));
    }
    case kEscapePageSize: {
      if (!hasFeature) return kFail;
      const std::optional<AttributeBytesIndexedList> media = MediaOfPaperCollection(reader, f);
      if (!media) return kFail;
      return static_cast<LONG>(media->GetOptionValueOrNewId(kFeaturePageSize));
    }
    case kEscapePrintableArea: {
      if (!in || inSize < 8) return kFail;
      PDEVOBJ devobj = surface ? reinterpret_cast<PDEVOBJ>(surface->dhpdev) : nullptr;
      return PrintableArea(reader, devobj, product, ReadDword(in, 0), ReadDword(in, 1));
    }
    default:
      return E_NOTIMPL;
  }
}
