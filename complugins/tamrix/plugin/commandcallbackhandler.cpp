#include "tamrix/plugin/commandcallbackhandler.h"

#include <utility>

#include "common/boundaryguard.h"
#include "common/drivercapability.h"
#include "common/voempdev.h"
#include "devmode/msfeaturemanager.h"
#include "settings/applicationfeatureservices.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "tamrix/plugin/tamrix.h"
#include "v2util/exceptions.h"
#include "v2util/number.h"
#include "v2util/printdriver.h"
#include "v2util/printer.h"
#include "v2util/productdata.h"

namespace CommandCallbackHandler {
namespace {

constexpr const WCHAR* kSourceFile = u"complugins\\tamrix\\commandcallbackhandler";
constexpr const WCHAR* kContext = u"Tamrix::CommandCallback";

// The watermark's callbacks: its start part at kCallbackPageStartXl, then its page part at
// kCallbackPageScale or at this one.
constexpr DWORD kCallbackPageColourSpace = 11;
constexpr DWORD kCallbackHalftoneFirst = 1000;
constexpr DWORD kCallbackHalftoneLast = 1002;
constexpr size_t kDuplexByteOffset = 16;  // in the private part

BuilderFactory& Builders() {
  static BuilderFactory factory;
  return factory;
}
TicketSource& Tickets() {
  static TicketSource source;
  return source;
}

std::unique_ptr<VPCLInsertionCode> MakeBuilder(WorkflowModuleObject* module) {
  if (Builders()) return Builders()(module);
  return std::make_unique<VPCLInsertionCode>(module);
}

void Write(IPrintOemDriverUni* driver, PDEVOBJ pdevobj, const BYTE* bytes, DWORD count) {
  if (!driver || !bytes || count == 0) return;
  DWORD written = 0;  // not looked at: Unidrv takes what it can
  driver->DrvWriteSpoolBuf(pdevobj, const_cast<BYTE*>(bytes), count, &written);
}
void Write(IPrintOemDriverUni* driver, PDEVOBJ pdevobj, const ByteBuffer& bytes) {
  Write(driver, pdevobj, bytes.getLpbyte(), bytes.getDword());
}

// Writes every record of `point` that fires on the current page, in list order.
void WriteDueRecords(IPrintOemDriverUni* driver, PDEVOBJ pdevobj, VOemPdevPcl& pdev, LONG point) {
  PdlInsertion record;
  while (pdev.GetInsertionList().FindInsertion(point, record, pdev.GetPageCounter())) Write(driver, pdevobj, record.bytes);
}

// The LAN-fax lines go into the PDEV's queue as text records.
class InsertionListFaxQueue : public FaxLineQueue {
 public:
  explicit InsertionListFaxQueue(PdlInsertionList& list) : list_(list) {}
  bool AddTextLine(LONG point, const ByteBuffer& bytes) override {
    PdlInsertion record;
    record.bytes = bytes;
    record.callbackPoint = point;
    return list_.AddInsertion(record);
  }

 private:
  PdlInsertionList& list_;
};

// Builds the insertion queue of the job. A build that throws leaves the queue as it was
// before (records and modified flag) and in its building state, so that the next callback
// builds again without queuing anything twice.
void BuildInsertionList(Tamrix& plugin, PDEVOBJ pdevobj, VOemPdevPcl& pdev, DEVMODEW* devmode,
                        WorkflowModuleObject* module) {
  PdlInsertionList& list = pdev.GetInsertionList();
  if (list.GetState() == PdlInsertionList::kBuilt) return;
  VDevmode reader(devmode, true);
  std::unique_ptr<VPCLInsertionCode> builder = MakeBuilder(module);
  std::unique_ptr<MsFeatureManager> features(
      CreateMsFeatureManager(pdevobj->hPrinter, reader, 3, plugin.GetCoreHelper(), nullptr));
  reader.LoadPropertyBag();
  if (!reader.GetProperty(1) || !features) return;
  const PdlInsertionList before = list;
  list.BeginBuild();
  try {
    const CXString owner = RenBase::GetJobOwnerName(pdevobj->hPrinter, &pdev, reader);
    builder->BuildInsertions(pdevobj, &pdev, &reader, features.get(), plugin.GetDriverInterface(), &list,
                             pdev.GetProductData(), owner,
                             plugin.GetApplicationFeatureServices(pdevobj->hPrinter, devmode));
    InsertionListFaxQueue faxQueue(list);
    pdev.GetLanFax().InsertFaxJobAttributes(&pdev, features.get(), faxQueue, pdev.GetProductData());
  } catch (...) {
    list = before;
    list.SetState(PdlInsertionList::kBuilding);
    throw;
  }
  list.FinishBuild();
}

// The separator page of Windows opens a job of its own on older controllers: it is closed
// before the ticket so that the ticket starts the plug-in's job.
bool NeedsEndOfJobLine(VOemPdevPcl& pdev, HANDLE printer) {
  ProductData* product = pdev.GetProductData();
  if (!product) return false;
  const double vcpt = Number(product->GetInfo(CXString(u"VCPT_SUPPORT"))).GetDoubleValue();
  const uint32_t family = pdev.GetControllerFamily();
  if (vcpt >= 1.0 || (family != 8430 && family != 8433)) return false;
  if (product->GetPrinterProductUniqueId().Compare(u"KP32") == 0) return false;
  return Printer(printer).IsMSSeparatorPageSelected();
}

// The LAN-fax settings learn the printer, its recipients file and the user's persistence
// preferences before the ticket reads the file.
void RefreshLanFax(LanFaxSettings& fax, HANDLE printer, ProductData* product) {
  CXString name;
  try {
    name = Printer(printer).GetPrinterName();
  } catch (const VeltoException&) {
    name = CXString();
  }
  fax.Initialize(printer, product);
  fax.BuildRecipientFilePath(name);
  fax.SetPersistenceFlags(fax.GetUserPreferenceFlag(LanFaxSettings::kPrefPersistRecipients),
                          fax.GetUserPreferenceFlag(LanFaxSettings::kPrefPersistNotes));
}

// The job ticket (not for side jobs). False when the ticket could not be made because it
// threw: that is reported here and counts as no ticket.
bool WriteJobTicket(Tamrix& plugin, PDEVOBJ pdevobj, VOemPdevPcl& pdev, DEVMODEW* devmode) {
  LONG sideJob = 0;
  if (pdev.GetItemLong(PdevItemId::SideJob, &sideJob) && sideJob != 0) return true;
  ByteBuffer ticket;
  bool made = false;
  bool threw = true;
  RunGuarded(TAMRIX_GUARD_SITE(kContext, GuardFlag::kOn), [&] {
    RefreshLanFax(pdev.GetLanFax(), pdevobj->hPrinter, pdev.GetProductData());
    if (Tickets()) {
      made = Tickets()(ticket);
    } else {
      VDevmode reader(devmode, true);
      made = plugin.GenerateVpif(pdevobj->hPrinter, devmode, &pdev, reader, ticket, pdev.GetDriverCapabilities(),
                                 PrintDriver::GetDriverCapability(pdevobj->hPrinter, msdriver::kColourMask),
                                 pdev.GetProductData(),
                                 plugin.GetApplicationFeatureServices(pdevobj->hPrinter, devmode),
                                 &pdev.GetLanFax());
    }
    threw = false;
  });
  if (threw) return false;
  if (!made) return true;
  if (NeedsEndOfJobLine(pdev, pdevobj->hPrinter)) Write(plugin.GetDriverInterface(), pdevobj, EndOfJobLine());
  Write(plugin.GetDriverInterface(), pdevobj, ticket);
  return true;
}

}  // namespace

ByteBuffer EndOfJobLine() {
  static constexpr char kLine[] = "\r\n\x1b%-12345X@PJL EOJ\r\n";
  return ByteBuffer(kLine, static_cast<DWORD>(sizeof kLine - 1));
}

ByteBuffer XlHalftoneDownload(int32_t width, int32_t height, const ByteBuffer& matrix) {
  if (width <= 0 || height <= 0 || matrix.isEmpty()) return ByteBuffer();
  const uint64_t size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (width > 0xFFFF || height > 0xFFFF || size > matrix.getDword()) return ByteBuffer();
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  const auto n = static_cast<uint32_t>(size);
  const BYTE header[21] = {0xC0, 0x00, 0xF8, 0x22,  // DitherMatrixDataType: ubyte 0
                           0xD1, static_cast<BYTE>(h), static_cast<BYTE>(h >> 8), static_cast<BYTE>(w),
                           static_cast<BYTE>(w >> 8), 0xF8, 0x32,  // DitherMatrixSize: height first
                           0xC0, 0x02, 0xF8, 0x33,                  // DitherMatrixDepth: ubyte 2
                           0x6D,                                    // SetHalftoneMethod
                           0xFA, static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16),
                           static_cast<BYTE>(n >> 24)};
  ByteBuffer out(header, static_cast<DWORD>(sizeof header));
  out.append(matrix.getLpbyte(), n);
  return out;
}

namespace {

HRESULT DispatchUnguarded(Tamrix& plugin, PDEVOBJ pdevobj, DWORD callbackId, DWORD paramCount, PDWORD params,
                          INT* result) {
  VOemPdevPcl* pdev = Tamrix::PdevOf(pdevobj);
  if (!pdev) return E_FAIL;
  IPrintOemDriverUni* driver = plugin.GetDriverInterface();
  HANDLE printer = pdevobj->hPrinter;
  DEVMODEW* devmode = pdevobj->pPublicDM;
  ByteBuffer replacement;

  // 1-3. The workflow module sees the callback first and may replace the DEVMODE.
  WorkflowObject& workflow = plugin.GetWorkflowObject();
  WorkflowModuleObject* module = nullptr;
  if (workflow.Initialize(printer)) {
    module = workflow.GetWorkflowPtr();
    workflow.SetDataSourceProviderPtr(&plugin);
    const HRESULT hr = module->CommandCallback(pdevobj, callbackId, paramCount, params, pdev, driver, result);
    if (hr != E_NOTIMPL) return hr;
    // A replacement counts only when it holds the whole DEVMODE it claims to be.
    if (module->GetReplacementDevmode(pdev, replacement) == S_OK &&
        VDevmode::IsDevmodeWithinBuffer(reinterpret_cast<DEVMODEW*>(replacement.getLpbyte()), replacement.getDword()))
      devmode = reinterpret_cast<DEVMODEW*>(replacement.getLpbyte());
    workflow.SetApplicationFeatureServicesBase(plugin.GetApplicationFeatureServices(printer, devmode));
  }

  // 4. The private part's duplex choice overrides the public one.
  if (devmode) {
    const BYTE* part =
        VDevmode::GetOemDevmodeFromDevmode(devmode, static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra);
    if (part && part[kDuplexByteOffset] != 0) devmode->dmDuplex = static_cast<SHORT>(static_cast<int8_t>(part[kDuplexByteOffset]));
  }

  // 5. The raster writer.
  if (pdev->OnRasterCallback(callbackId, paramCount, params, result) != E_NOTIMPL) return S_OK;

  // 6. Fixed output of the callback id.
  if (callbackId == kCallbackJobStart) {
    ByteBuffer begin;
    ProductData* product = pdev->GetProductData();
    if (product && product->GetPDLCommand(u"BeginStream", CXString(), 0, begin, nullptr, CXString(), true))
      Write(driver, pdevobj, begin);
  } else if (callbackId == kCallbackPageStartXl) {
    pdev->GetWatermark().OnJobStartCallback(pdevobj);
  } else if (callbackId == kCallbackPageScale || callbackId == kCallbackPageColourSpace) {
    pdev->GetWatermark().WritePageBlock(pdevobj, pdev->GetPageCounter(), callbackId == kCallbackPageScale);
  } else if (callbackId == kCallbackPageEnd) {
    HRESULT annotation = E_NOTIMPL;  // the annotation's own result; the callback's stays S_OK
    plugin.WriteEndPageAnnotation(pdevobj, &annotation, pdev);
  } else if (callbackId == kCallbackPageSettings) {
    pdev->GetLanFax().WriteCoverSheet(pdevobj, pdev->GetPageCounter());
  } else if (callbackId >= kCallbackHalftoneFirst && callbackId <= kCallbackHalftoneLast) {
    const PdevHalftone& halftone = pdev->GetHalftone();
    Write(driver, pdevobj, XlHalftoneDownload(halftone.width, halftone.height, halftone.matrix));
  }

  // 7-8. The job's insertion queue.
  BuildInsertionList(plugin, pdevobj, *pdev, devmode, module);

  // 9. The module learns that the settings were (re)built.
  if (module) {
    module->Refresh();
    workflow.SetApplicationFeatureServicesBase(plugin.GetApplicationFeatureServices(printer, devmode));
  }

  // 10. Job start: the records of the ticket point, then the ticket.
  bool ticketOk = true;
  if (callbackId == kCallbackJobStart) {
    WriteDueRecords(driver, pdevobj, *pdev, PdlInsertion::kPointJobTicket);
    ticketOk = WriteJobTicket(plugin, pdevobj, *pdev, devmode);
  }

  // 11. The records due at this callback.
  WriteDueRecords(driver, pdevobj, *pdev, static_cast<LONG>(callbackId));
  return ticketOk ? S_OK : E_FAIL;
}

}  // namespace

HRESULT Dispatch(Tamrix& plugin, PDEVOBJ pdevobj, DWORD callbackId, DWORD paramCount, PDWORD params, INT* result) {
  return RunGuarded(TAMRIX_GUARD_SITE(kContext, GuardFlag::kOn), E_FAIL, [&] {
    return DispatchUnguarded(plugin, pdevobj, callbackId, paramCount, params, result);
  });
}

void SetBuilderFactoryForTest(BuilderFactory factory) { Builders() = std::move(factory); }
void SetTicketSourceForTest(TicketSource source) { Tickets() = std::move(source); }

}  // namespace CommandCallbackHandler
