// TestAutomationSupport: hooks that test automation of the driver can switch on.
#pragma once

#include "win/types.h"

class TestAutomationSupport {
 public:
  // When the machine value HKLM "Software\Velto\TestAutomation" "Enabled" is a non-zero
  // DWORD, records the printer's build type (this library's build: "Debug" or "Release")
  // as the printer-data string "VTestAutomationBuildType". Otherwise does nothing.
  // Never throws; a failed write is ignored.
  static void RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(HANDLE printer);
};
