// Opening documents by their first bytes, and joining several into one job.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "pagesources.h"

namespace tamrixprint {

using unidrv::PageGeometry;
using unidrv::PageRaster;
using unidrv::PageSource;

namespace {

// Presents several documents as one run of pages, numbered from zero across them in the order
// given. It owns the documents for as long as it lives.
class JoinedDocuments final : public PageSource {
 public:
  explicit JoinedDocuments(std::vector<std::unique_ptr<PageSource>> documents) : documents_(std::move(documents)) {}
  uint32_t PageCount() const override {
    uint32_t count = 0;
    for (const auto& d : documents_) count += d->PageCount();
    return count;
  }
  bool RenderPage(uint32_t index, const PageGeometry& geometry, PageRaster* page, std::string* error) override {
    // Each document's page count is taken off the index until the index falls inside one. With
    // documents of 3 and 5 pages, index 4 is not below 3, becomes 1, and renders the second
    // document's second page. An index past the last page leaves the loop and is an error.
    for (const auto& d : documents_) {
      if (index < d->PageCount()) return d->RenderPage(index, geometry, page, error);
      index -= d->PageCount();
    }
    *error = "no such page";
    return false;
  }

 private:
  std::vector<std::unique_ptr<PageSource>> documents_;
};

}  // namespace

std::unique_ptr<PageSource> OpenDocument(const std::string& path, std::string* error) {
  // Only a regular file is a document: a FIFO or device is refused before any read could
  // block on it or never end.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = path + ": cannot read the file: " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  const bool statted = fstat(fd, &st) == 0;
  close(fd);
  if (!statted || !S_ISREG(st.st_mode)) {
    *error = path + (statted && S_ISDIR(st.st_mode) ? ": is a folder, not a document" : ": not a regular file");
    return nullptr;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot read the file: " + std::strerror(errno);
    return nullptr;
  }
  char head[1024] = {};
  in.read(head, sizeof head);
  // A file shorter than the buffer fails the read, so the length comes from gcount; an empty file
  // gives an empty string and matches neither format. The PDF mark may stand anywhere in these
  // bytes, while the PNM mark must be the first two.
  const std::string start(head, static_cast<size_t>(in.gcount()));
  if (start.find("%PDF-") != std::string::npos) return OpenPdf(path, error);
  if (start.size() >= 2 && start[0] == 'P' && start[1] >= '1' && start[1] <= '6') {
    in.close();
    return OpenPnm(path, error);
  }
  *error = path + ": neither a PDF nor a PBM/PGM file";
  return nullptr;
}

std::unique_ptr<PageSource> JoinDocuments(std::vector<std::unique_ptr<PageSource>> documents) {
  // A single document is handed back unwrapped. An empty list gives a source with no pages.
  if (documents.size() == 1) return std::move(documents.front());
  return std::make_unique<JoinedDocuments>(std::move(documents));
}

}  // namespace tamrixprint
