// Test-side encoders and stream builders for the decoder's round-trip tests. They favour
// plain, obviously valid output over compactness.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/streamdecoder.h"

namespace tamrix_test::enc {

inline void Append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
inline void Append(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

// Writes pairs of repeat count minus one and value. A run stops at 256 so that the count fits a
// byte: 300 equal bytes become 255, v, 43, v.
inline Bytes RunLength(const Bytes& row) {
  Bytes out;
  for (size_t i = 0; i < row.size();) {
    size_t run = 1;
    while (i + run < row.size() && run < 256 && row[i + run] == row[i]) ++run;
    out.push_back(static_cast<uint8_t>(run - 1));
    out.push_back(row[i]);
    i += run;
  }
  return out;
}

inline Bytes PackBits(const Bytes& row) {
  Bytes out;
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      // A run of 2 gives 255 and one of 128 gives 129, so run headers stay above the literal
      // headers, which end at 127.
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    // The literal ends before the next equal pair, leaving that pair to a run packet: A B C C
    // becomes 1 A B, then 255 C.
    size_t lit = 1;
    while (i + lit < row.size() && lit < 128 && !(i + lit + 1 < row.size() && row[i + lit] == row[i + lit + 1])) ++lit;
    out.push_back(static_cast<uint8_t>(lit - 1));
    out.insert(out.end(), row.begin() + i, row.begin() + i + lit);
    i += lit;
  }
  return out;
}

// Adds an extended field: 255s, then the remainder below 255.
inline void Extension(Bytes& out, size_t v) {
  // The field ends at the first byte below 255, so an exact 255 must be written as 255, 0.
  while (v >= 255) {
    out.push_back(255);
    v -= 255;
  }
  out.push_back(static_cast<uint8_t>(v));
}

// Method 3 against `seed` (same length as row).
inline Bytes DeltaRow(const Bytes& row, const Bytes& seed) {
  Bytes out;
  // cur is the position just after the last replaced byte, and offsets count from it. Bytes that
  // match the seed only widen the next offset, so a row equal to its seed encodes to nothing.
  size_t cur = 0, i = 0;
  while (i < row.size()) {
    if (i < seed.size() && row[i] == seed[i]) {
      ++i;
      continue;
    }
    size_t n = 1;
    while (i + n < row.size() && n < 8 && !(i + n < seed.size() && row[i + n] == seed[i + n])) ++n;
    size_t offset = i - cur;
    // The top three bits hold n - 1, hence the limit of 8, and the low five the offset. Three
    // bytes at offset 40 give 95, then an extension of 9; offset 31 still needs an extension of 0.
    out.push_back(static_cast<uint8_t>((n - 1) << 5 | std::min<size_t>(offset, 31)));
    if (offset >= 31) Extension(out, offset - 31);
    out.insert(out.end(), row.begin() + i, row.begin() + i + n);
    i += n;
    cur = i;
  }
  return out;
}

// Method 9 against `seed`: runs of 2+ equal bytes as repeated data, the rest literal.
inline Bytes ReplacementDeltaRow(const Bytes& row, const Bytes& seed) {
  Bytes out;
  size_t cur = 0, i = 0;
  while (i < row.size()) {
    if (i < seed.size() && row[i] == seed[i]) {
      ++i;
      continue;
    }
    // end is the next byte that matches the seed, or the row's end; neither a run nor a literal
    // may cross it.
    size_t end = i + 1;
    while (end < row.size() && !(end < seed.size() && row[end] == seed[end])) ++end;
    size_t run = 1;
    while (i + run < end && row[i + run] == row[i]) ++run;
    size_t offset = i - cur;
    if (run >= 2) {
      // Bit 7 marks repeated data, with two bits for the offset and five for run - 2. The offset's
      // extension comes before the run's: offset 5 and run 40 give 0xFF, 2, 7, then the value.
      out.push_back(static_cast<uint8_t>(0x80 | std::min<size_t>(offset, 3) << 5 | std::min<size_t>(run - 2, 31)));
      if (offset >= 3) Extension(out, offset - 3);
      if (run - 2 >= 31) Extension(out, run - 33);
      out.push_back(row[i]);
      i += run;
    } else {
      size_t n = 1;
      while (i + n < end && !(i + n + 1 < end && row[i + n] == row[i + n + 1])) ++n;
      // Bit 7 stays clear for literals, with four bits for the offset and three for n - 1. Offset
      // 2 and ten bytes give 23, an extension of 2, then the data.
      out.push_back(static_cast<uint8_t>(std::min<size_t>(offset, 15) << 3 | std::min<size_t>(n - 1, 7)));
      if (offset >= 15) Extension(out, offset - 15);
      if (n - 1 >= 7) Extension(out, n - 8);
      out.insert(out.end(), row.begin() + i, row.begin() + i + n);
      i += n;
    }
    cur = i;
  }
  return out;
}

// One row with PCL 5 method 0-3 or 9.
inline Bytes EncodeRow(int method, const Bytes& row, const Bytes& seed) {
  switch (method) {
    case 1:
      return RunLength(row);
    case 2:
      return PackBits(row);
    case 3:
      return DeltaRow(row, seed);
    case 9:
      return ReplacementDeltaRow(row, seed);
    default:
      return row;
  }
}

// A method-5 block from a zero seed row: empty rows and repeats folded, other rows by a
// rotating method 0-3 that starts at `firstMethod`.
inline Bytes AdaptiveBlock(const std::vector<Bytes>& rows, size_t rowBytes, int firstMethod = 0) {
  Bytes out, seed(rowBytes, 0);
  // The count goes high byte first. It is a number of data bytes for commands 0-3 but a number of
  // rows for 4 and 5, and must fit 16 bits.
  auto entry = [&](uint8_t cmd, size_t count, const Bytes& data) {
    out.push_back(cmd);
    out.push_back(static_cast<uint8_t>(count >> 8));
    out.push_back(static_cast<uint8_t>(count));
    Append(out, data);
  };
  int rotate = firstMethod;
  for (size_t i = 0; i < rows.size();) {
    const Bytes& r = rows[i];
    size_t same = 1;
    while (i + same < rows.size() && rows[i + same] == r) ++same;
    // Tested before the comparison with the seed, so blank rows at the start go out as command 4
    // although they equal the zero seed.
    if (std::all_of(r.begin(), r.end(), [](uint8_t b) { return b == 0; })) {
      entry(4, same, {});
      seed.assign(rowBytes, 0);
      i += same;
    } else if (r == seed) {
      entry(5, same, {});
      i += same;
    } else {
      int m = rotate++ % 4;
      Bytes data = EncodeRow(m, r, seed);
      entry(static_cast<uint8_t>(m), data.size(), data);
      // Only one row is written here, even if several are equal. The others now match the seed and
      // fold on the next pass: A A A becomes one encoded row, then command 5 with count 2.
      seed = r;
      ++i;
    }
  }
  return out;
}

inline std::string Esc(std::string_view body) { return "\x1B" + std::string(body); }

// ---- PCL XL building ----
inline void Le(Bytes& out, uint64_t v, int n) {
  // Least significant byte first, unlike the counts in AdaptiveBlock.
  for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Attr(Bytes& out, uint8_t id) {
  // The id follows its value, so the helpers below write the value first and call this last.
  out.push_back(0xF8);
  out.push_back(id);
}
inline void UByte(Bytes& out, uint8_t v, uint8_t id) {
  out.push_back(0xC0);
  out.push_back(v);
  Attr(out, id);
}
inline void UInt16(Bytes& out, uint16_t v, uint8_t id) {
  out.push_back(0xC1);
  Le(out, v, 2);
  Attr(out, id);
}
inline void UInt16Xy(Bytes& out, uint16_t x, uint16_t y, uint8_t id) {
  out.push_back(0xD1);
  Le(out, x, 2);
  Le(out, y, 2);
  Attr(out, id);
}
inline void SInt16Xy(Bytes& out, int16_t x, int16_t y, uint8_t id) {
  out.push_back(0xD3);
  // Negative coordinates go out in two's complement: -2 becomes FE FF.
  Le(out, static_cast<uint16_t>(x), 2);
  Le(out, static_cast<uint16_t>(y), 2);
  Attr(out, id);
}
inline void Data(Bytes& out, const Bytes& d) {
  out.push_back(0xFA);
  Le(out, d.size(), 4);
  Append(out, d);
}

// A 1-bit test picture: deterministic noise with white rows and repeated rows mixed in.
inline std::vector<Bytes> Picture(size_t rows, size_t rowBytes, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Bytes> r;
  for (size_t i = 0; i < rows; ++i) {
    // White wins where both patterns apply: row 17 would repeat row 16 but is white.
    if (i % 7 == 3) {
      r.emplace_back(rowBytes, 0);
    } else if (i % 5 == 2 && !r.empty()) {
      r.push_back(r.back());
    } else {
      Bytes row(rowBytes);
      // About a third of the bytes are random, a third 0xFF and a third 0x00, so rows hold both
      // runs and literals.
      for (auto& b : row) b = (rng() % 3 == 0) ? static_cast<uint8_t>(rng()) : (rng() % 2 ? 0xFF : 0x00);
      r.push_back(row);
    }
  }
  return r;
}

}  // namespace tamrix_test::enc
