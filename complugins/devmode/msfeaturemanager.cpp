// MsFeatureManager: creation, ownership and the data-source and observer roles.
#include "devmode/msfeaturemanager.h"

#include <vector>

#include "common/datamodelids.h"
#include "common/msfeaturecodes.h"
#include "devmode/msdevmodeusingiprintcorehelper.h"
#include "devmode/msdevmodeusingreverseengineering.h"
#include "settings/applicationfeatureservices.h"
#include "settings/vdevmode.h"
#include "v2core/featureservices.h"
#include "v2util/executioncontext.h"

namespace {

constexpr const WCHAR* kSourceFile = u"complugins\\msfeaturemanager";

// Registrations (feature path, settings instance, change, kind).
constexpr int32_t kCopyCountFeature = 43;
const FeatureIdWithContext kTrayPath{210, 193};
constexpr LONG kScaleMinimum = 10;
constexpr LONG kScaleMaximum = 400;

}  // namespace

// Answers null when the reader holds no DEVMODEW, before anything is allocated. Otherwise the
// caller owns the returned manager and must delete it; the reader is only pointed to, so it has to
// outlive the manager.
MsFeatureManager* CreateMsFeatureManager(HANDLE printer, VDevmode& reader, int32_t unusedMode,
                                         IPrintCoreHelper* coreHelper, void* reserved) {
  DEVMODEW* devmode = reader.GetDevmode();
  if (!devmode) return nullptr;
  std::unique_ptr<MsDevmodeBase> strategy;
  if (coreHelper) {
    // Its constructor drops the rows the core driver does not offer through the helper.
    strategy = std::make_unique<MsDevmodeUsingIPrintCoreHelper>(printer, devmode, coreHelper);
  } else {
    strategy = std::make_unique<MsDevmodeUsingReverseEngineering>(printer, devmode, 3);
  }
  strategy->ExtensionHook();
  auto manager = std::make_unique<MsFeatureManager>(printer, strategy.get(), &reader);
  // Ownership moves only once the manager exists: if its constructor throws, the local unique_ptr
  // still frees the strategy.
  manager->AdoptStrategy(strategy.release());
  return manager.release();
}

// The base gets null services because it is constructed before ownedServices_ exists; the body
// then fills in services_.
MsFeatureManager::MsFeatureManager(HANDLE printer, MsDevmodeBase* strategy, VDevmode* reader)
    : MsDevmodeValueMapper(strategy, reader, nullptr),
      ownedServices_(std::make_unique<ApplicationFeatureServices>(reader, printer)) {
  services_ = ownedServices_.get();
}

// The services go before the strategy, whatever the order of the member declarations. The raw
// strategy_ and services_ of the base dangle from here on, so nothing may use them afterwards.
MsFeatureManager::~MsFeatureManager() {
  ownedServices_.reset();
  ownedStrategy_.reset();
}

// Takes ownership only and leaves strategy_ alone, so it must be given the pointer that the
// constructor received.
void MsFeatureManager::AdoptStrategy(MsDevmodeBase* strategy) { ownedStrategy_.reset(strategy); }

void MsFeatureManager::Dump() const {}

void MsFeatureManager::SetCurrentMsPublicAndPrivateDmSettingsInDataModel(FeatureServices& services, int mode) {
  const BasicExecutionContext context(kCopyToModelContextId, kSourceFile,
                                      u"MsFeatureManager::SetCurrentMsPublicAndPrivateDmSettingsInDataModel", __LINE__,
                                      false, u"");
  // A named local, so that the context lasts until the copy has returned.
  const ExecutionContextLifetime lifetime(context);
  SetMsDmSettingsInDataModel(services, mode);
}

void MsFeatureManager::RegisterForIntegrateSourceDataChanges(DataModelObserverInterfaces& observers) {
  observers.Register(this, kSettingsInstanceIntegrateCapabilities, kCopyCountFeature, kChangeValue,
                     kRegistrationPreferences);
}

// Features are declared first, then given their option values, then their defaults, and the
// constraint comes last. The integrator's address is kept for UpdateCopiesAndScaleRanges, which
// runs later from a notification, so the integrator must still be alive then.
void MsFeatureManager::IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) {
  integrator_ = &integrator;
  FeatureDefinitionInterface& definition = integrator.GetFeatureDefinitionInterface();

  std::vector<FeatureId> exposed;
  // Exposed rows without an option list are declared too, though the loops below and the default
  // copy skip them.
  for (const MsFeatureRow& row : strategy_->GetFeatureRows())
    if (row.exposed) exposed.push_back(row.code);
  const FeatureIdWithContext root(2);  // the root feature
  definition.DeclareFeatures(root, exposed, true);
  definition.DeclarePersistedFeatures(root, exposed, true);

  for (const MsFeatureRow& row : strategy_->GetFeatureRows()) {
    if (!IsConsideredRow(row) || !row.valueTable) continue;
    std::vector<ValueId> values;
    // The table has no length; an entry with a null displayName ends it.
    for (const MsValueEntry* e = row.valueTable; e->displayName; ++e)
      values.emplace_back(static_cast<int32_t>(e->valueEnum));
    if (!values.empty()) definition.SetOptionValues(row.code, values, true);
  }

  SetMsFeatureDefaultsInDataModel(integrator);
  AddNegativeImageConstraint(integrator);
}

// Swaps the copy-count watch of the integrate phase for the tray watch on the current settings.
void MsFeatureManager::RegisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) {
  observers.Unregister(this, kSettingsInstanceIntegrateCapabilities, kCopyCountFeature, kChangeValue,
                       kRegistrationPreferences);
  observers.Register(this, kSettingsInstanceCurrent, kTrayPath, kChangeValue, kRegistrationTray);
}

// Keeps a pointer without owning it; until this is called, tray notifications have no effect.
void MsFeatureManager::SetFeatureServices(FeatureServices& services) { featureServices_ = &services; }

void MsFeatureManager::UnregisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) {
  observers.Unregister(this, kSettingsInstanceCurrent, kTrayPath, kChangeValue, kRegistrationTray);
}

void MsFeatureManager::OnNotification(Notification& notification) {
  auto* bundle = dynamic_cast<NotificationBundle*>(&notification);
  if (!bundle) return;
  bool trayHandled = false;
  for (Notification& item : *bundle) {
    const auto* change = dynamic_cast<const FeatureChangeNotification*>(&item);
    if (!change) continue;
    // The copy-count branch checks the feature number, while the tray branch goes by the settings
    // instance alone and relies on the tray path being the only current-settings registration made
    // here.
    if (change->GetSettingsInstance() == kSettingsInstanceIntegrateCapabilities &&
        change->GetChangedSetting().GetSettingId().GetId() == kCopyCountFeature) {
      UpdateCopiesAndScaleRanges();
    } else if (change->GetSettingsInstance() == kSettingsInstanceCurrent && !trayHandled) {
      // Only the first tray change counts: the watch is dropped here.
      trayHandled = true;
      ResetTrayFromDevmode();
    }
  }
}

void MsFeatureManager::UpdateCopiesAndScaleRanges() {
  if (!integrator_) return;
  FeatureDefinitionInterface& definition = integrator_->GetFeatureDefinitionInterface();
  LONG readMinimum = 0;
  LONG readMaximum = 0;
  const bool read = definition.ReadIntegerRange(kCopyCountFeature, readMinimum, readMaximum);
  // A maximum outside 1 to kMaxCopies is replaced by kMaxCopies, not clamped to the nearer end: 0
  // gives kMaxCopies. A failed read gives 1 to kMaxCopies.
  const LONG maximum = (read && readMaximum >= 1 && readMaximum <= kMaxCopies) ? readMaximum : kMaxCopies;
  LONG minimum = (read && readMinimum >= 1) ? readMinimum : 1;
  // A range never runs backwards: a minimum above the maximum becomes the maximum.
  if (minimum > maximum) minimum = maximum;
  definition.SetIntegerRange(kMsCopies, minimum, maximum);
  definition.SetIntegerRange(kMsScale, kScaleMinimum, kScaleMaximum);
}

// The watch is dropped before the write, because SetMsInputBinInDataModel sets the very path being
// watched and would otherwise cause another notification. The tray value from the DEVMODEW thus
// replaces the one that was just set.
void MsFeatureManager::ResetTrayFromDevmode() {
  if (!featureServices_) return;
  featureServices_->UnregisterForFeatureChange(this, kSettingsInstanceCurrent, kTrayPath, kChangeValue,
                                               kRegistrationTray);
  SetMsInputBinInDataModel(*featureServices_);
}
