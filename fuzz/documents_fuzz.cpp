// Fuzz target: the documents tamrix-print reads. Byte 0 picks the reader (bit 0: a PDF
// file through poppler, else a PBM/PGM file); the rest is the file. A PBM/PGM file is
// read from memory and from the file, page by page, and both must agree; a PDF's first
// pages are rendered at a low resolution (the page-size limit applies as in a job).
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_state.h"
#include "pagesources.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// poppler makes its process-wide settings (fonts found through fontconfig) when the first
// document opens and drops them when the last one closes: more than half of a PDF input's
// time. One small document kept open for the whole run keeps them made once.
void KeepPopplerSettings() {
  static const std::unique_ptr<unidrv::PageSource> kept = [] {
    const std::string keep = fuzz_support::StateDirectory() + "/kept.pdf";
    {
      std::ofstream out(keep, std::ios::binary | std::ios::trunc);
      out << "%PDF-1.1\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
             "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
             "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 72 72]>>endobj\n"
             "trailer<</Root 1 0 R>>\n%%EOF\n";
    }
    std::string error;
    return tamrixprint::OpenPdf(keep, &error);
  }();
  (void)kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256 * 1024) return 0;
  static const std::string path = fuzz_support::StateDirectory() + "/document";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  std::string error;
  unidrv::PageGeometry geometry;
  if (data[0] & 1) {
    KeepPopplerSettings();
    geometry.dpi = 18;
    std::unique_ptr<unidrv::PageSource> pdf = tamrixprint::OpenPdf(path, &error);
    if (!pdf) {
      Check(!error.empty());
      return 0;
    }
    for (uint32_t i = 0; i < pdf->PageCount() && i < 2; ++i) {
      unidrv::PageRaster page;
      if (pdf->RenderPage(i, geometry, &page, &error))
        Check(page.grey.size() == size_t{page.width} * page.height);
    }
    return 0;
  }
  const std::vector<uint8_t> bytes(data + 1, data + size);
  std::vector<unidrv::PageRaster> pages;
  const bool inMemory = tamrixprint::ReadPnmPages(bytes, &pages, &error);
  std::unique_ptr<unidrv::PageSource> file = tamrixprint::OpenPnm(path, &error);
  Check(inMemory == (file != nullptr));
  if (!file) return 0;
  Check(file->PageCount() == pages.size());
  for (uint32_t i = 0; i < pages.size(); ++i) {
    unidrv::PageRaster page;
    Check(file->RenderPage(i, geometry, &page, &error));
    Check(page.width == pages[i].width && page.height == pages[i].height);
    Check(page.mono == pages[i].mono && page.grey == pages[i].grey);
  }
  return 0;
}
