// Tamrix::WriteEndPageAnnotation: callback 13 ends the PCL 5 page with its form feed and,
// when the job's settings and client data ask for it, first stamps the annotation box.
#include <memory>

#include "common/datamodelids.h"
#include "common/msfeaturecodes.h"
#include "devmode/msfeaturemanager.h"
#include "settings/vdevmode.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "tamrix/plugin/tamrix.h"
#include "tamrix/raster/endpageannotation.h"
#include "v2util/clientjobdata.h"

namespace {

constexpr DWORD kSettingAnnotation = 931;
constexpr DWORD kAnnotationOff = 10184;
constexpr DWORD kAnnotationOffToo = 10343;
constexpr DWORD kAnnotationFirstPage = 10185;
constexpr DWORD kParameterText = 42;
constexpr DWORD kParameterBox = 43;

// An unset option counts as off. In first-page mode page 1 is stamped and page 2 is not; a value
// outside the named ones stamps every page.
bool AnnotationDue(DWORD mode, DWORD page) {
  if (mode == kNotSet || mode == kAnnotationOff || mode == kAnnotationOffToo) return false;
  return mode != kAnnotationFirstPage || page == 1;
}

}  // namespace

bool Tamrix::WriteEndPageAnnotation(PDEVOBJ pdevobj, HRESULT* result, VOemPdevPcl* pdev) {
  if (!pdevobj || !pdev) return false;
  const bool pcl5 = pdev->IsPcl5();
  // Without a driver interface or with no bytes this does nothing and leaves `*result` alone. Each
  // real write replaces `*result`, so a failed annotation write is hidden by a later form feed
  // that succeeds.
  const auto write = [&](const ByteBuffer& bytes) {
    if (!driver_ || bytes.isEmpty()) return;
    DWORD written = 0;
    const HRESULT hr = driver_->DrvWriteSpoolBuf(pdevobj, const_cast<BYTE*>(bytes.getLpbyte()), bytes.getDword(),
                                                 &written);
    if (result) *result = hr;
  };
  // PCL XL pages get no form feed here, so for them this call has no effect.
  const auto endPage = [&] {
    if (pcl5) write(ByteBuffer(reinterpret_cast<const BYTE*>("\f"), 1));
  };

  // Must stay ahead of the settings reader, which throws on a missing DEVMODE; the page still gets
  // its form feed.
  if (!pdevobj->pPublicDM) {
    endPage();
    return true;
  }
  VDevmode settings(pdevobj->pPublicDM, true);
  if (!AnnotationDue(settings.GetOptionValueFromAttributeBytes(kSettingAnnotation), pdev->GetPageCounter())) {
    endPage();
    return true;
  }

  LONG jobId = 0;
  pdev->GetItemLong(PdevItemId::JobId, &jobId);
  const ClientJobDataReaderWriter clientData(pdevobj->hPrinter, static_cast<DWORD>(jobId));
  CXString text;
  ByteBuffer record;
  AnnotationBox box;
  // A missing text, a missing box record or one that does not parse costs only the stamp: the page
  // is still ended, and false tells the caller that a due annotation was left out.
  if (!clientData.GetStringFromParameterList(kParameterText, text) ||
      !clientData.GetBytesFromParameterList(kParameterBox, record) || !AnnotationBox::Parse(record, &box)) {
    endPage();
    return false;
  }

  const bool doubled = settings.GetOptionValueFromAttributeBytes(kFeatureEdgeToEdge) == kEdgeToEdgeOn;
  bool rotated = false;
  int32_t paperWidth = 0, paperLength = 0;
  // Needed only to learn the orientation and paper size. Without a manager the box is placed as on
  // a portrait page, with both paper measures left at 0.
  std::unique_ptr<MsFeatureManager> manager(
      CreateMsFeatureManager(pdevobj->hPrinter, settings, 3, coreHelper_, nullptr));
  if (manager && static_cast<int32_t>(manager->GetMsFeatureValueEnum(kMsOrientation)) != kOrientationPortrait) {
    rotated = true;
    paperWidth = static_cast<int32_t>(manager->GetMsFeatureValueEnum(kMsPaperWidth));
    paperLength = static_cast<int32_t>(manager->GetMsFeatureValueEnum(kMsPaperLength));
  }
  const AnnotationPlacement place = PlaceAnnotation(box, doubled, rotated, pcl5, paperWidth, paperLength);
  if (pcl5) {
    // The annotation has to go out before the form feed, which ejects the page; sent after it, the
    // box would land on the next sheet.
    write(BuildPcl5Annotation(text, box, place));
    endPage();
  } else {
    write(BuildPclXlAnnotation(text, box, place));
  }
  return true;
}
