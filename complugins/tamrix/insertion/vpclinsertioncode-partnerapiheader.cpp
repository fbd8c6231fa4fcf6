// The job header of products that use the partner API: plain PJL SET commands (user and
// job names, economy mode, copies, resolution enhancement, resolution, banner sheet, hold
// and hold key, box storage) between "VLTbegin" and "VLTend" comments. The product data
// may replace the job-type, collation and duplex commands with its own.
#include <optional>

#include "common/datamodelids.h"
#include "common/msfeaturecodes.h"
#include "common/passcodescramblers.h"
#include "common/printertext.h"
#include "devmode/msfeaturemanager.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "v2core/identifiers.h"
#include "v2util/productdata.h"

namespace {


// The number selects which of the product's texts productText asks for: collation and duplex use
// this one, the job type uses the other.
constexpr uint32_t kPdlJobControl = 0;
constexpr uint32_t kPdlJobType = 2;

// Settings with one fixed line per value.
constexpr PdlTextRow kEconomyLines[] = {{7060, 0, u"@PJL SET ECONOMODE=ON\n"}, {7061, 0, u"@PJL SET ECONOMODE = OFF\n"}};
constexpr PdlTextRow kEnhancementLines[] = {{5470, 0, u"@PJL SET RET = ENHANCE\n"}, {5471, 0, u"@PJL SET RET = NORMAL\n"}};
// The tables are searched by value, so a resolution without a row here, one that is neither 5023
// nor 5026, queues no line at all.
constexpr PdlTextRow kResolutionLines[] = {{5023, 0, u"@PJL SET RESOLUTION = 600\n"},
                                           {5026, 0, u"@PJL SET RESOLUTION = 1200\n"}};
constexpr PdlTextRow kBannerSheetLines[] = {{9585, 0, u"@PJL SET BANNERSHEET = OFF\n"},
                                            {9587, 0, u"@PJL SET BANNERSHEET = ON\n"}};

// The key goes between the quotes as it is, so callers pass it already sanitised or scrambled.
CXString HoldKey(const CXString& key) {
  CXString line;
  line.Format(u"@PJL SET HOLDKEY= \"%s\"\n", key.c_str());
  return line;
}

}  // namespace

// Queues the header in pieces under three callback points: job start, job header and header end.
// Settings that are absent simply leave their line out, and the result is true whatever was
// queued.
bool VPCLInsertionCode::InsertPartnerApiHeader() {
  ProductData* product = ModuleProductData();
  // The product's own text for (feature, value), when it has one.
  const auto productText = [&](DWORD feature, int32_t value, uint32_t pdl) -> std::optional<CXString> {
    ByteBuffer bytes;
    // Without product data, or when the lookup fails, the result is empty and the caller falls
    // back to its built-in text or queues nothing.
    if (!product || !product->GetPDLCommand(FeatureId(static_cast<int32_t>(feature)).GetName(),
                                            ValueId(value).GetValueName(), pdl, bytes, nullptr, CXString(), true))
      return std::nullopt;
    return bytes.getAsStringValueFromAnsiBuffer();
  };
  // A setting with a fixed line per value: the line when the setting is present.
  const auto tableLine = [&](DWORD feature, std::span<const PdlTextRow> table) {
    // The flag tells a stored value of 0 from a missing setting; without a reader it stays false
    // and no line is queued.
    bool present = false;
    const DWORD value = reader_ ? reader_->GetOptionValueFromAttributeBytes(feature, &present) : 0;
    if (!present) return;
    if (const PdlTextRow* row = FindCommandRow(table, static_cast<int32_t>(value)))
      QueueHeaderLine(kCallbackJobHeader, row->text);
  };

  // This is the PJL universal exit sequence. It carries no line end because the first @PJL command
  // has to follow it directly.
  QueueHeaderLine(kCallbackJobStart, u"\x1b%-12345X");
  QueueHeaderLine(kCallbackJobStart, u"@PJL JOB\n");
  const CXString document = GetHeaderDocumentName();
  CXString line;
  InsertDensityAndBlockStart();
  line.Format(u"@PJL COMMENT USERNAME= \"%s\"\n", userName_.c_str());
  QueueHeaderLine(kCallbackJobHeader, line);
  line.Format(u"@PJL SET USERNAME= \"%s\"\n", userName_.c_str());
  QueueHeaderLine(kCallbackJobHeader, line);
  line.Format(u"@PJL COMMENT DOCNAME= \"%s\"\n", document.c_str());
  QueueHeaderLine(kCallbackJobHeader, line);
  // A stored job takes its JOBNAME from the saved-job entry further down, so the document name
  // must not be set here as well.
  if (jobType_ != kJobStore) {
    line.Format(u"@PJL SET JOBNAME= \"%s\"\n", document.c_str());
    QueueHeaderLine(kCallbackJobHeader, line);
  }
  tableLine(kFeatureEconomy, kEconomyLines);

  // Without a feature manager the job counts as one copy. The same number is used again in the
  // built-in proof lines.
  const int32_t copies = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsCopies) : 1;
  const int32_t collation = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsCollate) : 0;
  // Three copies give QTY=3 when collated and COPIES=3 otherwise.
  line.Format(collation == kCollated ? u"@PJL SET QTY=%d\n" : u"@PJL SET COPIES=%d\n", copies);
  QueueHeaderLine(kCallbackJobHeader, line);
  tableLine(kFeaturePrintMode, kEnhancementLines);
  // Compare returns 0 on a match, so KP26 is the one product that gets no resolution line.
  if (productId_.Compare(u"KP26") != 0) tableLine(kMsResolution, kResolutionLines);
  if (!IsSeparatorPageSelected()) tableLine(kFeatureBannerSheet, kBannerSheetLines);

  // The job type. The product's secure-print text takes the passcode as the user typed
  // it (through the printer-text gate); the built-in one takes it scrambled.
  CXString passcode;
  // A secure job for which this is false matches none of the branches below, and jobLines stays
  // empty.
  const bool hasPasscode = GetJobPasscode(passcode);
  CXString jobLines;
  if (jobType_ == kJobNormal) {
    jobLines = u"@PJL COMMENT NORMAL PRINT\n@PJL SET HOLD=OFF\n";
  } else if (jobType_ == kJobSecure && hasPasscode) {
    // The product's text replaces the comment, HOLD and HOLDTYPE lines, but the HOLDKEY line is
    // still appended here. The text therefore has to end with a line break.
    if (auto own = productText(kFeatureJobType, kJobSecure, kPdlJobType)) {
      jobLines = *own + HoldKey(SanitizePrinterText(passcode));
    } else {
      jobLines = CXString(u"@PJL COMMENT PRIVATE PRINT\n@PJL SET HOLD=ON\n@PJL SET HOLDTYPE=PRIVATE\n") +
                 HoldKey(ScramblePasscode(passcode, PasscodeScrambleKeys::ForPrinter(printer_)));
    }
  } else if (jobType_ == kJobProof) {
    if (auto own = productText(kFeatureJobType, kJobProof, kPdlJobType)) {
      jobLines = *own;
    } else {
      // Only the built-in text adds the quantity; a product's own proof text is queued unchanged.
      jobLines.Format(u"@PJL COMMENT PROOF PRINT\n@PJL SET HOLD=PROOF\n@PJL SET QTY= %d\n", copies);
    }
  } else if (jobType_ == kJobStore) {
    // Each step down the nested collections yields nothing when its parent is missing, so the code
    // below tests just the level it reads. Only the first saved-job entry is used.
    const AttributeBytesIndexedList* docProp = reader_ ? reader_->GetDocPropIndexedListConst() : nullptr;
    const auto stored = docProp ? docProp->GetCollection(kCollectionSavedJob) : std::nullopt;
    const auto entries = stored ? stored->GetCollection(kCollectionSavedJobEntries) : std::nullopt;
    const auto entry = entries ? entries->GetCollectionByIndex(0) : std::nullopt;
    // Without a saved-job collection the job is stored and not printed.
    jobLines = stored && stored->GetOptionValue(kFeatureDisposition) == kSavePrint
                   ? u"@PJL SET HOLD=STORE\n@PJL SET USERBOXID=1\n@PJL SET PRINTMODE=PRINT\n"
                   : u"@PJL SET HOLD=STORE\n@PJL SET USERBOXID=1\n@PJL SET PRINTMODE=NONE\n";
    // A missing entry counts as public, like any security value other than private.
    if (entry && entry->GetOptionValue(kFeatureSavedJobSecurity) == kSavedPrivate) {
      jobLines += CXString(u"@PJL SET HOLDTYPE=PRIVATE\n") + HoldKey(SanitizePrinterText(passcode));
    } else {
      jobLines += u"@PJL SET HOLDTYPE=PUBLIC\n";
    }
    // The name is sanitised before the empty test, so one that loses all its characters there
    // gives no JOBNAME line.
    const CXString name = entry ? SanitizePrinterText(entry->GetStringValue(kFeatureSavedJobName)) : CXString();
    if (!name.IsEmpty()) jobLines.AppendFormat(u"@PJL SET JOBNAME=\"%s\"\n", name.c_str());
  }
  // The passcode now also sits in jobLines, so both strings are emptied as soon as they have
  // served.
  passcode.Empty();
  QueueHeaderLine(kCallbackHeaderEnd, jobLines);
  jobLines.Empty();

  // The product's collation and duplex commands.
  if (auto own = productText(kMsCollate, collation, kPdlJobControl)) QueueHeaderLine(kCallbackJobHeader, *own);
  // Collation and duplex have no built-in text at this place: if the product has none for the
  // value, including the not-set value used without a reader, nothing is queued.
  const int32_t duplex = reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeatureDuplex))
                                 : ValueId::kNotSet;
  if (auto own = productText(kFeatureDuplex, duplex, kPdlJobControl)) QueueHeaderLine(kCallbackJobHeader, *own);

  InsertOidAccountingLines();
  // Queued at the same point as the job lines and after them, so that it closes the block they
  // belong to.
  QueueHeaderLine(kCallbackHeaderEnd, u"@PJL COMMENT VLTend\n");
  InsertHeaderTrailer();
  return true;
}
