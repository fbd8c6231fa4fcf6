// The Unidrv plug-in interface: the records Unidrv hands a rendering plug-in, the
// interface the plug-in implements (IPrintOemUni3) and the two Unidrv publishes to it
// (IPrintOemDriverUni, IPrintCoreHelper). Method order is the vtable order: callers on
// either side reach a method by its slot, so never reorder, insert or remove a method.
#pragma once

#include "ddi/basetypes.h"
#include "ddi/devmode.h"
#include "ddi/gdi.h"
#include "win/types.h"

// COM interfaces are destroyed through Release, never through a base pointer, so they have
// no virtual destructor (that would add vtable slots); each interface hides its destructor.
#include "win/com.h"

// ---- The device context as Unidrv shows it to a plug-in.
using PDEVOEM = void*;
struct DRVPROCS;  // helper table of non-COM plug-ins; not used by COM plug-ins
using PDRVPROCS = DRVPROCS*;

struct DEVOBJ {
  DWORD dwSize;
  PDEVOEM pdevOEM;      // the plug-in's own PDEV, as its EnablePDEV returned it
  HANDLE hEngine;       // GDI's handle of the device context
  HANDLE hPrinter;      // spooler handle of the printer
  HANDLE hOEM;          // Unidrv's handle of the plug-in
  PDEVMODEW pPublicDM;  // the job's public DEVMODE (with Unidrv's private part behind it)
  PVOID pOEMDM;         // the plug-in's private DEVMODE part
  PDRVPROCS pDrvProcs;
};
using PDEVOBJ = DEVOBJ*;

// ---- DevMode: Unidrv asks the plug-in about its private DEVMODE part.
inline constexpr DWORD OEMDM_SIZE = 1;     // report the private part's size in cbBufSize
inline constexpr DWORD OEMDM_DEFAULT = 2;  // fill pOEMDMOut with defaults
inline constexpr DWORD OEMDM_CONVERT = 3;  // convert pOEMDMIn (maybe another version) into pOEMDMOut
inline constexpr DWORD OEMDM_MERGE = 4;    // validate pOEMDMIn and merge it into pOEMDMOut

struct OEMDMPARAM {
  DWORD cbSize;
  PVOID pdriverobj;
  HANDLE hPrinter;
  HANDLE hModule;
  PDEVMODEW pPublicDMIn;
  PDEVMODEW pPublicDMOut;
  PVOID pOEMDMIn;
  PVOID pOEMDMOut;
  DWORD cbBufSize;  // bytes of the private part (OEMDM_SIZE answers it here)
};
using POEMDMPARAM = OEMDMPARAM*;

// Head of every plug-in's private DEVMODE part (12 bytes, read byte-wise).
struct OEM_DMEXTRAHEADER {
  DWORD dwSize;       // bytes of the whole private part, this header included
  DWORD dwSignature;  // the plug-in's four-character signature
  DWORD dwVersion;
};
using POEM_DMEXTRAHEADER = OEM_DMEXTRAHEADER*;
static_assert(sizeof(OEM_DMEXTRAHEADER) == 12);

// ---- GetInfo modes.
inline constexpr DWORD OEMGI_GETSIGNATURE = 1;
inline constexpr DWORD OEMGI_GETINTERFACEVERSION = 2;
inline constexpr DWORD OEMGI_GETVERSION = 3;
inline constexpr DWORD OEMGI_GETPUBLISHERINFO = 4;
inline constexpr DWORD OEMGI_GETREQUESTEDHELPERINTERFACES = 5;
// Helper interfaces a plug-in can ask for (OEMGI_GETREQUESTEDHELPERINTERFACES mask).
inline constexpr DWORD OEMPUBLISH_DEFAULT = 0;
inline constexpr DWORD OEMPUBLISH_IPRINTCOREHELPER = 1;

// OEMGI_GETPUBLISHERINFO answer (8 bytes).
struct PUBLISHERINFO {
  DWORD dwMode;
  WORD wMinoutlinePPEM;
  WORD wMaxbitmapPPEM;
};
static_assert(sizeof(PUBLISHERINFO) == 8);

// EnableDriver: interface version the plug-in reports in DRVENABLEDATA.iDriverVersion.
inline constexpr ULONG PRINTER_OEMINTF_VERSION = 0x00010000;

// ---- MemoryUsage.
struct OEMMEMORYUSAGE {
  DWORD dwFixedMemoryUsage;    // bytes
  DWORD dwPercentMemoryUsage;  // percent of the band that the plug-in needs again
  DWORD dwMaxBandSize;         // bytes
};
using POEMMEMORYUSAGE = OEMMEMORYUSAGE*;

// ---- ImageProcessing parameters.
struct IPPARAMS {
  DWORD dwSize;
  POINT ptOffset;         // band origin on the page, pixels
  PSTR pHalftoneOption;
  BOOL bBanding;
  BOOL bBlankBand;        // the band is all white
};
using PIPPARAMS = IPPARAMS*;

// ---- Fonts as Unidrv hands them to the font methods.
struct UNIFONTOBJ;
using PFNGETINFO = BOOL (*)(UNIFONTOBJ* pUFObj, DWORD dwInfoID, PVOID pData, DWORD dwDataSize, PDWORD pcbNeeded);
struct UNIFONTOBJ {
  ULONG ulFontID;
  DWORD dwFlags;
  IFIMETRICS* pIFIMetrics;
  PFNGETINFO pfnGetInfo;
};
using PUNIFONTOBJ = UNIFONTOBJ*;

struct FINVOCATION {
  DWORD dwCount;     // bytes of the command
  PBYTE pubCommand;
};
using PFINVOCATION = FINVOCATION*;

// ---- GetPDEVAdjustment types and their records.
inline constexpr DWORD PDEV_ADJUST_PAPER_MARGIN_TYPE = 1;
inline constexpr DWORD PDEV_HOSTFONT_ENABLED_TYPE = 2;
inline constexpr DWORD PDEV_USE_TRUE_COLOR_TYPE = 3;
inline constexpr DWORD PDEV_ADJUST_GRAPHICS_RESOLUTION_TYPE = 4;
inline constexpr DWORD PDEV_ADJUST_IMAGEABLE_ORIGIN_AREA_TYPE = 8;
inline constexpr DWORD PDEV_ADJUST_PHYSICAL_PAPER_SIZE_TYPE = 16;

struct PDEV_ADJUST_GRAPHICS_RESOLUTION {
  DWORD dwX;  // dots per inch
  DWORD dwY;
};
struct PDEV_ADJUST_IMAGEABLE_ORIGIN_AREA {
  POINTL ImageableOrigin;  // left, top; device pixels
  SIZEL ImageableArea;     // width, height; device pixels
};
struct PDEV_ADJUST_PAPER_PHYSICAL_SIZE {
  SIZEL PhysicalSize;  // device pixels
};
static_assert(sizeof(PDEV_ADJUST_GRAPHICS_RESOLUTION) == 8 && sizeof(PDEV_ADJUST_IMAGEABLE_ORIGIN_AREA) == 16);

// ---- Standard variables (IPrintOemDriverUni::DrvGetStandardVariable indexes).
inline constexpr DWORD SVI_NUMDATABYTES = 0;
inline constexpr DWORD SVI_WIDTHINBYTES = 1;
inline constexpr DWORD SVI_HEIGHTINPIXELS = 2;
inline constexpr DWORD SVI_COPIES = 3;
inline constexpr DWORD SVI_PRINTDIRECTION = 4;
inline constexpr DWORD SVI_DESTX = 5;
inline constexpr DWORD SVI_DESTY = 6;
inline constexpr DWORD SVI_DESTXREL = 7;
inline constexpr DWORD SVI_DESTYREL = 8;
inline constexpr DWORD SVI_LINEFEEDSPACING = 9;
inline constexpr DWORD SVI_RECTXSIZE = 10;
inline constexpr DWORD SVI_RECTYSIZE = 11;
inline constexpr DWORD SVI_GRAYPERCENT = 12;
inline constexpr DWORD SVI_NEXTFONTID = 13;
inline constexpr DWORD SVI_NEXTGLYPH = 14;
inline constexpr DWORD SVI_PHYSPAPERLENGTH = 15;
inline constexpr DWORD SVI_PHYSPAPERWIDTH = 16;
inline constexpr DWORD SVI_FONTHEIGHT = 17;
inline constexpr DWORD SVI_FONTWIDTH = 18;
inline constexpr DWORD SVI_FONTMAXWIDTH = 19;
inline constexpr DWORD SVI_FONTBOLD = 20;
inline constexpr DWORD SVI_FONTITALIC = 21;
inline constexpr DWORD SVI_FONTUNDERLINE = 22;
inline constexpr DWORD SVI_FONTSTRIKETHRU = 23;
inline constexpr DWORD SVI_CURRENTFONTID = 24;
inline constexpr DWORD SVI_TEXTYRES = 25;
inline constexpr DWORD SVI_TEXTXRES = 26;
inline constexpr DWORD SVI_GRAPHICSYRES = 27;
inline constexpr DWORD SVI_GRAPHICSXRES = 28;
inline constexpr DWORD SVI_ROP3 = 29;
inline constexpr DWORD SVI_REDVALUE = 30;
inline constexpr DWORD SVI_GREENVALUE = 31;
inline constexpr DWORD SVI_BLUEVALUE = 32;
inline constexpr DWORD SVI_PALETTEINDEXTOPROGRAM = 33;
inline constexpr DWORD SVI_CURRENTPALETTEINDEX = 34;
inline constexpr DWORD SVI_PATTERNBRUSH_TYPE = 35;
inline constexpr DWORD SVI_PATTERNBRUSH_ID = 36;
inline constexpr DWORD SVI_PATTERNBRUSH_SIZE = 37;
inline constexpr DWORD SVI_CURSORORIGINX = 38;
inline constexpr DWORD SVI_CURSORORIGINY = 39;
inline constexpr DWORD SVI_PAGENUMBER = 40;
inline constexpr DWORD SVI_MAX = 41;

// ---- The rendering plug-in's interface, split as it grew; IPrintOemUni3 is what a
// plug-in implements. Slots 0-2 are IUnknown's.
struct IPrintOemUni : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetInfo(DWORD dwMode, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;  // 3
  virtual HRESULT STDMETHODCALLTYPE DevMode(DWORD dwMode, POEMDMPARAM pOemDMParam) = 0;                     // 4
  virtual HRESULT STDMETHODCALLTYPE EnableDriver(DWORD driverVersion, DWORD cbSize, PDRVENABLEDATA pded) = 0;  // 5
  virtual HRESULT STDMETHODCALLTYPE DisableDriver() = 0;                                                    // 6
  virtual HRESULT STDMETHODCALLTYPE EnablePDEV(PDEVOBJ pdevobj, PWSTR pPrinterName, ULONG cPatterns,
                                               HSURF* phsurfPatterns, ULONG cjGdiInfo, GDIINFO* pGdiInfo,
                                               ULONG cjDevInfo, DEVINFO* pDevInfo, DRVENABLEDATA* pded,
                                               PDEVOEM* pDevOem) = 0;                                       // 7
  virtual HRESULT STDMETHODCALLTYPE DisablePDEV(PDEVOBJ pdevobj) = 0;                                      // 8
  virtual HRESULT STDMETHODCALLTYPE ResetPDEV(PDEVOBJ pdevobjOld, PDEVOBJ pdevobjNew) = 0;                  // 9
  virtual HRESULT STDMETHODCALLTYPE PublishDriverInterface(IUnknown* pIUnknown) = 0;                        // 10
  virtual HRESULT STDMETHODCALLTYPE GetImplementedMethod(PSTR pMethodName) = 0;                             // 11
  virtual HRESULT STDMETHODCALLTYPE DriverDMS(PVOID pDevObj, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;  // 12
  virtual HRESULT STDMETHODCALLTYPE CommandCallback(PDEVOBJ pdevobj, DWORD dwCallbackID, DWORD dwCount,
                                                    PDWORD pdwParams, INT* piResult) = 0;                   // 13
  virtual HRESULT STDMETHODCALLTYPE ImageProcessing(PDEVOBJ pdevobj, PBYTE pSrcBitmap,
                                                    PBITMAPINFOHEADER pBitmapInfoHeader, PBYTE pColorTable,
                                                    DWORD dwCallbackID, PIPPARAMS pIPParams,
                                                    PBYTE* ppbResult) = 0;                                  // 14
  virtual HRESULT STDMETHODCALLTYPE FilterGraphics(PDEVOBJ pdevobj, PBYTE pBuf, DWORD dwLen) = 0;           // 15
  virtual HRESULT STDMETHODCALLTYPE Compression(PDEVOBJ pdevobj, PBYTE pInBuf, PBYTE pOutBuf, DWORD dwInLen,
                                                DWORD dwOutLen, INT* piResult) = 0;                         // 16
  virtual HRESULT STDMETHODCALLTYPE HalftonePattern(PDEVOBJ pdevobj, PBYTE pHTPattern, DWORD dwHTPatternX,
                                                    DWORD dwHTPatternY, DWORD dwHTNumPatterns,
                                                    DWORD dwCallbackID, PBYTE pResource,
                                                    DWORD dwResourceSize) = 0;                              // 17
  virtual HRESULT STDMETHODCALLTYPE MemoryUsage(PDEVOBJ pdevobj, POEMMEMORYUSAGE pMemoryUsage) = 0;         // 18
  virtual HRESULT STDMETHODCALLTYPE DownloadFontHeader(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj,
                                                       DWORD* pdwResult) = 0;                               // 19
  virtual HRESULT STDMETHODCALLTYPE DownloadCharGlyph(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, HGLYPH hGlyph,
                                                      PDWORD pdwWidth, DWORD* pdwResult) = 0;               // 20
  virtual HRESULT STDMETHODCALLTYPE TTDownloadMethod(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj,
                                                     DWORD* pdwResult) = 0;                                 // 21
  virtual HRESULT STDMETHODCALLTYPE OutputCharStr(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, DWORD dwType,
                                                  DWORD dwCount, PVOID pGlyph) = 0;                         // 22
  virtual HRESULT STDMETHODCALLTYPE SendFontCmd(PDEVOBJ pdevobj, PUNIFONTOBJ pUFObj, PFINVOCATION pFInv) = 0;  // 23
  virtual HRESULT STDMETHODCALLTYPE TextOutAsBitmap(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                                    RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                                    BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) = 0;     // 24
  virtual HRESULT STDMETHODCALLTYPE TTYGetInfo(PDEVOBJ pdevobj, DWORD dwInfoIndex, PVOID pOutputBuf,
                                               DWORD dwSize, DWORD* pcbcNeeded) = 0;                        // 25

 protected:
  ~IPrintOemUni() = default;
};

struct IPrintOemUni2 : IPrintOemUni {
  // Receives every byte Unidrv would send to the spooler.
  virtual HRESULT STDMETHODCALLTYPE WritePrinter(PDEVOBJ pdevobj, PVOID pBuf, DWORD cbBuffer,
                                                 PDWORD pcbWritten) = 0;                                    // 26

 protected:
  ~IPrintOemUni2() = default;
};

struct IPrintOemUni3 : IPrintOemUni2 {
  virtual HRESULT STDMETHODCALLTYPE DownloadPattern(PDEVOBJ pdevobj, SURFOBJ* pso, LONG lPatternID) = 0;    // 27
  virtual HRESULT STDMETHODCALLTYPE GetPDEVAdjustment(PDEVOBJ pdevobj, DWORD dwAdjustType, PVOID pBuf,
                                                      DWORD cbBuffer, BOOL* pbAdjustmentDone) = 0;         // 28
  virtual HRESULT STDMETHODCALLTYPE SetBandSize(PDEVOBJ pdevobj, DWORD dwFormat, DWORD dwResolution,
                                                DWORD* pdwBandSize) = 0;                                    // 29

 protected:
  ~IPrintOemUni3() = default;
};

// ---- Unidrv's helper interface for rendering plug-ins (published through
// PublishDriverInterface). Slots 3-10.
struct IPrintOemDriverUni : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE DrvGetDriverSetting(PVOID pdriverobj, PCSTR Feature, PVOID pOutput,
                                                        DWORD cbSize, PDWORD pcbNeeded,
                                                        PDWORD pdwOptionsReturned) = 0;
  // Sends bytes to the printer stream at the current point of Unidrv's output.
  virtual HRESULT STDMETHODCALLTYPE DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize,
                                                     DWORD* pdwResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE DrvXMoveTo(PDEVOBJ pdevobj, INT x, DWORD dwFlags, INT* piResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE DrvYMoveTo(PDEVOBJ pdevobj, INT y, DWORD dwFlags, INT* piResult) = 0;
  // Reads one SVI_* value (a DWORD for every index the plug-in uses).
  virtual HRESULT STDMETHODCALLTYPE DrvGetStandardVariable(PDEVOBJ pdevobj, DWORD dwIndex, PVOID pBuffer,
                                                           DWORD cbSize, PDWORD pcbNeeded) = 0;
  virtual HRESULT STDMETHODCALLTYPE DrvGetGPDData(PDEVOBJ pdevobj, DWORD dwType, PVOID pInputData,
                                                  PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded) = 0;
  virtual HRESULT STDMETHODCALLTYPE DrvUniTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco,
                                                  RECTL* prclExtra, RECTL* prclOpaque, BRUSHOBJ* pboFore,
                                                  BRUSHOBJ* pboOpaque, POINTL* pptlBrushOrg, MIX mix) = 0;
  virtual HRESULT STDMETHODCALLTYPE DrvWriteAbortBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize,
                                                     DWORD dwWait) = 0;

 protected:
  ~IPrintOemDriverUni() = default;
};

// ---- The core driver's feature/option access by GPD keyword (8-bit strings).
struct PRINT_FEATURE_OPTION {
  PCSTR pszFeature;
  PCSTR pszOption;
};
using PPRINT_FEATURE_OPTION = PRINT_FEATURE_OPTION*;

// Slots 3-11. A null DEVMODE with size 0 means the core driver's current settings.
struct IPrintCoreHelper : IUnknown {
  // The option keyword currently selected for a feature keyword.
  virtual HRESULT STDMETHODCALLTYPE GetOption(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureRequested,
                                              PCSTR* ppszOption) = 0;
  // Selects options; answers in *pcPairsWritten how many pairs were applied.
  virtual HRESULT STDMETHODCALLTYPE SetOptions(DEVMODEW* pDevmode, DWORD cbSize, BOOL bResolveConflicts,
                                               const PRINT_FEATURE_OPTION* pFOPairs, DWORD cPairs,
                                               DWORD* pcPairsWritten, DWORD* pdwResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumConstrainedOptions(const DEVMODEW* pDevmode, DWORD cbSize,
                                                           PCSTR pszFeatureKeyword, PCSTR** pConstrainedOptionList,
                                                           DWORD* pdwNumOptions) = 0;
  virtual HRESULT STDMETHODCALLTYPE WhyConstrained(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR pszFeatureKeyword,
                                                   PCSTR pszOptionKeyword,
                                                   const PRINT_FEATURE_OPTION** ppFOConstraints,
                                                   DWORD* pdwNumOptions) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumFeatures(PCSTR** pFeatureList, DWORD* pdwNumFeatures) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumOptions(PCSTR pszFeatureKeyword, PCSTR** pOptionList,
                                                DWORD* pdwNumOptions) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFontSubstitution(PCWSTR pszTrueTypeFontName, PCWSTR* ppszDevFontName) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFontSubstitution(PCWSTR pszTrueTypeFontName, PCWSTR pszDevFontName) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstanceOfMSXMLObject(REFCLSID rclsid, IUnknown* pUnkOuter,
                                                                DWORD dwClsContext, REFIID riid, LPVOID* ppv) = 0;

 protected:
  ~IPrintCoreHelper() = default;
};
