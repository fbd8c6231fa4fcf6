// ClientJobDataReaderWriter: parsing of the parameter text (good, malformed, escaped) and
// the writer's round trip through the printer data.
#include "v2util/clientjobdata.h"

#include <gtest/gtest.h>

#include "services_fixture.h"
#include "v2util/exceptions.h"
#include "win/registry.h"

namespace {

// Stores parameter text for a print job in the printer data, reads it back through the typed
// getters, and then lets the writer produce such text itself. Raw text goes in through the admin
// handle and most readers use the weaker use handle. Setters collect items in the object, and
// WriteParameterList stores them, so a new reader sees them only after that call.
class ClientJobDataTest : public v2util_test::PrinterFixture {
 protected:
  // Stores raw parameter text for job 7, as another component would.
  void StoreRaw(const CXString& text) {
    // The value name "7" is the job number as text, which is how a reader made for job 7 finds it.
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    const ByteBuffer data(text);
    ASSERT_EQ(SetPrinterDataExW(admin_, u"ClientJobData", u"7", REG_SZ, const_cast<LPBYTE>(data.getLpbyte()),
                                data.getDword()),
              ERROR_SUCCESS);
  }
};

TEST_F(ClientJobDataTest, ReadsLongsStringsAndBytesByNumber) {
  // Each item is a kind letter, a number, '=' and a value, with ';' between items.
  StoreRaw(u"L11=1;S5=abc;B43=0a0BfF;L12=-2147483648;L13=4294967295;S6=");
  ClientJobDataReaderWriter reader(use_, 7);
  EXPECT_EQ(reader.GetParameterList(), CXString(u"L11=1;S5=abc;B43=0a0BfF;L12=-2147483648;L13=4294967295;S6="));
  LONG l = 0;
  CXString s;
  ByteBuffer b;
  ASSERT_TRUE(reader.GetLongFromParameterList(11, l));
  EXPECT_EQ(l, 1);
  ASSERT_TRUE(reader.GetLongFromParameterList(12, l));
  EXPECT_EQ(l, INT32_MIN);
  // 4294967295 is 0xFFFFFFFF, which is -1 as a LONG. Decimal text is thus accepted from
  // -2147483648 up to 4294967295.
  ASSERT_TRUE(reader.GetLongFromParameterList(13, l));
  EXPECT_EQ(l, -1) << "a 32-bit unsigned value keeps its bits";
  ASSERT_TRUE(reader.GetStringFromParameterList(5, s));
  EXPECT_EQ(s, CXString(u"abc"));
  // An empty string value counts as present, unlike an empty long such as "L11=", which reads as
  // absent.
  ASSERT_TRUE(reader.GetStringFromParameterList(6, s));
  EXPECT_EQ(s, CXString());
  ASSERT_TRUE(reader.GetBytesFromParameterList(43, b));
  // Hex digits are taken in pairs and in either case: 0a, 0B, fF.
  const BYTE expected[] = {0x0A, 0x0B, 0xFF};
  EXPECT_EQ(b, ByteBuffer(expected, 3));
  EXPECT_FALSE(reader.GetStringFromParameterList(11, s)) << "kinds are separate";
  EXPECT_FALSE(reader.GetLongFromParameterList(42, l));
  EXPECT_FALSE(ClientJobDataReaderWriter(use_, 8).GetLongFromParameterList(11, l)) << "another job";
}

TEST_F(ClientJobDataTest, MalformedItemsReadAsAbsentWithoutHarmingOthers) {
  // The long cases are no digits, a value beyond 32 bits at either end, a trailing space and a
  // missing '='. The string cases are cut or non-hex escapes and an escaped NUL. The byte cases
  // are an odd digit count and non-hex digits. The last two ask for number 0, which is never
  // found, even when "L0=3" is in the text.
  const struct {
    const char16_t* text;
    char kind;
    DWORD n;
  } cases[] = {
      {u"L11=x", 'L', 11},          {u"L11=", 'L', 11},          {u"L11=12345678901", 'L', 11},
      {u"L11=-2147483649", 'L', 11}, {u"L11=1 ", 'L', 11},        {u"L11", 'L', 11},
      {u"S5=%4", 'S', 5},           {u"S5=%ZZ1", 'S', 5},        {u"S5=50%", 'S', 5},
      {u"S5=%00", 'S', 5},          {u"B43=0A0", 'B', 43},       {u"B43=GG", 'B', 43},
      {u"L0=3", 'L', 0},            {u"=;;=5;L=4", 'L', 0},
  };
  for (const auto& c : cases) {
    // A good item follows each bad one, so the reader has to skip the bad item and carry on
    // parsing.
    StoreRaw(CXString(c.text) + u";L99=5");
    ClientJobDataReaderWriter reader(use_, 7);
    // These starting values must survive, because a getter that answers false may not touch its
    // output.
    LONG l = 123;
    CXString s = u"keep";
    ByteBuffer b(1);
    switch (c.kind) {
      case 'L': EXPECT_FALSE(reader.GetLongFromParameterList(c.n, l)) << CXString(c.text).GetAsUtf8(); break;
      case 'S': EXPECT_FALSE(reader.GetStringFromParameterList(c.n, s)) << CXString(c.text).GetAsUtf8(); break;
      default: EXPECT_FALSE(reader.GetBytesFromParameterList(c.n, b)) << CXString(c.text).GetAsUtf8(); break;
    }
    EXPECT_EQ(l, 123);
    EXPECT_EQ(s, CXString(u"keep"));
    EXPECT_EQ(b.getDword(), 1u);
    ASSERT_TRUE(reader.GetLongFromParameterList(99, l)) << CXString(c.text).GetAsUtf8();
    EXPECT_EQ(l, 5);
  }
}

TEST_F(ClientJobDataTest, FirstItemOfANameWinsAndBadHandlesGiveAnEmptyList) {
  StoreRaw(u"L1=1;L1=2;");
  LONG l = 0;
  ASSERT_TRUE(ClientJobDataReaderWriter(use_, 7).GetLongFromParameterList(1, l));
  EXPECT_EQ(l, 1);
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    ClientJobDataReaderWriter reader(bad, 7);
    EXPECT_TRUE(reader.GetParameterList().IsEmpty());
    EXPECT_FALSE(reader.GetLongFromParameterList(1, l));
  }
}

TEST_F(ClientJobDataTest, WriterEscapesSeparatorsAndRoundTrips) {
  // The text holds a separator, something shaped like an item, a ready-made "%3B" and a final '%'.
  // If '%' itself were not escaped, "%3B" would come back as ';'.
  const CXString hostile = u"a;L9=1;b%3B=c%";
  const BYTE box[] = {0, 1, 0x7F, 0x80, 0xFF};
  {
    ClientJobDataReaderWriter refused(use_, 7);
    refused.SetLongInParameterList(11, 1);
    // Setting a value on a use handle raises nothing; the refusal comes only when the list is
    // written.
    EXPECT_THROW(refused.WriteParameterList(), ExceptionPrinterFailure) << "a use handle cannot write";
    ClientJobDataReaderWriter writer(admin_, 7);
    writer.SetLongInParameterList(11, 1);
    writer.SetStringInParameterList(42, hostile);
    writer.SetBytesInParameterList(43, ByteBuffer(box, sizeof(box)));
    writer.SetLongInParameterList(11, -5);  // replaces in place
    writer.WriteParameterList();
  }
  ClientJobDataReaderWriter reader(use_, 7);
  // A reader that splits at ';' sees exactly the three items written.
  EXPECT_EQ(reader.GetParameterList().view().find(u";L9"), std::u16string_view::npos);
  // Two separators stand between three items, so the count starts at 1.
  int items = 1;
  for (WCHAR c : reader.GetParameterList().view()) items += c == u';';
  EXPECT_EQ(items, 3) << reader.GetParameterList().GetAsUtf8();
  LONG l = 0;
  CXString s;
  ByteBuffer b;
  ASSERT_TRUE(reader.GetLongFromParameterList(11, l));
  EXPECT_EQ(l, -5);
  EXPECT_FALSE(reader.GetLongFromParameterList(9, l)) << "text inside a string is no item";
  ASSERT_TRUE(reader.GetStringFromParameterList(42, s));
  EXPECT_EQ(s, hostile);
  ASSERT_TRUE(reader.GetBytesFromParameterList(43, b));
  EXPECT_EQ(b, ByteBuffer(box, sizeof(box)));
}

}  // namespace
