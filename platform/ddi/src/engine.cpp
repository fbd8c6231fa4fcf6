// Forwarding of the GDI engine calls to the table the host installed.
#include "ddi/engine.h"

#include <atomic>

#include "win/kernel.h"

namespace {

// Null until a table is installed. The pointer is borrowed: nothing here frees the table, so it
// must outlive every call that may still read it.
std::atomic<const GdiEngineTable*> g_table{nullptr};

// The installed entry, or null when there is no table or no entry.
template <typename Fn>
Fn Entry(Fn GdiEngineTable::*member) {
  // Acquire pairs with the release half of the exchange in SetGdiEngineTable: a thread that sees
  // the new pointer also sees the entries filled in before it was installed.
  const GdiEngineTable* t = g_table.load(std::memory_order_acquire);
  return t ? t->*member : nullptr;
}

}  // namespace

// Hands back the table that was in place, so the caller can restore it later; passing null returns
// the calls below to their fallbacks. A call that has already fetched its entry still runs the old
// one.
const GdiEngineTable* SetGdiEngineTable(const GdiEngineTable* table) {
  return g_table.exchange(table, std::memory_order_acq_rel);
}

extern "C" {

BOOL EngStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                   COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                   ULONG iMode) {
  auto fn = Entry(&GdiEngineTable::pfnEngStretchBlt);
  return fn ? fn(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode) : FALSE;
}

BOOL EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                      ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  auto fn = Entry(&GdiEngineTable::pfnEngStretchBltROP);
  return fn ? fn(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode, pbo, rop4)
            : FALSE;
}

PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  auto fn = Entry(&GdiEngineTable::pfnBRUSHOBJ_pvGetRbrush);
  return fn ? fn(pbo) : nullptr;
}

ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* pbo) {
  auto fn = Entry(&GdiEngineTable::pfnBRUSHOBJ_ulGetBrushColor);
  // Zero could be taken for a real colour, so the fallback reports a brush without a solid one.
  return fn ? fn(pbo) : BRUSHOBJ_NOT_SOLID;
}

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
  auto fn = Entry(&GdiEngineTable::pfnFONTOBJ_pifi);
  return fn ? fn(pfo) : nullptr;
}

void EngQueryLocalTime(PENG_TIME_FIELDS ptf) {
  if (ptf == nullptr) return;
  if (auto fn = Entry(&GdiEngineTable::pfnEngQueryLocalTime)) {
    fn(ptf);
    return;
  }
  // Without an entry the system clock answers. The initializer below goes by position, with the
  // weekday last, although SYSTEMTIME keeps it third.
  SYSTEMTIME st{};
  GetLocalTime(&st);
  *ptf = ENG_TIME_FIELDS{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds,
                         st.wDayOfWeek};
}

}  // extern "C"
