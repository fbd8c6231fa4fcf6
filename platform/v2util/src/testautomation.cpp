// TestAutomationSupport: the build-type record of test automation.
#include "v2util/testautomation.h"

#include "v2util/exceptions.h"
#include "v2util/printer.h"
#include "win/registry.h"

namespace {

constexpr const WCHAR* kSwitchKey = u"Software\\Velto\\TestAutomation";
constexpr const WCHAR* kSwitchValue = u"Enabled";
constexpr const WCHAR* kBuildTypeValue = u"VTestAutomationBuildType";
#ifdef NDEBUG
// Chosen at compile time, so the record tells how this library was built, not how the calling
// program was.
constexpr const WCHAR* kBuildType = u"Release";
#else
constexpr const WCHAR* kBuildType = u"Debug";
#endif

// A missing key, a missing value, another type and a stored zero all count as off.
bool AutomationEnabled() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSwitchKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  // size goes in as the room available, 4 bytes, and comes back as the number of bytes stored,
  // which the return line checks.
  DWORD type = REG_NONE, value = 0, size = sizeof(value);
  const LONG rc = RegQueryValueExW(key, kSwitchValue, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_DWORD && size == 4 && value != 0;
}

}  // namespace

void TestAutomationSupport::RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(HANDLE printer) {
  if (!AutomationEnabled()) return;
  try {
    Printer p(printer);
    // Writing needs more access than the caller's handle may carry, so the record goes through a
    // second Printer on an all-access handle.
    Printer admin(p.CreateAllAccessHandle());
    admin.SetPrinterDataString(kBuildTypeValue, kBuildType);
  } catch (const VeltoException&) {
    // A printer that cannot take the record is left as it is.
  }
}
