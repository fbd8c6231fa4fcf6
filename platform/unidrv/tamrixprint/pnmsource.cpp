// PBM/PGM pages: the netpbm formats P1, P2, P4 and P5, one page per image, one pixel per
// device dot.
#include <cctype>

#include "pagesources.h"

namespace tamrixprint {

using unidrv::PageRaster;

namespace {

class PnmReader {
 public:
  explicit PnmReader(const std::vector<uint8_t>& bytes) : b_(bytes) {}

  bool AtEnd() {
    SkipSpace(false);
    return pos_ >= b_.size();
  }

  bool ReadImage(PageRaster* page, std::string* error) {
    if (pos_ + 2 > b_.size() || b_[pos_] != 'P') return Fail(error, "no PBM/PGM signature (P1, P2, P4 or P5)");
    const char kind = static_cast<char>(b_[pos_ + 1]);
    pos_ += 2;
    if (kind == '3' || kind == '6') return Fail(error, "a colour PPM image; only PBM and PGM pages print");
    if (kind != '1' && kind != '2' && kind != '4' && kind != '5')
      return Fail(error, "no PBM/PGM signature (P1, P2, P4 or P5)");
    const bool bitmap = kind == '1' || kind == '4';
    const bool plain = kind == '1' || kind == '2';
    uint32_t width = 0, height = 0, maxval = 1;
    if (!HeaderNumber(&width, "width", error) || !HeaderNumber(&height, "height", error)) return false;
    if (!bitmap && !HeaderNumber(&maxval, "maxval", error)) return false;
    if (width == 0 || height == 0) return Fail(error, "a page of no pixels");
    if (width > kMaxPageSide || height > kMaxPageSide)
      return Fail(error, "a page of " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels; at most " + std::to_string(kMaxPageSide) + " a side print");
    if (maxval == 0 || maxval > 65535) return Fail(error, "maxval " + std::to_string(maxval) + " outside 1..65535");
    if (!plain) {
      // One whitespace character ends the header of a raw image.
      if (pos_ >= b_.size() || !std::isspace(b_[pos_])) return Fail(error, "no whitespace after the header");
      ++pos_;
    }
    *page = PageRaster::White(width, height);
    if (kind == '4') return ReadRawBitmap(page, error);
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = page->GreyRow(y);
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t v = 0;
        if (kind == '1') {
          SkipSpace(false);
          if (pos_ >= b_.size()) return Truncated(error);
          if (b_[pos_] != '0' && b_[pos_] != '1') return Fail(error, "a PBM pixel that is not 0 or 1");
          row[x] = b_[pos_++] == '1' ? 0 : 255;
          continue;
        }
        if (kind == '2') {
          SkipSpace(false);
          if (pos_ >= b_.size()) return Truncated(error);
          if (!Number(&v)) return Fail(error, "a PGM sample that is not a number");
        } else if (maxval < 256) {
          if (pos_ >= b_.size()) return Truncated(error);
          v = b_[pos_++];
        } else {
          if (pos_ + 2 > b_.size()) return Truncated(error);
          v = (uint32_t{b_[pos_]} << 8) | b_[pos_ + 1];
          pos_ += 2;
        }
        if (v > maxval) return Fail(error, "a sample above maxval " + std::to_string(maxval));
        row[x] = static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
      }
    }
    page->ThresholdGreyToMono();
    return true;
  }

 private:
  static bool Fail(std::string* error, std::string text) {
    *error = std::move(text);
    return false;
  }
  static bool Truncated(std::string* error) { return Fail(error, "the pixel data ends early"); }

  void SkipSpace(bool comments) {
    while (pos_ < b_.size()) {
      if (std::isspace(b_[pos_])) {
        ++pos_;
      } else if (comments && b_[pos_] == '#') {
        while (pos_ < b_.size() && b_[pos_] != '\n' && b_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }

  bool Number(uint32_t* out) {
    if (pos_ >= b_.size() || !std::isdigit(b_[pos_])) return false;
    uint64_t v = 0;
    while (pos_ < b_.size() && std::isdigit(b_[pos_])) {
      v = v * 10 + (b_[pos_++] - '0');
      if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;  // saturates; the limits refuse it
    }
    *out = static_cast<uint32_t>(v);
    return true;
  }

  bool HeaderNumber(uint32_t* out, const char* what, std::string* error) {
    SkipSpace(true);
    if (!Number(out)) return Fail(error, std::string("the header has no ") + what);
    if (pos_ < b_.size() && !std::isspace(b_[pos_]) && b_[pos_] != '#')
      return Fail(error, std::string("the header's ") + what + " is not a number");
    return true;
  }

  bool ReadRawBitmap(PageRaster* page, std::string* error) {
    const uint32_t rowBytes = page->RowBytes();
    const size_t need = size_t{rowBytes} * page->height;
    if (b_.size() - pos_ < need) return Truncated(error);
    for (uint32_t y = 0; y < page->height; ++y) {
      uint8_t* mono = page->mono.data() + size_t{y} * rowBytes;
      const uint8_t* in = b_.data() + pos_ + size_t{y} * rowBytes;
      uint8_t* grey = page->GreyRow(y);
      for (uint32_t x = 0; x < page->width; ++x) {
        const bool ink = (in[x / 8] >> (7 - x % 8)) & 1;
        grey[x] = ink ? 0 : 255;
        if (ink) mono[x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
      }
    }
    pos_ += need;
    return true;
  }

  const std::vector<uint8_t>& b_;
  size_t pos_ = 0;
};

}  // namespace

bool ReadPnmPages(const std::vector<uint8_t>& bytes, std::vector<PageRaster>* pages, std::string* error) {
  PnmReader reader(bytes);
  std::vector<PageRaster> out;
  do {
    PageRaster page;
    std::string why;
    if (!reader.ReadImage(&page, &why)) {
      *error = "image " + std::to_string(out.size() + 1) + ": " + why;
      return false;
    }
    out.push_back(std::move(page));
  } while (!reader.AtEnd());
  *pages = std::move(out);
  return true;
}

}  // namespace tamrixprint
