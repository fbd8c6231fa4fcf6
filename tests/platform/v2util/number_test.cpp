// Number and Dimension: the rounding rule, unit conversions, text and equivalence.
#include "v2util/number.h"

#include <gtest/gtest.h>

#include "v2util/exceptions.h"

namespace {

TEST(Number, WholeNumbersWithTheBias) {
  struct {
    double value;
    double bias;
    // The lowest value is written as -2147483647 - 1 because 2147483648 on its own does not fit a
    // 32-bit int.
    LONG expected;
  } const cases[] = {
      {2.5, 0.499999, 2},
      {2.6, 0.499999, 3},
      {2.500001, 0.499999, 3},
      {2.4, 0.499999, 2},
      {-2.5, 0.499999, -2},
      {-2.6, 0.499999, -3},
      {0.0, 0.499999, 0},
      {-0.4, 0.499999, 0},
      {1.002, 0.999, 2},
      {1.0005, 0.999, 1},
      {2.99, 0.0, 2},
      {-2.99, 0.0, -2},
      {1e12, 0.499999, 2147483647},
      {-1e12, 0.499999, -2147483647 - 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Number(c.value).GetLongValue(c.bias), c.expected) << c.value << " bias " << c.bias;
    EXPECT_EQ(Number(c.value).GetIntValue(c.bias), c.expected) << c.value;
  }
  // The value is scaled by the digits before rounding: 234.5 + 0.499999 is cut to 234, giving
  // 2.34, while 234.6 reaches 235 and gives 2.35.
  EXPECT_DOUBLE_EQ(Number(2.345).GetDoubleValue(2, 0.499999), 2.34);
  EXPECT_DOUBLE_EQ(Number(2.346).GetDoubleValue(2, 0.499999), 2.35);
}

// Reading stops at the first character that cannot continue the number. An exponent mark without
// digits is dropped, so "1e" is 1; text with no digits gives 0 instead of failing; and a comma is
// not a decimal separator, so "1,5" is 1.
TEST(Number, FromTextTakesTheLeadingDecimalNumber) {
  struct {
    const char16_t* text;
    double expected;
  } const cases[] = {
      {u"1.0", 1.0}, {u" 2.5x", 2.5}, {u"-0.75", -0.75}, {u"+3", 3.0},  {u"1e2", 100.0}, {u"1e", 1.0},
      {u".5", 0.5},  {u"7.", 7.0},    {u"", 0.0},        {u"abc", 0.0}, {u"-", 0.0},     {u"1,5", 1.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Number(CXString(c.text)).GetDoubleValue(), c.expected) << CXString(c.text).GetAsUtf8();
  }
  EXPECT_LT(Number(CXString(u"0.9")), Number(1.0));
}

TEST(Number, TextUsesAPointAndTheRoundingRule) {
  EXPECT_EQ(Number(2.5).GetStringValue(0, 0.499999), CXString(u"2"));
  EXPECT_EQ(Number(12).GetStringValue(0, 0.499999), CXString(u"12"));
  EXPECT_EQ(Number(215.9).GetStringValue(1, 0.499999), CXString(u"215.9"));
  EXPECT_EQ(Number(8.5).GetStringValue(2, 0.499999), CXString(u"8.50"));
  EXPECT_EQ(Number(8.5).GetStringValue(2, 0.499999, true), CXString(u"8.5"));
  EXPECT_EQ(Number(8.0).GetStringValue(2, 0.499999, true), CXString(u"8"));
  EXPECT_EQ(Number(0.5).GetStringValue(1, 0.499999, false, false), CXString(u".5"));
  // -0.2 less the bias is -0.699999, which is cut to a zero that could still carry its sign. The
  // text must not show it.
  EXPECT_EQ(Number(-0.2).GetStringValue(0, 0.499999), CXString(u"0"));  // no "-0"
}

// The rows go through imperial, metric and point units in both directions, so a factor that is
// wrong or inverted shows up as a plain difference.
TEST(Dimension, UnitConversions) {
  struct {
    double value;
    int from;
    int to;
    double expected;
  } const cases[] = {
      {1, kDimensionUnitInch, kDimensionUnitMillimetre, 25.4},
      {2159, kDimensionUnitTenthMillimetre, kDimensionUnitMillimetre, 215.9},
      {210, kDimensionUnitMillimetre, kDimensionUnitTenthMillimetre, 2100},
      {215900, kDimensionUnitMicrometre, kDimensionUnitTenthMillimetre, 2159},
      {72, kDimensionUnitPoint, kDimensionUnitInch, 1},
      {499, kDimensionUnitPoint, kDimensionUnitMillimetre, 499 * 25.4 / 72},
      {7200, kDimensionUnit7200thInch, kDimensionUnitInch, 1},
      {1500, kDimensionUnit7200thInch, kDimensionUnitMillimetre, 1500 * 25.4 / 7200},
  };
  // Factors such as 25.4 / 72 have no exact binary form, so the results are compared within a
  // tolerance.
  for (const auto& c : cases) {
    EXPECT_NEAR(Dimension(c.value, c.from).GetValue(c.to).GetDoubleValue(), c.expected, 1e-9)
        << c.value << " " << c.from << "->" << c.to;
  }
  // 5.29 mm and 0.16 inch for the 1/7200-inch edge widths.
  EXPECT_EQ(Dimension(1500, kDimensionUnit7200thInch).GetStringValue(kDimensionUnitMillimetre, 2, 0.499999),
            CXString(u"5.29"));
  // 1152 / 7200 is 0.16. Scaled to two digits, 16 + 0.499999 is cut back to 16, so an exact value
  // stays unchanged.
  EXPECT_EQ(Dimension(1152, kDimensionUnit7200thInch).GetStringValue(kDimensionUnitInch, 2, 0.499999),
            CXString(u"0.16"));
}

TEST(Dimension, ExactHalvesGoDown) {
  EXPECT_EQ(Dimension(2.5, kDimensionUnitMillimetre).GetValue(kDimensionUnitMillimetre).GetLongValue(0.499999), 2);
  EXPECT_EQ(Dimension(2.6, kDimensionUnitMillimetre).GetValue(kDimensionUnitMillimetre).GetLongValue(0.499999), 3);
  // 25 tenths of a millimetre is exactly 2.5 mm, so it goes down as well.
  EXPECT_EQ(Dimension(25, kDimensionUnitTenthMillimetre).GetValue(kDimensionUnitMillimetre).GetLongValue(), 2);
  // No bias is given, so this checks the default as well: it must stay below one half, or -2.5
  // would become -3.
  EXPECT_EQ(Dimension(-25, kDimensionUnitTenthMillimetre).GetValue(kDimensionUnitMillimetre).GetLongValue(), -2);
  // 1234.5 micrometres are 12.345 tenths of a millimetre, and adding 0.999 gives 13.344, cut to
  // 13.
  EXPECT_DOUBLE_EQ(Dimension(1234.5, kDimensionUnitMicrometre).GetDoubleValue(kDimensionUnitTenthMillimetre, 0, 0.999),
                   13.0);
}

// Capability sizes in tenths of a millimetre: minimums round up with 0.999, maximums
// are cut with 0, ordinary sizes go to the nearest with 0.499999.
TEST(Dimension, WholeValuesWithABiasOnly) {
  const Dimension width(3.0, kDimensionUnitInch);  // 762.0 tenths of a millimetre
  const Dimension odd(76.23, kDimensionUnitMillimetre);  // 762.3
  // A size that is already whole stays put even with the large bias: 762.0 + 0.999 is 762.999 and
  // is cut to 762. The next line shows the contrast, where 762.3 becomes 763.299 and so 763.
  EXPECT_EQ(width.GetDoubleValue(kDimensionUnitTenthMillimetre, 0.999), 762.0);
  EXPECT_EQ(odd.GetDoubleValue(kDimensionUnitTenthMillimetre, 0.999), 763.0);
  EXPECT_EQ(odd.GetDoubleValue(kDimensionUnitTenthMillimetre, 0.0), 762.0);
  EXPECT_EQ(odd.GetDoubleValue(kDimensionUnitTenthMillimetre, 0.499999), 762.0);
  // The form without a digit count must agree with the one asking for 0 digits. The two calls look
  // alike, and the number of arguments decides whether the second one is a bias or a digit count.
  EXPECT_EQ(odd.GetDoubleValue(kDimensionUnitTenthMillimetre, 0.999),
            odd.GetDoubleValue(kDimensionUnitTenthMillimetre, 0, 0.999));
}

TEST(Dimension, EquivalenceInWholeMillimetres) {
  // B5: 499 x 709 points against 176 x 250 mm, compared in whole millimetres.
  const Dimension w(499, kDimensionUnitPoint), l(709, kDimensionUnitPoint);
  // 499 points are about 176.04 mm and 709 points about 250.12 mm, so both round to the B5 size.
  // The static form and the member form are both used and must follow the same rule.
  EXPECT_TRUE(Dimension::IsEquivalent(w, Dimension(1760, kDimensionUnitTenthMillimetre), kDimensionUnitMillimetre, 0,
                                      0.499999));
  EXPECT_TRUE(l.IsEquivalent(Dimension(250, kDimensionUnitMillimetre), kDimensionUnitMillimetre, 0, 0.499999));
  EXPECT_FALSE(w.IsEquivalent(Dimension(177, kDimensionUnitMillimetre), kDimensionUnitMillimetre, 0, 0.499999));
  // 2.5 and 2.6 mm round apart; 2.5 and 2.4 together.
  EXPECT_FALSE(Dimension(2.5, 5).IsEquivalent(Dimension(2.6, 5), 5, 0, 0.499999));
  // Equivalence compares rounded values, not distance. 2.5 and 2.4 both become 2, while 2.6,
  // equally far from 2.5, becomes 3.
  EXPECT_TRUE(Dimension(2.5, 5).IsEquivalent(Dimension(2.4, 5), 5, 0, 0.499999));
}

// Units are checked both on construction and as the target of a conversion. The accepted ids are
// not one unbroken range: 5 and 11 are valid while 1, 7 and 12 are not.
TEST(Dimension, UnknownUnitsAndEmptyValues) {
  EXPECT_THROW(Dimension(1, 11 + 1), ExceptionInvalidArgument);
  EXPECT_THROW(Dimension(1, 1), ExceptionInvalidArgument);
  EXPECT_THROW(Dimension(1, 5).GetValue(-1), ExceptionInvalidArgument);
  EXPECT_FALSE(Dimension::IsValidUnit(7));
  EXPECT_TRUE(Dimension::IsValidUnit(11));

  Dimension empty;
  EXPECT_TRUE(empty.IsEmpty());
  // An empty dimension converts to 0 instead of throwing, so a caller that must tell "not set"
  // from zero has to ask IsEmpty.
  EXPECT_EQ(empty.GetValue(kDimensionUnitMillimetre).GetLongValue(), 0);
  empty.SetValue(1, kDimensionUnitInch);
  EXPECT_FALSE(empty.IsEmpty());
  // Comparison works on the length, not on the stored number and unit: 1 inch equals 25.4 mm, and
  // in the next line two dimensions both holding 1 are still ordered by their units.
  EXPECT_EQ(empty, Dimension(25.4, kDimensionUnitMillimetre));
  EXPECT_LT(Dimension(1, kDimensionUnitMillimetre), Dimension(1, kDimensionUnitInch));
}

}  // namespace
