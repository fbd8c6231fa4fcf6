// MsCachedDeviceCapabilities: the paper, resolution and input-bin vectors.
#include "devicecaps/msdevicecapabilities-cachedvectors.h"

// Turns the status-returning reads of a privately owned capability object into plain vectors. The
// constructor sets the devmode kind before it may ask for cached values to be deleted, and each
// getter passes on its printer together with the stored reader, which must therefore outlive this
// object.
MsCachedDeviceCapabilities::MsCachedDeviceCapabilities(AttributeBytesReader* reader, int32_t kind)
    : reader_(reader), capabilities_(std::make_unique<MSDeviceCapabilities>()) {
  capabilities_->SetDevmodeKind(kind);
  if (kind == 3 || kind == 10500 || kind == 10501) capabilities_->DeleteCachedCapabilities();
}

MsCachedDeviceCapabilities::~MsCachedDeviceCapabilities() = default;

std::vector<_tag_InputBinRec> MsCachedDeviceCapabilities::GetInputBinDataVector(HANDLE printer) {
  std::vector<_tag_InputBinRec> bins;
  // Clearing on failure keeps partial records from the caller, who cannot tell a failed read from
  // an empty result.
  if (FAILED(capabilities_->GetInputBinDataCachedDeviceCapabilitiesVector(printer, reader_, bins))) bins.clear();
  return bins;
}

std::vector<MsPaperRecord> MsCachedDeviceCapabilities::GetPaperDatabaseVector(HANDLE printer) {
  std::vector<MsPaperRecord> papers;
  if (FAILED(capabilities_->GetPaperDatabaseCachedDeviceCapabilitiesVector(printer, reader_, papers))) papers.clear();
  return papers;
}

std::vector<ResolutionRecord> MsCachedDeviceCapabilities::GetResolutionEnumsVector(HANDLE printer) {
  std::vector<ResolutionRecord> resolutions;
  if (FAILED(capabilities_->GetResolutionEnumsCachedDeviceCapabilitiesVector(printer, reader_, resolutions)))
    resolutions.clear();
  return resolutions;
}
