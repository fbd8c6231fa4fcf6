// Little-endian fields at any address (no alignment needed): the byte order of every
// layout that the platform and the plug-in read or write (DEVMODE parts, registry blobs,
// stored records, stream headers). The one place these reads and writes are written.
#pragma once

#include <cstdint>

#include "win/types.h"

namespace LittleEndian {

inline WORD ReadWord(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD ReadDword(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}
inline uint64_t ReadQword(const BYTE* p) { return ReadDword(p) | (static_cast<uint64_t>(ReadDword(p + 4)) << 32); }

inline void WriteWord(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
inline void WriteDword(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace LittleEndian
