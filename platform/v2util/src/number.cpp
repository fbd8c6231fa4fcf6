// Number and Dimension: rounding, unit conversion and text (rules in number.h).
#include "v2util/number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "v2util/exceptions.h"

namespace {

// Length of one unit in micrometres, as a fraction (exact for every unit, so that a
// conversion such as 25 tenths of a millimetre -> 2.5 mm stays exact).
struct UnitScale {
  int unit;
  // Numerator over denominator is the length in micrometres. A point is 25400/72, which has no
  // finite decimal form, so the two parts stay separate until Convert divides.
  double numerator;
  double denominator;
};
constexpr UnitScale kUnitScales[] = {
    {kDimensionUnitInch, 25400.0, 1.0},          {kDimensionUnitMillimetre, 1000.0, 1.0},
    {kDimensionUnitTenthMillimetre, 100.0, 1.0}, {kDimensionUnitMicrometre, 1.0, 1.0},
    {kDimensionUnitPoint, 25400.0, 72.0},        {kDimensionUnit7200thInch, 25400.0, 7200.0},
};

// Returns null for an unknown unit, which lets IsValidUnit test one without throwing.
const UnitScale* FindUnit(int unit) {
  for (const UnitScale& s : kUnitScales) {
    if (s.unit == unit) return &s;
  }
  return nullptr;
}

const UnitScale& RequireUnit(int unit, const WCHAR* context) {
  const UnitScale* s = FindUnit(unit);
  if (!s)
    VELTO_THROW_AT(ExceptionInvalidArgument, u"v2util\\number", __LINE__, context, u"Unknown length unit %d", unit);
  return *s;
}

double Convert(double value, const UnitScale& from, const UnitScale& to) {
  // Multiplies everything first and divides once, so rounding enters late. 25 tenths of a
  // millimetre to millimetres is 25 * 100 * 1 / (1 * 1000) = 2.5.
  return value * from.numerator * to.denominator / (from.denominator * to.numerator);
}

// sign(v) x floor(|v| x 10^d + bias) / 10^d; decimals are clamped to 0..15.
double RoundWithBias(double value, int decimals, double bias) {
  // NaN and infinities pass through; GetLongValue and DecimalText each deal with them.
  if (!std::isfinite(value)) return value;
  const int d = decimals < 0 ? 0 : (decimals > 15 ? 15 : decimals);
  const double scale = std::pow(10.0, d);
  // Working on the magnitude makes rounding symmetric about zero. With 0 decimals, -2.5 and bias
  // 0.5 give floor(3.0), so -3; bias 0 cuts toward zero and gives -2.
  const double whole = std::floor(std::fabs(value) * scale + bias);
  const double r = (value < 0 ? -whole : whole) / scale;
  return r == 0.0 ? 0.0 : r;  // no "-0"
}

// Formats a value, normally one already rounded to the same number of decimals. With 2 decimals
// and trimming, 2.5 goes from "2.50" to "2.5" and 3 from "3.00" to "3"; without the leading zero,
// 0.5 becomes ".5".
CXString DecimalText(double value, int decimals, bool trimTrailingZeros, bool leadingZero) {
  if (!std::isfinite(value)) return CXString(u"0");
  const int d = decimals < 0 ? 0 : (decimals > 15 ? 15 : decimals);
  // Enough for the largest double in fixed form: 309 integer digits, a sign, a point and 15
  // decimals.
  char buf[400];
  // to_chars ignores the locale, so the separator is a point, as the trimming below expects.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, d);
  std::string text(buf, res.ec == std::errc() ? res.ptr : buf);
  // Without a point the zeros are significant: "100" must not shrink to "1".
  if (trimTrailingZeros && text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  if (!leadingZero) {
    if (text.rfind("0.", 0) == 0)
      text.erase(0, 1);
    else if (text.rfind("-0.", 0) == 0)
      text.erase(1, 1);
  }
  std::u16string wide(text.begin(), text.end());
  return CXString(std::move(wide));
}

}  // namespace

// ---- Number.

Number::Number(const CXString& text) {
  // Take the longest "[blanks][sign]digits[.digits][e[sign]digits]" prefix, in ASCII.
  const std::u16string& s = text.str();
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  std::string number;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    // Only a minus is kept, because from_chars rejects a leading plus.
    if (s[i] == u'-') number.push_back('-');
    ++i;
  }
  // Counts digits on both sides of the point, so ".5" and "5." are numbers while "-." is not.
  size_t digits = 0;
  auto takeDigits = [&] {
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
      number.push_back(static_cast<char>(s[i++]));
      ++digits;
    }
  };
  takeDigits();
  if (i < s.size() && s[i] == u'.') {
    number.push_back('.');
    ++i;
    takeDigits();
  }
  if (digits == 0) return;  // non-numeric text counts as 0
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    // The exponent is gathered apart and joined only if it has digits; "3em" therefore reads as 3
    // instead of spoiling the parse.
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) exponent.push_back(static_cast<char>(s[j++]));
    const size_t start = j;
    while (j < s.size() && s[j] >= u'0' && s[j] <= u'9') exponent.push_back(static_cast<char>(s[j++]));
    if (j > start) number += exponent;
  }
  double v = 0.0;
  const auto res = std::from_chars(number.data(), number.data() + number.size(), v);
  // A number out of range, such as "1e999", leaves value_ as it was.
  if (res.ec == std::errc() && std::isfinite(v)) value_ = v;
}

double Number::GetDoubleValue(int decimals, double bias) const { return RoundWithBias(value_, decimals, bias); }

LONG Number::GetLongValue(double bias) const {
  const double r = RoundWithBias(value_, 0, bias);
  if (std::isnan(r)) return 0;
  // Limits are tested before the cast, since casting a double outside the range of LONG is
  // undefined. Infinities end up at the matching limit.
  if (r >= static_cast<double>(std::numeric_limits<LONG>::max())) return std::numeric_limits<LONG>::max();
  if (r <= static_cast<double>(std::numeric_limits<LONG>::min())) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(r);
}

CXString Number::GetStringValue(int decimals, double bias, bool trimTrailingZeros, bool leadingZero) const {
  return DecimalText(RoundWithBias(value_, decimals, bias), decimals, trimTrailingZeros, leadingZero);
}

// ---- Dimension.

Dimension::Dimension(double value, int unit) { SetValue(value, unit); }

void Dimension::SetValue(double value, int unit) {
  // Throws before any member changes, so a bad unit leaves the old dimension intact.
  RequireUnit(unit, u"Dimension::SetValue");
  value_ = value;
  unit_ = unit;
  empty_ = false;
}

bool Dimension::IsValidUnit(int unit) { return FindUnit(unit) != nullptr; }

Number Dimension::GetValue(int unit) const {
  const UnitScale& to = RequireUnit(unit, u"Dimension::GetValue");
  // Same unit: skip the conversion, which could alter the last bits.
  if (unit == unit_) return Number(value_);
  // Dereferencing FindUnit relies on unit_ being in the table; SetValue upholds that by rejecting
  // other units.
  return Number(Convert(value_, *FindUnit(unit_), to));
}

double Dimension::GetDoubleValue(int unit, int decimals, double bias) const {
  return GetValue(unit).GetDoubleValue(decimals, bias);
}

CXString Dimension::GetStringValue(int unit, int decimals, double bias, bool trimTrailingZeros,
                                   bool leadingZero) const {
  return GetValue(unit).GetStringValue(decimals, bias, trimTrailingZeros, leadingZero);
}

bool Dimension::IsEquivalent(const Dimension& a, const Dimension& b, int unit, int decimals, double bias) {
  // Both sides are rounded before comparing, so this is no distance test: with 1 decimal and bias
  // 0.5, 2.44 and 2.46 become 2.4 and 2.5 and differ.
  return a.GetDoubleValue(unit, decimals, bias) == b.GetDoubleValue(unit, decimals, bias);
}

double Dimension::InMicrometres() const {
  return Convert(value_, *FindUnit(unit_), *FindUnit(kDimensionUnitMicrometre));
}

// Compares in micrometres with no tolerance; 72 points equal 1 inch, both being 25400.
bool operator==(const Dimension& a, const Dimension& b) { return a.InMicrometres() == b.InMicrometres(); }

// Partial, because a NaN value is unordered.
std::partial_ordering operator<=>(const Dimension& a, const Dimension& b) {
  return a.InMicrometres() <=> b.InMicrometres();
}
