/*
 * Hosts a render plug-in as Unidrv would: loads its library, obtains its IPrintOemUni3 object and
 * passes DEVMODEs, device contexts and page data to it. The order is Load, Start, the DEVMODE and
 * PDEV calls, DisablePdev for each context, Stop, Unload; a call that needs the plug-in object
 * answers E_UNEXPECTED without one. A DEVMODE is one byte buffer with the public part, Unidrv's
 * block and the plug-in's part in a row. EnablePdev moves it into a DeviceContext, whose DEVOBJ
 * points into that buffer and is what the plug-in sees in later calls. Bytes that the plug-in
 * sends back through DrvWriteSpoolBuf gather in spool_.
 */
#include "pluginhost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "win/kernel.h"
#include "win/littleendian.h"

namespace unidrv {

namespace {

// The optional methods Unidrv asks a plug-in about, one GetImplementedMethod each.
constexpr const char* kOptionalMethods[] = {
    "CommandCallback", "Compression",    "DownloadCharGlyph", "DownloadFontHeader", "FilterGraphics",
    "HalftonePattern", "ImageProcessing", "MemoryUsage",      "OutputCharStr",      "SendFontCmd",
    "TextOutAsBitmap", "TTDownloadMethod", "TTYGetInfo",      "WritePrinter",
};

}  // namespace

// ---------------------------------------------------------------------------- DriverUni

HRESULT DriverUni::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPrintOemDriverUni) {
    *ppv = static_cast<IPrintOemDriverUni*>(this);
    // A successful query hands out a counted reference, as COM requires, which the plug-in gives
    // back with Release.
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG DriverUni::AddRef() { return ++refs_; }
// Reaching zero deletes nothing: the object is a member of PluginHost and lives as long as the
// host, so the count is only bookkeeping.
ULONG DriverUni::Release() { return --refs_; }

HRESULT DriverUni::DrvWriteSpoolBuf(PDEVOBJ, PVOID buffer, DWORD size, DWORD* written) {
  // Zeroed first, so that a refused call reports no bytes written. A null buffer is accepted with
  // size 0 and appends nothing.
  if (written) *written = 0;
  if (size && !buffer) return E_POINTER;
  const BYTE* p = static_cast<const BYTE*>(buffer);
  spool_.insert(spool_.end(), p, p + size);
  if (written) *written = size;
  return S_OK;
}

HRESULT DriverUni::DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) { return E_NOTIMPL; }
HRESULT DriverUni::DrvXMoveTo(PDEVOBJ, INT, DWORD, INT*) { return E_NOTIMPL; }
HRESULT DriverUni::DrvYMoveTo(PDEVOBJ, INT, DWORD, INT*) { return E_NOTIMPL; }
HRESULT DriverUni::DrvGetStandardVariable(PDEVOBJ, DWORD index, PVOID buffer, DWORD size, PDWORD needed) {
  // The size is given even when the call fails, so a caller may ask for it with a null buffer. An
  // unknown index, a null buffer and a short one all end in the same E_FAIL.
  if (needed) *needed = sizeof(DWORD);
  const auto it = variables_.find(index);
  if (it == variables_.end() || !buffer || size < sizeof(DWORD)) return E_FAIL;
  std::memcpy(buffer, &it->second, sizeof(DWORD));
  return S_OK;
}
HRESULT DriverUni::DrvGetGPDData(PDEVOBJ, DWORD, PVOID, PVOID, DWORD, PDWORD) { return E_NOTIMPL; }
HRESULT DriverUni::DrvUniTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                                 MIX) {
  return E_NOTIMPL;
}
HRESULT DriverUni::DrvWriteAbortBuf(PDEVOBJ, PVOID, DWORD, DWORD) { return E_NOTIMPL; }

// ---------------------------------------------------------------------------- DevmodeBytes

DevmodeBytes DevmodeBytes::MakeEmpty(DWORD pluginPartSize) {
  DevmodeBytes d;
  // The three parts are laid out back to back and zeroed, so a field not set below reads as 0.
  d.bytes_.assign(sizeof(DEVMODEW) + kUnidrvPrivateSize + pluginPartSize, 0);
  DEVMODEW* dm = d.Public();
  dm->dmSpecVersion = DM_SPECVERSION;
  dm->dmSize = sizeof(DEVMODEW);
  // dmDriverExtra has 16 bits, so the sum must not pass 65535; QueryPrivateSize holds the
  // plug-in's size within that limit before MakeDefaultDevmode calls here.
  dm->dmDriverExtra = static_cast<WORD>(kUnidrvPrivateSize + pluginPartSize);
  dm->dmFields = DM_ORIENTATION;
  dm->dmOrientation = DMORIENT_PORTRAIT;
  dm->dmCopies = 1;
  dm->dmScale = 100;
  // Records the length of Unidrv's block inside the block itself. PluginPartOffset reads it to
  // step over the block; left at 0, it would take the start of Unidrv's block for the plug-in's
  // part.
  LittleEndian::WriteWord(d.bytes_.data() + sizeof(DEVMODEW) + kUnidrvSizeWordOffset, kUnidrvPrivateSize);
  return d;
}

DEVMODEW* DevmodeBytes::Public() {
  // The pointer reaches into the buffer itself, so it must be fetched anew after the bytes are
  // reassigned.
  return bytes_.size() >= sizeof(DEVMODEW) ? reinterpret_cast<DEVMODEW*>(bytes_.data()) : nullptr;
}

bool DevmodeBytes::IsWhole() const {
  if (bytes_.size() < sizeof(DEVMODEW)) return false;
  // The header is copied out rather than read in place, which asks nothing of the buffer's
  // alignment.
  DEVMODEW dm;
  std::memcpy(&dm, bytes_.data(), sizeof dm);
  // dmSize may exceed this build's DEVMODEW, as from a caller with a longer public part. Both
  // sizes are 16-bit values added as size_t, so the sum cannot wrap.
  return dm.dmSize >= sizeof(DEVMODEW) && static_cast<size_t>(dm.dmSize) + dm.dmDriverExtra <= bytes_.size();
}

// Answers 0 for "no part", which cannot be mistaken for a real offset because a whole DEVMODE has
// at least sizeof(DEVMODEW) bytes before the part. With dmSize 220, a Unidrv block of 1000 bytes
// and dmDriverExtra 1100, the part starts at 1220.
size_t DevmodeBytes::PluginPartOffset() const {
  if (!IsWhole()) return 0;
  DEVMODEW dm;
  std::memcpy(&dm, bytes_.data(), sizeof dm);
  // The private bytes must reach past the two-byte size word before it can be read.
  if (dm.dmDriverExtra < kUnidrvSizeWordOffset + 2) return 0;
  // Counted from dmSize and not from sizeof(DEVMODEW), since a longer public part pushes the
  // private bytes further on.
  const size_t unidrvSize = LittleEndian::ReadWord(bytes_.data() + dm.dmSize + kUnidrvSizeWordOffset);
  // Unidrv walks to a part only when the part's header lies inside its DEVMODE.
  if (unidrvSize + sizeof(OEM_DMEXTRAHEADER) > dm.dmDriverExtra) return 0;
  return dm.dmSize + unidrvSize;
}

BYTE* DevmodeBytes::PluginPart() {
  const size_t offset = PluginPartOffset();
  return offset ? bytes_.data() + offset : nullptr;
}

size_t DevmodeBytes::PluginPartAvailable() const {
  const size_t offset = PluginPartOffset();
  if (!offset) return 0;
  DEVMODEW dm;
  std::memcpy(&dm, bytes_.data(), sizeof dm);
  // Counts from the part's start to the end that dmDriverExtra declares, not to the end of the
  // buffer, which may be longer. In the example above that is 220 + 1100 - 1220 = 100 bytes.
  return static_cast<size_t>(dm.dmSize) + dm.dmDriverExtra - offset;
}

// ---------------------------------------------------------------------------- PluginHost

PluginHost::PluginHost(CorePdl pdl, bool colour)
    : coreHelper_(new PrintCoreHelper(pdl, colour)), pdl_(pdl), colour_(colour) {}

// Stop comes before Unload because DisableDriver and Release run code inside the library. The core
// helper goes last, after the plug-in that may have been given it.
PluginHost::~PluginHost() {
  Stop();
  if (module_) Unload(true);
  coreHelper_->Release();
}

bool PluginHost::Load(const std::string& path) {
  error_.clear();
  if (module_) {
    error_ = "a plug-in is loaded already";
    return false;
  }
  // dlopen searches the system's library folders for a name without a slash; a full path rules
  // that out and does not depend on the working directory.
  if (path.empty() || path.front() != '/') {
    error_ = "the plug-in must be named by a full path: " + path;
    return false;
  }
  // RTLD_LOCAL: the plug-in's names stay its own, as a Windows module's do.
  module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // With RTLD_NOW unresolved symbols are found at this point, so a library with missing functions
  // fails to load instead of failing in the middle of a job.
  if (!module_) {
    const char* why = dlerror();
    error_ = why ? why : "cannot load " + path;
    return false;
  }
  getClassObject_ = reinterpret_cast<PFNDLLGETCLASSOBJECT>(dlsym(module_, "DllGetClassObject"));
  canUnloadNow_ = reinterpret_cast<PFNDLLCANUNLOADNOW>(dlsym(module_, "DllCanUnloadNow"));
  if (!getClassObject_ || !canUnloadNow_) {
    error_ = path + " does not export DllGetClassObject and DllCanUnloadNow";
    // Must be forced: canUnloadNow_ may be the missing export, and CanUnloadNow would then answer
    // E_UNEXPECTED and keep the library loaded.
    Unload(true);
    return false;
  }
  return true;
}

HRESULT PluginHost::CanUnloadNow() const { return canUnloadNow_ ? canUnloadNow_() : E_UNEXPECTED; }

// Without `force` the plug-in decides, and any answer but S_OK keeps it loaded. A forced unload
// does not ask, so Stop must have run before it, or plugin_ would point to an object whose code is
// gone.
bool PluginHost::Unload(bool force) {
  if (!module_) return false;
  if (!force && CanUnloadNow() != S_OK) return false;
  dlclose(module_);
  module_ = nullptr;
  // The entry points lie inside the library just closed; cleared, they make Start and CanUnloadNow
  // refuse instead of jumping there.
  getClassObject_ = nullptr;
  canUnloadNow_ = nullptr;
  return true;
}

// Passes the result through and, on failure, notes which step it was. Success codes, S_FALSE among
// them, leave the earlier error text as it is.
HRESULT PluginHost::Call(HRESULT hr, const char* what) {
  if (FAILED(hr)) error_ = std::string(what) + " failed";
  return hr;
}

HRESULT PluginHost::Start() {
  if (!getClassObject_) return Call(E_UNEXPECTED, "loading the plug-in");
  if (plugin_) return S_OK;
  facts_ = PluginFacts{};
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject_(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  // A success code with a null pointer is turned into E_POINTER, so that the caller never gets
  // success without an object.
  if (FAILED(hr) || !factory) return Call(FAILED(hr) ? hr : E_POINTER, "DllGetClassObject");
  hr = factory->CreateInstance(nullptr, IID_IPrintOemUni3, reinterpret_cast<void**>(&plugin_));
  // The factory serves for one creation only; plugin_ carries its own reference, which Stop
  // releases.
  factory->Release();
  if (FAILED(hr) || !plugin_) {
    // A failed call may have left something in the pointer. The other methods take a non-null
    // plugin_ for a live object, so it is cleared.
    plugin_ = nullptr;
    return Call(FAILED(hr) ? hr : E_POINTER, "IClassFactory::CreateInstance");
  }

  DWORD needed = 0;
  if (FAILED(hr = plugin_->GetInfo(OEMGI_GETSIGNATURE, &facts_.signature, sizeof(DWORD), &needed)))
    return Call(hr, "GetInfo(signature)");
  if (FAILED(hr = plugin_->GetInfo(OEMGI_GETVERSION, &facts_.version, sizeof(DWORD), &needed)))
    return Call(hr, "GetInfo(version)");
  // Older plug-ins do not answer this mode; they get no helper interface.
  if (FAILED(plugin_->GetInfo(OEMGI_GETREQUESTEDHELPERINTERFACES, &facts_.helperMask, sizeof(DWORD), &needed)))
    facts_.helperMask = 0;

  // The plug-in gets its interfaces back into the host before EnableDriver and any PDEV call, so
  // that it can use them from there on.
  if (FAILED(hr = plugin_->PublishDriverInterface(static_cast<IPrintOemDriverUni*>(&driverUni_))))
    return Call(hr, "PublishDriverInterface(IPrintOemDriverUni)");
  // The core helper is offered only to a plug-in that asked for it in its helper mask.
  if (facts_.helperMask & OEMPUBLISH_IPRINTCOREHELPER)
    if (FAILED(hr = plugin_->PublishDriverInterface(static_cast<IPrintCoreHelper*>(coreHelper_))))
      return Call(hr, "PublishDriverInterface(IPrintCoreHelper)");

  for (const char* name : kOptionalMethods) {
    // The interface takes a mutable string, hence the copy. S_FALSE is also a success code but
    // means "not implemented", so the result is compared with S_OK and not tested with SUCCEEDED.
    std::string copy = name;
    if (plugin_->GetImplementedMethod(copy.data()) == S_OK) facts_.implemented.push_back(name);
  }

  DRVENABLEDATA data{};
  if (FAILED(hr = plugin_->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof data, &data)))
    return Call(hr, "EnableDriver");
  facts_.driverVersion = data.iDriverVersion;
  // The table belongs to the plug-in, so its entries are copied. hookIndexes and hooks run in
  // parallel, entry i of both describing one function, and a null table counts as no hooks
  // whatever its count says.
  for (ULONG i = 0; data.pdrvfn && i < data.c; ++i) {
    facts_.hookIndexes.push_back(data.pdrvfn[i].iFunc);
    facts_.hooks.push_back(data.pdrvfn[i].pfn);
  }
  return S_OK;
}

HRESULT PluginHost::Stop() {
  if (!plugin_) return S_OK;
  // The plug-in's answer is kept for the caller, but the object is released even when
  // DisableDriver fails. A later Stop then finds no object and answers S_OK.
  const HRESULT hr = plugin_->DisableDriver();
  plugin_->Release();
  plugin_ = nullptr;
  return hr;
}

HRESULT PluginHost::QueryPrivateSize(DWORD* size) {
  if (!plugin_ || !size) return E_UNEXPECTED;
  OEMDMPARAM param{};
  param.cbSize = sizeof param;
  // OEMDM_SIZE carries no buffers: the plug-in answers by writing the size of its part into
  // cbBufSize. An accepted size is also kept in privateSize_ for ValidateDevmode.
  HRESULT hr = plugin_->DevMode(OEMDM_SIZE, &param);
  if (FAILED(hr)) return hr;
  // The part must hold its header and, with Unidrv's block, fit dmDriverExtra (16 bits).
  if (param.cbBufSize < sizeof(OEM_DMEXTRAHEADER) || param.cbBufSize > 0xFFFFu - DevmodeBytes::kUnidrvPrivateSize)
    return Call(E_FAIL, "DevMode(OEMDM_SIZE): a private part size out of range");
  *size = privateSize_ = param.cbBufSize;
  return hr;
}

HRESULT PluginHost::MakeDefaultDevmode(HANDLE printer, DevmodeBytes* out) {
  if (!plugin_ || !out) return E_UNEXPECTED;
  DWORD size = 0;
  HRESULT hr = QueryPrivateSize(&size);
  if (FAILED(hr)) return hr;
  *out = DevmodeBytes::MakeEmpty(size);
  // Unidrv fills the public part from its printer description before the plug-in adds its
  // own. This host renders pages in black and white, so its descriptions print in
  // monochrome unless a job asks for colour; the plug-in then reads the same colour mode.
  if (DEVMODEW* dm = out->Public()) {
    dm->dmFields |= DM_COLOR;
    dm->dmColor = DMCOLOR_MONOCHROME;
  }
  OEMDMPARAM param{};
  param.cbSize = sizeof param;
  param.hPrinter = printer;
  param.pPublicDMIn = out->Public();
  // Input and output are the same public part, so whatever the plug-in changes there goes straight
  // into the default DEVMODE.
  param.pPublicDMOut = out->Public();
  param.pOEMDMOut = out->PluginPart();
  param.cbBufSize = size;
  return plugin_->DevMode(OEMDM_DEFAULT, &param);
}

namespace {

// Unidrv's merge of an application's public part over its defaults: every field that the
// application marked in dmFields replaces the default; the rest keep the defaults.
void MergePublicFields(const DEVMODEW& in, DEVMODEW* out) {
  struct Field {
    DWORD bit;
    size_t offset, size;
  };
// Takes offset and size from the member itself, so an entry cannot disagree with the structure's
// layout.
#define TAMRIX_FIELD(bit, member) Field{bit, offsetof(DEVMODEW, member), sizeof(DEVMODEW::member)}
  static const Field kFields[] = {
      TAMRIX_FIELD(DM_ORIENTATION, dmOrientation), TAMRIX_FIELD(DM_PAPERSIZE, dmPaperSize),
      TAMRIX_FIELD(DM_PAPERLENGTH, dmPaperLength), TAMRIX_FIELD(DM_PAPERWIDTH, dmPaperWidth),
      TAMRIX_FIELD(DM_SCALE, dmScale),             TAMRIX_FIELD(DM_COPIES, dmCopies),
      TAMRIX_FIELD(DM_DEFAULTSOURCE, dmDefaultSource), TAMRIX_FIELD(DM_PRINTQUALITY, dmPrintQuality),
      TAMRIX_FIELD(DM_COLOR, dmColor),             TAMRIX_FIELD(DM_DUPLEX, dmDuplex),
      TAMRIX_FIELD(DM_YRESOLUTION, dmYResolution), TAMRIX_FIELD(DM_TTOPTION, dmTTOption),
      TAMRIX_FIELD(DM_COLLATE, dmCollate),         TAMRIX_FIELD(DM_FORMNAME, dmFormName),
      TAMRIX_FIELD(DM_NUP, dmNup),                 TAMRIX_FIELD(DM_ICMMETHOD, dmICMMethod),
      TAMRIX_FIELD(DM_ICMINTENT, dmICMIntent),     TAMRIX_FIELD(DM_MEDIATYPE, dmMediaType),
      TAMRIX_FIELD(DM_DITHERTYPE, dmDitherType),
  };
#undef TAMRIX_FIELD
  const BYTE* from = reinterpret_cast<const BYTE*>(&in);
  BYTE* to = reinterpret_cast<BYTE*>(out);
  // Only marked fields are copied, and their bits are added to those already set. An input with
  // just DM_COPIES and dmCopies 3 changes the default of 1 copy to 3 and keeps portrait with its
  // DM_ORIENTATION bit. A marked field without an entry in the table is ignored.
  for (const Field& f : kFields) {
    if (!(in.dmFields & f.bit)) continue;
    std::memcpy(to + f.offset, from + f.offset, f.size);
    out->dmFields |= f.bit;
  }
}

}  // namespace

// Starts from fresh defaults, lays the caller's marked public fields over them and then lets the
// plug-in carry over its private part under `mode`.
HRESULT PluginHost::ValidateDevmode(HANDLE printer, DevmodeBytes& in, DWORD mode, DevmodeBytes* out) {
  if (!plugin_ || !out) return E_UNEXPECTED;
  if (!in.IsWhole()) return E_INVALIDARG;
  HRESULT hr = MakeDefaultDevmode(printer, out);
  if (FAILED(hr)) return hr;
  DEVMODEW publicIn;
  // IsWhole has made sure that at least this many bytes are there; a longer public part is cut to
  // the fields known here.
  std::memcpy(&publicIn, in.bytes().data(), sizeof publicIn);
  // Merged before the plug-in is called, so that it sees the final public settings while it works
  // on its private part.
  MergePublicFields(publicIn, out->Public());
  BYTE* part = in.PluginPart();
  // An input without a plug-in part is valid: the private defaults that MakeDefaultDevmode has
  // just written stand.
  if (!part) return S_OK;
  OEMDMPARAM param{};
  param.cbSize = sizeof param;
  param.hPrinter = printer;
  param.pPublicDMIn = in.Public();
  param.pPublicDMOut = out->Public();
  param.pOEMDMIn = part;
  param.pOEMDMOut = out->PluginPart();
  // MakeDefaultDevmode has refreshed privateSize_ above, so this is the size of the output part.
  param.cbBufSize = privateSize_;
  return plugin_->DevMode(mode, &param);
}

HRESULT PluginHost::AdjustPdev(HANDLE printer, DevmodeBytes& devmode, DWORD type, void* buffer, DWORD size,
                               BOOL* done) {
  if (!plugin_) return E_UNEXPECTED;
  // A DEVOBJ for this one call: no PDEV stands behind it, so pdevOEM stays null, and the pointers
  // into `devmode` need to last only until the call returns.
  DEVOBJ devobj{};
  devobj.dwSize = sizeof devobj;
  devobj.hPrinter = printer;
  devobj.pPublicDM = devmode.Public();
  devobj.pOEMDM = devmode.PluginPart();
  return plugin_->GetPDEVAdjustment(&devobj, type, buffer, size, done);
}

// ---- Device contexts.

namespace {

// Unidrv's own DDI functions: they only say that the call was done.
BOOL UnidrvCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) { return TRUE; }
BOOL UnidrvBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*,
                  ROP4) {
  return TRUE;
}
BOOL UnidrvTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  return TRUE;
}
BOOL UnidrvStartPage(SURFOBJ*) { return TRUE; }
BOOL UnidrvSendPage(SURFOBJ*) { return TRUE; }
ULONG UnidrvEscape(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) { return 0; }
BOOL UnidrvStartDoc(SURFOBJ*, LPWSTR, DWORD) { return TRUE; }
BOOL UnidrvEndDoc(SURFOBJ*, FLONG) { return TRUE; }

// Goes through void (*)(), the type compilers accept as a generic function pointer in such casts.
// The result must be cast back to the function's real type before it is called.
template <class F>
PFN AsPfn(F f) {
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}

}  // namespace

const std::vector<DRVFN>& UnidrvFunctions() {
  // Pairs each DDI index with its function. Built once on first use; each device context takes a
  // copy, so a change made through one context's table does not reach the others.
  static const std::vector<DRVFN> functions = {
      {INDEX_DrvCopyBits, AsPfn(&UnidrvCopyBits)},   {INDEX_DrvBitBlt, AsPfn(&UnidrvBitBlt)},
      {INDEX_DrvTextOut, AsPfn(&UnidrvTextOut)},     {INDEX_DrvStartPage, AsPfn(&UnidrvStartPage)},
      {INDEX_DrvSendPage, AsPfn(&UnidrvSendPage)},   {INDEX_DrvEscape, AsPfn(&UnidrvEscape)},
      {INDEX_DrvStartDoc, AsPfn(&UnidrvStartDoc)},   {INDEX_DrvEndDoc, AsPfn(&UnidrvEndDoc)},
  };
  return functions;
}

HRESULT PluginHost::EnablePdev(HANDLE printer, const std::u16string& name, DevmodeBytes devmode,
                               std::unique_ptr<DeviceContext>* out) {
  if (!out) return E_POINTER;
  // Emptied first, so that after any failure the caller holds no context.
  out->reset();
  if (!plugin_) return E_UNEXPECTED;
  // Made on the heap so that its address stays put when ownership passes to the caller: the
  // plug-in is given the address of devobj and may keep it.
  auto dc = std::make_unique<DeviceContext>();
  dc->devmode = std::move(devmode);
  dc->printerName = name;
  dc->devobj.dwSize = sizeof(DEVOBJ);
  dc->devobj.hPrinter = printer;
  // Both pointers are taken from the context's own buffer, after the move, and stay good as long
  // as that buffer is not replaced.
  dc->devobj.pPublicDM = dc->devmode.Public();
  dc->devobj.pOEMDM = dc->devmode.PluginPart();

  GDIINFO& gdi = dc->gdiInfo;
  gdi.ulVersion = 0x5000;
  gdi.ulTechnology = DT_RASPRINTER;
  // A landscape DEVMODE gives the application a landscape surface: the paper's length
  // across, its width down (the paper turned a quarter counter-clockwise, LANDSCAPE_CC90).
  const bool landscape = dc->devmode.Landscape();
  const ULONG acrossMm = landscape ? device_.heightMm : device_.widthMm;
  const ULONG downMm = landscape ? device_.widthMm : device_.heightMm;
  gdi.ulHorzSize = acrossMm;
  gdi.ulVertSize = downMm;
  gdi.ulLogPixelsX = gdi.ulLogPixelsY = device_.dpi;
  // Millimetres to dots, with 25.4 mm to the inch written as 254 / 10 and the fraction dropped:
  // 210 mm at 600 dpi is 1260000 / 254, so 4960 dots, and 297 mm gives 7015. The product is taken
  // in 64 bits so that it cannot wrap.
  gdi.ulHorzRes = static_cast<ULONG>(uint64_t{acrossMm} * device_.dpi * 10 / 254);
  gdi.ulVertRes = static_cast<ULONG>(uint64_t{downMm} * device_.dpi * 10 / 254);
  // Both the printer and the job must be in colour; a monochrome job on a colour printer gets the
  // 1-bit surface.
  const bool colourSurface = colour_ && device_.colourJob;
  gdi.cBitsPixel = colourSurface ? 24 : 1;
  gdi.cPlanes = 1;
  gdi.ulHTPatternSize = HT_PATSIZE_DEFAULT;
  DEVINFO& dev = dc->devInfo;
  dev.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL;
  dev.cFonts = device_.deviceFonts;
  // Colour wins over grey bands. With grey bands the format is 8-bit although cBitsPixel above
  // still says 1.
  dev.iDitherFormat = colourSurface ? BMF_24BPP : device_.greyBands ? BMF_8BPP : BMF_1BPP;

  // The page's standard variables: paper in master units (1/2400 inch), resolutions.
  constexpr uint64_t kMasterUnits = 2400;
  // Uses the sheet's own width and length, not the turned ones, so landscape does not change them.
  // 210 mm becomes 5040000 / 254, so 19842 units.
  driverUni_.SetStandardVariable(SVI_PHYSPAPERWIDTH, static_cast<DWORD>(uint64_t{device_.widthMm} * kMasterUnits * 10 / 254));
  driverUni_.SetStandardVariable(SVI_PHYSPAPERLENGTH,
                                 static_cast<DWORD>(uint64_t{device_.heightMm} * kMasterUnits * 10 / 254));
  for (DWORD index : {SVI_TEXTXRES, SVI_TEXTYRES, SVI_GRAPHICSXRES, SVI_GRAPHICSYRES})
    driverUni_.SetStandardVariable(index, device_.dpi);

  dc->unidrvFunctions = UnidrvFunctions();
  dc->enableData.iDriverVersion = PRINTER_OEMINTF_VERSION;
  dc->enableData.c = static_cast<ULONG>(dc->unidrvFunctions.size());
  // Points into the context's own copy of the table, which therefore must not be resized while the
  // plug-in can reach it.
  dc->enableData.pdrvfn = dc->unidrvFunctions.data();

  PDEVOEM pdev = nullptr;
  // The plug-in may alter gdi, dev and the function table in place, so they must be filled before
  // this call and read only after it. The name is passed without const only because the interface
  // is declared so.
  const HRESULT hr = plugin_->EnablePDEV(&dc->devobj, const_cast<PWSTR>(reinterpret_cast<const WCHAR*>(name.c_str())),
                                         0, nullptr, sizeof(GDIINFO), &gdi, sizeof(DEVINFO), &dev,
                                         &dc->enableData, &pdev);
  if (FAILED(hr)) return hr;
  // Success without a PDEV counts as failure; the context is dropped here and DisablePDEV is not
  // called for it.
  if (!pdev) return E_FAIL;
  dc->devobj.pdevOEM = pdev;
  // Needs the finished devobj, pdevOEM included, so it comes after EnablePDEV. Only S_OK turns
  // band mode on.
  if (Implements("MemoryUsage"))
    dc->bandMode = QueryMemoryUsage(*dc, device_.maxBandSize, &dc->memoryUsage) == S_OK;
  *out = std::move(dc);
  return hr;
}

HRESULT PluginHost::ChangeSettings(std::unique_ptr<DeviceContext>& context, DevmodeBytes devmode) {
  if (!plugin_ || !context) return E_UNEXPECTED;
  // The new context is enabled while the old one still lives, because ResetPDEV takes both so that
  // the plug-in can carry state across. Until that succeeds the caller's context is untouched, and
  // a failure disables only the new one.
  std::unique_ptr<DeviceContext> fresh;
  HRESULT hr = EnablePdev(context->devobj.hPrinter, context->printerName, std::move(devmode), &fresh);
  if (FAILED(hr)) return hr;
  hr = plugin_->ResetPDEV(&context->devobj, &fresh->devobj);
  if (FAILED(hr)) {
    DisablePdev(fresh);
    return hr;
  }
  DisablePdev(context);
  context = std::move(fresh);
  return hr;
}

HRESULT PluginHost::DisablePdev(std::unique_ptr<DeviceContext>& context) {
  if (!context) return E_UNEXPECTED;
  const HRESULT hr = plugin_ ? plugin_->DisablePDEV(&context->devobj) : E_UNEXPECTED;
  // The context is destroyed whatever the plug-in answered, and also when Stop has already
  // released the plug-in.
  context.reset();
  return hr;
}

bool PluginHost::Implements(const std::string& method) const {
  // Looks in the list that Start filled, so a name outside kOptionalMethods is false even if the
  // plug-in has such a method.
  return std::find(facts_.implemented.begin(), facts_.implemented.end(), method) != facts_.implemented.end();
}

DWORD DeviceContext::BandBytes() const {
  const uint64_t max = memoryUsage.dwMaxBandSize;
  if (!bandMode) return static_cast<DWORD>(max);
  const uint64_t fixed = memoryUsage.dwFixedMemoryUsage;
  // Nothing is left for the band; the test also keeps the unsigned subtraction below from
  // wrapping.
  if (fixed >= max) return 0;
  // Finds the band that, with its percentage on top and the fixed part added, just fits the
  // maximum. For a maximum of 1000000, 100000 fixed and 50 percent: 900000 * 100 / 150 = 600000,
  // and 600000 + 300000 + 100000 is the maximum again. The 64-bit product cannot overflow.
  return static_cast<DWORD>((max - fixed) * 100 / (100 + uint64_t{memoryUsage.dwPercentMemoryUsage}));
}

HRESULT PluginHost::QueryMemoryUsage(DeviceContext& context, DWORD maxBandSize, OEMMEMORYUSAGE* usage) {
  if (!plugin_ || !usage) return E_UNEXPECTED;
  *usage = OEMMEMORYUSAGE{};
  // The maximum goes in and the plug-in fills in its needs. The structure is cleared before, so a
  // field it leaves alone counts as no extra memory.
  usage->dwMaxBandSize = maxBandSize;
  return plugin_->MemoryUsage(&context.devobj, usage);
}

HRESULT PluginHost::WritePrinter(DeviceContext& context, const void* bytes, DWORD count, DWORD* written) {
  if (!plugin_) return E_UNEXPECTED;
  // Forwards whether or not the plug-in listed the method, so the caller has to consult
  // Implements; the const is dropped only to fit the interface.
  return plugin_->WritePrinter(&context.devobj, const_cast<void*>(bytes), count, written);
}

HRESULT PluginHost::FilterGraphics(DeviceContext& context, const BYTE* line, DWORD length) {
  if (!plugin_) return E_UNEXPECTED;
  return plugin_->FilterGraphics(&context.devobj, const_cast<BYTE*>(line), length);
}

HRESULT PluginHost::ImageProcessing(DeviceContext& context, const BYTE* bits, LONG width, LONG height, DWORD stride,
                                    LONG y, BYTE** result, bool blank) {
  if (!plugin_) return E_UNEXPECTED;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 8;
  // A height of zero or less gives size 0; converted to DWORD as it is, a negative height would
  // become a huge number.
  header.biSizeImage = stride * static_cast<DWORD>(height > 0 ? height : 0);
  IPPARAMS params{};
  params.dwSize = sizeof params;
  params.ptOffset.x = 0;
  // Places the band on the page: `y` is the offset passed for it, while x is 0 because a band
  // starts at the left edge.
  params.ptOffset.y = y;
  params.bBanding = TRUE;
  params.bBlankBand = blank ? TRUE : FALSE;
  return plugin_->ImageProcessing(&context.devobj, const_cast<BYTE*>(bits), &header, nullptr, 0, &params, result);
}

}  // namespace unidrv
