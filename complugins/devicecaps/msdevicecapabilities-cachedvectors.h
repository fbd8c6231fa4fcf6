// MsCachedDeviceCapabilities: the device's records as vectors, read for one question
// from the capability groups persisted in the private devmode.
//
// Each getter makes its answer from the blobs persisted in the reader's private devmode,
// through a fresh MSDeviceCapabilities, so earlier answers never leak into it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "devicecaps/msdevicecapabilities.h"
#include "v2core/inputbinrecord.h"
#include "win/types.h"

class AttributeBytesReader;

class MsCachedDeviceCapabilities {
 public:
  // `reader` (not owned, may be null) holds the private devmode; `kind` is the devmode
  // kind of the caller's own capability object. Kinds 3, 10500 and 10501 also delete the
  // new object's cached values (a new object deletes nothing).
  MsCachedDeviceCapabilities(AttributeBytesReader* reader, int32_t kind);
  virtual ~MsCachedDeviceCapabilities();
  MsCachedDeviceCapabilities(const MsCachedDeviceCapabilities&) = delete;
  MsCachedDeviceCapabilities& operator=(const MsCachedDeviceCapabilities&) = delete;

  // Slot 1: does nothing.
  virtual void Reserved() {}

  // The device papers of the printer, every record in stored order; empty on any failure.
  std::vector<MsPaperRecord> GetPaperDatabaseVector(HANDLE printer);
  // The device resolutions (the 200 x 200 dpi entry included); empty on any failure.
  std::vector<ResolutionRecord> GetResolutionEnumsVector(HANDLE printer);
  // The input-bin records of the printer, in stored order; empty on any failure.
  std::vector<_tag_InputBinRec> GetInputBinDataVector(HANDLE printer);

 private:
  AttributeBytesReader* reader_;
  std::unique_ptr<MSDeviceCapabilities> capabilities_;
};
