/*
 * Answers the length and character limits of a passcode feature and checks a text against them.
 * Each query first maps the feature id to a kind, then to a feature path, and asks the job model
 * if that path is available; otherwise it returns fixed fallbacks. The modelAnswer flag carries
 * that difference to IsValidPasscode, which enforces only limits that came from the model.
 */
#include "features/passcoderules.h"

#include <memory>

#include "common/datamodelids.h"

namespace {

constexpr int32_t kSecurePasscodeAlias = 2055;
constexpr int32_t kSavedJobPasscodeAlias = 2318;
constexpr int32_t kModelCode = 543;
constexpr int32_t kFixedLengthSwitch = 978;
constexpr int32_t kFixedLength = 6;

enum class Kind { kSecure, kSavedJob, kOther };

Kind KindOf(int32_t featureId) {
  if (featureId == kFeatureSecurePasscode || featureId == kSecurePasscodeAlias) return Kind::kSecure;
  if (featureId == kFeatureSavedJobPasscode || featureId == kSavedJobPasscodeAlias) return Kind::kSavedJob;
  return Kind::kOther;
}

// Anything but kSecure gets the saved-job path, so callers must turn kOther away first.
FeatureIdWithContext PathOf(Kind kind) {
  if (kind == Kind::kSecure) return FeatureIdWithContext(kFeatureSecurePasscode);
  return FeatureIdWithContext({202, 203, kFeatureSavedJobPasscode});
}

// The three models whose passcode length a switch of the model fixes.
bool HasFixedLength(FeatureServices& services) {
  CXString model;
  // A model code or switch that cannot be read counts as no fixed length, and the capability then
  // decides.
  if (!services.GetStringFeature(kModelCode).GetValue(model, FeatureRef::kQuietUnsupported)) return false;
  if (model.Compare(u"KP33") != 0 && model.Compare(u"KP35") != 0 && model.Compare(u"KP34") != 0) return false;
  bool fixed = false;
  if (!services.GetBooleanFeature(kFixedLengthSwitch).GetValue(fixed, FeatureRef::kQuietUnsupported)) return false;
  return fixed;
}

}  // namespace

int32_t PasscodeRules::GetLength(int32_t featureId, bool maximum, bool& modelAnswer) const {
  const Kind kind = KindOf(featureId);
  // Returns without touching modelAnswer, so the caller's earlier value survives.
  if (kind == Kind::kOther) return maximum ? 12 : 0;
  const FeatureIdWithContext path = PathOf(kind);
  if (!services_.IsFeatureAvailable(path, true)) {
    modelAnswer = false;
    if (!maximum) return 0;
    return kind == Kind::kSecure ? 12 : 20;
  }
  modelAnswer = true;
  const std::unique_ptr<StringCapability> capability = services_.GetBytesFeature(path).GetStringCapabilities();
  // The fixed length wins over the capability, even a missing one, and serves as both minimum and
  // maximum: 5 and 7 characters both fail, 6 passes.
  if (HasFixedLength(services_)) return kFixedLength;
  // Without a capability both limits are 0 and still count as the model's answer, so only an empty
  // passcode passes.
  if (!capability) return 0;
  return maximum ? capability->GetMaxCharacters() : capability->GetMinCharacters();
}

int32_t PasscodeRules::GetMinLength(int32_t featureId, bool& modelAnswer) const {
  return GetLength(featureId, false, modelAnswer);
}

int32_t PasscodeRules::GetMaxLength(int32_t featureId, bool& modelAnswer) const {
  return GetLength(featureId, true, modelAnswer);
}

CXString PasscodeRules::GetAllowedCharacters(int32_t featureId, bool& modelAnswer) const {
  const Kind kind = KindOf(featureId);
  if (kind == Kind::kOther) return CXString();
  const FeatureIdWithContext path = PathOf(kind);
  if (!services_.IsFeatureAvailable(path, true)) {
    modelAnswer = false;
    return CXString(u"0123456789");
  }
  modelAnswer = true;
  const std::unique_ptr<StringCapability> capability = services_.GetBytesFeature(path).GetStringCapabilities();
  return capability ? capability->GetSupportedCharacters() : CXString();
}

bool PasscodeRules::IsValidPasscode(int32_t featureId, const CXString& passcode) const {
  const auto length = static_cast<int64_t>(passcode.GetLength());
  bool modelAnswer = false;
  const int32_t minimum = GetMinLength(featureId, modelAnswer);
  if (modelAnswer && length < minimum) return false;
  // The flag is reset before each query because an id of another kind leaves it unchanged; a stale
  // true would turn a fallback into an enforced limit.
  modelAnswer = false;
  const int32_t maximum = GetMaxLength(featureId, modelAnswer);
  if (modelAnswer && length > maximum) return false;
  modelAnswer = false;
  const CXString allowed = GetAllowedCharacters(featureId, modelAnswer);
  // With the feature unavailable, a text of 30 characters passes: the fallback maximum of 12 or 20
  // was skipped above, and the digits-only fallback is skipped here.
  if (!modelAnswer) return true;
  for (const WCHAR unit : passcode.view()) {
    // An empty allowed set from the model rejects every non-empty passcode.
    if (allowed.Find(unit) < 0) return false;
  }
  return true;
}
