#include "features/watermarkverticalfeature.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "common/drivercapability.h"
#include "win/littleendian.h"

namespace {

constexpr BYTE kFlagAtCallback10 = 0x10;
constexpr BYTE kFlagFirstPageOnly = 0x20;
// Header fields, byte offsets; each part's length field follows its offset field.
constexpr DWORD kSizeField = 0, kFlagsField = 4, kOffsetA = 8, kOffsetB = 16, kOffsetC = 24;

struct Span {
  DWORD offset = 0, length = 0;
};

// A part of the received block: empty, or wholly inside the `size` received bytes.
bool ReadPart(const BYTE* in, DWORD size, DWORD offsetField, Span& part) {
  part.offset = LittleEndian::ReadDword(in + offsetField);
  part.length = LittleEndian::ReadDword(in + offsetField + 4);
  return part.length == 0 || static_cast<uint64_t>(part.offset) + part.length <= size;
}

// A kept block: the header, then the parts' bytes in the order given; each given part's
// offset and length land in its header field (the others stay 0).
std::unique_ptr<ByteBuffer> Frame(DWORD flags, const BYTE* source, std::initializer_list<std::pair<DWORD, Span>> parts) {
  DWORD size = WatermarkVerticalFeature::kHeaderSize;
  for (const auto& [field, span] : parts) size += span.length;
  auto block = std::make_unique<ByteBuffer>(size);
  BYTE* out = block->getLpbyte();
  LittleEndian::WriteDword(out + kSizeField, size);
  LittleEndian::WriteDword(out + kFlagsField, flags);
  DWORD at = WatermarkVerticalFeature::kHeaderSize;
  for (const auto& [field, span] : parts) {
    LittleEndian::WriteDword(out + field, at);
    LittleEndian::WriteDword(out + field + 4, span.length);
    if (span.length) std::copy_n(source + span.offset, span.length, out + at);
    at += span.length;
  }
  return block;
}

}  // namespace

HRESULT WatermarkVerticalFeature::OnEscape(PDEVOBJ pdevobj, DWORD pageCounter, DWORD code, DWORD inSize,
                                           const void* in, DWORD outSize, void* out) {
  if (code != kEscape) return E_NOTIMPL;
  const bool noOutput = outSize == 0 && !out;
  const bool oneByte = outSize == 1 && out;
  if (!noOutput && !oneByte) return E_FAIL;  // the output stays untouched
  auto answer = [&](HRESULT hr) {
    if (oneByte) *static_cast<BYTE*>(out) = hr == 1 ? 1 : 0;
    return hr;
  };
  // Every part must lie inside the bytes received; the kept blocks' sizes must fit
  // their 32-bit size fields.
  if (!in || inSize < kHeaderSize) return answer(E_FAIL);
  const auto* bytes = static_cast<const BYTE*>(in);
  Span a, b, c;
  if (!ReadPart(bytes, inSize, kOffsetA, a) || !ReadPart(bytes, inSize, kOffsetB, b) ||
      !ReadPart(bytes, inSize, kOffsetC, c))
    return answer(E_FAIL);
  if (uint64_t{kHeaderSize} + a.length + b.length > 0xFFFFFFFFu || uint64_t{kHeaderSize} + c.length > 0xFFFFFFFFu)
    return answer(E_FAIL);
  const DWORD flags = LittleEndian::ReadDword(bytes + kFlagsField);

  // The previous block of each kind goes first: one that cannot be made leaves none.
  startBlock_.reset();
  startBlock_ = Frame(flags, bytes, {{kOffsetC, c}});
  pageBlock_.reset();
  pageBlock_ = Frame(flags, bytes, {{kOffsetA, a}, {kOffsetB, b}});

  // A block that comes after the job's start goes out at once.
  if (jobStarted_ && !startSent_) {
    WriteBlockPart(pdevobj, startBlock_.get(), kPartC);
    startSent_ = true;
    WritePageBlock(pdevobj, pageCounter, true);
  }
  return answer(1);
}

bool WatermarkVerticalFeature::WriteBlockPart(PDEVOBJ pdevobj, const ByteBuffer* block, int part) {
  if (!block || block->getDword() < kHeaderSize) return false;
  DWORD field = kOffsetA;
  if (part == kPartC || part == kPartCWord) field = kOffsetC;
  if (part == kPartB) field = kOffsetB;
  Span span;
  // Kept blocks are framed here, so their parts lie inside them.
  if (!ReadPart(block->getLpbyte(), block->getDword(), field, span) || span.length == 0 || !writer_) return false;
  DWORD written = 0;  // not looked at
  return writer_->DrvWriteSpoolBuf(pdevobj, const_cast<BYTE*>(block->getLpbyte()) + span.offset, span.length,
                                   &written) == S_OK;
}

bool WatermarkVerticalFeature::WritePageBlock(PDEVOBJ pdevobj, DWORD pageCounter, bool printNow) {
  if (!pageBlock_ || pageBlock_->getDword() < kHeaderSize) return false;
  const BYTE flags = pageBlock_->getLpbyte()[kFlagsField];
  if (!(flags & kFlagAtCallback10)) printNow = !printNow;
  if (flags & kFlagFirstPageOnly) printNow = printNow && pageCounter == 1;
  if (!printNow) return false;
  if (capabilityWord_ & msdriver::kKindPostScript) {
    // The PostScript kind learns before each page part whether the page is even.
    static constexpr char kEven[] = "true ", kOdd[] = "false ";
    const char* word = pageCounter % 2 == 0 ? kEven : kOdd;
    const Span span{0, static_cast<DWORD>(pageCounter % 2 == 0 ? sizeof kEven - 1 : sizeof kOdd - 1)};
    std::unique_ptr<ByteBuffer> wordBlock = Frame(0, reinterpret_cast<const BYTE*>(word), {{kOffsetC, span}});
    WriteBlockPart(pdevobj, wordBlock.get(), kPartCWord);
  }
  return WriteBlockPart(pdevobj, pageBlock_.get(), kPartA);
}

void WatermarkVerticalFeature::OnJobStartCallback(PDEVOBJ pdevobj) {
  if (!startSent_ && startBlock_) {
    WriteBlockPart(pdevobj, startBlock_.get(), kPartC);
    startSent_ = true;
  }
  jobStarted_ = true;
}

void WatermarkVerticalFeature::OnEndDocument(PDEVOBJ pdevobj) {
  WriteBlockPart(pdevobj, pageBlock_.get(), kPartB);
  ClearJobFlags();
}

void WatermarkVerticalFeature::Reset() {
  pageBlock_.reset();
  startBlock_.reset();
  writer_ = nullptr;
}

void WatermarkVerticalFeature::TakeBlocksFrom(WatermarkVerticalFeature& old) {
  ClearJobFlags();
  pageBlock_ = std::move(old.pageBlock_);
  startBlock_ = std::move(old.startBlock_);
}
