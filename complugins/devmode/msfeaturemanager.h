// MsFeatureManager: the plug-in's view of one DEVMODEW (public fields and the core
// driver's private options) in the vocabulary of the data model, made per call by
// CreateMsFeatureManager and deleted by its caller.
//
// It is an MsDevmodeValueMapper that owns its devmode strategy and a services object of
// its own, and it can take part in a data model: as a DataSource it declares the exposed
// MS features with their option lists, defaults and the negative-image constraint; as an
// IObserver it keeps the Copies and Scale ranges in step with the copy-count range, and
// sets the tray back from dmDefaultSource at the first tray change. Nothing in the plug-in
// hands it to a data-model manager; these roles serve a host that does. A host keeps the
// integrator and feature services it gave alive while the manager is registered.
#pragma once

#include <cstdint>
#include <memory>

#include "ddi/printoem.h"
#include "devmode/msdevmodevaluemapper.h"
#include "v2core/datasource.h"
#include "v2core/notifications.h"

class ApplicationFeatureServices;
class FeatureServices;
class VDevmode;

class MsFeatureManager : public MsDevmodeValueMapper, public DataSource, public IObserver {
 public:
  // The execution-context record of the DEVMODE-to-model copy.
  static constexpr DWORD kCopyToModelContextId = 31557;

  // Points the mapper at `strategy` (not owned until AdoptStrategy) and `reader` (never
  // owned), and builds the manager's own services object on the reader and printer.
  MsFeatureManager(HANDLE printer, MsDevmodeBase* strategy, VDevmode* reader);
  // Deletes the own services object, then the adopted strategy; the reader is untouched.
  ~MsFeatureManager() override;

  // Takes ownership of the strategy the manager was built on.
  void AdoptStrategy(MsDevmodeBase* strategy);

  // Does nothing (answers both the mapper's and the data source's dump).
  void Dump() const override;
  // DEVMODE to data model under execution context 31557 (see SetMsDmSettingsInDataModel).
  virtual void SetCurrentMsPublicAndPrivateDmSettingsInDataModel(FeatureServices& services, int mode);

  // ---- DataSource.
  // Watches the copy-count range (feature 43) of the integrate phase.
  void RegisterForIntegrateSourceDataChanges(DataModelObserverInterfaces& observers) override;
  // Declares the exposed MS features under feature 2 with their option values, writes
  // their defaults (and the paper match) and adds the negative-image constraint.
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override;
  // Drops the copy-count watch and watches the tray (210, 193) of the current settings.
  void RegisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) override;
  void SetFeatureServices(FeatureServices& services) override;
  void UnregisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) override;

  // ---- IObserver.
  void OnNotification(Notification& notification) override;

  MsDevmodeBase* GetOwnedStrategy() const { return ownedStrategy_.get(); }
  ApplicationFeatureServices* GetOwnedServices() const { return ownedServices_.get(); }

 private:
  // Copies := the copy-count range read through the integrator (1..9999 where it cannot
  // be read), Scale := 10..400.
  void UpdateCopiesAndScaleRanges();
  // Unregisters the tray watch and sets the tray from dmDefaultSource.
  void ResetTrayFromDevmode();

  SourceDataIntegratorInterfaces* integrator_ = nullptr;
  FeatureServices* featureServices_ = nullptr;
  // Destroyed in reverse order: the services first, then the strategy.
  std::unique_ptr<MsDevmodeBase> ownedStrategy_;
  std::unique_ptr<ApplicationFeatureServices> ownedServices_;
};

// Makes the feature manager of one call for the DEVMODEW that `reader` is attached to:
// through the core driver's IPrintCoreHelper when `coreHelper` is given (borrowed, no
// reference taken), else at fixed offsets of the private part. `unusedMode` (callers pass
// 3) and `reserved` (null) are not read. The caller owns the result and deletes it
// through its virtual destructor; null when the reader has no DEVMODEW. On an exception
// nothing is left allocated.
MsFeatureManager* CreateMsFeatureManager(HANDLE printer, VDevmode& reader, int32_t unusedMode,
                                         IPrintCoreHelper* coreHelper, void* reserved);
