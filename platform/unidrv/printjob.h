// The main job of the host: one document printed through the plug-in for a model of the
// catalogue, from a source of pages to a sink of print-stream bytes. tamrix-print is its
// front end; tests drive it the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "application/jobdevmode.h"
#include "clientjobdata.h"
#include "pageraster.h"

namespace unidrv {

enum class JobPdl { Pcl5, PclXl };

// The driver kind word of the printer that prints in `pdl` (0x80 PCL 5, 0x40 PCL XL).
uint32_t DriverKindOf(JobPdl pdl);
// "PCL 5" or "PCL XL".
const char* PdlName(JobPdl pdl);

// A private escape that the application sends, as ExtEscape would: before the job (right
// before StartDoc) or after the first page has gone out.
struct JobEscape {
  uint32_t code = 0;
  std::vector<uint8_t> input;
  bool afterFirstPage = false;
  std::string name;  // how the user named it, for the error line
  // The application asks for a one-byte status answer and judges the escape by it (the fax
  // blocks' handler answers S_OK, 0, when it keeps a block).
  bool statusByte = false;
};

// What to print and how. The caller has checked the settings against the model.
struct JobRequest {
  std::string model;        // catalogue model id (a folder of productdata/)
  JobPdl pdl = JobPdl::Pcl5;
  uint32_t dpi = 600;       // the job's resolution, both directions
  int32_t pageSize = 6436;  // value of the page-size feature (168)
  double paperWidthMm = 210;
  double paperLengthMm = 297;
  std::vector<JobSetting> settings;  // every setting of the job, defaults included
  std::string pluginPath;            // full path of libtamrix.so
  std::u16string printerName;        // empty: "<model> PCL 5" or "<model> PCL XL"
  std::string documentName = "Document";  // the document's name as the application gives it (UTF-8)
  std::string userName;  // the job's owner (UTF-8); empty: the user who runs the job
  std::vector<JobEscape> escapes;          // in the order given
  // Client job data the application attaches besides its defaults (DefaultClientJobData);
  // an item of the same kind and number replaces a default.
  std::vector<ClientJobDataItem> clientJobData;
};

// Where pages are drawn, in device dots: the application's surface, which in a landscape
// job is the paper turned (its length across, its width down).
struct PageGeometry {
  uint32_t dpi = 600;
  uint32_t paperWidth = 0;   // dots across the surface
  uint32_t paperHeight = 0;  // dots down the surface
  bool colour = false;       // the job prints in colour: a source with colour gives it (PageRaster::rgb)
  // The job reads the page's grey form (grey bands, a 24-bit surface's greys); without it a
  // source may leave PageRaster::grey empty, once it has made the 1-bit form.
  bool grey = true;
  // The job reads the page's 1-bit form; without it a source may leave its dots undrawn.
  bool mono = true;
  // The matrix the job halftones grey content through into the 1-bit form; null when it
  // thresholds. A source that draws in grey may halftone through it itself (naming it in
  // PageRaster::halftonedWith); one that does not keeps the grey form for the job.
  std::shared_ptr<const Halftone> halftone;
  // The printable area's corner on the paper (dots): the matrix lies from there on a page
  // that is the whole sheet (PageRaster::wholeSheet), as GDI lays it from the surface's origin.
  uint32_t cornerX = 0, cornerY = 0;
};

// The document: pages rendered one at a time, as an application draws them.
class PageSource {
 public:
  virtual ~PageSource() = default;
  virtual uint32_t PageCount() const = 0;
  // Renders page `index` (from 0) for `geometry`. A source whose pages have their own size
  // (a PDF page, an image) keeps it and draws at geometry.dpi. False with `error` set when
  // the page cannot be made. `page` may hold an earlier page, whose buffers the source may
  // draw into; every form it leaves is the new page's.
  virtual bool RenderPage(uint32_t index, const PageGeometry& geometry, PageRaster* page, std::string* error) = 0;
};

// Receives the print stream in order.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False with `error` set when the bytes could not be kept.
  virtual bool Write(const uint8_t* data, size_t size, std::string* error) = 0;
};

// Told after each page has gone to the sink.
class JobObserver {
 public:
  virtual ~JobObserver() = default;
  // `page` counts from 1; `bytes` is the stream written so far.
  virtual void PageDone(uint32_t page, uint32_t pages, uint64_t bytes) = 0;
};

struct JobResult {
  bool ok = false;
  std::string error;   // one line, when not ok
  uint32_t pages = 0;  // pages written
  uint64_t bytes = 0;  // bytes written to the sink
};

// Prints the document: installs the printer from the model, loads the plug-in from
// request.pluginPath, starts it and makes its PDEV for the job's DEVMODE (the plug-in's
// default, with the job's resolution and colour mode in the public part and every setting
// of the job in the private part's settings, as the driver's user interface leaves them;
// for a monochrome PCL 5 job graphics in raster mode), then writes the whole job through
// the plug-in (HostJob: its document and page hooks, its command callbacks and Unidrv's own
// commands; monochrome PCL 5 pages in bands that the plug-in's raster writer compresses,
// colour PCL 5 pages as Unidrv's own rows in the shortest of methods 0, 2 and 3, PCL XL
// images compressed by Unidrv's own image operators) to the sink, and ends the plug-in's
// life.
JobResult RunJob(const JobRequest& request, PageSource& source, ByteSink& sink, JobObserver* observer = nullptr);

}  // namespace unidrv
