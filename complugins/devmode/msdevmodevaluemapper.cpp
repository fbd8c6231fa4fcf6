// MsDevmodeValueMapper: single MS feature values as value enums, the colour-mode pair,
// the tray mapping and re-targeting. The paper writer and the copies to and from the data
// model live in msdevmodevaluemapper-paper.cpp, msdevmodevaluemapper-papermatching.cpp and
// msdevmodevaluemapper-datamodel.cpp.
#include "devmode/msdevmodevaluemapper.h"

#include "common/datamodelids.h"
#include "common/sourcefile.h"
#include "settings/applicationfeatureservices.h"
#include "settings/vdevmode.h"
#include "v2util/exceptions.h"
#include "v2util/productdata.h"

namespace {

constexpr const WCHAR* kSourceFile = u"complugins\\msdevmodevaluemapper";

// Colour modes of codes 9 and 34.
constexpr int kColourModeCustomMono = 5972;
// Private setting (economy mode) whose value 7060 turns monochrome into the custom
// monochrome mode.

}  // namespace

MsDevmodeValueMapper::MsDevmodeValueMapper(MsDevmodeBase* strategy, VDevmode* reader,
                                           ApplicationFeatureServices* services)
    : strategy_(strategy), reader_(reader), services_(services) {}

MsDevmodeValueMapper::~MsDevmodeValueMapper() = default;

int MsDevmodeValueMapper::GetMsOptionFeatureDefaultMsValue(int32_t code, bool* found) {
  return strategy_->GetMsOptionFeatureDefaultValue(code, false, found);
}

int MsDevmodeValueMapper::GetMsOptionFeatureDefaultValueEnum(int32_t code, bool* found) {
  return strategy_->GetMsOptionFeatureDefaultValue(code, true, found);
}

int MsDevmodeValueMapper::GetMsOptionFeatureDefaultValue(int32_t code, bool asEnum, bool* found) {
  return strategy_->GetMsOptionFeatureDefaultValue(code, asEnum, found);
}

int MsDevmodeValueMapper::GetMsFeatureValueEnum(int32_t code) { return strategy_->GetMsFeatureValue(code, true); }

int MsDevmodeValueMapper::GetMsIntegerFeatureValue(int32_t code) { return strategy_->GetMsFeatureValue(code, true); }

void MsDevmodeValueMapper::SetMsFeatureValueEnum(int32_t code, int value) {
  strategy_->SetMsFeatureValue(code, value, true);
  SyncColorModeFeatures(code, value);
}

void MsDevmodeValueMapper::SetMsIntegerFeatureValue(int32_t code, int value) {
  strategy_->SetMsFeatureValue(code, value, true);
  SyncColorModeFeatures(code, value);
}

void MsDevmodeValueMapper::SetApplicationFeatureServices(ApplicationFeatureServices* services) { services_ = services; }

void MsDevmodeValueMapper::Dump() const {}

void MsDevmodeValueMapper::SyncColorModeFeatures(int32_t code, int value) {
  if (code == 9) {
    if (!strategy_->IsMsFeatureAvailable(34)) return;
    int mode = value;
    // Economy mode on a driver with PCL 5 custom halftoning prints monochrome as the
    // custom monochrome mode; colour stays colour.
    ProductData* product = services_ ? services_->GetProductData() : nullptr;
    if (value == kMonochrome && product && product->DoesDriverSupportPCL5CustomHalftoning() && reader_ &&
        reader_->GetOptionValueFromAttributeBytes(kFeatureEconomy) == kEconomyOn) {
      mode = kColourModeCustomMono;
    }
    strategy_->SetMsFeatureValue(34, mode, true);
  } else if (code == 34) {
    if (!strategy_->IsMsFeatureAvailable(9)) return;
    strategy_->SetMsFeatureValue(9, value == kColourModeCustomMono ? kMonochrome : value, true);
  }
}

int MsDevmodeValueMapper::GetValuEnumFromMsInputBinId(uint32_t bin) {
  if (services_) {
    const int value = services_->GetTrayValueForBin(static_cast<int32_t>(bin)).GetValueEnum();
    if (value != 0) return value;
  }
  TAMRIX_THROW(ExceptionMicrosoftDevmodeValueMappingFailed, u"MsDevmodeValueMapper::GetValuEnumFromMsInputBinId", u"");
}

bool MsDevmodeValueMapper::SetDevmode(DEVMODEW* devmode) {
  if (!services_) {
    TAMRIX_THROW(ExceptionInvalidArgumentNullPointer, u"MsDevmodeValueMapper::SetDevmode", u"");
  }
  strategy_->SetDevmode(devmode);
  // The services follow the new DEVMODEW (devmode-changed) and reload their device lists;
  // their data-model interfaces and the caller's reader stay.
  services_->SetDevmode(devmode);
  services_->RefreshServices();
  return reader_ ? reader_->AttachToDevmode(devmode, true) : false;
}

bool MsDevmodeValueMapper::ValidateDevmodePaperSize() {
  DEVMODEW* devmode = RequireDevmode(u"MsDevmodeValueMapper::ValidateDevmodePaperSize");
  VDevmode reader(devmode, true);
  return VDevmode::ValidatePaperSize(reader, strategy_->GetPrinter(), devmode, services_);
}

DEVMODEW* MsDevmodeValueMapper::RequireDevmode(const WCHAR* context) const {
  DEVMODEW* devmode = strategy_->GetDevmode();
  if (!devmode) TAMRIX_THROW(ExceptionInvalidArgumentNullPointer, context, u"");
  return devmode;
}
