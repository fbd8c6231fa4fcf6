// User: per-user data of one product of the maker ("PrinterDriver"): registry values,
// the user's name, folders and temporary file names.
//
// Registry layout: values live in HKEY_CURRENT_USER under
//   "Software\Velto\<product>\<subkey>"  (productScoped true, what every caller passes)
//   "Software\Velto\<subkey>"            (productScoped false: shared by the products)
// and, for stores with machineWide true, the same paths under HKEY_LOCAL_MACHINE.
// Types: longs are REG_DWORD, booleans REG_DWORD 0/1, strings REG_SZ, bytes REG_BINARY.
// A long or boolean is also read from a 4-byte REG_BINARY; a value of another type or
// size reads as the default.
#pragma once

#include <cstdint>
#include <functional>

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"

class User {
 public:
  // `product` names the product's key, such as "PrinterDriver".
  explicit User(const CXString& product);

  // ---- Reads: the stored value, or the default when absent or unreadable.
  LONG GetUserDataLongFromRegistry(const CXString& subkey, const CXString& name, LONG defaultValue,
                                   bool productScoped = true) const;
  bool GetUserDataBooleanFromRegistry(const CXString& subkey, const CXString& name, bool defaultValue = false,
                                      bool productScoped = true) const;
  CXString GetUserDataStringFromRegistry(const CXString& subkey, const CXString& name, const CXString& defaultValue,
                                         bool productScoped = true) const;
  ByteBuffer GetUserDataBytesFromRegistry(const CXString& subkey, const CXString& name,
                                          const ByteBuffer& defaultValue, bool productScoped = true) const;

  // ---- Stores: one registry write each (whole or absent). Throw ExceptionRegistryRequest
  // when the key cannot be made or the value cannot be written.
  void StoreUserDataLongInRegistry(const CXString& subkey, const CXString& name, LONG value,
                                   bool machineWide = false, bool productScoped = true) const;
  void StoreUserDataBooleanInRegistry(const CXString& subkey, const CXString& name, bool value,
                                      bool machineWide = false, bool productScoped = true) const;
  void StoreUserDataStringInRegistry(const CXString& subkey, const CXString& name, const CXString& value,
                                     bool machineWide = false, bool productScoped = true) const;
  void StoreUserDataBytesInRegistry(const CXString& subkey, const CXString& name, const ByteBuffer& value,
                                    bool machineWide = false, bool productScoped = true) const;
  // The same stores in the argument order where the machine-wide flag comes third, as
  // (subkey, name, false, value, true). Without these, such a call would bind false to
  // the value and the value to the flag, and silently store 0.
  void StoreUserDataLongInRegistry(const CXString& subkey, const CXString& name, bool machineWide, LONG value,
                                   bool productScoped) const {
    StoreUserDataLongInRegistry(subkey, name, value, machineWide, productScoped);
  }
  void StoreUserDataBytesInRegistry(const CXString& subkey, const CXString& name, bool machineWide,
                                    const ByteBuffer& value, bool productScoped) const {
    StoreUserDataBytesInRegistry(subkey, name, value, machineWide, productScoped);
  }
  // Removes a value; answers false when there was none.
  bool DeleteUserDataFromRegistry(const CXString& subkey, const CXString& name, bool machineWide = false,
                                  bool productScoped = true) const;

  // Reads a long (default when absent), stores next(read) and answers the read value, as
  // one step that no other User call of any process interleaves with (a per-user counter
  // such as a job number never hands out one number twice). Throws ExceptionRegistryRequest.
  LONG UpdateUserDataLongInRegistry(const CXString& subkey, const CXString& name, LONG defaultValue,
                                    const std::function<LONG(LONG)>& next, bool productScoped = true) const;

  // The name of the user the process runs for (the environment's user name).
  CXString GetUserNameW() const;
  // A new, unique temporary file path in the private temporary folder; the file is made
  // empty (0600) so that the name stays reserved. Throws ExceptionUserFailure.
  CXString GetTempFileNameW() const;
  // Per-user folders below the state folder ("<state>/users/<user>/AppData" and
  // "<state>/users/<user>"), made (0700) when missing. Throw ExceptionUserFailure when
  // they cannot be made. No trailing separator.
  CXString GetUserApplicationDirectory() const;
  CXString GetUserProfileDirectory() const;

 private:
  CXString KeyPath(const CXString& subkey, bool productScoped) const;
  CXString product_;
};
