// Opening documents by their first bytes, joining several into one job, and the pages of
// a PBM/PGM file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "pagesources.h"

namespace tamrixprint {

using unidrv::PageGeometry;
using unidrv::PageRaster;
using unidrv::PageSource;

namespace {

class PnmDocument final : public PageSource {
 public:
  explicit PnmDocument(std::vector<PageRaster> pages) : pages_(std::move(pages)) {}
  uint32_t PageCount() const override { return static_cast<uint32_t>(pages_.size()); }
  // Hands the page over: a job prints each page once, so it is not kept twice.
  bool RenderPage(uint32_t index, const PageGeometry&, PageRaster* page, std::string* error) override {
    if (index >= pages_.size() || pages_[index].mono.empty()) {
      *error = "page " + std::to_string(index + 1) + " was printed already";
      return false;
    }
    *page = std::move(pages_[index]);
    pages_[index] = PageRaster();
    return true;
  }

 private:
  std::vector<PageRaster> pages_;
};

class JoinedDocuments final : public PageSource {
 public:
  explicit JoinedDocuments(std::vector<std::unique_ptr<PageSource>> documents) : documents_(std::move(documents)) {}
  uint32_t PageCount() const override {
    uint32_t count = 0;
    for (const auto& d : documents_) count += d->PageCount();
    return count;
  }
  bool RenderPage(uint32_t index, const PageGeometry& geometry, PageRaster* page, std::string* error) override {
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
  const std::string start(head, static_cast<size_t>(in.gcount()));
  if (start.find("%PDF-") != std::string::npos) return OpenPdf(path, error);
  if (start.size() >= 2 && start[0] == 'P' && start[1] >= '1' && start[1] <= '6') {
    in.clear();
    in.seekg(0);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      *error = path + ": cannot read the file";
      return nullptr;
    }
    std::vector<PageRaster> pages;
    std::string why;
    if (!ReadPnmPages(bytes, &pages, &why)) {
      *error = path + ": not a well-formed PBM/PGM file: " + why;
      return nullptr;
    }
    return std::make_unique<PnmDocument>(std::move(pages));
  }
  *error = path + ": neither a PDF nor a PBM/PGM file";
  return nullptr;
}

std::unique_ptr<PageSource> JoinDocuments(std::vector<std::unique_ptr<PageSource>> documents) {
  if (documents.size() == 1) return std::move(documents.front());
  return std::make_unique<JoinedDocuments>(std::move(documents));
}

}  // namespace tamrixprint
