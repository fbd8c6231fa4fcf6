// MSDeviceCapabilities: the spooler's forms database, its CRC, the forms the model's page
// sizes add to it, and the MS paper ids the forms give the page sizes.
#include <algorithm>

#include "ddi/devmode.h"
#include "devicecaps/msdevicecapabilities.h"
#include "v2core/datasource.h"
#include "v2core/mediahandler.h"
#include "v2util/cforms.h"
#include "v2util/crc32.h"
#include "v2util/exceptions.h"
#include "v2util/operatingsystem.h"
#include "v2util/printdriver.h"
#include "v2util/textresourceloader.h"

namespace {

// Links the spooler's form list and the model's page sizes in both directions. AddMissingForms
// writes the standard page sizes to the spooler as printer forms, through a CForms object of its
// own. BuildMsFormList goes the other way: it takes a form's position in the list as its paper id
// and stores id and form name in the matching page sizes. It reads the snapshot in forms_, which
// GetFormsDatabaseCRC loads, so that call has to come first; without a snapshot the page sizes
// stay as they are.
constexpr int kSkippedFormIds[] = {3, 48, 49, 52};
constexpr UINT kEnvelopeMarkResources[] = {2189, 1930};

// Spooler form sizes are in thousandths of a millimetre, so A4 becomes 210000 x 297000; the cast
// drops any fraction left after the bias.
LONG Micrometres(const Dimension& d) {
  return static_cast<LONG>(d.GetDoubleValue(kDimensionUnitMicrometre, 0, kNearestIntegerBias));
}

// An envelope form names itself so: resource 2189, "Envelope", resource 1930 or "Env.".
bool IsEnvelopeForm(const CXString& name) {
  const CXString marks[] = {TextResourceLoader::LoadStringW(kEnvelopeMarkResources[0]), CXString(u"Envelope"),
                            TextResourceLoader::LoadStringW(kEnvelopeMarkResources[1]), CXString(u"Env.")};
  // An empty mark is passed over, so a resource that loads as an empty string never decides the
  // answer.
  for (const CXString& mark : marks)
    if (!mark.IsEmpty() && name.Find(mark) >= 0) return true;
  return false;
}

}  // namespace

// Replaces the forms_ snapshot as a side effect, so record pointers taken from the previous one
// are dangling afterwards. The CRC runs over the raw records in list order, so a mere reordering
// of the forms changes it too.
DWORD MSDeviceCapabilities::GetFormsDatabaseCRC() {
  forms_.reset();
  try {
    forms_ = std::make_unique<CForms>(printer_, true);
  } catch (const ExceptionUserFailure&) {
    // A failed load and an empty list both give the seed; they differ in forms_, which is null
    // only after the failure.
    return kCacheSeed;
  }
  if (forms_->GetFormCount() == 0) return kCacheSeed;
  return Crc32::GetCrc(reinterpret_cast<const BYTE*>(forms_->GetFormRecords()),
                       static_cast<DWORD>(forms_->GetFormCount()) * sizeof(CFormRecord), kCacheSeed);
}

void MSDeviceCapabilities::AddMissingForms() {
  if (printer_ != nullptr && printer_ != INVALID_HANDLE_VALUE) {
    try {
      CForms forms(printer_, true);
      MediaHandler* media = Media();
      if (media) {
        media->PrepareForFormSync(true);
        for (const PageSize& page : media->GetPageSizes(kPageSizeGroupStandard)) {
          const CXString name = page.GetDisplayString();
          const LONG width = Micrometres(page.GetWidth());
          const LONG length = Micrometres(page.GetLength());
          // FORM_INFO_1W takes a non-const name pointer, so this mutable copy has to live until
          // AddFormW or SetFormW has returned.
          std::u16string nameText(name.view());
          FORM_INFO_1W info{};
          info.Flags = 2;  // FORM_PRINTER
          info.pName = nameText.data();
          info.Size = {width, length};
          info.ImageableArea = {0, 0, width, length};
          const CFormRecord* existing = forms.GetFormW(name);
          if (!existing) {
            forms.AddFormW(printer_, &info);
          } else if (existing->dwFlags == 1) {
            // A built-in form stays as the spooler defines it.
          } else if (existing->dwFlags == 2 && existing->Size.cx == width && existing->Size.cy == length &&
                     existing->ImageableArea.left == 0 && existing->ImageableArea.top == 0 &&
                     existing->ImageableArea.right == width && existing->ImageableArea.bottom == length) {
            // Already as the model defines it.
          } else {
            // Reached by a printer form whose size or imageable area differs, and by a user form
            // (flag 0) of the same name even if its size already matches.
            forms.SetFormW(printer_, name, &info);
          }
        }
      }
    } catch (const ExceptionUserFailure&) {
    }
  }
  // Reached also without a printer handle and after a caught ExceptionUserFailure: the bit records
  // that the pass was made, not that forms were added.
  stateBits_ |= kStateFormsCompleted;
}

void MSDeviceCapabilities::BuildMsFormList(FeatureDefinitionInterface& definitions) {
  const bool vista = OperatingSystem::IsOsVersionVistaOrLater();
  CXString manufacturer;
  // A failed lookup leaves the manufacturer empty but does not stop the numbering; the keyword key
  // built further down then ends in its colon.
  try {
    manufacturer = PrintDriver::GetDriverInfo(printer_, 6).pszMfgName;
    if (manufacturer.IsEmpty()) {
      manufacturer = PrintDriver::GetDeviceFeatureValueString(printer_, u"xManufacturer");
      manufacturer.Replace(CXString(u"\""), CXString());
    }
  } catch (const ExceptionPrintDriverFailure&) {
  }
  if (!forms_ || forms_->GetFormCount() == 0) return;
  MediaHandler* media = definitions.GetMediaHandler();
  if (!media) return;
  std::vector<ValueId> added;
  added.reserve(256);
  const CFormRecord* records = forms_->GetFormRecords();
  const int count = forms_->GetFormCount();
  for (int i = 0; i < count; ++i) {
    const CFormRecord& form = records[i];
    // Ids are one-based positions, so index 8 gives id 9. The skips below use continue and leave
    // the position alone, so later forms keep their ids.
    const int msId = i + 1;
    if (std::find(std::begin(kSkippedFormIds), std::end(kSkippedFormIds), msId) != std::end(kSkippedFormIds)) continue;
    if (form.Size.cx > form.Size.cy) continue;
    const Dimension width(form.Size.cx, kDimensionUnitMicrometre);
    const Dimension length(form.Size.cy, kDimensionUnitMicrometre);
    const CXString name = CXString::FromFixedArray(form.szName);
    if (form.dwFlags == 0) {
      // User forms become new page sizes without a search for an existing size, and their values
      // are collected for the option list at the end.
      added.push_back(media->AddNewMsForm(width, length, ValueId(kPageSizeKindValue), true, msId, name));
    } else if (msId <= DMPAPER_LAST) {
      if (media->AnyExist(width, length)) {
        std::vector<PageSize> sizes = media->GetPageSizes(width, length, true, false);
        const bool envelope = IsEnvelopeForm(name);
        for (PageSize& size : sizes) {
          const int32_t type = size.GetType();
          if (type != kPageSizeTypeStandard && type != kPageSizeTypeStandardEnvelope) continue;
          // When several page sizes share these dimensions, the form's name decides whether the
          // envelope or the plain type gets the id. A single match takes it whichever of the two
          // types it has.
          if (sizes.size() > 1 && type != (envelope ? kPageSizeTypeStandardEnvelope : kPageSizeTypeStandard)) continue;
          // The first form to reach a page size wins: a later one of equal dimensions does not
          // replace the id and supplies its name only where none is set.
          if (size.GetMsId() == 0) {
            size.SetMsFormName(name);
            size.SetMsId(static_cast<uint16_t>(msId));
          } else if (size.GetMsFormName().IsEmpty()) {
            size.SetMsFormName(name);
          }
        }
      } else {
        media->AddNewMsForm(width, length, ValueId(kPageSizeKindValue), false, msId, name);
      }
    } else {
      // Ids above DMPAPER_LAST are matched by form name instead of dimensions.
      std::vector<PageSize> sizes = media->GetPageSizes(name);
      for (PageSize& size : sizes) {
        if (size.GetMsId() == 0) size.SetMsId(static_cast<uint16_t>(msId));
        if (!vista) continue;
        const CXString key = size.GetMsPageMediaSizeOptionName() + u":" + manufacturer;
        // Index DMPAPER_LAST - 1 holds the form with id DMPAPER_LAST. The first other record whose
        // keyword equals option name, colon and manufacturer wins, and its id replaces even one
        // that was set before this loop.
        for (int k = DMPAPER_LAST - 1; k < count; ++k) {
          if (k + 1 == msId) continue;
          if (CXString::FromFixedArray(records[k].szKeyword).Compare(key) == 0) {
            size.SetMsId(static_cast<uint16_t>(k + 1));
            break;
          }
        }
      }
    }
  }
  if (!added.empty()) definitions.SetOptionValues(FeatureIdWithContext{210, 168}, added, true);
}
