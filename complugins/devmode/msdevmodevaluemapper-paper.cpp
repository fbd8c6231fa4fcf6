// MsDevmodeValueMapper: the paper writer. The strategy refuses codes 12-14, so the paper
// fields of the public DEVMODEW are written here, with their dmFields bits, and then
// normalised against the page-size dictionary of the services object.
#include <cstddef>
#include <cstring>

#include "common/sourcefile.h"
#include "devmode/msdevmodevaluemapper.h"
#include "v2core/pagesize.h"
#include "v2util/exceptions.h"

namespace {

constexpr const WCHAR* kSourceFile = u"complugins\\msdevmodevaluemapper";
constexpr const WCHAR* kContext = u"MsDevmodeValueMapper::SetMsPaperSizeFeaturesCurrentValues";

// True when the public field at `offset` of `size` bytes lies inside dmSize: a DEVMODEW
// of an older, shorter version has no such field (its bytes are the private part's).
bool FieldFits(const DEVMODEW* dm, size_t offset, size_t size) { return offset + size <= dm->dmSize; }

void ClearFormName(DEVMODEW* dm) {
  if (FieldFits(dm, offsetof(DEVMODEW, dmFormName), sizeof(dm->dmFormName)))
    std::memset(dm->dmFormName, 0, sizeof(dm->dmFormName));
}

// Zeroes dmFormName and copies `name` (fewer than 32 characters, checked by the caller)
// with its terminator; false when the DEVMODEW is too short to have a form name.
bool WriteFormName(DEVMODEW* dm, const CXString& name) {
  if (!FieldFits(dm, offsetof(DEVMODEW, dmFormName), sizeof(dm->dmFormName))) return false;
  std::memset(dm->dmFormName, 0, sizeof(dm->dmFormName));
  const std::u16string& text = name.str();
  std::memcpy(dm->dmFormName, text.data(), text.size() * sizeof(WCHAR));
  return true;
}

}  // namespace

void MsDevmodeValueMapper::SetMsPaperSize(int32_t type, int16_t paperId, int16_t width, int16_t length,
                                          CXString formName) {
  SetMsPaperSizeFeaturesCurrentValues(type, paperId, width, length, formName, true);
}

void MsDevmodeValueMapper::SetMsPaperSizeFeaturesCurrentValues(int32_t type, int16_t paperId, int16_t width,
                                                               int16_t length, CXString formName, bool validate) {
  // Checks first: nothing is written when one fails.
  if (paperId == 0 ? (width == 0 || length == 0) : ((width == 0) != (length == 0)))
    TAMRIX_THROW(ExceptionInvalidPaperSizeData, kContext, u"");
  if (formName.GetLength() >= static_cast<int>(CCHFORMNAME)) TAMRIX_THROW(ExceptionInvalidFormName, kContext, u"");
  DEVMODEW* dm = RequireDevmode(kContext);
  // A DEVMODEW too short for the paper fields has none to write (as for every public field).
  if (!FieldFits(dm, offsetof(DEVMODEW, dmPaperSize), 3 * sizeof(SHORT)))
    TAMRIX_THROW(ExceptionMicrosoftFeatureNotFound, kContext, u"");

  constexpr DWORD kSizeBits = DM_PAPERWIDTH | DM_PAPERLENGTH;
  const bool holdsCustom = dm->dmPaperSize == DMPAPER_USER && (dm->dmFields & kSizeBits) == kSizeBits;
  if (holdsCustom || type == kPageSizeTypeUserCustom) {
    // A custom size stays one: the given id and form name are not used.
    dm->dmPaperSize = DMPAPER_USER;
    dm->dmPaperWidth = width;
    dm->dmPaperLength = length;
    dm->dmFields = (dm->dmFields | kSizeBits) & ~(DM_FORMNAME | DM_PAPERSIZE);
    ClearFormName(dm);
  } else {
    const bool idChanged = dm->dmPaperSize != paperId;
    dm->dmPaperSize = paperId;
    dm->dmFields |= DM_PAPERSIZE;
    dm->dmPaperLength = length;
    dm->dmPaperWidth = width;
    if (type == kPageSizeTypeCustom) {
      dm->dmFields |= kSizeBits;
    } else if (idChanged) {
      dm->dmFields &= ~kSizeBits;
    }
    if (idChanged) {
      if (type == kPageSizeTypeCustom) {
        ClearFormName(dm);
        dm->dmFields &= ~DM_FORMNAME;
      } else {
        // No DM_FORMNAME for a form name the DEVMODEW has no room for.
        if (WriteFormName(dm, formName)) dm->dmFields |= DM_FORMNAME;
      }
    }
  }
  if (validate) ValidateDevmodePaperSize();
}
