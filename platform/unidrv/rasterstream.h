// Unidrv's own print stream: the job frame, the page frame, each page's raster as Unidrv
// sends it itself (PCL 5 rows and PCL XL images compressed), and the job end, in PCL 5 or
// PCL XL.
//
// The job frame has two pieces, each written once per job by either the plug-in's job-start
// callbacks or Unidrv, never both: the PJL language entry (UEL and "@PJL ENTER LANGUAGE")
// and the PDL session (PCL 5: the printer reset; PCL XL: the stream header, BeginSession
// and OpenDataSource). Unidrv writes the pieces the callbacks left out, and at the job end
// closes only what it opened itself (the session before the plug-in's PJL job end, the UEL
// after it); a PCL 5 job always ends with Unidrv's printer reset, which opens nothing. Each PCL XL image carries its own gray colour space, as Unidrv sends the
// colour space with each image, so that a colour space the plug-in set for the page does
// not change how the 1-bit image is read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ddi/devmode.h"
#include "pageraster.h"
#include "printjob.h"

namespace unidrv {

// Page-size commands of the sizes the catalogue's models offer, by value of the page-size
// feature (168).
struct PaperCodes {
  int32_t pageSize = 0;
  int32_t pcl5 = 0;   // ESC&l#A
  int32_t pclxl = 0;  // PCL XL MediaSize enumeration
  SHORT dmPaper = 0;  // the DEVMODE's paper (DMPAPER_*) that names the size
  int32_t pcl5LogicalLeft = 75;  // the PCL 5 logical page's left edge on the sheet, portrait, 300 dpi dots
  // The same in landscape, from the landscape page's left edge (the sheet's bottom edge).
  int32_t pcl5LandscapeLeft = 60;
};
// The codes of `pageSize`, or null when the host has none (a custom page).
const PaperCodes* FindPaperCodes(int32_t pageSize);
// The codes of the DEVMODE's paper `dmPaper`, or null when the host has none.
const PaperCodes* FindPaperCodesForDevmode(SHORT dmPaper);

// The pieces of the job frame that are written already (by the plug-in's callbacks).
struct JobFraming {
  bool language = false;  // UEL and "@PJL ENTER LANGUAGE"
  bool session = false;   // PCL 5 reset; PCL XL stream header, BeginSession, OpenDataSource

  // The pieces found in `bytes` of `pdl`, the output of the job-start callbacks.
  static JobFraming FoundIn(JobPdl pdl, const uint8_t* bytes, size_t size);
};

// The page operators that the plug-in's page callbacks wrote already. A PCL XL page is
// opened by one BeginPage with its attributes and closed by one EndPage; where the
// plug-in's callbacks give the page's attributes or operators, Unidrv adds only what they
// left out, so that each page has exactly one of each and every attribute lands on it.
struct PageFraming {
  bool beginPage = false;               // a BeginPage operator
  bool endPage = false;                 // an EndPage operator
  std::vector<uint8_t> openAttributes;  // attribute ids given after the last operator

  // What `bytes` of a PCL XL job hold (nothing for PCL 5); the page buffer's marker is
  // passed over, and reading stops at any other byte that is not PCL XL.
  static PageFraming FoundIn(JobPdl pdl, const uint8_t* bytes, size_t size);
};

class RasterStream {
 public:
  virtual ~RasterStream() = default;
  // The stream for `pdl`; the job draws at `dpi` on paper `pageSize` of widthMm x lengthMm.
  static std::unique_ptr<RasterStream> Make(JobPdl pdl, uint32_t dpi, int32_t pageSize, double widthMm,
                                            double lengthMm);

  // Each call appends its bytes to `out`.
  // The job frame's pieces that `written` leaves out, then the job's units. A job whose
  // callbacks write the frame calls the two pieces apart: the language entry after the PJL
  // header's callbacks, the session after the PDL prologue's.
  void BeginJob(std::vector<uint8_t>& out, const JobFraming& written = {}) {
    EnterLanguage(out, written);
    OpenSession(out, written);
  }
  void EnterLanguage(std::vector<uint8_t>& out, const JobFraming& written) {
    language_ = !written.language;
    if (language_) WriteLanguage(out);
  }
  // UEL and "@PJL ENTER LANGUAGE".
  void WriteLanguage(std::vector<uint8_t>& out) const;
  void OpenSession(std::vector<uint8_t>& out, const JobFraming& written) {
    session_ = !written.session;
    WriteSession(session_, out);
  }
  // Where each page's pixel (0, 0) goes, in dots from the top left corner of the page as
  // the job's orientation turns it (`landscape`: the sheet turned a quarter clockwise, as
  // PCL 5 and PCL XL turn a landscape page): the printable area's origin that the plug-in
  // gives for the job's paper. (0, 0), portrait, until set.
  void SetPageOrigin(int32_t left, int32_t top, bool landscape = false) {
    originX_ = left;
    originY_ = top;
    landscape_ = landscape;
  }
  // The page's pixel (0, 0) in the PDL's cursor positions (dots): PCL 5 from the logical
  // page's left edge and, after the raster set-up, its top; PCL XL from the page's corner.
  struct Point {
    int32_t x = 0, y = 0;
  };
  virtual Point CursorOrigin() const { return {originX_, originY_}; }
  // Columns of the page that lie left of where the PDL's cursor can go, which no raster
  // reaches (PCL 5: left of the logical page); the host cuts them off the page.
  virtual uint32_t UnreachableColumns() const { return 0; }
  // PCL 5: what Unidrv's page set-up writes before the page's raster: a top margin of 0, so
  // that the cursor's Y counts from the sheet's top (each page size command sets it back to
  // half an inch), and the cursor at CursorOrigin(). Nothing for PCL XL.
  virtual void WriteRasterSetup(std::vector<uint8_t>&) const {}
  // One page: its 1-bit raster with pixel (0, 0) at the page origin (StartPage, Raster, EndPage).
  void Page(const PageRaster& page, std::vector<uint8_t>& out) {
    StartPage(out, {});
    Raster(page, out);
    EndPage(out, {});
  }
  // The page's three parts, for a job whose callbacks come between them: the page's start
  // (paper, cursor; PCL XL BeginPage), its raster image (PCL XL: with its gray colour
  // space), and its end (form feed or EndPage).
  // `written` is what the plug-in's page callbacks gave before the call (PCL XL).
  virtual void StartPage(std::vector<uint8_t>& out, const PageFraming& written) = 0;
  virtual void Raster(const PageRaster& page, std::vector<uint8_t>& out) = 0;
  virtual void EndPage(std::vector<uint8_t>& out, const PageFraming& written) = 0;
  // The paper of the pages that follow (a settings change named another one); a paper
  // the host has no codes for leaves the paper as it was.
  void ChangePaper(const PaperCodes* paper) {
    if (paper) paper_ = paper;
  }
  // The job end of the pieces BeginJob wrote: the session's end, then the UEL. A job whose
  // callbacks end the PJL job calls the two apart, around those callbacks.
  void EndJob(std::vector<uint8_t>& out) {
    EndSession(out);
    EndLanguage(out);
  }
  // The end of the session where this stream opened it (PCL 5: the reset, always), and
  // the UEL where this stream entered the language.
  void EndSession(std::vector<uint8_t>& out) {
    if (session_ || ResetsAtJobEnd()) WriteEndSession(out);
  }
  void EndLanguage(std::vector<uint8_t>& out);

 protected:
  RasterStream(const PaperCodes* paper, uint32_t dpi) : paper_(paper), dpi_(dpi) {}
  const PaperCodes* paper_;  // null: a custom page
  uint32_t dpi_;
  int32_t originX_ = 0, originY_ = 0;  // dots on the page as the orientation turns it
  bool landscape_ = false;

  // The PJL name of the stream's language ("PCL", "PCLXL").
  virtual const char* LanguageName() const = 0;
  // The session's opening when `open`, then the job's units either way.
  virtual void WriteSession(bool open, std::vector<uint8_t>& out) = 0;
  virtual void WriteEndSession(std::vector<uint8_t>& out) = 0;
  // True where the session's end is a printer reset that any job ends with.
  virtual bool ResetsAtJobEnd() const { return false; }

 private:
  bool language_ = true, session_ = true;  // the frame's pieces this stream opened
};

}  // namespace unidrv
