// LayoutFeatureManager has two roles. The start of every page makes one on the stack to
// store the job-layout facts in the PDEV (items 8 and 32) from the driver's capability
// words and the page's settings. Given to a data-model manager, it is the layout data
// source: it declares the layout features with their ranges, values and defaults, and
// keeps the margins 422-425 and the media handler's default margins at the edge width of
// the default print language and controller family.
#pragma once

#include <cstdint>

#include "ddi/printoem.h"
#include "v2core/datasource.h"
#include "v2core/notifications.h"
#include "win/types.h"

class AttributeBytesReader;
class ProductData;

class LayoutFeatureManager : public DataSource, public IObserver {
 public:
  // The job-layout form of the page start: no product data, no job-layout features.
  LayoutFeatureManager() = default;
  // The data-source form: `productData` (may be null: the family then counts as unset)
  // gives the controller family; `declareJobLayoutFeatures` adds 216, 215, 217 and 813.
  LayoutFeatureManager(ProductData* productData, bool declareJobLayoutFeatures)
      : productData_(productData), declareJobLayoutFeatures_(declareJobLayoutFeatures) {}
  ~LayoutFeatureManager() override = default;
  LayoutFeatureManager(const LayoutFeatureManager&) = delete;
  LayoutFeatureManager& operator=(const LayoutFeatureManager&) = delete;

  // Reads the capability words of `printer` and the layout settings of `settings`.
  void InitializeJobLayout(HANDLE printer, AttributeBytesReader& settings);
  // Stores the job layout mode (0, 1 or 2) as item 8 and the second layout result (0 or
  // 1) as item 32 of the PDEV of `pdevobj`, from `settings` (the page's DEVMODE).
  void ApplyJobLayoutToPdevItems(PDEVOBJ pdevobj, AttributeBytesReader& settings);

  // DataSource: watches the print language (231) in the integrate phase.
  void RegisterForIntegrateSourceDataChanges(DataModelObserverInterfaces& observers) override;
  // DataSource: declarations, ranges, values and defaults of the layout features.
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override;
  // DataSource: drops the integrate-phase watch and watches the left margin (422).
  void RegisterForCurrentSettingsChanges(DataModelObserverInterfaces& observers) override;
  void SetFeatureServices(FeatureServices& services) override { services_ = &services; }
  // IObserver: sets the four margins to the edge width.
  void OnNotification(Notification& notification) override;
  CXString GetObserverClassNameHeirarchy() const override { return u"IObserver:LayoutFeatureManager"; }

  // The margin of every edge in 1/7200 inch: 1500 for PCL on family 8430, 1152 for PCL
  // on the other families, 0 for other print languages (defaults of 231 and 285).
  static LONG EdgeWidth(int32_t printLanguage, int32_t controllerFamily);

  uint64_t GetKindWord() const { return kindWord_; }
  bool IsDirectLayout() const { return directLayout_; }
  bool IsClientLayout() const { return clientLayout_; }
  bool IsSecondLayoutMode() const { return secondLayoutMode_; }

 private:
  FeatureServices* services_ = nullptr;                  // not owned
  ProductData* productData_ = nullptr;                   // not owned
  SourceDataIntegratorInterfaces* integrator_ = nullptr;  // not owned
  uint64_t kindWord_ = 0;        // capability word for the mask 0x7C0
  bool capability4000_ = false;  // bit 0x4000 of the word for the mask 0x6000
  bool directLayout_ = false;
  bool clientLayout_ = false;
  bool secondLayoutMode_ = false;
  bool declareJobLayoutFeatures_ = false;
};
