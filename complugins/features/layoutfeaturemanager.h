// LayoutFeatureManager: the job-layout facts that the start of every page stores in the
// PDEV (items 8 and 32) from the driver's capability words and the page's settings. It
// is made on the stack for the one call and dropped right after it.
#pragma once

#include <cstdint>

#include "ddi/printoem.h"
#include "win/types.h"

class AttributeBytesReader;

class LayoutFeatureManager {
 public:
  LayoutFeatureManager() = default;
  virtual ~LayoutFeatureManager() = default;
  LayoutFeatureManager(const LayoutFeatureManager&) = delete;
  LayoutFeatureManager& operator=(const LayoutFeatureManager&) = delete;

  // Reads the capability words of `printer` and the layout settings of `settings`.
  void InitializeJobLayout(HANDLE printer, AttributeBytesReader& settings);
  // Stores the job layout mode (0, 1 or 2) as item 8 and the second layout result (0 or
  // 1) as item 32 of the PDEV of `pdevobj`, from `settings` (the page's DEVMODE).
  void ApplyJobLayoutToPdevItems(PDEVOBJ pdevobj, AttributeBytesReader& settings);

  uint64_t GetKindWord() const { return kindWord_; }
  bool IsDirectLayout() const { return directLayout_; }
  bool IsClientLayout() const { return clientLayout_; }
  bool IsSecondLayoutMode() const { return secondLayoutMode_; }

 private:
  uint64_t kindWord_ = 0;        // capability word for the mask 0x7C0
  bool capability4000_ = false;  // bit 0x4000 of the word for the mask 0x6000
  bool directLayout_ = false;
  bool clientLayout_ = false;
  bool secondLayoutMode_ = false;
};
