// Checksums of the utility library: the standard CRC-32 and a stable 32-bit hash.
#pragma once

#include "v2util/bytebuffer.h"
#include "win/types.h"

class Crc32 {
 public:
  // Standard CRC-32 (the reflected 0xEDB88320 polynomial of zlib, PNG and Ethernet) of
  // `length` bytes. `seed` is the CRC to continue from, exactly as zlib's crc32() takes
  // it: 0 starts afresh (so "123456789" gives 0xCBF43926), and
  // GetCrc(b, nb, GetCrc(a, na)) equals the CRC of a followed by b. No bytes (or a null
  // pointer) answer the seed unchanged.
  static DWORD GetCrc(const BYTE* bytes, DWORD length, DWORD seed = 0);
  static DWORD GetCrc(const ByteBuffer& bytes, DWORD seed = 0) { return GetCrc(bytes.getLpbyte(), bytes.getDword(), seed); }
};

class Hash32 {
 public:
  // 32-bit FNV-1a (offset basis 0x811C9DC5, prime 0x01000193) of `length` bytes: stable
  // across processes and builds, not a cryptographic hash. No bytes answer 0x811C9DC5.
  static DWORD GetHash32(const BYTE* bytes, DWORD length);
  static DWORD GetHash32(const ByteBuffer& bytes) { return GetHash32(bytes.getLpbyte(), bytes.getDword()); }
};
