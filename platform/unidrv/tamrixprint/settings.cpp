/*
 * Turns a model's product data into the settings a user may choose, and the user's name/value
 * pairs into a job request. LoadModel finds the model's folder, reads it and builds the ModelFacts
 * that the other functions take. ResolveSettings starts from that model's defaults, lays the
 * user's pairs over them, brings print mode and resolution into line and fills the request. The
 * listing functions print the same names that the lookup accepts, so a listed name can be typed
 * back. Failures come back as false or null with a message in `error`, often with the nearest name
 * and the full choice.
 */
#include "settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "application/printerproperties.h"
#include "nearestnames.h"
#include "v2util/cxstring.h"
#include "v2core/featurecatalogue.h"
#include "v2core/pagesize.h"
#include "v2util/productdata.h"

#ifndef TAMRIX_SOURCE_PRODUCTDATA
#define TAMRIX_SOURCE_PRODUCTDATA ""
#endif

namespace fs = std::filesystem;

namespace tamrixprint {

namespace {

constexpr int32_t kResolutionFeature = 94;
constexpr int32_t kPageSizeFeature = 168;
constexpr int32_t kDefaultPageSize = 6436;  // A4, for a model that declares no page size
constexpr int32_t kPrintModeFeature = 52;
constexpr int32_t kHighResolutionPrintMode = 5478;
constexpr int32_t kHighResolution = 1200;
// KeepPrintModeWithResolution acts on this family alone; for another family it returns before
// changing anything.
constexpr uint32_t kAttributeHeaderFamily = 8433;
// Device facts that a model declares but a user does not choose: colour device, installed
// memory, print rate (rate, pages per minute, unit), controller family, the model's code,
// fixed-length passcodes.
constexpr int32_t kDeviceFacts[] = {247, 248, 249, 250, 251, 285, 543, 978};

// Settings whose catalogue names a user would not recognise: the devmode mapping's own
// features and the job-ticket switch.
struct UserName {
  int32_t feature;
  const char* name;
};
constexpr UserName kUserNames[] = {
    {3, "Orientation"},
    {286, "JobTicket"},
    {546, "TicketForm"},
    {840, "FinishingEdge"},
};

// The finishing list (144) as a user chooses from it: one setting per kind of position,
// each value named by where it goes on the sheet. A value of the list without a row here
// is not offered.
constexpr int32_t kFinishingFeature = 144;
// One row ties a value of list 144 to the setting it appears under. `setting` must match a text in
// kFinishingSettings, or the row is never offered.
struct FinishingPosition {
  int32_t value;
  const char* setting;
  const char* name;
};
constexpr FinishingPosition kFinishingPositions[] = {
    {6254, "Staple", "TopLeft"},        {6255, "Staple", "BottomLeft"},     {6256, "Staple", "TopRight"},
    {6257, "Staple", "BottomRight"},    {6258, "Staple", "DualLeft"},       {6259, "Staple", "DualTop"},
    {6260, "Staple", "DualRight"},      {6261, "Staple", "DualBottom"},     {6285, "Staple", "Quad"},
    {6295, "Staple", "Multi"},          {6277, "Staple", "Saddle"},         {6270, "Punch", "TwoHoles"},
    {6271, "Punch", "ThreeHoles"},      {6272, "Punch", "FourHoles"},       {6299, "Punch", "Multi"},
    {6278, "Fold", "BiFold"},           {6273, "Fold", "ZFoldLeft"},        {6274, "Fold", "ZFoldRight"},
    {6279, "Fold", "LetterCFoldInside"}, {6280, "Fold", "LetterZFoldInside"}, {6283, "Fold", "LetterCFoldOutside"},
    {6284, "Fold", "LetterZFoldOutside"},
};
constexpr const char* kFinishingSettings[] = {"Staple", "Punch", "Fold"};

// The finishing settings of the positions the model's list offers, in the order above.
void AddFinishingSettings(const ProductData::DeviceFeature& device, std::vector<OfferedSetting>* settings) {
  // Splits one device list into up to three settings that share feature 144. A list offering 6254
  // and 6270 gives Staple with None and TopLeft, Punch with None and TwoHoles, and no Fold.
  for (const char* name : kFinishingSettings) {
    OfferedSetting s;
    s.feature = kFinishingFeature;
    s.name = name;
    s.kind = "option";
    s.listItem = true;
    // 0 is the host's own mark for "None" and not a value of the device's list; ResolveSettings
    // adds nothing to the job for it.
    s.values = {0};
    s.valueNames = {"None"};
    for (const FinishingPosition& p : kFinishingPositions) {
      // The string_view makes this a comparison of texts; two bare char pointers would compare
      // addresses.
      if (std::string_view(p.setting) != name ||
          std::find(device.offered.begin(), device.offered.end(), static_cast<uint32_t>(p.value)) ==
              device.offered.end())
        continue;
      s.values.push_back(p.value);
      s.valueNames.push_back(p.name);
    }
    // With "None" alone there is nothing to choose, so the setting is left out.
    if (s.values.size() > 1) settings->push_back(std::move(s));
  }
}

// The result is both what the lists print and what FindSetting matches, so a row in kUserNames
// replaces the catalogue name for input as well.
std::string NameForUser(const v2core::FeatureDef& def) {
  for (const UserName& n : kUserNames)
    if (n.feature == def.id) return n.name;
  return def.name;
}

// Returns false in every case, so that a caller can set the message and leave in one statement.
bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  // The casts are needed because tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A whole decimal number (optionally signed), nothing else.
bool ParseNumber(std::string_view text, int32_t* out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  // from_chars reads a leading minus but no plus sign or space, and reports overflow in `ec`. The
  // test of `p` refuses trailing text: "600x" stops at the x. `*out` may have been written even
  // then, so use it only after true.
  auto [p, ec] = std::from_chars(text.data(), end, *out);
  return ec == std::errc() && p == end;
}

// The index in `names` of `text`: exact, else the one name equal ignoring case; -1 otherwise.
int FindName(const std::vector<std::string>& names, std::string_view text) {
  // The exact pass comes first so that two names differing only in case can both still be reached.
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return static_cast<int>(i);
  int found = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!EqualsIgnoringCase(names[i], text)) continue;
    // A second match makes the text ambiguous, and the caller then treats it as not found.
    if (found >= 0) return -1;
    found = static_cast<int>(i);
  }
  return found;
}

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

// The folders ListModelIds searches, the environment's first. An unset or empty variable adds
// none.
std::vector<std::string> CatalogueFolders() {
  std::vector<std::string> folders;
  if (const char* env = std::getenv("TAMRIX_PRODUCTDATA_DIR"); env && *env) folders.push_back(env);
  folders.push_back(TAMRIX_SOURCE_PRODUCTDATA);
  return folders;
}

OfferedSetting MakeResolutionSetting(const ProductData& product) {
  OfferedSetting s;
  s.feature = kResolutionFeature;
  s.name = "Resolution";
  s.kind = "resolution";
  for (const ProductData::Resolution& r : product.GetResolutions()) {
    if (r.x != r.y) continue;  // the host prints square dots only
    // The value is the dots per inch of one side, while the name has both: 600 is named "600x600".
    // ResolveValue relies on this to accept a bare number.
    s.values.push_back(static_cast<int32_t>(r.x));
    s.valueNames.push_back(std::to_string(r.x) + "x" + std::to_string(r.y));
  }
  s.defaultValue = static_cast<int32_t>(product.GetDefaultResolution().x);
  return s;
}

// The product's length and character rule of a string feature, if it has one (at the top,
// or inside the collections the job keeps it in: the saved job's name, 202/203/65).
void ApplyStringRule(const ProductData& product, OfferedSetting* s) {
  // Without a rule for the feature these limits stand, and `allowed` is left as it was.
  s->min = 0;
  s->max = 255;
  for (const ProductData::StringCapability& rule : product.GetStringCapabilities()) {
    // Only the last id of the path names the feature: the path 202/203/65 applies to feature 65.
    // The loop runs on, so the last matching rule counts.
    if (rule.path.empty() || static_cast<int32_t>(rule.path.back()) != s->feature) continue;
    s->min = static_cast<int32_t>(rule.minCharacters);
    s->max = static_cast<int32_t>(rule.maxCharacters);
    s->allowed = rule.supported.GetAsUtf8();
  }
}

// False means that the feature is no user setting, not that loading failed; LoadModel passes over
// it. `out` is written only on success.
bool MakeDeviceSetting(const ProductData::DeviceFeature& device, OfferedSetting* out) {
  const v2core::FeatureCatalogue& catalogue = v2core::FeatureCatalogue::Builtin();
  const int32_t id = static_cast<int32_t>(device.feature);
  if (std::find(std::begin(kDeviceFacts), std::end(kDeviceFacts), id) != std::end(kDeviceFacts)) return false;
  // Name, kind and values come from the catalogue, so a feature it does not know cannot be
  // offered.
  const v2core::FeatureDef* def = catalogue.FindFeature(id);
  if (!def) return false;
  OfferedSetting s;
  s.feature = id;
  s.name = NameForUser(*def);
  s.defaultValue = static_cast<int32_t>(device.defaultNumber);
  // The product data's type and the catalogue's kind must agree here and in the branches below; a
  // mismatch ends in the last branch and drops the feature.
  if (device.type == "option" && def->kind == v2core::FeatureKind::Option) {
    s.kind = "option";
    // An empty list in the product data is taken as no restriction: all the catalogue's values for
    // the feature are offered.
    if (device.offered.empty()) {
      for (const v2core::ValueDef& v : def->values) s.values.push_back(v.id);
    } else {
      for (uint32_t v : device.offered) s.values.push_back(static_cast<int32_t>(v));
    }
    for (int32_t v : s.values) {
      // A value the catalogue does not know keeps its number as its name, which keeps `valueNames`
      // in step with `values` index by index.
      const v2core::ValueDef* value = catalogue.FindValue(v);
      s.valueNames.push_back(value ? value->name : std::to_string(v));
    }
  } else if (device.type == "bool" && def->kind == v2core::FeatureKind::Boolean) {
    s.kind = "boolean";
    s.values = {0, 1};
    s.valueNames = {"false", "true"};
  } else if (device.type == "integer" && def->kind == v2core::FeatureKind::Integer) {
    s.kind = "integer";
    // Without a range in the catalogue, whatever fits an int32_t is accepted.
    s.min = def->range ? def->range->min : INT32_MIN;
    s.max = def->range ? def->range->max : INT32_MAX;
  } else if (device.type == "string" && def->kind == v2core::FeatureKind::String) {
    s.kind = "string";
    s.defaultText = device.defaultText.GetAsUtf8();
  } else {
    return false;  // bytes are no job settings
  }
  *out = std::move(s);
  return true;
}

// Checks `text` against the setting's kind and gives the number the job carries. For a string it
// only checks: `value` stays untouched and the caller passes the text on itself.
bool ResolveValue(const std::string& modelId, const OfferedSetting& s, const std::string& text, int32_t* value,
                  std::string* error) {
  int32_t number = 0;
  const bool isNumber = ParseNumber(text, &number);
  if (s.kind == "integer") {
    if (!isNumber || number < s.min || number > s.max)
      return Fail(error, s.name + " takes a whole number from " + std::to_string(s.min) + " to " +
                             std::to_string(s.max) + ", not '" + text + "'");
    *value = number;
    return true;
  }
  if (s.kind == "string") {
    // The printer reads the text inside its own command lines: no control characters.
    const size_t characters = CXString::FromUtf8(text).GetLength();
    // The cast keeps UTF-8 bytes from 0x80 up from counting as negative and so as control
    // characters. The length above is taken from the converted string, not from the bytes.
    const bool control = std::any_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    // An empty `allowed` means that the model gives no character set, so only the control
    // character and length checks apply.
    const bool allowed = s.allowed.empty() || text.find_first_not_of(s.allowed) == std::string::npos;
    if (control || !allowed || characters < static_cast<size_t>(s.min) || characters > static_cast<size_t>(s.max))
      return Fail(error, s.name + " takes " + std::to_string(s.min) + " to " + std::to_string(s.max) + " characters" +
                             (s.allowed.empty() ? std::string(" without control characters")
                                                : " of " + s.allowed));
    return true;
  }
  if (s.kind == "boolean") {
    static const char* kTrue[] = {"true", "on", "yes", "1"};
    static const char* kFalse[] = {"false", "off", "no", "0"};
    // The comma expression stores the number and then returns true. "ON" gives 1 and "no" gives 0.
    for (const char* t : kTrue)
      if (EqualsIgnoringCase(text, t)) return *value = 1, true;
    for (const char* f : kFalse)
      if (EqualsIgnoringCase(text, f)) return *value = 0, true;
    return Fail(error, s.name + " takes true or false, not '" + text + "'");
  }
  // Names are tried before numbers, so a value whose name is itself a number is found by that name
  // first.
  int index = FindName(s.valueNames, text);
  if (index < 0 && s.kind == "resolution") {
    // "600" and "600dpi" name 600x600.
    std::string_view digits = text;
    // More than three characters are required, so a bare "dpi" is not cut down to nothing.
    // "600dpi" becomes "600", which matches the value 600.
    if (digits.size() > 3 && EqualsIgnoringCase(digits.substr(digits.size() - 3), "dpi"))
      digits.remove_suffix(3);
    if (ParseNumber(digits, &number)) {
      for (size_t i = 0; i < s.values.size(); ++i)
        if (s.values[i] == number) index = static_cast<int>(i);
    }
  } else if (index < 0 && isNumber) {
    // No name matched, so the number is taken as a value id: "6254" picks TopLeft where Staple
    // offers it.
    for (size_t i = 0; i < s.values.size(); ++i)
      if (s.values[i] == number) index = static_cast<int>(i);
  }
  if (index < 0)
    return Fail(error, "model " + modelId + " offers no " + s.name + " '" + text + "'" +
                           DidYouMean(text, s.valueNames) + "; it offers " + Join(s.valueNames));
  *value = s.values[index];
  return true;
}

// Finds a setting by name, then by feature number with or without a leading F: "Resolution", "94"
// and "F94" give the same one. The pointer goes into `model.settings`, so it holds only while that
// vector is unchanged.
const OfferedSetting* FindSetting(const ModelFacts& model, const std::string& name, std::string* error) {
  std::vector<std::string> names;
  for (const OfferedSetting& s : model.settings) names.push_back(s.name);
  int index = FindName(names, name);
  int32_t number = 0;
  std::string_view digits = name;
  // A lone "F" is left whole; it could not be a number anyway.
  if (digits.size() > 1 && (digits[0] == 'F' || digits[0] == 'f')) digits.remove_prefix(1);
  if (index < 0 && ParseNumber(digits, &number)) {
    for (size_t i = 0; i < model.settings.size(); ++i)
      if (model.settings[i].feature == number) index = static_cast<int>(i);
  }
  if (index >= 0) return &model.settings[index];
  // The catalogue is asked only to choose the message: a feature that exists but is not offered by
  // this model reads differently from a name unknown altogether.
  const v2core::FeatureDef* known = v2core::FeatureCatalogue::Builtin().FindFeature(name);
  if (known || (ParseNumber(digits, &number) && v2core::FeatureCatalogue::Builtin().FindFeature(number)))
    Fail(error, "model " + model.id + " does not offer the setting '" + name + "'" + DidYouMean(name, names) +
                    "; it offers " + Join(names));
  else
    Fail(error, "unknown setting '" + name + "' for model " + model.id + DidYouMean(name, names) +
                    "; it offers " + Join(names));
  return nullptr;
}

// Points into `chosen`, so adding an entry can invalidate it. Null when the feature has no entry,
// as for a printer property the user did not give.
int32_t* ChosenValue(std::vector<unidrv::JobSetting>& chosen, int32_t feature) {
  for (unidrv::JobSetting& c : chosen)
    if (c.feature == feature) return &c.value;
  return nullptr;
}

// The first of `values` that is not `avoid`, `preferred` when it is not `avoid`.
int32_t OtherThan(int32_t preferred, const std::vector<int32_t>& values, int32_t avoid) {
  // With 1200 preferred and 1200 to avoid, the values 600 and 1200 give 600. If nothing else is on
  // offer the avoided value itself comes back.
  if (preferred != avoid) return preferred;
  for (int32_t v : values)
    if (v != avoid) return v;
  return preferred;
}

// Family 8433's job header names the job's resolution from the print mode: the
// high-resolution mode says 1200 dpi, the model's other modes its other resolution. A
// model that offers both keeps them together, so that the header names the resolution the
// pages are made at: the one given decides the other; both given must agree.
bool KeepPrintModeWithResolution(const ModelFacts& model, bool resolutionGiven, bool printModeGiven,
                                 std::vector<unidrv::JobSetting>& chosen, std::string* error) {
  const OfferedSetting* mode = model.Find(kPrintModeFeature);
  const OfferedSetting* resolution = model.Find(kResolutionFeature);
  if (model.family != kAttributeHeaderFamily || !mode || !resolution ||
      std::find(mode->values.begin(), mode->values.end(), kHighResolutionPrintMode) == mode->values.end())
    return true;
  int32_t* dpiChosen = ChosenValue(chosen, kResolutionFeature);
  int32_t* valueChosen = ChosenValue(chosen, kPrintModeFeature);
  // A setting the model offers may still have no entry in the job; then there is no pair to keep
  // together.
  if (!dpiChosen || !valueChosen) return true;
  int32_t& dpi = *dpiChosen;
  int32_t& value = *valueChosen;
  const bool high = value == kHighResolutionPrintMode;
  // Both come from the user, so neither is overridden: mode 5478 given with 600 dpi is refused,
  // and so is another mode with 1200.
  if (printModeGiven && resolutionGiven && high != (dpi == kHighResolution))
    return Fail(error, "model " + model.id + " prints " + mode->name + " " + mode->ValueName(value) + " at " +
                           (high ? "" : "a resolution other than ") + std::to_string(kHighResolution) + " dpi, not " +
                           std::to_string(dpi));
  // The given mode decides. With mode 5478 and a default of 600 dpi, the resolution becomes 1200;
  // with another mode and a default of 1200, it becomes the first offered value that is not 1200.
  if (printModeGiven) {
    if (high != (dpi == kHighResolution))
      dpi = high ? kHighResolution : OtherThan(resolution->defaultValue, resolution->values, kHighResolution);
  } else if (high != (dpi == kHighResolution)) {
    // Reached when only the resolution was given, or neither, so the default resolution can also
    // decide the mode. 1200 dpi selects 5478; another resolution drops 5478 for the default mode,
    // or for the first other mode if 5478 is the default.
    value = dpi == kHighResolution ? kHighResolutionPrintMode
                                   : OtherThan(mode->defaultValue, mode->values, kHighResolutionPrintMode);
  }
  return true;
}

}  // namespace

std::string OfferedSetting::ValueName(int32_t value) const {
  // An integer setting has a range and no value list, so its number is its name. Elsewhere the two
  // vectors run in parallel, and a value outside them is shown as its number.
  if (kind == "integer") return std::to_string(value);
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] == value) return valueNames[i];
  return std::to_string(value);
}

const OfferedSetting* ModelFacts::Find(int32_t feature) const {
  // Gives the first match. The finishing settings share feature 144, so a search for it finds just
  // the first of those offered.
  for (const OfferedSetting& s : settings)
    if (s.feature == feature) return &s;
  return nullptr;
}

std::vector<std::string> ListModelIds() {
  // The set sorts the ids and merges a model that lies in both folders.
  std::set<std::string> ids;
  for (const std::string& folder : CatalogueFolders()) {
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing: it is passed over,
    // or opens as an empty one.
    if (folder.empty() || !fs::is_directory(folder, ec)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
      const std::string id = entry.path().filename().string();
      // This is the lookup LoadModel makes, so stray files and folders it does not take for a
      // model stay off the list.
      if (!ProductData::FindModelFolder("", id).empty()) ids.insert(id);
    }
  }
  return {ids.begin(), ids.end()};
}

std::string FamilyName(uint32_t family) {
  const v2core::ValueDef* value = v2core::FeatureCatalogue::Builtin().FindValue(static_cast<int32_t>(family));
  // Value ids share one number space across features, so the value must also belong to feature 285
  // to count as a family: 8431 gives its name, a paper size's id gives "none".
  return value && value->feature == 285 ? value->name : "none";
}

bool LoadModel(const std::string& id, ModelFacts* model, std::string* error) {
  const std::string folder = ProductData::FindModelFolder("", id);
  if (folder.empty()) return Fail(error, "unknown model '" + id + "'" + DidYouMean(id, ListModelIds()));
  ProductData product;
  if (!product.LoadFromFolder(folder)) return Fail(error, "model " + id + ": " + product.GetLoadError());
  // Everything is gathered in a local and moved out at the end, so a failed load leaves `*model`
  // as it was.
  ModelFacts m;
  m.id = id;
  m.family = product.GetControllerFamily();
  m.colour = product.GetColorCapabilityWord() == ProductData::kColorWord;
  // Driver kinds other than these two are passed over; `pdls` keeps the order in which the product
  // data names them.
  for (uint32_t kind : product.GetDriverKinds()) {
    if (kind == unidrv::DriverKindOf(unidrv::JobPdl::Pcl5)) m.pdls.push_back(unidrv::JobPdl::Pcl5);
    if (kind == unidrv::DriverKindOf(unidrv::JobPdl::PclXl)) m.pdls.push_back(unidrv::JobPdl::PclXl);
  }
  if (m.pdls.empty()) return Fail(error, "model " + id + " ships no PCL 5 or PCL XL driver");
  m.settings.push_back(MakeResolutionSetting(product));
  // The list can be empty even when the model has resolutions, since those with unequal sides were
  // dropped.
  if (m.settings.back().values.empty()) return Fail(error, "model " + id + " offers no resolution the host prints");
  for (const ProductData::DeviceFeature& device : product.GetDeviceFeatures()) {
    // The finishing list has to be caught here: MakeDeviceSetting has no branch for the type
    // "list" and would drop it.
    if (device.type == "list" && static_cast<int32_t>(device.feature) == kFinishingFeature) {
      AddFinishingSettings(device, &m.settings);
      continue;
    }
    OfferedSetting s;
    if (!MakeDeviceSetting(device, &s)) continue;
    if (s.kind == "string") ApplyStringRule(product, &s);
    m.settings.push_back(std::move(s));
  }
  *model = std::move(m);
  return true;
}

namespace {

// The groups --list-settings shows, in order; a feature of none goes to the last.
struct SettingGroup {
  const char* title;
  std::vector<int32_t> features;
};
const std::vector<SettingGroup>& SettingGroups() {
  // Built once, on first use. The order of the groups is the order of the headings; the order of
  // ids within a group has no effect, as lines follow the model's settings.
  static const std::vector<SettingGroup> groups = {
      {"Job", {43, 45, 36, 345, 960, 965, 639, 63, 65, 78, 82, 736, 286}},
      {"Paper", {168, 3, 46, 193, 175, 139, 272, 418}},
      {"Quality", {94, 52, 150, 115, 815}},
      {"Finishing", {144, 840, 252, 661}},
      {"Printer", {546}},
  };
  return groups;
}

size_t GroupOf(int32_t feature) {
  const std::vector<SettingGroup>& groups = SettingGroups();
  for (size_t i = 0; i < groups.size(); ++i)
    if (std::find(groups[i].features.begin(), groups[i].features.end(), feature) != groups[i].features.end()) return i;
  // The last group takes whatever is not named above, so a new group belongs before it.
  return groups.size() - 1;
}

}  // namespace

// Merges defaults and user pairs into `request`. The pairs are all checked before the request is
// touched, so a bad name or value leaves it unchanged.
bool ResolveSettings(const ModelFacts& model, const std::vector<std::pair<std::string, std::string>>& pairs,
                     unidrv::JobRequest* request, std::string* error) {
  std::vector<unidrv::JobSetting> chosen;
  const auto kindOf = [](const std::string& kind) {
    using K = unidrv::JobSetting::Kind;
    return kind == "boolean"      ? K::Boolean
           : kind == "integer"    ? K::Integer
           : kind == "resolution" ? K::Resolution
           : kind == "string"     ? K::String
                                  : K::Option;
  };
  // Every setting goes with its default, but a text or a printer property only when given:
  // the job then reads the model's own default, or what the printer holds until a user
  // names it.
  using unidrv::application::IsPrinterProperty;
  for (const OfferedSetting& s : model.settings)
    if (s.kind != "string" && !s.listItem && !IsPrinterProperty(s.feature))
      chosen.push_back({s.feature, s.defaultValue, kindOf(s.kind), {}});
  // These record what the user named, because afterwards a given value looks just like a default
  // in `chosen`.
  bool resolutionGiven = false, printModeGiven = false;
  for (const auto& [name, text] : pairs) {
    const OfferedSetting* s = FindSetting(model, name, error);
    if (!s) return false;
    resolutionGiven = resolutionGiven || s->feature == kResolutionFeature;
    printModeGiven = printModeGiven || s->feature == kPrintModeFeature;
    int32_t value = 0;
    if (!ResolveValue(model.id, *s, text, &value, error)) return false;
    if (s->kind == "string") {
      chosen.push_back({s->feature, 0, unidrv::JobSetting::Kind::String, text});
      continue;
    }
    if (s->listItem) {
      // Each position is an entry of its own under feature 144: Staple=TopLeft and Punch=TwoHoles
      // add 6254 and 6270. "None" adds nothing.
      if (value != 0) chosen.push_back({s->feature, value, unidrv::JobSetting::Kind::ListItem, {}});
      continue;
    }
    if (IsPrinterProperty(s->feature)) {
      chosen.push_back({s->feature, value, kindOf(s->kind), {}});
      continue;
    }
    // The default is already in `chosen`, so it is overwritten in place. When a setting is given
    // twice, the later pair wins.
    for (unidrv::JobSetting& c : chosen)
      if (c.feature == s->feature) c.value = value;
  }
  // This waits until all pairs are read, so their order does not matter, and comes before the
  // copying below, so that `request->dpi` is the adjusted resolution.
  if (!KeepPrintModeWithResolution(model, resolutionGiven, printModeGiven, chosen, error)) return false;
  request->model = model.id;
  request->pageSize = kDefaultPageSize;
  for (const unidrv::JobSetting& c : chosen) {
    if (c.feature == kResolutionFeature) request->dpi = static_cast<uint32_t>(c.value);
    // The page size starts as A4 and changes only if the job has an entry for it.
    if (c.feature == kPageSizeFeature) request->pageSize = c.value;
  }
  PageSizeDictionary sizes(nullptr, false);
  const PageSizeDictionaryEntry* paper = sizes.GetPageSizeEntryRef(ValueId(request->pageSize));
  // A size the dictionary does not know takes A4's measurements, while `request->pageSize` keeps
  // the id that was chosen.
  if (!paper) paper = sizes.GetPageSizeEntryRef(ValueId(kDefaultPageSize));
  request->paperWidthMm = paper->GetWidth().GetValue(kDimensionUnitMillimetre).GetDoubleValue();
  request->paperLengthMm = paper->GetLength().GetValue(kDimensionUnitMillimetre).GetDoubleValue();
  request->settings = std::move(chosen);
  return true;
}

std::vector<std::string> ModelListLines() {
  std::vector<std::string> lines;
  for (const std::string& id : ListModelIds()) {
    ModelFacts m;
    std::string error;
    if (!LoadModel(id, &m, &error)) {
      // A model that fails to load still gets a line with the reason, and the rest of the list
      // goes on.
      lines.push_back(id + "  (unreadable: " + error + ")");
      continue;
    }
    std::string pdls;
    for (unidrv::JobPdl pdl : m.pdls) pdls += (pdls.empty() ? "" : ", ") + std::string(unidrv::PdlName(pdl));
    std::string line = id;
    // Pads to column 10, but with at least two spaces: "GN03" is filled up to 10 characters, an id
    // of 9 becomes 11.
    line.resize(std::max<size_t>(line.size() + 2, 10), ' ');
    line += "family " + std::to_string(m.family) + " (" + FamilyName(m.family) + "), " +
            (m.colour ? "colour" : "mono") + ", " + pdls;
    lines.push_back(line);
  }
  return lines;
}


std::vector<std::string> SettingsListLines(const ModelFacts& model) {
  // One bucket per group, filled in the order of the model's settings.
  std::vector<std::vector<std::string>> grouped(SettingGroups().size());
  for (const OfferedSetting& s : model.settings) {
    std::vector<std::string>& lines = grouped[GroupOf(s.feature)];
    const std::string defaultName = s.kind == "string" ? "\"" + s.defaultText + "\"" : s.ValueName(s.defaultValue);
    std::string line = s.name + " (" + std::to_string(s.feature) + ", " + s.kind + ") default " + defaultName + ": ";
    if (s.kind == "string") {
      line += "text of " + std::to_string(s.min) + ".." + std::to_string(s.max) + " characters";
      if (!s.allowed.empty()) line += " of " + s.allowed;
    } else if (s.kind == "integer") {
      line += std::to_string(s.min) + ".." + std::to_string(s.max);
    } else {
      for (size_t i = 0; i < s.values.size(); ++i) {
        if (i) line += ", ";
        line += s.valueNames[i];
        // The id is shown where it can be typed in place of the name, as in "TopLeft=6254". The
        // "None" of a finishing setting has no id in the device's list, so it stands bare.
        if (s.kind == "option" && !(s.listItem && s.values[i] == 0)) line += "=" + std::to_string(s.values[i]);
      }
    }
    lines.push_back("  " + line);
  }
  std::vector<std::string> lines;
  for (size_t i = 0; i < grouped.size(); ++i) {
    // A group without settings gets no heading.
    if (grouped[i].empty()) continue;
    lines.push_back(std::string(SettingGroups()[i].title) + ":");
    lines.insert(lines.end(), grouped[i].begin(), grouped[i].end());
  }
  return lines;
}

}  // namespace tamrixprint
