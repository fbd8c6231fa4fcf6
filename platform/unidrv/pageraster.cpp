#include "pageraster.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace unidrv {

namespace {

// A level is below the midpoint exactly when its top bit is clear.
static_assert(kInkBelowLevel == 0x80);

constexpr uint64_t kTopBits = 0x8080808080808080u;

uint64_t Load64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// A word read from or written to memory with its first byte most significant.
uint64_t BigEndian(uint64_t w) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(w);
  return w;
}

// Eight dots whose flags are the top bits of the bytes of `flags` (in memory order) as one
// byte of the 1-bit form: the first dot in bit 7.
uint8_t PackTopBits(uint64_t flags) {
  // Memory order to most significant first, so that the multiply gathers the first dot's
  // flag into the highest bit; each flag lands on its own bit with no carries between them.
  flags = BigEndian(flags & kTopBits);
  return static_cast<uint8_t>((flags * 0x0002040810204081u) >> 56);
}

// The dots past the last whole byte, one at a time.
uint8_t TailByte(const uint8_t* levels, const uint8_t* thresholds, uint32_t count) {
  uint8_t byte = 0;
  for (uint32_t x = 0; x < count; ++x)
    if (levels[x] < (thresholds ? thresholds[x] : kInkBelowLevel)) byte |= static_cast<uint8_t>(0x80u >> x);
  return byte;
}

// Sixteen levels at a time, compared as a vector.
typedef uint8_t Levels16 __attribute__((vector_size(16)));

}  // namespace

void ThresholdRow(const uint8_t* levels, uint32_t width, uint8_t* bits) {
  const uint32_t whole = width / 8;
  for (uint32_t i = 0; i < whole; ++i) bits[i] = PackTopBits(~Load64(levels + size_t{i} * 8));
  if (width % 8) bits[whole] = TailByte(levels + size_t{whole} * 8, nullptr, width % 8);
}

void HalftoneRow(const uint8_t* levels, const uint8_t* thresholds, uint32_t width, uint8_t* bits) {
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    Levels16 a, t;
    std::memcpy(&a, levels + x, sizeof a);
    std::memcpy(&t, thresholds + x, sizeof t);
    const auto below = a < t;  // all ones where ink
    uint64_t halves[2];
    std::memcpy(halves, &below, sizeof halves);
    bits[x / 8] = PackTopBits(halves[0]);
    bits[x / 8 + 1] = PackTopBits(halves[1]);
  }
  for (; x + 8 <= width; x += 8) bits[x / 8] = TailByte(levels + x, thresholds + x, 8);
  if (width % 8) bits[x / 8] = TailByte(levels + x, thresholds + x, width % 8);
}

void PlaceRow(const uint8_t* row, size_t rowBytes, uint32_t left, uint8_t* line, size_t lineBytes) {
  std::memset(line, 0, lineBytes);
  const size_t start = left / 8;
  if (start >= lineBytes) return;
  uint8_t* to = line + start;
  const size_t room = lineBytes - start;
  const uint32_t shift = left % 8;
  if (shift == 0) {
    std::memcpy(to, row, std::min(rowBytes, room));
    return;
  }
  // Eight bytes at a time as one word, most significant first, so that the shift moves
  // dots across byte boundaries; `carry` holds the dots pushed out of the word before.
  size_t i = 0;
  uint8_t carry = 0;
  for (; i + 8 <= rowBytes && i + 8 <= room; i += 8) {
    const uint64_t word = BigEndian(Load64(row + i));
    const uint64_t placed = BigEndian((word >> shift) | (uint64_t{carry} << 56));
    std::memcpy(to + i, &placed, sizeof placed);
    carry = static_cast<uint8_t>(word << (8 - shift));
  }
  for (; i < rowBytes && i < room; ++i) {
    to[i] = static_cast<uint8_t>((row[i] >> shift) | carry);
    carry = static_cast<uint8_t>(row[i] << (8 - shift));
  }
  if (i < room) to[i] = carry;
}

bool AllBytesAre(const uint8_t* bytes, size_t size, uint8_t value) {
  const uint64_t pattern = 0x0101010101010101u * value;
  size_t i = 0;
  // Eight words between tests, so that a long row costs few branches.
  for (; i + 64 <= size; i += 64) {
    uint64_t differ = 0;
    for (size_t k = 0; k < 64; k += 8) differ |= Load64(bytes + i + k) ^ pattern;
    if (differ) return false;
  }
  for (; i + 8 <= size; i += 8)
    if (Load64(bytes + i) != pattern) return false;
  for (; i < size; ++i)
    if (bytes[i] != value) return false;
  return true;
}

PageRaster PageRaster::White(uint32_t width, uint32_t height) {
  PageRaster page;
  page.width = width;
  page.height = height;
  page.grey.assign(size_t{width} * height, 255);
  page.mono.assign(size_t{page.RowBytes()} * height, 0);
  return page;
}

void PageRaster::Reshape(uint32_t w, uint32_t h, bool withGrey) {
  width = w;
  height = h;
  // resize() writes only the bytes beyond a buffer's earlier size.
  grey.resize(withGrey ? size_t{w} * h : 0);
  mono.resize(size_t{RowBytes()} * h);
  rgb.clear();
  wholeSheet = false;
  halftonedWith.reset();
  halftoneLeft = halftoneTop = 0;
}

PageRaster PageRaster::Cropped(uint32_t w, uint32_t h) const {
  PageRaster out;
  CropInto(w, h, &out);
  return out;
}

void PageRaster::CropInto(uint32_t left, uint32_t top, uint32_t w, uint32_t h, PageRaster* out) const {
  left = std::min(left, width);
  top = std::min(top, height);
  out->Reshape(std::min(w, width - left), std::min(h, height - top), !grey.empty());
  const uint32_t rowBytes = out->RowBytes();
  if (!grey.empty())
    for (uint32_t y = 0; y < out->height; ++y) std::copy_n(GreyRow(top + y) + left, out->width, out->GreyRow(y));
  if (Colour()) {
    out->rgb.resize(size_t{out->width} * 3 * out->height);
    for (uint32_t y = 0; y < out->height; ++y)
      std::copy_n(RgbRow(top + y) + size_t{left} * 3, size_t{out->width} * 3, out->rgb.data() + size_t{y} * out->width * 3);
  }
  const uint32_t shift = left % 8;
  const size_t from = left / 8, sourceBytes = RowBytes();
  for (uint32_t y = 0; y < out->height; ++y) {
    const uint8_t* row = MonoRow(top + y) + from;
    uint8_t* to = out->mono.data() + size_t{y} * rowBytes;
    if (shift == 0) {
      std::copy_n(row, rowBytes, to);
    } else {
      // Dots move left by `shift`: each byte takes the next byte's first dots.
      const size_t available = sourceBytes - from;
      for (size_t i = 0; i < rowBytes; ++i) {
        const uint8_t next = i + 1 < available ? row[i + 1] : 0;
        to[i] = static_cast<uint8_t>((row[i] << shift) | (next >> (8 - shift)));
      }
    }
    if (out->width % 8) to[rowBytes - 1] &= static_cast<uint8_t>(0xFF00u >> (out->width % 8));  // dots past the edge
  }
  // The matrix keeps its place on the dots the cut keeps.
  out->halftonedWith = halftonedWith;
  out->halftoneLeft = out->halftoneTop = 0;
  if (halftonedWith) {
    // The corner moves `left` dots left and `top` up, modulo the matrix.
    const uint32_t w = halftonedWith->width, h = halftonedWith->height;
    out->halftoneLeft = MatrixPhase(MatrixPhase(halftoneLeft, w) + left, w);
    out->halftoneTop = MatrixPhase(MatrixPhase(halftoneTop, h) + top, h);
  }
}

void PageRaster::ThresholdGreyToMono() {
  const uint32_t rowBytes = RowBytes();
  mono.resize(size_t{rowBytes} * height);
  for (uint32_t y = 0; y < height; ++y) ThresholdRow(GreyRow(y), width, mono.data() + size_t{y} * rowBytes);
}

void Halftone::Tile(uint32_t pageWidth, uint32_t firstColumn, std::vector<uint8_t>* tiled) const {
  tiled->resize(size_t{pageWidth} * height);
  if (width == 0) return;
  const uint32_t phase = firstColumn % width;
  for (uint32_t r = 0; r < height; ++r) {
    const uint8_t* row = thresholds.data() + size_t{r} * width;
    uint8_t* to = tiled->data() + size_t{r} * pageWidth;
    // The first period dot by dot, then doubling copies of what is laid already.
    const uint32_t first = std::min(width, pageWidth);
    for (uint32_t x = 0; x < first; ++x) to[x] = row[(x + phase) % width];
    for (uint32_t laid = first; laid < pageWidth;) {
      const uint32_t n = std::min(laid, pageWidth - laid);
      std::memcpy(to + laid, to, n);
      laid += n;
    }
  }
}

void PageRaster::HalftoneGreyToMono(const uint8_t* matrix, uint32_t matrixWidth, uint32_t matrixHeight) {
  HalftoneGreyToMono(Halftone{{matrix, matrix + size_t{matrixWidth} * matrixHeight}, matrixWidth, matrixHeight});
}

void PageRaster::HalftoneGreyToMono(const Halftone& halftone, uint32_t firstColumn) {
  const uint32_t rowBytes = RowBytes();
  mono.resize(size_t{rowBytes} * height);
  std::vector<uint8_t> tiled;
  halftone.Tile(width, firstColumn, &tiled);
  for (uint32_t y = 0; y < height; ++y)
    HalftoneRow(GreyRow(y), tiled.data() + size_t{y % halftone.height} * width, width,
                mono.data() + size_t{y} * rowBytes);
}

}  // namespace unidrv
