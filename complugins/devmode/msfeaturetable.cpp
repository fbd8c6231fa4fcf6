// The MS feature table and the value tables of its option-like features: constant data
// shared by every MsDevmodeBase. Each value list ends at the entry without a display name;
// its first entry is the feature's default. The resolution MS value packs dmPrintQuality
// into the high 16 bits and dmYResolution into the low 16 bits.
#include <array>
#include <iterator>

#include "devmode/msdevmodebase.h"

namespace {

// Lists have to be ended by the null display name, because the other columns cannot mark the end:
// 0 is a real MS value in several lists (Uncollated, 1-Up), and the collation entries have a null
// fourth column too. An entry added without a display name would therefore cut its list short.
constexpr MsValueEntry kEnd = {0, 0, nullptr, nullptr, 0};

// Resolution MS value of x by y dots per inch.
constexpr int32_t Res(int32_t x, int32_t y) { return (x << 16) | y; }

// ---- Code 3, orientation.
constexpr MsValueEntry kOrientationPostScript[] = {
    {1, 5010, "Portrait", "Portrait", 0},
    {2, 5011, "Landscape", "Landscape", 1},
    {3, 5012, "Rotated Landscape", "RotatedLandscape", 2},
    kEnd,
};
// Used when the object does not count as PostScript. There is no entry for MS value 3 here, so
// Rotated Landscape exists only in the PostScript list, and the fourth-column strings are spelled
// differently from that list.
constexpr MsValueEntry kOrientationOther[] = {
    {1, 5010, "Portrait", "PORTRAIT", 0},
    {2, 5011, "Landscape CC90", "LANDSCAPE_CC90", 1},
    kEnd,
};

// ---- Code 6, collation.
constexpr MsValueEntry kCollation[] = {
    {1, 5410, "Collated", nullptr, 0},
    {0, 5411, "Uncollated", nullptr, 0},
    kEnd,
};

// ---- Code 8, resolution.
constexpr MsValueEntry kResolutionPostScript[] = {
    {Res(600, 600), 5023, "600x600dpi", "600x600dpi", 3},
    {Res(200, 200), 5020, "200x200dpi", "200x200dpi", 0},
    {Res(300, 300), 5021, "300x300dpi", "300x300dpi", 1},
    {Res(400, 400), 5022, "400x400dpi", "400x400dpi", 2},
    {Res(600, 1200), 5024, "600x1200dpi", "600x1200dpi", 4},
    {Res(1200, 600), 5025, "1200x600dpi", "1200x600dpi", 5},
    {Res(1200, 1200), 5026, "1200x1200dpi", "1200x1200dpi", 6},
    {Res(1800, 1800), 5027, "1800x1800dpi", "1800x1800dpi", 7},
    {Res(2400, 2400), 5028, "2400x2400dpi", "2400x2400dpi", 8},
    kEnd,
};
// The PCL 5, PCL XL and language-bit-0x8 drivers have three lists with these entries.
constexpr std::array<MsValueEntry, 7> kUnidrvResolutions = {{
    {Res(600, 600), 5023, "600x600dpi", "Res600x600", 3},
    {Res(200, 200), 5020, "200x200dpi", "Res200x200", 0},
    {Res(300, 300), 5021, "300x300dpi", "Res300x300", 1},
    {Res(400, 400), 5022, "400x400dpi", "Res400x400", 2},
    {Res(1200, 1200), 5026, "1200x1200dpi", "Res1200x1200", 4},
    {Res(2400, 2400), 5028, "2400x2400dpi", "Res2400x2400", 5},
    kEnd,
}};
// The three copies are separate objects with their own addresses, so a selected table can be told
// apart by pointer although the contents match. They are std::array because a plain array cannot
// be initialised from another one. The 7 counts six resolutions plus the end entry and must grow
// with the list.
constexpr std::array<MsValueEntry, 7> kResolutionPcl5 = kUnidrvResolutions;
constexpr std::array<MsValueEntry, 7> kResolutionPclXl = kUnidrvResolutions;
constexpr std::array<MsValueEntry, 7> kResolutionLanguage8 = kUnidrvResolutions;

// ---- Code 9, colour mode (MS value 1 reads back as Monochrome, never CustomMono).
constexpr MsValueEntry kColourMode[] = {
    {2, 5970, "Color", nullptr, 1},
    {1, 5971, "Monochrome", nullptr, 0},
    {1, 5972, "CustomMono", nullptr, 1},
    kEnd,
};

// ---- Code 10, duplex.
constexpr MsValueEntry kDuplexPostScript[] = {
    {1, 5420, "Simplex", "None", 0},
    {2, 5421, "Duplex Flip Long", "DuplexNoTumble", 1},
    {3, 5422, "Duplex Flip Short", "DuplexTumble", 2},
    kEnd,
};
// The last column does not run with the MS value here: Flip Short is MS value 3 with 1, and Flip
// Long is 2 with 2. The PostScript list pairs 2 with 1 and 3 with 2, so a last-column number from
// one list means the other duplex side in the other list.
constexpr MsValueEntry kDuplexOther[] = {
    {1, 5420, "Simplex", "NONE", 0},
    {3, 5422, "Duplex Flip Short", "HORIZONTAL", 1},
    {2, 5421, "Duplex Flip Long", "VERTICAL", 2},
    kEnd,
};

// ---- Code 11, TrueType option.
constexpr MsValueEntry kTrueTypeOption[] = {
    {3, 5053, "Substitute Device Font", nullptr, 0},
    {2, 5051, "Download Soft Font", nullptr, 1},
    kEnd,
};

// ---- Codes 15 and 16, ICM method and intent.
constexpr MsValueEntry kIcmMethod[] = {
    {4, 5073, "ICM by Device", nullptr, 3},
    {1, 5070, "ICM Disabled", nullptr, 0},
    {2, 5071, "ICM by Host System", nullptr, 1},
    {3, 5072, "ICM by Print Driver", nullptr, 2},
    kEnd,
};
// Entry order carries the default, so sorting this list by MS value would move the default from 2
// to 1. The last column follows neither the entry order nor the MS value: MS values 2, 1, 4, 3
// carry 1, 0, 2, 3.
constexpr MsValueEntry kIcmIntent[] = {
    {2, 5092, "Constrast (Pictures)", nullptr, 1},
    {1, 5093, "Saturate (Graphics)", nullptr, 0},
    {4, 5090, "Abs Colorimetric (Proof)", nullptr, 2},
    {3, 5091, "Colorimetric (Match)", nullptr, 3},
    kEnd,
};

// ---- Codes 19 and 20, N-up and booklet: one core feature ("%PagePerSheet") serves both.
constexpr MsValueEntry kNup[] = {
    {0, 7240, "1-Up", "1", 0},
    {1, 7241, "2-Up", "2", 1},
    {2, 7242, "4-Up", "4", 2},
    {3, 7243, "6-Up", "6", 3},
    {4, 7244, "9-Up", "9", 4},
    {5, 7245, "16-Up", "16", 5},
    {0, 7240, "1-Up (But Booklet)", "Booklet", 6},
    kEnd,
};
// These entries repeat the seven fourth-column strings of kNup, so one core option yields both MS
// values. Option "4" gives N-up 2 and booklet 0, while "Booklet" gives N-up 0 and booklet 1. MS
// value 0 occurs six times, so a search by value alone cannot tell which sheet count is set; the
// first match is "1".
constexpr MsValueEntry kBooklet[] = {
    {0, 5110, "Booklet Off", "1", 0},
    {0, 5110, "Booklet Off (But 2-Up)", "2", 1},
    {0, 5110, "Booklet Off (But 4-Up)", "4", 2},
    {0, 5110, "Booklet Off (But 6-Up)", "6", 3},
    {0, 5110, "Booklet Off (But 9-Up)", "9", 4},
    {0, 5110, "Booklet Off (But 16-Up)", "16", 5},
    {1, 5111, "Booklet On", "Booklet", 6},
    kEnd,
};

// ---- Codes 21 to 35.
constexpr MsValueEntry kPageOrder[] = {
    {0, 5120, "Normal", "FrontToBack", 0},
    {1, 5121, "Reverse", "BackToFront", 1},
    kEnd,
};
// Normal comes first and is the default, although its MS value is 1. Custom uses -1, so the MS
// value has to be handled as signed. The last column is 0 throughout and cannot distinguish the
// entries.
constexpr MsValueEntry kQualityMacro[] = {
    {1, 5131, "Normal", nullptr, 0},
    {2, 5132, "Draft", nullptr, 0},
    {0, 5130, "Best", nullptr, 0},
    {-1, 5133, "Custom", nullptr, 0},
    kEnd,
};
// On is the default by position. The last column runs opposite to the MS value: On is 1 with 0,
// Off is 0 with 1.
constexpr MsValueEntry kAdvancedPrinting[] = {
    {1, 5151, "On", "True", 0},
    {0, 5150, "Off", "False", 1},
    kEnd,
};
constexpr MsValueEntry kOutputFormat[] = {
    {0, 5160, "Speed", "Speed", 0},
    {1, 5161, "Portability", "Portability", 1},
    {2, 5162, "EPS", "EPS", 2},
    {3, 5163, "Archive", "Archive", 3},
    kEnd,
};
// Listed from the highest level down so that level 3 is the default; here the last column equals
// the MS value.
constexpr MsValueEntry kLanguageLevel[] = {
    {3, 5172, "Level 3", "3", 3},
    {2, 5171, "Level 2", "2", 2},
    {1, 5170, "Level 1", "1", 1},
    kEnd,
};
constexpr MsValueEntry kErrorHandler[] = {
    {1, 5181, "On", "True", 0},
    {0, 5180, "Off", "False", 1},
    kEnd,
};
// Off is placed first to make it the default, yet it keeps 1 in the last column, and On keeps 0.
// The default is thus not the entry with last-column 0, unlike in kErrorHandler, where On leads.
constexpr MsValueEntry kMirrored[] = {
    {0, 5190, "Off", "False", 1},
    {1, 5191, "On", "True", 0},
    kEnd,
};
constexpr MsValueEntry kNegative[] = {
    {0, 5200, "Off", "False", 1},
    {1, 5201, "On", "True", 0},
    kEnd,
};
constexpr MsValueEntry kPostScriptTrueType[] = {
    {0, 5210, "Automatic", "Automatic", 0},
    {1, 5211, "Outline", "Outline", 1},
    {2, 5212, "Bitmap", "Bitmap", 2},
    {3, 5213, "Native TrueType", "NativeTrueType", 3},
    kEnd,
};
// Print optimisation "On" means text is not printed as graphics.
constexpr MsValueEntry kPrintOptimization[] = {
    {1, 5221, "On", "False", 0},
    {0, 5220, "Off", "True", 1},
    kEnd,
};
// The display ids run against the MS values: Vector is 0 with 5231 and Raster is 1 with 5230. An
// id cannot be computed as a base plus the MS value.
constexpr MsValueEntry kGraphicsMode[] = {
    {0, 5231, "Vector", "HPGL2MODE", 0},
    {1, 5230, "Raster", "RASTERMODE", 1},
    kEnd,
};
constexpr MsValueEntry kUnidrvTrueType[] = {
    {0, 5250, "TrueType", "TTF_DOWNLOAD_AS_TRUETYPE", 0},
    {1, 5251, "Bitmap", "TTF_DOWNLOAD_AS_BITMAP", 1},
    {2, 5252, "None-Print As Graphics", "TTF_DOWNLOAD_NONE", 2},
    kEnd,
};
constexpr MsValueEntry kHalftone[] = {
    {0, 5240, "Greyscale HT Normal", "VLT_NORMAL_HT", 0},
    {1, 5241, "Greyscale HT Hi-Contrast", "VLT_HIGH_CONTRAST_HT", 1},
    {2, 5242, "Greyscale HT Hi-Brightness", "VLT_HIGH_BRIGHT_HT", 2},
    kEnd,
};
// The display ids are those of kColourMode, but the MS values are one lower: Color is 1 here and 2
// there, Monochrome 0 and 1. Values of codes 9 and 34 must not be exchanged. Monochrome stands
// before CustomMono, so a first-match search for 0 finds Monochrome.
constexpr MsValueEntry kColourPrintingMode[] = {
    {1, 5970, "Color", "24bpp", 1},
    {0, 5971, "Monochrome", "Mono", 0},
    {0, 5972, "CustomMono", "CustomMono", 1},
    kEnd,
};
constexpr MsValueEntry kEdgeToEdge[] = {
    {0, 5260, "Edge To Edge Off", "EDGE_TO_EDGE_OFF", 0},
    {1, 5261, "Edge To Edge On", "EDGE_TO_EDGE_ON", 1},
    kEnd,
};

// The static feature table, in the order rows are kept and looked up.
constexpr MsFeatureRow kFeatureTable[] = {
    // kind mask, exposed, code, name, public, keyword, DMPUB, display id, display text, no option, table
    {0x2C0, 1, 23, "FEAT_MS_ADV_PRINTING_FEATURES", 0, "%MetafileSpooling", 0, 419, nullptr, false, nullptr},
    {0x7C0, 0, 10, "FEAT_MS_INTERNAL_SIDES_IMAGED", 1, "Duplex", 7, 0, nullptr, false, nullptr},
    {0x2C0, 0, 19, "FEAT_MS_INTERNAL_NUP", 0, "%PagePerSheet", 16, 0, nullptr, false, nullptr},
    {0x2C0, 0, 20, "FEAT_MS_INTERNAL_BOOKLET", 0, "%PagePerSheet", 16, 0, nullptr, false, nullptr},
    {0x2C0, 1, 21, "FEAT_MS_PAGE_ORDER", 0, "%PageOrder", 17, 0, nullptr, false, nullptr},
    {0xC0, 1, 3, "FEAT_MS_ORIENTATION", 1, "Orientation", 1, 0, nullptr, false, nullptr},
    {0x200, 1, 3, "FEAT_MS_ORIENTATION", 1, "%Orientation", 1, 0, nullptr, false, nullptr},
    {0x400, 1, 3, "FEAT_MS_ORIENTATION", 1, "Orientation", 1, 0, nullptr, false, nullptr},
    {0x200, 1, 24, "FEAT_MS_PS_OUTPUT_FORMAT", 0, "%OutputFormat", 0, 454, nullptr, false, nullptr},
    {0x200, 1, 27, "FEAT_MS_PS_MIRRORED_IMAGE", 0, "%Mirroring", 0, 423, nullptr, false, nullptr},
    {0x1200, 1, 28, "FEAT_MS_PS_NEGATIVE_IMAGE", 0, "%Negative", 0, 424, nullptr, false, nullptr},
    {0x200, 1, 25, "FEAT_MS_PS_LANGUAGE_LEVEL", 0, "%OutputPSLevel", 0, 471, nullptr, false, nullptr},
    {0x200, 1, 26, "FEAT_MS_PS_SEND_ERROR_HANDLER", 0, "%PSErrorHandler", 0, 450, nullptr, false, nullptr},
    {0x200, 1, 29, "FEAT_MS_PS_TRUE_TYPE_DOWNLOAD_OPTION", 0, "%TTDownloadFormat", 0, 459, nullptr, false, nullptr},
    {0xC0, 1, 30, "FEAT_MS_UNI_PRINT_OPTIMIZATION", 0, "%TextAsGraphics", 0, 431, nullptr, false, nullptr},
    {0x2C0, 1, 11, "FEAT_MS_TRUE_TYPE_OPTION", 1, nullptr, 8, 0, nullptr, false, nullptr},
    {0x7C0, 1, 8, "FEAT_MS_RESOLUTION", 1, "Resolution", 5, 0, nullptr, false, nullptr},
    {0x7C0, 1, 5, "FEAT_MS_COPIES", 1, nullptr, 3, 0, nullptr, false, nullptr},
    {0x7C0, 1, 6, "FEAT_MS_COLLATION", 1, nullptr, 3, 0, nullptr, false, nullptr},
    {0x200, 1, 4, "FEAT_MS_SCALE", 1, nullptr, 2, 0, nullptr, false, nullptr},
    {0xFC0, 1, 9, "FEAT_MS_COLOR_MODE", 1, nullptr, 6, 0, nullptr, false, nullptr},
    {0x17C0, 1, 9, "FEAT_MS_COLOR_MODE", 1, nullptr, 0, 0, nullptr, false, nullptr},
    {0xFC0, 1, 15, "FEAT_MS_ICM_METHOD", 1, nullptr, 10, 0, nullptr, false, nullptr},
    {0xFC0, 1, 16, "FEAT_MS_ICM_INTENT", 1, nullptr, 11, 0, nullptr, false, nullptr},
    {0x7C0, 0, 12, "FEAT_MS_INTERNAL_PAPER_SIZE", 1, nullptr, 0, 0, nullptr, false, nullptr},
    {0x7C0, 0, 13, "FEAT_MS_INTERNAL_PAPER_WIDTH", 1, nullptr, 0, 0, nullptr, false, nullptr},
    {0x7C0, 0, 14, "FEAT_MS_INTERNAL_PAPER_LENGTH", 1, nullptr, 0, 0, nullptr, false, nullptr},
    {0x7C0, 0, 7, "FEAT_MS_INTERNAL_INPUT_TRAY_DEFSOURCE", 1, nullptr, 0, 0, nullptr, false, nullptr},
    {0x7C0, 0, 17, "FEAT_MS_INTERNAL_MEDIA_TYPE", 1, nullptr, 0, 0, nullptr, false, nullptr},
    {0x0, 0, 18, "FEAT_MS_INTERNAL_DITHER_TYPE", 1, nullptr, 0, 0, nullptr, false, nullptr},
    {0x0, 0, 22, "FEAT_MS_INTERNAL_UNI_QUALITY_MACRO", 0, nullptr, 0, 0, nullptr, false, nullptr},
    {0x80, 1, 31, "FEAT_MS_UNI_GRAPHICS_MODE", 0, "GraphicsMode", 0, 11114, nullptr, false, nullptr},
    {0xC0, 1, 32, "FEAT_MS_UNI_TRUE_TYPE_DOWNLOAD_OPTION", 0, "VltTrueTypeFontDlOption", 0, 0,
     u"VLT_GPD_TT_DOWNLOAD_OPT", false, nullptr},
    {0xC0, 0, 35, "FEAT_MS_INTERNAL_UNI_EDGE_TO_EDGE", 0, "VltEdgeToEdge", 0, 0, u"VLT_GPD_EDGE_TO_EDGE", false,
     nullptr},
    {0xC0, 1, 33, "FEAT_MS_UNI_HALFTONE", 0, "VltHalftone", 0, 11110, nullptr, false, nullptr},
    {0x8C0, 0, 34, "FEAT_MS_INTERNAL_UNI_COLOR_PRINTING_MODE", 0, "ColorMode", 0, 11106, nullptr, false, nullptr},
    {0, 0, 0, nullptr, 0, nullptr, 0, 0, nullptr, false, nullptr},
};
// Counts 36 feature rows plus the closing row with a null name. Adding or removing a row stops the
// build until this number is changed as well.
static_assert(std::size(kFeatureTable) == 37);

// Which value table a code selects. The first choice whose condition holds wins.
enum class When : uint8_t {
  // Holds without a test, so it must be the last choice of its code: codes 3 and 10 use it as the
  // fallback after their PostScript choice, and a choice placed behind it could never be reached.
  Always,
  PostScript,   // the object counts as PostScript
  // One common bit is enough for a match; the driver kind need not equal `bits`.
  KindBit,      // the driver-kind bits hold `bits`
  LanguageBit,  // the language bits hold `bits`
};
// `bits` is read only for KindBit and LanguageBit and is 0 in the other choices. `table` points to
// a constant array of this namespace, so nobody frees it.
struct ValueTableChoice {
  int32_t code;
  When when;
  uint64_t bits;
  const MsValueEntry* table;
};
// The order matters most for code 8, where the kind bits come before the language bits. Kind bits
// 0x280 hold both 0x200 and 0x80 and select the PostScript list, since 0x200 is tried first. With
// kind bits 0x400 none of the kind choices holds, so language bits 0xC select the 0x8 list, ahead
// of 0x4. Code 8 has no Always choice and can end without a table.
constexpr ValueTableChoice kValueTableChoices[] = {
    {3, When::PostScript, 0, kOrientationPostScript},
    {3, When::Always, 0, kOrientationOther},
    {6, When::Always, 0, kCollation},
    {8, When::KindBit, 0x200, kResolutionPostScript},
    {8, When::KindBit, 0x80, kResolutionPcl5.data()},
    {8, When::KindBit, 0x40, kResolutionPclXl.data()},
    {8, When::LanguageBit, 0x8, kResolutionLanguage8.data()},
    {8, When::LanguageBit, 0x4, kResolutionPostScript},
    {9, When::Always, 0, kColourMode},
    {10, When::PostScript, 0, kDuplexPostScript},
    {10, When::Always, 0, kDuplexOther},
    {11, When::Always, 0, kTrueTypeOption},
    {15, When::Always, 0, kIcmMethod},
    {16, When::Always, 0, kIcmIntent},
    {19, When::Always, 0, kNup},
    {20, When::Always, 0, kBooklet},
    {21, When::Always, 0, kPageOrder},
    {22, When::Always, 0, kQualityMacro},
    {23, When::Always, 0, kAdvancedPrinting},
    {24, When::Always, 0, kOutputFormat},
    {25, When::Always, 0, kLanguageLevel},
    {26, When::Always, 0, kErrorHandler},
    {27, When::Always, 0, kMirrored},
    {28, When::Always, 0, kNegative},
    {29, When::Always, 0, kPostScriptTrueType},
    {30, When::Always, 0, kPrintOptimization},
    {31, When::Always, 0, kGraphicsMode},
    {32, When::Always, 0, kUnidrvTrueType},
    {33, When::Always, 0, kHalftone},
    {34, When::Always, 0, kColourPrintingMode},
    {35, When::Always, 0, kEdgeToEdge},
};

}  // namespace

// Callers get a bare pointer without a length and must stop at the row with the null name. A code
// is not a unique key: code 3 has three rows and code 9 has two, told apart by kind mask or DMPUB
// number. The value-table column is null in each row, so the lists have to come from
// SelectMsValueTable.
const MsFeatureRow* GetMsFeatureTable() { return kFeatureTable; }

// Scans the choices in order and returns the first one that holds. `postScript` is a separate
// input and is not derived from `kindBits`, so the caller decides it. For code 10 with
// `postScript` false, the first duplex choice fails and the Always choice returns kDuplexOther.
const MsValueEntry* SelectMsValueTable(int32_t code, uint64_t kindBits, uint64_t languageBits, bool postScript) {
  for (const ValueTableChoice& c : kValueTableChoices) {
    if (c.code != code) continue;
    const bool holds = (c.when == When::Always) || (c.when == When::PostScript && postScript) ||
                       (c.when == When::KindBit && (kindBits & c.bits) != 0) ||
                       (c.when == When::LanguageBit && (languageBits & c.bits) != 0);
    if (holds) return c.table;
  }
  // Null is a normal answer. Codes 4, 5, 7, 12 to 14, 17 and 18 have feature rows but no value
  // list, and code 8 gets here when no kind or language bit matches. Callers must test for null
  // before walking the list.
  return nullptr;
}
