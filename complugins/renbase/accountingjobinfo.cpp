/*
 * Works out which accounting identity a print job carries and prepares it for output.
 * GetAccountingJobInfo first decides from the device settings whether accounting applies, then
 * fills one AccountingSource from either the PDEV items or the device settings, as
 * UseClientJobDataForAccounting chooses. Only after that are the texts sanitized and the passcodes
 * encrypted, so both sources pass through the same final steps.
 */
#include "renbase/accountingjobinfo.h"

#include "common/datamodelids.h"
#include "common/printertext.h"
#include "common/voempdev.h"
#include "v2util/dataencrypter.h"
#include "v2util/devicesettings.h"
#include "v2util/printer.h"
#include "v2util/textresourceloader.h"
#include "v2util/user.h"

namespace {

using S = AccountingSetting;

constexpr UINT kLoggedOnUserPlaceholder = 632;

// The identity as one source gives it, before it is checked and protected.
struct AccountingSource {
  CXString userId, accountId, extraId;
  int32_t accountType = S::None;
  CXString userPasscode, accountPasscode;

  // Passcodes in the clear live only while the identity is built.
  ~AccountingSource() {
    userPasscode.Empty();
    accountPasscode.Empty();
  }
};

bool IsClientKind(DWORD kind) {
  return kind == S::KindClient || kind == S::KindClientForColour || kind == S::KindClientForFax ||
         kind == S::KindClientForColourOrFax;
}

// The application's account type: PDEV item 15 as 0, 1 or 2; anything else, or no item,
// is no account type.
int32_t ClientAccountType(VOemPdev& pdev) {
  // Indexed by the item's value, so the order matters: 1 gives 7681. The range test below keeps
  // negative or larger values from reaching the array.
  static constexpr int32_t kTypes[] = {S::AccountTypeZero, S::AccountTypeGeneral, S::AccountTypeGroup};
  LONG value = 0;
  if (!pdev.GetItemLong(PdevItemId::AccountingAccountType, &value) || value < 0 || value > 2) return S::None;
  return kTypes[value];
}

// The results of the string reads are not checked, so a missing item is not reported to the
// caller.
void ReadClientSource(VOemPdev& pdev, AccountingSource& out) {
  pdev.GetItemString(PdevItemId::AccountingUserId, out.userId);
  pdev.GetItemString(PdevItemId::AccountingAccountId, out.accountId);
  out.accountType = ClientAccountType(pdev);
  pdev.GetItemString(PdevItemId::AccountingExtraId, out.extraId);
  pdev.GetItemString(PdevItemId::AccountingUserPasscode, out.userPasscode);
  pdev.GetItemString(PdevItemId::AccountingAccountPasscode, out.accountPasscode);
}

void ReadDeviceSource(AttributeBytesReader& device, AccountingSource& out) {
  out.userId = device.GetStringValueFromAttributeBytes(S::UserId);
  out.accountId = device.GetStringValueFromAttributeBytes(S::AccountId);
  out.accountType = static_cast<int32_t>(device.GetOptionValueFromAttributeBytes(S::AccountType));
  out.extraId = device.GetStringValueFromAttributeBytes(S::ExtraId);
  out.userPasscode = device.GetStringValueFromAttributeBytes(S::UserPasscode);
  out.accountPasscode = device.GetStringValueFromAttributeBytes(S::AccountPasscode);
}

// Sets `out` to the VeltoSimple1 form of `plain` when device option `protect` asks for
// the passcode to be sent; leaves it alone otherwise.
void ProtectPasscode(AttributeBytesReader& device, DWORD protect, const CXString& plain, ByteBuffer& out) {
  // The output is not cleared when the option says otherwise, so a caller that reuses a buffer
  // must empty it beforehand.
  if (device.GetOptionValueFromAttributeBytes(protect) == S::PasscodeSent) {
    out = DataEncrypter::EncryptStringWithVeltoSimple1(plain);
  }
}

}  // namespace

bool UseClientJobDataForAccounting(AttributeBytesReader& deviceSettings, AttributeBytesReader& settings) {
  const DWORD kind = deviceSettings.GetOptionValueFromAttributeBytes(S::Kind);
  if (kind == S::KindClient) return true;
  if (kind == S::KindClientForColour || kind == S::KindClientForColourOrFax) {
    // Both settings must allow colour; a monochrome value in either one makes the job count as not
    // colour.
    const bool colour = settings.GetOptionValueFromAttributeBytes(kFeatureColorMode) != kMonochrome &&
                        settings.GetOptionValueFromAttributeBytes(kFeatureScreen) != kBlackAndWhite;
    if (colour) return true;
  }
  // Kind 7647 gets here when its colour test failed, so a monochrome fax job still uses the client
  // data.
  if (kind == S::KindClientForFax || kind == S::KindClientForColourOrFax) {
    return settings.GetOptionValueFromAttributeBytes(kFeatureJobType) == kJobFax;
  }
  return false;
}

bool GetAccountingJobInfo(HANDLE printer, ProductData*, VOemPdev* pdev, AttributeBytesReader& settings,
                          int32_t& mode, CXString& userId, CXString& accountId, int32_t& accountType,
                          CXString& extraId, ByteBuffer& userPasscode, ByteBuffer& accountPasscode) {
  Printer printerObject(printer);
  DeviceSettingsManager device(printerObject);

  bool modePresent = false;
  bool kindPresent = false;
  // The mode is read from inside collection 926, whereas the kind comes straight from the device
  // settings. The presence flags tell an absent setting from a real value.
  mode = static_cast<int32_t>(
      device.GetCollectionFromAttributeBytes(S::DeviceCollection).GetOptionValue(S::Mode, &modePresent));
  const DWORD kind = device.GetOptionValueFromAttributeBytes(S::Kind, &kindPresent);

  bool applies = modePresent && kindPresent && mode != S::ModeOff;
  if (applies && mode == S::ModeWithAccountType && IsClientKind(kind)) {
    // The application switches this mode on for its job by setting item 29 to 0.
    LONG clientValues = 1;
    // Falls back to 1 when there is no PDEV or the read fails, so only an item that was really
    // read as 0 turns accounting on.
    if (!pdev || !pdev->GetItemLong(PdevItemId::ClientAccountingValues, &clientValues)) clientValues = 1;
    applies = clientValues == 0;
  }
  if (!applies) {
    // Extra id and passcode outputs are not reset here, so callers should rely on them only after
    // a true answer.
    mode = S::None;
    userId.Empty();
    accountId.Empty();
    accountType = S::None;
    return false;
  }

  AccountingSource source;
  if (UseClientJobDataForAccounting(device, settings)) {
    // Reached without a PDEV only in modes other than 7621, since that mode with a client kind has
    // already returned false above.
    VOemPdev noItems;  // without a PDEV the application handed over nothing
    ReadClientSource(pdev ? *pdev : noItems, source);
  } else {
    ReadDeviceSource(device, source);
  }
  const CXString placeholder = TextResourceLoader::LoadStringW(kLoggedOnUserPlaceholder);
  // Without the empty test, a placeholder text that came back empty would match an empty user id
  // and replace it with the logged-on name. The comparison uses the raw id, before sanitizing
  // could alter it, and the substituted name is then sanitized like any other.
  if (!placeholder.IsEmpty() && source.userId == placeholder) {
    source.userId = User(u"PrinterDriver").GetUserNameW();
  }

  userId = SanitizePrinterText(source.userId);
  accountId = SanitizePrinterText(source.accountId);
  // In mode 7622, for example, a source type of 7682 is dropped and the caller receives 5001.
  accountType = mode == S::ModeWithAccountType ? source.accountType : static_cast<int32_t>(S::None);
  extraId = SanitizePrinterText(source.extraId);
  // Passcodes skip the sanitizing and are encrypted exactly as the source gave them.
  ProtectPasscode(device, S::ProtectUserPasscode, source.userPasscode, userPasscode);
  ProtectPasscode(device, S::ProtectAccountPasscode, source.accountPasscode, accountPasscode);
  return true;
}
