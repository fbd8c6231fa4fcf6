// FinishingVerticalFeature: keeps the data model's feature 252 (7720 / 7721) in step with
// the finishing choice: 7720 exactly when the finishing value of 926 -> 263 is one that
// needs it. A data source (declares 252, its values and default) and an observer (derives
// 252 again when 144 or 926 -> 263 changes). Each PDEV owns one; EnablePDEV gives it the
// printer handle. Its data-model roles run only once a data-model manager is given it.
#pragma once

#include "v2core/datasource.h"
#include "v2core/notifications.h"
#include "win/types.h"

class FinishingVerticalFeature : public IObserver, public DataSource {
 public:
  FinishingVerticalFeature() = default;
  ~FinishingVerticalFeature() override = default;
  FinishingVerticalFeature(const FinishingVerticalFeature&) = delete;
  FinishingVerticalFeature& operator=(const FinishingVerticalFeature&) = delete;

  void SetPrinterHandle(HANDLE printer) { printer_ = printer; }
  // The PDEV's printer; invalid (all bits set) until EnablePDEV.
  HANDLE GetPrinterHandle() const { return printer_; }

  // DataSource: declares 252 with [7720, 7721] and, when present, its default 7721.
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override;
  // DataSource: watches 926 -> 263 and 144 in the current settings.
  void RegisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) override;
  void SetFeatureServices(FeatureServices& services) override { services_ = &services; }
  // The registrations stay in force.
  void UnregisterForCurrentSettingsChanges(DataModelObserverInterfaces&) override {}

  // IObserver: a bundle with a counted change of 144 or 263 updates 252 once.
  void OnNotification(Notification& notification) override;
  CXString GetObserverClassNameHeirarchy() const override { return u"IObserver:FinishingVerticalFeature"; }

  // Sets 252 of `settings` from the finishing value (nothing when 252 is not present).
  void UpdateFeature252(const ListOfFeaturesRef& settings);
  // Whether finishing value `value` needs 252 = 7720; 7787 asks what 144 offers.
  bool FinishingValueNeedsFeature252(int32_t value) const;

 private:
  HANDLE printer_ = INVALID_HANDLE_VALUE;
  FeatureServices* services_ = nullptr;                  // not owned
  SourceDataIntegratorInterfaces* integrator_ = nullptr;  // not owned
};
