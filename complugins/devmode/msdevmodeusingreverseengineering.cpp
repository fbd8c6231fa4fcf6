// MsDevmodeUsingReverseEngineering: the core driver's private settings at fixed offsets.
#include "devmode/msdevmodeusingreverseengineering.h"

#include <cstddef>

#include "common/sourcefile.h"
#include "v2core/identifiers.h"
#include "v2util/exceptions.h"
#include "win/littleendian.h"

namespace {

// Reads and writes settings as 16-bit words or bits in the bytes that follow the public DEVMODEW.
// A code is looked up in the PostScript or Unidrv table, then for non-PostScript drivers in the
// option-word list, and what remains goes to the base class's public-field helpers.
// AttachPrivatePart caches the part's address, size and layout verdict, so it must run before any
// private access and again for a new DEVMODEW. The two private helper methods do the bounds check
// for the table-driven accesses, and the write helper also demands a known layout. Values travel
// in MS form and become value enums only at the edges.
constexpr const WCHAR* kSourceFile = u"complugins\\msdevmodeusingreverseengineering";
constexpr const WCHAR* kGetContext = u"MsDevmodeUsingReverseEngineering::GetMsFeatureValue";
constexpr const WCHAR* kSetContext = u"MsDevmodeUsingReverseEngineering::SetMsFeatureValue";
constexpr uint32_t kNone = MsDevmodeUsingReverseEngineering::kNoOffset;

// Where the size word of each layout sits, and the dmDriverExtra it needs (strictly more).
constexpr uint32_t kPostScriptSizeWord = 114;
// The size word occupies bytes 114 and 115, and the test is strict, so 117 is the smallest
// dmDriverExtra that is accepted.
constexpr uint32_t kPostScriptSizeMinExtra = 116;
constexpr uint32_t kUnidrvSizeWord = 8;
// The same rule for the word at 8: its last byte is 9, and 11 is the smallest dmDriverExtra that
// is accepted.
constexpr uint32_t kUnidrvSizeMinExtra = 10;
constexpr uint16_t kPostScriptLayouts[] = {708, 724};
constexpr uint16_t kUnidrvLayouts[] = {560, 564, 572};

// Offsets shared by the rules below.
constexpr uint32_t kPostScriptFlags5 = 5;  // bit 0x2 landscape rotated, 0x20 metafile spooling
constexpr uint16_t kRotatedBit = 0x0002;
constexpr uint32_t kUnidrvQualityMarker = 30;
constexpr uint32_t kOptionWordBase = 48;
// N-up and booklet share one word, so 6 there means booklet and cannot be offered as an N-up
// value.
constexpr uint16_t kBookletWord = 6;  // the pages-per-sheet word of booklet

// How a code is kept in a private part.
enum class Slot : uint8_t {
  Word,           // the word itself (unsigned)
  Bit,            // 1 when the mask's bits are set
  BitClear,       // 1 when the mask's bits are clear
  PagesPerSheet,  // N-up: the word, 6 (booklet) reading as 0
  Booklet,        // 1 when the pages-per-sheet word is 6
  QualityMacro,   // signed word, with the custom-quality marker beside it
  NotFound,       // no such setting in this driver
};
// One row of a layout table. The mask matters only to the two bit slots; the other rows carry 0,
// which the private helpers take as the whole word.
struct PrivateSetting {
  int32_t code;
  Slot slot;
  uint32_t offset;  // kNone: no place in this part (refused as out of bounds)
  uint16_t mask;
};

// Offsets count bytes, and words may start at odd ones: code 23 reads the word at 5, and mask
// 0x0020 picks a bit of byte 5 itself, since the low byte comes first. Codes 19 and 20 share the
// word at 136, and codes 26 to 28 are separate bits of the word at 4.
constexpr PrivateSetting kPostScriptSettings[] = {
    {19, Slot::PagesPerSheet, 136, 0}, {20, Slot::Booklet, 136, 0}, {21, Slot::Word, 132, 0},
    {22, Slot::NotFound, kNone, 0},    {23, Slot::Bit, 5, 0x0020},  {24, Slot::Word, 124, 0},
    {25, Slot::Word, 140, 0},          {26, Slot::Bit, 4, 0x0002},  {27, Slot::Bit, 4, 0x0004},
    {28, Slot::Bit, 4, 0x0010},        {29, Slot::Word, 128, 0},    {30, Slot::NotFound, kNone, 0},
};
// Two kinds of absence differ here: a NotFound row throws ExceptionMicrosoftFeatureNotFound, while
// a Word row at kNone fails the bounds check and throws the out-of-bounds exception. Codes 23 and
// 30 are stored inverted in the word at 16, so a clear bit reads as 1.
constexpr PrivateSetting kUnidrvSettings[] = {
    {19, Slot::PagesPerSheet, 24, 0}, {20, Slot::Booklet, 24, 0},       {21, Slot::Word, 20, 0},
    {22, Slot::QualityMacro, 28, 0},  {23, Slot::BitClear, 16, 0x0010}, {24, Slot::Word, kNone, 0},
    {25, Slot::Word, kNone, 0},       {26, Slot::NotFound, kNone, 0},   {27, Slot::NotFound, kNone, 0},
    {28, Slot::NotFound, kNone, 0},   {29, Slot::Word, kNone, 0},       {30, Slot::BitClear, 16, 0x0002},
};

// The table length is deduced from the array, so rows can be added without an end row. Null means
// the code has no private setting in that driver, and the callers then try other places.
template <size_t N>
const PrivateSetting* FindSetting(const PrivateSetting (&table)[N], int32_t code) {
  for (const PrivateSetting& s : table)
    if (s.code == code) return &s;
  return nullptr;
}

// Option-selection words of the maker's features (word at 48 + n), ending at n = 0.
using OptionWord = MsDevmodeUsingReverseEngineering::OptionWord;
// The position of a word depends on both language and colour. Code 34 sits at 48 + 10 = 58 in the
// PCL 5 colour list but at 48 + 8 = 56 in the PCL XL one; the mono lists hold code 33 in that
// place.
constexpr OptionWord kPcl5Colour[] = {{31, 4}, {32, 6}, {35, 8}, {34, 10}, {0, 0}};
constexpr OptionWord kPcl5Mono[] = {{31, 4}, {32, 6}, {35, 8}, {33, 10}, {0, 0}};
constexpr OptionWord kPclXlColour[] = {{32, 4}, {35, 6}, {34, 8}, {0, 0}};
constexpr OptionWord kPclXlMono[] = {{32, 4}, {35, 6}, {33, 8}, {0, 0}};

// The private part's size word as the layout of the driver keeps it; 0 when dmDriverExtra
// is too small to hold it.
uint16_t PrivateSizeWord(const DEVMODEW* devmode, bool postScript) {
  // The private part starts at dmSize, not at sizeof(DEVMODEW), because the public part may be
  // shorter or longer than the structure compiled in here.
  const BYTE* part = reinterpret_cast<const BYTE*>(devmode) + devmode->dmSize;
  if (postScript)
    return devmode->dmDriverExtra > kPostScriptSizeMinExtra ? LittleEndian::ReadWord(part + kPostScriptSizeWord) : 0;
  return devmode->dmDriverExtra > kUnidrvSizeMinExtra ? LittleEndian::ReadWord(part + kUnidrvSizeWord) : 0;
}

}  // namespace

MsDevmodeUsingReverseEngineering::MsDevmodeUsingReverseEngineering(HANDLE printer, DEVMODEW* devmode,
                                                                   int32_t accessMode)
    : MsDevmodeBase(printer, devmode) {
  if (devmode == nullptr)
    TAMRIX_THROW(ExceptionInvalidArgumentNullPointer,
                 u"MsDevmodeUsingReverseEngineering::MsDevmodeUsingReverseEngineering", u"");
  // Relies on the base constructor having already found out whether the driver is PostScript,
  // since that selects the place of the size word.
  AttachPrivatePart(devmode);
  const bool colour = (GetColourWord() & msdriver::kColour) != 0;
  // PCL 5 is tested first and so wins if both kind bits are set. With neither set, optionWords_
  // stays null and FindOptionWord finds nothing.
  if ((GetDriverKindBits() & msdriver::kKindPcl5) != 0)
    optionWords_ = colour ? kPcl5Colour : kPcl5Mono;
  else if ((GetDriverKindBits() & msdriver::kKindPclXl) != 0)
    optionWords_ = colour ? kPclXlColour : kPclXlMono;
  RemoveRowsUnsupportedByHelper();
}

MsDevmodeUsingReverseEngineering::~MsDevmodeUsingReverseEngineering() = default;

void MsDevmodeUsingReverseEngineering::SetDevmode(DEVMODEW* devmode) {
  // Checked before the base class is told, so a refused call leaves the object on its former
  // DEVMODEW.
  if (devmode == nullptr)
    TAMRIX_THROW(ExceptionInvalidArgumentNullPointer, u"MsDevmodeUsingReverseEngineering::SetDevmode", u"");
  MsDevmodeBase::SetDevmode(devmode);
  AttachPrivatePart(devmode);
}

// The cached values are a snapshot: changing dmSize or the size word afterwards makes them stale
// until this runs again.
void MsDevmodeUsingReverseEngineering::AttachPrivatePart(DEVMODEW* devmode) {
  knownLayout_ = IsKnownPrivateDevmodeLayout(devmode, IsPostScript());
  privatePart_ = reinterpret_cast<BYTE*>(devmode) + devmode->dmSize;
  privateSize_ = PrivateSizeWord(devmode, IsPostScript());
}

bool MsDevmodeUsingReverseEngineering::IsKnownPrivateDevmodeLayout(const DEVMODEW* devmode, bool postScript) {
  if (devmode == nullptr) return false;
  // A part too small for its size word yields 0, which is in neither list and therefore counts as
  // unknown.
  const uint16_t size = PrivateSizeWord(devmode, postScript);
  if (postScript) {
    for (uint16_t known : kPostScriptLayouts)
      if (size == known) return true;
  } else {
    for (uint16_t known : kUnidrvLayouts)
      if (size == known) return true;
  }
  return false;
}

bool MsDevmodeUsingReverseEngineering::IsMsFeatureSupported(int32_t code) { return true; }

void MsDevmodeUsingReverseEngineering::CheckAccess(uint32_t offset, const WCHAR* context) const {
  const DEVMODEW* dm = GetDevmode();
  // The offset is widened to 64 bits so that adding 2 cannot wrap. Offset 136 needs a size word of
  // at least 138, and that size must itself fit in dmDriverExtra, so a size word larger than the
  // real bytes is refused too.
  const bool inside = offset != kNoOffset && uint64_t{offset} + 2 <= privateSize_ && privateSize_ <= dm->dmDriverExtra;
  if (!inside) TAMRIX_THROW(ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds, context, u"");
}

uint16_t MsDevmodeUsingReverseEngineering::GetMsPrivateDmFeatureValue_Helper(uint32_t offset, uint16_t mask) {
  CheckAccess(offset, u"MsDevmodeUsingReverseEngineering::GetMsPrivateDmFeatureValue_Helper");
  const uint16_t word = LittleEndian::ReadWord(privatePart_ + offset);
  if (mask == 0) return word;
  // One set bit of the mask is enough for 1; the rows in the tables above use single-bit masks.
  return (word & mask) != 0 ? 1 : 0;
}

void MsDevmodeUsingReverseEngineering::SetMsPrivateDmFeatureValue_Helper(uint32_t offset, uint16_t mask,
                                                                         uint16_t value) {
  constexpr const WCHAR* kContext = u"MsDevmodeUsingReverseEngineering::SetMsPrivateDmFeatureValue_Helper";
  CheckAccess(offset, kContext);
  // Reading needs only the bounds, but writing also needs a recognised size word, so a setting can
  // be readable and still refuse to change.
  if (!knownLayout_) TAMRIX_THROW(ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds, kContext, u"");
  BYTE* p = privatePart_ + offset;
  if (mask == 0) {
    LittleEndian::WriteWord(p, value);
    return;
  }
  // Bits share their word with other settings, so the word is read, changed and stored back.
  // Clearing mask 0x0002 in 0x0012 leaves 0x0010.
  const uint16_t word = LittleEndian::ReadWord(p);
  LittleEndian::WriteWord(p, value != 0 ? static_cast<uint16_t>(word | mask) : static_cast<uint16_t>(word & ~mask));
}

const MsDevmodeUsingReverseEngineering::OptionWord* MsDevmodeUsingReverseEngineering::FindOptionWord(
    int32_t code) const {
  // The null test covers drivers without a list; otherwise the walk stops at the row with n = 0.
  for (const OptionWord* w = optionWords_; w != nullptr && w->n != 0; ++w)
    if (w->code == code) return w;
  return nullptr;
}

int MsDevmodeUsingReverseEngineering::GetMsFeatureValue(int32_t code, bool asEnum) {
  int32_t value = 0;
  const PrivateSetting* setting =
      IsPostScript() ? FindSetting(kPostScriptSettings, code) : FindSetting(kUnidrvSettings, code);
  if (code == 3) {
    value = GetPublicDmFeatureValue_Helper(GetDevmode(), 3, false, nullptr);
    // Rotated landscape is not a public value: it is stored as landscape plus a private bit and
    // reads as 3. The bit is fetched last, so a portrait DEVMODEW never needs a usable private
    // part here.
    if ((GetDriverKindBits() & msdriver::kKindPostScript) != 0 && value == DMORIENT_LANDSCAPE &&
        GetMsPrivateDmFeatureValue_Helper(kPostScriptFlags5, kRotatedBit) != 0)
      value = 3;
  } else if (setting != nullptr) {
    switch (setting->slot) {
      case Slot::NotFound:
        TAMRIX_THROW(ExceptionMicrosoftFeatureNotFound, kGetContext, u"");
      case Slot::Word:
        value = GetMsPrivateDmFeatureValue_Helper(setting->offset, 0);
        break;
      case Slot::Bit:
        value = GetMsPrivateDmFeatureValue_Helper(setting->offset, setting->mask);
        break;
      case Slot::BitClear:
        value = GetMsPrivateDmFeatureValue_Helper(setting->offset, setting->mask) == 0 ? 1 : 0;
        break;
      case Slot::PagesPerSheet:
        value = GetMsPrivateDmFeatureValue_Helper(setting->offset, 0);
        // A booklet word of 6 reads as N-up 0, while a word of 4 reads as 4.
        if (value == kBookletWord) value = 0;
        break;
      case Slot::Booklet:
        value = GetMsPrivateDmFeatureValue_Helper(setting->offset, 0) == kBookletWord ? 1 : 0;
        break;
      case Slot::QualityMacro:
        // The cast restores the sign: a stored 0xFFFF becomes -1, where the unsigned word would
        // give 65535 and miss a table entry of -1.
        value = static_cast<int16_t>(GetMsPrivateDmFeatureValue_Helper(setting->offset, 0));
        break;
    }
  } else if (const OptionWord* word = IsPostScript() ? nullptr : FindOptionWord(code)) {
    value = GetMsPrivateDmFeatureValue_Helper(kOptionWordBase + word->n, 0);
  } else if (code == 33 && FindRow(33) != nullptr) {
    // The halftone row applies to colour PCL drivers too, but their private part keeps
    // no halftone word: the setting reads as not set.
    return ValueId::kNotSet;
  } else {
    // Returns directly because the base helper has already applied asEnum; falling through would
    // translate the value a second time.
    return GetPublicDmFeatureValue_Helper(GetDevmode(), code, asEnum, nullptr);
  }
  // The branches that reach this point leave an MS value, so one translation serves them all. A
  // stored value missing from the table yields the enum of the default.
  return asEnum ? GetValueEnumFromMsDmValue_Helper(code, value) : value;
}

void MsDevmodeUsingReverseEngineering::SetMsFeatureValue(int32_t code, int value, bool asEnum) {
  const PrivateSetting* setting =
      IsPostScript() ? FindSetting(kPostScriptSettings, code) : FindSetting(kUnidrvSettings, code);
  const OptionWord* word = (IsPostScript() || setting != nullptr) ? nullptr : FindOptionWord(code);
  // No halftone word in a colour driver's private part: the write has nowhere to go.
  if (code == 33 && setting == nullptr && word == nullptr && FindRow(33) != nullptr) return;

  // Translating before any store means that an unknown enum throws with the DEVMODEW unchanged.
  if (asEnum) value = GetMsDmValueFromValueEnum_Helper(code, value);
  // Keeps the low 16 bits, so -1 is stored as 0xFFFF. The untruncated value is still what the
  // public fields receive.
  const auto v = static_cast<uint16_t>(value & 0xFFFF);

  if (code == 3) {
    if ((GetDriverKindBits() & msdriver::kKindPostScript) != 0) {
      // The private bit is written first: if that is refused, the exception leaves the public
      // orientation untouched. Values other than 3 clear the bit, so a former rotation does not
      // linger.
      SetMsPrivateDmFeatureValue_Helper(kPostScriptFlags5, kRotatedBit, value == 3 ? 1 : 0);
      // The public field has no 3, so rotated landscape goes there as DMORIENT_LANDSCAPE.
      if (value == 3) value = DMORIENT_LANDSCAPE;
    }
    SetPublicDmFeatureValue_Helper(GetDevmode(), 3, value, false);
    return;
  }
  if (setting != nullptr) {
    switch (setting->slot) {
      case Slot::NotFound:
        TAMRIX_THROW(ExceptionMicrosoftFeatureNotFound, kSetContext, u"");
      case Slot::Word:
        SetMsPrivateDmFeatureValue_Helper(setting->offset, 0, v);
        break;
      case Slot::Bit:
        SetMsPrivateDmFeatureValue_Helper(setting->offset, setting->mask, v != 0 ? 1 : 0);
        break;
      case Slot::BitClear:
        // The inverse of the read: value 0 sets the bit and any other value clears it.
        SetMsPrivateDmFeatureValue_Helper(setting->offset, setting->mask, v == 0 ? 1 : 0);
        break;
      case Slot::PagesPerSheet:
        // N-up 0 leaves booklet on: only booklet itself turns booklet off.
        if (v == 0 && GetMsPrivateDmFeatureValue_Helper(setting->offset, 0) == kBookletWord) break;
        // A non-zero N-up value replaces the word even when it holds 6, which also ends booklet.
        SetMsPrivateDmFeatureValue_Helper(setting->offset, 0, v);
        break;
      case Slot::Booklet:
        // Turning booklet on overwrites the N-up word with 6. Turning it off writes 0 only if the
        // word is 6, so an N-up of 4 survives booklet 0. Values other than 0 and 1 change nothing.
        if (v == 1)
          SetMsPrivateDmFeatureValue_Helper(setting->offset, 0, kBookletWord);
        else if (v == 0 && GetMsPrivateDmFeatureValue_Helper(setting->offset, 0) == kBookletWord)
          SetMsPrivateDmFeatureValue_Helper(setting->offset, 0, 0);
        break;
      case Slot::QualityMacro:
        SetMsPrivateDmFeatureValue_Helper(setting->offset, 0, v);
        // The marker must agree with the quality word: storing -1 puts 0xFFFF in both, and any
        // other quality resets the marker to 0.
        SetMsPrivateDmFeatureValue_Helper(kUnidrvQualityMarker, 0, v == 0xFFFF ? 0xFFFF : 0);
        break;
    }
    return;
  }
  if (word != nullptr) {
    SetMsPrivateDmFeatureValue_Helper(kOptionWordBase + word->n, 0, v);
    // The two codes have separate MS values, so the colour is found through the enum: the stored
    // word becomes a value enum by the table of code 34, and that enum becomes the MS value of
    // code 9.
    if (code == 34) {
      // The public colour follows the colour printing mode; dmFields stays as it was.
      const int colour = GetMsDmValueFromValueEnum_Helper(9, GetValueEnumFromMsDmValue_Helper(34, v));
      DEVMODEW* dm = GetDevmode();
      // A DEVMODEW too short to hold dmColor has no public colour to follow.
      if (offsetof(DEVMODEW, dmColor) + sizeof(SHORT) <= dm->dmSize) dm->dmColor = static_cast<SHORT>(colour);
    }
    return;
  }
  // The value is in MS form by now, whichever form the caller gave, hence false for asEnum.
  SetPublicDmFeatureValue_Helper(GetDevmode(), code, value, false);
}
