/*
 * Keeps a map from item id to a byte buffer and converts between raw bytes and numbers or texts
 * around it. The setters end in SetItem and the getters start from Find, so absence shows in the
 * return value and an item with no bytes still counts as present. HandlePrivateEscape opens the
 * same map to outside callers, behind its own size and pointer checks and two id lists, one
 * barring writes and one barring reads.
 */
#include "common/voempdev.h"

#include <algorithm>
#include <cstring>

#include "win/hresult.h"

namespace {

// These ids may be read from outside but not written. The passcode ids below are the reverse, so
// the two lists cannot be merged.
constexpr LONG kInternalIds[] = {PdevItemId::Devmode,     PdevItemId::SpoolFilePath,   PdevItemId::DocumentName,
                                 PdevItemId::JobLayout,   PdevItemId::SpooledThroughFile, PdevItemId::JobId,
                                 PdevItemId::CurrentPage, PdevItemId::DocPropListState,
                                 PdevItemId::FirstPageOrientation, PdevItemId::JobLayout2};
constexpr LONG kPasscodeIds[] = {PdevItemId::AccountingUserPasscode, PdevItemId::AccountingAccountPasscode,
                                 PdevItemId::JobPasscode};

template <size_t N>
bool Contains(const LONG (&ids)[N], LONG id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

LONG ReadLong(const void* p) {
  // Assembled byte by byte, so the pointer needs no alignment: 78 56 34 12 reads as 0x12345678.
  uint32_t v = 0;
  const BYTE* b = static_cast<const BYTE*>(p);
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
  return static_cast<LONG>(v);
}

void WriteLong(void* p, LONG value) {
  const uint32_t v = static_cast<uint32_t>(value);
  BYTE* b = static_cast<BYTE*>(p);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

const ByteBuffer* VOemPdev::Find(LONG id) const {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second.get();
}

bool VOemPdev::GetItemString(LONG id, CXString& out) {
  const ByteBuffer* item = Find(id);
  out = item ? item->getAsStringValue() : CXString();
  return item != nullptr;
}

bool VOemPdev::GetItemLong(LONG id, LONG* out) {
  const ByteBuffer* item = Find(id);
  if (out) *out = item ? item->getAsLongValue() : 0;
  return item != nullptr;
}

bool VOemPdev::GetItem(LONG id, ByteBuffer& out) {
  const ByteBuffer* item = Find(id);
  if (!item) {
    out.clear();
    return false;
  }
  out = *item;
  return true;
}

void VOemPdev::SetItemLong(LONG id, LONG value) { SetItem(id, ByteBuffer::createFromLongValue(value)); }

void VOemPdev::SetItemString(LONG id, const CXString& value) { SetItem(id, ByteBuffer(value)); }

void VOemPdev::SetItem(LONG id, const ByteBuffer& value) {
  auto& slot = items_[id];
  if (slot)
    *slot = value;
  else
    slot = std::make_shared<ByteBuffer>(value);
  // The nested call goes one level deep, because item 22 is not item 1. Item 22 then exists with
  // no bytes.
  if (id == PdevItemId::Devmode) SetItem(PdevItemId::DocPropListState, ByteBuffer());
}

void VOemPdev::ClearItems() { items_.clear(); }

bool VOemPdev::IsWritableFromOutside(LONG id) { return !Contains(kInternalIds, id); }

bool VOemPdev::IsReadableFromOutside(LONG id) { return !Contains(kPasscodeIds, id); }

LONG VOemPdev::HandlePrivateEscape(DWORD code, DWORD inSize, const void* in, DWORD outSize, void* out) {
  // The set escapes also leave their answer in a 4-byte output.
  const auto answer = [&](LONG result) {
    // With any other output size the return value alone carries the result.
    if (out && outSize == 4) WriteLong(out, result);
    return result;
  };
  switch (code) {
    case kEscapeSetItem: {
      if (!in || inSize < 12) return answer(E_FAIL);
      const LONG id = ReadLong(in);
      const DWORD length = static_cast<DWORD>(ReadLong(static_cast<const BYTE*>(in) + 4));
      // The length is unsigned, so a negative one becomes huge and fails. The subtraction cannot
      // wrap after the check for 12 bytes: an input of 20 bytes may carry up to 12 bytes of data.
      if (length > inSize - 8 || !IsWritableFromOutside(id)) return answer(E_FAIL);
      SetItem(id, ByteBuffer(static_cast<const BYTE*>(in) + 8, length));
      return answer(1);
    }
    case kEscapeGetItemSize: {
      if (!in || inSize != 4 || !out || outSize != 4) return E_FAIL;
      const LONG id = ReadLong(in);
      const ByteBuffer* item = Find(id);
      // A passcode item gets the same answer as an absent one, so the caller cannot tell that it
      // exists.
      if (!item || !IsReadableFromOutside(id)) return E_FAIL;
      WriteLong(out, static_cast<LONG>(item->getDword()));
      return 1;
    }
    case kEscapeGetItem: {
      if (!in || inSize != 4 || !out || outSize < 1) return E_FAIL;
      // Clearing first leaves zeros behind a short item: 6 bytes read into a 10-byte buffer end in
      // four zeros.
      std::memset(out, 0, outSize);
      const LONG id = ReadLong(in);
      const ByteBuffer* item = Find(id);
      if (!item || !IsReadableFromOutside(id) || item->getDword() > outSize) return E_FAIL;
      if (item->getDword()) std::memcpy(out, item->getLpbyte(), item->getDword());
      return 1;
    }
    case kEscapeSetValue:
      if (!in || inSize < 4) return answer(E_FAIL);
      SetItemLong(PdevItemId::EscapeValue, ReadLong(in));
      return answer(1);
    default:
      return E_NOTIMPL;
  }
}
