/*
 * Sets up one PCL device context, carries its raster and page data to the printer, and hands a
 * running job over to a successor. Enable reads the DEVMODE and configures the watermark, fax,
 * raster, halftone and page-buffer helpers, so it has to run before the page methods. Raster
 * callbacks and scanlines go to the raster writer and image bands to image processing, while
 * WritePage passes bytes through the page buffer, which sends them on with the function made by
 * JobWriter. TakeOverJob moves the job's state from an old PDEV into this one, and Disable drops
 * what was tied to the driver.
 */
#include "tamrix/pdev/voempdevpcl.h"

#include <cstring>

#include "common/datamodelids.h"
#include "common/drivercapability.h"
#include "common/msfeaturecodes.h"
#include "devmode/msfeaturemanager.h"
#include "renbase/renbase.h"
#include "settings/vdevmode.h"
#include "v2util/printdriver.h"
#include "v2util/productdata.h"
#include "v2util/textresourceloader.h"
#include "win/kernel.h"
#include "win/littleendian.h"

namespace {

// Data-model features and values the PDEV reads.
constexpr LONG kWatermarkFeature = 155;
// Windows-devmode feature codes of the feature manager.
constexpr int32_t kMsGraphicsMode = 31;
constexpr int kMsGraphicsRaster = 5230;
constexpr int32_t kMsTrueTypeOption = 11;
constexpr int kMsTrueTypeAsGraphics = 5051;
constexpr int32_t kMsTextAsGraphics = 32;
constexpr int kMsTextAsGraphicsOn = 5250;
// The settings that choose the halftone: Windows-side codes of the halftone option and
// the resolution, private settings of print quality and, in collection 332, fax resolution.
constexpr int32_t kMsHalftoneOption = 33;
constexpr LONG kFaxResolutionFeature = 348;

// Properties of the private part that travel unchanged across ResetPDEV.
constexpr WORD kCarriedOverProperties[] = {VDevmodePropertyId::CarriedOver14, VDevmodePropertyId::CarriedOver15,
                                           VDevmodePropertyId::CarriedOver16, VDevmodePropertyId::CarriedOver18};

// The DEVMODE's public record and private part as one copy (dmSize + dmDriverExtra bytes).
ByteBuffer DevmodeCopy(const DEVMODEW* devmode) {
  // A null DEVMODE gives an empty buffer, which the length checks in TakeOverJob then reject.
  if (!devmode) return ByteBuffer();
  return ByteBuffer(reinterpret_cast<const BYTE*>(devmode), static_cast<DWORD>(devmode->dmSize) + devmode->dmDriverExtra);
}

// Drawing-count threshold of the page buffer from feature 958.
DWORD PageBufferThreshold(DWORD option) {
  switch (option) {
    // Enable switches buffering off for these same two values, so the 0 goes with a disabled
    // buffer.
    case kNotSet:
    case 10248:
      return 0;
    case 10249:
      return 25;
    case 10251:
      return 255;
    default:
      return 100;
  }
}

}  // namespace

// The helpers exist from construction on, which is why the other methods use them without null
// checks.
VOemPdevPcl::VOemPdevPcl()
    : rasterWriter_(std::make_unique<PclRasterWriter>()),
      watermark_(std::make_unique<WatermarkVerticalFeature>()),
      finishing_(std::make_unique<FinishingVerticalFeature>()),
      lanFax_(std::make_unique<LanFaxSettings>()),
      imageProcessing_(std::make_unique<VltImageProcessing>()) {}

VOemPdevPcl::~VOemPdevPcl() = default;

void VOemPdevPcl::Enable(RenBase& plugin, IPrintOemDriverUni* driver, IPrintCoreHelper* coreHelper, PDEVOBJ pdevobj,
                         PWSTR printerName, ULONG patternCount, HSURF* patterns, ULONG gdiInfoSize,
                         GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, DRVENABLEDATA* data,
                         const DRVFN* hookTable) {
  const HANDLE printer = pdevobj->hPrinter;
  pdevobj_ = pdevobj;
  // Only what the caller really handed over is adjusted.
  DEVINFO* devInfoOut = devInfo && devInfoSize >= sizeof(DEVINFO) ? devInfo : nullptr;
  GDIINFO* gdiInfoOut = gdiInfo && gdiInfoSize >= sizeof(GDIINFO) ? gdiInfo : nullptr;

  WorkflowObject& workflow = plugin.GetWorkflowObject();
  const bool moduleLoaded = workflow.Initialize(printer);
  productData_ = workflow.GetProductDataObj();  // throws without a module
  coreHelper_ = coreHelper;
  driverCapabilities_ = PrintDriver::GetDriverCapability(printer, msdriver::kKindMask);
  controllerFamily_ = productData_ ? productData_->GetControllerFamily() : static_cast<uint32_t>(kNotSet);

  // Slot i keeps Unidrv's own function for the hook in hookTable[i], matched by iFunc, since the
  // two tables need not share an order. A slot stays null when Unidrv has no such function or a
  // table is absent. hookTable must hold at least kHookCount entries.
  for (ULONG i = 0; i < kHookCount; ++i) {
    unidrvHooks_[i] = nullptr;
    if (!hookTable || !data || !data->pdrvfn) continue;
    for (ULONG k = 0; k < data->c; ++k) {
      if (data->pdrvfn[k].iFunc == hookTable[i].iFunc) {
        unidrvHooks_[i] = data->pdrvfn[k].pfn;
        break;
      }
    }
  }

  DEVMODEW* devmode = pdevobj->pPublicDM;
  SetItem(PdevItemId::Devmode, DevmodeCopy(devmode));
  VDevmode reader(devmode, true);
  // The override is written into the live DEVMODE after the Devmode item was copied, so that item
  // keeps the earlier paper source. A property shorter than two bytes is ignored, because a whole
  // WORD is read from it.
  if (const ByteBuffer* p = reader.GetProperty(VDevmodePropertyId::InputBin); p && p->getDword() >= 2)
    devmode->dmDefaultSource = static_cast<SHORT>(LittleEndian::ReadWord(p->getLpbyte()));
  std::unique_ptr<MsFeatureManager> features(CreateMsFeatureManager(printer, reader, 3, coreHelper_, nullptr));

  // This hook runs before the changes to GDIINFO and DEVINFO below, so where both write the same
  // field the later code wins.
  if (moduleLoaded) {
    workflow.GetWorkflowPtr()->OnEnablePDEV(pdevobj, &reader, this, printerName, patternCount, patterns, gdiInfoSize,
                                            gdiInfo, devInfoSize, devInfo, data);
  }
  finishing_->SetPrinterHandle(printer);
  // The raster path has to be settled here, because the raster setup, the raster writer and the
  // drawing count below all read it.
  if (IsPcl5() && features) rasterPath_ = features->GetMsFeatureValueEnum(kMsGraphicsMode) == kMsGraphicsRaster;
  TextResourceLoader::Initialize(printer, false);

  // Without private settings the watermark number becomes 0 and the job type and buffering count
  // as not set, which leaves the page buffer off.
  const bool haveSettings = !reader.IsAttributeBytesListEmpty();
  watermark_->SetDriverInterface(driver);
  watermark_->SetCapabilityWord(driverCapabilities_);
  watermark_->ClearJobFlags();
  watermark_->SetWatermarkNumber(haveSettings ? reader.GetIntegerValueFromAttributeBytes(kWatermarkFeature) : 0);
  if (watermark_->GetWatermarkNumber() > 0 && devInfoOut) devInfoOut->flGraphicsCaps |= GCAPS_DONTJOURNAL;
  const DWORD jobType = haveSettings ? reader.GetOptionValueFromAttributeBytes(kFeatureJobType) : kNotSet;
  if (jobType == kJobFax && devInfoOut) devInfoOut->flGraphicsCaps |= GCAPS_DONTJOURNAL;
  lanFax_->SetDriverInterface(driver);
  lanFax_->SetCapabilityWord(driverCapabilities_);
  lanFax_->SetControllerFamily(controllerFamily_);
  if (haveSettings) lanFax_->SetJobType(jobType);
  lanFax_->ClearStateFlags();

  rasterSetup_.rasterFlag = rasterPath_;
  rasterSetup_.driver = driver;
  const ULONG dither = devInfoOut ? devInfoOut->iDitherFormat : BMF_1BPP;
  // BMF_8BPP is treated like BMF_1BPP: both give format 1 and no colour. BMF_24BPP, whose value is
  // 5, gives format 5 and colour. Without a DEVINFO the format counts as 1 bit.
  rasterSetup_.outputFormat = (dither == BMF_1BPP || dither == BMF_8BPP) ? 1 : dither;
  rasterSetup_.colour = rasterSetup_.outputFormat != 1;
  // The output object gets the address of the same image count that FlushBufferedPage later passes
  // to the page buffer. The raster writer receives only a raw pointer to it; ownership stays with
  // this PDEV.
  rasterOutput_ = std::make_unique<OemDriverRasterOutput>(driver, pdevobj, &pageBuffer_.imageCount);
  rasterWriter_->Configure(rasterOutput_.get(), rasterPath_, static_cast<int32_t>(rasterSetup_.outputFormat));

  // The halftone is computed once per PDEV, so a repeated Enable reuses the matrix.
  if (!halftoneBuilt_) {
    std::unique_ptr<VDevmode> cached = VDevmode::VDevmodeWithCachingInPdev(pdevobj, this);
    BuildHalftone(printer, *cached, features.get());
    halftoneBuilt_ = true;
  }
  // GDI receives pointers into halftone_.matrix, not a copy, so the matrix must stay in place and
  // unchanged while GDI uses the pattern. All three primaries share it. If the width, height or
  // matrix is empty, GDIINFO keeps the pattern it came with.
  if (halftone_.width && halftone_.height && halftone_.matrix.getDword() && gdiInfoOut) {
    gdiInfoOut->ulHTPatternSize = HT_PATSIZE_USER;
    gdiInfoOut->cxHTPat = static_cast<ULONG>(halftone_.width);
    gdiInfoOut->cyHTPat = static_cast<ULONG>(halftone_.height);
    gdiInfoOut->pHTPatA = gdiInfoOut->pHTPatB = gdiInfoOut->pHTPatC = halftone_.matrix.getLpbyte();
  }
  // Read back only now, so that it reflects the watermark and fax cases above as well as a flag
  // already set by the caller or the workflow hook.
  doNotJournal_ = devInfoOut && (devInfoOut->flGraphicsCaps & GCAPS_DONTJOURNAL) != 0;

  pageBuffer_.writer = &plugin;
  pageBuffer_.countDrawings = !rasterPath_;
  const DWORD buffering = haveSettings ? reader.GetOptionValueFromAttributeBytes(kFeatureImageAssist) : kNotSet;
  // Option 10249 on a job that is not a fax enables the buffer with threshold 25; the same option
  // on a fax job leaves it disabled.
  pageBuffer_.buffer.Configure(!(buffering == 10248 || buffering == kNotSet || jobType == kJobFax),
                               (driverCapabilities_ & msdriver::kKindPclXl) != 0, PageBufferThreshold(buffering));

  // With no device fonts, GDI is told of none and both text settings are switched to graphics, so
  // the font count and the settings agree.
  if (productData_ && !productData_->HasDeviceFonts()) {
    if (devInfoOut) devInfoOut->cFonts = 0;
    if (features) {
      features->SetMsFeatureValueEnum(kMsTrueTypeOption, kMsTrueTypeAsGraphics);
      features->SetMsFeatureValueEnum(kMsTextAsGraphics, kMsTextAsGraphicsOn);
    }
  }
}

// Collects the inputs for the halftone choice and stores the result in halftone_. Whatever source
// is absent, be it the feature manager, the private settings or the product data, leaves its
// fields at their defaults instead of failing.
void VOemPdevPcl::BuildHalftone(HANDLE printer, VDevmode& settings, MsFeatureManager* features) {
  HalftoneJob job;
  const DEVMODEW* devmode = settings.GetDevmode();
  job.monochrome = devmode && devmode->dmColor == DMCOLOR_MONOCHROME;
  job.capability = static_cast<uint32_t>(driverCapabilities_);
  if (features) {
    job.option = features->GetMsFeatureValueEnum(kMsHalftoneOption);
    job.resolution = features->GetMsFeatureValueEnum(kMsResolution);
  }
  if (!settings.IsAttributeBytesListEmpty()) {
    job.jobType = static_cast<int32_t>(settings.GetOptionValueFromAttributeBytes(kFeatureJobType));
    job.printQuality = static_cast<int32_t>(settings.GetOptionValueFromAttributeBytes(kFeaturePrintMode));
    job.faxResolution = static_cast<int32_t>(
        settings.GetCollectionFromAttributeBytes(kCollectionFaxSettings).GetOptionValue(kFaxResolutionFeature));
  }
  settings.GetPropertyString(VDevmodePropertyId::ApplicationFileName, job.application);
  const HalftoneProduct product = productData_ ? HalftoneProduct::From(*productData_) : HalftoneProduct();
  PrinterHalftoneTestValues testValues(printer);
  PclHalftone().GetHalftone(halftone_, job, product, &testValues);
}

// Relies on Enable having built halftone_ and configured the writer with the same rasterPath_ that
// is passed here.
void VOemPdevPcl::StartRasterPage(bool landscape) {
  imageProcessing_->StartPage(rasterPath_, halftone_, *rasterWriter_);
  rasterWriter_->StartPage(landscape);
}

HRESULT VOemPdevPcl::OnRasterCallback(DWORD callbackId, DWORD count, const DWORD* params, INT* result) {
  return rasterWriter_->CommandCallback(callbackId, count, params, result);
}

HRESULT VOemPdevPcl::FilterScanline(const BYTE* bytes, DWORD length) {
  return rasterWriter_->AddScanline(bytes, length);
}

HRESULT VOemPdevPcl::ProcessImageBand(const BYTE* bits, const BITMAPINFOHEADER* header, const IPPARAMS* params,
                                      BYTE** result) {
  return imageProcessing_->ProcessScanlines(bits, header, params, result);
}

PCLPerformance::Writer VOemPdevPcl::JobWriter() {
  // The function captures this PDEV by pointer and must not outlive it. It reports 0 bytes written
  // before anything can fail, answers E_FAIL while Enable has not set the writer, and looks up the
  // LastWrite item on each call, so an item set later still counts.
  return [this](const uint8_t* bytes, uint32_t count, uint32_t* written) -> HRESULT {
    if (written) *written = 0;
    if (!pageBuffer_.writer) return E_FAIL;
    DWORD done = 0;
    const HRESULT hr =
        pageBuffer_.writer->WritePrinter(pdevobj_, bytes, count, &done, HasItem(PdevItemId::LastWrite));
    if (written) *written = done;
    return hr;
  };
}

HRESULT VOemPdevPcl::WritePage(const BYTE* bytes, DWORD count, DWORD* written) {
  // A local count lets callers pass null for written.
  uint32_t done = 0;
  const HRESULT hr = pageBuffer_.buffer.Append(bytes, count, &done, JobWriter());
  if (written) *written = done;
  return hr;
}

void VOemPdevPcl::FlushBufferedPage() {
  pageBuffer_.buffer.ProcessAndSendBufferedPageData(pageBuffer_.imageCount, JobWriter());
}

void VOemPdevPcl::TakeOverJob(VOemPdevPcl& old, DEVMODEW* newDevmode) {
  lastPageSize_ = old.lastPageSize_;
  // Has to come before the GetItem below: after the swap, this PDEV's Devmode item is the old
  // PDEV's copy.
  SwapItems(old);
  pageCounter_ = old.pageCounter_;
  insertionList_.TakeOverForRebuild(old.insertionList_);

  // The page buffer's file and switches move; the old PDEV is left without a file. The
  // page held so far goes out, judged by this PDEV's own (fresh) image count.
  pageBuffer_.buffer.TakeOver(old.pageBuffer_.buffer);
  pageBuffer_.skipNextDrawing = old.pageBuffer_.skipNextDrawing;
  // The held bytes leave through this PDEV's JobWriter, so Enable must already have run here.
  if (pageBuffer_.buffer.IsEnabled()) FlushBufferedPage();

  // Item 1: the new DEVMODE with the old one's carried-over properties. The old copy
  // counts as a DEVMODE only when it holds the whole record it claims.
  ByteBuffer oldCopy;
  GetItem(PdevItemId::Devmode, oldCopy);
  ByteBuffer copy = DevmodeCopy(newDevmode);
  VDevmode oldReader;
  // The length is tested before the buffer is used as a DEVMODEW, so a short or empty copy is
  // never read as one.
  if (oldCopy.getDword() >= sizeof(DEVMODEW) &&
      oldReader.AttachToDevmode(reinterpret_cast<DEVMODEW*>(oldCopy.getLpbyte()), true, oldCopy.getDword()) &&
      copy.getDword() >= sizeof(DEVMODEW)) {
    VDevmode newReader;
    newReader.AttachToDevmode(reinterpret_cast<DEVMODEW*>(copy.getLpbyte()), true, copy.getDword());
    if (newReader.IsAttached()) {
      bool changed = false;
      for (WORD id : kCarriedOverProperties) {
        if (const ByteBuffer* value = oldReader.GetProperty(id)) {
          newReader.SetProperty(id, *value);
          changed = true;
        }
      }
      // The edits are made on the copy, so newDevmode itself stays untouched.
      if (changed) newReader.SavePropertyBag();
    }
  }
  // Runs even when nothing was carried over; otherwise the old DEVMODE brought in by SwapItems
  // would remain as the item.
  SetItem(PdevItemId::Devmode, copy);

  watermark_->TakeBlocksFrom(*old.watermark_);
  lanFax_->TakeBuffersFrom(*old.lanFax_);
  rasterWriter_->TakeOver(*old.rasterWriter_);
}

// Releases buffers and forgets the driver pointer, but the helper objects themselves live on until
// the destructor.
void VOemPdevPcl::Disable() {
  lanFax_->ReleaseBuffers();
  watermark_->Reset();
  rasterSetup_.driver = nullptr;
  rasterSetup_.rasterFlag = false;
  rasterWriter_->Disable();
}
