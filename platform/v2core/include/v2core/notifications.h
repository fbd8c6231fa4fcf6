// Notifications and the observer base.
//
// Feature changes always reach an observer inside a NotificationBundle: changes made
// inside a begin/end change or mass-set bracket arrive as one bundle when the outermost
// bracket ends, other changes at once as a bundle of one. Each bundle holds only the
// changes that match the observer's own registrations (settings instance, path and
// change id), and never a change the observer's own source made. Events arrive at once,
// inside brackets too, as a bare EventNotification. The kinds are told apart with
// dynamic_cast.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "v2core/identifiers.h"
#include "v2util/cxstring.h"

class Notification {
 public:
  virtual ~Notification() = default;
};

// One feature change, as seen by one registration.
class FeatureChangeNotification : public Notification {
 public:
  FeatureChangeNotification(SettingsInstanceId instance, ChangeId change, RegistrationKind kind,
                            const FeatureIdWithContext& registeredPath, const FeatureIdWithContext& changedPath)
      : instance_(instance), change_(change), kind_(kind), registered_(registeredPath), changed_(changedPath) {}

  SettingsInstanceId GetSettingsInstance() const { return instance_; }
  ChangeId GetChangeId() const { return change_; }
  RegistrationKind GetRegistrationKind() const { return kind_; }
  // The setting the observer registered for: its SettingId is the innermost feature of
  // the registered path (263 for a registration of 926 -> 263).
  SettingIdWithContext GetOriginallyRegisteredSetting() const { return SettingIdWithContext(registered_); }
  // The setting that changed: the registered path or a feature inside it.
  SettingIdWithContext GetChangedSetting() const { return SettingIdWithContext(changed_); }

 private:
  SettingsInstanceId instance_;
  ChangeId change_;
  RegistrationKind kind_;
  FeatureIdWithContext registered_;
  FeatureIdWithContext changed_;
};

class EventNotification : public Notification {
 public:
  EventNotification(EventId event, RegistrationKind kind) : event_(event), kind_(kind) {}
  EventId GetEventId() const { return event_; }
  RegistrationKind GetRegistrationKind() const { return kind_; }

 private:
  EventId event_;
  RegistrationKind kind_;
};

// Several notifications delivered together, in the order the changes happened.
class NotificationBundle : public Notification {
 public:
  class Iterator {
   public:
    using Inner = std::vector<std::unique_ptr<Notification>>::const_iterator;
    explicit Iterator(Inner it) : it_(it) {}
    Notification& operator*() const { return **it_; }
    Notification* operator->() const { return it_->get(); }
    Iterator& operator++() {
      ++it_;
      return *this;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

   private:
    Inner it_;
  };

  void Add(std::unique_ptr<Notification> n) { items_.push_back(std::move(n)); }
  size_t GetCount() const { return items_.size(); }
  bool IsEmpty() const { return items_.empty(); }
  Iterator begin() const { return Iterator(items_.begin()); }
  Iterator end() const { return Iterator(items_.end()); }

 private:
  std::vector<std::unique_ptr<Notification>> items_;
};

// An object that receives notifications. The order of the operations is the order of
// the maker's interface table; only OnNotification has work to do by default.
class IObserver {
 public:
  virtual ~IObserver() = default;
  // An id for traces; the object's address unless a class says otherwise.
  virtual uintptr_t GetObserverId() const { return reinterpret_cast<uintptr_t>(this); }
  // Called with a NotificationBundle or an EventNotification.
  virtual void OnNotification(Notification& notification) = 0;
  virtual CXString GetObserverClassNameHeirarchy() const { return u"IObserver"; }
  virtual CXString GetDumpDisplayString() const { return GetObserverClassNameHeirarchy(); }
  virtual void Dump() const {}
};
