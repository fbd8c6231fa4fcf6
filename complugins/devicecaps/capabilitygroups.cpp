// The capability group table and the checked view of a group blob.
#include "devicecaps/capabilitygroups.h"

#include <algorithm>
#include <string>

namespace {

// group, dirty bits, registry value, private key, header, CRC at, count at, record, count floor
constexpr CapabilityGroupLayout kLayouts[kCapabilityGroupCount] = {
    {CapabilityGroup::kPaper, 0x2000, u"VPaperCaps", 2, 16, 4, 12, 152, 374},
    {CapabilityGroup::kBins, 0x4000, u"VBinCaps", 6, 8, 0, 4, 56, 64},
    {CapabilityGroup::kMedia, 0x8000, u"VMediaCaps", 35, 8, 0, 4, 132, 64},
    {CapabilityGroup::kMediaReady, 0x20000, u"VMediaReady", 0, 8, 0, 4, 256, 0},
    {CapabilityGroup::kDependentFiles, 0x1000, u"VDependentFilesCaps", 0, 8, 0, 4, 128, 0},
    {CapabilityGroup::kScalars, 0x7FF, u"VDevCaps", 32, 48, 0, 0, 0, 0},
    {CapabilityGroup::kStaple, 0x10000, u"VStaple", 0, 8, 0, 0, 0, 0},
    {CapabilityGroup::kResolutions, 0x800, u"VResolutions", 0xFFF7, 12, 0, 4, 76, 16},
};

}  // namespace

// The enum value is the row number, so kLayouts must keep the order of the enumerators.
const CapabilityGroupLayout& LayoutOf(CapabilityGroup group) { return kLayouts[static_cast<size_t>(group)]; }

std::optional<CapabilityGroup> GroupOfDirtyBits(DWORD bits) {
  // A mask that joins two groups, such as 0x6000 for paper and bins, matches no row.
  for (const auto& layout : kLayouts)
    if (layout.dirtyBits == bits) return layout.group;
  return std::nullopt;
}

void WriteText(BYTE* field, DWORD capacity, const CXString& text) {
  if (capacity == 0) return;
  // With capacity 64 at most 63 units are copied. The loop still runs to the end of the field, so
  // nothing of a longer former text remains.
  const DWORD n = std::min<DWORD>(static_cast<DWORD>(text.GetLength()), capacity - 1);
  for (DWORD i = 0; i < capacity; ++i) LittleEndian::WriteWord(field + 2 * i, i < n ? text.str()[i] : 0);
}

CXString ReadText(const BYTE* field, DWORD capacity) {
  std::u16string text;
  for (DWORD i = 0; i < capacity; ++i) {
    const char16_t c = LittleEndian::ReadWord(field + 2 * i);
    if (c == 0) break;
    text.push_back(c);
  }
  return CXString(std::move(text));
}

CapabilityGroupView::CapabilityGroupView(CapabilityGroup group, const ByteBuffer* blob)
    : layout_(LayoutOf(group)), blob_(blob) {
  // A missing or short blob leaves the view invalid, with count 0 and no record pointer, so
  // callers test IsValid before they use Record or HeaderWord.
  if (!blob || blob->getDword() < layout_.headerSize) return;
  if (layout_.recordSize == 0) {
    valid_ = true;
    return;
  }
  // In 32 bits a count of 0x1000000 with 256-byte records would wrap to 0 and pass the size check.
  // Bytes after the last record are accepted.
  const uint64_t count = LittleEndian::ReadDword(blob->getLpbyte() + layout_.countOffset);
  if (layout_.headerSize + count * layout_.recordSize > blob->getDword()) return;
  count_ = static_cast<DWORD>(count);
  records_ = blob->getLpbyte() + layout_.headerSize;
  valid_ = true;
}
