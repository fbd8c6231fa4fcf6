// The DDI hooks. Each one reaches Unidrv's own function through the PDEV, where
// EnablePDEV saves it; until the plug-in makes PDEVs there is no device context to act
// on, so every hook answers failure (FALSE, or 0 for the escape and glyph-mode calls).
// The hooks' own work and the forwarding are completed together with the PDEV.
#include "tamrix/plugin/ddihook.h"

namespace {

template <class F>
PFN AsPfn(F f) {
  // Through the generic function type, which converts to and from any other.
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}

DRVFN kHooks[DdiHooks::kCount] = {
    {INDEX_DrvCopyBits, AsPfn(&OEMCopyBits)},
    {INDEX_DrvBitBlt, AsPfn(&OEMBitBlt)},
    {INDEX_DrvStretchBlt, AsPfn(&OEMStretchBlt)},
    {INDEX_DrvTextOut, AsPfn(&OEMTextOut)},
    {INDEX_DrvLineTo, AsPfn(&OEMLineTo)},
    {INDEX_DrvStartPage, AsPfn(&OEMStartPage)},
    {INDEX_DrvSendPage, AsPfn(&OEMSendPage)},
    {INDEX_DrvEscape, AsPfn(&OEMEscape)},
    {INDEX_DrvStartDoc, AsPfn(&OEMStartDoc)},
    {INDEX_DrvEndDoc, AsPfn(&OEMEndDoc)},
    {INDEX_DrvGetGlyphMode, AsPfn(&OEMGetGlyphMode)},
    {INDEX_DrvStretchBltROP, AsPfn(&OEMStretchBltROP)},
    {INDEX_DrvPlgBlt, AsPfn(&OEMPlgBlt)},
    {INDEX_DrvTransparentBlt, AsPfn(&OEMTransparentBlt)},
    {INDEX_DrvQueryDeviceSupport, AsPfn(&OEMQueryDeviceSupport)},
};

}  // namespace

DRVFN* DdiHooks::GetHookTable() { return kHooks; }

BOOL OEMCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) { return FALSE; }
BOOL OEMBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ROP4) {
  return FALSE;
}
BOOL OEMStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                   POINTL*, ULONG) {
  return FALSE;
}
BOOL OEMTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, MIX) {
  return FALSE;
}
BOOL OEMLineTo(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) { return FALSE; }
BOOL OEMStartPage(SURFOBJ*) { return FALSE; }
BOOL OEMSendPage(SURFOBJ*) { return FALSE; }
ULONG OEMEscape(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) { return 0; }
BOOL OEMStartDoc(SURFOBJ*, LPWSTR, DWORD) { return FALSE; }
BOOL OEMEndDoc(SURFOBJ*, FLONG) { return FALSE; }
ULONG OEMGetGlyphMode(DHPDEV, FONTOBJ*) { return 0; }
BOOL OEMStretchBltROP(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                      POINTL*, ULONG, BRUSHOBJ*, DWORD) {
  return FALSE;
}
BOOL OEMPlgBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, POINTFIX*, RECTL*, POINTL*,
               ULONG) {
  return FALSE;
}
BOOL OEMTransparentBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG) { return FALSE; }
BOOL OEMQueryDeviceSupport(SURFOBJ*, XLATEOBJ*, XFORMOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) { return FALSE; }
