// Layout rules: the orientation a job really prints in once N-up and booklet have turned
// the sheet, the paper's size and feed edge, whether finishing positions turn with the
// page image, and the printable area and resolution checks.
#pragma once

#include <array>
#include <vector>

#include "common/datamodelids.h"
#include "ddi/devmode.h"
#include "ddi/printoem.h"
#include "v2util/cxstring.h"
#include "win/types.h"

class ApplicationFeatureServicesBase;
class AttributeBytesReader;
class VOemPdev;
class FeatureServices;
class ProductData;
class VDevmode;
class WorkflowModuleObject;

// 5010 or 5011: dmOrientation 1 is portrait, any other value landscape; 2-up or 6-up
// (feature 215 = 7241 or 7243) or booklet (boolean feature 216) turns the sheet, so the
// answer flips. Throws ExceptionInvalidArgumentNullPointer for a null DEVMODEW.
int32_t GetEffectiveOrientationFromDevmode(const DEVMODEW* devmode, FeatureServices& services);

// ---- Finishing position, orientation and feed edge.

// What the layout rules read from the job's DEVMODE mapping (the feature manager, which
// lives in a folder above this one and is handed in through this view).
class MsLayoutValues {
 public:
  virtual ~MsLayoutValues() = default;
  // Value enum of an MS feature code (3 orientation, 24 output format).
  virtual int GetMsFeatureValueEnum(int32_t code) = 0;
  // Number of an integer MS feature code (13 paper width, 14 length; tenths of a mm).
  virtual int GetMsIntegerFeatureValue(int32_t code) = 0;
  // The driver's capability word (0x200 PostScript, 0x80 PCL 5, 0x40 PCL XL).
  virtual uint64_t GetDriverCapabilityWord() = 0;
};

// What the finishing rules read of the PDEV: its items (11 side job, 24 first page's
// orientation) and the number of pages started so far.
struct LayoutPdevFacts {
  VOemPdev* items = nullptr;
  DWORD pageCounter = 0;
};

// A paper size packed as width (low 32 bits) and length (high 32 bits), tenths of a mm.
inline constexpr uint64_t PackPaperSize(uint32_t width, uint32_t length) {
  return (static_cast<uint64_t>(length) << 32) | width;
}
inline constexpr uint32_t PaperWidthOf(uint64_t size) { return static_cast<uint32_t>(size); }
inline constexpr uint32_t PaperLengthOf(uint64_t size) { return static_cast<uint32_t>(size >> 32); }

// MS orientation (code 3), flipped by 2-up or 6-up (215 = 7241 or 7243) or booklet (216).
int32_t GetEffectiveOrientation(AttributeBytesReader& reader, MsLayoutValues& ms);
// Whether the page image is turned: on PostScript drivers portrait N-up, on others
// landscape N-up; landscape booklets on every driver.
bool IsOrientationRotated(AttributeBytesReader& reader, MsLayoutValues& ms);
// The job's paper: the settings' own size (477/210/164) when the job is no fax and a paper
// source setting (751 = 9685 or 219 = 7260) says so and the size is there, else the
// DEVMODE's (MS codes 13 and 14). Packed as above.
uint64_t GetPaperSizeTenthsMm(AttributeBytesReader& reader, MsLayoutValues& ms);
// Whether the paper is within 1 mm (under 10 tenths) of an envelope size in both sides.
bool IsEnvelopeSize(ProductData* productData, AttributeBytesReader& reader, uint64_t size);
// Whether the paper is fed short edge first: always on short-edge-only products; never
// for envelopes on families 8431, 8433 and 8434; never with both sides in 139-298 mm.
bool IsShortEdgeFeed(ProductData* productData, AttributeBytesReader& reader, uint64_t size);
// Whether the finishing position turns with the page image: false for fax jobs, side
// jobs and PostScript output without finishing; else the family's rule set, then the
// user's rotation rule. `countFromFirstPage` makes the page-counter test hold from page 1
// (else from page 2).
bool IsFinishingPositionRotated(ProductData* productData, AttributeBytesReader& reader, MsLayoutValues& ms,
                                const LayoutPdevFacts& pdev, bool countFromFirstPage);
// The variant for products with VCPT support: one rule set, the user rule flipping.
bool IsFinishingPositionRotatedVcpt(ProductData* productData, AttributeBytesReader& reader, MsLayoutValues& ms,
                                    const LayoutPdevFacts& pdev, bool countFromFirstPage);

// ---- Printable area and resolution checks.

// One line of a product's margin table: ten numbers in micrometres (paper width and
// height; portrait printable width, height, left and top margin; landscape printable
// height, width, top and left margin).
struct MarginRecord {
  std::array<int32_t, 10> field{};
  int32_t PaperWidth() const { return field[0]; }
  int32_t PaperHeight() const { return field[1]; }
  // Sum of the four margins, which tells the two B5 sizes apart.
  int64_t MarginSum() const { return int64_t{field[4]} + field[5] + field[8] + field[9]; }
};

// Size of the printable-area record of GetPDEVAdjustment's type 8 and the escape: left,
// top, width, height (signed 32-bit, device pixels).
inline constexpr DWORD kPrintableAreaRecordSize = 16;

// The lines of section `section` of the margin INI at `path` that carry at least ten
// numbers ("x", "=", "{" and "}" count as blanks; a field that is no number reads as 0).
// A missing file or section gives no lines.
std::vector<MarginRecord> ReadMarginTableSection(const CXString& section, const CXString& path);

// The printable area of the DEVMODE's paper at its resolution. `leftTop` receives the
// left and top margin; `widthHeight` holds the page width and height and receives the
// printable ones (device pixels). The product's margin table for the driver kind of
// `capabilityWord` decides when it lists the paper (`matched` set to 1); otherwise fixed
// margins of 0.16 inch (4 mm products, PCL XL) or 0.25 inch (PCL 5) apply. False, and
// the record untouched, for another driver kind without a table line, and for a DEVMODE
// whose resolution is not a positive number of dots per inch.
bool GetPrintableMargins(ProductData* productData, HANDLE printer, uint64_t capabilityWord, const DEVMODEW* devmode,
                         int32_t* leftTop, int32_t* widthHeight, DWORD* matched);

// The printable-area question on a 16-byte record (see above) for the devobj's printer
// and public DEVMODE: S_OK and nothing done for another record size, without product data
// or, unless `force`, for edge-to-edge printing; E_FAIL when `reader` has no DEVMODE. An
// adjustment ORs 1 into `done`. `type` and `reserved` are not used.
HRESULT QueryPrintableAreaForProduct(ProductData* productData, VDevmode& reader, PDEVOBJ devobj, DWORD type,
                                     void* record, DWORD recordSize, bool reserved, bool force, BOOL* done,
                                     DWORD* matched);
// As above with the product data of the workflow module's object.
HRESULT QueryPrintableArea(WorkflowModuleObject* module, VDevmode& reader, PDEVOBJ devobj, DWORD type, void* record,
                           DWORD recordSize, bool reserved, bool force, BOOL* done, DWORD* matched);

// Replaces a requested resolution (dots per inch, horizontal and vertical) that the
// printer does not support, or 200 dpi outside a fax job, by the product's default, also
// in the devobj's public DEVMODE, and sets `done`. Always answers 0.
DWORD ValidateRequestedResolution(ApplicationFeatureServicesBase& services, VDevmode& reader, PDEVOBJ devobj,
                                  DWORD* resolution, BOOL* done);
