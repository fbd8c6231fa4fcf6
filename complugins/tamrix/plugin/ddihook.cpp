// The DDI hooks' table. The drawing hooks are in drawinghooks.cpp; the document and page
// hooks here answer failure (FALSE, or 0 for the escape) until their work is built. Every
// hook runs behind the boundary guard with that same failure answer.
#include "tamrix/plugin/ddihook.h"

#include "common/boundaryguard.h"

namespace {

constexpr const WCHAR* kSourceFile = u"complugins\\tamrix\\ddihook";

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

BOOL OEMStartPage(SURFOBJ*) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMStartPage"), BOOL{FALSE}, []() -> BOOL { return FALSE; });
}
BOOL OEMSendPage(SURFOBJ*) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMSendPage"), BOOL{FALSE}, []() -> BOOL { return FALSE; });
}
ULONG OEMEscape(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMEscape"), ULONG{0}, []() -> ULONG { return 0; });
}
BOOL OEMStartDoc(SURFOBJ*, LPWSTR, DWORD) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMStartDoc"), BOOL{FALSE}, []() -> BOOL { return FALSE; });
}
BOOL OEMEndDoc(SURFOBJ*, FLONG) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMEndDoc"), BOOL{FALSE}, []() -> BOOL { return FALSE; });
}
