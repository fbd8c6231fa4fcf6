// ApplicationFeatureServices: the device resolution list and the resolution answers, the
// default margins and the cached device-capability questions.
#include <algorithm>

#include "settings/applicationfeatureservices.h"
#include "devicecaps/msdevicecapabilities-cachedvectors.h"
#include "v2core/featureservices.h"

// Resolution questions are answered from the settings view when there is one, otherwise from
// device records that LoadDeviceResolutionList reads through the settings reader and keeps until
// ClearResolutionList. Default margins are not stored here: both margin methods pass them through
// to the page size dictionary. Capability queries go to the owned capabilities object and need a
// reader and a printer.
void ApplicationFeatureServices::LoadDeviceResolutionList() {
  // With a data model the model answers resolution questions: the list is not read.
  resolutionListLoaded_ = resolutionListLoaded_ || featureServices_ != nullptr;
  if (resolutionListLoaded_ || !HasPrinter()) return;
  // Getting the reader can run RefreshServices, which empties the resolution list, so this must
  // come before the list is filled.
  AttributeBytesReader* reader = GetVDevmode(true);
  if (!reader) return;
  MsCachedDeviceCapabilities cached(reader, GetDeviceCapabilities()->GetDevmodeKind());
  deviceResolutions_ = cached.GetResolutionEnumsVector(printer_);
  // An empty result leaves the flag false, so the next question tries the read again.
  resolutionListLoaded_ = !deviceResolutions_.empty();
}

Resolution ApplicationFeatureServices::GetDefaultResolution() {
  Resolution answer(600, 600, kResolutionUnitsDpi);
  if (settingsView_) {
    settingsView_->GetCurrentSettings().GetResolutionFeature(kResolutionFeature).GetDefaultValue(answer, 3);
    return answer;
  }
  LoadDeviceResolutionList();
  const auto record = std::find_if(deviceResolutions_.begin(), deviceResolutions_.end(),
                                   [](const ResolutionRecord& r) { return r.kind == 0; });
  // The first record of kind 0 wins; without one, 600 x 600 dpi stands.
  if (record != deviceResolutions_.end()) answer = Resolution(record->x, record->y, kResolutionUnitsDpi);
  return answer;
}

bool ApplicationFeatureServices::IsResolutionSupported(Resolution resolution) {
  if (GetDataModelRoot() && settingsView_) {
    std::vector<Resolution> offered;
    offered.reserve(9);
    settingsView_->GetSupportedResolutions(kResolutionFeature, offered);
    return std::find(offered.begin(), offered.end(), resolution) != offered.end();
  }
  // When feature services are set, this marks the list loaded without reading it, so a list not
  // read earlier stays empty and the answer is false.
  LoadDeviceResolutionList();
  // The device records carry dpi; only x and y are compared.
  return std::any_of(deviceResolutions_.begin(), deviceResolutions_.end(), [&resolution](const ResolutionRecord& r) {
    // Both axes must match in order: a 1200 x 600 record does not answer for 600 x 1200.
    return r.x == resolution.GetCrossFeedValue() && r.y == resolution.GetFeedValue();
  });
}

void ApplicationFeatureServices::GetDefaultMargins(Dimension& left, Dimension& top, Dimension& right,
                                                   Dimension& bottom) {
  GetPageSizeDictionary(true)->GetDefaultMargins(left, top, right, bottom);
}

void ApplicationFeatureServices::SetDefaultMargins(const Dimension& left, const Dimension& top, const Dimension& right,
                                                   const Dimension& bottom) {
  GetPageSizeDictionary(true)->SetDefaultMargins(left, top, right, bottom);
}

HRESULT ApplicationFeatureServices::GetCachedDeviceCapabilities(uint16_t capability, void* output, DWORD* size) {
  AttributeBytesReader* reader = GetVDevmode(true);
  MSDeviceCapabilities* capabilities = GetDeviceCapabilities();
  // The call below dereferences the size pointer, so null has to be refused first.
  if (!reader || !capabilities || !HasPrinter() || !size) return E_FAIL;
  return capabilities->GetCachedDeviceCapabilities(nullptr, printer_, nullptr, capability, output, reader, nullptr,
                                                   *size, size);
}

// The resolution list and its flag stay as they are; ClearResolutionList is what forces a new
// read.
void ApplicationFeatureServices::ResetDeviceCapabilitiesCache() { GetDeviceCapabilities()->DeleteCachedCapabilities(); }
