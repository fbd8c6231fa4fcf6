// Kernel basics: last error per thread, interlocked counts, critical sections, thread ids,
// MulDiv and _wtoi, the injected clock and tick source, local time, FILETIME, locale and
// the environment's defaults.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "win/environment.h"
#include "win/kernel.h"

namespace {

using namespace std::chrono;

// A second thread reads and then sets its own value while the main thread's value is pending. If
// the slot were shared, the new thread would see ERROR_FILE_NOT_FOUND, and the main thread would
// later read ERROR_ACCESS_DENIED.
TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  // Starts at 1 rather than ERROR_SUCCESS (0), so the check below can pass only if the thread
  // really stored its answer.
  DWORD other = 1;
  std::thread([&] {
    other = GetLastError();
    SetLastError(ERROR_ACCESS_DENIED);
  }).join();
  EXPECT_EQ(other, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Interlocked, CountsFromManyThreadsAndAnswersWindowsValues) {
  volatile LONG count = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // Each round nets plus one, so 8 threads with 10000 rounds give 80000. A lost update in
      // either direction would shift the total.
      for (int i = 0; i < 10000; ++i) {
        InterlockedIncrement(&count);
        InterlockedIncrement(&count);
        InterlockedDecrement(&count);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(count, 80000);

  volatile LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);  // the new value
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);  // the old value
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 9);  // no swap: answers what was there
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
  EXPECT_EQ(v, 1);

  // The ends of the range wrap, as on Windows, without overflowing (the sanitizer build
  // reports signed overflow).
  v = INT32_MAX;
  EXPECT_EQ(InterlockedIncrement(&v), INT32_MIN);
  EXPECT_EQ(InterlockedDecrement(&v), INT32_MAX);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  {
    CriticalSectionLock outer(cs);
    CriticalSectionLock inner(cs);  // the same thread enters again
    BOOL otherGotIt = TRUE;
    // The attempt needs another thread: the section is recursive, so the owner would simply get in
    // again. Joining in the same statement makes the result readable on the next line.
    std::thread([&] { otherGotIt = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(otherGotIt);
  }
  BOOL afterLeave = FALSE;
  // Runs after both guards have each given back one level. A fresh thread proves the section is
  // really free, since the main thread would also succeed if it still held a level.
  std::thread([&] {
    afterLeave = TryEnterCriticalSection(&cs);
    // Only the thread that entered may leave, so this has to happen inside the lambda and before
    // the section is deleted.
    if (afterLeave) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(afterLeave);
  DeleteCriticalSection(&cs);
  EXPECT_EQ(cs.impl, nullptr);
}

TEST(ThreadIds, AreStablePerThreadAndDistinctAcrossThreads) {
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
  // Holds only while the test body runs on the main thread, as on Linux the main thread's id
  // equals the process id.
  EXPECT_EQ(GetCurrentProcessId(), GetCurrentThreadId());  // the main thread's id is the process id
  std::set<DWORD> ids{GetCurrentThreadId()};
  std::mutex m;
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // The id is read before the wait and compared again after it. If it changed in between, it
      // is not inserted and the set ends up smaller than expected.
      DWORD a = GetCurrentThreadId();
      ++ready;
      while (ready < 4) std::this_thread::yield();  // all alive at once
      std::lock_guard lock(m);
      if (a == GetCurrentThreadId()) ids.insert(a);
    });
  for (auto& t : threads) t.join();
  // The main thread's id plus four others. The wait in the loop matters here: the system may give
  // an ended thread's id to a new one, and the set would then fold the two together.
  EXPECT_EQ(ids.size(), 5u);
}

// 9*300/72 is 37.5 and gives 38, and -3/2 gives -2. INT_MAX*2/2 fits again after the division, so
// the product must be held in more than 32 bits. A zero divisor or a result outside int, such as
// INT_MIN/-1, answers -1, which a caller can't tell from a true -1.
TEST(MulDiv, RoundsHalfAwayFromZeroAndFlagsOverflow) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {9, 600, 72, 75},    {9, 300, 72, 38},     {1, 3, 2, 2},       {-1, 3, 2, -2},
      {1, -3, 2, -2},      {-1, -3, 2, 2},       {1, 3, -2, -2},     {1, 1, 3, 0},
      {2, 1, 3, 1},        {5, 7, 0, -1},        {INT_MAX, 2, 2, INT_MAX},
      {INT_MAX, 2, 1, -1}, {INT_MIN, 1, 1, INT_MIN}, {INT_MIN, -1, 1, -1},
      {0, 100, 7, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

// Leading white space and a sign are accepted, and parsing stops at the first non-digit. Values
// beyond int stick to the nearest end instead of wrapping, and leading zeros don't switch to
// octal: "0049" is 49.
TEST(Strings, WtoiAndLength) {
  struct Case {
    const char16_t* text;
    int expected;
  } cases[] = {
      {u"42", 42},        {u"  -17abc", -17}, {u"+8", 8},       {u"abc", 0}, {u"", 0},
      {u"\t\n 3", 3},     {u"99999999999", INT_MAX},            {u"-99999999999", INT_MIN},
      {u"1 2", 1},        {u"0049", 49},
  };
  for (const auto& c : cases) EXPECT_EQ(_wtoi(c.text), c.expected);
  EXPECT_EQ(_wtoi(nullptr), 0);
  // Three units for the letters and two for the surrogate pair of the last character make 5.
  EXPECT_EQ(lstrlenW(u"Gr\u00FC\U0001F600"), 5u);  // code units
  EXPECT_EQ(lstrlenW(nullptr), 0u);
}

// A fixed instant: 2024-02-29 23:30:15.250 UTC, a Thursday.
sys_time<milliseconds> FixedInstant() { return sys_days(2024y / February / 29) + 23h + 30min + 15s + 250ms; }

TEST(Time, SystemAndLocalTimeFollowTheInjectedClock) {
  // The environment is copied, changed and set back as a whole, so fields not touched here keep
  // their values.
  auto env = winstub::CurrentEnvironment();
  env.now = [] { return time_point_cast<system_clock::duration>(FixedInstant()); };
  env.utcOffsetMinutes = 90;
  winstub::SetEnvironment(env);

  SYSTEMTIME utc{}, local{};
  GetSystemTime(&utc);
  GetLocalTime(&local);
  EXPECT_EQ((std::vector<int>{utc.wYear, utc.wMonth, utc.wDay, utc.wDayOfWeek, utc.wHour, utc.wMinute, utc.wSecond,
                              utc.wMilliseconds}),
            (std::vector<int>{2024, 2, 29, 4, 23, 30, 15, 250}));
  // Ninety minutes later is the next day, a Friday, in March.
  EXPECT_EQ((std::vector<int>{local.wYear, local.wMonth, local.wDay, local.wDayOfWeek, local.wHour, local.wMinute}),
            (std::vector<int>{2024, 3, 1, 5, 1, 0}));

  // Changing the local copy has no effect until it is set again. 23:30 minus five hours is 18:30
  // on the same day.
  env.utcOffsetMinutes = -300;
  winstub::SetEnvironment(env);
  GetLocalTime(&local);
  EXPECT_EQ((std::vector<int>{local.wDay, local.wHour, local.wMinute}), (std::vector<int>{29, 18, 30}));

  // The offset is still -300 here, yet the day stays 29 because file times are in UTC. The 250
  // milliseconds must survive the round trip.
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  SYSTEMTIME back{};
  ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
  EXPECT_EQ(back.wMilliseconds, 250);
  EXPECT_EQ(back.wDay, 29);
}

// A file time counts 100-nanosecond steps from 1601-01-01, so the first case is 0 and the one
// millisecond in the third adds 10000. The initializers follow the SYSTEMTIME field order, with
// the day of week before the day.
TEST(Time, FileTimeConversions) {
  struct Case {
    SYSTEMTIME st;
    uint64_t fileTime;
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
      {{2000, 2, 2, 29, 12, 0, 0, 1}, 125962992000010000ULL},
      {{30827, 12, 5, 31, 23, 59, 59, 999}, 0x7FFF35F4F06C58F0ULL},
  };
  for (const auto& c : cases) {
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.fileTime) << c.st.wYear;
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    // The weekday is compared too: a file time doesn't store it, so the way back has to work it
    // out from the date.
    EXPECT_EQ((std::vector<int>{back.wYear, back.wMonth, back.wDayOfWeek, back.wDay, back.wHour, back.wMinute,
                                back.wSecond, back.wMilliseconds}),
              (std::vector<int>{c.st.wYear, c.st.wMonth, c.st.wDayOfWeek, c.st.wDay, c.st.wHour, c.st.wMinute,
                                c.st.wSecond, c.st.wMilliseconds}));
  }
  // One fault per entry: 29 February in a common year, month 13, a year before the 1601 start,
  // hour 24 and millisecond 1000.
  SYSTEMTIME bad[] = {{2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0}, {1600, 12, 0, 31, 0, 0, 0, 0},
                      {2024, 1, 0, 1, 24, 0, 0, 0}, {2024, 1, 0, 1, 0, 0, 0, 1000}};
  for (const auto& st : bad) {
    FILETIME ft{};
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The low half comes first, so this is 2^63, the first value with the top bit set.
  FILETIME tooLarge{0, 0x80000000u};
  SYSTEMTIME st{};
  EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
}

TEST(Time, TicksAndPerformanceCounterFollowTheInjectedSource) {
  auto env = winstub::CurrentEnvironment();
  uint64_t ticks = 0x100000005ULL;  // beyond 32 bits: GetTickCount wraps, GetTickCount64 does not
  // The lambda captures by reference, so the later `ticks += 1500` is seen without setting the
  // environment again.
  env.ticks = [&] { return ticks; };
  winstub::SetEnvironment(env);
  EXPECT_EQ(GetTickCount(), 5u);
  EXPECT_EQ(GetTickCount64(), 0x100000005ULL);
  LARGE_INTEGER freq{}, c1{}, c2{};
  ASSERT_TRUE(QueryPerformanceFrequency(&freq));
  ASSERT_TRUE(QueryPerformanceCounter(&c1));
  ticks += 1500;
  ASSERT_TRUE(QueryPerformanceCounter(&c2));
  // Scaling by the frequency turns counts into milliseconds, so the test doesn't depend on a
  // particular counter rate. Multiplying first keeps the integer division from losing the
  // fraction.
  EXPECT_EQ((c2.QuadPart - c1.QuadPart) * 1000 / freq.QuadPart, 1500);
  // The installed source refers to a local variable, so it must be removed before this function
  // returns.
  winstub::ResetEnvironment();
}

TEST(Environment, UnsetFunctionsKeepTheirDefaults) {
  winstub::Environment env;  // no functions set
  env.countryCode = 49;
  env.userName = u"someone";
  winstub::SetEnvironment(env);
  auto now = winstub::CurrentEnvironment();
  // Checked on the copy read back, as the local one still has its functions empty. This must be
  // fatal, because calling an empty std::function throws.
  ASSERT_TRUE(now.now && now.ticks && now.random);
  EXPECT_LT(std::abs(duration_cast<seconds>(now.now() - system_clock::now()).count()), 5);
  EXPECT_EQ(now.countryCode, 49u);
  EXPECT_EQ(now.userName, u"someone");
  SYSTEMTIME st{};
  GetSystemTime(&st);  // the default clock answers, nothing throws
  EXPECT_GE(st.wYear, 2024);

  winstub::ResetEnvironment();
  auto reset = winstub::CurrentEnvironment();
  EXPECT_EQ(reset.hostIPv4, "127.0.0.1");
  EXPECT_EQ(reset.context, winstub::ProcessContext::Spooler);
  EXPECT_EQ(reset.utcOffsetMinutes, 0);
  EXPECT_FALSE(reset.userName.empty());
}

TEST(Environment, CountryDefaultComesFromTheVariable) {
  struct Case {
    const char* value;
    uint32_t expected;
  } cases[] = {{"49", 49}, {"44", 44}, {"abc", 1}, {"0", 1}, {"-3", 1}, {"", 1}, {nullptr, 1}};
  for (const auto& c : cases) {
    // A null value stands for an unset variable, which is a separate case from an empty one. Both,
    // like text, zero and negative numbers, lead to country 1.
    if (c.value)
      setenv("TAMRIX_COUNTRY", c.value, 1);
    else
      unsetenv("TAMRIX_COUNTRY");
    // The reset has to come after the variable is changed, since the check relies on the defaults
    // being built from the new value.
    winstub::ResetEnvironment();
    EXPECT_EQ(winstub::CurrentEnvironment().countryCode, c.expected) << (c.value ? c.value : "(unset)");
  }
  // The variable belongs to the whole process, so it is removed and the defaults rebuilt before
  // other tests run.
  unsetenv("TAMRIX_COUNTRY");
  winstub::ResetEnvironment();
}

TEST(Locale, CountryAndMeasureFromTheEnvironment) {
  struct Case {
    uint32_t country;
    const char16_t* icountry;
    const char16_t* imeasure;
  } cases[] = {{1, u"1", u"1"}, {2, u"2", u"1"}, {49, u"49", u"0"}, {358, u"358", u"0"}};
  for (const auto& c : cases) {
    auto env = winstub::CurrentEnvironment();
    env.countryCode = c.country;
    winstub::SetEnvironment(env);
    char16_t buf[7] = u"1";  // the driver presets its buffer
    // The answer counts the closing NUL: "358" gives 4. The measure digit below gives 2 for the
    // same reason.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 7), static_cast<int>(lstrlenW(c.icountry)) + 1);
    EXPECT_EQ(std::u16string(buf), c.icountry);
    EXPECT_EQ(_wtoi(buf), static_cast<int>(c.country));
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, buf, 7), 2);
    EXPECT_EQ(std::u16string(buf), c.imeasure);
  }
}

TEST(Locale, BufferRules) {
  auto env = winstub::CurrentEnvironment();
  env.countryCode = 358;
  winstub::SetEnvironment(env);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 4);  // size with the NUL
  char16_t buf[4] = u"xyz";
  SetLastError(0);
  // Three units hold the digits of "358" but not the NUL, so the call fails, while the exact size
  // of 4 succeeds below.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 4), 4);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x1234, buf, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  // A null buffer is a size query only together with size 0. With any other size it is an invalid
  // parameter.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
