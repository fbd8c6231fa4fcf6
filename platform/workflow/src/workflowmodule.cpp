// The workflow module stand-in: one source built as each of the maker's three workflow
// modules. Its object answers what the plug-in relies on: the printer's product data and
// string loader from the product catalogue, the cover-page check of the product file,
// and hooks that leave the work to the plug-in unless the printer's data says otherwise
// (see README.md beside this folder's CMakeLists.txt for the printer-data switches).
#include <new>

#include "v2util/exceptions.h"
#include "v2util/printer.h"
#include "v2util/productdata.h"
#include "v2util/productstringloader.h"
#include "win/handleowner.h"
#include "win/kernel.h"
#include "win/spooler.h"
#include "workflow/workflowmodule.h"

namespace {

// Printer-data switches of the stand-in (REG_DWORD, or REG_BINARY for the DEVMODE).
constexpr const WCHAR* kTakeSpoolFileValue = u"VWorkflowTakesSpoolFile";
constexpr const WCHAR* kCallbackAnswerValue = u"VWorkflowCallbackAnswer";
constexpr const WCHAR* kReplacementDevmodeValue = u"VWorkflowReplacementDevmode";

// Bytes moved per WritePrinter call when the module sends a spool file.
constexpr DWORD kSpoolPiece = 4096;

class StandInWorkflowObject final : public WorkflowModuleObject {
 public:
  static StandInWorkflowObject* Create() { return new (std::nothrow) StandInWorkflowObject(); }
  static void Destroy(StandInWorkflowObject* object) { delete object; }

  HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD callbackId, DWORD paramCount, PDWORD params, PDEVOEM pdev,
                          IPrintOemDriverUni* driver, INT* result) override {
    if (!hasCallbackAnswer_) return E_NOTIMPL;
    if (result) *result = 0;
    return callbackAnswer_;
  }

  void BindPrinter(HANDLE printer) override {
    printer_ = printer;
    if (!productData_.Initialize(printer, CXString(), 4, CXString())) productData_ = ProductData();
    ReadSwitches();
  }

  ProductStringLoader* GetProductStringLoader() override { return &stringLoader_; }

  // The settings may have changed with the job: read the switches again.
  void Refresh() override { ReadSwitches(); }

  ProductData* GetProductData() override { return &productData_; }

  bool QueryCoverPage(HANDLE printer, DWORD what, bool* flag) override {
    const bool writesCover = productData_.GetWorkflowCoverPageCheck();
    if (flag) *flag = writesCover;
    return writesCover;
  }

  // The stand-in keeps no data model of its own: there is nothing to bring in line.
  HRESULT UpdatePublicAndPrivateDevmodeWithDataModelData(HANDLE printer, DEVMODEW* devmode, void* data) override {
    return S_OK;
  }
  HRESULT UpdateRegistryWithDataModelData(HANDLE printer, DEVMODEW* devmode, void* data) override { return S_OK; }

  // When switched on, sends the file to the job open on the bound printer handle and
  // deletes it. A file that cannot be opened is left to the plug-in (E_NOTIMPL); a copy
  // that fails part-way keeps the file on disk and answers E_FAIL, since some bytes have
  // already gone to the job.
  HRESULT TakeSpoolFile(PDEVOEM pdev, ProductData* productData, const CXString& spoolFile) override {
    if (!takeSpoolFile_ || spoolFile.IsEmpty()) return E_NOTIMPL;
    KernelHandle file(CreateFileW(spoolFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return E_NOTIMPL;
    BYTE piece[kSpoolPiece];
    bool ok = true;
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(file.Get(), piece, sizeof piece, &read, nullptr)) {
        ok = false;
        break;
      }
      if (read == 0) break;
      DWORD written = 0;
      if (!WritePrinter(printer_, piece, read, &written) || written != read) {
        ok = false;
        break;
      }
    }
    file.Reset();  // closed before the file is deleted
    if (!ok) return E_FAIL;
    DeleteFileW(spoolFile.c_str());
    return S_OK;
  }

  HRESULT GetReplacementDevmode(PDEVOEM pdev, ByteBuffer& devmode) override {
    if (replacementDevmode_.isEmpty()) return E_NOTIMPL;
    devmode = replacementDevmode_;
    return S_OK;
  }

 private:
  StandInWorkflowObject() : stringLoader_(&productData_) {}
  ~StandInWorkflowObject() = default;

  // Reads the printer-data switches; a printer that cannot be read switches nothing on.
  void ReadSwitches() {
    takeSpoolFile_ = false;
    hasCallbackAnswer_ = false;
    replacementDevmode_ = ByteBuffer();
    try {
      Printer printer(printer_);
      DWORD value = 0;
      takeSpoolFile_ = printer.GetPrinterDataDword(kTakeSpoolFileValue, value) && value != 0;
      if (printer.GetPrinterDataDword(kCallbackAnswerValue, value)) {
        hasCallbackAnswer_ = true;
        callbackAnswer_ = static_cast<HRESULT>(value);
      }
      ByteBuffer bytes;
      DWORD type = REG_NONE;
      if (printer.GetPrinterDataBytes(kReplacementDevmodeValue, bytes, &type) && type == REG_BINARY)
        replacementDevmode_ = bytes;
    } catch (const VeltoException&) {
      takeSpoolFile_ = false;
      hasCallbackAnswer_ = false;
      replacementDevmode_ = ByteBuffer();
    }
  }

  HANDLE printer_ = nullptr;
  ProductData productData_;
  ProductStringLoader stringLoader_;
  bool takeSpoolFile_ = false;
  bool hasCallbackAnswer_ = false;
  HRESULT callbackAnswer_ = E_NOTIMPL;
  ByteBuffer replacementDevmode_;
};

}  // namespace

// The module's exports (C linkage, looked up by name; the only symbols the module shows).
#define WORKFLOW_EXPORT __attribute__((visibility("default")))

extern "C" WORKFLOW_EXPORT WorkflowModuleObject* GetWorkflowObject(DWORD reserved) { return StandInWorkflowObject::Create(); }

extern "C" WORKFLOW_EXPORT void ReleaseWorkflowObject(WorkflowModuleObject* object) {
  StandInWorkflowObject::Destroy(static_cast<StandInWorkflowObject*>(object));
}
