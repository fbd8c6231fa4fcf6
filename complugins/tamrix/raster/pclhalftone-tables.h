// The built-in threshold matrices of PclHalftone (data in pclhalftone-tables.cpp, made by
// scripts/gen-halftone-tables).
#pragma once

#include <cstdint>

namespace pclhalftone_tables {

// One record: W x H and six matrices of W x H bytes each, or null where the record has
// none, in this order: PCL 5 Normal, Hi-Brightness, Hi-Contrast, PCL XL Normal,
// Hi-Brightness, Hi-Contrast.
struct MatrixRecord {
  int32_t width;
  int32_t height;
  const uint8_t* matrices[6];
};

extern const MatrixRecord kRecord8430;        // 96 x 96, PCL 5 Normal only (product KP16)
extern const MatrixRecord kRecord8431P;       // 16 x 16, set P
extern const MatrixRecord kRecord8431Q;       // 16 x 16, set Q
extern const MatrixRecord kRecord8431HiA;     // 24 x 16, PCL XL only: 1200 dpi, first speed record
extern const MatrixRecord kRecord8431HiB;     // second speed record
extern const MatrixRecord kRecord8431HiC;     // third speed record
extern const MatrixRecord kRecord8431F1;      // 16 x 16, LAN fax
extern const MatrixRecord kRecord8431F2;
extern const MatrixRecord kRecord8431F3;
extern const MatrixRecord kRecord8432;        // 12 x 8, PCL 5 only
extern const MatrixRecord kRecord8434Pcl5;    // 128 x 128, PCL 5 Normal (product KP15)
extern const MatrixRecord kRecord8434PclXl;   // 256 x 256, PCL XL Normal (product KP15)

}  // namespace pclhalftone_tables
