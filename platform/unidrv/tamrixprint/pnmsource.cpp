// PBM/PGM pages: the netpbm formats P1, P2, P4 and P5, one page per image, one pixel per
// device dot. Opening a file checks every image's header and pixel data against the file
// without keeping any pixels; each page is decoded from the file when the job prints it,
// so a long file costs the memory of one page.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "pagesources.h"

namespace tamrixprint {

using unidrv::PageGeometry;
using unidrv::PageRaster;
using unidrv::PageSource;

namespace {

// The bytes of a file or of memory, read forward with one byte of look-ahead; a file is
// read through a window, never whole.
class PnmBytes {
 public:
  explicit PnmBytes(const std::vector<uint8_t>& bytes) : window_(bytes.data()), windowLength_(bytes.size()), size_(bytes.size()) {}
  PnmBytes(int fd, uint64_t size) : fd_(fd), buffer_(kWindow), size_(size) {}

  uint64_t Position() const { return pos_; }
  uint64_t Remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  // A file is read afresh from there on, so a page reads the file as it is now.
  void Seek(uint64_t pos) {
    pos_ = pos;
    if (fd_ >= 0) windowLength_ = 0;
  }
  void Skip(uint64_t count) { pos_ += count; }
  // The next byte, or -1 at the end (or where the file cannot be read).
  int Peek() {
    if (pos_ >= size_) return -1;
    if (pos_ < windowStart_ || pos_ >= windowStart_ + windowLength_) {
      if (fd_ < 0 || !Fill()) return -1;
    }
    return window_[pos_ - windowStart_];
  }
  int Next() {
    const int c = Peek();
    if (c >= 0) ++pos_;
    return c;
  }
  // Copies `count` bytes; false when they are not all there.
  bool Read(uint8_t* out, size_t count) {
    while (count > 0) {
      if (Peek() < 0) return false;
      const size_t n = std::min<uint64_t>(count, windowStart_ + windowLength_ - pos_);
      std::memcpy(out, window_ + (pos_ - windowStart_), n);
      out += n;
      pos_ += n;
      count -= n;
    }
    return true;
  }

 private:
  static constexpr size_t kWindow = 1 << 16;

  bool Fill() {
    ssize_t n;
    do {
      n = pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(pos_));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    window_ = buffer_.data();
    windowStart_ = pos_;
    windowLength_ = static_cast<size_t>(n);
    return true;
  }

  int fd_ = -1;
  std::vector<uint8_t> buffer_;
  const uint8_t* window_ = nullptr;
  uint64_t windowStart_ = 0;
  size_t windowLength_ = 0;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
};

// One image's header and where its pixel data begins.
struct PnmImage {
  char kind = 0;  // '1', '2', '4' or '5'
  uint32_t width = 0, height = 0, maxval = 1;
  uint64_t pixels = 0;
};

bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}
bool Truncated(std::string* error) { return Fail(error, "the pixel data ends early"); }

bool IsSpace(int c) { return c >= 0 && std::isspace(c); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

void SkipSpace(PnmBytes& in, bool comments) {
  for (;;) {
    const int c = in.Peek();
    if (IsSpace(c)) {
      in.Next();
    } else if (comments && c == '#') {
      while (in.Peek() >= 0 && in.Peek() != '\n' && in.Peek() != '\r') in.Next();
    } else {
      return;
    }
  }
}

bool Number(PnmBytes& in, uint32_t* out) {
  if (!IsDigit(in.Peek())) return false;
  uint64_t v = 0;
  while (IsDigit(in.Peek())) {
    v = v * 10 + static_cast<uint64_t>(in.Next() - '0');
    if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;  // saturates; the limits refuse it
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

bool HeaderNumber(PnmBytes& in, uint32_t* out, const char* what, std::string* error) {
  SkipSpace(in, true);
  if (!Number(in, out)) return Fail(error, std::string("the header has no ") + what);
  const int c = in.Peek();
  if (c >= 0 && !IsSpace(c) && c != '#') return Fail(error, std::string("the header's ") + what + " is not a number");
  return true;
}

bool ReadHeader(PnmBytes& in, PnmImage* image, std::string* error) {
  if (in.Next() != 'P') return Fail(error, "no PBM/PGM signature (P1, P2, P4 or P5)");
  const int kind = in.Next();
  if (kind == '3' || kind == '6') return Fail(error, "a colour PPM image; only PBM and PGM pages print");
  if (kind != '1' && kind != '2' && kind != '4' && kind != '5')
    return Fail(error, "no PBM/PGM signature (P1, P2, P4 or P5)");
  PnmImage h;
  h.kind = static_cast<char>(kind);
  const bool bitmap = kind == '1' || kind == '4';
  if (!HeaderNumber(in, &h.width, "width", error) || !HeaderNumber(in, &h.height, "height", error)) return false;
  if (!bitmap && !HeaderNumber(in, &h.maxval, "maxval", error)) return false;
  if (h.width == 0 || h.height == 0) return Fail(error, "a page of no pixels");
  if (h.width > kMaxPageSide || h.height > kMaxPageSide)
    return Fail(error, "a page of " + std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels; at most " +
                           std::to_string(kMaxPageSide) + " a side print");
  if (h.maxval == 0 || h.maxval > 65535) return Fail(error, "maxval " + std::to_string(h.maxval) + " outside 1..65535");
  if (kind == '4' || kind == '5') {
    // One whitespace character ends the header of a raw image.
    if (!IsSpace(in.Next())) return Fail(error, "no whitespace after the header");
  }
  h.pixels = in.Position();
  *image = h;
  return true;
}

uint64_t RawRowBytes(const PnmImage& image) {
  if (image.kind == '4') return (image.width + 7) / 8;
  return uint64_t{image.width} * (image.maxval < 256 ? 1 : 2);
}

// One sample of a plain image: a PBM pixel as 0 (ink) or 1 scaled like a grey level, a
// PGM sample as it stands.
bool PlainSample(PnmBytes& in, const PnmImage& image, uint32_t* v, std::string* error) {
  SkipSpace(in, false);
  const int c = in.Peek();
  if (c < 0) return Truncated(error);
  if (image.kind == '1') {
    if (c != '0' && c != '1') return Fail(error, "a PBM pixel that is not 0 or 1");
    in.Next();
    *v = c == '1' ? 0 : 1;
    return true;
  }
  if (!Number(in, v)) return Fail(error, "a PGM sample that is not a number");
  if (*v > image.maxval) return Fail(error, "a sample above maxval " + std::to_string(image.maxval));
  return true;
}

// Goes past an image's pixel data, checking it, without keeping it. A raw image is
// checked by its size alone, before any of it is read.
bool SkipPixels(PnmBytes& in, const PnmImage& image, std::string* error) {
  if (image.kind == '4' || image.kind == '5') {
    const uint64_t need = RawRowBytes(image) * image.height;
    if (in.Remaining() < need) return Truncated(error);
    if (image.kind == '5' && image.maxval != 255 && image.maxval != 65535) {
      // Samples above a maxval below the type's top are possible only here.
      for (uint64_t i = 0; i < uint64_t{image.width} * image.height; ++i) {
        uint32_t v = static_cast<uint32_t>(in.Next());
        if (image.maxval > 255) v = (v << 8) | static_cast<uint32_t>(in.Next());
        if (v > image.maxval) return Fail(error, "a sample above maxval " + std::to_string(image.maxval));
      }
    } else {
      in.Skip(need);
    }
    return true;
  }
  // A plain image needs at least one byte a pixel: a file shorter than that is refused
  // before its samples are read one by one.
  if (in.Remaining() < uint64_t{image.width} * image.height) return Truncated(error);
  uint32_t v = 0;
  for (uint64_t i = 0; i < uint64_t{image.width} * image.height; ++i)
    if (!PlainSample(in, image, &v, error)) return false;
  return true;
}

// Decodes an image whose header has been read (the bytes stand at its pixel data).
bool DecodePixels(PnmBytes& in, const PnmImage& image, PageRaster* page, std::string* error) {
  in.Seek(image.pixels);
  if ((image.kind == '4' || image.kind == '5') && in.Remaining() < RawRowBytes(image) * image.height)
    return Truncated(error);
  page->Reshape(image.width, image.height);  // every dot is written below
  const uint32_t width = image.width;
  if (image.kind == '4') {
    const uint32_t rowBytes = page->RowBytes();
    for (uint32_t y = 0; y < image.height; ++y) {
      uint8_t* mono = page->mono.data() + size_t{y} * rowBytes;
      if (!in.Read(mono, rowBytes)) return Truncated(error);
      // Bits past the width are no dots.
      if (width % 8) mono[rowBytes - 1] &= static_cast<uint8_t>(0xFF00u >> (width % 8));
      uint8_t* grey = page->GreyRow(y);
      for (uint32_t x = 0; x < width; ++x) grey[x] = (mono[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
    }
    return true;
  }
  std::vector<uint8_t> raw(image.kind == '5' ? RawRowBytes(image) : 0);
  for (uint32_t y = 0; y < image.height; ++y) {
    uint8_t* row = page->GreyRow(y);
    if (image.kind == '5' && !in.Read(raw.data(), raw.size())) return Truncated(error);
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t v = 0;
      if (image.kind == '5') {
        v = image.maxval < 256 ? raw[x] : (uint32_t{raw[2 * size_t{x}]} << 8) | raw[2 * size_t{x} + 1];
        if (v > image.maxval) return Fail(error, "a sample above maxval " + std::to_string(image.maxval));
      } else if (!PlainSample(in, image, &v, error)) {
        return false;
      }
      row[x] = static_cast<uint8_t>((v * 255 + image.maxval / 2) / image.maxval);
    }
  }
  page->ThresholdGreyToMono();
  return true;
}

// Every image of the bytes, checked; false with `error` naming the image at fault.
bool ScanImages(PnmBytes& in, std::vector<PnmImage>* images, std::string* error) {
  std::vector<PnmImage> found;
  do {
    PnmImage image;
    std::string why;
    if (!ReadHeader(in, &image, &why) || !SkipPixels(in, image, &why)) {
      *error = "image " + std::to_string(found.size() + 1) + ": " + why;
      return false;
    }
    found.push_back(image);
    SkipSpace(in, false);
  } while (in.Peek() >= 0);
  *images = std::move(found);
  return true;
}

// A PBM/PGM file whose pages are decoded as they are printed.
class PnmDocument final : public PageSource {
 public:
  PnmDocument(int fd, uint64_t size, std::vector<PnmImage> images) : fd_(fd), bytes_(fd, size), images_(std::move(images)) {}
  ~PnmDocument() override { close(fd_); }
  PnmDocument(const PnmDocument&) = delete;
  PnmDocument& operator=(const PnmDocument&) = delete;

  uint32_t PageCount() const override { return static_cast<uint32_t>(images_.size()); }
  bool RenderPage(uint32_t index, const PageGeometry&, PageRaster* page, std::string* error) override {
    if (index >= images_.size()) return Fail(error, "no such page");
    std::string why;
    if (!DecodePixels(bytes_, images_[index], page, &why))
      return Fail(error, "image " + std::to_string(index + 1) + " changed while it printed: " + why);
    return true;
  }

 private:
  int fd_;
  PnmBytes bytes_;
  std::vector<PnmImage> images_;
};

}  // namespace

bool ReadPnmPages(const std::vector<uint8_t>& bytes, std::vector<PageRaster>* pages, std::string* error) {
  PnmBytes in(bytes);
  std::vector<PnmImage> images;
  if (!ScanImages(in, &images, error)) return false;
  std::vector<PageRaster> out(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    std::string why;
    if (!DecodePixels(in, images[i], &out[i], &why)) return Fail(error, "image " + std::to_string(i + 1) + ": " + why);
  }
  *pages = std::move(out);
  return true;
}

std::unique_ptr<PageSource> OpenPnm(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    *error = path + ": cannot read the file: " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return nullptr;
  }
  PnmBytes in(fd, static_cast<uint64_t>(st.st_size));
  std::vector<PnmImage> images;
  std::string why;
  if (!ScanImages(in, &images, &why)) {
    close(fd);
    *error = path + ": not a well-formed PBM/PGM file: " + why;
    return nullptr;
  }
  return std::make_unique<PnmDocument>(fd, static_cast<uint64_t>(st.st_size), std::move(images));
}

}  // namespace tamrixprint
