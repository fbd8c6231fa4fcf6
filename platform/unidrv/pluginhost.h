// The host's Unidrv side for one rendering plug-in: loading the plug-in's shared object
// by full path, creating its object through the class factory, and the driver-level
// calls in Unidrv's order (GetInfo, PublishDriverInterface, GetImplementedMethod,
// EnableDriver, DevMode, GetPDEVAdjustment, DisableDriver, Release), then
// DllCanUnloadNow and unloading.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ddi/printoem.h"
#include "printcorehelper.h"

namespace unidrv {

// Unidrv's helper interface as the host publishes it: DrvWriteSpoolBuf appends the bytes
// to one stream, in call order. Owned by the host (Release never deletes it); the count
// tells whether the plug-in gave back every reference it took.
class DriverUni final : public IPrintOemDriverUni {
 public:
  DriverUni() = default;
  virtual ~DriverUni() = default;
  DriverUni(const DriverUni&) = delete;
  DriverUni& operator=(const DriverUni&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID pdriverobj, PCSTR feature, PVOID output, DWORD size,
                                                PDWORD needed, PDWORD optionsReturned) override;
  // Appends `size` bytes to the stream; a null buffer with a size is refused (E_POINTER).
  HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID buffer, DWORD size, DWORD* written) override;
  HRESULT STDMETHODCALLTYPE DrvXMoveTo(PDEVOBJ pdevobj, INT x, DWORD flags, INT* result) override;
  HRESULT STDMETHODCALLTYPE DrvYMoveTo(PDEVOBJ pdevobj, INT y, DWORD flags, INT* result) override;
  // Answers a 4-byte variable that the host set (SetStandardVariable); E_FAIL for others
  // or a buffer under 4 bytes.
  HRESULT STDMETHODCALLTYPE DrvGetStandardVariable(PDEVOBJ pdevobj, DWORD index, PVOID buffer, DWORD size,
                                                   PDWORD needed) override;
  HRESULT STDMETHODCALLTYPE DrvGetGPDData(PDEVOBJ pdevobj, DWORD type, PVOID input, PVOID buffer, DWORD size,
                                          PDWORD needed) override;
  HRESULT STDMETHODCALLTYPE DrvUniTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* extra,
                                          RECTL* opaque, BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL* origin,
                                          MIX mix) override;
  HRESULT STDMETHODCALLTYPE DrvWriteAbortBuf(PDEVOBJ pdevobj, PVOID buffer, DWORD size, DWORD wait) override;

  // The stream written so far.
  const std::vector<BYTE>& GetSpoolBytes() const { return spool_; }
  void ClearSpoolBytes() { spool_.clear(); }
  // Unidrv's standard variables (SVI_*) of the page being rendered.
  void SetStandardVariable(DWORD index, DWORD value) { variables_[index] = value; }
  // Hands over the stream written so far and starts an empty one.
  std::vector<BYTE> TakeSpoolBytes() { return std::exchange(spool_, {}); }
  // References held: 1 (the host's own) when the plug-in holds none.
  ULONG GetReferenceCount() const { return refs_; }

 private:
  std::atomic<ULONG> refs_{1};
  std::vector<BYTE> spool_;
  std::map<DWORD, DWORD> variables_;
};

// A DEVMODE as Unidrv keeps it: the public record, Unidrv's own private block, then the
// plug-in's private part.
class DevmodeBytes {
 public:
  // Bytes of Unidrv's own private block; its 16-bit size word sits at offset 8 of it, so
  // the plug-in finds its part right after the block.
  static constexpr WORD kUnidrvPrivateSize = 128;
  static constexpr size_t kUnidrvSizeWordOffset = 8;

  DevmodeBytes() = default;
  // Takes a DEVMODE as an application hands it over (any bytes).
  explicit DevmodeBytes(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) {}

  // A fresh DEVMODE for a plug-in part of `pluginPartSize` bytes (public defaults set).
  static DevmodeBytes MakeEmpty(DWORD pluginPartSize);

  // The public record; null when the bytes cannot hold it.
  DEVMODEW* Public();
  // Whether the public record asks for landscape: the paper turned (LANDSCAPE_CC90).
  bool Landscape() {
    const DEVMODEW* dm = Public();
    return dm && dm->dmOrientation == DMORIENT_LANDSCAPE;
  }
  // Whether the bytes hold the public record and the dmSize + dmDriverExtra it claims.
  bool IsWhole() const;
  // The plug-in's part as Unidrv finds it (through Unidrv's size word), or null when the
  // DEVMODE is not whole or has no room for a part header there. The part may run past
  // the end of the DEVMODE when an application damaged it; the plug-in must not read past
  // PluginPartAvailable() bytes.
  BYTE* PluginPart();
  size_t PluginPartAvailable() const;

  std::vector<BYTE>& bytes() { return bytes_; }
  const std::vector<BYTE>& bytes() const { return bytes_; }

 private:
  size_t PluginPartOffset() const;  // 0 when none
  std::vector<BYTE> bytes_;
};

// What the plug-in told the host while it was started.
struct PluginFacts {
  DWORD signature = 0;
  DWORD version = 0;
  DWORD helperMask = 0;                   // OEMPUBLISH_* the plug-in asked for
  std::vector<std::string> implemented;   // optional methods the plug-in implements
  ULONG driverVersion = 0;                // DRVENABLEDATA.iDriverVersion
  std::vector<ULONG> hookIndexes;         // DDI indexes the plug-in hooks, in order
  std::vector<PFN> hooks;
};

// Unidrv's printer description for the device context: what it writes into GDIINFO and
// DEVINFO before it hands them to the plug-in's EnablePDEV.
struct DeviceDescription {
  ULONG dpi = 600;          // both directions
  ULONG deviceFonts = 8;    // DEVINFO.cFonts
  // Page of the default form (A4) in millimetres.
  ULONG widthMm = 210;
  ULONG heightMm = 297;
  // Monochrome pages rendered as 8-bit grey for the plug-in to halftone (BMF_8BPP).
  bool greyBands = false;
  // On a colour printer, whether the job prints in colour (a 24-bit surface); a
  // monochrome job on it gets a monochrome surface, as its colour mode says.
  bool colourJob = true;
  // Unidrv's largest band buffer (bytes), which MemoryUsage shares with the plug-in.
  DWORD maxBandSize = 0x400000;
};

// One device context of the printer while the plug-in has a PDEV for it: the DEVOBJ that
// Unidrv passes with every call, the GDIINFO and DEVINFO as the plug-in left them, the
// DEVMODE the context was made with, and Unidrv's own DDI functions.
struct DeviceContext {
  DEVOBJ devobj{};
  GDIINFO gdiInfo{};
  DEVINFO devInfo{};
  DevmodeBytes devmode;
  std::u16string printerName;
  std::vector<DRVFN> unidrvFunctions;
  DRVENABLEDATA enableData{};
  // What the plug-in answered to MemoryUsage right after EnablePDEV: band mode when it
  // answered S_OK (the plug-in then takes each band's scanlines and writes the raster).
  bool bandMode = false;
  OEMMEMORYUSAGE memoryUsage{};

  // Unidrv's own band in bytes: its largest band less what the plug-in asked for (a fixed
  // part and a percentage of the band on top of it); the whole band without band mode.
  DWORD BandBytes() const;
};

// Unidrv's own DDI functions, which the plug-in's hooks call on: the DDI index and the
// function the host lists for it (indexes the host does not list have none).
const std::vector<DRVFN>& UnidrvFunctions();

class PluginHost {
 public:
  // Unidrv's printer description for the core helper: PDL and colour.
  explicit PluginHost(CorePdl pdl = CorePdl::Pcl5, bool colour = false);
  // Stops the plug-in (DisableDriver, Release) and unloads it when that is still due.
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Loads the plug-in from a full path (a bare name is refused) and finds its two
  // entry points. False with GetError() set on failure.
  bool Load(const std::string& path);
  const std::string& GetError() const { return error_; }
  // The plug-in's exported entry points (null before Load).
  PFNDLLGETCLASSOBJECT GetClassObjectEntry() const { return getClassObject_; }
  PFNDLLCANUNLOADNOW CanUnloadNowEntry() const { return canUnloadNow_; }
  // The plug-in's DllCanUnloadNow (E_UNEXPECTED when nothing is loaded).
  HRESULT CanUnloadNow() const;
  // Unloads the shared object. False when nothing is loaded or the plug-in still
  // refuses (DllCanUnloadNow not S_OK) and `force` is false.
  bool Unload(bool force = false);

  // Unidrv's driver start: the class factory for CLSID_OEMRENDER, the object
  // (IPrintOemUni3), GetInfo (signature, version, helper interfaces), PublishDriverInterface
  // (the driver interface, then the core helper when asked for), GetImplementedMethod for
  // every optional method and EnableDriver. The first failure ends it with its HRESULT.
  HRESULT Start();
  // Unidrv's driver end: DisableDriver, then the final Release. Answers DisableDriver's
  // result (S_OK when the plug-in was not started).
  HRESULT Stop();

  // Forgets the plug-in object without releasing it, as a client that never finishes
  // would; only the plug-in's own live-object registry still holds it then.
  void AbandonPlugin() { plugin_ = nullptr; }

  IPrintOemUni3* GetPlugin() const { return plugin_; }
  const PluginFacts& GetFacts() const { return facts_; }
  DriverUni& GetDriverUni() { return driverUni_; }
  PrintCoreHelper* GetCoreHelper() const { return coreHelper_; }

  // ---- DevMode, as Unidrv uses it for the plug-in's private part.
  // OEMDM_SIZE: the size of the plug-in's part (bytes). A size below the part header or
  // too large for dmDriverExtra beside Unidrv's own block is refused with E_FAIL.
  HRESULT QueryPrivateSize(DWORD* size);
  // The printer's default DEVMODE: public defaults, Unidrv's block, and the plug-in's
  // part from OEMDM_DEFAULT.
  HRESULT MakeDefaultDevmode(HANDLE printer, DevmodeBytes* out);
  // Validates an application's DEVMODE: a fresh default DEVMODE that takes every public
  // field the input marks in dmFields, and whose plug-in part is converted (OEMDM_CONVERT)
  // or merged (OEMDM_MERGE) from the input's part. An input that
  // is not whole (shorter than the sizes it claims) is refused with E_INVALIDARG, as
  // Unidrv does; an input without a part keeps the default part.
  HRESULT ValidateDevmode(HANDLE printer, DevmodeBytes& in, DWORD mode, DevmodeBytes* out);

  // GetPDEVAdjustment for a device context of `printer` with DEVMODE `devmode`.
  HRESULT AdjustPdev(HANDLE printer, DevmodeBytes& devmode, DWORD type, void* buffer, DWORD size, BOOL* done);

  // ---- Device contexts.
  // Unidrv's description of the printer for GDIINFO and DEVINFO.
  DeviceDescription& GetDeviceDescription() { return device_; }
  // EnablePDEV for a new device context of `printer` (named `name`) with `devmode`: the
  // GDIINFO and DEVINFO come from the description. Then, as Unidrv sizes its bands before
  // the first page, MemoryUsage (when the plug-in implements it) with the description's
  // largest band. On success `out` holds the context with the plug-in's PDEV; on failure
  // it stays empty.
  HRESULT EnablePdev(HANDLE printer, const std::u16string& name, DevmodeBytes devmode,
                     std::unique_ptr<DeviceContext>* out);
  // A job changes settings: Unidrv makes a new context with `devmode`, lets the plug-in
  // move the job to it (ResetPDEV), disables the old PDEV and uses the new context from
  // then on. On failure the old context stays as it was (the new PDEV is disabled).
  HRESULT ChangeSettings(std::unique_ptr<DeviceContext>& context, DevmodeBytes devmode);
  // DisablePDEV; the context is gone afterwards, whatever the answer.
  HRESULT DisablePdev(std::unique_ptr<DeviceContext>& context);
  // MemoryUsage with Unidrv's maximum band size (bytes).
  HRESULT QueryMemoryUsage(DeviceContext& context, DWORD maxBandSize, OEMMEMORYUSAGE* usage);
  // WritePrinter of the plug-in for the context, as Unidrv's output path calls it.
  HRESULT WritePrinter(DeviceContext& context, const void* bytes, DWORD count, DWORD* written);
  // One finished scanline of a 1-bit band (FilterGraphics).
  HRESULT FilterGraphics(DeviceContext& context, const BYTE* line, DWORD length);
  // One band of 8-bit grey (ImageProcessing): `width` x `height` pixels, `stride` bytes a
  // line, `y` the band's first page row, `blank` when every pixel is white. `*result` gets
  // what the plug-in answers.
  HRESULT ImageProcessing(DeviceContext& context, const BYTE* bits, LONG width, LONG height, DWORD stride, LONG y,
                          BYTE** result, bool blank = false);
  // Whether the plug-in named `method` among those it implements (GetImplementedMethod).
  bool Implements(const std::string& method) const;

 private:
  HRESULT Call(HRESULT hr, const char* what);

  void* module_ = nullptr;
  PFNDLLGETCLASSOBJECT getClassObject_ = nullptr;
  PFNDLLCANUNLOADNOW canUnloadNow_ = nullptr;
  IPrintOemUni3* plugin_ = nullptr;
  DriverUni driverUni_;
  PrintCoreHelper* coreHelper_ = nullptr;
  PluginFacts facts_;
  DWORD privateSize_ = 0;
  DeviceDescription device_;
  [[maybe_unused]] CorePdl pdl_;
  bool colour_;
  std::string error_;
};

}  // namespace unidrv
