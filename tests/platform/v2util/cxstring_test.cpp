// CXString: construction bounds, search and comparison answers, pieces, case, ANSI.
#include "v2util/cxstring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Calls the string class on short literals and compares the answers with fixed expectations,
// covering construction, searching, slicing, case, conversion, replacement and copying into fixed
// buffers. Each test builds its own strings and buffers, so they can run in any order. Most of the
// cases sit on a limit, such as a full field, an index past the end or a character outside ASCII,
// because callers depend on the class clamping or answering npos there.
TEST(CXString, ConstructionStopsAtNulOrFieldSize) {
  EXPECT_TRUE(CXString(static_cast<const WCHAR*>(nullptr)).IsEmpty());
  EXPECT_TRUE(CXString(nullptr).IsEmpty());
  EXPECT_EQ(CXString(u"Letter").GetLength(), 6);

  // A 32-unit form-name field without a NUL: the string stops at the field's end.
  WCHAR field[32];
  // All 32 units are filled, so no terminator exists and only the array size can stop the string.
  for (WCHAR& c : field) c = u'x';
  EXPECT_EQ(CXString::FromFixedArray(field).GetLength(), 32);
  field[5] = 0;
  EXPECT_EQ(CXString::FromFixedArray(field), CXString(u"xxxxx"));
  EXPECT_EQ(CXString(field, 3), CXString(u"xxx"));

  // Embedded NULs never get in.
  EXPECT_EQ(CXString(std::u16string(u"ab\0cd", 5)).GetLength(), 2);
  // ANSI input is Windows-1252.
  EXPECT_EQ(CXString("caf\xE9"), CXString(u"caf\u00E9"));
  // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this tells
  // the two apart.
  EXPECT_EQ(CXString("\x80"), CXString(u"\u20AC"));
}

TEST(CXString, FindAndCompareAnswers) {
  const CXString s(u"v2wftuZB.dll");
  EXPECT_EQ(s.Find(u"tu"), 4);
  EXPECT_EQ(s.Find(u"zz"), CXString::npos);
  EXPECT_EQ(s.Find(u'.'), 8);
  // The only 'v' is at index 0, so a search starting at 1 must miss it.
  EXPECT_EQ(s.Find(u'v', 1), CXString::npos);
  EXPECT_EQ(s.Find(u"dll", 100), CXString::npos);
  EXPECT_EQ(s.ReverseFind(u'l'), 11);

  EXPECT_EQ(CXString(u"excel.exe").Compare(u"excel.exe"), 0);
  EXPECT_LT(CXString(u"KP01").Compare(u"KP02"), 0);
  // When one string is the start of the other, the longer one sorts later.
  EXPECT_GT(CXString(u"KP10").Compare(u"KP1"), 0);
  EXPECT_NE(CXString(u"Excel.exe").compare(u"excel.exe"), 0);
  EXPECT_EQ(CXString(u"Excel.EXE").CompareNoCase(u"excel.exe"), 0);
  EXPECT_EQ(CXString(u"\u00C9T\u00C9").CompareNoCase(u"\u00E9t\u00E9"), 0);
  // Here the length decides once case is ignored. A comparison by code unit would give the
  // opposite sign, since 'a' is 0x61 and 'A' is 0x41.
  EXPECT_LT(CXString(u"abc").CompareNoCase(u"ABCD"), 0);
}

TEST(CXString, PiecesAreClamped) {
  const CXString s(u"abcdef");
  EXPECT_EQ(s.Left(3), CXString(u"abc"));
  EXPECT_EQ(s.Left(99), s);
  // A negative count gives an empty string, while a count past the end gives the whole string.
  EXPECT_TRUE(s.Left(-1).IsEmpty());
  EXPECT_EQ(s.Mid(2), CXString(u"cdef"));
  EXPECT_EQ(s.Mid(2, 2), CXString(u"cd"));
  EXPECT_TRUE(s.Mid(10).IsEmpty());
  EXPECT_EQ(s.Right(2), CXString(u"ef"));
  EXPECT_EQ(s.Right(50), s);
  // Index 6 equals the length, and reading there gives 0.
  EXPECT_EQ(s.GetAt(6), 0);
}

TEST(CXString, CaseAndPredicates) {
  // U+00D7 is the multiplication sign. It lies among the capital letters, and adding 0x20 as for
  // them would wrongly turn it into the division sign U+00F7.
  EXPECT_EQ(CXString(u"V2WFTUZB.DLL \u00C0\u00D7").MakeLower(), CXString(u"v2wftuzb.dll \u00E0\u00D7"));
  // U+00DF stays because it has no single-character capital here, and the capital of U+00FF lies
  // outside Latin-1, at U+0178.
  EXPECT_EQ(CXString(u"top\u00E9\u00DF\u00FF").GetUpper(), CXString(u"TOP\u00C9\u00DF\u0178"));

  EXPECT_TRUE(CXString().IsBlank());
  // The no-break space U+00A0 counts as blank too.
  EXPECT_TRUE(CXString(u" \t\r\n\u00A0").IsBlank());
  EXPECT_FALSE(CXString(u" x ").IsBlank());

  EXPECT_TRUE(CXString(u"0123").IsContainNumericCharsOnly());
  EXPECT_FALSE(CXString(u"12a").IsContainNumericCharsOnly());
  EXPECT_FALSE(CXString(u"-1").IsContainNumericCharsOnly());
  // An empty string is blank but not numeric, so at least one digit is needed.
  EXPECT_FALSE(CXString().IsContainNumericCharsOnly());
  EXPECT_FALSE(CXString(u"\u0661").IsContainNumericCharsOnly());  // not an ASCII digit
}

TEST(CXString, ConversionsAndConcatenation) {
  // ANSI: one byte per Windows-1252 character, '?' for what the code page lacks, no NUL.
  EXPECT_EQ(CXString(u"\u00E9\u20AC\u4E2D").GetAsMultiByte(), std::string("\xE9\x80?"));
  EXPECT_EQ(CXString(u"@PJL").GetAsMultiByte().size(), 4u);
  // UTF-8 round trip, including a surrogate pair.
  const CXString text(u"na\u00EFve \U0001F600");
  EXPECT_EQ(CXString::FromUtf8(text.GetAsUtf8()), text);
  // U+1F600 is two UTF-16 units but one four-byte UTF-8 sequence; converting each half alone would
  // not give these bytes.
  EXPECT_EQ(text.GetAsUtf8(), "na\xC3\xAFve \xF0\x9F\x98\x80");

  CXString s(u"a");
  s += u"b";
  s += CXString(u"c");
  s += u'd';
  EXPECT_EQ(s + u"e", CXString(u"abcde"));
  EXPECT_EQ(u"0" + s, CXString(u"0abcd"));
  EXPECT_EQ(s.c_str()[s.GetLength()], 0);
  EXPECT_TRUE(s == u"abcd");
  EXPECT_TRUE(CXString(u"a") < CXString(u"b"));
}

TEST(CXString, ReplaceCountsAndDoesNotRescanItsOutput) {
  struct Case {
    const char16_t* text;
    const char16_t* find;
    const char16_t* with;
    const char16_t* expected;
    int count;
  };
  const Case cases[] = {
      {u"a-b-c", u"-", u"--", u"a--b--c", 2},                      // grows; the inserted text is not searched again
      {u"aaaa", u"aa", u"a", u"aa", 2},                             // non-overlapping, left to right
      {u"token x token", u"token", u"", u" x ", 2},                 // removal
      {u"none here", u"zz", u"y", u"none here", 0},
      {u"abc", u"", u"y", u"abc", 0},                               // an empty pattern replaces nothing
  };
  for (const Case& c : cases) {
    CXString s(c.text);
    EXPECT_EQ(s.Replace(CXString(c.find), CXString(c.with)), c.count) << CXString(c.text).GetAsUtf8();
    EXPECT_EQ(s, CXString(c.expected)) << CXString(c.text).GetAsUtf8();
  }
  CXString list(u"1,2,,3");
  // Adjacent commas are replaced one by one, which makes three.
  EXPECT_EQ(list.Replace(u',', u'-'), 3);
  EXPECT_EQ(list, CXString(u"1-2--3"));
}

TEST(CXString, CopyToFixedFieldKeepsRoomForTheTerminator) {
  WCHAR field[4];
  for (WCHAR& c : field) c = u'#';
  EXPECT_EQ(CXString(u"ab").CopyTo(field), 2u);
  EXPECT_EQ(field[2], 0);
  EXPECT_EQ(field[3], u'#');  // the rest of the field is left alone
  // Four units hold three characters and the NUL, and the answer counts only the characters.
  EXPECT_EQ(CXString(u"abcd").CopyTo(field), 3u);  // N units: cut to N - 1 and terminated
  EXPECT_EQ(CXString::FromFixedArray(field), CXString(u"abc"));
  EXPECT_EQ(field[3], 0);
  // A field of one unit has room for the terminator alone, so nothing is copied but the field
  // still becomes an empty string.
  EXPECT_EQ(CXString(u"abc").CopyTo(field, 1), 0u);
  EXPECT_EQ(field[0], 0);
  EXPECT_EQ(CXString(u"abc").CopyTo(nullptr, 8), 0u);
  EXPECT_EQ(CXString(u"abc").CopyTo(field, 0), 0u);
}

}  // namespace
