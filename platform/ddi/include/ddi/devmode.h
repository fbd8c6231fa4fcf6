// DEVMODEW, the public settings record that the spooler, the applications and the driver
// exchange, with its field bits and value codes, and the DeviceCapabilities indexes.
// The record is byte-exact (220 bytes, little-endian, Windows' natural alignment): it is
// stored, copied and read as raw bytes, and the driver's private part follows it at dmSize.
#pragma once

#include <cstddef>
#include "ddi/basetypes.h"
#include "win/types.h"

// Defines the layout of one settings record and the numeric codes stored in it. A reader starts
// with dmFields, where a set DM_* bit says that the matching member holds a value, and then
// interprets that member by its own code list. The lists are separate number spaces, so 2 means
// landscape, lower bin or colour depending on the member. dmSize and dmDriverExtra sit outside
// that scheme and describe how far the record and its private tail reach. The DC_* indexes are not
// stored in the record: they name questions put to the driver.
inline constexpr DWORD CCHDEVICENAME = 32;
// Lengths here count characters, not bytes: 32 two-byte WCHARs take 64 bytes in the record. A
// terminated name therefore has room for at most 31 characters.
inline constexpr DWORD CCHFORMNAME = 32;
inline constexpr WORD DM_SPECVERSION = 0x0401;

// Members may not be reordered, resized or inserted, because other programs and saved copies find
// them by offset. The layout needs no hidden padding: each DWORD already falls on a multiple of 4.
// dmDeviceName, the two versions, the two sizes and the reserved words have no DM_* bit.
struct DEVMODEW {
  // A fixed array whose type does not guarantee a terminator, so a scan of bytes from elsewhere
  // has to stop at CCHDEVICENAME.
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  // Locate the private part through this value rather than sizeof, since a record written against
  // another definition may have a different public length. It is input when the record comes from
  // outside, so it has to be checked against the real buffer before use.
  WORD dmSize;         // bytes of this public part (220); the private part starts here
  // The whole record spans dmSize + dmDriverExtra bytes. With a private part of 5972 bytes that is
  // 220 + 5972 = 6192. Both are 16-bit, so the sum can reach 131070 and must not be kept in a
  // WORD.
  WORD dmDriverExtra;  // bytes of the driver's private part that follows
  // A member whose bit is clear may hold anything, including a plausible leftover. Setting a
  // member without its bit leaves readers free to ignore it.
  DWORD dmFields;      // DM_* bits: which fields hold a value
  // Both views occupy the same 16 bytes at offset 76, so writing one overwrites the other:
  // dmPosition.x covers dmOrientation and dmPaperSize, and dmDisplayOrientation covers dmScale and
  // dmCopies. The bits in dmFields tell which view applies.
  union {
    struct {  // printers
      SHORT dmOrientation;
      SHORT dmPaperSize;
      // Being a SHORT, the length tops out at 32767, about 3.27 metres. An A4 sheet is 2970 long
      // and 2100 wide in these units.
      SHORT dmPaperLength;  // tenths of a millimetre
      SHORT dmPaperWidth;   // tenths of a millimetre
      SHORT dmScale;        // percent
      SHORT dmCopies;
      SHORT dmDefaultSource;
      // The sign selects the meaning, so it must be read as signed: DMRES_HIGH (-4) taken as a
      // WORD would look like 65532 dots per inch.
      SHORT dmPrintQuality;  // x dots per inch, or a negative DMRES_* value
    };
    struct {  // displays
      POINTL dmPosition;
      DWORD dmDisplayOrientation;
      DWORD dmDisplayFixedOutput;
    };
  };
  SHORT dmColor;
  SHORT dmDuplex;
  // Pairs with dmPrintQuality when that holds a positive x resolution; DM_YRESOLUTION marks it as
  // present.
  SHORT dmYResolution;  // y dots per inch
  SHORT dmTTOption;
  SHORT dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  // Fills offsets 166 and 167, which brings the following DWORD to 168 without padding.
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  // One DWORD at offset 180 with two readings; DM_DISPLAYFLAGS and DM_NUP tell them apart, so a
  // record should not set both.
  union {
    DWORD dmDisplayFlags;
    DWORD dmNup;
  };
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
using PDEVMODEW = DEVMODEW*;
using LPDEVMODEW = DEVMODEW*;
using DEVMODE = DEVMODEW;
using PDEVMODE = DEVMODEW*;

// These checks stop the build when a type width or packing option shifts the layout, instead of
// letting records be misread at run time.
static_assert(sizeof(DEVMODEW) == 220);
// Also proves that WCHAR is two bytes: 32 * 2 for the name plus 2 * 2 for the versions gives 68. A
// four-byte WCHAR would move dmSize to 132.
static_assert(offsetof(DEVMODEW, dmSize) == 68 && offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmFields) == 72 && offsetof(DEVMODEW, dmOrientation) == 76);
// Offset 102 is 76 + 16 for the union + 5 * 2 for the SHORTs after it. Offset 188 follows from the
// 64-byte form name, dmLogPixels and five DWORD slots: 102 + 64 + 2 + 20.
static_assert(offsetof(DEVMODEW, dmFormName) == 102 && offsetof(DEVMODEW, dmICMMethod) == 188);

// ---- dmFields bits.
inline constexpr DWORD DM_ORIENTATION = 0x00000001;
// Bits combine with OR: orientation, paper size and copies together give 0x1 | 0x2 | 0x100 =
// 0x103.
inline constexpr DWORD DM_PAPERSIZE = 0x00000002;
inline constexpr DWORD DM_PAPERLENGTH = 0x00000004;
inline constexpr DWORD DM_PAPERWIDTH = 0x00000008;
inline constexpr DWORD DM_SCALE = 0x00000010;
// Belongs to the display view of the union, as do DM_DISPLAYORIENTATION and DM_DISPLAYFIXEDOUTPUT.
// Their members share storage with printer members, so they should not be combined with bits such
// as DM_ORIENTATION.
inline constexpr DWORD DM_POSITION = 0x00000020;
inline constexpr DWORD DM_NUP = 0x00000040;
inline constexpr DWORD DM_DISPLAYORIENTATION = 0x00000080;
inline constexpr DWORD DM_COPIES = 0x00000100;
inline constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
inline constexpr DWORD DM_PRINTQUALITY = 0x00000400;
inline constexpr DWORD DM_COLOR = 0x00000800;
inline constexpr DWORD DM_DUPLEX = 0x00001000;
inline constexpr DWORD DM_YRESOLUTION = 0x00002000;
inline constexpr DWORD DM_TTOPTION = 0x00004000;
inline constexpr DWORD DM_COLLATE = 0x00008000;
inline constexpr DWORD DM_FORMNAME = 0x00010000;
inline constexpr DWORD DM_LOGPIXELS = 0x00020000;
inline constexpr DWORD DM_BITSPERPEL = 0x00040000;
inline constexpr DWORD DM_PELSWIDTH = 0x00080000;
inline constexpr DWORD DM_PELSHEIGHT = 0x00100000;
inline constexpr DWORD DM_DISPLAYFLAGS = 0x00200000;
inline constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
inline constexpr DWORD DM_ICMMETHOD = 0x00800000;
inline constexpr DWORD DM_ICMINTENT = 0x01000000;
inline constexpr DWORD DM_MEDIATYPE = 0x02000000;
inline constexpr DWORD DM_DITHERTYPE = 0x04000000;
inline constexpr DWORD DM_PANNINGWIDTH = 0x08000000;
inline constexpr DWORD DM_PANNINGHEIGHT = 0x10000000;
// The bits run without a gap from bit 0 to this one, bit 29; bits 30 and 31 have no name here.
inline constexpr DWORD DM_DISPLAYFIXEDOUTPUT = 0x20000000;

// ---- dmOrientation.
inline constexpr SHORT DMORIENT_PORTRAIT = 1;
inline constexpr SHORT DMORIENT_LANDSCAPE = 2;

// ---- dmPaperSize: the standard sizes 1..118, and the custom size.
inline constexpr SHORT DMPAPER_LETTER = 1;
inline constexpr SHORT DMPAPER_LETTERSMALL = 2;
inline constexpr SHORT DMPAPER_TABLOID = 3;
inline constexpr SHORT DMPAPER_LEDGER = 4;
inline constexpr SHORT DMPAPER_LEGAL = 5;
inline constexpr SHORT DMPAPER_STATEMENT = 6;
inline constexpr SHORT DMPAPER_EXECUTIVE = 7;
inline constexpr SHORT DMPAPER_A3 = 8;
inline constexpr SHORT DMPAPER_A4 = 9;
inline constexpr SHORT DMPAPER_A4SMALL = 10;
inline constexpr SHORT DMPAPER_A5 = 11;
inline constexpr SHORT DMPAPER_B4 = 12;
inline constexpr SHORT DMPAPER_B5 = 13;
inline constexpr SHORT DMPAPER_FOLIO = 14;
inline constexpr SHORT DMPAPER_QUARTO = 15;
inline constexpr SHORT DMPAPER_10X14 = 16;
inline constexpr SHORT DMPAPER_11X17 = 17;
inline constexpr SHORT DMPAPER_NOTE = 18;
inline constexpr SHORT DMPAPER_ENV_9 = 19;
inline constexpr SHORT DMPAPER_ENV_10 = 20;
inline constexpr SHORT DMPAPER_ENV_11 = 21;
inline constexpr SHORT DMPAPER_ENV_12 = 22;
inline constexpr SHORT DMPAPER_ENV_14 = 23;
inline constexpr SHORT DMPAPER_CSHEET = 24;
inline constexpr SHORT DMPAPER_DSHEET = 25;
inline constexpr SHORT DMPAPER_ESHEET = 26;
inline constexpr SHORT DMPAPER_ENV_DL = 27;
inline constexpr SHORT DMPAPER_ENV_C5 = 28;
inline constexpr SHORT DMPAPER_ENV_C3 = 29;
inline constexpr SHORT DMPAPER_ENV_C4 = 30;
inline constexpr SHORT DMPAPER_ENV_C6 = 31;
inline constexpr SHORT DMPAPER_ENV_C65 = 32;
inline constexpr SHORT DMPAPER_ENV_B4 = 33;
inline constexpr SHORT DMPAPER_ENV_B5 = 34;
inline constexpr SHORT DMPAPER_ENV_B6 = 35;
inline constexpr SHORT DMPAPER_ENV_ITALY = 36;
inline constexpr SHORT DMPAPER_ENV_MONARCH = 37;
inline constexpr SHORT DMPAPER_ENV_PERSONAL = 38;
inline constexpr SHORT DMPAPER_FANFOLD_US = 39;
inline constexpr SHORT DMPAPER_FANFOLD_STD_GERMAN = 40;
inline constexpr SHORT DMPAPER_FANFOLD_LGL_GERMAN = 41;
inline constexpr SHORT DMPAPER_ISO_B4 = 42;
inline constexpr SHORT DMPAPER_JAPANESE_POSTCARD = 43;
inline constexpr SHORT DMPAPER_9X11 = 44;
inline constexpr SHORT DMPAPER_10X11 = 45;
inline constexpr SHORT DMPAPER_15X11 = 46;
inline constexpr SHORT DMPAPER_ENV_INVITE = 47;
// Holds its place in the numbering, as does 49, so that the range 1 to 118 has no unnamed value.
inline constexpr SHORT DMPAPER_RESERVED_48 = 48;
inline constexpr SHORT DMPAPER_RESERVED_49 = 49;
inline constexpr SHORT DMPAPER_LETTER_EXTRA = 50;
inline constexpr SHORT DMPAPER_LEGAL_EXTRA = 51;
inline constexpr SHORT DMPAPER_TABLOID_EXTRA = 52;
inline constexpr SHORT DMPAPER_A4_EXTRA = 53;
inline constexpr SHORT DMPAPER_LETTER_TRANSVERSE = 54;
inline constexpr SHORT DMPAPER_A4_TRANSVERSE = 55;
inline constexpr SHORT DMPAPER_LETTER_EXTRA_TRANSVERSE = 56;
inline constexpr SHORT DMPAPER_A_PLUS = 57;
inline constexpr SHORT DMPAPER_B_PLUS = 58;
inline constexpr SHORT DMPAPER_LETTER_PLUS = 59;
inline constexpr SHORT DMPAPER_A4_PLUS = 60;
inline constexpr SHORT DMPAPER_A5_TRANSVERSE = 61;
inline constexpr SHORT DMPAPER_B5_TRANSVERSE = 62;
inline constexpr SHORT DMPAPER_A3_EXTRA = 63;
inline constexpr SHORT DMPAPER_A5_EXTRA = 64;
inline constexpr SHORT DMPAPER_B5_EXTRA = 65;
inline constexpr SHORT DMPAPER_A2 = 66;
inline constexpr SHORT DMPAPER_A3_TRANSVERSE = 67;
inline constexpr SHORT DMPAPER_A3_EXTRA_TRANSVERSE = 68;
inline constexpr SHORT DMPAPER_DBL_JAPANESE_POSTCARD = 69;
inline constexpr SHORT DMPAPER_A6 = 70;
inline constexpr SHORT DMPAPER_JENV_KAKU2 = 71;
inline constexpr SHORT DMPAPER_JENV_KAKU3 = 72;
inline constexpr SHORT DMPAPER_JENV_CHOU3 = 73;
inline constexpr SHORT DMPAPER_JENV_CHOU4 = 74;
// No single formula leads from a size to its rotated form. A4 goes from 9 to 77 and Letter from 1
// to 75, while A6 goes from 70 to 83, so a conversion needs a table.
inline constexpr SHORT DMPAPER_LETTER_ROTATED = 75;
inline constexpr SHORT DMPAPER_A3_ROTATED = 76;
inline constexpr SHORT DMPAPER_A4_ROTATED = 77;
inline constexpr SHORT DMPAPER_A5_ROTATED = 78;
inline constexpr SHORT DMPAPER_B4_JIS_ROTATED = 79;
inline constexpr SHORT DMPAPER_B5_JIS_ROTATED = 80;
inline constexpr SHORT DMPAPER_JAPANESE_POSTCARD_ROTATED = 81;
inline constexpr SHORT DMPAPER_DBL_JAPANESE_POSTCARD_ROTATED = 82;
inline constexpr SHORT DMPAPER_A6_ROTATED = 83;
inline constexpr SHORT DMPAPER_JENV_KAKU2_ROTATED = 84;
inline constexpr SHORT DMPAPER_JENV_KAKU3_ROTATED = 85;
inline constexpr SHORT DMPAPER_JENV_CHOU3_ROTATED = 86;
inline constexpr SHORT DMPAPER_JENV_CHOU4_ROTATED = 87;
inline constexpr SHORT DMPAPER_B6_JIS = 88;
inline constexpr SHORT DMPAPER_B6_JIS_ROTATED = 89;
inline constexpr SHORT DMPAPER_12X11 = 90;
inline constexpr SHORT DMPAPER_JENV_YOU4 = 91;
inline constexpr SHORT DMPAPER_JENV_YOU4_ROTATED = 92;
inline constexpr SHORT DMPAPER_P16K = 93;
inline constexpr SHORT DMPAPER_P32K = 94;
inline constexpr SHORT DMPAPER_P32KBIG = 95;
inline constexpr SHORT DMPAPER_PENV_1 = 96;
inline constexpr SHORT DMPAPER_PENV_2 = 97;
inline constexpr SHORT DMPAPER_PENV_3 = 98;
inline constexpr SHORT DMPAPER_PENV_4 = 99;
inline constexpr SHORT DMPAPER_PENV_5 = 100;
inline constexpr SHORT DMPAPER_PENV_6 = 101;
inline constexpr SHORT DMPAPER_PENV_7 = 102;
inline constexpr SHORT DMPAPER_PENV_8 = 103;
inline constexpr SHORT DMPAPER_PENV_9 = 104;
inline constexpr SHORT DMPAPER_PENV_10 = 105;
inline constexpr SHORT DMPAPER_P16K_ROTATED = 106;
inline constexpr SHORT DMPAPER_P32K_ROTATED = 107;
inline constexpr SHORT DMPAPER_P32KBIG_ROTATED = 108;
inline constexpr SHORT DMPAPER_PENV_1_ROTATED = 109;
inline constexpr SHORT DMPAPER_PENV_2_ROTATED = 110;
inline constexpr SHORT DMPAPER_PENV_3_ROTATED = 111;
inline constexpr SHORT DMPAPER_PENV_4_ROTATED = 112;
inline constexpr SHORT DMPAPER_PENV_5_ROTATED = 113;
inline constexpr SHORT DMPAPER_PENV_6_ROTATED = 114;
inline constexpr SHORT DMPAPER_PENV_7_ROTATED = 115;
inline constexpr SHORT DMPAPER_PENV_8_ROTATED = 116;
inline constexpr SHORT DMPAPER_PENV_9_ROTATED = 117;
inline constexpr SHORT DMPAPER_PENV_10_ROTATED = 118;
inline constexpr SHORT DMPAPER_FIRST = DMPAPER_LETTER;
inline constexpr SHORT DMPAPER_LAST = DMPAPER_PENV_10_ROTATED;
// Lies outside DMPAPER_FIRST to DMPAPER_LAST, so a range check on those two rejects it; 119 to 255
// have no name here.
inline constexpr SHORT DMPAPER_USER = 256;

// ---- dmDefaultSource.
inline constexpr SHORT DMBIN_UPPER = 1;
// Same value as DMBIN_UPPER, so the two cannot both be case labels in one switch.
inline constexpr SHORT DMBIN_ONLYONE = 1;
inline constexpr SHORT DMBIN_LOWER = 2;
inline constexpr SHORT DMBIN_MIDDLE = 3;
inline constexpr SHORT DMBIN_MANUAL = 4;
inline constexpr SHORT DMBIN_ENVELOPE = 5;
inline constexpr SHORT DMBIN_ENVMANUAL = 6;
inline constexpr SHORT DMBIN_AUTO = 7;
inline constexpr SHORT DMBIN_TRACTOR = 8;
inline constexpr SHORT DMBIN_SMALLFMT = 9;
inline constexpr SHORT DMBIN_LARGEFMT = 10;
inline constexpr SHORT DMBIN_LARGECAPACITY = 11;
inline constexpr SHORT DMBIN_CASSETTE = 14;
inline constexpr SHORT DMBIN_FORMSOURCE = 15;
inline constexpr SHORT DMBIN_FIRST = DMBIN_UPPER;
// The range from DMBIN_FIRST to here has holes: 12 and 13 name no bin, so being in range does not
// prove that a code is known.
inline constexpr SHORT DMBIN_LAST = DMBIN_FORMSOURCE;
inline constexpr SHORT DMBIN_USER = 256;  // first driver-defined bin

// ---- dmPrintQuality as a quality level instead of dots per inch.
inline constexpr SHORT DMRES_DRAFT = -1;
inline constexpr SHORT DMRES_LOW = -2;
inline constexpr SHORT DMRES_MEDIUM = -3;
inline constexpr SHORT DMRES_HIGH = -4;

// ---- dmColor.
inline constexpr SHORT DMCOLOR_MONOCHROME = 1;
inline constexpr SHORT DMCOLOR_COLOR = 2;

// ---- dmDuplex.
inline constexpr SHORT DMDUP_SIMPLEX = 1;
inline constexpr SHORT DMDUP_VERTICAL = 2;    // long edge
inline constexpr SHORT DMDUP_HORIZONTAL = 3;  // short edge

// ---- dmTTOption.
inline constexpr SHORT DMTT_BITMAP = 1;
inline constexpr SHORT DMTT_DOWNLOAD = 2;
inline constexpr SHORT DMTT_SUBDEV = 3;
inline constexpr SHORT DMTT_DOWNLOAD_OUTLINE = 4;

// ---- dmCollate.
inline constexpr SHORT DMCOLLATE_FALSE = 0;
inline constexpr SHORT DMCOLLATE_TRUE = 1;

// ---- dmNup.
inline constexpr DWORD DMNUP_SYSTEM = 1;
// These are codes, not pages per sheet: one-up is 2, and 1 leaves N-up to the system.
inline constexpr DWORD DMNUP_ONEUP = 2;

// ---- dmICMMethod.
inline constexpr DWORD DMICMMETHOD_NONE = 1;
inline constexpr DWORD DMICMMETHOD_SYSTEM = 2;
inline constexpr DWORD DMICMMETHOD_DRIVER = 3;
inline constexpr DWORD DMICMMETHOD_DEVICE = 4;
inline constexpr DWORD DMICMMETHOD_USER = 256;

// ---- dmICMIntent.
inline constexpr DWORD DMICM_SATURATE = 1;
inline constexpr DWORD DMICM_CONTRAST = 2;
inline constexpr DWORD DMICM_COLORIMETRIC = 3;
inline constexpr DWORD DMICM_ABS_COLORIMETRIC = 4;
inline constexpr DWORD DMICM_USER = 256;

// ---- dmMediaType.
inline constexpr DWORD DMMEDIA_STANDARD = 1;
inline constexpr DWORD DMMEDIA_TRANSPARENCY = 2;
inline constexpr DWORD DMMEDIA_GLOSSY = 3;
inline constexpr DWORD DMMEDIA_USER = 256;  // first driver-defined media type

// ---- dmDitherType.
inline constexpr DWORD DMDITHER_NONE = 1;
inline constexpr DWORD DMDITHER_COARSE = 2;
inline constexpr DWORD DMDITHER_FINE = 3;
inline constexpr DWORD DMDITHER_LINEART = 4;
inline constexpr DWORD DMDITHER_ERRORDIFFUSION = 5;
// Jumps from 5 to 10, so the dither codes cannot serve as a dense table index.
inline constexpr DWORD DMDITHER_GRAYSCALE = 10;
inline constexpr DWORD DMDITHER_USER = 256;

// ---- DeviceCapabilities indexes.
inline constexpr WORD DC_FIELDS = 1;
inline constexpr WORD DC_PAPERS = 2;
inline constexpr WORD DC_PAPERSIZE = 3;
inline constexpr WORD DC_MINEXTENT = 4;
inline constexpr WORD DC_MAXEXTENT = 5;
inline constexpr WORD DC_BINS = 6;
inline constexpr WORD DC_DUPLEX = 7;
// DC_SIZE and DC_EXTRA correspond to dmSize and dmDriverExtra, so a caller needs both to size a
// full record.
inline constexpr WORD DC_SIZE = 8;
inline constexpr WORD DC_EXTRA = 9;
inline constexpr WORD DC_VERSION = 10;
inline constexpr WORD DC_DRIVER = 11;
inline constexpr WORD DC_BINNAMES = 12;
inline constexpr WORD DC_ENUMRESOLUTIONS = 13;
inline constexpr WORD DC_FILEDEPENDENCIES = 14;
inline constexpr WORD DC_TRUETYPE = 15;
// Paper ids, dimensions and names come from three separate queries (2, 3 and 16) and are matched
// by position, so a driver has to list its papers in the same order for each.
inline constexpr WORD DC_PAPERNAMES = 16;
inline constexpr WORD DC_ORIENTATION = 17;
inline constexpr WORD DC_COPIES = 18;
inline constexpr WORD DC_BINADJUST = 19;
inline constexpr WORD DC_EMF_COMPLIANT = 20;
inline constexpr WORD DC_DATATYPE_PRODUCED = 21;
inline constexpr WORD DC_COLLATE = 22;
inline constexpr WORD DC_MANUFACTURER = 23;
inline constexpr WORD DC_MODEL = 24;
inline constexpr WORD DC_PERSONALITY = 25;
inline constexpr WORD DC_PRINTRATE = 26;
// The rate has no meaning without the unit given by DC_PRINTRATEUNIT: 30 may be pages or inches
// per minute. DC_PRINTRATEPPM is the query with a fixed unit.
inline constexpr WORD DC_PRINTRATEUNIT = 27;
inline constexpr WORD DC_PRINTERMEM = 28;
inline constexpr WORD DC_MEDIAREADY = 29;
inline constexpr WORD DC_STAPLE = 30;
inline constexpr WORD DC_PRINTRATEPPM = 31;
inline constexpr WORD DC_COLORDEVICE = 32;
inline constexpr WORD DC_NUP = 33;
inline constexpr WORD DC_MEDIATYPENAMES = 34;
inline constexpr WORD DC_MEDIATYPES = 35;

// ---- DC_PRINTRATEUNIT answers.
inline constexpr DWORD PRINTRATEUNIT_PPM = 1;  // pages per minute
inline constexpr DWORD PRINTRATEUNIT_CPS = 2;  // characters per second
inline constexpr DWORD PRINTRATEUNIT_LPM = 3;  // lines per minute
inline constexpr DWORD PRINTRATEUNIT_IPM = 4;  // inches per minute
