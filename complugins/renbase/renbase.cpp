#include "renbase/renbase.h"

#include <vector>

#include "v2util/user.h"
#include "win/kernel.h"
#include "win/spooler.h"

namespace {

constexpr const WCHAR* kUserKey = u"PrinterDriver";

bool IsOpen(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }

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

RenBase::~RenBase() {
  if (IsOpen(spoolFile_)) CloseHandle(spoolFile_);
  spoolFile_ = nullptr;
}

HRESULT RenBase::WritePrinter(PDEVOBJ pdevobj, const void* bytes, DWORD count, DWORD* written, bool lastWrite) {
  if (!pdevobj) return (!bytes && count == 0) ? S_OK : E_FAIL;
  VOemPdev* pdev = PdevOfDevice(pdevobj);
  if (!pdev) return E_FAIL;
  const HANDLE printer = pdevobj->hPrinter;
  workflow_.Initialize(printer);

  if (pdev->HasItem(PdevItemId::AbortSpoolFile)) {
    if (IsOpen(spoolFile_)) CloseHandle(spoolFile_);  // the file stays on disk
    spoolFile_ = nullptr;
    return E_FAIL;
  }

  if (pdev->HasItem(PdevItemId::SpoolToFile) && !spoolFile_) {
    // Always a file of the plug-in's own: a new, unique name whose file the name's
    // reservation made empty and private; an existing file is never opened for a job.
    const CXString path = User(kUserKey).GetTempFileNameW();
    pdev->SetItemString(PdevItemId::SpoolFilePath, path);
    spoolFile_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  }

  DWORD done = 0;
  BOOL ok;
  if (spoolFile_)
    ok = WriteFile(spoolFile_, bytes, count, &done, nullptr);
  else
    ok = ::WritePrinter(printer, const_cast<void*>(bytes), count, &done);
  if (written) *written = done;
  HRESULT hr = ok ? S_OK : E_FAIL;

  if (lastWrite && spoolFile_ && !HandOverSpoolFile(pdevobj, *pdev)) hr = E_FAIL;
  return hr;
}

bool RenBase::FinishHeldSpoolFile(PDEVOBJ pdevobj) {
  if (!pdevobj || !spoolFile_) return true;
  VOemPdev* pdev = PdevOfDevice(pdevobj);
  if (!pdev) return false;
  workflow_.Initialize(pdevobj->hPrinter);
  return HandOverSpoolFile(pdevobj, *pdev);
}

bool RenBase::HandOverSpoolFile(PDEVOBJ pdevobj, VOemPdev& pdev) {
  if (IsOpen(spoolFile_)) CloseHandle(spoolFile_);
  spoolFile_ = nullptr;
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
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::vector<BYTE> piece(kCopyPiece);
  bool complete = false;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, piece.data(), kCopyPiece, &read, nullptr)) break;
    if (read == 0) {
      complete = true;
      break;
    }
    if (!WriteAllToSpooler(printer, piece.data(), read)) break;
  }
  CloseHandle(file);
  // Nothing of the job is lost: the file goes only once the spooler has all of it.
  if (complete) DeleteFileW(path.c_str());
  return complete;
}
