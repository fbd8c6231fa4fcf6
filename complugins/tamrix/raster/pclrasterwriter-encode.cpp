// PclRasterWriter: the adaptive compression block (method 5) and the row encoders of
// methods 1 (run length), 2 (PackBits) and 3 (delta row).
#include <algorithm>
#include <cstring>

#include "tamrix/raster/pclrasterwriter.h"

namespace {

constexpr uint32_t kMaxCount = 65535;

uint32_t CeilDiv(uint32_t a, uint32_t b) { return a / b + (a % b != 0); }
// Bytes that the entries of a pending count take (one entry at least is reserved).
uint32_t CountRoom(uint32_t pending) { return 3 * std::max<uint32_t>(1, CeilDiv(pending, kMaxCount)); }

uint64_t Load64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// End of the run of byte `b` whose second byte would be at `i` (at most `end`): most runs
// end at once; longer ones are followed eight bytes at a time.
inline uint32_t RunEnd(const uint8_t* row, uint32_t i, uint32_t end, uint8_t b) {
  if (i >= end || row[i] != b) return i;
  const uint64_t pattern = 0x0101010101010101ull * b;
  while (i + 8 <= end) {
    const uint64_t diff = Load64(row + i) ^ pattern;
    if (diff) return i + static_cast<uint32_t>(__builtin_ctzll(diff) / 8);
    i += 8;
  }
  while (i < end && row[i] == b) ++i;
  return i;
}

// Length of the row without its final run of zero bytes.
uint32_t TrimZeros(const uint8_t* row, uint32_t n) {
  while (n >= 8 && Load64(row + n - 8) == 0) n -= 8;
  while (n > 0 && row[n - 1] == 0) --n;
  return n;
}

// First index from `i` where row and seed differ (n when none).
uint32_t SkipEqual(const uint8_t* row, const uint8_t* seed, uint32_t i, uint32_t n) {
  while (i + 8 <= n) {
    const uint64_t diff = Load64(row + i) ^ Load64(seed + i);
    if (diff) return i + static_cast<uint32_t>(__builtin_ctzll(diff) / 8);
    i += 8;
  }
  while (i < n && row[i] == seed[i]) ++i;
  return i;
}

bool AllZeroRow(const uint8_t* p, uint32_t n) { return TrimZeros(p, n) == 0; }

}  // namespace

int32_t PclRasterWriter::EncodeMode1(const uint8_t* row, uint32_t n, uint8_t* out, uint32_t limit) {
  const uint32_t end = TrimZeros(row, n);
  if (end == 0) return 0;
  uint32_t o = 0;
  for (uint32_t i = 0; i < end;) {
    const uint8_t b = row[i];
    uint32_t runEnd = RunEnd(row, i + 1, end, b);
    while (i < runEnd) {
      const uint32_t piece = std::min<uint32_t>(runEnd - i, 256);
      if (o + 2 > limit) return -1;
      out[o++] = static_cast<uint8_t>(piece - 1);
      out[o++] = b;
      i += piece;
    }
  }
  return static_cast<int32_t>(o);
}

int32_t PclRasterWriter::EncodeMode2(const uint8_t* row, uint32_t n, uint8_t* out, uint32_t limit) {
  const uint32_t end = TrimZeros(row, n);
  if (end == 0) return 0;
  uint32_t o = 0;
  // Writes the literal stretch [from, to) in pieces of at most 128 bytes.
  auto literal = [&](uint32_t from, uint32_t to) {
    while (from < to) {
      const uint32_t k = std::min<uint32_t>(to - from, 128);
      if (o + k + 1 > limit) return false;
      out[o++] = static_cast<uint8_t>(k - 1);
      std::memcpy(out + o, row + from, k);
      o += k;
      from += k;
    }
    return true;
  };
  uint32_t stretch = 0;
  uint32_t i = 0;
  while (i < end) {
    const uint8_t b = row[i];
    const uint32_t runEnd = RunEnd(row, i + 1, end, b);
    uint32_t run = runEnd - i;
    if (run < 3) {
      i = runEnd;
      continue;
    }
    if (!literal(stretch, i)) return -1;
    while (run >= 3) {
      const uint32_t piece = std::min<uint32_t>(run, 128);
      if (o + 2 > limit) return -1;
      out[o++] = static_cast<uint8_t>(1 - static_cast<int32_t>(piece));
      out[o++] = b;
      run -= piece;
    }
    // One or two bytes left of a long run start the next stretch.
    i = runEnd - run;
    stretch = i;
    if (run) i = runEnd;
  }
  if (!literal(stretch, end)) return -1;
  return static_cast<int32_t>(o);
}

int32_t PclRasterWriter::EncodeMode3(const uint8_t* row, const uint8_t* seed, uint32_t n, uint8_t* out,
                                     uint32_t limit) {
  uint32_t o = 0, previousEnd = 0;
  for (uint32_t i = SkipEqual(row, seed, 0, n); i < n; i = SkipEqual(row, seed, i, n)) {
    const uint32_t start = i;
    uint32_t count = 1;
    // Collect while the next byte differs and more bytes remain than were collected.
    while (count < 8 && n - (start + count) > count && row[start + count] != seed[start + count]) ++count;
    const uint32_t offset = start - previousEnd;
    const uint32_t extra = offset >= 31 ? (offset - 31) / 255 + 1 : 0;
    if (o + 1 + extra + count > limit) return -1;
    out[o++] = static_cast<uint8_t>(((count - 1) << 5) | std::min<uint32_t>(offset, 31));
    if (offset >= 31) {
      int64_t v = int64_t{offset} - 31;
      for (; v >= 0; v -= 255) out[o++] = static_cast<uint8_t>(std::min<int64_t>(v, 255));
    }
    std::memcpy(out + o, row + start, count);
    o += count;
    previousEnd = start + count;
    i = previousEnd;
  }
  return static_cast<int32_t>(o);
}

void PclRasterWriter::ZeroSeed() {
  if (!seedZero_ && seed_.get()) std::memset(seed_.get(), 0, seed_.size);
  seedZero_ = true;
}

void PclRasterWriter::AppendEntry(uint8_t command, uint32_t count, const uint8_t* data, uint32_t length) {
  // The room checks keep every entry inside the block; this only guards the memory.
  if (blockLength_ + 3 + length > kBlockCapacity) {
    status_ = E_FAIL;
    return;
  }
  uint8_t* p = block_.get() + blockLength_;
  p[0] = command;
  p[1] = static_cast<uint8_t>(count >> 8);
  p[2] = static_cast<uint8_t>(count);
  if (length) std::memcpy(p + 3, data, length);
  blockLength_ += 3 + length;
}

void PclRasterWriter::FlushBlock() {
  if (blockLength_ != 0 && status_ == S_OK && out_) {
    status_ = WriteCommand("\x1b*b%uW", blockLength_);
    if (SUCCEEDED(status_)) status_ = WriteBytes(block_.get(), blockLength_);
  }
  blockLength_ = 0;
  // The printer starts each block from a seed row of zeros.
  ZeroSeed();
}

void PclRasterWriter::FlushEmptyRows() {
  // Remainder first, then full counts.
  while (pendingEmpty_ > 0 && status_ == S_OK) {
    const uint32_t count = pendingEmpty_ % kMaxCount ? pendingEmpty_ % kMaxCount : kMaxCount;
    if (blockLength_ + 3 > kBlockCapacity) FlushBlock();
    if (status_ != S_OK) return;
    AppendEntry(4, count, nullptr, 0);
    pendingEmpty_ -= count;
  }
}

void PclRasterWriter::FlushDuplicateRows() {
  while (pendingRepeated_ > 0 && status_ == S_OK) {
    if (blockLength_ + 3 > kBlockCapacity) {
      // A new block starts from zeros: it first carries the seed row itself, which is
      // one of the repeated rows, so that the rest still repeat it.
      const uint32_t n = endByte_ - leftByte_;
      uint8_t* keep = scratch_.get();
      std::memcpy(keep, seed_.get(), n);
      FlushBlock();
      if (status_ != S_OK) return;
      AppendEntry(0, n, keep, n);
      std::memcpy(seed_.get(), keep, n);
      seedZero_ = false;
      --pendingRepeated_;
      continue;
    }
    const uint32_t count = pendingRepeated_ % kMaxCount ? pendingRepeated_ % kMaxCount : kMaxCount;
    AppendEntry(5, count, nullptr, 0);
    pendingRepeated_ -= count;
  }
}

void PclRasterWriter::WriteEmptyRowsWithRoom() {
  if (pendingEmpty_ == 0) return;
  if (blockLength_ + CountRoom(pendingEmpty_) > kBlockCapacity) FlushBlock();
  FlushEmptyRows();
}

void PclRasterWriter::WriteRepeatedRowsWithRoom() {
  if (pendingRepeated_ == 0) return;
  // Sending the block here would lose the seed row the repeats refer to; the entries go
  // in one by one and a full block is carried over (FlushDuplicateRows).
  FlushDuplicateRows();
}

void PclRasterWriter::FlushPendingRows() {
  if (status_ != S_OK) return;
  WriteRepeatedRowsWithRoom();
  WriteEmptyRowsWithRoom();
  FlushBlock();
}

void PclRasterWriter::EncodeRow(const uint8_t* row) {
  const uint32_t n = endByte_ - leftByte_;
  uint8_t* areaA = scratch_.get();
  uint8_t* areaB = areaA + scratchStride_;
  uint8_t* areaC = areaB + scratchStride_;
  uint8_t* seed = seed_.get();
  for (;;) {
    if (status_ != S_OK) return;
    // Methods 1 and 2 answer "empty" exactly for a row of zeros, method 3 "repeated"
    // exactly for a row equal to the seed: tested first, they need no encoding.
    if (AllZeroRow(row, n)) {
      if (pendingRepeated_) WriteRepeatedRowsWithRoom();
      ++pendingEmpty_;
      ZeroSeed();
      return;
    }
    if (!seedZero_ && std::memcmp(row, seed, n) == 0) {
      if (pendingEmpty_) WriteEmptyRowsWithRoom();
      ++pendingRepeated_;
      return;
    }
    // The shortest of methods 0-3, ties going to the lower method. Method 3 is measured
    // first because on pages of text it is usually the shortest, and its length then
    // bounds the others, which stop as soon as they cannot win.
    const int32_t m3 = n > 1 ? EncodeMode3(row, seed, n, areaA, n - 1) : -1;
    const uint32_t limit1 = m3 > 0 ? static_cast<uint32_t>(m3) : n;
    const int32_t m1 = EncodeMode1(row, n, areaC, limit1);
    uint32_t limit2;
    if (m1 > 0) {
      limit2 = static_cast<uint32_t>(m1) - 1;
      if (m3 > 0) limit2 = std::min(limit2, static_cast<uint32_t>(m3));
    } else {
      limit2 = m3 > 0 ? static_cast<uint32_t>(m3) : n - 1;
    }
    const int32_t m2 = limit2 > 0 ? EncodeMode2(row, n, areaB, limit2) : -1;
    uint8_t method = 0;
    const uint8_t* encoded = row;
    uint32_t best = n;
    if (m2 > 0) {
      method = 2, encoded = areaB, best = static_cast<uint32_t>(m2);
    } else if (m3 > 0 && (m1 <= 0 || m3 < m1)) {
      method = 3, encoded = areaA, best = static_cast<uint32_t>(m3);
    } else if (m1 > 0) {
      method = 1, encoded = areaC, best = static_cast<uint32_t>(m1);
    }
    // Room for the pending counts, the entry's header and the encoding.
    if (blockLength_ + CountRoom(pendingRepeated_) + CountRoom(pendingEmpty_) + 3 + best > kBlockCapacity) {
      FlushPendingRows();
      continue;  // the seed row is zero now: encode the row again
    }
    if (pendingRepeated_) FlushDuplicateRows();
    if (pendingEmpty_) FlushEmptyRows();
    AppendEntry(method, best, encoded, best);
    std::memcpy(seed, row, n);
    seedZero_ = false;
    return;
  }
}
