/*
 * Implements the COM object through which Unidrv drives this plug-in, together with the class
 * factory that makes it. The factory registers each new object; Unidrv then publishes its helper
 * interfaces, fetches the DDI hook table and has one PDEV made per device context. Later calls
 * look that PDEV up in the module's registry through PdevOf and hand the page, band or scanline
 * work to it, so the methods here mostly check arguments and choose the answer. Most bodies run
 * inside RunGuarded, which keeps exceptions from crossing the COM boundary and returns the
 * fallback named in the call. Reference counts decide when the factory and the plug-in object go;
 * a PDEV lives from EnablePDEV to DisablePDEV.
 */
#include "tamrix/plugin/tamrix.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <new>

#include "common/boundaryguard.h"
#include "common/publicdevmode.h"
#include "settings/applicationfeatureservices.h"
#include "settings/layoutservices.h"
#include "settings/vdevmode.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "tamrix/plugin/commandcallbackhandler.h"
#include "tamrix/plugin/ddihook.h"
#include "v2util/exceptions.h"
#include "v2util/printer.h"
#include "v2util/textresourceloader.h"
#include "win/kernel.h"

namespace {

constexpr const WCHAR* kSourceFile = u"complugins\\tamrix\\tamrix";

// The optional methods the plug-in implements (GetImplementedMethod), matched exactly.
constexpr const char* kImplementedMethods[] = {"CommandCallback", "FilterGraphics", "HalftonePattern",
                                               "ImageProcessing", "MemoryUsage",    "WritePrinter"};

// Bytes of a private part that really lie in memory: when `part` lies inside the DEVMODE
// `dm` (dmSize + dmDriverExtra bytes), the bytes from the part to that DEVMODE's end;
// otherwise Unidrv's own buffer of the size this plug-in asked for.
size_t PartBytes(const DEVMODEW* dm, const void* part) {
  // Example: with dmSize 220 and dmDriverExtra 6000 the DEVMODE ends at offset 6220. A part at
  // offset 220 has 6000 bytes, enough for the 5956 of a whole part; one at offset 300 has 5920,
  // too few. A part outside the DEVMODE, or with no DEVMODE given, is taken to be kPartSize long.
  if (dm && part) {
    const BYTE* begin = reinterpret_cast<const BYTE*>(dm);
    const BYTE* end = begin + dm->dmSize + dm->dmDriverExtra;
    const BYTE* p = static_cast<const BYTE*>(part);
    if (p >= begin && p < end) return static_cast<size_t>(end - p);
  }
  return VDevmode::kPartSize;
}

}  // namespace

// ---------------------------------------------------------------------------- IOemCF

HRESULT IOemCF::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    // The caller receives its own reference and must give it back with Release.
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG IOemCF::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refCount_)); }

// The count is copied to `n` first because `refCount_` is gone once the object has deleted itself.
ULONG IOemCF::Release() {
  const LONG n = InterlockedDecrement(&refCount_);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT IOemCF::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"IOemCF::CreateInstance"), E_FAIL, [&]() -> HRESULT {
    // Cleared before any refusal, so a caller never sees a stale pointer after an error.
    if (ppv) *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Tamrix* object = new (std::nothrow) Tamrix;
    if (!object) return E_OUTOFMEMORY;
    // Registering comes before the query, so that the Release after a failed query finds an entry
    // to remove. The order of the two must not be swapped.
    try {
      TamrixModule::GetPluginRegistry().Register(object);
    } catch (...) {
      object->Release();  // no registry entry: the object must not outlive the call
      throw;
    }
    // The new object starts with count 1. A successful query makes it 2 and the Release below
    // brings it back to 1, which belongs to the caller.
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();  // a failed query takes the count to 0: the object goes away
    return hr;
  });
}

HRESULT IOemCF::LockServer(BOOL lock) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"IOemCF::LockServer"), E_FAIL, [&]() -> HRESULT {
    if (lock)
      TamrixModule::IncrementServerLockCount();
    else
      TamrixModule::DecrementServerLockCount();
    return S_OK;
  });
}

// ---------------------------------------------------------------------------- Tamrix

Tamrix::Tamrix() : ownerThread_(GetCurrentThreadId()) { TamrixModule::IncrementLiveObjectCount(); }

// DisableDriver normally has released the driver interface already and set it to null; this covers
// an object that goes away without that call. The feature services are dropped here, while the
// workflow module whose product data they were given still exists in the base.
Tamrix::~Tamrix() {
  if (driver_) driver_->Release();
  driver_ = nullptr;
  TamrixModule::DecrementLiveObjectCount();
  featureServices_.reset();
}

ApplicationFeatureServices* Tamrix::GetApplicationFeatureServices(HANDLE printer, DEVMODEW* devmode) {
  ProductData* productData = nullptr;
  ProductStringLoader* stringLoader = nullptr;
  // Fetched anew on each call. If the workflow module cannot be initialized, both pointers stay
  // null and the services work without product data.
  if (workflow_.Initialize(printer)) {
    WorkflowModuleObject* module = workflow_.GetWorkflowPtr();
    productData = module->GetProductData();
    stringLoader = module->GetProductStringLoader();
  }
  if (!featureServices_) {
    featureServices_ = std::make_unique<ApplicationFeatureServices>(productData, stringLoader, devmode, printer);
    return featureServices_.get();
  }
  // Reuse needs three matches: thread, DEVMODE pointer and printer handle. A call from another
  // thread re-targets even when the other two agree, and makes that thread the owner, so its next
  // call with the same arguments returns at once. The comparison is by DEVMODE address: a change
  // made inside the same structure does not cause a re-target.
  const DWORD thread = GetCurrentThreadId();
  if (thread != ownerThread_) {
    ownerThread_ = thread;
  } else if (featureServices_->GetDevmode() == devmode && featureServices_->GetPrinterHandle() == printer) {
    return featureServices_.get();
  }
  // The object is changed in place, so pointers returned by earlier calls stay valid but now serve
  // the new printer and DEVMODE.
  featureServices_->Retarget(productData, stringLoader, devmode, printer);
  return featureServices_.get();
}

HRESULT Tamrix::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The object has two bases, so the cast fixes which one is handed out. Both interface ids must
  // give the same pointer, since COM compares IUnknown pointers to tell whether two objects are
  // one.
  if (riid == IID_IUnknown || riid == IID_IPrintOemUni3) {
    *ppv = static_cast<IPrintOemUni3*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG Tamrix::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refCount_)); }

ULONG Tamrix::Release() {
  // Decremented outside the guard so that the new count can also serve as the guard's fallback.
  // Inside, only `n` may be used once the object is deleted.
  const LONG n = InterlockedDecrement(&refCount_);
  return RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::Release"), static_cast<ULONG>(n), [&] {
    if (n == 0) {
      TamrixModule::GetPluginRegistry().Unregister(this);  // returns at once when shutting down
      delete this;
    }
    return static_cast<ULONG>(n);
  });
}

HRESULT Tamrix::GetInfo(DWORD mode, PVOID buffer, DWORD size, PDWORD needed) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::GetInfo"), E_FAIL, [&]() -> HRESULT {
    // The size pointer is required even when the buffer is large enough, as it is written for
    // every known mode.
    if (!needed) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return E_FAIL;
    }
    DWORD value = 0;
    switch (mode) {
      case OEMGI_GETSIGNATURE:
        value = VDevmode::kSignature;
        break;
      case OEMGI_GETVERSION:
        value = VDevmode::kVersion;
        break;
      case OEMGI_GETREQUESTEDHELPERINTERFACES:
        value = OEMPUBLISH_IPRINTCOREHELPER;
        break;
      // Reports the size alone and fails whatever buffer was passed; no publisher data is ever
      // copied, and the last error is not set.
      case OEMGI_GETPUBLISHERINFO:
        *needed = sizeof(PUBLISHERINFO);
        return E_FAIL;
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    *needed = sizeof(DWORD);
    // Serves the usual two-step query: a first call with a null buffer gets 4 in `*needed` and
    // ERROR_INSUFFICIENT_BUFFER, a second with 4 bytes or more gets the value.
    if (!buffer || size < sizeof(DWORD)) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return E_FAIL;
    }
    // Copied bytewise because the caller's buffer need not be aligned for a DWORD.
    std::memcpy(buffer, &value, sizeof value);
    return S_OK;
  });
}

HRESULT Tamrix::DevMode(DWORD mode, POEMDMPARAM param) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::DevMode", GuardFlag::kOn), E_FAIL, [&]() -> HRESULT {
    if (!param) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return E_FAIL;
    }
    TextResourceLoader::Initialize(param->hPrinter, false);
    // An output part that its DEVMODE cannot hold whole is not written at all.
    const size_t outBytes = PartBytes(param->pPublicDMOut, param->pOEMDMOut);
    // Only these modes fill the output part; the size query must pass without one. Example: with
    // 5000 bytes left in the output DEVMODE, a merge fails here before any byte is written. A null
    // output part is not refused by this test.
    const bool writesPart = mode == OEMDM_DEFAULT || mode == OEMDM_CONVERT || mode == OEMDM_MERGE;
    if (writesPart && param->pOEMDMOut && outBytes < VDevmode::kPartSize) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return E_FAIL;
    }
    switch (mode) {
      case OEMDM_SIZE:
        param->cbBufSize = VDevmode::kPartSize;
        return S_OK;
      case OEMDM_DEFAULT:
        // Besides clearing the private part, this mode adjusts the public input DEVMODE in place:
        // default paper by locale and the ICM method.
        VDevmode::ClearOemDevmode(param->pOEMDMOut);
        VDevmode::SetDefaultPaperForLocale(param->pPublicDMIn);
        // A public DEVMODE too short for the field does not have it.
        if (PublicFieldFits(param->pPublicDMIn, offsetof(DEVMODEW, dmICMMethod), sizeof(DWORD)))
          param->pPublicDMIn->dmICMMethod = DMICMMETHOD_DEVICE;
        return S_OK;
      case OEMDM_CONVERT:
      case OEMDM_MERGE: {
        // The input part comes from an application: never read past its real end.
        VDevmode::CopyOemDevmode(param->pOEMDMIn, PartBytes(param->pPublicDMIn, param->pOEMDMIn), param->pOEMDMOut,
                                 outBytes);
        // The stamp is all that sets merge apart from convert, and it has to follow the copy,
        // which writes the same output part.
        if (mode == OEMDM_MERGE && param->pOEMDMOut) VDevmode::StampOemDevmodeHeader(param->pOEMDMOut);
        return S_OK;
      }
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
  });
}

HRESULT Tamrix::EnableDriver(DWORD driverVersion, DWORD size, PDRVENABLEDATA data) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::EnableDriver"), E_FAIL, [&]() -> HRESULT {
    if (!data) return E_FAIL;
    data->iDriverVersion = PRINTER_OEMINTF_VERSION;
    // Count and table belong together: Unidrv walks `c` entries of `pdrvfn`, so a hook added to or
    // taken from the table needs kHookCount changed with it.
    data->c = VOemPdevPcl::kHookCount;
    data->pdrvfn = DdiHooks::GetHookTable();
    return S_OK;
  });
}

HRESULT Tamrix::DisableDriver() {
  return RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::DisableDriver"), E_FAIL, [&] {
    // Setting the pointers to null keeps the destructor from releasing the driver interface twice
    // and lets PublishDriverInterface accept new ones afterwards.
    if (driver_) driver_->Release();
    driver_ = nullptr;
    if (coreHelper_) coreHelper_->Release();
    coreHelper_ = nullptr;
    return S_OK;
  });
}

HRESULT Tamrix::PublishDriverInterface(IUnknown* unknown) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::PublishDriverInterface"), E_FAIL, [&]() -> HRESULT {
    if (!unknown) return E_FAIL;
    // Each call keeps at most one interface. An object offering both gives its driver interface at
    // the first call and its core helper only if published again. The reference that
    // QueryInterface took is the one DisableDriver gives back.
    if (!driver_) {
      void* p = nullptr;
      if (SUCCEEDED(unknown->QueryInterface(IID_IPrintOemDriverUni, &p)) && p) {
        driver_ = static_cast<IPrintOemDriverUni*>(p);
        return S_OK;
      }
    }
    if (!coreHelper_) {
      void* p = nullptr;
      if (SUCCEEDED(unknown->QueryInterface(IID_IPrintCoreHelper, &p)) && p) {
        coreHelper_ = static_cast<IPrintCoreHelper*>(p);
        return S_OK;
      }
    }
    // Reached when the object has nothing still wanted, which includes the case that both
    // interfaces are already held.
    return E_FAIL;
  });
}

// The comparison is case-sensitive. An unlisted name, a null name and an exception all answer
// S_FALSE, so Unidrv treats the method as absent. A newly implemented optional method must be
// added to the list or it will not be called.
HRESULT Tamrix::GetImplementedMethod(PSTR methodName) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::GetImplementedMethod"), S_FALSE, [&]() -> HRESULT {
    if (!methodName) return S_FALSE;
    for (const char* name : kImplementedMethods)
      if (std::strcmp(name, methodName) == 0) return S_OK;
    return S_FALSE;
  });
}

HRESULT Tamrix::GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD type, PVOID buffer, DWORD size, BOOL* done) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::GetPDEVAdjustment"), S_FALSE, [&]() -> HRESULT {
    if (!pdevobj) return S_OK;
    if (!Printer::IsValidHandle(pdevobj->hPrinter)) return S_FALSE;
    // The settings of the device context and services on them, for this call only (a
    // missing DEVMODE throws here, which the handler reports).
    VDevmode reader(pdevobj->pPublicDM, true);
    ApplicationFeatureServices services(&reader, pdevobj->hPrinter);
    switch (type) {
      case PDEV_ADJUST_PHYSICAL_PAPER_SIZE_TYPE:
        // Without a module object the accessor throws; the handler reports it (S_FALSE).
        workflow_.Initialize(pdevobj->hPrinter);
        workflow_.GetWorkflowPtr();
        return S_OK;
      case PDEV_ADJUST_IMAGEABLE_ORIGIN_AREA_TYPE:
        // No workflow module means no correction: S_OK with buffer and `done` untouched leaves
        // Unidrv's own area in force.
        if (!workflow_.Initialize(pdevobj->hPrinter)) return S_OK;
        return QueryPrintableArea(workflow_.GetWorkflowPtr(), reader, pdevobj, type, buffer, size, false, false, done,
                                  nullptr);
      case PDEV_ADJUST_GRAPHICS_RESOLUTION_TYPE:
        // A buffer of another size is not an error here; the request is simply left as it is.
        if (size != sizeof(PDEV_ADJUST_GRAPHICS_RESOLUTION) || !buffer) return S_OK;
        {
          // Two 32-bit values at any address.
          DWORD resolution[2];
          // Worked on in an aligned local copy, then written back whether or not the check altered
          // it.
          std::memcpy(resolution, buffer, sizeof resolution);
          ValidateRequestedResolution(services, reader, pdevobj, resolution, done);
          std::memcpy(buffer, resolution, sizeof resolution);
        }
        return S_OK;
      default:
        return S_OK;
    }
  });
}

// ---------------------------------------------------------------------------- PDEV

VOemPdevPcl* Tamrix::PdevOf(PDEVOBJ pdevobj) {
  if (!pdevobj || !pdevobj->pdevOEM) return nullptr;
  // EnablePDEV stores a VOemPdevPcl pointer, so the untyped value must be cast back to that same
  // type first. The registry is keyed by the base class, hence the second cast for the lookup.
  auto* pdev = static_cast<VOemPdevPcl*>(pdevobj->pdevOEM);
  // Only a PDEV that this module made and has not yet disabled is used.
  return TamrixModule::GetPdevRegistry().Contains(static_cast<VOemPdev*>(pdev)) ? pdev : nullptr;
}

HRESULT Tamrix::EnablePDEV(PDEVOBJ pdevobj, PWSTR printerName, ULONG patternCount, HSURF* patterns,
                           ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                           DRVENABLEDATA* data, PDEVOEM* pdevOut) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::EnablePDEV"), E_FAIL, [&]() -> HRESULT {
    if (!pdevobj || !pdevOut || !Printer::IsValidHandle(pdevobj->hPrinter)) return E_FAIL;
    // Owned by the unique_ptr until handed out, so an exception from registering or enabling also
    // deletes it.
    auto pdev = std::make_unique<VOemPdevPcl>();
    auto& registry = TamrixModule::GetPdevRegistry();
    registry.Register(pdev.get());
    try {
      pdev->Enable(*this, driver_, coreHelper_, pdevobj, printerName, patternCount, patterns, gdiInfoSize, gdiInfo,
                   devInfoSize, devInfo, data, DdiHooks::GetHookTable());
    } catch (...) {
      // A PDEV that was not handed out must not live on until unload.
      registry.Unregister(pdev.get());
      // The entry is removed before this rethrow unwinds the unique_ptr. Otherwise the registry
      // would keep a pointer to a deleted PDEV and delete it again at unload.
      throw;
    }
    *pdevOut = pdev.release();
    return S_OK;
  });
}

HRESULT Tamrix::ResetPDEV(PDEVOBJ oldPdevobj, PDEVOBJ newPdevobj) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::ResetPDEV"), E_FAIL, [&]() -> HRESULT {
    VOemPdevPcl* oldPdev = PdevOf(oldPdevobj);
    VOemPdevPcl* newPdev = PdevOf(newPdevobj);
    // Both must be live PDEVs of this module, and different ones: a job cannot be moved from a
    // PDEV onto itself.
    if (!oldPdev || !newPdev || oldPdev == newPdev) return E_FAIL;
    newPdev->TakeOverJob(*oldPdev, newPdevobj->pPublicDM);
    return S_OK;
  });
}

HRESULT Tamrix::DisablePDEV(PDEVOBJ pdevobj) {
  // Declared outside the guard so that the clean-up below still sees the PDEV when Disable throws.
  VOemPdevPcl* pdev = nullptr;
  const HRESULT hr = RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::DisablePDEV"), E_FAIL, [&]() -> HRESULT {
    pdev = PdevOf(pdevobj);
    if (!pdev) return E_FAIL;
    pdev->Disable();
    return S_OK;
  });
  // Unregistered and deleted even when disabling it failed.
  if (pdev) {
    // Must precede the delete, because the registry deletes whatever it still holds at shutdown.
    TamrixModule::GetPdevRegistry().Unregister(pdev);
    delete pdev;
  }
  return hr;
}

HRESULT Tamrix::MemoryUsage(PDEVOBJ pdevobj, POEMMEMORYUSAGE usage) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::MemoryUsage"), E_FAIL, [&]() -> HRESULT {
    VOemPdevPcl* pdev = PdevOf(pdevobj);
    // Off the raster path the answer is E_NOTIMPL, and neither the usage record nor the writer's
    // band size is touched.
    if (!pdev || !usage || !pdev->GetRasterSetup().rasterFlag) return E_NOTIMPL;
    usage->dwFixedMemoryUsage = 0;
    usage->dwPercentMemoryUsage = 51;
    // Unidrv's largest band is turned into the limit that the raster writer of this PDEV works
    // with from here on.
    pdev->GetRasterWriter().SetBandSize(PclRasterWriter::BandSizeFor(usage->dwMaxBandSize));
    return S_OK;
  });
}

VOemPdev* Tamrix::PdevOfDevice(PDEVOBJ pdevobj) { return PdevOf(pdevobj); }

HRESULT Tamrix::WritePrinter(PDEVOBJ pdevobj, PVOID buffer, DWORD count, PDWORD written) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::WritePrinter"), E_FAIL, [&]() -> HRESULT {
    VOemPdevPcl* pdev = PdevOf(pdevobj);
    // A device context whose PDEV is unknown or already disabled is refused. Only a null `pdevobj`
    // falls through to the base writer.
    if (pdevobj && !pdev) return E_FAIL;
    // Through the page buffer, which holds the bytes while it buffers a page.
    if (pdev) return pdev->WritePage(static_cast<const BYTE*>(buffer), count, written);
    return RenBase::WritePrinter(pdevobj, buffer, count, written, false);
  });
}

HRESULT Tamrix::ImageProcessing(PDEVOBJ pdevobj, PBYTE bits, PBITMAPINFOHEADER header, PBYTE, DWORD, PIPPARAMS params,
                                PBYTE* result) {
  // The fallback is E_NOTIMPL, not E_FAIL, so an exception gives the same answer as a missing
  // PDEV. The colour table and callback id are not used.
  return RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::ImageProcessing"), E_NOTIMPL, [&]() -> HRESULT {
    VOemPdevPcl* pdev = PdevOf(pdevobj);
    if (!pdev) return E_NOTIMPL;
    return pdev->ProcessImageBand(bits, header, params, result);
  });
}

HRESULT Tamrix::FilterGraphics(PDEVOBJ pdevobj, PBYTE buffer, DWORD length) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"Tamrix::FilterGraphics"), E_FAIL, [&]() -> HRESULT {
    VOemPdevPcl* pdev = PdevOf(pdevobj);
    if (!pdev) return E_FAIL;
    // The PDEV holds the state that carries over between scanlines; nothing is kept in this
    // object.
    return pdev->FilterScanline(buffer, length);
  });
}

HRESULT Tamrix::CommandCallback(PDEVOBJ pdevobj, DWORD callbackId, DWORD paramCount, PDWORD params, INT* result) {
  // Preset so that a callback which writes no value of its own reports 0.
  if (result) *result = 0;
  return CommandCallbackHandler::Dispatch(*this, pdevobj, callbackId, paramCount, params, result);
}

// ---- Methods the plug-in does not implement: constant answers, nothing that can throw.
HRESULT Tamrix::DriverDMS(PVOID, PVOID, DWORD, PDWORD) { return E_NOTIMPL; }
HRESULT Tamrix::Compression(PDEVOBJ, PBYTE, PBYTE, DWORD, DWORD, INT*) { return E_NOTIMPL; }
// The one method of this group that GetImplementedMethod also lists, so Unidrv may call it and has
// to get success.
HRESULT Tamrix::HalftonePattern(PDEVOBJ, PBYTE, DWORD, DWORD, DWORD, DWORD, PBYTE, DWORD) { return S_OK; }
HRESULT Tamrix::DownloadFontHeader(PDEVOBJ, PUNIFONTOBJ, DWORD*) { return E_NOTIMPL; }
HRESULT Tamrix::DownloadCharGlyph(PDEVOBJ, PUNIFONTOBJ, HGLYPH, PDWORD, DWORD*) { return E_NOTIMPL; }
HRESULT Tamrix::TTDownloadMethod(PDEVOBJ, PUNIFONTOBJ, DWORD*) { return E_NOTIMPL; }
HRESULT Tamrix::OutputCharStr(PDEVOBJ, PUNIFONTOBJ, DWORD, DWORD, PVOID) { return E_NOTIMPL; }
HRESULT Tamrix::SendFontCmd(PDEVOBJ, PUNIFONTOBJ, PFINVOCATION) { return E_NOTIMPL; }
HRESULT Tamrix::TextOutAsBitmap(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                                MIX) {
  return E_NOTIMPL;
}
HRESULT Tamrix::TTYGetInfo(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*) { return E_NOTIMPL; }
HRESULT Tamrix::DownloadPattern(PDEVOBJ, SURFOBJ*, LONG) { return E_NOTIMPL; }
// The band limit is set in MemoryUsage instead.
HRESULT Tamrix::SetBandSize(PDEVOBJ, DWORD, DWORD, DWORD*) { return E_NOTIMPL; }
