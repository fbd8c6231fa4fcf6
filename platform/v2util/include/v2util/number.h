// Number and Dimension: the utility library's measures.
//
// Rounding rule (one rule for every reading that takes a bias): a value v is made whole
// as sign(v) x floor(|v| + bias), so with the library's usual bias 0.499999 the value 2.5
// gives 2, 2.6 gives 3, -2.5 gives -2 and -2.6 gives -3. With `decimals` d the same rule
// applies to v x 10^d, and the result is divided back by 10^d.
//
// Dimension units (the unit numbers are fixed by the data model):
//   0 inch, 5 millimetre, 6 tenth of a millimetre, 8 micrometre (thousandth of a mm),
//   9 point (1/72 inch), 11 1/7200 inch.
// Any other unit number is refused with ExceptionInvalidArgument.
#pragma once

#include <compare>
#include <cstdint>

#include "v2util/cxstring.h"
#include "win/types.h"

// Unit numbers of Dimension.
enum DimensionUnit : int {
  kDimensionUnitInch = 0,
  kDimensionUnitMillimetre = 5,
  kDimensionUnitTenthMillimetre = 6,
  kDimensionUnitMicrometre = 8,
  kDimensionUnitPoint = 9,
  kDimensionUnit7200thInch = 11,
};

// The bias that makes the library's "nearest whole number" (an exact half goes down).
inline constexpr double kNearestIntegerBias = 0.499999;

class Number {
 public:
  Number() = default;
  Number(double value) : value_(value) {}  // NOLINT(runtime/explicit)
  // The decimal number at the start of `text` (optional blanks and sign, digits, '.',
  // digits, optional exponent), read with '.' whatever the locale; empty or
  // non-numeric text gives 0.
  explicit Number(const CXString& text);

  double GetDoubleValue() const { return value_; }
  // The value rounded to `decimals` places with `bias` (see the rounding rule).
  double GetDoubleValue(int decimals, double bias) const;
  // The value made whole with `bias`, clamped to the LONG range (NaN gives 0).
  LONG GetLongValue(double bias = kNearestIntegerBias) const;
  int GetIntValue(double bias = kNearestIntegerBias) const { return GetLongValue(bias); }
  // Decimal text of the value rounded to `decimals` places with `bias`, '.' as the
  // decimal point. trimTrailingZeros drops zeros (and a bare '.') after the point;
  // leadingZero false writes ".5" in place of "0.5".
  CXString GetStringValue(int decimals, double bias, bool trimTrailingZeros = false, bool leadingZero = true) const;

  friend bool operator==(const Number& a, const Number& b) { return a.value_ == b.value_; }
  friend auto operator<=>(const Number& a, const Number& b) { return a.value_ <=> b.value_; }

 private:
  double value_ = 0.0;
};

class Dimension {
 public:
  // An empty dimension: value 0 in micrometres, IsEmpty() true until a value is set.
  Dimension() = default;
  // `value` in `unit`; throws ExceptionInvalidArgument for an unknown unit.
  Dimension(double value, int unit);
  Dimension(const Number& value, int unit) : Dimension(value.GetDoubleValue(), unit) {}

  bool IsEmpty() const { return empty_; }
  // The unit the value was given in, and the value in that unit.
  int GetUnit() const { return unit_; }
  double GetRawValue() const { return value_; }
  // Sets a new value and unit (no longer empty); throws as the constructor.
  void SetValue(double value, int unit);

  // The value converted to `unit`; throws ExceptionInvalidArgument for an unknown unit.
  Number GetValue(int unit) const;
  // The value in `unit`, rounded to `decimals` places with `bias`.
  double GetDoubleValue(int unit, int decimals, double bias) const;
  // The value in `unit` rounded to a whole number with `bias` (as decimals 0), the form
  // the capability builders call with the biases 0.499999, 0.999 and 0.
  double GetDoubleValue(int unit, double bias) const { return GetDoubleValue(unit, 0, bias); }
  // Text of the value in `unit` (see Number::GetStringValue).
  CXString GetStringValue(int unit, int decimals, double bias, bool trimTrailingZeros = false,
                          bool leadingZero = true) const;
  // True when a and b, each converted to `unit` and rounded to `decimals` places with
  // `bias`, are the same number.
  static bool IsEquivalent(const Dimension& a, const Dimension& b, int unit, int decimals, double bias);
  bool IsEquivalent(const Dimension& other, int unit, int decimals, double bias) const {
    return IsEquivalent(*this, other, unit, decimals, bias);
  }

  // True for a known unit number.
  static bool IsValidUnit(int unit);

  // Exact comparison of the lengths (micrometres as doubles); an empty dimension is 0.
  friend bool operator==(const Dimension& a, const Dimension& b);
  friend std::partial_ordering operator<=>(const Dimension& a, const Dimension& b);

 private:
  double InMicrometres() const;

  double value_ = 0.0;
  int unit_ = kDimensionUnitMicrometre;
  bool empty_ = true;
};
