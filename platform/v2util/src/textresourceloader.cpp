// TextResourceLoader: the library's string table.
#include "v2util/textresourceloader.h"

namespace {

struct TextResource {
  UINT id;
  const WCHAR* text;
};

// The texts; formats take the arguments their users pass (noted beside each).
constexpr TextResource kTexts[] = {
    {632, u"%USERNAME%"},                          // user-id placeholder: replaced by the logged-on user
    {1027, u"%d x %d"},                            // resolution name (x, y), other units
    {1514, u"Automatically Select"},               // automatic bin selection
    {1860, u"Printer Default"},                    // no media type
    {1930, u"Env."},                               // marks envelope forms (short form)
    {2005, u"Velto Universal Printer Driver"},     // PJL comment
    {2189, u"Envelope"},                           // marks envelope forms
    {2366, u"Passcode "},                          // default passcode entry label, followed by a number
    {2704, u"Custom Paper Size"},                  // filler paper record
    {3715, u"%d x %d dpi"},                        // resolution name (x, y) in dots per inch
    {4187, u"Copyright (C) %s Velto. All rights reserved."},  // PJL comment, one %s: the years
};

}  // namespace

void TextResourceLoader::Initialize(HANDLE /*printer*/, bool /*reload*/) {}

CXString TextResourceLoader::LoadStringW(UINT id) {
  for (const auto& t : kTexts)
    if (t.id == id) return CXString(t.text);
  return CXString();
}
