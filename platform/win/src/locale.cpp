// Locale facts answered from the environment: the telephone country code and the
// measurement system that follows from it.
#include <string>

#include "kernel_internal.h"
#include "win/kernel.h"

namespace {
// Countries that measure in U.S. units (LOCALE_IMEASURE 1): the United States and Canada.
constexpr uint32_t kUsMeasureCountries[] = {1, 2};

// LOCALE_NOUSEROVERRIDE changes nothing here: there are no user overrides.
constexpr LCTYPE kTypeMask = 0x7FFFFFFF;
}  // namespace

int GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR buf, int cch) {
  if (cch < 0 || (cch > 0 && !buf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  uint32_t country = winstub::internal::CountryCode();
  std::u16string value;
  switch (type & kTypeMask) {
    case LOCALE_ICOUNTRY:
      for (char c : std::to_string(country)) value.push_back(static_cast<char16_t>(c));
      break;
    case LOCALE_IMEASURE: {
      bool us = false;
      for (uint32_t c : kUsMeasureCountries) us = us || c == country;
      value = us ? u"1" : u"0";
      break;
    }
    default:
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
  }
  int need = static_cast<int>(value.size()) + 1;
  if (cch == 0) return need;
  if (cch < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  value.copy(buf, value.size());
  buf[value.size()] = u'\0';
  return need;
}
