// The DDI hooks' table, and the document and page hooks: each finds the plug-in's PDEV
// through the surface's device handle (Unidrv's DEVOBJ), does the plug-in's own work, and
// calls Unidrv's own function for the same call, which EnablePDEV saved in the PDEV. The
// drawing hooks are in drawinghooks.cpp.
#include "tamrix/plugin/ddihook.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/boundaryguard.h"
#include "common/voempdev.h"
#include "devmode/msfeaturemanager.h"
#include "devmode/mslayoutvalues.h"
#include "features/layoutfeaturemanager.h"
#include "renbase/renbase.h"
#include "settings/clientjobdataverticalfeature.h"
#include "settings/layoutservices.h"
#include "settings/vdevmode.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "tamrix/plugin/tamrix.h"
#include "v2util/exceptions.h"
#include "v2util/operatingsystem.h"
#include "v2util/productdata.h"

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

constexpr const WCHAR* kSourceFile = u"complugins\\tamrix\\plugin\\ddihook";

// Positions of Unidrv's saved functions in the PDEV (the order of kHooks).
constexpr ULONG kSlotStartPage = 5;
constexpr ULONG kSlotSendPage = 6;
constexpr ULONG kSlotEscape = 7;
constexpr ULONG kSlotStartDoc = 8;
constexpr ULONG kSlotEndDoc = 9;

PDEVOBJ DevobjOf(SURFOBJ* pso) { return pso ? reinterpret_cast<PDEVOBJ>(pso->dhpdev) : nullptr; }
VOemPdevPcl* PdevOfSurface(SURFOBJ* pso) { return Tamrix::PdevOf(DevobjOf(pso)); }

template <class Fn>
Fn UnidrvHook(VOemPdevPcl* pdev, ULONG slot) {
  return pdev ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(pdev->GetUnidrvHook(slot))) : nullptr;
}

// The finishing-rotation answer of escape 0xF4357633.
bool IsFinishingRotated(PDEVOBJ devobj, VOemPdevPcl& pdev) {
  std::unique_ptr<VDevmode> settings = VDevmode::VDevmodeWithCachingInPdev(devobj, &pdev);
  if (!settings) return false;
  std::unique_ptr<MsFeatureManager> manager(
      CreateMsFeatureManager(devobj->hPrinter, *settings, 3, pdev.GetCoreHelper(), nullptr));
  if (!manager) return false;
  MsFeatureManagerLayoutValues ms(*manager);
  const LayoutPdevFacts facts{&pdev, pdev.GetPageCounter()};
  ProductData* product = pdev.GetProductData();
  if (product && product->IsVCPTSupported())
    return IsFinishingPositionRotatedVcpt(product, *settings, ms, facts, true);
  return IsFinishingPositionRotated(product, *settings, ms, facts, true);
}

// The job's settings answer the devmode escapes, read through the PDEV's cached list.
ULONG DevmodeEscape(SURFOBJ* pso, VOemPdevPcl& pdev, ULONG code, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
  std::unique_ptr<VDevmode> settings = VDevmode::VDevmodeWithCachingInPdev(DevobjOf(pso), &pdev);
  if (!settings) return static_cast<ULONG>(E_NOTIMPL);
  return static_cast<ULONG>(
      VDevmode::HandlePrivateEscape(*settings, pso, code, inSize, in, outSize, out, pdev.GetProductData()));
}

}  // namespace

DRVFN* DdiHooks::GetHookTable() { return kHooks; }

BOOL OEMStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  VOemPdevPcl* pdev = nullptr;
  RunGuarded(TAMRIX_GUARD_SITE(u"OEMStartDoc"), [&] {
    pdev = PdevOfSurface(pso);
    if (!pdev) return;
    PCLPerformance& buffer = pdev->GetPageBuffer().buffer;
    // A file that cannot be made is not reported: the pages then pass straight on.
    if (buffer.IsEnabled() && !buffer.HasFile()) buffer.OpenTempFile();
    buffer.SetActive(true);
    if (dwJobId != 0) pdev->SetItemLong(PdevItemId::JobId, static_cast<LONG>(dwJobId));
    if (pwszDocName) {
      PDEVOBJ devobj = DevobjOf(pso);
      std::unique_ptr<VDevmode> settings = VDevmode::VDevmodeWithCachingInPdev(devobj, pdev);
      if (settings) {
        const CXString name = RenBase::GetAutoNumberedJobName(*settings, devobj->hPrinter, CXString(pwszDocName));
        pdev->SetItemString(PdevItemId::DocumentName, name);
      }
    }
  });
  auto unidrv = UnidrvHook<PFN_DrvStartDoc>(pdev, kSlotStartDoc);
  return unidrv ? unidrv(pso, pwszDocName, dwJobId) : FALSE;
}

BOOL OEMEndDoc(SURFOBJ* pso, FLONG fl) {
  BOOL result = TRUE;
  VOemPdevPcl* pdev = nullptr;
  RunGuarded(TAMRIX_GUARD_SITE(u"OEMEndDoc"), [&] {
    pdev = PdevOfSurface(pso);
    if (!pdev) return;
    pdev->GetWatermark().OnEndDocument(DevobjOf(pso));
  });
  RunGuarded(TAMRIX_GUARD_SITE(u"OEMEndDoc"), [&] {
    if (auto unidrv = UnidrvHook<PFN_DrvEndDoc>(pdev, kSlotEndDoc)) result = unidrv(pso, fl);
    if (pdev && pdev->GetPageBuffer().buffer.IsEnabled()) pdev->FlushBufferedPage();
  });
  RunGuarded(TAMRIX_GUARD_SITE(u"OEMEndDoc"), [&] {
    if (!pdev) return;
    // A job spooled to its own file whose last write never came goes out now.
    if (RenBase* writer = pdev->GetPageBuffer().writer) writer->FinishHeldSpoolFile(DevobjOf(pso));
    // Only the public DEVMODE survives the document; everything else of the job goes.
    ByteBuffer devmode;
    const bool hadDevmode = pdev->GetItem(PdevItemId::Devmode, devmode);
    pdev->ClearItems();
    if (hadDevmode) pdev->SetItem(PdevItemId::Devmode, devmode);
    pdev->GetInsertionList().ResetForEndOfDocument();
    pdev->SetPageCounter(0);
  });
  return result;
}

BOOL OEMStartPage(SURFOBJ* pso) {
  BOOL result = TRUE;
  RunGuarded(TAMRIX_GUARD_SITE(u"OEMStartPage"), [&] {
    VOemPdevPcl* pdev = PdevOfSurface(pso);
    if (!pdev) return;
    pdev->SetPageCounter(pdev->GetPageCounter() + 1);
    PageBufferState& buffer = pdev->GetPageBuffer();
    // The previous page leaves, judged by its own drawings; then this page's count starts.
    if (buffer.buffer.IsEnabled()) pdev->FlushBufferedPage();
    buffer.nestingDepth = 0;
    buffer.imageCount = 0;
    buffer.buffer.SetActive(true);
    buffer.skipNextDrawing = true;  // the first drawing of every page is not counted
    pdev->SetItemLong(PdevItemId::CurrentPage, static_cast<LONG>(pdev->GetPageCounter()));
    PDEVOBJ devobj = DevobjOf(pso);
    // The job's client data become PDEV items once, before the job's settings are built.
    if (pdev->GetPageCounter() == 1) {
      LONG jobId = 0;
      pdev->GetItemLong(PdevItemId::JobId, &jobId);
      const ClientJobDataVerticalFeature clientData(devobj->hPrinter, static_cast<DWORD>(jobId));
      ClientJobDataVerticalFeature::CopyParameters(clientData, *pdev);
    }
    if (devobj->pPublicDM) {
      VDevmode settings(devobj->pPublicDM, true);
      LayoutFeatureManager().ApplyJobLayoutToPdevItems(devobj, settings);
    }
    const bool landscape = devobj->pPublicDM && devobj->pPublicDM->dmOrientation == DMORIENT_LANDSCAPE;
    pdev->StartRasterPage(landscape);
    if (auto unidrv = UnidrvHook<PFN_DrvStartPage>(pdev, kSlotStartPage)) result = unidrv(pso);
    // What Unidrv wrote while starting the page leaves the buffer at once.
    if (buffer.buffer.IsEnabled()) pdev->FlushBufferedPage();
  });
  return result;
}

BOOL OEMSendPage(SURFOBJ* pso) {
  VOemPdevPcl* pdev = nullptr;
  RunGuarded(TAMRIX_GUARD_SITE(u"OEMSendPage"), [&] { pdev = PdevOfSurface(pso); });
  auto unidrv = UnidrvHook<PFN_DrvSendPage>(pdev, kSlotSendPage);
  return unidrv ? unidrv(pso) : FALSE;
}

ULONG OEMEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  constexpr ULONG kNotHandled = static_cast<ULONG>(E_NOTIMPL);
  ULONG result = kNotHandled;
  bool toUnidrv = false;
  VOemPdevPcl* pdev = nullptr;
  RunGuarded(
      TAMRIX_GUARD_SITE(u"OEMEscape", GuardFlag::kLowPermissionThread),
      [&] {
        pdev = PdevOfSurface(pso);
        switch (DdiHooks::RouteEscape(iEsc, cjIn, pvIn, cjOut, pvOut)) {
          case DdiHooks::EscapeRoute::Unsupported:
            result = 0;
            return;
          case DdiHooks::EscapeRoute::Unidrv:
            toUnidrv = true;
            return;
          case DdiHooks::EscapeRoute::Present:
            static_cast<BYTE*>(pvOut)[0] = 1;
            result = 1;
            return;
          case DdiHooks::EscapeRoute::Answer1:
            result = 1;
            return;
          case DdiHooks::EscapeRoute::Journaling:
            result = pdev && pdev->IsDoNotJournal() ? 1 : 0;
            return;
          case DdiHooks::EscapeRoute::FinishingRotation:
            result = pdev && IsFinishingRotated(DevobjOf(pso), *pdev) ? 1 : 0;
            return;
          case DdiHooks::EscapeRoute::PrivateChain:
            // The PDEV's items answer their own codes; the devmode, watermark and LAN-fax
            // handlers join this chain with their features.
            if (pdev) result = static_cast<ULONG>(pdev->HandlePrivateEscape(iEsc, cjIn, pvIn, cjOut, pvOut));
            if (pdev && result == kNotHandled)
              result = static_cast<ULONG>(pdev->GetWatermark().OnEscape(DevobjOf(pso), pdev->GetPageCounter(), iEsc,
                                                                        cjIn, pvIn, cjOut, pvOut));
            if (pdev && result == kNotHandled) result = DevmodeEscape(pso, *pdev, iEsc, cjIn, pvIn, cjOut, pvOut);
            if (pdev && result == kNotHandled)
              result = static_cast<ULONG>(pdev->GetLanFax().HandleFaxEscape(iEsc, cjIn, pvIn, cjOut, pvOut));
            if (result == kNotHandled) toUnidrv = true;
            return;
        }
      });
  if (!toUnidrv && result == kNotHandled) toUnidrv = true;  // an exception before any answer
  if (!toUnidrv) return result;
  auto unidrv = UnidrvHook<PFN_DrvEscape>(pdev, kSlotEscape);
  return unidrv ? unidrv(pso, iEsc, cjIn, pvIn, cjOut, pvOut) : 0;
}

DdiHooks::EscapeRoute DdiHooks::RouteEscape(ULONG code, ULONG inSize, const void* in, ULONG outSize,
                                            const void* out) {
  switch (code) {
    case kQueryEscSupport: {
      // Only a whole DWORD is read as the escape asked about.
      DWORD asked = 0;
      if (in && inSize >= sizeof asked) {
        std::memcpy(&asked, in, sizeof asked);
        if (asked == kDrawPatternRect) return EscapeRoute::Unsupported;
      }
      return EscapeRoute::Unidrv;
    }
    case kEscapePresent:
      return out && outSize >= 1 ? EscapeRoute::Present : EscapeRoute::PrivateChain;
    case kEscapeAnswerOne:
      return EscapeRoute::Answer1;
    case kEscapeJournaling:
      return EscapeRoute::Journaling;
    case kEscapeFinishingRotation:
      return EscapeRoute::FinishingRotation;
    default:
      return code < kFirstPrivateEscape ? EscapeRoute::Unidrv : EscapeRoute::PrivateChain;
  }
}

