// Owns an open registry key and closes it when it goes.
#pragma once

#include "win/registry.h"

class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (h_) RegCloseKey(h_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};
