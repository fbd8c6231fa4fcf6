#include "rastercompression.h"

#include <algorithm>
#include <cstring>

namespace unidrv {

namespace {

uint64_t Load64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

void PackBits(const uint8_t* data, size_t n, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < n) {
    // A run of three or more equal bytes (at most 128) goes as a repeat.
    size_t run = 1;
    // Eight bytes at a time through the long runs of white.
    const uint64_t same = 0x0101010101010101u * data[i];
    while (i + run + 8 <= n && run + 8 <= 128 && Load64(data + i + run) == same) run += 8;
    while (i + run < n && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 3) {
      out.push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
      out.push_back(data[i]);
      i += run;
      continue;
    }
    // Otherwise a literal stretch up to the next run of three (at most 128 bytes).
    size_t start = i, end = i;
    while (end < n && end - start < 128) {
      if (end + 2 < n && data[end] == data[end + 1] && data[end] == data[end + 2]) break;
      ++end;
    }
    out.push_back(static_cast<uint8_t>(end - start - 1));
    out.insert(out.end(), data + start, data + end);
    i = end;
  }
}

void DeltaRow(const uint8_t* row, const uint8_t* seed, size_t n, std::vector<uint8_t>& out) {
  size_t at = 0;  // the byte after the last one replaced
  size_t i = 0;
  while (i < n) {
    // Unchanged stretches eight bytes at a time.
    while (i + 8 <= n && Load64(row + i) == Load64(seed + i)) i += 8;
    if (i >= n) break;
    if (row[i] == seed[i]) {
      ++i;
      continue;
    }
    size_t count = 1;
    while (count < 8 && i + count < n && row[i + count] != seed[i + count]) ++count;
    const size_t offset = i - at;
    out.push_back(static_cast<uint8_t>(((count - 1) << 5) | std::min<size_t>(offset, 31)));
    if (offset >= 31) {
      // The offset goes on in bytes of 255 and a last byte below 255 (0 included).
      size_t rest = offset - 31;
      for (; rest >= 255; rest -= 255) out.push_back(255);
      out.push_back(static_cast<uint8_t>(rest));
    }
    out.insert(out.end(), row + i, row + i + count);
    i += count;
    at = i;
  }
}

XlCompression CompressImageBlock(const std::vector<uint8_t>& block, uint32_t rowBytes, uint32_t padded,
                                 uint32_t rows, XlImageSeed& state, std::vector<uint8_t>& out) {
  std::vector<uint8_t> rle;
  PackBits(block.data(), block.size(), rle);

  std::vector<uint8_t> delta, rowDelta;
  const uint8_t* seed = state.seed.data();
  bool deltaFits = state.seed == state.last;
  for (uint32_t r = 0; r < rows && deltaFits; ++r) {
    const uint8_t* row = block.data() + size_t{r} * padded;
    rowDelta.clear();
    DeltaRow(row, seed, rowBytes, rowDelta);
    deltaFits = rowDelta.size() <= 0xFFFF;  // each row's length is 16 bits
    delta.push_back(static_cast<uint8_t>(rowDelta.size()));
    delta.push_back(static_cast<uint8_t>(rowDelta.size() >> 8));
    delta.insert(delta.end(), rowDelta.begin(), rowDelta.end());
    seed = row;
  }

  XlCompression mode = XlCompression::None;
  size_t best = block.size();
  if (rle.size() < best) {
    mode = XlCompression::Rle;
    best = rle.size();
  }
  if (deltaFits && delta.size() < best) mode = XlCompression::DeltaRow;
  if (rows > 0) {
    const uint8_t* lastRow = block.data() + size_t{rows - 1} * padded;
    state.last.assign(lastRow, lastRow + rowBytes);
    if (mode == XlCompression::DeltaRow) state.seed = state.last;
  }
  switch (mode) {
    case XlCompression::None: out.insert(out.end(), block.begin(), block.end()); break;
    case XlCompression::Rle: out.insert(out.end(), rle.begin(), rle.end()); break;
    case XlCompression::DeltaRow: out.insert(out.end(), delta.begin(), delta.end()); break;
  }
  return mode;
}

void Pcl5RowEncoder::StartRaster() {
  Moved();
  current_ = -1;
}

void Pcl5RowEncoder::Moved() {
  std::fill(seed_.begin(), seed_.begin() + static_cast<std::ptrdiff_t>(seedUsed_), 0);
  seedUsed_ = 0;
}

Pcl5RowEncoder::Row Pcl5RowEncoder::Encode(const uint8_t* row) {
  size_t used = rowBytes_;  // the printer fills the rest of a short row with zeros
  while (zeroIsWhite_ && used > 0 && row[used - 1] == 0) --used;

  packed_.clear();
  PackBits(row, used, packed_);
  delta_.clear();
  // Past both rows' last inked bytes nothing changes.
  DeltaRow(row, seed_.data(), std::max(used, seedUsed_), delta_);

  // Ties keep the printer's current method, then prefer the plainer form.
  const auto cost = [&](Method m, size_t bytes) { return bytes + (current_ == m ? 0 : kMethodCommandBytes); };
  Row best{row, used, kUnencoded, false};
  size_t bestCost = cost(kUnencoded, used);
  const auto consider = [&](Method m, const std::vector<uint8_t>& data) {
    const size_t c = cost(m, data.size());
    if (c < bestCost || (c == bestCost && current_ == m)) {
      best = {data.data(), data.size(), m, false};
      bestCost = c;
    }
  };
  consider(kPackBits, packed_);
  consider(kDeltaRow, delta_);
  best.setMethod = current_ != best.method;
  current_ = best.method;

  std::memcpy(seed_.data(), row, std::max(used, seedUsed_));
  seedUsed_ = used;
  return best;
}

}  // namespace unidrv
