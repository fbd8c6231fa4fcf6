#include "renbase/renbase.h"

#include <vector>

#include "v2util/user.h"
#include "win/kernel.h"
#include "win/spooler.h"

namespace {

constexpr const WCHAR* kUserKey = u"PrinterDriver";

// Hands all of `count` bytes to the spooler, however many calls it takes.
bool WriteAllToSpooler(HANDLE printer, const BYTE* bytes, DWORD count) {
  while (count) {
    DWORD taken = 0;
    if (!::WritePrinter(printer, const_cast<BYTE*>(bytes), count, &taken) || taken == 0 || taken > count) return false;
    bytes += taken;
    count -= taken;
  }
  return true;
}

}  // namespace

RenBase::~RenBase() = default;

HRESULT RenBase::WritePrinter(PDEVOBJ pdevobj, const void* bytes, DWORD count, DWORD* written, bool lastWrite) {
  if (!pdevobj) return (!bytes && count == 0) ? S_OK : E_FAIL;
  VOemPdev* pdev = PdevOfDevice(pdevobj);
  if (!pdev) return E_FAIL;
  const HANDLE printer = pdevobj->hPrinter;
  workflow_.Initialize(printer);

  if (pdev->HasItem(PdevItemId::AbortSpoolFile)) {
    spoolFile_.Reset();  // closed; the file stays on disk
    return E_FAIL;
  }

  if (pdev->HasItem(PdevItemId::SpoolToFile) && !spoolFile_.Get()) {
    // Always a file of the plug-in's own: a new, unique name whose file the name's
    // reservation made empty and private; an existing file is never opened for a job.
    const CXString path = User(kUserKey).GetTempFileNameW();
    pdev->SetItemString(PdevItemId::SpoolFilePath, path);
    spoolFile_.Reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  }

  DWORD done = 0;
  BOOL ok;
  if (spoolFile_.Get())
    ok = WriteFile(spoolFile_.Get(), bytes, count, &done, nullptr);
  else
    ok = ::WritePrinter(printer, const_cast<void*>(bytes), count, &done);
  if (written) *written = done;
  HRESULT hr = ok ? S_OK : E_FAIL;

  if (lastWrite && spoolFile_.Get() && !HandOverSpoolFile(pdevobj, *pdev)) hr = E_FAIL;
  return hr;
}

bool RenBase::FinishHeldSpoolFile(PDEVOBJ pdevobj) {
  if (!pdevobj || !spoolFile_.Get()) return true;
  VOemPdev* pdev = PdevOfDevice(pdevobj);
  if (!pdev) return false;
  workflow_.Initialize(pdevobj->hPrinter);
  return HandOverSpoolFile(pdevobj, *pdev);
}

bool RenBase::HandOverSpoolFile(PDEVOBJ pdevobj, VOemPdev& pdev) {
  spoolFile_.Reset();
  if (!pdev.HasItem(PdevItemId::SpooledThroughFile)) pdev.SetItemLong(PdevItemId::SpooledThroughFile, 1);
  CXString path;
  pdev.GetItemString(PdevItemId::SpoolFilePath, path);
  PostSpoolFileHook(pdevobj, &pdev, path);
  if (workflow_.IsInitialized()) {
    WorkflowModuleObject* module = workflow_.GetWorkflowPtr();
    if (module->TakeSpoolFile(&pdev, module->GetProductData(), path) != E_NOTIMPL) return true;
  }
  return CopyFileToSpooler(pdevobj->hPrinter, path);
}

bool RenBase::CopyFileToSpooler(HANDLE printer, const CXString& path) {
  if (path.IsEmpty()) return false;
  KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.Get() == INVALID_HANDLE_VALUE) return false;
  std::vector<BYTE> piece(kCopyPiece);
  bool complete = false;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), piece.data(), kCopyPiece, &read, nullptr)) break;
    if (read == 0) {
      complete = true;
      break;
    }
    if (!WriteAllToSpooler(printer, piece.data(), read)) break;
  }
  file.Reset();  // closed before the file may go
  // Nothing of the job is lost: the file goes only once the spooler has all of it.
  if (complete) DeleteFileW(path.c_str());
  return complete;
}
