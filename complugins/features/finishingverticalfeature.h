// FinishingVerticalFeature: keeps the data model's finishing-support feature in step with
// the finishing choice. Each PDEV owns one; EnablePDEV gives it the printer handle.
#pragma once

#include "win/types.h"

class FinishingVerticalFeature {
 public:
  FinishingVerticalFeature() = default;
  virtual ~FinishingVerticalFeature() = default;
  FinishingVerticalFeature(const FinishingVerticalFeature&) = delete;
  FinishingVerticalFeature& operator=(const FinishingVerticalFeature&) = delete;

  void SetPrinterHandle(HANDLE printer) { printer_ = printer; }
  // The PDEV's printer; invalid (all bits set) until EnablePDEV.
  HANDLE GetPrinterHandle() const { return printer_; }

 private:
  HANDLE printer_ = INVALID_HANDLE_VALUE;
};
