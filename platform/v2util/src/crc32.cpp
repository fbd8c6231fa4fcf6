#include "v2util/crc32.h"

#include <zlib.h>

DWORD Crc32::GetCrc(const BYTE* bytes, DWORD length, DWORD seed) {
  // zlib answers 0 for a null buffer whatever the seed; an empty input keeps the seed.
  if (bytes == nullptr || length == 0) return seed;
  // crc32_z takes a size_t length, so no 32-bit chunking is needed.
  return static_cast<DWORD>(crc32_z(seed, bytes, length));
}

DWORD Hash32::GetHash32(const BYTE* bytes, DWORD length) {
  DWORD hash = 0x811C9DC5u;
  if (bytes == nullptr) return hash;
  for (DWORD i = 0; i < length; ++i) {
    hash ^= bytes[i];
    hash *= 0x01000193u;
  }
  return hash;
}
