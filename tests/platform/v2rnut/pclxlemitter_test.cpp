// PCLXLEmitter: the exact bytes of every operator the job writers and the page
// annotation ask for, a whole session decoded back into operators and attributes, and
// the calls that must refuse without touching the buffer.
#include "v2rnut/pclxlemitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/streamdecoder.h"

namespace {

using Bytes = std::vector<BYTE>;

// "C0 02 F8 03 6A" -> bytes.
Bytes Hex(const char* text) {
  // Tokens must be separated by white space. A missing space goes unnoticed: "C002" is read as one
  // number and the cast keeps only 02. A token that does not start with a hex number makes stoul
  // throw, which fails the test.
  Bytes out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<BYTE>(std::stoul(byte, nullptr, 16)));
  return out;
}

// Gives the characters alone, without length or terminator. Expected values put the length in
// front by hand, so a wrong length from the emitter cannot be hidden by this helper.
Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Joins fixed hex parts and text into one expected value. The left side is taken by value, so
// chains such as Hex + Ascii + Hex extend a temporary and leave named operands unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Both sides of a comparison are turned into text so that a failure prints readable hex. The four
// chars of piece hold two digits, a space and the terminator. Every byte leaves a trailing space,
// which is why literals such as "AA 49 42 " end with one.
std::string ToHex(const Bytes& bytes) {
  std::string out;
  char piece[4];
  for (BYTE b : bytes) {
    std::snprintf(piece, sizeof piece, "%02X ", b);
    out += piece;
  }
  return out;
}

using Call = std::function<bool(PCLXLEmitter&, ByteBuffer&)>;

struct Case {
  const char* what;
  Call call;
  Bytes expected;
};

// Every case gets a new emitter and an empty buffer, so the expected bytes are the complete output
// of one call and cases can be reordered freely.
void ExpectBytes(const Case& c) {
  PCLXLEmitter xl;
  ByteBuffer out;
  EXPECT_TRUE(c.call(xl, out)) << c.what;
  EXPECT_EQ(ToHex(out.bytes()), ToHex(c.expected)) << c.what;
}

// ---- Session framing, page scale, colour space, EndPage, SetROP, comments.
TEST(PCLXLEmitter, JobFramingOperatorsGiveTheirProtocolBytes) {
  // Each attribute is written as its value, then F8 and the attribute's id; the operator byte
  // comes last. SetColorSpace RGB reads as C0 02 for the value 2, F8 03 for the attribute and 6A
  // for the operator. Numbers are little-endian: 600 is 58 02, 1200 is B0 04, 300 is 2C 01, and
  // 1.0f is 00 00 80 3F. Text has a 16-bit length in front, counted in bytes after conversion to
  // ANSI, so the three characters of the mixed comment give 03 00 and E9 80 3F.
  const Case cases[] = {
      {"CloseDataSource", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_closedatasource(b); }, Hex("49")},
      {"EndSession", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_endsession(b); }, Hex("42")},
      {"SetPageScale 1.0 x 1.0", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setpagescale(1.0f, 1.0f, b); },
       Hex("D5 00 00 80 3F 00 00 80 3F F8 2B 77")},
      {"SetColorSpace RGB", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setcolorspace_simple(2, b); },
       Hex("C0 02 F8 03 6A")},
      {"SetColorSpace gray", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setcolorspace_simple(1, b); },
       Hex("C0 01 F8 03 6A")},
      {"BeginSession 600 dpi",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_beginsession(600, 600, 0, 3, b); },
       Hex("D1 58 02 58 02 F8 89 C0 00 F8 86 C0 03 F8 8F 41")},
      {"BeginSession 1200 x 600",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_beginsession(1200, 600, 0, 3, b); },
       Hex("D1 B0 04 58 02 F8 89 C0 00 F8 86 C0 03 F8 8F 41")},
      {"OpenDataSource", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_opendatasource(0, 1, b); },
       Hex("C0 00 F8 88 C0 01 F8 82 48")},
      {"stream header is raw text",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xlputstring(u") HP-PCL XL;2;0;Comment c\n", b); },
       Ascii(") HP-PCL XL;2;0;Comment c\n")},
      {"EndPage 1 copy", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_endpage(1, b); }, Hex("C1 01 00 F8 31 44")},
      {"EndPage 0 copies is written", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_endpage(0, b); },
       Hex("C1 00 00 F8 31 44")},
      {"EndPage 300 copies", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_endpage(300, b); },
       Hex("C1 2C 01 F8 31 44")},
      {"SetROP 204", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setrop(204, b); }, Hex("C0 CC F8 2C 7B")},
      {"ImageAssist marker (23 bytes)",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_comment(u"ImageAssist=true", b); },
       Hex("C8 C1 10 00") + Ascii("ImageAssist=true") + Hex("F8 81 47")},
      {"cover-page comment", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_comment(u"FXCC=00", b); },
       Hex("C8 C1 07 00 46 58 43 43 3D 30 30 F8 81 47")},
      {"comment text is ANSI, unmappable as '?'",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_comment(u"\u00e9\u20ac\u2713", b); },
       Hex("C8 C1 03 00 E9 80 3F F8 81 47")},
      {"empty comment", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_comment(u"", b); },
       Hex("C8 C1 00 00 F8 81 47")},
  };
  // The checks in ExpectBytes are non-fatal, so one wrong operator does not hide the results of
  // the cases after it.
  for (const auto& c : cases) ExpectBytes(c);
}

// ---- The blank cover page and the page set-up of the job writers.
TEST(PCLXLEmitter, PageSetUpOperatorsGiveTheirProtocolBytes) {
  // The BeginPage attributes keep one order: orientation, source, size, media type, destination,
  // page mode, duplex side. A value of -1 or an empty media type leaves its attribute out, while 0
  // is a real value and is written. Signed numbers are two's complement, low byte first: -90 is A6
  // FF and -5100 is 14 EC.
  const Case cases[] = {
      {"cover page BeginPage, media-size code",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_beginpage(0, 1, 2, CXString(), -1, -1, false, -1, b); },
       Hex("C0 00 F8 28 C0 01 F8 26 C0 02 F8 25 43")},
      {"no media source (-1) leaves MediaSource out",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_beginpage(0, -1, 0, CXString(), -1, -1, false, -1, b); },
       Hex("C0 00 F8 28 C0 00 F8 25 43")},
      {"cover page BeginPage, custom 2100 x 2970 tenths of mm",
       [](PCLXLEmitter& x, ByteBuffer& b) {
         // A custom size replaces the F8 25 attribute by two others: the pair of floats under F8
         // 2F and the unit under F8 30. 2100.0f is 45034000 in hex and so appears as 00 40 03 45;
         // 2970.0f appears as 00 A0 39 45.
         return x.xl_beginpage(0, 4, 2100.0f, 2970.0f, 2, CXString(), -1, -1, false, -1, b);
       },
       Hex("C0 00 F8 28 C0 04 F8 26 D5 00 40 03 45 00 A0 39 45 F8 2F C0 02 F8 30 43")},
      {"VCPT BeginPage: size name, media type, long-edge duplex in portrait",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_beginpage(0, 4, u"A4", u"Plain", -1, 1, true, -1, b); },
       Hex("C0 00 F8 28 C0 04 F8 26 C8 C1 02 00 41 34 F8 25 C8 C1 05 00 50 6C 61 69 6E F8 27 C0 01 F8 35 43")},
      {"one-sided page mode 0 gives SimplexPageMode 0",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_beginpage(1, 1, u"LETTER", u"", -1, 0, false, -1, b); },
       Hex("C0 01 F8 28 C0 01 F8 26 C8 C1 06 00") + Ascii("LETTER") + Hex("F8 25 C0 00 F8 34 43")},
      {"short-edge duplex in portrait: DuplexPageMode 0",
       [](PCLXLEmitter& x, ByteBuffer& b) {
         // The duplex flag chooses the attribute and the page mode gives its value. Mode 0 with
         // the flag set is C0 00 F8 35 here, whereas the one-sided case above writes the same 0
         // under F8 34.
         return x.xl_beginpage(0, 33, 2, u"Unspecified", -1, 0, true, -1, b);
       },
       Hex("C0 00 F8 28 C0 21 F8 26 C0 02 F8 25 C8 C1 0B 00") + Ascii("Unspecified") + Hex("F8 27 C0 00 F8 35 43")},
      {"duplex flag with page mode -1 writes no page mode",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_beginpage(0, 1, 2, u"", -1, -1, true, -1, b); },
       Hex("C0 00 F8 28 C0 01 F8 26 C0 02 F8 25 43")},
      {"custom size with page mode and media type",
       [](PCLXLEmitter& x, ByteBuffer& b) {
         // Shows that the optional attributes follow the unit of a custom size in the same order
         // as they follow a named size: media type first, then page mode. 1000.0f is 00 00 7A 44
         // and 1500.0f is 00 80 BB 44.
         return x.xl_beginpage(1, 1, 1000.0f, 1500.0f, 2, u"Bond", -1, 1, true, -1, b);
       },
       Hex("C0 01 F8 28 C0 01 F8 26 D5 00 00 7A 44 00 80 BB 44 F8 2F C0 02 F8 30 C8 C1 04 00") + Ascii("Bond") +
           Hex("F8 27 C0 01 F8 35 43")},
      {"optional destination and duplex side when given",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_beginpage(0, 1, 2, u"", 3, 1, true, 1, b); },
       Hex("C0 00 F8 28 C0 01 F8 26 C0 02 F8 25 C0 03 F8 24 C0 01 F8 35 C0 01 F8 36 43")},
      {"SetPageRotation 90", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setpagerotation(90, b); },
       Hex("C3 5A 00 F8 29 76")},
      {"SetPageRotation 0", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setpagerotation(0, b); },
       Hex("C3 00 00 F8 29 76")},
      {"SetPageRotation -90", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setpagerotation(-90, b); },
       Hex("C3 A6 FF F8 29 76")},
      {"SetPageDefaultCTM", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setpagedefaultctm(b); }, Hex("74")},
      {"SetPageOrigin 0, 0", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setpageorigin(0, 0, b); },
       Hex("D3 00 00 00 00 F8 2A 75")},
      {"SetPageOrigin -5100, 100", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setpageorigin(-5100, 100, b); },
       Hex("D3 14 EC 64 00 F8 2A 75")},
      {"SetPageOrigin at the ends of sint16",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setpageorigin(-32768, 32767, b); },
       Hex("D3 00 80 FF 7F F8 2A 75")},
  };
  for (const auto& c : cases) ExpectBytes(c);
}

// ---- Halftoning commands of the family writers and the end-of-page annotation.
TEST(PCLXLEmitter, RenderingAndAnnotationOperatorsGiveTheirProtocolBytes) {
  // Some operators share an attribute id and differ only in the last byte: F8 1D ends in 92 for
  // trapping and in 94 for adaptive halftoning, and F8 2D ends in 7C for the source mode and 78
  // for the paint mode. The 29 passed to xl_setadaptivehalftoning is that attribute id itself, 1D
  // in hex. Colours go out with the low byte of the COLORREF first, and a null pen uses F8 05
  // instead of the F8 0B of a colour.
  const Case cases[] = {
      {"SetColorTreatment 1", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setcolortreatment(1, b); },
       Hex("C0 01 F8 78 58")},
      {"SetColorTrapping 2", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setcolortrapping(2, b); },
       Hex("C0 02 F8 1D 92")},
      {"SetAdaptiveHalftoning 1 for all objects",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setadaptivehalftoning(1, 29, b); }, Hex("C0 01 F8 1D 94")},
      {"SetAdaptiveHalftoning text, vector, raster",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setadaptivehalftoning_text_vector_raster(0, 0, 0, b); },
       Hex("C0 00 F8 1E C0 00 F8 1F C0 00 F8 20 94")},
      {"PushGS", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_pushgs(b); }, Hex("61")},
      {"SetClipToPage", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setcliptopage(b); }, Hex("69")},
      {"SetROP 252", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setrop(252, b); }, Hex("C0 FC F8 2C 7B")},
      {"SetSourceTxMode opaque", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setsourcetxmode(0, b); },
       Hex("C0 00 F8 2D 7C")},
      {"SetPaintTxMode opaque", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setpainttxmode(0, b); },
       Hex("C0 00 F8 2D 78")},
      {"NewPath", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_newpath(b); }, Hex("85")},
      {"SetBrushSource white", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setbrushsource_rgb(0xFFFFFF, b); },
       Hex("C8 C1 03 00 FF FF FF F8 0B 63")},
      {"SetBrushSource black", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setbrushsource_rgb(0, b); },
       Hex("C8 C1 03 00 00 00 00 F8 0B 63")},
      {"COLORREF red is the low byte",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setbrushsource_rgb(0x0000FF, b); },
       Hex("C8 C1 03 00 FF 00 00 F8 0B 63")},
      {"SetPenSource null", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setpensource_null(b); },
       Hex("C0 00 F8 05 79")},
      {"SetPenSource black", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setpensource_rgb(0, b); },
       Hex("C8 C1 03 00 00 00 00 F8 0B 79")},
      {"RectanglePath", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_rectanglepath(24, 24, 624, 124, b); },
       Hex("E3 18 00 18 00 70 02 7C 00 F8 42 A1")},
      {"PaintPath", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_paintpath(b); }, Hex("86")},
      {"SetCursor", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setcursor(24, 100, b); },
       Hex("D3 18 00 64 00 F8 4C 6B")},
      {"SetFont Arial 9 pt at 600 dpi, 19U",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_SetFont(u"Arial           ", 75.0f, 629, b); },
       Hex("C8 C1 10 00") + Ascii("Arial           ") + Hex("F8 A8 C5 00 00 96 42 F8 A6 C1 75 02 F8 AA 6F")},
      {"Text with x advances only",
       [](PCLXLEmitter& x, ByteBuffer& b) {
         // The array lengths count elements, not bytes: two characters give 02 00 followed by four
         // bytes. The null y advances drop the F8 B0 attribute altogether instead of writing
         // zeros.
         const SHORT advances[] = {30, 12};
         return x.xl_Text(2, u"Hi", advances, nullptr, b);
       },
       Hex("C9 C1 02 00 48 00 69 00 F8 AB CB C1 02 00 1E 00 0C 00 F8 AF A8")},
      {"Text keeps 16-bit character codes and negative advances",
       [](PCLXLEmitter& x, ByteBuffer& b) {
         // U+20AC stays a 16-bit code here and is written as AC 20, while a comment converts the
         // same character to the single byte 80. The advance -2 becomes FE FF, so the advances
         // must go out as signed numbers.
         const SHORT xs[] = {-2};
         const SHORT ys[] = {5};
         return x.xl_Text(1, u"\u20ac", xs, ys, b);
       },
       Hex("C9 C1 01 00 AC 20 F8 AB CB C1 01 00 FE FF F8 AF CB C1 01 00 05 00 F8 B0 A8")},
      {"PopGS", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_popgs(b); }, Hex("60")},
  };
  for (const auto& c : cases) ExpectBytes(c);
}

TEST(PCLXLEmitter, MatchesTheStoredScreenRowPrefix) {
  // The product's stored PCL XL screen rows start with colour treatment then trapping;
  // the emitter must agree with those hand-written bytes.
  PCLXLEmitter xl;
  // Both calls write into one buffer, and their order is part of what is checked: treatment with
  // value 0 first, then trapping with value 2.
  ByteBuffer out;
  ASSERT_TRUE(xl.xl_setcolortreatment(0, out));
  ASSERT_TRUE(xl.xl_setcolortrapping(2, out));
  EXPECT_EQ(ToHex(out.bytes()), ToHex(Hex("C0 00 F8 78 58 C0 02 F8 1D 92")));
}

TEST(PCLXLEmitter, AppendsAfterWhatTheBufferHolds) {
  PCLXLEmitter xl;
  ByteBuffer out;
  // The AA stands for output that is already there. It must survive in front, because the writers
  // build a stream by calling one operator after another on the same buffer.
  out.append(0xAA);
  ASSERT_TRUE(xl.xl_closedatasource(out));
  ASSERT_TRUE(xl.xl_endsession(out));
  EXPECT_EQ(ToHex(out.bytes()), "AA 49 42 ");
}

// ---- Arguments that cannot be encoded: false, and the buffer keeps its bytes.
TEST(PCLXLEmitter, RefusesWhatItCannotEncodeAndLeavesTheBufferAlone) {
  // The length in front of a text has 16 bits. A length of 70000 would wrap to 4464 and make a
  // reader take the rest of the text for operators, so the call has to refuse. The lambdas capture
  // this string by reference and run only inside this test.
  const std::u16string tooLong(70000, u'x');
  const SHORT advances[] = {10};
  // There is no expected field because the outcome is the same for every case. Empty text is not
  // refused everywhere: a size name or font name must not be empty, but an empty media type leaves
  // its attribute out and an empty comment is written with length 0.
  const struct {
    const char* what;
    Call call;
  } cases[] = {
      {"media source above 255",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_beginpage(0, 256, 2, u"", -1, -1, false, -1, b); }},
      {"duplex page mode above 255",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_beginpage(0, 1, 2, u"", -1, 300, true, -1, b); }},
      {"empty media-size name",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_beginpage(0, 1, u"", u"", -1, -1, false, -1, b); }},
      {"custom size NaN",
       [](PCLXLEmitter& x, ByteBuffer& b) {
         // NaN makes every ordered comparison false, so a check of the form "size <= 0" would let
         // it through. It needs a case of its own beside the zero size.
         return x.xl_beginpage(0, 1, std::nanf(""), 100.0f, 2, u"", -1, -1, false, -1, b);
       }},
      {"custom size zero",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_beginpage(0, 1, 0.0f, 100.0f, 2, u"", -1, -1, false, -1, b); }},
      {"media type over 65535 bytes",
       [&](PCLXLEmitter& x, ByteBuffer& b) {
         // The media type is encoded after orientation, source and size. A refusal at this point
         // shows that the earlier attributes do not stay in the buffer when a later one cannot be
         // encoded.
         return x.xl_beginpage(0, 1, 2, CXString(tooLong), -1, -1, false, -1, b);
       }},
      {"comment over 65535 bytes", [&](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_comment(CXString(tooLong), b); }},
      {"page scale infinite",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setpagescale(INFINITY, 1.0f, b); }},
      {"adaptive halftoning for an attribute that names no object type",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setadaptivehalftoning(1, 33, b); }},
      {"font without a name", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_SetFont(u"", 75.0f, 629, b); }},
      {"font size zero", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_SetFont(u"Arial", 0.0f, 629, b); }},
      {"text of no characters",
       [&](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_Text(0, u"", advances, nullptr, b); }},
      {"text without characters",
       [&](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_Text(1, nullptr, advances, nullptr, b); }},
      {"page origin below sint16",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setpageorigin(-32769, 0, b); }},
      {"cursor beyond sint16", [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_setcursor(0, 32768, b); }},
      {"rectangle corner beyond sint16",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_rectanglepath(24, 24, 40000, 124, b); }},
      {"text without advances",
       [](PCLXLEmitter& x, ByteBuffer& b) { return x.xl_Text(1, u"a", nullptr, nullptr, b); }},
  };
  // Several cases lie one step past a value that the tables above accept: -32769 against -32768
  // for the page origin, and 32768 against 32767 for a coordinate. Moving a limit in either
  // direction therefore fails a test.
  for (const auto& c : cases) {
    PCLXLEmitter xl;
    ByteBuffer out;
    // A byte is put in first so that "left alone" can be told apart from "cleared"; with an empty
    // buffer both would look the same.
    out.append(0x55);
    EXPECT_FALSE(c.call(xl, out)) << c.what;
    EXPECT_EQ(ToHex(out.bytes()), "55 ") << c.what;
  }
}

// ---- A whole session, read back by the independent stream decoder.
TEST(PCLXLEmitter, SessionDecodesIntoTheOperatorsAndValuesGiven) {
  // One emitter and one buffer serve the whole session, unlike in the tables above. Every call is
  // asserted, so a refusal stops the test there and the decoder never gets a stream with an
  // operator missing.
  PCLXLEmitter xl;
  ByteBuffer s;
  ASSERT_TRUE(xl.xlputstring(u") HP-PCL XL;2;0;Comment test\n", s));
  // The two resolutions differ on purpose: swapped x and y would go unnoticed with 600 by 600.
  ASSERT_TRUE(xl.xl_beginsession(1200, 600, 0, 3, s));
  ASSERT_TRUE(xl.xl_opendatasource(0, 1, s));
  // A cover page with a custom size, then a named page with duplex.
  ASSERT_TRUE(xl.xl_beginpage(0, 4, 2100.0f, 2970.0f, 2, u"", -1, -1, false, -1, s));
  ASSERT_TRUE(xl.xl_setpagerotation(90, s));
  ASSERT_TRUE(xl.xl_setpagedefaultctm(s));
  ASSERT_TRUE(xl.xl_setpageorigin(0, 0, s));
  ASSERT_TRUE(xl.xl_setpagescale(1.0f, 1.0f, s));
  ASSERT_TRUE(xl.xl_setpagerotation(0, s));
  ASSERT_TRUE(xl.xl_comment(u"FXCC=00", s));
  // The two pages end with different copy counts, 0 and 3, so the checks below can tell which
  // EndPage they are looking at. The 0 must still be written as an attribute.
  ASSERT_TRUE(xl.xl_endpage(0, s));
  ASSERT_TRUE(xl.xl_beginpage(1, 2, u"A4", u"Plain", -1, 1, true, -1, s));
  ASSERT_TRUE(xl.xl_setpageorigin(-120, 96, s));
  ASSERT_TRUE(xl.xl_setcolorspace_simple(2, s));
  ASSERT_TRUE(xl.xl_setrop(204, s));
  ASSERT_TRUE(xl.xl_setcolortreatment(1, s));
  ASSERT_TRUE(xl.xl_setadaptivehalftoning(1, 29, s));
  // Only the middle argument is 1. The check at the end looks for that 1 under VectorObjects,
  // which would fail if the three values were written in another order.
  ASSERT_TRUE(xl.xl_setadaptivehalftoning_text_vector_raster(0, 1, 0, s));
  ASSERT_TRUE(xl.xl_pushgs(s));
  ASSERT_TRUE(xl.xl_setbrushsource_rgb(0xFFFFFF, s));
  ASSERT_TRUE(xl.xl_setpensource_null(s));
  ASSERT_TRUE(xl.xl_newpath(s));
  // The right edge is 32767, the largest value a signed 16-bit coordinate can hold, so the decoded
  // box also covers the upper limit.
  ASSERT_TRUE(xl.xl_rectanglepath(24, 24, 32767, 124, s));
  ASSERT_TRUE(xl.xl_paintpath(s));
  ASSERT_TRUE(xl.xl_setcursor(24, 100, s));
  ASSERT_TRUE(xl.xl_SetFont(u"Arial           ", 75.0f, 629, s));
  const SHORT advances[] = {30, 12};
  ASSERT_TRUE(xl.xl_Text(2, u"Hi", advances, nullptr, s));
  // Closes the xl_pushgs made earlier on this page. The pair has to stay balanced and inside the
  // page, before its EndPage.
  ASSERT_TRUE(xl.xl_popgs(s));
  ASSERT_TRUE(xl.xl_endpage(3, s));
  ASSERT_TRUE(xl.xl_closedatasource(s));
  ASSERT_TRUE(xl.xl_endsession(s));

  // Only the bytes are handed over. The decoder knows nothing of the calls made, so agreement on
  // names and values is evidence about the format itself and not only about fixed byte strings.
  const tamrix_test::DecodedStream d = tamrix_test::Decode(s.bytes());
  ASSERT_TRUE(d.ok()) << d.Dump();
  std::vector<std::string> names;
  // Points into d.items, which is not changed after decoding, so the pointer stays valid until the
  // checks at the end.
  const tamrix_test::XlOperator* rectangle = nullptr;
  for (const auto& item : d.items) {
    // Items of other kinds are passed over, so the list compared below holds operators alone.
    if (item.kind != tamrix_test::ItemKind::XlOperator) continue;
    if (item.xl.name == "RectanglePath") rectangle = &item.xl;
    names.push_back(item.xl.name);
  }
  // Thirty operators for thirty-one calls, because the header text is not an operator.
  // SetAdaptiveHalftoning appears twice in a row: the single-attribute call and the text, vector
  // and raster call end in the same operator.
  const std::vector<std::string> expected = {
      "BeginSession", "OpenDataSource", "BeginPage", "SetPageRotation", "SetPageDefaultCTM", "SetPageOrigin",
      "SetPageScale", "SetPageRotation", "Comment", "EndPage", "BeginPage", "SetPageOrigin", "SetColorSpace",
      "SetROP", "SetColorTreatment", "SetAdaptiveHalftoning", "SetAdaptiveHalftoning", "PushGS",
      "SetBrushSource", "SetPenSource", "NewPath", "RectanglePath", "PaintPath", "SetCursor", "SetFont", "Text",
      "PopGS", "EndPage", "CloseDataSource", "EndSession"};
  // This has to be fatal. The code below indexes results such as Operators("Comment")[0] without
  // looking at their size and relies on this comparison having proved that they exist.
  ASSERT_EQ(names, expected) << d.Dump();

  const auto session = d.Operators("BeginSession");
  ASSERT_EQ(session.size(), 1u);
  // Find gives null for an attribute that is not there, so this check comes before the result is
  // dereferenced.
  ASSERT_NE(session[0]->Find("UnitsPerMeasure"), nullptr);
  EXPECT_EQ(session[0]->Find("UnitsPerMeasure")->value.Num(0), 1200);
  EXPECT_EQ(session[0]->Find("UnitsPerMeasure")->value.Num(1), 600);
  EXPECT_EQ(session[0]->Find("ErrorReport")->value.Num(), 3);

  const auto pages = d.Operators("BeginPage");
  ASSERT_EQ(pages.size(), 2u);
  const tamrix_test::XlAttribute* custom = pages[0]->Find("CustomMediaSize");
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->value.Num(0), 2100);
  EXPECT_EQ(custom->value.Num(1), 2970);
  EXPECT_EQ(pages[0]->Find("CustomMediaSizeUnits")->value.Num(), 2);
  EXPECT_EQ(pages[0]->Find("MediaSource")->value.Num(), 4);
  // Absence is the expected result here: the cover page was given an empty media type and page
  // mode -1, and neither may turn into an attribute with an empty or default value.
  EXPECT_EQ(pages[0]->Find("MediaType"), nullptr);
  EXPECT_EQ(pages[0]->Find("SimplexPageMode"), nullptr);
  EXPECT_EQ(pages[1]->Find("Orientation")->value.Num(), 1);
  EXPECT_EQ(pages[1]->Find("MediaSize")->value.Text(), "A4");
  EXPECT_EQ(pages[1]->Find("MediaType")->value.Text(), "Plain");
  EXPECT_EQ(pages[1]->Find("DuplexPageMode")->value.Num(), 1);

  const auto ends = d.Operators("EndPage");
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0]->Find("PageCopies")->value.Num(), 0);
  EXPECT_EQ(ends[1]->Find("PageCopies")->value.Num(), 3);
  EXPECT_EQ(d.Operators("Comment")[0]->Find("CommentData")->value.Text(), "FXCC=00");
  const auto origins = d.Operators("SetPageOrigin");
  // Index 1 is the named page, since the first SetPageOrigin belongs to the cover page. The value
  // -120 comes back negative only if it is written and tagged as signed.
  EXPECT_EQ(origins[1]->Find("PageOrigin")->value.Num(0), -120);
  EXPECT_EQ(origins[1]->Find("PageOrigin")->value.Num(1), 96);
  ASSERT_NE(rectangle, nullptr);
  const auto* box = rectangle->Find("BoundingBox");
  ASSERT_NE(box, nullptr);
  // The box holds the four corner arguments in call order, so position 2 is the third one, the
  // 32767 given above.
  EXPECT_EQ(box->value.Num(2), 32767);
  const auto* font = d.Operators("SetFont")[0];
  // The padding spaces belong to the name and must come back too: Arial is filled up to 16
  // characters.
  EXPECT_EQ(font->Find("FontName")->value.Text(), "Arial           ");
  // 75 is the height in units of a 9-point font at 600 dpi: 9 × 600 / 72. The symbol set 629 is
  // 19U in PCL numbering: 19 × 32 + 21, with U as the 21st letter.
  EXPECT_EQ(font->Find("CharSize")->value.Num(), 75);
  EXPECT_EQ(font->Find("SymbolSet")->value.Num(), 629);
  const auto* text = d.Operators("Text")[0];
  // The decoder returns numbers, not text, for 16-bit character data, so the comparison is with
  // the codes 72 and 105.
  EXPECT_EQ(text->Find("TextData")->value.numbers, (std::vector<double>{'H', 'i'}));
  EXPECT_EQ(text->Find("XSpacingData")->value.numbers, (std::vector<double>{30, 12}));
  // Index 1 selects the second of the two halftoning operators. The first came from the call with
  // attribute 29 and has no VectorObjects to find.
  EXPECT_EQ(d.Operators("SetAdaptiveHalftoning")[1]->Find("VectorObjects")->value.Num(), 1);
}

}  // namespace
