// VDevmode::ValidatePaperSize: the paper fields of a public DEVMODEW made consistent with
// the page sizes of the driver's services before they are mapped into the data model.
#include <cstddef>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "common/datamodelids.h"
#include "settings/vdevmode.h"
#include "v2core/appfeatureservicesbase.h"
#include "v2core/pagesize.h"
#include "v2util/cforms.h"
#include "v2util/devicesettings.h"
#include "v2util/exceptions.h"
#include "v2util/operatingsystem.h"
#include "v2util/printer.h"

namespace {

// DMPAPER_TABLOID (3) is kept as DMPAPER_11X17 (17), the same sheet.
constexpr SHORT kTabloid = 3;
constexpr SHORT k11x17 = 17;
constexpr DWORD kSizeBits = DM_PAPERWIDTH | DM_PAPERLENGTH;
// Device setting that turns on the spreadsheet-paper correction, the application it is
// for, and the last paper number that Windows itself defines.
constexpr DWORD kSettingSpreadsheetPaper = 720;
constexpr const WCHAR* kSpreadsheetApplication = u"excel.exe";
constexpr SHORT kPaperA4 = 9;
constexpr SHORT kPaperLetter = 1;

bool FormNameFits(const DEVMODEW* dm) {
  return offsetof(DEVMODEW, dmFormName) + sizeof(dm->dmFormName) <= dm->dmSize;
}

bool HoldsCustomSize(const DEVMODEW* dm) {
  return dm->dmPaperSize == DMPAPER_USER && (dm->dmFields & kSizeBits) == kSizeBits;
}

SHORT TenthsOfMillimetre(const Dimension& d) {
  return static_cast<SHORT>(d.GetValue(kDimensionUnitTenthMillimetre).GetIntValue(kNearestIntegerBias));
}

// dmFormName := at most 31 characters of the page size's form name (or display string).
void WriteFormNameOf(DEVMODEW* dm, const PageSize& size) {
  if (!FormNameFits(dm)) return;
  CXString name = size.GetMsFormName();
  if (name.IsEmpty()) name = size.GetDisplayString();
  std::memset(dm->dmFormName, 0, sizeof(dm->dmFormName));
  const size_t count = std::min<size_t>(name.str().size(), CCHFORMNAME - 1);
  std::memcpy(dm->dmFormName, name.str().data(), count * sizeof(WCHAR));
}

bool SpreadsheetCorrectionOn(HANDLE printer) {
  try {
    Printer printerObject(printer);
    DeviceSettingsManager device(printerObject);
    return device.GetBooleanValueFromAttributeBytes(kSettingSpreadsheetPaper);
  } catch (const VeltoException&) {
    return false;  // a printer whose settings cannot be read has the correction off
  }
}

// The spreadsheet application names built-in forms beyond Windows' own papers by numbers
// that no other driver knows: such a paper becomes the country's default sheet.
void CorrectSpreadsheetPaper(HANDLE printer, DEVMODEW* dm) {
  if (dm->dmPaperSize <= DMPAPER_LAST || !SpreadsheetCorrectionOn(printer)) return;
  VDevmode own(dm, true);
  CXString application;
  own.LoadPropertyBag();
  if (!own.GetPropertyString(VDevmodePropertyId::ApplicationFileName, application) ||
      application.Compare(kSpreadsheetApplication) != 0)
    return;
  CForms forms(printer, false);
  const CFormRecord* form = forms.GetFormW(dm->dmPaperSize);
  if (form && form->dwFlags != FORM_USER)
    dm->dmPaperSize = OperatingSystem::IsMetricCountry() ? kPaperA4 : kPaperLetter;
}

}  // namespace

bool VDevmode::ValidatePaperSize(VDevmode& reader, HANDLE printer, DEVMODEW* devmode,
                                 ApplicationFeatureServicesBase* services) {
  // A DEVMODEW too short for the paper fields has nothing to validate.
  if (!devmode || offsetof(DEVMODEW, dmPaperWidth) + sizeof(devmode->dmPaperWidth) > devmode->dmSize) return false;
  DEVMODEW* dm = devmode;
  CorrectSpreadsheetPaper(printer, dm);
  if (dm->dmPaperSize == kTabloid) dm->dmPaperSize = k11x17;
  if (dm->dmPaperWidth > dm->dmPaperLength) std::swap(dm->dmPaperWidth, dm->dmPaperLength);

  const CXString formName = FormNameFits(dm) ? CXString::FromFixedArray(dm->dmFormName) : CXString();
  std::vector<PageSize> candidates;
  if (services) {
    if ((dm->dmFields & DM_PAPERSIZE) && !HoldsCustomSize(dm)) {
      candidates = services->GetPageSizesByMsId(dm->dmPaperSize, false);
      if (candidates.empty() && !formName.IsEmpty()) candidates = services->GetPageSizesByName(formName);
    }
    if (candidates.empty() && (dm->dmFields & DM_FORMNAME)) candidates = services->GetPageSizesByName(formName);
    if (candidates.empty()) {
      candidates = services->GetPageSizesByDimensions(Dimension(dm->dmPaperWidth, kDimensionUnitTenthMillimetre),
                                                      Dimension(dm->dmPaperLength, kDimensionUnitTenthMillimetre),
                                                      true, true);
    }
  }

  if (!candidates.empty()) {
    const PageSize& p = candidates.front();
    if (p.GetMsId() != 0) {
      if (HoldsCustomSize(dm)) {
        dm->dmFields &= ~DM_PAPERSIZE;
      } else {
        dm->dmPaperSize = static_cast<SHORT>(p.GetMsId());
        dm->dmFields |= DM_PAPERSIZE;
      }
    }
    dm->dmPaperWidth = TenthsOfMillimetre(p.GetWidth());
    dm->dmPaperLength = TenthsOfMillimetre(p.GetLength());
    const bool customType = p.GetType() == kPageSizeTypeUserCustom || p.GetType() == kPageSizeTypeCustom;
    if (customType) dm->dmFields |= kSizeBits;
    if (HoldsCustomSize(dm) || customType) {
      if (FormNameFits(dm)) std::memset(dm->dmFormName, 0, sizeof(dm->dmFormName));
      dm->dmFields &= ~DM_FORMNAME;
    } else {
      WriteFormNameOf(dm, p);
    }
    return true;
  }
  if (!services) return false;

  // Nothing matches: the default paper of the measurement system.
  const PageSize fallback =
      services->GetPageSize(ValueId(services->GetMeasurementSystem() == kMeasurementInch ? kPageSizeLetter : kPageSizeA4));
  dm->dmPaperSize = static_cast<SHORT>(fallback.GetMsId());
  dm->dmPaperWidth = TenthsOfMillimetre(fallback.GetWidth());
  dm->dmPaperLength = TenthsOfMillimetre(fallback.GetLength());
  WriteFormNameOf(dm, fallback);
  dm->dmFields = (dm->dmFields | DM_PAPERSIZE) & ~(kSizeBits | DM_FORMNAME);
  return true;
}
