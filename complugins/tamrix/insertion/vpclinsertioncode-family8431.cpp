// Job and page settings of controller family 8431: the medium as an OID comment, then the
// PCL 5 or PCL XL page settings with the job's PJL and OID lines among them. A fax job
// gets only its page set-up.
#include <span>

#include "common/datamodelids.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "tamrix/pdev/pdlinsertionlist.h"

namespace {

// The number in each name is the second byte, the one that differs between these arrays; the
// tables below decide which tray gets it.
constexpr BYTE kXlSource1[] = {0xC0, 0x01, 0xF8, 0x26};
constexpr BYTE kXlSource2[] = {0xC0, 0x02, 0xF8, 0x26};
constexpr BYTE kXlSource3[] = {0xC0, 0x03, 0xF8, 0x26};
constexpr BYTE kXlSource4[] = {0xC0, 0x04, 0xF8, 0x26};
constexpr BYTE kXlSource5[] = {0xC0, 0x05, 0xF8, 0x26};
constexpr BYTE kXlSource7[] = {0xC0, 0x07, 0xF8, 0x26};
constexpr BYTE kXlSource8[] = {0xC0, 0x08, 0xF8, 0x26};
constexpr BYTE kXlSource9[] = {0xC0, 0x09, 0xF8, 0x26};

// Paper source to command; no default: another source sends nothing.
const PdlCommandRow kSourcePcl5Rows[] = {
    Row(7165, "\x1b&l0H"),  Row(7153, "\x1b&l1H"),  Row(7154, "\x1b&l4H"), Row(7155, "\x1b&l23H"),
    Row(7156, "\x1b&l24H"), Row(7157, "\x1b&l5H"),  Row(7158, "\x1b&l5H"), Row(7151, "\x1b&l2H"),
};
// Source 7158 has no row here, so its command can come only from the product data. The closing row
// has a count of 0 and so carries no command.
const PdlCommandRow kSourcePclXlRows[] = {
    Row(7165, kXlSource1), Row(7153, kXlSource4), Row(7154, kXlSource5), Row(7155, kXlSource7),
    Row(7156, kXlSource8), Row(7157, kXlSource9), Row(7151, kXlSource2), {0, 0, nullptr},
};

// The colour configuration of a screen: Configure Image Data, white and black references,
// colour treatment, render algorithm.
constexpr BYTE kPcl5Screen6017[] = {
    0x1B, 0x2A, 0x76, 0x36, 0x57, 0x00, 0x03, 0x08, 0x08, 0x08, 0x08, 0x1B, '*', 'v', '0', 'a', '0',
    'b',  '0',  'c',  '7',  'i',  '2',  '5',  '5',  'a',  '2',  '5',  '5',  'b', '2', '5', '5', 'c',
    '0',  'I',  0x1B, 0x2A, 0x6F, 0x33, 0x57, 0x06, 0x04, 0x00, 0x1B, '*',  't', '3', 'J'};
// Differs from the 6017 block in two bytes, at offsets 5 and 43, where 0x00 becomes 0x02. Other
// changes belong in both blocks.
constexpr BYTE kPcl5Screen6019[] = {
    0x1B, 0x2A, 0x76, 0x36, 0x57, 0x02, 0x03, 0x08, 0x08, 0x08, 0x08, 0x1B, '*', 'v', '0', 'a', '0',
    'b',  '0',  'c',  '7',  'i',  '2',  '5',  '5',  'a',  '2',  '5',  '5',  'b', '2', '5', '5', 'c',
    '0',  'I',  0x1B, 0x2A, 0x6F, 0x33, 0x57, 0x06, 0x04, 0x02, 0x1B, '*',  't', '3', 'J'};
// Row takes the count from the array size, so a byte lost or added in an edit would go straight to
// the printer; this check stops the build instead.
static_assert(sizeof kPcl5Screen6017 == 49 && sizeof kPcl5Screen6019 == 49);
// Colour treatment, trapping and adaptive halftoning for text, vector and raster.
constexpr BYTE kXlScreen6017[] = {0xC0, 0x00, 0xF8, 0x78, 0x58, 0xC0, 0x02, 0xF8, 0x1D, 0x92, 0xC0, 0x02,
                                  0xF8, 0x1E, 0xC0, 0x02, 0xF8, 0x1F, 0xC0, 0x02, 0xF8, 0x20, 0x6D, 0xC0,
                                  0x00, 0xF8, 0x1E, 0xC0, 0x00, 0xF8, 0x1F, 0xC0, 0x00, 0xF8, 0x20, 0x7E};
// Differs from the 6017 block at offsets 1 and 32, where 0x00 becomes 0x01.
constexpr BYTE kXlScreen6019[] = {0xC0, 0x01, 0xF8, 0x78, 0x58, 0xC0, 0x02, 0xF8, 0x1D, 0x92, 0xC0, 0x02,
                                  0xF8, 0x1E, 0xC0, 0x02, 0xF8, 0x1F, 0xC0, 0x02, 0xF8, 0x20, 0x6D, 0xC0,
                                  0x00, 0xF8, 0x1E, 0xC0, 0x00, 0xF8, 0x1F, 0xC0, 0x01, 0xF8, 0x20, 0x7E};
static_assert(sizeof kXlScreen6017 == 36 && sizeof kXlScreen6019 == 36);

// Screen to command; a miss takes row 0.
const PdlCommandRow kScreenPcl5Rows[] = {Row(6017, kPcl5Screen6017), Row(kColourAutomatic, kPcl5Screen6019)};
// Both screen tables keep 6017 in row 0, so an unknown screen gets the same treatment in either
// PDL.
const PdlCommandRow kScreenPclXlRows[] = {Row(6017, kXlScreen6017), Row(kColourAutomatic, kXlScreen6019)};

constexpr char kColourOn[] = "\x1b*v1N\x1b*v1O\x1b*l184O";
constexpr char kColourOff[] = "\x1b&b1M\x1b*t5J";

bool IsOneOf(const CXString& id, std::initializer_list<const char16_t*> ids) {
  for (const char16_t* one : ids) {
    if (id.Compare(one) == 0) return true;
  }
  return false;
}

}  // namespace

// A fax job returns true with nothing queued, as skipping these lines is a normal outcome. Other
// jobs get the interleave lines before the medium type.
bool VPCLInsertionCode::InsertFamilyBJobSettings() {
  if (jobType_ == kJobFax) return true;
  InsertInterleaveLines();
  InsertOidMediumType();
  return true;
}

// Queues page set-up for every job, then PJL, OID and colour commands for jobs other than fax. For
// a fax that leaves resolution escape, raster presentation, duplex, orientation and source.
bool VPCLInsertionCode::InsertFamilyBPcl5Settings() {
  const LONG rule = GetPdlRule();
  const bool fax = jobType_ == kJobFax;
  if (!fax) InsertPjlResolutionLine();
  InsertPcl5ResolutionEscape();
  QueueText(kIdRasterPresentation, CXString(u"\x1b*r0F"), kCallbackPrologue, rule);
  QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kDuplexPcl5Rows), duplex_), kIdDuplexPcl5, kCallbackPageSettings,
           rule);
  const PdlCommandRow& orientation =
      FindCommandRowOr(std::span<const PdlCommandRow>(kOrientationPcl5Rows), GetOrientationCode());
  QueueRow(orientation, kIdOrientation, kCallbackPageSettings, rule);
  // The same orientation row goes to a second callback point, the one where the paper source is
  // queued next, so there it comes ahead of the source.
  QueueRow(orientation, kIdOrientation, kCallbackPageSource, rule);
  if (const PdlCommandRow* row = FindCommandRow(std::span<const PdlCommandRow>(kSourcePcl5Rows), paperSource_))
    changed_ |= QueueRow(*row, kIdSource, kCallbackPageSource, rule);
  if (!fax) {
    InsertCopiesLine();
    InsertCollationLine();
    InsertOutputBinLine();
    InsertStartSheetLine();
    InsertFaceUpLine(false);
    InsertJobOffsetLine();
    changed_ |= InsertPageSizeLine();
    changed_ |= InsertMediumColour();
    // This asks about the device, not the job: a colour device printing monochrome gets no line
    // here and is handled by the colour branch below. Product KP26 takes a PJL setting in place of
    // the OID comment.
    if (!colourDevice_) {
      const char16_t* mono = productId_.Compare(u"KP26") == 0
                                 ? u"@PJL SET COLORMODE=MONO\n"
                                 : u"@PJL COMMENT OID_ATT_COLOR_MODE OID_VAL_COLOR_MODE_BLACK_WHITE\n";
      QueueText(0, CXString(mono), kCallbackJobHeader, rule);
    }
    if (colour_ == kColour) {
      changed_ |= QueueBytes(kIdColourMode, reinterpret_cast<const BYTE*>(kColourOn), sizeof kColourOn - 1,
                             kCallbackColour, rule);
      // Colour mode is switched on before the screen block at the same callback point; keep that
      // order. A screen without a row takes the 6017 block.
      changed_ |= QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kScreenPcl5Rows), screen_), kIdScreen,
                           kCallbackColour, rule);
    } else {
      changed_ |= QueueBytes(kIdColourMode, reinterpret_cast<const BYTE*>(kColourOff), sizeof kColourOff - 1,
                             kCallbackColour, rule);
      // Replaces, on a rebuild, a colour block that an earlier build queued.
      PdlInsertion empty;
      SetEmptyInsertion(empty);
      // The empty insertion goes through the same list as real commands, which is why it needs a
      // list to be present.
      if (list_) changed_ |= list_->AddInsertion(empty);
    }
  }
  RearmPcl5PageSetup(kCallbackPageSettings);
  return true;
}

// Queues EndPage, orientation and source for every job, and a fax stops there. Other jobs go on to
// the PJL and OID lines, the screen and duplex.
bool VPCLInsertionCode::InsertFamilyBPclXlSettings() {
  const bool fax = jobType_ == kJobFax;
  const WORD copies = GetCopyCount();
  // These products take the count from the PJL line as well as from EndPage.
  if (copies > 1 && IsOneOf(productId_, {u"KP01", u"KP02", u"KP03", u"KP04", u"KP05"})) InsertCopiesLine();
  InsertXlEndPage(copies);
  // Kept in a variable because the duplex step at the end needs the same code to tell rotated
  // pages.
  const int32_t code = GetOrientationCode();
  QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kOrientationPclXlRows), code), kIdOrientation,
           kCallbackPageStartXl, kRuleEveryPage);

  // Paper source: two products' own trays first, then the product data, then the table.
  bool manualFeed = false;
  if (const AttributeBytesIndexedList* docProp = reader_ ? reader_->GetDocPropIndexedListConst() : nullptr) {
    if (auto media = docProp->GetCollection(kCollectionMedia))
      manualFeed = media->GetOptionValue(kFeatureSourceRule) == kSourceRuleManualFeed;
  }
  // The special cases come first because the product data or the table would otherwise answer.
  // KP27 gets code 3 for source 7151 where the table has 2; KP28 gets 2 for source 7153 under
  // manual feed where the table has 4.
  if (productId_.Compare(u"KP27") == 0 && paperSource_ == 7151) {
    QueueRow(Row(7151, kXlSource3), kIdSource, kCallbackPageStartXl, kRuleEveryPage);
  } else if (productId_.Compare(u"KP28") == 0 && paperSource_ == 7153 && manualFeed) {
    QueueRow(Row(7153, kXlSource2), kIdSource, kCallbackPageStartXl, kRuleEveryPage);
  } else if (!InsertProductPdlCommand(kFeatureTray, paperSource_, kCallbackPageStartXl, kRuleEveryPage, kPdlPclXl)) {
    if (const PdlCommandRow* row = FindCommandRow(std::span<const PdlCommandRow>(kSourcePclXlRows), paperSource_))
      QueueRow(*row, kIdSource, kCallbackPageStartXl, kRuleEveryPage);
  }
  // Unlike the PCL 5 path, a fax leaves here before duplex is queued.
  if (fax) return true;

  // With the partner API the collation, start-sheet, face-up, offset and medium-colour lines are
  // left out, while output bin, resolution, page size, screen and duplex remain.
  const bool partner = usesPartnerApi_;
  if (!partner) InsertCollationLine();
  InsertOutputBinLine();
  if (colour_ == kColour)
    QueueRow(FindCommandRowOr(std::span<const PdlCommandRow>(kScreenPclXlRows), screen_), kIdScreen, kCallbackPageScale,
             kRuleEveryPage);
  InsertPjlResolutionLine();
  if (!partner) {
    InsertStartSheetLine();
    InsertFaceUpLine(false);
    InsertJobOffsetLine();
  }
  InsertPageSizeLine();
  if (!partner) InsertMediumColour();

  // Duplex: on these products the product's command serves rotated pages only.
  const bool askProduct =
      !IsOneOf(productId_, {u"KP12", u"KP13", u"KP14", u"KP08"}) || code == 5601 || code == 5603;
  // The first test keeps the product from being asked, since asking also queues its command. KP12
  // with code 5600 goes straight to the built-in row; with 5601 the product is asked first and the
  // row is the fallback.
  if (!askProduct || !InsertProductPdlCommand(kFeatureDuplex, duplex_, kCallbackPageStartXl, kRuleEveryPage, kPdlPclXl))
    QueueRow(GetDuplexPclXlRow(), kIdDuplexPclXl, kCallbackPageStartXl, kRuleEveryPage);
  return true;
}
