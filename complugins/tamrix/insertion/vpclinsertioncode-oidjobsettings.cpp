// Job settings that controller families 8431 and 8434 share: PJL SET lines and comment
// lines in the OID dialect (resolution, copies, collation, output bin, start sheet,
// face-up output, job offset, custom page size and feed edge). The family writers say
// which of them go out, in which order.
#include <charconv>
#include <span>

#include "common/datamodelids.h"
#include "common/msfeaturecodes.h"
#include "devmode/msfeaturemanager.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "v2core/identifiers.h"
#include "v2core/pagesize.h"

namespace {

constexpr DWORD kFeatureFaceUp = 154;

constexpr int32_t kTypeUserDefined = 25005;

// Resolution: the PJL line and the PCL 5 escape, rows in the same order; a miss takes row 1.
const PdlCommandRow kResolutionPjlRows[] = {
    Row(5020, "@PJL SET RESOLUTION=200\n"),
    Row(5023, "@PJL SET RESOLUTION=600\n"),
    Row(5026, "@PJL SET RESOLUTION=1200\n"),
};
const PdlCommandRow kResolutionPcl5Rows[] = {
    Row(5020, "\x1b*t200R\x1b&u200D"),
    Row(5023, "\x1b*t600R\x1b&u600D"),
    Row(5026, "\x1b*t1200R\x1b&u1200D"),
};
// Index into both resolution tables, so 5023 must stay second in each. A row put in front of it
// would change what unknown values print.
constexpr size_t kResolutionDefaultRow = 1;

const PdlTextRow kCollationRows[] = {
    {5410, 1, u"@PJL COMMENT OID_ATT_OUTPUT OID_VAL_OUTPUT_PAGE_COLLATE;\n"},
    {5411, 1, u"@PJL COMMENT OID_ATT_OUTPUT OID_VAL_OUTPUT_NO_PAGE_COLLATE;\n"},
};

// Both bin tables share these texts, and several bin ids can lead to one text: 6381 and 6383 both
// give OUTPUT_BIN_TOP.
constexpr const char16_t* kBinTop = u"@PJL COMMENT OID_ATT_OUTPUT_BINS OID_VAL_OUTPUT_BIN_TOP;\n";
constexpr const char16_t* kBinMiddle = u"@PJL COMMENT OID_ATT_OUTPUT_BINS OID_VAL_OUTPUT_BIN_MIDDLE;\n";
constexpr const char16_t* kBinMain = u"@PJL COMMENT OID_ATT_OUTPUT_BINS OID_VAL_OUTPUT_BIN_MAIN;\n";
constexpr const char16_t* kBinStacker = u"@PJL COMMENT OID_ATT_OUTPUT_BINS OID_VAL_OUTPUT_BIN_STACKER;\n";
constexpr const char16_t* kBinStacker2 = u"@PJL COMMENT OID_ATT_OUTPUT_BINS OID_VAL_OUTPUT_BIN_STACKER2;\n";

// Output bins; a miss takes row 0; a flag of 0 sends nothing.
const PdlTextRow kOutputBinRowsB[] = {
    {6380, 0, nullptr},     {6381, 1, kBinTop},      {6389, 1, kBinMain},    {6382, 1, kBinMiddle},
    {6383, 1, kBinTop},     {6384, 1, kBinStacker},  {6385, 1, kBinStacker2}, {6386, 1, kBinStacker},
    {6403, 1, kBinStacker}, {6404, 1, kBinStacker2}, {6390, 0, nullptr},    {6405, 1, kBinMiddle},
    {0, 0, nullptr},
};
// Differs from the family B table only in having no row for 6389. That id therefore falls back to
// row 0 here and sends nothing, where family B sends OUTPUT_BIN_MAIN.
const PdlTextRow kOutputBinRowsE[] = {
    {6380, 0, nullptr},      {6381, 1, kBinTop},     {6382, 1, kBinMiddle},  {6383, 1, kBinTop},
    {6384, 1, kBinStacker},  {6385, 1, kBinStacker2}, {6386, 1, kBinStacker}, {6403, 1, kBinStacker},
    {6404, 1, kBinStacker2}, {6390, 0, nullptr},     {6405, 1, kBinMiddle},  {0, 0, nullptr},
};

// Row 0 is also the answer for a key without a row, so JOB_SHEET_NONE has to stay first;
// InsertStartSheetLine relies on this when a separator page is selected.
const PdlTextRow kStartSheetRows[] = {
    {9585, 1, u"@PJL COMMENT OID_ATT_START_SHEET OID_VAL_JOB_SHEET_NONE;\n"},
    {9587, 1, u"@PJL COMMENT OID_ATT_START_SHEET OID_VAL_JOB_SHEET_FULL;\n"},
    {5001, 1, u"@PJL COMMENT OID_ATT_START_SHEET OID_VAL_JOB_SHEET_USER;\n"},
};

const PdlTextRow kFaceUpRows[] = {
    {7101, 1, u"@PJL COMMENT OID_ATT_OUTPUT_FACE_UP FALSE;\n"},
    {7102, 1, u"@PJL COMMENT OID_ATT_OUTPUT_FACE_UP TRUE;\n"},
};

// OFF has to stay first, because a missing or unknown setting takes row 0.
const PdlTextRow kJobOffsetRows[] = {
    {6360, 1, u"@PJL SET JOBOFFSET=OFF\n"},
    {6362, 1, u"@PJL SET JOBOFFSET=ON\n"},
};

// The page sizes fed long edge first; a miss takes row 0 (no command).
constexpr char kLongEdgeLeading[] = "@PJL COMMENT OID_ATT_FEED_EDGE OID_VAL_FEED_EDGE_LONG_LEADING;\n";
// The 5001 row carries no text and serves as the fallback, so it must stay first. The other four
// ids are the envelopes that kXlMediaSizeNames calls C5, DL, MONARCH and COM10.
const PdlCommandRow kFeedEdgeRows[] = {
    {5001, 0, nullptr},          Row(6443, kLongEdgeLeading), Row(6442, kLongEdgeLeading),
    Row(6447, kLongEdgeLeading), Row(6441, kLongEdgeLeading),
};

// "%f" of a number, with '.' whatever the locale.
std::string SixDecimals(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  // to_chars writes no terminating zero, so the string is built from the start and the returned
  // end pointer. For example, 215.9 becomes "215.900000".
  return std::string(text, result.ptr);
}

}  // namespace

// One copy when there is no feature manager. The value is narrowed to 16 bits, so callers see 0 to
// 65535.
WORD VPCLInsertionCode::GetCopyCount() {
  return static_cast<WORD>(featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsCopies) : 1);
}

// A value without a row, such as 5021, prints RESOLUTION=600, as does a missing feature manager.
bool VPCLInsertionCode::InsertPjlResolutionLine() {
  const int32_t value = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsResolution) : kNotSet;
  const PdlCommandRow& row =
      FindCommandRowOr(std::span<const PdlCommandRow>(kResolutionPjlRows), value, kResolutionDefaultRow);
  // The PJL SET lines (resolution, copies, job offset) are queued for the job start, while the OID
  // comment lines go to the job header.
  return QueueRow(row, 0, kCallbackJobStart, GetPdlRule());
}

// Uses the same setting and the same fallback row as InsertPjlResolutionLine, so the two agree on
// the resolution as long as their tables list the same ids. Unlike the PJL line, it goes out in
// the prologue and under an id of its own.
bool VPCLInsertionCode::InsertPcl5ResolutionEscape() {
  const int32_t value = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsResolution) : kNotSet;
  const PdlCommandRow& row =
      FindCommandRowOr(std::span<const PdlCommandRow>(kResolutionPcl5Rows), value, kResolutionDefaultRow);
  return QueueRow(row, kIdResolution, kCallbackPrologue, GetPdlRule());
}

bool VPCLInsertionCode::InsertCopiesLine() {
  CXString line;
  line.Format(u"@PJL SET COPIES=%d\n", static_cast<int32_t>(GetCopyCount()));
  return QueueText(0, line, kCallbackJobStart, GetPdlRule());
}

// An unset or unknown collate value takes row 0, so PAGE_COLLATE is sent rather than no line.
bool VPCLInsertionCode::InsertCollationLine() {
  const int32_t value = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsCollate) : kNotSet;
  const PdlTextRow& row = FindCommandRowOr(std::span<const PdlTextRow>(kCollationRows), value);
  return row.flag != 0 && QueueText(0, CXString(row.text), kCallbackJobHeader, GetPdlRule());
}

// Returns false without queuing when the bin's row has flag 0, as for 6380, 6390 or an unknown
// bin.
bool VPCLInsertionCode::InsertOutputBinLine() {
  const int32_t bin =
      reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeatureOutputBin)) : kNotSet;
  const std::span<const PdlTextRow> table =
      family_ == kFamilyB ? std::span<const PdlTextRow>(kOutputBinRowsB) : std::span<const PdlTextRow>(kOutputBinRowsE);
  const PdlTextRow& row = FindCommandRowOr(table, bin);
  return row.flag != 0 && QueueText(0, CXString(row.text), kCallbackJobHeader, GetPdlRule());
}

bool VPCLInsertionCode::InsertStartSheetLine() {
  int32_t key = kNotSet;
  // With a separator page selected, the key stays kNotSet on purpose and the lookup falls to row
  // 0, JOB_SHEET_NONE. The stored banner sheet is not even read.
  if (!IsSeparatorPageSelected()) {
    key = reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeatureBannerSheet)) : kNotSet;
    // Without a separator page, kNotSet means no setting was found, so no line is sent. Dropping
    // this test would send JOB_SHEET_NONE instead.
    if (key == kNotSet) return false;
  }
  const PdlTextRow& row = FindCommandRowOr(std::span<const PdlTextRow>(kStartSheetRows), key);
  return QueueText(0, CXString(row.text), kCallbackJobHeader, GetPdlRule());
}

// With onlyWhenPresent, a job that does not carry the setting gets no line. Otherwise a line is
// always queued, and a value without a row gives FALSE.
bool VPCLInsertionCode::InsertFaceUpLine(bool onlyWhenPresent) {
  bool present = false;
  const int32_t value =
      reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeatureFaceUp, &present)) : kNotSet;
  // A missing reader leaves present false, so it counts as an absent setting here.
  if (onlyWhenPresent && !present) return false;
  const PdlTextRow& row = FindCommandRowOr(std::span<const PdlTextRow>(kFaceUpRows), value);
  return QueueText(0, CXString(row.text), kCallbackJobHeader, GetPdlRule());
}

bool VPCLInsertionCode::InsertJobOffsetLine() {
  const AttributeBytesIndexedList* docProp = reader_ ? reader_->GetDocPropIndexedListConst() : nullptr;
  const int32_t value =
      docProp ? static_cast<int32_t>(docProp->GetOptionValueByIndex(kFeatureJobOffset, 0)) : kNotSet;
  const PdlTextRow& row = FindCommandRowOr(std::span<const PdlTextRow>(kJobOffsetRows), value);
  return QueueText(0, CXString(row.text), kCallbackJobStart, GetPdlRule());
}

// Takes dimensions in whatever unit they hold and writes them in millimetres: a width of 2159
// tenths goes out as 215.900000.
bool VPCLInsertionCode::InsertCustomDimensionsLine(const Dimension& width, const Dimension& length) {
  const std::string line = "@PJL COMMENT OID_ATT_PCL_CUSTOM_DIMENSIONS (" +
                           SixDecimals(width.GetValue(kDimensionUnitMillimetre).GetDoubleValue()) + " " +
                           SixDecimals(length.GetValue(kDimensionUnitMillimetre).GetDoubleValue()) + ");\n";
  // The line is already in single-byte characters, so it is queued as bytes with its exact length.
  return QueueBytes(0, reinterpret_cast<const BYTE*>(line.data()), static_cast<DWORD>(line.size()), kCallbackJobHeader,
                    GetPdlRule());
}

// Queues at most one line: the custom dimensions for a user's own size in either family, or the
// feed edge of a standard size in family B only.
bool VPCLInsertionCode::InsertPageSizeLine() {
  const Dimension width(featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperWidth) : 0,
                        kDimensionUnitTenthMillimetre);
  const Dimension length(featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsPaperLength) : 0,
                         kDimensionUnitTenthMillimetre);
  // Stays kNotSet if the document properties, the paper collection or the media collection is
  // missing; the size is then treated as a standard one.
  int32_t pageSize = kNotSet;
  if (const AttributeBytesIndexedList* docProp = reader_ ? reader_->GetDocPropIndexedListConst() : nullptr) {
    if (auto paper = docProp->GetCollection(kCollectionPaper)) {
      if (auto media = paper->GetCollection(kCollectionMedia))
        pageSize = static_cast<int32_t>(media->GetOptionValueOrNewId(kFeaturePageSize));
    }
  }
  // Has to come before the family test, since families other than B also send custom dimensions.
  if (pageSize == kFirstUserNamed) return InsertCustomDimensionsLine(width, length);
  if (family_ != kFamilyB) return false;

  // The feed edge of the standard size with these dimensions.
  const PageSizeDictionary dictionary(nullptr, true);
  if (!dictionary.AnyExist(width, length)) return false;
  const std::vector<PageSizeDictionaryEntry> entries = dictionary.GetPageSizeEntryRefs(width, length);
  if (entries.empty()) return false;
  // Several entries can share the same dimensions; the first one alone decides.
  const PageSizeDictionaryEntry& entry = entries.front();
  if (entry.GetType() == kPageSizeTypeCustom || entry.GetType() == kTypeUserDefined) return false;
  // These products get no feed edge line, even for the envelope sizes in the table.
  if (productId_.Compare(u"KP12") == 0 || productId_.Compare(u"KP13") == 0 || productId_.Compare(u"KP14") == 0)
    return false;
  const PdlCommandRow& row =
      FindCommandRowOr(std::span<const PdlCommandRow>(kFeedEdgeRows), entry.GetValueId().GetValueEnum());
  return QueueRow(row, 0, kCallbackJobHeader, GetPdlRule());
}
