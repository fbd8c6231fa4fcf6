// VDevmode: locating the private part in a DEVMODE, attaching to it, and the whole-part
// operations of the DevMode method (clear, copy, stamp, default paper).
#include "settings/vdevmode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "common/boundaryguard.h"
#include "common/publicdevmode.h"
#include "win/kernel.h"
#include "win/littleendian.h"

namespace {

constexpr const WCHAR* kSourceFile = u"complugins\\vdevmode";

// Where the core driver keeps the size of its private data (the part's offset from the
// end of the public fields): PostScript's word first, then Unidrv's. A candidate is read
// only when dmDriverExtra reaches past its word.
struct PrivateSizeWord {
  DWORD wordOffset;  // bytes from the start of the driver-private data
  DWORD minExtra;    // smallest dmDriverExtra for which the word is read
};
constexpr PrivateSizeWord kPrivateSizeWords[] = {{114, 117}, {8, 11}};

// Default paper by country (LOCALE_ICOUNTRY telephone codes).
struct DefaultPaper {
  SHORT paperSize;
  SHORT width;   // tenths of a millimetre
  SHORT length;  // tenths of a millimetre
  const WCHAR* formName;
};
constexpr DefaultPaper kLetter = {DMPAPER_LETTER, 2159, 2794, u"Letter"};
constexpr DefaultPaper kA4 = {DMPAPER_A4, 2100, 2970, u"A4"};
struct CountryRange {
  int first;
  int last;
};
constexpr CountryRange kLetterCountries[] = {{0, 2}, {50, 59}, {500, 599}};

// The decimal number at the start of `text` (leading blanks and a sign allowed), as the C
// runtime's wide atoi reads it; 0 when there is none.
int ParseCountryCode(const WCHAR* text) {
  while (*text == u' ' || *text == u'\t') ++text;
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  long long value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    value = std::min<long long>(value * 10 + (*text - u'0'), 0x7FFFFFFF);
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

VDevmode::VDevmode() = default;

VDevmode::VDevmode(DEVMODEW* devmode, bool flag) {
  if (!devmode) ThrowNullPointer(u"VDevmode::VDevmode");
  devmode_ = devmode;
  AttachToDevmode(devmode, flag);
}

VDevmode::~VDevmode() = default;

void VDevmode::ThrowNullPointer(const WCHAR* context) {
  TAMRIX_THROW(ExceptionInvalidArgumentNullPointer, context, u"");
}

BYTE* VDevmode::GetOemDevmodeFromDevmode(DEVMODEW* devmode) {
  if (!devmode) ThrowNullPointer(u"VDevmode::GetOemDevmodeFromDevmode");
  if (devmode->dmSize < kMinPublicSize) return nullptr;
  BYTE* driverPrivate = reinterpret_cast<BYTE*>(devmode) + devmode->dmSize;
  const DWORD extra = devmode->dmDriverExtra;
  for (const PrivateSizeWord& candidate : kPrivateSizeWords) {
    if (extra < candidate.minExtra) continue;
    const DWORD k = LittleEndian::ReadWord(driverPrivate + candidate.wordOffset);
    // The part must lie wholly inside the driver-private data.
    if (k == 0 || extra <= k + 12 || extra < k + kPartSize) continue;
    BYTE* part = driverPrivate + k;
    if (LittleEndian::ReadDword(part) == kPartSize &&
        LittleEndian::ReadDword(part + offsetof(VDevmodeOemPart, signature)) == kSignature) {
      return part;
    }
  }
  return nullptr;
}

bool VDevmode::IsDevmodeWithinBuffer(const DEVMODEW* devmode, size_t bufferBytes) {
  if (!devmode || bufferBytes < sizeof(DEVMODEW)) return false;
  return static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra <= bufferBytes;
}

BYTE* VDevmode::GetOemDevmodeFromDevmode(DEVMODEW* devmode, size_t bufferBytes) {
  if (!IsDevmodeWithinBuffer(devmode, bufferBytes)) return nullptr;
  return GetOemDevmodeFromDevmode(devmode);
}

bool VDevmode::AttachToDevmode(DEVMODEW* devmode, bool /*flag*/) {
  if (!devmode) return false;
  if (devmode->dmSize >= kMinPublicSize) {
    devmode->dmDeviceName[CCHDEVICENAME - 1] = 0;
    devmode->dmFormName[CCHFORMNAME - 1] = 0;
  }
  BYTE* part = GetOemDevmodeFromDevmode(devmode);
  if (!part) return false;  // the former binding stays
  devmode_ = devmode;
  part_ = part;
  ResetBinding();
  attached_ = true;
  if (LittleEndian::ReadDword(part_ + kCrcOffset) != 0 || LittleEndian::ReadWord(part_ + kBagOffset) != 0) {
    bagNeedsLoad_ = true;
    return true;
  }
  return false;
}

bool VDevmode::AttachToDevmode(DEVMODEW* devmode, bool flag, size_t bufferBytes) {
  if (!IsDevmodeWithinBuffer(devmode, bufferBytes)) return false;
  return AttachToDevmode(devmode, flag);
}

void VDevmode::ResetBinding() {
  bag_.clear();
  dirty_ = false;
  DropCachedList();
  bagNeedsLoad_ = false;
}

void VDevmode::ClearOemDevmode(void* part) {
  if (!part) ThrowNullPointer(u"VDevmode::ClearOemDevmode");
  BYTE* p = static_cast<BYTE*>(part);
  std::memset(p + offsetof(VDevmodeOemPart, duplexOverride), 0, kPartSize - offsetof(VDevmodeOemPart, duplexOverride));
  StampOemDevmodeHeader(p);
}

void VDevmode::StampOemDevmodeHeader(void* part) {
  if (!part) return;
  BYTE* p = static_cast<BYTE*>(part);
  LittleEndian::WriteDword(p + offsetof(VDevmodeOemPart, size), kPartSize);
  LittleEndian::WriteDword(p + offsetof(VDevmodeOemPart, signature), kSignature);
  LittleEndian::WriteDword(p + offsetof(VDevmodeOemPart, version), kVersion);
  LittleEndian::WriteDword(p + offsetof(VDevmodeOemPart, dataSize), kDataSize);
}

bool VDevmode::CopyOemDevmode(const void* source, void* target) {
  if (!source || !target) return false;
  return CopyOemDevmode(source, kPartSize, target, kPartSize);
}

bool VDevmode::CopyOemDevmode(const void* source, size_t sourceBytes, void* target, size_t targetBytes) {
  if (!source || !target || targetBytes < kPartSize) return false;
  const BYTE* src = static_cast<const BYTE*>(source);
  BYTE* dst = static_cast<BYTE*>(target);
  constexpr DWORD kSignatureEnd = offsetof(VDevmodeOemPart, signature) + 4;
  const bool sameSignature =
      sourceBytes >= kSignatureEnd && LittleEndian::ReadDword(src + offsetof(VDevmodeOemPart, signature)) ==
                                          LittleEndian::ReadDword(dst + offsetof(VDevmodeOemPart, signature));
  if (!sameSignature) {
    ClearOemDevmode(dst);
    return true;
  }
  const size_t count = std::min<size_t>({kPartSize, LittleEndian::ReadDword(src), sourceBytes});
  // Through a copy, so source and target may be the same or overlapping buffers.
  std::array<BYTE, kPartSize> copy;
  std::memcpy(copy.data(), src, count);
  ClearOemDevmode(dst);
  std::memcpy(dst, copy.data(), count);
  LittleEndian::WriteDword(dst + offsetof(VDevmodeOemPart, size), kPartSize);
  LittleEndian::WriteDword(dst + offsetof(VDevmodeOemPart, version), kVersion);
  LittleEndian::WriteDword(dst + offsetof(VDevmodeOemPart, dataSize), kDataSize);
  return true;
}

void VDevmode::SetDefaultPaperForLocale(DEVMODEW* devmode) {
  if (!devmode) return;
  // A failing query leaves "1" in the buffer, which reads as Letter.
  WCHAR country[8] = u"1";
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, country, 7);
  country[7] = 0;
  const int code = ParseCountryCode(country);
  const bool letter = std::any_of(std::begin(kLetterCountries), std::end(kLetterCountries),
                                  [code](const CountryRange& r) { return code >= r.first && code <= r.last; });
  const DefaultPaper& paper = letter ? kLetter : kA4;
  // Only the fields the DEVMODE holds (its dmSize) are written.
  if (PublicFieldFits(devmode, offsetof(DEVMODEW, dmPaperSize), sizeof(SHORT))) devmode->dmPaperSize = paper.paperSize;
  if (PublicFieldFits(devmode, offsetof(DEVMODEW, dmPaperWidth), sizeof(SHORT))) devmode->dmPaperWidth = paper.width;
  if (PublicFieldFits(devmode, offsetof(DEVMODEW, dmPaperLength), sizeof(SHORT)))
    devmode->dmPaperLength = paper.length;
  if (PublicFieldFits(devmode, offsetof(DEVMODEW, dmFormName), sizeof(WCHAR) * CCHFORMNAME)) {
    std::fill(std::begin(devmode->dmFormName), std::end(devmode->dmFormName), u'\0');
    for (DWORD i = 0; i < CCHFORMNAME - 1 && paper.formName[i]; ++i) devmode->dmFormName[i] = paper.formName[i];
  }
  if (PublicFieldFits(devmode, offsetof(DEVMODEW, dmFields), sizeof(DWORD)))
    devmode->dmFields = (devmode->dmFields | DM_PAPERSIZE) & ~(DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
}
