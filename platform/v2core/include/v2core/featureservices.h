// Feature services: how a data source and the driver read and write the job's settings
// after integration. All references answer the current settings (instance 23002).
#pragma once

#include <memory>

#include "v2core/datasource.h"
#include "v2core/featurerefs.h"
#include "v2core/identifiers.h"
#include "v2core/notifications.h"

class AttributeBytesListTranslator;
class AttributeTranslatorForXml;
class DataModel;
class MediaHandler;
class SpecialPagesServices;

class FeatureServices {
 public:
  explicit FeatureServices(DataModel& model) : model_(model) {}
  virtual ~FeatureServices() = default;
  FeatureServices(const FeatureServices&) = delete;
  FeatureServices& operator=(const FeatureServices&) = delete;

  // ---- Registration.
  void RegisterForEvent(IObserver* observer, EventId event, RegistrationKind kind);
  void UnregisterForEvent(IObserver* observer, EventId event, RegistrationKind kind);
  void RegisterForFeatureChange(IObserver* observer, SettingsInstanceId instance, const FeatureIdWithContext& path,
                                ChangeId change, RegistrationKind kind);
  void UnregisterForFeatureChange(IObserver* observer, SettingsInstanceId instance, const FeatureIdWithContext& path,
                                  ChangeId change, RegistrationKind kind);
  // Sends an event to the observers registered for it, at once.
  void RaiseEvent(EventId event);

  // ---- Features.
  // Declared and available. The flag is accepted for the callers' signature.
  bool IsFeatureAvailable(const FeatureIdWithContext& path, bool flag = true) const;
  ListOfFeaturesRef GetCurrentSettings() const;
  FeatureRef GetFeature(const FeatureIdWithContext& path) const;
  OptionFeatureRef GetOptionFeature(const FeatureIdWithContext& path) const;
  IntegerFeatureRef GetIntegerFeature(const FeatureIdWithContext& path) const;
  BooleanFeatureRef GetBooleanFeature(const FeatureIdWithContext& path) const;
  StringFeatureRef GetStringFeature(const FeatureIdWithContext& path) const;
  BytesFeatureRef GetBytesFeature(const FeatureIdWithContext& path) const;
  DimensionFeatureRef GetDimensionFeature(const FeatureIdWithContext& path) const;
  DateTimeFeatureRef GetDateTimeFeature(const FeatureIdWithContext& path) const;
  ResolutionFeatureRef GetResolutionFeature(const FeatureIdWithContext& path) const;
  ListOfValuesRef GetListOfValues(const FeatureIdWithContext& path) const;
  ListOfFeaturesRef GetListOfFeatures(const FeatureIdWithContext& path) const;
  CapabilitiesNode GetCapabilities(const FeatureIdWithContext& path) const;
  // A copy of `path` that the caller owns.
  std::unique_ptr<FeatureIdWithContext> CopyFeatureIdWithContext(const FeatureIdWithContext& path) const;

  // ---- Change brackets. Changes between BeginChange and the matching EndChange reach
  // observers as one bundle when the outermost bracket (of any kind) ends. Brackets nest.
  void BeginChange();
  void EndChange();

  // ---- The input-bin merge query: whether the device's mapped trays are merged into
  // the bin list (1) or not. Answers 1 unless set.
  LONG GetInputBinMergeMode() const;
  void SetInputBinMergeMode(LONG mode);

  // ---- Parts built beside the engine (null without them; see datamodelextensions.h).
  MediaHandler* GetMediaHandler() const;
  AttributeBytesListTranslator* GetSettingsTranslator(LONG a, LONG b, LONG c);

 protected:
  DataModel& model_;
};

// The feature services of a DataModelManager: adds the mass-set bracket and the
// services of the job ticket.
class DataModelFeatureServices : public FeatureServices {
 public:
  using FeatureServices::FeatureServices;

  // A bracket like BeginChange/EndChange, for importing many settings at once.
  void BeginMassSet();
  void EndMassSet();
  // The XML ticket translator for a feature set (218, or 228 for fax); owned by the caller.
  AttributeTranslatorForXml* GetVpifTranslator(LONG featureSet);
  SpecialPagesServices* GetSpecialPagesServices() const;
};
