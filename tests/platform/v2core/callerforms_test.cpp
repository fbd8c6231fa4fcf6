// The model as the driver's subsystems call it: each case uses the argument forms, paths
// and feature numbers of the callers, so a change of signature, catalogue kind or
// containment that would leave a caller reading nothing shows up here.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "v2core/datamodelmanager.h"
#include "v2core/mediahandler.h"
#include "v2core/notifications.h"
#include "v2core/translators.h"

namespace {

class CallerFormsTest : public ::testing::Test {
 protected:
  DataModelManager manager{1, u"", nullptr, nullptr, false, true};
  SourceDataIntegratorInterfaces& integrator = manager.GetSourceDataIntegratorInterfaces();
  FeatureDefinitionInterface& definition = integrator.GetFeatureDefinitionInterface();
  DataModelFeatureServices& services = manager.GetFeatureServices();
  DataModelObserverInterfaces& observers = manager.GetObserverInterfaces();
};

// Counts the feature changes delivered, by "<instance>/<change>/<registered feature>".
class CountingObserver : public IObserver {
 public:
  void OnNotification(Notification& n) override {
    if (auto* bundle = dynamic_cast<NotificationBundle*>(&n)) {
      for (Notification& item : *bundle) {
        if (auto* change = dynamic_cast<FeatureChangeNotification*>(&item)) {
          seen.push_back(std::to_string(change->GetSettingsInstance()) + "/" + std::to_string(change->GetChangeId()) +
                         "/" + std::to_string(change->GetOriginallyRegisteredSetting().GetSettingId().GetId()));
        }
      }
    }
  }
  std::vector<std::string> seen;
};

TEST_F(CallerFormsTest, DeepPathsThroughTraysAndCustomMedia) {
  ASSERT_TRUE(definition.DeclareFeatures(2, {192, 739, 477}, true));
  // A tray item's paper width, five steps deep with a list item, as the bin builder
  // reads it, and the same width through the item reference.
  ListOfValuesRef trays = services.GetListOfValues(192);
  trays.CreateListOfFeatures();
  FeatureIdWithContext width(192);
  width.PushFeature(477, 0).PushFeature(210).PushFeature(164).PushFeature(172);
  ASSERT_TRUE(services.GetDimensionFeature(width).SetValue(Dimension(2100, 6), true, false));
  Dimension read;
  ASSERT_TRUE(trays.GetListOfFeatures(0)
                  .GetListOfFeatures(477)
                  .GetListOfFeatures(210)
                  .GetListOfFeatures(164)
                  .GetDimensionFeature(172)
                  .GetValue(read, 3));
  EXPECT_EQ(read, Dimension(2100, 6));
  // Custom media, 739 -> 743 -> 210 -> 164 -> 173, and the job paper rooted at 2.
  FeatureIdWithContext custom(739);
  custom.PushFeature(743).PushFeature(210).PushFeature(164).PushFeature(173);
  EXPECT_TRUE(services.GetDimensionFeature(custom).SetValue(Dimension(2970, 6), true, false));
  EXPECT_TRUE(services.GetDimensionFeature(FeatureIdWithContext({2, 477, 210, 164, 173})).SetValue(Dimension(5, 6)));
  EXPECT_TRUE(services.GetDimensionFeature(FeatureIdWithContext({477, 210, 164, 173})).GetValue(read, 3));
  EXPECT_EQ(read, Dimension(5, 6));
}

TEST_F(CallerFormsTest, JobTicketWritesAndReads) {
  ASSERT_TRUE(definition.DeclareFeatures(2, {36, 144, 202, 206, 332, 628, 638, 94}, true));
  definition.SetOptionValues(36, {7890, 7891}, false);
  // The secure job type is offered; the value by its number and by its name.
  EXPECT_TRUE(services.GetOptionFeature(36).GetOptionCapabilities().ValueIsSupported(7891));
  EXPECT_FALSE(services.GetOptionFeature(36).GetOptionCapabilities().ValueIsSupported(7894));
  ASSERT_TRUE(services.GetOptionFeature(36).SetValue(ValueId(7891), true, false));
  EXPECT_EQ(services.GetOptionFeature(36).GetValue().GetValueName(), ValueId(7891).GetValueName());
  EXPECT_FALSE(services.GetOptionFeature(628).SetValue(CXString(u"winword"), true));  // names no value
  EXPECT_TRUE(services.GetOptionFeature(628).SetValue(ValueId(8835).GetValueName(), true));
  EXPECT_EQ(services.GetOptionFeature(628).GetValue(), 8835);
  // Finishing entries are appended one by one.
  ListOfValuesRef finishing = services.GetListOfValues(144);
  finishing.CreateOptionFeature().SetValue(ValueId(6254), true, false);
  EXPECT_EQ(finishing.GetNumItems(), 1);
  EXPECT_EQ(finishing.GetOptionFeature(0).GetValue(), 6254);
  // Print-after time of the fax block; passcode bytes with the default flags.
  const UtcTime when = UtcTime(2026, 12, 17, 20, 0, 0, 0);
  ASSERT_TRUE(services.GetDateTimeFeature(FeatureIdWithContext({332, 827})).SetValue(when));
  UtcTime readTime;
  EXPECT_TRUE(services.GetDateTimeFeature(FeatureIdWithContext({332, 827})).GetValue(readTime, 3));
  EXPECT_EQ(readTime, when);
  EXPECT_TRUE(services.GetBytesFeature(638).SetValue(ByteBuffer(CXString(u"1234"))));
  // The secure request's first item and the saved-job entry name; then whole lists and
  // collections are marked not specified, with what is inside them.
  services.GetListOfValues(206).CreateListOfFeatures().GetStringFeature(71).SetValue(u" ", true, false);
  ASSERT_TRUE(services.GetStringFeature(FeatureIdWithContext({202, 203, 65})).SetValue(u"Report"));
  ASSERT_TRUE(services.GetFeature(202).SetIsSpecified(false, true));
  ASSERT_TRUE(services.GetFeature(206).SetIsSpecified(false, true));
  EXPECT_FALSE(services.GetFeature(FeatureIdWithContext({202, 203, 65})).IsSpecified());
  FeatureIdWithContext text(206);
  text.PushFeature(71, 0);
  EXPECT_FALSE(services.GetFeature(text).IsSpecified());
  // The resolution is only ever marked not specified.
  EXPECT_TRUE(services.GetResolutionFeature(94).SetIsSpecified(false, true));
}

TEST_F(CallerFormsTest, MassSetImportMarksSettingsSpecified) {
  ASSERT_TRUE(definition.DeclareFeatures(2, {43, 46, 210}, true));
  AttributeBytesIndexedList list;
  list.SetAttributeBytes(43, AttributeBytesIntegerValue(3));
  list.SetAttributeBytes(46, AttributeBytesOptionValue(5421));
  const AttributeBytesRawList raw(list);
  std::unique_ptr<AttributeBytesListTranslator> translator(services.GetSettingsTranslator(216, 401, 301));
  ASSERT_NE(translator, nullptr);
  services.BeginMassSet();
  EXPECT_TRUE(translator->ImportSettings(raw, 5, 1));
  services.EndMassSet();
  EXPECT_TRUE(services.GetIntegerFeature(43).IsSpecified());
  EXPECT_EQ(services.GetOptionFeature(46).GetValue(), 5421);
  services.GetSpecialPagesServices()->MakePrintInstructionAdjustments();
}

TEST_F(CallerFormsTest, MediaHandlerInTheCallersForms) {
  MediaHandler* media = services.GetMediaHandler();
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->GetBestMatchPageSize(Dimension(2100, 6), Dimension(2970, 6), 5001, false, nullptr).GetValueId(),
            6436);
  EXPECT_EQ(media->GetBestMatchPageSize(Dimension(10, 6), Dimension(10, 6), 5001, false, nullptr).GetValueId(),
            ValueId::kNotSet);
  EXPECT_FALSE(media->GetPageSizes(25010).empty());
  EXPECT_EQ(media->GetPageSize(6430).GetMsId(), 1);
  EXPECT_EQ(media->GetTrayValueId(7).GetValueEnum(), ValueId::kNotSet);
  media->SetMsTrayId(7165, 7, u"Auto");
  EXPECT_EQ(media->GetMsTrayId(7165, false), 7);
  EXPECT_EQ(media->GetTrayValueId(7), 7165);
  EXPECT_EQ(media->GetTrayName(7165, true), u"Auto");
}

TEST_F(CallerFormsTest, IntegratePhaseRegistrationsOfTheSources) {
  CountingObserver msFeatures, layout;
  // The devmode features watch copies' capabilities and default; the layout source
  // watches the print language in the integrate phase with the form without change id.
  observers.Register(&msFeatures, kSettingsInstanceIntegrateCapabilities, 43, kChangeValue, kRegistrationPreferences);
  observers.Register(&layout, kSettingsInstanceIntegratePhase, 231, kRegistrationPreferences);
  ASSERT_TRUE(definition.DeclareFeatures(2, {43, 231}, true));
  integrator.GetIntegratePhaseSettings().GetIntegerFeature(43).SetValue(2, true, false);
  integrator.GetIntegratePhaseSettings().GetOptionFeature(231).SetValue(7364, true, false);
  EXPECT_NE(std::find(msFeatures.seen.begin(), msFeatures.seen.end(), "23004/22003/43"), msFeatures.seen.end());
  EXPECT_NE(std::find(layout.seen.begin(), layout.seen.end(), "23003/22003/231"), layout.seen.end());
  // The default shows through the current settings.
  LONG copies = 0;
  EXPECT_TRUE(services.GetIntegerFeature(43).GetValue(copies, 3));
  EXPECT_EQ(copies, 2);
  EXPECT_EQ(services.GetOptionFeature(231).GetDefaultValue(), 7364);
}

TEST_F(CallerFormsTest, DefaultResolutionFromTheDefaultSettings) {
  ASSERT_TRUE(definition.DeclareFeatures(2, {94}, true));
  ASSERT_TRUE(definition.SetResolutionList(94, {Resolution(600, 600, 3), Resolution(1200, 1200, 3)}));
  ASSERT_TRUE(integrator.GetDefaultSettings().GetResolutionFeature(94).SetValue(Resolution(1200, 1200, 3)));
  Resolution answer(600, 600, 3);
  ASSERT_TRUE(services.GetCurrentSettings().GetResolutionFeature(94).GetDefaultValue(answer, 3));
  EXPECT_EQ(answer, Resolution(1200, 1200, 3));
  std::vector<Resolution> offered;
  EXPECT_TRUE(definition.GetResolutionList(94, offered, false));
  EXPECT_EQ(offered.size(), 2u);
}

}  // namespace

namespace {
TEST_F(CallerFormsTest, ValuesOfferedInsideAListHoldForEveryItem) {
  ASSERT_TRUE(definition.DeclareFeatures(2, {192}, true));
  ASSERT_TRUE(definition.SetOptionValues(FeatureIdWithContext({192, 710}), {7700, 7701}, false));
  ListOfValuesRef trays = services.GetListOfValues(192);
  trays.CreateListOfFeatures();
  trays.CreateListOfFeatures();
  EXPECT_TRUE(trays.GetListOfFeatures(1).GetOptionFeature(710).GetOptionCapabilities().ValueIsSupported(7701));
  FeatureIdWithContext second(192);
  second.PushFeature(710, 1);
  std::vector<ValueId> offered;
  ASSERT_TRUE(definition.ReadOptionValues(second, offered));
  EXPECT_EQ(offered.size(), 2u);
  EXPECT_TRUE(definition.FeaturePresent(second, true, true));
}
}  // namespace

namespace {
// The form synchronisation adds user forms to 168 in 210; the paper capability reads
// 168 through 477 -> 210 and watches that path.
TEST_F(CallerFormsTest, WhatAFeatureOffersIsSharedByItsContext) {
  ASSERT_TRUE(definition.DeclareFeatures(2, {210, 477, 192, 420}, true));
  ASSERT_TRUE(definition.SetOptionValues(FeatureIdWithContext({477, 210, 168}), {6430, 6436}, false));
  CountingObserver paper;
  observers.Register(&paper, kSettingsInstanceIntegrateCapabilities, FeatureIdWithContext({477, 210, 168}),
                     kChangeValue, kRegistrationCapabilities);
  ASSERT_TRUE(definition.SetOptionValues(FeatureIdWithContext({210, 168}), {11001}, true));
  std::vector<ValueId> offered;
  ASSERT_TRUE(definition.ReadOptionValues(FeatureIdWithContext({477, 210, 168}), offered));
  EXPECT_EQ(offered, (std::vector<ValueId>{6430, 6436, 11001}));
  EXPECT_EQ(paper.seen, (std::vector<std::string>{"23004/22003/168"}));
  // The same in a tray item and a slip sheet; a dimension range likewise.
  ASSERT_TRUE(definition.ReadOptionValues(FeatureIdWithContext({192, 477, 210, 168}), offered));
  EXPECT_EQ(offered.size(), 3u);
  ASSERT_TRUE(
      definition.SetDimensionRange(FeatureIdWithContext({210, 164, 172}), Dimension(762, 6), Dimension(3048, 6)));
  Dimension lo, hi;
  EXPECT_TRUE(definition.GetDimensionRange(FeatureIdWithContext({477, 210, 164, 172}), lo, hi, false));
  EXPECT_EQ(hi, Dimension(3048, 6));
  // Another context is another feature definition; availability stays with the path.
  EXPECT_FALSE(definition.GetDimensionRange(FeatureIdWithContext({477, 210, 164, 173}), lo, hi, false));
  definition.SetFeatureAvailability(FeatureIdWithContext({420, 210, 168}), false);
  EXPECT_FALSE(definition.FeaturePresent(FeatureIdWithContext({420, 210, 168})));
  EXPECT_TRUE(definition.FeaturePresent(FeatureIdWithContext({477, 210, 168})));
}
}  // namespace

namespace {
// The fax recipients are rewritten inside one batch: the list is emptied, then refilled.
TEST_F(CallerFormsTest, RecipientListIsEmptiedAndRefilledInOneBatch) {
  ASSERT_TRUE(definition.DeclareFeatures(2, {332}, true));
  integrator.GetIntegratePhaseSettings().GetListOfValues(FeatureIdWithContext({332, 377})).CreateListOfFeatures();
  CountingObserver ticket;
  observers.Register(&ticket, kSettingsInstanceCurrent, 332, kChangeValue, kRegistrationPreferences);
  ListOfFeaturesRef fax = services.GetCurrentSettings().GetListOfFeatures(332);
  ListOfValuesRef recipients = fax.GetListOfValues(377);
  ASSERT_EQ(recipients.GetNumItems(), 1);  // the default shows through
  services.BeginChange();
  ASSERT_TRUE(recipients.RemoveAllItems());
  EXPECT_EQ(recipients.GetNumItems(), 0);
  ListOfFeaturesRef item = recipients.CreateListOfFeatures();
  EXPECT_TRUE(item.GetStringFeature(379).SetValue(u"Ann", true, false));
  EXPECT_TRUE(item.GetIntegerFeature(384).SetValue(0, true, false));
  EXPECT_TRUE(item.GetIntegerFeature(384).SetIsSpecified(false, false));
  EXPECT_TRUE(ticket.seen.empty());  // nothing before the batch ends
  services.EndChange();
  EXPECT_FALSE(ticket.seen.empty());
  EXPECT_EQ(recipients.GetNumItems(), 1);
  CXString name;
  EXPECT_TRUE(recipients.GetListOfFeatures(0).GetStringFeature(379).GetValue(name, 3));
  EXPECT_EQ(name, u"Ann");
  EXPECT_EQ(integrator.GetIntegratePhaseSettings().GetListOfValues(FeatureIdWithContext({332, 377})).GetNumItems(), 1);
  // An empty list stays empty; an unavailable one refuses.
  EXPECT_TRUE(recipients.RemoveAllItems());
  EXPECT_TRUE(recipients.RemoveAllItems());
  definition.SetFeatureAvailability(FeatureIdWithContext({332, 377}), false);
  EXPECT_FALSE(recipients.RemoveAllItems());
  EXPECT_FALSE(ListOfValuesRef().RemoveAllItems());
}
}  // namespace

namespace {
// The bin capabilities register 855 through item 0 of the tray list and must hear of
// every tray.
TEST_F(CallerFormsTest, ARegistrationThroughAListItemCoversEveryItem) {
  ASSERT_TRUE(definition.DeclareFeatures(2, {192}, true));
  CountingObserver bins;
  FeatureIdWithContext state(192);
  state.SetListItem(0);
  state.PushFeature(855);
  observers.Register(&bins, kSettingsInstanceCurrent, state, kChangeValue, kRegistrationCapabilities);
  ListOfValuesRef trays = services.GetListOfValues(192);
  trays.CreateListOfFeatures();
  trays.CreateListOfFeatures();
  bins.seen.clear();
  ASSERT_TRUE(trays.GetListOfFeatures(1).GetOptionFeature(855).SetValue(9849, true, false));
  EXPECT_EQ(bins.seen, (std::vector<std::string>{"23002/22003/855"}));
  ASSERT_TRUE(trays.GetListOfFeatures(1).GetOptionFeature(710).SetValue(7700, true, false));
  EXPECT_EQ(bins.seen.size(), 1u);  // another feature of the item
}
}  // namespace
