#include "printjob.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "application/printerproperties.h"
#include "hostjob.h"
#include "hostprinter.h"
#include "pluginhost.h"
#include "rasterstream.h"
#include "v2util/cxstring.h"
#include "win/environment.h"
#include "win/handleowner.h"
#include "win/spooler.h"

namespace unidrv {

uint32_t DriverKindOf(JobPdl pdl) { return pdl == JobPdl::Pcl5 ? 0x80u : 0x40u; }
const char* PdlName(JobPdl pdl) { return pdl == JobPdl::Pcl5 ? "PCL 5" : "PCL XL"; }

namespace {

constexpr uint32_t kColourWord = 0x800;

std::u16string PrinterNameFor(const JobRequest& request) {
  if (!request.printerName.empty()) return request.printerName;
  std::u16string name(request.model.begin(), request.model.end());
  return name + (request.pdl == JobPdl::Pcl5 ? u" PCL 5" : u" PCL XL");
}

// The job's user for the length of the job (the process's user when `user` is empty):
// the application's side works in that user's context and the spooler's job is theirs;
// the process's user comes back afterwards.
class JobUser {
 public:
  explicit JobUser(const std::string& user) : saved_(winstub::CurrentEnvironment()) {
    if (user.empty()) return;
    winstub::Environment env = saved_;
    env.userName = CXString::FromUtf8(user).c_str();
    winstub::SetEnvironment(env);
  }
  ~JobUser() { winstub::SetEnvironment(saved_); }
  JobUser(const JobUser&) = delete;
  JobUser& operator=(const JobUser&) = delete;

 private:
  winstub::Environment saved_;
};

// A job registered with the spooler for the length of the print, owned by the job's user.
class SpoolerJob {
 public:
  SpoolerJob(HANDLE printer, const std::u16string& document) : printer_(printer) {
    id_ = winstub::StartJob(printer, document, "/dev/null");
  }
  ~SpoolerJob() {
    if (id_) winstub::EndJob(printer_);
  }
  SpoolerJob(const SpoolerJob&) = delete;
  SpoolerJob& operator=(const SpoolerJob&) = delete;
  DWORD Id() const { return id_; }

 private:
  HANDLE printer_;
  DWORD id_ = 0;
};

uint32_t MmToDots(double mm, uint32_t dpi) { return static_cast<uint32_t>(std::lround(mm * dpi / 25.4)); }

// The plug-in's life around the pages: started, its PDEV made, and both ended in Unidrv's
// order however the job ends.
class PluginSession {
 public:
  PluginSession(JobPdl pdl, bool colour)
      : host_(pdl == JobPdl::Pcl5 ? CorePdl::Pcl5 : CorePdl::PclXl, colour), colour_(colour) {}
  ~PluginSession() {
    if (context_) host_.DisablePdev(context_);
    host_.Stop();
    host_.Unload(true);
  }
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  // False with `error` set at the first step that fails.
  bool Open(const JobRequest& request, const std::u16string& printerName, std::string* error) {
    printer_.Reset(OpenHostPrinter(printerName));
    if (!printer_.Get()) return Fail(error, "cannot open the printer of model " + request.model);
    if (!host_.Load(request.pluginPath)) return Fail(error, "cannot load the plug-in: " + host_.GetError());
    if (FAILED(host_.Start())) return Fail(error, "the plug-in did not start: " + host_.GetError());
    // The printer's properties among the settings go to the printer, as its property
    // sheet sets them, before the job reads them.
    if (!application::SetPrinterProperties(printerName, request.settings, error)) return false;
    // The application takes the printer's DEVMODE, sets the user's choices through the
    // driver's data model and hands the DEVMODE to the job.
    DevmodeBytes devmode;
    if (FAILED(host_.MakeDefaultDevmode(printer_.Get(), &devmode)))
      return Fail(error, "the plug-in made no DEVMODE: " + host_.GetError());
    if (!application::PrepareJobDevmode(printer_.Get(), request.model, devmode.Public(), devmode.bytes().size(),
                                        host_.GetCoreHelper(), request.settings, error))
      return false;
    // The application's DEVMODE reaches the device context as Unidrv takes it: merged over
    // the printer's defaults, the plug-in's part through the plug-in's own merge.
    DevmodeBytes merged;
    if (FAILED(host_.ValidateDevmode(printer_.Get(), devmode, OEMDM_MERGE, &merged)))
      return Fail(error, "the plug-in refused the job's DEVMODE: " + host_.GetError());
    devmode = std::move(merged);
    DeviceDescription& device = host_.GetDeviceDescription();
    device.colourJob = devmode.Public() && devmode.Public()->dmColor == DMCOLOR_COLOR;
    // A monochrome PCL 5 page on the raster path is rendered as 8-bit grey bands, which
    // the plug-in halftones itself (ImageProcessing) when it takes the bands.
    device.greyBands = request.pdl == JobPdl::Pcl5 && !(colour_ && device.colourJob);
    // The host draws every page as 1-bit raster: on a 1-bit surface the PCL 5 description
    // prints graphics in raster mode, never HP-GL/2, so that the plug-in takes the bands
    // and compresses them. A colour job's surface is 24 bits a pixel, which the host does
    // not render; its pages keep going as Unidrv's own 1-bit rows.
    if (request.pdl == JobPdl::Pcl5 && !(colour_ && device.colourJob) &&
        !host_.GetCoreHelper()->SelectOption("GraphicsMode", "RASTERMODE"))
      return Fail(error, "the printer description has no raster graphics mode");
    if (DEVMODEW* dm = devmode.Public()) {
      // The stream's resolution and paper: the plug-in's page set-up and printable area
      // follow the DEVMODE, so it must name what the host renders, whatever the settings
      // left there.
      dm->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
      dm->dmPrintQuality = static_cast<SHORT>(request.dpi);
      dm->dmYResolution = static_cast<SHORT>(request.dpi);
      if (const PaperCodes* paper = FindPaperCodes(request.pageSize)) {
        dm->dmFields |= DM_PAPERSIZE;
        dm->dmPaperSize = paper->dmPaper;
      }
      // The paper's size too (tenths of a millimetre), as Unidrv fills it in for the form:
      // the plug-in's printable area is matched against it.
      dm->dmPaperWidth = static_cast<SHORT>(std::lround(request.paperWidthMm * 10));
      dm->dmPaperLength = static_cast<SHORT>(std::lround(request.paperLengthMm * 10));
    }
    device.dpi = request.dpi;
    device.widthMm = static_cast<ULONG>(std::lround(request.paperWidthMm));
    device.heightMm = static_cast<ULONG>(std::lround(request.paperLengthMm));
    if (FAILED(host_.EnablePdev(printer_.Get(), printerName, std::move(devmode), &context_)))
      return Fail(error, "the plug-in refused the job's device context (EnablePDEV)");
    return true;
  }

  PluginHost& GetHost() { return host_; }
  HANDLE GetPrinter() const { return printer_.Get(); }
  // A colour job on a colour printer: its surface is 24 bits a pixel.
  bool Colour() { return colour_ && host_.GetDeviceDescription().colourJob; }
  std::unique_ptr<DeviceContext>& GetContext() { return context_; }

 private:
  static bool Fail(std::string* error, std::string text) {
    *error = std::move(text);
    return false;
  }

  PluginHost host_;
  bool colour_;
  PrinterHandle printer_;  // closed once the plug-in is unloaded
  std::unique_ptr<DeviceContext> context_;
};

// The application's client job data for the job, attached before the job starts and
// removed when it ends, so that no later job of the same id reads them.
class JobClientData {
 public:
  JobClientData(std::u16string printer, DWORD jobId) : printer_(std::move(printer)), jobId_(jobId) {}
  ~JobClientData() { DetachClientJobData(printer_, jobId_); }
  JobClientData(const JobClientData&) = delete;
  JobClientData& operator=(const JobClientData&) = delete;

  bool Attach(const std::vector<ClientJobDataItem>& extra, std::string* error) const {
    std::vector<ClientJobDataItem> items = DefaultClientJobData();
    items.insert(items.end(), extra.begin(), extra.end());
    return AttachClientJobData(printer_, jobId_, items, error);
  }

 private:
  std::u16string printer_;
  DWORD jobId_;
};

}  // namespace

JobResult RunJob(const JobRequest& request, PageSource& source, ByteSink& sink, JobObserver* observer) {
  JobResult result;
  PrinterSetup setup;
  setup.name = PrinterNameFor(request);
  setup.model = request.model;
  setup.driverKind = DriverKindOf(request.pdl);
  InstalledPrinter installed;
  if (!InstallPrinter(setup, &installed, &result.error)) return result;

  const JobUser user(request.userName);
  PluginSession session(request.pdl, (installed.capabilityWord & kColourWord) != 0);
  if (!session.Open(request, setup.name, &result.error)) return result;

  // The job as the spooler keeps it: its owner, this computer and the document's name,
  // which the job's headers carry. The stream itself goes to the sink.
  const std::u16string documentName = CXString::FromUtf8(request.documentName).c_str();
  SpoolerJob spoolerJob(session.GetPrinter(), documentName);
  if (!spoolerJob.Id()) {
    result.error = "the spooler did not take the job for printer " + CXString(setup.name.c_str()).GetAsUtf8();
    return result;
  }

  // The application draws on the surface the DEVMODE's orientation gives: in landscape the
  // paper's length across and its width down.
  const bool landscape = session.GetContext()->devmode.Landscape();
  const uint32_t paperWidth = MmToDots(request.paperWidthMm, request.dpi);
  const uint32_t paperLength = MmToDots(request.paperLengthMm, request.dpi);
  PageGeometry geometry{request.dpi, landscape ? paperLength : paperWidth, landscape ? paperWidth : paperLength,
                        session.Colour()};
  std::unique_ptr<RasterStream> stream =
      RasterStream::Make(request.pdl, request.dpi, request.pageSize, request.paperWidthMm, request.paperLengthMm);
  // The whole job runs through the plug-in: its hooks and callbacks frame Unidrv's own
  // commands; what the job wrote so far goes to the sink after each step.
  DriverUni& driver = session.GetHost().GetDriverUni();
  auto flush = [&]() {
    const std::vector<BYTE> bytes = driver.TakeSpoolBytes();
    if (bytes.empty()) return true;
    if (!sink.Write(bytes.data(), bytes.size(), &result.error)) return false;
    result.bytes += bytes.size();
    return true;
  };
  driver.TakeSpoolBytes();
  HostJob job(session.GetHost(), session.GetContext(), *stream,
              request.pdl == JobPdl::Pcl5 ? CorePdl::Pcl5 : CorePdl::PclXl);
  const JobClientData clientData(setup.name, spoolerJob.Id());
  if (!clientData.Attach(request.clientJobData, &result.error)) return result;
  // An escape that the plug-in refuses (0 or a failure code) stops the job, so that a
  // user never gets a print without what the escape carried.
  auto sendEscapes = [&](bool afterFirstPage) {
    for (const JobEscape& e : request.escapes) {
      if (e.afterFirstPage != afterFirstPage) continue;
      std::vector<uint8_t> input = e.input;
      uint8_t status = 0;
      const ULONG answer = job.Escape(e.code, static_cast<ULONG>(input.size()), input.empty() ? nullptr : input.data(),
                                      e.statusByte ? 1 : 0, e.statusByte ? &status : nullptr);
      if (e.statusByte ? status != 1 : static_cast<LONG>(answer) <= 0) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(answer));
        result.error = "the plug-in refused escape " + e.name + " (answer " + code + ")";
        return false;
      }
    }
    return true;
  };
  if (!sendEscapes(false)) return result;
  if (!job.StartDoc(documentName, spoolerJob.Id())) {
    job.EndDoc();
    result.error = "the document did not start: " + job.GetError();
    return result;
  }
  if (!flush()) return result;
  // The page's forms the job reads, its greys halftoned ahead where the host halftones them.
  geometry.grey = job.ReadsGrey();
  geometry.mono = job.ReadsMono();
  geometry.halftone = job.GreyHalftone();
  job.PrintableCorner(&geometry.cornerX, &geometry.cornerY);
  const uint32_t pages = source.PageCount();
  // One page object for the whole job: a source draws each page into the buffers of the
  // page before.
  PageRaster page;
  for (uint32_t i = 0; i < pages; ++i) {
    if (!source.RenderPage(i, geometry, &page, &result.error) || !job.PrintPage(page)) {
      job.EndDoc();
      if (result.error.empty()) result.error = "page " + std::to_string(i + 1) + " failed: " + job.GetError();
      return result;
    }
    if (i == 0 && !sendEscapes(true)) {
      job.EndDoc();
      return result;
    }
    if (!flush()) return result;
    ++result.pages;
    if (observer) observer->PageDone(i + 1, pages, result.bytes);
  }
  if (!job.EndDoc()) {
    result.error = "the document did not end: " + job.GetError();
    return result;
  }
  if (!flush()) return result;
  result.ok = true;
  return result;
}

}  // namespace unidrv
