// The job-attribute header of family 8433: the head, the job-type and media blocks, the
// order of every line of the job-attribute dialect, and the trailer both dialects share.
// Most settings travel as "@PJL SET JOBATTR=" lines; product "KP20" takes the L dialect.
#include "common/datamodelids.h"
#include "common/passcodescramblers.h"
#include "common/printertext.h"
#include "devmode/msfeaturemanager.h"
#include "devmode/mslayoutvalues.h"
#include "settings/layoutservices.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/mediatypetables.h"
#include "tamrix/insertion/vpclinsertioncode-jobattribute.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "tamrix/pdev/pdlinsertionlist.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "v2util/driverloadedcontext.h"
#include "v2util/operatingsystem.h"
#include "v2util/printdriver.h"
#include "v2util/productdata.h"
#include "v2util/textresourceloader.h"
#include "v2util/utctime.h"

using jobattr::Attr;
using jobattr::AttrF;

namespace {

constexpr const WCHAR* kUel = u"\x1b%-12345X";

// Settings (data-model feature numbers).
constexpr DWORD kFeatureBoxNumber = 839;
constexpr DWORD kFeatureBoxKey = 38;
constexpr DWORD kFeatureDataQuality = 748;
constexpr DWORD kFeatureBypassMedia = 859;
constexpr DWORD kFeatureTabModel = 176;
constexpr DWORD kFeatureTabExtension = 936;

constexpr DWORD kQualityStandard = 9675;
constexpr DWORD kQualityHigh = 9676;
constexpr DWORD kBannerOn = 9587;
constexpr DWORD kTraySizeOff = 9611;

// Counted in characters and applied after the name has been sanitized.
constexpr int kDocumentNameLength = 24;
constexpr int32_t kTabStock[] = {6803, 6885, 6886, 6887};

// The utility library's two comment texts of the trailer and the years formatted into the first.
constexpr const WCHAR* kCopyrightYears = u"2000-2026";

// The medium colours the comment names: "not set" and the named colours up to Custom5.
constexpr int32_t kFirstNamedColour = 6750;
constexpr int32_t kLastNamedColour = 6768;

// Decides whether the header looks at the tab model and extension at all.
bool IsTabStock(int32_t media) {
  for (int32_t v : kTabStock)
    if (v == media) return true;
  return false;
}

// The first element of the saved-job entries (202/203[0]), when the job has one.
std::optional<AttributeBytesIndexedList> SavedJobEntry(VDevmode* reader) {
  // Each level may be missing: the reader, the saved-job collection, its entries and the first
  // entry. All of these return an empty optional, so callers test once.
  if (!reader) return std::nullopt;
  bool present = false;
  const AttributeBytesIndexedList saved = reader->GetCollectionFromAttributeBytes(kCollectionSavedJob, &present);
  if (!present) return std::nullopt;
  auto entries = saved.GetCollection(kCollectionSavedJobEntries);
  if (!entries) return std::nullopt;
  return entries->GetCollectionByIndex(0);
}

}  // namespace

// Refills the caller's insertion for each line, so one PdlInsertion serves the whole header.
// Without a list, or when the text cannot be set, the line is dropped and the header carries on.
void VPCLInsertionCode::QueueJobAttributeText(PdlInsertion& ins, const CXString& text, LONG point) {
  if (list_ && SetPdlInsertionFromString(ins, 0, text, point)) list_->AddInsertion(ins);
}

// The byte form of QueueJobAttributeText, tied to the job ticket point.
void VPCLInsertionCode::QueueJobAttributeBytes(PdlInsertion& ins, const ByteBuffer& bytes) {
  if (list_ && SetPdlInsertion(ins, 0, bytes.getLpbyte(), bytes.getDword(), PdlInsertion::kPointJobTicket)) list_->AddInsertion(ins);
}

// Works out the values shared by the whole header, writes the head, then either the L dialect or
// the numbered blocks, and ends with the common trailer. The numbers in the comments give the
// order of the lines, which is the order of the calls. The result is true even when single lines
// were dropped.
bool VPCLInsertionCode::InsertJobAttributeHeader(int32_t pdl) {
  PdlInsertion ins;

  // Working values of the whole header.
  const bool separatorPage = IsSeparatorPageSelected();
  CXString docName;
  if (reader_) docName = reader_->GetStringValueFromAttributeBytes(kFeatureDocumentName);
  if (docName.IsEmpty() && pdev_) pdev_->GetItemString(PdevItemId::DocumentName, docName);
  if (docName.IsEmpty() && reader_) docName = reader_->GetStringValueFromAttributeBytes(kFeatureJobTitle);
  docName = SanitizePrinterText(docName);
  // Cutting after the clean-up makes the limit apply to the text really sent.
  if (docName.GetLength() > kDocumentNameLength) docName = docName.Left(kDocumentNameLength);
  // The stored orientation is a fallback for when the reader or the feature manager is missing.
  // The effective value is used twice: for the finishing positions and for the record made on the
  // device at the end.
  int32_t orientation = orientation_;
  if (reader_ && featureManager_) {
    MsFeatureManagerLayoutValues ms(*featureManager_);
    orientation = GetEffectiveOrientation(*reader_, ms);
  }
  CXString passcode;
  // Both tests count: a passcode that was fetched but is empty is treated like none.
  const bool usePasscode = GetJobPasscode(passcode) && !passcode.IsEmpty();

  // Head: a separator page of these products ends its own job first.
  const bool ownEndOfJob = productId_ == u"KP17" || productId_ == u"KP18" || productId_ == u"KP19";
  if (ownEndOfJob && separatorPage) QueueJobAttributeText(ins, CXString(kUel) + u"@PJL EOJ\r\n");
  QueueJobAttributeText(ins, kUel);

  if (productId_ == u"KP20") {
    InsertLDialectHeader(ins, docName);
  } else {
    // 1. Job type.
    CXString savedName;
    std::optional<AttributeBytesIndexedList> saved = SavedJobEntry(reader_);
    // The name comes from the first saved-job entry; if it is empty, JOBNAME falls back to the
    // document name.
    if (saved) savedName = SanitizePrinterText(saved->GetStringValue(kFeatureSavedJobName));
    const CXString mode = u"@PJL JOB MODE=PRINTER\n";
    CXString user, name;
    user.Format(u"@PJL SET USERNAME=\"%s\"\n", userName_.c_str());
    name.Format(u"@PJL SET JOBNAME=\"%s\"\n", (savedName.IsEmpty() ? docName : savedName).c_str());
    // Gives an empty string without a passcode, so a block can append the result unconditionally
    // and simply lacks those lines. The passcode enters the stream only in its scrambled Base64
    // form, made with the keys for this printer.
    auto keyLine = [&](const WCHAR* format) {
      if (!usePasscode) return CXString();
      CXString line;
      line.Format(format, ScramblePasscodeToBase64(passcode, PasscodeScrambleKeys::ForPrinter(printer_)).c_str());
      return line;
    };
    // Each job type gathers its lines into one block, queued once after the switch. JOB MODE comes
    // first in each, since @PJL JOB opens the job that the SET lines belong to. A type without a
    // case leaves the block empty.
    CXString block;
    switch (jobType_) {
      case kJobNormal: block = mode; break;
      // A stored job: the private hold lines sit between HOLD=STORE and the names, and are present
      // only with a passcode.
      case kJobSecure:
        block = mode + u"@PJL SET HOLD=STORE\n" +
                keyLine(u"@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDENCRYPTKEY=\"%s\"\n") + user + name;
        break;
      case kJobDelayed: {
        UtcTime when = reader_ ? reader_->GetDateTimeValueFromAttributeBytes(kFeaturePrintAfter) : UtcTime();
        // Must run before the conversion to local time, so that the time written is the adjusted
        // one.
        when.EnsureTimeIsWithinOneDayAfterCurrentTime();
        const std::tm local = when.GetTimeInCurrentTimeZone();
        // std::tm counts years from 1900 and months from 0, hence the two additions: tm_mon 2 is
        // written as 03. The fixed widths pad with zeros, so hour 7 becomes 07.
        block = mode + name +
                AttrF(u"PRTM=%04d:%02d:%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min);
        break;
      }
      case kJobFax: block = u"@PJL JOB MODE=DIRECTFAX\n"; break;
      case kJobMailbox: {
        block = mode + Attr(u"SPSE=OFF") + name + u"@PJL SET HOLD=BOXSTORE\n";
        bool present = false;
        // The box number comes from the saved-job entry and its line is left out when the entry or
        // the number is missing.
        const LONG box = saved ? saved->GetIntegerValue(kFeatureBoxNumber, &present) : 0;
        if (present) block.AppendFormat(u"@PJL SET BOXNUMBER=%d\n", box);
        const CXString boxKey = keyLine(u"@PJL SET HOLDTYPE=PRIVATE\n@PJL SET BOXENCRYPTKEY=\"%s\"\n");
        // The box key needs both its own setting and a passcode; with either missing the block
        // ends at the box number.
        if (reader_ && reader_->GetBooleanValueFromAttributeBytes(kFeatureBoxKey) && !boxKey.IsEmpty()) block += boxKey;
        break;
      }
      case kJobProof: block = mode + u"@PJL SET HOLD=PROOF\n" + user + name; break;
      default: break;
    }
    QueueJobAttributeText(ins, block);

    // 2-4. Tray choice, data quality, banner page.
    QueueJobAttributeText(ins, Attr(paperSource_ == kNotSet || paperSource_ == kAutomaticTray ? u"TRCH=ON"
                                                                                                : u"TRCH=OFF"));
    const DWORD quality = reader_ ? reader_->GetOptionValueFromAttributeBytes(kFeatureDataQuality) : DWORD{kNotSet};
    // A quality that is unset or has another value gets no DDQM line.
    if (quality == kQualityStandard) QueueJobAttributeText(ins, Attr(u"DDQM=STANDARD"));
    if (quality == kQualityHigh) QueueJobAttributeText(ins, Attr(u"DDQM=HIGHQUALITY"));
    // A banner is asked for only in normal and proof jobs, and not together with a separator page.
    // Every other case sends BANR=OFF explicitly.
    const bool banner = (jobType_ == kJobNormal || jobType_ == kJobProof) && reader_ &&
                        reader_->GetOptionValueFromAttributeBytes(kFeatureBannerSheet) == kBannerOn && !separatorPage;
    QueueJobAttributeText(ins, Attr(banner ? u"BANR=START" : u"BANR=OFF"));

    // 5-7. Media colour comment.
    QueueJobAttributeText(ins, u"@PJL COMMENT VLTbegin\n");
    // The colour counts only with the automatic tray. With a chosen tray it is treated as unset,
    // which is itself an entry that may be named.
    const int32_t colour = paperSource_ == kAutomaticTray ? mediaColour_ : kNotSet;
    // Colours outside the range get no name, and then no colour comment; the VLTbegin and VLTend
    // lines are sent regardless.
    const bool named = colour == kNotSet || (colour >= kFirstNamedColour && colour <= kLastNamedColour);
    const std::string colourName =
        named ? media_tables::NameOf(media_tables::ColourNameList(), colour) : std::string();
    if (!colourName.empty()) {
      QueueJobAttributeText(ins, CXString(u"@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_COLOUR \"") +
                                     CXString(colourName.c_str()) + u"\";\n");
    }
    QueueJobAttributeText(ins, u"@PJL COMMENT VLTend\n");

    // 8-9. Media type of the standard trays and of the bypass tray.
    InsertMediaTypeJobAttribute(ins, kAutomaticTray, mediaType_);
    const int32_t bypassMedia =
        reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeatureBypassMedia)) : kNotSet;
    // A bypass tray without a media type of its own gets the one of the job.
    InsertMediaTypeJobAttribute(ins, kTrayBypass, bypassMedia == kNotSet ? mediaType_ : bypassMedia);
    // The type the pages will really use: the bypass type counts only if it is set and the job
    // feeds from the bypass. The tab stock test below depends on this choice.
    const int32_t media = bypassMedia != kNotSet && paperSource_ == kTrayBypass ? bypassMedia : mediaType_;

    // 10-11. Tab stock.
    const AttributeBytesIndexedList* docProp = reader_ ? reader_->GetDocPropIndexedListConst() : nullptr;
    if (IsTabStock(media)) {
      if (docProp) {
        if (auto mediaSettings = docProp->GetCollection(kCollectionMedia)) {
          bool present = false;
          const LONG model = mediaSettings->GetIntegerValue(kFeatureTabModel, &present);
          if (present) QueueJobAttributeText(ins, AttrF(u"MODC=%d", model));
        }
      }
      // The extension is looked up independently of the tab model, so either line can appear
      // without the other.
      bool present = false;
      const Dimension extension =
          reader_ ? reader_->GetDimensionValueFromAttributeBytes(kFeatureTabExtension, &present) : Dimension();
      if (present) {
        const int tenths = extension.GetValue(6).GetIntValue(0.499999);
        // Zero turns tabs off. Any other value sends two attributes, so 127 gives IEXT=EXTEND
        // followed by TABS=127.
        QueueJobAttributeText(ins, tenths == 0 ? Attr(u"TABS=OFF") : Attr(u"IEXT=EXTEND") + AttrF(u"TABS=%d", tenths));
      }
    }

    // 12-14. Tray paper size, economy mode, paper direction.
    if (docProp && docProp->GetOptionValue(kFeatureMediaCommandSuppress) == kTraySizeOff)
      QueueJobAttributeText(ins, Attr(u"SPSE=OFF"));
    // Economy mode is stated either way, and a missing reader counts as off. The paper direction
    // after it is sent only for the two known edges.
    const bool economy = reader_ && reader_->GetOptionValueFromAttributeBytes(kFeatureEconomy) == kEconomyOn;
    QueueJobAttributeText(ins, economy ? u"@PJL SET ECONOMODE=ON\n" : u"@PJL SET ECONOMODE=OFF\n");
    const DWORD direction =
        reader_ ? reader_->GetOptionValueFromAttributeBytes(kFeatureFeedEdge) : DWORD{kNotSet};
    if (direction == kLongEdgeFirst) QueueJobAttributeText(ins, u"@PJL SET PAPERDIRECTION=LEF\n");
    if (direction == kShortEdgeFirst) QueueJobAttributeText(ins, u"@PJL SET PAPERDIRECTION=SEF\n");

    // 15-39.
    InsertJobAttributeFinishing(ins, orientation);
    InsertJobAttributeIdentity(ins, docName);
    InsertJobAttributeOutputBin(ins);
    InsertJobAttributeRenderAndHost(ins);
    InsertJobAttributeSlipSheets(ins);
    // The third argument is true only for a mailbox job in PCL XL.
    InsertJobAttributePrintQuality(ins, pdl, jobType_ == kJobMailbox && pdl == kPdlPclXl, docName);
  }

  // Trailer, both dialects.
  const DriverComments driver = MakeDriverComments(kCopyrightYears);
  QueueJobAttributeText(ins, driver.nameAndLanguage);
  ProductData* product = ModuleProductData();
  CXString text;
  text.Format(u"@PJL COMMENT MTKVer: %s %s\n", productId_.c_str(),
              (product ? product->GetInfo(u"MTKVERSION") : CXString()).c_str());
  // This line names its insertion point explicitly, as the ENTER LANGUAGE and EOJ lines do.
  QueueJobAttributeText(ins, text, kCallbackHeaderEnd);
  QueueJobAttributeText(ins, driver.build);
  QueueJobAttributeText(ins, driver.system);
  InsertTrayMappingComments(false, PdlInsertion::kPointJobTicket);
  // The language follows the device object, not the `pdl` argument; without a device PCLXL is
  // announced.
  const bool pcl5Pdev = pdev_ && pdev_->IsPcl5();
  QueueJobAttributeText(ins, pcl5Pdev ? u"@PJL ENTER LANGUAGE=PCL\n" : u"@PJL ENTER LANGUAGE=PCLXL\n",
                        kCallbackHeaderEnd);
  // The orientation is recorded only while the page counter is 1, so a header built at a later
  // page leaves the stored value alone.
  if (pdev_ && pdev_->GetPageCounter() == 1) pdev_->SetItemLong(PdevItemId::FirstPageOrientation, orientation);
  // The exit sequence comes first so that the printer has left the page language when it reads
  // EOJ.
  QueueJobAttributeText(ins, CXString(kUel) + u"@PJL EOJ\n", kCallbackEndOfJob);
  return true;
}
