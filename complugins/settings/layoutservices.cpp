// Layout rules for callers that hold the data model.
#include "settings/layoutservices.h"

#include "common/datamodelids.h"
#include "common/sourcefile.h"
#include "v2core/featureservices.h"
#include "v2util/exceptions.h"

namespace {

constexpr const WCHAR* kSourceFile = u"complugins\\layoutservices";

}  // namespace

int32_t GetEffectiveOrientationFromDevmode(const DEVMODEW* devmode, FeatureServices& services) {
  if (!devmode) {
    TAMRIX_THROW(ExceptionInvalidArgumentNullPointer, u"GetEffectiveOrientationFromDevmode", u"");
  }
  const bool portrait = devmode->dmOrientation == DMORIENT_PORTRAIT;
  const ValueId pagesPerSheet = services.GetOptionFeature(kFeaturePagesPerSheet).GetValue();
  // Preset to false so that a call that writes nothing counts as no booklet.
  bool booklet = false;
  services.GetBooleanFeature(kFeatureBooklet).GetValue(booklet);
  const bool turned = pagesPerSheet == kTwoUp || pagesPerSheet == kSixUp || booklet;
  // A portrait job with kTwoUp has both flags true and gives landscape; a landscape one gives
  // portrait. Two-up together with booklet still turns once, since the conditions are ORed.
  return (portrait != turned) ? kOrientationPortrait : kOrientationLandscape;
}
