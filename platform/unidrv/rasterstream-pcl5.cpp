// PCL 5: UEL, PJL ENTER LANGUAGE=PCL, reset, units and raster resolution; per page the
// page size, a raster image at the top left and a form feed; reset, UEL. The image's rows
// go in the shortest of methods 0, 2 and 3, white rows skipped by a raster Y offset.
#include <algorithm>
#include <string>

#include "rastercompression.h"
#include "rasterstream.h"

namespace unidrv {

namespace {


void Append(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

std::string Esc(const char* command, int64_t value, char terminator) {
  return "\x1b" + std::string(command) + std::to_string(value) + terminator;
}

class Pcl5Stream final : public RasterStream {
 public:
  Pcl5Stream(uint32_t dpi, const PaperCodes* paper) : RasterStream(paper, dpi) {}

  Point CursorOrigin() const override {
    // The cursor cannot go left of the logical page.
    return {std::max(0, originX_ - LogicalLeft()), originY_};
  }

  uint32_t UnreachableColumns() const override {
    // A landscape printable area begins a sixth of an inch in, left of the logical page's
    // 0.2 inch. Portrait pages keep the cursor's clamp alone, as their streams always have.
    return landscape_ ? static_cast<uint32_t>(std::max(0, LogicalLeft() - originX_)) : 0;
  }

  void WriteRasterSetup(std::vector<uint8_t>& out) const override {
    const Point at = CursorOrigin();
    Append(out, "\x1b&l0E\x1b*p" + std::to_string(at.x) + "x" + std::to_string(at.y) + "Y");
  }

  const char* LanguageName() const override { return "PCL"; }

  void WriteSession(bool open, std::vector<uint8_t>& out) override {
    if (open) Append(out, "\x1b" "E");
    Append(out, Esc("&u", dpi_, 'D'));  // cursor units: one per dot
    Append(out, Esc("*t", dpi_, 'R'));  // raster resolution
  }

  void StartPage(std::vector<uint8_t>& out, const PageFraming&) override {
    if (paper_) Append(out, Esc("&l", paper_->pcl5, 'A'));
    // Unidrv's page set-up turns the logical page for a landscape job whoever else does, and
    // has raster follow it (presentation mode 0): its rows run along the landscape page.
    if (landscape_) Append(out, "\x1b&l1O\x1b*r0F");
    Append(out, "\x1b*p0x0Y");
  }

  void Raster(const PageRaster& page, std::vector<uint8_t>& out) override {
    WriteRasterSetup(out);
    Append(out, Esc("*r", page.width, 'S'));
    Append(out, "\x1b*r1A");  // start at the cursor
    const uint32_t rowBytes = page.RowBytes();
    Pcl5RowEncoder encoder(rowBytes);
    encoder.StartRaster();
    uint32_t white = 0;  // white rows not sent yet
    for (uint32_t y = 0; y < page.height; ++y) {
      const uint8_t* row = page.MonoRow(y);
      if (std::all_of(row, row + rowBytes, [](uint8_t b) { return b == 0; })) {
        ++white;
        continue;
      }
      if (white > 0) {
        // The printer's seed row is white after an offset (of at most 32767 rows each).
        for (uint32_t step; white > 0; white -= step) {
          step = std::min<uint32_t>(white, 32767);
          Append(out, Esc("*b", step, 'Y'));
        }
        encoder.Moved();
      }
      const Pcl5RowEncoder::Row data = encoder.Encode(row);
      if (data.setMethod) Append(out, Esc("*b", data.method, 'M'));
      Append(out, Esc("*b", static_cast<int64_t>(data.size), 'W'));
      out.insert(out.end(), data.data, data.data + data.size);
    }
    Append(out, "\x1b*rC");
  }

  void EndPage(std::vector<uint8_t>& out, const PageFraming&) override { out.push_back('\f'); }

  void WriteEndSession(std::vector<uint8_t>& out) override { Append(out, "\x1b" "E"); }
  bool ResetsAtJobEnd() const override { return true; }

 private:
  // The logical page's left edge (dots) from the left edge of the page as the orientation
  // turns it; a custom page has the logical page of inch-sized paper.
  int32_t LogicalLeft() const {
    static constexpr PaperCodes kInchSized{};
    const PaperCodes& paper = paper_ ? *paper_ : kInchSized;
    const int32_t left300 = landscape_ ? paper.pcl5LandscapeLeft : paper.pcl5LogicalLeft;
    return static_cast<int32_t>((int64_t{left300} * dpi_ + 150) / 300);
  }
};

}  // namespace

std::unique_ptr<RasterStream> MakePcl5Stream(uint32_t dpi, const PaperCodes* paper) {
  return std::make_unique<Pcl5Stream>(dpi, paper);
}

}  // namespace unidrv
