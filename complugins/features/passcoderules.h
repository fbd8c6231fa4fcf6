// PasscodeRules: how long a passcode may be and which characters it may hold, for the
// secure-job passcode (F 638, also asked as 2055) and the saved-job passcode (F 640 under
// F 202 -> 203, also asked as 2318), read from the string capabilities of the job model.
// Models KP33, KP34 and KP35 take a fixed length of 6 when boolean F 978 says so.
#pragma once

#include <cstdint>

#include "v2core/featureservices.h"
#include "v2util/cxstring.h"

class PasscodeRules {
 public:
  explicit PasscodeRules(FeatureServices& services) : services_(services) {}

  // The least / greatest number of characters (UTF-16 code units). `modelAnswer` is set
  // true when the job model answered, false for the fallback of a model without the
  // feature (0 and 12 for 638, 0 and 20 for 640); another feature id answers 0 / 12 and
  // leaves it unchanged.
  int32_t GetMinLength(int32_t featureId, bool& modelAnswer) const;
  int32_t GetMaxLength(int32_t featureId, bool& modelAnswer) const;
  // The characters a passcode may use; "0123456789" as the fallback.
  CXString GetAllowedCharacters(int32_t featureId, bool& modelAnswer) const;
  // Whether `passcode` fits the length and character rules of the feature. Fallback
  // limits are not applied, and without a model answer any character is allowed.
  bool IsValidPasscode(int32_t featureId, const CXString& passcode) const;

 private:
  int32_t GetLength(int32_t featureId, bool maximum, bool& modelAnswer) const;

  FeatureServices& services_;
};
