#include "v2util/cabcompressedbuffer.h"
#include "win/littleendian.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr DWORD kHeaderSize = 4;

}  // namespace

bool CabCompressedBuffer::CompressBuffer(const BYTE* bytes, DWORD length, ByteBuffer& out, int level) {
  out.clear();
  if ((bytes == nullptr && length != 0) || length > kMaxUncompressedSize) return false;
  if (level < -1 || level > 9) return false;

  const uLong bound = compressBound(length);
  ByteBuffer result(static_cast<DWORD>(kHeaderSize + bound));
  BYTE* p = result.getLpbyte();
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(length >> (8 * i));

  static const BYTE kEmpty = 0;
  uLongf produced = bound;
  if (compress2(p + kHeaderSize, &produced, bytes != nullptr ? bytes : &kEmpty, length, level) != Z_OK) return false;
  result.resize(static_cast<DWORD>(kHeaderSize + produced));
  out = std::move(result);
  return true;
}

bool CabCompressedBuffer::UncompressBuffer(const BYTE* bytes, DWORD length, ByteBuffer& out) {
  out.clear();
  if (bytes == nullptr || length <= kHeaderSize) return false;
  const DWORD expected = LittleEndian::ReadDword(bytes);
  if (expected > kMaxUncompressedSize) return false;
  // Deflate never expands more than 1032 to 1, so a stated length beyond that of the
  // stream is forged: refused before its room is allocated (a few bytes could otherwise
  // claim 16 MiB).
  if (expected > static_cast<uint64_t>(length - kHeaderSize) * kMostDeflateRatio) return false;

  ByteBuffer result(expected);
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(bytes + kHeaderSize);
  zs.avail_in = length - kHeaderSize;
  // One spare byte of room: a stream that would inflate past the stated length uses it
  // and is refused, instead of stopping silently at the limit.
  BYTE spare = 0;
  zs.next_out = expected != 0 ? result.getLpbyte() : &spare;
  zs.avail_out = expected;
  int rc = inflate(&zs, Z_FINISH);
  if (rc == Z_BUF_ERROR && zs.avail_out == 0) {
    zs.next_out = &spare;
    zs.avail_out = 1;
    rc = inflate(&zs, Z_FINISH);
    if (rc == Z_STREAM_END && zs.avail_out == 0) rc = Z_DATA_ERROR;  // longer than stated
  }
  const bool ok = rc == Z_STREAM_END && zs.avail_in == 0 && zs.total_out == expected;
  inflateEnd(&zs);
  if (!ok) return false;
  out = std::move(result);
  return true;
}
