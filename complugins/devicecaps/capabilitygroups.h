// The eight capability groups of MSDeviceCapabilities: their layouts, and the one checked
// view through which every stored group blob is read.
//
// Group blobs come back from outside once stored (registry values, private-devmode
// attributes), so no reader trusts a record count: a blob is read only through
// CapabilityGroupView, which holds it to its header, and to header + count x record
// size (or the fixed size of the scalar and staple groups).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/littleendian.h"
#include "win/types.h"

// Groups in the order of their last-CRC words.
enum class CapabilityGroup : uint8_t {
  kPaper,
  kBins,
  kMedia,
  kMediaReady,
  kDependentFiles,
  kScalars,
  kStaple,
  kResolutions,
};
inline constexpr size_t kCapabilityGroupCount = 8;

struct CapabilityGroupLayout {
  CapabilityGroup group;
  DWORD dirtyBits;          // bits of the dirty and rebuild masks
  const char16_t* valueName;  // registry value of the group
  DWORD privateKey;         // attribute key in the private devmode; 0 = not kept there
  DWORD headerSize;         // bytes before the records (the whole payload for fixed groups)
  DWORD crcOffset;          // where the payload's CRC sits
  DWORD countOffset;        // the u32 record count; unused for fixed groups
  DWORD recordSize;         // 0 for the fixed-size scalar and staple groups
  DWORD countQueryMinimum;  // least count a count query of a public index reports; 0 none
};

// The layout of a group (a table row; see capabilitygroups.cpp).
const CapabilityGroupLayout& LayoutOf(CapabilityGroup group);
// The group whose dirty bits are exactly `bits`, or none.
std::optional<CapabilityGroup> GroupOfDirtyBits(DWORD bits);

// A text field of `capacity` UTF-16 units: at most capacity - 1 units, then zeros.
void WriteText(BYTE* field, DWORD capacity, const CXString& text);
// The text of a field: up to its first NUL, never past `capacity` units.
CXString ReadText(const BYTE* field, DWORD capacity);

// A checked view of a group blob. Valid when the blob is at least the group's header
// (fixed groups: their whole size) and, for record groups, holds every counted record.
// Record(i) for i < Count() never reads outside the blob.
class CapabilityGroupView {
 public:
  CapabilityGroupView(CapabilityGroup group, const ByteBuffer* blob);

  bool IsValid() const { return valid_; }
  // Record groups: the stored count (only meaningful when valid); fixed groups: 0.
  DWORD Count() const { return count_; }
  const BYTE* Record(DWORD index) const { return records_ + static_cast<size_t>(index) * layout_.recordSize; }
  // A u32 of the header (fixed groups: of the payload) at `offset`.
  DWORD HeaderWord(DWORD offset) const { return LittleEndian::ReadDword(blob_->getLpbyte() + offset); }
  const BYTE* Bytes() const { return blob_->getLpbyte(); }

 private:
  const CapabilityGroupLayout& layout_;
  const ByteBuffer* blob_;
  const BYTE* records_ = nullptr;
  DWORD count_ = 0;
  bool valid_ = false;
};
