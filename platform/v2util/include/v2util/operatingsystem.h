// OperatingSystem: the machine facts and file chores the utility library answers.
// Locale answers come from the environment (winstub::Environment: country code); the
// thread's permission level and the HKCU write permission are settable for tests.
#pragma once

#include "v2util/cxstring.h"
#include "win/types.h"

class OperatingSystem {
 public:
  // A new temporary file path "<private temp>/<prefix 3 chars><hex>.tmp" (GetTempFileNameW
  // of the kernel); with unique 0 the file is made empty so the name is reserved.
  // Answers an empty string when no name can be made.
  static CXString GetTempFileNameW(const CXString& prefix, UINT unique);
  // Metric unless the country is 1 (USA, Canada and the NANP countries) or 2 (Canada,
  // French): LOCALE_IMEASURE of the kernel.
  static bool IsMetricCountry();
  // English (Letter-first) paper sizes for the same countries 1 and 2.
  static bool UseEnglishPaperSizes();
  // Whether the thread runs with lowered permissions (impersonating a restricted user);
  // false unless set by SetThreadWithLowPermissions.
  static bool IsThreadWithLowPermissions();
  static void SetThreadWithLowPermissions(bool low);
  // Whether this process may write HKEY_CURRENT_USER: true unless the thread runs with
  // low permissions or it was switched off with SetOkToWriteToHkcu(false).
  static bool IsOkToWriteToHkcu();
  static void SetOkToWriteToHkcu(bool ok);
  // The platform is modern enough for every newer API: always true.
  static bool IsOsVersionVistaOrLater() { return true; }
  // The system's version as shown to people, such as "Linux 6.1.0 x86_64".
  static CXString GetDisplayableOsVersion();
  // Sets (true) or clears (false) the read-only state of a file (write permission bits).
  // Linux has no hidden attribute, so "hidden" is accepted and not recorded.
  // Answers false when the file cannot be changed, and refuses (false, nothing changed) a
  // path whose file or holding folder is a symbolic link.
  static bool SetFileReadonlyHidden(const CXString& path, bool set);
  // Deletes a file; answers false when it does not exist or cannot be deleted, and
  // refuses a path whose file or holding folder is a symbolic link.
  static bool DeleteFileW(const CXString& path);
  // Whether a file (not a folder) exists at `path`.
  static bool FileExists(const CXString& path);
  // The process's main module: its file name ("tamrix-print") when fullPath is false,
  // its full path otherwise.
  static CXString GetNameOfModule(bool fullPath);
  // Makes GetNameOfModule answer for `path` instead of the process (an application
  // host loading the driver names its own module this way; tests too). Empty restores.
  static void OverrideNameOfModule(const CXString& path);
};
