// The media-type lines of the job-attribute header: the standard trays' medium under APSP,
// the bypass tray's under MSIP, each a product command or a keyword of the built-in table.
#include "common/datamodelids.h"
#include "tamrix/insertion/vpclinsertioncode-jobattribute.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/pdlinsertionlist.h"
#include "v2core/identifiers.h"
#include "v2util/productdata.h"

namespace {

// Chooses the text that names the paper type of one tray and queues it on the caller's insertion
// list. The product data is asked first, with a qualifier for the kind of tray, and its command is
// used as it stands. Otherwise a keyword from the built-in table is put behind the variable name
// for that tray. The one medium defined here has no table row, because its keyword depends on
// whether the device prints in colour.
constexpr int32_t kFinePaper = 6808;

// The printer's media keywords; 6808 depends on the device's colour and is handled apart.
constexpr jobattr::ValueWord kMediaKeywords[] = {
    {6800, u"NORMAL"},          {6801, u"TRANSPARENCY"},     {6803, u"TABTHICK1"},
    {6805, u"LABELPAPER"},      {6806, u"ENVELOPE"},         {6807, u"THICK"},
    {6809, u"OTHER"},           {6812, u"TACKFILM"},         {6814, u"THICK"},
    {6815, u"COATEDPAPERA"},    {6816, u"COATEDPAPERB"},     {6817, u"NORMALS1"},
    {6818, u"USEDS1"},          {6819, u"THICKS1"},          {6820, u"COATEDPAPER2"},
    {6821, u"LETTERHEAD"},      {6822, u"SUPERTHICK"},       {6830, u"COLOR"},
    {6832, u"THIN"},            {6833, u"PREPUNCHED"},       {6834, u"PREPRINTED"},
    {6838, u"USED"},            {6839, u"RECYCLE"},          {6840, u"USER1"},
    {6841, u"USER2"},           {6842, u"USER3"},            {6843, u"USER4"},
    {6844, u"USER5"},           {6851, u"SUPERTHICKSIDE2"},  {6853, u"THICK3REV"},
    {6854, u"LABELPAPER2"},     {6855, u"LABELPAPER3"},      {6856, u"COATEDPAPER"},
    {6857, u"COATEDPAPERREV"},  {6859, u"COATEDPAPER2REV"},  {6860, u"COATEDPAPER2"},
    {6861, u"COATEDPAPER2REV"}, {6863, u"THICKSIDE2"},       {6869, u"POSTCARD"},
    {6877, u"THICK4"},          {6878, u"THICK3"},           {6885, u"TABTHICK2"},
    {6886, u"TABTHICK3"},       {6887, u"TABTHICK4"},        {6888, u"PREPRINTEDTHIN"},
    {6889, u"PREPRINTEDTHICK1"}, {10146, u"THICK4REV"},      {10147, u"PREPUNCHEDTHICK3"},
    {10148, u"PREPUNCHEDTHICK1"}, {10149, u"PREPUNCHEDTHICK2"}, {10153, u"THICKSIDE2"},
    {10294, u"PREPRINTEDTHICK2"}, {10296, u"PREPUNCHEDTHICK4"}, {10396, u"SUPERTHICKS1"},
    {10397, u"RECYCLES1"},      {10398, u"PREPRINTEDS1"},    {10400, u"PREPRINTEDTHICK1S1"},
    {10401, u"PREPRINTEDTHICK2S1"}};

}  // namespace

// Returns true whatever was found, so the result does not tell the caller whether a medium was
// named.
bool VPCLInsertionCode::InsertMediaTypeJobAttribute(PdlInsertion& ins, int32_t trayKind, int32_t mediaValue) {
  const bool bypass = trayKind == kTrayBypass;
  CXString text;
  ByteBuffer command;
  ProductData* product = ModuleProductData();
  // The qualifier lets a product hold different commands for the same medium in the bypass and the
  // standard trays.
  if (product && product->GetPDLCommand(FeatureId(kFeatureMediaType).GetName(), ValueId(mediaValue).GetValueName(),
                                        ProductData::PdlJobControl, command, nullptr,
                                        bypass ? CXString(u"bypass-tray") : CXString(u"standard-tray"), true)) {
    // The product's text is the complete command, so neither MSIP nor APSP is put before it.
    text = command.getAsStringValueFromAnsiBuffer();
  } else {
    // Medium 6808 is HIGHQUALITY on a colour device and FINETHICK2 on any other; the remaining
    // values are looked up in the table.
    const WCHAR* keyword = mediaValue == kFinePaper ? (colourDevice_ ? u"HIGHQUALITY" : u"FINETHICK2")
                                                    : jobattr::WordOf(kMediaKeywords, mediaValue);
    // Medium 6821, for example, gives MSIP=LETTERHEAD for the bypass tray and APSP=LETTERHEAD for
    // the others. A medium without a keyword leaves the text empty.
    if (keyword) text = jobattr::Attr(CXString(bypass ? u"MSIP=" : u"APSP=") + keyword);
  }
  // Shared by both branches, so the queue call is also reached with an empty text.
  QueueJobAttributeText(ins, text);
  return true;
}
