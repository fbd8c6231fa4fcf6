/*
 * Loads the user's protected passcodes from the registry into a list when constructed, then
 * answers which one a printer should use. A lookup takes the entry selected for the printer; with
 * none selected it tries the first entry in single-passcode mode, then an older driver's value,
 * which it imports through StorePasscode so that later lookups can find it in the list. Lookup and
 * store share the list, the mode and the selected index, and a store updates them in memory before
 * it writes the list back.
 */
#include "features/passcodedatabase.h"

#include <exception>

#include "common/datamodelids.h"
#include "v2core/mediahandler.h"
#include "v2util/dataencrypter.h"
#include "v2util/exceptions.h"
#include "v2util/number.h"
#include "v2util/textresourceloader.h"
#include "v2util/user.h"
#include "v2util/veltoutilities.h"
#include "win/littleendian.h"

namespace {

constexpr const WCHAR* kProduct = u"PrinterDriver";
constexpr const WCHAR* kKey = u"UserPreferenceVerticalFeature";
constexpr const WCHAR* kManagement = u"PasscodeManagement";
constexpr const WCHAR* kNextIndex = u"PasscodeNextAvailableIndex";
constexpr const WCHAR* kDatabaseValue = u"PasscodeDatabase";
constexpr const WCHAR* kPrinterIndex = u"PasscodeDatabaseIndex";
constexpr int32_t kPrinterNameFeature = 255;
constexpr UINT kEntryLabel = 2366;

// The values older drivers kept, by controller family: the saved-job value (F 640 only)
// and the plain one.
struct LegacyNames {
  int32_t family;
  const WCHAR* savedJob;
  const WCHAR* plain;
};
// A controller family without a row here has no older value to import; 8435, for example, gets an
// empty buffer from ReadSavedJobPasscodes.
constexpr LegacyNames kLegacy[] = {
    {8430, u"SavedJobPasscodeKv", u"PasscodeKv"},       {8431, u"SavedJobPasscodeTz", u"PasscodeTz"},
    {8432, u"SavedJobPasscodeWmb", u"PasscodeWmb"},     {8433, u"SavedJobPasscodeAmbor", u"PasscodeAmbor"},
    {8434, u"SavedJobPasscodeLurn", u"PasscodeLurn"},
};

// Callers read an absent registry value as -1, which must stay apart from a stored 0: 1 gives
// kDatabase, 0 gives kSinglePasscode and -1 gives kNoChoice. kNothingFound never comes from the
// registry; only a failed lookup sets it.
uint32_t ModeOf(LONG management) {
  if (management > 0) return PasscodeDatabase::kDatabase;
  if (management == 0) return PasscodeDatabase::kSinglePasscode;
  return PasscodeDatabase::kNoChoice;
}

// Reads one u32 at `offset`; false when fewer than 4 bytes remain.
bool ReadU32(const ByteBuffer& stored, DWORD& offset, uint32_t& value) {
  // The subtraction is unsigned, so `offset` must not be past the end of the buffer. With 10 bytes
  // stored and offset 8, 2 remain and the read is refused with both outputs untouched.
  if (stored.getDword() - offset < 4) return false;
  value = LittleEndian::ReadDword(stored.getLpbyte() + offset);
  offset += 4;
  return true;
}

}  // namespace

PasscodeDatabase::PasscodeDatabase(FeatureServices& services)
    : services_(services), rules_(std::make_unique<PasscodeRules>(services)) {
  // The handle stays null when there is no media handler or no application services.
  if (MediaHandler* media = services.GetMediaHandler()) {
    if (ApplicationFeatureServicesBase* application = media->GetApplicationFeatureServices()) {
      printer_ = application->GetPrinterHandle();
    }
  }
  // The name and the handle must both be set before ReadDatabaseIndex, which builds the printer's
  // registry key from them.
  printerName_ = services.GetOptionFeature(kPrinterNameFeature).GetValue().GetDisplayString();
  ReadDatabaseIndex();
}

void PasscodeDatabase::ReadDatabaseIndex() {
  ReadDatabase();
  const User user(kProduct);
  // The default -1 means that no entry is selected for this printer; 0 is a real index, the one
  // given to the single passcode.
  selectedIndex_ = user.GetUserDataLongFromRegistry(
      VeltoUtilities::ConvertPrinterNameToRegistryKey(printerName_, printer_), kPrinterIndex, -1, true);
  mode_ = ModeOf(user.GetUserDataLongFromRegistry(kKey, kManagement, -1, true));
}

void PasscodeDatabase::ReadDatabase() {
  ByteBuffer stored;
  // A registry request that fails counts as an empty database, so construction goes on with no
  // entries.
  try {
    stored = User(kProduct).GetUserDataBytesFromRegistry(kKey, kDatabaseValue, ByteBuffer(), true);
  } catch (const ExceptionRegistryRequest&) {
    stored.clear();
  }
  for (PasscodeRecord& record : ParseEntries(stored)) entries_.push_back(std::move(record));
}

// Writes the whole list each time, so entries_ must already hold the full state to keep.
void PasscodeDatabase::WriteDatabase() {
  try {
    User(kProduct).StoreUserDataBytesInRegistry(kKey, kDatabaseValue, false, SerializeEntries(entries_), true);
  } catch (const std::exception&) {
    // The entries in memory stay as they are; the next object reads what was stored.
  }
}

// The field order must match ParseEntries exactly. An empty list still gives 4 bytes, a count of
// zero.
ByteBuffer PasscodeDatabase::SerializeEntries(const std::vector<PasscodeRecord>& entries) {
  ByteBuffer out;
  BYTE word[4];
  LittleEndian::WriteDword(word, static_cast<uint32_t>(entries.size()));
  out.append(word, 4);
  for (const PasscodeRecord& record : entries) {
    LittleEndian::WriteDword(word, static_cast<uint32_t>(record.index));
    out.append(word, 4);
    ByteBuffer(record.name).persistToByteStream(out);
    record.passcode.persistToByteStream(out);
  }
  return out;
}

std::vector<PasscodeRecord> PasscodeDatabase::ParseEntries(const ByteBuffer& stored) {
  std::vector<PasscodeRecord> entries;
  DWORD offset = 0;
  uint32_t count = 0;
  if (!ReadU32(stored, offset, count)) return entries;
  // The count is only an upper limit: nothing is reserved from it, and the loop ends as soon as a
  // read fails. A count of 3 with data that ends inside the second entry gives one record.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index = 0;
    if (!ReadU32(stored, offset, index)) break;
    ByteBuffer name;
    const DWORD nameBytes = name.initializeFromByteStream(stored, offset);
    // Zero bytes consumed means the buffer could not be read. The record is added only after both
    // of its buffers were read, so a half-read entry never enters the list.
    if (nameBytes == 0) break;
    offset += nameBytes;
    PasscodeRecord record;
    const DWORD passcodeBytes = record.passcode.initializeFromByteStream(stored, offset);
    if (passcodeBytes == 0) break;
    offset += passcodeBytes;
    record.index = static_cast<int32_t>(index);
    record.name = name.getAsStringValue();
    entries.push_back(std::move(record));
  }
  return entries;
}

CXString PasscodeDatabase::Decipher(const ByteBuffer& protectedPasscode) {
  try {
    return DataEncrypter::DecryptString(protectedPasscode);
  } catch (const ExceptionDataEncrypterFailure&) {
    return CXString();
  }
}

CXString PasscodeDatabase::GetPasscodeForFeature638(int32_t controllerFamily) {
  return GetStoredPasscode(kFeatureSecurePasscode, controllerFamily);
}

CXString PasscodeDatabase::GetPasscodeForFeature640(int32_t controllerFamily) {
  return GetStoredPasscode(kFeatureSavedJobPasscode, controllerFamily);
}

CXString PasscodeDatabase::GetStoredPasscode(int32_t featureId, int32_t controllerFamily) {
  // A selected entry decides alone. If it is missing, unreadable or against the rules, the answer
  // is empty, and neither the first entry nor an older value is tried.
  if (selectedIndex_ >= 0) {
    for (const PasscodeRecord& record : entries_) {
      if (record.index != selectedIndex_) continue;
      const CXString text = Decipher(record.passcode);
      return rules_->IsValidPasscode(featureId, text) ? text : CXString();
    }
    return CXString();
  }
  if (!entries_.empty() && mode_ == kSinglePasscode) {
    const CXString text = Decipher(entries_.front().passcode);
    if (rules_->IsValidPasscode(featureId, text)) return text;
  }
  if (mode_ == kNothingFound) return CXString();
  const ByteBuffer legacy = ReadSavedJobPasscodes(featureId, controllerFamily);
  if (legacy.isEmpty()) {
    // Remembers the miss, so later lookups without a selected entry return at the check above
    // instead of reading the registry again.
    mode_ = kNothingFound;
    return CXString();
  }
  // An import in database mode becomes a new entry; in any other mode it becomes the single
  // passcode, replacing the first entry if there is one.
  if (mode_ != kDatabase) mode_ = kSinglePasscode;
  StorePasscode(CXString(), legacy, mode_, featureId);
  // ReadSavedJobPasscodes has already checked this value against the rules, so it is not checked
  // again. The answer is taken from the local bytes and holds even if the store failed.
  return Decipher(legacy);
}

ByteBuffer PasscodeDatabase::ReadSavedJobPasscodes(int32_t featureId, int32_t controllerFamily) {
  for (const LegacyNames& names : kLegacy) {
    if (names.family != controllerFamily) continue;
    const User user(kProduct);
    ByteBuffer stored;
    try {
      if (featureId == kFeatureSavedJobPasscode) stored = user.GetUserDataBytesFromRegistry(kKey, names.savedJob, ByteBuffer(), true);
      // The plain value is the only source for F 638 and the second choice for F 640, used when
      // the saved-job value is absent or empty. A saved-job value that is present but breaks the
      // rules does not lead here.
      if (stored.isEmpty()) stored = user.GetUserDataBytesFromRegistry(kKey, names.plain, ByteBuffer(), true);
    } catch (const ExceptionRegistryRequest&) {
      return ByteBuffer();
    }
    if (stored.isEmpty()) return ByteBuffer();
    try {
      // The text is decrypted only for the check; the bytes go back still protected, ready to be
      // stored as they are.
      if (rules_->IsValidPasscode(featureId, DataEncrypter::DecryptString(stored))) return stored;
    } catch (const ExceptionDataEncrypterFailure&) {
    }
    return ByteBuffer();
  }
  return ByteBuffer();
}

void PasscodeDatabase::StorePasscode(const CXString& name, const ByteBuffer& protectedPasscode, uint32_t mode,
                                     int32_t) {
  try {
    const User user(kProduct);
    if (mode == 0) mode = mode_;
    if (mode == kDatabase) {
      const LONG next = user.GetUserDataLongFromRegistry(kKey, kNextIndex, 1, true);
      // The counter moves on before the entry is added, so a failure later in the store skips a
      // number instead of using it twice. With no counter stored, the first entry gets 1 and the
      // counter becomes 2, leaving 0 to the single passcode.
      user.StoreUserDataLongInRegistry(kKey, kNextIndex, false, next + 1, true);
      entries_.push_back(PasscodeRecord{next, GetEntryDisplayName(name, next), protectedPasscode});
      user.StoreUserDataLongInRegistry(kKey, kManagement, false, 1, true);
      mode_ = kDatabase;
      selectedIndex_ = next;
      // Entry 0 may have been stored without a name in single-passcode mode. Now that it is one of
      // several it gets a label; a name it already has is kept.
      for (PasscodeRecord& record : entries_) {
        if (record.index != 0) continue;
        record.name = GetEntryDisplayName(record.name, 0);
        break;
      }
    } else {
      if (!entries_.empty()) {
        // Only the passcode is replaced; the entry keeps its index and name.
        entries_.front().passcode = protectedPasscode;
      } else {
        entries_.push_back(PasscodeRecord{0, name, protectedPasscode});
      }
      user.StoreUserDataLongInRegistry(kKey, kManagement, false, 0, true);
      mode_ = kSinglePasscode;
      selectedIndex_ = 0;
    }
    // The selection goes under the printer's own key, while the mode, the counter and the list are
    // shared by the user's printers.
    user.StoreUserDataLongInRegistry(VeltoUtilities::ConvertPrinterNameToRegistryKey(printerName_), kPrinterIndex,
                                     false, selectedIndex_, true);
    WriteDatabase();
  } catch (const std::exception&) {
    // Storing is best effort: the answer the caller gets does not depend on it.
  }
}

CXString PasscodeDatabase::GetEntryDisplayName(const CXString& name, int32_t index) {
  // Only an empty name is replaced, by the label text followed by the index, so unnamed entries
  // can be told apart.
  if (!name.IsEmpty()) return name;
  CXString label = TextResourceLoader::LoadStringW(kEntryLabel);
  label += Number(index).GetStringValue(0, 0.499999);
  return label;
}
