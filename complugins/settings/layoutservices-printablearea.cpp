// Printable area from the product's margin table (or fixed margins) and the check of a
// requested resolution.
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>

#include "common/datamodelids.h"
#include "common/drivercapability.h"
#include "settings/layoutservices.h"
#include "settings/vdevmode.h"
#include "v2core/appfeatureservicesbase.h"
#include "v2core/resolution.h"
#include "v2util/number.h"
#include "v2util/printdriver.h"
#include "v2util/productdata.h"
#include "win/kernel.h"
#include "workflow/workflowmodule.h"

namespace {

constexpr int32_t kMarginIniPath = 16;
constexpr DWORD kSectionChars = 4096;
constexpr short kB5EnvelopePaper = 34;
constexpr double kMicrometresPerInch = 25400.0;

// Section of the table for a driver kind.
const WCHAR* SectionFor(uint64_t capabilityWord) {
  // PCL5 is tested first, so a word with both bits set reads the PCL5 section.
  if (capabilityWord & msdriver::kKindPcl5) return u"PCL5";
  if (capabilityWord & msdriver::kKindPclXl) return u"PCL6";
  return u"OTHER";
}

// One field: the decimal number at its start, 0 when there is none; micrometres in
// single precision, rounded to whole micrometres.
int32_t ReadField(const std::u16string& text) {
  // A character outside ASCII becomes "?", which stops strtof there, so the digits before it still
  // count.
  std::string ascii;
  for (char16_t c : text) ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  const float value = std::strtof(ascii.c_str(), nullptr);
  // The bound keeps the rounded value inside int32_t; infinities and NaN would have no defined
  // conversion.
  if (!std::isfinite(value) || std::fabs(value) > 2e9f) return 0;
  return static_cast<int32_t>(std::lround(value));
}

// Comparing in millimetres brings together sizes that come in different units: 499 points is
// 176.04 mm and 709 points is 250.12 mm, which must equal a 176 x 250 mm sheet.
bool SameMillimetres(const Dimension& a, const Dimension& b) {
  return Dimension::IsEquivalent(a, b, kDimensionUnitMillimetre, 0, 0.499999);
}

int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

// Gives one record for each line with at least ten fields, in file order. An empty path or a
// missing or empty section gives an empty vector, which sends GetPrintableMargins to its fixed
// margins.
std::vector<MarginRecord> ReadMarginTableSection(const CXString& section, const CXString& path) {
  std::vector<MarginRecord> records;
  if (path.IsEmpty()) return records;
  std::u16string buffer(kSectionChars, u'\0');
  const DWORD length = GetPrivateProfileSectionW(section.c_str(), buffer.data(), kSectionChars, path.c_str());
  if (length == 0) return records;
  // Lines follow each other, each ended by a NUL, up to the empty line that ends the data.
  size_t pos = 0;
  // The API ends its data with two NULs even when the section is too long and gets cut, so the
  // search for a line's end succeeds and the loop stops at the empty line.
  while (pos < buffer.size() && buffer[pos] != u'\0') {
    const size_t end = buffer.find(u'\0', pos);
    std::u16string line = buffer.substr(pos, end - pos);
    pos = end + 1;
    std::vector<std::u16string> fields;
    std::u16string current;
    for (char16_t c : line) {
      // A run of separators counts as one, because empty fields are not stored: "10 x 20 = {30}"
      // gives the fields 10, 20 and 30.
      const bool blank = c == u' ' || c == u'\t' || c == u'x' || c == u'=' || c == u'{' || c == u'}';
      if (!blank) {
        current.push_back(c);
      } else if (!current.empty()) {
        fields.push_back(current);
        current.clear();
      }
    }
    if (!current.empty()) fields.push_back(current);
    // Shorter lines are dropped, as the ten reads below need ten fields; fields beyond the tenth
    // are ignored.
    if (fields.size() < 10) continue;
    MarginRecord record;
    for (size_t i = 0; i < 10; ++i) record.field[i] = ReadField(fields[i]);
    records.push_back(record);
  }
  return records;
}

// Looks for the paper in the margin table first and falls back to a fixed margin. A table row
// overwrites both pairs, while the fixed margin shrinks widthHeight in place, so the caller must
// pass the full size in dots there. On false both pairs are unchanged. `matched` becomes 1 only
// for a table row, so true with 0 means fixed margins.
bool GetPrintableMargins(ProductData* productData, HANDLE printer, uint64_t capabilityWord, const DEVMODEW* devmode,
                         int32_t* leftTop, int32_t* widthHeight, DWORD* matched) {
  if (matched) *matched = 0;
  if (!devmode || !leftTop || !widthHeight) return false;
  // Negative values are DMRES_ quality codes, not dots per inch: no margins can be had.
  const int32_t dpiX = devmode->dmPrintQuality;
  const int32_t dpiY = devmode->dmYResolution;
  if (dpiX <= 0 || dpiY <= 0) return false;

  const std::vector<MarginRecord> table =
      productData ? ReadMarginTableSection(SectionFor(capabilityWord), productData->GetPath(kMarginIniPath))
                  : std::vector<MarginRecord>();
  if (!table.empty()) {
    const Dimension paperWidth(devmode->dmPaperWidth, kDimensionUnitTenthMillimetre);
    const Dimension paperLength(devmode->dmPaperLength, kDimensionUnitTenthMillimetre);
    // 176 x 250 mm is both B5 paper and the B5 envelope; the table may list both.
    const bool ambiguousB5 = SameMillimetres(paperWidth, Dimension(499, kDimensionUnitPoint)) &&
                             SameMillimetres(paperLength, Dimension(709, kDimensionUnitPoint));
    // Size alone cannot settle this case, so the paper code decides which of the two rows is
    // wanted.
    const bool envelope = ambiguousB5 && devmode->dmPaperSize == kB5EnvelopePaper;
    const MarginRecord* chosen = nullptr;
    // For other sizes the first matching row ends the search. For the B5 size the scan runs on and
    // keeps the smallest margin sum for the envelope or the largest for paper; on a tie the
    // earlier row stays.
    for (const MarginRecord& r : table) {
      if (!SameMillimetres(Dimension(r.PaperWidth(), kDimensionUnitMicrometre), paperWidth) ||
          !SameMillimetres(Dimension(r.PaperHeight(), kDimensionUnitMicrometre), paperLength))
        continue;
      if (!chosen) {
        chosen = &r;
        if (!ambiguousB5) break;
      } else if (envelope ? r.MarginSum() < chosen->MarginSum() : r.MarginSum() > chosen->MarginSum()) {
        chosen = &r;
      }
    }
    if (chosen) {
      const auto& f = chosen->field;
      // An orientation other than portrait takes the landscape columns, which hold height before
      // width and top before left, the reverse of the portrait ones.
      const bool portrait = devmode->dmOrientation == DMORIENT_PORTRAIT;
      const int32_t width = portrait ? f[2] : f[7];
      const int32_t height = portrait ? f[3] : f[6];
      const int32_t left = portrait ? f[4] : f[9];
      const int32_t top = portrait ? f[5] : f[8];
      // Micrometres become dots at the resolution of the same axis: 4233 at 600 dpi is 99.99,
      // rounded to 100.
      leftTop[0] = Round(left / kMicrometresPerInch * dpiX);
      leftTop[1] = Round(top / kMicrometresPerInch * dpiY);
      widthHeight[0] = Round(width / kMicrometresPerInch * dpiX);
      widthHeight[1] = Round(height / kMicrometresPerInch * dpiY);
      if (matched) *matched = 1;
      return true;
    }
  }

  double margin = 0;  // inches
  // Asked before the driver kind, so such a product gets 0.16 inch (about 4 mm) even with a PCL5
  // driver. With neither this nor a PCL kind there is no fixed margin and the caller's area stays.
  if (productData && productData->DoesPCLSupport4MMMargins())
    margin = 0.16;
  else if (capabilityWord & msdriver::kKindPcl5)
    margin = 0.25;
  else if (capabilityWord & msdriver::kKindPclXl)
    margin = 0.16;
  else
    return false;
  leftTop[0] = Round(margin * dpiX);
  leftTop[1] = Round(margin * dpiY);
  // Needs leftTop from the lines above, taken off both sides: 0.16 inch at 600 dpi is 96 dots, so
  // a width of 4960 becomes 4768.
  widthHeight[0] -= 2 * leftTop[0];
  widthHeight[1] -= 2 * leftTop[1];
  return true;
}

// Most cases that do not apply answer S_OK with the record, `done` and `matched` untouched, so
// callers must look at `done` to learn of a change. Only a reader without a devmode is a failure.
HRESULT QueryPrintableAreaForProduct(ProductData* productData, VDevmode& reader, PDEVOBJ devobj, DWORD type,
                                     void* record, DWORD recordSize, bool reserved, bool force, BOOL* done,
                                     DWORD* matched) {
  if (!record || recordSize != kPrintableAreaRecordSize) return S_OK;
  if (!reader.GetDevmode()) return E_FAIL;
  if (!productData || !devobj) return S_OK;
  // An edge-to-edge job keeps the area it came with, unless the caller forces the margins.
  if (!force && reader.GetOptionValueFromAttributeBytes(kFeatureEdgeToEdge) == kEdgeToEdgeOn) return S_OK;
  const uint64_t word = PrintDriver::GetDriverCapability(devobj->hPrinter, msdriver::kKindMask);
  // The record may lie at any address: read and write it byte-wise.
  int32_t area[4];
  std::memcpy(area, record, sizeof area);
  const bool adjusted = GetPrintableMargins(productData, devobj->hPrinter, word, devobj->pPublicDM, area, area + 2,
                                            matched);
  if (adjusted) std::memcpy(record, area, sizeof area);
  // Combined with OR so that a flag set earlier by the caller survives when nothing is adjusted
  // here.
  if (done) *done |= adjusted ? 1 : 0;
  return S_OK;
}

// Without a module there is no product data, so the call ends with S_OK and an unchanged record,
// not with fixed margins.
HRESULT QueryPrintableArea(WorkflowModuleObject* module, VDevmode& reader, PDEVOBJ devobj, DWORD type, void* record,
                           DWORD recordSize, bool reserved, bool force, BOOL* done, DWORD* matched) {
  ProductData* productData = module ? module->GetProductData() : nullptr;
  return QueryPrintableAreaForProduct(productData, reader, devobj, type, record, recordSize, reserved, force, done,
                                      matched);
}

// The return value is 0 in every case; a replaced resolution shows only in `resolution`, the
// devmode and `done`, which is left alone when the request stands.
DWORD ValidateRequestedResolution(ApplicationFeatureServicesBase& services, VDevmode& reader, PDEVOBJ devobj,
                                  DWORD* resolution, BOOL* done) {
  if (!resolution) return 0;
  const int32_t x = static_cast<int32_t>(resolution[0]);
  const int32_t y = static_cast<int32_t>(resolution[1]);
  // 200 dpi belongs to fax jobs.
  const bool force = (x == 200 || y == 200) && reader.GetOptionValueFromAttributeBytes(kFeatureJobType) != kJobFax;
  // Outside fax jobs a request with 200 on either axis is replaced without asking whether it is
  // supported.
  if (!force && services.IsResolutionSupported(Resolution(x, y, kResolutionUnitsDpi))) return 0;
  const Resolution fallback = services.GetDefaultResolution();
  // Narrowed to 16 bits because the devmode fields are that wide; the array gets the same narrowed
  // values, so both agree.
  const int16_t newX = static_cast<int16_t>(fallback.GetCrossFeedValue());
  const int16_t newY = static_cast<int16_t>(fallback.GetFeedValue());
  resolution[0] = static_cast<DWORD>(static_cast<int32_t>(newX));
  resolution[1] = static_cast<DWORD>(static_cast<int32_t>(newY));
  // The public devmode must follow, since GetPrintableMargins takes its dots per inch from there.
  if (devobj && devobj->pPublicDM) {
    devobj->pPublicDM->dmPrintQuality = newX;
    devobj->pPublicDM->dmYResolution = newY;
  }
  if (done) *done = 1;
  return 0;
}
