// Byte layouts that the driver stores, copies or reads as raw bytes, and the numbering of
// the codes that travel between the host and the plug-in.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "ddi/ddi.h"

// DEVMODEW: the public part, byte for byte as Windows lays it out.
static_assert(sizeof(DEVMODEW) == 220);
// With 4-byte alignment the 220-byte structure has no tail padding, and a private part placed
// straight after it is aligned for DWORD fields too.
static_assert(alignof(DEVMODEW) == 4);
static_assert(offsetof(DEVMODEW, dmDeviceName) == 0);
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64);
static_assert(offsetof(DEVMODEW, dmDriverVersion) == 66);
// Read at run time to find the private part, which begins dmSize bytes from the start of the
// block.
static_assert(offsetof(DEVMODEW, dmSize) == 68);
static_assert(offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmOrientation) == 76);
static_assert(offsetof(DEVMODEW, dmPaperSize) == 78);
static_assert(offsetof(DEVMODEW, dmPaperLength) == 80);
static_assert(offsetof(DEVMODEW, dmPaperWidth) == 82);
static_assert(offsetof(DEVMODEW, dmScale) == 84);
static_assert(offsetof(DEVMODEW, dmCopies) == 86);
static_assert(offsetof(DEVMODEW, dmDefaultSource) == 88);
static_assert(offsetof(DEVMODEW, dmPrintQuality) == 90);
// Shares its bytes with the paper fields: a POINTL at 76 covers 76 to 83, the place of
// dmOrientation, dmPaperSize, dmPaperLength and dmPaperWidth. Writing one view overwrites the
// other.
static_assert(offsetof(DEVMODEW, dmPosition) == 76);
static_assert(offsetof(DEVMODEW, dmColor) == 92);
static_assert(offsetof(DEVMODEW, dmDuplex) == 94);
static_assert(offsetof(DEVMODEW, dmYResolution) == 96);
static_assert(offsetof(DEVMODEW, dmTTOption) == 98);
static_assert(offsetof(DEVMODEW, dmCollate) == 100);
// 32 UTF-16 units take 64 bytes, so the name ends at 166, where dmLogPixels follows. A 4-byte
// wchar_t would push everything after it out of place.
static_assert(offsetof(DEVMODEW, dmFormName) == 102);
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(offsetof(DEVMODEW, dmBitsPerPel) == 168);
static_assert(offsetof(DEVMODEW, dmPelsWidth) == 172);
static_assert(offsetof(DEVMODEW, dmPelsHeight) == 176);
// Two names for the same four bytes, so a block carries either the one or the other.
static_assert(offsetof(DEVMODEW, dmNup) == 180 && offsetof(DEVMODEW, dmDisplayFlags) == 180);
static_assert(offsetof(DEVMODEW, dmDisplayFrequency) == 184);
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188);
static_assert(offsetof(DEVMODEW, dmICMIntent) == 192);
static_assert(offsetof(DEVMODEW, dmMediaType) == 196);
static_assert(offsetof(DEVMODEW, dmDitherType) == 200);
static_assert(offsetof(DEVMODEW, dmReserved1) == 204);
static_assert(offsetof(DEVMODEW, dmPanningWidth) == 212);
// The last field: 216 plus 4 bytes gives the full size of 220.
static_assert(offsetof(DEVMODEW, dmPanningHeight) == 216);

// Other records read byte-wise.
static_assert(sizeof(OEM_DMEXTRAHEADER) == 12 && offsetof(OEM_DMEXTRAHEADER, dwVersion) == 8);
static_assert(sizeof(BITMAPINFOHEADER) == 40 && offsetof(BITMAPINFOHEADER, biSizeImage) == 20);
static_assert(sizeof(PUBLISHERINFO) == 8);
static_assert(sizeof(OEMMEMORYUSAGE) == 12);
static_assert(sizeof(PDEV_ADJUST_GRAPHICS_RESOLUTION) == 8);
static_assert(sizeof(PDEV_ADJUST_IMAGEABLE_ORIGIN_AREA) == 16);
// LOGFONTW is five 4-byte numbers, eight single bytes and a 64-byte face name: 20 + 8 + 64 = 92.
static_assert(sizeof(LOGFONTW) == 92 && sizeof(COLORADJUSTMENT) == 24);
static_assert(offsetof(IFIMETRICS, flInfo) == 48);

// Records Unidrv and GDI hand over by pointer, laid out as on 64-bit Windows, so that a
// field moved or a width changed shows here and not as a misread in a hook.
static_assert(sizeof(DEVOBJ) == 64 && offsetof(DEVOBJ, pdevOEM) == 8 && offsetof(DEVOBJ, hPrinter) == 24 &&
              offsetof(DEVOBJ, pPublicDM) == 40 && offsetof(DEVOBJ, pOEMDM) == 48);
// Pointers and handles take 8 bytes and start at multiples of 8. cbBufSize ends at 68, and the
// size is rounded up to 72 so that the pointers stay aligned in an array.
static_assert(sizeof(OEMDMPARAM) == 72 && offsetof(OEMDMPARAM, hPrinter) == 16 &&
              offsetof(OEMDMPARAM, pPublicDMIn) == 32 && offsetof(OEMDMPARAM, pOEMDMIn) == 48 &&
              offsetof(OEMDMPARAM, pOEMDMOut) == 56 && offsetof(OEMDMPARAM, cbBufSize) == 64);
// ptOffset fills bytes 4 to 11, so four bytes of padding precede the pointer at 16.
static_assert(sizeof(IPPARAMS) == 32 && offsetof(IPPARAMS, ptOffset) == 4 && offsetof(IPPARAMS, pHalftoneOption) == 16 &&
              offsetof(IPPARAMS, bBanding) == 24 && offsetof(IPPARAMS, bBlankBand) == 28);
static_assert(sizeof(UNIFONTOBJ) == 24 && offsetof(UNIFONTOBJ, pIFIMetrics) == 8);
static_assert(sizeof(SURFOBJ) == 80 && offsetof(SURFOBJ, dhpdev) == 16 && offsetof(SURFOBJ, sizlBitmap) == 32 &&
              offsetof(SURFOBJ, pvScan0) == 56 && offsetof(SURFOBJ, lDelta) == 64 &&
              offsetof(SURFOBJ, iBitmapFormat) == 72 && offsetof(SURFOBJ, iType) == 76);
static_assert(sizeof(BRUSHOBJ) == 24 && offsetof(BRUSHOBJ, pvRbrush) == 8 && offsetof(BRUSHOBJ, flColorType) == 16);
// The rectangle needs only 4-byte alignment, so it follows the first field directly and ends at
// 20, where iDComplexity sits.
static_assert(sizeof(CLIPOBJ) == 24 && offsetof(CLIPOBJ, rclBounds) == 4 && offsetof(CLIPOBJ, iDComplexity) == 20);
static_assert(sizeof(FONTOBJ) == 64 && offsetof(FONTOBJ, flFontType) == 12 && offsetof(FONTOBJ, sizLogResPpi) == 32 &&
              offsetof(FONTOBJ, pvProducer) == 56);
static_assert(sizeof(STROBJ) == 48 && offsetof(STROBJ, rclBkGround) == 12 && offsetof(STROBJ, pgp) == 32);
static_assert(sizeof(GLYPHPOS) == 24 && offsetof(GLYPHPOS, ptl) == 16);
// Only offsets are pinned for this record, not its total size. usWinWeight ends at 48, exactly
// where flInfo was asserted above.
static_assert(offsetof(IFIMETRICS, usWinWeight) == 46 && offsetof(IFIMETRICS, fwdUnitsPerEm) == 56 &&
              offsetof(IFIMETRICS, chFirstChar) == 108 && offsetof(IFIMETRICS, rclFontBox) == 144 &&
              offsetof(IFIMETRICS, panose) == 172);
// The pattern pointers lie 8 bytes apart: pHTPatA at 280 and pHTPatC at 296 leave 288 for the one
// between them.
static_assert(sizeof(GDIINFO) == 320 && offsetof(GDIINFO, ptlPhysOffset) == 88 && offsetof(GDIINFO, ciDevice) == 108 &&
              offsetof(GDIINFO, ulHTPatternSize) == 236 && offsetof(GDIINFO, cxHTPat) == 272 &&
              offsetof(GDIINFO, pHTPatA) == 280 && offsetof(GDIINFO, pHTPatC) == 296);
static_assert(sizeof(DEVINFO) == 312 && offsetof(DEVINFO, cFonts) == 280 && offsetof(DEVINFO, iDitherFormat) == 284 &&
              offsetof(DEVINFO, hpalDefault) == 296 && offsetof(DEVINFO, flGraphicsCaps2) == 304);
static_assert(sizeof(DRVFN) == 16 && sizeof(DRVENABLEDATA) == 16 && offsetof(DRVENABLEDATA, pdrvfn) == 8);
// Eight 2-byte fields, with usWeekday last at 7 * 2 = 14. Code that fills the record by position
// depends on this order.
static_assert(sizeof(ENG_TIME_FIELDS) == 16 && offsetof(ENG_TIME_FIELDS, usWeekday) == 14);
static_assert(sizeof(PRINT_FEATURE_OPTION) == 16);

// Codes whose numbers are fixed by the platform.
static_assert(DMPAPER_LETTER == 1 && DMPAPER_A4 == 9 && DMPAPER_ENV_B5 == 34 && DMPAPER_A6 == 70);
static_assert(DMPAPER_B6_JIS == 88 && DMPAPER_P16K == 93 && DMPAPER_PENV_10_ROTATED == 118 && DMPAPER_USER == 256);
static_assert(DMBIN_FORMSOURCE == 15 && DMBIN_LARGECAPACITY == 11 && DMBIN_CASSETTE == 14);
// One sum covers nine flags: the three paper flags give 0xE, copies and colour 0x900, duplex and
// collate 0x9000, form name 0x10000 and media type 0x2000000.
static_assert((DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_COLOR | DM_DUPLEX | DM_COLLATE |
               DM_FORMNAME | DM_MEDIATYPE) == 0x0201990Eu);
static_assert(DM_ICMMETHOD == 0x800000 && DM_DITHERTYPE == 0x4000000 && DMICMMETHOD_DEVICE == 4);
static_assert(DC_FIELDS == 1 && DC_BINNAMES == 12 && DC_PAPERNAMES == 16 && DC_COLLATE == 22);
static_assert(DC_PRINTRATEUNIT == 27 && DC_MEDIAREADY == 29 && DC_MEDIATYPES == 35);
static_assert(PRINTRATEUNIT_PPM == 1 && PRINTRATEUNIT_IPM == 4);
// These are format codes and not bit depths: 8 bits per pixel is code 3, while code 8 means
// run-length encoded data.
static_assert(BMF_1BPP == 1 && BMF_8BPP == 3 && BMF_24BPP == 5 && BMF_32BPP == 6 && BMF_8RLE == 8);
static_assert(HT_PATSIZE_USER == 18 && GCAPS_DONTJOURNAL == 0x2000);
static_assert(FM_INFO_TECH_BITMAP == 0x2 && FM_INFO_RETURNS_BITMAPS == 0x20000);
static_assert(FO_TYPE_RASTER == 1 && FO_TYPE_DEVICE == 2 && FO_TYPE_TRUETYPE == 4);
// FO_GLYPHBITS and FO_PATHOBJ repeat the numbers 1 and 2 of the font types above. They are glyph
// mode answers, so the two sets must not be mixed.
static_assert(FO_GLYPHBITS == 1 && FO_PATHOBJ == 2 && STYPE_BITMAP == 0);
static_assert(QUERYESCSUPPORT == 8 && DRAWPATTERNRECT == 25);
static_assert(OEMDM_SIZE == 1 && OEMDM_DEFAULT == 2 && OEMDM_CONVERT == 3 && OEMDM_MERGE == 4);
static_assert(OEMGI_GETSIGNATURE == 1 && OEMGI_GETVERSION == 3 && OEMGI_GETPUBLISHERINFO == 4 &&
              OEMGI_GETREQUESTEDHELPERINTERFACES == 5);
static_assert(PDEV_ADJUST_GRAPHICS_RESOLUTION_TYPE == 4 && PDEV_ADJUST_IMAGEABLE_ORIGIN_AREA_TYPE == 8 &&
              PDEV_ADJUST_PHYSICAL_PAPER_SIZE_TYPE == 16);
static_assert(SVI_NUMDATABYTES == 0 && SVI_WIDTHINBYTES == 1 && SVI_DESTX == 5 && SVI_DESTY == 6);
static_assert(SVI_PHYSPAPERLENGTH == 15 && SVI_PHYSPAPERWIDTH == 16 && SVI_TEXTYRES == 25 && SVI_TEXTXRES == 26);

// The fifteen hooked DDI calls.
static_assert(INDEX_DrvBitBlt == 18 && INDEX_DrvCopyBits == 19 && INDEX_DrvStretchBlt == 20);
// The indexes have gaps, so they cannot be derived by counting from the first.
static_assert(INDEX_DrvTextOut == 23 && INDEX_DrvEscape == 24 && INDEX_DrvLineTo == 31);
static_assert(INDEX_DrvSendPage == 32 && INDEX_DrvStartPage == 33 && INDEX_DrvEndDoc == 34);
static_assert(INDEX_DrvStartDoc == 35 && INDEX_DrvGetGlyphMode == 37 && INDEX_DrvStretchBltROP == 69);
static_assert(INDEX_DrvPlgBlt == 70 && INDEX_DrvTransparentBlt == 74 && INDEX_DrvQueryDeviceSupport == 76);

namespace {

// Copies the bytes instead of casting the address, so any offset works regardless of alignment.
// The value comes out in the machine's own byte order, so the name holds on little-endian hosts.
// There is no bounds check: offset plus the size of T must stay within the vector.
template <typename T>
T ReadLE(const std::vector<BYTE>& bytes, size_t offset) {
  T v{};
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// A DEVMODE with a private part, as the spooler hands it over: one block of bytes that
// other code reads at fixed offsets and at dmSize.
TEST(DevmodeLayout, FieldsAndPrivatePartSitAtTheirByteOffsets) {
  // 220 + 12 = 232 bytes, all zero, so a field that is not set below reads as 0.
  std::vector<BYTE> block(sizeof(DEVMODEW) + sizeof(OEM_DMEXTRAHEADER), 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(block.data());
  // Copies 6 bytes: two UTF-16 units and the terminator.
  std::memcpy(dm->dmFormName, u"A4", sizeof(u"A4"));
  // Must be set before `extra` is computed, which adds it to the start of the block. Left at 0, it
  // would place the private header over dmDeviceName.
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = sizeof(OEM_DMEXTRAHEADER);
  // Width, duplex and colour method are filled without their flags, since this test looks at where
  // bytes land and not at which fields count as set.
  dm->dmFields = DM_PAPERSIZE | DM_FORMNAME;
  dm->dmPaperSize = DMPAPER_A4;
  dm->dmPaperWidth = 2100;
  dm->dmDuplex = DMDUP_VERTICAL;
  dm->dmICMMethod = DMICMMETHOD_DEVICE;
  auto* extra = reinterpret_cast<OEM_DMEXTRAHEADER*>(block.data() + dm->dmSize);
  extra->dwSize = sizeof(OEM_DMEXTRAHEADER);
  extra->dwSignature = 0x564C4E31;

  // From here on the offsets are plain numbers, so the bytes are checked independently of the
  // structure that wrote them.
  EXPECT_EQ(ReadLE<WORD>(block, 68), 220);
  EXPECT_EQ(ReadLE<WORD>(block, 70), 12);
  // DM_PAPERSIZE is 0x2 and DM_FORMNAME 0x10000, together 0x10002.
  EXPECT_EQ(ReadLE<DWORD>(block, 72), 0x10002u);
  EXPECT_EQ(ReadLE<SHORT>(block, 78), 9);
  EXPECT_EQ(ReadLE<SHORT>(block, 82), 2100);
  EXPECT_EQ(ReadLE<SHORT>(block, 94), 2);
  EXPECT_EQ(ReadLE<char16_t>(block, 102), u'A');
  // The second character lies 2 bytes after the first, which confirms 16-bit units.
  EXPECT_EQ(ReadLE<char16_t>(block, 104), u'4');
  EXPECT_EQ(ReadLE<DWORD>(block, 188), 4u);
  // 220 is where the public part ends, so this is the header's dwSize, with dwSignature 4 bytes
  // later at 224.
  EXPECT_EQ(ReadLE<DWORD>(block, 220), 12u);
  EXPECT_EQ(ReadLE<DWORD>(block, 224), 0x564C4E31u);
}

}  // namespace
