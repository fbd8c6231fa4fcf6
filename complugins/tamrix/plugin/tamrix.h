// Tamrix: the rendering plug-in object that Unidrv creates through the class factory and
// drives through IPrintOemUni3; IOemCF, its class factory; and the module-wide state
// (object and lock counts, the live-object registries, the delay loader) that the
// module's static objects hold.
#pragma once

#include <memory>
#include <vector>

#include "ddi/printoem.h"
#include "renbase/renbase.h"
#include "tamrix/plugin/liveobjectregistry.h"
#include "common/voempdev.h"
#include "win/com.h"

class DllDelayLoader;
class Tamrix;
class VOemPdevPcl;

// ---- The module: its static objects live in module.cpp.
namespace TamrixModule {

using PluginRegistry = LiveObjectRegistry<Tamrix, &ReleaseLiveObject<Tamrix>>;
using PdevRegistry = LiveObjectRegistry<VOemPdev, &DeleteLiveObject<VOemPdev>>;

// Every Tamrix made by the class factory and not yet finally released.
PluginRegistry& GetPluginRegistry();
// Every PDEV made by EnablePDEV and not yet disabled.
PdevRegistry& GetPdevRegistry();
DllDelayLoader& GetDelayLoader();
// The module's instance handle, kept at process attach (null before).
HINSTANCE GetInstance();

// Number of Tamrix objects alive, and of LockServer(TRUE) calls not yet undone.
LONG GetLiveObjectCount();
LONG GetServerLockCount();
void IncrementLiveObjectCount();
void DecrementLiveObjectCount();
void IncrementServerLockCount();
void DecrementServerLockCount();

// Test seam: the start-up and shutdown steps of the module's static objects and DllMain,
// as short names ("delay loader lock", "pdev registry lock", ..., "attach", "detach",
// "plugin registry down", ...), in the order they happened. `trace` (may be null) also
// receives each step as it happens, so that steps taken at process exit can be seen.
std::vector<const char*> GetStaticsEventsForTest();
void SetStaticsTraceForTest(void (*trace)(const char* step));

}  // namespace TamrixModule

// The module entry: at process attach keeps the instance handle, switches the delay-load
// hook on and checks where the maker's libraries were loaded from. TRUE for every reason.
BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

extern "C" {
// Hands out the class factory for CLSID_OEMRENDER; any other class, or any class once the
// start-up check found a maker's library loaded from anywhere but beside the plug-in or
// the driver folder: CLASS_E_CLASSNOTAVAILABLE.
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
// S_OK when no Tamrix lives and no server lock is held, else S_FALSE.
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow();
}

// The class factory. Does not count as a live object.
class IOemCF final : public IClassFactory {
 public:
  IOemCF() = default;
  IOemCF(const IOemCF&) = delete;
  IOemCF& operator=(const IOemCF&) = delete;

  // IUnknown and IClassFactory only; anything else: null and E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  // Deletes the factory when the count reaches 0.
  ULONG STDMETHODCALLTYPE Release() override;
  // Makes one Tamrix, registers it, and answers its QueryInterface for `riid`. Aggregation:
  // CLASS_E_NOAGGREGATION; a failed query leaves nothing behind.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  // Non-zero takes a server lock, zero gives one back; always S_OK.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ~IOemCF() = default;
  volatile LONG refCount_ = 1;
};

class Tamrix final : public IPrintOemUni3, public RenBase {
 public:
  // Reference count 1, owner thread the calling one; counts one more live object.
  Tamrix();
  Tamrix(const Tamrix&) = delete;
  Tamrix& operator=(const Tamrix&) = delete;

  // ---- IUnknown: IUnknown and IPrintOemUni3 only.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  // At 0 unregisters from the plug-in registry and deletes the object.
  ULONG STDMETHODCALLTYPE Release() override;

  // ---- IPrintOemUni3.
  // Modes 1 (signature 'VLN1'), 3 (version 1) and 5 (helper mask: IPrintCoreHelper) answer
  // one 32-bit value; mode 4 only tells its 8-byte size. Errors set the last error.
  HRESULT STDMETHODCALLTYPE GetInfo(DWORD mode, PVOID buffer, DWORD size, PDWORD needed) override;
  // The private DEVMODE part (5956 bytes): size, default, convert, merge.
  HRESULT STDMETHODCALLTYPE DevMode(DWORD mode, POEMDMPARAM param) override;
  // Hands Unidrv the fifteen DDI hooks (interface version 0x00010000).
  HRESULT STDMETHODCALLTYPE EnableDriver(DWORD driverVersion, DWORD size, PDRVENABLEDATA data) override;
  // Releases the two published interfaces.
  HRESULT STDMETHODCALLTYPE DisableDriver() override;
  // Makes the PDEV of a device context and registers it; a failure leaves none behind.
  HRESULT STDMETHODCALLTYPE EnablePDEV(PDEVOBJ pdevobj, PWSTR printerName, ULONG patternCount, HSURF* patterns,
                                       ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                                       DRVENABLEDATA* data, PDEVOEM* pdev) override;
  // Unregisters and deletes the PDEV.
  HRESULT STDMETHODCALLTYPE DisablePDEV(PDEVOBJ pdevobj) override;
  // Moves the job in progress from the old PDEV to the new one (changed settings).
  HRESULT STDMETHODCALLTYPE ResetPDEV(PDEVOBJ oldPdevobj, PDEVOBJ newPdevobj) override;
  // Keeps IPrintOemDriverUni from the first object that has it, then IPrintCoreHelper.
  HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* unknown) override;
  // S_OK for the six optional methods the plug-in implements, else S_FALSE.
  HRESULT STDMETHODCALLTYPE GetImplementedMethod(PSTR methodName) override;
  HRESULT STDMETHODCALLTYPE DriverDMS(PVOID devObj, PVOID buffer, DWORD size, PDWORD needed) override;
  HRESULT STDMETHODCALLTYPE CommandCallback(PDEVOBJ pdevobj, DWORD callbackId, DWORD paramCount, PDWORD params,
                                            INT* result) override;
  HRESULT STDMETHODCALLTYPE ImageProcessing(PDEVOBJ pdevobj, PBYTE sourceBits, PBITMAPINFOHEADER header,
                                            PBYTE colorTable, DWORD callbackId, PIPPARAMS params,
                                            PBYTE* result) override;
  HRESULT STDMETHODCALLTYPE FilterGraphics(PDEVOBJ pdevobj, PBYTE buffer, DWORD length) override;
  HRESULT STDMETHODCALLTYPE Compression(PDEVOBJ pdevobj, PBYTE in, PBYTE out, DWORD inLength, DWORD outLength,
                                        INT* result) override;
  // S_OK: the pattern reaches GDI through EnablePDEV.
  HRESULT STDMETHODCALLTYPE HalftonePattern(PDEVOBJ pdevobj, PBYTE pattern, DWORD width, DWORD height,
                                            DWORD patternCount, DWORD callbackId, PBYTE resource,
                                            DWORD resourceSize) override;
  // On the raster path: no fixed memory, 51 % of the band again, and the raster writer's
  // band limit from the maximum band size; otherwise E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE MemoryUsage(PDEVOBJ pdevobj, POEMMEMORYUSAGE usage) override;
  HRESULT STDMETHODCALLTYPE DownloadFontHeader(PDEVOBJ pdevobj, PUNIFONTOBJ font, DWORD* result) override;
  HRESULT STDMETHODCALLTYPE DownloadCharGlyph(PDEVOBJ pdevobj, PUNIFONTOBJ font, HGLYPH glyph, PDWORD width,
                                              DWORD* result) override;
  HRESULT STDMETHODCALLTYPE TTDownloadMethod(PDEVOBJ pdevobj, PUNIFONTOBJ font, DWORD* result) override;
  HRESULT STDMETHODCALLTYPE OutputCharStr(PDEVOBJ pdevobj, PUNIFONTOBJ font, DWORD type, DWORD count,
                                          PVOID glyphs) override;
  HRESULT STDMETHODCALLTYPE SendFontCmd(PDEVOBJ pdevobj, PUNIFONTOBJ font, PFINVOCATION invocation) override;
  HRESULT STDMETHODCALLTYPE TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                            RECTL* extra, RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush,
                                            POINTL* origin, MIX mix) override;
  HRESULT STDMETHODCALLTYPE TTYGetInfo(PDEVOBJ pdevobj, DWORD index, PVOID buffer, DWORD size,
                                       DWORD* needed) override;
  // The job spool writer (RenBase::WritePrinter); PDEV item 9 marks the job's last write.
  HRESULT STDMETHODCALLTYPE WritePrinter(PDEVOBJ pdevobj, PVOID buffer, DWORD count, PDWORD written) override;
  HRESULT STDMETHODCALLTYPE DownloadPattern(PDEVOBJ pdevobj, SURFOBJ* pso, LONG patternId) override;
  // Answers Unidrv's questions about printable area (8), physical size (16) and
  // resolution (4); everything else is left as it is (S_OK).
  HRESULT STDMETHODCALLTYPE GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD type, PVOID buffer, DWORD size,
                                              BOOL* done) override;
  HRESULT STDMETHODCALLTYPE SetBandSize(PDEVOBJ pdevobj, DWORD format, DWORD resolution, DWORD* bandSize) override;

  // ---- RenBase.
  void ReservedOperation() override {}
  HRESULT PostSpoolFileHook(PDEVOBJ pdevobj, PDEVOEM pdev, const CXString& spoolFilePath) override {
    return E_NOTIMPL;
  }
  // Only PDEVs that this module made and has not disabled (PdevOf).
  VOemPdev* PdevOfDevice(PDEVOBJ pdevobj) override;
  // The one feature-services object of this plug-in object, made at the first call with
  // the printer's product data and string loader (none without a workflow module). It is
  // re-targeted when another thread asks, or when the DEVMODE or printer differ from those
  // it holds; callers on different threads must not use it at once. Stays owned here.
  ApplicationFeatureServices* GetApplicationFeatureServices(HANDLE printer, DEVMODEW* devmode) override;

  // The PDEV of a device context: the PDEVOBJ's pdevOEM when it is a PDEV that this
  // module made and has not disabled, else null.
  static VOemPdevPcl* PdevOf(PDEVOBJ pdevobj);

  // Callback 13: the end-of-page annotation that the job's client data ask for, then the
  // PCL 5 page's form feed (tamrix-endpageannotation.cpp). `result` receives the HRESULT of
  // the last write. False when the annotation is due but its client data are missing or
  // its box record is short.
  bool WriteEndPageAnnotation(PDEVOBJ pdevobj, HRESULT* result, VOemPdevPcl* pdev);

  IPrintOemDriverUni* GetDriverInterface() const { return driver_; }
  IPrintCoreHelper* GetCoreHelper() const override { return coreHelper_; }
  DWORD GetOwnerThread() const { return ownerThread_; }

 private:
  // Through Release only: releases the driver interface, counts one live object less;
  // the bases then close the spool file, release the workflow module and the caches.
  ~Tamrix() override;

  IPrintCoreHelper* coreHelper_ = nullptr;
  DWORD ownerThread_ = 0;
  volatile LONG refCount_ = 1;
  IPrintOemDriverUni* driver_ = nullptr;
  std::unique_ptr<ApplicationFeatureServices> featureServices_;
};
