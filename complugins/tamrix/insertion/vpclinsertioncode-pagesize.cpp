// The job-settings builder's questions to the product data (page size, media type,
// one-byte PCL XL codes, colour, the HP-GL/2 anchor), the job's resolution, the page-size
// insertion and the paper-name resolution that the PCL XL writers start their pages from.
#include <cmath>
#include <iterator>

#include "common/datamodelids.h"
#include "common/msfeaturecodes.h"
#include "devmode/msfeaturemanager.h"
#include "settings/applicationfeatureservices.h"
#include "settings/layoutservices.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "tamrix/pdev/pdlinsertionlist.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "v2core/identifiers.h"
#include "v2util/productdata.h"

namespace {

constexpr int32_t kLastCatalogueValue = 11000;  // above it: a value a user named


constexpr double kTenthsMmPerInch = 254.0;
constexpr double kDecipointsPerInch = 720.0;
constexpr double kPointsPerInch = 72.0;

// Resolution setting (MS code 8) to dots per inch; any other value is 600 x 600.
struct ResolutionRow {
  int32_t valueId;
  int32_t x, y;
};
constexpr ResolutionRow kResolutions[] = {{5020, 200, 200},   {5021, 300, 300},   {5022, 400, 400},
                                          {5025, 1200, 600},  {5026, 1200, 1200}, {5027, 1800, 1800},
                                          {5028, 2400, 2400}};

// Page size (feature 168) to the PCL XL MediaSize name, as the printers spell it.
constexpr PdlTextRow kXlMediaSizeNames[] = {
    {6430, 0, u"LETTER"},
    {6431, 0, u"LEDGER"},
    {6432, 0, u"LEGAL"},
    {6433, 0, u"STATEMENT"},
    {6434, 0, u"EXEC"},
    {6435, 0, u"A3"},
    {6436, 0, u"A4"},
    {6437, 0, u"A5"},
    {6438, 0, u"JIS B4"},
    {6439, 0, u"JIS B5"},
    {6440, 0, u"8.5X13"},
    {6441, 0, u"COM10"},
    {6442, 0, u"DL"},
    {6443, 0, u"C5"},
    {6444, 0, u"iso-c4-envelope-c4"},
    {6445, 0, u"C6"},
    {6446, 0, u"B5 ENV"},
    {6447, 0, u"MONARCH"},
    {6448, 0, u"iso-b4"},
    {6449, 0, u"JPOST"},
    {6450, 0, u"na-letter-cover"},
    {6451, 0, u"12X18"},
    {6452, 0, u"A6"},
    {6453, 0, u"JPOSTD"},
    {6454, 0, u"JIS B6"},
    {6455, 0, u"ISO B5"},
    {6456, 0, u"na-5.25x7.25-envelope-a7"},
    {6457, 0, u"SRA3"},
    {6458, 0, u"iso-a4-wide"},
    {6459, 0, u"5X7"},
    {6460, 0, u"iso-b6"},
    {6461, 0, u"na-8x10"},
    {6462, 0, u"3X5"},
    {6463, 0, u"4X6"},
    {6464, 0, u"na-postcard"},
    {6466, 0, u"na-6x9"},
    {6468, 0, u"na-8x13"},
    {6473, 0, u"na-11x15"},
    {6475, 0, u"na-12x19"},
    {6477, 0, u"na-12.6x19.2"},
    {6478, 0, u"na-13x18"},
    {6479, 0, u"na-13x19"},
    {6482, 0, u"metric-215x315-spanish-folio"},
    {6484, 0, u"taiwan-8k-267x388"},
    {6485, 0, u"8K 270X390MM"},
    {6486, 0, u"taiwan-16k-194x267"},
    {6487, 0, u"16K 195X270MM"},
    {6492, 0, u"metric-226x310"},
    {6494, 0, u"metric-310x432"},
    {6495, 0, u"metric-328x453"},
    {6496, 0, u"na-6x9-envelope"},
    {6497, 0, u"na-9x12-envelope"},
    {6505, 0, u"na-5.5x7"},
    {6506, 0, u"na-4.375x6.5-envelope-5.5"},
    {6507, 0, u"na-3.625x6.5-envelope-6.75"},
    {6508, 0, u"jp-120x235-envelope-choukei-3-gou"},
    {6509, 0, u"jp-90x205-envelope-choukei-4-gou"},
    {6510, 0, u"COM9"},
    {6511, 0, u"na-3.5x5.5"},
    {6512, 0, u"sa-216x343-oficio"},
    {6516, 0, u"na-8x10.5"},
    {6518, 0, u"iso-a4-tab"},
    {6519, 0, u"jp-240x332-envelope-choukei-2-gou"},
    {6522, 0, u"jp-114x162-envelope-youkei-2-gou"},
    {6523, 0, u"jp-98x148-envelope-youkei-3-gou"},
    {6524, 0, u"jp-105x235-envelope-youkei-4-gou"},
    {6525, 0, u"jp-229x324-envelope-kakugata-20-gou"},
    {6526, 0, u"jp-162x229-envelope-kakugata-6-gou"},
    {6527, 0, u"jp-120x235-envelope-you-choukei-3-gou"},
    {6528, 0, u"A3 (163)"},
    {6529, 0, u"na-4.375x5.75-envelope-5.5"},
    {9195, 0, u"iso-220x330"},
};
static_assert(std::size(kXlMediaSizeNames) == 72);

CXString FeatureName(int32_t feature) { return FeatureId(feature).GetName(); }
CXString ValueName(int32_t value) { return ValueId(value).GetValueName(); }
// The text a value is written with in product commands (qualifiers): its model name.
CXString ValueText(int32_t value) { return ValueId(value).GetValueName(); }

// Rounded to the nearest whole number, as the utility library rounds.
int32_t Rounded(double value) { return static_cast<int32_t>(Number(value).GetLongValue()); }

CXString Decimal(uint32_t value) {
  CXString text;
  text.Format(u"%u", value);
  return text;
}

}  // namespace

void VPCLInsertionCode::GetResolution(int32_t& x, int32_t& y) {
  x = y = 600;
  if (!featureManager_) return;
  const int32_t value = featureManager_->GetMsFeatureValueEnum(kMsResolution);
  for (const ResolutionRow& row : kResolutions) {
    if (row.valueId == value) {
      x = row.x;
      y = row.y;
    }
  }
}

bool VPCLInsertionCode::GetMediaTypePdlCommand(int32_t valueId, CXString& text) {
  text.Empty();
  ProductData* product = ModuleProductData();
  if (!product) return false;
  const CXString feature = FeatureName(kFeatureMediaType);
  const CXString name = ValueName(valueId);
  ByteBuffer buffer;
  if (!name.IsEmpty() &&
      product->GetPDLCommand(feature, CXString(), ProductData::PdlPclXl, buffer, nullptr, CXString(), true)) {
    text = buffer.getAsStringValueFromAnsiBuffer();
    return !text.IsEmpty();
  }
  if (!product->GetPDLCommand(feature, name, ProductData::PdlPclXl, buffer, nullptr, CXString(), true)) return false;
  text = buffer.getAsStringValueFromAnsiBuffer();
  return !text.IsEmpty();
}

bool VPCLInsertionCode::GetPdlCommandByte(int32_t feature, int32_t valueId, BYTE& code) {
  ProductData* product = ModuleProductData();
  if (!product) return false;
  const CXString featureName = FeatureName(feature);
  const CXString name = ValueName(valueId);
  ByteBuffer buffer;
  const bool found =
      (!name.IsEmpty() &&
       product->GetPDLCommand(featureName, CXString(), ProductData::PdlPclXl, buffer, nullptr, CXString(), true)) ||
      product->GetPDLCommand(featureName, name, ProductData::PdlPclXl, buffer, nullptr, CXString(), true);
  if (found) code = buffer.getAsByteValue();
  return found;
}

bool VPCLInsertionCode::GetColorPdlCommand(int32_t valueId, int32_t pdl, const std::vector<int32_t>& furtherValues,
                                           ByteBuffer& out) {
  ProductData* product = ModuleProductData();
  if (!product) return false;
  CXString qualifier = ValueText(pdl == kPdlPclXl && productId_.Compare(u"KP19") == 0 ? colourMode_ : colour_);
  for (int32_t value : furtherValues) {
    CXString joined;
    joined.Format(u"%s.%s", qualifier.c_str(), ValueText(value).c_str());
    qualifier = joined;
  }
  return product->GetPDLCommand(FeatureName(kFeaturePrintMode), ValueName(valueId), static_cast<uint32_t>(pdl),
                                out, nullptr, qualifier, true);
}

bool VPCLInsertionCode::GetPageSizePdlCommand(int32_t valueId, int32_t pdl, ByteBuffer& out, void* data) {
  ProductData* product = ModuleProductData();
  if (!product) return false;
  const CXString option = valueId == kNotSet ? CXString(u"CustomSize") : ValueName(valueId);
  const CXString feature = FeatureName(kFeaturePageSize);
  // Edge-to-edge printing has its own commands where the product has them.
  if (edgeToEdge_ == kEdgeToEdgeOn)
    product->GetPDLCommand(feature, option, static_cast<uint32_t>(pdl), out, data, ValueText(kEdgeToEdgeOn), true);
  if (out.getDword() != 0) return true;
  return product->GetPDLCommand(feature, option, static_cast<uint32_t>(pdl), out, data, ValueText(orientation_), true);
}

void VPCLInsertionCode::ReplacePrintableAreaTokens(CXString& text) {
  text.Replace(CXString(u"{PrintableAreaX}"), Decimal(static_cast<uint32_t>(printableAreaX_)));
  text.Replace(CXString(u"{PrintableAreaY}"), Decimal(static_cast<uint32_t>(printableAreaY_)));
}

bool VPCLInsertionCode::InsertHpglAnchorPoint() {
  ProductData* product = ModuleProductData();
  ByteBuffer buffer;
  if (!product || !product->GetPDLCommand(CXString(u"hpgl-anchor-point-and-size"), CXString(), ProductData::PdlPcl5,
                                          buffer, nullptr, CXString(), true))
    return false;
  CXString text = buffer.getAsStringValueFromAnsiBuffer();
  ReplacePrintableAreaTokens(text);
  // These products need the page's origin set before their anchor.
  CXString prefix;
  if (productId_.Compare(u"KP29") == 0 || productId_.Compare(u"KP30") == 0) {
    prefix = u"\x1b&l1E\x1b*p0x0Y";
  } else if (productId_.Compare(u"KP15") == 0) {
    prefix = u"\x1b*p0x0Y";
  }
  PdlInsertion ins;
  if (!list_ || !SetInsertionFromString(ins, kIdHpglAnchor, prefix + text, kCallbackPageSize, kRuleOnceResend))
    return false;
  list_->AddInsertion(ins);
  return true;
}

bool VPCLInsertionCode::InsertPageSizeCommands(int32_t pdl, bool replaceTokens, bool edgeToEdgeCommand, int32_t id,
                                               int32_t point) {
  // 1-2. The DEVMODE's paper (tenths of a millimetre) and its size in device dots.
  const int32_t width = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperWidth) : 0;
  const int32_t length = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperLength) : 0;
  const int32_t paperId = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperSize) : 0;
  int32_t rect[4] = {0, 0, 0, 0};
  DWORD matched = 0;
  int32_t resX = 600, resY = 600;
  GetResolution(resX, resY);
  const double widthDots = std::trunc(width / kTenthsMmPerInch * resX);
  const double lengthDots = std::trunc(length / kTenthsMmPerInch * resY);

  // 3. The printable area of the product's margin table.
  if (module_ && reader_) {
    BOOL done = FALSE;
    QueryPrintableArea(module_, *reader_, devobj_, kPrintableAreaAdjustment, rect, kPrintableAreaRecordSize, false,
                       false, &done, &matched);
  }

  // 4-6. A standard size the product has a command for, else the custom size.
  ApplicationFeatureServicesBase::PageSizeList sizes;
  bool custom = publicPaperDimensions_;
  if (services_) {
    sizes = services_->GetPageSizesByMsId(paperId, publicPaperDimensions_);
    custom = services_->ContainsUserDefinedPageSize(sizes, paperId) || publicPaperDimensions_;
  }
  ByteBuffer command;
  bool found = false;
  if (!custom) {
    for (const PageSize& size : sizes) {
      if ((found = GetPageSizePdlCommand(size.GetValueId().GetValueEnum(), pdl, command, rect))) break;
    }
    custom = !found;
  }
  if (custom) {
    int32_t data[4] = {rect[0], rect[1], width, length};
    found = GetPageSizePdlCommand(kNotSet, pdl, command, data);
  }
  // 7. No command: nothing queued, nothing remembered.
  if (!found) return true;

  // Only the body's page size (id 168) is remembered and compared: a cover sheet's size
  // must neither stand in for the body's nor keep it from being sent.
  VOemPdevPcl::LastPageSize* last = pdev_ && id == kFeaturePageSize ? &pdev_->GetLastPageSizeSent() : nullptr;
  if (pdl == kPdlPcl5) {
    // 8. The printable area is worked out on every build, so that whatever reads it
    // (the HP-GL/2 anchor) gets the same numbers after a rebuild with the same paper.
    if (custom) {
      const int32_t w = Rounded(widthDots / resX * kTenthsMmPerInch);
      const int32_t l = Rounded(lengthDots / resY * kTenthsMmPerInch);
      const int32_t wDeci = Rounded(w / kTenthsMmPerInch * kDecipointsPerInch);
      const int32_t lDeci = Rounded(l / kTenthsMmPerInch * kDecipointsPerInch);
      const bool portrait = orientation_ == kOrientationPortrait;
      printableAreaX_ = portrait ? wDeci : lDeci;
      printableAreaY_ = portrait ? lDeci : wDeci;
    } else {
      const int32_t wDeci = Rounded(widthDots / resX * kDecipointsPerInch);
      const int32_t lDeci = Rounded(lengthDots / resY * kDecipointsPerInch);
      const bool asIs = matched != 0 || orientation_ == kOrientationPortrait;
      printableAreaX_ = asIs ? wDeci : lDeci;
      printableAreaY_ = asIs ? lDeci : wDeci;
    }
    // The paper changed: other custom dimensions, or (without them) another paper id.
    // (Custom flag = sent, paper id = a, length = b, width = c.)
    const bool changed = !last || (publicPaperDimensions_ ? !(last->sent && last->b == length && last->c == width)
                                                          : paperId != last->a);
    if (changed) {
      CXString text = command.getAsStringValueFromAnsiBuffer();
      if (replaceTokens) ReplacePrintableAreaTokens(text);
      const auto physical = [](int32_t tenthsMm) {
        return Decimal(static_cast<uint32_t>(10 * Rounded(tenthsMm / kTenthsMmPerInch * kPointsPerInch)));
      };
      text.Replace(CXString(u"{PhysPaperWidth}"), physical(width));
      text.Replace(CXString(u"{PhysPaperLength}"), physical(length));
      QueueText(id, text, point, kRuleOnceResendOnChange);
    }
    if (edgeToEdgeCommand) InsertProductPdlCommand(kFeatureEdgeToEdge, edgeToEdge_, point, kRuleOnceResend, kPdlPcl5);
  } else {
    // 9. PCL XL: the MediaSize attribute as the product gives it, on every page.
    QueueBuffer(id, command, point, kRuleEveryPage);
  }

  // 10. What was sent, for the next build's change test.
  if (last) {
    last->sent = publicPaperDimensions_;
    last->a = paperId;
    last->b = length;
    last->c = width;
  }
  return true;
}

void VPCLInsertionCode::ResolvePaperName(bool wantName) {
  // 1. The DEVMODE's paper.
  xlMediaSize_ = 0;
  xlMediaSizeName_.Empty();
  const int32_t width = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperWidth) : 0;
  const int32_t length = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperLength) : 0;
  const int32_t paperId = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperSize) : 0;
  paperWidth_ = Dimension(width, kDimensionUnitTenthMillimetre);
  paperLength_ = Dimension(length, kDimensionUnitTenthMillimetre);

  // 2-3. Custom when the settings name a size of the user's, the DEVMODE's paper is one,
  // or the public DEVMODE gives dimensions.
  ApplicationFeatureServicesBase::PageSizeList sizes;
  if (services_) sizes = services_->GetPageSizesByMsId(paperId, publicPaperDimensions_);
  int32_t settingsSize = kNotSet;
  if (const AttributeBytesIndexedList* docProp = reader_ ? reader_->GetDocPropIndexedListConst() : nullptr) {
    if (auto paper = docProp->GetCollection(kCollectionPaper)) {
      if (auto media = paper->GetCollection(kCollectionMedia))
        settingsSize = static_cast<int32_t>(media->GetOptionValueOrNewId(kFeaturePageSize));
    }
  }
  customSize_ = settingsSize > kLastCatalogueValue;
  if (!customSize_)
    customSize_ = (services_ && services_->ContainsUserDefinedPageSize(sizes, paperId)) || publicPaperDimensions_;

  // 4. The first matching page size gives the name or code; without one the size is custom.
  if (!customSize_) {
    if (sizes.empty()) {
      customSize_ = true;
    } else {
      const int32_t value = sizes.front().GetValueId().GetValueEnum();
      if (wantName) {
        const PdlTextRow* row = FindCommandRow(std::span<const PdlTextRow>(kXlMediaSizeNames), value);
        if (row) {
          xlMediaSizeName_ = row->text;
        } else {
          customSize_ = true;
        }
      } else {
        BYTE code = 0;
        if (GetPdlCommandByte(kFeaturePageSize, value, code)) {
          xlMediaSize_ = code;
        } else {
          customSize_ = true;
        }
      }
    }
  }

  // 5-6. The paper in device dots, then the printable rectangle of the margin table.
  int32_t resX = 600, resY = 600;
  GetResolution(resX, resY);
  printableRect_[0] = 0;
  printableRect_[1] = 0;
  printableRect_[2] = static_cast<int32_t>(std::trunc(width / kTenthsMmPerInch * resX));
  printableRect_[3] = static_cast<int32_t>(std::trunc(length / kTenthsMmPerInch * resY));
  if (module_ && reader_) {
    BOOL done = FALSE;
    DWORD matched = 0;
    QueryPrintableArea(module_, *reader_, devobj_, kPrintableAreaAdjustment, printableRect_, kPrintableAreaRecordSize,
                       false, false, &done, &matched);
  }
}
