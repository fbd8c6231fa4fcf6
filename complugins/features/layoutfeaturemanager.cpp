#include "features/layoutfeaturemanager.h"

#include "common/voempdev.h"
#include "v2util/attributebytes.h"
#include "v2util/driverloadedcontext.h"
#include "v2util/printdriver.h"

namespace {

constexpr uint64_t kKindMask = 0x7C0;
constexpr uint64_t kPostScriptKind = 0x200;
constexpr uint64_t kKind400 = 0x400;
constexpr uint64_t kLayoutMask = 0x6000;
constexpr uint64_t kLayoutCapability = 0x4000;
// Settings read.
constexpr LONG kBookletFeature = 216;   // boolean
constexpr LONG kJobTypeFeature = 36;
constexpr DWORD kJobTypeFax = 7894;
constexpr LONG kLayoutFeature219 = 219;
constexpr DWORD kLayout219Second = 7260;
constexpr LONG kLayoutFeature751 = 751;
constexpr DWORD kLayout751Second = 9685;
constexpr LONG kPaperCollection = 210;
constexpr LONG kPageSizeFeature = 168;
constexpr DWORD kNotSet = 5001;
constexpr DWORD kPageSize6732 = 6732;
constexpr LONG kPagesPerSheetFeature = 215;
constexpr DWORD kTwoUp = 7241;
constexpr LONG kFeature799 = 799;
constexpr DWORD kFeature799Value = 9795;

}  // namespace

void LayoutFeatureManager::InitializeJobLayout(HANDLE printer, AttributeBytesReader& settings) {
  kindWord_ = PrintDriver::GetDriverCapability(printer, kKindMask);
  capability4000_ = (PrintDriver::GetDriverCapability(printer, kLayoutMask) & kLayoutCapability) != 0;
  const bool booklet = settings.GetBooleanValueFromAttributeBytes(kBookletFeature);
  bool paperPresent = false;
  const AttributeBytesIndexedList paper = settings.GetCollectionFromAttributeBytes(kPaperCollection, &paperPresent);
  const DWORD pageSize = paperPresent ? paper.GetOptionValueOrNewId(kPageSizeFeature) : kNotSet;
  secondLayoutMode_ = settings.GetOptionValueFromAttributeBytes(kJobTypeFeature) != kJobTypeFax &&
                      (settings.GetOptionValueFromAttributeBytes(kLayoutFeature219) == kLayout219Second ||
                       (settings.GetOptionValueFromAttributeBytes(kLayoutFeature751) == kLayout751Second &&
                        paperPresent && pageSize != kNotSet && pageSize != kPageSize6732));
  directLayout_ = booklet && (kindWord_ & kPostScriptKind) && !capability4000_;
  clientLayout_ = booklet && !directLayout_ && !(kindWord_ & kKind400);
}

void LayoutFeatureManager::ApplyJobLayoutToPdevItems(PDEVOBJ pdevobj, AttributeBytesReader& settings) {
  if (!pdevobj || !pdevobj->pdevOEM) return;
  InitializeJobLayout(pdevobj->hPrinter, settings);
  const LONG layoutMode = secondLayoutMode_ ? 2 : 1;
  LONG mode = directLayout_ ? layoutMode : 0;
  if (capability4000_ && clientLayout_ && (kindWord_ & kPostScriptKind) && !DriverLoadedContext::IsSpoolerContext())
    mode = layoutMode;
  auto* pdev = static_cast<VOemPdev*>(pdevobj->pdevOEM);
  pdev->SetItemLong(PdevItemId::JobLayout, mode);
  const bool second = settings.GetOptionValueFromAttributeBytes(kPagesPerSheetFeature) == kTwoUp &&
                      settings.GetOptionValueFromAttributeBytes(kFeature799) == kFeature799Value;
  pdev->SetItemLong(PdevItemId::JobLayout2, second ? 1 : 0);
}
