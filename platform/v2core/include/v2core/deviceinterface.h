// DeviceInterface: the data source of the printer model. It declares what the model
// supports, read from the model's product file through ProductData, and nothing else:
// - every feature of the [DeviceFeatures] section, with its offered values (options)
//   and its default (written to the integrate-phase settings);
// - the resolution feature 94 with the [Resolutions] list and default;
// - the ranges of [DeviceRanges] (integer and dimension features).
//
// Where a declared feature lives: a feature that no catalogue feature contains is
// declared alone under the root; a contained feature (the page size 168 inside the media
// collection 210) is declared at every path by which the catalogue reaches it through
// collections ((210, 168), (477, 210, 168), (478, 210, 168), ...). Lists of features are
// not followed: their items are job data, not device facts. Declaring a collection
// brings the catalogue's members of it along (the model's rule).
//
// Entries that do not agree with the catalogue are left out and reported by
// GetProblems(): an unknown feature, a type that is not the feature's kind, an offered
// value the feature does not have, a default that is not offered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "v2core/datasource.h"
#include "v2core/identifiers.h"
#include "v2core/resolution.h"
#include "v2util/cxstring.h"
#include "win/types.h"

class ProductData;

class DeviceInterface : public DataSource {
 public:
  // The resolution feature that the [Resolutions] section describes.
  static constexpr int32_t kResolutionFeature = 94;

  // One declared feature as the device describes it.
  struct DeclaredFeature {
    int32_t feature = 0;
    std::vector<FeatureIdWithContext> paths;  // where it is declared
    std::vector<ValueId> offered;             // options only; may be empty
    bool hasDefault = false;
    LONG defaultNumber = 0;                   // option value id, integer, or bool 0/1
    CXString defaultText;                     // strings
  };

  // The form the driver uses: the printer's name, its handle and its product data (not
  // owned, may be null: the device then declares nothing). The other arguments are kept
  // for the callers' signature.
  DeviceInterface(const CXString& printerName, const CXString& dataFile, HANDLE printer, LONG a, LONG b,
                  ProductData* productData, void* reserved, const CXString& c, const CXString& d, bool flag);
  explicit DeviceInterface(ProductData* productData);

  // Length and character rules of a string or bytes feature at a path (passcodes).
  struct StringRule {
    FeatureIdWithContext path;
    int32_t minCharacters = 0;
    int32_t maxCharacters = 0;
    CXString supported;
  };

  // The range a device allows for an integer feature, or a dimension feature (copies,
  // custom paper width and length), at a path.
  struct RangeRule {
    FeatureIdWithContext path;
    double minimum = 0;
    double maximum = 0;
    bool dimension = false;  // millimetres; else whole numbers
  };

  // What the device declares (built from the product data at construction).
  const std::vector<DeclaredFeature>& GetDeclaredFeatures() const { return features_; }
  const std::vector<StringRule>& GetStringRules() const { return stringRules_; }
  const std::vector<RangeRule>& GetRangeRules() const { return rangeRules_; }
  const std::vector<Resolution>& GetResolutions() const { return resolutions_; }
  const Resolution& GetDefaultResolution() const { return defaultResolution_; }
  // Product entries that were left out, one line each.
  const std::vector<std::string>& GetProblems() const { return problems_; }
  const CXString& GetPrinterName() const { return printerName_; }
  HANDLE GetPrinterHandle() const { return printer_; }

  // DataSource: declares the features, their values, defaults and string rules.
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override;

 private:
  void Describe(ProductData* productData);

  CXString printerName_;
  HANDLE printer_ = nullptr;
  std::vector<DeclaredFeature> features_;
  std::vector<StringRule> stringRules_;
  std::vector<RangeRule> rangeRules_;
  std::vector<Resolution> resolutions_;
  Resolution defaultResolution_;
  std::vector<std::string> problems_;
};
