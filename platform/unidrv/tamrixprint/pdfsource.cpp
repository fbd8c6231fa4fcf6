// PDF pages through poppler, which plays the application and GDI: each page is rendered
// by poppler's Splash device at the job's resolution, straight in 8-bit grey (24-bit colour
// for a colour job), without antialiasing, as GDI draws text and vectors on a printer's
// device context; then the forms the job reads are made from its rows: the grey form, and
// the 1-bit form halftoned through the job's matrix (thresholded where it has none). A page
// larger than the job's paper is scaled down to fit it, keeping its proportions, as print
// dialogs do; a smaller one prints at its own size. Each page is the whole sheet: its corner
// is the paper's, as a viewer places a document page by the printer's physical offsets.
#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <UTF.h>
#include <goo/GooString.h>
#include <goo/gmem.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pagesources.h"

namespace tamrixprint {

using unidrv::PageGeometry;
using unidrv::PageRaster;

namespace {

// poppler reports damaged files on stderr; tamrix-print reports them in its own one line.
void QuietPoppler(ErrorCategory, Goffset, const char*) {}

// A document open in poppler, with poppler's global state held for as long as it is.
struct OpenedPdf {
  explicit OpenedPdf(const std::string& path)
      : params(QuietPoppler), doc(std::make_unique<PDFDoc>(std::make_unique<GooString>(path))) {}
  GlobalParamsIniter params;
  std::unique_ptr<PDFDoc> doc;
};

// Splash's device with its page left as drawn: Splash composites a whole page over the
// paper once it is drawn, a pass of its own over the page that the rows' own pass does here
// as they are read (CompositeOnWhite).
class PrinterDevice final : public SplashOutputDev {
 public:
  using SplashOutputDev::SplashOutputDev;
  void endPage() override {}
};

// Splash's composite of drawn levels over white paper, in place: a level is blended with
// white by its coverage (`alpha`, one a dot; 0 untouched paper, 255 fully drawn), with
// Splash's own rounding. `channels` levels a dot.
void CompositeOnWhite(uint8_t* levels, const uint8_t* alpha, uint32_t dots, uint32_t channels) {
  const auto blend = [](uint32_t level, uint32_t a) {
    const uint32_t v = (255 - a) * 255 + a * level;
    return static_cast<uint8_t>((v + (v >> 8) + 0x80) >> 8);
  };
  uint32_t x = 0;
  if (channels == 1) {
    // Sixteen dots at a time; runs of paper or of fully drawn dots need no arithmetic.
    typedef uint8_t Bytes16 __attribute__((vector_size(16)));
    typedef uint16_t Words16 __attribute__((vector_size(32)));
    for (; x + 16 <= dots; x += 16) {
      uint64_t halves[2];
      std::memcpy(halves, alpha + x, sizeof halves);
      if ((halves[0] & halves[1]) == ~uint64_t{0}) continue;
      if ((halves[0] | halves[1]) == 0) {
        std::memset(levels + x, 0xFF, 16);
        continue;
      }
      Bytes16 a8, p8;
      std::memcpy(&a8, alpha + x, sizeof a8);
      std::memcpy(&p8, levels + x, sizeof p8);
      const Words16 a = __builtin_convertvector(a8, Words16), p = __builtin_convertvector(p8, Words16);
      Words16 v = (255 - a) * 255 + a * p;
      v = (v + (v >> 8) + 0x80) >> 8;
      p8 = __builtin_convertvector(v, Bytes16);
      std::memcpy(levels + x, &p8, sizeof p8);
    }
  }
  for (; x < dots; ++x)
    if (alpha[x] != 0xFF)
      for (uint32_t c = 0; c < channels; ++c) levels[x * channels + c] = blend(levels[x * channels + c], alpha[x]);
}

class PdfDocument final : public unidrv::PageSource {
 public:
  PdfDocument(std::string path, std::unique_ptr<OpenedPdf> pdf) : path_(std::move(path)), pdf_(std::move(pdf)) {}

  uint32_t PageCount() const override { return static_cast<uint32_t>(pdf_->doc->getNumPages()); }

  bool RenderPage(uint32_t index, const PageGeometry& geometry, PageRaster* page, std::string* error) override {
    const std::string where = path_ + ": page " + std::to_string(index + 1) + ": ";
    PDFDoc& doc = *pdf_->doc;
    const int number = static_cast<int>(index) + 1;
    if (index >= PageCount() || !doc.getPage(number)) return Fail(error, where + "cannot be read");
    const double boxWidth = doc.getPageCropWidth(number), boxHeight = doc.getPageCropHeight(number);
    double dpi = geometry.dpi;
    const double fullWidth = boxWidth * dpi / 72.0, fullHeight = boxHeight * dpi / 72.0;
    if (geometry.paperWidth > 0 && geometry.paperHeight > 0 && fullWidth > 0 && fullHeight > 0)
      dpi *= std::min({1.0, geometry.paperWidth / fullWidth, geometry.paperHeight / fullHeight});
    const double width = std::ceil(boxWidth * dpi / 72.0);
    const double height = std::ceil(boxHeight * dpi / 72.0);
    if (width > kMaxPageSide || height > kMaxPageSide)
      return Fail(error, where + "too large at " + std::to_string(geometry.dpi) + " dpi (at most " +
                             std::to_string(kMaxPageSide) + " dots a side)");
    SplashOutputDev& device = Device(geometry.colour);
    doc.displayPageSlice(&device, number, dpi, dpi, 0, /*useMediaBox=*/false, /*crop=*/true, /*printing=*/false, -1,
                         -1, -1, -1);
    SplashBitmap* bitmap = device.getBitmap();
    if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0 || !bitmap->getAlphaPtr())
      return Fail(error, where + "poppler rendered nothing");
    // Each row composited over the paper as it is read.
    const auto row = [bitmap, colour = geometry.colour](uint32_t y) {
      uint8_t* levels = bitmap->getDataPtr() + size_t{y} * bitmap->getRowSize();
      const uint32_t width = static_cast<uint32_t>(bitmap->getWidth());
      CompositeOnWhite(levels, bitmap->getAlphaPtr() + size_t{y} * width, width, colour ? 3 : 1);
      return static_cast<const uint8_t*>(levels);
    };
    if (geometry.colour) {
      ColourForms(row, static_cast<uint32_t>(bitmap->getWidth()), static_cast<uint32_t>(bitmap->getHeight()), page);
      return true;
    }
    // The page's buffers are reused from the page before; every dot of each form made is
    // written below, each row while it is still in the cache.
    const bool mono = geometry.mono || !geometry.grey;
    const bool grey = geometry.grey || !mono;
    page->Reshape(static_cast<uint32_t>(bitmap->getWidth()), static_cast<uint32_t>(bitmap->getHeight()), grey);
    page->wholeSheet = true;
    const uint32_t rowBytes = page->RowBytes();
    const unidrv::Halftone* halftone = mono ? geometry.halftone.get() : nullptr;
    // The matrix lies from the printable area's corner, the surface's origin.
    uint32_t firstRow = 0;
    if (halftone) {
      if (tiledFor_ != geometry.halftone || tiledWidth_ != page->width || tiledLeft_ != geometry.cornerX) {
        halftone->Tile(page->width, unidrv::MatrixPhase(geometry.cornerX, halftone->width), &tiled_);
        tiledFor_ = geometry.halftone;
        tiledWidth_ = page->width;
        tiledLeft_ = geometry.cornerX;
      }
      page->halftonedWith = geometry.halftone;
      page->halftoneLeft = geometry.cornerX;
      page->halftoneTop = geometry.cornerY;
      firstRow = unidrv::MatrixPhase(geometry.cornerY, halftone->height);
    }
    for (uint32_t y = 0; y < page->height; ++y) {
      const uint8_t* levels = row(y);
      if (grey) std::memcpy(page->GreyRow(y), levels, page->width);
      if (!mono) continue;
      uint8_t* bits = page->mono.data() + size_t{y} * rowBytes;
      if (halftone)
        unidrv::HalftoneRow(levels, tiled_.data() + size_t{(y + firstRow) % halftone->height} * page->width,
                            page->width, bits);
      else
        unidrv::ThresholdRow(levels, page->width, bits);
    }
    return true;
  }

 private:
  static bool Fail(std::string* error, std::string text) {
    *error = std::move(text);
    return false;
  }

  // The Splash device of this copy of the document, one a colour mode, kept from page to
  // page so that its bitmap and font caches serve every page.
  SplashOutputDev& Device(bool colour) {
    std::unique_ptr<PrinterDevice>& device = colour ? rgbDevice_ : greyDevice_;
    if (!device) {
      SplashColor paper = {0xFF, 0xFF, 0xFF, 0xFF};
      // Rows without padding, first row on top, on white paper.
      device = std::make_unique<PrinterDevice>(colour ? splashModeRGB8 : splashModeMono8, 1, false, paper, true);
      device->setFontAntialias(false);
      device->setVectorAntialias(false);
      device->setFreeTypeHinting(false, false);
      device->startDoc(pdf_->doc.get());
    }
    return *device;
  }

  // A colour page: its colours, their greys and the greys thresholded.
  template <class Row>
  static void ColourForms(const Row& row, uint32_t width, uint32_t height, PageRaster* page) {
    page->Reshape(width, height, true);
    page->wholeSheet = true;
    page->rgb.resize(size_t{width} * 3 * height);
    const uint32_t rowBytes = page->RowBytes();
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* in = row(y);
      uint8_t* rgb = page->rgb.data() + size_t{y} * width * 3;
      std::memcpy(rgb, in, size_t{width} * 3);
      uint8_t* grey = page->GreyRow(y);
      for (uint32_t x = 0; x < width; ++x, in += 3)
        grey[x] = static_cast<uint8_t>((299 * in[0] + 587 * in[1] + 114 * in[2] + 500) / 1000);
      unidrv::ThresholdRow(grey, width, page->mono.data() + size_t{y} * rowBytes);
    }
  }

  std::string path_;
  std::unique_ptr<OpenedPdf> pdf_;
  std::unique_ptr<PrinterDevice> greyDevice_, rgbDevice_;
  // The job's matrix laid across the page's width, kept while both stay.
  std::vector<uint8_t> tiled_;
  std::shared_ptr<const unidrv::Halftone> tiledFor_;
  uint32_t tiledWidth_ = 0;
  uint32_t tiledLeft_ = 0;
};

// A PDF text string (UTF-16BE with its mark, else PDFDocEncoding) in UTF-8.
std::string TextToUtf8(const GooString& text) {
  Unicode* chars = nullptr;
  const int count = TextStringToUCS4(text.toStr(), &chars);
  std::string utf8;
  for (int i = 0; i < count; ++i) {
    uint32_t c = chars[i];
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | c >> 6);
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | c >> 12);
      utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | c >> 18);
      utf8 += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  gfree(chars);
  return utf8;
}

}  // namespace

std::unique_ptr<unidrv::PageSource> OpenPdf(const std::string& path, std::string* error) {
  auto pdf = std::make_unique<OpenedPdf>(path);
  if (!pdf->doc->isOk()) {
    *error = pdf->doc->getErrorCode() == errEncrypted ? path + ": the PDF file is locked by a password"
                                                       : path + ": not a readable PDF file";
    return nullptr;
  }
  if (pdf->doc->getNumPages() <= 0) {
    *error = path + ": the PDF file has no pages";
    return nullptr;
  }
  return std::make_unique<PdfDocument>(path, std::move(pdf));
}

std::string PdfTitle(const std::string& path) {
  OpenedPdf pdf(path);
  if (!pdf.doc->isOk()) return {};
  const std::unique_ptr<GooString> text = pdf.doc->getDocInfoTitle();
  if (!text) return {};
  const std::string title = TextToUtf8(*text);
  // A title of blanks names nothing.
  return title.find_first_not_of(" \t\r\n") == std::string::npos ? std::string() : title;
}

}  // namespace tamrixprint
