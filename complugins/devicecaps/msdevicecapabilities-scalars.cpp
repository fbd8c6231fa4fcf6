// MSDeviceCapabilities: the device-scalar, staple, resolution and dependent-file groups.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/datamodelids.h"
#include "devicecaps/msdevicecapabilities.h"
#include "v2core/datasource.h"
#include "v2core/featureservices.h"
#include "v2core/mediahandler.h"
#include "v2util/exceptions.h"
#include "v2util/printdriver.h"
#include "v2util/textresourceloader.h"

namespace {

// Builds four payloads with little-endian values at fixed offsets and passes them to CommitGroup,
// which adds the CRC and notes a change. The scalar payload has a presence mask at offset 4, so a
// reader can tell a missing field from one that is zero. Resolutions and dependent files are a
// count followed by fixed-size records. Some values need featureServices_, so these builders skip
// them while it is null and have to run again once it is set.
constexpr DWORD kScalarSize = 48;
constexpr DWORD kStapleSize = 8;
// The least paper of family 8432, in inches, for both minimum extents.
constexpr double kFamilyMinimumInches = 0.9916666666666667;
constexpr UINT kDpiNameResource = 3715;
constexpr UINT kOtherUnitsNameResource = 1027;

// Presence bits of the scalar payload.
constexpr DWORD kHasCollation = 0x1;
constexpr DWORD kHasColour = 0x2;
constexpr DWORD kHasCopies = 0x4;
constexpr DWORD kHasDuplex = 0x8;
constexpr DWORD kHasMemory = 0x10;
constexpr DWORD kHasPrintRate = 0x20;
constexpr DWORD kHasPagesPerMinute = 0x40;
constexpr DWORD kHasPrintRateUnit = 0x80;
// One bit covers the four 16-bit extents at offsets 40 to 46.
constexpr DWORD kHasExtents = 0x100;
// Has no field in the payload; the bit itself is the information.
constexpr DWORD kTrayMappingEnabled = 0x40000;

// Truncates after the bias and keeps the low 16 bits, so the bias passed in sets the direction of
// rounding.
uint16_t Tenths(const Dimension& d, double bias) {
  return static_cast<uint16_t>(static_cast<int32_t>(d.GetDoubleValue(kDimensionUnitTenthMillimetre, bias)));
}

}  // namespace

void MSDeviceCapabilities::BuildDevCaps() {
  ByteBuffer payload(kScalarSize);
  BYTE* p = payload.getLpbyte();
  DWORD presence = 0;
  MediaHandler* media = Media();
  if (media && media->IsTrayMappingEnabled()) presence |= kTrayMappingEnabled;
  if (IsDeviceFeatureAvailable(45)) {
    presence |= kHasCollation;
    // Presence says that collation exists as a feature, while the value says whether option 5410
    // is among its choices; the bit can be set with a 0 here.
    LittleEndian::WriteDword(p + 8, IsFeatureValueOffered(45, 5410) ? 1 : 0);
  }
  if (featureServices_ && IsDeviceFeatureAvailable(247)) {
    presence |= kHasColour;
    bool colour = false;
    // A quiet read that yields nothing leaves colour false, so the field is then present with the
    // value 0.
    featureServices_->GetBooleanFeature(FeatureIdWithContext(247)).GetValue(colour, FeatureRef::kQuietUnsupported);
    LittleEndian::WriteDword(p + 12, colour ? 1 : 0);
  }
  if (IsDeviceFeatureAvailable(43)) {
    LONG minimum = 0;
    LONG maximum = 0;
    Definitions()->ReadIntegerRange(FeatureIdWithContext(43), minimum, maximum);
    // The upper end of the range is reported, but no more than kMaxCopies: a device maximum below
    // that limit passes unchanged.
    LittleEndian::WriteDword(p + 16, static_cast<DWORD>(std::min(maximum, kMaxCopies)));
    presence |= kHasCopies;
  }
  // Unlike collation, duplex is never written as 0: without one of the two duplex values the
  // presence bit stays off.
  if (IsDeviceFeatureAvailable(46) && (IsFeatureValueOffered(46, 5421) || IsFeatureValueOffered(46, 5422))) {
    LittleEndian::WriteDword(p + 20, 1);
    presence |= kHasDuplex;
  }
  if (featureServices_) {
    if (IsDeviceFeatureAvailable(248)) {
      // GetIntegerFeatureValue gives 0 when the setting cannot be read, so an available feature
      // can be present with 0 here and in the two fields below.
      LittleEndian::WriteDword(p + 24, static_cast<DWORD>(GetIntegerFeatureValue(248)));
      presence |= kHasMemory;
    }
    if (IsDeviceFeatureAvailable(249)) {
      LittleEndian::WriteDword(p + 32, static_cast<DWORD>(GetIntegerFeatureValue(249)));
      presence |= kHasPrintRate;
    }
    if (IsDeviceFeatureAvailable(250)) {
      // Pages per minute sit at 28, before the print rate at 32, although they are read after it.
      LittleEndian::WriteDword(p + 28, static_cast<DWORD>(GetIntegerFeatureValue(250)));
      presence |= kHasPagesPerMinute;
    }
    if (IsDeviceFeatureAvailable(251)) {
      presence |= kHasPrintRateUnit;
      LittleEndian::WriteDword(p + 36, static_cast<DWORD>(GetPrintRateUnitValue()));
    }
  }
  if (IsDeviceFeatureAvailable(477)) {
    Dimension minWidth, maxWidth, minLength, maxLength;
    GetDimensionRange(FeatureIdWithContext{477, 210, 164, 172}, minWidth, maxWidth);
    GetDimensionRange(FeatureIdWithContext{477, 210, 164, 173}, minLength, maxLength);
    // For this family the minimum of the range is replaced for both extents; the maxima stay as
    // the definitions give them.
    if (Product().GetControllerFamily(true) == kFamilyC) {
      minWidth = Dimension(kFamilyMinimumInches, kDimensionUnitInch);
      minLength = minWidth;
    }
    LittleEndian::WriteWord(p + 40, Tenths(maxWidth, 0));
    LittleEndian::WriteWord(p + 42, Tenths(maxLength, 0));
    // Maxima are rounded down and minima up, so the reported range does not exceed the real one.
    // The family minimum of 0.99167 inch is 251.88 tenths of a millimetre; with 0.999 added, it
    // truncates to 252.
    LittleEndian::WriteWord(p + 44, Tenths(minWidth, 0.999));
    LittleEndian::WriteWord(p + 46, Tenths(minLength, 0.999));
    presence |= kHasExtents;
  }
  // Written last, when the branches above have added their bits.
  LittleEndian::WriteDword(p + 4, presence);
  CommitGroup(CapabilityGroup::kScalars, std::move(payload));
}

// Commits a payload even when stapling is unavailable, unlike the groups that are dropped in that
// case. The flag is 1 only while the current setting is 7720.
void MSDeviceCapabilities::BuildStapleCaps() {
  ByteBuffer payload(kStapleSize);
  if (featureServices_ && IsDeviceFeatureAvailable(252)) {
    const ValueId staple = featureServices_->GetCurrentSettings().GetOptionFeature(FeatureIdWithContext(252)).GetValue();
    LittleEndian::WriteDword(payload.getLpbyte() + 4, staple == 7720 ? 1 : 0);
  }
  CommitGroup(CapabilityGroup::kStaple, std::move(payload));
}

// Orders by kind, then x, then y. With a 600 x 600 default, a list of 200, 300 and 600 comes out
// as 600 (kind 0), 300 (kind 1), 200 (kind 2).
int MSDeviceCapabilities::CompareResolutions(const void* pa, const void* pb) {
  const auto* a = static_cast<const ResolutionRecord*>(pa);
  const auto* b = static_cast<const ResolutionRecord*>(pb);
  const int32_t fa[] = {static_cast<int32_t>(a->kind), a->x, a->y};
  const int32_t fb[] = {static_cast<int32_t>(b->kind), b->x, b->y};
  for (int i = 0; i < 3; ++i)
    if (fa[i] != fb[i]) return fa[i] < fb[i] ? -1 : 1;
  return 0;
}

void MSDeviceCapabilities::BuildResolutionCaps() {
  // Holds as the default when the quiet read below supplies nothing.
  Resolution defaultResolution(600, 600, kResolutionUnitsDpi);
  std::vector<Resolution> list;
  list.reserve(9);
  if (IsDeviceFeatureAvailable(94)) {
    Definitions()->GetResolutionList(FeatureIdWithContext(94), list, false);
    integrator_->GetDefaultSettings().GetResolutionFeature(FeatureIdWithContext(94)).GetDefaultValue(
        defaultResolution, FeatureRef::kQuietUnsupported);
  }
  std::vector<ResolutionRecord> records(list.size());
  bool has200 = false;
  if (!list.empty()) {
    auto isDefault = [&](const Resolution& r) {
      return r.GetCrossFeedValue() == defaultResolution.GetCrossFeedValue() &&
             r.GetFeedValue() == defaultResolution.GetFeedValue();
    };
    const bool defaultListed = std::any_of(list.begin(), list.end(), isDefault);
    auto is600 = [](const Resolution& r) { return r.GetCrossFeedValue() == 600 && r.GetFeedValue() == 600; };
    const bool has600 = std::any_of(list.begin(), list.end(), is600);
    bool standInMarked = false;
    for (size_t i = 0; i < list.size(); ++i) {
      ResolutionRecord& r = records[i];
      r.x = list[i].GetCrossFeedValue();
      r.y = list[i].GetFeedValue();
      r.kind = 1;
      if (r.x == 200 && r.y == 200) {
        r.kind = 2;
        has200 = true;
      }
      // Comes after the 200 x 200 test on purpose: a default of that size gets kind 0 and sorts
      // first, yet has200 stays true.
      if (isDefault(list[i])) r.kind = 0;
      // No listed default: the first 600 x 600 entry, else the first entry, stands in.
      if (!defaultListed && !standInMarked && (has600 ? is600(list[i]) : i == 0)) {
        r.kind = 0;
        standInMarked = true;
      }
      CXString name;
      name.Format(TextResourceLoader::LoadStringW(list[i].GetUnits() == kResolutionUnitsDpi ? kDpiNameResource
                                                                                             : kOtherUnitsNameResource),
                  r.x, r.y);
      name.CopyTo(r.name);
    }
    std::qsort(records.data(), records.size(), sizeof(ResolutionRecord), &CompareResolutions);
  }
  ByteBuffer payload(kResolutionHeaderSize + static_cast<DWORD>(records.size() * sizeof(ResolutionRecord)));
  LittleEndian::WriteDword(payload.getLpbyte() + 4, static_cast<DWORD>(records.size()));
  payload.getLpbyte()[8] = has200 ? 1 : 0;
  if (!records.empty())
    std::memcpy(payload.getLpbyte() + kResolutionHeaderSize, records.data(), records.size() * sizeof(ResolutionRecord));
  // A changed list invalidates the handler's mapping of device resolutions.
  const DWORD lastCrc = lastCrc_[Slot(CapabilityGroup::kResolutions)];
  // The previous CRC had to be copied before this call, which overwrites it when the list has
  // changed.
  CommitGroup(CapabilityGroup::kResolutions, std::move(payload));
  if (lastCrc != lastCrc_[Slot(CapabilityGroup::kResolutions)])
    if (MediaHandler* media = Media()) media->ClearResolutionMapping();
}

void MSDeviceCapabilities::BuildDependentFilesCaps() {
  std::vector<CXString> files;
  try {
    files = PrintDriver::GetDriverDependentFiles(printer_);
  } catch (const ExceptionPrintDriverFailure&) {
    // Makes a failed query look like an empty list, so both drop the group below.
    files.clear();
  }
  if (files.empty()) {
    DropGroup(CapabilityGroup::kDependentFiles);
    return;
  }
  ByteBuffer payload(8 + 128 * static_cast<DWORD>(files.size()));
  LittleEndian::WriteDword(payload.getLpbyte() + 4, static_cast<DWORD>(files.size()));
  // Records are 128 bytes, 64 UTF-16 units, so the third file name starts at 8 + 128 * 2 = 264.
  for (size_t i = 0; i < files.size(); ++i) WriteText(payload.getLpbyte() + 8 + 128 * i, 64, files[i]);
  CommitGroup(CapabilityGroup::kDependentFiles, std::move(payload));
}
