// DataModel: the engine behind the public classes of the library (not installed).
//
// It keeps two trees:
// - the definitions, shared by all settings lists: which features are declared under
//   which path and whether each is available; what it offers (required, values, ranges,
//   resolutions, string rules) is kept per (holding feature, feature) and shared by every
//   path that ends in that pair;
// - the values, one tree per settings list (current 23002, integrate phase 23003/23004),
//   made on first write. List features hold their items there.
// A value the current list does not hold falls back to the integrate phase at the same
// path, then to the catalogue default. The current list takes the integrate phase's
// items of a list on the first write into that list; an item added to it afterwards (or
// after emptying it) is its own, and a field never set in it reads not found.
//
// Changes are queued and delivered by Flush (see notifications.h for the rules). The
// engine belongs to one thread at a time: it has no locks; the catalogue it reads is
// shared and read-only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "v2core/datasource.h"
#include "v2core/featurecatalogue.h"
#include "v2core/identifiers.h"
#include "v2core/notifications.h"
#include "v2core/resolution.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "v2util/number.h"
#include "v2util/utctime.h"

class DataModelExtensions;

using FeatureValue =
    std::variant<std::monostate, ValueId, LONG, bool, CXString, ByteBuffer, Dimension, UtcTime, Resolution>;

class DataModel {
 public:
  explicit DataModel(const v2core::FeatureCatalogue& catalogue = v2core::FeatureCatalogue::Builtin());
  ~DataModel();
  DataModel(const DataModel&) = delete;
  DataModel& operator=(const DataModel&) = delete;

  const v2core::FeatureCatalogue& Catalogue() const { return catalogue_; }
  // The path with item 0 named for every list of features that is not its last step
  // ("202, 203, 640" is "202, 203 item 0, 640").
  FeatureIdWithContext Canonical(const FeatureIdWithContext& path) const;
  // The catalogue kind of the innermost feature, or none for an unknown feature.
  std::optional<v2core::FeatureKind> KindOf(const FeatureIdWithContext& path) const;

  // ---- Definitions.
  bool Declare(const FeatureIdWithContext& parent, const std::vector<FeatureId>& features, bool persisted);
  bool IsPersisted(const FeatureIdWithContext& path) const;
  bool IsAvailable(const FeatureIdWithContext& path) const;
  void SetAvailability(const FeatureIdWithContext& path, bool available);
  void SetRequired(const FeatureIdWithContext& path, bool required);
  bool IsRequired(const FeatureIdWithContext& path) const;
  bool SetOptionValues(const FeatureIdWithContext& path, const std::vector<ValueId>& values, bool merge);
  bool ReadOptionValues(const FeatureIdWithContext& path, std::vector<ValueId>& values) const;
  bool SetIntegerRange(const FeatureIdWithContext& path, LONG minimum, LONG maximum);
  bool ReadIntegerRange(const FeatureIdWithContext& path, LONG& minimum, LONG& maximum) const;
  bool SetDimensionRange(const FeatureIdWithContext& path, const Dimension& minimum, const Dimension& maximum);
  bool GetDimensionRange(const FeatureIdWithContext& path, Dimension& minimum, Dimension& maximum) const;
  bool SetResolutionList(const FeatureIdWithContext& path, const std::vector<Resolution>& resolutions);
  bool GetResolutionList(const FeatureIdWithContext& path, std::vector<Resolution>& resolutions) const;
  bool SetStringRules(const FeatureIdWithContext& path, int32_t minimum, int32_t maximum, const CXString& chars);
  // The rules set by a source, else 0 to 255 printable ASCII characters.
  void GetStringRules(const FeatureIdWithContext& path, int32_t& minimum, int32_t& maximum, CXString& chars) const;

  // ---- Values.
  bool Read(SettingsInstanceId instance, const FeatureIdWithContext& path, FeatureValue& value) const;
  bool ReadDefault(const FeatureIdWithContext& path, FeatureValue& value) const;
  bool Write(SettingsInstanceId instance, const FeatureIdWithContext& path, const FeatureValue& value,
             bool markSpecified, bool checkCapabilities);
  bool IsSpecified(SettingsInstanceId instance, const FeatureIdWithContext& path) const;
  bool SetSpecified(SettingsInstanceId instance, const FeatureIdWithContext& path, bool specified,
                    bool includeContained);
  int32_t CountItems(SettingsInstanceId instance, const FeatureIdWithContext& path) const;
  // Appends an item to a list feature; its index, or -1.
  int32_t AppendItem(SettingsInstanceId instance, const FeatureIdWithContext& path);
  // Empties a list feature; false when it is not an available list.
  bool RemoveAllItems(SettingsInstanceId instance, const FeatureIdWithContext& path);

  // ---- Registrations and delivery.
  void Register(IObserver* observer, SettingsInstanceId instance, const FeatureIdWithContext& path, ChangeId change,
                RegistrationKind kind);
  void Unregister(IObserver* observer, SettingsInstanceId instance, const FeatureIdWithContext& path, ChangeId change,
                  RegistrationKind kind);
  void RegisterEvent(IObserver* observer, EventId event, RegistrationKind kind);
  void UnregisterEvent(IObserver* observer, EventId event, RegistrationKind kind);
  void RaiseEvent(EventId event);
  void BeginBracket() { ++bracketDepth_; }
  // Ends a bracket; the outermost end delivers the changes made inside.
  void EndBracket();

  // Marks the calls made while it lives as made by `origin` (a data source, or the
  // observer being notified): their changes are not reported back to it.
  class OriginScope {
   public:
    OriginScope(DataModel& model, const void* origin) : model_(model), saved_(model.origin_) { model.origin_ = origin; }
    ~OriginScope() { model_.origin_ = saved_; }
    OriginScope(const OriginScope&) = delete;
    OriginScope& operator=(const OriginScope&) = delete;

   private:
    DataModel& model_;
    const void* saved_;
  };

  // ---- Other state of the model.
  LONG inputBinMergeMode = 1;
  DataModelExtensions* extensions = nullptr;
  ConstraintList constraints;

 private:
  struct Capabilities;
  struct DefNode;
  struct ValueNode;
  struct Registration {
    uint64_t id;
    IObserver* observer;
    SettingsInstanceId instance;
    FeatureIdWithContext path;  // canonical
    ChangeId change;
    RegistrationKind kind;
    const void* token;  // the source that registered, else the observer
  };
  struct EventRegistration {
    IObserver* observer;
    EventId event;
    RegistrationKind kind;
    const void* token;
  };
  struct Pending {
    SettingsInstanceId instance;
    ChangeId change;
    FeatureIdWithContext path;
    const void* origin;
  };

  DefNode* FindDef(const FeatureIdWithContext& canonical) const;
  // The definition of an available feature, or null.
  DefNode* FindAvailable(const FeatureIdWithContext& canonical) const;
  DefNode* EnsureDeclared(const FeatureIdWithContext& canonical, bool& ok);
  DefNode* AddChild(DefNode& parent, const v2core::FeatureDef& def, int depth);
  ValueNode& Root(SettingsInstanceId instance) const;
  // The value node at the path, or null; `throughFreshItem` tells whether the path passes
  // through an item of the instance's own (see FreshItem).
  const ValueNode* FindValue(SettingsInstanceId instance, const FeatureIdWithContext& canonical,
                             bool* throughFreshItem = nullptr) const;
  ValueNode* MakeValue(SettingsInstanceId instance, const FeatureIdWithContext& canonical);
  void Materialise(SettingsInstanceId instance, ValueNode& list, const FeatureIdWithContext& listPath);
  // An item added to a list after it took the integrate phase's items (or was emptied).
  static std::unique_ptr<ValueNode> FreshItem();
  bool SetSpecifiedTree(SettingsInstanceId instance, const FeatureIdWithContext& path, ValueNode& node,
                        const DefNode& def, bool specified, bool includeContained);
  void Changed(SettingsInstanceId instance, const FeatureIdWithContext& canonical, ChangeId change);
  // Reports a change of what the feature at `canonical` offers at every declared path
  // that shares its capabilities, as one delivery.
  void CapabilitiesChanged(const FeatureIdWithContext& canonical);
  void CollectSharing(const DefNode& node, const FeatureIdWithContext& path, const Capabilities* caps,
                      std::vector<FeatureIdWithContext>& out) const;
  // Delivers the queued changes, and those made during the delivery after it.
  void Flush();
  // One round: the changes queued so far, to every observer they concern.
  void Deliver();

  const v2core::FeatureCatalogue& catalogue_;
  std::unique_ptr<DefNode> defRoot_;
  // Capabilities by (holding feature, feature); 2 holds the top-level features.
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<Capabilities>> sharedCaps_;
  std::unique_ptr<ValueNode> current_;
  std::unique_ptr<ValueNode> integrate_;
  std::vector<Registration> registrations_;
  std::vector<EventRegistration> events_;
  std::vector<Pending> pending_;
  uint64_t nextRegistration_ = 1;
  int bracketDepth_ = 0;
  bool flushing_ = false;
  const void* origin_ = nullptr;
};
