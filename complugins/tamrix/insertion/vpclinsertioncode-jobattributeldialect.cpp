// The L dialect of the job-attribute header (product "KP20"): plain "@PJL JOB", the
// LJOBINFO line and "L" variables, with the hold, print-mode, offset and staple entries
// after the job ticket. This printer takes its hold key in plain form.
#include "common/datamodelids.h"
#include "common/msfeaturecodes.h"
#include "common/printertext.h"
#include "devmode/msfeaturemanager.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode-jobattribute.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"

namespace {

// Builds the job header for the printer that uses "L" variables: user, host and job names first,
// then the lines for hold, print mode, offset and stapling. Everything is done by one method,
// which appends to the caller's insertion list. The first part is queued without a callback
// argument, and the later part is tied to kCallbackJobStart. Missing settings fall back to values
// that match no case, so their lines are left out, except for stapling, which is always stated.
constexpr int kShortestHoldKey = 4;

}  // namespace

void VPCLInsertionCode::InsertLDialectHeader(PdlInsertion& ins, const CXString& docName) {
  QueueJobAttributeText(ins, u"@PJL JOB\n");
  CXString text;
  // The computer name alone decides on this line; the user name goes in even when it is empty.
  if (!computerName_.IsEmpty()) {
    text.Format(u"@PJL LJOBINFO USERID = \"%s\" HOSTID = \"%s\"\n", userName_.c_str(), computerName_.c_str());
    QueueJobAttributeText(ins, text);
  }
  if (!userName_.IsEmpty()) {
    text.Format(u"@PJL SET USERNAME=\"%s\"\n", userName_.c_str());
    QueueJobAttributeText(ins, text);
  }
  QueueJobAttributeText(ins, u"@PJL SET LBLANKPAGES=PRINT\n");
  QueueJobAttributeText(ins, u"@PJL SET TIMEOUT=0\n");
  if (!docName.IsEmpty()) {
    text.Format(u"@PJL SET JOBNAME=\"%s\"\n", docName.c_str());
    QueueJobAttributeText(ins, text);
  }
  // The colour model follows what the device can do, not the colour mode of this job.
  QueueJobAttributeText(ins, colourDevice_ ? u"@PJL SET LCOLORMODEL=COLOR\n" : u"@PJL SET LCOLORMODEL=BLACK\n");

  // After the job ticket: the hold block. The plain key is an outside text inside quotes.
  const int copies = featureManager_ ? featureManager_->GetMsFeatureValueEnum(kMsCopies) : 1;
  CXString passcode, holdKey;
  if (GetJobPasscode(passcode)) {
    passcode = SanitizePrinterText(passcode);
    // The length is checked after cleaning, so a key that shrinks from four characters to three is
    // not used.
    if (passcode.GetLength() >= kShortestHoldKey) holdKey.Format(u"@PJL SET HOLDKEY= \"%s\"\n", passcode.c_str());
  }
  // A private hold is queued only together with its key.
  if (jobType_ == kJobSecure && !holdKey.IsEmpty()) {
    text.Format(u"@PJL SET HOLD=ON\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET QTY= %d\n", copies);
    // Block and key go out as one text, so nothing can be queued between them.
    QueueJobAttributeText(ins, text + holdKey, kCallbackJobStart);
  } else if (jobType_ == kJobProof) {
    // A proof hold is public: its key is sent empty and a passcode read above is not used.
    text.Format(u"@PJL SET HOLD=PROOF\n@PJL SET HOLDTYPE=PUBLIC\n@PJL SET HOLDKEY= \"\"\n@PJL SET QTY= %d\n", copies);
    QueueJobAttributeText(ins, text, kCallbackJobStart);
  }

  // Without a reader the mode is 5001, which matches none of the three cases below, so no
  // print-mode lines are sent.
  const DWORD printMode = reader_ ? reader_->GetOptionValueFromAttributeBytes(kFeaturePrintMode) : DWORD{5001};
  if (printMode == 5470)
    QueueJobAttributeText(ins,
                          u"@PJL SET RESOLUTION=600\n@PJL SET LIMAGEENHANCE=ON\n@PJL SET LIMAGEENHANCETYPE=4\n"
                          u"@PJL SET BITSPERPIXEL=4\n@PJL SET DENSITY=3\n@PJL SET ECONOMODE=OFF\n",
                          kCallbackJobStart);
  // This mode differs from 5470 in its enhancement type and in using 2 instead of 4 bits per
  // pixel, and it leaves density and economy mode untouched.
  if (printMode == 5471)
    QueueJobAttributeText(ins,
                          u"@PJL SET RESOLUTION=600\n@PJL SET LIMAGEENHANCE=ON\n@PJL SET LIMAGEENHANCETYPE=2\n"
                          u"@PJL SET BITSPERPIXEL=2\n",
                          kCallbackJobStart);
  if (printMode == 5474)
    QueueJobAttributeText(ins, u"@PJL SET RESOLUTION=600\n@PJL SET LIMAGEENHANCE=OFF\n", kCallbackJobStart);

  const AttributeBytesIndexedList* docProp = reader_ ? reader_->GetDocPropIndexedListConst() : nullptr;
  DWORD offset = 5001;
  if (docProp) {
    // Only the first value of the collection counts; anything but 6360 or 6362 adds no offset
    // line.
    if (auto offsets = docProp->GetCollection(kFeatureJobOffset)) offset = offsets->GetOptionValueByIndex(0);
  }
  if (offset == 6360) QueueJobAttributeText(ins, u"@PJL SET JOBOFFSET=OFF\n", kCallbackJobStart);
  if (offset == 6362) QueueJobAttributeText(ins, u"@PJL SET JOBOFFSET=BETWEENCOPIES\n", kCallbackJobStart);

  bool staple = false;
  std::optional<AttributeBytesIndexedList> finishing;
  if (docProp) finishing = docProp->GetCollection(kFeatureFinishing);
  // `finishing` is tested on every round before it is used, so an absent collection simply skips
  // the loop.
  for (DWORD i = 0; finishing && i < finishing->GetCount(); ++i) {
    const AttributeBytes* element = finishing->GetAttributeBytesByIndex(i);
    DWORD id = 0;
    // The order of the tests matters: `id` is meaningful only after GetOption has succeeded on an
    // existing element.
    const bool isStaple = element && element->GetValue().GetOption(id) && id == kStapleTopLeft;
    // One top-left staple value is enough, and later values do not reset it.
    if (AreFinishingCommandsAllowed() && isStaple) staple = true;
  }
  // The line is sent in both cases, so a job without stapling states OFF explicitly.
  QueueJobAttributeText(ins, staple ? u"@PJL SET LSTAPLE = ON\n" : u"@PJL SET LSTAPLE = OFF\n", kCallbackJobStart);
}
