// The passcode side of the user preferences: the job's passcode features (F 638, and
// F 640 under F 202 -> 203) filled from the user's passcode database. They are written
// when the feature services arrive, by which of the two the model has and whether their
// rules agree, and again once per feature on its first change in the current settings.
// Passcode texts stay in members and locals: none is traced or put in an error text.
#include <memory>

#include "common/datamodelids.h"
#include "features/passcodedatabase.h"
#include "features/passcoderules.h"
#include "features/userpreferenceverticalfeature.h"
#include "v2core/featureservices.h"

namespace {


enum PasscodeState : int32_t { kNone = 1, kSecureOnly = 2, kSavedJobOnly = 3, kBothAgree = 4, kBothDiffer = 5 };

const FeatureIdWithContext& SavedJobPasscodePath() {
  static const FeatureIdWithContext path({202, 203, kFeatureSavedJobPasscode});
  return path;
}

// A passcode text as the bytes of a passcode feature: its ANSI bytes.
ByteBuffer AnsiBytes(const CXString& passcode) {
  ByteBuffer bytes;
  bytes.appendAscii(passcode);
  return bytes;
}

// Whether the feature holds passcode bytes now.
bool HoldsPasscode(FeatureServices& services, const FeatureIdWithContext& path) {
  ByteBuffer bytes;
  return services.GetBytesFeature(path).GetValue(bytes, FeatureRef::kQuietUnsupported) && !bytes.isEmpty();
}

}  // namespace

UserPreferenceVerticalFeature::~UserPreferenceVerticalFeature() = default;

PasscodeDatabase* UserPreferenceVerticalFeature::GetPasscodeDatabase() {
  if (!passcodes_ && services_) passcodes_ = std::make_unique<PasscodeDatabase>(*services_);
  return passcodes_.get();
}

void UserPreferenceVerticalFeature::ComparePasscodeRules() {
  const bool secure = services_->IsFeatureAvailable(kFeatureSecurePasscode, true);
  const bool savedJob = services_->IsFeatureAvailable(SavedJobPasscodePath(), true);
  if (!secure) {
    passcodeState_ = savedJob ? kSavedJobOnly : kNone;
    return;
  }
  if (!savedJob) {
    passcodeState_ = kSecureOnly;
    return;
  }
  const PasscodeRules rules(*services_);
  bool answer = false;
  const bool agree =
      rules.GetMinLength(kFeatureSavedJobPasscode, answer) == rules.GetMinLength(kFeatureSecurePasscode, answer) &&
      rules.GetMaxLength(kFeatureSavedJobPasscode, answer) == rules.GetMaxLength(kFeatureSecurePasscode, answer) &&
      rules.GetAllowedCharacters(kFeatureSavedJobPasscode, answer).Compare(rules.GetAllowedCharacters(kFeatureSecurePasscode, answer)) ==
          0;
  passcodeState_ = agree ? kBothAgree : kBothDiffer;
}

void UserPreferenceVerticalFeature::WriteSecurePasscode(const CXString& passcode) {
  BytesFeatureRef feature = services_->GetBytesFeature(kFeatureSecurePasscode);
  const bool wasSpecified = feature.IsSpecified();
  services_->BeginChange();
  feature.SetValue(AnsiBytes(passcode));
  if (!wasSpecified) feature.SetIsSpecified(false, false);
  services_->EndChange();
}

ByteBuffer UserPreferenceVerticalFeature::WriteSavedJobPasscode(const CXString& passcode) {
  ByteBuffer bytes = AnsiBytes(passcode);
  services_->GetBytesFeature(SavedJobPasscodePath()).SetValue(bytes);
  return bytes;
}

void UserPreferenceVerticalFeature::RestorePasscodesForNewFeatureServices() {
  passcodes_.reset();  // the next use reads the database over the new feature services
  ComparePasscodeRules();
  bool savedJobWritten = false;
  ByteBuffer savedJobBytes;
  if (passcodeState_ == kSecureOnly || passcodeState_ == kBothAgree || passcodeState_ == kBothDiffer) {
    restoredSecurePasscode_ = GetPasscodeDatabase()->GetPasscodeForFeature638(controllerFamily_);
    WriteSecurePasscode(restoredSecurePasscode_);
    if (passcodeState_ == kBothAgree) {
      savedJobBytes = WriteSavedJobPasscode(restoredSecurePasscode_);
      restoredSavedJobPasscode_ = restoredSecurePasscode_;
      savedJobWritten = true;
    }
  }
  if (passcodeState_ == kSavedJobOnly || passcodeState_ == kBothDiffer) {
    restoredSavedJobPasscode_ = GetPasscodeDatabase()->GetPasscodeForFeature640(controllerFamily_);
    savedJobBytes = WriteSavedJobPasscode(restoredSavedJobPasscode_);
    savedJobWritten = true;
  }
  if (savedJobWritten && integrator_) {
    // The integrate-phase list gets the same bytes, so the passcode is also the default.
    const std::unique_ptr<FeatureIdWithContext> path = services_->CopyFeatureIdWithContext(SavedJobPasscodePath());
    integrator_->GetIntegratePhaseSettings().GetBytesFeature(*path).SetValue(savedJobBytes);
  }
}

// On the first change of a passcode feature the stored passcode goes in only where the
// feature holds no passcode: a passcode the job brought, or its printer form that the job
// inputs made of it, is never replaced by the stored one (nor by the empty text when
// nothing is stored).
void UserPreferenceVerticalFeature::RestoreSecurePasscodeOnce() {
  if (securePasscodeRestored_) return;
  securePasscodeRestored_ = true;
  if (HoldsPasscode(*services_, kFeatureSecurePasscode)) return;
  restoredSecurePasscode_ = GetPasscodeDatabase()->GetPasscodeForFeature638(controllerFamily_);
  WriteSecurePasscode(restoredSecurePasscode_);
}

void UserPreferenceVerticalFeature::RestoreSavedJobPasscodeOnce() {
  if (savedJobPasscodeRestored_) return;
  savedJobPasscodeRestored_ = true;
  if (HoldsPasscode(*services_, SavedJobPasscodePath())) return;
  restoredSavedJobPasscode_ = GetPasscodeDatabase()->GetPasscodeForFeature640(controllerFamily_);
  WriteSavedJobPasscode(restoredSavedJobPasscode_);
}
