#include "common/finishingkeywords.h"

#include <algorithm>

#include "common/datamodelids.h"

namespace {

constexpr int32_t kDualStaple = 6258;
constexpr int32_t kQuadStaple = 6285;
constexpr int32_t kMultiStaple = 6295;
constexpr int32_t kTwoHolePunch = 6270;
constexpr int32_t kEdgeByDuplex = 9841;
constexpr int32_t kEdgeLeft = 9842;
constexpr int32_t kEdgeTop = 9843;

// A4 is the limit: "wide" paper has a short side of at least 210 mm, "long" paper a long
// side above 297 mm (tenths of a millimetre).
struct Paper {
  bool wide;
  bool isLong;
};

Paper Classify(int32_t width, int32_t length) {
  return {std::min(width, length) >= 2100, std::max(width, length) > 2970};
}

const char16_t* TopOrBottom(int32_t orientation) { return orientation == kOrientationLandscape ? u"BOTTOM" : u"TOP"; }

// Where a row of staples (dual or multiple) goes: the short edge of long paper, the left
// edge of small paper, and on wide A4-sized paper what the edge preference says.
// Answers false when the preference is none of the three known values.
bool RowOnTopOrBottom(Paper paper, int32_t edgePreference, int32_t duplex, bool& topOrBottom) {
  if (paper.isLong) {
    topOrBottom = true;
    return true;
  }
  if (!paper.wide) {
    topOrBottom = false;
    return true;
  }
  switch (edgePreference) {
    case kEdgeLeft: topOrBottom = false; return true;
    case kEdgeTop: topOrBottom = true; return true;
    case kEdgeByDuplex: topOrBottom = duplex == kShortEdge; return true;
    default: return false;
  }
}

}  // namespace

void GetStaplePositionKeyword(CXString& out, int32_t finishing, int32_t width, int32_t length, int32_t orientation,
                              int32_t edgePreference, int32_t duplex, bool quadRule) {
  out.Empty();
  const Paper paper = Classify(width, length);
  switch (finishing) {
    case kStapleTopLeft:
      out = CXString(TopOrBottom(orientation)) + u"LEFT";
      return;
    case kDualStaple:
    case kMultiStaple: {
      const char16_t* row = finishing == kDualStaple ? u"DUAL" : u"MULTI";
      bool topOrBottom = false;
      if (!RowOnTopOrBottom(paper, edgePreference, duplex, topOrBottom)) return;
      out = CXString(topOrBottom ? TopOrBottom(orientation) : u"LEFT") + row;
      return;
    }
    case kQuadStaple:
      out = CXString(quadRule && paper.isLong ? TopOrBottom(orientation) : u"LEFT") + u"QUAD";
      return;
    default:
      return;
  }
}

void GetFinishingEdgeKeyword(CXString& out, int32_t finishing, int32_t width, int32_t length, int32_t orientation,
                             int32_t edgePreference, int32_t duplex) {
  const Paper paper = Classify(width, length);
  bool topOrBottom = paper.isLong;
  if (finishing == kTwoHolePunch && !paper.isLong && paper.wide) {
    topOrBottom = edgePreference == kEdgeTop || (edgePreference == kEdgeByDuplex && duplex == kShortEdge);
  }
  out = topOrBottom ? CXString(TopOrBottom(orientation)) : CXString(u"LEFT");
}
