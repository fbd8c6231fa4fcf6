// Time services answered from the injectable environment: tick counts, the performance
// counter, UTC and local wall-clock time, and FILETIME (100 ns units since 1601-01-01 UTC).
#include <chrono>
#include <exception>

#include "kernel_internal.h"
#include "win/kernel.h"

namespace {

using namespace std::chrono;

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;
// Largest FILETIME that Windows converts: 30827-12-31 23:59:59.999.
constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFULL;

using Ticks100ns = duration<int64_t, std::ratio<1, 10000000>>;

// Splits a time into calendar date and time of day for both the UTC and the local callers. floor
// rounds towards the past, so the remainder is non-negative before 1970 too: one tick before the
// epoch gives 1969-12-31 23:59:59.999. Ticks below a millisecond are dropped.
void ToSystemTime(sys_time<Ticks100ns> t, SYSTEMTIME* st) {
  sys_days day = floor<days>(t);
  year_month_day ymd(day);
  hh_mm_ss<Ticks100ns> tod(t - day);
  st->wYear = static_cast<WORD>(static_cast<int>(ymd.year()));
  st->wMonth = static_cast<WORD>(static_cast<unsigned>(ymd.month()));
  st->wDay = static_cast<WORD>(static_cast<unsigned>(ymd.day()));
  st->wDayOfWeek = static_cast<WORD>(weekday(day).c_encoding());  // 0 = Sunday, as Windows
  st->wHour = static_cast<WORD>(tod.hours().count());
  st->wMinute = static_cast<WORD>(tod.minutes().count());
  st->wSecond = static_cast<WORD>(tod.seconds().count());
  st->wMilliseconds = static_cast<WORD>(duration_cast<milliseconds>(tod.subseconds()).count());
}

sys_time<Ticks100ns> NowUtc() { return time_point_cast<Ticks100ns>(winstub::internal::Now()); }

}  // namespace

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = static_cast<LONGLONG>(winstub::internal::Ticks());
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq) {
  if (!freq) return FALSE;
  freq->QuadPart = 1000;  // the counter counts the environment's milliseconds
  return TRUE;
}

// Keeps the low 32 bits, so the count returns to 0 after 2^32 ms, about 49.7 days. The unsigned
// difference of two readings stays right across one such wrap.
DWORD GetTickCount() { return static_cast<DWORD>(winstub::internal::Ticks()); }

ULONGLONG GetTickCount64() { return winstub::internal::Ticks(); }

BOOLEAN RtlGenRandom(PVOID buffer, ULONG length) {
  // A null buffer is accepted only with length 0, where the loop draws nothing and the call
  // succeeds.
  if (!buffer && length != 0) return FALSE;
  auto* out = static_cast<BYTE*>(buffer);
  try {
    for (ULONG i = 0; i < length; i += 4) {
      const uint32_t word = winstub::internal::Random();
      // Spends each 32-bit word low byte first. The second bound cuts the last word short: length
      // 6 draws two words and takes only two bytes of the second.
      for (ULONG k = 0; k < 4 && i + k < length; ++k) out[i + k] = static_cast<BYTE>(word >> (8 * k));
    }
  } catch (const std::exception&) {  // a random device that cannot deliver
    // Bytes written before the failure stay in the buffer, so the caller must discard it on FALSE.
    return FALSE;
  }
  return TRUE;
}

void GetSystemTime(SYSTEMTIME* st) {
  if (st) ToSystemTime(NowUtc(), st);
}

void GetLocalTime(SYSTEMTIME* st) {
  // The offset is added before the split, so the date and weekday move with it: 23:30 UTC at +60
  // becomes 00:30 of the next day.
  if (st) ToSystemTime(NowUtc() + minutes(winstub::internal::UtcOffsetMinutes()), st);
}

void GetSystemTimeAsFileTime(FILETIME* ft) {
  if (!ft) return;
  uint64_t v = static_cast<uint64_t>(NowUtc().time_since_epoch().count() + kUnixEpochAsFileTime);
  ft->dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFF);
  ft->dwHighDateTime = static_cast<DWORD>(v >> 32);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  if (!st || !ft) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  year_month_day ymd{year(st->wYear), month(st->wMonth), day(st->wDay)};
  // Years before 1601 would give a negative count that wraps in the unsigned cast below. ymd.ok()
  // rejects days such as 30 February; wDayOfWeek is not looked at.
  if (st->wYear < 1601 || st->wYear > 30827 || !ymd.ok() || st->wHour > 23 || st->wMinute > 59 ||
      st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  sys_time<Ticks100ns> t = sys_days(ymd) + hours(st->wHour) + minutes(st->wMinute) + seconds(st->wSecond) +
                           milliseconds(st->wMilliseconds);
  uint64_t v = static_cast<uint64_t>(t.time_since_epoch().count() + kUnixEpochAsFileTime);
  ft->dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFF);
  ft->dwHighDateTime = static_cast<DWORD>(v >> 32);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  if (!ft || !st) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t v = (static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
  if (v > kMaxFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The limit above keeps v within int64_t, so neither the cast nor the subtraction can overflow.
  // A FILETIME of 0 comes out as 1601-01-01, a Monday.
  ToSystemTime(sys_time<Ticks100ns>(Ticks100ns(static_cast<int64_t>(v) - kUnixEpochAsFileTime)), st);
  return TRUE;
}
