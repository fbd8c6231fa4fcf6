// PCL XL: UEL, PJL ENTER LANGUAGE=PCLXL, the stream header, BeginSession in dots and
// OpenDataSource (each where the plug-in did not write it); per page BeginPage and one
// 1-bit gray image, preceded by its own gray colour space, at the top left, read in
// blocks of rows, each block compressed (RLE or delta row) where that is shorter, the
// delta-row seed carried from block to block within the image;
// CloseDataSource, EndSession, UEL. The session and page operators come from the
// render-utility library's emitter; the image operators are Unidrv's own, which the
// emitter does not offer.
#include <algorithm>
#include <cstring>
#include <string>

#include "rastercompression.h"
#include "rasterstream.h"
#include "v2rnut/pclxlemitter.h"

namespace unidrv {

namespace {

constexpr uint32_t kRowsPerBlock = 256;

// Operator tags and attribute ids of the image operators (published PCL XL protocol).
enum : uint8_t {
  kBeginPage = 0x43,
  kBeginImage = 0xB0,
  kAttrMediaSize = 37,
  kAttrOrientation = 40,
  kAttrCustomMediaSize = 47,
  kAttrCustomMediaSizeUnits = 48,
  kReadImage = 0xB1,
  kEndImage = 0xB2,
  kAttrColorDepth = 98,
  kAttrBlockHeight = 99,
  kAttrColorMapping = 100,
  kAttrCompressMode = 101,
  kAttrDestinationSize = 103,
  kAttrSourceHeight = 107,
  kAttrSourceWidth = 108,
  kAttrStartLine = 109,
};

void Append(std::vector<uint8_t>& out, const ByteBuffer& bytes) {
  out.insert(out.end(), bytes.bytes().begin(), bytes.bytes().end());
}

void Word(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Real32(std::vector<uint8_t>& out, float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}
void UByteAttr(std::vector<uint8_t>& out, uint8_t attr, uint8_t v) {
  out.insert(out.end(), {0xC0, v, 0xF8, attr});
}
void UInt16Attr(std::vector<uint8_t>& out, uint8_t attr, uint32_t v) {
  out.push_back(0xC1);
  Word(out, v);
  out.insert(out.end(), {0xF8, attr});
}

class PclXlStream final : public RasterStream {
 public:
  PclXlStream(uint32_t dpi, const PaperCodes* paper, double widthMm, double lengthMm)
      : RasterStream(paper, dpi), widthMm_(widthMm), lengthMm_(lengthMm) {}

  const char* LanguageName() const override { return "PCLXL"; }

  void WriteSession(bool open, std::vector<uint8_t>& out) override {
    if (!open) return;
    ByteBuffer b;
    emitter_.xlputstring(CXString(") HP-PCL XL;2;0;Tamrix host\n"), b);
    emitter_.xl_beginsession(static_cast<WORD>(dpi_), static_cast<WORD>(dpi_), 0 /* inch */, 0, b);
    emitter_.xl_opendatasource(0, 1, b);
    Append(out, b);
  }

  void StartPage(std::vector<uint8_t>& out, const PageFraming& written) override {
    if (!written.beginPage) {
      // The page's attributes that the plug-in left out, then the operator itself.
      const auto given = [&](uint8_t id) {
        return std::find(written.openAttributes.begin(), written.openAttributes.end(), id) !=
               written.openAttributes.end();
      };
      if (!given(kAttrOrientation)) UByteAttr(out, kAttrOrientation, landscape_ ? 1 : 0);
      if (!given(kAttrMediaSize) && !given(kAttrCustomMediaSize)) {
        if (paper_) {
          UByteAttr(out, kAttrMediaSize, static_cast<uint8_t>(paper_->pclxl));
        } else {
          out.push_back(0xD5);  // real32 xy
          Real32(out, static_cast<float>(widthMm_));
          Real32(out, static_cast<float>(lengthMm_));
          out.insert(out.end(), {0xF8, kAttrCustomMediaSize});
          UByteAttr(out, kAttrCustomMediaSizeUnits, 1);  // millimetres
        }
      }
      out.push_back(kBeginPage);
    }
    ByteBuffer rop;
    emitter_.xl_setrop(204, rop);  // source copy, for Unidrv's image
    Append(out, rop);
  }

  void Raster(const PageRaster& page, std::vector<uint8_t>& out) override {
    // The image in a graphics state of its own: its gray colour space, and the page's default
    // coordinates whatever origin or scale the plug-in set for its own output, so that its
    // pixel (0, 0) lands at the page origin on the sheet.
    ByteBuffer cursor;
    emitter_.xl_pushgs(cursor);
    emitter_.xl_setpagedefaultctm(cursor);
    const bool colour = page.Colour();
    emitter_.xl_setcolorspace_simple(colour ? 2 /* RGB */ : 1 /* gray */, cursor);
    emitter_.xl_setcursor(originX_, originY_, cursor);
    Append(out, cursor);
    UByteAttr(out, kAttrColorMapping, 0);             // direct pixels
    UByteAttr(out, kAttrColorDepth, colour ? 2 : 0);  // 8 bits a component, or 1 bit
    UInt16Attr(out, kAttrSourceWidth, page.width);
    UInt16Attr(out, kAttrSourceHeight, page.height);
    out.push_back(0xD1);  // uint16 xy
    Word(out, page.width);
    Word(out, page.height);
    out.insert(out.end(), {0xF8, kAttrDestinationSize, kBeginImage});

    // In a gray image a 0 bit is black: the rows go inverted; a colour image's rows go as
    // they are. Each row is padded to four bytes, each block in the shortest of no
    // compression, RLE and delta row.
    const uint32_t rowBytes = colour ? page.width * 3 : page.RowBytes();
    const uint32_t padded = (rowBytes + 3) / 4 * 4;
    std::vector<uint8_t> block, data;
    XlImageSeed seed(rowBytes);  // zeros at BeginImage, carried from block to block
    for (uint32_t start = 0; start < page.height; start += kRowsPerBlock) {
      const uint32_t rows = std::min(kRowsPerBlock, page.height - start);
      block.assign(size_t{padded} * rows, 0xFF);
      for (uint32_t r = 0; r < rows; ++r) {
        uint8_t* to = block.data() + size_t{r} * padded;
        if (colour) {
          std::copy_n(page.RgbRow(start + r), rowBytes, to);
          continue;
        }
        const uint8_t* row = page.MonoRow(start + r);
        for (uint32_t i = 0; i < rowBytes; ++i) to[i] = static_cast<uint8_t>(~row[i]);
      }
      data.clear();
      const XlCompression mode = CompressImageBlock(block, rowBytes, padded, rows, seed, data);
      UInt16Attr(out, kAttrStartLine, start);
      UInt16Attr(out, kAttrBlockHeight, rows);
      UByteAttr(out, kAttrCompressMode, static_cast<uint8_t>(mode));
      out.push_back(kReadImage);
      const size_t size = data.size();
      out.insert(out.end(), {0xFA, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                             static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)});
      out.insert(out.end(), data.begin(), data.end());
    }
    out.push_back(kEndImage);
    ByteBuffer pop;
    emitter_.xl_popgs(pop);
    Append(out, pop);
  }

  void EndPage(std::vector<uint8_t>& out, const PageFraming& written) override {
    if (written.endPage) return;
    ByteBuffer end;
    emitter_.xl_endpage(1, end);
    Append(out, end);
  }

  void WriteEndSession(std::vector<uint8_t>& out) override {
    ByteBuffer b;
    emitter_.xl_closedatasource(b);
    emitter_.xl_endsession(b);
    Append(out, b);
  }

 private:
  PCLXLEmitter emitter_;
  double widthMm_, lengthMm_;
};

}  // namespace

std::unique_ptr<RasterStream> MakePclXlStream(uint32_t dpi, const PaperCodes* paper, double widthMm,
                                              double lengthMm) {
  return std::make_unique<PclXlStream>(dpi, paper, widthMm, lengthMm);
}

}  // namespace unidrv
