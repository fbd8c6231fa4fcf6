// Code-page conversion: Windows-1252 both ways (the 0x80-0x9F block, unmappable text),
// UTF-8 with surrogate pairs and ill-formed input, and the Windows size/buffer rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "win/kernel.h"

namespace {

// Uses the usual two calls: the first, with no buffer, asks for the length, and the second
// converts. The check that both return the same number covers the size query in each test that
// comes through here. The length is passed explicitly, so no NUL is converted or counted.
std::u16string ToWide(UINT cp, const std::string& in, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  if (n > 0) {
    EXPECT_EQ(n, MultiByteToWideChar(cp, flags, in.data(), static_cast<int>(in.size()), out.data(), n));
  }
  return out;
}

// The reverse of ToWide with the same two calls. defaultChar and used go to both calls, and both
// must stay null for CP_UTF8, which refuses them.
std::string ToBytes(UINT cp, const std::u16string& in, LPCSTR defaultChar = nullptr, BOOL* used = nullptr) {
  int n = WideCharToMultiByte(cp, 0, in.data(), static_cast<int>(in.size()), nullptr, 0, defaultChar, used);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0) {
    EXPECT_EQ(n, WideCharToMultiByte(cp, 0, in.data(), static_cast<int>(in.size()), out.data(), n, defaultChar, used));
  }
  return out;
}

// Windows-1252 0x80-0x9F; the five bytes it leaves undefined map to the C1 control of
// the same value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

TEST(Cp1252, EveryByteDecodesAsWindowsAndEncodesBack) {
  // CP_ACP has to behave exactly like 1252 here, so both go through the same loop.
  for (UINT cp : {CP_ACP, CP_1252}) {
    for (int b = 1; b < 256; ++b) {
      // The table is needed for 0x80 to 0x9F alone, for example 0x80 for U+20AC. Elsewhere the
      // character has the same value as the byte.
      char16_t expected = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
      std::string byte(1, static_cast<char>(b));
      EXPECT_EQ(ToWide(cp, byte), std::u16string(1, expected)) << "byte " << b;
      // Starts as TRUE so that the call has to clear it. This includes the undefined bytes, whose
      // control characters must map back without the default character.
      BOOL used = TRUE;
      EXPECT_EQ(ToBytes(cp, std::u16string(1, expected), nullptr, &used), byte) << "byte " << b;
      EXPECT_FALSE(used);
    }
  }
}

TEST(Cp1252, UnmappableTextGetsTheDefaultCharacter) {
  // A pair of surrogates gives one default character, not two: "x", the pair and "y" are four
  // UTF-16 units but three output bytes. The last row has no substitution, so the flag must stay
  // FALSE for it.
  struct Case {
    std::u16string in;
    const char* defaultChar;
    std::string out;
  } cases[] = {
      {u"A\u0100B", nullptr, "A?B"},              // Latin A with macron is not in the code page
      {u"\u4E2D\u6587", nullptr, "??"},           // one default per character
      {u"x\U0001F600y", nullptr, "x?y"},          // a surrogate pair is one character
      {u"\xD800z", nullptr, "?z"},                // a lone surrogate
      {u"\u0100", "*", "*"},                      // the caller's default character
      {u"\u20AC\u2122", nullptr, "\x80\x99"},     // mappable from the 0x80 block
  };
  for (const auto& c : cases) {
    BOOL used = FALSE;
    EXPECT_EQ(ToBytes(CP_ACP, c.in, c.defaultChar, &used), c.out);
    // The expected flag is derived from the output: a ? or * there means that something was
    // replaced. A new row must therefore not contain either character as ordinary input.
    EXPECT_EQ(used, c.out.find_first_of("?*") != std::string::npos ? TRUE : FALSE);
  }
}

TEST(Utf8, DecodesSurrogatePairsAndReplacesIllFormedSequences) {
  // A cut but otherwise valid start of a sequence becomes one U+FFFD, so E2 82 before A gives a
  // single one. A byte that cannot continue what came before is replaced separately: A0 is not
  // allowed after ED, so ED A0 80 gives three, and F4 90 80 80 gives four.
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"plain", u"plain"},
      {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},                     // -> D83D DE00
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"a\x80" "b", u"a\uFFFDb"},                               // stray continuation byte
      {"\xC3", u"\uFFFD"},                                      // cut at the end
      {"\xE2\x82" "A", u"\uFFFDA"},                             // cut: one replacement for the part
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                            // overlong form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},                  // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},        // above U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToWide(CP_UTF8, c.in), c.out) << c.in;
}

TEST(Utf8, EncodesPairsAndReplacesLoneSurrogates) {
  // EF BF BD is U+FFFD in UTF-8, and a lone surrogate becomes that instead of ending the
  // conversion. The literal with D83D is split because the b after it would be read as another hex
  // digit.
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"plain", "plain"},
      {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"a\xD83D" u"b", "a\xEF\xBF\xBD" "b"},  // high surrogate without its partner
      {u"\xDE00", "\xEF\xBF\xBD"},             // low surrogate alone
  };
  for (const auto& c : cases) EXPECT_EQ(ToBytes(CP_UTF8, c.in), c.out);
}

TEST(Utf8, StrictFlagsRefuseIllFormedInput) {
  char16_t wide[8];
  SetLastError(0);
  // With the strict flag the whole call fails with 0, even though the a before the bad byte is
  // fine. Without the flag the stray byte would become U+FFFD.
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\x80", 2, wide, 8));
  EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError());
  // The flag does not get in the way of well-formed text: three bytes give two characters.
  EXPECT_EQ(2, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3\xA9" "b", 3, wide, 8));
  char bytes[8];
  const char16_t lone[] = {u'a', 0xD800};
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 2, bytes, 8, nullptr, nullptr));
  EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError());
}

TEST(CodePageBuffers, LengthsSizeQueriesAndShortBuffers) {
  // -1: the NUL is converted and counted.
  EXPECT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0));
  EXPECT_EQ(3, MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 0));
  // Each é takes two bytes in UTF-8, so 2 + 2 + 1 for the NUL is 5. In the ANSI code page it takes
  // one, which gives 3 on the next line.
  EXPECT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, u"\u00E9\u00E9", -1, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(3, WideCharToMultiByte(CP_ACP, 0, u"\u00E9\u00E9", -1, nullptr, 0, nullptr, nullptr));

  char16_t wide[4] = {u'x', u'x', u'x', u'x'};
  // An exact fit is enough: three letters and the NUL fill all four places. The array starts full
  // of x, so the string built from it next ends properly just because the NUL was written.
  EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 4));
  EXPECT_EQ(std::u16string(wide), u"abc");

  SetLastError(0);
  // One place short makes the call return 0, not the number of characters that did fit.
  EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abcd", -1, wide, 4));  // needs 5
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  char bytes[2];
  SetLastError(0);
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", 1, bytes, 2, nullptr, nullptr));  // needs 3
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
}

TEST(CodePageBuffers, BadArgumentsAreRefused) {
  char16_t wide[4];
  char bytes[4];
  BOOL used = FALSE;
  // Holding the call in a function delays it until the loop has cleared the last error, so the
  // code checked belongs to that call.
  struct Case {
    std::function<int()> call;
    DWORD error;
  } cases[] = {
      {[&] { return MultiByteToWideChar(CP_ACP, 0, "abc", 0, wide, 4); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(CP_ACP, 0, nullptr, 3, wide, 4); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(CP_ACP, 0, "abc", -2, wide, 4); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 4); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(932, 0, "abc", 3, wide, 4); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(CP_UTF8, 0x1, "abc", 3, wide, 4); }, ERROR_INVALID_FLAGS},
      {[&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, bytes, 4, "?", nullptr); }, ERROR_INVALID_PARAMETER},
      {[&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, bytes, 4, nullptr, &used); }, ERROR_INVALID_PARAMETER},
      {[&] { return WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, u"abc", 3, bytes, 4, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
      {[&] { return WideCharToMultiByte(CP_ACP, 0, u"abc", 3, bytes, -1, nullptr, nullptr); }, ERROR_INVALID_PARAMETER},
  };
  // The index is printed on failure because the rows have no names; it counts from 0 in the order
  // of the table.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SetLastError(0);
    EXPECT_EQ(cases[i].call(), 0) << "case " << i;
    EXPECT_EQ(GetLastError(), cases[i].error) << "case " << i;
  }
  // The flags the driver passes for ANSI text are accepted.
  EXPECT_EQ(3, WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK | WC_DEFAULTCHAR, u"abc", 3, bytes, 4, nullptr, nullptr));
}

TEST(CodePageThreads, ConcurrentConversionsAgree) {
  // Ten UTF-16 units: the emoji at the end is a surrogate pair. In the ANSI code page the pair
  // becomes one default character, so the result has 9 bytes, and the euro sign is at index 6 as
  // 0x80.
  const std::u16string text = u"Gr\u00FC\u00DFe \u20AC \U0001F600";
  std::vector<std::thread> threads;
  // One counter per thread, each written by its own thread alone, so no lock is needed.
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        char buf[64];
        char16_t back[64];
        int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), buf, 64, nullptr, nullptr);
        // Decodes buf before the ANSI conversion on the next line reuses it, so the order of these
        // calls matters.
        int m = MultiByteToWideChar(CP_UTF8, 0, buf, n, back, 64);
        int a = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), buf, 64, nullptr, nullptr);
        if (std::u16string(back, static_cast<size_t>(m)) == text && a == 9 && buf[6] == '\x80') ++ok[t];
      }
    });
  // The counters may be read after this, because all threads have finished by then.
  for (auto& th : threads) th.join();
  for (int v : ok) EXPECT_EQ(v, 500);
}

}  // namespace
