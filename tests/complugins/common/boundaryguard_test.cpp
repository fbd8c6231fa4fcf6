/*
 * Runs bodies through RunGuarded under sites built with TAMRIX_GUARD_SITE, then checks the answer
 * and the reports a TraceCapture collected. Each capture is made before its guarded call and read
 * after it, so it shows what that one call reported. Two tests walk tables: one crosses the kind
 * of exception with the quiet argument, the other the site's flag with the thread's permission
 * state.
 */
#include "common/boundaryguard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/trace_capture.h"
#include "win/hresult.h"

namespace {

constexpr const WCHAR* kSourceFile = u"complugins\\guardtest";

using tamrix_test::TraceCapture;

// S_FALSE differs from both S_OK and the failure answer E_FAIL, so the body's value must come
// through unchanged.
TEST(BoundaryGuard, AnswersTheBodyWhenNothingIsThrown) {
  TraceCapture capture;
  EXPECT_EQ(RunGuarded(TAMRIX_GUARD_SITE(u"T::Ok"), E_FAIL, [] { return S_FALSE; }), S_FALSE);
  EXPECT_TRUE(capture.Reports().empty());
}

// Every kind of exception becomes the failure answer and one report that names the
// caller's source constant, the caller's line and context; a quiet site drops only
// VeltoExceptions.
TEST(BoundaryGuard, ReportsEveryKindUnderTheCallersSourceAndLine) {
  enum class Throw { kVelto, kStd, kOther };
  const struct {
    Throw what;
    bool quiet;
    bool reported;
    const char16_t* exceptionClass;
  } cases[] = {
      {Throw::kVelto, false, true, u"ExceptionInvalidArgument"},
      {Throw::kStd, false, true, u""},
      {Throw::kOther, false, true, u""},
      {Throw::kVelto, true, false, u""},
      {Throw::kStd, true, true, u""},
      {Throw::kOther, true, true, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.what) * 2 + c.quiet);
    TraceCapture capture(TraceCapture::Keep::kReports);
    // The site must stay on the very next line: anything put between the two statements shifts the
    // macro's own line and breaks the comparison below.
    const int line = __LINE__ + 1;
    const GuardSite site = TAMRIX_GUARD_SITE(u"T::Method", GuardFlag::kOff, c.quiet);
    const HRESULT hr = RunGuarded(site, E_FAIL, [&]() -> HRESULT {
      switch (c.what) {
        case Throw::kVelto:
          TAMRIX_THROW(ExceptionInvalidArgument, u"T::Inner", u"bad");
        case Throw::kStd:
          throw std::runtime_error("broken");
        case Throw::kOther:
          throw 42;
      }
      return S_OK;
    });
    EXPECT_EQ(hr, E_FAIL);
    const auto reports = capture.Reports();
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    // A quiet row has no report, so reading reports[0] would run past the end.
    if (!c.reported) continue;
    EXPECT_EQ(reports[0].sourceFile, CXString(kSourceFile));
    EXPECT_EQ(reports[0].line, line);
    EXPECT_EQ(reports[0].context, CXString(u"T::Method"));
    // The class name is compared for VeltoExceptions alone; the empty strings in the other rows
    // are placeholders.
    if (c.what == Throw::kVelto) {
      EXPECT_EQ(reports[0].exceptionClass, CXString(c.exceptionClass));
    }
  }
}

TEST(BoundaryGuard, SecondFlagIsFixedOrTheThreadsPermissionsAtReportTime) {
  const struct {
    GuardFlag flag;
    bool lowThread;
    bool expected;
  } cases[] = {{GuardFlag::kOff, true, false},
               {GuardFlag::kOn, false, true},
               {GuardFlag::kLowPermissionThread, false, false},
               {GuardFlag::kLowPermissionThread, true, true}};
  for (const auto& c : cases) {
    TraceCapture capture(TraceCapture::Keep::kReports);
    RunGuarded(TAMRIX_GUARD_SITE(u"T::Flag", c.flag), [&] {
      // Set inside the body, after the site was built, so the kLowPermissionThread rows pass only
      // if the state is read when the report is made.
      OperatingSystem::SetThreadWithLowPermissions(c.lowThread);
      throw std::runtime_error("x");
    });
    // The state belongs to the thread and outlives the pass, so it is cleared before the next case
    // or test.
    OperatingSystem::SetThreadWithLowPermissions(false);
    const auto reports = capture.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].flag2, c.expected) << static_cast<int>(c.flag) << c.lowThread;
    EXPECT_FALSE(reports[0].flag1);
  }
}

}  // namespace
