// MsDevmodeBase: feature rows of the driver, public DEVMODEW fields by MS feature code, and
// the translations between MS values, value enums and option keywords.
#include "devmode/msdevmodebase.h"

#include <cstddef>
#include <cstring>

#include "common/publicdevmode.h"
#include "common/sourcefile.h"
#include "v2util/exceptions.h"
#include "v2util/printdriver.h"

namespace {

// Translates print settings between three vocabularies: raw values in a DEVMODEW, the driver's
// value enums and option keyword strings. The constructor asks the driver about the printer once
// and keeps the feature rows that suit it, each joined to a value table. Every translation then
// goes from feature code to row to table and scans that table up to the entry without a display
// name. Reads and writes of the public fields use a separate fixed table of offsets, and turn to
// the rows only when the caller works in enums. A caller can therefore read a raw value for a code
// that has no row, while asking for the same value as an enum throws.
constexpr const WCHAR* kSourceFile = u"complugins\\msdevmodebase";

// A public DEVMODEW field of an MS feature code. Code 8 spans two 16-bit fields: the high
// half of its value is dmPrintQuality, the low half dmYResolution (at `lowOffset`).
struct PublicField {
  int32_t code;
  uint16_t offset;     // byte offset in DEVMODEW
  uint8_t size;        // 2 (signed 16-bit) or 4 (32-bit)
  uint16_t lowOffset;  // second field of a packed value, 0 for none
  DWORD bit;           // dmFields bit set on write; 0: read only
};
// Lookup is by code alone, so order is free but a code must appear once. A code absent here, such
// as 28, has no public field even when a feature row exists for it.
constexpr PublicField kPublicFields[] = {
    {3, offsetof(DEVMODEW, dmOrientation), 2, 0, DM_ORIENTATION},
    {4, offsetof(DEVMODEW, dmScale), 2, 0, DM_SCALE},
    {5, offsetof(DEVMODEW, dmCopies), 2, 0, DM_COPIES},
    {6, offsetof(DEVMODEW, dmCollate), 2, 0, DM_COLLATE},
    {7, offsetof(DEVMODEW, dmDefaultSource), 2, 0, DM_DEFAULTSOURCE},
    {8, offsetof(DEVMODEW, dmPrintQuality), 2, offsetof(DEVMODEW, dmYResolution), DM_PRINTQUALITY | DM_YRESOLUTION},
    {9, offsetof(DEVMODEW, dmColor), 2, 0, DM_COLOR},
    {10, offsetof(DEVMODEW, dmDuplex), 2, 0, DM_DUPLEX},
    {11, offsetof(DEVMODEW, dmTTOption), 2, 0, DM_TTOPTION},
    {12, offsetof(DEVMODEW, dmPaperSize), 2, 0, 0},
    {13, offsetof(DEVMODEW, dmPaperWidth), 2, 0, 0},
    {14, offsetof(DEVMODEW, dmPaperLength), 2, 0, 0},
    {15, offsetof(DEVMODEW, dmICMMethod), 4, 0, DM_ICMMETHOD},
    {16, offsetof(DEVMODEW, dmICMIntent), 4, 0, DM_ICMINTENT},
    {17, offsetof(DEVMODEW, dmMediaType), 4, 0, DM_MEDIATYPE},
    {18, offsetof(DEVMODEW, dmDitherType), 4, 0, DM_DITHERTYPE},
};

const PublicField* FindPublicField(int32_t code) {
  for (const PublicField& f : kPublicFields)
    if (f.code == code) return &f;
  return nullptr;
}

// True when the field (both halves of a packed one) lies inside the DEVMODEW's dmSize.
bool FieldInside(const DEVMODEW* devmode, const PublicField& f) {
  // For an unpacked field the second test repeats the first. For code 8 both halves must fit,
  // because the accessors touch both without checking again.
  return PublicFieldFits(devmode, f.offset, f.size) &&
         PublicFieldFits(devmode, f.lowOffset != 0 ? f.lowOffset : f.offset, f.size);
}

int16_t ReadI16(const DEVMODEW* devmode, size_t offset) {
  int16_t v;
  std::memcpy(&v, reinterpret_cast<const BYTE*>(devmode) + offset, sizeof v);
  return v;
}
void WriteI16(DEVMODEW* devmode, size_t offset, int16_t v) {
  std::memcpy(reinterpret_cast<BYTE*>(devmode) + offset, &v, sizeof v);
}

int32_t ReadField(const DEVMODEW* devmode, const PublicField& f) {
  if (f.lowOffset != 0) {
    // Going through uint16_t stops a negative half from spreading its sign bits: a low half of -1
    // would otherwise overwrite the high one. With 600 and 1200 the result is 0x025804B0, which
    // WriteField splits back into 600 and 1200.
    const auto high = static_cast<uint16_t>(ReadI16(devmode, f.offset));
    const auto low = static_cast<uint16_t>(ReadI16(devmode, f.lowOffset));
    return static_cast<int32_t>((uint32_t{high} << 16) | low);
  }
  // Two-byte fields are sign-extended, so stored 0xFFFF reads as -1.
  if (f.size == 2) return ReadI16(devmode, f.offset);
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const BYTE*>(devmode) + f.offset, sizeof v);
  return v;
}

void WriteField(DEVMODEW* devmode, const PublicField& f, int32_t value) {
  if (f.lowOffset != 0) {
    WriteI16(devmode, f.offset, static_cast<int16_t>(static_cast<uint32_t>(value) >> 16));
    WriteI16(devmode, f.lowOffset, static_cast<int16_t>(value & 0xFFFF));
  } else if (f.size == 2) {
    // Only the low 16 bits are kept and no range is checked: 65537 is stored as 1.
    WriteI16(devmode, f.offset, static_cast<int16_t>(value & 0xFFFF));
  } else {
    std::memcpy(reinterpret_cast<BYTE*>(devmode) + f.offset, &value, sizeof value);
  }
  // Marks the field as set for readers of the devmode. For code 8 this raises both resolution bits
  // at once.
  devmode->dmFields |= f.bit;
}

// 8-bit compare ignoring ASCII case, as the core driver's keyword lookups do.
bool KeywordEquals(const char* a, const char* b) {
  for (;; ++a, ++b) {
    auto ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    // A shorter string ends here, since its terminator differs from the other's next character;
    // "Let" does not match "Letter". Bytes outside A-Z must be identical, whatever the locale.
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

}  // namespace

MsDevmodeBase::MsDevmodeBase(HANDLE printer, DEVMODEW* devmode) : printer_(printer), devmode_(devmode) {
  TerminateNames(devmode_);
  PrintDriver driver;  // one object answers the three questions
  kindBits_ = driver.GetDriverCapability(printer_, msdriver::kKindMask);
  languageBits_ = driver.GetDriverCapability(printer_, msdriver::kLanguageMask);
  colourWord_ = driver.GetDriverCapability(printer_, msdriver::kColourMask);
  postScript_ = (languageBits_ & 0x2) != 0 || (languageBits_ & 0x4) != 0;
  // Must follow the capability queries: row selection reads the kind and colour bits, and value
  // table selection also reads the language bits and the PostScript flag.
  BuildFeatureRows();
}

MsDevmodeBase::~MsDevmodeBase() = default;

void MsDevmodeBase::TerminateNames(DEVMODEW* devmode) {
  // A devmode shorter than the full structure may end before dmFormName, so it is left untouched
  // rather than written past its end. Null is accepted.
  if (devmode == nullptr || devmode->dmSize < sizeof(DEVMODEW)) return;
  devmode->dmDeviceName[CCHDEVICENAME - 1] = 0;
  devmode->dmFormName[CCHFORMNAME - 1] = 0;
}

void MsDevmodeBase::BuildFeatureRows() {
  rows_.clear();
  rows_.reserve(37);
  // The source table ends at code 0. Rows are copied so that each object can attach its own value
  // table; calling this again also brings back rows that RemoveRowsUnsupportedByHelper erased.
  for (const MsFeatureRow* row = GetMsFeatureTable(); row->code != 0; ++row)
    if (IsFeatureRowApplicable(row->kindMask)) rows_.push_back(*row);
  for (MsFeatureRow& row : rows_) row.valueTable = SelectMsValueTable(row.code, kindBits_, languageBits_, postScript_);
}

void MsDevmodeBase::SetDevmode(DEVMODEW* devmode) {
  // The rows stay as they are, since they depend on the printer and not on the devmode.
  TerminateNames(devmode);
  devmode_ = devmode;
}

// The default is the first entry of the row's value table. A missing row and a row without options
// both give 0, and only `found` tells them apart; a row that should have options but has no table
// throws, leaving `found` false.
int MsDevmodeBase::GetMsOptionFeatureDefaultValue(int32_t code, bool asEnum, bool* found) {
  if (found != nullptr) *found = false;
  const MsFeatureRow* row = FindRow(code);
  if (row == nullptr) return 0;
  if (row->noOption) {
    if (found != nullptr) *found = true;
    return 0;
  }
  if (row->valueTable == nullptr)
    TAMRIX_THROW(ExceptionMicrosoftFeatureNotFound, u"MsDevmodeBase::GetMsOptionFeatureDefaultValue", u"");
  if (found != nullptr) *found = true;
  return asEnum ? static_cast<int>(row->valueTable[0].valueEnum) : row->valueTable[0].msValue;
}

int MsDevmodeBase::GetMsOptionFeatureDefaultMsValue(int32_t code, bool* found) {
  return GetMsOptionFeatureDefaultValue(code, false, found);
}

int MsDevmodeBase::GetMsOptionFeatureDefaultValueEnum(int32_t code, bool* found) {
  return GetMsOptionFeatureDefaultValue(code, true, found);
}

void MsDevmodeBase::ExtensionHook() {}

bool MsDevmodeBase::IsFeatureRowApplicable(uint32_t kindMask) const {
  const uint64_t colourBit = kindMask & msdriver::kColourMask;
  // One shared kind bit is enough, but colour must match exactly. A row with no colour bit applies
  // to every printer of its kind.
  return (kindMask & kindBits_ & msdriver::kKindMask) != 0 && (colourBit == 0 || colourBit == colourWord_);
}

const MsFeatureRow* MsDevmodeBase::FindRow(int32_t code) const {
  for (const MsFeatureRow& row : rows_)
    if (row.code == code) return &row;
  return nullptr;
}

bool MsDevmodeBase::IsMsFeatureAvailable(int32_t code) const {
  const MsFeatureRow* row = FindRow(code);
  return row != nullptr && IsFeatureRowApplicable(row->kindMask);
}

void MsDevmodeBase::RemoveRowsUnsupportedByHelper() {
  const bool keepPageLayout = IsMsFeatureSupported(23) || (kindBits_ & msdriver::kKind0x400) != 0;
  const bool unidrv = (kindBits_ & (msdriver::kKindPcl5 | msdriver::kKindPclXl)) != 0;
  const bool dropNegative =
      (kindBits_ & (msdriver::kKindPostScript | msdriver::kKind0x400)) != 0 && !IsMsFeatureSupported(28);
  // With 23 unsupported and kind 0x400 absent, a PCL printer loses 19, 20, 21 and 23, while other
  // kinds lose just 21 and 23. Erasing moves the remaining rows, so a pointer from FindRow must
  // not be kept across this call.
  std::erase_if(rows_, [&](const MsFeatureRow& row) {
    if (!keepPageLayout && (row.code == 21 || row.code == 23 || (unidrv && (row.code == 19 || row.code == 20))))
      return true;
    return dropNegative && row.code == 28;
  });
}

int MsDevmodeBase::GetPublicDmFeatureValue_Helper(DEVMODEW* devmode, int32_t code, bool asEnum, int* found) {
  if (found != nullptr) *found = 1;
  const PublicField* field = FindPublicField(code);
  if (field == nullptr || !FieldInside(devmode, *field)) {
    // Passing `found` selects the quiet failure, 0 with `*found` cleared; without it the same
    // failure throws. The enum translation below can still throw in either case when the code has
    // no row.
    if (found == nullptr)
      TAMRIX_THROW(ExceptionMicrosoftFeatureNotFound, u"MsDevmodeBase::GetPublicDmFeatureValue_Helper", u"");
    *found = 0;
    return 0;
  }
  const int32_t value = ReadField(devmode, *field);
  return asEnum ? GetValueEnumFromMsDmValue_Helper(code, value) : value;
}

void MsDevmodeBase::SetPublicDmFeatureValue_Helper(DEVMODEW* devmode, int32_t code, int value, bool asEnum) {
  if (asEnum) value = GetMsDmValueFromValueEnum_Helper(code, value);
  // Scale writes are silently ignored for the PCL kinds. The enum was translated first, so an
  // unknown one throws even here.
  if (code == 4 && (kindBits_ & (msdriver::kKindPcl5 | msdriver::kKindPclXl)) != 0) return;
  const PublicField* field = FindPublicField(code);
  // Codes 12 to 14 have no dmFields bit and are refused, though they can be read.
  if (field == nullptr || field->bit == 0 || !FieldInside(devmode, *field))
    TAMRIX_THROW(ExceptionMicrosoftFeatureNotFound, u"MsDevmodeBase::SetPublicDmFeatureValue_Helper", u"");
  WriteField(devmode, *field, value);
}

const MsValueEntry* MsDevmodeBase::GetDmValueTable_Helper(int32_t code) const {
  const MsFeatureRow* row = FindRow(code);
  if (row == nullptr) TAMRIX_THROW(ExceptionMicrosoftFeatureNotFound, u"MsDevmodeBase::GetDmValueTable_Helper", u"");
  // May be null for a row without a value table, so callers must test it; a missing row throws
  // instead.
  return row->valueTable;
}

int MsDevmodeBase::GetFeatureValueFromIPrintCoreHelperValue_Helper(int32_t code, const char* keyword,
                                                                   bool asEnum) const {
  constexpr const WCHAR* kContext = u"MsDevmodeBase::GetFeatureValueFromIPrintCoreHelperValue_Helper";
  if (keyword == nullptr) TAMRIX_THROW(ExceptionInvalidArgumentNullPointer, kContext, u"");
  const MsValueEntry* table = GetDmValueTable_Helper(code);
  for (const MsValueEntry* e = table; e != nullptr && e->displayName != nullptr; ++e)
    if (e->optionKeyword != nullptr && KeywordEquals(e->optionKeyword, keyword))
      return asEnum ? static_cast<int>(e->valueEnum) : e->msValue;
  TAMRIX_THROW(ExceptionMicrosoftDevmodeValueMappingFailed, kContext, u"");
}

const char* MsDevmodeBase::GetIPrintCoreHelperValueFromFeatureValue_Helper(int32_t code, int value, bool asEnum) const {
  const MsValueEntry* table = GetDmValueTable_Helper(code);
  // The result can be null when the matching entry has no keyword.
  for (const MsValueEntry* e = table; e != nullptr && e->displayName != nullptr; ++e)
    if ((asEnum ? static_cast<int>(e->valueEnum) : e->msValue) == value) return e->optionKeyword;
  TAMRIX_THROW(ExceptionMicrosoftDevmodeValueMappingFailed,
               u"MsDevmodeBase::GetIPrintCoreHelperValueFromFeatureValue_Helper", u"");
}

int MsDevmodeBase::GetValueEnumFromMsDmValue_Helper(int32_t code, int msValue) const {
  const MsValueEntry* table = GetDmValueTable_Helper(code);
  if (table == nullptr) return msValue;
  for (const MsValueEntry* e = table; e->displayName != nullptr; ++e)
    if (e->msValue == msValue) return static_cast<int>(e->valueEnum);
  // An unknown raw value becomes the first entry's enum instead of failing, so reading as an enum
  // and writing back can change the stored value. The opposite direction throws on an unknown
  // enum. Without a table both pass the number through unchanged.
  return static_cast<int>(table[0].valueEnum);
}

int MsDevmodeBase::GetMsDmValueFromValueEnum_Helper(int32_t code, int valueEnum) const {
  const MsValueEntry* table = GetDmValueTable_Helper(code);
  if (table == nullptr) return valueEnum;
  for (const MsValueEntry* e = table; e->displayName != nullptr; ++e)
    if (static_cast<int>(e->valueEnum) == valueEnum) return e->msValue;
  TAMRIX_THROW(ExceptionMicrosoftDevmodeValueMappingFailed, u"MsDevmodeBase::GetMsDmValueFromValueEnum_Helper", u"");
}
