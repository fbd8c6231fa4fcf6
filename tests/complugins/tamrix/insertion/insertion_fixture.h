// Fakes for the job-settings builder's tests: tray services with set answers, a workflow
// module object with set device values, a builder that records the writers it runs, and
// a catalogue printer with an enabled PDEV and a job DEVMODE.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "complugins/tamrix/pdev/pdev_fixture.h"
#include "devmode/msfeaturemanager.h"
#include "settings/applicationfeatureservices.h"
#include "settings/vdevmode.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/pdev/pdlinsertionlist.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "v2util/globalcaches.h"
#include "v2util/productdata.h"
#include "workflow/workflowmodule.h"

namespace insertion_test {

// Tray services whose answers the test sets; every other question goes to the real ones.
class FakeServices : public ApplicationFeatureServices {
 public:
  FakeServices() : ApplicationFeatureServices(nullptr, nullptr) {}
  std::map<int32_t, int32_t> mediaForTray;            // tray value -> its media type (5001 when absent)
  std::map<int32_t, int32_t> binForTray;              // tray value -> bin (0 when absent)
  std::map<int32_t, int32_t> trayForBin{{15, 7165}};  // bin -> tray value (0 when absent)
  bool hasMappings = false;
  CXString mappingName;
  std::vector<InputBinRecord> mappings;

  int32_t GetMediaTypeForTrayValue(const ValueId& tray) override {
    auto it = mediaForTray.find(tray.GetValueEnum());
    return it == mediaForTray.end() ? 5001 : it->second;
  }
  int32_t GetBinForTrayValue(const ValueId& tray, bool) override {
    auto it = binForTray.find(tray.GetValueEnum());
    return it == binForTray.end() ? 0 : it->second;
  }
  ValueId GetTrayValueForBin(int32_t bin) override {
    auto it = trayForBin.find(bin);
    return it == trayForBin.end() ? ValueId(0) : ValueId(it->second);
  }
  bool HasTrayMappings() override { return hasMappings; }
  void GetTrayMappings(std::vector<InputBinRecord>& out) override { out = mappings; }
  CXString GetTrayMappingName() override { return mappingName; }
  CXString DescribeBinMapping(int32_t bin) override {
    CXString text;
    text.Format(u"Bin (%d)", bin);
    return text;
  }
};

// A workflow module object with the product data of a model and set device values.
class FakeModule final : public WorkflowModuleObject {
 public:
  explicit FakeModule(ProductData* productData) : productData_(productData) {}
  ProductData* GetProductData() override { return productData_; }
  uint32_t GetDeviceValue(HANDLE, DWORD kind, CXString&, bool* flag) override {
    if (flag) *flag = false;
    queries.push_back(kind);
    auto it = values.find(kind);
    return it == values.end() ? kFirstNewValueId : it->second;
  }
  // Whether the module writes cover pages itself: the product's cover-page check, as the
  // stand-in module answers.
  bool QueryCoverPage(HANDLE, DWORD, bool* flag) override {
    const bool writesCover = productData_ && productData_->GetWorkflowCoverPageCheck();
    if (flag) *flag = writesCover;
    return writesCover;
  }
  std::map<DWORD, uint32_t> values;  // kind -> value id
  std::vector<DWORD> queries;        // kinds asked, in order

 private:
  ProductData* productData_;
};

// A builder whose writers record their calls instead of queueing; its context can be set.
class RecordingBuilder : public VPCLInsertionCode {
 public:
  using VPCLInsertionCode::VPCLInsertionCode;
  std::vector<std::string> calls;
  ProductData* sessionProduct = nullptr;

  void SetPcl5(bool pcl5) { pcl5_ = pcl5; }
  void SetPartnerApi(bool partner) { usesPartnerApi_ = partner; }

  bool InsertTrayMappingComments(bool wrap, int32_t point) override {
    return Call("TrayMappingComments(" + std::to_string(wrap) + "," + std::to_string(point) + ")");
  }
  bool InsertOidCommentHeader() override { return Call("OidCommentHeader"); }
  bool InsertPartnerApiHeader() override { return Call("PartnerApiHeader"); }
  bool InsertJobAttributeHeader(int32_t pdl) override {
    return Call("JobAttributeHeader(" + std::to_string(pdl) + ")");
  }
  bool InsertPcl5Framing() override { return Call("Pcl5Framing"); }
  bool InsertPclXlFraming() override { return Call("PclXlFraming"); }
  bool InsertImageAssistMarker(int32_t pdl) override { return Call("ImageAssistMarker(" + std::to_string(pdl) + ")"); }
  bool InsertXlSessionHeader(ProductData* productData) override {
    sessionProduct = productData;
    return Call("XlSessionHeader");
  }
  bool InsertXlSetRop() override { return Call("XlSetRop"); }
  bool InsertPageSizeCommands(int32_t pdl, bool tokens, bool edge, int32_t id, int32_t point) override {
    char text[64];
    std::snprintf(text, sizeof text, "PageSize(%d,%d,%d,%d,%d)", pdl, tokens, edge, id, point);
    return Call(text);
  }
  bool InsertVcptPcl5Job() override { return Call("VcptPcl5Job"); }
  bool InsertVcptPclXlJob() override { return Call("VcptPclXlJob"); }
  bool InsertFamilyAJobSettings() override { return Call("FamilyAJobSettings"); }
  bool InsertFamilyAPcl5Settings() override { return Call("FamilyAPcl5Settings"); }
  bool InsertFamilyAPclXlSettings() override { return Call("FamilyAPclXlSettings"); }
  bool InsertFamilyBJobSettings() override { return Call("FamilyBJobSettings"); }
  bool InsertFamilyBPcl5Settings() override { return Call("FamilyBPcl5Settings"); }
  bool InsertFamilyBPclXlSettings() override { return Call("FamilyBPclXlSettings"); }
  bool InsertFamilyCPcl5Settings() override { return Call("FamilyCPcl5Settings"); }
  bool InsertFamilyCPclXlSettings() override { return Call("FamilyCPclXlSettings"); }
  bool InsertFamilyDPcl5Settings() override { return Call("FamilyDPcl5Settings"); }
  bool InsertFamilyDPclXlSettings() override { return Call("FamilyDPclXlSettings"); }
  bool InsertFamilyEJobSettings() override { return Call("FamilyEJobSettings"); }
  bool InsertFamilyEPcl5Settings() override { return Call("FamilyEPcl5Settings"); }
  bool InsertFamilyEPclXlSettings() override { return Call("FamilyEPclXlSettings"); }

 private:
  bool Call(const std::string& name) {
    calls.push_back(name);
    return true;
  }
};

// A builder that keeps the real writers and lets a test set the context they read.
class ContextBuilder : public VPCLInsertionCode {
 public:
  using VPCLInsertionCode::VPCLInsertionCode;
  void Use(PdlInsertionList* list, ApplicationFeatureServices* services, bool pcl5) {
    list_ = list;
    services_ = services;
    pcl5_ = pcl5;
  }
  // The product facts the finishing gate reads.
  void UseProduct(MsFeatureManager* manager, uint32_t family, const CXString& productId) {
    featureManager_ = manager;
    family_ = family;
    productId_ = productId;
  }
};

// The DocProp option settings of a job, by feature.
inline AttributeBytesIndexedList Options(const std::vector<std::pair<DWORD, DWORD>>& options) {
  AttributeBytesIndexedList list;
  for (const auto& [feature, value] : options) list.SetAttributeBytes(feature, AttributeBytesOptionValue(value));
  return list;
}

// The public DEVMODE fields the feature manager reads for the builder.
struct PublicFields {
  SHORT orientation = DMORIENT_PORTRAIT;
  SHORT copies = 1;
  SHORT collate = DMCOLLATE_TRUE;
  SHORT defaultSource = 15;  // the form source: automatic selection
  SHORT color = DMCOLOR_MONOCHROME;
  SHORT duplex = DMDUP_SIMPLEX;
  std::optional<SHORT> paperSize;   // a Windows paper-size code
  SHORT paperWidth = 0, paperLength = 0;  // tenths of a millimetre, without their field bits
  std::optional<SHORT> resolution;  // dots per inch, both directions
};

// A catalogue printer with its driver kind, an enabled PDEV, the job's DEVMODE with a
// settings list, and the reader, feature manager and module object a build takes.
class BuildFixture : public pdev_test::PdevPrinter {
 protected:
  void SetUp() override { GlobalCaches::ClearAll(); }
  void TearDown() override {
    manager_.reset();
    reader_.reset();
    pdev_.reset();
    plugin_.reset();
    PdevPrinter::TearDown();
  }

  // `model` printed through its `kind` driver (0x80 PCL 5, 0x40 PCL XL) with `settings`.
  void Prepare(const std::string& model, uint64_t kind, const AttributeBytesIndexedList& settings,
               const PublicFields& fields = {}) {
    UsePrinter(model, kind);
    dm_ = std::make_unique<pdev_test::DevmodeBuffer>(pdev_test::DevmodeWith({{1, pdev_test::SettingsBytes(settings)}}));
    DEVMODEW* dm = dm_->devmode();
    dm->dmFields |= DM_ORIENTATION | DM_COPIES | DM_COLLATE | DM_DEFAULTSOURCE | DM_COLOR | DM_DUPLEX;
    dm->dmOrientation = fields.orientation;
    dm->dmCopies = fields.copies;
    dm->dmCollate = fields.collate;
    dm->dmDefaultSource = fields.defaultSource;
    dm->dmColor = fields.color;
    dm->dmDuplex = fields.duplex;
    if (fields.paperSize) {
      dm->dmFields |= DM_PAPERSIZE;
      dm->dmPaperSize = *fields.paperSize;
      dm->dmPaperWidth = fields.paperWidth;
      dm->dmPaperLength = fields.paperLength;
    }
    if (fields.resolution) {
      dm->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
      dm->dmPrintQuality = *fields.resolution;
      dm->dmYResolution = *fields.resolution;
    }
    devobj_.dwSize = sizeof devobj_;
    devobj_.hPrinter = use_;
    devobj_.pPublicDM = dm;
    // A fresh plug-in object: its workflow module (and the product data the PDEV takes from
    // it) is that of this model, not of the printer's model in an earlier build.
    pdev_.reset();
    plugin_ = std::make_unique<pdev_test::FakePlugin>();
    pdev_ = std::make_unique<VOemPdevPcl>();
    gdiInfo_ = GDIINFO{};
    devInfo_ = DEVINFO{};
    devInfo_.iDitherFormat = BMF_1BPP;
    pdev_->Enable(*plugin_, nullptr, nullptr, &devobj_, nullptr, 0, nullptr, sizeof gdiInfo_, &gdiInfo_, sizeof devInfo_,
                  &devInfo_, &enableData_, kHooks);
    devobj_.pdevOEM = pdev_.get();
    reader_ = std::make_unique<VDevmode>(dm, true);
    manager_.reset(CreateMsFeatureManager(use_, *reader_, 3, nullptr, nullptr));
    ASSERT_NE(manager_, nullptr);
    manager_->SetApplicationFeatureServices(&services_);
    ASSERT_TRUE(product_.LoadFromFolder(ProductData::FindModelFolder("", model))) << product_.GetLoadError();
    module_ = std::make_unique<FakeModule>(&product_);
    list_ = PdlInsertionList();
    list_.BeginBuild();
  }

  // Runs a build with `builder` over the prepared job.
  bool Build(VPCLInsertionCode& builder, const CXString& owner = u"owner") {
    return builder.BuildInsertions(&devobj_, pdev_.get(), reader_.get(), manager_.get(), nullptr, &list_,
                                   pdev_->GetProductData(), owner, &services_);
  }

  // The job's settings as a fresh reader of the DEVMODE sees them.
  AttributeBytesIndexedList StoredSettings() {
    VDevmode fresh(dm_->devmode(), true);
    const AttributeBytesIndexedList* list = fresh.GetDocPropIndexedListConst();
    return list ? *list : AttributeBytesIndexedList();
  }

  static constexpr DRVFN kHooks[15] = {{19, nullptr}, {18, nullptr}, {20, nullptr}, {23, nullptr}, {31, nullptr},
                                       {33, nullptr}, {32, nullptr}, {24, nullptr}, {35, nullptr}, {34, nullptr},
                                       {37, nullptr}, {69, nullptr}, {70, nullptr}, {74, nullptr}, {76, nullptr}};
  std::unique_ptr<pdev_test::FakePlugin> plugin_;
  DEVOBJ devobj_{};
  GDIINFO gdiInfo_{};
  DEVINFO devInfo_{};
  DRVENABLEDATA enableData_{0x20000, 0, nullptr};
  std::unique_ptr<pdev_test::DevmodeBuffer> dm_;
  std::unique_ptr<VOemPdevPcl> pdev_;
  std::unique_ptr<VDevmode> reader_;
  std::unique_ptr<MsFeatureManager> manager_;
  FakeServices services_;
  ProductData product_;
  std::unique_ptr<FakeModule> module_;
  PdlInsertionList list_;
};

}  // namespace insertion_test
