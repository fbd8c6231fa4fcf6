/*
 * Checks with a table that SanitizePrinterText drops single characters and keeps the rest in
 * order.
 */
#include "common/printertext.h"

#include <gtest/gtest.h>

namespace {

TEST(SanitizePrinterText, RemovesControlsQuoteAndDelete) {
  // In the PJL row the quote, line feed, carriage return and escape go, while the printable text
  // after them stays.
  struct Case {
    std::u16string in;
    std::u16string out;
  } cases[] = {
      {u"Report 2024.pdf", u"Report 2024.pdf"},
      {u"a\"b\nc\r\x1B%-12345X@PJL ENTER", u"abc%-12345X@PJL ENTER"},
      {u"x\x01y\x1B", u"xy"},
      {u"tab\there\x7F", u"tabhere"},
      {u"\x1F\x20\x7E\x80", u" ~\x80"},           // only 0x00-0x1F, 0x7F and '"' go
      {u"M\u00FCller \u65E5\u672C 'q'", u"M\u00FCller \u65E5\u672C 'q'"},  // non-ASCII and ' stay
      {u"", u""},
      {u"\n\"\n", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizePrinterText(CXString(c.in)).str(), c.out);
}

}  // namespace
