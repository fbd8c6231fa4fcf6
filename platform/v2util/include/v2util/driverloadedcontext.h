// DriverLoadedContext: which process runs the driver, from the environment's process
// context (winstub::Environment::context, settable in tests).
#pragma once

class DriverLoadedContext {
 public:
  // The print spooler (the driver renders EMF there).
  static bool IsSpoolerContext();
  // An application or the 32-on-64-bit print host.
  static bool IsApplicationOrSplWow64Context();
};
