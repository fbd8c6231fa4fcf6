// TextResourceLoader: the utility library's own string resources (display texts and
// formats used by the driver), kept as a data table.
#pragma once

#include "v2util/cxstring.h"
#include "win/types.h"

class TextResourceLoader {
 public:
  // Prepares the loader for a printer. The table is built in and has one language, so
  // there is nothing to load; `reload` (read the texts again) has nothing to do either.
  static void Initialize(HANDLE printer, bool reload);
  // The text of resource `id`; empty for an unknown id.
  static CXString LoadStringW(UINT id);
};
