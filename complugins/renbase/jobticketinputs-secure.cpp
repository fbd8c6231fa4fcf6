// Job inputs of secure, saved and proof jobs: a passcode typed for the job makes it a
// secure job, a random-passcode setting drops the passcode, passcodes travel in their
// printer form, saved jobs get a name, and a one-copy proof job prints as a normal job.
// Passcode texts live only in locals of these functions: they are never formatted into
// a trace, a detail text or an execution context.
#include "common/datamodelids.h"
#include "common/voempdev.h"
#include "renbase/jobticketinputs.h"
#include "renbase/renbase.h"
#include "settings/vdevmode.h"
#include "v2util/dataencrypter.h"

namespace {

constexpr int32_t kPasscodeOn = 8795;             // F 639, F 641
constexpr int32_t kDispositionPrint = 5530;       // F 202 -> 63

const FeatureIdWithContext kSavedJobName({202, 203, 65});
const FeatureIdWithContext kSavedJobHasPasscode({202, 203, 641});
const FeatureIdWithContext kSavedJobPasscode({202, 203, 640});
const FeatureIdWithContext kSavedJobEntries({202, 203});

bool IsStoredJob(const ValueId& type) { return type == kJobSaved || type == kJobMailbox || type == kJobStore; }

// Marks a feature not specified, with whatever it contains, when the model has it.
void Unspecify(JobTicketInputs& job, const FeatureIdWithContext& path) {
  if (job.services.IsFeatureAvailable(path, true)) job.current.GetFeature(path).SetIsSpecified(false, true);
}

// The passcode of a secure job: typed for the job, else given to the PDEV, else the
// second source.
CXString SecurePasscodeText(JobTicketInputs& job) {
  CXString text;
  if (job.current.GetStringFeature(960).GetValue(text, FeatureRef::kAssertUnsupported) && !text.IsEmpty()) {
    return text;
  }
  job.pdev->GetItemString(PdevItemId::JobPasscode, text);
  if (!text.IsEmpty()) return text;
  job.current.GetStringFeature(965).GetValue(text, FeatureRef::kQuietUnsupported);
  return text;
}

}  // namespace

void ApplySecurePrint(JobTicketInputs& job) {
  // A passcode typed for the job makes it a secure job with a passcode; it is no
  // saved job then.
  if (RenBase::SupportsJobTypeOption(job.services)) {
    CXString typed;
    if (job.current.GetStringFeature(960).GetValue(typed, FeatureRef::kQuietUnsupported) && !typed.IsEmpty()) {
      job.current.GetOptionFeature(36).SetValue(kJobSecure, true, false);
      job.current.GetOptionFeature(639).SetValue(kPasscodeOn, true, false);
      job.current.GetListOfFeatures(202).SetIsSpecified(false, true);
    }
  }

  // A printer that makes every job secure: the job counts as secure here, while F 36
  // keeps what the user chose.
  job.localJobType = job.current.GetOptionFeature(36).GetValue();
  bool present = false;
  if (job.deviceSettings &&
      job.deviceSettings->GetOptionValueFromAttributeBytes(kFeatureDeviceJobTypeOverride, &present) == kDeviceJobTypeSecure &&
      present) {
    job.localJobType = kJobSecure;
    if (job.services.IsFeatureAvailable(639, true)) job.current.GetOptionFeature(639).SetValue(kPasscodeOn, true, false);
  }

  // The secure passcode: dropped when the printer makes it up, else in its printer form.
  present = false;
  const bool random =
      job.settings.GetOptionValueFromAttributeBytes(kFeaturePasscodeReplacement, &present) == kRandomPasscode && present;
  if (random) {
    Unspecify(job, 638);
    if (job.localJobType == kJobSecure) Unspecify(job, 639);
  } else if (job.localJobType == kJobSecure) {
    if (job.services.IsFeatureAvailable(639, true) && job.current.GetOptionFeature(639).GetValue() == kPasscodeOn) {
      job.current.GetBytesFeature(638).SetValue(DataEncrypter::EncryptStringWithVeltoSimple1(SecurePasscodeText(job)));
    }
  } else {
    Unspecify(job, 638);
  }

  // A secure-print request whose first text is blank is no request.
  FeatureIdWithContext requestText(206);
  requestText.PushFeature(71, 0);
  if (job.services.IsFeatureAvailable(requestText, true)) {
    CXString text;
    if (job.services.GetStringFeature(requestText).GetValue(text, FeatureRef::kQuietUnsupported) && text.IsBlank()) {
      job.services.GetFeature(206).SetIsSpecified(false, true);
    }
  }
}

void ApplySavedJobName(JobTicketInputs& job) {
  CXString name;
  StringFeatureRef savedName = job.current.GetStringFeature(kSavedJobName);
  if (job.services.IsFeatureAvailable(736, true)) {
    job.current.GetStringFeature(736).SetValue(job.documentName);
    if (job.current.GetOptionFeature(36).GetValue() != kJobSaved) return;
    job.current.GetFeature(78).SetIsSpecified(false, false);
    if (!savedName.GetValue(name, FeatureRef::kQuietUnsupported)) savedName.SetValue(job.chosenTitle);
    return;
  }
  if (IsStoredJob(job.localJobType) && !savedName.GetValue(name, FeatureRef::kQuietUnsupported)) {
    savedName.SetValue(job.documentName);
  }
}

void ApplySavedJobPasscode(JobTicketInputs& job) {
  if (!IsStoredJob(job.localJobType) || !job.services.IsFeatureAvailable(kSavedJobHasPasscode, true) ||
      job.current.GetOptionFeature(kSavedJobHasPasscode).GetValue() != kPasscodeOn) {
    return;
  }
  BytesFeatureRef passcode = job.current.GetBytesFeature(kSavedJobPasscode);
  ByteBuffer typed;
  if (!passcode.GetValue(typed, FeatureRef::kQuietUnsupported)) typed.clear();
  passcode.SetValue(DataEncrypter::EncryptStringWithVeltoSimple1(typed.getAsStringValueFromAnsiBuffer()));
}

void ApplyProofToNormal(JobTicketInputs& job) {
  if (job.jobType != kJobProof || job.current.GetOptionFeature(800).GetValue() != kProofConversionOn) return;
  LONG copies = 0;
  if (!job.current.GetIntegerFeature(43).GetValue(copies, FeatureRef::kQuietUnsupported) || copies != 1) return;
  job.current.GetOptionFeature(36).SetValue(kJobNormal, true, false);
  Unspecify(job, 642);
  if (job.services.IsFeatureAvailable({202, 63}, true)) {
    job.current.GetOptionFeature({202, 63}).SetValue(kDispositionPrint, true, false);
  }
  Unspecify(job, kSavedJobEntries);
}
