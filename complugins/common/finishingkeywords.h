// Finishing-position words for printers that take a staple or punch position as a word:
// derived from the finishing value (a value of the finishing list, feature 144), the
// paper size, the orientation, the user's finishing-edge preference (feature 840) and the
// duplex mode. Shared by the job-attribute header and the job ticket.
#pragma once

#include <cstdint>

#include "v2util/cxstring.h"

// "TOPLEFT", "BOTTOMLEFT", "LEFTDUAL", "TOPDUAL", "BOTTOMDUAL", "LEFTQUAD", "TOPQUAD",
// "BOTTOMQUAD", "LEFTMULTI", "TOPMULTI", "BOTTOMMULTI" or empty, into `out`.
// Width and length in tenths of a millimetre, either order; orientation 5011 is
// landscape, anything else portrait; duplex 5422 (short edge) is the value that counts;
// `quadRule` moves quad staples to the top or bottom on long paper.
void GetStaplePositionKeyword(CXString& out, int32_t finishing, int32_t width, int32_t length, int32_t orientation,
                              int32_t edgePreference, int32_t duplex, bool quadRule);

// "LEFT", "TOP" or "BOTTOM" into `out`: the edge that finishing (punching, stapling in
// general) goes on. Arguments as above.
void GetFinishingEdgeKeyword(CXString& out, int32_t finishing, int32_t width, int32_t length, int32_t orientation,
                             int32_t edgePreference, int32_t duplex);
