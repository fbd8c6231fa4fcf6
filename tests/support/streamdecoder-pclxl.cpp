// Stream decoder: PCL XL sessions (stream header, data types, attributes, operators,
// embedded data) and image rebuilding.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "support/streamdecoder-internal.h"
#include "support/streamdecoder.h"

namespace tamrix_test::streamdecoder_detail {

namespace {

// Parses a binary PCL XL session into listed items and rebuilds its raster images on the current
// page. Decoder::RunXl walks the bytes up to the next UEL: a value waits until an attribute id
// claims it, and attributes gather until an operator tag takes them together with the embedded
// data behind it. Each complete operator is stored in out_.items and then handed to
// XlOperatorDone, which picks a handler by name. The handlers share xl_, which holds units,
// origin, cursor, colour and the open image, so SetCursor and SetColorSpace take effect at the
// next BeginImage, and ReadImage needs a BeginImage first. Bytes that cannot be parsed are
// reported, and parsing gives up until the next UEL.
struct Named {
  uint16_t id;
  std::string_view name;
};

// Operator tags of the PCL XL protocol, class 1.1-3.0.
// clang-format off
constexpr Named kOperators[] = {
    {0x41, "BeginSession"}, {0x42, "EndSession"}, {0x43, "BeginPage"}, {0x44, "EndPage"},
    {0x46, "VendorUnique"}, {0x47, "Comment"}, {0x48, "OpenDataSource"}, {0x49, "CloseDataSource"},
    {0x4A, "EchoComment"}, {0x4B, "Query"}, {0x4C, "Diagnostic3"}, {0x4F, "BeginFontHeader"},
    {0x50, "ReadFontHeader"}, {0x51, "EndFontHeader"}, {0x52, "BeginChar"}, {0x53, "ReadChar"},
    {0x54, "EndChar"}, {0x55, "RemoveFont"}, {0x56, "SetCharAttributes"}, {0x57, "SetDefaultGS"},
    {0x58, "SetColorTreatment"}, {0x5B, "BeginStream"}, {0x5C, "ReadStream"}, {0x5D, "EndStream"},
    {0x5E, "ExecStream"}, {0x5F, "RemoveStream"}, {0x60, "PopGS"}, {0x61, "PushGS"},
    {0x62, "SetClipReplace"}, {0x63, "SetBrushSource"}, {0x64, "SetCharAngle"}, {0x65, "SetCharScale"},
    {0x66, "SetCharShear"}, {0x67, "SetClipIntersect"}, {0x68, "SetClipRectangle"}, {0x69, "SetClipToPage"},
    {0x6A, "SetColorSpace"}, {0x6B, "SetCursor"}, {0x6C, "SetCursorRel"}, {0x6D, "SetHalftoneMethod"},
    {0x6E, "SetFillMode"}, {0x6F, "SetFont"}, {0x70, "SetLineDash"}, {0x71, "SetLineCap"},
    {0x72, "SetLineJoin"}, {0x73, "SetMiterLimit"}, {0x74, "SetPageDefaultCTM"}, {0x75, "SetPageOrigin"},
    {0x76, "SetPageRotation"}, {0x77, "SetPageScale"}, {0x78, "SetPaintTxMode"}, {0x79, "SetPenSource"},
    {0x7A, "SetPenWidth"}, {0x7B, "SetROP"}, {0x7C, "SetSourceTxMode"}, {0x7D, "SetCharBoldValue"},
    {0x7E, "SetNeutralAxis"}, {0x7F, "SetClipMode"}, {0x80, "SetPathToClip"}, {0x81, "SetCharSubMode"},
    {0x82, "BeginUserDefinedLineCap"}, {0x83, "EndUserDefinedLineCap"}, {0x84, "CloseSubPath"},
    {0x85, "NewPath"}, {0x86, "PaintPath"}, {0x91, "ArcPath"}, {0x92, "SetColorTrapping"},
    {0x93, "BezierPath"}, {0x94, "SetAdaptiveHalftoning"}, {0x95, "BezierRelPath"}, {0x96, "Chord"},
    {0x97, "ChordPath"}, {0x98, "Ellipse"}, {0x99, "EllipsePath"}, {0x9B, "LinePath"}, {0x9D, "LineRelPath"},
    {0x9E, "Pie"}, {0x9F, "PiePath"}, {0xA0, "Rectangle"}, {0xA1, "RectanglePath"},
    {0xA2, "RoundRectangle"}, {0xA3, "RoundRectanglePath"}, {0xA8, "Text"}, {0xA9, "TextPath"}, {0xB0, "BeginImage"},
    {0xB1, "ReadImage"}, {0xB2, "EndImage"}, {0xB3, "BeginRastPattern"}, {0xB4, "ReadRastPattern"},
    {0xB5, "EndRastPattern"}, {0xB6, "BeginScan"}, {0xB8, "EndScan"}, {0xB9, "ScanLineRel"},
    {0xBF, "PassThrough"},
};
// clang-format on

// Attribute ids of the PCL XL protocol.
// clang-format off
constexpr Named kAttributes[] = {
    {2, "PaletteDepth"}, {3, "ColorSpace"}, {4, "NullBrush"}, {5, "NullPen"}, {6, "PaletteData"},
    {8, "PatternSelectID"}, {9, "GrayLevel"}, {11, "RGBColor"}, {12, "PatternOrigin"},
    {13, "NewDestinationSize"}, {14, "PrimaryArray"}, {15, "PrimaryDepth"}, {17, "ColorimetricColorSpace"},
    {18, "XYChromaticities"}, {19, "WhiteReferencePoint"}, {20, "CRGBMinMax"}, {21, "GammaGain"},
    {29, "AllObjectTypes"}, {30, "TextObjects"}, {31, "VectorObjects"}, {32, "RasterObjects"},
    {33, "DeviceMatrix"}, {34, "DitherMatrixDataType"}, {35, "DitherOrigin"}, {36, "MediaDestination"},
    {37, "MediaSize"}, {38, "MediaSource"}, {39, "MediaType"}, {40, "Orientation"}, {41, "PageAngle"},
    {42, "PageOrigin"}, {43, "PageScale"}, {44, "ROP3"}, {45, "TxMode"}, {47, "CustomMediaSize"},
    {48, "CustomMediaSizeUnits"}, {49, "PageCopies"}, {50, "DitherMatrixSize"}, {51, "DitherMatrixDepth"},
    {52, "SimplexPageMode"}, {53, "DuplexPageMode"}, {54, "DuplexPageSide"}, {65, "ArcDirection"},
    {66, "BoundingBox"}, {67, "DashOffset"}, {68, "EllipseDimension"}, {69, "EndPoint"}, {70, "FillMode"},
    {71, "LineCapStyle"}, {72, "LineJoinStyle"}, {73, "MiterLength"}, {74, "LineDashStyle"},
    {75, "PenWidth"}, {76, "Point"}, {77, "NumberOfPoints"}, {78, "SolidLine"}, {79, "StartPoint"},
    {80, "PointType"}, {81, "ControlPoint1"}, {82, "ControlPoint2"}, {83, "ClipRegion"}, {84, "ClipMode"},
    {98, "ColorDepth"}, {99, "BlockHeight"}, {100, "ColorMapping"}, {101, "CompressMode"},
    {102, "DestinationBox"}, {103, "DestinationSize"}, {104, "PatternPersistence"}, {105, "PatternDefineID"},
    {107, "SourceHeight"}, {108, "SourceWidth"}, {109, "StartLine"}, {110, "PadBytesMultiple"},
    {111, "BlockByteLength"}, {115, "NumberOfScanLines"}, {120, "ColorTreatment"}, {129, "CommentData"},
    {130, "DataOrg"}, {134, "Measure"}, {136, "SourceType"}, {137, "UnitsPerMeasure"}, {138, "QueryKey"},
    {139, "StreamName"}, {140, "StreamDataLength"}, {143, "ErrorReport"}, {161, "CharAngle"},
    {162, "CharCode"}, {163, "CharDataSize"}, {164, "CharScale"}, {165, "CharShear"}, {166, "CharSize"},
    {167, "FontHeaderLength"}, {168, "FontName"}, {169, "FontFormat"}, {170, "SymbolSet"},
    {171, "TextData"}, {172, "CharSubModeArray"}, {175, "XSpacingData"}, {176, "YSpacingData"},
    {177, "CharBoldValue"},
};
// clang-format on

const Named* Lookup(const Named* begin, const Named* end, uint16_t id) {
  // A linear scan that gives null for an unknown id. RunXl keeps an unknown attribute under a hex
  // name but cannot go on past an unknown operator.
  auto it = std::find_if(begin, end, [&](const Named& n) { return n.id == id; });
  return it == end ? nullptr : it;
}

std::string Hex(const char* prefix, unsigned v) {
  // The longest prefix in use has 19 characters, so prefix, "0x", the digits and the terminator
  // fit in 32 bytes; a longer one would be cut by snprintf.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s0x%02X", prefix, v);
  return buf;
}

// NUL counts as whitespace too. ESC does not, since RunXl has to see it as a possible UEL.
bool IsWhitespace(uint8_t b) { return b == 0x00 || (b >= 0x09 && b <= 0x0D) || b == 0x20; }

// The low three bits give the element type and the high five the shape: 0xC0 single, 0xC8 array,
// 0xD0 pair, 0xE0 box of four. For example 0xD3 is a pair of int16. ReadValue relies on this
// check, because the element type indexes the six entries of kElementSize.
bool IsDataType(uint8_t b) {
  uint8_t base = b & 0x07, group = b & 0xF8;
  return base <= 5 && (group == 0xC0 || group == 0xC8 || group == 0xD0 || group == 0xE0);
}

// Bytes per element, indexed by the same base as ReadElement: ubyte, uint16, uint32, int16, int32,
// real32.
constexpr size_t kElementSize[] = {1, 2, 4, 2, 4, 4};

// Little-endian element of data type base `base` (0 ubyte .. 5 real32).
double ReadElement(const uint8_t* p, uint8_t base) {
  // The caller must have checked that the whole element is present. A double holds each of these
  // types exactly, so one return type serves them all.
  switch (base) {
    case 0:
      return p[0];
    case 1:
      return uint16_t(p[0] | p[1] << 8);
    case 2:
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    case 3:
      // Built unsigned first and then converted, so the sign comes from the top bit: FF FF gives
      // 65535 and then -1.
      return int16_t(uint16_t(p[0] | p[1] << 8));
    case 4:
      return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    default: {
      uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      float f;
      // Copies the bit pattern; a plain cast would convert the integer's value instead.
      std::memcpy(&f, &u, sizeof f);
      return f;
    }
  }
}

// Reads one value at p; returns bytes used, 0 with `error` when it is cut off or malformed.
size_t ReadValue(const uint8_t* p, size_t n, XlValue& v, std::string& error) {
  // Needs n of at least 1 and a tag that passed IsDataType.
  uint8_t tag = p[0], base = tag & 0x07, group = tag & 0xF8;
  v.type = static_cast<XlType>(tag);
  // The final 4 covers the box. An array also starts with 4 here, but its count is replaced below.
  size_t i = 1, count = group == 0xC0 ? 1 : group == 0xD0 ? 2 : 4;
  if (group == 0xC8) {
    // An array's length is itself a tagged value, so its own type byte comes before the number.
    if (n - i < 2 || (p[i] != 0xC0 && p[i] != 0xC1)) {
      error = "array length is missing or not a ubyte/uint16";
      return 0;
    }
    size_t lenBytes = p[i] == 0xC0 ? 1 : 2;
    if (n - i - 1 < lenBytes) {
      error = "array length cut off";
      return 0;
    }
    count = lenBytes == 1 ? p[i + 1] : size_t(p[i + 1] | p[i + 2] << 8);
    // Steps over the length's tag and its bytes. With C8 C1 04 00, count is 4 and i goes from 1 to
    // 4, where the elements begin.
    i += 1 + lenBytes;
  }
  size_t es = kElementSize[base];
  // Checked before the resize, so no more numbers are allocated than the stream has bytes for. An
  // empty array passes and still returns a nonzero size, which keeps 0 free to mean failure.
  if ((n - i) / es < count) {
    error = "value cut off at the end of the stream";
    return 0;
  }
  v.numbers.resize(count);
  for (size_t k = 0; k < count; ++k) v.numbers[k] = ReadElement(p + i + k * es, base);
  return i + count * es;
}

}  // namespace

void Decoder::RunXl() {
  // Starts each session from default state, so units, cursor or palette of an earlier session do
  // not carry over.
  xl_ = XlState{};
  // Stream header: binding character, " HP-PCL XL;version;revision;comment", LF.
  if (pos_ < n_ && (d_[pos_] == ')' || d_[pos_] == '(' || d_[pos_] == '\'')) {
    // e stops at the LF and next lies behind it: the item's text leaves the LF out while its
    // length counts it. Without an LF the header runs to the end of the stream.
    size_t e = pos_;
    while (e < n_ && d_[e] != '\n') ++e;
    size_t next = e < n_ ? e + 1 : e;
    uint8_t binding = d_[pos_];
    Add(ItemKind::XlHeader, pos_, next - pos_).text.assign(reinterpret_cast<const char*>(d_ + pos_), e - pos_);
    size_t headerAt = pos_;
    pos_ = next;
    // Only the ')' binding is little-endian binary, which the loop below reads. The other two are
    // skipped whole as one opaque item, or none if no bytes follow the header.
    if (binding != ')') {
      size_t end = FindUel(pos_);
      Error(headerAt, std::string(binding == '(' ? "big-endian" : "ASCII") +
                          " PCL XL binding is not decoded; skipped " + std::to_string(end - pos_) + " bytes");
      if (end > pos_) Add(ItemKind::Opaque, pos_, end - pos_);
      pos_ = end;
      return;
    }
  } else if (pos_ < n_ && !AtUel(pos_)) {
    // Not fatal: the loop still tries the bytes. A session that is empty or starts at a UEL gets
    // no error.
    Error(pos_, "PCL XL session without a stream header; reading it as little-endian binary");
  }

  // attrs and pending are the parser's only memory between tags. pendingAt keeps the value's
  // offset, so a later error points at the value and not at the byte that exposed it.
  std::vector<XlAttribute> attrs;
  bool havePending = false;
  XlValue pending;
  size_t pendingAt = 0;
  // Tags carry no overall length, so after a bad byte there is no sure place to resume before the
  // next UEL. The search starts one byte further on so that the bad byte itself is not examined
  // again.
  auto resync = [&](size_t at, const std::string& why) {
    size_t end = FindUel(at + 1);
    Error(at, why + "; skipped " + std::to_string(end - at) + " bytes to the next UEL");
    pos_ = end;
  };
  while (pos_ < n_) {
    uint8_t b = d_[pos_];
    if (b == 0x1B) {
      // The UEL is left unread at pos_ for the caller.
      if (AtUel(pos_)) break;
      resync(pos_, "ESC inside PCL XL data that is not a UEL");
      continue;
    }
    // Applies only between tags; ReadValue and the embedded-data step consume their own bytes, so
    // a 0x20 inside a value is not skipped.
    if (IsWhitespace(b)) {
      ++pos_;
      continue;
    }
    if (IsDataType(b)) {
      XlValue v;
      std::string err;
      size_t used = ReadValue(d_ + pos_, n_ - pos_, v, err);
      if (!used) {
        resync(pos_, "PCL XL value: " + err);
        continue;
      }
      // Two values in a row: the earlier one is reported and dropped, the newer one takes its
      // place.
      if (havePending) Error(pendingAt, "PCL XL value without an attribute id");
      pending = std::move(v);
      havePending = true;
      pendingAt = pos_;
      pos_ += used;
      continue;
    }
    // 0xF8 is followed by a one-byte id, 0xF9 by a little-endian two-byte id.
    if (b == 0xF8 || b == 0xF9) {
      size_t idBytes = b == 0xF8 ? 1 : 2;
      if (n_ - pos_ - 1 < idBytes) {
        Error(pos_, "attribute id cut off at the end of the stream");
        pos_ = n_;
        break;
      }
      uint16_t id = idBytes == 1 ? d_[pos_ + 1] : uint16_t(d_[pos_ + 1] | d_[pos_ + 2] << 8);
      // The id is consumed all the same, so parsing goes on with the next tag.
      if (!havePending) {
        Error(pos_, "attribute id " + std::to_string(id) + " without a value");
      } else {
        XlAttribute a;
        a.id = id;
        const Named* nm = Lookup(std::begin(kAttributes), std::end(kAttributes), id);
        // Unknown ids stay in the listing; id 200, for instance, becomes "Attr_0xC8".
        a.name = nm ? std::string(nm->name) : Hex("Attr_", id);
        a.value = std::move(pending);
        attrs.push_back(std::move(a));
        havePending = false;
      }
      pos_ += 1 + idBytes;
      continue;
    }
    // Data that directly follows an operator is consumed further down, so a data tag met here has
    // none. Whitespace between operator and data also leads here, as that step looks only at the
    // very next byte.
    if (b == 0xFA || b == 0xFB) {
      resync(pos_, "embedded data without an operator");
      continue;
    }
    const Named* op = Lookup(std::begin(kOperators), std::end(kOperators), b);
    if (!op) {
      resync(pos_, Hex("unknown PCL XL tag ", b));
      continue;
    }
    // The stray value is dropped, while the attributes already completed still go to this
    // operator.
    if (havePending) {
      Error(pendingAt, "PCL XL value without an attribute id");
      havePending = false;
    }
    size_t opAt = pos_;
    ++pos_;
    StreamItem item;
    item.kind = ItemKind::XlOperator;
    item.offset = opAt;
    item.xl.tag = b;
    item.xl.name = std::string(op->name);
    item.xl.attributes = std::move(attrs);
    // A moved-from vector has no guaranteed content, so it is cleared to let the next operator
    // start without attributes.
    attrs.clear();
    // Embedded data follows its operator directly: dataLength (uint32) or dataLengthByte.
    bool cut = false;
    if (pos_ < n_ && (d_[pos_] == 0xFA || d_[pos_] == 0xFB)) {
      size_t lenBytes = d_[pos_] == 0xFA ? 4 : 1;
      if (n_ - pos_ - 1 < lenBytes) {
        cut = true;
        pos_ = n_;
      } else {
        // Base 2 reads the length as uint32. FA 10 00 00 00 means 16 data bytes: pos_ moves by 5
        // here and by 16 below.
        size_t len = lenBytes == 1 ? d_[pos_ + 1] : static_cast<size_t>(ReadElement(d_ + pos_ + 1, 2));
        pos_ += 1 + lenBytes;
        item.xl.hasData = true;
        // The bytes that are present are kept, so the listing shows how far the data got.
        if (n_ - pos_ < len) {
          cut = true;
          item.xl.data.assign(d_ + pos_, d_ + n_);
          pos_ = n_;
        } else {
          item.xl.data.assign(d_ + pos_, d_ + pos_ + len);
          pos_ += len;
        }
      }
    }
    // Covers the tag, the length field and the data; the attributes in front lie before offset and
    // are not counted.
    item.length = pos_ - opAt;
    out_.items.push_back(std::move(item));
    // The operator is already listed, so its error comes after it. The break skips XlOperatorDone,
    // so a cut ReadImage adds no rows to the image.
    if (cut) {
      Error(opAt, out_.items.back().xl.name + ": embedded data cut off at the end of the stream");
      break;
    }
    // Passed as an index, since a handler that reports an error grows out_.items and could
    // invalidate a reference.
    XlOperatorDone(out_.items.size() - 1);
  }
  if (havePending || !attrs.empty()) Error(pos_, "PCL XL attributes without an operator at the end of the session");
  // Closes whatever page is left when the session ends; false sets this apart from the call in
  // EndPage, which passes true.
  FinishPage(pos_, false);
}

namespace {

// The default stands in only for a missing attribute; a present one is used as sent.
double Num(const XlOperator& op, std::string_view name, double def) {
  const XlAttribute* a = op.Find(name);
  return a ? a->value.Num() : def;
}

void EndPage(Decoder& d, const XlOperator&, size_t at) {
  // Cleared so that the next BeginPage is not reported as nested.
  d.xl_.pageOpen = false;
  d.FinishPage(at, true);
}

// Bytes per palette entry.
size_t Components(XlColorSpace space) { return space == XlColorSpace::Rgb ? 3 : 1; }

// The session's user units per inch (Measure 0 inch, 1 millimetre, 2 tenth of a millimetre).
void BeginSession(Decoder& d, const XlOperator& op, size_t) {
  static constexpr double kMeasuresPerInch[] = {1, 25.4, 254};
  const XlAttribute* units = op.Find("UnitsPerMeasure");
  const int measure = ClampCast<int>(Num(op, "Measure", 0));
  // UnitsPerMeasure 10 with Measure 1 gives 10 * 25.4 = 254 units per inch. Only the first number,
  // the X resolution, is used. 0 means unknown, which BeginImage reports for landscape pages.
  d.xl_.unitsPerInch = units && measure >= 0 && measure <= 2 ? units->value.Num(0) * kMeasuresPerInch[measure] : 0;
}

// MediaSize, by enumeration or by name: the long side of the sheet in inches.
struct XlMedia {
  int code;
  std::string_view name;
  double lengthInches;
};
// Metric sizes are given in millimetres over 25.4, so A4 is about 11.69 inches.
constexpr XlMedia kXlMedia[] = {
    {0, "LETTER", 11},      {1, "LEGAL", 14},       {2, "A4", 297 / 25.4},   {3, "EXEC", 10.5},
    {4, "LEDGER", 17},      {5, "A3", 420 / 25.4},  {6, "COM10", 9.5},       {7, "MONARCH", 7.5},
    {8, "C5", 229 / 25.4},  {9, "DL", 220 / 25.4},  {10, "JB4", 364 / 25.4}, {11, "JB5", 257 / 25.4},
    {12, "B5", 250 / 25.4}, {16, "A5", 210 / 25.4},
};

// The page's orientation and its sheet's long side, which a landscape page's images need.
void PageMedia(Decoder& d, const XlOperator& op) {
  d.xl_.orientation = ClampCast<int>(Num(op, "Orientation", 0));
  // Reset first, so a page with no recognised size reads as unknown rather than taking over the
  // previous page's sheet.
  d.xl_.sheetHeightInches = 0;
  if (const XlAttribute* size = op.Find("MediaSize")) {
    // A ubyte array holds the size as a name, compared without case; any other type is taken as
    // the enumeration number.
    const bool named = size->value.type == XlType::UByteArray;
    for (const XlMedia& m : kXlMedia)
      if (named ? EqualsNoCase(size->value.Text(), m.name) : m.code == ClampCast<int>(size->value.Num()))
        d.xl_.sheetHeightInches = m.lengthInches;
  } else if (const XlAttribute* custom = op.Find("CustomMediaSize")) {
    static constexpr double kUnitsPerInch[] = {1, 25.4, 254};
    const int units = ClampCast<int>(Num(op, "CustomMediaSizeUnits", 0));
    // The larger side counts, whichever order the job gives: 210 by 297 in millimetres yields 297
    // / 25.4. An unknown unit leaves the height at 0.
    if (units >= 0 && units <= 2)
      d.xl_.sheetHeightInches = std::max(custom->value.Num(0), custom->value.Num(1)) / kUnitsPerInch[units];
  }
}

void BeginPage(Decoder& d, const XlOperator& op, size_t at) {
  // Pages do not nest: a printer refuses a BeginPage before the open page's EndPage.
  if (d.xl_.pageOpen) d.Error(at, "BeginPage inside an open page");
  // A nested BeginPage is reported but still starts over from here. Both saved-state stacks are
  // emptied, so a PushGS left over from one page cannot be popped on the next.
  PageMedia(d, op);
  d.xl_.pageOpen = true;
  d.xl_.color = XlColor{};
  d.xl_.savedColors.clear();
  d.xl_.originX = d.xl_.originY = 0;
  d.xl_.savedOrigins.clear();
}

// SetPageOrigin moves the origin by PageOrigin (user units); SetPageDefaultCTM puts it back
// on the sheet's top left corner. Scale and rotation are not modelled.
void SetPageOrigin(Decoder& d, const XlOperator& op, size_t) {
  // Moves add up: (100, 50) followed by (20, 0) leaves the origin at (120, 50).
  if (const XlAttribute* p = op.Find("PageOrigin")) {
    d.xl_.originX += p->value.Num(0);
    d.xl_.originY += p->value.Num(1);
  }
}
void SetPageDefaultCTM(Decoder& d, const XlOperator&, size_t) { d.xl_.originX = d.xl_.originY = 0; }

// Sets the colour space and its palette; without PaletteData the palette is gone.
void SetColorSpace(Decoder& d, const XlOperator& op, size_t at) {
  // Built apart and swapped in whole at the end, so the new space takes effect even when its
  // palette is rejected, and the old palette never mixes with it.
  XlColor c;
  c.space = static_cast<XlColorSpace>(ClampCast<uint8_t>(Num(op, "ColorSpace", 1)));
  if (const XlAttribute* data = op.Find("PaletteData")) {
    constexpr double kPalette8Bit = 2;
    // A missing PaletteDepth reads as -1 and is rejected as well.
    if (Num(op, "PaletteDepth", -1) != kPalette8Bit) {
      d.Error(at, "SetColorSpace: PaletteData needs PaletteDepth 8-bit; palette ignored");
    } else if (data->value.numbers.size() % Components(c.space)) {
      d.Error(at, "SetColorSpace: PaletteData is not a whole number of entries; palette ignored");
    } else {
      // The palette is flat, one byte per component: an RGB palette of 256 entries has 768 bytes.
      // Seven bytes would have failed the check above, as 7 % 3 is 1.
      for (double v : data->value.numbers) c.palette.push_back(ClampCast<uint8_t>(v));
    }
  }
  d.xl_.color = std::move(c);
}

void PushGS(Decoder& d, const XlOperator&, size_t at) {
  // Keeps a stream of endless PushGS operators from growing the stacks without bound.
  if (d.xl_.savedColors.size() >= kMaxXlStateDepth) {
    d.Error(at, "PushGS nesting passes the decoder's limit");
    return;
  }
  // Colour and origin are saved in step on two stacks. The cursor is not saved, so a SetCursor
  // after PushGS outlasts the PopGS.
  d.xl_.savedColors.push_back(d.xl_.color);
  d.xl_.savedOrigins.emplace_back(d.xl_.originX, d.xl_.originY);
}

void PopGS(Decoder& d, const XlOperator&, size_t at) {
  if (d.xl_.savedColors.empty()) {
    d.Error(at, "PopGS without PushGS");
    return;
  }
  d.xl_.color = std::move(d.xl_.savedColors.back());
  d.xl_.savedColors.pop_back();
  if (!d.xl_.savedOrigins.empty()) {
    std::tie(d.xl_.originX, d.xl_.originY) = d.xl_.savedOrigins.back();
    d.xl_.savedOrigins.pop_back();
  }
}

void SetCursor(Decoder& d, const XlOperator& op, size_t) {
  const XlAttribute* p = op.Find("Point");
  if (!p) return;
  // One handler serves both operators. From (100, 200), a Point of (5, -10) gives (105, 190) when
  // relative and (5, -10) when absolute.
  bool rel = op.name == "SetCursorRel";
  d.xl_.cursorX = (rel ? d.xl_.cursorX : 0) + p->value.Num(0);
  d.xl_.cursorY = (rel ? d.xl_.cursorY : 0) + p->value.Num(1);
}

// Opens an image at the cursor; rows arrive with ReadImage.
void BeginImage(Decoder& d, const XlOperator& op, size_t at) {
  auto num = [&](std::string_view name, double def) { return Num(op, name, def); };
  const XlAttribute* w = op.Find("SourceWidth");
  const XlAttribute* h = op.Find("SourceHeight");
  const XlAttribute* depth = op.Find("ColorDepth");
  // This and the later early returns add no image and do not set imageOpen.
  if (!w || !h || !depth) {
    d.Error(at, "BeginImage without SourceWidth, SourceHeight or ColorDepth");
    return;
  }
  // ColorDepth is a code, not a bit count: 0, 1 and 2 stand for 1, 4 and 8 bits per sample.
  static constexpr uint32_t kDepthBits[] = {1, 4, 8};
  uint32_t di = ClampCast<uint32_t>(depth->value.Num());
  if (di > 2) {
    d.Error(at, "BeginImage: unknown ColorDepth " + std::to_string(di));
    return;
  }
  constexpr double kIndexedPixel = 1;
  bool indexed = num("ColorMapping", 0) == kIndexedPixel;
  const XlColor& color = d.xl_.color;
  RasterImage im;
  im.pclxl = true;
  im.x = ClampCast<int32_t>(d.xl_.originX + d.xl_.cursorX);  // on the page
  im.y = ClampCast<int32_t>(d.xl_.originY + d.xl_.cursorY);
  // Only reported; the image is still placed, with a y that then rests on a sheet height of 0.
  if (d.xl_.orientation == 1 && (d.xl_.sheetHeightInches <= 0 || d.xl_.unitsPerInch <= 0))
    d.Error(at, "an image on a landscape page without a known MediaSize or session units");
  if (d.xl_.orientation == 1) {
    // The landscape page on the sheet: its X runs up from the bottom edge, its Y right.
    const int32_t x = im.x;
    im.turned = true;
    im.x = im.y;
    // On an 11 inch sheet at 600 units per inch, the page position (100, 200) becomes x 200 and y
    // 6600 - 1 - 100 = 6499. x was copied beforehand because im.x has been overwritten by now.
    im.y = ClampCast<int32_t>(std::round(d.xl_.sheetHeightInches * d.xl_.unitsPerInch)) - 1 - x;
  }
  im.colorSpace = color.space;
  im.indexed = indexed;
  // Direct RGB has three samples per pixel, so 8-bit depth gives 24 bits; an indexed pixel is one
  // palette number and stays at 8.
  im.bitsPerPixel = kDepthBits[di] * (!indexed && color.space == XlColorSpace::Rgb ? 3 : 1);
  if (indexed) {
    size_t entries = color.palette.size() / Components(color.space);
    // 4-bit pixels can name 16 entries. A shorter palette is reported, but the image is kept.
    if (entries < (size_t{1} << kDepthBits[di])) {
      d.Error(at, "BeginImage: indexed " + std::to_string(kDepthBits[di]) + "-bit pixels with a palette of " +
                      std::to_string(entries) + " entries");
    }
    // Copied into the image, so a later SetColorSpace does not change it.
    im.palette = color.palette;
  }
  // Compared as a double, before the conversion to 32 bits could change an oversized value.
  if (w->value.Num() > kMaxRasterWidth) {
    d.Error(at, "BeginImage: SourceWidth " + std::to_string(ClampCast<int64_t>(w->value.Num())) +
                    " passes the decoder's limit of " + std::to_string(kMaxRasterWidth) + " pixels");
    return;
  }
  im.width = ClampCast<uint32_t>(w->value.Num());
  // Rounds up to whole bytes: 10 pixels of 1 bit take 2 bytes. The product is formed in 64 bits so
  // it cannot wrap.
  im.rowBytes = static_cast<uint32_t>((uint64_t{im.width} * im.bitsPerPixel + 7) / 8);
  if (const XlAttribute* ds = op.Find("DestinationSize")) {
    im.destWidth = ClampCast<uint32_t>(ds->value.Num(0));
    im.destHeight = ClampCast<uint32_t>(ds->value.Num(1));
  }
  uint32_t height = std::min<uint32_t>(ClampCast<uint32_t>(h->value.Num()), kMaxRowsPerImage);
  // Checked before the rows and the seed are allocated, with a 64-bit product.
  if (im.rowBytes > kMaxRowBytes || uint64_t{im.rowBytes} * height > kMaxImageBytes) {
    d.Error(at, "BeginImage: the image is larger than the decoder's limit");
    return;
  }
  // Rows start out empty, and those that no ReadImage fills stay so.
  im.rows.resize(height);
  // The delta-row seed is zero at the image's start and carries across its ReadImage blocks.
  d.xl_.deltaSeed.assign(im.rowBytes, 0);
  // ReadImage reaches the open image as the last one in page_.images.
  d.page_.images.push_back(std::move(im));
  d.xl_.imageOpen = true;
  d.xl_.imageHeight = height;
}

// Decodes one block of rows into the open image.
void ReadImage(Decoder& d, const XlOperator& op, size_t at) {
  auto num = [&](std::string_view name, double def) { return Num(op, name, def); };
  if (!d.xl_.imageOpen) {
    d.Error(at, "ReadImage outside BeginImage/EndImage");
    return;
  }
  RasterImage& im = d.page_.images.back();  // Error() adds items, never images
  uint32_t start = ClampCast<uint32_t>(num("StartLine", 0));
  uint32_t block = ClampCast<uint32_t>(num("BlockHeight", 0));
  int mode = ClampCast<int32_t>(num("CompressMode", 0));
  uint32_t pad = ClampCast<uint32_t>(num("PadBytesMultiple", 4));
  // Out-of-range padding falls back to 4, the same value as for a missing attribute; this also
  // keeps the division below from meeting a zero.
  if (pad < 1 || pad > 4) pad = 4;
  im.compression = ClampCast<uint8_t>(mode);
  // Summed in 64 bits, as two large 32-bit numbers would wrap and pass the test.
  if (uint64_t{start} + block > d.xl_.imageHeight) {
    d.Error(at, "ReadImage rows " + std::to_string(start) + "+" + std::to_string(block) + " pass SourceHeight " +
                    std::to_string(d.xl_.imageHeight));
    // Keeps the rows that fit: start 90 with block 20 in a height of 100 leaves 10, and a start of
    // 120 leaves 0.
    block = start < d.xl_.imageHeight ? d.xl_.imageHeight - start : 0;
  }
  // Rows are padded in the data but not in the image: 10 bytes with a multiple of 4 take 12.
  size_t rb = im.rowBytes, padded = (rb + pad - 1) / pad * pad;
  const Bytes& data = op.data;
  if (mode == 0 || mode == 1) {
    Bytes raw;
    std::string err;
    const Bytes* src = &data;
    if (mode == 1) {
      // The output is limited to the bytes the block needs. After an error, whatever full rows
      // were unpacked are still used below.
      if (!UnpackBits(data.data(), data.size(), raw, padded * block, &err)) d.Error(at, "ReadImage RLE data: " + err);
      src = &raw;
    }
    if (src->size() < padded * block) d.Error(at, "ReadImage data holds fewer rows than BlockHeight");
    // Takes whole rows only; a partial last row is left out.
    for (uint32_t r = 0; r < block && (r + 1) * padded <= src->size(); ++r) {
      // Copies rb bytes and leaves the padding behind.
      im.rows[start + r].assign(src->begin() + r * padded, src->begin() + r * padded + rb);
    }
  } else if (mode == 3) {
    // Delta rows carry no padding; each has its own two-byte little-endian length in front. i
    // never passes data.size(), so the subtractions below cannot wrap.
    size_t i = 0;
    for (uint32_t r = 0; r < block; ++r) {
      if (data.size() - i < 2) {
        d.Error(at, "ReadImage delta row data holds fewer rows than BlockHeight");
        break;
      }
      size_t len = data[i] | data[i + 1] << 8;
      i += 2;
      if (data.size() - i < len) {
        d.Error(at, "ReadImage delta row length passes the data");
        break;
      }
      std::string err;
      // Decodes into deltaSeed, which holds the previous row on entry and this row afterwards.
      // After an error the seed is stored as it stands, and the length still leads to the next
      // row.
      if (!DecodeRasterRow(3, data.data() + i, len, d.xl_.deltaSeed, rb, &err))
        d.Error(at, "ReadImage delta row: " + err);
      i += len;
      // Copied, not moved, because the next row is decoded against it.
      im.rows[start + r] = d.xl_.deltaSeed;
    }
  } else {
    d.Error(at, "ReadImage CompressMode " + std::to_string(mode) + " is not decoded");
  }
}

// The rows were stored as they came, so only the flag changes; a further ReadImage is then
// reported.
void EndImage(Decoder& d, const XlOperator&, size_t) { d.xl_.imageOpen = false; }

struct XlHandler {
  std::string_view name;
  // The last argument is the operator's stream offset, used to place errors.
  void (*run)(Decoder&, const XlOperator&, size_t);
};

// Operators that change the page, the cursor or the image state; all others are only listed.
constexpr XlHandler kXlHandlers[] = {
    {"BeginSession", BeginSession},
    {"BeginPage", BeginPage},
    {"EndPage", EndPage},
    {"SetColorSpace", SetColorSpace},
    {"PushGS", PushGS},
    {"PopGS", PopGS},
    {"SetCursor", SetCursor},
    {"SetCursorRel", SetCursor},
    {"BeginImage", BeginImage},
    {"ReadImage", ReadImage},
    {"EndImage", EndImage},
    {"SetPageOrigin", SetPageOrigin},
    {"SetPageDefaultCTM", SetPageDefaultCTM},
};

}  // namespace

// Attributes that only the page's BeginPage takes: anywhere else they are lost, and a
// page that should have had them prints on the printer's defaults.
constexpr std::string_view kBeginPageOnly[] = {
    "MediaDestination",     "MediaSize",       "MediaSource",    "MediaType",     "Orientation", "CustomMediaSize",
    "CustomMediaSizeUnits", "SimplexPageMode", "DuplexPageMode", "DuplexPageSide"};

void Decoder::XlOperatorDone(size_t index) {
  // Copied: Error() adds items, which may move the stored one.
  const XlOperator op = out_.items[index].xl;
  size_t at = out_.items[index].offset;
  if (op.name != "BeginPage") {
    for (const XlAttribute& a : op.attributes) {
      // Only reported: the operator still reaches its handler.
      if (std::find(std::begin(kBeginPageOnly), std::end(kBeginPageOnly), a.name) != std::end(kBeginPageOnly))
        Error(at, op.name + " with the page attribute " + a.name);
    }
  }
  for (const XlHandler& h : kXlHandlers) {
    // Both names must match exactly, so a handler's name has to be spelled as in kOperators or it
    // will not run.
    if (h.name == op.name) {
      h.run(*this, op, at);
      return;
    }
  }
}

}  // namespace tamrix_test::streamdecoder_detail
