// MsDevmodeValueMapper: the copies between the DEVMODEW and the data model, the MS
// defaults of the integrate phase and the negative-image constraint.
//
// The loops visit the strategy's rows in table order and consider a row when it is
// exposed and has an option list. A row with a value table is an option feature, one
// without an integer feature; the data-model feature of a row has the row's code as its
// number.
#include <cstddef>
#include <memory>

#include "common/datamodelids.h"
#include "common/msfeaturecodes.h"
#include "devmode/msdevmodevaluemapper.h"
#include "v2core/constraints.h"
#include "v2core/datasource.h"
#include "v2core/featureservices.h"
#include "v2core/mediahandler.h"

namespace {

// Data-model features and values used by the copies.
constexpr int32_t kColourDeviceFeature = 247;
constexpr int32_t kNegativeImageFeature = 28;
constexpr int32_t kNegativeImageOff = 5200;
constexpr int32_t kMsEdgeToEdgeOn = 5261;
constexpr int32_t kMsEdgeToEdgeOff = 5260;
constexpr int16_t kDuplexUnset = static_cast<int16_t>(0xFFFF);
const FeatureIdWithContext kTrayPath{210, 193};
const FeatureIdWithContext kPageSizePath{478, 210, 168};

// Codes that the layout-only copy takes (besides the paper).
bool IsLayoutCode(int32_t code) { return code == 3 || code == 4 || code == 8; }

bool IsRowOfKind(const MsFeatureRow& row, int kind) {
  switch (kind) {
    case MsDevmodeValueMapper::kCopyAll:
    case MsDevmodeValueMapper::kCopyAllButPaper:
      return true;
    case MsDevmodeValueMapper::kCopyPublic:
      return row.isPublic != 0;
    case MsDevmodeValueMapper::kCopyPrivate:
      return row.isPublic == 0;
    default:
      return false;
  }
}

}  // namespace

void MsDevmodeValueMapper::SetMsDmSettingsInDataModel(FeatureServices& services, int mode) {
  ListOfFeaturesRef list = services.GetCurrentSettings();
  for (const MsFeatureRow& row : strategy_->GetFeatureRows()) {
    if (!IsConsideredRow(row)) continue;
    if (mode == kCopyModeLayoutOnly && !IsLayoutCode(row.code)) continue;
    if (row.valueTable) {
      list.GetOptionFeature(row.code).SetValue(ValueId(GetMsFeatureValueEnum(row.code)), true, false);
    } else {
      list.GetIntegerFeature(row.code).SetValue(GetMsIntegerFeatureValue(row.code), true, false);
    }
  }
  SetMsPaperSizeInDataModel(list, services.GetMediaHandler());
  if (mode == kCopyModeLayoutOnly) return;

  SetMsInputBinInDataModel(services);
  OptionFeatureRef duplex = services.GetOptionFeature(kFeatureDuplex);
  const DEVMODEW* dm = RequireDevmode(u"MsDevmodeValueMapper::SetMsDmSettingsInDataModel");
  const bool duplexFits = offsetof(DEVMODEW, dmDuplex) + sizeof(dm->dmDuplex) <= dm->dmSize;
  if (duplex.IsSpecified() && duplexFits && dm->dmDuplex != kDuplexUnset)
    duplex.SetValue(ValueId(GetMsFeatureValueEnum(10)), true, false);
}

void MsDevmodeValueMapper::SetMsInputBinInDataModel(FeatureServices& services) {
  const int32_t bin = GetMsIntegerFeatureValue(7);
  MediaHandler* handler = services.GetMediaHandler();
  if (!handler) return;
  services.GetCurrentSettings().GetOptionFeature(kTrayPath).SetValue(handler->GetTrayValueId(bin), true, false);
}

void MsDevmodeValueMapper::SetMsDmSettingsFromDataModel(FeatureServices& services, int kind, bool useDefaults) {
  ListOfFeaturesRef list = services.GetCurrentSettings();

  // Rows of the kind.
  for (const MsFeatureRow& row : strategy_->GetFeatureRows()) {
    if (!IsConsideredRow(row) || !IsRowOfKind(row, kind)) continue;
    if (row.valueTable) {
      OptionFeatureRef option = list.GetOptionFeature(row.code);
      ValueId value = option.GetValue();
      if (!value.IsSet() && useDefaults) value = option.GetDefaultValue();
      SetMsFeatureValueEnum(row.code, value.GetValueEnum());
    } else {
      // A number that cannot be read is not written: the row keeps its DEVMODE value.
      IntegerFeatureRef number = list.GetIntegerFeature(row.code);
      LONG value = 0;
      const bool read =
          (!number.IsSpecified() && useDefaults) ? number.GetDefaultValue(value) : number.GetValue(value);
      if (read) SetMsIntegerFeatureValue(row.code, value);
    }
  }

  MediaHandler* handler = services.GetMediaHandler();
  // Tray: DMBIN of the tray value, DMBIN_FORMSOURCE when none maps.
  if (kind != kCopyPrivate && !services.IsFeatureAvailable(kFeatureTrayAvailability)) {
    const ValueId tray = list.GetOptionFeature(kTrayPath).GetValue();
    int32_t bin = 0;
    if (tray.IsSet() && tray != kAutomaticTray && handler) bin = handler->GetMsTrayId(tray, false);
    SetMsIntegerFeatureValue(7, bin != 0 ? bin : DMBIN_FORMSOURCE);
  }
  // Edge-to-edge.
  if (kind != kCopyPublic && strategy_->IsMsFeatureAvailable(35) && services.IsFeatureAvailable(kFeatureEdgeToEdge)) {
    const bool on = services.GetOptionFeature(kFeatureEdgeToEdge).GetValue() == kEdgeToEdgeOn;
    SetMsFeatureValueEnum(35, on ? kMsEdgeToEdgeOn : kMsEdgeToEdgeOff);
  }
  // Duplex.
  if (kind != kCopyPrivate) {
    const ValueId duplex = services.GetOptionFeature(kFeatureDuplex).GetValue();
    if (duplex.IsSet()) SetMsFeatureValueEnum(10, duplex.GetValueEnum());
  }
  // Paper, through the checked writer (which validates afterwards).
  if ((kind == kCopyAll || kind == kCopyPublic) && handler) {
    const ValueId pageSizeValue = list.GetOptionFeature(kPageSizePath).GetValue();
    if (pageSizeValue.IsSet() && pageSizeValue != kModelPageSize) {
      const PageSize pageSize = handler->GetPageSize(pageSizeValue);
      if (pageSize.GetValueId().IsSet()) {
        const DEVMODEW* dm = RequireDevmode(u"MsDevmodeValueMapper::SetMsDmSettingsFromDataModel");
        const int width = pageSize.GetWidth().GetValue(kDimensionUnitTenthMillimetre).GetIntValue(kNearestIntegerBias);
        const int length =
            pageSize.GetLength().GetValue(kDimensionUnitTenthMillimetre).GetIntValue(kNearestIntegerBias);
        const bool formNameFits = offsetof(DEVMODEW, dmFormName) + sizeof(dm->dmFormName) <= dm->dmSize;
        SetMsPaperSize(pageSize.GetType(), static_cast<int16_t>(pageSize.GetMsId()), static_cast<int16_t>(width),
                       static_cast<int16_t>(length),
                       formNameFits ? CXString::FromFixedArray(dm->dmFormName) : CXString());
      }
    }
  }
}

void MsDevmodeValueMapper::SetMsFeatureDefaultsInDataModel(SourceDataIntegratorInterfaces& integrator) {
  ListOfFeaturesRef list = integrator.GetIntegratePhaseSettings();
  for (const MsFeatureRow& row : strategy_->GetFeatureRows()) {
    if (!IsConsideredRow(row)) continue;
    if (row.valueTable) {
      list.GetOptionFeature(row.code).SetValue(ValueId(static_cast<int32_t>(row.valueTable[0].valueEnum)), true, false);
    } else {
      list.GetIntegerFeature(row.code).SetValue(row.code == kMsScale ? 100 : 1, true, false);
    }
  }
  // The colour default follows whether the device prints colour.
  bool colourDevice = false;
  integrator.GetIntegratePhaseSettings().GetBooleanFeature(kColourDeviceFeature).GetDefaultValue(colourDevice);
  list.GetOptionFeature(kMsColor).SetValue(ValueId(colourDevice ? kColour : kMonochrome), true, false);

  SetMsPaperSizeInDataModel(list, integrator.GetMediaHandler());
}

void MsDevmodeValueMapper::AddNegativeImageConstraint(SourceDataIntegratorInterfaces& integrator) {
  if (!integrator.GetFeatureDefinitionInterface().FeaturePresent(kNegativeImageFeature)) return;
  auto constraint = std::make_shared<ConstraintMkIIDefinition>(
      Condition(kFeatureBooklet, kConditionEquals, true, ConditionOptions()),
      Condition(kNegativeImageFeature, kConditionEquals, ValueId(kNegativeImageOff), ConditionOptions()),
      ConstraintMkIIOptions());
  integrator.GetConstraints().Add(std::move(constraint));
}
