// The job of a product with VCPT support: a short PJL frame and the page settings the
// printer takes in the PDL itself. PCL 5: resolution, page size with its picture frame,
// orientation, media by name, print mode, colour, tray and duplex as escapes. PCL XL:
// media and quality as comments and one BeginPage carrying orientation, tray, size, media
// type and duplex.
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "common/datamodelids.h"
#include "common/msfeaturecodes.h"
#include "common/printertext.h"
#include "devmode/msfeaturemanager.h"
#include "devmode/mslayoutvalues.h"
#include "settings/applicationfeatureservices.h"
#include "settings/layoutservices.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "tamrix/pdev/pdlinsertionlist.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "v2core/identifiers.h"
#include "v2util/productdata.h"
#include "workflow/workflowmodule.h"

namespace {

// The PCL 5 writer asks for this level twice: for the full PJL job header with its version
// comment, and before it drops the media type of a job with a chosen tray. The PCL XL writer does
// not test it.
constexpr double kFullVcptLevel = 1.0;

constexpr int32_t kManualFeedXlSource = 2;

// Lengths from the MS features arrive in tenths of a millimetre, so dividing by 254 gives inches,
// and multiplying by 720 or 72 gives decipoints or points. A length of 2540 is 10 inches, 7200
// decipoints or 720 points.
constexpr double kTenthsMmPerInch = 254.0;
constexpr double kDecipointsPerInch = 720.0;
constexpr double kPointsPerInch = 72.0;

// Resolution (MS code 8) to the PCL 5 raster and unit resolution.
const PdlCommandRow kResolutionRows[] = {
    Row(5020, "\x1b*t200R\x1b&u200D"), Row(5021, "\x1b*t300R\x1b&u300D"), Row(5023, "\x1b*t600R\x1b&u600D"),
    Row(5026, "\x1b*t1200R\x1b&u1200D")};

// Page size (feature 168) to the number of the PCL 5 page-size command.
struct PageSizeCode {
  int32_t valueId;
  int32_t code;
};
// Read in one direction only, from id to code, because codes repeat: 6446 and 6455 both give 100.
// An id without a row here makes the PCL 5 writer fall back to the custom-size commands.
constexpr PageSizeCode kPageSizeCodes[] = {
    {6430, 2},   {6431, 6},   {6432, 3},   {6433, 15},  {6434, 1},   {6435, 27},  {6436, 26},  {6437, 25},
    {6438, 46},  {6439, 45},  {6440, 18},  {6441, 81},  {6442, 90},  {6443, 91},  {6444, 171}, {6445, 92},
    {6446, 100}, {6447, 80},  {6448, 116}, {6449, 71},  {6450, 146}, {6451, 120}, {6452, 24},  {6453, 72},
    {6454, 44},  {6455, 100}, {6456, 174}, {6457, 38},  {6458, 133}, {6459, 122}, {6460, 130}, {6461, 144},
    {6462, 78},  {6463, 74},  {6464, 147}, {6466, 160}, {6468, 152}, {6473, 159}, {6475, 149}, {6477, 161},
    {6479, 150}, {6482, 131}, {6484, 121}, {6485, 33},  {6486, 119}, {6487, 34},  {6495, 117}, {6496, 181},
    {6497, 180}, {6505, 151}, {6506, 182}, {6507, 173}, {6508, 176}, {6509, 175}, {6510, 102}, {6511, 155},
    {6512, 134}, {6516, 158}, {6518, 123}, {6522, 223}, {6523, 218}, {6524, 224}, {6525, 233}, {6526, 232},
    {6527, 222}, {6528, 163}, {6529, 182}, {9195, 115},
};
static_assert(std::size(kPageSizeCodes) == 68);

// The colour block: colour mode, then Configure Image Data (3 planes of 8 bits), the
// white and black references and the render algorithm.
constexpr BYTE kColorBlock[] = {0x1B, '&', 'b', '0', 'M', 0x1B, '*', 'v', '1', 'N', 0x1B, '*', 'v', '1', 'O',
                                0x1B, '*', 'l', '1', '8', '4', 'O', 0x1B, '*', 'v', '6', 'W', 0x00, 0x03, 0x08,
                                0x08, 0x08, 0x08, 0x1B, '*', 'v', '0', 'a', '0', 'b', '0', 'c', '7', 'i', '2',
                                '5', '5', 'a', '2', '5', '5', 'b', '2', '5', '5', 'c', '0', 'I', 0x1B, '*', 't',
                                '3', 'J'};
// The six bytes after "6W" are binary data and start with a zero byte, so the block has to be
// queued with its length and never as NUL-terminated text. A change in that data must also change
// the count in front of the W.
static_assert(sizeof kColorBlock == 63);
constexpr char kMonochromeBlock[] = "\x1b&b1M\x1b*t5J";
// One less than the array size, because the literal's closing NUL must not reach the printer.
static_assert(sizeof kMonochromeBlock - 1 == 10);

// Tray (paper source) to the PCL 5 paper-source command and to the PCL XL MediaSource.
const PdlCommandRow kPaperSourceRows[] = {
    Row(7151, "\x1b&l2H"), Row(7153, "\x1b&l4H"),  Row(7154, "\x1b&l1H"),  Row(7155, "\x1b&l5H"), Row(7156, "\x1b&l8H"),
    Row(7157, "\x1b&l21H"), Row(7158, "\x1b&l22H"), Row(7159, "\x1b&l23H"), Row(7165, "\x1b&l7H")};
// Covers the same nine trays as the PCL 5 table, but the numbers differ: 7154 is 1 in PCL 5 and 5
// here. A new tray needs a row in both.
constexpr XlCodeRow kXlMediaSources[] = {{7151, 33}, {7153, 4},  {7154, 5},  {7155, 7}, {7156, 8},
                                         {7157, 10}, {7158, 9}, {7159, 11}, {7165, 1}};

// Rounded to the nearest whole number, as the utility library rounds.
int32_t Rounded(double value) { return static_cast<int32_t>(Number(value).GetLongValue()); }

// A PCL 5 alphanumeric-id command ("\e&n<count>W<operation><name>"): the count is the
// name's bytes in the ANSI code page plus the operation byte.
std::string NamedCommand(char operation, const CXString& name) {
  // The count must come from the converted bytes, not from the characters of the wide string,
  // since a character can take more than one byte in the ANSI code page. Operation 'd' with the
  // name "Plain" has 5 + 1 = 6 bytes and gives "\e&n6WdPlain".
  const std::string bytes = name.GetAsMultiByte();
  return "\x1b&n" + std::to_string(bytes.size() + 1) + "W" + operation + bytes;
}

// Whether the top-level media's manual-feed setting (210/711) is on.
bool IsManualFeed(VDevmode* reader) {
  // Each level may be missing: without a reader, a DocProp list or a media collection the answer
  // is false, and the callers go on to the tray tables.
  const AttributeBytesIndexedList* docProp = reader ? reader->GetDocPropIndexedListConst() : nullptr;
  const auto media = docProp ? docProp->GetCollection(kCollectionMedia) : std::nullopt;
  return media && static_cast<int32_t>(media->GetOptionValue(kFeatureSourceRule)) == kSourceRuleManualFeed;
}

// The media type setting (477/210/175) with the name a user gave it.
DWORD MediaTypeSetting(VDevmode* reader, CXString& name) {
  // Walks DocProp, paper and media, and answers kNotSet as soon as a level is missing. The callers
  // use the value to tell a user-named media type from a built-in one; the media type they send
  // otherwise comes from mediaType_.
  const AttributeBytesIndexedList* docProp = reader ? reader->GetDocPropIndexedListConst() : nullptr;
  const auto paper = docProp ? docProp->GetCollection(kCollectionPaper) : std::nullopt;
  const auto media = paper ? paper->GetCollection(kCollectionMedia) : std::nullopt;
  return media ? media->GetOptionValueOrNewId(kFeatureMediaType, &name) : kNotSet;
}

}  // namespace

// Queues the PCL 5 job in numbered steps and leaves the printable area in printableAreaX_ and
// printableAreaY_ for later readers. The context fields must already be loaded. The result is true
// whatever the single queue calls answered.
bool VPCLInsertionCode::InsertVcptPcl5Job() {
  ProductData* product = ModuleProductData();
  const LONG rule = GetPdlRule();
  // False without product data, which is why the full-level branch below can use product without
  // another null test.
  const bool fullLevel = product && product->IsAcceptableMinimumVCPTLevel(kFullVcptLevel);
  // The length is passed on explicitly, so the bytes need no terminator.
  const auto queueBytes = [&](LONG id, const std::string& bytes, LONG point, LONG r) {
    QueueBytes(id, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), point, r);
  };

  // 1. The PJL frame, by VCPT level.
  if (fullLevel) {
    QueueText(0, u"\x1b%-12345X@PJL JOB\n", PdlInsertion::kPointJobTicket, rule);
    CXString line;
    line.Format(u"@PJL COMMENT MTKVer: %s %s\n", productId_.c_str(), product->GetInfo(CXString(u"MTKVERSION")).c_str());
    QueueText(0, line, kCallbackHeaderEnd, rule);
    QueueText(0, u"@PJL ENTER LANGUAGE=PCL\n", kCallbackHeaderEnd, rule);
  } else {
    QueueText(0, u"\x1b%-12345X", kCallbackJobStart, rule);
  }

  // 2-3. Resolution and raster presentation.
  const int32_t resolution = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsResolution) : kNotSet;
  // A resolution without a row queues no command; the page-size arithmetic below still has its 600
  // x 600 starting values and what GetResolution makes of them.
  if (const PdlCommandRow* row = FindCommandRow(std::span<const PdlCommandRow>(kResolutionRows), resolution))
    QueueRow(*row, kIdResolution, kCallbackPrologue, kRuleOnceResendOnChange);
  QueueText(kIdRasterPresentation, u"\x1b*r0F", kCallbackPrologue, rule);

  // 4. Page size with its picture frame (decipoints).
  const int32_t width = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperWidth) : 0;
  const int32_t length = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperLength) : 0;
  const int32_t paperId = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperSize) : 0;
  int32_t resX = 600, resY = 600;
  GetResolution(resX, resY);
  // Truncating to whole dots comes before the conversion to decipoints and changes the result. At
  // 600 dpi, 2100 tenths of a millimetre are 4960.63 dots, cut to 4960, which is 5952 decipoints;
  // a direct conversion would round to 5953.
  const double widthDots = std::trunc(width / kTenthsMmPerInch * resX);
  const double lengthDots = std::trunc(length / kTenthsMmPerInch * resY);
  // Stays 0 when the query is not made for lack of a module or reader, and a standard size then
  // swaps its picture frame for any orientation but portrait.
  DWORD matched = 0;
  if (module_ && reader_) {
    int32_t rect[4] = {0, 0, 0, 0};
    BOOL done = FALSE;
    QueryPrintableArea(module_, *reader_, devobj_, kPrintableAreaAdjustment, rect, kPrintableAreaRecordSize, false,
                       false, &done, &matched);
  }
  ApplicationFeatureServicesBase::PageSizeList sizes;
  // Any one of three findings makes the size custom: paper dimensions set in the public DEVMODE, a
  // user-defined size among those found for the paper id, or no row in the page-size table.
  bool custom = publicPaperDimensions_;
  if (services_) {
    sizes = services_->GetPageSizesByMsId(paperId, publicPaperDimensions_);
    custom |= services_->ContainsUserDefinedPageSize(sizes, paperId);
  }
  const PageSizeCode* code = nullptr;
  if (!sizes.empty()) {
    // Only the first size the services return decides the code; further matches for the same paper
    // id are not looked at.
    const int32_t first = sizes.front().GetValueId().GetValueEnum();
    for (const PageSizeCode& c : kPageSizeCodes) {
      if (c.valueId == first) {
        code = &c;
        break;
      }
    }
  }
  // Also covers an empty size list and missing services, as code is still null then. The standard
  // branch relies on this when it dereferences code.
  custom |= code == nullptr;
  // Closes the combined escape begun with "&l": the lower-case letter before it keeps the sequence
  // open and the capital E ends it, so this text must directly follow the "a" parameter.
  const WCHAR* edge = edgeToEdge_ == kEdgeToEdgeOn ? u"0E" : u"1E";
  CXString pageSize;
  if (!custom) {
    printableAreaX_ = Rounded(widthDots / resX * kDecipointsPerInch);
    printableAreaY_ = Rounded(lengthDots / resY * kDecipointsPerInch);
    const bool swap = matched == 0 && orientation_ != kOrientationPortrait;
    // With code 26, a 2100 x 2970 portrait sheet at 600 dpi and edge-to-edge off, the text is
    // "\e&l26a1E\e*p0x0Y\e*c0t5952x8418Y". Only the picture frame is swapped; the stored fields
    // keep width as X and length as Y.
    pageSize.Format(u"\x1b&l%da%s\x1b*p0x0Y\x1b*c0t%dx%dY", code->code, edge, swap ? printableAreaY_ : printableAreaX_,
                    swap ? printableAreaX_ : printableAreaY_);
  } else {
    // The custom branch goes from whole dots back to whole tenths of a millimetre before it
    // converts to decipoints. At 600 dpi a width of 2100 becomes 4960 dots, then 2099.73, rounded
    // to 2100, and so 5953 decipoints, one more than the standard branch gives.
    const int32_t w = Rounded(widthDots / resX * kTenthsMmPerInch);
    const int32_t l = Rounded(lengthDots / resY * kTenthsMmPerInch);
    const bool portrait = featureManager_ && featureManager_->GetMsFeatureValueEnum(kMsOrientation) == kOrientationPortrait;
    const auto decipoints = [](int32_t tenthsMm) { return Rounded(tenthsMm / kTenthsMmPerInch * kDecipointsPerInch); };
    // Here the stored fields themselves are turned for a job that is not portrait, so the format
    // call below must not swap them again.
    printableAreaX_ = decipoints(portrait ? w : l);
    printableAreaY_ = decipoints(portrait ? l : w);
    // Rounds to whole points first and multiplies by 10 afterwards, so the paper dimensions are
    // multiples of 10: 2100 gives 595 points and 5950, not 5953. They take the unswapped width and
    // length, unlike the picture frame.
    const auto points10 = [](int32_t tenthsMm) { return 10 * Rounded(tenthsMm / kTenthsMmPerInch * kPointsPerInch); };
    pageSize.Format(u"\x1b&f%dI\x1b&f%dJ\x1b&l101a%s\x1b*p0x0Y\x1b*c0t%dx%dY", points10(width), points10(length), edge,
                    printableAreaX_, printableAreaY_);
  }
  QueueText(kIdPageSize, pageSize, kCallbackPageSize, kRuleOnceResend);

  // 5-6. The first page's orientation for later pages; the orientation command.
  std::optional<MsFeatureManagerLayoutValues> ms;
  // The layout values wrap the feature manager by reference, so they exist only when there is one;
  // the steps below test ms before they use it.
  if (featureManager_) ms.emplace(*featureManager_);
  // Done on page 1 only, and before the finishing rule is asked, because that rule is handed the
  // same PDEV through its facts.
  if (pdev_ && pdev_->GetPageCounter() == 1 && reader_ && ms)
    pdev_->SetItemLong(PdevItemId::FirstPageOrientation, GetEffectiveOrientation(*reader_, *ms));
  const auto finishingRotated = [&] {
    if (!reader_ || !ms) return false;
    const LayoutPdevFacts facts{pdev_, pdev_ ? pdev_->GetPageCounter() : 0};
    return IsFinishingPositionRotatedVcpt(givenProductData_ ? givenProductData_ : product, *reader_, *ms, facts,
                                          false);
  };
  // Two half turns cancel out, so the page is rotated only when exactly one of the rotation
  // setting and the finishing position asks for it. A landscape page turned by the finishing rule
  // alone gets 5602 + 1 = 5603; with both it gets 5600 + 1 = 5601.
  const bool rotated = (rotation_ == kRotated180) != finishingRotated();
  const int32_t orientationCode = (rotated ? kRotated180 : kNotRotated) + (orientation_ != kOrientationPortrait ? 1 : 0);
  QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kOrientationPcl5Rows), orientationCode), kIdOrientation,
           kCallbackPageSettings, rule);

  // 7-9. Media type, media colour and print mode by name; a chosen tray brings its own media.
  const bool trayChosen = paperSource_ != kAutomaticTray;
  // Below the full level the media type is sent even with a chosen tray, whereas the media colour
  // further down is dropped for a chosen tray at every level.
  const int32_t mediaType = fullLevel && trayChosen ? kNotSet : mediaType_;
  if (mediaType != kNotSet) {
    CXString userName;
    const DWORD setting = MediaTypeSetting(reader_, userName);
    // A user's name is free text, so it passes through the printer-text gate before it goes into
    // an escape; built-in names come from the value table.
    const CXString name = setting == kFirstUserNamed ? SanitizePrinterText(userName) : ValueId(mediaType).GetValueName();
    queueBytes(kIdMediaType, NamedCommand('d', name), kCallbackPageSettings, kRuleOnceResend);
  }
  const int32_t mediaColour = trayChosen ? kNotSet : mediaColour_;
  if (mediaColour != kNotSet)
    queueBytes(kIdMediaColour, NamedCommand('x', ValueId(mediaColour).GetValueName()), kCallbackPageSettings,
               kRuleOnceResend);
  const int32_t printMode =
      reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeaturePrintMode)) : kNotSet;
  if (printMode != kNotSet)
    queueBytes(kIdPrintMode, NamedCommand('y', ValueId(printMode).GetValueName()), kCallbackPageSettings,
               kRuleOnceResendOnChange);

  // 10. Colour: a colour job prints in colour unless its screen asks for black and white.
  if (colour_ == kColour && screen_ != kBlackAndWhite) {
    QueueBytes(kIdColourMode, kColorBlock, sizeof kColorBlock, kCallbackColour, kRuleOnceResendOnChange);
  } else {
    QueueBytes(kIdColourMode, reinterpret_cast<const BYTE*>(kMonochromeBlock), sizeof kMonochromeBlock - 1, kCallbackColour,
               kRuleOnceResendOnChange);
  }

  // 11-12. Tray and duplex.
  if (IsManualFeed(reader_)) {
    QueueText(kIdSource, u"\x1b&l2H", kCallbackPageSettings, kRuleOnceResend);
  } else if (const PdlCommandRow* row = FindCommandRow(std::span<const PdlCommandRow>(kPaperSourceRows), paperSource_)) {
    QueueRow(*row, kIdSource, kCallbackPageSettings, kRuleOnceResend);
  }
  if (const PdlCommandRow* row = FindCommandRow(std::span<const PdlCommandRow>(kDuplexPcl5Rows), duplex_))
    QueueRow(*row, kIdDuplexPcl5, kCallbackPageSettings, kRuleOnceResendOnChange);

  // 13. End of job.
  QueueText(0, u"\x1b%-12345X@PJL EOJ\n\x1b%-12345X", kCallbackEndOfJob, rule);
  return true;
}

// Queues the PCL XL job. Orientation, tray, size, media type and duplex are gathered first because
// they all go into one BeginPage, so every value must be settled before step 9. The result is true
// whatever the single queue calls answered.
bool VPCLInsertionCode::InsertVcptPclXlJob() {
  ProductData* product = ModuleProductData();
  const LONG rule = GetPdlRule();

  // 1. The PJL frame.
  QueueText(0, u"\x1b%-12345X@PJL JOB\n", PdlInsertion::kPointJobTicket, rule);
  CXString line;
  // Missing product data leaves the version empty but keeps the line. The conversion to c_str()
  // stays inside the call so that a temporary string lives until Format has returned.
  line.Format(u"@PJL COMMENT MTKVer: %s %s\n", productId_.c_str(),
              product ? product->GetInfo(CXString(u"MTKVERSION")).c_str() : u"");
  QueueText(0, line, kCallbackHeaderEnd, rule);
  QueueText(0, u"@PJL ENTER LANGUAGE=PCLXL\n", kCallbackHeaderEnd, rule);

  // 2-3. Media colour and print quality as comments; a chosen tray brings its own colour.
  const bool trayChosen = paperSource_ != kAutomaticTray;
  const int32_t mediaColour = trayChosen ? kNotSet : mediaColour_;
  // Turns a value into its name, wraps it in the given tag and queues it as a PCL XL comment for
  // every page. The shared scratch_ is cleared first so that no bytes of an earlier piece come
  // along.
  const auto comment = [&](LONG id, const WCHAR* format, int32_t value) {
    CXString text;
    text.Format(format, ValueId(value).GetValueName().c_str());
    scratch_.clear();
    emitter_.xl_comment(text, scratch_);
    QueueBuffer(id, scratch_, kCallbackPageSettings, kRuleEveryPage);
  };
  if (mediaColour != kNotSet) comment(kIdMediaColour, u"<media-color>%s</media-color>", mediaColour);
  const int32_t printMode =
      reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeaturePrintMode)) : kNotSet;
  if (printMode != kNotSet) comment(kIdPrintMode, u"<print-quality-level>%s</print-quality-level>", printMode);

  // 4. Media type by name; a user-named media type goes without one.
  const int32_t mediaType = trayChosen ? kNotSet : mediaType_;
  CXString mediaTypeName;
  CXString userName;
  // The setting is read only to see whether the type is user-named; the name sent is that of
  // mediaType_. It stays empty for a chosen tray, an unset type or a user-named one.
  if (mediaType != kNotSet && MediaTypeSetting(reader_, userName) < kFirstUserNamed)
    mediaTypeName = ValueId(mediaType).GetValueName();

  // 5-6. Media source, page mode and duplex flag.
  int32_t mediaSource = -1;
  if (IsManualFeed(reader_)) {
    mediaSource = kManualFeedXlSource;
  } else if (const XlCodeRow* row = FindCommandRow(std::span<const XlCodeRow>(kXlMediaSources), paperSource_)) {
    mediaSource = row->code;
  }
  const bool duplexFlag = duplex_ == kLongEdge || duplex_ == kShortEdge;
  // Says whether the binding edge is the unusual one for the orientation: portrait with long edge
  // and landscape with short edge give 1, while one-sided jobs and the other two pairings give 0.
  // Any other orientation or duplex value leaves -1. The duplex flag is separate and true for both
  // bindings.
  int32_t pageMode = -1;
  if (orientation_ == kOrientationPortrait) {
    if (duplex_ == kOneSided || duplex_ == kShortEdge) pageMode = 0;
    if (duplex_ == kLongEdge) pageMode = 1;
  } else if (orientation_ == kOrientationPortrait + 1) {
    if (duplex_ == kOneSided || duplex_ == kLongEdge) pageMode = 0;
    if (duplex_ == kShortEdge) pageMode = 1;
  }

  // 7-8. The first page's orientation for later pages; the orientation code.
  std::optional<MsFeatureManagerLayoutValues> ms;
  if (featureManager_) ms.emplace(*featureManager_);
  if (pdev_ && pdev_->GetPageCounter() == 1 && reader_ && ms)
    pdev_->SetItemLong(PdevItemId::FirstPageOrientation, GetEffectiveOrientation(*reader_, *ms));
  bool finishingRotated = false;
  if (reader_ && ms) {
    const LayoutPdevFacts facts{pdev_, pdev_ ? pdev_->GetPageCounter() : 0};
    finishingRotated = IsFinishingPositionRotatedVcpt(givenProductData_ ? givenProductData_ : product, *reader_, *ms,
                                                      facts, false);
  }
  const bool rotated = finishingRotated && rotation_ != kRotated180;
  const int32_t orientationCode = (rotated ? kRotated180 : kNotRotated) + (orientation_ != kOrientationPortrait ? 1 : 0);
  const BYTE xlOrientation =
      FindCommandRowOr(std::span<const XlCodeRow>(kOrientationXlCodeRows), orientationCode).code;

  // 9-10. BeginPage with the paper's name or custom size.
  ResolvePaperName(true);
  scratch_.clear();
  if (customSize_) {
    // The unit has to match kCustomUnitsTenthMm passed with the two lengths; changing one without
    // the other would scale the page.
    const auto tenthsMm = [](const Dimension& d) {
      return static_cast<FLOAT>(d.GetValue(kDimensionUnitTenthMillimetre).GetDoubleValue());
    };
    emitter_.xl_beginpage(xlOrientation, mediaSource, tenthsMm(paperWidth_), tenthsMm(paperLength_),
                          kCustomUnitsTenthMm, mediaTypeName, -1, pageMode, duplexFlag, -1, scratch_);
  } else {
    emitter_.xl_beginpage(xlOrientation, mediaSource, xlMediaSizeName_, mediaTypeName, -1, pageMode, duplexFlag, -1,
                          scratch_);
  }
  QueueBuffer(kIdBeginPage, scratch_, kCallbackPageStartXl, kRuleEveryPage);

  // 11-12. Page origin, raster operation and EndPage.
  scratch_.clear();
  // Left and top of the printable rectangle, in device dots. The cleared scratch_ keeps the
  // BeginPage bytes, already queued under their own id, out of this piece.
  emitter_.xl_setpageorigin(printableRect_[0], printableRect_[1], scratch_);
  QueueBuffer(kIdPageOrigin, scratch_, kCallbackPageOrigin, kRuleEveryPage);
  InsertXlSetRop();
  InsertXlEndPage(0);

  // 13. End of job.
  QueueText(0, u"\x1b%-12345X@PJL EOJ\n\x1b%-12345X", kCallbackEndOfJob, rule);
  return true;
}
