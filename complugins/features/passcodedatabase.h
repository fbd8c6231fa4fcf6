// PasscodeDatabase: the user's saved passcodes, kept in the per-user registry data of the
// driver, and the passcode a printer should use for a passcode feature. Passcodes are
// held only in their at-rest protected form (DataEncrypter); the plain text exists only
// in the answers, and every answer passes the passcode rules or is empty. No passcode,
// in any form, goes into a trace or an error text.
//
// Per-user values under "UserPreferenceVerticalFeature": "PasscodeManagement" (greater
// than 0 a database of named entries, 0 one passcode for every printer, absent no choice
// yet), "PasscodeNextAvailableIndex", "PasscodeDatabase" (the entries) and the legacy
// per-family values of older drivers (read only); per printer, "PasscodeDatabaseIndex"
// under the printer's key names the printer's entry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "features/passcoderules.h"
#include "v2core/featureservices.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/types.h"

// One stored passcode: its index, its display name and the protected passcode.
struct PasscodeRecord {
  int32_t index = 0;
  CXString name;
  ByteBuffer passcode;
};

class PasscodeDatabase {
 public:
  enum Mode : uint32_t { kNothingFound = 1, kNoChoice = 2, kSinglePasscode = 3, kDatabase = 4 };

  // Loads the user's registry state for the printer of `services` (its option F 255).
  explicit PasscodeDatabase(FeatureServices& services);

  // The plain passcode for F 638 / F 640 on a printer of `controllerFamily`, or empty
  // when none is stored or the stored one breaks the rules. May import a legacy value
  // (a registry write).
  CXString GetPasscodeForFeature638(int32_t controllerFamily);
  CXString GetPasscodeForFeature640(int32_t controllerFamily);
  CXString GetStoredPasscode(int32_t featureId, int32_t controllerFamily);

  // Stores protected passcode bytes under `name`, as a database entry in mode 4 and as
  // the single passcode in any other mode (`mode` 0: the current one), and selects it
  // for this printer. Failures are swallowed; the caller is not told.
  void StorePasscode(const CXString& name, const ByteBuffer& protectedPasscode, uint32_t mode, int32_t featureId);

  // The stored form of "PasscodeDatabase": count, then per entry the index and the
  // persisted name and passcode buffers (little-endian).
  static ByteBuffer SerializeEntries(const std::vector<PasscodeRecord>& entries);
  // Reads that form. Stops at the first count, index or buffer that claims more bytes
  // than remain, keeping the entries read so far; never reads past `stored`.
  static std::vector<PasscodeRecord> ParseEntries(const ByteBuffer& stored);

  uint32_t GetMode() const { return mode_; }
  int32_t GetSelectedIndex() const { return selectedIndex_; }
  const std::vector<PasscodeRecord>& GetEntries() const { return entries_; }
  const CXString& GetPrinterName() const { return printerName_; }

 private:
  void ReadDatabaseIndex();
  void ReadDatabase();
  void WriteDatabase();
  // The legacy value of an older driver for the feature and family, protected, when it
  // passes the rules; else empty.
  ByteBuffer ReadSavedJobPasscodes(int32_t featureId, int32_t controllerFamily);
  static CXString GetEntryDisplayName(const CXString& name, int32_t index);
  // The plain text of protected bytes; empty when they cannot be read.
  static CXString Decipher(const ByteBuffer& protectedPasscode);

  FeatureServices& services_;
  HANDLE printer_ = nullptr;
  std::unique_ptr<PasscodeRules> rules_;
  CXString printerName_;
  uint32_t mode_ = kNoChoice;
  int32_t selectedIndex_ = -1;
  std::vector<PasscodeRecord> entries_;
};
