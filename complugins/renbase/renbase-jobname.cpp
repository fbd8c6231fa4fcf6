// The job's name and colour permission (the owner's name is in renbase-jobowner.cpp):
// decisions that read the printer's device settings, the user's job counter and the
// job model, and keep no state of their own.
#include "common/drivercapability.h"
#include "renbase/renbase.h"
#include "settings/vdevmode.h"
#include "v2core/featureservices.h"
#include "v2util/devicesettings.h"
#include "v2util/printdriver.h"
#include "v2util/printer.h"
#include "v2util/user.h"

namespace {

constexpr DWORD kSettingNumberJobNames = 822;
constexpr DWORD kSettingColourNeedsTag = 665;
constexpr DWORD kSettingColourPolicy = 652;
constexpr DWORD kColourNeverAllowed = 9430;
constexpr int32_t kLastJobNumber = 999;

// A boolean device setting that is present and true.
bool SettingOn(DeviceSettingsManager& device, DWORD setting) {
  bool present = false;
  const bool value = device.GetBooleanValueFromAttributeBytes(setting, &present);
  return present && value;
}

bool HasColourTag(const CXString& name) {
  for (const char16_t* tag : {u"@C", u"@c", u"%40c", u"%40C"}) {
    if (name.Find(CXString(tag)) >= 0) return true;
  }
  return false;
}

}  // namespace

CXString RenBase::GetAutoNumberedJobName(VDevmode& settings, HANDLE printer, const CXString& name) {
  Printer printerObject(printer);
  DeviceSettingsManager device(printerObject);
  if (!SettingOn(device, kSettingNumberJobNames)) return name;

  CXString prefix;
  settings.GetPropertyString(VDevmode::kPropertyUserName, prefix);
  // Numbers above 999 (1000 is what is stored after 999) start again at 1. The read and
  // the store are one step of the state store, so two jobs never take the same number.
  auto effective = [](LONG stored) { return stored > kLastJobNumber ? 1 : stored; };
  const LONG number = effective(User(u"PrinterDriver")
                                    .UpdateUserDataLongInRegistry(u"UserPreferenceVerticalFeature", u"JobIndex", 1,
                                                                  [&](LONG stored) { return effective(stored) + 1; }));
  CXString digits;
  digits.Format(u"%03d", number);
  return prefix + digits;  // the prefix is text, never a format
}

bool RenBase::SupportsJobTypeOption(FeatureServices& services) {
  if (!services.IsFeatureAvailable(960, true)) return false;
  if (!services.IsFeatureAvailable(36, true)) return false;
  const OptionCapability capability = services.GetOptionFeature(36).GetOptionCapabilities();
  return capability.ValueIsSupported(7891);
}

bool RenBase::IsColorPrintingAllowed(HANDLE printer, const DEVMODEW* devmode, const CXString& jobName) {
  Printer printerObject(printer);
  DeviceSettingsManager device(printerObject);
  if (SettingOn(device, kSettingColourNeedsTag) && (jobName.IsEmpty() || !HasColourTag(jobName))) return false;
  bool present = false;
  const DWORD policy = device.GetOptionValueFromAttributeBytes(kSettingColourPolicy, &present);
  if (present && policy == kColourNeverAllowed) return false;
  if (PrintDriver::GetDriverCapability(printer, msdriver::kKindMask) & msdriver::kKind0x400) return true;
  if (!devmode) return true;
  return devmode->dmColor != DMCOLOR_MONOCHROME;
}
