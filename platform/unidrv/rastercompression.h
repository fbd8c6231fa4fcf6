// Unidrv's own compression of image rows for PCL XL ReadImage blocks (published PCL XL
// formats): RLECompression is TIFF PackBits over the block's padded rows; DeltaRowCompression
// sends each row as a 16-bit little-endian length and the row's delta against the row
// before it (delta-row commands as PCL 5 method 3), the first row against zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace unidrv {

// PCL XL CompressMode values.
enum class XlCompression : uint8_t { None = 0, Rle = 1, DeltaRow = 3 };

// Appends the PackBits form of `n` bytes to `out`.
void PackBits(const uint8_t* data, size_t n, std::vector<uint8_t>& out);

// Appends the delta-row commands that turn `seed` into `row` (both `n` bytes) to `out`;
// nothing when they are equal.
void DeltaRow(const uint8_t* row, const uint8_t* seed, size_t n, std::vector<uint8_t>& out);

// The shortest form of one ReadImage block: `rows` rows of `rowBytes`, each followed by
// `padded - rowBytes` pad bytes in `block` (padded rows, as NoCompression sends them).
// `out` receives the data, the answer says which form it is.
XlCompression CompressImageBlock(const std::vector<uint8_t>& block, uint32_t rowBytes, uint32_t padded,
                                 uint32_t rows, std::vector<uint8_t>& out);

}  // namespace unidrv
