// Layout rules for callers that hold the data model.
#include "settings/layoutservices.h"

#include "common/sourcefile.h"
#include "v2core/featureservices.h"
#include "v2util/exceptions.h"

namespace {

constexpr const WCHAR* kSourceFile = u"complugins\\layoutservices";
constexpr int32_t kPagesPerSheetFeature = 215;
constexpr int32_t kTwoUp = 7241;
constexpr int32_t kSixUp = 7243;
constexpr int32_t kBookletFeature = 216;

}  // namespace

int32_t GetEffectiveOrientationFromDevmode(const DEVMODEW* devmode, FeatureServices& services) {
  if (!devmode) {
    TAMRIX_THROW(ExceptionInvalidArgumentNullPointer, u"GetEffectiveOrientationFromDevmode", u"");
  }
  const bool portrait = devmode->dmOrientation == DMORIENT_PORTRAIT;
  const ValueId pagesPerSheet = services.GetOptionFeature(kPagesPerSheetFeature).GetValue();
  bool booklet = false;
  services.GetBooleanFeature(kBookletFeature).GetValue(booklet);
  const bool turned = pagesPerSheet == kTwoUp || pagesPerSheet == kSixUp || booklet;
  return (portrait != turned) ? kOrientationPortrait : kOrientationLandscape;
}
