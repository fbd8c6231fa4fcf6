// PCLXLEmitter: builds each operator in a local writer and appends it to the caller's
// buffer only when every argument encoded, so a refused call leaves the buffer as it was.
#include "v2rnut/pclxlemitter.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "pclxltags.h"

namespace {

using pclxl::Attr;
using pclxl::Op;
using pclxl::Type;

// Largest count that UInt16Count can write without loss. An array of 65536 elements would
// otherwise be announced as 0 while its data still followed.
constexpr size_t kMaxArray = 0xFFFF;  // array counts travel as uint16

// Has to run on the full INT before any narrowing: 40000 cast straight to SHORT would come out as
// -25536 and look like a valid coordinate.
bool FitsSInt16(INT v) { return v >= std::numeric_limits<SHORT>::min() && v <= std::numeric_limits<SHORT>::max(); }

// One operator under construction: values, attribute ids and the operator tag, in
// stream order. `ok` turns false on the first argument that cannot be encoded.
class XlWriter {
 public:
  // Shows the layout that the other attribute writers share: type tag, value, then id. ColorSpace
  // 2, for example, becomes C0 02 F8 03.
  void UByte(Attr a, BYTE v) {
    Put(Type::UByte);
    bytes_.push_back(v);
    Id(a);
  }
  // A byte attribute from an int argument: negative leaves it out, above 255 fails.
  void OptionalUByte(Attr a, INT v) {
    // Zero is a real value and is written; with -1 neither tag nor id reaches the stream, so the
    // attribute is absent rather than empty.
    if (v < 0) return;
    if (v > 0xFF) {
      // Later calls on this writer may still add bytes after a failure. That does no harm, because
      // AppendTo discards the whole operator once ok is false.
      ok = false;
      return;
    }
    UByte(a, static_cast<BYTE>(v));
  }
  void UInt16(Attr a, WORD v) {
    Put(Type::UInt16);
    U16(v);
    Id(a);
  }
  void SInt16(Attr a, SHORT v) {
    Put(Type::SInt16);
    // The cast keeps the two's complement bits, so -90 becomes 0xFFA6 and is sent as A6 FF.
    U16(static_cast<WORD>(v));
    Id(a);
  }
  void Real32(Attr a, FLOAT v) {
    Put(Type::Real32);
    F32(v);
    Id(a);
  }
  void UInt16XY(Attr a, WORD x, WORD y) {
    // One tag covers the pair and one id closes it; x must come first. 600 by 600 gives D1 58 02
    // 58 02, then the id.
    Put(Type::UInt16XY);
    U16(x);
    U16(y);
    Id(a);
  }
  void Real32XY(Attr a, FLOAT x, FLOAT y) {
    Put(Type::Real32XY);
    F32(x);
    F32(y);
    Id(a);
  }
  // Coordinates in their sint16 form, the widest that the protocol allows for a page
  // origin, a point or a bounding box; a value outside it fails the operator.
  void Coordinates(Attr a, std::initializer_list<INT> values, Type type) {
    // All values are checked before the first byte is written. Since ok is only ever lowered, a
    // failure from an earlier attribute also stops this one.
    for (INT v : values) ok = ok && FitsSInt16(v);
    if (!ok) return;
    // The tag has to match the number of values, as nothing here compares them: SInt16XY goes with
    // two values and SInt16Box with four.
    Put(type);
    for (INT v : values) U16(static_cast<WORD>(static_cast<SHORT>(v)));
    Id(a);
  }
  void UByteArray(Attr a, const std::string& bytes) {
    // Count writes the array header itself, so on success only the elements and the id remain. The
    // text "A4" sent as MediaSize gives C8 C1 02 00 41 34 F8 25.
    if (!Count(Type::UByteArray, bytes.size())) return;
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    Id(a);
  }
  template <class T>
  void Array16(Attr a, Type type, const T* values, size_t count) {
    if (!Count(type, count)) return;
    // Serves both character codes and signed advances: the cast to WORD preserves the bit pattern,
    // and `type` alone tells the reader whether the elements are signed.
    for (size_t i = 0; i < count; ++i) U16(static_cast<WORD>(values[i]));
    Id(a);
  }
  // Must be the last write before AppendTo, because the operator tag follows its attribute list in
  // the stream.
  void Operator(Op op) { bytes_.push_back(static_cast<BYTE>(op)); }

  // Appends the operator to `out` when every part encoded; answers whether it did.
  bool AppendTo(ByteBuffer& out) const {
    // The single point where bytes reach the caller's buffer. Everything before it went to bytes_,
    // so a refusal needs no rollback.
    if (!ok) return false;
    out.append(bytes_.data(), static_cast<DWORD>(bytes_.size()));
    return true;
  }

  // Starts true and is never set back to true after a failure, so one writer serves exactly one
  // operator.
  bool ok = true;

 private:
  void Put(Type t) { bytes_.push_back(static_cast<BYTE>(t)); }
  void Id(Attr a) {
    bytes_.push_back(pclxl::kAttrUByte);
    bytes_.push_back(static_cast<BYTE>(a));
  }
  void U16(WORD v) {
    // Low byte first, to match the little-endian binding: 600 is 0x0258 and goes out as 58 02.
    bytes_.push_back(static_cast<BYTE>(v & 0xFF));
    bytes_.push_back(static_cast<BYTE>(v >> 8));
  }
  void F32(FLOAT v) {
    // Takes the bit pattern of the float, not a converted number. 8.5 is 0x41080000, which the
    // loop sends as 00 00 08 41.
    const uint32_t u = std::bit_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<BYTE>(u >> shift));
  }
  // Array header: type tag and the element count as uint16.
  bool Count(Type t, size_t count) {
    // Refuses before the tag is written. Callers must stop on false, or elements would follow
    // without a header.
    if (count > kMaxArray) {
      ok = false;
      return false;
    }
    Put(t);
    UInt16Count(static_cast<WORD>(count));
    return true;
  }
  void UInt16Count(WORD count) {
    // The count carries its own UInt16 tag, so an array of three elements starts with its type tag
    // and then C1 03 00.
    Put(Type::UInt16);
    U16(count);
  }

  std::vector<BYTE> bytes_;
};

// An operator without attributes.
bool Bare(Op op, ByteBuffer& out) {
  // With no attribute to encode, ok stays true, so these operators add exactly one byte and answer
  // true.
  XlWriter w;
  w.Operator(op);
  return w.AppendTo(out);
}

// An operator with one ubyte attribute.
bool WithUByte(Attr a, BYTE v, Op op, ByteBuffer& out) {
  XlWriter w;
  w.UByte(a, v);
  w.Operator(op);
  return w.AppendTo(out);
}

// The ANSI bytes of an RGB COLORREF (0x00BBGGRR) in the order red, green, blue.
std::string RgbBytes(DWORD colorRef) {
  // The braces build a string of exactly three chars, so zero bytes count as data and do not end
  // it. 0x000000FF (pure red) gives FF 00 00.
  return {static_cast<char>(colorRef & 0xFF), static_cast<char>((colorRef >> 8) & 0xFF),
          static_cast<char>((colorRef >> 16) & 0xFF)};
}

// The BeginPage attributes after the media size, shared by the three page-size forms.
void PageTail(XlWriter& w, const CXString& mediaType, INT mediaDestination, INT pageMode, bool duplex,
              INT duplexPageSide) {
  // An empty name drops the attribute altogether, whereas xl_comment sends an empty array for an
  // empty text.
  if (!mediaType.IsEmpty()) w.UByteArray(Attr::MediaType, mediaType.GetAsMultiByte());
  w.OptionalUByte(Attr::MediaDestination, mediaDestination);
  // A negative pageMode leaves out both the simplex and the duplex attribute, whatever `duplex`
  // says. Without duplex the value itself is not sent: a pageMode of 1 still writes
  // SimplexPageMode 0.
  if (pageMode >= 0) {
    if (duplex)
      w.OptionalUByte(Attr::DuplexPageMode, pageMode);
    else
      w.UByte(Attr::SimplexPageMode, 0);
  }
  w.OptionalUByte(Attr::DuplexPageSide, duplexPageSide);
  // The tail also closes the operator, so callers must add the orientation, source and size
  // attributes before calling it.
  w.Operator(Op::BeginPage);
}

}  // namespace

// ---- Session and data source.

bool PCLXLEmitter::xlputstring(const CXString& text, ByteBuffer& out) {
  // Bypasses XlWriter because this text carries no tags or attributes. The length comes from the
  // string's size, so no terminator is sent.
  const std::string bytes = text.GetAsMultiByte();
  out.append(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  return true;
}

bool PCLXLEmitter::xl_beginsession(WORD unitsX, WORD unitsY, BYTE measure, BYTE errorReport, ByteBuffer& out) {
  XlWriter w;
  w.UInt16XY(Attr::UnitsPerMeasure, unitsX, unitsY);
  w.UByte(Attr::Measure, measure);
  w.UByte(Attr::ErrorReport, errorReport);
  w.Operator(Op::BeginSession);
  return w.AppendTo(out);
}

bool PCLXLEmitter::xl_endsession(ByteBuffer& out) { return Bare(Op::EndSession, out); }

bool PCLXLEmitter::xl_opendatasource(BYTE sourceType, BYTE dataOrg, ByteBuffer& out) {
  XlWriter w;
  w.UByte(Attr::SourceType, sourceType);
  w.UByte(Attr::DataOrg, dataOrg);
  w.Operator(Op::OpenDataSource);
  return w.AppendTo(out);
}

bool PCLXLEmitter::xl_closedatasource(ByteBuffer& out) { return Bare(Op::CloseDataSource, out); }

// ---- Pages.

bool PCLXLEmitter::xl_beginpage(BYTE orientation, INT mediaSource, BYTE mediaSizeCode, const CXString& mediaType,
                                INT mediaDestination, INT pageMode, bool duplex, INT duplexPageSide,
                                ByteBuffer& out) {
  XlWriter w;
  w.UByte(Attr::Orientation, orientation);
  w.OptionalUByte(Attr::MediaSource, mediaSource);
  // Same attribute id as in the named form below; the data-type tag (C0 here, C8 there) tells a
  // code from a name.
  w.UByte(Attr::MediaSize, mediaSizeCode);
  PageTail(w, mediaType, mediaDestination, pageMode, duplex, duplexPageSide);
  return w.AppendTo(out);
}

bool PCLXLEmitter::xl_beginpage(BYTE orientation, INT mediaSource, const CXString& mediaSizeName,
                                const CXString& mediaType, INT mediaDestination, INT pageMode, bool duplex,
                                INT duplexPageSide, ByteBuffer& out) {
  if (mediaSizeName.IsEmpty()) return false;  // a page needs a size
  XlWriter w;
  w.UByte(Attr::Orientation, orientation);
  w.OptionalUByte(Attr::MediaSource, mediaSource);
  w.UByteArray(Attr::MediaSize, mediaSizeName.GetAsMultiByte());
  PageTail(w, mediaType, mediaDestination, pageMode, duplex, duplexPageSide);
  return w.AppendTo(out);
}

bool PCLXLEmitter::xl_beginpage(BYTE orientation, INT mediaSource, FLOAT width, FLOAT length, BYTE units,
                                const CXString& mediaType, INT mediaDestination, INT pageMode, bool duplex,
                                INT duplexPageSide, ByteBuffer& out) {
  // The finite tests are needed beside the comparisons: NaN <= 0 is false, so a NaN would pass the
  // sign checks alone.
  if (!std::isfinite(width) || !std::isfinite(length) || width <= 0 || length <= 0) return false;
  XlWriter w;
  w.UByte(Attr::Orientation, orientation);
  w.OptionalUByte(Attr::MediaSource, mediaSource);
  w.Real32XY(Attr::CustomMediaSize, width, length);
  w.UByte(Attr::CustomMediaSizeUnits, units);
  PageTail(w, mediaType, mediaDestination, pageMode, duplex, duplexPageSide);
  return w.AppendTo(out);
}

bool PCLXLEmitter::xl_endpage(WORD copies, ByteBuffer& out) {
  XlWriter w;
  w.UInt16(Attr::PageCopies, copies);
  w.Operator(Op::EndPage);
  return w.AppendTo(out);
}

bool PCLXLEmitter::xl_comment(const CXString& text, ByteBuffer& out) {
  XlWriter w;
  // An empty text still produces a complete operator: C8 C1 00 00 F8 81 47.
  w.UByteArray(Attr::CommentData, text.GetAsMultiByte());
  w.Operator(Op::Comment);
  return w.AppendTo(out);
}

// ---- Page coordinate system.

bool PCLXLEmitter::xl_setpagerotation(SHORT angle, ByteBuffer& out) {
  XlWriter w;
  w.SInt16(Attr::PageAngle, angle);
  w.Operator(Op::SetPageRotation);
  return w.AppendTo(out);
}

bool PCLXLEmitter::xl_setpagedefaultctm(ByteBuffer& out) { return Bare(Op::SetPageDefaultCTM, out); }

bool PCLXLEmitter::xl_setpageorigin(INT x, INT y, ByteBuffer& out) {
  XlWriter w;
  // Passes INT values on unnarrowed so that Coordinates can detect one that is out of range; a
  // failure there makes AppendTo answer false.
  w.Coordinates(Attr::PageOrigin, {x, y}, Type::SInt16XY);
  w.Operator(Op::SetPageOrigin);
  return w.AppendTo(out);
}

bool PCLXLEmitter::xl_setpagescale(FLOAT sx, FLOAT sy, ByteBuffer& out) {
  if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
  XlWriter w;
  w.Real32XY(Attr::PageScale, sx, sy);
  w.Operator(Op::SetPageScale);
  return w.AppendTo(out);
}

// ---- Graphics state.

bool PCLXLEmitter::xl_pushgs(ByteBuffer& out) { return Bare(Op::PushGS, out); }
bool PCLXLEmitter::xl_popgs(ByteBuffer& out) { return Bare(Op::PopGS, out); }
bool PCLXLEmitter::xl_setcliptopage(ByteBuffer& out) { return Bare(Op::SetClipToPage, out); }

bool PCLXLEmitter::xl_setcolorspace_simple(BYTE colorSpace, ByteBuffer& out) {
  return WithUByte(Attr::ColorSpace, colorSpace, Op::SetColorSpace, out);
}
bool PCLXLEmitter::xl_setrop(BYTE rop3, ByteBuffer& out) { return WithUByte(Attr::ROP3, rop3, Op::SetROP, out); }
bool PCLXLEmitter::xl_setsourcetxmode(BYTE txMode, ByteBuffer& out) {
  return WithUByte(Attr::TxMode, txMode, Op::SetSourceTxMode, out);
}
bool PCLXLEmitter::xl_setpainttxmode(BYTE txMode, ByteBuffer& out) {
  return WithUByte(Attr::TxMode, txMode, Op::SetPaintTxMode, out);
}

bool PCLXLEmitter::xl_setbrushsource_rgb(DWORD colorRef, ByteBuffer& out) {
  XlWriter w;
  w.UByteArray(Attr::RGBColor, RgbBytes(colorRef));
  w.Operator(Op::SetBrushSource);
  return w.AppendTo(out);
}

bool PCLXLEmitter::xl_setpensource_rgb(DWORD colorRef, ByteBuffer& out) {
  XlWriter w;
  w.UByteArray(Attr::RGBColor, RgbBytes(colorRef));
  w.Operator(Op::SetPenSource);
  return w.AppendTo(out);
}

// Uses the same operator as the RGB pen; the NullPen attribute in place of RGBColor is what
// selects no pen. The bytes are C0 00 F8 05 79.
bool PCLXLEmitter::xl_setpensource_null(ByteBuffer& out) { return WithUByte(Attr::NullPen, 0, Op::SetPenSource, out); }

// ---- Colour rendering.

bool PCLXLEmitter::xl_setcolortreatment(BYTE treatment, ByteBuffer& out) {
  return WithUByte(Attr::ColorTreatment, treatment, Op::SetColorTreatment, out);
}

bool PCLXLEmitter::xl_setcolortrapping(BYTE mode, ByteBuffer& out) {
  return WithUByte(Attr::AllObjectTypes, mode, Op::SetColorTrapping, out);
}

bool PCLXLEmitter::xl_setadaptivehalftoning(BYTE value, BYTE objectTypesAttribute, ByteBuffer& out) {
  static constexpr Attr kObjectTypes[] = {Attr::AllObjectTypes, Attr::TextObjects, Attr::VectorObjects,
                                          Attr::RasterObjects};
  for (Attr a : kObjectTypes) {
    // The incoming id is matched against the four enumerators instead of being cast to Attr, so no
    // other id can get into the stream.
    if (static_cast<BYTE>(a) == objectTypesAttribute) return WithUByte(a, value, Op::SetAdaptiveHalftoning, out);
  }
  return false;
}

bool PCLXLEmitter::xl_setadaptivehalftoning_text_vector_raster(BYTE text, BYTE vector, BYTE raster,
                                                               ByteBuffer& out) {
  // Three attributes share one operator tag, so the settings for text, vector and raster travel in
  // a single SetAdaptiveHalftoning.
  XlWriter w;
  w.UByte(Attr::TextObjects, text);
  w.UByte(Attr::VectorObjects, vector);
  w.UByte(Attr::RasterObjects, raster);
  w.Operator(Op::SetAdaptiveHalftoning);
  return w.AppendTo(out);
}

// ---- Paths and text.

bool PCLXLEmitter::xl_newpath(ByteBuffer& out) { return Bare(Op::NewPath, out); }
bool PCLXLEmitter::xl_paintpath(ByteBuffer& out) { return Bare(Op::PaintPath, out); }

bool PCLXLEmitter::xl_rectanglepath(INT x1, INT y1, INT x2, INT y2, ByteBuffer& out) {
  XlWriter w;
  w.Coordinates(Attr::BoundingBox, {x1, y1, x2, y2}, Type::SInt16Box);
  w.Operator(Op::RectanglePath);
  return w.AppendTo(out);
}

bool PCLXLEmitter::xl_setcursor(INT x, INT y, ByteBuffer& out) {
  XlWriter w;
  w.Coordinates(Attr::Point, {x, y}, Type::SInt16XY);
  w.Operator(Op::SetCursor);
  return w.AppendTo(out);
}

bool PCLXLEmitter::xl_SetFont(const CXString& name, FLOAT size, WORD symbolSet, ByteBuffer& out) {
  // Checked before the writer is built, since Real32 encodes whatever float it receives, including
  // NaN and infinity.
  if (name.IsEmpty() || !std::isfinite(size) || size <= 0) return false;
  XlWriter w;
  w.UByteArray(Attr::FontName, name.GetAsMultiByte());
  w.Real32(Attr::CharSize, size);
  w.UInt16(Attr::SymbolSet, symbolSet);
  w.Operator(Op::SetFont);
  return w.AppendTo(out);
}

bool PCLXLEmitter::xl_Text(WORD count, const WCHAR* text, const SHORT* xAdvances, const SHORT* yAdvances,
                           ByteBuffer& out) {
  // yAdvances is deliberately not tested here, since null is its way of saying there are no y
  // advances.
  if (count == 0 || text == nullptr || xAdvances == nullptr) return false;
  XlWriter w;
  // Each non-null array must hold at least `count` elements, as Array16 reads that many. `count`
  // is a WORD and therefore cannot exceed kMaxArray. "Hi" gives C9 C1 02 00 48 00 69 00 F8 AB.
  w.Array16(Attr::TextData, Type::UInt16Array, text, count);
  w.Array16(Attr::XSpacingData, Type::SInt16Array, xAdvances, count);
  if (yAdvances != nullptr) w.Array16(Attr::YSpacingData, Type::SInt16Array, yAdvances, count);
  w.Operator(Op::Text);
  return w.AppendTo(out);
}
