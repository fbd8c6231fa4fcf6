// The driver's capability word (PrintDriver::GetDriverCapability): the kind of driver the
// printer's driver files name (PCL 5, PCL XL, PostScript and the extra kinds) and its
// colour bits. Every folder that asks the word reads its bits by these names.
#pragma once

#include <cstdint>

namespace msdriver {
inline constexpr uint64_t kKindMask = 0x7C0;  // the kind bits, also what the word is asked for
inline constexpr uint64_t kLanguageMask = 0xF;
inline constexpr uint64_t kColourMask = 0x1800;
inline constexpr uint64_t kKindPcl5 = 0x80;
inline constexpr uint64_t kKindPclXl = 0x40;
inline constexpr uint64_t kKindPostScript = 0x200;
inline constexpr uint64_t kKind0x100 = 0x100;
inline constexpr uint64_t kKind0x400 = 0x400;
inline constexpr uint64_t kColour = 0x800;
inline constexpr uint64_t kMonochrome = 0x1000;
}  // namespace msdriver
