// The job-settings builder: context loading, setters and the helpers every writer shares.
#include "tamrix/insertion/vpclinsertioncode.h"

#include "common/boundaryguard.h"
#include "common/datamodelids.h"
#include "common/msfeaturecodes.h"
#include "common/printertext.h"
#include "devmode/msfeaturemanager.h"
#include "settings/applicationfeatureservices.h"
#include "settings/vdevmode.h"
#include "tamrix/pdev/pdlinsertionlist.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "v2util/devicesettings.h"
#include "v2util/exceptions.h"
#include "v2util/printer.h"
#include "v2util/productdata.h"
#include "workflow/workflowmodule.h"

namespace {

// The two guarded steps report from fixed lines: the places the product's traces name.
constexpr const WCHAR* kSourceFile = u"complugins\\tamrix\\vpclinsertioncode";
// Plain numbers rather than __LINE__, so edits to this file do not move the places that the traces
// report.
constexpr int kColorSettingsReportLine = 10623;
constexpr int kSideJobReportLine = 10644;

// Settings read by the context loading (data-model feature numbers and values).
constexpr DWORD kFeatureRotation = 88;
constexpr DWORD kFeatureProofMode = 800;
constexpr DWORD kFeatureJobPasscode = 960;
constexpr DWORD kFeatureJobPasscode2 = 965;

constexpr LONG kItemSideJob = PdevItemId::SideJob;
constexpr LONG kItemComputerName = PdevItemId::ClientHostName;
constexpr LONG kItemJobPasscode = PdevItemId::JobPasscode;

}  // namespace

VPCLInsertionCode::VPCLInsertionCode(WorkflowModuleObject* module) : module_(module), scratch_(kScratchSize) {}

VPCLInsertionCode::~VPCLInsertionCode() = default;

// Null without a module, and the module may have no product data either, so callers test the
// answer before use.
ProductData* VPCLInsertionCode::ModuleProductData() const { return module_ ? module_->GetProductData() : nullptr; }

// Depends on pcl5_, which BuildInsertions sets in its first step; until then the answer is the PCL
// XL rule.
LONG VPCLInsertionCode::GetPdlRule() const { return pcl5_ ? kRuleOnceResendOnChange : kRuleOnceResend; }

bool VPCLInsertionCode::BuildInsertions(PDEVOBJ devobj, VOemPdevPcl* pdev, VDevmode* reader,
                                        MsFeatureManager* featureManager, IPrintOemDriverUni* /*driver*/,
                                        PdlInsertionList* list, ProductData* productData, const CXString& ownerName,
                                        ApplicationFeatureServices* services) {
  // 1. What the writers work on.
  devobj_ = devobj;
  // Without a device object the handle is the invalid one, and the printer and its settings below
  // are built on that.
  printer_ = devobj ? devobj->hPrinter : INVALID_HANDLE_VALUE;
  pdev_ = pdev;
  reader_ = reader;
  featureManager_ = featureManager;
  list_ = list;
  services_ = services;
  givenProductData_ = productData;
  // Needed before any writer runs, since it selects both the writer list and the page rule. A
  // missing PDEV counts as PCL XL.
  pcl5_ = pdev && pdev->IsPcl5();

  // 2-6. Family, edge-to-edge, duplex, side job, cover switch, computer and user name.
  family_ = productData ? productData->GetControllerFamily(true) : 0;
  // Each setting is loaded only when its source exists; otherwise the field keeps its default.
  // Nothing is reset here, so a second build on the same object would start from the values of the
  // first.
  if (reader) {
    edgeToEdge_ = static_cast<int32_t>(reader->GetOptionValueFromAttributeBytes(kFeatureEdgeToEdge));
    feature286_ = reader->GetBooleanValueFromAttributeBytes(kFeatureSuppressCovers);
  }
  if (featureManager) duplex_ = featureManager->GetMsFeatureValueEnum(kMsDuplex);
  sideJob_ = IsSideJob(pdev);
  if (pdev) {
    CXString computer;
    pdev->GetItemString(kItemComputerName, computer);
    computerName_ = SanitizePrinterText(computer);
  }
  const DEVMODEW* publicDm = devobj ? devobj->pPublicDM : nullptr;
  // Either bit is enough: a DEVMODE that sets only the paper length already counts as having its
  // own dimensions.
  publicPaperDimensions_ = publicDm && (publicDm->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) != 0;
  userName_ = SanitizePrinterText(ownerName);

  // 7. The printer and its device settings live until the build returns.
  Printer printer(printer_);
  DeviceSettingsManager deviceSettings(printer);

  // 8. Product facts come from the workflow module's product data.
  if (ProductData* own = ModuleProductData()) {
    productId_ = own->GetPrinterProductUniqueId();
    usesPartnerApi_ = own->UsesPartnerAPI();
  }

  // 9-12. Job type, trays, rotation and orientation, colour.
  bool holdPresent = false;
  const DWORD hold = deviceSettings.GetOptionValueFromAttributeBytes(kFeatureDeviceJobTypeOverride, &holdPresent);
  LoadJobType(hold, holdPresent);
  // Has to come before the writers, as they decide from the paper source, media type and media
  // colour settled here which media commands to send.
  SyncMediaAndTrayAttributes();
  if (reader) rotation_ = static_cast<int32_t>(reader->GetOptionValueFromAttributeBytes(kFeatureRotation));
  if (featureManager) orientation_ = featureManager->GetMsFeatureValueEnum(kMsOrientation);
  GetColorSettings(productData);

  // 13. One page per sheet side; duplex as the DEVMODE says.
  if (list) {
    list->SetPagesPerSide(1);
    list->SetDuplex(duplex_ != kOneSided);
  }

  // 14. The writers of the job's case.
  const bool vcpt = productData && productData->IsVCPTSupported();
  // RunWriter gives no answer back, so a writer that queues nothing does not stop the next; only
  // an exception ends the loop early.
  for (const JobWriterCall& call : JobWritersFor(vcpt, family_, pcl5_)) RunWriter(call);
  return true;
}

// Later rules override earlier ones: the job setting, then a secure device setting, then a
// non-empty passcode. The proof rule comes last and looks at the result, so a proof job with a
// passcode is already secure and stays so.
void VPCLInsertionCode::LoadJobType(DWORD deviceSettingsOption486, bool option486Present) {
  jobType_ = reader_ ? static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeatureJobType)) : 5001;
  if (option486Present && deviceSettingsOption486 == kDeviceJobTypeSecure) jobType_ = kJobSecure;
  if (reader_) {
    bool present = false;
    const CXString passcode = reader_->GetStringValueFromAttributeBytes(kFeatureJobPasscode, &present);
    if (present && !passcode.IsEmpty()) jobType_ = kJobSecure;
    // With proof conversion on, a proof job of one copy becomes a normal job, while one of three
    // copies remains a proof job. Without a feature manager the copy count is unknown and the type
    // is kept.
    if (jobType_ == kJobProof &&
        reader_->GetOptionValueFromAttributeBytes(kFeatureProofMode) == kProofConversionOn && featureManager_ &&
        featureManager_->GetMsFeatureValueEnum(kMsCopies) == 1) {
      jobType_ = kJobNormal;
    }
  }
}

void VPCLInsertionCode::GetColorSettings(ProductData* productData) {
  // A failure leaves the colour fields as far as they were set.
  RunGuarded(GuardSite{kSourceFile, kColorSettingsReportLine, u"VPCLInsertionCode::GetColorSettings"}, false, [&] {
    ProductData* own = ModuleProductData();
    // An exact comparison: any other text, or no product data, makes the device monochrome and
    // forces both colour fields to monochrome below.
    colourDevice_ = own && own->GetInfo(14).Compare(u"Color") == 0;
    if (colourDevice_) {
      if (featureManager_) colour_ = featureManager_->GetMsFeatureValueEnum(kMsColor);
      if (reader_) colourMode_ = static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeatureColorMode));
      // The print-ticket rule applies only from VCPT level 1.0 up. Unless the rule is "as is", a
      // job whose colour is monochrome gets a monochrome colour mode as well, so colour_ must be
      // read before this test.
      if (productData && productData->IsAcceptableMinimumVCPTLevel(1.0) && reader_ &&
          reader_->GetOptionValueFromAttributeBytes(kFeaturePrintTicketColorRule) != kColourRuleAsIs &&
          colour_ == kMonochrome) {
        colourMode_ = kMonochrome;
      }
    } else {
      colour_ = kMonochrome;
      colourMode_ = kMonochrome;
    }
    if (reader_) {
      screen_ = static_cast<int32_t>(reader_->GetOptionValueFromAttributeBytes(kFeatureJobColorMode));
      // The job colour mode can refer to the screen setting, and then the DocProp value replaces
      // it. Without a DocProp list screen_ keeps kFromScreen.
      if (screen_ == kFromScreen) {
        if (const AttributeBytesIndexedList* docProp = reader_->GetDocPropIndexedListConst())
          screen_ = static_cast<int32_t>(docProp->GetOptionValueOrNewId(kFeatureScreen));
      }
    }
    return true;
  });
}

bool VPCLInsertionCode::IsSideJob(VOemPdevPcl* pdev) {
  return RunGuarded(GuardSite{kSourceFile, kSideJobReportLine, u"VPCLInsertionCode::IsSideJob"}, false, [&] {
    LONG value = 0;
    // The item must exist and be non-zero; a null PDEV gives false without raising anything for
    // the guard to report.
    return pdev && pdev->GetItemLong(kItemSideJob, &value) && value != 0;
  });
}

bool VPCLInsertionCode::GetJobPasscode(CXString& passcode) {
  // Cleared first, so a caller's old text cannot pass for a passcode when no source has one.
  passcode.Empty();
  if (reader_) {
    bool present = false;
    passcode = reader_->GetStringValueFromAttributeBytes(kFeatureJobPasscode, &present);
    if (present && !passcode.IsEmpty()) return true;
    // A setting that is present but empty does not count and must not end the search; the PDEV's
    // text item is asked next.
    passcode.Empty();
  }
  if (pdev_) {
    pdev_->GetItemString(kItemJobPasscode, passcode);
    if (!passcode.IsEmpty()) return true;
  }
  if (!reader_) return false;
  // Uses the job type found by LoadJobType, so that must have run. A secure job reads only the
  // second passcode setting and never falls back to the saved-job entry.
  if (jobType_ == kJobSecure) {
    passcode = reader_->GetStringValueFromAttributeBytes(kFeatureJobPasscode2);
  } else if (const AttributeBytesIndexedList* docProp = reader_->GetDocPropIndexedListConst()) {
    // DocProp 202 -> 203 -> first element -> data blob 640, each level possibly missing.
    if (auto entries = docProp->GetCollection(kCollectionSavedJob)) {
      if (auto list = entries->GetCollection(kCollectionSavedJobEntries)) {
        if (auto first = list->GetCollectionByIndex(0)) {
          ByteBuffer blob;
          // Assigned only when the blob is there; otherwise the passcode is still empty from the
          // PDEV step and the function answers false.
          if (first->GetDataBlobValue(kFeatureSavedJobPasscode, blob)) passcode = blob.getAsStringValueFromAnsiBuffer();
        }
      }
    }
  }
  return !passcode.IsEmpty();
}

bool VPCLInsertionCode::AreFinishingCommandsAllowed() {
  if (!featureManager_) return true;
  // Three copies with kUncollated are refused for an ordinary product but allowed for family
  // kFamilyE, "KP14" and "KP12". A single copy is allowed for all, whatever its collate value.
  const bool uncollatedCopies = featureManager_->GetMsFeatureValueEnum(kMsCollate) == kUncollated &&
                              featureManager_->GetMsFeatureValueEnum(kMsCopies) > 1;
  return !(uncollatedCopies && family_ != kFamilyE && productId_.Compare(u"KP14") != 0 &&
           productId_.Compare(u"KP12") != 0);
}

bool VPCLInsertionCode::IsSeparatorPageSelected() { return Printer(printer_).IsMSSeparatorPageSelected(); }

// ---- Setters.

bool VPCLInsertionCode::SetInsertion(PdlInsertion& ins, LONG id, const BYTE* bytes, DWORD count, LONG point,
                                     LONG rule) {
  // Tested before the first assignment, so a refused call leaves ins as it was.
  if (!bytes || count == 0) return false;
  ins.insertionId = id;
  ins.bytes = ByteBuffer(bytes, count);
  ins.callbackPoint = point;
  ins.pageRule = rule;
  // Clearing the sent flag and last page lets one PdlInsertion object be filled again for the next
  // command without carrying over the state of the previous one.
  ins.sent = false;
  ins.lastPage = 0;
  return true;
}

bool VPCLInsertionCode::SetPdlInsertion(PdlInsertion& ins, LONG id, const BYTE* bytes, DWORD count, LONG point) {
  return SetInsertion(ins, id, bytes, count, point, GetPdlRule());
}

bool VPCLInsertionCode::SetInsertionFromString(PdlInsertion& ins, LONG id, CXString text, LONG point, LONG rule) {
  if (text.IsEmpty()) return false;
  // Kept in a local so that the pointer passed below stays valid during the call. The count is
  // that of the converted bytes, and a conversion that yields none is refused by SetInsertion.
  const std::string ansi = text.GetAsMultiByte();
  return SetInsertion(ins, id, reinterpret_cast<const BYTE*>(ansi.data()), static_cast<DWORD>(ansi.size()), point,
                      rule);
}

bool VPCLInsertionCode::SetPdlInsertionFromString(PdlInsertion& ins, LONG id, CXString text, LONG point) {
  return SetInsertionFromString(ins, id, std::move(text), point, GetPdlRule());
}

bool VPCLInsertionCode::SetInsertionFromBuffer(PdlInsertion& ins, LONG id, const ByteBuffer& bytes, LONG point,
                                               LONG rule) {
  return SetInsertion(ins, id, bytes.getLpbyte(), bytes.getDword(), point, rule);
}

bool VPCLInsertionCode::SetEmptyInsertion(PdlInsertion& ins) {
  // Fills the fields directly because SetInsertion refuses a record without bytes.
  ins.insertionId = kEmptyInsertionId;
  ins.bytes.clear();
  ins.callbackPoint = kEmptyInsertionPoint;
  ins.pageRule = GetPdlRule();
  ins.sent = false;
  ins.lastPage = 0;
  return true;
}
