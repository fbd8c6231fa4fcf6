// The per-test listener puts process-wide state back before a test: state left behind on
// purpose is gone once the listener has started the next test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/state_dir.h"
#include "v2util/exceptions.h"
#include "v2util/globalcaches.h"
#include "v2util/operatingsystem.h"
#include "win/environment.h"

namespace {

int g_resets = 0;

TEST(PerTestStateListener, PutsProcessWideStateBackBeforeTheNextTest) {
  const char* before = std::getenv("TAMRIX_COUNTRY");
  // Copied into a string because the setenv below may invalidate the pointer from getenv. An unset
  // variable counts as empty, here and in the check at the end.
  const std::string country = before ? before : "";
  // Must be built before the changes below, or it would take 999 as the value to restore.
  tamrix_test::PerTestStateListener listener;  // takes the variables as they are now
  tamrix_test::AddPerTestReset([] { ++g_resets; });

  // The sink does nothing but is not empty, so the check below can tell whether it is still
  // installed.
  VeltoException::SetTraceSink([](const VeltoTraceRecord&) {});
  GlobalCaches::AddPCLHalftonesCacheEntry(u"left-over", {SIZE{4, 4}, ByteBuffer()});
  OperatingSystem::SetThreadWithLowPermissions(true);
  OperatingSystem::SetOkToWriteToHkcu(false);
  setenv("TAMRIX_COUNTRY", "999", 1);
  winstub::Environment env = winstub::CurrentEnvironment();
  env.countryCode = 999;
  winstub::SetEnvironment(env);
  // Taken just before the call, so the check counts only the resets that this call runs.
  const int resets = g_resets;

  listener.OnTestStart(*::testing::UnitTest::GetInstance()->current_test_info());
  // SetTraceSink hands back the sink it replaces; an empty one shows that the listener had removed
  // the lambda.
  EXPECT_FALSE(static_cast<bool>(VeltoException::SetTraceSink(nullptr)));
  std::pair<SIZE, ByteBuffer> out;
  EXPECT_FALSE(GlobalCaches::CheckPCLHalftonesCache(u"left-over", out));
  EXPECT_FALSE(OperatingSystem::IsThreadWithLowPermissions());
  EXPECT_TRUE(OperatingSystem::IsOkToWriteToHkcu());
  const char* after = std::getenv("TAMRIX_COUNTRY");
  EXPECT_EQ(after ? std::string(after) : std::string(), country);
  EXPECT_NE(winstub::CurrentEnvironment().countryCode, 999u);
  EXPECT_EQ(g_resets, resets + 1) << "registered resets run too";
  listener.OnTestEnd(*::testing::UnitTest::GetInstance()->current_test_info());
}

}  // namespace
