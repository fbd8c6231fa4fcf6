// The passcode side of the user preferences: the job's passcode features filled from the
// user's passcode database under the passcode rules. The database and its rules are not
// part of the plug-in yet, so no stored passcode is written: the features keep what the
// job's own settings put there.
#include "features/userpreferenceverticalfeature.h"

void UserPreferenceVerticalFeature::RestorePasscodesForNewFeatureServices() {
  passcodeState_ = 0;
  securePasscodeRestored_ = false;
  savedJobPasscodeRestored_ = false;
}

void UserPreferenceVerticalFeature::RestoreSecurePasscodeOnce() { securePasscodeRestored_ = true; }

void UserPreferenceVerticalFeature::RestoreSavedJobPasscodeOnce() { savedJobPasscodeRestored_ = true; }
