// PDF pages through poppler's C++ library, which plays the application and GDI: each page
// is rendered at the job's resolution to 8-bit grey, then thresholded to 1 bit (the grey
// form kept only where the job reads it). A page
// larger than the job's paper is scaled down to fit it, keeping its proportions, as print
// dialogs do; a smaller one prints at its own size. Each page is the whole sheet: its corner
// is the paper's, as a viewer places a document page by the printer's physical offsets.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pagesources.h"

namespace tamrixprint {

using unidrv::PageGeometry;
using unidrv::PageRaster;

namespace {

// poppler reports damaged files on stderr; tamrix-print reports them in its own one line.
void QuietPoppler(const std::string&, void*) {}

class PdfDocument final : public unidrv::PageSource {
 public:
  PdfDocument(std::string path, std::unique_ptr<poppler::document> doc) : path_(std::move(path)), doc_(std::move(doc)) {}

  uint32_t PageCount() const override { return static_cast<uint32_t>(doc_->pages()); }

  bool RenderPage(uint32_t index, const PageGeometry& geometry, PageRaster* page, std::string* error) override {
    const std::string where = path_ + ": page " + std::to_string(index + 1) + ": ";
    std::unique_ptr<poppler::page> p(doc_->create_page(static_cast<int>(index)));
    if (!p) return Fail(error, where + "cannot be read");
    const poppler::rectf box = p->page_rect();
    double dpi = geometry.dpi;
    const double fullWidth = box.width() * dpi / 72.0, fullHeight = box.height() * dpi / 72.0;
    if (geometry.paperWidth > 0 && geometry.paperHeight > 0 && fullWidth > 0 && fullHeight > 0)
      dpi *= std::min({1.0, geometry.paperWidth / fullWidth, geometry.paperHeight / fullHeight});
    const double width = std::ceil(box.width() * dpi / 72.0);
    const double height = std::ceil(box.height() * dpi / 72.0);
    if (width > kMaxPageSide || height > kMaxPageSide)
      return Fail(error, where + "too large at " + std::to_string(geometry.dpi) + " dpi (at most " +
                             std::to_string(kMaxPageSide) + " dots a side)");
    poppler::page_renderer renderer;
    // A colour job renders in colour (32-bit words 0xAARRGGBB), any other in grey.
    renderer.set_image_format(geometry.colour ? poppler::image::format_argb32 : poppler::image::format_gray8);
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    poppler::image image = renderer.render_page(p.get(), dpi, dpi);
    if (!image.is_valid() || image.width() <= 0 || image.height() <= 0)
      return Fail(error, where + "poppler rendered nothing");
    // The page's buffers are reused from the page before; every dot is written below.
    const bool grey = geometry.grey || geometry.colour;
    page->Reshape(static_cast<uint32_t>(image.width()), static_cast<uint32_t>(image.height()), grey);
    page->wholeSheet = true;
    const uint32_t rowBytes = page->RowBytes();
    if (geometry.colour) {
      page->rgb.resize(size_t{page->width} * 3 * page->height);
      for (uint32_t y = 0; y < page->height; ++y) {
        const auto* in = reinterpret_cast<const uint8_t*>(image.const_data()) + size_t{y} * image.bytes_per_row();
        uint8_t* rgb = page->rgb.data() + size_t{y} * page->width * 3;
        uint8_t* grey = page->GreyRow(y);
        for (uint32_t x = 0; x < page->width; ++x, in += 4, rgb += 3) {
          uint32_t word = 0;
          std::memcpy(&word, in, sizeof word);
          rgb[0] = static_cast<uint8_t>(word >> 16);
          rgb[1] = static_cast<uint8_t>(word >> 8);
          rgb[2] = static_cast<uint8_t>(word);
          grey[x] = static_cast<uint8_t>((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000);
        }
        unidrv::ThresholdRow(grey, page->width, page->mono.data() + size_t{y} * rowBytes);
      }
    } else if (!grey) {
      // The job needs the 1-bit form alone: made straight from poppler's rows.
      for (uint32_t y = 0; y < page->height; ++y)
        unidrv::ThresholdRow(reinterpret_cast<const uint8_t*>(image.const_data()) + size_t{y} * image.bytes_per_row(),
                             page->width, page->mono.data() + size_t{y} * rowBytes);
    } else {
      // Row by row, each thresholded while it is still in the cache.
      for (uint32_t y = 0; y < page->height; ++y) {
        std::memcpy(page->GreyRow(y), image.const_data() + size_t{y} * image.bytes_per_row(), page->width);
        unidrv::ThresholdRow(page->GreyRow(y), page->width, page->mono.data() + size_t{y} * rowBytes);
      }
    }
    return true;
  }

 private:
  static bool Fail(std::string* error, std::string text) {
    *error = std::move(text);
    return false;
  }

  std::string path_;
  std::unique_ptr<poppler::document> doc_;
};

}  // namespace

std::unique_ptr<unidrv::PageSource> OpenPdf(const std::string& path, std::string* error) {
  poppler::set_debug_error_function(QuietPoppler, nullptr);
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  if (!doc) {
    *error = path + ": not a readable PDF file";
    return nullptr;
  }
  if (doc->is_locked()) {
    *error = path + ": the PDF file is locked by a password";
    return nullptr;
  }
  if (doc->pages() <= 0) {
    *error = path + ": the PDF file has no pages";
    return nullptr;
  }
  return std::make_unique<PdfDocument>(path, std::move(doc));
}

std::string PdfTitle(const std::string& path) {
  poppler::set_debug_error_function(QuietPoppler, nullptr);
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  if (!doc || doc->is_locked()) return {};
  const poppler::byte_array utf8 = doc->get_title().to_utf8();
  std::string title(utf8.begin(), utf8.end());
  // A title of blanks names nothing.
  return title.find_first_not_of(" \t\r\n") == std::string::npos ? std::string() : title;
}

}  // namespace tamrixprint
