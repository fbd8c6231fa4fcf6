#include "printjob.h"

#include <cmath>
#include <memory>

#include "hostjob.h"
#include "hostprinter.h"
#include "pluginhost.h"
#include "rasterstream.h"
#include "settings/vdevmode.h"
#include "v2util/attributebytes.h"
#include "v2util/persistentattributes.h"
#include "win/handleowner.h"
#include "win/spooler.h"

namespace unidrv {

uint32_t DriverKindOf(JobPdl pdl) { return pdl == JobPdl::Pcl5 ? 0x80u : 0x40u; }
const char* PdlName(JobPdl pdl) { return pdl == JobPdl::Pcl5 ? "PCL 5" : "PCL XL"; }

namespace {

constexpr uint32_t kColourWord = 0x800;
// The colour-mode feature and its colour value; any other value prints in monochrome.
constexpr int32_t kColourModeFeature = 115;
constexpr int32_t kColourModeColour = 5970;

// The job's colour mode, where its settings give one, goes into the DEVMODE's public
// colour as the driver's user interface leaves it; Unidrv's surface follows that.
void StoreColourMode(const std::vector<JobSetting>& settings, DevmodeBytes& devmode) {
  DEVMODEW* dm = devmode.Public();
  if (!dm) return;
  for (const JobSetting& s : settings) {
    if (s.kind != JobSetting::Kind::Option || s.feature != kColourModeFeature) continue;
    dm->dmFields |= DM_COLOR;
    dm->dmColor = s.value == kColourModeColour ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
  }
}

std::u16string PrinterNameFor(const JobRequest& request) {
  if (!request.printerName.empty()) return request.printerName;
  std::u16string name(request.model.begin(), request.model.end());
  return name + (request.pdl == JobPdl::Pcl5 ? u" PCL 5" : u" PCL XL");
}

// Stores the job's settings in the DEVMODE's private part as the document settings, where
// the driver's user interface keeps them: without them the plug-in has no settings to
// build the job's commands from. The resolution travels in the public part.
bool StoreSettings(const std::vector<JobSetting>& settings, DevmodeBytes& devmode) {
  VDevmode reader;
  reader.AttachToDevmode(devmode.Public(), true, devmode.bytes().size());
  if (!reader.IsAttached()) return false;
  reader.LoadPropertyBag();  // a DEVMODE fresh from the plug-in's defaults may hold no bag yet
  AttributeBytesIndexedList docProp;
  if (const AttributeBytesIndexedList* current = reader.GetDocPropIndexedList()) docProp = *current;
  for (const JobSetting& s : settings) {
    switch (s.kind) {
      case JobSetting::Kind::Option:
        docProp.SetAttributeBytes(AttributeBytes(static_cast<DWORD>(s.feature),
                                                 AttributeBytesOptionValue(static_cast<DWORD>(s.value))));
        break;
      case JobSetting::Kind::Boolean:
        docProp.SetAttributeBytes(AttributeBytes(static_cast<DWORD>(s.feature), AttributeBytesBooleanValue(s.value != 0)));
        break;
      case JobSetting::Kind::Integer:
        docProp.SetAttributeBytes(AttributeBytes(static_cast<DWORD>(s.feature), AttributeBytesIntegerValue(s.value)));
        break;
      case JobSetting::Kind::Resolution:
        break;
    }
  }
  PersistentAttributes attributes;
  if (const ByteBuffer* blob = reader.GetProperty(VDevmodePropertyId::SettingsBlob)) attributes = PersistentAttributes(*blob);
  attributes.SetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId(), docProp);
  return reader.SetProperty(VDevmodePropertyId::SettingsBlob, attributes.GetPersistentAttributesState()) &&
         reader.SavePropertyBag();
}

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
    DevmodeBytes devmode;
    if (FAILED(host_.MakeDefaultDevmode(printer_.Get(), &devmode)))
      return Fail(error, "the plug-in made no DEVMODE: " + host_.GetError());
    StoreColourMode(request.settings, devmode);
    DeviceDescription& device = host_.GetDeviceDescription();
    device.colourJob = devmode.Public() && devmode.Public()->dmColor == DMCOLOR_COLOR;
    // The host draws every page as 1-bit raster: on a 1-bit surface the PCL 5 description
    // prints graphics in raster mode, never HP-GL/2, so that the plug-in takes the bands
    // and compresses them. A colour job's surface is 24 bits a pixel, which the host does
    // not render; its pages keep going as Unidrv's own 1-bit rows.
    if (request.pdl == JobPdl::Pcl5 && !(colour_ && device.colourJob) &&
        !host_.GetCoreHelper()->SelectOption("GraphicsMode", "RASTERMODE"))
      return Fail(error, "the printer description has no raster graphics mode");
    if (DEVMODEW* dm = devmode.Public()) {
      dm->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
      dm->dmPrintQuality = static_cast<SHORT>(request.dpi);
      dm->dmYResolution = static_cast<SHORT>(request.dpi);
      // The application names the job's paper in the DEVMODE, as the page size says.
      if (const PaperCodes* paper = FindPaperCodes(request.pageSize)) {
        dm->dmFields |= DM_PAPERSIZE;
        dm->dmPaperSize = paper->dmPaper;
      }
    }
    if (!StoreSettings(request.settings, devmode)) return Fail(error, "the job's settings do not fit the DEVMODE");
    device.dpi = request.dpi;
    device.widthMm = static_cast<ULONG>(std::lround(request.paperWidthMm));
    device.heightMm = static_cast<ULONG>(std::lround(request.paperLengthMm));
    if (FAILED(host_.EnablePdev(printer_.Get(), printerName, std::move(devmode), &context_)))
      return Fail(error, "the plug-in refused the job's device context (EnablePDEV)");
    return true;
  }

  PluginHost& GetHost() { return host_; }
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

}  // namespace

JobResult RunJob(const JobRequest& request, PageSource& source, ByteSink& sink, JobObserver* observer) {
  JobResult result;
  PrinterSetup setup;
  setup.name = PrinterNameFor(request);
  setup.model = request.model;
  setup.driverKind = DriverKindOf(request.pdl);
  InstalledPrinter installed;
  if (!InstallPrinter(setup, &installed, &result.error)) return result;

  PluginSession session(request.pdl, (installed.capabilityWord & kColourWord) != 0);
  if (!session.Open(request, setup.name, &result.error)) return result;

  const PageGeometry geometry{request.dpi, MmToDots(request.paperWidthMm, request.dpi),
                              MmToDots(request.paperLengthMm, request.dpi)};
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
  for (const JobRequest::Escape& e : request.escapes) {
    std::vector<uint8_t> in = e.bytes;  // the escape may not keep the caller's buffer
    job.Escape(e.code, static_cast<ULONG>(in.size()), in.empty() ? nullptr : in.data(), 0, nullptr);
  }
  std::u16string documentName(request.documentName.begin(), request.documentName.end());
  if (!job.StartDoc(documentName, 1)) {
    job.EndDoc();
    result.error = "the document did not start: " + job.GetError();
    return result;
  }
  if (!flush()) return result;
  const uint32_t pages = source.PageCount();
  for (uint32_t i = 0; i < pages; ++i) {
    PageRaster page;
    if (!source.RenderPage(i, geometry, &page, &result.error) || !job.PrintPage(page)) {
      job.EndDoc();
      if (result.error.empty()) result.error = "page " + std::to_string(i + 1) + " failed: " + job.GetError();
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
