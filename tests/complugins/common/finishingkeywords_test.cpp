/*
 * Checks through two tables which keyword GetStaplePositionKeyword and GetFinishingEdgeKeyword
 * give for a value, paper size, orientation, preference and duplex mode. The helpers Staple and
 * Edge turn the output parameter into a return value, so that a row can be compared directly. Each
 * row is asked twice, the second time with width and length exchanged.
 */
#include "common/finishingkeywords.h"

#include <gtest/gtest.h>

namespace {

constexpr int32_t kPortrait = 5010, kLandscape = 5011;
constexpr int32_t kSimplex = 5420, kLongEdge = 5421, kShortEdge = 5422;

// Tenths of a millimetre: A4 is 210 by 297 mm, and the 8.5 inches of Letter are 215.9 mm, hence
// 2159.
struct Sizes {
  int32_t w, l;
};
constexpr Sizes kA4{2100, 2970}, kA3{2970, 4200}, kA5{1480, 2100}, kLetter{2159, 2794}, kLegal{2159, 3556};

// The output starts as "stale", so the rows that expect an empty word also prove that the function
// clears what the caller passed in.
std::u16string Staple(int32_t value, Sizes s, int32_t orientation, int32_t pref, int32_t duplex, bool quad = false) {
  CXString out(u"stale");
  GetStaplePositionKeyword(out, value, s.w, s.l, orientation, pref, duplex, quad);
  return out.str();
}
std::u16string Edge(int32_t value, Sizes s, int32_t orientation, int32_t pref, int32_t duplex) {
  CXString out;
  GetFinishingEdgeKeyword(out, value, s.w, s.l, orientation, pref, duplex);
  return out.str();
}

// The 6258 rows show how the inputs interact. Preference 9841 follows the duplex mode: A4 portrait
// gives TOPDUAL with 5422 but LEFTDUAL with 5421. Preference 9842 follows the paper: LEFTDUAL on
// A4, TOPDUAL on A3. Landscape turns the top edge into BOTTOM. For 6285 the quad argument alone is
// not enough, since A4 with 9843 still gives LEFTQUAD.
TEST(StaplePositionKeyword, Table) {
  struct Case {
    int32_t value;
    Sizes size;
    int32_t orientation, pref, duplex;
    bool quad;
    const char16_t* word;
  } cases[] = {
      {6254, kA4, kPortrait, 9841, kSimplex, false, u"TOPLEFT"},
      {6254, kA3, kLandscape, 0, kSimplex, false, u"BOTTOMLEFT"},
      {6254, kA4, 5001, 9841, kSimplex, false, u"TOPLEFT"},  // anything but 5011 is portrait
      {6258, kA4, kPortrait, 9841, kShortEdge, false, u"TOPDUAL"},
      {6258, kA4, kLandscape, 9841, kShortEdge, false, u"BOTTOMDUAL"},
      {6258, kA4, kPortrait, 9841, kLongEdge, false, u"LEFTDUAL"},
      {6258, kA4, kPortrait, 9842, kShortEdge, false, u"LEFTDUAL"},
      {6258, kA4, kLandscape, 9843, kSimplex, false, u"BOTTOMDUAL"},
      {6258, kA4, kPortrait, 9800, kShortEdge, false, u""},  // unknown preference on wide paper
      {6258, kA3, kPortrait, 9842, kSimplex, false, u"TOPDUAL"},
      {6258, kA3, kLandscape, 9800, kSimplex, false, u"BOTTOMDUAL"},
      {6258, kA5, kPortrait, 9843, kShortEdge, false, u"LEFTDUAL"},  // not wide: left whatever the rest
      {6258, kLetter, kPortrait, 9843, kSimplex, false, u"TOPDUAL"},
      {6295, kA5, kPortrait, 9843, kShortEdge, false, u"LEFTMULTI"},
      {6295, kA4, kLandscape, 9841, kShortEdge, false, u"BOTTOMMULTI"},
      {6295, kLegal, kPortrait, 9842, kSimplex, false, u"TOPMULTI"},
      {6295, kA4, kPortrait, 0, kSimplex, false, u""},
      {6285, kA3, kPortrait, 9843, kSimplex, false, u"LEFTQUAD"},
      {6285, kA4, kLandscape, 9843, kSimplex, true, u"LEFTQUAD"},
      {6285, kA3, kLandscape, 9842, kSimplex, true, u"BOTTOMQUAD"},
      {6285, kLegal, kPortrait, 9842, kSimplex, true, u"TOPQUAD"},
      {6270, kA4, kPortrait, 9843, kSimplex, false, u""},
      {5001, kA4, kPortrait, 9843, kSimplex, false, u""},
  };
  for (const auto& c : cases) {
    // The message names the row, because a failed comparison by itself would show only the two
    // words.
    SCOPED_TRACE(::testing::Message() << c.value << " " << c.size.w << "x" << c.size.l << " o" << c.orientation
                                      << " p" << c.pref << " d" << c.duplex);
    EXPECT_EQ(Staple(c.value, c.size, c.orientation, c.pref, c.duplex, c.quad), c.word);
    // Width and length in either order give the same word.
    EXPECT_EQ(Staple(c.value, {c.size.l, c.size.w}, c.orientation, c.pref, c.duplex, c.quad), c.word);
  }
}

// Values without a staple word, such as 6270 and 5001, still get an edge here. With 6270 the
// preference can move it: A4 portrait simplex gives TOP with 9843, while 6254 takes its edge from
// the paper, TOP on A3 and LEFT on A4.
TEST(FinishingEdgeKeyword, Table) {
  struct Case {
    int32_t value;
    Sizes size;
    int32_t orientation, pref, duplex;
    const char16_t* word;
  } cases[] = {
      {6270, kLetter, kPortrait, 9842, kSimplex, u"LEFT"},
      {6270, kLetter, kLandscape, 9843, kSimplex, u"BOTTOM"},
      {6270, kA4, kPortrait, 9843, kSimplex, u"TOP"},
      {6270, kA4, kLandscape, 9841, kShortEdge, u"BOTTOM"},
      {6270, kA4, kPortrait, 9841, kLongEdge, u"LEFT"},
      {6270, kA4, kPortrait, 9842, kShortEdge, u"LEFT"},
      {6270, kA5, kPortrait, 9843, kShortEdge, u"LEFT"},
      {6270, kA3, kLandscape, 9842, kSimplex, u"BOTTOM"},
      {6254, kA3, kPortrait, 9842, kSimplex, u"TOP"},
      {6254, kA4, kPortrait, 9843, kShortEdge, u"LEFT"},  // preference counts for punching only
      {5001, kLegal, kLandscape, 0, kSimplex, u"BOTTOM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " " << c.size.w << "x" << c.size.l << " o" << c.orientation
                                      << " p" << c.pref << " d" << c.duplex);
    EXPECT_EQ(Edge(c.value, c.size, c.orientation, c.pref, c.duplex), c.word);
    // Orientation comes from its own argument, so exchanging the sides must not turn a portrait
    // answer into a landscape one.
    EXPECT_EQ(Edge(c.value, {c.size.l, c.size.w}, c.orientation, c.pref, c.duplex), c.word);
  }
}

}  // namespace
