/*
 * Turns a client's box record and a line of text into the bytes that draw the annotation.
 * AnnotationBox::Parse has to succeed first; PlaceAnnotation then works out the corner from the
 * box's resolutions and the paper size, and one of the two builders writes the commands. The pcl5
 * flag given to PlaceAnnotation must match the builder, because a rotated page is shifted in x for
 * PCL 5 but through the page origin for PCL XL.
 */
#include "tamrix/raster/endpageannotation.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/printertext.h"
#include "v2rnut/pclxlemitter.h"
#include "v2util/number.h"
#include "win/kernel.h"

namespace {

constexpr int32_t kTenthsOfMillimetrePerInch = 254;
constexpr BYTE kRopSource = 252;
constexpr uint8_t kColourSpaceRgb = 2;
constexpr DWORD kWhite = 0xFFFFFF;
constexpr DWORD kBlack = 0;
constexpr WORD kSymbolSet19U = 629;
constexpr int kFontPoints = 9;
constexpr int kPointsPerInch = 72;
constexpr const WCHAR* kFontName = u"Arial           ";  // 16 characters, blank-padded

int32_t ReadInt32(const BYTE* p) {
  int32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Whole dots of a paper side (tenths of a millimetre) at `dpi`, truncated.
int32_t PaperDots(int32_t tenths, int32_t dpi) {
  // The product is formed in 64 bits so that it cannot overflow before the division: 2970 tenths
  // at 600 dpi gives 1782000 / 254 = 7015 dots.
  return static_cast<int32_t>(int64_t{tenths} * dpi / kTenthsOfMillimetrePerInch);
}

}  // namespace

bool AnnotationBox::Parse(const ByteBuffer& record, AnnotationBox* box) {
  const DWORD size = record.getDword();
  if (size < kHeaderBytes) return false;
  const BYTE* p = record.getLpbyte();
  box->width = ReadInt32(p);
  box->height = ReadInt32(p + 4);
  box->baseline = ReadInt32(p + 8);
  box->dpiX = ReadInt32(p + 12);
  box->dpiY = ReadInt32(p + 16);
  box->advances.clear();
  // A 30-byte record gives two advances, at offsets 20 and 24, since an entry at 28 would end at
  // 32. The cast keeps the sign, so low bits 0xFFFF mean -1.
  for (DWORD offset = kHeaderBytes; offset + 4 <= size; offset += 4)
    box->advances.push_back(static_cast<int16_t>(ReadInt32(p + offset) & 0xFFFF));
  return true;
}

int32_t DotsPerMillimetre(int32_t dpi) {
  // Reads the dpi figure as millimetres and converts it to inches, which divides by 25.4: 600
  // becomes 23.6 and rounds to 24 dots.
  return Dimension(dpi, kDimensionUnitMillimetre).GetValue(kDimensionUnitInch).GetIntValue(kNearestIntegerBias);
}

AnnotationPlacement PlaceAnnotation(const AnnotationBox& box, bool doubled, bool rotated, bool pcl5,
                                    int32_t paperWidth, int32_t paperLength) {
  const int32_t factor = doubled ? 2 : 1;
  AnnotationPlacement place;
  place.x = DotsPerMillimetre(box.dpiX * factor);
  place.y = DotsPerMillimetre(box.dpiY * factor);
  place.rotated = rotated;
  if (rotated) {
    const int32_t widthDots = PaperDots(paperWidth, box.dpiX);
    place.paperLengthDots = PaperDots(paperLength, box.dpiY);
    // Both paper sides use the undoubled resolutions: at 600 dpi, 2100 x 2970 gives (4960 - 7015)
    // / 2 = -1027.
    if (pcl5) place.x += (widthDots - place.paperLengthDots) / 2;
  }
  return place;
}

ByteBuffer BuildPcl5Annotation(const CXString& text, const AnnotationBox& box, const AnnotationPlacement& place) {
  CXString commands;
  // The box is filled first and the text set over it at the baseline: y 24, height 60 and baseline
  // 12 put the cursor at 72. Text shares the stream with the commands, so a raw escape character
  // in it would start a new one.
  commands.Format(u"%s\x1b*l252O\x1b*p%dx%dY\x1b*c%da%db1P\x1b*p%dx%dY\x1b)19U\x1b)s16602t0b0s9v1P\x1b*p0P"
                  u"\x1b*r1U\x1b*v1S\x0e\x1b&d@%s\x0f%s\x1b*p1P",
                  place.rotated ? u"\x1b&a90P" : u"", place.x, place.y, box.width, box.height, place.x,
                  place.y + box.height - box.baseline, SanitizePrinterText(text).c_str(),
                  place.rotated ? u"\x1b&a0P" : u"");
  const std::string ansi = commands.GetAsMultiByte();
  return ByteBuffer(reinterpret_cast<const BYTE*>(ansi.data()), static_cast<DWORD>(ansi.size()));
}

ByteBuffer BuildPclXlAnnotation(const CXString& text, const AnnotationBox& box, const AnnotationPlacement& place) {
  PCLXLEmitter xl;
  ByteBuffer out;
  xl.xl_pushgs(out);
  xl.xl_setcliptopage(out);
  xl.xl_setrop(kRopSource, out);
  xl.xl_setsourcetxmode(0, out);
  xl.xl_setpainttxmode(0, out);
  xl.xl_newpath(out);
  if (place.rotated) {
    xl.xl_setpagerotation(90, out);
    xl.xl_setpageorigin(-place.paperLengthDots, 0, out);
  }
  xl.xl_setcolorspace_simple(kColourSpaceRgb, out);
  xl.xl_setbrushsource_rgb(kWhite, out);
  // Without a pen the box has no outline. The brush must turn black before the text, or it would
  // be white on white.
  xl.xl_setpensource_null(out);
  xl.xl_rectanglepath(place.x, place.y, place.x + box.width, place.y + box.height, out);
  xl.xl_paintpath(out);
  xl.xl_setbrushsource_rgb(kBlack, out);
  xl.xl_setcursor(place.x, place.y + box.height - box.baseline, out);
  xl.xl_SetFont(CXString(kFontName), static_cast<FLOAT>(MulDiv(kFontPoints, box.dpiY, kPointsPerInch)),
                kSymbolSet19U, out);
  xl.xl_setpensource_rgb(kBlack, out);
  // One advance per character: the text is cut to the advances the record holds.
  const size_t count = std::min<size_t>({text.view().size(), box.advances.size(), 0xFFFF});
  if (count > 0)
    xl.xl_Text(static_cast<WORD>(count), text.view().data(), box.advances.data(), nullptr, out);
  if (place.rotated) {
    xl.xl_setpagerotation(-90, out);
    xl.xl_setpageorigin(place.paperLengthDots, 0, out);
  }
  xl.xl_popgs(out);
  return out;
}
