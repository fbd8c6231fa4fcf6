// MS feature codes: the data model's features that stand for the public DEVMODE's fields
// (the MS feature table of devmode/ maps them), as the folders that read them by number
// name them. The comment gives the feature catalogue's name. They sit here, not beside the
// table, because settings/, below devmode/, reads them too.
#pragma once

#include <cstdint>

inline constexpr int32_t kMsOrientation = 3;   // FEAT_MS_ORIENTATION
inline constexpr int32_t kMsScale = 4;        // FEAT_MS_SCALE
inline constexpr int32_t kMsCopies = 5;        // FEAT_MS_COPIES
inline constexpr int32_t kMsCollate = 6;       // FEAT_MS_COLLATION
inline constexpr int32_t kMsResolution = 8;    // FEAT_MS_RESOLUTION
inline constexpr int32_t kMsColor = 9;         // FEAT_MS_COLOR_MODE
inline constexpr int32_t kMsDuplex = 10;       // FEAT_MS_INTERNAL_SIDES_IMAGED
inline constexpr int32_t kMsPaperSize = 12;    // FEAT_MS_INTERNAL_PAPER_SIZE
inline constexpr int32_t kMsPaperWidth = 13;   // FEAT_MS_INTERNAL_PAPER_WIDTH, tenths of a millimetre
inline constexpr int32_t kMsPaperLength = 14;  // FEAT_MS_INTERNAL_PAPER_LENGTH, tenths of a millimetre
