// Stream decoder: raster row decompression (PCL 5 methods 0-3, 5, 9; PackBits for PCL XL).
#include <algorithm>

#include "support/streamdecoder-internal.h"
#include "support/streamdecoder.h"

namespace tamrix_test {

namespace {

using streamdecoder_detail::kMaxRowBytes;

// Returning false lets a decoder set its message and leave in one statement; a null `error` just
// drops the message.
bool Fail(std::string* error, std::string msg) {
  if (error) *error = std::move(msg);
  return false;
}

// Writes `count` bytes at `at` into the row: clipped to rowBytes when it is fixed, else the row grows.
void Put(Bytes& row, size_t rowBytes, size_t at, const uint8_t* src, size_t count, bool repeat) {
  // Even a row without a fixed width stops at kMaxRowBytes, so long runs cannot grow it without
  // bound. Past the limit nothing is written, yet callers keep advancing their position and go on
  // checking the rest of the data.
  size_t limit = rowBytes ? rowBytes : kMaxRowBytes;
  if (at >= limit) return;
  count = std::min(count, limit - at);
  // Growth fills a gap before `at` with zeros. The row never shrinks here, which lets delta rows
  // leave the seed's tail in place.
  if (row.size() < at + count) row.resize(at + count, 0);
  for (size_t i = 0; i < count; ++i) row[at + i] = repeat ? src[0] : src[i];
}

// Data is pairs of count-1 and value: 02 FF writes three FF bytes. An unpaired last byte is
// reported only after every full pair has been written.
bool RunLength(const uint8_t* d, size_t n, Bytes& row, size_t rowBytes, std::string* error) {
  size_t at = 0;
  for (size_t i = 0; i + 1 < n; i += 2) {
    size_t count = size_t{d[i]} + 1;
    Put(row, rowBytes, at, d + i + 1, count, true);
    at += count;
  }
  if (n % 2) return Fail(error, "run-length data has an odd number of bytes");
  return true;
}

// Delta row (method 3): command byte = (count-1) << 5 | offset; offset 31 adds the following
// bytes until one is below 255. Offsets count from the byte after the last replaced one.
bool DeltaRow(const uint8_t* d, size_t n, Bytes& row, size_t rowBytes, std::string* error) {
  size_t i = 0, at = 0;
  while (i < n) {
    uint8_t cmd = d[i++];
    // Example: 0x41 gives count 3 and offset 1, so one seed byte is kept, the next three are
    // replaced and `at` ends at 4.
    size_t count = static_cast<size_t>(cmd >> 5) + 1;
    size_t offset = cmd & 0x1F;
    // An offset of exactly 31 still needs a following 0 byte. 31, 255, 4 adds up to 290.
    if (offset == 31) {
      uint8_t more;
      do {
        if (i >= n) return Fail(error, "delta row offset runs past the data");
        more = d[i++];
        offset += more;
      } while (more == 255);
    }
    at += offset;
    // `i` never passes `n`, so the subtraction cannot wrap. A cut-off replacement still writes the
    // bytes that are there before failing.
    if (n - i < count) {
      Put(row, rowBytes, at, d + i, n - i, false);
      return Fail(error, "delta row replacement runs past the data");
    }
    Put(row, rowBytes, at, d + i, count, false);
    i += count;
    at += count;
  }
  return true;
}

// Reads an extension of a method-9 field: bytes are added while they are 255.
bool Extend(const uint8_t* d, size_t n, size_t& i, size_t& value) {
  uint8_t more;
  do {
    if (i >= n) return false;
    more = d[i++];
    value += more;
  } while (more == 255);
  return true;
}

// Replacement delta row (method 9). Bit 7 clear: 4-bit offset (15 extends), 3-bit count-1
// (7 extends), then the literal bytes. Bit 7 set: 2-bit offset (3 extends), 5-bit count-2
// (31 extends), then one byte repeated. Offset extensions come before count extensions.
bool ReplacementDeltaRow(const uint8_t* d, size_t n, Bytes& row, size_t rowBytes, std::string* error) {
  size_t i = 0, at = 0;
  while (i < n) {
    uint8_t cmd = d[i++];
    bool rle = cmd & 0x80;
    size_t offset = rle ? (cmd >> 5) & 0x03 : (cmd >> 3) & 0x0F;
    // The bias is added here, so the extension tests below compare with 33 (31 + 2) and 8 (7 + 1).
    // Example: 0xA3 is a repeat with offset 1 and count 5.
    size_t count = rle ? (cmd & 0x1F) + 2 : (cmd & 0x07) + 1;
    if (offset == (rle ? 3u : 15u) && !Extend(d, n, i, offset))
      return Fail(error, "method 9 offset runs past the data");
    if (count == (rle ? 33u : 8u) && !Extend(d, n, i, count)) return Fail(error, "method 9 count runs past the data");
    at += offset;
    size_t need = rle ? 1 : count;
    if (n - i < need) {
      if (!rle) Put(row, rowBytes, at, d + i, n - i, false);
      return Fail(error, "method 9 replacement runs past the data");
    }
    Put(row, rowBytes, at, d + i, count, rle);
    i += need;
    at += count;
  }
  return true;
}

}  // namespace

// Control 0 to 127 copies that many bytes plus one; a negative control repeats the next byte, so
// FE AA gives three AA bytes. What `out` already holds counts towards `limit`.
bool UnpackBits(const uint8_t* d, size_t n, Bytes& out, size_t limit, std::string* error) {
  size_t i = 0;
  while (i < n) {
    int8_t ctl = static_cast<int8_t>(d[i++]);
    if (ctl == -128) continue;  // no operation
    if (ctl >= 0) {
      size_t count = static_cast<size_t>(ctl) + 1;
      if (n - i < count) {
        out.insert(out.end(), d + i, d + n);
        return Fail(error, "PackBits literal run passes the end of the data");
      }
      if (out.size() + count > limit) return Fail(error, "PackBits data decodes to more bytes than expected");
      out.insert(out.end(), d + i, d + i + count);
      i += count;
    } else {
      size_t count = static_cast<size_t>(1 - ctl);
      if (i >= n) return Fail(error, "PackBits repeat run passes the end of the data");
      if (out.size() + count > limit) return Fail(error, "PackBits data decodes to more bytes than expected");
      out.insert(out.end(), count, d[i++]);
    }
  }
  return true;
}

bool DecodeRasterRow(int method, const uint8_t* data, size_t size, Bytes& seed, size_t rowBytes, std::string* error) {
  // With no data, methods 0 to 2 produce a blank row, while 3 and 9 leave the previous row's
  // content standing.
  if (!data) size = 0;
  if (rowBytes > kMaxRowBytes) rowBytes = kMaxRowBytes;
  bool ok = true;
  switch (method) {
    case 0:
    case 1:
    case 2: {
      // These methods do not depend on the previous row, so the row is built apart and then
      // replaces the seed, also when decoding failed.
      Bytes row;
      if (method == 0) {
        Put(row, rowBytes, 0, data, size, false);
      } else if (method == 1) {
        ok = RunLength(data, size, row, rowBytes, error);
      } else {
        Bytes raw;
        // The limit is kMaxRowBytes, not rowBytes, so data longer than a fixed row is clipped by
        // Put instead of being an error.
        ok = UnpackBits(data, size, raw, kMaxRowBytes, error);
        Put(row, rowBytes, 0, raw.data(), raw.size(), false);
      }
      if (rowBytes) row.resize(rowBytes, 0);
      seed = std::move(row);
      return ok;
    }
    case 3:
    case 9:
      // The seed is edited in place, so it must have the fixed width first: bytes no command
      // touches carry over from the previous row.
      if (rowBytes) seed.resize(rowBytes, 0);
      return method == 3 ? DeltaRow(data, size, seed, rowBytes, error)
                         : ReplacementDeltaRow(data, size, seed, rowBytes, error);
    default:
      return Fail(error, "compression method " + std::to_string(method) + " is not a row method");
  }
}

bool DecodeAdaptiveBlock(const uint8_t* data, size_t size, size_t rowBytes, std::vector<Bytes>& rows,
                         std::string* error) {
  if (!data) size = 0;
  Bytes seed(std::min(rowBytes, kMaxRowBytes), 0);
  size_t i = 0;
  while (i < size) {
    if (size - i < 3) return Fail(error, "entry header cut off at byte " + std::to_string(i));
    uint8_t cmd = data[i];
    // Big-endian: a data length for commands 0 to 3, a number of rows for 4 and 5. 01 2C is 300.
    size_t count = (size_t{data[i + 1]} << 8) | data[i + 2];
    i += 3;
    if (cmd <= 3) {
      // Block size takes precedence over the entry's length.
      size_t len = std::min(count, size - i);
      std::string err;
      bool ok = DecodeRasterRow(cmd, data + i, len, seed, rowBytes, &err);
      // A row that failed is appended too, so rows.size() is its 1-based number in the message
      // below.
      rows.push_back(seed);
      i += len;
      if (!ok) return Fail(error, "row " + std::to_string(rows.size()) + ": " + err);
      if (len < count) return Fail(error, "entry length " + std::to_string(count) + " passes the end of the block");
    } else if (cmd == 4 || cmd == 5) {
      if (rows.size() + count > streamdecoder_detail::kMaxRowsPerImage) {
        return Fail(error, "row count passes the decoder's row limit");
      }
      // Only repeated rows are weighed, since command 4 appends rows that hold no bytes. Both
      // limits are tested before anything is appended.
      if (cmd == 5 && (rows.size() + count) * seed.size() > streamdecoder_detail::kMaxImageBytes) {
        return Fail(error, "repeated rows pass the decoder's memory limit");
      }
      // The seed is zeroed but keeps its length, so a delta row after blank rows starts from
      // white.
      if (cmd == 4) std::fill(seed.begin(), seed.end(), 0);
      for (size_t k = 0; k < count; ++k) rows.push_back(cmd == 4 ? Bytes{} : seed);
    } else {
      return Fail(error, "unknown entry command " + std::to_string(cmd) + " at byte " + std::to_string(i - 3));
    }
  }
  return true;
}

}  // namespace tamrix_test
