/*
 * Builds the result in one pass, dropping control characters and double quotes, so a CR LF pair
 * vanishes and leaves no gap.
 */
#include "common/printertext.h"

#include <string>

namespace {

bool BreaksPrinterText(char16_t unit) { return unit < 0x20 || unit == 0x7F || unit == u'"'; }

}  // namespace

CXString SanitizePrinterText(const CXString& text) {
  std::u16string clean;
  clean.reserve(text.str().size());
  for (char16_t unit : text.str()) {
    if (!BreaksPrinterText(unit)) clean.push_back(unit);
  }
  return CXString(std::move(clean));
}
