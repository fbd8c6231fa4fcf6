// MSDeviceCapabilities: the object, its data-source and observer roles, the group
// update, and the data-model queries the builders share.
#include "devicecaps/msdevicecapabilities.h"

#include <algorithm>

#include "ddi/devmode.h"
#include "v2core/datasource.h"
#include "v2core/featureservices.h"
#include "v2core/mediahandler.h"
#include "v2util/cforms.h"
#include "v2util/crc32.h"
#include "v2util/driverloadedcontext.h"
#include "v2util/operatingsystem.h"
#include "v2util/productstringloader.h"

namespace {

// Features that live in the media collection of a tray (their path is 2, 210, F).
constexpr int32_t kTrayFeatures[] = {163, 164, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183,
                                     184, 185, 443, 444, 483, 578, 711, 732};

bool IsTrayFeature(int32_t feature) {
  return std::find(std::begin(kTrayFeatures), std::end(kTrayFeatures), feature) != std::end(kTrayFeatures);
}

// Registrations of RegisterForCurrentSettingsChanges: path and settings instance.
struct SettingsRegistration {
  FeatureIdWithContext path;
  SettingsInstanceId instance;
};

std::vector<SettingsRegistration> CurrentSettingsRegistrations() {
  // Path 192 with 855 pushed onto it, for the tray state. This entry and 252 watch the current
  // settings, while the others watch the capabilities instance.
  FeatureIdWithContext trayState(192);
  trayState.PushFeature(855, 0);
  return {{{477, 210, 168}, kSettingsInstanceIntegrateCapabilities},
          {{210, 193}, kSettingsInstanceIntegrateCapabilities},
          {{477, 210, 175}, kSettingsInstanceIntegrateCapabilities},
          {FeatureIdWithContext(45), kSettingsInstanceIntegrateCapabilities},
          {FeatureIdWithContext(247), kSettingsInstanceIntegrateCapabilities},
          {FeatureIdWithContext(46), kSettingsInstanceIntegrateCapabilities},
          {FeatureIdWithContext(94), kSettingsInstanceIntegrateCapabilities},
          {FeatureIdWithContext(252), kSettingsInstanceCurrent},
          {trayState, kSettingsInstanceCurrent}};
}

// Builders in the order UpdateCapabilityGroups runs them, with the bits that select each.
struct BuilderStep {
  DWORD bits;
  void (MSDeviceCapabilities::*build)();
};
// A step runs when the mask shares at least one bit with it, so any of the eleven bits in 0x7FF
// rebuilds the scalar group once and as a whole.
constexpr BuilderStep kBuilders[] = {
    {0x2000, &MSDeviceCapabilities::BuildPaperCaps},
    {0x4000, &MSDeviceCapabilities::BuildBinCaps},
    {0x8000, &MSDeviceCapabilities::BuildMediaCaps},
    {0x20000, &MSDeviceCapabilities::BuildMediaReadyCaps},
    {0x1000, &MSDeviceCapabilities::BuildDependentFilesCaps},
    {0x7FF, &MSDeviceCapabilities::BuildDevCaps},
    {0x800, &MSDeviceCapabilities::BuildResolutionCaps},
    {0x10000, &MSDeviceCapabilities::BuildStapleCaps},
};

}  // namespace

// INVALID_HANDLE_VALUE marks the handle as not yet set; code that needs a printer checks for it
// and for null.
MSDeviceCapabilities::MSDeviceCapabilities() : printer_(INVALID_HANDLE_VALUE) {}

MSDeviceCapabilities::~MSDeviceCapabilities() = default;

// Null until IntegrateSourceData has run, and Media() passes that null on, so callers test the
// result or rely on a query that did.
FeatureDefinitionInterface* MSDeviceCapabilities::Definitions() const {
  return integrator_ ? &integrator_->GetFeatureDefinitionInterface() : nullptr;
}

MediaHandler* MSDeviceCapabilities::Media() const {
  FeatureDefinitionInterface* definitions = Definitions();
  return definitions ? definitions->GetMediaHandler() : nullptr;
}

// Creates the product data on first use and keeps it. Initialize runs only in that first call, so
// the printer handle has to be set before then.
ProductData& MSDeviceCapabilities::Product() {
  if (!productData_) {
    productData_ = std::make_unique<ProductData>();
    if (printer_ != nullptr && printer_ != INVALID_HANDLE_VALUE)
      productData_->Initialize(printer_, CXString(), 4, CXString());
  }
  return *productData_;
}

// ---- Data source and observer.

void MSDeviceCapabilities::RegisterForIntegrateSourceDataChanges(DataModelObserverInterfaces& observers) {
  for (int32_t feature : {45, 201})
    observers.Register(this, kSettingsInstanceIntegrateCapabilities, FeatureIdWithContext(feature),
                       kChangeAvailability, kRegistrationCapabilities);
}

void MSDeviceCapabilities::IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) {
  // Services from an earlier integration are dropped, so builders that depend on them do without
  // until SetFeatureServices is called again.
  featureServices_ = nullptr;
  // Only the address is kept; the integrator has to outlive the later builds and queries.
  integrator_ = &integrator;
  // Only the spooler process adds forms, and a completed bit in the cached value spares it the
  // pass. Elsewhere the work counts as done.
  if (DriverLoadedContext::IsSpoolerContext()) {
    const std::optional<ByteBuffer> forms = ReadCacheValue(kFormsDatabaseValue);
    if (forms && (static_cast<DWORD>(forms->getAsLongValue()) & kStateFormsCompleted))
      stateBits_ |= kStateFormsCompleted;
    else
      AddMissingForms();
  } else {
    stateBits_ |= kStateFormsCompleted;
  }
  // E_NOTIMPL ends the step before the page sizes get their form ids; other results, failures
  // included, go on to the numbering.
  if (ReadAllCachedCapabilities() == E_NOTIMPL) return;
  BuildMsFormList(integrator.GetFeatureDefinitionInterface());
}

void MSDeviceCapabilities::RegisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) {
  // Groups are built and changes written to the cache before the observers are registered.
  UpdateCapabilityGroups(registrationGroups_);
  if (dirtyMask_ != 0) WriteCachedCapabilities();
  for (const auto& r : CurrentSettingsRegistrations())
    observers.Register(this, r.instance, r.path, kChangeValue, kRegistrationCapabilities);
}

void MSDeviceCapabilities::SetFeatureServices(FeatureServices& services) {
  featureServices_ = &services;
  // 0x97FF is 0x8000 + 0x1000 + 0x7FF: media types, dependent files and scalars. Media types and
  // scalars have parts that need the services just set.
  DWORD mask = 0x97FF;
  // Adds 0x10000, the staple group, when the cache has no staple answer and feature 252 is
  // unavailable, so that a group exists all the same.
  if (ReadCachedCapabilities(DC_STAPLE, false) != S_OK && !IsDeviceFeatureAvailable(252)) mask = 0x197FF;
  UpdateCapabilityGroups(mask);
  if (dirtyMask_ != 0) WriteCachedCapabilities();
  for (EventId event : {kEventMediaReady, kEvent21002, kEvent21003})
    services.RegisterForEvent(this, event, kRegistrationEvents);
}

void MSDeviceCapabilities::UpdateCapabilityGroups(DWORD mask) {
  // Without an integrator nothing is rebuilt, and existing groups and dirty bits stay as they are.
  if (!integrator_) return;
  for (const BuilderStep& step : kBuilders)
    if (mask & step.bits) (this->*step.build)();
}

// ---- Common group rules.

void MSDeviceCapabilities::CommitGroup(CapabilityGroup group, ByteBuffer payload) {
  const CapabilityGroupLayout& layout = LayoutOf(group);
  // The CRC field lies inside the range it covers, so it is zeroed first; a check has to zero the
  // same four bytes before it recomputes. The payload must reach at least four bytes past
  // crcOffset.
  LittleEndian::WriteDword(payload.getLpbyte() + layout.crcOffset, 0);
  const DWORD crc = Crc32::GetCrc(payload, kCacheSeed);
  LittleEndian::WriteDword(payload.getLpbyte() + layout.crcOffset, crc);
  // The new payload is stored even when its CRC is unchanged; the comparison below only decides
  // whether the cache has to be written.
  groups_[Slot(group)] = std::make_unique<ByteBuffer>(std::move(payload));
  if (crc != lastCrc_[Slot(group)]) {
    dirtyMask_ |= layout.dirtyBits;
    lastCrc_[Slot(group)] = crc;
  }
}

void MSDeviceCapabilities::DropGroup(CapabilityGroup group) {
  groups_[Slot(group)].reset();
  // There is no payload to compare, so the group is marked for writing whether or not it existed
  // before.
  dirtyMask_ |= LayoutOf(group).dirtyBits;
}

// The product's own string takes precedence, and the generic display string fills in where the
// product has none.
CXString MSDeviceCapabilities::ValueDisplayName(int32_t value) {
  const ProductStringLoader strings(&Product());
  CXString text = strings.GetStringForValue(static_cast<uint32_t>(value));
  return text.IsEmpty() ? ValueId(value).GetDisplayString() : text;
}

// ---- Queries.

bool MSDeviceCapabilities::IsDeviceFeatureAvailable(int32_t feature) const {
  FeatureDefinitionInterface* definitions = Definitions();
  if (!definitions) return false;
  // Feature 175 is asked for as 2, 210, 175, and feature 45 as 2, 45.
  const FeatureIdWithContext path = IsTrayFeature(feature) ? FeatureIdWithContext{2, 210, feature}
                                                           : FeatureIdWithContext{2, feature};
  return definitions->FeaturePresent(path, true, true);
}

// Looks the value up in the list of options under the bare feature path, without the leading 2
// used for availability. The list is read anew on each call.
bool MSDeviceCapabilities::IsFeatureValueOffered(int32_t feature, int32_t value) const {
  FeatureDefinitionInterface* definitions = Definitions();
  if (!definitions) return false;
  std::vector<ValueId> values;
  definitions->ReadOptionValues(FeatureIdWithContext(feature), values);
  return std::any_of(values.begin(), values.end(), [value](const ValueId& v) { return v == value; });
}

// Returns 0 for missing services and for an unreadable setting, so callers cannot tell these from
// a real 0.
LONG MSDeviceCapabilities::GetIntegerFeatureValue(int32_t feature) const {
  if (!featureServices_) return 0;
  LONG value = 0;
  if (!featureServices_->GetCurrentSettings().GetIntegerFeature(FeatureIdWithContext(feature)).GetValue(
          value, FeatureRef::kQuietUnsupported))
    return 0;
  return value;
}

int32_t MSDeviceCapabilities::GetPrintRateUnitValue() const {
  if (!featureServices_) return ValueId::kNotSet;
  return featureServices_->GetCurrentSettings().GetOptionFeature(FeatureIdWithContext(251)).GetValue().GetValueEnum();
}

void MSDeviceCapabilities::GetDimensionRange(const FeatureIdWithContext& path, Dimension& minimum,
                                             Dimension& maximum) const {
  // Both results are reset first, so without definitions the caller gets default dimensions and
  // not its old values.
  minimum = Dimension();
  maximum = Dimension();
  if (FeatureDefinitionInterface* definitions = Definitions())
    definitions->GetDimensionRange(path, minimum, maximum, false);
}

CXString MSDeviceCapabilities::FormatCustomSizeName(const Dimension& width, const Dimension& length,
                                                    int32_t measurement) {
  // Any other measurement, such as the kNotSet that BuildMediaReadyCaps passes, follows the
  // system's choice of units. Inches are given with two decimals, millimetres with one.
  if (measurement != kMeasurementMetric && measurement != kMeasurementInch)
    measurement = OperatingSystem::UseEnglishPaperSizes() ? kMeasurementInch : kMeasurementMetric;
  const bool inch = measurement == kMeasurementInch;
  const int unit = inch ? kDimensionUnitInch : kDimensionUnitMillimetre;
  const int decimals = inch ? 2 : 1;
  return width.GetStringValue(unit, decimals, kNearestIntegerBias, false, true) + u" x " +
         length.GetStringValue(unit, decimals, kNearestIntegerBias, false, true) + (inch ? u" inches" : u" mm");
}

// Both names have to match, ignoring case: "Letter" with "Plain" equals "LETTER" with "plain", but
// not "Letter" with an empty media name.
bool MSDeviceCapabilities::ContainsNamePair(const std::vector<NamePair>& list, const NamePair& pair) {
  return std::any_of(list.begin(), list.end(), [&pair](const NamePair& p) {
    return p.first.CompareNoCase(pair.first) == 0 && p.second.CompareNoCase(pair.second) == 0;
  });
}
