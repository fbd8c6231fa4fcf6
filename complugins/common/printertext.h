// The one gate that every outside text (names, ids, titles, comments the application or
// the user typed) passes on its way into printer text: PJL lines, tray comments, fax
// lines, PCL 5 text and job-ticket lines. Those formats put values between quotes or end
// them at a line end, so a value must not be able to close its quotes or start a line.
#pragma once

#include "v2util/cxstring.h"

// The text without the code units 0x00-0x1F, 0x7F and '"'; everything else is kept in
// order (no trimming, no replacement character). A format's own characters are added
// by the caller after this, so they are never touched.
CXString SanitizePrinterText(const CXString& text);
