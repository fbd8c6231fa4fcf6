// Job and page settings of controller family 8434: print-mode, print-aspect and media
// comments; the PCL 5 page settings with the colour, screen and print-mode blocks of
// colour devices; and for PCL XL a BeginPage and SetPageOrigin of the writer's own, with
// the halftoning operators. A fax job gets only its page set-up.
#include <span>

#include "common/datamodelids.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/mediatypetables.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "tamrix/pdev/pdlinsertionlist.h"

namespace {

// Doubles as a print mode: a colour job with this screen looks up 6017 in the print-mode table as
// well, in place of the print mode the user chose.
constexpr int32_t kScreenPhoto = 6017;
constexpr int32_t kPrintModeDraft = 5471;
constexpr int32_t kPrintModePremium = 5472;


// Print-mode comment; no default.
const PdlTextRow kPrintModeRows[] = {
    {5472, 1, u"@PJL COMMENT OID_ATT_PRINT_MODE OID_VAL_PRINT_MODE_PREMIUM;\n"},
    {5471, 1, u"@PJL COMMENT OID_ATT_PRINT_MODE OID_VAL_PRINT_MODE_DRAFT;\n"},
    {5474, 1, u"@PJL COMMENT OID_ATT_PRINT_MODE OID_VAL_PRINT_MODE_FAST_COLOR;\n"},
    {5470, 1, u"@PJL COMMENT OID_ATT_PRINT_MODE OID_VAL_PRINT_MODE_STANDARD;\n"},
};
// Print-aspect comment; no default.
const PdlTextRow kPrintAspectRows[] = {
    {9630, 1, u"@PJL COMMENT OID_ATT_PRINT_ASPECT OID_VAL_PRINT_ASPECT_PRINT_FOR_ECONOMY\n"},
    {9631, 1, u"@PJL COMMENT OID_ATT_PRINT_ASPECT OID_VAL_PRINT_ASPECT_PRINT_FOR_SPEED\n"},
};

// Paper source; no default.
const PdlCommandRow kSourcePcl5Rows[] = {
    Row(7165, "\x1b&l7H"),  Row(7153, "\x1b&l1H"), Row(7154, "\x1b&l4H"), Row(7155, "\x1b&l23H"),
    Row(7156, "\x1b&l24H"), Row(7157, "\x1b&l6H"), Row(7158, "\x1b&l5H"), Row(7151, "\x1b&l2H"),
};
// Unlike the PCL 5 table, a miss here selects row 0, code 1, because BeginPage is built with a
// source code in every case. Keep the fallback row first.
const XlCodeRow kSourceXlCodes[] = {{7165, 1}, {7153, 4}, {7154, 5}, {7155, 7},
                                    {7156, 8}, {7157, 10}, {7158, 9}, {7151, 2}};

// Screens: Configure Image Data (planes and bits), then the white and black references.
#define REFERENCES '\x1b', '*', 'v', '0', 'a', '0', 'b', '0', 'c', '7', 'i', '2', '5', '5', 'a', '2', '5', '5', 'b', \
                   '2', '5', '5', 'c', '0', 'I'
// The 6 before W (0x36, 0x57) announces exactly six binary bytes, and the printer resumes reading
// escapes after them. The reference sequence chains its parameters with lower-case letters and
// ends at the capital I.
constexpr BYTE kScreen6019[] = {0x1B, 0x2A, 0x76, 0x36, 0x57, 0x02, 0x03, 0x08, 0x08, 0x08, 0x08, REFERENCES};
constexpr BYTE kScreen6017[] = {0x1B, 0x2A, 0x76, 0x36, 0x57, 0x00, 0x03, 0x08, 0x08, 0x08, 0x08, REFERENCES};
constexpr BYTE kScreen6018[] = {0x1B, 0x2A, 0x76, 0x36, 0x57, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, REFERENCES};
#undef REFERENCES
// Five header bytes, six data bytes and 25 reference bytes make 36. A dropped or added byte would
// make the printer read data as commands or the reverse, so the build stops instead.
static_assert(sizeof kScreen6019 == 36 && sizeof kScreen6017 == 36 && sizeof kScreen6018 == 36);
// The rows take byte arrays, not string literals, since the data may hold a zero byte, as in the
// 6017 screen. Any other screen value falls back to row 0, 6019.
const PdlCommandRow kScreenPcl5Rows[] = {Row(6019, kScreen6019), Row(6017, kScreen6017), Row(6018, kScreen6018)};

// Print modes: the render algorithm, then the colour treatment.
#define TREATMENT '\x1b', '*', 't', '3', 'J'
// Here too the count before W (0x33, three) must match the bytes that follow it; the three modes
// differ only in the last of those.
constexpr BYTE kRenderMode6[] = {0x1B, 0x2A, 0x6F, 0x33, 0x57, 0x06, 0x04, 0x06, TREATMENT};
constexpr BYTE kRenderMode2[] = {0x1B, 0x2A, 0x6F, 0x33, 0x57, 0x06, 0x04, 0x02, TREATMENT};
constexpr BYTE kRenderMode0[] = {0x1B, 0x2A, 0x6F, 0x33, 0x57, 0x06, 0x04, 0x00, TREATMENT};
#undef TREATMENT
static_assert(sizeof kRenderMode6 == 13);
// The keys mix print modes with the screen values 6018 and 6017, because the PCL 5 method may
// replace the print mode by a screen value before the lookup. A miss, such as fast colour (5474),
// gets row 0 and so render mode 6.
const PdlCommandRow kPrintModePcl5Rows[] = {Row(5471, kRenderMode6), Row(5470, kRenderMode6),
                                            Row(5472, kRenderMode2), Row(6018, kRenderMode2),
                                            Row(6017, kRenderMode0)};

constexpr char kColourOn[] = "\x1b*v1N\x1b*v1O\x1b*l184O";
constexpr char kColourOff[] = "\x1b&b1M";

}  // namespace

// Returns true for a fax as well: nothing is queued, but that is not a failure.
bool VPCLInsertionCode::InsertFamilyEJobSettings() {
  if (jobType_ == kJobFax) return true;
  // Without a reader, `present` stays false and the value is kNotSet. The print mode is skipped
  // when its attribute is absent, whereas the print aspect is looked up with whatever value came
  // back; neither table has a default, so a miss queues nothing.
  const auto comment = [this](std::span<const PdlTextRow> table, DWORD feature, bool onlyWhenPresent) {
    bool present = false;
    const DWORD value = reader_ ? reader_->GetOptionValueFromAttributeBytes(feature, &present) : kNotSet;
    if (onlyWhenPresent && !present) return;
    if (const PdlTextRow* row = FindCommandRow(table, static_cast<int32_t>(value)))
      QueueText(0, CXString(row->text), kCallbackJobHeader, GetPdlRule());
  };
  comment(kPrintModeRows, kFeaturePrintMode, true);
  comment(kPrintAspectRows, kFeaturePrintAspect, false);
  InsertInterleaveLines();
  ApplyEnvelopeRule();
  // The product's own command has priority; the family's media type is inserted only when the
  // product supplies none, so the two are not both sent.
  if (pcl5_ && !InsertProductPdlCommand(kFeatureMediaType, mediaType_, kCallbackPageSettings, kRuleOnceResend, kPdlPcl5))
    InsertFamilyEPcl5MediaType(kIdMediaType, kCallbackPageSettings, kRuleOnceResendOnChange);
  return true;
}

bool VPCLInsertionCode::InsertFamilyEPcl5Settings() {
  const LONG rule = GetPdlRule();
  const bool fax = jobType_ == kJobFax;
  if (!fax) InsertPjlResolutionLine();
  InsertPcl5ResolutionEscape();
  QueueText(kIdRasterPresentation, CXString(u"\x1b*r0F"), kCallbackPrologue, rule);
  // A source missing from the table queues nothing and leaves changed_ as it was.
  if (const PdlCommandRow* row = FindCommandRow(std::span<const PdlCommandRow>(kSourcePcl5Rows), paperSource_))
    changed_ |= QueueRow(*row, kIdSource, kCallbackPageSettings, rule);
  const PdlCommandRow& orientation =
      FindCommandRowOr(std::span<const PdlCommandRow>(kOrientationPcl5Rows), GetOrientationCode());
  // The same row is queued at two callback points under one id, so a change to the orientation
  // handling has to cover both calls.
  QueueRow(orientation, kIdOrientation, kCallbackPageSettings, rule);
  QueueRow(orientation, kIdOrientation, kCallbackPageSize, rule);
  QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kDuplexPcl5Rows), duplex_), kIdDuplexPcl5, kCallbackPageSize,
           rule);
  // The result is ignored on purpose of having no fallback: without a product command, no
  // edge-to-edge setting is sent.
  InsertProductPdlCommand(kFeatureEdgeToEdge, edgeToEdge_, kCallbackPageSize, kRuleOnceResend, kPdlPcl5);
  InsertHpglAnchorPoint();
  if (!fax) {
    InsertCopiesLine();
    InsertCollationLine();
    InsertOutputBinLine();
    InsertStartSheetLine();
    InsertFaceUpLine(true);
    InsertJobOffsetLine();
    changed_ |= InsertPageSizeLine();
    changed_ |= InsertMediumColour();
    if (colourDevice_) {
      int32_t printMode =
          reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeaturePrintMode)) : kNotSet;
      if (colour_ == kColour) {
        // The size less one keeps the string's terminating zero out of the printer data.
        changed_ |= QueueBytes(kIdColourMode, reinterpret_cast<const BYTE*>(kColourOn), sizeof kColourOn - 1,
                               kCallbackColour, rule);
        // For example, screen 6017 with premium (5472) ends in render mode 0, not 2, unless the
        // product data has a command of its own for 6017.
        if (screen_ == kScreenPhoto) printMode = kScreenPhoto;
      } else {
        changed_ |= QueueBytes(kIdColourMode, reinterpret_cast<const BYTE*>(kColourOff), sizeof kColourOff - 1,
                               kCallbackColour, rule);
        // screen_ is a member, so this overrides the user's screen beyond this method; printMode
        // is only local. Both must be set before the lookups below.
        screen_ = kBlackAndWhite;
        printMode = kBlackAndWhite;
      }
      if (InsertProductPdlCommand(kFeatureScreen, screen_, kCallbackColour, kRuleOnceResend, kPdlPcl5))
        changed_ = true;
      else
        changed_ |= QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kScreenPcl5Rows), screen_), kIdScreen,
                             kCallbackColour, rule);
      // Asks the product with the possibly replaced value, so product data can be queried for a
      // screen value under the print-mode feature.
      if (InsertProductPdlCommand(kFeaturePrintMode, printMode, kCallbackColour, kRuleOnceResend, kPdlPcl5))
        changed_ = true;
      else
        changed_ |= QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kPrintModePcl5Rows), printMode),
                             kIdPrintMode, kCallbackColour, rule);
    }
  }
  // Names the point where duplex and the second orientation row were queued above; if those move,
  // this argument has to move with them.
  RearmPcl5PageSetup(kCallbackPageSize);
  return true;
}

// Builds its operators in the shared scratch_ buffer, which has to be cleared before each new
// block, or the bytes of the previous one would be queued again.
bool VPCLInsertionCode::InsertFamilyEPclXlSettings() {
  const bool fax = jobType_ == kJobFax;
  scratch_.clear();
  const bool duplex = duplex_ == kLongEdge || duplex_ == kShortEdge;
  // The copy count travels with EndPage here, which is why this method has no InsertCopiesLine
  // call as the PCL 5 one does.
  InsertXlEndPage(GetCopyCount());
  const BYTE orientation =
      FindCommandRowOr(std::span<const XlCodeRow>(kOrientationXlCodeRows), GetOrientationCode()).code;

  ApplyEnvelopeRule();
  CXString mediaName;
  if (!GetMediaTypePdlCommand(mediaType_, mediaName)) mediaName = GetFamilyEMediaName();
  const BYTE source = FindCommandRowOr(std::span<const XlCodeRow>(kSourceXlCodes), paperSource_).code;
  ResolvePaperName(false);
  if (customSize_) InsertCustomDimensionsLine(paperWidth_, paperLength_);

  // A fax skips the lookup below and so keeps binding 0.
  BYTE binding = 0;
  if (!fax) {
    InsertCollationLine();
    InsertOutputBinLine();
    // Halftoning: the print mode stands in for the screen of the print-mode setting.
    bool present = false;
    int32_t printMode =
        reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeaturePrintMode, &present))
                : kNotSet;
    // With an automatic screen, a present print mode of 5472 makes screen_ 5472 too. With none
    // present, screen_ stays automatic and only the local print mode becomes draft, which yields
    // treatment 1 below. An explicit screen leaves both values alone.
    if (screen_ == kColourAutomatic) {
      if (present)
        screen_ = printMode;
      else
        printMode = kPrintModeDraft;
    }
    // The product is asked for a print-mode command with screen_, not printMode; the operators
    // below, which go by printMode, are the fallback.
    if (!InsertProductPdlCommand(kFeaturePrintMode, screen_, kCallbackPageScale, kRuleEveryPage, kPdlPclXl)) {
      scratch_.clear();
      if (printMode != kBlackAndWhite) {
        // Standard and draft give 1, premium gives 2 and anything else, such as fast colour, gives
        // 0.
        const BYTE treatment = printMode == kPrintModeStandard || printMode == kPrintModeDraft ? 1
                               : printMode == kPrintModePremium                             ? 2
                                                                                            : 0;
        emitter_.xl_setcolortreatment(treatment, scratch_);
        emitter_.xl_setcolortrapping(2, scratch_);
        emitter_.xl_setadaptivehalftoning(1, 29, scratch_);
      }
      // Stands outside the condition, so black and white gets this operator too, as the only one
      // in its block.
      emitter_.xl_setadaptivehalftoning_text_vector_raster(0, 0, 0, scratch_);
      QueueBuffer(kIdScreen, scratch_, kCallbackPageScale, kRuleEveryPage);
    }
    InsertStartSheetLine();
    InsertFaceUpLine(true);
    InsertJobOffsetLine();
    InsertMediumColour();
    // The fallback turns the bound paper edge into the page's own direction: 1 binds along a
    // vertical edge as the page is read. Long edge is 1 in portrait but 0 in landscape, short edge
    // the reverse, and one-sided gives 0.
    if (!GetPdlCommandByte(kFeatureDuplex, duplex_, binding)) {
      if (orientation_ == kOrientationPortrait) binding = duplex_ == kLongEdge ? 1 : 0;
      if (orientation_ == kOrientationLandscape) binding = duplex_ == kShortEdge ? 1 : 0;
    }
  }

  scratch_.clear();
  if (customSize_) {
    // The values must stay in the unit that kCustomUnitsTenthMm declares to BeginPage; changing
    // one without the other would scale the page.
    const auto tenthsMm = [](const Dimension& d) {
      return static_cast<FLOAT>(d.GetValue(kDimensionUnitTenthMillimetre).GetDoubleValue());
    };
    emitter_.xl_beginpage(orientation, source, tenthsMm(paperWidth_), tenthsMm(paperLength_), kCustomUnitsTenthMm,
                          mediaName, -1, binding, duplex, -1, scratch_);
  } else {
    emitter_.xl_beginpage(orientation, source, xlMediaSize_, mediaName, -1, binding, duplex, -1, scratch_);
  }
  QueueBuffer(kIdBeginPage, scratch_, kCallbackPageStartXl, kRuleEveryPage);
  scratch_.clear();
  emitter_.xl_setpageorigin(printableRect_[0], printableRect_[1], scratch_);
  // PCL XL accepts SetPageOrigin only inside an open page, so this callback point has to come
  // after the one that sends BeginPage.
  QueueBuffer(kIdPageOrigin, scratch_, kCallbackPageOrigin, kRuleEveryPage);
  InsertXlSetRop();
  return true;
}
