// The plug-in's one boundary guard: every entry that the host calls (COM methods, DDI
// hooks, command callbacks, the output path) and every destructor that must not throw
// runs its body through RunGuarded, so no exception leaves the plug-in and every one is
// reported the same way, under the caller's own source name and line.
#pragma once

#include <exception>

#include "common/sourcefile.h"
#include "v2util/exceptions.h"
#include "v2util/executioncontext.h"
#include "v2util/operatingsystem.h"
#include "win/types.h"

// The second flag that DisplayExceptionMessage gets: fixed, or the calling thread's
// permission state at the moment of the report.
enum class GuardFlag { kOff, kOn, kLowPermissionThread };

// Where a guarded body runs: the caller's source-name constant, line and "Class::Method".
struct GuardSite {
  const WCHAR* sourceFile;
  int line;
  const WCHAR* context;
  GuardFlag flag = GuardFlag::kOff;
  // Destructors: a VeltoException was already traced when thrown and is dropped unreported.
  bool quietVeltoException = false;
};

// A site in the calling file: that file's kSourceFile constant and this line.
#define TAMRIX_GUARD_SITE(context, ...) (GuardSite{kSourceFile, __LINE__, context, ##__VA_ARGS__})

// Reports `e` (null: an exception of unknown kind) at `site`, as the guard does; for a
// failure that is reported but not thrown.
inline void ReportAtSite(const GuardSite& site, const std::exception* e) {
  const bool flag2 = site.flag == GuardFlag::kOn ||
                     (site.flag == GuardFlag::kLowPermissionThread && OperatingSystem::IsThreadWithLowPermissions());
  VeltoException::DisplayExceptionMessage(nullptr, false, flag2, e, site.sourceFile, site.line, site.context,
                                          UtilitiesDllPerThreadStorage::GetExecutionContextStack());
}

// Runs `body`; an exception of any kind is reported at `site` and swallowed (destructors,
// release paths).
template <class Body>
void RunGuarded(const GuardSite& site, Body&& body) {
  try {
    body();
  } catch (const VeltoException& e) {
    if (!site.quietVeltoException) ReportAtSite(site, &e);
  } catch (const std::exception& e) {
    ReportAtSite(site, &e);
  } catch (...) {
    ReportAtSite(site, nullptr);
  }
}

// The same for a body with an answer: the body's own answer, or `onFailure` when it threw.
template <class Result, class Body>
Result RunGuarded(const GuardSite& site, Result onFailure, Body&& body) {
  Result result = onFailure;
  RunGuarded(site, [&] { result = body(); });
  return result;
}
