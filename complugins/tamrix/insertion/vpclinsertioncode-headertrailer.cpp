// What the comment-and-extension header and the partner-API header share: the document
// name they carry, their accounting comments, and the trailer of driver comments, tray
// mapping and language switch that ends both.
#include "common/datamodelids.h"
#include "common/printertext.h"
#include "renbase/accountingjobinfo.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/insertionids.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "v2util/driverloadedcontext.h"
#include "v2util/operatingsystem.h"
#include "v2util/printdriver.h"
#include "v2util/productdata.h"
#include "v2util/textresourceloader.h"
#include "win/kernel.h"
#include "workflow/workflowmodule.h"

namespace {

constexpr DWORD kFeatureDensity = 152;

constexpr UINT kTextDriverTitle = 2005;
constexpr const WCHAR* kCopyrightYears = u"2004-2026";

// Products whose accounting line carries user and account id in one value.
constexpr const WCHAR* kCombinedAccountingProducts[] = {u"KP08", u"KP07", u"KP11", u"KP10", u"KP25"};

}  // namespace

// Every line goes in with id 0 and the rule from GetPdlRule, so callers choose only the insertion
// point. The text must bring its own line ending, as nothing is added here.
bool VPCLInsertionCode::QueueHeaderLine(LONG point, const CXString& text) {
  return QueueText(0, text, point, GetPdlRule());
}

// Tries the document name setting, then the device's document name, then the job title, and stops
// at the first that is not empty. `fromName` is settled before the fallbacks, so it is true only
// when the setting itself gave the name. SanitizePrinterText runs last and so covers whichever
// source won.
CXString VPCLInsertionCode::GetHeaderDocumentName(bool* fromName) {
  CXString name;
  bool present = false;
  if (reader_) name = reader_->GetStringValueFromAttributeBytes(kFeatureDocumentName, &present);
  if (fromName) *fromName = present && !name.IsEmpty();
  if (name.IsEmpty() && pdev_) pdev_->GetItemString(PdevItemId::DocumentName, name);
  if (name.IsEmpty() && reader_) name = reader_->GetStringValueFromAttributeBytes(kFeatureJobTitle);
  return SanitizePrinterText(name);
}

// The density line goes out only when the setting is present, while the VLTbegin comment is queued
// in either case.
void VPCLInsertionCode::InsertDensityAndBlockStart() {
  bool present = false;
  const LONG density = reader_ ? reader_->GetIntegerValueFromAttributeBytes(kFeatureDensity, &present) : 0;
  if (present) {
    CXString line;
    // The printer's scale runs opposite to the setting: 0 is sent as 4, 1 as 3 and 4 as 0.
    line.Format(u"@PJL SET DENSITY=%d\n", 4 - density);
    QueueHeaderLine(kCallbackJobHeader, line);
  }
  QueueHeaderLine(kCallbackJobHeader, u"@PJL COMMENT VLTbegin\n");
}

// Writes nothing without a reader, when the accounting lookup fails, or in a mode other than the
// two tested below. Otherwise it queues one combined line, or a user line that an account line may
// follow.
void VPCLInsertionCode::InsertOidAccountingLines() {
  if (!reader_) return;
  int32_t mode = AccountingSetting::None;
  int32_t type = AccountingSetting::None;
  CXString userId, accountId, extraId;
  // The protected passcodes are not written here; they die with this call.
  ByteBuffer userPasscode, accountPasscode;
  if (!GetAccountingJobInfo(printer_, ModuleProductData(), pdev_, *reader_, mode, userId, accountId, type, extraId,
                            userPasscode, accountPasscode))
    return;
  if (mode != AccountingSetting::ModeWithAccountType && mode != AccountingSetting::ModeByAccountId) return;

  bool combined = false;
  for (const WCHAR* product : kCombinedAccountingProducts) combined |= productId_.Compare(product) == 0;
  CXString line;
  // Both conditions are needed: a listed product in ModeWithAccountType still takes the separate
  // lines below. User "u1" with account "77" becomes "u1|04277" here, the 042 being fixed text in
  // front of the account id.
  if (combined && mode == AccountingSetting::ModeByAccountId) {
    line.Format(u"@PJL COMMENT OID_ATT_ACCOUNTING_INFORMATION \"%s|042%s\";\r\n", userId.c_str(), accountId.c_str());
    QueueHeaderLine(kCallbackHeaderEnd, line);
    return;
  }
  line.Format(u"@PJL COMMENT OID_ATT_ACCOUNTING_INFORMATION_AVP \"VLT_USERID,%s\";\r\n", userId.c_str());
  QueueHeaderLine(kCallbackHeaderEnd, line);
  // The key says what kind of account the id is. It stays null in ModeWithAccountType when the
  // type is neither general nor group, and then the user line stands alone.
  const WCHAR* key = nullptr;
  if (mode == AccountingSetting::ModeByAccountId) {
    key = u"VLT_ACCTID";
  } else if (type == AccountingSetting::AccountTypeGeneral) {
    key = u"VLT_GENERALACCT";
  } else if (type == AccountingSetting::AccountTypeGroup) {
    key = u"VLT_GROUPACCT";
  }
  if (!key) return;
  line.Format(u"@PJL COMMENT OID_ATT_ACCOUNTING_INFORMATION_AVP \"%s,%s\";\r\n", key, accountId.c_str());
  QueueHeaderLine(kCallbackHeaderEnd, line);
}

// Returns the comments in three pieces because both callers put their MTKVer line between the
// first piece and the second. The years are a parameter since each caller passes its own range.
VPCLInsertionCode::DriverComments VPCLInsertionCode::MakeDriverComments(const WCHAR* copyrightYears) {
  DriverComments lines;
  lines.nameAndLanguage.Format(u"@PJL COMMENT DriverName: %s\n@PJL COMMENT DriverLanguage: %s\n",
                               SanitizePrinterText(PrintDriver::GetDriverName(printer_)).c_str(),
                               PrintDriver::GetDriverLanguageString(printer_).c_str());
  CXString copyright;
  copyright.Format(TextResourceLoader::LoadStringW(kTextCopyright), copyrightYears);
  lines.build.Format(u"@PJL COMMENT DriverBuildVer: %s\n@PJL COMMENT %s\n@PJL COMMENT %s\n",
                     PrintDriver::GetDisplayableDriverVersion(printer_).c_str(), copyright.c_str(),
                     TextResourceLoader::LoadStringW(kTextDriverTitle).c_str());
  lines.system.Format(u"@PJL COMMENT RenOSVer: %s\n@PJL COMMENT DataType: %s\n",
                      SanitizePrinterText(OperatingSystem::GetDisplayableOsVersion()).c_str(),
                      DriverLoadedContext::IsSpoolerContext() ? u"EMF" : u"RAW");
  return lines;
}

// The ENTER LANGUAGE line has to be the last one queued for the header end: after it the printer
// reads page language, and a PJL line behind it would no longer be taken as PJL.
void VPCLInsertionCode::InsertHeaderTrailer() {
  ProductData* product = ModuleProductData();
  const DriverComments driver = MakeDriverComments(kCopyrightYears);
  QueueHeaderLine(kCallbackHeaderEnd, driver.nameAndLanguage);
  CXString line;
  line.Format(u"@PJL COMMENT MTKVer: %s %s\n", productId_.c_str(),
              product ? product->GetInfo(CXString(u"MTKVERSION")).c_str() : u"");
  QueueHeaderLine(kCallbackHeaderEnd, line);
  QueueHeaderLine(kCallbackHeaderEnd, driver.build);
  QueueHeaderLine(kCallbackHeaderEnd, driver.system);
  InsertTrayMappingComments(false, kCallbackHeaderEnd);
  QueueHeaderLine(kCallbackHeaderEnd, pcl5_ ? CXString(u"@PJL ENTER LANGUAGE=PCL\n")
                                         : CXString(u"@PJL SET BITSPERPIXEL=1\n@PJL ENTER LANGUAGE=PCLXL\n"));
  // The leading exit sequence takes the printer out of the page language so that it reads EOJ as
  // PJL; the closing one ends the PJL block.
  QueueHeaderLine(kCallbackEndOfJob, u"\x1b%-12345X@PJL EOJ\n\x1b%-12345X");
}

CXString VPCLInsertionCode::MakeRandomJobPasscode() {
  // Uniform over 1000..9999: draws at or above the largest multiple of 9000 are drawn again.
  // A random source that fails gives no passcode rather than a guessable one.
  constexpr uint32_t kSpan = 9000;
  // UINT32_MAX % 9000 is 5295, so the limit is 4294962000, exactly 477218 full spans. Without the
  // cut, the lowest 5295 or so remainders would come up slightly more often than the rest.
  constexpr uint32_t kLimit = UINT32_MAX - UINT32_MAX % kSpan;
  // Starting at the limit makes the loop draw at least once.
  uint32_t draw = kLimit;
  while (draw >= kLimit) {
    if (!RtlGenRandom(&draw, sizeof draw)) return CXString();
  }
  CXString text;
  // A draw of 9000 leaves remainder 0 and gives 1000; the largest accepted draw, 4294961999,
  // leaves 8999 and gives 9999. The text therefore has four digits in every case.
  text.Format(u"%u", 1000 + draw % kSpan);
  return text;
}
