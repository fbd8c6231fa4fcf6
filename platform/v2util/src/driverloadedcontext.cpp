// DriverLoadedContext: the process kind, from the environment.
#include "v2util/driverloadedcontext.h"

#include "win/environment.h"

bool DriverLoadedContext::IsSpoolerContext() {
  return winstub::CurrentEnvironment().context == winstub::ProcessContext::Spooler;
}

bool DriverLoadedContext::IsApplicationOrSplWow64Context() { return !IsSpoolerContext(); }
