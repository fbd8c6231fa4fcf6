// Resolution: a cross-feed x feed resolution of the data model with its units.
#pragma once

#include <cstdint>

// Units code of a resolution in dots per inch; the only unit the driver uses.
inline constexpr int32_t kResolutionUnitsDpi = 3;

class Resolution {
 public:
  // 600 x 600 dpi, the model's default resolution.
  Resolution() = default;
  Resolution(int32_t crossFeed, int32_t feed, int32_t units = kResolutionUnitsDpi)
      : crossFeed_(crossFeed), feed_(feed), units_(units) {}

  // Dots across the paper path (x).
  int32_t GetCrossFeedValue() const { return crossFeed_; }
  // Dots along the paper path (y).
  int32_t GetFeedValue() const { return feed_; }
  int32_t GetUnits() const { return units_; }

  // Equal when x, y and the units agree.
  friend bool operator==(const Resolution&, const Resolution&) = default;

 private:
  int32_t crossFeed_ = 600;
  int32_t feed_ = 600;
  int32_t units_ = kResolutionUnitsDpi;
};
