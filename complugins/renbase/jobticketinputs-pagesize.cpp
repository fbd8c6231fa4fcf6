// Job inputs of page size, orientation and finishing positions: a custom size completed
// from the current media, the job's orientation value, the sheet's page size, and for
// products with print-ticket support the abstract staple and edge choices of the
// finishing list turned into positions on that sheet; two sizes then take their rotated
// positions.
#include <iterator>
#include <memory>

#include "common/datamodelids.h"
#include "common/finishingkeywords.h"
#include "common/msfeaturecodes.h"
#include "devmode/msfeaturemanager.h"
#include "renbase/jobticketinputs.h"
#include "settings/layoutservices.h"
#include "settings/vdevmode.h"
#include "v2core/mediahandler.h"
#include "v2util/number.h"
#include "v2util/productdata.h"

namespace {

// Works out the sheet the job prints on and fits the finishing list to it. ApplyOrientation stores
// job.orientation and ApplyPageSizeAndFinishing stores the sheet's sides; PlaceFinishing hands all
// three to the keyword helpers, so the orientation input must run first. RotatePositions comes
// last, because it replaces positions that PlaceFinishing may just have written. ApplyCustomSize
// stands apart and only copies the current media's sides into an incomplete custom size request.
constexpr int32_t kCustomSizeRequested = 9666;  // F 739 -> 740

const FeatureIdWithContext kCustomRequest({739, 740});
const FeatureIdWithContext kCustomPageSize({739, 743, 210, 168});
const FeatureIdWithContext kCustomDimensions({739, 743, 210, 164});
// Both the custom size and the sheet size read the current media through these two paths.
const FeatureIdWithContext kCurrentWidth({477, 210, 164, 172});
const FeatureIdWithContext kCurrentLength({477, 210, 164, 173});

// Staple positions by keyword; "BOTTOMLEFT" depends on the edge preference.
struct KeywordValue {
  const char16_t* keyword;
  int32_t value;
};
constexpr KeywordValue kStaplePositions[] = {
    {u"TOPLEFT", 6254},    {u"LEFTDUAL", 6258},  {u"BOTTOMDUAL", 6261},  {u"TOPDUAL", 6259},
    {u"LEFTQUAD", 6291},   {u"BOTTOMQUAD", 6294}, {u"TOPQUAD", 6292},    {u"LEFTMULTI", 6295},
    {u"BOTTOMMULTI", 6298}, {u"TOPMULTI", 6296},
};
constexpr KeywordValue kEdges[] = {{u"LEFT", 6266}, {u"TOP", 6267}, {u"BOTTOM", 6268}};

// Choices and results overlap: 6254, 6258 and 6295 are also values in the position table. A placed
// entry can therefore look like a fresh choice, and PlaceFinishing must handle an entry only once
// per job.
bool IsStapleChoice(int32_t v) { return v == 6254 || v == 6258 || v == 6285 || v == 6295; }
bool IsEdgeChoice(int32_t v) { return v == 6270 || v == 6271 || v == 6272 || v == 6299; }

template <size_t N>
int32_t ValueOf(const KeywordValue (&table)[N], const CXString& keyword, int32_t otherwise) {
  // The caller picks the fallback: 0 tells the staple branch to leave its entry, while the edge
  // branch passes kNotSet and writes it.
  for (const KeywordValue& row : table)
    if (keyword == row.keyword) return row.value;
  return otherwise;
}

// Rotated positions of the two sizes fed the other way round: entry -> (anchor 6273,
// anchor 6274).
struct Rotation {
  int32_t entry;
  int32_t byLeftAnchor;
  int32_t byRightAnchor;
};
// Entries without a row keep their position. Results that appear as entries again, 6266 and 6269,
// map to themselves under the same anchor, so repeating the rotation with that anchor changes
// nothing.
constexpr Rotation kRotations[] = {
    {6259, 6258, 6260}, {6261, 6258, 6260}, {6263, 6262, 6264}, {6265, 6262, 6264}, {6266, 6266, 6269},
    {6267, 6266, 6269}, {6268, 6266, 6269}, {6269, 6266, 6269}, {6292, 6291, 6293}, {6294, 6291, 6293},
};
constexpr int32_t kLeftAnchor = 6273;
constexpr int32_t kRightAnchor = 6274;

int32_t NearestTenths(const Dimension& d) {
  // Tenths of a millimetre is also the unit of dmPaperWidth and dmPaperLength, so both sources of
  // the sheet size give comparable numbers.
  return d.GetValue(kDimensionUnitTenthMillimetre).GetIntValue(kNearestIntegerBias);
}

// Staple and edge entries of the finishing list turned into positions on the sheet.
void PlaceFinishing(JobTicketInputs& job) {
  std::unique_ptr<MsFeatureManager> manager(
      CreateMsFeatureManager(job.printer, job.settings, 3, job.coreHelper, nullptr));
  const auto edge = static_cast<int32_t>(job.settings.GetOptionValueFromAttributeBytes(kFeatureEdgePreference));
  // The manager may be null; the duplex mode then counts as not set and placement still goes on.
  const int32_t duplex = manager ? manager->GetMsFeatureValueEnum(kMsDuplex) : ValueId::kNotSet;

  ListOfValuesRef finishing = job.services.GetListOfValues(kFeatureFinishing);
  const int32_t count = finishing.GetNumItems();  // appended entries are not visited
  for (int32_t i = 0; i < count; ++i) {
    OptionFeatureRef entry = finishing.GetOptionFeature(i);
    const int32_t value = entry.GetValue().GetValueEnum();
    CXString keyword;
    if (IsStapleChoice(value)) {
      // The helper answers with a keyword that depends on how the sheet lies, so the same choice
      // can end in different positions for portrait and landscape.
      GetStaplePositionKeyword(keyword, value, job.sheetWidth, job.sheetLength, job.orientation, edge, duplex, true);
      // The bottom left corner has two values: 6254 without an edge preference and 6255 with one.
      const int32_t bottomLeft = edge == ValueId::kNotSet ? 6254 : 6255;
      const int32_t placed = keyword == u"BOTTOMLEFT" ? bottomLeft : ValueOf(kStaplePositions, keyword, 0);
      // A keyword without a position leaves the abstract choice in the list unchanged.
      if (placed != 0) entry.SetValue(placed, true, false);
    } else if (IsEdgeChoice(value)) {
      GetFinishingEdgeKeyword(keyword, value, job.sheetWidth, job.sheetLength, job.orientation, edge, duplex);
      // Unlike a staple choice, an edge choice stays in the list and its position is appended. An
      // entry 6270 with keyword LEFT thus leaves 6270 in place and adds 6266 at the end.
      finishing.CreateOptionFeature().SetValue(ValueOf(kEdges, keyword, ValueId::kNotSet), true, false);
    }
  }
}

// Ledger and A3 take the positions rotated towards the anchor of their fold.
void RotatePositions(JobTicketInputs& job) {
  ListOfValuesRef finishing = job.services.GetListOfValues(kFeatureFinishing);
  // The count is read anew, so edge positions appended by PlaceFinishing are rotated too.
  const int32_t count = finishing.GetNumItems();
  int32_t anchor = 0;
  // The first anchor in the list decides for all entries; later anchors are ignored.
  for (int32_t i = 0; i < count && anchor == 0; ++i) {
    const int32_t value = finishing.GetOptionFeature(i).GetValue().GetValueEnum();
    if (value == kLeftAnchor || value == kRightAnchor) anchor = value;
  }
  // Without an anchor there is no direction to rotate towards, and the list stays as it is.
  if (anchor == 0) return;
  for (int32_t i = 0; i < count; ++i) {
    OptionFeatureRef entry = finishing.GetOptionFeature(i);
    const int32_t value = entry.GetValue().GetValueEnum();
    for (const Rotation& r : kRotations) {
      if (r.entry != value) continue;
      // With anchor 6273 a dual staple at the top, 6259, becomes 6258; with anchor 6274 it becomes
      // 6260.
      entry.SetValue(anchor == kLeftAnchor ? r.byLeftAnchor : r.byRightAnchor, true, false);
      // Leaving after the first hit keeps an entry from being rotated again by a later row, such
      // as one that matches its new value.
      break;
    }
  }
}

}  // namespace

void ApplyCustomSize(JobTicketInputs& job) {
  if (!job.services.IsFeatureAvailable(739, true)) return;
  const ValueId request = job.current.GetOptionFeature(kCustomRequest).GetValue();
  const ValueId pageSize = job.current.GetOptionFeature(kCustomPageSize).GetValue();
  Dimension width, length;
  const bool haveWidth = job.current.GetDimensionFeature(kCurrentWidth).GetValue(width, FeatureRef::kQuietUnsupported);
  const bool haveLength =
      job.current.GetDimensionFeature(kCurrentLength).GetValue(length, FeatureRef::kQuietUnsupported);
  // Without the current media's size there is nothing to complete the custom size with.
  if (request != kCustomSizeRequested || pageSize != ValueId::kNotSet || !haveWidth || !haveLength) return;
  job.current.GetFeature(kCustomDimensions).SetIsSpecified(true, false);
  // The path is extended on a temporary copy, so the shared constant still names the collection
  // for the next line.
  job.current.GetDimensionFeature(FeatureIdWithContext(kCustomDimensions).PushFeature(172)).SetValue(width);
  job.current.GetDimensionFeature(FeatureIdWithContext(kCustomDimensions).PushFeature(173)).SetValue(length);
}

void ApplyOrientation(JobTicketInputs& job) {
  // Stored before the early returns, because finishing placement needs the orientation even where
  // F 934 is unavailable or already set.
  job.orientation = GetEffectiveOrientationFromDevmode(job.devmode, job.services);
  if (!job.services.IsFeatureAvailable(934, true)) return;
  OptionFeatureRef orientation = job.services.GetOptionFeature(934);
  if (orientation.IsSpecified()) return;
  // Any value other than portrait is written as 10209.
  orientation.SetValue(job.orientation == kOrientationPortrait ? 10208 : 10209, true, false);
}

void ApplyPageSizeAndFinishing(JobTicketInputs& job) {
  const DimensionFeatureRef width = job.services.GetDimensionFeature(kCurrentWidth);
  const DimensionFeatureRef length = job.services.GetDimensionFeature(kCurrentLength);
  Dimension w, l;
  // The model's size counts only when F 751 selects it and the width is specified; otherwise the
  // DEVMODE's paper size describes the sheet.
  if (job.current.GetOptionFeature(751).GetValue() == kPaperSizeFromModel && width.IsSpecified()) {
    width.GetValue(w, FeatureRef::kQuietUnsupported);
    length.GetValue(l, FeatureRef::kQuietUnsupported);
    job.sheetWidth = NearestTenths(w);
    job.sheetLength = NearestTenths(l);
  } else {
    job.sheetWidth = job.devmode->dmPaperWidth;
    job.sheetLength = job.devmode->dmPaperLength;
  }
  // Without a media handler job.pageSize keeps its earlier value. An A3 sheet, for example, is
  // looked up as 2970 by 4200.
  if (MediaHandler* media = job.services.GetMediaHandler()) {
    job.pageSize = media->GetBestMatchPageSize(Dimension(job.sheetWidth, kDimensionUnitTenthMillimetre),
                                               Dimension(job.sheetLength, kDimensionUnitTenthMillimetre),
                                               ValueId(ValueId::kNotSet), false, nullptr)
                       .GetValueId();
  }

  // Has to come before the rotation, which recognises concrete positions such as 6259 but not
  // abstract choices such as 6285.
  if (job.productData->IsVCPTSupported()) PlaceFinishing(job);

  const bool rotatedSize = job.pageSize == 6431 || job.pageSize == 6435;
  const bool familyD = static_cast<int32_t>(job.productData->GetControllerFamily(true)) == kFamilyD;
  // Family D with print-ticket support keeps the positions as placed; for the two sizes every
  // other combination of family and support goes through the rotation.
  if (rotatedSize && (!familyD || !job.productData->IsVCPTSupported())) RotatePositions(job);
}
