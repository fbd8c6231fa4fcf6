// The fifteen DDI calls the plug-in puts in front of Unidrv's own (EnableDriver hands
// them out in this order; EnablePDEV saves Unidrv's functions in the same order).
#pragma once

#include "ddi/gdi.h"
#include "tamrix/pdev/voempdevpcl.h"

namespace DdiHooks {

inline constexpr ULONG kCount = VOemPdevPcl::kHookCount;
// The table, in the order Unidrv receives it (kCount entries; Unidrv only reads it).
DRVFN* GetHookTable();

// Escape codes the escape hook answers itself or routes.
inline constexpr ULONG kQueryEscSupport = 8;
inline constexpr DWORD kDrawPatternRect = 25;
inline constexpr ULONG kEscapePresent = 0xF4357630;            // sets the first output byte to 1
inline constexpr ULONG kEscapeAnswerOne = 0xF4357631;
inline constexpr ULONG kEscapeJournaling = 0xF4357632;         // 1 when the job must not be journalled
inline constexpr ULONG kEscapeFinishingRotation = 0xF4357633;  // 1 when finishing turns with the page
inline constexpr ULONG kFirstPrivateEscape = 0xF43574A0;      // from here on: the plug-in's handlers

// Where an escape goes; the first rule that applies decides.
enum class EscapeRoute {
  Unsupported,        // QUERYESCSUPPORT for DRAWPATTERNRECT: 0, Unidrv not asked
  Unidrv,             // Unidrv's DrvEscape answers
  Present,            // first output byte := 1, answer 1
  Answer1,            // answer 1
  Journaling,         // the PDEV's do-not-journal flag
  FinishingRotation,  // the layout rule for the job's settings
  PrivateChain,       // the plug-in's handlers, then Unidrv when none answers
};
EscapeRoute RouteEscape(ULONG code, ULONG inSize, const void* in, ULONG outSize, const void* out);

}  // namespace DdiHooks

// Makes a patterned brush solid when GDI can name its colour (its low 24 bits); false for
// a null or already solid brush, which is left alone.
bool RealizeSolidBrushColor(BRUSHOBJ* pbo);

BOOL OEMCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc);
BOOL OEMBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
               POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4);
BOOL OEMStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode);
BOOL OEMTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);
BOOL OEMLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2, RECTL* prclBounds,
               MIX mix);
BOOL OEMStartPage(SURFOBJ* pso);
BOOL OEMSendPage(SURFOBJ* pso);
ULONG OEMEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);
BOOL OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
BOOL OEMEndDoc(SURFOBJ* pso, FLONG fl);
ULONG OEMGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);
BOOL OEMStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
BOOL OEMPlgBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMsk, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT* pca,
               POINTL* pptlBrushOrg, POINTFIX* pptfx, RECTL* prcl, POINTL* pptl, ULONG iMode);
BOOL OEMTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                       RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved);
BOOL OEMQueryDeviceSupport(SURFOBJ* pso, XLATEOBJ* pxlo, XFORMOBJ* pxo, ULONG iType, ULONG cjIn, PVOID pvIn,
                           ULONG cjOut, PVOID pvOut);
