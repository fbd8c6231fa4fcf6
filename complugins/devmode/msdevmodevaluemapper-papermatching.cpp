// MsDevmodeValueMapper: paper-size matching. A DEVMODEW names its paper three ways (id,
// size, form name), each valid only with its dmFields bit; the data model names it by one
// page-size value with the dimensions beside it. The match picks the data-model page
// size that agrees with most of what the DEVMODEW says and writes it into a settings list.
#include <cstddef>
#include <vector>

#include "common/datamodelids.h"
#include "devmode/msdevmodevaluemapper.h"
#include "v2core/mediahandler.h"
#include "v2core/pagesize.h"

namespace {

// Feature paths, outermost first.
const FeatureIdWithContext kPageSizePath{478, 210, 168};
const FeatureIdWithContext kDimensionsPath{478, 210, 164};
const FeatureIdWithContext kWidthPath{478, 210, 164, 172};
const FeatureIdWithContext kLengthPath{478, 210, 164, 173};
const FeatureIdWithContext kPlainPageSizePath{210, 168};
const FeatureIdWithContext kPaperSourcePath{219};
const FeatureIdWithContext kSecondPageSizePath{477, 210, 168};
const FeatureIdWithContext kSecondDimensionsPath{477, 210, 164};
const FeatureIdWithContext kSecondWidthPath{477, 210, 164, 172};
const FeatureIdWithContext kSecondLengthPath{477, 210, 164, 173};

constexpr int32_t kSecondContextOn = 7261;   // value of 219 that brings in context 477

enum class SearchMode { ById, ByFormName, BySize };

// Two dimensions are equal here when they agree in whole millimetres.
bool SameSize(const Dimension& a, const Dimension& b) {
  return Dimension::IsEquivalent(a, b, kDimensionUnitMillimetre, 0, kNearestIntegerBias);
}

SearchMode ChooseSearchMode(DWORD fields, int32_t paperId) {
  const bool byId = (fields & DM_PAPERSIZE) != 0;
  if (byId && paperId >= 1 && paperId <= DMPAPER_LAST) return SearchMode::ById;
  if (fields & DM_FORMNAME) return SearchMode::ByFormName;
  if ((fields & (DM_PAPERWIDTH | DM_PAPERLENGTH)) == (DM_PAPERWIDTH | DM_PAPERLENGTH)) return SearchMode::BySize;
  if (byId) return SearchMode::ById;
  return SearchMode::ByFormName;
}

// An option's default (integrate-phase decisions) or its current value.
ValueId ReadOption(const OptionFeatureRef& ref, bool defaults) {
  return defaults ? ref.GetDefaultValue() : ref.GetValue();
}

}  // namespace

void MsDevmodeValueMapper::SetMsPaperSizeInDataModel(ListOfFeaturesRef& list, MediaHandler* handler) {
  if (!handler) return;
  const DEVMODEW* dm = RequireDevmode(u"MsDevmodeValueMapper::SetMsPaperSizeInDataModel");
  const int32_t paperId = GetMsIntegerFeatureValue(12);
  const Dimension width(GetMsIntegerFeatureValue(13), kDimensionUnitTenthMillimetre);
  const Dimension length(GetMsIntegerFeatureValue(14), kDimensionUnitTenthMillimetre);
  const bool formNameFits = offsetof(DEVMODEW, dmFormName) + sizeof(dm->dmFormName) <= dm->dmSize;
  const CXString formName = formNameFits ? CXString::FromFixedArray(dm->dmFormName) : CXString();
  const bool defaults = list.GetSettingsInstanceId() == kSettingsInstanceIntegratePhase;

  // 1-2. Candidates, in the handler's order.
  const SearchMode mode = ChooseSearchMode(dm->dmFields, paperId);
  std::vector<PageSize> candidates;
  switch (mode) {
    case SearchMode::ById:
      candidates = handler->GetPageSizes(paperId, false);
      break;
    case SearchMode::BySize:
      candidates = handler->GetPageSizes(width, length, true, true);
      break;
    case SearchMode::ByFormName:
      candidates = handler->GetPageSizes(formName);
      break;
  }

  // 3. Score: id, both dimensions, and (by form name only) the form name. The first
  // candidate with the highest score wins; 0 never wins.
  const PageSize* best = nullptr;
  int bestScore = 0;
  for (const PageSize& candidate : candidates) {
    int score = 0;
    if (candidate.GetMsId() == paperId) ++score;
    if (SameSize(candidate.GetWidth(), width) && SameSize(candidate.GetLength(), length)) ++score;
    if (mode == SearchMode::ByFormName && candidate.GetMsFormName().Compare(formName) == 0) ++score;
    if (score > bestScore) {
      bestScore = score;
      best = &candidate;
    }
  }

  // 4. Nothing scored: keep the model's page size when its dimensions are the DEVMODE's
  // (and it is set), else the handler's best match among the candidates.
  PageSize chosen;
  if (best) {
    chosen = *best;
  } else {
    if (candidates.empty()) return;
    Dimension currentWidth;
    Dimension currentLength;
    const bool haveWidth = list.GetDimensionFeature(kWidthPath).GetValue(currentWidth);
    const bool haveLength = list.GetDimensionFeature(kLengthPath).GetValue(currentLength);
    const ValueId current = list.GetOptionFeature(kPageSizePath).GetValue();
    if (haveWidth && haveLength && SameSize(currentWidth, width) && SameSize(currentLength, length) &&
        current.IsSet()) {
      chosen = handler->GetPageSize(current);
    } else {
      chosen = handler->GetBestMatchPageSize(width, length, ValueId(ValueId::kNotSet), true, &candidates);
    }
    // A sheet that matches nothing gives the no page size: nothing is written.
    if (!chosen.GetValueId().IsSet()) return;
  }

  // 5.1 Dimensions follow the chosen page size.
  list.GetDimensionFeature(kWidthPath).SetValue(chosen.GetWidth(), true, false);
  list.GetDimensionFeature(kLengthPath).SetValue(chosen.GetLength(), true, false);

  // 5.2 The page size itself, unless the model holds its own page size.
  OptionFeatureRef pageSize = list.GetOptionFeature(kPageSizePath);
  if (ReadOption(pageSize, defaults) == kModelPageSize) {
    list.GetFeature(kDimensionsPath).SetIsSpecified(false, false);
  } else {
    pageSize.SetValue(chosen.GetValueId(), true, false);
  }

  // 5.3 Mirror into context 477 when the paper comes from there and 210/168 is unset.
  const ValueId plainPageSize = ReadOption(list.GetOptionFeature(kPlainPageSizePath), defaults);
  const ValueId paperSource = ReadOption(list.GetOptionFeature(kPaperSourcePath), defaults);
  if (paperSource == kSecondContextOn && !plainPageSize.IsSet()) {
    OptionFeatureRef secondPageSize = list.GetOptionFeature(kSecondPageSizePath);
    secondPageSize.SetValue(ReadOption(secondPageSize, defaults), true, false);
    list.GetDimensionFeature(kSecondWidthPath).SetValue(chosen.GetWidth(), true, false);
    list.GetDimensionFeature(kSecondLengthPath).SetValue(chosen.GetLength(), true, false);
    list.GetFeature(kSecondDimensionsPath).SetIsSpecified(list.GetFeature(kDimensionsPath).IsSpecified(), false);
  }
}
