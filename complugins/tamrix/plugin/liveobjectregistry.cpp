#include "tamrix/plugin/liveobjectregistry.h"

LiveObjectRegistryBase::LiveObjectRegistryBase(const WCHAR* name, CRITICAL_SECTION& lock) : lock_(lock) {
  for (size_t i = 0; name && name[i] && i + 1 < kNameChars; ++i) name_[i] = name[i];
}

size_t LiveObjectRegistryBase::GetCount() const {
  CriticalSectionLock guard(lock_);
  return objects_.size();
}

bool LiveObjectRegistryBase::Contains(const void* object) const {
  CriticalSectionLock guard(lock_);
  return objects_.count(const_cast<void*>(object)) != 0;
}

size_t LiveObjectRegistryBase::RegisterPointer(void* object) {
  if (shuttingDown_) return 0;
  CriticalSectionLock guard(lock_);
  objects_.insert(object);
  return objects_.size();
}

size_t LiveObjectRegistryBase::UnregisterPointer(void* object) {
  if (shuttingDown_) return 0;
  CriticalSectionLock guard(lock_);
  objects_.erase(object);
  return objects_.size();
}

void LiveObjectRegistryBase::ShutDown(void (*dispose)(void*)) {
  shuttingDown_ = true;
  // Unidrv has stopped calling by now (the module is being unloaded); the set no longer
  // changes, because Register and Unregister return at once from here on.
  for (void* object : objects_) dispose(object);
  objects_.clear();
}
