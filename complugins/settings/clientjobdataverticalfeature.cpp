/*
 * Walks the reader's parameter list once, splitting it at semicolons and taking from each item's
 * name, the part before "=", a type letter and a number. The value is then fetched from the reader
 * by that number, not parsed here: "L5=1;S7=a" leads to a long lookup for 5 and a string lookup
 * for 7.
 */
#include "settings/clientjobdataverticalfeature.h"

#include <string_view>

namespace {

// The decimal number at the start of `digits`, 0 when there is none or it does not fit.
DWORD LeadingNumber(std::u16string_view digits) {
  uint64_t n = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') break;
    n = n * 10 + static_cast<uint64_t>(c - u'0');
    // Checked after each digit, so n fits 32 bits before the next multiplication and the 64-bit
    // sum cannot wrap.
    if (n > 0xFFFFFFFFull) return 0;
  }
  return static_cast<DWORD>(n);
}

}  // namespace

DWORD ClientJobDataVerticalFeature::CopyParameters(const ClientJobDataReaderWriter& reader, VOemPdev& items) {
  const CXString text = reader.GetParameterList();
  std::u16string_view rest = text.view();
  DWORD count = 0;
  while (!rest.empty()) {
    const size_t end = rest.find(u';');
    const std::u16string_view item = rest.substr(0, end);
    const std::u16string_view name = item.substr(0, item.find(u'='));
    if (!name.empty() && (name.front() == u'L' || name.front() == u'S')) {
      const DWORD n = LeadingNumber(name.substr(1));
      const LONG id = static_cast<LONG>(n);
      if (n != 0 && VOemPdev::IsWritableFromOutside(id)) {
        if (name.front() == u'S') {
          CXString value;
          if (reader.GetStringFromParameterList(n, value)) {
            items.SetItemString(id, value);
            ++count;
          }
        } else {
          LONG value = 0;
          if (reader.GetLongFromParameterList(n, value)) {
            items.SetItemLong(id, value);
            ++count;
          }
        }
      }
    }
    // Without this break the last item would make end + 1 wrap to 0, nothing would be removed and
    // the loop would not end.
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return count;
}
