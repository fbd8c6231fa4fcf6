// The engine calls forward to the host's table, and answer their "not available" values
// when no host is installed.
#include <gtest/gtest.h>

#include "ddi/ddi.h"
#include "win/environment.h"

namespace {

// What the fake host saw, so a test can check that arguments arrive unchanged.
struct Seen {
  SURFOBJ* dest = nullptr;
  RECTL* rect = nullptr;
  ULONG mode = 0;
  BRUSHOBJ* brush = nullptr;
  DWORD rop4 = 0;
  FONTOBJ* font = nullptr;
};
// Shared by the fakes and the checks. SetUp clears it, so nothing recorded in one test is visible
// to the next.
Seen g_seen;
IFIMETRICS g_metrics{};
int g_rbrush = 0;

// Writes just these three fields, so a brush, rop4 or font noted by an earlier call stays in
// g_seen.
BOOL FakeStretchBlt(SURFOBJ* dest, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL* rect,
                    RECTL*, POINTL*, ULONG mode) {
  g_seen.dest = dest;
  g_seen.rect = rect;
  g_seen.mode = mode;
  return TRUE;
}
BOOL FakeStretchBltROP(SURFOBJ* dest, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                       RECTL* rect, RECTL*, POINTL*, ULONG mode, BRUSHOBJ* brush, DWORD rop4) {
  // Replaces the whole record, which also nulls font, so a check on font has to come after a later
  // FakePifi call.
  g_seen = Seen{dest, rect, mode, brush, rop4, nullptr};
  return TRUE;
}
PVOID FakeGetRbrush(BRUSHOBJ* brush) {
  g_seen.brush = brush;
  return &g_rbrush;
}
ULONG FakeBrushColor(BRUSHOBJ*) { return 0x00FF0000; }
IFIMETRICS* FakePifi(FONTOBJ* font) {
  g_seen.font = font;
  return &g_metrics;
}
void FakeLocalTime(PENG_TIME_FIELDS t) { *t = ENG_TIME_FIELDS{2030, 2, 3, 4, 5, 6, 7, 0}; }

// The entries are positional and must follow the member order of GdiEngineTable.
const GdiEngineTable kFullTable = {FakeStretchBlt, FakeStretchBltROP, FakeGetRbrush,
                                   FakeBrushColor, FakePifi,          FakeLocalTime};

class GdiEngine : public ::testing::Test {
 protected:
  // Takes out whatever table is installed and keeps it for TearDown, so each test starts without a
  // host and the earlier table returns even after a failed assertion.
  void SetUp() override {
    g_seen = Seen{};
    previous_ = SetGdiEngineTable(nullptr);
  }
  void TearDown() override { SetGdiEngineTable(previous_); }

 private:
  const GdiEngineTable* previous_ = nullptr;
};

TEST_F(GdiEngine, CallsReachTheHostWithTheirArguments) {
  SetGdiEngineTable(&kFullTable);
  SURFOBJ dest{};
  RECTL rect{100, 0, 50, 10};
  // The brush is not solid and holds no realization, so neither the pointer nor the colour checked
  // below could be read from it; both must come from the fakes.
  BRUSHOBJ brush{BRUSHOBJ_NOT_SOLID, nullptr, 0};
  FONTOBJ font{};

  EXPECT_TRUE(EngStretchBlt(&dest, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, 3));
  EXPECT_EQ(g_seen.dest, &dest);
  EXPECT_EQ(g_seen.rect, &rect);
  EXPECT_EQ(g_seen.mode, 3u);

  EXPECT_TRUE(EngStretchBltROP(&dest, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr,
                               4, &brush, 0xB8B8));
  EXPECT_EQ(g_seen.brush, &brush);
  EXPECT_EQ(g_seen.rop4, 0xB8B8u);
  // Differs from the 3 of the previous call, so a stale record cannot pass.
  EXPECT_EQ(g_seen.mode, 4u);

  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&brush), &g_rbrush);
  EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(&brush), 0x00FF0000u);
  EXPECT_EQ(FONTOBJ_pifi(&font), &g_metrics);
  EXPECT_EQ(g_seen.font, &font);

  ENG_TIME_FIELDS t{};
  EngQueryLocalTime(&t);
  EXPECT_EQ(t.usYear, 2030);
  EXPECT_EQ(t.usMilliseconds, 7);
}

// Without a host (no table, or a table with empty entries) every call answers failure.
TEST_F(GdiEngine, MissingHostAnswersNotAvailable) {
  const GdiEngineTable empty{};
  // The cast gives both list elements the same type, without which the loop's list type could not
  // be deduced.
  for (const GdiEngineTable* table : {static_cast<const GdiEngineTable*>(nullptr), &empty}) {
    SetGdiEngineTable(table);
    BRUSHOBJ brush{BRUSHOBJ_NOT_SOLID, nullptr, 0};
    FONTOBJ font{};
    EXPECT_FALSE(EngStretchBlt(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, 0));
    EXPECT_FALSE(EngStretchBltROP(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 0, nullptr, 0xB8B8));
    EXPECT_EQ(BRUSHOBJ_pvGetRbrush(&brush), nullptr);
    // Zero would read as a colour, so the failure value is all ones.
    EXPECT_EQ(BRUSHOBJ_ulGetBrushColor(&brush), 0xFFFFFFFFu);
    EXPECT_EQ(FONTOBJ_pifi(&font), nullptr);
    EngQueryLocalTime(nullptr);  // ignored, no crash
  }
}

// Without a host the local time is the platform's (which tests can set through the environment).
TEST_F(GdiEngine, LocalTimeDefaultsToThePlatformClock) {
  winstub::Environment env = winstub::CurrentEnvironment();
  // 2026-12-17 20:00:00 UTC, a Thursday; local time one hour ahead.
  env.now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1797537600)); };
  // 20:00 UTC plus 60 minutes gives the hour 21 expected below, still on the 17th.
  env.utcOffsetMinutes = 60;
  winstub::SetEnvironment(env);

  ENG_TIME_FIELDS t{};
  EngQueryLocalTime(&t);
  // Runs before the checks so that the fixed clock does not reach later tests.
  winstub::ResetEnvironment();

  EXPECT_EQ(t.usYear, 2026);
  EXPECT_EQ(t.usMonth, 12);
  EXPECT_EQ(t.usDay, 17);
  EXPECT_EQ(t.usHour, 21);
  EXPECT_EQ(t.usMinute, 0);
  // Weekdays count from Sunday as 0, so Thursday is 4.
  EXPECT_EQ(t.usWeekday, 4);
}

}  // namespace
