// ProductData: the per-model facts of a printer, read from its folder of the product
// catalogue (product.ini and pdlcommands.txt; format in productdata/README.md).
//
// Where the folder is found, for a printer handle (Initialize):
//   1. "<driverDirectory>/productdata/<model>/" of the printer's driver;
//   2. else "$TAMRIX_PRODUCTDATA_DIR/<model>/";
//   3. else "<source tree>/productdata/<model>/".
// The first folder that holds a product.ini is read. The model id is a plain folder name
// ([A-Za-z0-9_-], at most 64 characters): any other id is refused, so a printer row can
// never point outside the catalogue.
//
// Invariants: an object is either uninitialised (queries answer empty, false or 0, and the
// family 5001) or holds one fully checked model; copies share the read-only model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"
#include "win/types.h"

namespace productdata {
struct ProductModel;
}

class ProductData {
 public:
  // PDL types of GetPDLCommand.
  enum PdlType : uint32_t { PdlJobControl = 0, PdlPcl5 = 1, PdlPclXl = 2 };
  // Path kinds that callers ask for.
  static constexpr int32_t kPathMarginIni = 16;
  static constexpr int32_t kPathHalftoneXml = 23;
  // Info keys that callers ask for.
  static constexpr int32_t kInfoColorCapability = 14;  // "Color" or "Mono"
  static constexpr int32_t kInfoXlStreamVersionB = 19;
  static constexpr int32_t kInfoXlStreamVersionA = 20;
  // Colour capability words of the drivers (or-ed with the kind word).
  static constexpr uint32_t kColorWord = 0x800;
  static constexpr uint32_t kMonoWord = 0x1000;

  ProductData();
  ~ProductData();
  ProductData(const ProductData&);
  ProductData& operator=(const ProductData&);

  // Finds and reads the model of the printer behind `hPrinter` (search order above).
  // `dataFile`, `modelType` (4 in every caller) and `variant` are accepted for the
  // callers' signature; this stand-in always reads the printer's own model.
  // Answers false, leaving the object uninitialised, when the printer is unknown, its
  // model id is refused, no folder is found, or a file is malformed (see GetLoadError).
  bool Initialize(HANDLE hPrinter, const CXString& dataFile, int32_t modelType, const CXString& variant);
  // Reads a model folder directly (tests, the host). Same checks and failure as above.
  bool LoadFromFolder(const std::string& folder);
  // Finds a model by id without a printer: the folder search above without step 1 unless
  // `driverDirectory` is given. Answers the folder, or empty when refused or not found.
  static std::string FindModelFolder(const std::string& driverDirectory, const std::string& modelId);

  bool IsInitialized() const;
  // Why the last Initialize/LoadFromFolder failed ("<file>:<line>: <what>"); empty after success.
  const std::string& GetLoadError() const { return loadError_; }

  // ---- Identity.
  // Controller family value id (8430-8434, or 5001 for a model of no family); 5001 when
  // uninitialised. The flag is accepted for the callers' signature.
  uint32_t GetControllerFamily(bool fromProductFile = true) const;
  // The four-character model code, e.g. "KP07"; empty when uninitialised.
  CXString GetPrinterProductUniqueId() const;
  // Rated engine speed in pages per minute; 0 when uninitialised.
  uint32_t GetRatedSpeed() const;

  // ---- Information texts: by number (14 colour text, 19 and 20 PCL XL stream header
  // fields, ...) and by name ("VCPT_SUPPORT", "MTKVERSION", ...). Empty when absent.
  CXString GetInfo(int32_t key) const;
  CXString GetInfo(const CXString& key) const;

  // Full path of a product file (16 margin INI, 23 halftone XML, ...), whether or not the
  // file exists; empty when the model names none.
  CXString GetPath(int32_t kind) const;

  // The model's command for (feature, option, PDL type, qualifier). Names are matched
  // exactly (case-sensitive); an entry written with qualifier "*" matches any qualifier,
  // and an exact entry wins over it. `data` is not used. On success `out` is replaced by
  // the command bytes and the answer is true; otherwise `out` is left untouched.
  bool GetPDLCommand(const CXString& feature, const CXString& option, uint32_t pdlType, ByteBuffer& out, void* data,
                     const CXString& qualifier, bool flag = true) const;

  // ---- Product flags (false when uninitialised, HasDeviceFonts included).
  bool IsVCPTSupported() const;
  bool UsesPartnerAPI() const;
  // Number("VCPT_SUPPORT") >= minimum; an absent or non-numeric text counts as 0.
  bool IsAcceptableMinimumVCPTLevel(double minimum) const;
  bool DoesPCLSupport4MMMargins() const;
  bool IsSEFOnlyProduct() const;
  bool IsMediaTypeInTraysAllowed() const;
  bool HasDeviceFonts() const;
  bool DoesDriverSupportPCL5CustomHalftoning() const;

  // ---- Facts for the host and the workflow module stand-in.
  struct Resolution {
    uint32_t x;
    uint32_t y;
  };
  // Offered resolutions (dots per inch) and the default one.
  std::vector<Resolution> GetResolutions() const;
  Resolution GetDefaultResolution() const;
  // Driver kind words the model ships (0x80 PCL 5, 0x40 PCL XL, 0x100, 0x200, 0x400).
  std::vector<uint32_t> GetDriverKinds() const;
  // 0x800 on colour models, 0x1000 on mono ones (0 when uninitialised).
  uint32_t GetColorCapabilityWord() const;
  // Workflow module file names that the driver files list, in order (may be empty).
  std::vector<CXString> GetWorkflowModules() const;
  // Whether the model's workflow module answers its cover-page check.
  bool GetWorkflowCoverPageCheck() const;

  // ---- Strings (empty when absent).
  // Product string resource `id` (1311, 2218, ...).
  CXString GetProductString(uint32_t id) const;
  // Display text of a data-model value id, as the product names it.
  CXString GetValueString(uint32_t valueId) const;

  // ---- Device description for the data-model core: the [DeviceFeatures] section.
  struct DeviceFeature {
    uint32_t feature;
    std::string type;          // "bool", "option", "integer", "string" or "list" (of features)
    CXString defaultText;      // the default as written
    int64_t defaultNumber;     // bool 0/1, option value id or integer (0 for strings and lists)
    std::vector<uint32_t> offered;  // offered values of an option feature, may be empty
  };
  std::vector<DeviceFeature> GetDeviceFeatures() const;
  // Length and character rules of string or bytes features ([StringCapabilities]): the
  // feature path (a list of features in it means its item 0), the least and greatest
  // number of characters, and the characters allowed.
  struct StringCapability {
    std::vector<uint32_t> path;
    uint32_t minCharacters;
    uint32_t maxCharacters;
    CXString supported;
  };
  std::vector<StringCapability> GetStringCapabilities() const;
  // Ranges the device allows ([DeviceRanges]): an integer feature's least and greatest
  // value, or a dimension feature's in millimetres, at a feature path.
  struct DeviceRange {
    std::vector<uint32_t> path;
    double minimum;
    double maximum;
    bool millimetres;  // a dimension range; else an integer range
  };
  std::vector<DeviceRange> GetDeviceRanges() const;

  // Names in the command table may be written as catalogue tokens {F<n>} (name of feature
  // n), {V<n>} (name of value n) and {T<n>} (text of value n). Until the data-model core
  // installs its resolver, a token stands for "F<n>", "V<n>" or "T<n>". The resolver is
  // process-wide and asked at lookup time; null restores the default.
  using CatalogueNameResolver = std::u16string (*)(char kind, uint32_t id);
  static void SetCatalogueNameResolver(CatalogueNameResolver resolver);
  // The resolver in force (the data-model core installs its own when it is loaded).
  static CatalogueNameResolver GetCatalogueNameResolver();

 private:
  bool Adopt(const std::string& folder);
  bool Flag(const char* key) const;

  std::shared_ptr<const productdata::ProductModel> model_;
  std::string loadError_;
};
