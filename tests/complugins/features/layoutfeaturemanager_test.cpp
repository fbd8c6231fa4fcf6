// The job-layout items that every page start stores in the PDEV.
#include "features/layoutfeaturemanager.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "common/voempdev.h"
#include "complugins/settings/vdevmode_fixture.h"
#include "platform/workflow/workflow_fixture.h"
#include "settings/vdevmode.h"
#include "v2core/datamodelmanager.h"
#include "v2core/mediahandler.h"
#include "v2util/number.h"
#include "v2util/printdriver.h"
#include "win/environment.h"

namespace {

using vdevmode_test::DevmodeBuffer;

// One row of the job-layout table. The test puts word on the printer, booklet into setting 216,
// jobType into 36, and layout219 and layout751 into the settings of those numbers; spooler picks
// the process context, and item8 is what PDEV item 8 must hold afterwards.
struct LayoutCase {
  const char* name;
  uint64_t word;
  bool booklet;
  DWORD jobType, layout219, layout751;
  std::optional<DWORD> pageSize;  // option 168 inside collection 210; none: no collection
  bool spooler;
  LONG item8;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class JobLayout : public workflow_test::WorkflowPrinter, public ::testing::WithParamInterface<LayoutCase> {
 protected:
  // The test body replaces the process context, so it is put back here; otherwise a Spooler row
  // would leave its context to whichever test runs next.
  void TearDown() override {
    winstub::ResetEnvironment();
    WorkflowPrinter::TearDown();
  }
};

// Each row is written into a devmode and read back through VDevmode, then a default-constructed
// manager turns it into PDEV item 8. That is the object a page start uses, one with no data model
// behind it.
TEST_P(JobLayout, ItemEightFollowsKindCapabilityAndSettings) {
  const LayoutCase& c = GetParam();
  DefinePrinter("KP07", {});
  // The word is written through admin_, while the DEVOBJ below carries use_, so the layout code
  // has to reach it through the handle it is given.
  PrintDriver::SetDriverCapabilityWord(admin_, c.word);
  winstub::Environment env;
  env.context = c.spooler ? winstub::ProcessContext::Spooler : winstub::ProcessContext::Application;
  winstub::SetEnvironment(env);

  AttributeBytesIndexedList settings;
  settings.SetAttributeBytes(216, AttributeBytesBooleanValue(c.booklet));
  settings.SetAttributeBytes(36, AttributeBytesOptionValue(c.jobType));
  settings.SetAttributeBytes(219, AttributeBytesOptionValue(c.layout219));
  settings.SetAttributeBytes(751, AttributeBytesOptionValue(c.layout751));
  // Leaving collection 210 out is a case of its own and not the same input as a collection that
  // holds 6732, although the table expects 1 for both.
  if (c.pageSize) settings.SetAttributeBytes(210, vdevmode_test::OptionList(168, *c.pageSize));
  DevmodeBuffer dm = DevmodeBuffer::WithPart();
  vdevmode_test::WriteBag(dm.part(), {{1, vdevmode_test::SettingsBlob(settings).bytes()}});
  VDevmode reader(dm.devmode());

  VOemPdev pdev;
  DEVOBJ devobj{};
  devobj.hPrinter = use_;
  devobj.pdevOEM = &pdev;
  LayoutFeatureManager().ApplyJobLayoutToPdevItems(&devobj, reader);
  // Starts at -1, which no row expects, so an item that was never stored can't pass for a real 0.
  LONG item8 = -1;
  EXPECT_TRUE(pdev.GetItemLong(8, &item8));
  EXPECT_EQ(item8, c.item8);
}

// The capability bit that every row except NotPostScript carries. The Client rows add 0x4000 to
// it.
constexpr uint64_t kPs = 0x200;
// Rows are meant to be read in groups that change one input. Job type 7894 instead of 7000 turns 2
// into 1; with 0x4000 set, moving from the application to the spooler turns 1 into 0, and so does
// adding 0x400; with layout 9685 in setting 751, page size 6500 gives 2 where 6732 or no
// collection gives 1. Keep the other fields equal when adding a row to a group.
INSTANTIATE_TEST_SUITE_P(
    Table, JobLayout,
    ::testing::Values(
        LayoutCase{"NotPostScript", 0x80, true, 7000, 7260, 5001, std::nullopt, false, 0},
        LayoutCase{"NoBooklet", kPs, false, 7000, 7260, 5001, std::nullopt, false, 0},
        LayoutCase{"DirectSecondMode", kPs, true, 7000, 7260, 5001, std::nullopt, true, 2},
        LayoutCase{"DirectFaxJob", kPs, true, 7894, 7260, 5001, std::nullopt, true, 1},
        LayoutCase{"ClientInAnApplication", kPs | 0x4000, true, 7000, 5001, 5001, std::nullopt, false, 1},
        LayoutCase{"ClientInTheSpooler", kPs | 0x4000, true, 7000, 5001, 5001, std::nullopt, true, 0},
        LayoutCase{"ClientWithKind400", kPs | 0x400 | 0x4000, true, 7000, 5001, 5001, std::nullopt, false, 0},
        LayoutCase{"Layout751WithoutCollection", kPs, true, 7000, 5001, 9685, std::nullopt, true, 1},
        LayoutCase{"Layout751With6732", kPs, true, 7000, 5001, 9685, 6732u, true, 1},
        LayoutCase{"Layout751WithAPageSize", kPs, true, 7000, 5001, 9685, 6500u, true, 2}));

// Needs no teardown of its own, because its test leaves the process context alone and loops over
// its rows itself.
class JobLayoutItem32 : public workflow_test::WorkflowPrinter {};

// Item 32 becomes 1 only for the pair 7241 in setting 215 and 9795 in 799; the other two rows each
// change one half of the pair and expect 0. The capability word lacks 0x200, so item 32 doesn't
// depend on that bit.
TEST_F(JobLayoutItem32, TwoUpWith9795) {
  DefinePrinter("KP07", {});
  PrintDriver::SetDriverCapabilityWord(admin_, 0x80);
  for (auto [pages, f799, expected] : {std::tuple{7241u, 9795u, 1}, std::tuple{7240u, 9795u, 0},
                                       std::tuple{7241u, 9794u, 0}}) {
    AttributeBytesIndexedList settings;
    settings.SetAttributeBytes(215, AttributeBytesOptionValue(pages));
    settings.SetAttributeBytes(799, AttributeBytesOptionValue(f799));
    DevmodeBuffer dm = DevmodeBuffer::WithPart();
    vdevmode_test::WriteBag(dm.part(), {{1, vdevmode_test::SettingsBlob(settings).bytes()}});
    VDevmode reader(dm.devmode());
    // A new PDEV in each pass, so the 1 stored by the first row can't carry over into the rows
    // that expect 0.
    VOemPdev pdev;
    DEVOBJ devobj{};
    devobj.hPrinter = use_;
    devobj.pdevOEM = &pdev;
    LayoutFeatureManager().ApplyJobLayoutToPdevItems(&devobj, reader);
    LONG item32 = -1;
    EXPECT_TRUE(pdev.GetItemLong(32, &item32));
    EXPECT_EQ(item32, expected) << pages << " " << f799;
  }
}

// ---- The data-source role, in a real model after a device source that gives the
// default print language (231) and controller family (285).

class LayoutDevice : public DataSource {
 public:
  LayoutDevice(int32_t language, int32_t family) : language_(language), family_(family) {}
  // Declares both features with their option lists first and then sets the defaults. One
  // edge-width case passes language 5001, which is outside the list declared for 231.
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override {
    FeatureDefinitionInterface& d = integrator.GetFeatureDefinitionInterface();
    d.DeclareFeatures(2, {231, 285}, true);
    d.SetOptionValues(231, {7363, 7364, 7365}, false);
    d.SetOptionValues(285, {8430, 8431, 8432, 8433, 8434}, false);
    integrator.GetIntegratePhaseSettings().GetOptionFeature(231).SetValue(language_, true, false);
    integrator.GetIntegratePhaseSettings().GetOptionFeature(285).SetValue(family_, true, false);
  }

 private:
  int32_t language_, family_;
};

struct LayoutModel {
  // The manager is handed pointers to device and layout, so both are declared before it: members
  // are destroyed in reverse order, and the manager goes first.
  LayoutDevice device;
  LayoutFeatureManager layout;
  DataModelManager manager{1, CXString(), nullptr, nullptr, false, true};
  LayoutModel(int32_t language, int32_t family, bool jobLayout) : device(language, family), layout(nullptr, jobLayout) {
    // The device comes first in the list, so the language and family defaults are in place when
    // the layout source is integrated.
    manager.PopulateFromSourceData({&device, &layout}, true);
  }
  FeatureServices& fs() { return manager.GetFeatureServices(); }
  FeatureDefinitionInterface& definition() {
    return manager.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface();
  }
  // A feature without a value fails the calling test here, with its number in the message, and the
  // caller carries on with whatever v holds.
  LONG Integer(int32_t f) {
    LONG v = -1;
    EXPECT_TRUE(fs().GetIntegerFeature(f).GetValue(v)) << f;
    return v;
  }
  int32_t Option(int32_t f) { return fs().GetOptionFeature(f).GetValue().GetValueEnum(); }
};

// Builds four models, with and without job layout for two families, because the basic features
// must come out the same in all of them while 813 depends on the family.
TEST(LayoutSource, DeclaresRangesValuesAndDefaults) {
  for (bool jobLayout : {false, true}) {
    for (int32_t family : {8430, 8432}) {
      SCOPED_TRACE(testing::Message() << "job layout " << jobLayout << ", family " << family);
      LayoutModel model(7364, family, jobLayout);
      EXPECT_EQ(model.Integer(313), 0);
      EXPECT_EQ(model.Integer(312), 8467);
      EXPECT_EQ(model.Integer(160), 100);
      EXPECT_EQ(model.Option(51), 5460);
      EXPECT_EQ(model.Option(311), 8010);  // without product data the family counts as unset
      // One row has to name std::tuple, since the element type of the braced list is deduced from
      // it.
      for (auto [f, low, high] : {std::tuple{313, 0, 353}, {312, 0, 76200}, {160, 1, 999}}) {
        LONG a = -1, b = -1;
        EXPECT_TRUE(model.definition().ReadIntegerRange(f, a, b)) << f;
        EXPECT_EQ(a, low) << f;
        EXPECT_EQ(b, high) << f;
      }
      std::vector<ValueId> values;
      model.definition().ReadOptionValues(51, values);
      EXPECT_EQ(values, (std::vector<ValueId>{5460, 5461}));
      for (int32_t f : {422, 423, 424, 425}) EXPECT_TRUE(model.fs().IsFeatureAvailable(f)) << f;
      // The job-layout features only when asked for.
      for (int32_t f : {216, 215, 217, 813}) EXPECT_EQ(model.fs().IsFeatureAvailable(f), jobLayout) << f;
      if (!jobLayout) continue;
      // Starts as true, so the false expected below has to come from the feature itself.
      bool booklet = true;
      EXPECT_TRUE(model.fs().GetBooleanFeature(216).GetValue(booklet));
      EXPECT_FALSE(booklet);
      EXPECT_EQ(model.Option(215), 7240);
      EXPECT_EQ(model.Option(217), 7611);
      EXPECT_EQ(model.Option(813), family == 8432 ? 8011 : 8010);
      values.clear();
      model.definition().ReadOptionValues(215, values);
      EXPECT_EQ(values, (std::vector<ValueId>{7240, 7241, 7242, 7243, 7244, 7245}));
    }
  }
}

// Languages 7363 and 7364 give 1500 for family 8430 and 1152 for 8432 and 8434; 7365 and 5001 give
// 0. In units of 1/7200 inch, 1500 is about 0.208 inch and 1152 is 0.16 inch. Each case is checked
// on the static function first and then through the margins of a model.
TEST(LayoutSource, EdgeWidthOfTheDefaultLanguageAndFamily) {
  struct Case {
    int32_t language, family;
    LONG edge;
  } cases[] = {{7363, 8430, 1500}, {7364, 8430, 1500}, {7363, 8432, 1152}, {7364, 8434, 1152}, {7365, 8430, 0},
               {5001, 8432, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << " " << c.family);
    EXPECT_EQ(LayoutFeatureManager::EdgeWidth(c.language, c.family), c.edge);
    LayoutModel model(c.language, c.family, false);
    // A change of the left margin in the current settings sets all four to the edge width.
    model.fs().GetIntegerFeature(422).SetValue(77, true, false);
    // 422 was just set to 77, so finding the edge width there too shows that the written value was
    // replaced, also where the width is 0.
    for (int32_t f : {422, 423, 424, 425}) EXPECT_EQ(model.Integer(f), c.edge) << f;
    // A bundle member that is no feature change sets the integrate-phase margins and the
    // media handler's default margins (units of 1/7200 inch).
    NotificationBundle bundle;
    bundle.Add(std::make_unique<EventNotification>(kEvent21002, kRegistrationPreferences));
    // Called directly instead of through the manager, so the bundle holds nothing but the one
    // event.
    model.layout.OnNotification(bundle);
    const ListOfFeaturesRef defaults = model.manager.GetSourceDataIntegratorInterfaces().GetIntegratePhaseSettings();
    for (int32_t f : {422, 423, 424, 425}) {
      LONG v = -1;
      EXPECT_TRUE(defaults.GetIntegerFeature(f).GetValue(v)) << f;
      EXPECT_EQ(v, c.edge) << f;
    }
    // Fatal on null, because the pointer is used on the next lines.
    MediaHandler* media = model.manager.GetSourceDataIntegratorInterfaces().GetMediaHandler();
    ASSERT_NE(media, nullptr);
    Dimension left, top, right, bottom;
    media->GetDefaultMargins(left, top, right, bottom);
    for (const Dimension* d : {&left, &top, &right, &bottom}) {
      EXPECT_DOUBLE_EQ(d->GetDoubleValue(11, 0, 0), static_cast<double>(c.edge));
    }
  }
}

TEST(LayoutSource, OtherChangesAndAMissingModelLeaveTheMargins) {
  LayoutModel model(7364, 8430, false);
  // The edge width for 7364 and 8430 is 1500, so a 5 that survives proves that 423 doesn't trigger
  // the reset the way 422 does.
  model.fs().GetIntegerFeature(423).SetValue(5, true, false);  // not watched
  EXPECT_EQ(model.Integer(423), 5);
  NotificationBundle other;
  // A feature change for 231, not an event: such a bundle must not set the margins, although the
  // edge width is derived from 231.
  other.Add(std::make_unique<FeatureChangeNotification>(kSettingsInstanceIntegratePhase, kChangeValue,
                                                        kRegistrationPreferences, 231, 231));
  model.layout.OnNotification(other);
  EXPECT_EQ(model.Integer(423), 5);
  // The object that a page start makes has no model: a notification changes nothing.
  NotificationBundle any;
  any.Add(std::make_unique<EventNotification>(kEvent21002, kRegistrationPreferences));
  // There is no value to compare here; the check is that the call returns normally without a
  // model.
  LayoutFeatureManager().OnNotification(any);
}

}  // namespace
