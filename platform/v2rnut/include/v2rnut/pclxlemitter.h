// PCLXLEmitter: the render-utility library's PCL XL operator writer.
//
// Each operation appends one PCL XL operator of the published protocol, preceded by its
// attribute list, to the caller's ByteBuffer and answers true. The stream binding is
// little-endian (the header text starts with ")"): every attribute is its value
// (data-type tag, then the value, low byte first), then the attribute id (0xF8 and the
// one-byte id); the operator tag follows its attributes.
//
// An operation that cannot encode its arguments (an array longer than 65535 elements, a
// byte attribute outside 0..255, a non-finite or non-positive size, a null text, a page
// origin, cursor or rectangle coordinate outside -32768..32767) appends nothing and
// answers false, so a caller's buffer never holds half an operator.
//
// Encoding choices that the protocol leaves to the writer, fixed here for every caller:
// - arrays carry their element count as uint16 (C1 nn nn), even when short;
// - text (comments, font, media and stream-header names) is the ANSI (Windows-1252)
//   form of the CXString, the same bytes that PJL text gets, without a NUL;
// - coordinates (page origin, cursor, rectangle) use the sint16 forms, the widest the
//   protocol gives PageOrigin, Point and BoundingBox (so no value past 16 bits);
// - RGB colours are COLORREF values (0x00BBGGRR: red in the low byte), sent as a
//   3-byte RGBColor array in the order red, green, blue.
#pragma once

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/types.h"

class PCLXLEmitter {
 public:
  // ---- Session and data source.
  // Appends `text` as raw ANSI bytes: the stream header (") HP-PCL XL;...\n"), which
  // is not an operator.
  bool xlputstring(const CXString& text, ByteBuffer& out);
  // BeginSession: UnitsPerMeasure (x, y units per measure, such as 600 x 600 dots per
  // inch), Measure (0 inch, 1 millimetre, 2 tenth of a millimetre) and ErrorReport
  // (3 = back channel and error page).
  bool xl_beginsession(WORD unitsX, WORD unitsY, BYTE measure, BYTE errorReport, ByteBuffer& out);
  bool xl_endsession(ByteBuffer& out);
  // OpenDataSource: SourceType (0 default) and DataOrg (1 binary, low byte first).
  bool xl_opendatasource(BYTE sourceType, BYTE dataOrg, ByteBuffer& out);
  bool xl_closedatasource(ByteBuffer& out);

  // ---- Pages.
  // BeginPage with a MediaSize enumeration code. The trailing arguments are optional
  // attributes; a negative value leaves its attribute out:
  // - mediaSource: MediaSource code (0..255);
  // - mediaType: MediaType name (empty = left out);
  // - mediaDestination: MediaDestination code (0..255);
  // - pageMode with duplex: with `duplex` the DuplexPageMode (0 horizontal binding,
  //   1 vertical binding); without it SimplexPageMode 0 (front side) whenever pageMode
  //   is not negative;
  // - duplexPageSide: DuplexPageSide (0 front, 1 back).
  bool xl_beginpage(BYTE orientation, INT mediaSource, BYTE mediaSizeCode, const CXString& mediaType,
                    INT mediaDestination, INT pageMode, bool duplex, INT duplexPageSide, ByteBuffer& out);
  // BeginPage with a MediaSize name (such as "A4" or "na-8x10"), sent as a byte array.
  bool xl_beginpage(BYTE orientation, INT mediaSource, const CXString& mediaSizeName, const CXString& mediaType,
                    INT mediaDestination, INT pageMode, bool duplex, INT duplexPageSide, ByteBuffer& out);
  // BeginPage with a custom page: CustomMediaSize width x length (real32, both > 0) in
  // CustomMediaSizeUnits `units` (0 inch, 1 millimetre, 2 tenth of a millimetre).
  bool xl_beginpage(BYTE orientation, INT mediaSource, FLOAT width, FLOAT length, BYTE units,
                    const CXString& mediaType, INT mediaDestination, INT pageMode, bool duplex, INT duplexPageSide,
                    ByteBuffer& out);
  // EndPage with PageCopies `copies`; 0 copies is written as such.
  bool xl_endpage(WORD copies, ByteBuffer& out);
  // Comment: CommentData holds the ANSI bytes of `text` (an empty text gives an empty
  // array).
  bool xl_comment(const CXString& text, ByteBuffer& out);

  // ---- Page coordinate system.
  // SetPageRotation by `angle` degrees (PageAngle, sint16; such as 90 or -90).
  bool xl_setpagerotation(SHORT angle, ByteBuffer& out);
  bool xl_setpagedefaultctm(ByteBuffer& out);
  // SetPageOrigin to (x, y) in the session's units (dots).
  bool xl_setpageorigin(INT x, INT y, ByteBuffer& out);
  // SetPageScale by sx x sy (real32).
  bool xl_setpagescale(FLOAT sx, FLOAT sy, ByteBuffer& out);

  // ---- Graphics state.
  bool xl_pushgs(ByteBuffer& out);
  bool xl_popgs(ByteBuffer& out);
  bool xl_setcliptopage(ByteBuffer& out);
  // SetColorSpace: 1 gray, 2 RGB.
  bool xl_setcolorspace_simple(BYTE colorSpace, ByteBuffer& out);
  // SetROP with the ternary raster operation `rop3` (such as 204 source copy, 252).
  bool xl_setrop(BYTE rop3, ByteBuffer& out);
  // SetSourceTxMode and SetPaintTxMode: 0 opaque, 1 transparent.
  bool xl_setsourcetxmode(BYTE txMode, ByteBuffer& out);
  bool xl_setpainttxmode(BYTE txMode, ByteBuffer& out);
  // SetBrushSource and SetPenSource with an RGB colour (COLORREF, see above); the colour
  // space must be RGB.
  bool xl_setbrushsource_rgb(DWORD colorRef, ByteBuffer& out);
  bool xl_setpensource_rgb(DWORD colorRef, ByteBuffer& out);
  // SetPenSource with the null pen (outlines are not drawn).
  bool xl_setpensource_null(ByteBuffer& out);

  // ---- Colour rendering (class 3.0 operators).
  // SetColorTreatment: ColorTreatment `treatment` (such as 0 none, 1 screen match,
  // 2 vivid).
  bool xl_setcolortreatment(BYTE treatment, ByteBuffer& out);
  // SetColorTrapping for all object types: AllObjectTypes `mode`.
  bool xl_setcolortrapping(BYTE mode, ByteBuffer& out);
  // SetAdaptiveHalftoning with `value` in the object-type attribute whose id is
  // `objectTypesAttribute`: 29 AllObjectTypes, 30 TextObjects, 31 VectorObjects,
  // 32 RasterObjects; any other id is refused.
  bool xl_setadaptivehalftoning(BYTE value, BYTE objectTypesAttribute, ByteBuffer& out);
  // SetAdaptiveHalftoning with one value each for text, vector and raster objects.
  bool xl_setadaptivehalftoning_text_vector_raster(BYTE text, BYTE vector, BYTE raster, ByteBuffer& out);

  // ---- Paths and text.
  bool xl_newpath(ByteBuffer& out);
  // RectanglePath: BoundingBox from (x1, y1) to (x2, y2) in dots.
  bool xl_rectanglepath(INT x1, INT y1, INT x2, INT y2, ByteBuffer& out);
  bool xl_paintpath(ByteBuffer& out);
  // SetCursor to (x, y) in dots.
  bool xl_setcursor(INT x, INT y, ByteBuffer& out);
  // SetFont: FontName (ANSI bytes of `name`, such as "Arial" padded with blanks to 16),
  // CharSize `size` in dots (real32) and SymbolSet (such as 629 for 19U).
  bool xl_SetFont(const CXString& name, FLOAT size, WORD symbolSet, ByteBuffer& out);
  // Text: `count` UTF-16 units of `text` as 16-bit character codes (TextData), the
  // x advances in dots (XSpacingData, `count` values), and y advances (YSpacingData)
  // only when `yAdvances` is not null. A null text or x advances, or count 0, is refused.
  bool xl_Text(WORD count, const WCHAR* text, const SHORT* xAdvances, const SHORT* yAdvances, ByteBuffer& out);
};
