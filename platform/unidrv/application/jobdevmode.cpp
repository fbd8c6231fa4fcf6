#include "application/jobdevmode.h"

#include "application/printerproperties.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "devicecaps/msdevicecapabilities.h"
#include "devmode/msfeaturemanager.h"
#include "features/userpreferenceverticalfeature.h"
#include "settings/applicationfeatureservices.h"
#include "settings/vdevmode.h"
#include "v2core/datamodelmanager.h"
#include "v2core/deviceinterface.h"
#include "v2core/featurecatalogue.h"
#include "v2core/translators.h"
#include "v2util/exceptions.h"
#include "v2util/persistentattributes.h"
#include "v2util/productdata.h"
#include "v2util/productstringloader.h"
#include "win/environment.h"

namespace unidrv::application {

namespace {

// The driver's settings that the DEVMODE's public part (and the core driver's options)
// also carry, and the MS feature of the devmode mapping that stands for each. Duplex,
// input tray and paper the mapping reads from the product's own features itself.
struct PublicTwin {
  int32_t feature;
  int32_t msCode;
};
constexpr PublicTwin kPublicTwins[] = {
    {43, 5},    // copies
    {45, 6},    // collation
    {115, 9},   // colour mode
};
constexpr int32_t kResolutionFeature = 94;
constexpr int32_t kDuplexFeature = 46;
constexpr int32_t kMsDuplex = 10;
constexpr int32_t kMsResolution = 8;
constexpr int32_t kJobTypeFeature = 36;
constexpr int32_t kInputTrayFeature = 193;
constexpr int32_t kMediaCollection = 210;
constexpr int32_t kSecureJob = 7891;
constexpr int32_t kJobPasscodeFeature = 960;
constexpr int32_t kSecurePasscodeFeature = 638;

// The MS resolution value of square dots, or none for a resolution it has no value for.
std::optional<int32_t> MsResolutionValue(int32_t dpi) {
  switch (dpi) {
    case 200: return 5020;
    case 300: return 5021;
    case 400: return 5022;
    case 600: return 5023;
    case 1200: return 5026;
    case 2400: return 5028;
    default: return std::nullopt;
  }
}

bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

// The process runs as the application while the DEVMODE is made, and as the spooler again
// afterwards: the capability groups go to the user's hive, and the job reads them from the
// DEVMODE as the spooler's side does.
class ApplicationContext {
 public:
  ApplicationContext() : saved_(winstub::CurrentEnvironment()) {
    winstub::Environment env = saved_;
    env.context = winstub::ProcessContext::Application;
    winstub::SetEnvironment(env);
  }
  ~ApplicationContext() { winstub::SetEnvironment(saved_); }
  ApplicationContext(const ApplicationContext&) = delete;
  ApplicationContext& operator=(const ApplicationContext&) = delete;

 private:
  winstub::Environment saved_;
};

// A member of a list of features is the job's own data, which the device declares alone:
// the job keeps it in the list's first item (the saved job's name in its entry, 202/203/65).
// None for a feature outside every list of features.
std::optional<FeatureIdWithContext> FirstItemPath(int32_t feature) {
  const v2core::FeatureCatalogue& catalogue = v2core::FeatureCatalogue::Builtin();
  std::vector<int32_t> chain = {feature};
  bool throughList = false;
  while (chain.size() < FeatureIdWithContext::kMaxDepth) {
    const std::vector<int32_t> parents = catalogue.ParentsOf(chain.front());
    if (parents.size() != 1) break;  // the top, or a feature of several places
    const v2core::FeatureDef* def = catalogue.FindFeature(parents.front());
    throughList = throughList || (def && def->kind == v2core::FeatureKind::ListOfFeatures);
    chain.insert(chain.begin(), parents.front());
  }
  if (!throughList) return std::nullopt;
  FeatureIdWithContext path(chain.front());
  for (size_t i = 1; i < chain.size(); ++i) {
    const v2core::FeatureDef* def = catalogue.FindFeature(chain[i - 1]);
    if (def && def->kind == v2core::FeatureKind::ListOfFeatures) path.SetListItem(0);
    path.PushFeature(chain[i]);
  }
  return path;
}

// Every path where the product declares `feature` (a feature inside the media collection
// lives in the job's, the DEVMODE's and the document's media alike); a feature the product
// does not declare, such as an MS feature of the devmode mapping, at the top. The input
// tray is also the job's own paper source (the top-level media collection), which the
// devmode mapping turns into the DEVMODE's bin.
std::vector<FeatureIdWithContext> PathsOf(const DeviceInterface& device, int32_t feature) {
  if (std::optional<FeatureIdWithContext> item = FirstItemPath(feature)) return {*item};
  std::vector<FeatureIdWithContext> paths = {FeatureIdWithContext(feature)};
  for (const DeviceInterface::DeclaredFeature& declared : device.GetDeclaredFeatures())
    if (declared.feature == feature && !declared.paths.empty()) paths = declared.paths;
  if (feature == kInputTrayFeature) {
    const FeatureIdWithContext paperSource{kMediaCollection, kInputTrayFeature};
    if (std::find(paths.begin(), paths.end(), paperSource) == paths.end()) paths.push_back(paperSource);
  }
  return paths;
}

bool SetAt(ListOfFeaturesRef& list, const FeatureIdWithContext& path, const JobSetting& s) {
  switch (s.kind) {
    case JobSetting::Kind::Option:
      return list.GetOptionFeature(path).SetValue(ValueId(s.value), true, false);
    case JobSetting::Kind::Boolean:
      return list.GetBooleanFeature(path).SetValue(s.value != 0, true, false);
    case JobSetting::Kind::Integer:
      return list.GetIntegerFeature(path).SetValue(static_cast<LONG>(s.value), true, false);
    case JobSetting::Kind::Resolution:
      return list.GetResolutionFeature(path).SetValue(Resolution(s.value, s.value), true, false);
    case JobSetting::Kind::String:
      return list.GetStringFeature(path).SetValue(CXString::FromUtf8(s.text), true, false);
    case JobSetting::Kind::ListItem:
      return list.GetListOfValues(path).CreateOptionFeature().SetValue(ValueId(s.value), true, false);
  }
  return false;
}

// The lists of values the settings add items to start empty: the job's list is what the
// user chose, not what the DEVMODE held before.
void EmptyChosenLists(ListOfFeaturesRef& list, const DeviceInterface& device, const std::vector<JobSetting>& settings) {
  std::vector<int32_t> emptied;
  for (const JobSetting& s : settings) {
    if (s.kind != JobSetting::Kind::ListItem ||
        std::find(emptied.begin(), emptied.end(), s.feature) != emptied.end())
      continue;
    emptied.push_back(s.feature);
    for (const FeatureIdWithContext& path : PathsOf(device, s.feature)) list.GetListOfValues(path).RemoveAllItems();
  }
}

// The user's choices into the current settings, at every path the product declares them,
// with the MS features of the devmode mapping kept in step. A setting that the product's
// model does not declare goes to `unplaced`: the settings list keeps it as given.
void SetChoices(DataModelFeatureServices& services, const DeviceInterface& device,
                const std::vector<JobSetting>& settings, std::vector<JobSetting>* unplaced) {
  ListOfFeaturesRef list = services.GetCurrentSettings();
  services.BeginMassSet();
  EmptyChosenLists(list, device, settings);
  for (const JobSetting& s : settings) {
    if (IsPrinterProperty(s.feature)) continue;  // the printer's, not the job's
    bool set = false;
    for (const FeatureIdWithContext& path : PathsOf(device, s.feature)) set = SetAt(list, path, s) || set;
    if (!set) unplaced->push_back(s);
    for (const PublicTwin& twin : kPublicTwins) {
      if (twin.feature != s.feature) continue;
      if (s.kind == JobSetting::Kind::Integer) list.GetIntegerFeature(twin.msCode).SetValue(s.value, true, false);
      else list.GetOptionFeature(twin.msCode).SetValue(ValueId(s.value), true, false);
    }
    if (s.feature == kResolutionFeature) {
      if (const std::optional<int32_t> ms = MsResolutionValue(s.value))
        list.GetOptionFeature(kMsResolution).SetValue(ValueId(*ms), true, false);
    }
  }
  services.EndMassSet();
}

// A secure job that brings no passcode of its own takes the one the user's passcode
// database restored (into F 638), as the driver's user interface shows it in the job's
// passcode box (F 960), which the job header and ticket read first. Other job types read
// the saved-job passcode that the restoration wrote in place.
void UseRestoredPasscode(DataModelFeatureServices& services, const DeviceInterface& device,
                         std::vector<JobSetting>& settings, std::vector<JobSetting>* unplaced) {
  int32_t jobType = 0;
  for (const JobSetting& s : settings) {
    if (s.feature == kJobPasscodeFeature && !s.text.empty()) return;
    if (s.feature == kJobTypeFeature) jobType = s.value;
  }
  if (jobType != kSecureJob) return;
  ByteBuffer restored;
  if (!services.GetBytesFeature(kSecurePasscodeFeature).GetValue(restored, FeatureRef::kQuietUnsupported) ||
      restored.isEmpty())
    return;
  JobSetting passcode{kJobPasscodeFeature, 0, JobSetting::Kind::String,
                      restored.getAsStringValueFromAnsiBuffer().GetAsUtf8()};
  SetChoices(services, device, {passcode}, unplaced);
  settings.erase(std::remove_if(settings.begin(), settings.end(),
                                [](const JobSetting& s) { return s.feature == kJobPasscodeFeature; }),
                 settings.end());
  settings.push_back(std::move(passcode));
}

// A setting outside the product's model, at the top of the settings list.
void KeepAsGiven(const JobSetting& s, AttributeBytesIndexedList& list) {
  const DWORD id = static_cast<DWORD>(s.feature);
  switch (s.kind) {
    case JobSetting::Kind::Option:
      list.SetAttributeBytes(AttributeBytes(id, AttributeBytesOptionValue(static_cast<DWORD>(s.value))));
      break;
    case JobSetting::Kind::Boolean:
      list.SetAttributeBytes(AttributeBytes(id, AttributeBytesBooleanValue(s.value != 0)));
      break;
    case JobSetting::Kind::Integer:
      list.SetAttributeBytes(AttributeBytes(id, AttributeBytesIntegerValue(s.value)));
      break;
    case JobSetting::Kind::String:
      list.SetAttributeBytes(AttributeBytes(id, AttributeBytesStringValue(CXString::FromUtf8(s.text))));
      break;
    case JobSetting::Kind::Resolution:
      break;  // the public part carries it
    case JobSetting::Kind::ListItem:
      break;  // a list the product does not declare has no item to take it
  }
}

// The public fields of the options that the core driver also keeps: the mapping writes
// those through Unidrv's helper, and an application's DEVMODE says the same in its public
// part, which is what the job reads first.
void WritePublicOptions(MsDevmodeBase& strategy, DEVMODEW* devmode, FeatureServices& services) {
  ListOfFeaturesRef list = services.GetCurrentSettings();
  for (const MsFeatureRow& row : strategy.GetFeatureRows()) {
    if (!row.isPublic || row.noOption || !row.valueTable || !row.optionKeyword) continue;
    // The mapping keeps duplex as the product's own feature only.
    const ValueId value = list.GetOptionFeature(row.code == kMsDuplex ? kDuplexFeature : row.code).GetValue();
    if (value.IsSet()) strategy.SetPublicDmFeatureValue_Helper(devmode, row.code, value.GetValueEnum(), true);
  }
}

// The exported settings hold what was set: a choice missing there would reach the job as
// its default, a setting accepted and then ignored.
bool CheckExported(const AttributeBytesIndexedList& exported, const DeviceInterface& device,
                   const std::vector<JobSetting>& settings, std::string* error) {
  for (const JobSetting& s : settings) {
    if (IsPrinterProperty(s.feature)) continue;
    const FeatureIdWithContext path = PathsOf(device, s.feature).front();
    const AttributeBytesIndexedList* holder = &exported;
    std::optional<AttributeBytesIndexedList> inner;
    for (size_t depth = 0; depth + 1 < path.GetDepth() && holder; ++depth) {
      const FeatureIdWithContext::Step step = path.GetStep(depth);
      if (step.feature == v2core::kRootFeature) continue;
      inner = holder->GetCollection(static_cast<DWORD>(step.feature));
      // An item of a list of features is the list's element of that index.
      if (inner && step.item != FeatureIdWithContext::kNoItem) inner = inner->GetCollection(static_cast<DWORD>(step.item));
      holder = inner ? &*inner : nullptr;
    }
    if (!holder || !holder->GetAttributeBytes(static_cast<DWORD>(s.feature))) {
      const v2core::FeatureDef* def = v2core::FeatureCatalogue::Builtin().FindFeature(s.feature);
      return Fail(error, "the setting " + (def ? def->name : std::to_string(s.feature)) +
                             " did not reach the job's settings list");
    }
  }
  return true;
}

}  // namespace

bool PrepareJobDevmode(HANDLE printer, const std::string& model, DEVMODEW* devmode, size_t bufferBytes,
                       IPrintCoreHelper* coreHelper, const std::vector<JobSetting>& settings, std::string* error) {
  ApplicationContext context;
  ProductData product;
  const std::string folder = ProductData::FindModelFolder("", model);
  if (folder.empty() || !product.LoadFromFolder(folder))
    return Fail(error, "model " + model + ": the product data cannot be read");
  ProductStringLoader strings(&product);

  VDevmode reader;
  reader.AttachToDevmode(devmode, true, bufferBytes);
  if (!reader.IsAttached()) return Fail(error, "the plug-in's DEVMODE holds no private settings");
  reader.LoadPropertyBag();  // a DEVMODE fresh from the plug-in's defaults may hold no bag yet

  try {
    ApplicationFeatureServices services(&product, &strings, devmode, printer);
    std::unique_ptr<MsFeatureManager> mapping(CreateMsFeatureManager(printer, reader, 3, coreHelper, nullptr));
    if (!mapping) return Fail(error, "the DEVMODE cannot be mapped to the data model");
    DeviceInterface device(&product);
    // The print dialog's capability questions: the groups are built in the user's context
    // and kept in the DEVMODE, where the spooler's side of the job reads them.
    MSDeviceCapabilities capabilities;
    capabilities.Initialize(printer);
    capabilities.SetRegistryWritesSuppressed(false);

    // The user's preferences, whose passcode step fills the job's passcodes from the
    // user's passcode database, in the user's context.
    UserPreferenceVerticalFeature preferences(static_cast<int32_t>(product.GetControllerFamily(true)), &reader,
                                              CXString());

    DataModelManager manager(1, CXString(), strings, &services, false, true);
    manager.PopulateFromSourceData({&device, &preferences, mapping.get(), &capabilities}, true);
    DataModelFeatureServices& features = manager.GetFeatureServices();

    std::unique_ptr<AttributeBytesListTranslator> translator(features.GetSettingsTranslator(216, 401, 301));
    if (!translator) return Fail(error, "the data model has no settings translator");
    PersistentAttributes attributes;
    if (const ByteBuffer* blob = reader.GetProperty(VDevmodePropertyId::SettingsBlob))
      attributes = PersistentAttributes(*blob);
    // What the DEVMODE already says comes first; the user's choices go over it.
    translator->ImportSettings(
        attributes.GetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId()), 5, 1);
    std::vector<JobSetting> chosen = settings;
    std::vector<JobSetting> unplaced;
    SetChoices(features, device, chosen, &unplaced);
    // The devmode mapping answers the first change of the job's paper source by taking the
    // source from the DEVMODE's bin, and stops watching: the tray chosen goes in once more.
    std::vector<JobSetting> trays;
    for (const JobSetting& s : chosen)
      if (s.feature == kInputTrayFeature) trays.push_back(s);
    std::vector<JobSetting> ignored;
    SetChoices(features, device, trays, &ignored);
    UseRestoredPasscode(features, device, chosen, &unplaced);

    mapping->SetMsDmSettingsFromDataModel(features, MsDevmodeValueMapper::kCopyAll, false);
    WritePublicOptions(*mapping->GetStrategy(), devmode, features);
    AttributeBytesIndexedList exported = translator->ExportSettings();
    for (const JobSetting& s : unplaced) KeepAsGiven(s, exported);
    if (!CheckExported(exported, device, chosen, error)) return false;

    attributes.SetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId(), exported);
    AttributeBytesIndexedList groups;
    AttributeBytesNameSpacesId groupsSpace = PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId();
    if (capabilities.GetPersistentAttributes(groupsSpace, groups) || !groups.IsEmpty())
      attributes.SetAttributeBytesListForNameSpace(groupsSpace, groups);
    if (!reader.SetProperty(VDevmodePropertyId::SettingsBlob, attributes.GetPersistentAttributesState()) ||
        !reader.SavePropertyBag())
      return Fail(error, "the job's settings do not fit the DEVMODE");
  } catch (const VeltoException& e) {
    return Fail(error, "the job's settings could not be applied: " + std::string(e.what()));
  }
  return true;
}

}  // namespace unidrv::application
