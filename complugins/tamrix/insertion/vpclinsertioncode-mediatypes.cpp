// Media type, medium colour and interleave sheets in the dialects of the controller
// families: PCL 5 media by name, the PCL XL MediaType attribute, the BeginPage media name
// and OID comment lines.
#include <span>
#include <string>

#include "common/datamodelids.h"
#include "common/msfeaturecodes.h"
#include "common/printertext.h"
#include "settings/applicationfeatureservices.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/mediatypetables.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "tamrix/pdev/pdlinsertionlist.h"
#include "v2core/identifiers.h"
#include "v2util/productdata.h"

namespace {

constexpr DWORD kMediaCommandsOff = 9612;
constexpr int32_t kThinCardStock = 6814;
constexpr int32_t kCardStock = 6822;
constexpr int32_t kWhite = 6751;
constexpr int32_t kClear = 6750;
constexpr int32_t kEnvelopePageSizeType = 25002;
constexpr DWORD kInterleaveBlank = 8140;
constexpr DWORD kInterleaveImaged = 8141;
// The PCL XL media name goes through a buffer of this many bytes.
constexpr size_t kXlMediaNameBytes = 255;
constexpr int kRowDefault = 1;  // "Default" / "System-Default" in tables B and O

// The row of `valueId`, or row `fallback` on a miss.
template <class Row>
const Row& RowOr(const std::vector<Row>& rows, int32_t valueId, size_t fallback) {
  return FindCommandRowOr(std::span<const Row>(rows), valueId, fallback);
}

// The job's media setting 477/210/175 and, for a user-named medium, its name.
int32_t JobMediaValue(VDevmode* reader, CXString* name) {
  const AttributeBytesIndexedList* docProp = reader ? reader->GetDocPropIndexedListConst() : nullptr;
  if (!docProp) return kNotSet;
  auto job = docProp->GetCollection(kCollectionPaper);
  if (!job) return kNotSet;
  auto media = job->GetCollection(kCollectionMedia);
  if (!media) return kNotSet;
  return static_cast<int32_t>(media->GetOptionValueOrNewId(kFeatureMediaType, name));
}

// Option 714 holds 9612: the job's media commands are left out.
bool MediaCommandsOff(VDevmode* reader) {
  const AttributeBytesIndexedList* docProp = reader ? reader->GetDocPropIndexedListConst() : nullptr;
  return docProp && docProp->GetOptionValue(kFeatureMediaCommandSuppress) == kMediaCommandsOff;
}

// A user's medium name as ANSI bytes, with the characters that could end or break the
// command removed.
std::string UserMediaName(const CXString& name) { return SanitizePrinterText(name).GetAsMultiByte(); }

// Queues ANSI command bytes built here.
bool QueueAnsi(VPCLInsertionCode& builder, LONG id, const std::string& bytes, LONG point, LONG rule) {
  return builder.QueueBytes(id, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), point,
                            rule);
}

}  // namespace

bool VPCLInsertionCode::InsertFamilyAPcl5MediaType(LONG id, LONG point, LONG rule) {
  // The switch silences user-named media as well as listed ones.
  if (MediaCommandsOff(reader_)) return false;
  if (mediaType_ == kFirstUserNamed) {
    CXString name;
    JobMediaValue(reader_, &name);
    // The count covers the name's ANSI bytes, so it stays right for any character.
    return QueueAnsi(*this, id, media_tables::Pcl5MediaByName(UserMediaName(name)), point, rule);
  }
  return QueueRow(RowOr(media_tables::Pcl5MediaA(), mediaType_, 0), id, point, rule);
}

bool VPCLInsertionCode::InsertFamilyAPclXlMediaType(LONG id, LONG point, LONG rule) {
  if (MediaCommandsOff(reader_)) return false;
  CXString name;
  const int32_t media = JobMediaValue(reader_, &name);
  if (media == kFirstUserNamed) {
    // Windows-1252 gives one byte per character, so the cut ends on a character.
    std::string ansi = UserMediaName(name);
    if (ansi.size() > kXlMediaNameBytes) ansi.resize(kXlMediaNameBytes);
    return QueueAnsi(*this, id, media_tables::PclXlMediaTypeAttribute(ansi), point, rule);
  }
  return QueueRow(RowOr(media_tables::PclXlMediaAX(), media, 0), id, point, rule);
}

void VPCLInsertionCode::ApplyEnvelopeRule() {
  if (!services_ || mediaFromTray_) return;
  const auto sizes = services_->GetPageSizesByMsId(kMsPaperSize, publicPaperDimensions_);
  if (services_->ContainsPageSizeOfType(sizes, kEnvelopePageSizeType)) mediaType_ = kEnvelope;
}

int VPCLInsertionCode::GetFamilyEMediaRow() const {
  if (paperSource_ != kAutomaticTray) return 0;
  const auto& table = media_tables::Pcl5MediaB();
  const PdlCommandRow* row = FindCommandRow(std::span<const PdlCommandRow>(table), mediaType_);
  return row ? static_cast<int>(row - table.data()) : kRowDefault;
}

bool VPCLInsertionCode::InsertFamilyEPcl5MediaType(LONG id, LONG point, LONG rule) {
  return QueueRow(media_tables::Pcl5MediaB()[GetFamilyEMediaRow()], id, point, rule);
}

CXString VPCLInsertionCode::GetFamilyEMediaName() const {
  return CXString(media_tables::PclXlNamesB()[GetFamilyEMediaRow()].text);
}

bool VPCLInsertionCode::InsertOidMediumType() {
  int32_t media = JobMediaValue(reader_, nullptr);
  // The product's own command replaces the comment line.
  if (InsertProductPdlCommand(kFeatureMediaType, media, kCallbackPageStartXl,
                              pcl5_ ? kRuleOnceResend : kRuleEveryPage, pcl5_ ? kPdlPcl5 : kPdlPclXl))
    return true;
  if (media == kThinCardStock && (productId_.Compare(u"KP04") == 0 || productId_.Compare(u"KP01") == 0))
    media = kCardStock;
  ProductData* productData = givenProductData_ ? givenProductData_ : ModuleProductData();
  ByteBuffer buffer;
  if (productData && productData->GetPDLCommand(FeatureId(kFeatureMediaType).GetName(), ValueId(media).GetValueName(),
                                                ProductData::PdlJobControl, buffer, nullptr, CXString(), true)) {
    return QueueText(0, buffer.getAsStringValueFromAnsiBuffer(), kCallbackJobHeader, GetPdlRule());
  }
  const auto& table = media_tables::OidMediumTypeO();
  const auto& row = paperSource_ == kAutomaticTray ? RowOr(table, media, kRowDefault) : table[0];
  return QueueRow(row, 0, kCallbackJobHeader, GetPdlRule());
}

bool VPCLInsertionCode::InsertMediumColour() {
  const auto& table = media_tables::OidMediumColourC();
  const auto& row = paperSource_ == kAutomaticTray ? RowOr(table, mediaColour_, 0) : table[0];
  return QueueRow(row, 0, kCallbackJobHeader, GetPdlRule());
}

bool VPCLInsertionCode::InsertInterleaveLines() {
  if (JobMediaValue(reader_, nullptr) != kTransparency) return false;
  const AttributeBytesIndexedList* docProp = reader_ ? reader_->GetDocPropIndexedListConst() : nullptr;
  const auto interleave = docProp ? docProp->GetCollection(kCollectionSlipSheet) : std::nullopt;
  const DWORD kind = interleave ? interleave->GetOptionValue(kFeatureSlipSheetMode) : DWORD{kNotSet};
  const char16_t* word = kind == kInterleaveBlank ? u"BLANK" : kind == kInterleaveImaged ? u"IMAGED" : u"NONE";
  CXString line;
  line.Format(u"@PJL COMMENT OID_ATT_INTERLEAVE OID_VAL_INTERLEAVE_%s\n", word);
  bool changed = QueueText(0, line, kCallbackJobHeader, GetPdlRule());
  if (kind == kNotSet) return changed;

  int32_t colour = kNotSet;
  if (interleave) {
    if (auto media = interleave->GetCollection(kCollectionMedia))
      colour = static_cast<int32_t>(media->GetOptionValue(kFeatureMediaColour));
  }
  if (colour == kNotSet) colour = kWhite;
  std::string name = media_tables::NameOf(media_tables::ColourNameList(), colour);
  if (name.empty()) name = media_tables::NameOf(media_tables::ColourNameList(), kClear);
  const std::string colourLine = "@PJL COMMENT OID_ATT_INTERLEAVE_COLOR \"" + name + "\"\n";
  changed |= QueueAnsi(*this, 0, colourLine, kCallbackJobHeader, GetPdlRule());
  return changed;
}
