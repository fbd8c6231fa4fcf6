// A page-setting writer run over a catalogue model with a job's settings list, build after
// build on one list and PDEV, as the dispatcher runs it on a job and after a ResetPDEV.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "complugins/tamrix/insertion/insertion_fixture.h"
#include "complugins/tamrix/insertion/writer_fixture.h"
#include "complugins/tamrix/pdev/pdev_fixture.h"
#include "settings/vdevmode.h"
#include "tamrix/pdev/voempdevpcl.h"

namespace family_test {

using writer_test::Record;
using writer_test::Records;

// A builder whose whole job context a test sets.
class FamilyBuilder : public writer_test::WriterBuilder {
 public:
  using WriterBuilder::WriterBuilder;
  void SetPaperSource(int32_t v) { paperSource_ = v; }
  void SetFeature286(bool v) { feature286_ = v; }
  void SetSideJob(bool v) { sideJob_ = v; }
  void UseProductData(ProductData* p) { givenProductData_ = p; }
};

// MS codes as the test sets them, integer and option alike, for the layout rules too.
class Manager : public writer_test::FakeManager {
 public:
  int GetMsIntegerFeatureValue(int32_t code) override { return GetMsFeatureValueEnum(code); }
};

// The context of one build; the fields are what the job settings gave the builder.
struct Context {
  int32_t duplex = 5420;
  int32_t orientation = 5010;
  int32_t rotation = 5600;
  int32_t paperSource = 7165;
  int32_t colour = 5971;
  bool feature286 = false;
  bool sideJob = false;
};

class FamilyWriterTest : public ::testing::Test {
 protected:
  // Jobs on `model`, A4 at 600 dpi unless a test changes the MS codes.
  void Use(const std::string& model, uint32_t family) {
    product_ = writer_test::Model(model);
    module_ = std::make_unique<insertion_test::FakeModule>(&product_);
    manager_.codes = {{3, 5010}, {8, 5023}, {12, 9}, {13, 2100}, {14, 2970}};
    family_ = family;
    list_ = PdlInsertionList();
    pdev_ = std::make_unique<VOemPdevPcl>();
  }
  // One build of `writer` with `settings` and `context`; a later call is a rebuild.
  void Build(bool pcl5, const AttributeBytesIndexedList& settings, const Context& context,
             const std::function<void(FamilyBuilder&)>& writer) {
    dm_ = std::make_unique<pdev_test::DevmodeBuffer>(pdev_test::DevmodeWith({{1, pdev_test::SettingsBytes(settings)}}));
    reader_ = std::make_unique<VDevmode>(dm_->devmode(), true);
    list_.BeginBuild();
    FamilyBuilder builder(module_.get());
    builder.Use(&list_, pcl5);
    builder.UseJob(pdev_.get(), reader_.get(), &manager_, &services_, nullptr);
    builder.UseProductData(&product_);
    builder.SetFamily(family_);
    builder.SetProductId(product_.GetPrinterProductUniqueId());
    builder.SetDuplex(context.duplex);
    builder.SetOrientation(context.orientation);
    builder.SetRotation(context.rotation);
    builder.SetPaperSource(context.paperSource);
    builder.SetColor(context.colour);
    builder.SetFeature286(context.feature286);
    builder.SetSideJob(context.sideJob);
    writer(builder);
    changed_ = builder.IsChanged();
    list_.FinishBuild();
  }
  // Writes every record due on `page` at the points these writers use; their ids in order.
  std::vector<LONG> Print(DWORD page) {
    std::vector<LONG> ids;
    PdlInsertion out;
    for (LONG point : {1, 4, 5, 6, 8, 9, 10, 13, 14, 30, 31})
      while (list_.FindInsertion(point, out, page)) ids.push_back(out.insertionId);
    return ids;
  }
  // Ids of the records waiting to be written again.
  std::vector<LONG> Unsent() const {
    std::vector<LONG> ids;
    for (const PdlInsertion& r : list_.GetRecords())
      if (!r.sent) ids.push_back(r.insertionId);
    return ids;
  }
  std::vector<Record> WithId(LONG id) const {
    std::vector<Record> out;
    for (const Record& r : Records(list_))
      if (r.id == id) out.push_back(r);
    return out;
  }
  std::vector<LONG> Ids() const {
    std::vector<LONG> ids;
    for (const Record& r : Records(list_)) ids.push_back(r.id);
    return ids;
  }

  ProductData product_;
  std::unique_ptr<insertion_test::FakeModule> module_;
  Manager manager_;
  insertion_test::FakeServices services_;
  std::unique_ptr<VOemPdevPcl> pdev_;
  std::unique_ptr<pdev_test::DevmodeBuffer> dm_;
  std::unique_ptr<VDevmode> reader_;
  PdlInsertionList list_;
  uint32_t family_ = 0;
  bool changed_ = false;
};

// A DocProp collection holding `options`.
inline AttributeBytesIndexedList Collection(const std::vector<std::pair<DWORD, DWORD>>& options) {
  return insertion_test::Options(options);
}

}  // namespace family_test
