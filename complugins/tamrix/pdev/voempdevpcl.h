// VOemPdevPcl: the plug-in's PDEV, one per device context. Unidrv asks for it at
// EnablePDEV and hands it back (as the PDEVOBJ's pdevOEM) with every call for that
// context. Beside the item store of VOemPdev it keeps the device context's state: driver
// capabilities, product data, Unidrv's own DDI entry points, the queue of PDL insertions,
// the halftone pattern, the feature objects and the page buffer's state.
//
// A PDEV is used on the thread Unidrv drives its context on; no lock.
#pragma once

#include <cstdint>
#include <memory>

#include "common/datamodelids.h"
#include "common/drivercapability.h"
#include "common/voempdev.h"
#include "ddi/gdi.h"
#include "ddi/printoem.h"
#include "features/finishingverticalfeature.h"
#include "features/watermarkverticalfeature.h"
#include "renbase/lanfaxsettings.h"
#include "tamrix/pdev/pdlinsertionlist.h"
#include "tamrix/raster/pclhalftone.h"
#include "tamrix/raster/pclperformance.h"
#include "tamrix/raster/pclrasterwriter.h"
#include "tamrix/raster/rasteroutput.h"
#include "tamrix/raster/vltimageprocessing.h"
#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/types.h"

class MsFeatureManager;
class ProductData;
class RenBase;
class VDevmode;

// The page buffer as the PDEV keeps it: the buffer file of the current page, and the
// drawing counts by which a flushed page keeps or loses its ImageAssist marker.
// ResetPDEV moves the file and the skip flag to the new PDEV; the counts stay behind.
struct PageBufferState {
  PCLPerformance buffer;
  bool skipNextDrawing = true;  // the next BitBlt (a page's erase) is not counted
  bool countDrawings = true;    // off on the raster path
  uint32_t imageCount = 0;      // drawings and raster starts counted on the current page
  int32_t nestingDepth = 0;     // counting hooks now inside a call to Unidrv or GDI
  RenBase* writer = nullptr;    // the plug-in whose WritePrinter takes flushed pages
};

// What EnablePDEV decides for the PDEV's raster writer (the band-size limit that
// MemoryUsage gives is the writer's own).
struct RasterWriterSetup {
  bool rasterFlag = false;                 // the plug-in rasterises PCL 5 itself
  IPrintOemDriverUni* driver = nullptr;    // not owned
  DWORD outputFormat = 0;                  // 1: one bit per pixel, else the BMF_* format
  bool colour = false;
};

class VOemPdevPcl : public VOemPdev {
 public:
  static constexpr ULONG kHookCount = 15;

  // Counters, capabilities and pointers 0, controller family 5001, an empty insertion
  // list, the page buffer without a file, the feature objects and the LAN-fax settings.
  VOemPdevPcl();
  // The page buffer closes and deletes a file still open; the owned objects go with it.
  ~VOemPdevPcl() override;

  // EnablePDEV after the PDEV was made and registered: takes the printer's product data
  // and settings, saves Unidrv's entry points (those of `data` whose DDI index appears in
  // the plug-in's `hookTable` of 15 entries, in its order), stores the DEVMODE copy as item
  // 1, and sets up the features, the raster writer, the halftone and the page buffer,
  // adjusting the DEVINFO and GDIINFO (when their sizes hold them) as they ask. `plugin`
  // supplies the workflow module; `driver` and `coreHelper` are the interfaces Unidrv
  // published (either may be null). Throws when the printer has no workflow module or no
  // DEVMODE.
  void Enable(RenBase& plugin, IPrintOemDriverUni* driver, IPrintCoreHelper* coreHelper, PDEVOBJ pdevobj,
              PWSTR printerName, ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize, GDIINFO* gdiInfo,
              ULONG devInfoSize, DEVINFO* devInfo, DRVENABLEDATA* data, const DRVFN* hookTable);
  // ResetPDEV: the job in progress on `old` moves to this PDEV (made by Unidrv for changed
  // settings): items, page counter, insertion list (to be rebuilt), page-buffer file (and
  // the page held in it is flushed when this PDEV buffers),
  // watermark blocks, the LAN-fax blocks, and the raster writer's buffers and page state (this PDEV's writer
  // keeps its own output, band size, format and flags). Item 1 becomes `newDevmode` (dmSize + dmDriverExtra bytes) with the
  // carried-over properties of the old item 1.
  void TakeOverJob(VOemPdevPcl& old, DEVMODEW* newDevmode);
  // DisablePDEV before the PDEV is deleted: frees the watermark and LAN-fax blocks, forgets the
  // driver interfaces, and drops the raster writer's output, buffers and flags.
  void Disable();

  // ---- State read and written by the hooks.
  DWORD GetPageCounter() const { return pageCounter_; }
  void SetPageCounter(DWORD page) { pageCounter_ = page; }
  uint64_t GetDriverCapabilities() const { return driverCapabilities_; }
  bool IsPcl5() const { return (driverCapabilities_ & msdriver::kKindPcl5) != 0; }
  ProductData* GetProductData() const { return productData_; }
  uint32_t GetControllerFamily() const { return controllerFamily_; }
  IPrintCoreHelper* GetCoreHelper() const { return coreHelper_; }
  // Unidrv's own function for hook `index` (0-14, in the order of the hook table), or null.
  PFN GetUnidrvHook(ULONG index) const { return index < kHookCount ? unidrvHooks_[index] : nullptr; }
  PdlInsertionList& GetInsertionList() { return insertionList_; }
  bool IsRasterPath() const { return rasterPath_; }
  bool IsDoNotJournal() const { return doNotJournal_; }
  // The halftone threshold matrix (width x height bytes) and tone curve; empty until built.
  bool IsHalftoneBuilt() const { return halftoneBuilt_; }
  const PdevHalftone& GetHalftone() const { return halftone_; }
  const ByteBuffer& GetHalftoneMatrix() const { return halftone_.matrix; }
  const ByteBuffer& GetToneCurve() const { return halftone_.toneCurve; }
  WatermarkVerticalFeature& GetWatermark() { return *watermark_; }
  FinishingVerticalFeature& GetFinishing() { return *finishing_; }
  LanFaxSettings& GetLanFax() { return *lanFax_; }
  PageBufferState& GetPageBuffer() { return pageBuffer_; }
  RasterWriterSetup& GetRasterSetup() { return rasterSetup_; }
  PclRasterWriter& GetRasterWriter() { return *rasterWriter_; }
  VltImageProcessing& GetImageProcessing() { return *imageProcessing_; }

  // ---- The raster road of a page, for the hooks and callbacks that drive it.
  // Page start: binds the halftoner to this PDEV's writer and halftone (raster path only)
  // and starts the writer's page; `landscape` when the DEVMODE's orientation is 2.
  void StartRasterPage(bool landscape);
  // Raster command callbacks (20-25) go to the writer; E_NOTIMPL for any other id.
  HRESULT OnRasterCallback(DWORD callbackId, DWORD count, const DWORD* params, INT* result);
  // One finished scanline of Unidrv's FilterGraphics.
  HRESULT FilterScanline(const BYTE* bytes, DWORD length);
  // One 8-bit band of Unidrv's ImageProcessing, halftoned into the writer.
  HRESULT ProcessImageBand(const BYTE* bits, const BITMAPINFOHEADER* header, const IPPARAMS* params, BYTE** result);

  // ---- The page buffer, for WritePrinter and the document and page hooks.
  // WritePrinter's bytes: into the buffer file while buffering, else to the plug-in's
  // job writer (the last write when item 9 exists).
  HRESULT WritePage(const BYTE* bytes, DWORD count, DWORD* written);
  // Sends the page held so far on through the job writer, judged by this PDEV's image
  // count, and empties the file (StartPage, EndDoc, ResetPDEV).
  void FlushBufferedPage();

  // The page size last sent to the printer (widths in master units), to skip repeats.
  struct LastPageSize {
    bool sent = false;
    int32_t a = -1, b = -1, c = -1;
  };
  LastPageSize& GetLastPageSizeSent() { return lastPageSize_; }

 private:
  // The halftone for the job's settings, product and printer data (the test overrides).
  void BuildHalftone(HANDLE printer, VDevmode& settings, MsFeatureManager* features);
  // The job writer of this device context, as the page buffer sends through it.
  PCLPerformance::Writer JobWriter();

  PDEVOBJ pdevobj_ = nullptr;  // Unidrv's, for this device context (set by Enable)
  DWORD pageCounter_ = 0;
  uint64_t driverCapabilities_ = 0;
  ProductData* productData_ = nullptr;  // the workflow module's
  PFN unidrvHooks_[kHookCount] = {};
  PdlInsertionList insertionList_;
  PdevHalftone halftone_;
  bool halftoneBuilt_ = false;
  bool rasterPath_ = false;
  bool doNotJournal_ = false;
  uint32_t controllerFamily_ = kNotSet;
  IPrintCoreHelper* coreHelper_ = nullptr;  // not owned
  RasterWriterSetup rasterSetup_;
  std::unique_ptr<PclRasterWriter> rasterWriter_;
  // The writer's way to Unidrv for this device context; made at EnablePDEV.
  std::unique_ptr<OemDriverRasterOutput> rasterOutput_;
  std::unique_ptr<WatermarkVerticalFeature> watermark_;
  std::unique_ptr<FinishingVerticalFeature> finishing_;
  std::unique_ptr<LanFaxSettings> lanFax_;
  std::unique_ptr<VltImageProcessing> imageProcessing_;
  PageBufferState pageBuffer_;
  LastPageSize lastPageSize_;
};
