// A job model with the passcode features a test asks for, the user preferences as its
// second source, and the per-user registry values of the passcode database.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "features/passcodedatabase.h"
#include "features/userpreferenceverticalfeature.h"
#include "v2core/datamodelmanager.h"
#include "v2util/dataencrypter.h"
#include "v2util/user.h"
#include "win/environment.h"

namespace passcode_test {

// A passcode feature's rules: characters min..max, the allowed set.
struct Rule {
  int32_t min = 4;
  int32_t max = 8;
  std::u16string allowed = u"0123456789";
};

// What the device declares: each passcode feature with its rules (absent: not declared),
// the model code (F 543), the fixed-length switch (F 978), the family and printer name.
struct Model {
  std::optional<Rule> secure;    // F 638
  std::optional<Rule> savedJob;  // F 202 -> 203 -> 640
  std::u16string modelCode = u"GN03";
  bool fixedLength = false;
  int32_t family = 8431;
  std::u16string printer = u"Office";
};

class Device : public DataSource {
 public:
  explicit Device(Model model) : model_(std::move(model)) {}
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override {
    FeatureDefinitionInterface& definition = integrator.GetFeatureDefinitionInterface();
    ListOfFeaturesRef defaults = integrator.GetIntegratePhaseSettings();
    definition.DeclareFeatures(2, {285, 543, 978, 255}, true);
    definition.SetOptionValues(285, {8430, 8431, 8432, 8433, 8434}, false);
    defaults.GetOptionFeature(285).SetValue(ValueId(model_.family), true, false);
    defaults.GetStringFeature(543).SetValue(CXString(model_.modelCode.c_str()), true, false);
    defaults.GetBooleanFeature(978).SetValue(model_.fixedLength, true, false);
    const ValueId printer = ValueId::UserNamed(ValueId::kFirstUserNamed, CXString(model_.printer.c_str()));
    definition.SetOptionValues(255, {printer}, false);
    defaults.GetOptionFeature(255).SetValue(printer, true, false);
    if (model_.secure) {
      definition.DeclareFeatures(2, {638}, true);
      Declare(definition, 638, *model_.secure);
    }
    if (model_.savedJob) {
      definition.DeclareFeatures(2, {202}, true);
      definition.DeclareFeatures({202, 203}, {640}, true);
      Declare(definition, {202, 203, 640}, *model_.savedJob);
    }
  }

 private:
  static void Declare(FeatureDefinitionInterface& definition, const FeatureIdWithContext& path, const Rule& r) {
    definition.SetStringCapability(path, r.min, r.max, CXString(r.allowed.c_str()));
  }
  Model model_;
};

// One job model: the device, then the user preferences.
struct Job {
  Device device;
  UserPreferenceVerticalFeature preferences;
  DataModelManager manager{1, CXString(), nullptr, nullptr, false, true};
  explicit Job(const Model& model) : device(model), preferences(model.family, nullptr, CXString(u"doc")) {
    manager.PopulateFromSourceData({&device, &preferences}, true);
  }
  FeatureServices& fs() { return manager.GetFeatureServices(); }
  // The ANSI text a passcode feature holds ("<unset>" when it holds nothing).
  std::string Bytes(const FeatureIdWithContext& path) {
    ByteBuffer bytes;
    if (!fs().GetBytesFeature(path).GetValue(bytes)) return "<unset>";
    return std::string(bytes.bytes().begin(), bytes.bytes().end());
  }
};

inline const FeatureIdWithContext kSavedJobPasscode({202, 203, 640});

// The per-user registry values of the passcode database.
inline User Registry() { return User(CXString(u"PrinterDriver")); }
inline void StoreLong(const char16_t* name, LONG value) {
  Registry().StoreUserDataLongInRegistry(u"UserPreferenceVerticalFeature", name, value);
}
inline void StoreBytes(const char16_t* name, const ByteBuffer& value) {
  Registry().StoreUserDataBytesInRegistry(u"UserPreferenceVerticalFeature", name, value);
}
// A legacy value of an older driver: the passcode in its at-rest protected form.
inline void StoreLegacy(const char16_t* name, const char16_t* passcode) {
  StoreBytes(name, DataEncrypter::EncryptString(CXString(passcode)));
}
inline void SetUser(const char16_t* name) {
  winstub::Environment env = winstub::CurrentEnvironment();
  env.userName = name;
  winstub::SetEnvironment(env);
}

}  // namespace passcode_test
