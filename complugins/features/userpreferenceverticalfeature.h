// UserPreferenceVerticalFeature: the data source and observer that declares the driver's
// user-preference features in each job's data model, sets their fixed values, follows
// the controller family (F 285) and fills the job's passcode features from the user's
// passcode database. The job-ticket builder makes one per job, on its stack, and hands it
// to the model as the second source after the device. It saves nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "v2core/datasource.h"
#include "v2core/notifications.h"
#include "v2util/attributebytes.h"
#include "v2util/cxstring.h"

class PasscodeDatabase;

class UserPreferenceVerticalFeature : public IObserver, public DataSource {
 public:
  // `controllerFamily` is the product's family (8430-8434); the settings reader and the
  // text are accepted for the caller's contract and not used.
  UserPreferenceVerticalFeature(int32_t controllerFamily, AttributeBytesReader* settings, const CXString& text);
  ~UserPreferenceVerticalFeature() override;
  UserPreferenceVerticalFeature(const UserPreferenceVerticalFeature&) = delete;
  UserPreferenceVerticalFeature& operator=(const UserPreferenceVerticalFeature&) = delete;

  // DataSource: declarations, value lists and defaults of the preference block under F 2.
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override;
  // DataSource: value changes of the passcode features and of F 285 in the current settings.
  void RegisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) override;
  // DataSource: fixed values, stored passcodes and the boolean preferences.
  void SetFeatureServices(FeatureServices& services) override;
  // DataSource: drops the four registrations and keeps the family-8432 features registered.
  void UnregisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) override;

  // IObserver: follows F 285 and restores the passcodes when their features change.
  void OnNotification(Notification& notification) override;
  CXString GetObserverClassNameHeirarchy() const override { return u"IObserver:UserPreferenceVerticalFeature"; }

  int32_t GetControllerFamily() const { return controllerFamily_; }
  bool IsFamily8432() const { return family8432_; }
  // Which passcode features the job model has and whether their rules agree: 0 before
  // the feature services arrive, then 1 none, 2 only F 638, 3 only F 640, 4 both with the
  // same rules, 5 both with different rules.
  int32_t GetPasscodeState() const { return passcodeState_; }

 private:
  void SetBooleanPreferences();
  // The passcode features (F 638 and F 640 under F 202 -> 203): classified and written
  // from the user's passcode database when the feature services arrive, and written again
  // once when the model changes them.
  void RestorePasscodesForNewFeatureServices();
  void RestoreSecurePasscodeOnce();
  void RestoreSavedJobPasscodeOnce();
  void ComparePasscodeRules();
  // The user's passcode database over the current feature services, made on first use;
  // null without feature services.
  PasscodeDatabase* GetPasscodeDatabase();
  // Writes F 638 and leaves it not specified when it was not specified before.
  void WriteSecurePasscode(const CXString& passcode);
  // Writes F 640 (F 202 -> 203 -> 640) and answers its bytes.
  ByteBuffer WriteSavedJobPasscode(const CXString& passcode);

  int32_t controllerFamily_;
  bool family8432_;
  CXString preferenceText_;  // default and pushed value of F 441
  CXString restoredSecurePasscode_;    // F 638, as last written from the database
  CXString restoredSavedJobPasscode_;  // F 640, likewise
  int32_t passcodeState_ = 0;
  bool securePasscodeRestored_ = false;
  bool savedJobPasscodeRestored_ = false;
  FeatureServices* services_ = nullptr;                  // not owned
  SourceDataIntegratorInterfaces* integrator_ = nullptr;  // not owned
  std::unique_ptr<PasscodeDatabase> passcodes_;
};
