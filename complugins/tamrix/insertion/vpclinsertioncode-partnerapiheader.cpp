// The job header of products that use the partner API: plain PJL SET commands (user and
// job names, economy mode, copies, resolution enhancement, resolution, banner sheet, hold
// and hold key, box storage) between "VLTbegin" and "VLTend" comments. The product data
// may replace the job-type, collation and duplex commands with its own.
#include <optional>

#include "common/passcodescramblers.h"
#include "common/printertext.h"
#include "devmode/msfeaturemanager.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "v2core/identifiers.h"
#include "v2util/productdata.h"

namespace {

constexpr LONG kPointJobStart = 1;
constexpr LONG kPointHeader = 2;
constexpr LONG kPointHeaderEnd = 3;

constexpr DWORD kFeatureCollation = 6;
constexpr DWORD kFeatureResolution = 8;
constexpr DWORD kFeatureJobType = 36;
constexpr DWORD kFeatureDuplex = 46;
constexpr DWORD kFeatureEnhancement = 52;
constexpr DWORD kFeatureEconomy = 150;
constexpr DWORD kFeatureBannerSheet = 706;
constexpr DWORD kCollectionStoredJob = 202;
constexpr DWORD kCollectionStoredEntries = 203;
constexpr DWORD kFeatureDisposition = 63;
constexpr DWORD kFeatureStoredName = 65;
constexpr DWORD kFeatureStoredSecure = 635;

constexpr int kMsCopies = 5;
constexpr int kMsCollation = 6;
constexpr int32_t kCollated = 5410;
constexpr int32_t kJobPrint = 7890;
constexpr int32_t kJobSecure = 7891;
constexpr int32_t kJobProof = 7899;
constexpr int32_t kJobStore = 7900;
constexpr int32_t kSavePrint = 5532;
constexpr int32_t kStoredSecure = 8786;
constexpr uint32_t kPdlJobControl = 0;
constexpr uint32_t kPdlJobType = 2;

// Settings with one fixed line per value.
constexpr PdlTextRow kEconomyLines[] = {{7060, 0, u"@PJL SET ECONOMODE=ON\n"}, {7061, 0, u"@PJL SET ECONOMODE = OFF\n"}};
constexpr PdlTextRow kEnhancementLines[] = {{5470, 0, u"@PJL SET RET = ENHANCE\n"}, {5471, 0, u"@PJL SET RET = NORMAL\n"}};
constexpr PdlTextRow kResolutionLines[] = {{5023, 0, u"@PJL SET RESOLUTION = 600\n"},
                                           {5026, 0, u"@PJL SET RESOLUTION = 1200\n"}};
constexpr PdlTextRow kBannerSheetLines[] = {{9585, 0, u"@PJL SET BANNERSHEET = OFF\n"},
                                            {9587, 0, u"@PJL SET BANNERSHEET = ON\n"}};

CXString HoldKey(const CXString& key) {
  CXString line;
  line.Format(u"@PJL SET HOLDKEY= \"%s\"\n", key.c_str());
  return line;
}

}  // namespace

bool VPCLInsertionCode::InsertPartnerApiHeader() {
  ProductData* product = ModuleProductData();
  // The product's own text for (feature, value), when it has one.
  const auto productText = [&](DWORD feature, int32_t value, uint32_t pdl) -> std::optional<CXString> {
    ByteBuffer bytes;
    if (!product || !product->GetPDLCommand(FeatureId(static_cast<int32_t>(feature)).GetName(),
                                            ValueId(value).GetValueName(), pdl, bytes, nullptr, CXString(), true))
      return std::nullopt;
    return bytes.getAsStringValueFromAnsiBuffer();
  };
  // A setting with a fixed line per value: the line when the setting is present.
  const auto tableLine = [&](DWORD feature, std::span<const PdlTextRow> table) {
    bool present = false;
    const DWORD value = reader_ ? reader_->GetOptionValueFromAttributeBytes(feature, &present) : 0;
    if (!present) return;
    if (const PdlTextRow* row = FindCommandRow(table, static_cast<int32_t>(value)))
      QueueHeaderLine(kPointHeader, row->text);
  };

  QueueHeaderLine(kPointJobStart, u"\x1b%-12345X");
  QueueHeaderLine(kPointJobStart, u"@PJL JOB\n");
  const CXString document = GetHeaderDocumentName();
  CXString line;
  InsertDensityAndBlockStart();
  line.Format(u"@PJL COMMENT USERNAME= \"%s\"\n", userName_.c_str());
  QueueHeaderLine(kPointHeader, line);
  line.Format(u"@PJL SET USERNAME= \"%s\"\n", userName_.c_str());
  QueueHeaderLine(kPointHeader, line);
  line.Format(u"@PJL COMMENT DOCNAME= \"%s\"\n", document.c_str());
  QueueHeaderLine(kPointHeader, line);
  if (jobType_ != kJobStore) {
    line.Format(u"@PJL SET JOBNAME= \"%s\"\n", document.c_str());
    QueueHeaderLine(kPointHeader, line);
  }
  tableLine(kFeatureEconomy, kEconomyLines);

  const int32_t copies = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsCopies) : 1;
  const int32_t collation = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsCollation) : 0;
  line.Format(collation == kCollated ? u"@PJL SET QTY=%d\n" : u"@PJL SET COPIES=%d\n", copies);
  QueueHeaderLine(kPointHeader, line);
  tableLine(kFeatureEnhancement, kEnhancementLines);
  if (productId_.Compare(u"KP26") != 0) tableLine(kFeatureResolution, kResolutionLines);
  if (!IsSeparatorPageSelected()) tableLine(kFeatureBannerSheet, kBannerSheetLines);

  // The job type. The product's secure-print text takes the passcode as the user typed
  // it (through the printer-text gate); the built-in one takes it scrambled.
  CXString passcode;
  const bool hasPasscode = GetJobPasscode(passcode);
  CXString jobLines;
  if (jobType_ == kJobPrint) {
    jobLines = u"@PJL COMMENT NORMAL PRINT\n@PJL SET HOLD=OFF\n";
  } else if (jobType_ == kJobSecure && hasPasscode) {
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
      jobLines.Format(u"@PJL COMMENT PROOF PRINT\n@PJL SET HOLD=PROOF\n@PJL SET QTY= %d\n", copies);
    }
  } else if (jobType_ == kJobStore) {
    const AttributeBytesIndexedList* docProp = reader_ ? reader_->GetDocPropIndexedListConst() : nullptr;
    const auto stored = docProp ? docProp->GetCollection(kCollectionStoredJob) : std::nullopt;
    const auto entries = stored ? stored->GetCollection(kCollectionStoredEntries) : std::nullopt;
    const auto entry = entries ? entries->GetCollectionByIndex(0) : std::nullopt;
    jobLines = stored && stored->GetOptionValue(kFeatureDisposition) == kSavePrint
                   ? u"@PJL SET HOLD=STORE\n@PJL SET USERBOXID=1\n@PJL SET PRINTMODE=PRINT\n"
                   : u"@PJL SET HOLD=STORE\n@PJL SET USERBOXID=1\n@PJL SET PRINTMODE=NONE\n";
    if (entry && entry->GetOptionValue(kFeatureStoredSecure) == kStoredSecure) {
      jobLines += CXString(u"@PJL SET HOLDTYPE=PRIVATE\n") + HoldKey(SanitizePrinterText(passcode));
    } else {
      jobLines += u"@PJL SET HOLDTYPE=PUBLIC\n";
    }
    const CXString name = entry ? SanitizePrinterText(entry->GetStringValue(kFeatureStoredName)) : CXString();
    if (!name.IsEmpty()) jobLines.AppendFormat(u"@PJL SET JOBNAME=\"%s\"\n", name.c_str());
  }
  passcode.Empty();
  QueueHeaderLine(kPointHeaderEnd, jobLines);
  jobLines.Empty();

  // The product's collation and duplex commands.
  if (auto own = productText(kFeatureCollation, collation, kPdlJobControl)) QueueHeaderLine(kPointHeader, *own);
  const int32_t duplex = reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeatureDuplex))
                                 : ValueId::kNotSet;
  if (auto own = productText(kFeatureDuplex, duplex, kPdlJobControl)) QueueHeaderLine(kPointHeader, *own);

  InsertOidAccountingLines();
  QueueHeaderLine(kPointHeaderEnd, u"@PJL COMMENT VLTend\n");
  InsertHeaderTrailer();
  return true;
}
