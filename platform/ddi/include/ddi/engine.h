// The GDI engine services a rendering plug-in calls back into (Eng*, BRUSHOBJ_*,
// FONTOBJ_*). They are real exported functions of libddi, so the plug-in links without a
// host; each forwards to a table that the host installs. Without a table, or with a null
// entry, a call answers its "not available" value and never crashes.
#pragma once

#include "ddi/basetypes.h"
#include "ddi/gdi.h"
#include "win/types.h"

// Local time as GDI reports it; usWeekday 0 is Sunday.
struct ENG_TIME_FIELDS {
  USHORT usYear;
  USHORT usMonth;
  USHORT usDay;
  USHORT usHour;
  USHORT usMinute;
  USHORT usSecond;
  USHORT usMilliseconds;
  USHORT usWeekday;
};
using PENG_TIME_FIELDS = ENG_TIME_FIELDS*;

// The host's implementations. Any entry may be null.
struct GdiEngineTable {
  PFN_DrvStretchBlt pfnEngStretchBlt;
  PFN_DrvStretchBltROP pfnEngStretchBltROP;
  PVOID (*pfnBRUSHOBJ_pvGetRbrush)(BRUSHOBJ* pbo);
  ULONG (*pfnBRUSHOBJ_ulGetBrushColor)(BRUSHOBJ* pbo);
  IFIMETRICS* (*pfnFONTOBJ_pifi)(FONTOBJ* pfo);
  void (*pfnEngQueryLocalTime)(PENG_TIME_FIELDS ptf);
};

// Installs the host's table for the whole process (null removes it) and answers the one
// it replaces. The table is not copied: it must stay valid until it is replaced.
const GdiEngineTable* SetGdiEngineTable(const GdiEngineTable* table);

extern "C" {
// Stretches with GDI's own code; FALSE without a host.
BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode);
// As EngStretchBlt, with a brush and a raster operation; FALSE without a host.
BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4);
// Realises a brush and answers the driver's realisation; null without a host.
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);
// The brush's RGB colour, or 0xFFFFFFFF when it has none (also without a host).
ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo);
// The font's metrics; null without a host.
IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo);
// Local time; without a host, the platform's local time (GetLocalTime).
void EngQueryLocalTime(PENG_TIME_FIELDS ptf);
}
