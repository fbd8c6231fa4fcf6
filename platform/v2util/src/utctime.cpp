// UtcTime: civil-date arithmetic in UTC over the environment's clock.
#include "v2util/utctime.h"

#include "win/environment.h"

namespace {

constexpr int64_t kMsPerDay = 86'400'000;
// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeEpochOffset = 116'444'736'000'000'000;

// C++ division truncates toward zero, while the date code needs the quotient rounded down so that
// remainders stay non-negative for instants before 1970. FloorDiv(-1, kMsPerDay) is -1, where
// plain division gives 0. The divisor must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February count as the end of the previous year, so a leap day falls on the last
  // day of the shifted year and cannot disturb the month offsets.
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 gives the days before that month: April is 155 /
  // 5 = 31. The result is a zero-based day of the shifted year.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves the origin from 0000-03-01 to
  // 1970-01-01. For 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month;  // 1-12
  int day;    // 1-31
};

// Inverse of DaysFromCivil, built on the same March-based year and 400-year era; the constants in
// the two must stay in step.
Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // Takes the leap days out of doe so that dividing by 365 gives the year of the era, 0-399. The
  // last term covers the era's final day: doe 146096 becomes 145999, which still yields 399 rather
  // than 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted in the previous shifted year, so they get their calendar
  // year back here.
  return {yoe + era * 400 + (m <= 2), m, d};
}

std::tm BrokenDown(int64_t ms) {
  // Rounding down keeps msOfDay in [0, kMsPerDay). For ms = -1 the day is -1 and msOfDay is
  // 86399999, giving 1969-12-31 23:59:59.
  const int64_t days = FloorDiv(ms, kMsPerDay);
  const int64_t msOfDay = ms - days * kMsPerDay;
  const Civil c = CivilFromDays(days);
  std::tm t{};
  t.tm_year = static_cast<int>(c.year - 1900);
  t.tm_mon = c.month - 1;
  t.tm_mday = c.day;
  t.tm_hour = static_cast<int>(msOfDay / 3'600'000);
  t.tm_min = static_cast<int>(msOfDay / 60'000 % 60);
  t.tm_sec = static_cast<int>(msOfDay / 1000 % 60);
  // days % 7 can be as low as -6, so 11 (4 for Thursday plus 7) keeps the sum positive. Day -1
  // gives 10 % 7 = 3, a Wednesday.
  t.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  t.tm_yday = static_cast<int>(days - DaysFromCivil(c.year, 1, 1));
  t.tm_isdst = 0;
  return t;
}

}  // namespace

UtcTime::UtcTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  // Normalise the month first (month 13 is January of the next year), then let days,
  // hours, minutes and seconds carry over through plain arithmetic.
  const int64_t m0 = static_cast<int64_t>(month) - 1;
  // Month 0 gives m0 = -1, which rounds down to one year back and makes m 12, December of the
  // previous year.
  const int64_t y = year + FloorDiv(m0, 12);
  const int64_t m = m0 - FloorDiv(m0, 12) * 12 + 1;
  // The day is added to the first of the month, so day 0 is the last day of the previous month.
  const int64_t days = DaysFromCivil(y, m, 1) + (static_cast<int64_t>(day) - 1);
  ms_ = days * kMsPerDay + static_cast<int64_t>(hour) * 3'600'000 + static_cast<int64_t>(minute) * 60'000 +
        static_cast<int64_t>(second) * 1000 + millisecond;
}

// The wDayOfWeek field is not read; the weekday is derived again from the date when it is asked
// for.
UtcTime::UtcTime(const SYSTEMTIME& utc)
    : UtcTime(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond, utc.wMilliseconds) {}

UtcTime::UtcTime(std::chrono::system_clock::time_point t)
    : ms_(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count()) {}

UtcTime UtcTime::FromMillisecondsSinceEpoch(int64_t ms) {
  UtcTime t;
  t.ms_ = ms;
  return t;
}

UtcTime UtcTime::FromFileTime(const FILETIME& ft) {
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  // There are 10,000 ticks of 100 ns in a millisecond. Finer digits are lost, and rounding down
  // moves times before 1970 to the earlier millisecond too.
  return FromMillisecondsSinceEpoch(FloorDiv(ticks - kFileTimeEpochOffset, 10'000));
}

UtcTime UtcTime::Now() {
  const winstub::Environment env = winstub::CurrentEnvironment();
  return UtcTime(env.now ? env.now() : std::chrono::system_clock::now());
}

FILETIME UtcTime::GetFileTime() const {
  const uint64_t ticks = static_cast<uint64_t>(ms_ * 10'000 + kFileTimeEpochOffset);
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

SYSTEMTIME UtcTime::GetSystemTime() const {
  const std::tm t = GetTime();
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(t.tm_year + 1900);
  st.wMonth = static_cast<WORD>(t.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st.wDay = static_cast<WORD>(t.tm_mday);
  st.wHour = static_cast<WORD>(t.tm_hour);
  st.wMinute = static_cast<WORD>(t.tm_min);
  st.wSecond = static_cast<WORD>(t.tm_sec);
  // std::tm has no milliseconds, so they come from ms_ itself. The floored remainder stays in
  // 0-999: ms_ = -1 gives 999.
  st.wMilliseconds = static_cast<WORD>(ms_ - FloorDiv(ms_, 1000) * 1000);
  return st;
}

std::tm UtcTime::GetTime() const { return BrokenDown(ms_); }

std::tm UtcTime::GetTimeInCurrentTimeZone() const {
  // The environment's offset is added before the split into fields, so day, month and year roll
  // over with the hour. ms_ itself stays in UTC.
  const int64_t offset = static_cast<int64_t>(winstub::CurrentEnvironment().utcOffsetMinutes) * 60'000;
  return BrokenDown(ms_ + offset);
}

bool UtcTime::EnsureTimeIsWithinOneDayAfterCurrentTime() {
  const int64_t now = Now().ms_;
  // Whole days are removed, which keeps the UTC time of day. A time 30 hours before now gives days
  // = -2 and moves forward 48 hours, to 18 hours after now.
  const int64_t days = FloorDiv(ms_ - now, kMsPerDay);
  if (days == 0) return false;  // already in [now, now + 1 day)
  ms_ -= days * kMsPerDay;
  return true;
}
