// ApplicationFeatureServices, page sizes: lookups by MS id, form name and dimensions,
// the device paper list and how it aligns the dictionary, custom sizes, the spooler-form
// fallback, type tests and the choice of one page size.
#include <gtest/gtest.h>

#include <functional>

#include "complugins/settings/applicationfeatureservices_fixture.h"
#include "v2core/featureservices.h"
#include "v2util/productdata.h"
#include "v2util/productstringloader.h"

namespace {

using afs_test::Mm;
using afs_test::Paper;
using afs_test::Tenths;

class PageSizeServices : public afs_test::ServicesFixture {
 protected:
  // The device list of most cases: A4 under another name, a spooler form, the
  // custom-size placeholder (form 2) and a device custom size.
  void SetDevicePapers() {
    reader.SetPapers({
        Paper(9, 9, 2100, 2970, 6436, kPageSizeTypeStandard, u"A4 Plain"),
        Paper(300, 300, 900, 1300, 0, kPageSizeTypeSpoolerForm, u"Badge"),
        Paper(256, 2, 0, 0, 0, kPageSizeTypeFiller, u"Custom"),
        Paper(10005, 0, 1000, 1500, 0, kPageSizeTypeCustom, u"Card"),
    });
  }
};

struct LookupCase {
  const char* what;
  std::function<std::vector<PageSize>(ApplicationFeatureServicesBase&)> lookup;
  std::vector<int32_t> expected;
};

TEST_F(PageSizeServices, StandardSizesAreFoundByMsIdNameAndDimensions) {
  const LookupCase cases[] = {
      {"MS id 9", [](auto& s) { return s.GetPageSizesByMsId(9, false); }, {6436}},
      {"MS id 1", [](auto& s) { return s.GetPageSizesByMsId(1, false); }, {6430}},
      {"MS id 34", [](auto& s) { return s.GetPageSizesByMsId(34, true); }, {6446}},
      {"MS id 0", [](auto& s) { return s.GetPageSizesByMsId(0, false); }, {}},
      {"negative MS id", [](auto& s) { return s.GetPageSizesByMsId(-3, false); }, {}},
      {"MS id past the forms", [](auto& s) { return s.GetPageSizesByMsId(200, false); }, {}},
      {"name", [](auto& s) { return s.GetPageSizesByName(u"A4"); }, {6436}},
      {"name, other case", [](auto& s) { return s.GetPageSizesByName(u"letter"); }, {6430}},
      {"empty name", [](auto& s) { return s.GetPageSizesByName(u""); }, {}},
      {"unknown name", [](auto& s) { return s.GetPageSizesByName(u"Napkin"); }, {}},
      {"A4 in mm", [](auto& s) { return s.GetPageSizesByDimensions(Mm(210), Mm(297), true, false); }, {6436}},
      {"Letter in tenths", [](auto& s) { return s.GetPageSizesByDimensions(Tenths(2159), Tenths(2794), true, false); },
       {6430}},
      {"A4 landscape", [](auto& s) { return s.GetPageSizesByDimensions(Mm(297), Mm(210), false, false); }, {}},
  };
  for (const LookupCase& c : cases) EXPECT_EQ(Ids(c.lookup(*api)), c.expected) << c.what;
}

// An id that is no page size answers the no page size, never null.
TEST_F(PageSizeServices, NoMatchAnswersValue5001WithZeroSize) {
  for (int32_t id : {9999, 5001, 0}) {
    const PageSize page = api->GetPageSize(ValueId(id));
    EXPECT_EQ(page.GetValueId(), ValueId(ValueId::kNotSet)) << id;
    EXPECT_EQ(PageSizeDictionary::Micrometres(page.GetWidth()), 0.0) << id;
    EXPECT_EQ(PageSizeDictionary::Micrometres(page.GetLength()), 0.0) << id;
  }
  EXPECT_EQ(api->GetPageSizeFrom(nullptr, ValueId(6436)).GetValueId(), ValueId(ValueId::kNotSet));
  EXPECT_FALSE(api->IsPageSizeAvailable(ValueId(9999)));
  EXPECT_FALSE(api->AnyPageSizeExists(Mm(11), Mm(13)));
}

TEST_F(PageSizeServices, DevicePapersAlignTheMainDictionary) {
  SetDevicePapers();
  api->LoadDevicePaperList(false, false);
  ASSERT_EQ(services->GetDevicePaperList().size(), 4u);
  EXPECT_TRUE(services->IsPaperListLoaded());

  // The spooler form became a page size of its own, found by its MS id and form name.
  const std::vector<PageSize> badge = api->GetPageSizesByMsId(300, true);
  ASSERT_EQ(badge.size(), 1u);
  EXPECT_EQ(badge[0].GetType(), kPageSizeTypeSpoolerForm);
  EXPECT_EQ(badge[0].GetMsFormName(), CXString(u"Badge"));
  EXPECT_EQ(Ids(api->GetPageSizesByName(u"Badge")), Ids(badge));
  EXPECT_EQ(Ids(api->GetPageSizesByDimensions(Tenths(900), Tenths(1300), true, false)), Ids(badge));
  // A standard size under another device name carries that name as its form name.
  EXPECT_EQ(api->GetPageSizeDictionary(true)->GetPageSizeEntryRef(6436)->GetMsFormName(), CXString(u"A4 Plain"));
  // The spooler process keeps the device's custom size.
  const std::vector<PageSize> card = api->GetPageSizesByMsId(10005, true);
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(card[0].GetType(), kPageSizeTypeCustom);

  // Loading again by force adds nothing twice.
  const size_t entries = api->GetPageSizesByType(kPageSizeGroupUserDefined).size();
  api->LoadDevicePaperList(true, false);
  api->LoadDevicePaperList(true, true);
  EXPECT_EQ(api->GetPageSizesByType(kPageSizeGroupUserDefined).size(), entries);
}

TEST_F(PageSizeServices, DeviceCustomSizesStayWithTheSpooler) {
  SetContext(winstub::ProcessContext::Application);
  SetDevicePapers();
  EXPECT_TRUE(api->GetPageSizesByMsId(10005, true).empty());
  EXPECT_EQ(api->GetPageSizesByMsId(300, true).size(), 1u);
}

// A forged record count is refused: the device list stays empty and nothing is read
// past the group's bytes (AddressSanitizer would report it).
TEST_F(PageSizeServices, AForgedPaperCountGivesNoDeviceList) {
  reader.SetPapers({Paper(300, 300, 900, 1300, 0, kPageSizeTypeSpoolerForm, u"Badge")}, 40);
  api->LoadDevicePaperList(true, false);
  EXPECT_TRUE(services->GetDevicePaperList().empty());
  EXPECT_FALSE(services->IsPaperListLoaded());
  EXPECT_TRUE(api->GetPageSizesByMsId(300, true).empty());
}

TEST_F(PageSizeServices, MsIdLookupFallsBackToDeviceListThenSpoolerForms) {
  // Form 2 is "Letter Small", Letter's size; form 15 "Quarto" is no standard size.
  EXPECT_EQ(Ids(api->GetPageSizesByMsId(2, false)), std::vector<int32_t>{6430});
  EXPECT_TRUE(api->GetPageSizesByMsId(2, true).empty());
  const std::vector<PageSize> quarto = api->GetPageSizesByMsId(15, false);
  ASSERT_EQ(quarto.size(), 1u);
  EXPECT_EQ(quarto[0].GetType(), kPageSizeTypeUserCustom);

  // The device's custom-size placeholder claims form 2: the lookup ends empty.
  SetDevicePapers();
  api->RefreshServices();
  EXPECT_TRUE(api->GetPageSizesByMsId(2, false).empty());

  // A device record tying a form number to a size; one whose value is no size adds nothing.
  reader.SetPapers({Paper(11, 301, 1480, 2100, 6437, kPageSizeTypeStandard, u"A5"),
                    Paper(0, 302, 1000, 1000, 0, kPageSizeTypeStandard, u"Odd")});
  api->RefreshServices();
  EXPECT_EQ(Ids(api->GetPageSizesByMsId(301, true)), std::vector<int32_t>{6437});
  EXPECT_TRUE(api->GetPageSizesByMsId(302, true).empty());
}

TEST_F(PageSizeServices, SpoolerFormFallbackReachesTheLastForm) {
  const DWORD forms = 118;  // the built-in forms database
  EXPECT_FALSE(api->GetPageSizesByMsId(forms, false).empty());
  EXPECT_TRUE(api->GetPageSizesByMsId(forms + 1, false).empty());
}

// A form name the device list gives is found without loading the list first.
TEST_F(PageSizeServices, NameLookupLoadsTheDeviceList) {
  SetDevicePapers();
  EXPECT_EQ(api->GetPageSizesByName(u"Badge").size(), 1u);
}

TEST_F(PageSizeServices, DeviceRecordGivesAStandardSizeWithoutMsIdItsMsId) {
  reader.SetPapers({Paper(150, 0, 3200, 4500, 6457, kPageSizeTypeStandard, u"SRA3"),
                    Paper(99, 0, 2100, 2970, 6436, kPageSizeTypeStandard, u"A4")});
  api->LoadDevicePaperList(true, false);
  const PageSizeDictionary* dictionary = api->GetPageSizeDictionary(true);
  EXPECT_EQ(dictionary->GetPageSizeEntryRef(6457)->GetMsId(), 150);
  EXPECT_EQ(dictionary->GetPageSizeEntryRef(6436)->GetMsId(), 9);  // one it has stays
}

TEST_F(PageSizeServices, LetterAndA4NeverTouchTheDeviceList) {
  SetDevicePapers();
  EXPECT_EQ(Ids(api->GetPageSizesByMsId(9, false)), std::vector<int32_t>{6436});
  EXPECT_EQ(Ids(api->GetPageSizesByMsId(1, false)), std::vector<int32_t>{6430});
  api->GetPageSize(6430);
  EXPECT_EQ(reader.capsLoads, 0);
  EXPECT_FALSE(services->IsPaperListLoaded());
  api->ClearPaperList();
  EXPECT_EQ(api->GetPageSize(6436).GetValueId(), ValueId(6436));
}

// Custom sizes stay in the dictionary: asked again they are found, not added again,
// and a name keeps its MS id.
TEST_F(PageSizeServices, CustomSizesAreKeptWithStableMsIds) {
  const std::vector<PageSize> added = api->GetPageSizesByDimensions(Mm(100), Mm(200), true, true);
  ASSERT_EQ(added.size(), 1u);
  const PageSize custom = added[0];
  EXPECT_EQ(custom.GetType(), kPageSizeTypeUserCustom);
  EXPECT_GE(custom.GetMsId(), 10000);
  EXPECT_FALSE(custom.GetDisplayString().IsEmpty());
  EXPECT_EQ(Ids(api->GetPageSizesByDimensions(Mm(100), Mm(200), true, true)), Ids(added));
  EXPECT_EQ(Ids(api->GetPageSizesByMsId(custom.GetMsId(), true)), Ids(added));
  EXPECT_TRUE(api->IsUserDefinedMsId(custom.GetMsId()));

  const PageSize a = api->AddCustomPageSize(Mm(50), Mm(60), u"Label", 0, kPageSizeTypeUserCustom, false);
  const PageSize b = api->AddCustomPageSize(Mm(50), Mm(60), u"Label", -4, kPageSizeTypeUserCustom, false);
  const PageSize c = api->AddCustomPageSize(Mm(70), Mm(80), u"Tag", 0, kPageSizeTypeUserCustom, false);
  EXPECT_EQ(a.GetMsId(), b.GetMsId());
  EXPECT_NE(a.GetMsId(), c.GetMsId());
  EXPECT_EQ(Ids(api->GetPageSizesByName(u"Label")), std::vector<int32_t>{a.GetValueId().GetValueEnum()});
  EXPECT_EQ(api->AddCustomPageSize(Mm(70), Mm(80), u"Tag", 12345, kPageSizeTypeUserCustom, false).GetMsId(), 12345);
}

TEST_F(PageSizeServices, ADeletedSizeIsUnlistedUntilAskedForById) {
  PageSizeDictionary* main = api->GetPageSizeDictionary(true);
  PageSizeDictionaryEntry legal = *main->GetPageSizeEntryRef(6432);
  legal.SetFlaggedForDeletion(true);
  ASSERT_TRUE(main->ReplaceEntry(legal));
  EXPECT_TRUE(api->GetPageSizesByMsId(5, true).empty());
  EXPECT_EQ(api->GetPageSizesByType(kPageSizeTypeUserCustom).size(), 0u);

  const PageSize back = api->GetPageSize(6432);
  EXPECT_EQ(back.GetType(), kPageSizeTypeUserCustom);
  EXPECT_EQ(Ids(api->GetPageSizesByMsId(5, true)), std::vector<int32_t>{6432});
  EXPECT_EQ(Ids(api->GetPageSizesByType(kPageSizeTypeUserCustom)), std::vector<int32_t>{6432});
}

TEST_F(PageSizeServices, FilterWithoutModelKeepsDeviceSizes) {
  SetDevicePapers();
  // A size without MS id, only in the main dictionary.
  api->AddPageSize(Mm(123), Mm(177), ValueId(kPageSizeKindValue), false, 0, u"");
  EXPECT_EQ(api->GetPageSizesByDimensions(Mm(123), Mm(177), false, false).size(), 1u);
  EXPECT_TRUE(api->GetPageSizesByDimensions(Mm(123), Mm(177), true, false).empty());
}

struct TypeCase {
  std::vector<int32_t> pages;
  int32_t type;
  bool expected;
};

TEST_F(PageSizeServices, TypeTests) {
  const TypeCase cases[] = {
      {{}, kPageSizeTypeStandard, false},
      {{6446, 6441}, kPageSizeTypeStandardEnvelope, false},  // the first envelope decides
      {{6441, 6446}, kPageSizeTypeStandardEnvelope, true},
      {{6436, 6446}, kPageSizeGroupStandard, true},
      {{6436}, kPageSizeGroupUserDefined, false},
      {{6436}, kPageSizeTypeDeviceForm, false},
  };
  for (const TypeCase& c : cases) {
    std::vector<PageSize> list;
    for (int32_t id : c.pages) list.push_back(api->GetPageSize(id));
    EXPECT_EQ(api->ContainsPageSizeOfType(list, c.type), c.expected) << c.type << " of " << c.pages.size();
  }
  EXPECT_TRUE(api->ContainsUserDefinedPageSize({}, 9));
  EXPECT_FALSE(api->ContainsUserDefinedPageSize({api->GetPageSize(6436)}, 9));
  EXPECT_TRUE(api->ContainsUserDefinedPageSize({api->GetPageSize(6436)}, 10000));
  EXPECT_TRUE(api->IsUserDefinedMsId(10000));
  EXPECT_FALSE(api->IsUserDefinedMsId(9));
}

TEST_F(PageSizeServices, MeasurementSystemFollowsTheCountryOnce) {
  SetCountry(1);
  EXPECT_EQ(api->GetMeasurementSystem(), ValueId(kMeasurementInch));
  SetCountry(49);
  EXPECT_EQ(api->GetMeasurementSystem(), ValueId(kMeasurementInch));  // kept for the object's life
  ApplicationFeatureServices metric(nullptr, nullptr, nullptr, h_);
  EXPECT_EQ(static_cast<ApplicationFeatureServicesBase&>(metric).GetMeasurementSystem(), ValueId(kMeasurementMetric));
}

struct SelectCase {
  const char* what;
  std::vector<int32_t> candidates;
  int32_t current;
  int32_t expected;
};

TEST_F(PageSizeServices, SelectPageSizeWithoutModel) {
  const PageSize custom = api->AddCustomPageSize(Mm(50), Mm(60), u"Label", 0, kPageSizeTypeUserCustom, false);
  const int32_t customId = custom.GetValueId().GetValueEnum();
  const SelectCase cases[] = {
      {"one candidate", {6441}, 5001, 6441},
      {"envelope for 6806", {6436, 6441, 6430}, 6806, 6441},
      {"first standard size", {6441, 6436, 6430}, 5001, 6436},
      {"last non-envelope before a standard one", {6441, customId, 6442}, 5001, customId},
      {"only envelopes", {6441, 6442}, 5001, 6441},
  };
  for (const SelectCase& c : cases) {
    std::vector<PageSize> list;
    for (int32_t id : c.candidates) list.push_back(api->GetPageSize(id));
    const std::vector<PageSize> before = list;
    // Without feature services the default-paper preference has nothing to ask.
    EXPECT_EQ(api->SelectPageSize(Mm(1), Mm(1), c.current, true, &list).GetValueId(), ValueId(c.expected)) << c.what;
    EXPECT_EQ(Ids(list), Ids(before)) << c.what;
  }
  // No candidates: the sheet's own sizes, a custom one when none matches.
  EXPECT_EQ(api->SelectPageSize(Mm(210), Mm(297), 5001, false, nullptr).GetValueId(), ValueId(6436));
  EXPECT_EQ(api->SelectPageSize(Mm(50), Mm(60), 5001, false, nullptr).GetValueId(), ValueId(customId));
}

class PageSizeServicesWithModel : public PageSizeServices {
 protected:
  void SetUp() override {
    PageSizeServices::SetUp();
    model = std::make_unique<afs_test::Model>(api);
    ASSERT_NE(services->GetFeatureServices(), nullptr);
  }
  void TearDown() override {
    model.reset();
    PageSizeServices::TearDown();
  }
  std::unique_ptr<afs_test::Model> model;
};

TEST_F(PageSizeServicesWithModel, SelectPageSizeAsksTheModel) {
  std::vector<PageSize> list = {api->GetPageSize(6441), api->GetPageSize(6437), api->GetPageSize(6435)};
  // The default paper decides, whatever the candidates.
  model->defaults().GetOptionFeature(FeatureIdWithContext{210, 238}).SetValue(ValueId(kMeasurementMetric));
  EXPECT_EQ(api->SelectPageSize(Mm(1), Mm(1), 5001, true, &list).GetValueId(), ValueId(6436));
  model->defaults().GetOptionFeature(FeatureIdWithContext{210, 238}).SetValue(ValueId(kMeasurementInch));
  EXPECT_EQ(api->SelectPageSize(Mm(1), Mm(1), 5001, true, &list).GetValueId(), ValueId(6430));
  // The current page size wins the scan, but not over an envelope for 6806.
  model->features().GetOptionFeature(FeatureIdWithContext{477, 210, 168}).SetValue(ValueId(6435));
  EXPECT_EQ(api->SelectPageSize(Mm(1), Mm(1), 5001, false, &list).GetValueId(), ValueId(6435));
  EXPECT_EQ(api->SelectPageSize(Mm(1), Mm(1), 6806, false, &list).GetValueId(), ValueId(6441));
}

TEST_F(PageSizeServicesWithModel, OneCandidateIsTheChoiceWhateverTheModelPrefers) {
  std::vector<PageSize> list = {api->GetPageSize(6441)};
  model->defaults().GetOptionFeature(FeatureIdWithContext{210, 238}).SetValue(ValueId(kMeasurementMetric));
  EXPECT_EQ(api->SelectPageSize(Mm(1), Mm(1), 5001, true, &list).GetValueId(), ValueId(6441));
}

// With the data model's feature services the device list is read only when forced.
TEST_F(PageSizeServicesWithModel, DeviceListIsReadOnlyWhenForced) {
  SetDevicePapers();
  api->LoadDevicePaperList(false, false);
  EXPECT_TRUE(services->GetDevicePaperList().empty());
  api->LoadDevicePaperList(true, false);
  EXPECT_EQ(services->GetDevicePaperList().size(), 4u);
}

TEST_F(PageSizeServicesWithModel, CustomSizesJoinTheModelAndFilterByIt) {
  SetDevicePapers();
  api->LoadDevicePaperList(true, false);
  const PageSize custom = api->AddCustomPageSize(Mm(50), Mm(60), u"", 0, kPageSizeTypeUserCustom, true);
  std::vector<ValueId> offered;
  model->definitions().ReadOptionValues(FeatureIdWithContext{210, 168}, offered);
  EXPECT_NE(std::find(offered.begin(), offered.end(), custom.GetValueId()), offered.end());
  EXPECT_EQ(Ids(api->GetPageSizesByDimensions(Mm(50), Mm(60), true, false)),
            std::vector<int32_t>{custom.GetValueId().GetValueEnum()});
  // The device's form is not offered by the model: filtered out.
  EXPECT_TRUE(api->GetPageSizesByDimensions(Tenths(900), Tenths(1300), true, false).empty());
  EXPECT_EQ(api->GetPageSizesByDimensions(Tenths(900), Tenths(1300), false, false).size(), 1u);
}

}  // namespace

namespace {

class PageSizeServicesWithProduct : public afs_test::PrinterFixture {};

// Custom sizes are named by the product's format around the size text; a device's own
// spooler form is named the same way.
TEST_F(PageSizeServicesWithProduct, CustomSizesTakeTheProductsName) {
  ProductData product;
  ASSERT_TRUE(product.Initialize(h_, CXString(), 4, CXString()));
  ProductStringLoader strings(&product);
  SetCountry(49);
  ApplicationFeatureServices services(&product, &strings, nullptr, h_);
  ApplicationFeatureServicesBase& api = services;
  EXPECT_EQ(api.AddCustomPageSize(Mm(100), Mm(200), u"", 0, kPageSizeTypeUserCustom, false).GetDisplayString(),
            CXString(u"Custom size (100 x 200 mm)"));
  EXPECT_EQ(api.AddPageSize(Mm(90), Mm(140), ValueId(kMeasurementMetric), true, 300, u"Badge").GetDisplayString(),
            CXString(u"Custom size (90 x 140 mm)"));
  EXPECT_TRUE(api.AddPageSize(Mm(91), Mm(141), ValueId(kMeasurementMetric), false, 301, u"Badge 2")
                  .GetEntry()
                  .GetOverrideDisplayString()
                  .IsEmpty());
}

// Without a printer there is no forms database to fall back to.
TEST_F(PageSizeServicesWithProduct, NoSpoolerFormsWithoutAPrinter) {
  ApplicationFeatureServices services(nullptr, nullptr, nullptr, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(static_cast<ApplicationFeatureServicesBase&>(services).GetPageSizesByMsId(2, false).empty());
}

}  // namespace
