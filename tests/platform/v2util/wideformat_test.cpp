// The wide formatter against Windows wide printf, through CXString::Format.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <functional>
#include <string>

#include "v2util/cxstring.h"
#include "v2util/veltoutilities.h"

namespace {

// One row of a table. The callable hides the argument list, so rows with different argument types
// and counts fit in one array; it formats into the string it is given and passes on the result of
// Format.
struct Case {
  const char* name;
  std::function<bool(CXString&)> format;
  const char16_t* expected;
};

// Turns both sides of a comparison into UTF-8, so that a failed check prints readable text.
std::string Narrow(const CXString& s) { return s.GetAsUtf8(); }

// In a wide format %s and %ls take wide text while %hs and %S take narrow text, and %ld is 32 bits
// wide even where the platform's long has 64. The table pins both down.
TEST(WideFormat, MatchesWindowsWidePrintf) {
  // The nulls are held in typed variables so that Format receives a wide and a narrow string
  // pointer. A bare nullptr would not say which kind of string is meant.
  const WCHAR* nullWide = nullptr;
  const char* nullNarrow = nullptr;
  // The size prefix decides how much of a number survives. 0x100000001 is 2^32 + 1: %ld keeps the
  // low 32 bits and prints 1, %lld prints 4294967297. With %hd, 40000 becomes 40000 - 65536 =
  // -25536. Numbers also convert between kinds: 3 prints as 3.0 for %.1f, and 2.9 is cut to 2 for
  // %d.
  const Case cases[] = {
      {"%s takes a wide string", [](CXString& s) { return s.Format(u"[%s]", u"abc"); }, u"[abc]"},
      {"%ls and %ws are wide too", [](CXString& s) { return s.Format(u"%ls-%ws", u"a", u"b"); }, u"a-b"},
      {"%hs and %S take narrow ANSI", [](CXString& s) { return s.Format(u"%hs-%S", "n1", "n2\xE9"); }, u"n1-n2\u00E9"},
      {"CXString argument",
       [](CXString& s) { return s.Format(u"%s; MTK: %s(%s)", CXString(u"b1"), u"KP07", CXString(u"2.1")); },
       u"b1; MTK: KP07(2.1)"},
      {"null wide string", [nullWide](CXString& s) { return s.Format(u"%s", nullWide); }, u"(null)"},
      {"null narrow string", [nullNarrow](CXString& s) { return s.Format(u"%hs", nullNarrow); }, u"(null)"},
      {"%d negative", [](CXString& s) { return s.Format(u"%d", -5); }, u"-5"},
      {"%i", [](CXString& s) { return s.Format(u"%i", 12); }, u"12"},
      {"%ld is 32-bit", [](CXString& s) { return s.Format(u"%ld", int64_t{0x100000001}); }, u"1"},
      {"%ld of a LONG", [](CXString& s) { return s.Format(u"%ld", LONG{-2147483647 - 1}); }, u"-2147483648"},
      {"%lld is 64-bit", [](CXString& s) { return s.Format(u"%lld", int64_t{0x100000001}); }, u"4294967297"},
      {"%I64d is 64-bit", [](CXString& s) { return s.Format(u"%I64d", int64_t{-5000000000}); }, u"-5000000000"},
      {"%hd is 16-bit", [](CXString& s) { return s.Format(u"%hd", 40000); }, u"-25536"},
      {"%03d pads with zeros", [](CXString& s) { return s.Format(u"%03d", 7); }, u"007"},
      {"%03d of a wider number", [](CXString& s) { return s.Format(u"%03d", 1234); }, u"1234"},
      {"%u of -1", [](CXString& s) { return s.Format(u"%u", -1); }, u"4294967295"},
      {"%lu of a DWORD", [](CXString& s) { return s.Format(u"%lu", DWORD{4000000000u}); }, u"4000000000"},
      {"%x %X", [](CXString& s) { return s.Format(u"%x %X", 255, 255); }, u"ff FF"},
      {"%#x and %08X", [](CXString& s) { return s.Format(u"%#x %08X", 255, 0xBEEF); }, u"0xff 0000BEEF"},
      {"%x of -1 is 32-bit", [](CXString& s) { return s.Format(u"%x", -1); }, u"ffffffff"},
      {"%o", [](CXString& s) { return s.Format(u"%o", 8); }, u"10"},
      {"flags + and space", [](CXString& s) { return s.Format(u"%+d|% d", 5, 5); }, u"+5| 5"},
      {"left alignment", [](CXString& s) { return s.Format(u"%-5d|%-4s|", 42, u"ab"); }, u"42   |ab  |"},
      {"string width and precision", [](CXString& s) { return s.Format(u"%5s|%.2s", u"ab", u"abcdef"); }, u"   ab|ab"},
      {"'*' width", [](CXString& s) { return s.Format(u"%*d", 5, 42); }, u"   42"},
      {"negative '*' width aligns left", [](CXString& s) { return s.Format(u"%*d|", -4, 1); }, u"1   |"},
      {"'*' precision", [](CXString& s) { return s.Format(u"%.*f", 2, 3.14159); }, u"3.14"},
      {"%f", [](CXString& s) { return s.Format(u"%f", 1.5); }, u"1.500000"},
      {"%f of an int", [](CXString& s) { return s.Format(u"%.1f", 3); }, u"3.0"},
      {"%d of a double truncates", [](CXString& s) { return s.Format(u"%d", 2.9); }, u"2"},
      {"%e", [](CXString& s) { return s.Format(u"%e", 12345.678); }, u"1.234568e+04"},
      {"%g", [](CXString& s) { return s.Format(u"%g %g", 0.0001, 0.00001); }, u"0.0001 1e-05"},
      {"%8.3f", [](CXString& s) { return s.Format(u"%8.3f", -2.5); }, u"  -2.500"},
      {"%c wide", [](CXString& s) { return s.Format(u"%c%c", u'Z', 0x20AC); }, u"Z\u20AC"},
      {"%hc narrow", [](CXString& s) { return s.Format(u"%hc", 'a'); }, u"a"},
      {"%%", [](CXString& s) { return s.Format(u"100%% %d%%", 3); }, u"100% 3%"},
      {"%p", [](CXString& s) { return s.Format(u"%p", reinterpret_cast<void*>(0x1234)); }, u"0000000000001234"},
      {"surplus arguments ignored", [](CXString& s) { return s.Format(u"%d", 1, 2, 3); }, u"1"},
      {"no conversion", [](CXString& s) { return s.Format(u"plain"); }, u"plain"},
      {"resource format as CXString", [](CXString& s) { return s.Format(CXString(u"%d x %d dpi"), 600, 1200); },
       u"600 x 1200 dpi"},
  };
  for (const Case& c : cases) {
    // The string starts with text of its own, so the comparison fails if Format appends to the old
    // content instead of replacing it.
    CXString s(u"previous");
    EXPECT_TRUE(c.format(s)) << c.name;
    EXPECT_EQ(Narrow(s), Narrow(CXString(c.expected))) << c.name;
  }
}

// Format has to know the kind and number of its arguments to fail here, where C printf would read
// whatever it finds. The rule is stricter than plain conversion: %d takes a double in the test
// above, yet %c refuses one.
TEST(WideFormat, MismatchedOrMalformedCallsFailSafely) {
  // The expected column stays empty because the loop tests for an empty string directly.
  const Case cases[] = {
      {"string for %d", [](CXString& s) { return s.Format(u"%d", u"text"); }, u""},
      {"number for %s", [](CXString& s) { return s.Format(u"%s", 5); }, u""},
      {"missing argument", [](CXString& s) { return s.Format(u"%d and %d", 1); }, u""},
      {"string for %c", [](CXString& s) { return s.Format(u"%c", u"x"); }, u""},
      {"double for %c", [](CXString& s) { return s.Format(u"%c", 1.0); }, u""},
      {"string for '*'", [](CXString& s) { return s.Format(u"%*d", u"w", 1); }, u""},
      {"%n refused", [](CXString& s) { return s.Format(u"%n", 1); }, u""},
      {"unknown conversion", [](CXString& s) { return s.Format(u"%q", 1); }, u""},
      {"trailing percent", [](CXString& s) { return s.Format(u"abc%"); }, u""},
      {"huge width", [](CXString& s) { return s.Format(u"%99999999d", 1); }, u""},
      {"null format", [](CXString& s) { return s.Format(static_cast<const WCHAR*>(nullptr)); }, u""},
  };
  // Failure must also clear the target. With "%d and %d" and one argument, neither the old text
  // nor the part already formatted, "1 and ", may remain.
  for (const Case& c : cases) {
    CXString s(u"previous");
    EXPECT_FALSE(c.format(s)) << c.name;
    EXPECT_TRUE(s.IsEmpty()) << c.name;
  }
}

TEST(WideFormat, DecimalPointIgnoresTheCLocale) {
  // A locale with a comma decimal point, where the machine has one.
  const char* saved = std::setlocale(LC_ALL, nullptr);
  // The text is copied because a later setlocale call may overwrite the string that saved points
  // to.
  const std::string previous = saved ? saved : "C";
  // Stops at the first locale that can be set. A failed setlocale returns null and changes
  // nothing, so on a machine with none of these the check still runs, in the locale that was
  // active before.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "nl_NL.UTF-8"}) {
    if (std::setlocale(LC_ALL, name)) break;
  }
  CXString s;
  EXPECT_TRUE(s.Format(u"%f %.2f %g %e", 1.5, 2.25, 0.5, 1.5));
  // The C locale belongs to the whole process, so it is put back before the check and before later
  // tests run.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(s.GetAsUtf8(), "1.500000 2.25 0.5 1.500000e+00");
}

TEST(WideFormat, SafeFormatStringFallsBackToTheFixedText) {
  // The expected text comes from the constant itself, and one check further down pins how that
  // text begins.
  const CXString fallback(VeltoUtilities::kSafeFormatFallbackText);
  EXPECT_EQ(VeltoUtilities::SafeFormatString(u"value %d", 4), CXString(u"value 4"));
  // Here the formatting itself has nothing to complain about: an empty string is printed as an
  // empty string. The fallback therefore depends on the result being empty, not just on Format
  // reporting failure.
  EXPECT_EQ(VeltoUtilities::SafeFormatString(u"%s", u""), fallback);            // empty result
  EXPECT_EQ(VeltoUtilities::SafeFormatString(u"%s and %s", u"one"), fallback);  // missing argument
  EXPECT_EQ(VeltoUtilities::SafeFormatString(u"%d", u"text"), fallback);        // wrong kind
  EXPECT_EQ(VeltoUtilities::SafeFormatString(static_cast<const WCHAR*>(nullptr)), fallback);
  EXPECT_TRUE(fallback.GetAsUtf8().starts_with("A message argument was supplied, but the resulting string is empty."));
  // formatString gives the text, or nothing.
  EXPECT_EQ(VeltoUtilities::formatString(u"%s %d", u"Custom", 3), CXString(u"Custom 3"));
  // The same kind of mistake, a missing argument, that makes SafeFormatString return the fallback
  // gives an empty string here. Callers of formatString have to test for that themselves.
  EXPECT_TRUE(VeltoUtilities::formatString(u"%d").IsEmpty());
}

}  // namespace
