// ByteBuffer: owned bytes and the library's fixed byte forms (see bytebuffer.h).
#include "v2util/bytebuffer.h"
#include "win/littleendian.h"

#include <cstring>

// Holds a resizable byte array and converts it to and from fixed little-endian forms: 32-bit
// integers, zero-terminated UTF-16 text and records with a length in front. persistToByteStream
// appends such a record to another buffer, and initializeFromByteStream reads it back and returns
// the bytes consumed, so a caller can step from record to record. Raw sources that lie inside the
// buffer's own storage are copied before that storage changes.
ByteBuffer::ByteBuffer(DWORD size) : bytes_(size, 0) {}

ByteBuffer::ByteBuffer(const BYTE* data, DWORD size) {
  if (data) {
    bytes_.assign(data, data + size);
  } else {
    bytes_.assign(size, 0);
  }
}

// Low byte first, then a two-byte terminator that counts towards the size: "A" becomes 41 00 00
// 00.
ByteBuffer::ByteBuffer(const CXString& text) {
  const std::u16string& s = text.str();
  bytes_.reserve(s.size() * 2 + 2);
  for (char16_t c : s) {
    bytes_.push_back(static_cast<BYTE>(c & 0xFF));
    bytes_.push_back(static_cast<BYTE>(c >> 8));
  }
  bytes_.push_back(0);
  bytes_.push_back(0);
}

void ByteBuffer::setWithLpbyte(const BYTE* data, DWORD size) {
  if (!data) {  // no source: `size` zero bytes, as the constructor does
    bytes_.assign(size, 0);
    return;
  }
  // `data` may point into this buffer: build the copy before replacing.
  std::vector<BYTE> copy(data, data + size);
  bytes_.swap(copy);
}

void ByteBuffer::append(const BYTE* data, DWORD size) {
  if (!data || size == 0) return;
  if (data >= bytes_.data() && data < bytes_.data() + bytes_.size()) {
    // Appending part of itself: the insert could reallocate under `data`.
    std::vector<BYTE> copy(data, data + size);
    bytes_.insert(bytes_.end(), copy.begin(), copy.end());
    return;
  }
  bytes_.insert(bytes_.end(), data, data + size);
}

// Adds the characters alone, with no terminator, unlike the UTF-16 constructor.
void ByteBuffer::appendAscii(const CXString& text) {
  const std::string ansi = text.GetAsMultiByte();
  append(reinterpret_cast<const BYTE*>(ansi.data()), static_cast<DWORD>(ansi.size()));
}

ByteBuffer ByteBuffer::createFromLongValue(LONG value) {
  const uint32_t v = static_cast<uint32_t>(value);
  BYTE b[4];
  LittleEndian::WriteDword(b, v);
  return ByteBuffer(b, 4);
}

// Short buffers are zero-extended, not sign-extended: 34 12 reads as 0x1234 and a lone FF as 255.
// Bytes past the fourth are ignored.
LONG ByteBuffer::getAsLongValue() const {
  uint32_t v = 0;
  const size_t n = bytes_.size() < 4 ? bytes_.size() : 4;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(bytes_[i]) << (8 * i);
  return static_cast<LONG>(v);
}

CXString ByteBuffer::getAsStringValue() const {
  const size_t units = bytes_.size() / 2;  // an odd last byte is no unit
  std::u16string s;
  s.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    const char16_t c = static_cast<char16_t>(LittleEndian::ReadWord(bytes_.data() + 2 * i));
    if (c == 0) break;
    s.push_back(c);
  }
  return CXString(std::move(s));
}

CXString ByteBuffer::getAsStringValueFromAnsiBuffer() const {
  return CXString::FromAnsi(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
}

void ByteBuffer::persistToByteStream(ByteBuffer& stream) const {
  // Writing into itself: the length prefix would land in the very bytes still to be appended, so a
  // snapshot is written instead.
  if (&stream == this) {
    const ByteBuffer copy(*this);
    copy.persistToByteStream(stream);
    return;
  }
  const ByteBuffer length = createFromLongValue(static_cast<LONG>(getDword()));
  stream.reserve(stream.getDword() + 4 + getDword());
  stream.append(length);
  stream.append(*this);
}

// Returns the bytes used, prefix included, or 0 on failure with the buffer left as it was. 03 00
// 00 00 41 42 43 gives three bytes and returns 7; an empty record returns 4.
DWORD ByteBuffer::initializeFromByteStream(const BYTE* stream, DWORD available) {
  if (!stream || available < 4) return 0;
  const uint32_t length = LittleEndian::ReadDword(stream);
  if (length > available - 4) return 0;  // a forged or truncated length
  setWithLpbyte(stream + 4, length);
  return 4 + length;
}

DWORD ByteBuffer::initializeFromByteStream(const ByteBuffer& stream, DWORD offset) {
  // Also the normal end of a record walk, and it keeps the subtraction below from wrapping.
  if (offset >= stream.getDword()) return 0;
  return initializeFromByteStream(stream.getLpbyte() + offset, stream.getDword() - offset);
}

// Nulls the caller's pointer, so a second call deletes null and does nothing.
void DeleteByteBuffer(ByteBuffer** owner) {
  if (owner == nullptr) return;
  delete *owner;
  *owner = nullptr;
}
