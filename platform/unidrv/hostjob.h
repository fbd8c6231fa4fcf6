// The host's main job: Unidrv printing a whole document through the plug-in on one device
// context. The host keeps a small printer description of its own, which says which
// command-callback ids it makes, when, and what Unidrv writes itself between them.
//
// Printer description (ids in the order made; the order inside a group is the host's
// choice and never changes). Unidrv's own commands come from the job's RasterStream:
// - job start, with the first page (right after its DrvStartPage, so that the plug-in
//   counts page 1 already; or at EndDoc for a document without pages): callbacks 1, 2, 3 (job start, PJL header body, end of
//   the PJL header), Unidrv's PJL language entry (UEL, "@PJL ENTER LANGUAGE") unless those
//   callbacks wrote one, callback 4 (PDL prologue), then Unidrv's PDL session (PCL 5
//   reset; PCL XL stream header, BeginSession, OpenDataSource) unless callbacks 1-4 wrote
//   one, and its units. So a plug-in that frames the job and one that does not both give
//   one stream with one language entry and one session;
// - page start, after DrvStartPage. PCL 5: Unidrv's page start (paper and cursor), then
//   callbacks 30, 31 (page size, colour), 5, 6 (page settings), 8, 9, 10, 11. PCL XL: first
//   callbacks 5 and 6 (the page settings: comments, and pages of their own such as a fax
//   cover page, which must stand before the page's BeginPage, not inside the page), then
//   8 (the page's start: BeginPage, or the attributes it takes, and pages of its own such
//   as covers) and 30 (the page size, which closes the page's attributes with BeginPage
//   where the product's command does, and the ROP); then Unidrv's page start where those
//   left it out (the attributes they did not give, and BeginPage) and its source-copy ROP;
//   then callbacks 31, 9, 10 (origin, scale, colour space), 11 (the page's second
//   watermark point) and 1000 (the halftone download);
// - grey: as GDI does, grey content is halftoned with the threshold matrix the plug-in set
//   as the device context's user halftone pattern (GDIINFO, after the plug-in's
//   HalftonePattern saw it), else with GDI's own pattern (an ordered dither); a band that
//   goes as 8-bit grey to ImageProcessing is halftoned by the plug-in itself (the main
//   job describes a monochrome PCL 5 device as rendering 8-bit grey bands); a colour job's
//   24-bit surface keeps its greys;
// - placement: before each page, GetPDEVAdjustment's printable area (the plug-in's, for the
//   context's paper, on the surface that GDIINFO gives: in landscape the paper's length
//   across) gives where the page's pixel (0, 0) goes on the page as the DEVMODE's
//   orientation turns it; the page is cut to the printable area's size, as GDI clips the
//   application's drawing to it. A landscape page is sent as it is, for the printer to
//   turn: PCL 5 rows along the landscape logical page (the plug-in selects landscape and
//   the raster presentation that follows it), placed from that logical page's left edge,
//   with the columns left of it cut (the cursor cannot go there); PCL XL the image in
//   the landscape page's coordinates (BeginPage Orientation 1);
// - raster data, PCL 5 only: Unidrv's raster set-up (top margin 0 and the cursor at the
//   printable area's origin, counted from the logical page's left edge), callback 23 (Y
//   move to that origin), callback 20 (start of raster), the page's rows, then 21 (end of
//   raster). Rows start at the cursor, so the X move 22 and the width callback 24 are not
//   made; in band mode each band starts at the logical page's left edge, the page at the
//   origin's column in it, as the plug-in places bands by their own columns. The main job
//   (RunJob) selects "RASTERMODE" for GraphicsMode on a
//   1-bit surface (the host draws no HP-GL/2). When the plug-in answered S_OK to
//   MemoryUsage (asked once per device context, right after EnablePDEV) it is in band
//   mode: the page goes in Unidrv's bands (its largest band less the plug-in's fixed and
//   percentage share), each band as 8-bit grey to ImageProcessing when the device reports
//   BMF_8BPP (blank bands flagged), else line by line to FilterGraphics, each line padded
//   to four bytes; white lines are skipped and the next inked line is placed by callback
//   23 (Y move: master units, resolution). Otherwise Unidrv sends the rows itself: white
//   rows skipped and the next inked row placed by callback 23, each other row in the
//   shortest of methods 0, 2 and 3 (ESC*b#M where the method changes), then callback 25
//   (block transfer, parameter: the row's byte count) and the row's bytes. A colour job's
//   rows are 24 bits a pixel, whole, after the description's configure-image-data command.
//   PCL XL: no raster callbacks; Unidrv writes the page's image operators itself, each
//   image in a graphics state of its own (PushGS, the page's default coordinates, the image
//   at the printable area's origin, PopGS) with its own gray colour space (the plug-in's colour space of callback 10
//   is for its own output, not Unidrv's 1-bit image), its rows compressed;
// - page end: DrvSendPage; PCL 5: callbacks 13 (the description's form feed: the plug-in
//   ends the page there) and 14, without a form feed of Unidrv's own; PCL XL:
//   callback 13, Unidrv's EndPage unless callback 13 wrote one, then callback 14 (what
//   follows the page, such as a back cover);
// - job end: callback 17 (the plug-in's end of its session), the end of Unidrv's own
//   session if it opened one, callback 19 (the PJL job end), Unidrv's UEL if it entered
//   the language itself, then DrvEndDoc.
// Every byte, the plug-in's and Unidrv's own, goes into the driver interface's stream in
// the order written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pageraster.h"
#include "pluginhost.h"
#include "rasterstream.h"

namespace unidrv {

struct HostJobIds {
  std::vector<DWORD> jobStartPjl{1, 2, 3};
  std::vector<DWORD> jobStartPdl{4};
  std::vector<DWORD> pageStartPcl5{30, 31, 5, 6, 8, 9, 10, 11};
  std::vector<DWORD> pageSettingsPclXl{5, 6};
  std::vector<DWORD> pageOpenPclXl{8, 30};
  std::vector<DWORD> pageStartPclXl{31, 9, 10, 11, 1000};
  std::vector<DWORD> pageEnd{13, 14};
  std::vector<DWORD> pageClosePclXl{13};
  std::vector<DWORD> pageAfterPclXl{14};
  std::vector<DWORD> jobEndSession{17};
  std::vector<DWORD> jobEndPjl{19};
};

// One step of a job as the host made it, for tests that check the order.
struct HostJobEvent {
  // "StartDoc", "StartPage", "callback", "ResetPDEV", "SendPage", "EndDoc"; in band mode
  // "ImageProcessing" per band, and "FilterGraphics" for a line the plug-in refused.
  std::string what;
  DWORD id = 0;      // the callback id
  HRESULT result = S_OK;
  size_t begin = 0, end = 0;  // the stream bytes a callback wrote: [begin, end)
};

class HostJob {
 public:
  // `host` started, `context` enabled by it, `stream` for the job's PDL; all must outlive
  // the job. The PDL is the host's (the core helper's).
  HostJob(PluginHost& host, std::unique_ptr<DeviceContext>& context, RasterStream& stream, CorePdl pdl);

  // DrvStartDoc for the document `name` with spooler job id `jobId`; the job start
  // follows with the first page.
  bool StartDoc(const std::u16string& name, DWORD jobId);
  // One page. With `settings`, the settings change first: the PDEV is reset to a new
  // device context with that DEVMODE.
  bool PrintPage(const PageRaster& page, const DevmodeBytes* settings = nullptr);
  // The job end and DrvEndDoc.
  bool EndDoc();
  // StartDoc, every page, EndDoc. False when a step failed (EndDoc still runs).
  bool Run(const std::vector<PageRaster>& pages, const std::u16string& name, DWORD jobId);
  // What the job reads of its pages, known once the device context is made, so that a
  // source draws what is read and no more. The grey form: its bands go to the plug-in as
  // grey, or the surface is 24 bits a pixel.
  bool ReadsGrey() const;
  // The 1-bit form: every page whose bands do not go as grey.
  bool ReadsMono() const;
  // The matrix that grey content is halftoned through into the 1-bit form (the plug-in's
  // pattern, else GDI's); null when the job halftones no grey itself. A page that names
  // this matrix (PageRaster::halftonedWith) goes as its 1-bit form is.
  std::shared_ptr<const Halftone> GreyHalftone();
  // The printable area's corner on the paper of the job's settings now (dots).
  void PrintableCorner(uint32_t* x, uint32_t* y);
  // An escape from the application: ExtEscape reaches the plug-in's escape hook.
  ULONG Escape(ULONG code, ULONG inSize, void* in, ULONG outSize, void* out);

  const std::vector<HostJobEvent>& GetEvents() const { return events_; }
  HostJobIds& GetIds() { return ids_; }
  const std::string& GetError() const { return error_; }

 private:
  // The job-start callbacks and the frame pieces they leave out (at the first page).
  void BeginJobOutput();
  bool jobStarted_ = false;
  SURFOBJ* Surface();
  PFN Hook(ULONG index) const;
  void Callbacks(const std::vector<DWORD>& ids);
  void Write(const std::vector<uint8_t>& bytes);
  void Write(const uint8_t* bytes, size_t size);
  bool Step(const char* what, BOOL ok);
  void Pcl5Raster(const PageRaster& page);
  // Unidrv's own rows, where the plug-in is not in band mode.
  void Pcl5Rows(const PageRaster& page, bool colour);
  // Callback 23: the next row sent goes to row `y` of the page.
  void YMove(uint32_t y);
  // The printable area of the context's paper (GetPDEVAdjustment): its origin goes to the
  // stream and to `corner` (dots from the paper's corner), its size (dots) is answered.
  RasterStream::Point PlacePage(RasterStream::Point* corner);
  // GetPDEVAdjustment's printable area of the context's paper: left, top, width, height (dots).
  void PrintableArea(int32_t area[4]);
  // The halftone pattern the plug-in gave GDI in EnablePDEV (a user pattern in GDIINFO),
  // passed through the plug-in's HalftonePattern as GDI does; GDI's own when it gave none.
  void LoadHalftone();
  // The page goes as 8-bit grey bands to the plug-in's ImageProcessing.
  bool TakesGreyBands() const;
  // A band line: `row` (page.width dots, 1 bit) after bandLeft_ white dots, in `line`.
  void BandLine(const uint8_t* row, uint32_t width, std::vector<uint8_t>& line) const;
  // Band mode: the page in Unidrv's bands, as 8-bit grey to ImageProcessing or as 1-bit
  // lines to FilterGraphics.
  void GreyBands(const PageRaster& page);
  void MonoBands(const PageRaster& page);
  // Lines of `lineBytes` in one of Unidrv's bands (at least 1).
  uint32_t BandRows(uint32_t lineBytes) const;

  PluginHost& host_;
  std::unique_ptr<DeviceContext>& context_;
  RasterStream& stream_;
  CorePdl pdl_;
  HostJobIds ids_;
  SURFOBJ surface_{};
  std::vector<HostJobEvent> events_;
  std::string error_;
  uint32_t rowOrigin_ = 0;  // the cursor's Y (dots) of the page's first row
  uint32_t bandLeft_ = 0;   // white dots ahead of the page in each band
  PageRaster cut_;  // the page cut to the printable area, its buffers kept for the next page
  std::shared_ptr<const Halftone> halftone_;  // the threshold matrix, once loaded
  const DeviceContext* halftoneFor_ = nullptr;  // the context and pattern the matrix was taken from
  const BYTE* halftoneSource_ = nullptr;
};

}  // namespace unidrv
