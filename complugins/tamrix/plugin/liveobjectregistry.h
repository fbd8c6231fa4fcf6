// LiveObjectRegistry: the set of objects of one kind that are still alive, so that the
// module can clean up whatever its callers never released when it is unloaded.
#pragma once

#include <cstddef>
#include <set>

#include "win/kernel.h"

// The untyped part: a name, an ordered set of pointers (by pointer value, no duplicates)
// and a shutting-down flag. The registry's lock is a separate static object that lives
// longer than the registry; the registry only uses it.
class LiveObjectRegistryBase {
 public:
  static constexpr size_t kNameChars = 64;  // with the terminating zero

  // Copies at most 63 characters of `name`. `lock` must be initialised and outlive this.
  LiveObjectRegistryBase(const WCHAR* name, CRITICAL_SECTION& lock);
  LiveObjectRegistryBase(const LiveObjectRegistryBase&) = delete;
  LiveObjectRegistryBase& operator=(const LiveObjectRegistryBase&) = delete;

  const WCHAR* GetName() const { return name_; }
  bool IsShuttingDown() const { return shuttingDown_; }
  // Number of registered objects.
  size_t GetCount() const;
  bool Contains(const void* object) const;

 protected:
  ~LiveObjectRegistryBase() = default;
  // Both answer the number of registered objects; both do nothing once shutting down.
  size_t RegisterPointer(void* object);
  size_t UnregisterPointer(void* object);
  // Sets the shutting-down flag, hands every registered pointer (ascending) to `dispose`,
  // then empties the set. Register/Unregister calls made by `dispose` return at once.
  void ShutDown(void (*dispose)(void*));

 private:
  WCHAR name_[kNameChars] = {};
  std::set<void*> objects_;
  bool shuttingDown_ = false;
  CRITICAL_SECTION& lock_;
};

// A registry of T. At destruction it disposes of every object still registered with
// `Dispose` (the plug-in registry releases each object once, the PDEV registry deletes
// each PDEV through its virtual destructor).
template <class T, void (*Dispose)(T*)>
class LiveObjectRegistry : public LiveObjectRegistryBase {
 public:
  using LiveObjectRegistryBase::LiveObjectRegistryBase;
  ~LiveObjectRegistry() {
    ShutDown([](void* p) { Dispose(static_cast<T*>(p)); });
  }

  // Adds `object` unless it is there already; nothing once shutting down.
  size_t Register(T* object) { return RegisterPointer(object); }
  // Removes `object` if present; nothing once shutting down.
  size_t Unregister(T* object) { return UnregisterPointer(object); }
};

// Disposers of the two registries of the module.
template <class T>
void ReleaseLiveObject(T* object) {
  object->Release();
}
template <class T>
void DeleteLiveObject(T* object) {
  delete object;
}
