#include "hostjob.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "rastercompression.h"

namespace unidrv {
namespace {

template <class Fn>
Fn As(PFN pfn) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(pfn));
}

constexpr DWORD kRasterStart = 20;
constexpr DWORD kRasterEnd = 21;
constexpr DWORD kYMove = 23;
constexpr DWORD kBlockTransfer = 25;
constexpr uint64_t kMasterUnits = 2400;  // Unidrv's positions: 1/2400 inch

// GDI's own halftone, for a device context whose driver gave no pattern: a 16 x 16
// ordered dither (Bayer), its thresholds spread over 1..255 so that black stays solid
// black, white stays white and every grey between prints at its share of ink.
constexpr uint32_t kGdiHalftoneSide = 16;
std::vector<uint8_t> GdiHalftone() {
  std::vector<uint8_t> matrix(kGdiHalftoneSide * kGdiHalftoneSide);
  for (uint32_t y = 0; y < kGdiHalftoneSide; ++y)
    for (uint32_t x = 0; x < kGdiHalftoneSide; ++x) {
      uint32_t rank = 0;  // 0..255: the bits of x ^ y and y interleaved, lowest first
      for (uint32_t bit = 0; bit < 4; ++bit) rank = rank << 2 | (((x ^ y) >> bit & 1) << 1) | (y >> bit & 1);
      matrix[y * kGdiHalftoneSide + x] = static_cast<uint8_t>(1 + rank * 254 / 255);
    }
  return matrix;
}

}  // namespace

HostJob::HostJob(PluginHost& host, std::unique_ptr<DeviceContext>& context, RasterStream& stream, CorePdl pdl)
    : host_(host), context_(context), stream_(stream), pdl_(pdl) {}

SURFOBJ* HostJob::Surface() {
  surface_ = SURFOBJ{};
  surface_.dhpdev = context_ ? reinterpret_cast<DHPDEV>(&context_->devobj) : nullptr;
  return &surface_;
}

PFN HostJob::Hook(ULONG index) const {
  const PluginFacts& facts = host_.GetFacts();
  for (size_t i = 0; i < facts.hookIndexes.size() && i < facts.hooks.size(); ++i)
    if (facts.hookIndexes[i] == index && facts.hooks[i]) return facts.hooks[i];
  for (const DRVFN& f : UnidrvFunctions())
    if (f.iFunc == index) return f.pfn;  // not hooked: Unidrv's own
  return nullptr;
}

void HostJob::Callbacks(const std::vector<DWORD>& ids) {
  const std::vector<BYTE>& spool = host_.GetDriverUni().GetSpoolBytes();
  for (DWORD id : ids) {
    INT result = 0;
    const size_t begin = spool.size();
    const HRESULT hr = host_.GetPlugin()->CommandCallback(&context_->devobj, id, 0, nullptr, &result);
    events_.push_back({"callback", id, hr, begin, spool.size()});
  }
}

void HostJob::Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }

void HostJob::Write(const uint8_t* bytes, size_t size) {
  if (size == 0) return;
  DWORD written = 0;
  host_.GetDriverUni().DrvWriteSpoolBuf(&context_->devobj, const_cast<uint8_t*>(bytes), static_cast<DWORD>(size),
                                        &written);
}

bool HostJob::Step(const char* what, BOOL ok) {
  events_.push_back({what, 0, ok ? S_OK : E_FAIL});
  if (!ok && error_.empty()) error_ = std::string(what) + " failed";
  return ok != FALSE;
}

bool HostJob::StartDoc(const std::u16string& name, DWORD jobId) {
  if (!context_ || !host_.GetPlugin()) return Step("StartDoc", FALSE);
  std::u16string doc = name;
  const bool ok = Step(
      "StartDoc", As<PFN_DrvStartDoc>(Hook(INDEX_DrvStartDoc))(Surface(), reinterpret_cast<LPWSTR>(doc.data()), jobId));
  return ok;
}

void HostJob::BeginJobOutput() {
  jobStarted_ = true;
  // What the job-start callbacks wrote decides which pieces of the frame Unidrv writes.
  const std::vector<BYTE>& spool = host_.GetDriverUni().GetSpoolBytes();
  const JobPdl pdl = pdl_ == CorePdl::Pcl5 ? JobPdl::Pcl5 : JobPdl::PclXl;
  const size_t before = spool.size();
  Callbacks(ids_.jobStartPjl);
  std::vector<uint8_t> out;
  stream_.EnterLanguage(out, JobFraming::FoundIn(pdl, spool.data() + before, spool.size() - before));
  Write(out);
  Callbacks(ids_.jobStartPdl);
  out.clear();
  stream_.OpenSession(out, JobFraming::FoundIn(pdl, spool.data() + before, spool.size() - before));
  Write(out);
}

bool HostJob::PrintPage(const PageRaster& page, const DevmodeBytes* settings) {
  if (!context_) return Step("StartPage", FALSE);
  bool ok = true;
  if (settings) {
    const HRESULT hr = host_.ChangeSettings(context_, *settings);
    events_.push_back({"ResetPDEV", 0, hr});
    // Unidrv's own page start follows the new DEVMODE's paper.
    DevmodeBytes changed = *settings;
    if (const DEVMODEW* dm = changed.Public(); dm && (dm->dmFields & DM_PAPERSIZE))
      stream_.ChangePaper(FindPaperCodesForDevmode(dm->dmPaperSize));
    if (FAILED(hr)) {
      if (error_.empty()) error_ = "the settings change was refused";
      ok = false;
    }
  }
  ok = Step("StartPage", As<PFN_DrvStartPage>(Hook(INDEX_DrvStartPage))(Surface())) && ok;
  // The page goes to the printable area's origin (a whole-sheet page from the paper's
  // corner), cut to its size, its grey halftoned where the plug-in does not take it as grey
  // bands.
  RasterStream::Point corner{};
  const RasterStream::Point printable = PlacePage(&corner);
  LoadHalftone();
  const bool greyBands = TakesGreyBands();
  // A colour job's surface is 24 bits a pixel: its greys go as they are, not halftoned.
  const bool surface24 = context_->devInfo.iDitherFormat == BMF_24BPP;
  // A page its source halftoned through this very matrix, laid from the corner of the
  // printable area, is taken as it is.
  const uint32_t cutLeft = page.wholeSheet ? static_cast<uint32_t>(corner.x) : 0;
  const uint32_t cutTop = page.wholeSheet ? static_cast<uint32_t>(corner.y) : 0;
  const bool halftonedAhead =
      page.halftonedWith && SameHalftone(page.halftonedWith, halftone_) &&
      MatrixPhase(page.halftoneLeft, halftone_->width) == MatrixPhase(cutLeft, halftone_->width) &&
      MatrixPhase(page.halftoneTop, halftone_->height) == MatrixPhase(cutTop, halftone_->height);
  const bool halftone = !greyBands && !surface24 && !page.Colour() && !page.grey.empty() && !halftonedAhead;
  PageRaster& cut = cut_;
  // A whole-sheet page is cut from the printable area's corner on the paper. Columns that
  // the PDL's cursor cannot reach are cut as well (PCL 5 landscape: the printable area
  // begins left of the logical page); the rest stays where it belongs.
  const uint32_t unreachable = stream_.UnreachableColumns();
  const uint32_t left = cutLeft + unreachable, top = cutTop;
  const bool fits = left == 0 && top == 0 && page.width <= static_cast<uint32_t>(printable.x) &&
                    page.height <= static_cast<uint32_t>(printable.y);
  if (!fits || halftone)
    page.CropInto(left, top, static_cast<uint32_t>(printable.x) - std::min<uint32_t>(unreachable, printable.x),
                  static_cast<uint32_t>(printable.y), &cut);
  // The matrix lies from the surface's origin, `unreachable` columns left of the cut.
  if (halftone) cut.HalftoneGreyToMono(*halftone_, unreachable);
  const PageRaster& placed = fits && !halftone ? page : cut;
  // Unidrv sends the job's start with its first page, once the page count says page 1.
  if (!jobStarted_) BeginJobOutput();
  std::vector<uint8_t> out;
  const JobPdl pdl = pdl_ == CorePdl::Pcl5 ? JobPdl::Pcl5 : JobPdl::PclXl;
  const std::vector<BYTE>& spool = host_.GetDriverUni().GetSpoolBytes();
  // What the callbacks of `ids` wrote, read for the page operators they hold.
  const auto pieces = [&](const std::vector<DWORD>& ids) {
    const size_t before = spool.size();
    Callbacks(ids);
    return PageFraming::FoundIn(pdl, spool.data() + before, spool.size() - before);
  };
  if (pdl_ == CorePdl::Pcl5) {
    stream_.StartPage(out, {});
    Write(out);
    Callbacks(ids_.pageStartPcl5);
    Pcl5Raster(placed);
  } else {
    // The page settings go before the page opens (what they write is whole: comments, a
    // cover page); then the page's attributes and operators of the plug-in; Unidrv opens
    // the page only where they did not.
    Callbacks(ids_.pageSettingsPclXl);
    stream_.StartPage(out, pieces(ids_.pageOpenPclXl));
    Write(out);
    Callbacks(ids_.pageStartPclXl);
    // PCL XL has no raster callbacks: Unidrv writes the page's image itself.
    out.clear();
    stream_.Raster(placed, out);
    Write(out);
  }
  ok = Step("SendPage", As<PFN_DrvSendPage>(Hook(INDEX_DrvSendPage))(Surface())) && ok;
  out.clear();
  if (pdl_ == CorePdl::Pcl5) {
    // The description's form feed is callback 13: the plug-in ends the page there.
    Callbacks(ids_.pageEnd);
  } else {
    // Unidrv closes the page where the plug-in did not, before what follows the page.
    stream_.EndPage(out, pieces(ids_.pageClosePclXl));
    Write(out);
    Callbacks(ids_.pageAfterPclXl);
  }
  return ok;
}

void HostJob::PrintableArea(int32_t area[4]) {
  // Unidrv's record holds the paper (dots) with no margins; the plug-in narrows it to the
  // printable area where the product has margins for the paper.
  const GDIINFO& gdi = context_->gdiInfo;
  area[0] = area[1] = 0;
  area[2] = static_cast<int32_t>(gdi.ulHorzRes);
  area[3] = static_cast<int32_t>(gdi.ulVertRes);
  BOOL done = FALSE;
  host_.AdjustPdev(context_->devobj.hPrinter, context_->devmode, PDEV_ADJUST_IMAGEABLE_ORIGIN_AREA_TYPE, area,
                   4 * sizeof(int32_t), &done);
}

void HostJob::PrintableCorner(uint32_t* x, uint32_t* y) {
  *x = *y = 0;
  if (!context_) return;
  int32_t area[4];
  PrintableArea(area);
  *x = static_cast<uint32_t>(std::max(0, area[0]));
  *y = static_cast<uint32_t>(std::max(0, area[1]));
}

RasterStream::Point HostJob::PlacePage(RasterStream::Point* corner) {
  int32_t area[4];
  PrintableArea(area);
  const auto dots = [](int32_t v) { return std::max(0, v); };
  // A landscape DEVMODE's area is on the landscape page, which both PDLs address as it is.
  stream_.SetPageOrigin(dots(area[0]), dots(area[1]), context_->devmode.Landscape());
  *corner = {dots(area[0]), dots(area[1])};
  const RasterStream::Point cursor = stream_.CursorOrigin();
  rowOrigin_ = static_cast<uint32_t>(dots(cursor.y));
  bandLeft_ = static_cast<uint32_t>(dots(cursor.x));
  return {dots(area[2]), dots(area[3])};
}

void HostJob::Pcl5Raster(const PageRaster& page) {
  // A colour job's surface is 24 bits a pixel: Unidrv selects the description's colour
  // mode (RGB, direct by pixel, 8 bits a primary) before the raster and sends 24-bit rows.
  const bool colourRows = !context_->bandMode && context_->devInfo.iDitherFormat == BMF_24BPP;
  if (colourRows) {
    static constexpr uint8_t kConfigureImageData[] = {0x1B, '*', 'v', '6', 'W', 0, 3, 8, 8, 8, 8};
    Write(kConfigureImageData, sizeof kConfigureImageData);
  }
  // Unidrv's page set-up puts the cursor at the printable area's origin; the Y move tells
  // the plug-in the row the page starts at.
  std::vector<uint8_t> setup;
  stream_.WriteRasterSetup(setup);
  // Unidrv sends 24-bit rows itself and names their width: a printer takes an unnamed
  // width as the logical page's, and fills a short or repeated row out to it with zeros,
  // black in RGB.
  if (colourRows) {
    const std::string width = "\x1b*r" + std::to_string(page.width) + "S";
    setup.insert(setup.end(), width.begin(), width.end());
  }
  Write(setup);
  YMove(0);
  Callbacks({kRasterStart});
  if (!context_->bandMode) {
    Pcl5Rows(page, colourRows);
  } else if (TakesGreyBands()) {
    GreyBands(page);
  } else {
    MonoBands(page);
  }
  Callbacks({kRasterEnd});
}

void HostJob::YMove(uint32_t y) {
  const DWORD dpi = context_->gdiInfo.ulLogPixelsY ? context_->gdiInfo.ulLogPixelsY : 1;
  DWORD params[2] = {static_cast<DWORD>((uint64_t{y} + rowOrigin_) * kMasterUnits / dpi), dpi};
  INT result = 0;
  const HRESULT hr = host_.GetPlugin()->CommandCallback(&context_->devobj, kYMove, 2, params, &result);
  events_.push_back({"callback", kYMove, hr});
}

void HostJob::Pcl5Rows(const PageRaster& page, bool colour) {
  // Without band mode the plug-in writes the command of each callback and Unidrv sends
  // each row itself after the block-transfer callback, in the shortest of the printer
  // description's methods (0, 2 and 3), with the method command where it changes. White
  // rows are not sent; the next inked row is placed by the Y move, after which the
  // printer's seed row is white.
  const uint32_t rowBytes = page.RowBytes();
  // A 24-bit row: the page's colours, or, for a page without colour, its greys.
  std::vector<uint8_t> rgb(colour ? size_t{page.width} * 3 : 0);
  const bool greyRows = colour && !page.Colour() && page.grey.size() == size_t{page.width} * page.height;
  const auto asSent = [&](uint32_t y) -> const uint8_t* {
    const uint8_t* row = page.MonoRow(y);
    if (!colour) return row;
    if (page.Colour()) return page.RgbRow(y);
    for (uint32_t x = 0; x < page.width; ++x)
      std::fill_n(rgb.data() + size_t{x} * 3, 3,
                  greyRows ? page.GreyRow(y)[x] : (row[x / 8] >> (7 - x % 8) & 1) ? 0x00 : 0xFF);
    return rgb.data();
  };
  // A row with nothing to print: no ink, and on a colour page no colour (or grey) either.
  const auto blank = [&](uint32_t y) {
    if (greyRows)
      return std::all_of(page.GreyRow(y), page.GreyRow(y) + page.width, [](uint8_t v) { return v == 0xFF; });
    if (colour && page.Colour()) return AllBytesAre(page.RgbRow(y), size_t{page.width} * 3, 0xFF);
    return AllBytesAre(page.MonoRow(y), rowBytes, 0);
  };
  Pcl5RowEncoder encoder(colour ? page.width * 3 : rowBytes, !colour);
  encoder.StartRaster();
  bool white = false;  // white rows not sent, just above row y
  char method[8];
  const auto send = [&](uint32_t y) {
    const Pcl5RowEncoder::Row data = encoder.Encode(asSent(y));
    if (data.setMethod) {
      const int n = std::snprintf(method, sizeof method, "\x1b*b%dM", static_cast<int>(data.method));
      Write(reinterpret_cast<const uint8_t*>(method), static_cast<size_t>(n));
    }
    DWORD count = static_cast<DWORD>(data.size);
    INT result = 0;
    const HRESULT hr = host_.GetPlugin()->CommandCallback(&context_->devobj, kBlockTransfer, 1, &count, &result);
    events_.push_back({"callback", kBlockTransfer, hr});
    Write(data.data, data.size);
  };
  for (uint32_t y = 0; y < page.height; ++y) {
    if (blank(y)) {
      white = true;
      continue;
    }
    if (white) {
      YMove(y);
      encoder.Moved();
    }
    white = false;
    send(y);
  }
}

uint32_t HostJob::BandRows(uint32_t lineBytes) const {
  const uint64_t rows = lineBytes ? context_->BandBytes() / lineBytes : 0;
  return static_cast<uint32_t>(std::max<uint64_t>(1, rows));
}

void HostJob::GreyBands(const PageRaster& page) {
  // Unidrv's 8-bit band: lines from the logical page's left edge, padded to four bytes
  // with white.
  const uint32_t bandWidth = bandLeft_ + page.width;
  const uint32_t stride = (bandWidth + 3) / 4 * 4;
  const uint32_t bandRows = BandRows(stride);
  std::vector<uint8_t> band;
  for (uint32_t top = 0; top < page.height; top += bandRows) {
    const uint32_t rows = std::min(bandRows, page.height - top);
    band.resize(size_t{stride} * rows);
    bool blank = true;
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t* line = page.GreyRow(top + r);
      uint8_t* to = band.data() + size_t{r} * stride;
      // White before and after the page's dots; the dots themselves are copied.
      std::memset(to, 0xFF, bandLeft_);
      std::memcpy(to + bandLeft_, line, page.width);
      std::memset(to + bandWidth, 0xFF, stride - bandWidth);
      blank = blank && AllBytesAre(line, page.width, 0xFF);
    }
    BYTE* result = nullptr;
    const HRESULT hr = host_.ImageProcessing(*context_, band.data(), static_cast<LONG>(bandWidth),
                                             static_cast<LONG>(rows), stride, static_cast<LONG>(top), &result, blank);
    events_.push_back({"ImageProcessing", 0, hr});
  }
}

void HostJob::MonoBands(const PageRaster& page) {
  // Unidrv's 1-bit band: lines padded to four bytes with white. White lines are not sent;
  // the next line that holds ink is placed by a Y move (callback 23 with the position in
  // master units and the resolution).
  const uint32_t rowBytes = page.RowBytes();
  const uint32_t lineBytes = ((bandLeft_ + page.width + 7) / 8 + 3) / 4 * 4;
  const uint32_t bandRows = BandRows(lineBytes);
  std::vector<uint8_t> line(lineBytes, 0);
  bool skipped = false;
  for (uint32_t top = 0; top < page.height; top += bandRows) {
    const uint32_t end = std::min(page.height, top + std::min(bandRows, page.height - top));
    for (uint32_t y = top; y < end; ++y) {
      const uint8_t* row = page.MonoRow(y);
      if (AllBytesAre(row, rowBytes, 0)) {
        skipped = true;
        continue;
      }
      if (skipped) {
        YMove(y);
        skipped = false;
      }
      BandLine(row, page.width, line);
      const HRESULT hr = host_.FilterGraphics(*context_, line.data(), lineBytes);
      if (FAILED(hr)) events_.push_back({"FilterGraphics", 0, hr});
    }
  }
}

namespace {

bool HasUserPattern(const GDIINFO& gdi) {
  return gdi.ulHTPatternSize == HT_PATSIZE_USER && gdi.pHTPatA && gdi.cxHTPat != 0 && gdi.cyHTPat != 0;
}

}  // namespace

bool HostJob::TakesGreyBands() const {
  return pdl_ == CorePdl::Pcl5 && context_->bandMode && context_->devInfo.iDitherFormat == BMF_8BPP &&
         host_.Implements("ImageProcessing");
}

// Every monochrome job halftones its greys (in the plug-in's bands, with its pattern or with
// GDI's own); only a colour job's 24-bit surface takes the page's colours instead.
bool HostJob::ReadsGrey() const {
  return !context_ || context_->devInfo.iDitherFormat == BMF_24BPP || TakesGreyBands();
}

bool HostJob::ReadsMono() const { return !context_ || !TakesGreyBands(); }

std::shared_ptr<const Halftone> HostJob::GreyHalftone() {
  if (!context_ || TakesGreyBands() || context_->devInfo.iDitherFormat == BMF_24BPP) return nullptr;
  LoadHalftone();
  return halftone_;
}

void HostJob::LoadHalftone() {
  // Once per device context, as GDI makes its pattern.
  const GDIINFO& gdi = context_->gdiInfo;
  if (halftone_ && halftoneFor_ == context_.get() && halftoneSource_ == gdi.pHTPatA) return;
  halftoneFor_ = context_.get();
  halftoneSource_ = gdi.pHTPatA;
  auto halftone = std::make_shared<Halftone>();
  if (!HasUserPattern(gdi)) {
    // No pattern of the driver's: GDI halftones with its own.
    halftone->thresholds = GdiHalftone();
    halftone->width = halftone->height = kGdiHalftoneSide;
  } else {
    halftone->thresholds.assign(gdi.pHTPatA, gdi.pHTPatA + size_t{gdi.cxHTPat} * gdi.cyHTPat);
    halftone->width = gdi.cxHTPat;
    halftone->height = gdi.cyHTPat;
    host_.GetPlugin()->HalftonePattern(&context_->devobj, halftone->thresholds.data(), gdi.cxHTPat, gdi.cyHTPat, 1, 0,
                                       nullptr, 0);
  }
  halftone_ = std::move(halftone);
}

void HostJob::BandLine(const uint8_t* row, uint32_t width, std::vector<uint8_t>& line) const {
  PlaceRow(row, (width + 7) / 8, bandLeft_, line.data(), line.size());
}

bool HostJob::EndDoc() {
  if (!context_) return Step("EndDoc", FALSE);
  if (!jobStarted_) BeginJobOutput();  // a document without pages still gets its frame
  Callbacks(ids_.jobEndSession);
  std::vector<uint8_t> out;
  stream_.EndSession(out);
  Write(out);
  Callbacks(ids_.jobEndPjl);
  out.clear();
  stream_.EndLanguage(out);
  Write(out);
  return Step("EndDoc", As<PFN_DrvEndDoc>(Hook(INDEX_DrvEndDoc))(Surface(), 0));
}

bool HostJob::Run(const std::vector<PageRaster>& pages, const std::u16string& name, DWORD jobId) {
  bool ok = StartDoc(name, jobId);
  for (const PageRaster& page : pages) ok = PrintPage(page) && ok;
  return EndDoc() && ok;
}

ULONG HostJob::Escape(ULONG code, ULONG inSize, void* in, ULONG outSize, void* out) {
  return As<PFN_DrvEscape>(Hook(INDEX_DrvEscape))(Surface(), code, inSize, in, outSize, out);
}

}  // namespace unidrv
