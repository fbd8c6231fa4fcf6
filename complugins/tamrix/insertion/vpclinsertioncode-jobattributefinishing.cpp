// Finishing, copies, job offset, output bin and slip sheets of the job-attribute header.
#include "common/datamodelids.h"
#include "common/finishingkeywords.h"
#include "common/msfeaturecodes.h"
#include "devmode/msfeaturemanager.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode-jobattribute.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "v2core/identifiers.h"
#include "v2util/productdata.h"

using jobattr::Attr;

namespace {

const CXString kFinishOn = u"@PJL SET FINISH=ON\n";

// The output bins the printer names; a bin without a row has no line.
constexpr jobattr::ValueWord kOutputBins[] = {
    {6381, u"MAINTRAY3"}, {6383, u"MAINTRAY3"},    {6382, u"MAINTRAY"},   {9440, u"MAINTRAY"},   {10290, u"MAINTRAY"},
    {6389, u"MAINTRAY2"}, {6408, u"MAINTRAY2"},    {6386, u"OUTBIN101"},  {6391, u"OUTBIN101"},  {10291, u"OUTBIN104"},
    {6390, u"BOOKLETTRAY"}, {6404, u"FOLDERTRAY"}, {6405, u"SIDETRAY"},   {6393, u"OUTBIN1"},    {6394, u"OUTBIN2"},
    {6395, u"OUTBIN3"},   {6396, u"OUTBIN4"},      {6397, u"OUTBIN5"},    {6398, u"OUTBIN6"},    {6399, u"OUTBIN7"},
    {6400, u"OUTBIN8"},   {6401, u"OUTBIN9"},      {6402, u"OUTBIN10"}};

constexpr jobattr::ValueWord kSlipSheetTrays[] = {
    {7151, u"SMH"}, {7157, u"SMH"}, {7153, u"TRAY1"}, {7154, u"TRAY2"}, {7155, u"TRAY3"}, {7156, u"TRAY4"}};

// The product's job-control command for a value of a feature (empty qualifier), as text.
bool ProductLine(ProductData* product, int32_t feature, int32_t value, CXString& text) {
  // On failure `text` is left untouched. Both callers rely on this: the output bin then tries its
  // own table, and the slip sheet keeps the AUTO feeder already in `text`.
  ByteBuffer command;
  if (!product || !product->GetPDLCommand(FeatureId(feature).GetName(), ValueId(value).GetValueName(),
                                          ProductData::PdlJobControl, command, nullptr, CXString(), true))
    return false;
  text = command.getAsStringValueFromAnsiBuffer();
  return true;
}

}  // namespace

// Starts finish, staple, punch and fold at their "none" lines, lets each selected finishing value
// overwrite the ones it affects, and queues all four once at the end. Where two values touch the
// same line, the later one in the collection wins. Without a reader or a finishing collection the
// defaults go out, so the printer is told explicitly that nothing is to be finished.
void VPCLInsertionCode::InsertJobAttributeFinishing(PdlInsertion& ins, int32_t orientation) {
  const AttributeBytesIndexedList* docProp = reader_ ? reader_->GetDocPropIndexedListConst() : nullptr;
  std::optional<AttributeBytesIndexedList> media;
  if (docProp) {
    if (auto paper = docProp->GetCollection(kCollectionPaper)) media = paper->GetCollection(kCollectionMedia);
  }

  // Page size and paper dimensions (tenths of a millimetre).
  const int32_t pageSize = media ? static_cast<int32_t>(media->GetOptionValueOrNewId(kFeaturePageSize)) : kNotSet;
  // The public DEVMODE supplies the dimensions first, and 0 stands in when there is none. The
  // media collection replaces them only if the size is marked as coming from the model and the
  // lookup reports it found; otherwise the DEVMODE values stay.
  const DEVMODEW* publicDm = devobj_ ? devobj_->pPublicDM : nullptr;
  int32_t width = publicDm ? publicDm->dmPaperWidth : 0;
  int32_t length = publicDm ? publicDm->dmPaperLength : 0;
  if (media && reader_ && reader_->GetOptionValueFromAttributeBytes(kFeaturePaperSizeFromModel) == kPaperSizeFromModel) {
    Dimension w, l;
    bool found = false;
    if (media->GetPaperSizeValues(kFeaturePaperSize, w, l, found) && found) {
      width = w.GetValue(6).GetIntValue(0.499999);
      length = l.GetValue(6).GetIntValue(0.499999);
    }
  }
  const int32_t edge =
      reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeatureEdgePreference)) : kNotSet;
  // The feature manager's duplex value is preferred, and the member is used only when there is no
  // manager.
  const int32_t duplex = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsDuplex) : duplex_;
  // Matters for value 6278 alone, where it picks between the inside and outside fold lines.
  const bool foldOutside = docProp && docProp->GetBooleanValue(kFeatureBooklet);

  CXString fin = u"@PJL SET FINISH=NONE\n", sta = u"@PJL SET STAPLE=NONE\n", pun = u"@PJL SET PUNCH=NONE\n";
  CXString fold = Attr(u"FOLD=OFF");
  bool stapled = false;
  std::optional<AttributeBytesIndexedList> finishing;
  if (docProp) finishing = docProp->GetCollection(kFeatureFinishing);
  for (DWORD i = 0; finishing && i < finishing->GetCount(); ++i) {
    const AttributeBytes* element = finishing->GetAttributeBytesByIndex(i);
    DWORD id = kNotSet;
    // An element that is missing or holds no option is skipped, and the loop goes on with the
    // next.
    if (!element || !element->GetValue().GetOption(id)) continue;
    const int32_t v = static_cast<int32_t>(id);
    // The permission check covers the staple positions only; punch, saddle and fold are worked out
    // below it for every element.
    if (AreFinishingCommandsAllowed()) {
      CXString keyword;
      GetStaplePositionKeyword(keyword, v, width, length, orientation, edge, duplex, false);
      if (v == 6254 || v == 6258 || v == 6285) {
        fin = kFinishOn;
        sta.Format(u"@PJL SET STAPLE=%s\n", keyword.c_str());
        stapled = true;
      } else if (v == 6295) {
        fin = kFinishOn;
        // This value has no STAPLE keyword, so a comment line takes the place of the staple line
        // and STAPLE=NONE is not sent.
        sta = u"@PJL COMMENT OID_ATT_FINISHING OID_VAL_FINISHING_STAPLE_MULTIPLE;\n";
        stapled = true;
      }
    }
    CXString edgeWord;
    GetFinishingEdgeKeyword(edgeWord, v, width, length, orientation, edge, duplex);
    // The value gives the number of holes and the edge word their side. For 6271 the pair is PUNCH
    // with the edge word, followed by PNHN=THREE; a value without holes leaves the punch line
    // alone.
    const WCHAR* holes = v == 6270 ? u"TWO" : v == 6271 ? u"THREE" : v == 6272 ? u"FOUR" : nullptr;
    if (holes) {
      fin = kFinishOn;
      pun.Format(u"@PJL SET PUNCH=%s\n@PJL SET JOBATTR=\"@PNHN=%s\"\n", edgeWord.c_str(), holes);
    }
    // Both values fold once, but only 6277 adds the saddle staple. The outside fold is set first
    // and then replaced for 6278 when `foldOutside` is false, so 6277 folds outside whatever that
    // setting says.
    if (v == 6277 || v == 6278) {
      fin = kFinishOn;
      if (v == 6277) sta = u"@PJL SET STAPLE=SADDLE\n";
      fold = Attr(u"FOLD=BIFOLDMULTIOUTSIDE");
      if (!foldOutside && v == 6278) fold = Attr(u"FOLD=BIFOLDINSIDE");
    }
    const WCHAR* foldWord = v == 6273   ? u"FOLD=ZFOLDLEFT"
                            : v == 6274 ? u"FOLD=ZFOLDRIGHT"
                            : v == 6279 ? u"FOLD=LETTERCFOLDINSIDE"
                            : v == 6280 ? u"FOLD=LETTERZFOLDINSIDE"
                            : v == 6283 ? u"FOLD=LETTERCFOLDOUTSIDE"
                            : v == 6284 ? u"FOLD=LETTERZFOLDOUTSIDE"
                                        : nullptr;
    // Values without a fold word must not reset `fold`, since an earlier element may have set it.
    if (foldWord) {
      fin = kFinishOn;
      fold = Attr(foldWord);
    }
  }
  // The pointers fix the order finish, staple, punch, fold without copying the strings.
  for (const CXString* line : {&fin, &sta, &pun, &fold}) QueueJobAttributeText(ins, *line);
  QueueJobAttributeText(ins, Attr(u"PODR=NORMAL"));
  // A user-named page size has no standard size for the printer to look up by name, so this extra
  // attribute goes along.
  if (pageSize == kFirstUserNamed) QueueJobAttributeText(ins, Attr(u"SPSE=SMH"));

  // Copies: collated (or stapled) sets go as a quantity of one-copy jobs.
  const int copies = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsCopies) : 1;
  int collate = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsCollate) : kCollated;
  // A proof job is collated whatever the user chose.
  if (reader_ && reader_->GetOptionValueFromAttributeBytes(kFeatureJobType) == kJobProof) collate = kCollated;
  CXString text;
  if (collate == kCollated || stapled)
    text.Format(u"@PJL SET COPIES=1\n@PJL SET QTY=%d\n", copies);
  else
    text.Format(u"@PJL SET COPIES=%d\n@PJL SET QTY=1\n", copies);
  QueueJobAttributeText(ins, text);

  // Job offset: the first value of its collection.
  DWORD offset = kNotSet;
  // A missing collection leaves the value unset, which ends in JOBOFFSET=OFF like any value other
  // than the two tested.
  if (docProp) {
    if (auto offsets = docProp->GetCollection(kFeatureJobOffset)) offset = offsets->GetOptionValueByIndex(0);
  }
  QueueJobAttributeText(ins, offset == 6361   ? u"@PJL SET JOBOFFSET=ON\n"
                             : offset == 6362 ? u"@PJL SET JOBOFFSET=SET\n"
                                              : u"@PJL SET JOBOFFSET=OFF\n");
}

// The product's own command has priority over the built-in table. If neither knows the bin, `text`
// stays empty and no bin is named.
void VPCLInsertionCode::InsertJobAttributeOutputBin(PdlInsertion& ins) {
  const int32_t bin =
      reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeatureOutputBin)) : kNotSet;
  CXString text;
  if (!ProductLine(ModuleProductData(), kFeatureOutputBin, bin, text)) {
    if (const WCHAR* word = jobattr::WordOf(kOutputBins, bin)) text.Format(u"@PJL SET OUTBIN=%s\n", word);
  }
  QueueJobAttributeText(ins, text);
}

// Queues the slip sheet line and then its feeder. With no mode set the first stays OFF and the
// feeder text is empty.
void VPCLInsertionCode::InsertJobAttributeSlipSheets(PdlInsertion& ins) {
  const AttributeBytesIndexedList* docProp = reader_ ? reader_->GetDocPropIndexedListConst() : nullptr;
  std::optional<AttributeBytesIndexedList> slip;
  if (docProp) slip = docProp->GetCollection(kCollectionSlipSheet);
  const DWORD mode = slip ? slip->GetOptionValue(kFeatureSlipSheetMode) : DWORD{kNotSet};
  CXString line = u"@PJL SET SLIPSHEET=OFF\n", feeder;
  if (mode != kNotSet) {
    if (mode == 8140) line = u"@PJL SET SLIPSHEET=BLANK\n";
    if (mode == 8141) line = u"@PJL SET SLIPSHEET=COPY\n";
    // The feeder is settled in three steps: AUTO to begin with, then the product's command for the
    // tray, then the word from the table. A tray that neither source knows keeps AUTO.
    feeder = u"@PJL SET SLIPSHEETFEEDER=AUTO\n";
    int32_t tray = kNotSet;
    // Reading through `slip` needs no check here, because a missing collection gives an unset mode
    // and this branch is then skipped.
    if (auto media = slip->GetCollection(kCollectionMedia))
      tray = static_cast<int32_t>(media->GetOptionValue(kFeatureTray));
    if (!ProductLine(ModuleProductData(), kCollectionSlipSheet, tray, feeder)) {
      if (const WCHAR* word = jobattr::WordOf(kSlipSheetTrays, tray))
        feeder.Format(u"@PJL SET SLIPSHEETFEEDER=%s\n", word);
    }
  }
  QueueJobAttributeText(ins, line);
  QueueJobAttributeText(ins, feeder);
}
