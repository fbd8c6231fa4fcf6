// The stream framing of a job: the PCL 5 reset and raster-compression reset, the PCL XL
// stream header with its session and data source, end of session, page scale and colour
// space, the PCL XL page pieces the family writers call (blank cover page, EndPage,
// SetROP), and the per-page ImageAssist marker that the page buffer removes from light
// pages. The PCL XL pieces are made by the builder's emitter into its scratch buffer,
// emptied before each piece.
#include "common/datamodelids.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "tamrix/pdev/pdlinsertionlist.h"
#include "tamrix/raster/pclperformance.h"
#include "v2util/productdata.h"
#include "v2util/textresourceloader.h"

namespace {

constexpr BYTE kPrinterReset[] = {0x1B, 'E'};
constexpr BYTE kRasterCompressionOff[] = {0x1B, '*', 'b', '0', 'M'};

constexpr LONG kPointPageStart = PdlInsertion::kPointPageStart;

constexpr BYTE kColorSpaceGray = 1;
constexpr BYTE kColorSpaceRgb = 2;
constexpr BYTE kSourceCopy = 204;  // ROP3: the source as it is
constexpr BYTE kMeasureInch = 0;
constexpr BYTE kErrorReportBackChannelAndPage = 3;
constexpr BYTE kSourceTypeDefault = 0;
constexpr BYTE kBinaryLowByteFirst = 1;

// Settings that silence the ImageAssist marker.
constexpr DWORD kImageAssistOff = 10248;
constexpr DWORD kDocPropFlag416 = 416;
constexpr DWORD kDocPropFlag417 = 417;

// The utility library's stream-header comment and the text formatted into it.
constexpr const WCHAR* kStreamCommentText = u"2026";

}  // namespace

bool VPCLInsertionCode::InsertPcl5Framing() {
  PdlInsertion ins;
  if (list_ && SetPdlInsertion(ins, kIdPrinterReset, kPrinterReset, sizeof kPrinterReset, kCallbackPrologue))
    list_->AddInsertion(ins);
  if (list_ && SetPdlInsertion(ins, kIdRasterCompressionOff, kRasterCompressionOff, sizeof kRasterCompressionOff,
                               kCallbackPageOrigin))
    list_->AddInsertion(ins);
  return true;
}

bool VPCLInsertionCode::InsertPclXlFraming() {
  scratch_.clear();
  emitter_.xl_closedatasource(scratch_);
  emitter_.xl_endsession(scratch_);
  QueueBuffer(kIdText, scratch_, kCallbackEndSession, kRuleOncePerJob);
  scratch_.clear();
  emitter_.xl_setpagescale(1.0f, 1.0f, scratch_);
  QueueBuffer(kIdPageScale, scratch_, kCallbackPageScale, kRuleEveryPage);
  scratch_.clear();
  emitter_.xl_setcolorspace_simple(colour_ == kColour ? kColorSpaceRgb : kColorSpaceGray, scratch_);
  QueueBuffer(kIdColourMode, scratch_, kCallbackPageScale, kRuleEveryPage);
  return true;
}

bool VPCLInsertionCode::InsertXlSessionHeader(ProductData* productData) {
  const CXString versionA = productData ? productData->GetInfo(ProductData::kInfoXlStreamVersionA) : CXString();
  const CXString versionB = productData ? productData->GetInfo(ProductData::kInfoXlStreamVersionB) : CXString();
  CXString comment;
  comment.Format(TextResourceLoader::LoadStringW(kTextCopyright), kStreamCommentText);
  CXString header;
  header.Format(u") HP-PCL XL;%s;%s;Comment %s\n", versionA.c_str(), versionB.c_str(), comment.c_str());
  int32_t x = 600, y = 600;
  GetResolution(x, y);
  scratch_.clear();
  emitter_.xlputstring(header, scratch_);
  emitter_.xl_beginsession(static_cast<WORD>(x), static_cast<WORD>(y), kMeasureInch, kErrorReportBackChannelAndPage,
                           scratch_);
  emitter_.xl_opendatasource(kSourceTypeDefault, kBinaryLowByteFirst, scratch_);
  PdlInsertion ins;
  if (list_ && SetInsertionFromBuffer(ins, kIdXlSession, scratch_, kCallbackPrologue, GetPdlRule()))
    list_->AddInsertion(ins);
  return true;
}

bool VPCLInsertionCode::InsertXlCoverPage(int32_t id, int32_t mediaSize, const Dimension& width,
                                          const Dimension& length, int32_t point, int32_t rule, WORD mediaSource) {
  scratch_.clear();
  const CXString noMediaType;
  if (mediaSize == kFirstUserNamed) {
    const auto tenthsMm = [](const Dimension& d) {
      return static_cast<FLOAT>(d.GetValue(kDimensionUnitTenthMillimetre).GetDoubleValue());
    };
    emitter_.xl_beginpage(0, mediaSource, tenthsMm(width), tenthsMm(length), kCustomUnitsTenthMm, noMediaType, -1,
                          -1, false, -1, scratch_);
  } else if (mediaSize >= 0 && mediaSize <= 0xFF) {
    emitter_.xl_beginpage(0, mediaSource, static_cast<BYTE>(mediaSize), noMediaType, -1, -1, false, -1, scratch_);
  } else {
    // No MediaSize code can carry it: a page without its BeginPage would break the stream.
    return false;
  }
  emitter_.xl_setpagerotation(90, scratch_);
  emitter_.xl_setpagedefaultctm(scratch_);
  emitter_.xl_setpageorigin(0, 0, scratch_);
  emitter_.xl_setpagescale(1.0f, 1.0f, scratch_);
  emitter_.xl_setpagerotation(0, scratch_);
  if (family_ == kFamilyD) emitter_.xl_comment(CXString(u"FXCC=00"), scratch_);
  const bool oneCopy = family_ >= 8430 && family_ <= 8434 && family_ != kFamilyD;
  emitter_.xl_endpage(oneCopy ? 1 : 0, scratch_);
  PdlInsertion ins;
  if (!list_ || !SetInsertionFromBuffer(ins, id, scratch_, point, rule)) return false;
  list_->AddInsertion(ins);
  return true;
}

bool VPCLInsertionCode::InsertXlEndPage(WORD copies) {
  scratch_.clear();
  if (!emitter_.xl_endpage(copies, scratch_)) return false;
  QueueBuffer(kIdEndPage, scratch_, kCallbackPageEnd, kRuleEveryPage);
  return true;
}

bool VPCLInsertionCode::InsertXlSetRop() {
  scratch_.clear();
  emitter_.xl_setrop(kSourceCopy, scratch_);
  QueueBuffer(kIdXlSetRop, scratch_, kCallbackPageSize, kRuleEveryPage);
  return true;
}

bool VPCLInsertionCode::InsertImageAssistMarker(int32_t pdl) {
  // ImageAssist off or unset, fax jobs, the two DocProp switches and cover pages go without.
  const DWORD level = reader_ ? reader_->GetOptionValueFromAttributeBytes(kFeatureImageAssist) : kNotSet;
  if (level == kImageAssistOff || level == kNotSet || jobType_ == kJobFax) return true;
  if (const AttributeBytesIndexedList* docProp = reader_->GetDocPropIndexedListConst()) {
    bool present = false;
    if (docProp->GetBooleanValue(kDocPropFlag417, &present) && present) return true;
    if (docProp->GetBooleanValue(kDocPropFlag416, &present) && present) return true;
    const DWORD cover = docProp->GetOptionValue(kFeatureCoverMode, &present);
    if (present && cover != kNoCover) return true;
  }
  // One-sided: every page starts a sheet; duplex: the first page of each sheet.
  const LONG rule = duplex_ == kOneSided ? kRuleEveryPage : kRuleFirstPageOfSheet;
  QueueBuffer(kIdImageAssist, ImageAssistMarker(pdl == kPdlPclXl), kPointPageStart, rule);
  return true;
}
