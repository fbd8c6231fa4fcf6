// CabCompressedBuffer: the utility library's reversible compression of registry blobs.
//
// Compressed form (little-endian):
//   offset 0, 4 bytes: u32 length of the uncompressed bytes (at most kMaxUncompressedSize)
//   offset 4:          a zlib stream (RFC 1950: deflate with header and Adler-32) of them
// UncompressBuffer accepts a form only when the stream ends exactly at the end of the
// input and inflates to exactly the stated length, so damaged or forged bytes are
// refused instead of being half read.
#pragma once

#include "v2util/bytebuffer.h"
#include "win/types.h"

class CabCompressedBuffer {
 public:
  // Largest uncompressed size either direction accepts: 16 MiB.
  static constexpr DWORD kMaxUncompressedSize = 16u * 1024u * 1024u;
  // The most that deflate can expand: 258 bytes from one match of at least 2 bits.
  static constexpr DWORD kMostDeflateRatio = 1032;

  // Compresses `length` bytes into `out` (replacing its contents). `level` is zlib's:
  // -1 the default, 0 none, 1 fastest to 9 smallest. Answers false, with `out` emptied,
  // for a null pointer with a length, an input over kMaxUncompressedSize or a bad level.
  static bool CompressBuffer(const BYTE* bytes, DWORD length, ByteBuffer& out, int level = -1);
  static bool CompressBuffer(const ByteBuffer& in, ByteBuffer& out, int level = -1) {
    return CompressBuffer(in.getLpbyte(), in.getDword(), out, level);
  }
  // Reverses CompressBuffer into `out` (replacing its contents). Answers false, with `out`
  // emptied, for input that is not exactly one compressed form (short header, stated
  // size over the limit, damaged stream, wrong length, trailing bytes).
  static bool UncompressBuffer(const BYTE* bytes, DWORD length, ByteBuffer& out);
  static bool UncompressBuffer(const ByteBuffer& in, ByteBuffer& out) {
    return UncompressBuffer(in.getLpbyte(), in.getDword(), out);
  }
};
