// GetEffectiveOrientationFromDevmode: the printed orientation of a DEVMODE's sheet once
// N-up and booklet (read from the data model) have turned it.
#include "settings/layoutservices.h"

#include <gtest/gtest.h>

#include <vector>

#include "complugins/devmode/msdevmodevaluemapper_fixture.h"

namespace {

using namespace msmapper_test;

// One device, one model and one DEVMODE serve every row, so each row sets all three inputs again
// before it asks; a setting left out would carry over from the row before.
TEST(EffectiveOrientation, NupAndBookletTurnTheSheet) {
  struct Case {
    SHORT dmOrientation;
    int32_t pagesPerSheet;
    bool booklet;
    int32_t expected;
  };
  // 7241 and 7243 turn the sheet, 7240 and 7242 leave it, and booklet swaps the result: landscape
  // with 7242 and booklet ends as portrait. An orientation of 3 counts as landscape.
  const std::vector<Case> cases = {
      {DMORIENT_PORTRAIT, 7240, false, kOrientationPortrait},  {DMORIENT_LANDSCAPE, 7240, false, kOrientationLandscape},
      {3, 7240, false, kOrientationLandscape},                  {DMORIENT_PORTRAIT, 7241, false, kOrientationLandscape},
      {DMORIENT_LANDSCAPE, 7243, false, kOrientationPortrait},  {DMORIENT_PORTRAIT, 7242, false, kOrientationPortrait},
      {DMORIENT_PORTRAIT, 7240, true, kOrientationLandscape},   {DMORIENT_LANDSCAPE, 7242, true, kOrientationPortrait},
  };
  DeviceSource device({215, 216});
  Model model;
  model.Populate({&device});
  DEVMODEW dm{};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dmOrientation << " " << c.pagesPerSheet << " " << c.booklet);
    dm.dmOrientation = c.dmOrientation;
    model.current().GetOptionFeature(215).SetValue(ValueId(c.pagesPerSheet), true, false);
    model.current().GetBooleanFeature(216).SetValue(c.booklet, true, false);
    EXPECT_EQ(GetEffectiveOrientationFromDevmode(&dm, model.services()), c.expected);
  }
  // A null DEVMODE throws; it does not fall back to an orientation.
  EXPECT_THROW(GetEffectiveOrientationFromDevmode(nullptr, model.services()), ExceptionInvalidArgumentNullPointer);
}

}  // namespace
