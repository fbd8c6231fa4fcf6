// The GDI side of the printer driver interface: the records GDI and the driver fill in
// for each other when a device is enabled (GDIINFO, DEVINFO, DRVENABLEDATA), the objects
// GDI passes to the drawing calls, and the signatures of the DDI calls the plug-in hooks.
#pragma once

#include <cstddef>
#include "ddi/basetypes.h"
#include "win/types.h"

// ---- Bitmap header, as it heads a device-independent bitmap (40 bytes).
struct BITMAPINFOHEADER {
  // Also identifies the header version, since longer bitmap headers begin with the same fields; a
  // reader steps over biSize bytes to reach what follows the header.
  DWORD biSize;
  LONG biWidth;   // pixels
  // Sign matters: a negative height means top-down rows, so take the absolute value before using
  // it as a row count. Rows are padded to four bytes: 100 pixels at 1 bit per pixel need (100 +
  // 31) / 32 * 4 = 16 bytes, not 13.
  LONG biHeight;  // pixels; positive means bottom-up rows
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  // May be 0 for BI_RGB, in which case the size has to be worked out as the padded row length
  // times the absolute height.
  DWORD biSizeImage;  // bytes
  // Pixels per metre, not per inch: 600 dpi is about 23622.
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  // Zero does not mean "no colours": at 8 bits per pixel or fewer it stands for the full table of
  // 2^biBitCount entries, so 256 at 8 bits. The pixel data of a packed bitmap starts behind that
  // table.
  DWORD biClrUsed;
  DWORD biClrImportant;
};
using PBITMAPINFOHEADER = BITMAPINFOHEADER*;
// 12 bytes up to biHeight, 4 for the two WORDs and 24 for the last six fields make 40 without
// padding. Bitmap data is laid out to this size, so a changed type must fail here and not shift
// the pixels.
static_assert(sizeof(BITMAPINFOHEADER) == 40);
inline constexpr DWORD BI_RGB = 0;

// ---- Fonts as GDI describes them to the driver.
struct LOGFONTW {
  // A negative value asks for the character height, a positive one for the cell height, which
  // includes internal leading; 0 takes a default. 10 points at 600 dpi is 10 * 600 / 72, so about
  // -83.
  LONG lfHeight;
  LONG lfWidth;
  // Tenths of a degree, counter-clockwise: 900 is text running upwards.
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  // Two values packed in one byte: the pitch in the low two bits and the font family in the high
  // four. Mask before comparing.
  BYTE lfPitchAndFamily;
  // The terminating null counts among the 32 units, so a face name has at most 31.
  WCHAR lfFaceName[32];
};
// Five LONGs (20), eight BYTEs (8) and 32 two-byte characters (64) make 92. The check therefore
// also fails where WCHAR is a four-byte type, which would break the layout of DEVINFO as well.
static_assert(sizeof(LOGFONTW) == 92);

// ---- Device colour description inside GDIINFO (values are LDECI4: fixed point x 10000).
using LDECI4 = LONG;
// A chromaticity of 0.3127 is stored as 3127 and a Y of 1.0 as 10000.
struct CIECHROMA { LDECI4 x; LDECI4 y; LDECI4 Y; };
struct COLORINFO {
  CIECHROMA Red, Green, Blue, Cyan, Magenta, Yellow, AlignmentWhite;
  // Same fixed-point scale as the chromaticities: a gamma of 2.2 is 22000.
  LDECI4 RedGamma, GreenGamma, BlueGamma;
  LDECI4 MagentaInCyanDye, YellowInCyanDye, CyanInMagentaDye;
  LDECI4 YellowInMagentaDye, CyanInYellowDye, MagentaInYellowDye;
};

// ---- GDIINFO: the device's capabilities, filled in at PDEV enable time.
struct GDIINFO {
  ULONG ulVersion;
  ULONG ulTechnology;
  ULONG ulHorzSize;  // millimetres
  ULONG ulVertSize;
  // The printable area, not the sheet: ptlPhysOffset and szlPhysSize describe the sheet around it.
  // With 100 pixels unprintable on both sides of a 4960-pixel sheet, this is 4760, ptlPhysOffset.x
  // is 100 and szlPhysSize.cx is 4960. Change the three together or output is shifted or cut off.
  ULONG ulHorzRes;   // pixels
  ULONG ulVertRes;
  // Depth per plane; the depth of a whole pixel is cBitsPixel times cPlanes.
  ULONG cBitsPixel;
  ULONG cPlanes;
  ULONG ulNumColors;
  ULONG flRaster;
  ULONG ulLogPixelsX;  // dots per inch
  ULONG ulLogPixelsY;
  ULONG flTextCaps;
  ULONG ulDACRed;
  ULONG ulDACGreen;
  ULONG ulDACBlue;
  ULONG ulAspectX;
  ULONG ulAspectY;
  // Length of the pixel diagonal in the units of ulAspectX and ulAspectY, so it has to follow
  // them: 600 and 600 give about 849.
  ULONG ulAspectXY;
  LONG xStyleStep;
  LONG yStyleStep;
  LONG denStyleStep;
  POINTL ptlPhysOffset;  // unprintable left/top margin, pixels
  SIZEL szlPhysSize;     // physical page, pixels
  ULONG ulNumPalReg;
  COLORINFO ciDevice;
  ULONG ulDevicePelsDPI;
  ULONG ulPrimaryOrder;
  ULONG ulHTPatternSize;  // HT_PATSIZE_*
  // Numbered differently from the BMF_* formats of DEVINFO.iDitherFormat, although both describe
  // the halftoned result: 8 bits per pixel is HT_FORMAT_8BPP (4) here but BMF_8BPP (3) there.
  // Choose the two as a matching pair.
  ULONG ulHTOutputFormat;  // HT_FORMAT_*
  ULONG flHTFlags;
  ULONG ulVRefresh;
  ULONG ulBltAlignment;
  ULONG ulPanningHorzRes;
  ULONG ulPanningVertRes;
  ULONG xPanningAlignment;
  ULONG yPanningAlignment;
  ULONG cxHTPat;   // user pattern width, with HT_PATSIZE_USER
  ULONG cyHTPat;   // user pattern height
  // The record holds pointers and not the patterns, so the buffers must stay valid for as long as
  // the record is used to halftone. A 16 x 16 pattern takes 256 bytes per buffer, 768 for all
  // three.
  LPBYTE pHTPatA;  // user threshold patterns, cxHTPat x cyHTPat bytes each
  LPBYTE pHTPatB;
  LPBYTE pHTPatC;
  ULONG flShadeBlend;
  ULONG ulPhysicalPixelCharacteristics;
  ULONG ulPhysicalPixelGamma;
};
using PGDIINFO = GDIINFO*;

inline constexpr ULONG GDI_DRIVER_VERSION = 0x4000;
inline constexpr ULONG DT_RASPRINTER = 2;  // ulTechnology of a raster printer

// Halftone pattern sizes (ulHTPatternSize).
inline constexpr ULONG HT_PATSIZE_2x2 = 0;
// The values are indexes, not edge lengths. For the N x N sizes from 2 to 16 the index is N - 2,
// and the _M form is one more: 8x8 is 6 and 8x8_M is 7.
inline constexpr ULONG HT_PATSIZE_2x2_M = 1;
inline constexpr ULONG HT_PATSIZE_4x4 = 2;
inline constexpr ULONG HT_PATSIZE_4x4_M = 3;
inline constexpr ULONG HT_PATSIZE_6x6 = 4;
inline constexpr ULONG HT_PATSIZE_6x6_M = 5;
inline constexpr ULONG HT_PATSIZE_8x8 = 6;
inline constexpr ULONG HT_PATSIZE_8x8_M = 7;
inline constexpr ULONG HT_PATSIZE_10x10 = 8;
inline constexpr ULONG HT_PATSIZE_10x10_M = 9;
inline constexpr ULONG HT_PATSIZE_12x12 = 10;
inline constexpr ULONG HT_PATSIZE_12x12_M = 11;
inline constexpr ULONG HT_PATSIZE_14x14 = 12;
inline constexpr ULONG HT_PATSIZE_14x14_M = 13;
inline constexpr ULONG HT_PATSIZE_16x16 = 14;
inline constexpr ULONG HT_PATSIZE_16x16_M = 15;
inline constexpr ULONG HT_PATSIZE_SUPERCELL = 16;
inline constexpr ULONG HT_PATSIZE_SUPERCELL_M = 17;
inline constexpr ULONG HT_PATSIZE_USER = 18;  // the driver's own pattern in pHTPatA/B/C
// Inclusive upper bound: 18 is itself a valid index, so a range check uses <= and a table indexed
// by pattern size needs 19 entries.
inline constexpr ULONG HT_PATSIZE_MAX_INDEX = HT_PATSIZE_USER;
inline constexpr ULONG HT_PATSIZE_DEFAULT = HT_PATSIZE_SUPERCELL_M;

// Halftone output formats (ulHTOutputFormat).
inline constexpr ULONG HT_FORMAT_1BPP = 0;
// There is no value 1 in this list, so a format cannot be derived by counting up through the bit
// depths.
inline constexpr ULONG HT_FORMAT_4BPP = 2;
inline constexpr ULONG HT_FORMAT_4BPP_IRGB = 3;
inline constexpr ULONG HT_FORMAT_8BPP = 4;
inline constexpr ULONG HT_FORMAT_16BPP = 5;
inline constexpr ULONG HT_FORMAT_24BPP = 6;
inline constexpr ULONG HT_FORMAT_32BPP = 7;

// ---- DEVINFO: the driver's graphics capabilities and default fonts.
struct DEVINFO {
  FLONG flGraphicsCaps;  // GCAPS_*
  LOGFONTW lfDefaultFont;
  LOGFONTW lfAnsiVarFont;
  LOGFONTW lfAnsiFixFont;
  // Counts device fonts alone; fonts that GDI supplies are not included.
  ULONG cFonts;         // device fonts
  ULONG iDitherFormat;  // BMF_*
  USHORT cxDither;
  USHORT cyDither;
  HPALETTE hpalDefault;
  FLONG flGraphicsCaps2;
};
using PDEVINFO = DEVINFO*;

// GCAPS_* values are single bits to be combined with | in flGraphicsCaps. The set has gaps, so the
// next free-looking bit is not one to take for a new use. flGraphicsCaps2 is a separate word, to
// which these bits do not apply.
inline constexpr FLONG GCAPS_BEZIERS = 0x00000001;
inline constexpr FLONG GCAPS_GEOMETRICWIDE = 0x00000002;
inline constexpr FLONG GCAPS_ALTERNATEFILL = 0x00000004;
inline constexpr FLONG GCAPS_WINDINGFILL = 0x00000008;
inline constexpr FLONG GCAPS_HALFTONE = 0x00000010;
inline constexpr FLONG GCAPS_COLOR_DITHER = 0x00000020;
inline constexpr FLONG GCAPS_HORIZSTRIKE = 0x00000040;
inline constexpr FLONG GCAPS_VERTSTRIKE = 0x00000080;
inline constexpr FLONG GCAPS_OPAQUERECT = 0x00000100;
inline constexpr FLONG GCAPS_VECTORFONT = 0x00000200;
inline constexpr FLONG GCAPS_MONO_DITHER = 0x00000400;
inline constexpr FLONG GCAPS_ASYNCCHANGE = 0x00000800;
inline constexpr FLONG GCAPS_ASYNCMOVE = 0x00001000;
inline constexpr FLONG GCAPS_DONTJOURNAL = 0x00002000;  // no EMF spooling of the job
inline constexpr FLONG GCAPS_DIRECTDRAW = 0x00004000;
inline constexpr FLONG GCAPS_ARBRUSHOPAQUE = 0x00008000;
inline constexpr FLONG GCAPS_PANNING = 0x00010000;
inline constexpr FLONG GCAPS_HIGHRESTEXT = 0x00040000;
inline constexpr FLONG GCAPS_PALMANAGED = 0x00080000;
inline constexpr FLONG GCAPS_DITHERONREALIZE = 0x00200000;
inline constexpr FLONG GCAPS_NO64BITMEMACCESS = 0x00400000;
inline constexpr FLONG GCAPS_FORCEDITHER = 0x00800000;
inline constexpr FLONG GCAPS_GRAY16 = 0x01000000;
inline constexpr FLONG GCAPS_ICM = 0x02000000;
inline constexpr FLONG GCAPS_CMYKCOLOR = 0x04000000;
inline constexpr FLONG GCAPS_LAYERED = 0x08000000;
inline constexpr FLONG GCAPS_ARBRUSHTEXT = 0x10000000;
inline constexpr FLONG GCAPS_SCREENPRECISION = 0x20000000;
inline constexpr FLONG GCAPS_FONT_RASTERIZER = 0x40000000;
// Bit 31: the combined flags turn negative when copied into a signed 32-bit variable, so test with
// "& flag" against zero and not with "> 0".
inline constexpr FLONG GCAPS_NUIMAGEMOD = 0x80000000;

// Bitmap formats (DEVINFO.iDitherFormat, SURFOBJ.iBitmapFormat).
inline constexpr ULONG BMF_1BPP = 1;
// The BMF_* values are codes, not bit counts: BMF_8BPP is 3. Map them explicitly before
// calculating row lengths.
inline constexpr ULONG BMF_4BPP = 2;
inline constexpr ULONG BMF_8BPP = 3;
inline constexpr ULONG BMF_16BPP = 4;
inline constexpr ULONG BMF_24BPP = 5;
inline constexpr ULONG BMF_32BPP = 6;
// Run-length encoded data has rows of varying length, so the scanline arithmetic with lDelta does
// not work on the two RLE formats.
inline constexpr ULONG BMF_4RLE = 7;
inline constexpr ULONG BMF_8RLE = 8;

// ---- Objects GDI passes to the drawing calls.
struct SURFOBJ {
  // The driver's own handle for the surface, while hsurf is GDI's handle for the same surface;
  // they are not interchangeable.
  DHSURF dhsurf;
  HSURF hsurf;
  DHPDEV dhpdev;  // for a Unidrv surface: the DEVOBJ of the device context
  HDEV hdev;
  SIZEL sizlBitmap;  // pixels
  ULONG cjBits;      // bytes of the bitmap
  // Lowest address of the bitmap, which is the first scanline only when rows run top-down. Go
  // through pvScan0 to address rows.
  PVOID pvBits;
  PVOID pvScan0;  // first scanline
  // Row y starts at pvScan0 + y * lDelta, counted in bytes. For three bottom-up rows of 16 bytes,
  // pvScan0 is pvBits + 32 and lDelta is -16, so row 2 lies at pvBits + 0. Keep y and the product
  // signed, since an unsigned y would turn the negative step into a huge offset.
  LONG lDelta;    // bytes from one scanline to the next (negative when bottom-up)
  ULONG iUniq;
  ULONG iBitmapFormat;  // BMF_*
  // Check this before touching pixels: pvBits and pvScan0 are usable for STYPE_BITMAP, whereas a
  // device-managed surface has no bits to read through them.
  USHORT iType;         // STYPE_*
  USHORT fjBitmap;
};
inline constexpr USHORT STYPE_BITMAP = 0;  // engine-managed bitmap
inline constexpr USHORT STYPE_DEVICE = 1;
inline constexpr USHORT STYPE_DEVBITMAP = 3;
// A flag for fjBitmap despite the shared prefix. It has the same value as BMF_1BPP, so testing it
// against iBitmapFormat would compile and give a wrong answer.
inline constexpr USHORT BMF_TOPDOWN = 0x0001;

// Compare iSolidColor with BRUSHOBJ_NOT_SOLID first. A solid brush carries its colour there in the
// form the target surface uses, while BRUSHOBJ_ulGetBrushColor answers RGB. For any other brush
// use pvRbrush, and when that is null call BRUSHOBJ_pvGetRbrush to have it realised; that call can
// answer null too.
struct BRUSHOBJ {
  ULONG iSolidColor;  // 0xFFFFFFFF: not a solid brush (see pvRbrush)
  PVOID pvRbrush;     // the driver's realised brush, null until realised
  FLONG flColorType;
};
// The same bit pattern that BRUSHOBJ_ulGetBrushColor answers for "no colour", so one constant fits
// both tests.
inline constexpr ULONG BRUSHOBJ_NOT_SOLID = 0xFFFFFFFFu;

struct CLIPOBJ {
  ULONG iUniq;
  // Right and bottom are exclusive: left 10 and right 20 cover the ten columns 10 to 19.
  RECTL rclBounds;
  BYTE iDComplexity;  // DC_TRIVIAL, DC_RECT, DC_COMPLEX
  BYTE iFComplexity;
  BYTE iMode;
  BYTE fjOptions;
};
// Nothing needs to be clipped. With DC_RECT, clipping to rclBounds is enough; with DC_COMPLEX,
// rclBounds merely encloses a region made of several rectangles, so drawing all of it would paint
// outside the clip. A null CLIPOBJ pointer also means no clipping.
inline constexpr BYTE DC_TRIVIAL = 0;
inline constexpr BYTE DC_RECT = 1;
inline constexpr BYTE DC_COMPLEX = 3;

struct XLATEOBJ {
  ULONG iUniq;
  FLONG flXlate;
  USHORT iSrcType;
  USHORT iDstType;
  ULONG cEntries;
  // Translation table with cEntries elements, indexed by the source pixel value: a 1 bit per pixel
  // source uses entries 0 and 1. Check cEntries before indexing, because a translation that does
  // not work by table has no entries here.
  ULONG* pulXlate;
};

// Opaque to a driver: it is handed on by pointer, and the transform itself is read through GDI's
// XFORMOBJ_* services.
struct XFORMOBJ {
  ULONG ulReserved;
};

struct COLORADJUSTMENT {
  WORD caSize;
  WORD caFlags;
  WORD caIlluminantIndex;
  // The gamma fields are scaled by 10000, so 10000 leaves a channel unchanged.
  WORD caRedGamma;
  WORD caGreenGamma;
  WORD caBlueGamma;
  WORD caReferenceBlack;
  WORD caReferenceWhite;
  // This and the three fields after it are signed, with 0 for no adjustment; reading them as WORD
  // would turn a small reduction into a large increase.
  SHORT caContrast;
  SHORT caBrightness;
  SHORT caColorfulness;
  SHORT caRedGreenTint;
};
// Twelve two-byte fields without padding; caSize is expected to carry this same number.
static_assert(sizeof(COLORADJUSTMENT) == 24);

struct FONTOBJ {
  ULONG iUniq;
  ULONG iFace;
  ULONG cxMax;
  // A set of bits, so test with & and not with ==; other bits may be set beside the type.
  FLONG flFontType;  // FO_TYPE_*
  ULONG_PTR iTTUniq;
  ULONG_PTR iFile;
  SIZE sizLogResPpi;  // the font's logical resolution, dots per inch
  ULONG ulStyleSize;
  // Belongs to the driver that consumes the font, which can keep its own per-font data here;
  // pvProducer belongs to the side that supplies the font.
  PVOID pvConsumer;
  PVOID pvProducer;
};
inline constexpr FLONG FO_TYPE_RASTER = 0x1;
inline constexpr FLONG FO_TYPE_DEVICE = 0x2;
inline constexpr FLONG FO_TYPE_TRUETYPE = 0x4;
inline constexpr FLONG FO_TYPE_OPENTYPE = 0x8;

// Glyph modes (DrvGetGlyphMode answers).
inline constexpr ULONG FO_HGLYPHS = 0;
// The DrvGetGlyphMode answer decides how GLYPHPOS.pgdf has to be read: as glyph bits for this
// mode, as a path for FO_PATHOBJ, and not at all for FO_HGLYPHS, where the handle alone is
// delivered.
inline constexpr ULONG FO_GLYPHBITS = 1;
inline constexpr ULONG FO_PATHOBJ = 2;

struct GLYPHPOS {
  HGLYPH hg;
  PVOID pgdf;  // the glyph's bits or path, as GDI produced it
  POINTL ptl;
};

struct STROBJ {
  ULONG cGlyphs;
  FLONG flAccel;
  // Non-zero when all glyphs advance by the same amount; zero means that each glyph's own position
  // has to be used.
  ULONG ulCharInc;
  RECTL rclBkGround;
  // Can be null, in which case the glyphs have to be fetched in batches through GDI's
  // STROBJ_bEnum. Code that walks cGlyphs entries from here must test for that first.
  GLYPHPOS* pgp;
  LPWSTR pwszOrg;
};

// PANOSE classification, 10 bytes.
struct PANOSE {
  BYTE bFamilyType, bSerifStyle, bWeight, bProportion, bContrast;
  BYTE bStrokeVariation, bArmStyle, bLetterform, bMidline, bXHeight;
};

// IFIMETRICS: a font's metrics; the dp* fields are byte offsets from the record's start.
struct IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  // To reach a string, add the offset to the record's address as a byte pointer and then cast;
  // adding it to an IFIMETRICS* would scale it by the size of the record. A copy of the structure
  // alone loses the strings, which lie behind it.
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;
  LONG lEmbedId;
  LONG lItalicAngle;
  LONG lCharBias;
  // An offset of 0 means there is no character set list; jWinCharSet then stands alone.
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  FLONG flInfo;  // FM_INFO_*
  USHORT fsSelection;
  USHORT fsType;
  // The fwd* metrics are in design units and scale by this value. With 2048 units per em, a cap
  // height of 1434 at 100 pixels per em is 1434 * 100 / 2048, about 70 pixels. Guard against 0
  // before dividing.
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  // Counted positive below the baseline, so the Windows cell height is ascender plus descender.
  // The Mac and Typo descenders are normally negative, and there the height is ascender minus
  // descender.
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  // These four are codes in the font's Windows character set; the wc* fields below give the
  // Unicode counterparts. Do not compare one kind with the other.
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
};
// The fields before flInfo take 48 bytes only if PTRDIFF is four bytes wide: 24 for the six
// offsets and 24 for the rest. An eight-byte PTRDIFF would move flInfo and everything after it, so
// 64-bit builds need the narrow type too.
static_assert(offsetof(IFIMETRICS, flInfo) == 48);

// FM_INFO_* values are bits of IFIMETRICS.flInfo and are unrelated to the FO_TYPE_* bits of
// FONTOBJ: TrueType is 0x1 here but 0x4 there.
inline constexpr FLONG FM_INFO_TECH_TRUETYPE = 0x00000001;
inline constexpr FLONG FM_INFO_TECH_BITMAP = 0x00000002;
inline constexpr FLONG FM_INFO_TECH_STROKE = 0x00000004;
inline constexpr FLONG FM_INFO_TECH_OUTLINE_NOT_TRUETYPE = 0x00000008;
inline constexpr FLONG FM_INFO_ARB_XFORMS = 0x00000010;
inline constexpr FLONG FM_INFO_1BPP = 0x00000020;
inline constexpr FLONG FM_INFO_4BPP = 0x00000040;
inline constexpr FLONG FM_INFO_8BPP = 0x00000080;
inline constexpr FLONG FM_INFO_16BPP = 0x00000100;
inline constexpr FLONG FM_INFO_24BPP = 0x00000200;
inline constexpr FLONG FM_INFO_32BPP = 0x00000400;
inline constexpr FLONG FM_INFO_INTEGER_WIDTH = 0x00000800;
inline constexpr FLONG FM_INFO_CONSTANT_WIDTH = 0x00001000;
inline constexpr FLONG FM_INFO_NOT_CONTIGUOUS = 0x00002000;
inline constexpr FLONG FM_INFO_TECH_MM = 0x00004000;
inline constexpr FLONG FM_INFO_RETURNS_OUTLINES = 0x00008000;
inline constexpr FLONG FM_INFO_RETURNS_STROKES = 0x00010000;
inline constexpr FLONG FM_INFO_RETURNS_BITMAPS = 0x00020000;
inline constexpr FLONG FM_INFO_DSIG = 0x00040000;
inline constexpr FLONG FM_INFO_RIGHT_HANDED = 0x00080000;
inline constexpr FLONG FM_INFO_INTEGRAL_SCALING = 0x00100000;
inline constexpr FLONG FM_INFO_90DEGREE_ROTATIONS = 0x00200000;
inline constexpr FLONG FM_INFO_OPTICALLY_FIXED_PITCH = 0x00400000;
inline constexpr FLONG FM_INFO_DO_NOT_ENUMERATE = 0x00800000;
inline constexpr FLONG FM_INFO_ISOTROPIC_SCALING_ONLY = 0x01000000;
inline constexpr FLONG FM_INFO_ANISOTROPIC_SCALING_ONLY = 0x02000000;
inline constexpr FLONG FM_INFO_TECH_CFF = 0x04000000;
inline constexpr FLONG FM_INFO_FAMILY_EQUIV = 0x08000000;
inline constexpr FLONG FM_INFO_DBCS_FIXED_PITCH = 0x10000000;
inline constexpr FLONG FM_INFO_NONNEGATIVE_AC = 0x20000000;
inline constexpr FLONG FM_INFO_IGNORE_TC_RA_ABLE = 0x40000000;
// Bit 31, so flInfo has to be handled as unsigned or tested with & against zero.
inline constexpr FLONG FM_INFO_TECH_TYPE1 = 0x80000000;

// ---- Escapes the plug-in answers itself.
inline constexpr ULONG QUERYESCSUPPORT = 8;   // input: the escape code asked about (DWORD)
// A caller asks about this escape by sending QUERYESCSUPPORT with a DWORD of 25 as input. Check
// that cjIn covers the DWORD before reading pvIn, and keep the answer in step with the escapes
// that are really handled.
inline constexpr ULONG DRAWPATTERNRECT = 25;

// DrvEndDoc flags.
inline constexpr FLONG ED_ABORTDOC = 0x1;

// ---- DDI function table that a driver hands to GDI (and a plug-in to Unidrv).
using PFN = LONG_PTR (*)();
// iFunc is the sole record of what pfn really is, since storing it as PFN drops the signature.
// Cast back to the PFN_Drv* type that belongs to the index before calling; a mismatched pair
// compiles and corrupts the call.
struct DRVFN {
  ULONG iFunc;  // INDEX_Drv*
  PFN pfn;
};
struct DRVENABLEDATA {
  ULONG iDriverVersion;
  // A number of DRVFN entries, not bytes: the array's size divided by sizeof(DRVFN).
  ULONG c;       // entries in pdrvfn
  // Just a pointer, so the table has to outlive the call that hands it over; an array with static
  // storage meets this, a local one does not.
  DRVFN* pdrvfn;
};
using PDRVENABLEDATA = DRVENABLEDATA*;

// DDI function indexes.
inline constexpr ULONG INDEX_DrvEnablePDEV = 0;
inline constexpr ULONG INDEX_DrvCompletePDEV = 1;
inline constexpr ULONG INDEX_DrvDisablePDEV = 2;
inline constexpr ULONG INDEX_DrvEnableSurface = 3;
inline constexpr ULONG INDEX_DrvDisableSurface = 4;
inline constexpr ULONG INDEX_DrvAssertMode = 5;
inline constexpr ULONG INDEX_DrvOffset = 6;
inline constexpr ULONG INDEX_DrvResetPDEV = 7;
inline constexpr ULONG INDEX_DrvDisableDriver = 8;
// The numbers are fixed by the interface and have gaps (9, 21, 36, 39 and 63 are absent), so they
// must not be renumbered or produced by counting. An array indexed by them needs room for the
// gaps.
inline constexpr ULONG INDEX_DrvCreateDeviceBitmap = 10;
inline constexpr ULONG INDEX_DrvDeleteDeviceBitmap = 11;
inline constexpr ULONG INDEX_DrvRealizeBrush = 12;
inline constexpr ULONG INDEX_DrvDitherColor = 13;
inline constexpr ULONG INDEX_DrvStrokePath = 14;
inline constexpr ULONG INDEX_DrvFillPath = 15;
inline constexpr ULONG INDEX_DrvStrokeAndFillPath = 16;
inline constexpr ULONG INDEX_DrvPaint = 17;
// In rop4 the low byte is the operation where the mask is set and the next byte the one where it
// is clear. 0xCCCC copies the source in both cases and so needs no mask. An operation without a
// source can arrive with a null psoSrc.
inline constexpr ULONG INDEX_DrvBitBlt = 18;
inline constexpr ULONG INDEX_DrvCopyBits = 19;
inline constexpr ULONG INDEX_DrvStretchBlt = 20;
inline constexpr ULONG INDEX_DrvSetPalette = 22;
inline constexpr ULONG INDEX_DrvTextOut = 23;
inline constexpr ULONG INDEX_DrvEscape = 24;
inline constexpr ULONG INDEX_DrvDrawEscape = 25;
inline constexpr ULONG INDEX_DrvQueryFont = 26;
inline constexpr ULONG INDEX_DrvQueryFontTree = 27;
inline constexpr ULONG INDEX_DrvQueryFontData = 28;
inline constexpr ULONG INDEX_DrvSetPointerShape = 29;
inline constexpr ULONG INDEX_DrvMovePointer = 30;
inline constexpr ULONG INDEX_DrvLineTo = 31;
inline constexpr ULONG INDEX_DrvSendPage = 32;
// Numeric order is not call order: a job runs DrvStartDoc (35), then DrvStartPage (33) and
// DrvSendPage (32) for a page, and DrvEndDoc (34) last.
inline constexpr ULONG INDEX_DrvStartPage = 33;
inline constexpr ULONG INDEX_DrvEndDoc = 34;
inline constexpr ULONG INDEX_DrvStartDoc = 35;
// Unlike the drawing calls, its signature receives the DHPDEV directly, with no SURFOBJ to take it
// from.
inline constexpr ULONG INDEX_DrvGetGlyphMode = 37;
inline constexpr ULONG INDEX_DrvSynchronize = 38;
inline constexpr ULONG INDEX_DrvSaveScreenBits = 40;
inline constexpr ULONG INDEX_DrvGetModes = 41;
inline constexpr ULONG INDEX_DrvFree = 42;
inline constexpr ULONG INDEX_DrvDestroyFont = 43;
inline constexpr ULONG INDEX_DrvQueryFontCaps = 44;
inline constexpr ULONG INDEX_DrvLoadFontFile = 45;
inline constexpr ULONG INDEX_DrvUnloadFontFile = 46;
inline constexpr ULONG INDEX_DrvFontManagement = 47;
inline constexpr ULONG INDEX_DrvQueryTrueTypeTable = 48;
inline constexpr ULONG INDEX_DrvQueryTrueTypeOutline = 49;
inline constexpr ULONG INDEX_DrvGetTrueTypeFile = 50;
inline constexpr ULONG INDEX_DrvQueryFontFile = 51;
inline constexpr ULONG INDEX_DrvMovePanning = 52;
inline constexpr ULONG INDEX_DrvQueryAdvanceWidths = 53;
inline constexpr ULONG INDEX_DrvSetPixelFormat = 54;
inline constexpr ULONG INDEX_DrvDescribePixelFormat = 55;
inline constexpr ULONG INDEX_DrvSwapBuffers = 56;
inline constexpr ULONG INDEX_DrvStartBanding = 57;
inline constexpr ULONG INDEX_DrvNextBand = 58;
inline constexpr ULONG INDEX_DrvGetDirectDrawInfo = 59;
inline constexpr ULONG INDEX_DrvEnableDirectDraw = 60;
inline constexpr ULONG INDEX_DrvDisableDirectDraw = 61;
inline constexpr ULONG INDEX_DrvQuerySpoolType = 62;
inline constexpr ULONG INDEX_DrvIcmCreateColorTransform = 64;
inline constexpr ULONG INDEX_DrvIcmDeleteColorTransform = 65;
inline constexpr ULONG INDEX_DrvIcmCheckBitmapBits = 66;
inline constexpr ULONG INDEX_DrvIcmSetDeviceGammaRamp = 67;
inline constexpr ULONG INDEX_DrvGradientFill = 68;
// Hooked separately from DrvStretchBlt (20): its signature adds a brush and a rop4 at the end, so
// one function cannot serve both indexes.
inline constexpr ULONG INDEX_DrvStretchBltROP = 69;
// The destination comes as POINTFIX corners, which are 28.4 fixed point: 10.5 pixels is 168. Shift
// by four bits before using them as pixel positions.
inline constexpr ULONG INDEX_DrvPlgBlt = 70;
inline constexpr ULONG INDEX_DrvAlphaBlend = 71;
inline constexpr ULONG INDEX_DrvSynthesizeFont = 72;
inline constexpr ULONG INDEX_DrvGetSynthesizedFontFiles = 73;
inline constexpr ULONG INDEX_DrvTransparentBlt = 74;
inline constexpr ULONG INDEX_DrvQueryPerBandInfo = 75;
inline constexpr ULONG INDEX_DrvQueryDeviceSupport = 76;

// ---- Signatures of the DDI calls a rendering plug-in hooks (stored in DRVFN as PFN).
using PFN_DrvBitBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                               POINTL* pptlBrush, ROP4 rop4);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                 RECTL* prclDest, POINTL* pptlSrc);
using PFN_DrvStretchBlt = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                   XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                   RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
using PFN_DrvTextOut = BOOL (*)(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                MIX mix);
using PFN_DrvEscape = ULONG (*)(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
using PFN_DrvLineTo = BOOL (*)(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                               RECTL* prclBounds, MIX mix);
using PFN_DrvSendPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvStartPage = BOOL (*)(SURFOBJ* pso);
using PFN_DrvEndDoc = BOOL (*)(SURFOBJ* pso, FLONG fl);
using PFN_DrvStartDoc = BOOL (*)(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
using PFN_DrvGetGlyphMode = ULONG (*)(DHPDEV dhpdev, FONTOBJ* pfo);
using PFN_DrvStretchBltROP = BOOL (*)(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                      RECTL* prclSrc, POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
using PFN_DrvPlgBlt = BOOL (*)(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo,
                               COLORADJUSTMENT* pca, POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl,
                               POINTL* pptl, ULONG iMode);
using PFN_DrvTransparentBlt = BOOL (*)(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                       RECTL* prclDst, RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
using PFN_DrvQueryDeviceSupport = BOOL (*)(SURFOBJ* pso, XLATEOBJ* pxlo, XFORMOBJ* pxo, ULONG iType, ULONG cjIn,
                                           PVOID pvIn, ULONG cjOut, PVOID pvOut);
