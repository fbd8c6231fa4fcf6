/*
 * Works out how a job's booklet layout is handled and supplies the data model with layout and
 * margin settings. For a job, attribute bytes and driver capability bits are reduced to flags,
 * which are then stored as two numbers in the PDEV. For the data model, integration declares the
 * features and their defaults, and notifications later set the four margins from the print
 * language and controller family. The notification path needs the integrator stored during
 * integration, and the feature services too before it can write current settings.
 */
#include "features/layoutfeaturemanager.h"

#include <vector>

#include "common/datamodelids.h"
#include "common/drivercapability.h"
#include "common/voempdev.h"
#include "v2core/featureservices.h"
#include "v2core/mediahandler.h"
#include "v2util/attributebytes.h"
#include "v2util/driverloadedcontext.h"
#include "v2util/number.h"
#include "v2util/printdriver.h"
#include "v2util/productdata.h"

namespace {

constexpr uint64_t kLayoutMask = 0x6000;
constexpr uint64_t kLayoutCapability = 0x4000;
// Settings read.
constexpr LONG kFeature799 = 799;
constexpr DWORD kFeature799Value = 9795;

}  // namespace

// Fills the flags that ApplyJobLayoutToPdevItems reads, so it must run first for each job. Direct
// and client layout exclude each other, and both are false without booklet.
void LayoutFeatureManager::InitializeJobLayout(HANDLE printer, AttributeBytesReader& settings) {
  kindWord_ = PrintDriver::GetDriverCapability(printer, msdriver::kKindMask);
  // The query covers both bits of 0x6000, but only 0x4000 counts: an answer of 0x2000 gives false.
  capability4000_ = (PrintDriver::GetDriverCapability(printer, kLayoutMask) & kLayoutCapability) != 0;
  const bool booklet = settings.GetBooleanValueFromAttributeBytes(kFeatureBooklet);
  bool paperPresent = false;
  const AttributeBytesIndexedList paper = settings.GetCollectionFromAttributeBytes(kCollectionMedia, &paperPresent);
  const DWORD pageSize = paperPresent ? paper.GetOptionValueOrNewId(kFeaturePageSize) : kNotSet;
  // Fax jobs never use the second mode. Other jobs use it when the paper size source is the
  // settings, or when the size comes from the model and the media collection holds a page size
  // that is set and is not kModelPageSize.
  secondLayoutMode_ = settings.GetOptionValueFromAttributeBytes(kFeatureJobType) != kJobFax &&
                      (settings.GetOptionValueFromAttributeBytes(kFeaturePaperSizeSource) == kPaperSizeSourceSettings ||
                       (settings.GetOptionValueFromAttributeBytes(kFeaturePaperSizeFromModel) == kPaperSizeFromModel &&
                        paperPresent && pageSize != kNotSet && pageSize != kModelPageSize));
  directLayout_ = booklet && (kindWord_ & msdriver::kKindPostScript) && !capability4000_;
  // Takes the booklet jobs that direct layout leaves over, except on drivers with kind 0x400. A
  // PostScript driver with capability 0x4000 therefore lands here.
  clientLayout_ = booklet && !directLayout_ && !(kindWord_ & msdriver::kKind0x400);
}

void LayoutFeatureManager::ApplyJobLayoutToPdevItems(PDEVOBJ pdevobj, AttributeBytesReader& settings) {
  if (!pdevobj || !pdevobj->pdevOEM) return;
  InitializeJobLayout(pdevobj->hPrinter, settings);
  const LONG layoutMode = secondLayoutMode_ ? 2 : 1;
  LONG mode = directLayout_ ? layoutMode : 0;
  // With capability 0x4000 direct layout is false, so `mode` is still 0 at this point. A
  // PostScript client layout gets its 1 or 2 only outside the spooler context; inside it the item
  // stays 0.
  if (capability4000_ && clientLayout_ && (kindWord_ & msdriver::kKindPostScript) && !DriverLoadedContext::IsSpoolerContext())
    mode = layoutMode;
  auto* pdev = static_cast<VOemPdev*>(pdevobj->pdevOEM);
  pdev->SetItemLong(PdevItemId::JobLayout, mode);
  // Independent of booklet and of `mode`: two-up together with value 9795 of feature 799 is enough
  // for 1.
  const bool second = settings.GetOptionValueFromAttributeBytes(kFeaturePagesPerSheet) == kTwoUp &&
                      settings.GetOptionValueFromAttributeBytes(kFeature799) == kFeature799Value;
  pdev->SetItemLong(PdevItemId::JobLayout2, second ? 1 : 0);
}

namespace {

constexpr int32_t kMarginFeatures[] = {422, 423, 424, 425};
constexpr int kUnit7200 = 11;  // Dimension unit of the margins: 1/7200 inch

// Every option write of the data-source role marks the value specified and skips the
// capability check.
void SetOption(const ListOfFeaturesRef& settings, int32_t feature, int32_t value) {
  settings.GetOptionFeature(feature).SetValue(value, true, false);
}
void SetInteger(const ListOfFeaturesRef& settings, int32_t feature, LONG value) {
  settings.GetIntegerFeature(feature).SetValue(value, true, false);
}
void SetMargins(const ListOfFeaturesRef& settings, LONG edge) {
  for (int32_t f : kMarginFeatures) SetInteger(settings, f, edge);
}

}  // namespace

LONG LayoutFeatureManager::EdgeWidth(int32_t printLanguage, int32_t controllerFamily) {
  // The page languages of the switch (231), PostScript and PCL, have the edge.
  if (printLanguage != static_cast<int32_t>(kPrintLanguagePostScript) &&
      printLanguage != static_cast<int32_t>(kPrintLanguagePcl))
    return 0;
  return controllerFamily == kFamilyA ? 1500 : 1152;
}

void LayoutFeatureManager::RegisterForIntegrateSourceDataChanges(DataModelObserverInterfaces& observers) {
  observers.Register(static_cast<IObserver*>(this), kSettingsInstanceIntegratePhase, kFeaturePrintLanguage, kChangeValue,
                     kRegistrationPreferences);
}

// Ends the integrate-phase watch with the same arguments that registered it, then watches only
// 422. A change of 422 resets all four margins, while changes of 423 to 425 are not watched.
void LayoutFeatureManager::RegisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) {
  IObserver* self = this;
  observers.Unregister(self, kSettingsInstanceIntegratePhase, kFeaturePrintLanguage, kChangeValue, kRegistrationPreferences);
  observers.Register(self, kSettingsInstanceCurrent, kMarginFeatures[0], kRegistrationPreferences);
}

// Ranges and option lists are set after the features are declared, and defaults after those. The
// margins 422 to 425 get no default here; OnNotification writes them.
void LayoutFeatureManager::IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) {
  integrator_ = &integrator;
  FeatureDefinitionInterface& definition = integrator.GetFeatureDefinitionInterface();
  std::vector<FeatureId> features;
  if (declareJobLayoutFeatures_) features = {216, 215, 217, 813};
  for (int32_t f : {422, 423, 424, 425, 313, 312, 51, 311, 160}) features.push_back(f);
  definition.DeclareFeatures(kFeatureRoot, features, true);
  definition.DeclareFeatures(kFeatureRoot, {313, 312, 51, 311}, true);  // declared above already: changes nothing
  definition.SetIntegerRange(313, 0, 353);
  definition.SetIntegerRange(312, 0, 76200);
  definition.SetOptionValues(51, {5460, 5461}, true);
  definition.SetOptionValues(311, {8010, 8011}, true);
  definition.SetIntegerRange(160, 1, 999);

  const ListOfFeaturesRef defaults = integrator.GetIntegratePhaseSettings();
  SetInteger(defaults, 313, 0);
  SetInteger(defaults, 312, 8467);
  SetOption(defaults, 51, 5460);
  SetInteger(defaults, 160, 100);
  // Without product data the family counts as unset.
  const int32_t family = productData_ ? static_cast<int32_t>(productData_->GetControllerFamily(true)) : 5001;
  SetOption(defaults, 311, family == kFamilyC ? 8011 : 8010);

  // The job layout features were declared above only under this same flag, so their option lists
  // and defaults must be skipped with it.
  if (!declareJobLayoutFeatures_) return;
  definition.SetOptionValues(217, {7610, 7611}, true);
  definition.SetOptionValues(215, {7240, 7241, 7242, 7243, 7244, 7245}, true);
  definition.SetOptionValues(813, {8010, 8011}, true);
  const ListOfFeaturesRef again = integrator.GetIntegratePhaseSettings();
  again.GetBooleanFeature(216).SetValue(false, true, false);
  // Reads the family from the integrate-phase defaults, whereas the default of 311 above takes it
  // from the product data.
  const bool family8432 = again.GetOptionFeature(kFeatureControllerFamily).GetDefaultValue() == kFamilyC;
  SetOption(again, 813, family8432 ? 8011 : 8010);
  SetOption(again, 215, 7240);
  SetOption(again, 217, 7611);
}

// The edge is computed once per call from the integrate-phase defaults, and the same value is used
// even when the current settings are written.
void LayoutFeatureManager::OnNotification(Notification& notification) {
  if (!integrator_) return;  // nothing to read the defaults from yet
  const ListOfFeaturesRef defaults = integrator_->GetIntegratePhaseSettings();
  const LONG edge = EdgeWidth(defaults.GetOptionFeature(kFeaturePrintLanguage).GetDefaultValue().GetValueEnum(),
                              defaults.GetOptionFeature(kFeatureControllerFamily).GetDefaultValue().GetValueEnum());
  auto* bundle = dynamic_cast<NotificationBundle*>(&notification);
  if (!bundle) return;
  for (Notification& item : *bundle) {
    auto* change = dynamic_cast<FeatureChangeNotification*>(&item);
    // An item that is not a feature change updates the integrate-phase margins and also the media
    // handler, if there is one, so that both hold the same edge.
    if (!change) {
      SetMargins(defaults, edge);
      if (MediaHandler* media = integrator_->GetMediaHandler()) {
        const Dimension d(static_cast<double>(edge), kUnit7200);
        media->SetDefaultMargins(d, d, d, d);
      }
    } else if (change->GetSettingsInstance() == kSettingsInstanceCurrent &&
               change->GetOriginallyRegisteredSetting().GetSettingId().GetId() == kMarginFeatures[0] && services_) {
      // Reached only for a change registered on 422 in the current settings, and only once the
      // feature services have been set.
      SetMargins(services_->GetCurrentSettings(), edge);
    }
  }
}
