// UtcTime: a point in time (UTC, millisecond resolution), read against the injectable
// clock of winstub::CurrentEnvironment() so that tests are repeatable.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <ctime>

#include "win/types.h"

class UtcTime {
 public:
  // 1970-01-01 00:00:00 UTC.
  UtcTime() = default;
  // From UTC parts: month 1-12, day 1-31. Out-of-range parts are normalised the way
  // timegm does (month 13 is January of the next year).
  UtcTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0);
  explicit UtcTime(const SYSTEMTIME& utc);
  explicit UtcTime(std::chrono::system_clock::time_point t);
  static UtcTime FromMillisecondsSinceEpoch(int64_t ms);
  // FILETIME: 100-ns intervals since 1601-01-01 UTC.
  static UtcTime FromFileTime(const FILETIME& ft);

  // The present, from the environment's clock.
  static UtcTime Now();

  int64_t GetMillisecondsSinceEpoch() const { return ms_; }
  FILETIME GetFileTime() const;
  SYSTEMTIME GetSystemTime() const;
  // Broken-down UTC time (tm_year since 1900, tm_mon 0-11, tm_wday, tm_yday filled).
  std::tm GetTime() const;
  // Broken-down local time: UTC plus the environment's utcOffsetMinutes.
  std::tm GetTimeInCurrentTimeZone() const;

  // Moves the time by whole days so that it lies in [now, now + 1 day), keeping its time
  // of day. Answers true when the time was moved, false when it already lay there.
  bool EnsureTimeIsWithinOneDayAfterCurrentTime();

  void AddMilliseconds(int64_t ms) { ms_ += ms; }

  friend bool operator==(const UtcTime&, const UtcTime&) = default;
  friend auto operator<=>(const UtcTime&, const UtcTime&) = default;

 private:
  int64_t ms_ = 0;  // milliseconds since 1970-01-01 UTC
};
