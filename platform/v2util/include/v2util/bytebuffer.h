// ByteBuffer: the utility library's owned byte string.
//
// Invariants: owns its bytes (copy is deep, move is cheap); getLpbyte() points at
// getDword() valid bytes (or is null when empty); no read ever goes past getDword().
//
// Byte forms (fixed for every user of the library):
// - long form: 4 bytes, little-endian, two's complement (createFromLongValue,
//   getAsLongValue);
// - text form of a CXString: its UTF-16LE units followed by a 2-byte NUL
//   (ByteBuffer(const CXString&), getAsStringValue);
// - persisted form: u32 little-endian length, then that many bytes
//   (persistToByteStream, initializeFromByteStream).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "v2util/cxstring.h"
#include "win/types.h"

class ByteBuffer {
 public:
  ByteBuffer() = default;
  // `size` zero bytes.
  explicit ByteBuffer(DWORD size);
  // A copy of `size` bytes at `data` (null data with size 0 gives an empty buffer; null
  // data with a size gives zero bytes).
  ByteBuffer(const BYTE* data, DWORD size);
  ByteBuffer(const void* data, DWORD size) : ByteBuffer(static_cast<const BYTE*>(data), size) {}
  // The text form of `text`: UTF-16LE units and a 2-byte NUL (2 x length + 2 bytes).
  explicit ByteBuffer(const CXString& text);
  ByteBuffer(const ByteBuffer&) = default;
  ByteBuffer(ByteBuffer&&) noexcept = default;
  ByteBuffer& operator=(const ByteBuffer&) = default;
  ByteBuffer& operator=(ByteBuffer&&) noexcept = default;

  // ---- Access.
  // The bytes (null when empty).
  const BYTE* getLpbyte() const { return bytes_.empty() ? nullptr : bytes_.data(); }
  BYTE* getLpbyte() { return bytes_.empty() ? nullptr : bytes_.data(); }
  // Number of bytes.
  DWORD getDword() const { return static_cast<DWORD>(bytes_.size()); }
  bool isEmpty() const { return bytes_.empty(); }
  const std::vector<BYTE>& bytes() const { return bytes_; }

  // ---- Changes.
  // Replaces the contents with a copy of `size` bytes at `data`.
  void setWithLpbyte(const BYTE* data, DWORD size);
  void append(const BYTE* data, DWORD size);
  void append(const ByteBuffer& other) { append(other.getLpbyte(), other.getDword()); }
  void append(BYTE b) { bytes_.push_back(b); }
  // Appends the ANSI (Windows-1252) bytes of `text`, without a terminating NUL.
  void appendAscii(const CXString& text);
  // New size: keeps the leading bytes, pads with zero bytes.
  void resize(DWORD size) { bytes_.resize(size, 0); }
  void reserve(DWORD size) { bytes_.reserve(size); }
  void clear() { bytes_.clear(); }

  // ---- Typed readings and makers.
  // The 4-byte little-endian form of `value`.
  static ByteBuffer createFromLongValue(LONG value);
  // Reads the long form. A buffer shorter than 4 bytes is read as the bytes present,
  // zero-extended (so an empty buffer gives 0); bytes after the 4th are ignored.
  LONG getAsLongValue() const;
  // Reads UTF-16LE text up to the first NUL unit or the end of the buffer; an odd last
  // byte is ignored.
  CXString getAsStringValue() const;
  // Reads ANSI text up to the first NUL byte or the end of the buffer.
  CXString getAsStringValueFromAnsiBuffer() const;
  // The first byte; 0 when empty.
  BYTE getAsByteValue() const { return bytes_.empty() ? 0 : bytes_[0]; }

  // ---- Self-delimiting persisted form.
  // Appends the persisted form (u32 LE length + bytes) of this buffer to `stream`.
  void persistToByteStream(ByteBuffer& stream) const;
  // Reads one persisted form from `available` bytes at `stream`. Answers the bytes
  // consumed (4 + length), or 0 when the stream is shorter than 4 bytes or its length
  // runs past `available`; on 0 this buffer is left unchanged.
  DWORD initializeFromByteStream(const BYTE* stream, DWORD available);
  // As above, reading from `stream` starting at `offset`.
  DWORD initializeFromByteStream(const ByteBuffer& stream, DWORD offset = 0);

  friend bool operator==(const ByteBuffer& a, const ByteBuffer& b) { return a.bytes_ == b.bytes_; }

 private:
  std::vector<BYTE> bytes_;
};

// A buffer shared by its holders (such as a property bag and the process-wide cache);
// holders never change it in place.
template <class T>
using SharedPtr = std::shared_ptr<T>;

// Deletes the buffer that `*owner` points to, if any, and clears `*owner`. A null
// `owner` does nothing.
void DeleteByteBuffer(ByteBuffer** owner);
