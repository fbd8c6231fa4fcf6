// The comment-and-extension job header of families 8430, 8431, 8432 and 8434: family 8430
// names the job in the maker's PJL extension commands, families 8431 and 8434 describe it
// in a block of "OID_ATT_" comments (owner, name, quality, job type and passcode,
// orientation, colour mode, finishing, covers, accounting), and every other family gets a
// bare "@PJL JOB". All end with the shared trailer.
#include <iterator>
#include <optional>

#include "common/datamodelids.h"
#include "common/msfeaturecodes.h"
#include "common/passcodescramblers.h"
#include "common/printertext.h"
#include "devmode/msfeaturemanager.h"
#include "devmode/mslayoutvalues.h"
#include "settings/layoutservices.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "v2core/identifiers.h"
#include "v2util/printjob.h"
#include "v2util/productdata.h"
#include "v2util/utctime.h"
#include "v2util/veltoutilities.h"
#include "workflow/workflowmodule.h"

namespace {

// Writes the opening PJL lines of a job in one pass, in a form chosen by the printer family. After
// the escape sequence it reads the document name and saved-job entry, then queues either the
// extension commands or the comment block, and finally the shared trailer. Lines are queued under
// three callback points, so the queue point as well as the order of the calls matters. The comment
// block gathers passcode, finishing and cover choices in local variables first, because later
// lines depend on them. It also leaves the first page's orientation in the device object and may
// fill in mediaColour_.
constexpr DWORD kFeatureStoredLocation = 66;
constexpr DWORD kFeatureAntiWrinkle = 815;

constexpr int32_t kSaveOnly = 5531;
constexpr int32_t kAntiWrinkleOn = 9803;

constexpr DWORD kCoverPageQuestion = 1;
// Counted in characters of the plain passcode, before it is scrambled.
constexpr int kMinimumPasscodeLength = 4;

// Shared by secure jobs and private stored jobs; in both it goes directly before the passcode
// line.
constexpr const WCHAR* kSecureJobLine = u"@PJL COMMENT OID_ATT_JOB_TYPE OID_VAL_JOB_TYPE_SECURE_PRINT;\n";

// Job types with one fixed line.
constexpr PdlTextRow kJobTypeLines[] = {
    {kJobNormal, 0, u"@PJL COMMENT OID_ATT_JOB_TYPE OID_VAL_JOB_TYPE_PRINT;\n"},
    {kJobFax, 0, u"@PJL COMMENT OID_ATT_JOB_TYPE OID_VAL_JOB_TYPE_FAX_SEND;\n"},
    {kJobProof, 0, u"@PJL COMMENT OID_ATT_JOB_TYPE OID_VAL_JOB_TYPE_PROOF_PRINT;\n"},
};

// Colour mode of a colour device by screen (no semicolon, as the printers take it).
constexpr PdlTextRow kColorModeLines[] = {
    {6017, 0, u"@PJL COMMENT OID_ATT_COLOR_MODE OID_VAL_COLOR_MODE_NONE\n"},
    {6018, 0, u"@PJL COMMENT OID_ATT_COLOR_MODE OID_VAL_COLOR_MODE_BLACK_WHITE\n"},
    {6019, 0, u"@PJL COMMENT OID_ATT_COLOR_MODE OID_VAL_COLOR_MODE_AUTOMATIC\n"},
};

// Punch values to their line.
constexpr PdlTextRow kPunchLines[] = {
    {6270, 0, u"@PJL COMMENT OID_ATT_PUNCH 2;\n"},
    {6271, 0, u"@PJL COMMENT OID_ATT_PUNCH 1;\n"},
    {6272, 0, u"@PJL COMMENT OID_ATT_PUNCH 4;\n"},
};

// Cover media-type names; 6814 is named by product (see CoverMediaTypeName).
constexpr PdlTextRow kCoverMediaTypes[] = {
    {5001, 0, u"Unspecified"},  {6810, 0, u"System-Default"}, {6800, 0, u"Standard"},   {6801, 0, u"Transparency"},
    {6805, 0, u"Labels"},       {6833, 0, u"Drilled"},        {6834, 0, u"PrePrinted"}, {6806, 0, u"Envelopes"},
    {6814, 0, u"CardStock"},    {6808, 0, u"Bond"},           {6802, 0, u"Tabs"},       {6821, 0, u"Letterhead"},
    {6868, 0, u"Archive"},      {6839, 0, u"Recycled"},       {6809, 0, u"Other"},      {6840, 0, u"Custom1"},
    {6841, 0, u"Custom2"},      {6842, 0, u"Custom3"},        {6843, 0, u"Custom4"},    {6844, 0, u"Custom5"},
    {6845, 0, u"Custom6"},      {6846, 0, u"Custom7"},
};
// For these products medium 6814 is called LightCardStock; the others use the name in the table
// above.
constexpr const WCHAR* kLightCardStockProducts[] = {u"KP24", u"KP09", u"KP25"};

// Cover media-colour names.
constexpr PdlTextRow kCoverMediaColours[] = {
    {5001, 0, u"Unspecified"}, {6775, 0, u"System-Default"}, {6750, 0, u"Clear"},   {6753, 0, u"Yellow"},
    {6755, 0, u"Green"},       {6756, 0, u"Buff"},           {6751, 0, u"White"},   {6758, 0, u"Red"},
    {6760, 0, u"Ivory"},       {6759, 0, u"Gray"},           {6752, 0, u"Pink"},    {6757, 0, u"Goldenrod"},
    {6761, 0, u"Orange"},      {6754, 0, u"Blue"},           {6762, 0, u"Other"},   {6764, 0, u"Custom1"},
    {6765, 0, u"Custom2"},     {6766, 0, u"Custom3"},        {6767, 0, u"Custom4"}, {6768, 0, u"Custom5"},
    {6769, 0, u"Custom6"},     {6770, 0, u"Custom7"},
};

// Gives the text of the first matching row or the caller's fallback, so a value without a row
// still yields a usable name.
const WCHAR* TextOr(std::span<const PdlTextRow> table, int32_t value, const WCHAR* fallback) {
  const PdlTextRow* row = FindCommandRow(table, value);
  return row ? row->text : fallback;
}

bool IsProduct(const CXString& id, std::span<const WCHAR* const> products) {
  for (const WCHAR* p : products) {
    if (id.Compare(p) == 0) return true;
  }
  return false;
}

// Collection `path[0]`/`path[1]`/... of `list`, or nothing when a level is missing.
std::optional<AttributeBytesIndexedList> Nested(const AttributeBytesIndexedList& list,
                                                std::initializer_list<DWORD> path) {
  // Starts from the list itself, so an empty path gives back the whole list.
  std::optional<AttributeBytesIndexedList> at = list;
  for (DWORD id : path) {
    // Stops at the first missing level and returns nothing, so callers need only one check for the
    // whole path.
    if (!at) break;
    at = at->GetCollection(id);
  }
  return at;
}

// The texts the finishing values of a job leave (later values overwrite earlier ones).
struct FinishingTexts {
  // Finishing and punch start with their "none" lines, which are sent when no value replaces them;
  // booklet and fold start empty.
  CXString finishing = u"@PJL COMMENT OID_ATT_FINISHING OID_VAL_GENERIC_NONE;\n";
  CXString punch = u"@PJL COMMENT OID_ATT_PUNCH 0;\n";
  CXString booklet;
  CXString fold;
  bool staple = false;
  bool punched = false;
  // Set when the booklet or fold text already names a feed edge, so that the separate feed-edge
  // line is left out.
  bool foldWithEdge = false;
  // Kept apart from the booklet text because the cover step drops the back cover when it is set.
  bool bookletSeen = false;
};

}  // namespace

// Queues the whole header and returns true in every case.
bool VPCLInsertionCode::InsertOidCommentHeader() {
  // Step 1: every family.
  QueueHeaderLine(kCallbackJobStart, u"\x1b%-12345X");
  // Family A writes its own JOB line further down, with the job name in it, so the bare one is
  // left out here.
  if (family_ != kFamilyA) QueueHeaderLine(kCallbackJobStart, u"@PJL JOB\n");
  bool fromName = false;
  const CXString document = GetHeaderDocumentName(&fromName);
  const AttributeBytesIndexedList* docPropPtr = reader_ ? reader_->GetDocPropIndexedListConst() : nullptr;
  // An empty list stands in when there are no settings, so the lookups below need no null checks.
  const AttributeBytesIndexedList docProp = docPropPtr ? *docPropPtr : AttributeBytesIndexedList();
  const std::optional<AttributeBytesIndexedList> storedEntry = [&]() -> std::optional<AttributeBytesIndexedList> {
    // Only the first saved-job entry is used; a missing collection at either level gives no entry.
    auto entries = Nested(docProp, {kCollectionSavedJob, kCollectionSavedJobEntries});
    return entries ? entries->GetCollectionByIndex(0) : std::nullopt;
  }();
  const auto storedName = [&] {
    // Cleaned on each call, because the name ends up between quotes in a PJL line; without an
    // entry it is empty.
    return storedEntry ? SanitizePrinterText(storedEntry->GetStringValue(kFeatureSavedJobName)) : CXString();
  };
  CXString line;

  if (family_ == kFamilyA) {
    // Step 2: the maker's extension commands. The printer reads the file name as a
    // PostScript-like string, so backslashes and parentheses are escaped.
    CXString edited = document;
    const int word = edited.Find(CXString(u"Microsoft Word - "));
    // 17 is the length of the prefix searched for: "Microsoft Word - plan.doc" becomes "plan.doc".
    // The prefix is cut out wherever it is first found, not just at the start.
    if (word >= 0) edited = edited.Left(word) + edited.Mid(word + 17);
    // Backslashes have to be doubled first. Done last, this step would also double the ones put
    // before the parentheses. The name a(1) becomes a\(1\).
    edited.Replace(CXString(u"\\"), CXString(u"\\\\"));
    edited.Replace(CXString(u"("), CXString(u"\\("));
    edited.Replace(CXString(u")"), CXString(u"\\)"));

    line.Format(u"@PJL VJAUSERNAME = \"%s\"\n", userName_.c_str());
    QueueHeaderLine(kCallbackJobHeader, line);
    ProductData* product = ModuleProductData();
    ByteBuffer command;
    // The product's command is a template; products without one send no application line.
    if (product && product->GetPDLCommand(CXString(u"application_name-insertion-code"), CXString(), 0, command,
                                          nullptr, CXString(), true)) {
      CXString application;
      if (reader_) reader_->GetPropertyString(VDevmodePropertyId::ApplicationFileName, application);
      // Reduces the file name to a bare lower-case word, so MyApp.exe becomes myapp. Without a
      // reader it stays empty.
      application = SanitizePrinterText(VeltoUtilities::GetNameWithoutExtensionOrSpaces(application.GetLower()));
      CXString text = command.getAsStringValueFromAnsiBuffer();
      text.Replace(CXString(u"application-name-token"), application);
      QueueHeaderLine(kCallbackJobHeader, text);
    }
    line.Format(u"@PJL VJAFILENAME = \"%s\"\n", edited.c_str());
    QueueHeaderLine(kCallbackJobHeader, line);
    LONG jobId = 0;
    // The job id exists only with a device object, and without an id there is no job key to build.
    if (pdev_ && pdev_->GetItemLong(PdevItemId::JobId, &jobId)) {
      const CXString key =
          SanitizePrinterText(PrintJob::GetCorvanPrintJobIDkey(printer_, static_cast<DWORD>(jobId), userName_));
      if (!key.IsEmpty()) {
        line.Format(u"@PJL VCLIENTJOBID = \"%s\"\n", key.c_str());
        QueueHeaderLine(kCallbackJobHeader, line);
      }
    }
    // The edited document name is the default. A saved job prefers its stored name, and a proof
    // job takes the job title, but only while `fromName` is false and the title is not empty.
    CXString jobName = edited;
    if (jobType_ == kJobSaved && !storedName().IsEmpty()) {
      jobName = storedName();
    } else if (jobType_ == kJobProof && !fromName && reader_) {
      bool present = false;
      const CXString title =
          SanitizePrinterText(reader_->GetStringValueFromAttributeBytes(kFeatureJobTitle, &present));
      if (present && !title.IsEmpty()) jobName = title;
    }
    // Queued at the job-start point like the escape sequence, whereas the user and file names go
    // to the job-header point.
    line.Format(u"@PJL JOB NAME = \"%s\"\n", jobName.c_str());
    QueueHeaderLine(kCallbackJobStart, line);
    if (jobType_ == kJobFax) {
      // A fax job gets its block brackets here; the closing one is queued at the header end so
      // that header lines can stand between them.
      QueueHeaderLine(kCallbackJobHeader, u"@PJL COMMENT VLTbegin\n");
      QueueHeaderLine(kCallbackHeaderEnd, u"@PJL COMMENT VLTend\n");
    }
  } else if (family_ == kFamilyB || family_ == kFamilyE) {
    // Step 3: the OID comment block.
    InsertDensityAndBlockStart();
    line.Format(u"@PJL COMMENT OID_ATT_JOB_OWNER \"%s\"\n", userName_.c_str());
    QueueHeaderLine(kCallbackJobHeader, line);
    CXString domain;
    // Only family E states the owner's domain, and only when the device object has one.
    if (family_ == kFamilyE && pdev_ && pdev_->GetItemString(PdevItemId::OwnerDomain, domain)) {
      line.Format(u"@PJL COMMENT OID_ATT_JOB_OWNER_DOMAIN \"%s\"\n", SanitizePrinterText(domain).c_str());
      QueueHeaderLine(kCallbackJobHeader, line);
    }
    line.Format(u"@PJL COMMENT OID_ATT_JOB_NAME \"%s\"\n", document.c_str());
    QueueHeaderLine(kCallbackJobHeader, line);
    bool present = false;
    const DWORD economy = reader_ ? reader_->GetOptionValueFromAttributeBytes(kFeatureEconomy, &present) : 0;
    // A job that does not hold the economy setting states no quality; any stored value other than
    // kEconomyOn counts as normal.
    if (present) {
      QueueHeaderLine(kCallbackJobHeader, economy == kEconomyOn
                                        ? u"@PJL COMMENT OID_ATT_PRINT_QUALITY OID_VAL_PRINT_QUALITY_DRAFT;\n"
                                        : u"@PJL COMMENT OID_ATT_PRINT_QUALITY OID_VAL_PRINT_QUALITY_NORMAL;\n");
    }

    // The passcode line. A scrambled text that could not stay inside its quotes comes
    // back empty; the job is still marked secure, with an empty passcode.
    CXString passcode;
    const bool hasPasscode = GetJobPasscode(passcode);
    // Built before the job type is examined, because both secure and private stored jobs append
    // it.
    CXString passcodeLine;
    if (hasPasscode) {
      // The flag is shared by several lookups in this block and is reset before being used again.
      present = false;
      bool noRandom = false;
      // On this product a secure job can ask for its passcode to be replaced by a random one. The
      // lookup writes `present`, so the test of that flag has to come after it.
      if (productId_.Compare(u"KP14") == 0 && jobType_ == kJobSecure && reader_ &&
          reader_->GetOptionValueFromAttributeBytes(kFeaturePasscodeReplacement, &present) == kRandomPasscode &&
          present) {
        passcode = MakeRandomJobPasscode();
        // Tells a failed random passcode from one that is merely too short: the first still gets a
        // line with empty quotes, the second gets no line.
        noRandom = passcode.IsEmpty();
      }
      if (passcode.GetLength() >= kMinimumPasscodeLength) {
        const CXString scrambled = ScramblePasscode(passcode, PasscodeScrambleKeys::ForPrinter(printer_));
        passcodeLine.Format(u"@PJL COMMENT OID_ATT_JOB_PASSWORD \"%s\";\n", scrambled.c_str());
      } else if (noRandom) {
        // Without a random passcode the job is still held, with an empty one.
        passcodeLine = u"@PJL COMMENT OID_ATT_JOB_PASSWORD \"\";\n";
      }
      // The plain passcode is cleared as soon as its line has been made.
      passcode.Empty();
    }
    CXString jobLines;
    // Normal, fax and proof jobs need just their fixed line; the other types are put together
    // below.
    if (const PdlTextRow* row = FindCommandRow(std::span<const PdlTextRow>(kJobTypeLines), jobType_)) {
      jobLines = row->text;
    } else if (jobType_ == kJobSecure) {
      // The secure mark is added only when there is a passcode line to follow it.
      if (!passcodeLine.IsEmpty()) jobLines = kSecureJobLine + passcodeLine;
    } else if (jobType_ == kJobDelayed && reader_) {
      present = false;
      UtcTime after = reader_->GetDateTimeValueFromAttributeBytes(kFeaturePrintAfter, &present);
      if (present) {
        // Has to run before the conversion to local time, so that the printed fields show the
        // adjusted moment.
        after.EnsureTimeIsWithinOneDayAfterCurrentTime();
        const std::tm t = after.GetTimeInCurrentTimeZone();
        // tm_year counts from 1900 and tm_mon from 0, so both are corrected: year 131, month 2,
        // day 5 at 14:07:00 gives "20310305140700".
        jobLines.Format(u"@PJL COMMENT OID_ATT_JOB_PRINT_AFTER \"%04d%02d%02d%02d%02d%02d\";\n", t.tm_year + 1900,
                        t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
      }
    } else if (jobType_ == kJobStore) {
      const auto stored = docProp.GetCollection(kCollectionSavedJob);
      // A missing collection leaves the disposition unset, which matches neither line below.
      const DWORD disposition = stored ? stored->GetOptionValue(kFeatureDisposition) : kNotSet;
      if (disposition == kSaveOnly)
        jobLines += u"@PJL COMMENT OID_ATT_SAVE_DISPOSITION OID_VAL_SAVE_DISPOSITION_SAVE_ONLY;\n";
      if (disposition == kSavePrint)
        jobLines += u"@PJL COMMENT OID_ATT_SAVE_DISPOSITION OID_VAL_SAVE_DISPOSITION_PRINT_SAVE;\n";
      if (storedEntry) {
        CXString location;
        const DWORD value = storedEntry->GetOptionValueOrNewId(kFeatureStoredLocation, &location);
        // A location given as text wins; a predefined one is turned into its value name.
        if (location.IsEmpty() && value != kNotSet) location = ValueId(static_cast<int32_t>(value)).GetValueName();
        location = SanitizePrinterText(location);
        if (!location.IsEmpty()) jobLines.AppendFormat(u"@PJL COMMENT OID_ATT_SAVE_LOCATION \"%s\";\n", location.c_str());
      }
      // A stored job is always given a name line; without a stored name it uses the document's
      // name.
      const CXString name = storedName().IsEmpty() ? document : storedName();
      jobLines.AppendFormat(u"@PJL COMMENT OID_ATT_SAVE_NAME \"%s\";\n", name.c_str());
      // The secure lines need both the private setting and a passcode line.
      if (storedEntry && storedEntry->GetOptionValue(kFeatureSavedJobSecurity) == kSavedPrivate &&
          !passcodeLine.IsEmpty())
        jobLines += kSecureJobLine + passcodeLine;
    }
    // All job-type lines go out as one text at the header end.
    QueueHeaderLine(kCallbackHeaderEnd, jobLines);
    passcodeLine.Empty();

    // Content orientation; page 1 records it for the pages that follow.
    int32_t orientation = orientation_;
    // With a reader and a feature manager the orientation is worked out anew; otherwise the
    // member's value stands.
    if (reader_ && featureManager_) {
      MsFeatureManagerLayoutValues ms(*featureManager_);
      orientation = GetEffectiveOrientation(*reader_, ms);
    }
    // This product gets no orientation line and records nothing, but the value still selects the
    // staple text below.
    if (productId_.Compare(u"KP09") != 0) {
      // Only the first page writes the record, so later pages cannot replace it.
      if (pdev_ && pdev_->GetPageCounter() == 1) pdev_->SetItemLong(PdevItemId::FirstPageOrientation, orientation);
      // Any value other than portrait is reported as landscape.
      QueueHeaderLine(kCallbackJobHeader,
                      orientation == kOrientationPortrait
                          ? u"@PJL COMMENT OID_ATT_CONTENT_ORIENTATION OID_VAL_CONTENT_ORIENTATION_PORTRAIT;\n"
                          : u"@PJL COMMENT OID_ATT_CONTENT_ORIENTATION OID_VAL_CONTENT_ORIENTATION_LANDSCAPE;\n");
    }

    // Colour mode: the screen setting tells how a colour device prints this job.
    if (colourDevice_ && jobType_ != kJobFax) {
      // A screen value outside the table adds no colour-mode line on a colour device.
      if (const PdlTextRow* row = FindCommandRow(std::span<const PdlTextRow>(kColorModeLines), screen_))
        QueueHeaderLine(kCallbackJobHeader, row->text);
    } else {
      // Reached by devices without colour and by every fax job, even on a colour device.
      QueueHeaderLine(kCallbackJobHeader, u"@PJL COMMENT OID_ATT_COLOR_MODE OID_VAL_COLOR_MODE_BLACK_WHITE;\n");
    }

    // Step 3a: finishing.
    FinishingTexts f;
    bool listed = true;
    for (DWORD i = 0; listed; ++i) {
      // The lookup clears `listed` when the index passes the last value, which ends the loop; the
      // check that follows keeps that last result from being handled as a setting.
      const int32_t v = static_cast<int32_t>(docProp.GetOptionValueByIndex(kFeatureFinishing, i, &listed));
      if (!listed) break;
      if (v == 6254 || v == 6258 || v == 6285 || v == 6295) {
        // When finishing is not allowed, only this staple value is skipped: the "none" text and
        // the flag stay as they were, and punch and fold values are still handled.
        if (!AreFinishingCommandsAllowed()) continue;
        f.staple = true;
        // 6254 is the one staple value whose text depends on the orientation; 6285 and 6295 share
        // the line for multiple staples.
        if (v == 6254) {
          f.finishing = orientation == kOrientationPortrait ? u"@PJL COMMENT VLTSTAPLE=PORTRAIT;\n"
                                                 : u"@PJL COMMENT VLTSTAPLE=LANDSCAPE;\n";
        } else if (v == 6258) {
          f.finishing = u"@PJL COMMENT VLTSTAPLE=DUAL;\n";
        } else {
          f.finishing = u"@PJL COMMENT OID_ATT_FINISHING OID_VAL_FINISHING_STAPLE_MULTIPLE;\n";
        }
        continue;
      }
      if (const PdlTextRow* row = FindCommandRow(std::span<const PdlTextRow>(kPunchLines), v)) {
        f.punch = row->text;
        // Remembered beside the text because one product chooses its feed edge by it.
        f.punched = true;
      } else if (v == 6273 || v == 6274) {
        f.fold = u"@PJL COMMENT OID_ATT_FOLD OID_VAL_FOLD_ZFOLD;\n";
        // The Z-fold text names no feed edge. Clearing the flag lets the separate line come back
        // when this value replaces an earlier tri-fold.
        f.foldWithEdge = false;
      } else if (v == 6277 || v == 6278) {
        // 6277 gives the stapled booklet and 6278 the unstapled one; both name the short trailing
        // edge themselves.
        f.booklet.Format(
            u"@PJL COMMENT OID_ATT_FINISHING OID_VAL_FINISHING_BOOKLET;\n@PJL COMMENT OID_ATT_BOOKLET OID_VAL_%s;\n"
            u"@PJL COMMENT OID_ATT_FEED_EDGE %s;\n",
            v == 6278 ? u"BOOKLET_NOSTAPLE" : u"BOOKLET_STAPLE", u"OID_VAL_FEED_EDGE_SHORT_TRAILING");
        f.foldWithEdge = true;
        f.bookletSeen = true;
      } else if (v == 6279 || v == 6280) {
        // Only the C tri-fold on these two products feeds with the trailing edge; 6280 and all
        // other products use the leading edge.
        const bool trailing =
            v == 6279 && (productId_.Compare(u"KP15") == 0 || productId_.Compare(u"KP23") == 0);
        f.fold.Format(u"@PJL COMMENT OID_ATT_FOLD OID_VAL_FOLD_%s;\n@PJL COMMENT OID_ATT_FEED_EDGE %s;\n",
                      v == 6279 ? u"TRIFOLDC" : u"TRIFOLDZ",
                      trailing ? u"OID_VAL_FEED_EDGE_SHORT_TRAILING" : u"OID_VAL_FEED_EDGE_SHORT_LEADING");
        f.foldWithEdge = true;
      }
    }
    QueueHeaderLine(kCallbackJobHeader, f.finishing);
    QueueHeaderLine(kCallbackJobHeader, f.punch);
    QueueHeaderLine(kCallbackJobHeader, f.booklet);
    QueueHeaderLine(kCallbackJobHeader, f.fold);
    // Runs after the loop, since the choice depends on every finishing value of the job.
    if (!f.foldWithEdge && reader_) {
      const DWORD edge = reader_->GetOptionValueFromAttributeBytes(kFeatureFeedEdge);
      if (edge == kLongEdgeFirst) {
        QueueHeaderLine(kCallbackHeaderEnd, u"@PJL COMMENT OID_ATT_FEED_EDGE OID_VAL_FEED_EDGE_LONG_LEADING\n");
      } else if (edge == kShortEdgeFirst) {
        // Punching or stapling turns the short edge round on this one product; elsewhere the edge
        // is leading.
        QueueHeaderLine(kCallbackHeaderEnd, (f.punched || f.staple) && productId_.Compare(u"KP08") == 0
                                             ? u"@PJL COMMENT OID_ATT_FEED_EDGE OID_VAL_FEED_EDGE_SHORT_TRAILING\n"
                                             : u"@PJL COMMENT OID_ATT_FEED_EDGE OID_VAL_FEED_EDGE_SHORT_LEADING\n");
      }
    }

    // Step 3b: covers.
    const auto front = docProp.GetCollection(kCollectionFrontCover);
    // Not const, because a booklet drops the back cover below.
    auto back = docProp.GetCollection(kCollectionBackCover);
    bool bookletSwitch = false;
    present = false;
    // The lookup fills `present` before it is tested, so a setting that was not found counts as
    // off.
    if (reader_) bookletSwitch = reader_->GetBooleanValueFromAttributeBytes(kFeatureBooklet, &present) && present;
    if (bookletSwitch || f.bookletSeen) back.reset();
    bool moduleWritesCover = false;
    if ((front || back) && module_) {
      bool flag = false;
      // The workflow module takes the cover over only if the query succeeds and the flag comes
      // back true; otherwise the lines are written here.
      moduleWritesCover = module_->QueryCoverPage(printer_, kCoverPageQuestion, &flag) && flag;
    }
    if ((front || back) && !moduleWritesCover) {
      // With both covers present, the front cover's settings describe the two of them.
      const AttributeBytesIndexedList& cover = front ? *front : *back;
      // The prefix tells which covers are meant, and all four cover lines below use it: FIRSTLAST
      // for both, FIRST for the front alone and LAST for the back alone.
      const WCHAR* prefix = front && back ? u"@PJL COMMENT OID_ATT_FIRSTLAST_PAGE_"
                            : front       ? u"@PJL COMMENT OID_ATT_FIRST_PAGE_"
                                          : u"@PJL COMMENT OID_ATT_LAST_PAGE_";
      // Only a cover set to blank reports FALSE; other values, set or not, count as imaged.
      line.Format(u"%sIMAGED %s;\r\n", prefix,
                  cover.GetOptionValue(kFeatureCoverPrinting) == kBlankCover ? u"FALSE" : u"TRUE");
      QueueHeaderLine(kCallbackJobHeader, line);

      const auto coverMedia = Nested(cover, {kCollectionPaper, kCollectionMedia});
      int32_t type = coverMedia ? static_cast<int32_t>(coverMedia->GetOptionValueOrNewId(kFeatureMediaType)) : kNotSet;
      // A cover without a medium of its own takes the medium of the job.
      if (type == kNotSet) {
        const auto jobMedia = Nested(docProp, {kCollectionPaper, kCollectionMedia});
        type = jobMedia ? static_cast<int32_t>(jobMedia->GetOptionValueOrNewId(kFeatureMediaType)) : kNotSet;
      }
      // The product exception has to be tested before the table, which also has a row for 6814.
      const WCHAR* typeName = type == 6814 && IsProduct(productId_, kLightCardStockProducts)
                                  ? u"LightCardStock"
                                  : TextOr(kCoverMediaTypes, type, u"System-Default");
      line.Format(u"%sMEDIA_TYPE \"%s\";\r\n", prefix, typeName);
      QueueHeaderLine(kCallbackJobHeader, line);

      const auto colourMedia = cover.GetCollection(kCollectionMedia);
      const int32_t colour =
          colourMedia ? static_cast<int32_t>(colourMedia->GetOptionValueOrNewId(kFeatureMediaColour)) : kNotSet;
      // A lasting side effect: the cover's colour becomes the job's medium colour if none was set,
      // and InsertMediumColour reads that member.
      if (mediaColour_ == kNotSet) mediaColour_ = colour;
      line.Format(u"%sMEDIA_COLOR \"%s\";\r\n", prefix, TextOr(kCoverMediaColours, colour, u"Clear"));
      QueueHeaderLine(kCallbackJobHeader, line);

      Dimension width, length;
      bool found = false;
      if (coverMedia) coverMedia->GetPaperSizeValues(kFeaturePaperSize, width, length, found);
      // Without a size of its own the cover takes the job's paper size, given in tenths of a
      // millimetre: 2100 by 2970 stands for 210 by 297 mm.
      if (!found) {
        width = Dimension(featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperWidth) : 0,
                          kDimensionUnitTenthMillimetre);
        length = Dimension(featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperLength) : 0,
                           kDimensionUnitTenthMillimetre);
      }
      const auto mm = [](const Dimension& d) {
        return d.GetStringValue(kDimensionUnitMillimetre, 0, 0.499999, false, true);
      };
      line.Format(u"%sMEDIA_SIZE \"%s %s\";\r\n", prefix, mm(width).c_str(), mm(length).c_str());
      QueueHeaderLine(kCallbackJobHeader, line);
    }

    // Step 3c: accounting; then the anti-wrinkle switch of one product and the block's end.
    InsertOidAccountingLines();
    if (family_ == kFamilyE && productId_.Compare(u"KP15") == 0 && reader_) {
      const DWORD wrinkle = reader_->GetOptionValueFromAttributeBytes(kFeatureAntiWrinkle);
      // A job that does not hold the setting sends no line, so the printer's own setting is not
      // touched.
      if (wrinkle != kNotSet)
        QueueHeaderLine(kCallbackHeaderEnd, wrinkle == kAntiWrinkleOn
                                             ? u"@PJL COMMENT OID_ATT_ANTI_WRINKLE OID_VAL_ANTI_WRINKLE_ON;\n"
                                             : u"@PJL COMMENT OID_ATT_ANTI_WRINKLE OID_VAL_ANTI_WRINKLE_OFF;\n");
    }
    // Queued last at the header end, so it comes after the job-type, feed-edge and anti-wrinkle
    // lines queued at the same point.
    QueueHeaderLine(kCallbackHeaderEnd, u"@PJL COMMENT VLTend\n");
  }

  // Step 4: the trailer every family shares.
  InsertHeaderTrailer();
  return true;
}
