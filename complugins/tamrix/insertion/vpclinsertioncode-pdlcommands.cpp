// The page-setting command tables that several controller families share, the product's
// per-model overrides of built-in commands, and the rules every page-setting writer
// follows: the orientation code, the PCL XL duplex row and the re-arming of the PCL 5
// page set-up after a change.
#include <iterator>

#include "common/datamodelids.h"
#include "devmode/mslayoutvalues.h"
#include "settings/layoutservices.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "tamrix/pdev/pdlinsertionlist.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "v2core/identifiers.h"
#include "v2util/productdata.h"

namespace {

constexpr BYTE kXlOrientation0[] = {0xC0, 0x00, 0xF8, 0x28};
constexpr BYTE kXlOrientation1[] = {0xC0, 0x01, 0xF8, 0x28};
constexpr BYTE kXlOrientation2[] = {0xC0, 0x02, 0xF8, 0x28};
constexpr BYTE kXlOrientation3[] = {0xC0, 0x03, 0xF8, 0x28};
constexpr BYTE kXlSimplexFront[] = {0xC0, 0x00, 0xF8, 0x34};     // SimplexPageMode 0
constexpr BYTE kXlDuplexVertical[] = {0xC0, 0x01, 0xF8, 0x35};   // DuplexPageMode: vertical binding
constexpr BYTE kXlDuplexHorizontal[] = {0xC0, 0x00, 0xF8, 0x35};  // DuplexPageMode: horizontal binding

// The colour configuration of a colour page: Configure Image Data (3 planes of 8 bits),
// the white and black references, the colour treatment, the render algorithm.
constexpr BYTE kColorConfiguration[] = {
    0x1B, 0x2A, 0x76, 0x36, 0x57, 0x00, 0x03, 0x08, 0x08, 0x08, 0x08,                    // \e*v6W + 6 bytes
    0x1B, '*', 'v', '0', 'a', '0', 'b', '0', 'c', '7', 'i', '2', '5', '5', 'a', '2', '5',  // white and black
    '5', 'b', '2', '5', '5', 'c', '0', 'I',                                                // references
    0x1B, 0x2A, 0x6F, 0x33, 0x57, 0x06, 0x04, 0x00,                                      // \e*o3W + 3 bytes
    0x1B, '*', 't', '3', 'J'};
static_assert(sizeof kColorConfiguration == 49);

}  // namespace

const PdlCommandRow kOrientationPcl5Rows[4] = {Row(5600, "\x1b&l0O"), Row(5601, "\x1b&l1O"), Row(5602, "\x1b&l2O"),
                                               Row(5603, "\x1b&l3O")};
const PdlCommandRow kOrientationPclXlRows[4] = {Row(5600, kXlOrientation0), Row(5601, kXlOrientation1),
                                                Row(5602, kXlOrientation2), Row(5603, kXlOrientation3)};
const XlCodeRow kOrientationXlCodeRows[4] = {{5600, 0}, {5601, 1}, {5602, 2}, {5603, 3}};

const PdlCommandRow kDuplexPcl5Rows[3] = {Row(kOneSided, "\x1b&l0S"), Row(kLongEdge, "\x1b&l1S"),
                                          Row(kShortEdge, "\x1b&l2S")};
const PdlCommandRow kDuplexPclXlRows[3] = {Row(kOneSided, kXlSimplexFront), Row(kLongEdge, kXlDuplexVertical),
                                           Row(kShortEdge, kXlDuplexHorizontal)};

const PdlCommandRow kColorModePcl5Rows[2] = {Row(kColour, "\x1b*v1N\x1b*v1O\x1b*l184O"), Row(0, "\x1b&b1M\x1b*t5J")};
const PdlCommandRow kColorConfigPcl5Rows[2] = {Row(kColour, kColorConfiguration), {0, 0, nullptr}};

bool VPCLInsertionCode::QueueBytes(LONG id, const BYTE* bytes, DWORD count, LONG point, LONG rule) {
  PdlInsertion ins;
  return list_ && SetInsertion(ins, id, bytes, count, point, rule) && list_->AddInsertion(ins);
}

bool VPCLInsertionCode::QueueBuffer(LONG id, const ByteBuffer& bytes, LONG point, LONG rule) {
  return QueueBytes(id, bytes.getLpbyte(), bytes.getDword(), point, rule);
}

bool VPCLInsertionCode::QueueText(LONG id, const CXString& text, LONG point, LONG rule) {
  PdlInsertion ins;
  return list_ && SetInsertionFromString(ins, id, text, point, rule) && list_->AddInsertion(ins);
}

bool VPCLInsertionCode::QueueRow(const PdlCommandRow& row, LONG id, LONG point, LONG rule) {
  if (row.count <= 0) return false;
  return QueueBytes(id, row.bytes, static_cast<DWORD>(row.count), point, rule);
}

bool VPCLInsertionCode::InsertProductPdlCommand(int32_t feature, int32_t valueId, int32_t point, int32_t rule,
                                                int32_t pdl) {
  ProductData* product = givenProductData_ ? givenProductData_ : ModuleProductData();
  if (!product) return false;
  const CXString featureName = FeatureId(feature).GetName();
  const CXString valueName = ValueId(valueId).GetValueName();
  // One buffer for both questions: a failed question leaves what an earlier one found.
  ByteBuffer buffer;
  bool queued = false;
  const auto ask = [&](const CXString& option) {
    if (product->GetPDLCommand(featureName, option, static_cast<uint32_t>(pdl), buffer, nullptr, CXString(), true)) {
      QueueBuffer(feature, buffer, point, rule);
      queued = true;
    }
  };
  if (!valueName.IsEmpty()) ask(CXString());
  ask(valueName);
  return queued;
}

int32_t VPCLInsertionCode::GetOrientationCode() {
  bool finishingRotated = false;
  if (reader_ && featureManager_) {
    MsFeatureManagerLayoutValues ms(*featureManager_);
    const LayoutPdevFacts facts{pdev_, pdev_ ? pdev_->GetPageCounter() : 0};
    ProductData* product = givenProductData_ ? givenProductData_ : ModuleProductData();
    finishingRotated = IsFinishingPositionRotated(product, *reader_, ms, facts, false);
  }
  const bool rotated = (rotation_ == kRotated180) != finishingRotated;
  return (rotated ? kRotated180 : kNotRotated) + (orientation_ != kOrientationPortrait ? 1 : 0);
}

const PdlCommandRow& VPCLInsertionCode::GetDuplexPclXlRow() const {
  // Landscape turns the sheet, so the long edge binds where the short edge does in portrait.
  const auto row = [](int32_t duplex) -> const PdlCommandRow& {
    return FindCommandRowOr(std::span<const PdlCommandRow>(kDuplexPclXlRows), duplex);
  };
  if (orientation_ == kOrientationPortrait && (duplex_ == kLongEdge || duplex_ == kShortEdge)) return row(duplex_);
  if (orientation_ == kOrientationLandscape && duplex_ == kLongEdge) return row(kShortEdge);
  if (orientation_ == kOrientationLandscape && duplex_ == kShortEdge) return row(kLongEdge);
  return row(kOneSided);
}

bool VPCLInsertionCode::InsertPcl5ColorCommands() {
  const size_t rowIndex = colour_ == kColour ? 0 : 1;
  bool changed = QueueRow(kColorModePcl5Rows[rowIndex], kIdColourMode, kCallbackColour, GetPdlRule());
  if (rowIndex == 0) {
    changed |= QueueRow(kColorConfigPcl5Rows[0], kIdScreen, kCallbackColour, GetPdlRule());
  } else {
    // Replaces, on a rebuild, a colour block that an earlier build queued.
    PdlInsertion empty;
    SetEmptyInsertion(empty);
    if (list_) changed |= list_->AddInsertion(empty);
  }
  return changed;
}

void VPCLInsertionCode::RearmPcl5PageSetup(int32_t pageSetupPoint, bool duplex, bool orientation) {
  if (!changed_ || !list_) return;
  list_->ResetInsertionSent(kIdPrinterReset, kCallbackPrologue);
  list_->ResetInsertionSent(kIdResolution, kCallbackPrologue);
  if (duplex) list_->ResetInsertionSent(kIdDuplexPcl5, pageSetupPoint);
  if (orientation) list_->ResetInsertionSent(kIdOrientation, pageSetupPoint);
  list_->ResetInsertionSent(kIdRasterPresentation, kCallbackPrologue);
}
