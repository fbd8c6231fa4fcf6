// Arithmetic and string helpers of the Windows run time: MulDiv, lstrlenW, _wtoi.
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "win/kernel.h"

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // The product of two 32-bit values always fits in 64 bits; round half away from zero.
  int64_t product = static_cast<int64_t>(a) * b;
  bool negative = (product < 0) != (c < 0);
  uint64_t num = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
  uint64_t den = c < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
  uint64_t q = (num + den / 2) / den;
  if (negative) return q > static_cast<uint64_t>(INT_MAX) + 1 ? -1 : static_cast<int>(0 - static_cast<int64_t>(q));
  return q > static_cast<uint64_t>(INT_MAX) ? -1 : static_cast<int>(q);
}

size_t lstrlenW(LPCWSTR s) { return s ? std::char_traits<char16_t>::length(s) : 0; }

int _wtoi(LPCWSTR s) {
  // Blanks, an optional sign, then decimal digits up to the first other character; values
  // beyond the int range clamp to INT_MAX / INT_MIN, as the C run time does.
  if (!s) return 0;
  while (*s == u' ' || (*s >= u'\t' && *s <= u'\r')) ++s;
  bool negative = false;
  if (*s == u'+' || *s == u'-') negative = *s++ == u'-';
  int64_t v = 0;
  for (; *s >= u'0' && *s <= u'9'; ++s) {
    v = v * 10 + (*s - u'0');
    if (v > static_cast<int64_t>(INT_MAX) + 1) v = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-v);
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}
