// TrayHandler: lookups, names, device bins added by the data model, and tray values
// built from media types.
#include "settings/trayhandler.h"

#include <algorithm>

#include "common/datamodelids.h"
#include "common/printertext.h"
#include "ddi/devmode.h"
#include "v2core/datasource.h"
#include "v2core/featurerefs.h"
#include "v2core/featureservices.h"
#include "v2util/productstringloader.h"

namespace {

// Paths of the data model that the handler reads and sets.
const FeatureIdWithContext kTrayInMedia{210, 193};
// Source list for RefreshTrayValuesFromMediaTypes, which writes the matching trays to the path
// below and to kTrayInMedia.
const FeatureIdWithContext kMediaTypeInCurrentMedia{477, 210, 175};
const FeatureIdWithContext kTrayKeyInTrayList{192, 710};

ValueId TrayOf(const InputBinRecord& rec) { return ValueId(static_cast<int32_t>(rec.trayValue)); }

}  // namespace

// Only stores the pointers; nothing is read from the printer until a lookup asks for it.
TrayHandler::TrayHandler(ProductStringLoader* stringLoader, AttributeBytesReader* settingsReader, HANDLE printer,
                         MSDeviceCapabilities* deviceCapabilities)
    : stringLoader_(stringLoader),
      deviceCapabilities_(deviceCapabilities),
      printer_(printer),
      settingsReader_(settingsReader) {}

TrayHandler::~TrayHandler() = default;

// featureServices_ and rootProvider_ are tested before use in this code, so lookups also work
// without a data model.
void TrayHandler::SetDataModelInterfaces(FeatureServices* featureServices, DataModelRoot* root,
                                         DataModelSettingsView* settingsView, DataModelRootProvider* rootProvider) {
  featureServices_ = featureServices;
  root_ = root;
  settingsView_ = settingsView;
  rootProvider_ = rootProvider;
}

// ---- Searches: user mappings in list order, device bins in ascending bin order.

const InputBinRecord* TrayHandler::FindUserBin(int32_t bin) const {
  // The result points into userMappings_ and is invalid once LoadTrayMappings or
  // PruneStaleTrayMappings changes the list.
  auto it = std::find_if(userMappings_.begin(), userMappings_.end(),
                         [bin](const InputBinRecord& r) { return r.binId == bin; });
  return it == userMappings_.end() ? nullptr : &*it;
}

const InputBinRecord* TrayHandler::FindUserTray(const ValueId& tray) const {
  auto it = std::find_if(userMappings_.begin(), userMappings_.end(),
                         [&tray](const InputBinRecord& r) { return TrayOf(r) == tray; });
  return it == userMappings_.end() ? nullptr : &*it;
}

const TrayHandler::DeviceBin* TrayHandler::FindDeviceBin(int32_t bin) const {
  auto it = deviceBins_.find(bin);
  return it == deviceBins_.end() ? nullptr : &it->second;
}

// The map is keyed by bin, so a tray needs a linear walk. If bins 258 and 260 hold the same tray,
// 258 is found.
std::map<int32_t, TrayHandler::DeviceBin>::const_iterator TrayHandler::FindDeviceTray(const ValueId& tray) const {
  return std::find_if(deviceBins_.begin(), deviceBins_.end(), [&tray](const auto& b) { return b.second.tray == tray; });
}

// ---- Lookups.

int32_t TrayHandler::GetBinForTrayValue(const ValueId& tray, bool skipUserMappings) {
  EnsureFirst();
  if (!skipUserMappings) {
    if (const InputBinRecord* m = FindUserTray(tray)) return m->binId;
  }
  auto it = FindDeviceTray(tray);
  // 0 stands for "no bin"; GetBinNameHelper treats it that way too and skips its searches.
  return it == deviceBins_.end() ? 0 : it->first;
}

ValueId TrayHandler::GetTrayValueForBin(int32_t bin) {
  EnsureFirst();
  // Form source is answered before the searches, so a user mapping for that bin number has no
  // effect here.
  if (bin == DMBIN_FORMSOURCE) return ValueId(kAutomaticTray);
  if (const InputBinRecord* m = FindUserBin(bin)) return TrayOf(*m);
  if (const DeviceBin* d = FindDeviceBin(bin)) return d->tray;
  return ValueId(kAutomaticTray);
}

// Unlike GetTrayValueForBin, reports an unknown bin as kNotSet instead of the automatic tray, and
// gives form source no special treatment. Use it where the caller must tell unmapped bins apart.
int32_t TrayHandler::GetTrayValueEnumForBin(int32_t bin) {
  EnsureFirst();
  if (const InputBinRecord* m = FindUserBin(bin)) return TrayOf(*m).GetValueEnum();
  if (const DeviceBin* d = FindDeviceBin(bin)) return d->tray.GetValueEnum();
  return ValueId::kNotSet;
}

// Trays and media types are separate features linked only by name: a tray counts as a media type
// when its CPSS text is also a value of kFeatureMediaType.
bool TrayHandler::IsMediaTypeValueName(const ValueId& tray) {
  return ValueId::DoesValueIdExist(kFeatureMediaType, tray.GetAsCpssString());
}

int32_t TrayHandler::GetMediaTypeForTrayValue(const ValueId& tray) {
  EnsureFirst();
  if (!IsMediaTypeValueName(tray)) return ValueId::kNotSet;
  const int32_t media = ValueId(kFeatureMediaType, tray.GetAsCpssString()).GetValueEnum();
  // Numbers from kFirstUserNamed upwards are user-named media types and are reported as kNotSet,
  // so callers get built-in ones only.
  return media < ValueId::kFirstUserNamed ? media : ValueId::kNotSet;
}

bool TrayHandler::IsBinMapped(int32_t bin) {
  if (bin == DMBIN_FORMSOURCE) return true;
  EnsureFirst();
  return FindUserBin(bin) || FindDeviceBin(bin);
}

bool TrayHandler::IsTrayValueMapped(const ValueId& tray) {
  if (tray == kAutomaticTray) return true;
  EnsureFirst();
  return FindUserTray(tray) || FindDeviceTray(tray) != deviceBins_.end();
}

// ---- Names.

CXString TrayHandler::GetTrayDisplayName(const ValueId& tray, bool skipUserMappings) {
  EnsureFirst();
  return GetTrayDisplayNameHelper(tray, skipUserMappings);
}

// Tries the user's name, the device bin's name, the product string, the value's own display text
// and finally the default tray name, moving on whenever the result is empty. It does not load
// anything itself, because EnsureTrayMappingsLoaded calls it while filling deviceBins_.
CXString TrayHandler::GetTrayDisplayNameHelper(const ValueId& tray, bool skipUserMappings) {
  CXString name;
  if (!skipUserMappings) {
    for (const InputBinRecord& m : userMappings_)
      if (TrayOf(m) == tray) name = CXString::FromFixedArray(m.name);  // the last one wins
  }
  if (name.IsEmpty()) {
    auto it = FindDeviceTray(tray);
    if (it != deviceBins_.end()) name = it->second.name;
  }
  if (name.IsEmpty() && stringLoader_) {
    // A tray named after a media type shows the media type's text.
    ValueId named = tray;
    if (IsMediaTypeValueName(tray)) {
      const int32_t media = GetMediaTypeForTrayValue(tray);
      // For a user-named media type the lookup gives kNotSet, and the tray's own value is used for
      // the text.
      if (media != ValueId::kNotSet) named = ValueId(media);
    }
    name = stringLoader_->GetStringForValue(static_cast<uint32_t>(named.GetValueEnum()));
    if (name.IsEmpty()) name = named.GetDisplayString();
  }
  if (name.IsEmpty() && stringLoader_) name = stringLoader_->LoadStringW(kDefaultTrayNameString);
  return name;
}

CXString TrayHandler::GetBinName(int32_t bin) {
  EnsureFirst();
  return GetBinNameHelper(bin);
}

CXString TrayHandler::GetBinNameHelper(int32_t bin) {
  if (bin != 0) {
    // A user mapping ends the search even if its name is empty; there is no fallback as in
    // GetTrayDisplayNameHelper.
    if (const InputBinRecord* m = FindUserBin(bin)) return CXString::FromFixedArray(m->name);
    if (const DeviceBin* d = FindDeviceBin(bin)) return d->name;
  }
  if (!stringLoader_) return CXString();
  // A tray feature that must hold a value names the automatic tray; otherwise, and
  // without a data model to ask, the product's default tray name.
  if (featureServices_ && featureServices_->GetCapabilities(kTrayInMedia).IsRequired())
    return stringLoader_->GetStringForValue(kAutomaticTray);
  return stringLoader_->LoadStringW(kDefaultTrayNameString);
}

CXString TrayHandler::GetTrayMappingName() {
  EnsureFirst();
  // mappingName_ can hold the name from a blob that LoadTrayMappings then rejected, so it counts
  // only while mappings exist.
  return userMappings_.empty() ? CXString() : mappingName_;
}

CXString TrayHandler::DescribeBinMapping(int32_t bin) {
  EnsureFirst();
  CXString text;
  if (const InputBinRecord* m = FindUserBin(bin))
    // The quoted name and tray text go into printer comments: they pass the text gate.
    text.Format(u"\"%s\" (%d) is mapped to \"%s\"", SanitizePrinterText(CXString::FromFixedArray(m->name)), bin,
                SanitizePrinterText(TrayOf(*m).GetAsCpssString()));
  else
    text.Format(u"Unmapped (%d)", bin);
  return text;
}

// ---- Device bins.

void TrayHandler::AddTrayMapping(int32_t trayEnum, int32_t bin, const CXString& name) {
  CXString binName = name;
  if (binName.IsEmpty() && stringLoader_) binName = stringLoader_->GetStringForValue(static_cast<uint32_t>(trayEnum));
  // Replaces an entry already held for the bin, whereas the load from the device keeps the first.
  deviceBins_.insert_or_assign(bin, DeviceBin{ValueId(trayEnum), binName});
  // Also stops EnsureTrayMappingsLoaded from reading the device's bins; after one added mapping,
  // only ResetDeviceBins makes that happen again.
  deviceBinsLoaded_ = true;
}

void TrayHandler::AddTrayMappingForValue(const ValueId& tray, int32_t bin, const CXString& name) {
  AddTrayMapping(tray.GetValueEnum(), bin, name);
}

void TrayHandler::ResetDeviceBins() {
  deviceBins_.clear();
  deviceBinsLoaded_ = false;
}

// ---- Media types in trays.

bool TrayHandler::IsMediaTypeInTraysAllowed() {
  if (!stringLoader_) return false;
  const ProductData* product = stringLoader_->GetProductData();
  if (product && product->IsInitialized()) return product->IsMediaTypeInTraysAllowed();
  // Fallback for a loader without initialized product data. The handler's own copy is set up on
  // first need and reused afterwards.
  if (!ownProductData_.IsInitialized()) ownProductData_.Initialize(printer_, CXString(), 4, CXString());
  return ownProductData_.IsMediaTypeInTraysAllowed();
}

// Offers a tray for each built-in media type whose name is also a tray value, then drops user
// mappings to trays that are not offered.
void TrayHandler::RefreshTrayValuesFromMediaTypes() {
  if (!rootProvider_) return;
  DataModelRoot* root = rootProvider_->GetDataModelRoot();
  if (!root) return;
  bool allowed = false;
  // The product is asked only when the tray availability feature is absent; if it is present,
  // allowed stays false and nothing changes.
  if (!root->FeaturePresent(FeatureIdWithContext(kFeatureTrayAvailability), true, true))
    allowed = IsMediaTypeInTraysAllowed();
  if (!allowed) return;

  std::vector<ValueId> mediaTypes;
  mediaTypes.reserve(64);
  root->ReadOptionValues(kMediaTypeInCurrentMedia, mediaTypes);
  std::vector<ValueId> trays;
  trays.reserve(64);
  for (const ValueId& media : mediaTypes) {
    // User-named media types are left out, the same limit as in GetMediaTypeForTrayValue.
    if (media.GetValueEnum() >= ValueId::kFirstUserNamed) continue;
    const CXString text = media.GetAsCpssString();
    if (ValueId::DoesValueIdExist(kFeatureTray, text)) trays.push_back(ValueId(kFeatureTray, text));
  }
  // Added to what the trays already offer (the core merges when the flag is true).
  root->SetOptionValues(kTrayKeyInTrayList, trays, true);
  root->SetOptionValues(kTrayInMedia, trays, true);
  // Has to follow both SetOptionValues calls: it compares the mappings with kTrayInMedia, and
  // mappings to the trays just added would otherwise be erased.
  PruneStaleTrayMappings();
}

void TrayHandler::PruneStaleTrayMappings() {
  ResetDeviceBins();
  // Loads the user mappings alone; EnsureTrayMappingsLoaded would also refill the device bins that
  // were just cleared.
  LoadTrayMappings();
  if (featureServices_) NotifyFeatureServices();
  if (!rootProvider_ || userMappings_.empty()) return;
  DataModelRoot* root = rootProvider_->GetDataModelRoot();
  if (!root) return;
  std::vector<ValueId> offered;
  root->ReadOptionValues(kTrayInMedia, offered);
  // Erases from memory only. The entries stay in printer data until SaveTrayMappings writes the
  // shorter list.
  std::erase_if(userMappings_, [&offered](const InputBinRecord& m) {
    return std::find(offered.begin(), offered.end(), TrayOf(m)) == offered.end();
  });
}

// Uses featureServices_ without a test, so callers check it first, as PruneStaleTrayMappings does.
void TrayHandler::NotifyFeatureServices() {
  // An empty change bracket: the observers receive the changes of the tray values made
  // so far as one bundle.
  featureServices_->BeginChange();
  featureServices_->EndChange();
}
