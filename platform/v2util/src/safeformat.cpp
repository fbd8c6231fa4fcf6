// VeltoUtilities::SafeFormatString: formatting of exception details that cannot fail.
#include "v2util/veltoutilities.h"

const WCHAR* const VeltoUtilities::kSafeFormatFallbackText =
    u"A message argument was supplied, but the resulting string is empty. The argument list for this message "
    u"causes a crash. Some code that executes to marshal the arguments to pass to the format string method causes "
    u"a crash (e.g., a NULL pointer indirection). Look at the message arguments at the file and line number "
    u"indicated above.";

CXString VeltoUtilities::SafeFormatStringArgs(std::u16string_view format, bool haveFormat, const WideFormatArg* args,
                                              size_t count) {
  std::u16string out;
  try {
    if (haveFormat && WideFormatter::FormatArgs(out, format, args, count)) {
      CXString text(std::move(out));
      if (!text.IsEmpty()) return text;
    }
  } catch (...) {
    // Out of memory while formatting: fall through to the fixed text.
  }
  return CXString(kSafeFormatFallbackText);
}
