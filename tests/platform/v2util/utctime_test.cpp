// UtcTime: civil dates, the local view and the one-day window, on a fixed clock.
#include "v2util/utctime.h"

#include <gtest/gtest.h>

#include <chrono>

#include "win/environment.h"

namespace {

class UtcTimeTest : public ::testing::Test {
 protected:
  // The clock stands at 2026-03-10 12:00:00 UTC.
  void SetUp() override {
    winstub::Environment env = winstub::CurrentEnvironment();
    const auto now = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(UtcTime(2026, 3, 10, 12, 0, 0).GetMillisecondsSinceEpoch()));
    env.now = [now] { return now; };
    env.utcOffsetMinutes = 60;
    winstub::SetEnvironment(env);
  }
  void TearDown() override { winstub::ResetEnvironment(); }
};

TEST_F(UtcTimeTest, PartsAndBrokenDownTime) {
  const UtcTime t(2024, 2, 29, 23, 59, 58, 250);
  const std::tm tm = t.GetTime();
  EXPECT_EQ(tm.tm_year, 124);
  EXPECT_EQ(tm.tm_mon, 1);
  EXPECT_EQ(tm.tm_mday, 29);
  EXPECT_EQ(tm.tm_hour, 23);
  EXPECT_EQ(tm.tm_wday, 4);  // a Thursday
  const SYSTEMTIME st = t.GetSystemTime();
  EXPECT_EQ(st.wMilliseconds, 250);
  EXPECT_EQ(UtcTime(st), t);
  EXPECT_EQ(UtcTime::FromFileTime(t.GetFileTime()), t);
  EXPECT_EQ(UtcTime(2024, 13, 1), UtcTime(2025, 1, 1));
  EXPECT_EQ(UtcTime(1969, 12, 31, 23).GetTime().tm_year, 69);
  EXPECT_LT(UtcTime(2024, 1, 1), UtcTime(2024, 1, 2));

  // Local view: UTC plus the environment's offset (one hour here) crosses midnight.
  const std::tm local = UtcTime(2024, 12, 31, 23, 30).GetTimeInCurrentTimeZone();
  EXPECT_EQ(local.tm_year, 125);
  EXPECT_EQ(local.tm_mon, 0);
  EXPECT_EQ(local.tm_mday, 1);
  EXPECT_EQ(local.tm_hour, 0);
  EXPECT_EQ(local.tm_min, 30);
}

TEST_F(UtcTimeTest, MovedIntoTheDayAfterNowKeepingTheTimeOfDay) {
  struct {
    UtcTime given;
    UtcTime expected;
    bool moved;
  } const cases[] = {
      {UtcTime(2026, 3, 10, 18, 0), UtcTime(2026, 3, 10, 18, 0), false},    // later today
      {UtcTime(2026, 3, 10, 12, 0), UtcTime(2026, 3, 10, 12, 0), false},    // exactly now
      {UtcTime(2026, 3, 11, 11, 59), UtcTime(2026, 3, 11, 11, 59), false},  // just inside the day
      {UtcTime(2026, 3, 10, 9, 0), UtcTime(2026, 3, 11, 9, 0), true},       // earlier today
      {UtcTime(2020, 1, 1, 8, 15), UtcTime(2026, 3, 11, 8, 15), true},      // years ago
      {UtcTime(2026, 3, 11, 12, 0), UtcTime(2026, 3, 10, 12, 0), true},     // a full day ahead
      {UtcTime(2027, 6, 1, 13, 5), UtcTime(2026, 3, 10, 13, 5), true},      // far ahead
  };
  for (const auto& c : cases) {
    UtcTime t = c.given;
    EXPECT_EQ(t.EnsureTimeIsWithinOneDayAfterCurrentTime(), c.moved) << c.given.GetMillisecondsSinceEpoch();
    EXPECT_EQ(t, c.expected) << c.given.GetMillisecondsSinceEpoch();
  }
  EXPECT_EQ(UtcTime::Now(), UtcTime(2026, 3, 10, 12, 0));
}

}  // namespace
