// The data-source contract: what a data source gives the model and what the model gives
// it. DataModelManager::PopulateFromSourceData drives every source through, in order:
//   1. RegisterForIntegrateSourceDataChanges (all sources),
//   2. IntegrateSourceData (all sources); the integrate-phase notifications follow as
//      one bundle per observer,
//   3. RegisterForCurrentSettingsChanges (all sources),
//   4. SetFeatureServices (all sources); the current-settings notifications follow as
//      one bundle per observer, so every source has its feature services first,
//   5. GetPersistentAttributes, when the caller persists attributes.
// A source is never notified of the changes it made itself inside these calls or inside
// its OnNotification. The manager does not call the Unregister operations: its
// registrations stay until the manager goes, so a source must outlive every change made
// to the model after population (the driver destroys the model right after the sources).
#pragma once

#include <memory>
#include <vector>

#include "v2core/featurerefs.h"
#include "v2core/identifiers.h"
#include "v2core/notifications.h"
#include "v2core/resolution.h"
#include "v2util/attributebytes.h"

class DataModel;
class FeatureServices;
class MediaHandler;  // media, page sizes and trays: see v2core/datamodelextensions.h

// Registration of observers for feature changes.
class DataModelObserverInterfaces {
 public:
  explicit DataModelObserverInterfaces(DataModel& model) : model_(model) {}

  // Reports changes of `change` to the feature at `path` (or inside it) in `instance`.
  // A list item named on the path stands for every item of that list: (192 item 0, 855)
  // reports 855 of every tray; the changed setting of a notification names the item.
  // Registering the same arguments twice keeps one registration.
  void Register(IObserver* observer, SettingsInstanceId instance, const FeatureIdWithContext& path, ChangeId change,
                RegistrationKind kind);
  // The form without a change id: every change of the path is reported.
  void Register(IObserver* observer, SettingsInstanceId instance, const FeatureIdWithContext& path,
                RegistrationKind kind);
  // Removes a registration made with the same arguments; nothing when there is none.
  void Unregister(IObserver* observer, SettingsInstanceId instance, const FeatureIdWithContext& path, ChangeId change,
                  RegistrationKind kind);
  void Unregister(IObserver* observer, SettingsInstanceId instance, const FeatureIdWithContext& path,
                  RegistrationKind kind);

 private:
  DataModel& model_;
};

// Declaration of features and of what they offer. Features are declared under the root
// feature 2; declaring a collection or list declares the features the catalogue puts
// inside it, and declaring a feature inside a path declares the path too. Declaring a
// feature again changes nothing. A feature the catalogue does not know is skipped.
// Definitions are shared by all settings lists. What a feature offers (values, ranges,
// resolutions, string rules, required) belongs to the feature in the context of the
// feature that holds it: 168 in 210 offers the same under (210), (477, 210), (478, 210)
// and every tray item, so setting it at one such path sets it at all. Availability stays
// with each path. Every change of what a feature offers is reported in settings
// instance 23004 (change 22003) at each declared path that shares it, availability
// changes (22007) at the path alone.
class FeatureDefinitionInterface {
 public:
  explicit FeatureDefinitionInterface(DataModel& model) : model_(model) {}

  // Declares `features` inside `parent` (normally feature 2). The flag is accepted for
  // the callers' signature. Answers false when a feature was skipped.
  bool DeclareFeatures(const FeatureIdWithContext& parent, const std::vector<FeatureId>& features, bool flag);
  // The second declaration form: declares like DeclareFeatures and also marks the
  // features as kept with the user's persistent settings (IsPersistedFeature).
  bool DeclarePersistedFeatures(const FeatureIdWithContext& parent, const std::vector<FeatureId>& features, bool flag);
  bool IsPersistedFeature(const FeatureIdWithContext& path) const;

  // Declared and available. The flags are accepted for the callers' signature.
  bool FeaturePresent(const FeatureIdWithContext& path, bool flag1 = true, bool flag2 = true) const;
  // Makes a declared feature available or not (a device without that option). An
  // undeclared path is declared first. A change is reported as 22007 in 23004.
  void SetFeatureAvailability(const FeatureIdWithContext& path, bool available);
  // Whether the feature must always hold a value (CapabilitiesNode::IsRequired).
  void SetFeatureRequired(const FeatureIdWithContext& path, bool required);

  // The values an option or list-of-values feature offers: `merge` true adds the values
  // that are not offered yet (in the given order), false replaces the list. A declared
  // feature offers no values until a source sets them. False when not declared or of
  // another kind.
  bool SetOptionValues(const FeatureIdWithContext& path, const std::vector<ValueId>& values, bool merge);
  bool ReadOptionValues(const FeatureIdWithContext& path, std::vector<ValueId>& values) const;

  // Integer ranges (inclusive). A feature starts with the catalogue's range, if any.
  bool SetIntegerRange(const FeatureIdWithContext& path, LONG minimum, LONG maximum);
  bool ReadIntegerRange(const FeatureIdWithContext& path, LONG& minimum, LONG& maximum) const;
  // Dimension ranges; false when none was set. The flag is accepted for the callers'
  // signature.
  bool SetDimensionRange(const FeatureIdWithContext& path, const Dimension& minimum, const Dimension& maximum);
  bool GetDimensionRange(const FeatureIdWithContext& path, Dimension& minimum, Dimension& maximum,
                         bool flag = false) const;
  // The resolutions a resolution feature offers.
  bool SetResolutionList(const FeatureIdWithContext& path, const std::vector<Resolution>& resolutions);
  bool GetResolutionList(const FeatureIdWithContext& path, std::vector<Resolution>& resolutions,
                         bool flag = false) const;
  // Length and character rules of a string or bytes feature (BytesFeatureRef::GetStringCapabilities).
  bool SetStringCapability(const FeatureIdWithContext& path, int32_t minCharacters, int32_t maxCharacters,
                           const CXString& supportedCharacters);

  MediaHandler* GetMediaHandler() const;

 private:
  DataModel& model_;
};

// A rule between features. The concrete rules are defined beside the media and
// translator code; the model keeps them in the order they were added.
class Constraint {
 public:
  virtual ~Constraint() = default;
};

class ConstraintList {
 public:
  void Add(std::shared_ptr<Constraint> constraint) { constraints_.push_back(std::move(constraint)); }
  size_t GetCount() const { return constraints_.size(); }
  const std::vector<std::shared_ptr<Constraint>>& GetConstraints() const { return constraints_; }

 private:
  std::vector<std::shared_ptr<Constraint>> constraints_;
};

// What a source gets to integrate its data: it stays alive and usable, its
// integrate-phase list writable, for as long as the model.
class SourceDataIntegratorInterfaces {
 public:
  explicit SourceDataIntegratorInterfaces(DataModel& model);

  FeatureDefinitionInterface& GetFeatureDefinitionInterface() { return definition_; }
  // The integrate-phase settings (instance 23003): sources write their defaults here.
  ListOfFeaturesRef GetIntegratePhaseSettings() const;
  // The default settings list: the same list as the integrate-phase settings.
  ListOfFeaturesRef GetDefaultSettings() const { return GetIntegratePhaseSettings(); }
  ConstraintList& GetConstraints();
  MediaHandler* GetMediaHandler() const;

 private:
  DataModel& model_;
  FeatureDefinitionInterface definition_;
};

// A data source. The order of the operations is the order of the maker's interface
// table; every operation has a do-nothing default.
class DataSource {
 public:
  virtual ~DataSource() = default;
  // Sources that this source brings along; they are populated after it.
  virtual void ProvideAdditionalDataSourceObjects(std::vector<DataSource*>& sources) {}
  virtual void RegisterForIntegrateSourceDataChanges(DataModelObserverInterfaces& observers) {}
  virtual void SaveSourceDataIntegratorInterfacesReferenceForUpgradeHandling(SourceDataIntegratorInterfaces& i) {}
  virtual void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) {}
  virtual void UnregisterForIntegrateSourceDataChanges(DataModelObserverInterfaces& observers) {}
  virtual void RegisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) {}
  virtual void SaveFeatureServicesReferenceForUpgradeHandling(FeatureServices& services) {}
  virtual void SetFeatureServices(FeatureServices& services) {}
  virtual void UnregisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) {}
  // Settings this source keeps in the private devmode under its name space; false when
  // it keeps none.
  virtual bool GetPersistentAttributes(AttributeBytesNameSpacesId& nameSpace, AttributeBytesIndexedList& settings) {
    return false;
  }
  virtual void Dump() const {}
};
