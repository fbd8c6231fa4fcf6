// The job ticket: a fresh job model per job, populated from the device and the user
// preferences, filled from the private devmode's settings and the job inputs, then
// written as the "%VLT" text ticket or as the XML ticket of the data-model core.
#include <memory>
#include <string_view>
#include <utility>

#include "common/datamodelids.h"
#include "common/drivercapability.h"
#include "common/voempdev.h"
#include "features/userpreferenceverticalfeature.h"
#include "renbase/accountingjobinfo.h"
#include "renbase/jobticketinputs.h"
#include "renbase/renbase.h"
#include "settings/applicationfeatureservices.h"
#include "settings/vdevmode.h"
#include "v2core/datamodelmanager.h"
#include "v2core/deviceinterface.h"
#include "v2core/translators.h"
#include "v2util/devicesettings.h"
#include "v2util/exceptions.h"
#include "v2util/executioncontext.h"
#include "v2util/number.h"
#include "v2util/persistentattributes.h"
#include "v2util/printdriver.h"
#include "v2util/printer.h"
#include "v2util/productdata.h"
#include "v2util/productstringloader.h"
#include "v2util/veltoutilities.h"

namespace {

constexpr const WCHAR* kSourceFile = u"complugins\\renbase";
constexpr const WCHAR* kContext = u"RenBase::GenerateVpif";

// Execution contexts of the builder's stages.
constexpr DWORD kContextTicket = 31558;
constexpr DWORD kContextImport = 31559;
constexpr DWORD kContextTextTicket = 31560;
constexpr DWORD kContextXmlTicket = 31561;

constexpr DWORD kDeviceSettingTicketFormat = 546;
constexpr DWORD kTicketFormatText = 8701;

BasicExecutionContext Stage(DWORD id, int line) {
  return BasicExecutionContext(id, kSourceFile, kContext, line, false, CXString());
}

// XML form 2 for products whose ticket support level is 1.0 or more, unless the driver
// is of kind 0x400.
LONG XmlEncoding(uint64_t kindWord, ProductData* productData) {
  if (kindWord & msdriver::kKind0x400) return kXmlEncodingForm1;
  const double level = Number(productData->GetInfo(CXString(u"VCPT_SUPPORT"))).GetDoubleValue();
  return level >= 1.0 ? kXmlEncodingForm2 : kXmlEncodingForm1;
}

// Product KP31 reads its media types by name, not by keyword.
void RewriteMediaTypeSyntax(ByteBuffer& output) {
  ByteBuffer rewritten;
  VeltoUtilities::ReplaceAllOccurrencesOfAnsiStringAndAppendToByteBuffer(output, R"(media-type syntax="keyword")",
                                                                         R"(media-type syntax="name")", rewritten);
  output = std::move(rewritten);
}

// The DocProp texts and switches that the job inputs read.
void ReadDocPropInputs(VDevmode& settings, JobTicketInputs& job) {
  job.title = settings.GetStringValueFromAttributeBytes(78);
  job.presetTitle = settings.GetStringValueFromAttributeBytes(1015, &job.hasPresetTitle);
  job.senderName = settings.GetStringValueFromAttributeBytes(82);
  job.recipientName = settings.GetStringValueFromAttributeBytes(83);
  job.ownerSetting = settings.GetStringValueFromAttributeBytes(1014, &job.hasOwnerSetting);
  job.titleFromDocument = settings.GetBooleanValueFromAttributeBytes(438);
  job.flag439 = settings.GetBooleanValueFromAttributeBytes(439);
  job.flag440 = settings.GetBooleanValueFromAttributeBytes(440);
}

// The private devmode's DocProp settings into the current settings, inside one mass-set
// bracket together with the inputs that belong to it.
void ImportSettings(DataModelFeatureServices& services, const ByteBuffer& blob, JobTicketInputs& job) {
  {
    ExecutionContextLifetime import(Stage(kContextImport, __LINE__));
    const PersistentAttributes attributes(blob, false, nullptr);
    const AttributeBytesRawList docProp =
        attributes.GetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId());
    services.BeginMassSet();
    std::unique_ptr<AttributeBytesListTranslator> translator(services.GetSettingsTranslator(216, 401, 301));
    if (translator) translator->ImportSettings(docProp, 5, 1);
  }
  // The imported settings reach the observers before the job inputs, so that a stored
  // passcode restored on their change is protected with the rest, never sent plain.
  services.EndMassSet();
  services.BeginMassSet();
  ApplyJobInputsInsideImport(job);
  services.EndMassSet();
}

}  // namespace

bool RenBase::GenerateVpif(HANDLE printer, DEVMODEW* devmode, VOemPdev* pdev, VDevmode& settings, ByteBuffer& output,
                           uint64_t kindWord, uint64_t colourWord, ProductData* productData,
                           ApplicationFeatureServices* services, LanFaxSettings* fax) {
  ExecutionContextLifetime ticket(Stage(kContextTicket, __LINE__));
  // The job inputs read the DEVMODE's copies, collation, paper and orientation.
  if (!devmode || !pdev || !productData) {
    VELTO_THROW_AT(ExceptionInvalidArgumentNullPointer, kSourceFile, __LINE__, kContext,
                   u"the ticket needs a DEVMODE, a PDEV and product data");
  }
  const CXString productId = productData->GetPrinterProductUniqueId();
  if (!settings.GetBooleanValueFromAttributeBytes(kFeatureSuppressCovers)) return false;

  Printer printerObject(printer);
  ProductStringLoader strings(productData);
  const CXString dataFile = PrintDriver::GetVeltoDriverDataFilePathFromHandle(printer);
  DataModelManager manager(1, dataFile, strings, services, false, true);
  DeviceSettingsManager deviceSettings(printerObject);
  const AttributeBytesIndexedList deviceList =
      deviceSettings.GetCollectionFromAttributeBytes(kCollectionDeviceSettings);
  DeviceInterface device(printerObject.GetPrinterName(), CXString(), printer, 0, 0, productData, nullptr, CXString(),
                         CXString(), false);
  CXString documentName;
  pdev->GetItemString(PdevItemId::DocumentName, documentName);
  UserPreferenceVerticalFeature preferences(static_cast<int32_t>(productData->GetControllerFamily(true)), &settings,
                                            documentName);

  JobAccounting accounting;
  accounting.present =
      GetAccountingJobInfo(printer, productData, pdev, settings, accounting.mode, accounting.userId,
                           accounting.accountId, accounting.accountType, accounting.secondAccountId,
                           accounting.userPasscode, accounting.accountPasscode);
  try {
    manager.PopulateFromSourceData({&device, &preferences}, true);
  } catch (const ExceptionUnsupportedFeatureRequest&) {
    return false;  // no model for this driver: no ticket
  }

  DataModelFeatureServices& features = manager.GetFeatureServices();
  JobTicketInputs job{printer,   devmode,  pdev,     settings,   kindWord,
                      colourWord, productData, fax,   productId,  features,
                      features.GetCurrentSettings(), deviceList, documentName,
                      GetJobOwnerName(printer, pdev, settings)};
  job.accounting = std::move(accounting);
  job.deviceSettings = &deviceSettings;
  job.coreHelper = GetCoreHelper();
  ReadDocPropInputs(settings, job);

  if (const ByteBuffer* blob = settings.GetProperty(1)) ImportSettings(features, *blob, job);

  ApplyJobInputsAfterImport(job);  // reads the job type that chooses the feature set
  if (SpecialPagesServices* specialPages = features.GetSpecialPagesServices()) {
    specialPages->MakePrintInstructionAdjustments();
  }

  bool present = false;
  if (deviceList.GetOptionValue(kDeviceSettingTicketFormat, &present) == kTicketFormatText && present) {
    ExecutionContextLifetime text(Stage(kContextTextTicket, __LINE__));
    return WriteVltJobTicket(manager, output);
  }

  ExecutionContextLifetime xml(Stage(kContextXmlTicket, __LINE__));
  const LONG featureSet = job.jobType == kJobFax ? kFeatureSetFax : kFeatureSetJob;
  std::unique_ptr<AttributeTranslatorForXml> translator(features.GetVpifTranslator(featureSet));
  translator->ExportToBuffer(output, XmlEncoding(kindWord, productData), true);
  if (productId == u"KP31") RewriteMediaTypeSyntax(output);
  return true;
}
