#include "features/watermarkverticalfeature.h"

void WatermarkVerticalFeature::Reset() {
  pageBlock_.reset();
  startBlock_.reset();
  writer_ = nullptr;
}

void WatermarkVerticalFeature::TakeBlocksFrom(WatermarkVerticalFeature& old) {
  ClearJobFlags();
  pageBlock_ = std::move(old.pageBlock_);
  startBlock_ = std::move(old.startBlock_);
}
