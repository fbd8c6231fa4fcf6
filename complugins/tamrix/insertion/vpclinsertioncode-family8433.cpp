// Page settings and covers of controller family 8433: resolution, duplex, orientation,
// paper source and colour, plus front and back cover sheets fed from their own paper
// sources. A blank cover is a sheet with nothing printed on it; a printed front cover
// carries the document's first page on paper from the cover source, so the body's own
// source is then sent from the next page (or sheet) on.
#include <cstring>
#include <iterator>
#include <span>

#include "common/datamodelids.h"
#include "common/msfeaturecodes.h"
#include "devmode/msfeaturemanager.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "tamrix/pdev/pdlinsertionlist.h"
#include "v2core/identifiers.h"
#include "v2util/productdata.h"

namespace {

constexpr int32_t kBackCover = 7762;
constexpr int32_t kBothCovers = 7764;
constexpr int32_t kPrintedCover = 5951;

// Resolution (MS code 8); a miss selects row 2 (600 dpi).
const PdlCommandRow kResolutionPcl5[] = {Row(5020, "\x1b*t200R\x1b&u200D"), Row(5021, "\x1b*t300R\x1b&u300D"),
                                             Row(5023, "\x1b*t600R\x1b&u600D"),
                                             Row(5026, "\x1b*t1200R\x1b&u1200D")};
constexpr size_t kResolutionDefaultRow = 2;

constexpr BYTE kRasterPresentation[] = {0x1B, '*', 'r', '0', 'F'};

// Paper source to PCL 5 "\e&l#H" and to the PCL XL MediaSource code (the attribute is
// C0 code F8 26). Row 0 (automatic) is the cover sources' default; the job's own source
// has none.
struct SourceRow {
  int32_t valueId;
  const char* pcl5;
  BYTE pclxl;
};
constexpr SourceRow kSources[] = {
    {7165, "\x1b&l20H", 0x01}, {7153, "\x1b&l4H", 0x11}, {7154, "\x1b&l1H", 0x12},  {7155, "\x1b&l5H", 0x13},
    {7156, "\x1b&l8H", 0x14},  {7157, "\x1b&l2H", 0x15}, {7158, "\x1b&l21H", 0x65}, {7159, "\x1b&l22H", 0x66},
    {7160, "\x1b&l39H", 0x67}, {7151, "\x1b&l2H", 0x15}};

const SourceRow* FindSource(int32_t source) {
  for (const SourceRow& row : kSources) {
    if (row.valueId == source) return &row;
  }
  return nullptr;
}
const SourceRow& SourceOrAutomatic(int32_t source) {
  const SourceRow* row = FindSource(source);
  return row ? *row : kSources[0];
}

// Page size (feature 168) to the PCL XL MediaSize code of a cover; a miss selects row 0.
constexpr XlCodeRow kCoverMediaSizes[] = {
    {6430, 0x00}, {6435, 0x05}, {6436, 0x02}, {6437, 0x10}, {6452, 0x11}, {6438, 0x0A}, {6439, 0x0B}, {6454, 0x12},
    {6457, 0xC9}, {6458, 0xD5}, {6463, 0xD7}, {6459, 0xD8}, {6433, 0xCC}, {6434, 0x03}, {6461, 0xCE}, {6482, 0xCF},
    {6440, 0xCD}, {6432, 0x01}, {6450, 0xD6}, {6431, 0x04}, {6451, 0xCA}, {6449, 0x0D}, {6453, 0x0E}, {6508, 0xD9},
    {6486, 0x14}, {6484, 0x13}, {6473, 0xD0}, {6447, 0x07}, {6441, 0x06}, {6442, 0x09}, {6466, 0xE1}};
static_assert(std::size(kCoverMediaSizes) == 31);

// The covers a job gets and where they come from.
struct CoverPlan {
  bool front = false;
  bool back = false;
  int32_t frontSource = kAutomaticTray;
  int32_t frontPrinting = kBlankCover;
  int32_t backSource = kAutomaticTray;
};

// Option `feature` of collection `cover`'s collection 210 (or of `cover` itself when
// `inMedia` is false); 5001 when any level is missing.
int32_t CoverOption(const AttributeBytesIndexedList& docProp, DWORD cover, DWORD feature, bool inMedia) {
  auto collection = docProp.GetCollection(cover);
  if (!collection) return 5001;
  if (!inMedia) return static_cast<int32_t>(collection->GetOptionValue(feature));
  auto media = collection->GetCollection(kCollectionMedia);
  return media ? static_cast<int32_t>(media->GetOptionValue(feature)) : 5001;
}

// No cover mode, or the cover switch, means no covers whatever setting 216 says; only
// then does 216 turn any other mode into a front cover alone, an absent mode (5001) too.
CoverPlan PlanCovers(VDevmode* reader, bool coverSwitch) {
  CoverPlan plan;
  const AttributeBytesIndexedList* docProp = reader ? reader->GetDocPropIndexedListConst() : nullptr;
  if (!docProp || coverSwitch) return plan;
  int32_t mode = static_cast<int32_t>(docProp->GetOptionValue(kFeatureCoverMode));
  if (mode == kNoCover) return plan;
  bool frontOnlyPresent = false;
  if (docProp->GetBooleanValue(kFeatureBooklet, &frontOnlyPresent) && frontOnlyPresent) mode = kFrontCoverOnly;
  plan.front = mode == kFrontCoverOnly || mode == kBothCovers;
  plan.back = mode == kBackCover || mode == kBothCovers;
  if (plan.front) {
    plan.frontSource = CoverOption(*docProp, kCollectionFrontCover, kFeatureTray, true);
    plan.frontPrinting = CoverOption(*docProp, kCollectionFrontCover, kFeatureCoverPrinting, false);
  }
  if (plan.back) plan.backSource = CoverOption(*docProp, kCollectionBackCover, kFeatureTray, true);
  return plan;
}

}  // namespace

bool VPCLInsertionCode::InsertFamilyDPcl5Settings() {
  const LONG rule = GetPdlRule();
  const CoverPlan covers = PlanCovers(reader_, feature286_);
  const int32_t resolution = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsResolution) : 0;
  const CXString feeds(duplex_ == kOneSided ? u"\f" : u"\f\f");
  const auto queueSource = [this](const SourceRow& row, LONG id, LONG point, LONG sourceRule) {
    return QueueBytes(id, reinterpret_cast<const BYTE*>(row.pcl5), static_cast<DWORD>(std::strlen(row.pcl5)), point,
                      sourceRule);
  };
  const PdlCommandRow& duplexRow = FindCommandRowOr(std::span<const PdlCommandRow>(kDuplexPcl5Rows), duplex_);
  const PdlCommandRow& orientationRow =
      FindCommandRowOr(std::span<const PdlCommandRow>(kOrientationPcl5Rows), GetOrientationCode());

  QueueBytes(kIdRasterPresentation, kRasterPresentation, sizeof kRasterPresentation, kCallbackPrologue, rule);
  QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kResolutionPcl5), resolution, kResolutionDefaultRow),
           kIdResolution, kCallbackPrologue, rule);
  if (covers.front && covers.frontPrinting == kBlankCover) {
    // A sheet of its own, set up and fed out before the job's first page.
    QueueRow(duplexRow, kIdFrontCoverDuplex, kCallbackPrologue, rule);
    QueueRow(orientationRow, kIdFrontCoverOrientation, kCallbackPrologue, rule);
    queueSource(SourceOrAutomatic(covers.frontSource), kIdFrontCoverSource, kCallbackPrologue, kRuleFirstPage);
    InsertPageSizeCommands(kPdlPcl5, true, false, kIdFrontCoverPageSize, kCallbackPrologue);
    QueueText(kIdFrontCoverFeed, feeds, kCallbackPrologue, kRuleFirstPage);
  } else if (covers.front) {
    queueSource(SourceOrAutomatic(covers.frontSource), kIdFrontCoverSource, kCallbackPageStartXl, kRuleFirstPage);
  }
  if (covers.back) {
    queueSource(SourceOrAutomatic(covers.backSource), kIdBackCoverSource, kCallbackBackCover, kRuleOncePerJob);
    InsertPageSizeCommands(kPdlPcl5, true, false, kIdBackCoverPageSize, kCallbackBackCover);
    QueueText(kIdBackCoverFeed, feeds, kCallbackBackCover, kRuleOncePerJob);
  }
  QueueRow(duplexRow, kIdDuplexPcl5, kCallbackPageSettings, rule);
  QueueRow(orientationRow, kIdOrientation, kCallbackPageSettings, rule);
  if (const SourceRow* source = FindSource(paperSource_)) {
    // After a printed front cover the body's source takes over from the next sheet.
    LONG sourceRule = rule;
    if (covers.frontSource != kAutomaticTray && covers.frontPrinting == kPrintedCover)
      sourceRule = duplex_ == kOneSided ? kRuleOnceFromPage2 : kRuleOnceFromPage3;
    changed_ |= queueSource(*source, kIdSource, kCallbackPageStartXl, sourceRule);
  }
  changed_ |= InsertPcl5ColorCommands();
  RearmPcl5PageSetup(kCallbackPageSettings);
  return true;
}

bool VPCLInsertionCode::InsertFamilyDPclXlSettings() {
  CoverPlan covers = PlanCovers(reader_, feature286_);
  ProductData* product = givenProductData_ ? givenProductData_ : ModuleProductData();
  // The product's PCL XL command for paper source `source` with `qualifier`.
  const auto productSource = [&](int32_t source, const CXString& qualifier, ByteBuffer& out) {
    return product && product->GetPDLCommand(FeatureId(kFeatureTray).GetName(), ValueId(source).GetValueName(),
                                             ProductData::PdlPclXl, out, nullptr, qualifier, true) &&
           out.getDword() != 0;
  };
  // A blank cover's MediaSource: the first byte of the product's cover command, else ours.
  const auto coverSourceCode = [&](int32_t source) -> WORD {
    ByteBuffer command;
    if (productSource(source, CXString(u"cover"), command)) return command.getLpbyte()[0];
    return SourceOrAutomatic(source).pclxl;
  };

  if (covers.front || covers.back) {
    int32_t pageSize = 5001;
    if (const AttributeBytesIndexedList* docProp = reader_ ? reader_->GetDocPropIndexedListConst() : nullptr) {
      if (auto paper = docProp->GetCollection(kCollectionPaper)) {
        if (auto media = paper->GetCollection(kCollectionMedia))
          pageSize = static_cast<int32_t>(media->GetOptionValueOrNewId(kFeaturePageSize));
      }
    }
    const int32_t mediaSize =
        pageSize == kFirstUserNamed
            ? kFirstUserNamed
            : FindCommandRowOr(std::span<const XlCodeRow>(kCoverMediaSizes), pageSize).code;
    const int32_t widthTenthsMm = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperWidth) : 0;
    const int32_t lengthTenthsMm = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperLength) : 0;
    const Dimension width(widthTenthsMm, kDimensionUnitTenthMillimetre);
    const Dimension length(lengthTenthsMm, kDimensionUnitTenthMillimetre);

    if (covers.front && covers.frontPrinting == kBlankCover) {
      const WORD code = coverSourceCode(covers.frontSource);
      if (!sideJob_)
        InsertXlCoverPage(kIdFrontCover, mediaSize, width, length, kCallbackPageStartXl, kRuleFirstPage, code);
      // The body's source goes on every page from the first: the cover was its own sheet.
      covers.frontSource = kAutomaticTray;
    } else if (covers.front) {
      ByteBuffer command;
      if (productSource(covers.frontSource, CXString(u"cover"), command)) {
        QueueBuffer(kIdFrontCover, command, kCallbackPageStartXl, kRuleFirstPage);
      } else {
        const BYTE attribute[] = {0xC0, SourceOrAutomatic(covers.frontSource).pclxl, 0xF8, 0x26};
        QueueBytes(kIdFrontCover, attribute, sizeof attribute, kCallbackPageStartXl, kRuleFirstPage);
      }
    }
    if (covers.back && !sideJob_) {
      InsertXlCoverPage(kIdBackCover, mediaSize, width, length, kCallbackBackCover, kRuleOncePerJob,
                        coverSourceCode(covers.backSource));
    }
  }

  InsertXlEndPage(0);
  QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kOrientationPclXlRows), GetOrientationCode()),
           kIdOrientation, kCallbackPageStartXl, kRuleEveryPage);

  LONG sourceRule = kRuleEveryPage;
  if (covers.frontSource != kAutomaticTray)
    sourceRule = duplex_ == kOneSided ? kRuleOnceFromPage2 : kRuleOnceFromPage3;
  ByteBuffer bodySource;
  if (productSource(paperSource_, CXString(u"non-booklet-job-body"), bodySource)) {
    QueueBuffer(kIdSource, bodySource, kCallbackPageStartXl, sourceRule);
  } else if (const SourceRow* source = FindSource(paperSource_)) {
    const BYTE attribute[] = {0xC0, source->pclxl, 0xF8, 0x26};
    QueueBytes(kIdSource, attribute, sizeof attribute, kCallbackPageStartXl, sourceRule);
  }

  if (!InsertProductPdlCommand(kIdDuplexPclXl, duplex_, kCallbackPageStartXl, kRuleEveryPage, kPdlPclXl))
    QueueRow(GetDuplexPclXlRow(), kIdDuplexPclXl, kCallbackPageStartXl, kRuleEveryPage);
  return true;
}
