// LanFaxSettings: the user's recipients file (written by the fax application, UTF-8 INI)
// and fax preferences.
#include <algorithm>
#include <cstring>
#include <limits>

#include "common/datamodelids.h"
#include "common/drivercapability.h"
#include "renbase/lanfaxsettings.h"
#include "v2core/featureservices.h"
#include "v2util/crc32.h"
#include "v2util/exceptions.h"
#include "v2util/operatingsystem.h"
#include "v2util/printdriver.h"
#include "v2util/printer.h"
#include "v2util/productdata.h"
#include "v2util/user.h"
#include "v2util/utf8ini.h"
#include "v2util/veltoutilities.h"
#include "win/littleendian.h"

namespace {

// Compared with "less than", so version 5 itself still loads. LoadRecipients uses the largest UINT
// as the default, so a file that has no Version key passes this test too, while one that says 4
// does not.
constexpr UINT kFirstReadableVersion = 5;

const WCHAR* const kUserProduct = u"PrinterDriver";
const WCHAR* const kSectionGeneral = u"General";
// Used in two roles: as the section that holds the Recipient_1, Recipient_2... structs, and as the
// key under General that holds their count. Renaming it changes both.
const WCHAR* const kSectionRecipients = u"Recipients";
const WCHAR* const kSectionNote = u"Cover Sheet Note";

// Record fields of the file (byte offsets, UTF-16 lengths in characters).
constexpr DWORD kFileName = 4, kFileNameChars = 32;
// The fields follow one another without gaps: the name takes 4 + 2 x 32 = 68, this number 68 + 2 x
// 47 = 162, and so on up to the kind at 500, whose four bytes end the 504-byte record. Changing
// one length moves each later offset.
constexpr DWORD kFileNumber = 68, kFileNumberChars = 47;
constexpr DWORD kFileText1 = 162, kFileText1Chars = 60;
constexpr DWORD kFileText2 = 282, kFileText2Chars = 47;
constexpr DWORD kFileText3 = 376, kFileText3Chars = 60;
constexpr DWORD kFileValue = 496;
// In the file this is a small index; LoadRecipients overwrites it with the value id, so in the
// loaded block the same four bytes hold, for example, 10446 where the file had 3.
constexpr DWORD kFileKind = 500;

// Value ids of the record's kind index 0-5 (another index counts as 1).
constexpr DWORD kKindValues[] = {10443, 10444, 10445, 10446, 10447, 10645};

// Data-model features of the fax settings and a stored recipient.
constexpr int32_t kDialPrefix = 345;
constexpr int32_t kRecipientsList = 377;
constexpr int32_t kRecipientName = 379, kRecipientNumber = 380, kRecipientText1 = 381, kRecipientText2 = 382,
                  kRecipientText3 = 383, kRecipientValue = 384;

// A UTF-16 text of a record field, up to its first zero and never past the field.
CXString ReadRecordText(const BYTE* record, DWORD offset, DWORD chars) {
  std::u16string text;
  // A field without a zero gives all its characters, so the result is at most `chars` long and the
  // next field is never read.
  for (DWORD i = 0; i < chars; ++i) {
    const WCHAR c = static_cast<WCHAR>(LittleEndian::ReadWord(record + offset + 2 * i));
    if (c == 0) break;
    text.push_back(c);
  }
  return CXString(std::move(text));
}

// Dialling numbers of family 8433 separate their parts with '-'; commas become hyphens
// inside the field, whose last character stays its terminator.
void HyphenateNumber(BYTE* record) {
  // Stops one short of the field: i runs to 45 at most, and character 46 is set to zero below
  // whatever the file held there. "9,555" becomes "9-555".
  for (DWORD i = 0; i + 1 < kFileNumberChars; ++i) {
    BYTE* at = record + kFileNumber + 2 * i;
    const WORD c = LittleEndian::ReadWord(at);
    if (c == 0) break;
    if (c == u',') LittleEndian::WriteWord(at, u'-');
  }
  LittleEndian::WriteWord(record + kFileNumber + 2 * (kFileNumberChars - 1), 0);
}

}  // namespace

// The order matters: PreferencesKey() and BuildRecipientFilePath() both work from printerName_,
// and the key also needs printer_, so these are set first. With null product data the family and
// product id keep their earlier values.
void LanFaxSettings::Initialize(HANDLE printer, ProductData* productData) {
  productData_ = productData;
  if (productData) {
    controllerFamily_ = productData->GetControllerFamily(true);
    productId_ = productData->GetPrinterProductUniqueId();
  }
  printer_ = printer;
  Printer printerObject(printer);
  try {
    printerName_ = printerObject.GetPrinterName();
    portName_ = printerObject.GetPrinterPort();
  } catch (const VeltoException&) {
    // Both are cleared even when only the port failed, so a name is never kept without its port.
    // The steps below then go on with an empty name.
    printerName_ = portName_ = CXString();
  }
  preferencesKey_ = PreferencesKey();
  capabilityWord_ = PrintDriver::GetDriverCapability(printer, msdriver::kKindMask);
  driverName_ = PrintDriver::GetDriverName(printer);
  BuildRecipientFilePath(printerName_);
}

CXString LanFaxSettings::PreferencesKey() const {
  return VeltoUtilities::ConvertPrinterNameToRegistryKey(printerName_, printer_) + u"\\FaxPreferences";
}

// The name is hashed as UTF-16 with the low byte first ("A" gives 41 00), and the CRC goes into
// the file name as an unsigned decimal. Byte order, case and number format all decide which file
// is found, so a change here leads to a different file for the same printer.
void LanFaxSettings::BuildRecipientFilePath(const CXString& printerName) {
  ByteBuffer name;
  for (WCHAR c : printerName.view()) {
    name.append(static_cast<BYTE>(c & 0xFF));
    name.append(static_cast<BYTE>(c >> 8));
  }
  CXString file;
  file.Format(u"vfd%u.fax", Crc32::GetCrc(name));
  const User user{CXString(kUserProduct)};
  try {
    recipientFilePath_ = user.GetUserApplicationDirectory() + u"\\Velto\\" + file;
  } catch (const ExceptionUserFailure&) {
    recipientFilePath_ = user.GetUserProfileDirectory() + u"\\" + file;
  }
}

bool LanFaxSettings::GetUserPreferenceFlag(LONG id) const {
  CXString name;
  // The ids map straight to the array: 353 - 351 = 2, which is "PersistRecipients". The order of
  // valueNames_ therefore has to follow the ids.
  if (id >= kPrefAddDuplicatePrompt && id <= kPrefPersistNotes) name = valueNames_[id - kPrefAddDuplicatePrompt];
  return User(CXString(kUserProduct)).GetUserDataBooleanFromRegistry(PreferencesKey(), name, false);
}

// Clears what is held, checks the file, then copies the usable records into one block: a count,
// the records and one zero record. recipients_ is set only at the end, so
// StoreRecipientsInDataModel never sees a half-built block. The layout has 504-byte records,
// unlike the 102-byte ones received by escape in the same member.
bool LanFaxSettings::LoadRecipients(bool, int32_t, bool) {
  FreeRecipients();
  coverSheetNote_ = CXString();
  UTF8Ini ini(recipientFilePath_);
  if (recipientFilePath_.IsEmpty() || !OperatingSystem::FileExists(recipientFilePath_) ||
      ini.GetPrivateProfileUIntW(kSectionGeneral, u"Version", std::numeric_limits<UINT>::max()) <
          kFirstReadableVersion) {
    // A missing file makes this return at once; a file that is too old is trimmed or deleted as
    // the preferences say.
    SaveRecipients();
    FreeRecipients();
    coverSheetNote_ = CXString();
    return false;
  }
  // The count cannot ask for more records than the file has keys for.
  const INT asked = ini.GetPrivateProfileIntW(kSectionGeneral, kSectionRecipients, 0);
  const size_t keys = ini.GetKeyNames(kSectionRecipients).size();
  // A negative or zero count gives 0, and a count of 10 with 3 keys gives 3. The minimum is taken
  // in size_t before narrowing, so the key count is not cut first.
  const DWORD count = asked <= 0 ? 0 : static_cast<DWORD>(std::min<size_t>(static_cast<size_t>(asked), keys));
  // A readable file without records is a success, but recipients_ stays null, and
  // StoreRecipientsInDataModel then leaves the model's list as it is.
  if (count == 0) return true;

  // 4 + kept x 504 + 504 bytes, grown one kept record at a time.
  auto block = std::make_unique<ByteBuffer>(kRecipientsHeaderBytes);
  BYTE record[kFileRecordBytes];
  DWORD kept = 0;
  for (DWORD i = 1; i <= count; ++i) {
    // Cleared on each turn so that nothing of the previous recipient can remain in the buffer.
    std::memset(record, 0, sizeof record);
    CXString key;
    key.Format(u"Recipient_%d", static_cast<INT>(i));
    if (!ini.GetPrivateProfileStructW(kSectionRecipients, key, record, kFileRecordBytes)) continue;
    // A recipient needs both a name and a number. A skipped one does not raise `kept`, so the
    // block has no holes.
    if (ReadRecordText(record, kFileName, kFileNameChars).IsEmpty() ||
        ReadRecordText(record, kFileNumber, kFileNumberChars).IsEmpty())
      continue;
    const DWORD index = LittleEndian::ReadDword(record + kFileKind);
    // The index is unsigned, so one test covers all bad values: 0 gives 10443, 5 gives 10645, and
    // 6 or more gives 10444.
    LittleEndian::WriteDword(record + kFileKind, kKindValues[index < 6 ? index : 1]);
    if (controllerFamily_ == kFamilyD) HyphenateNumber(record);
    block->append(record, kFileRecordBytes);
    ++kept;
  }
  block->resize(block->getDword() + kFileRecordBytes);  // the closing zero record
  // Written last because `kept` is known only after the loop. With 3 keys and one unnamed
  // recipient it is 2, in a block of 4 + 2 x 504 + 504 = 1516 bytes.
  LittleEndian::WriteDword(block->getLpbyte(), kept);
  recipients_ = std::move(block);
  return true;
}

void LanFaxSettings::StoreRecipientsInDataModel(FeatureServices& services, int32_t) {
  if (services.GetFeature(kCollectionFaxSettings).IsSpecified()) {
    services.BeginChange();
    CXString prefix;
    services.GetStringFeature({kCollectionFaxSettings, kDialPrefix}).GetValue(prefix);
    // The size test also keeps the subtraction below from wrapping around. The list is emptied
    // only when there is a block to fill it from.
    if (recipients_ && recipients_->getDword() >= kRecipientsHeaderBytes) {
      ListOfValuesRef list = services.GetListOfValues({kCollectionFaxSettings, kRecipientsList});
      list.RemoveAllItems();
      // Includes the closing zero record: 1516 bytes give 3 held. The stored count of 2 is the
      // smaller, so the zero record does not become a recipient.
      const DWORD held = (recipients_->getDword() - kRecipientsHeaderBytes) / kFileRecordBytes;
      const DWORD count = std::min(LittleEndian::ReadDword(recipients_->getLpbyte()), held);
      for (DWORD i = 0; i < count; ++i) {
        const BYTE* record = recipients_->getLpbyte() + kRecipientsHeaderBytes + i * kFileRecordBytes;
        ListOfFeaturesRef item = list.CreateListOfFeatures();
        const CXString number = ReadRecordText(record, kFileNumber, kFileNumberChars);
        item.GetStringFeature(kRecipientName).SetValue(ReadRecordText(record, kFileName, kFileNameChars));
        // With prefix "9" the number "5551234" is stored as "9-5551234"; without one it is stored
        // unchanged.
        item.GetStringFeature(kRecipientNumber).SetValue(prefix.IsEmpty() ? number : prefix + u"-" + number);
        item.GetStringFeature(kRecipientText1).SetValue(ReadRecordText(record, kFileText1, kFileText1Chars));
        item.GetStringFeature(kRecipientText2).SetValue(ReadRecordText(record, kFileText2, kFileText2Chars));
        item.GetStringFeature(kRecipientText3).SetValue(ReadRecordText(record, kFileText3, kFileText3Chars));
        const LONG value = static_cast<LONG>(LittleEndian::ReadDword(record + kFileValue));
        IntegerFeatureRef valueRef = item.GetIntegerFeature(kRecipientValue);
        if (value != 0) {
          valueRef.SetValue(value);
        } else {
          // Zero stands for "no value" in the record, so the feature is marked unspecified instead
          // of being set to 0.
          valueRef.SetIsSpecified(false, false);
        }
      }
    }
    services.EndChange();
  }
  // Runs even when the fax settings were not specified, so a second call needs a new
  // LoadRecipients to have anything to copy.
  FreeRecipients();
  coverSheetNote_ = CXString();
}

// Preferences are read anew on each call, and an absent one counts as false. A user who has set
// neither therefore has the file deleted.
void LanFaxSettings::SaveRecipients() {
  if (recipientFilePath_.IsEmpty() || !OperatingSystem::FileExists(recipientFilePath_)) return;
  const bool persistRecipients = GetUserPreferenceFlag(kPrefPersistRecipients);
  const bool persistNotes = GetUserPreferenceFlag(kPrefPersistNotes);
  // Refused for a link (file or folder) or a file that cannot be changed: then nothing
  // is written through it either.
  if (!OperatingSystem::SetFileReadonlyHidden(recipientFilePath_, false)) return;
  if (!persistRecipients && !persistNotes) {
    OperatingSystem::DeleteFileW(recipientFilePath_);
    return;
  }
  UTF8Ini ini(recipientFilePath_);
  if (!persistRecipients) {
    // The count and the section go together, so the next LoadRecipients finds zero records and
    // still returns true.
    ini.WritePrivateProfileIntW(kSectionGeneral, kSectionRecipients, 0);
    ini.DeleteSection(kSectionRecipients);
  }
  if (!persistNotes) {
    coverSheetNote_ = CXString();
    // An empty note has length 0, so Size is 2 and only the terminator is written as Text.
    const UINT size = static_cast<UINT>(2 * coverSheetNote_.GetLength() + 2);
    ini.WritePrivateProfileIntW(kSectionNote, u"Size", static_cast<INT>(size));
    ini.WritePrivateProfileStructW(kSectionNote, u"Text", coverSheetNote_.c_str(), size);
  }
  // Puts back the read-only and hidden state lifted above for the writes. It is reached also when
  // both preferences are on and nothing was changed.
  OperatingSystem::SetFileReadonlyHidden(recipientFilePath_, true);
}
