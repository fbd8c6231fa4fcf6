// MsDevmodeUsingIPrintCoreHelper: private options by keyword through IPrintCoreHelper.
#include "devmode/msdevmodeusingiprintcorehelper.h"

#include <cstddef>
#include <cstring>

#include "common/sourcefile.h"
#include "v2util/exceptions.h"

namespace {

// Turns a feature code into a core driver keyword and asks the IPrintCoreHelper to read or write
// that option, while codes without a keyword end in the base class's public-field helpers. Reads
// try the public field first as long as accessMode_ is 3; writes look at the keyword first, so the
// two directions can take different paths for one code. The GetOption and SetOptions calls sit
// between SavePaperFields and RestorePaperFields, which share the saved fields and saveCount_ and
// must be called in pairs. The constructor runs the same read path to find out which features the
// driver has.
constexpr const WCHAR* kSourceFile = u"complugins\\msdevmodeusingiprintcorehelper";
constexpr DWORD kPaperBits = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME;  // 0x1000E

// Whether the bytes [offset, offset + size) of the public part lie inside dmSize.
bool Inside(const DEVMODEW* devmode, size_t offset, size_t size) { return offset + size <= devmode->dmSize; }

// The three words are adjacent, so one bounds check covers them and they are saved and restored
// together or not at all.
constexpr size_t kPaperOffset = offsetof(DEVMODEW, dmPaperSize);  // size, length, width: 3 words
constexpr size_t kPaperBytes = 3 * sizeof(SHORT);
constexpr size_t kFormNameOffset = offsetof(DEVMODEW, dmFormName);
constexpr size_t kFormNameBytes = CCHFORMNAME * sizeof(WCHAR);

// Copies a form name up to its terminator, at most 31 characters, and terminates it.
void CopyFormName(WCHAR* to, const WCHAR* from) {
  // Stopping at 31 leaves room for the terminator and also bounds the read when the source has
  // none.
  size_t n = 0;
  while (n < CCHFORMNAME - 1 && from[n] != 0) {
    to[n] = from[n];
    ++n;
  }
  to[n] = 0;
}

}  // namespace

MsDevmodeUsingIPrintCoreHelper::MsDevmodeUsingIPrintCoreHelper(HANDLE printer, DEVMODEW* devmode,
                                                               IPrintCoreHelper* helper)
    : MsDevmodeBase(printer, devmode), helper_(helper) {
  if (helper_ == nullptr)
    TAMRIX_THROW(ExceptionInvalidArgumentNullPointer, u"MsDevmodeUsingIPrintCoreHelper::MsDevmodeUsingIPrintCoreHelper",
                 u"");
  // Must follow the null check, because the support questions go through helper_. It also has to
  // run in this constructor: during the base constructor the virtual call would not reach this
  // class's IsMsFeatureSupported.
  RemoveRowsUnsupportedByHelper();
}

MsDevmodeUsingIPrintCoreHelper::~MsDevmodeUsingIPrintCoreHelper() = default;

void MsDevmodeUsingIPrintCoreHelper::SetDevmode(DEVMODEW* devmode) {
  MsDevmodeBase::SetDevmode(devmode);
  // A null callDevmode_ selects the core driver's current settings, so it stays null and only a
  // non-null one follows the new DEVMODEW.
  if (callDevmode_ != nullptr) callDevmode_ = devmode;
}

const char* MsDevmodeUsingIPrintCoreHelper::KeywordOfCode(int32_t code, bool forSupport) const {
  const MsFeatureRow* row = FindRow(code);
  const char* keyword = nullptr;
  // With language bit 0x4 set, code 3 goes by "PageOrientation" whatever keyword its row carries,
  // but it still needs a row.
  if (row != nullptr) keyword = (code == 3 && (GetLanguageBits() & 0x4) != 0) ? "PageOrientation" : row->optionKeyword;
  if (forSupport && (keyword == nullptr || keyword[0] == 0)) {
    keyword = nullptr;
    for (const MsFeatureRow* r = GetMsFeatureTable(); r->code != 0; ++r) {
      if (r->code == code && IsFeatureRowApplicable(r->kindMask)) {
        keyword = r->optionKeyword;
        break;
      }
    }
  }
  return (keyword != nullptr && keyword[0] != 0) ? keyword : nullptr;
}

DWORD MsDevmodeUsingIPrintCoreHelper::CallSize() const {
  if (callDevmode_ == nullptr || callDevmode_->dmSize == 0) return 0;
  // Widening to DWORD first keeps the sum of the two 16-bit sizes exact: 220 + 1000 gives 1220.
  return DWORD{callDevmode_->dmSize} + callDevmode_->dmDriverExtra;
}

void MsDevmodeUsingIPrintCoreHelper::SavePaperFields() {
  DEVMODEW* dm = GetDevmode();
  if (dm == nullptr) return;
  // An inner save only raises the count, so the values from before the outermost call survive. A
  // null DEVMODEW returns before the count changes, here and in the restore, which keeps the pair
  // balanced.
  if (++saveCount_ != 1) return;
  if (Inside(dm, kFormNameOffset, kFormNameBytes)) CopyFormName(savedFormName_, dm->dmFormName);
  if (Inside(dm, kPaperOffset, kPaperBytes)) {
    savedPaperSize_ = dm->dmPaperSize;
    savedPaperWidth_ = dm->dmPaperWidth;
    savedPaperLength_ = dm->dmPaperLength;
  }
  savedPaperBits_ = dm->dmFields & kPaperBits;
}

void MsDevmodeUsingIPrintCoreHelper::RestorePaperFields() {
  DEVMODEW* dm = GetDevmode();
  if (dm == nullptr) return;
  if (Inside(dm, kFormNameOffset, kFormNameBytes)) {
    // Clearing the whole field first leaves no characters of a longer name behind the new
    // terminator.
    std::memset(dm->dmFormName, 0, kFormNameBytes);
    CopyFormName(dm->dmFormName, savedFormName_);
  }
  if (Inside(dm, kPaperOffset, kPaperBytes)) {
    dm->dmPaperSize = savedPaperSize_;
    dm->dmPaperWidth = savedPaperWidth_;
    dm->dmPaperLength = savedPaperLength_;
  }
  // Only the four paper bits go back; other bits stay as the helper left them. With 0x2 saved and
  // 0x1000F now present, the result is 0x3.
  dm->dmFields = (dm->dmFields & ~kPaperBits) | savedPaperBits_;
  --saveCount_;
}

HRESULT MsDevmodeUsingIPrintCoreHelper::GetOptionFramed(const char* keyword, PCSTR* option) {
  *option = nullptr;
  SavePaperFields();
  const HRESULT hr = helper_->GetOption(callDevmode_, CallSize(), keyword, option);
  RestorePaperFields();
  return hr;
}

int MsDevmodeUsingIPrintCoreHelper::GetMsFeatureValue(int32_t code, bool asEnum) {
  if (accessMode_ == 3) {
    int found = 0;
    const int value = GetPublicDmFeatureValue_Helper(GetDevmode(), code, asEnum, &found);
    if (found != 0) return value;
  }
  const char* keyword = KeywordOfCode(code, false);
  // Passing null for found makes a code with neither keyword nor public field throw instead of
  // answering 0.
  if (keyword == nullptr) return GetPublicDmFeatureValue_Helper(GetDevmode(), code, asEnum, nullptr);
  PCSTR option = nullptr;
  const HRESULT hr = GetOptionFramed(keyword, &option);
  if (SUCCEEDED(hr) && option != nullptr && option[0] != 0)
    return GetFeatureValueFromIPrintCoreHelperValue_Helper(code, option, asEnum);
  // A failed call, a null option and an empty option all end here, with the first entry of the
  // code's value table.
  return GetMsOptionFeatureDefaultValue(code, asEnum, nullptr);
}

void MsDevmodeUsingIPrintCoreHelper::SetMsFeatureValue(int32_t code, int value, bool asEnum) {
  const char* keyword = KeywordOfCode(code, false);
  if (keyword == nullptr) {
    SetPublicDmFeatureValue_Helper(GetDevmode(), code, value, asEnum);
    return;
  }
  // N-up and booklet share one core feature: rewriting the current value of one would
  // undo the other.
  if ((code == 19 || code == 20) && value == GetMsFeatureValue(code, asEnum)) return;
  const PRINT_FEATURE_OPTION pair{keyword, GetIPrintCoreHelperValueFromFeatureValue_Helper(code, value, asEnum)};
  DWORD written = 0;
  DWORD result = 0;
  SavePaperFields();
  const HRESULT hr = helper_->SetOptions(callDevmode_, CallSize(), TRUE, &pair, 1, &written, &result);
  RestorePaperFields();
  // Success normally needs exactly one option written, and E_UNEXPECTED is tolerated when that one
  // was written. Codes 29 and 32 pass whatever the helper answers.
  const bool ok = (SUCCEEDED(hr) && written == 1) || code == 29 || code == 32 || (hr == E_UNEXPECTED && written == 1);
  if (!ok)
    TAMRIX_THROW(ExceptionIPrintCoreHelperWriteFailure, u"MsDevmodeUsingIPrintCoreHelper::SetMsFeatureValue", u"");
}

bool MsDevmodeUsingIPrintCoreHelper::IsMsFeatureSupported(int32_t code) {
  const char* keyword = KeywordOfCode(code, true);
  // Without a keyword there is nothing to ask the core driver, so the feature counts as present.
  if (keyword == nullptr) return true;
  PCSTR option = nullptr;
  const HRESULT hr = GetOptionFramed(keyword, &option);
  return SUCCEEDED(hr) && option != nullptr && option[0] != 0;
}
