// The drawing hooks: each finds the PDEV through the surface's device handle and calls
// Unidrv's own function for the call, after counting the drawings that put pictures on
// the page (page buffering keeps the ImageAssist marker of pages with many of them),
// repairing arguments that Unidrv's PCL rendering handles badly, or turning patterned
// brushes into solid colours on engine bitmaps. The glyph-mode query is answered here.
// A surface without a PDEV of this module answers FALSE and reaches nobody. Every hook
// runs behind the boundary guard: an exception answers FALSE (the glyph-mode query:
// FO_PATHOBJ, its answer when it knows nothing).
#include "common/boundaryguard.h"
#include "ddi/engine.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "tamrix/plugin/ddihook.h"
#include "tamrix/plugin/tamrix.h"

namespace {

constexpr const WCHAR* kSourceFile = u"complugins\\tamrix\\drawinghooks";

// Positions of the hooks in the hook table (and of Unidrv's functions in the PDEV).
enum HookIndex : ULONG {
  kCopyBits = 0,
  kBitBlt = 1,
  kStretchBlt = 2,
  kTextOut = 3,
  kLineTo = 4,
  kStretchBltRop = 11,
  kPlgBlt = 12,
  kTransparentBlt = 13,
  kQueryDeviceSupport = 14,
};

constexpr DWORD kRopTransparentPattern = 0xB8B8;
constexpr ULONG kNoColour = 0xFFFFFFFFu;

VOemPdevPcl* PdevOfSurface(SURFOBJ* pso) {
  return pso ? Tamrix::PdevOf(reinterpret_cast<PDEVOBJ>(pso->dhpdev)) : nullptr;
}

template <class Fn>
Fn Unidrv(VOemPdevPcl& pdev, ULONG index) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(pdev.GetUnidrvHook(index)));
}

// One counted drawing call: counts it (unless `count` is false) when no counted call is
// already in progress and the PDEV counts drawings, and marks the nesting while the target
// runs, so that what the target draws through other hooks is never counted on its own.
class CountedCall {
 public:
  explicit CountedCall(VOemPdevPcl& pdev, bool count = true) : state_(pdev.GetPageBuffer()) {
    if (count && state_.nestingDepth == 0 && state_.countDrawings) ++state_.imageCount;
    ++state_.nestingDepth;
  }
  ~CountedCall() { --state_.nestingDepth; }
  CountedCall(const CountedCall&) = delete;
  CountedCall& operator=(const CountedCall&) = delete;

 private:
  PageBufferState& state_;
};

// The target of a counted hook: Unidrv's function, or GDI's where a rule says so.
template <class Fn, class... Args>
BOOL CallCounted(VOemPdevPcl& pdev, Fn fn, Args... args) {
  CountedCall counted(pdev);
  return fn ? fn(args...) : FALSE;
}

template <class Fn, class... Args>
BOOL CallUnidrv(VOemPdevPcl& pdev, ULONG index, Args... args) {
  Fn fn = Unidrv<Fn>(pdev, index);
  return fn ? fn(args...) : FALSE;
}

bool IsEngineBitmap(const SURFOBJ* pso, ULONG format) {
  return pso && pso->iType == STYPE_BITMAP && pso->iBitmapFormat == format;
}
bool IsMonoOrTrueColourBitmap(const SURFOBJ* pso) {
  return IsEngineBitmap(pso, BMF_1BPP) || IsEngineBitmap(pso, BMF_24BPP);
}

}  // namespace

bool RealizeSolidBrushColor(BRUSHOBJ* pbo) {
  if (!pbo || pbo->iSolidColor != kNoColour) return false;
  if (!pbo->pvRbrush) pbo->pvRbrush = BRUSHOBJ_pvGetRbrush(pbo);
  const ULONG colour = BRUSHOBJ_ulGetBrushColor(pbo);
  if (colour != kNoColour) pbo->iSolidColor = colour & 0xFFFFFF;
  return true;
}

BOOL OEMCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMCopyBits"), BOOL{FALSE}, [&]() -> BOOL {
    VOemPdevPcl* pdev = PdevOfSurface(psoDest);
    if (!pdev) return FALSE;
    return CallCounted(*pdev, Unidrv<PFN_DrvCopyBits>(*pdev, kCopyBits), psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
  });
}

BOOL OEMBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMBitBlt"), BOOL{FALSE}, [&]() -> BOOL {
    VOemPdevPcl* pdev = PdevOfSurface(psoTrg);
    if (!pdev) return FALSE;
    if (IsMonoOrTrueColourBitmap(psoTrg)) RealizeSolidBrushColor(pbo);
    // A target left of or above the page: clipped to it, the source moved along. The mask
    // point and the brush origin stay where they are.
    if (prclTrg) {
      if (prclTrg->left < 0) {
        if (pptlSrc) pptlSrc->x -= prclTrg->left;
        prclTrg->left = 0;
      }
      if (prclTrg->top < 0) {
        if (pptlSrc) pptlSrc->y -= prclTrg->top;
        prclTrg->top = 0;
      }
    }
    auto fn = Unidrv<PFN_DrvBitBlt>(*pdev, kBitBlt);
    PageBufferState& state = pdev->GetPageBuffer();
    // The first BitBlt of a page is its erase: not a picture, nor is what it draws.
    if (state.skipNextDrawing) {
      state.skipNextDrawing = false;
      CountedCall nested(*pdev, false);
      return fn ? fn(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4) : FALSE;
    }
    return CallCounted(*pdev, fn, psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  });
}

BOOL OEMStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMStretchBlt"), BOOL{FALSE}, [&]() -> BOOL {
    VOemPdevPcl* pdev = PdevOfSurface(psoDest);
    if (!pdev) return FALSE;
    // An inverted destination (a mirrored picture) is stretched by GDI itself.
    const bool inverted = prclDest && (prclDest->left > prclDest->right || prclDest->top > prclDest->bottom);
    PFN_DrvStretchBlt fn = inverted ? &EngStretchBlt : Unidrv<PFN_DrvStretchBlt>(*pdev, kStretchBlt);
    return CallCounted(*pdev, fn, psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                       iMode);
  });
}

BOOL OEMTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMTextOut"), BOOL{FALSE}, [&]() -> BOOL {
    VOemPdevPcl* pdev = PdevOfSurface(pso);
    if (!pdev) return FALSE;
    if (IsEngineBitmap(pso, BMF_24BPP)) {
      RealizeSolidBrushColor(pboFore);
      RealizeSolidBrushColor(pboOpaque);
    } else if (IsEngineBitmap(pso, BMF_1BPP) && RealizeSolidBrushColor(pboFore)) {
      if ((pboFore->iSolidColor & 0xFFFFFF) != 0) {
        // Coloured text on a 1-bit page stays a pattern, which Unidrv dithers.
        pboFore->iSolidColor = kNoColour;
        pboFore->pvRbrush = nullptr;
      } else {
        RealizeSolidBrushColor(pboOpaque);
      }
    }
    POINTL origin{0, 0};
    return CallUnidrv<PFN_DrvTextOut>(*pdev, kTextOut, pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                                      pptlOrg ? pptlOrg : &origin, mix);
  });
}

BOOL OEMLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
               MIX mix) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMLineTo"), BOOL{FALSE}, [&]() -> BOOL {
    VOemPdevPcl* pdev = PdevOfSurface(pso);
    if (!pdev) return FALSE;
    if (IsMonoOrTrueColourBitmap(pso)) RealizeSolidBrushColor(pbo);
    return CallUnidrv<PFN_DrvLineTo>(*pdev, kLineTo, pso, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
  });
}

ULONG OEMGetGlyphMode(DHPDEV, FONTOBJ* pfo) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMGetGlyphMode"), ULONG{FO_PATHOBJ}, [&]() -> ULONG {
    const IFIMETRICS* ifi = pfo ? FONTOBJ_pifi(pfo) : nullptr;
    if (!ifi) return FO_PATHOBJ;
    if (ifi->flInfo & FM_INFO_TECH_BITMAP) return FO_GLYPHBITS;
    if (ifi->flInfo & FM_INFO_RETURNS_BITMAPS) {
      if (pfo->sizLogResPpi.cx == 300 || pfo->sizLogResPpi.cx == 600) return FO_GLYPHBITS;
      pfo->flFontType = (pfo->flFontType & ~FO_TYPE_RASTER) | FO_TYPE_DEVICE | FO_TYPE_TRUETYPE;
    }
    return FO_PATHOBJ;
  });
}

BOOL OEMStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMStretchBltROP"), BOOL{FALSE}, [&]() -> BOOL {
    VOemPdevPcl* pdev = PdevOfSurface(psoDest);
    if (!pdev) return FALSE;
    // HP-GL/2 graphics render a transparent pattern badly: GDI does it.
    const bool byGdi = !pdev->IsRasterPath() && rop4 == kRopTransparentPattern;
    PFN_DrvStretchBltROP fn = byGdi ? &EngStretchBltROP : Unidrv<PFN_DrvStretchBltROP>(*pdev, kStretchBltRop);
    return CallCounted(*pdev, fn, psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask,
                       iMode, pbo, rop4);
  });
}

BOOL OEMPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
               POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMPlgBlt"), BOOL{FALSE}, [&]() -> BOOL {
    VOemPdevPcl* pdev = PdevOfSurface(psoTrg);
    if (!pdev) return FALSE;
    return CallCounted(*pdev, Unidrv<PFN_DrvPlgBlt>(*pdev, kPlgBlt), psoTrg, psoSrc, psoMsk, pco, pxlo, pca,
                       pptlBrushOrg, pptfx, prcl, pptl, iMode);
  });
}

BOOL OEMTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst, RECTL* prclSrc,
                       ULONG iTransColor, ULONG ulReserved) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMTransparentBlt"), BOOL{FALSE}, [&]() -> BOOL {
    VOemPdevPcl* pdev = PdevOfSurface(psoDst);
    if (!pdev) return FALSE;
    return CallCounted(*pdev, Unidrv<PFN_DrvTransparentBlt>(*pdev, kTransparentBlt), psoDst, psoSrc, pco, pxlo, prclDst,
                       prclSrc, iTransColor, ulReserved);
  });
}

BOOL OEMQueryDeviceSupport(SURFOBJ* pso, XLATEOBJ* pxlo, XFORMOBJ* pxo, ULONG iType, ULONG cjIn, PVOID pvIn,
                           ULONG cjOut, PVOID pvOut) {
  return RunGuarded(TAMRIX_GUARD_SITE(u"OEMQueryDeviceSupport"), BOOL{FALSE}, [&]() -> BOOL {
    VOemPdevPcl* pdev = PdevOfSurface(pso);
    if (!pdev) return FALSE;
    return CallUnidrv<PFN_DrvQueryDeviceSupport>(*pdev, kQueryDeviceSupport, pso, pxlo, pxo, iType, cjIn, pvIn, cjOut,
                                                 pvOut);
  });
}
