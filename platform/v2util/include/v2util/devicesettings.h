// DeviceSettingsManager: a printer's stored device settings (its installable options and
// device configuration) read as an attribute-bytes settings list.
//
// Storage: the printer-data value "VDeviceSettings" (REG_BINARY) holds the state bytes of
// an AttributeBytesIndexedList (GetAttributeBytesIndexedListState). A printer without the
// value, or with bytes that do not parse, has no device settings (an empty list).
#pragma once

#include "v2util/attributebytes.h"
#include "v2util/bytebuffer.h"
#include "v2util/printer.h"
#include "win/types.h"

class DeviceSettingsManager : public AttributeBytesReader {
 public:
  // Reads the settings of the printer. Throws ExceptionPrinterFailure when the handle is
  // not valid or the spooler fails.
  explicit DeviceSettingsManager(const Printer& printer);
  ~DeviceSettingsManager() override;

  // The stored bytes and a 32-bit value kept beside them (the CRC-32 of the bytes, so it
  // changes whenever they do). False, outputs untouched, when the printer has none.
  bool GetDeviceSettingsDataFromStorage(ByteBuffer& settings, DWORD& value) const;
  // The settings as a list (empty when none are stored).
  const AttributeBytesIndexedList& GetDeviceSettings() const { return list_; }

  // Stores a printer's device settings (the installer's and the tests' call). The handle
  // needs administer access. Throws ExceptionPrinterFailure when the write is refused.
  static void StoreDeviceSettings(HANDLE printer, const AttributeBytesIndexedList& settings);

  // Every name space answers the one device-settings list.
  AttributeBytesIndexedList* LoadIndexedListForNameSpace(const AttributeBytesNameSpacesId& nameSpace) override;

 private:
  bool stored_ = false;
  ByteBuffer bytes_;
  AttributeBytesIndexedList list_;
};
