// ProductData: finding a model's folder and answering its facts.

#include "v2util/productdata.h"

#include <sys/stat.h>

#include <cstdlib>

#include "productdata-model.h"
#include "v2util/number.h"
#include "win/spooler.h"

#ifndef TAMRIX_SOURCE_PRODUCTDATA
#define TAMRIX_SOURCE_PRODUCTDATA ""
#endif

namespace {

// GetControllerFamily answers this while no model is loaded; GetRatedSpeed answers 0 in the same
// state.
constexpr uint32_t kNoFamily = 5001;  // the data model's "not set" value

// An empty folder is refused first, since the path would otherwise become "/product.ini" at the
// filesystem root. A directory that happens to be called product.ini does not count, but a link to
// a regular file does, because stat follows links.
bool HasProductFile(const std::string& folder) {
  struct stat st {};
  return !folder.empty() && stat((folder + "/product.ini").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty base stays empty instead of turning into "/name", so a missing base passes through
// nested calls and is dropped by HasProductFile. "/data" and "/data/" joined with "m1" both give
// "/data/m1".
std::string Join(const std::string& base, const std::string& name) {
  if (base.empty()) return {};
  return base.back() == '/' ? base + name : base + "/" + name;
}

}  // namespace

ProductData::ProductData() = default;
ProductData::~ProductData() = default;
// Copies point at the same immutable ProductModel. Loading again through one object replaces only
// its own pointer, so the others keep answering from the model they had.
ProductData::ProductData(const ProductData&) = default;
ProductData& ProductData::operator=(const ProductData&) = default;

// The id becomes a path component, so it is checked before any path is built; a separator or ".."
// could otherwise lead out of the base folder. An empty result means either a refused id or no
// candidate with a product file.
std::string ProductData::FindModelFolder(const std::string& driverDirectory, const std::string& modelId) {
  if (!productdata::IsValidModelId(modelId)) return {};
  const char* env = std::getenv("TAMRIX_PRODUCTDATA_DIR");
  // The order is the priority: the driver's own directory, then the environment variable, then the
  // folder fixed at build time. env may be null, and making a std::string from null is undefined,
  // hence the test before Join.
  const std::string candidates[] = {
      driverDirectory.empty() ? std::string() : Join(Join(driverDirectory, "productdata"), modelId),
      env && *env ? Join(env, modelId) : std::string(),
      Join(TAMRIX_SOURCE_PRODUCTDATA, modelId),
  };
  // Only the presence of product.ini decides. A folder whose contents turn out to be faulty still
  // wins here, and its error is reported by Adopt rather than the next candidate being tried.
  for (const std::string& folder : candidates)
    if (HasProductFile(folder)) return folder;
  return {};
}

// Goes from the handle to the printer definition, from there to the model id, then to the folder,
// which Adopt loads. Each step that fails returns false with its own text in loadError_ and leaves
// the object without a model.
bool ProductData::Initialize(HANDLE hPrinter, const CXString& dataFile, int32_t modelType, const CXString& variant) {
  // The old model is dropped before anything can fail, so a failed call never leaves the object
  // answering for the previous printer.
  model_.reset();
  winstub::PrinterDefinition printer;
  if (!winstub::PrinterOfHandle(hPrinter, &printer, nullptr)) {
    loadError_ = "no printer behind the handle";
    return false;
  }
  // FindModelFolder makes the same check but can only answer with an empty string; testing here
  // gives a refused id a different message from a missing folder.
  if (!productdata::IsValidModelId(printer.model)) {
    loadError_ = "refused model id '" + printer.model + "' (a plain folder name is required)";
    return false;
  }
  std::string folder = FindModelFolder(printer.driverDirectory, printer.model);
  if (folder.empty()) {
    loadError_ = "no product folder for model '" + printer.model + "'";
    return false;
  }
  return Adopt(folder);
}

// Takes the folder as given: no id check and no search through the candidates.
bool ProductData::LoadFromFolder(const std::string& folder) {
  model_.reset();
  return Adopt(folder);
}

// Turns the loader's exceptions into a false result plus loadError_. On success the error text is
// cleared, so a message from an earlier attempt does not outlive a good load.
bool ProductData::Adopt(const std::string& folder) {
  try {
    model_ = productdata::LoadModelFolder(folder);
    loadError_.clear();
    return true;
  } catch (const productdata::LoadError& e) {
    // LoadError does not derive from std::exception, so it needs its own handler. Its message
    // already names the file and line, while the handler below has to add the folder itself.
    loadError_ = e.message;
  } catch (const std::exception& e) {
    loadError_ = folder + ": " + e.what();
  }
  model_.reset();
  return false;
}

bool ProductData::IsInitialized() const { return model_ != nullptr; }

uint32_t ProductData::GetControllerFamily(bool) const { return model_ ? model_->family : kNoFamily; }

CXString ProductData::GetPrinterProductUniqueId() const { return model_ ? CXString(model_->id) : CXString(); }

uint32_t ProductData::GetRatedSpeed() const { return model_ ? model_->ratedSpeed : 0; }

// An empty string stands for no model, an unknown key and an entry with empty text alike, so
// callers cannot tell these apart. GetPath, GetProductString and GetValueString follow the same
// pattern.
CXString ProductData::GetInfo(int32_t key) const {
  if (!model_) return {};
  auto it = model_->numberedInfos.find(key);
  return it == model_->numberedInfos.end() ? CXString() : CXString(it->second);
}

CXString ProductData::GetInfo(const CXString& key) const {
  if (!model_) return {};
  auto it = model_->namedInfos.find(key.str());
  return it == model_->namedInfos.end() ? CXString() : CXString(it->second);
}

CXString ProductData::GetPath(int32_t kind) const {
  if (!model_) return {};
  auto it = model_->paths.find(kind);
  return it == model_->paths.end() ? CXString() : CXString::FromUtf8(it->second);
}

// The key must match the file key exactly. An absent flag reads as false, so a misspelt key here
// gives no error, just a constant false.
bool ProductData::Flag(const char* key) const {
  if (!model_) return false;
  auto it = model_->flags.find(key);
  return it != model_->flags.end() && it->second;
}

bool ProductData::IsVCPTSupported() const { return Flag("VCPTSupported"); }
bool ProductData::UsesPartnerAPI() const { return Flag("UsesPartnerAPI"); }
bool ProductData::DoesPCLSupport4MMMargins() const { return Flag("PCLSupports4MMMargins"); }
bool ProductData::IsSEFOnlyProduct() const { return Flag("SEFOnly"); }
bool ProductData::IsMediaTypeInTraysAllowed() const { return Flag("MediaTypeInTraysAllowed"); }
bool ProductData::HasDeviceFonts() const { return Flag("DeviceFonts"); }
bool ProductData::DoesDriverSupportPCL5CustomHalftoning() const { return Flag("PCL5CustomHalftoning"); }

// The level comes from a named info entry, not from the flag behind IsVCPTSupported. The
// comparison is inclusive: a level of 2 accepts a minimum of 2 and refuses 2.5.
bool ProductData::IsAcceptableMinimumVCPTLevel(double minimum) const {
  return Number(GetInfo(CXString(u"VCPT_SUPPORT"))).GetDoubleValue() >= minimum;
}

std::vector<ProductData::Resolution> ProductData::GetResolutions() const {
  std::vector<Resolution> out;
  if (model_)
    for (const auto& r : model_->resolutions) out.push_back(Resolution{r.x, r.y});
  return out;
}

ProductData::Resolution ProductData::GetDefaultResolution() const {
  return model_ ? Resolution{model_->defaultResolution.x, model_->defaultResolution.y} : Resolution{0, 0};
}

std::vector<uint32_t> ProductData::GetDriverKinds() const { return model_ ? model_->driverKinds : std::vector<uint32_t>(); }

uint32_t ProductData::GetColorCapabilityWord() const {
  if (!model_) return 0;
  return model_->color ? kColorWord : kMonoWord;
}

std::vector<CXString> ProductData::GetWorkflowModules() const {
  std::vector<CXString> out;
  if (model_)
    for (const auto& m : model_->workflowModules) out.emplace_back(m);
  return out;
}

bool ProductData::GetWorkflowCoverPageCheck() const { return model_ && model_->coverPageCheck; }

CXString ProductData::GetProductString(uint32_t id) const {
  if (!model_) return {};
  auto it = model_->strings.find(id);
  return it == model_->strings.end() ? CXString() : CXString(it->second);
}

CXString ProductData::GetValueString(uint32_t valueId) const {
  if (!model_) return {};
  auto it = model_->valueStrings.find(valueId);
  return it == model_->valueStrings.end() ? CXString() : CXString(it->second);
}

// The result is a separate copy that stays valid after a reload. The braces fill the public struct
// by position, so its field order and this list must change together; the same holds for the two
// getters below.
std::vector<ProductData::DeviceFeature> ProductData::GetDeviceFeatures() const {
  std::vector<DeviceFeature> out;
  if (!model_) return out;
  for (const auto& f : model_->deviceFeatures)
    out.push_back(DeviceFeature{f.feature, f.type, CXString(f.defaultText), f.defaultNumber, f.offered});
  return out;
}

std::vector<ProductData::DeviceRange> ProductData::GetDeviceRanges() const {
  std::vector<DeviceRange> out;
  if (!model_) return out;
  for (const auto& r : model_->deviceRanges) out.push_back(DeviceRange{r.path, r.minimum, r.maximum, r.millimetres});
  return out;
}

std::vector<ProductData::StringCapability> ProductData::GetStringCapabilities() const {
  std::vector<StringCapability> out;
  if (!model_) return out;
  for (const auto& c : model_->stringCapabilities)
    out.push_back(StringCapability{c.path, c.minCharacters, c.maxCharacters, CXString(c.supported)});
  return out;
}
