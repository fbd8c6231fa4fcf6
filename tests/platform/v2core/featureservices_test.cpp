// The settings model seen through the feature services and the integrator: declaring,
// availability, reads and writes, defaults, lists, capabilities.
#include "v2core/featureservices.h"
#include "v2core/translators.h"

#include <gtest/gtest.h>

#include "v2core/datamodelmanager.h"

namespace {

// Each TEST_F body gets a fresh instance, so nothing declared or written in one test reaches the
// next. The three references point into what manager hands out, so manager must stay the first
// member: members are initialised in the order of their declaration.
class FeatureServicesTest : public ::testing::Test {
 protected:
  DataModelManager manager{1, u"", nullptr, nullptr, false, true};
  SourceDataIntegratorInterfaces& integrator = manager.GetSourceDataIntegratorInterfaces();
  FeatureDefinitionInterface& definition = integrator.GetFeatureDefinitionInterface();
  DataModelFeatureServices& services = manager.GetFeatureServices();

  // Declares features directly under feature 2, the root of the tree. ASSERT_TRUE in a helper only
  // leaves the helper, so a failed declaration is recorded as a failure but the calling test still
  // runs on.
  void Declare(std::vector<FeatureId> features) { ASSERT_TRUE(definition.DeclareFeatures(2, features, true)); }
};

TEST_F(FeatureServicesTest, DeclaredFeaturesAreAvailableUnderEitherPath) {
  // The catalogue knowing a number is not enough: until it is declared, the feature is not
  // available.
  EXPECT_FALSE(services.IsFeatureAvailable(252, true));
  Declare({252, 210});
  EXPECT_TRUE(services.IsFeatureAvailable(252, true));
  // The path that starts at 2 and the bare number 252 reach the same feature.
  EXPECT_TRUE(definition.FeaturePresent(FeatureIdWithContext({2, 252}), true, true));
  // A collection brings the catalogue's features inside it.
  EXPECT_TRUE(services.IsFeatureAvailable(FeatureIdWithContext({2, 210, 168})));
  // The declaration put 210 under the root only. The same pair under 477 is another path, and
  // nobody declared that one.
  EXPECT_FALSE(services.IsFeatureAvailable(FeatureIdWithContext({477, 210, 168})));
  // Declaring inside a path declares the path.
  ASSERT_TRUE(definition.DeclareFeatures(FeatureIdWithContext({2, 202}), {203}, true));
  // Only 202 and 203 were named. 640 is available because the catalogue places it inside 203.
  EXPECT_TRUE(services.IsFeatureAvailable(FeatureIdWithContext({202, 203, 640})));
  // A number the catalogue does not know is skipped.
  EXPECT_FALSE(definition.DeclareFeatures(2, {9998, 45}, true));
  // One unknown number makes the whole call answer false, yet 45 from the same list is declared. A
  // false result therefore does not mean that nothing was changed.
  EXPECT_FALSE(services.IsFeatureAvailable(9998));
  EXPECT_TRUE(services.IsFeatureAvailable(45));
}

TEST_F(FeatureServicesTest, DeclaringAgainKeepsWhatTheFeatureHas) {
  Declare({252});
  // Values and availability are both moved away from their initial state, so a declaration that
  // reset either of them would show below.
  definition.SetOptionValues(252, {7720, 7721}, false);
  definition.SetFeatureAvailability(252, false);
  services.GetOptionFeature(252);
  // Declared once more in the plain form and then in the persisted form. Neither call may clear
  // the values or switch the feature on again.
  Declare({252});
  ASSERT_TRUE(definition.DeclarePersistedFeatures(2, {252}, true));
  std::vector<ValueId> values;
  ASSERT_TRUE(definition.ReadOptionValues(252, values));
  EXPECT_EQ(values, (std::vector<ValueId>{7720, 7721}));
  // Still switched off from before, although the feature was declared twice since.
  EXPECT_FALSE(definition.FeaturePresent(252));
  // Either form, declaring again changes nothing: the first form decides.
  EXPECT_FALSE(definition.IsPersistedFeature(252));
  // The opposite order: persisted first, plain second. The feature stays persisted, as 252 above
  // stayed plain.
  ASSERT_TRUE(definition.DeclarePersistedFeatures(2, {46}, true));
  Declare({46});
  EXPECT_TRUE(definition.IsPersistedFeature(46));
}

TEST_F(FeatureServicesTest, ReadsOfUnsetOrUnavailableFeaturesAnswerNotFound) {
  Declare({80, 43, 46});
  // The start values -1 and "untouched" are markers. A failed read must leave the caller's
  // variable alone, and the checks further down look for exactly these values.
  LONG number = -1;
  CXString text = u"untouched";
  ByteBuffer bytes;
  // Declared without value and without default.
  EXPECT_FALSE(services.GetStringFeature(80).GetValue(text, 3));
  // This form of GetValue has no success flag, so kNotSet is the only sign that there is no value.
  EXPECT_EQ(services.GetOptionFeature(46).GetValue(), ValueId::kNotSet);
  // Not declared, or of another kind than asked.
  EXPECT_FALSE(services.GetIntegerFeature(5).GetValue(number, 1));
  // 43 holds an integer. Asking for it as bytes fails; the value is not converted.
  EXPECT_FALSE(services.GetBytesFeature(43).GetValue(bytes, 3));
  EXPECT_FALSE(services.GetStringFeature(FeatureIdWithContext({202, 203, 640})).GetValue(text, 3));
  // Unavailable: the value is kept but cannot be read.
  ASSERT_TRUE(services.GetIntegerFeature(43).SetValue(7, true, false));
  // Availability hides a value without erasing it: 7 is stored, the read fails while the feature
  // is off, and the same 7 comes back once it is on again.
  definition.SetFeatureAvailability(43, false);
  EXPECT_FALSE(services.GetIntegerFeature(43).GetValue(number, 3));
  // Neither the read with the wrong path nor the one of the hidden feature wrote to the variable.
  EXPECT_EQ(number, -1);
  EXPECT_EQ(text, u"untouched");
  definition.SetFeatureAvailability(43, true);
  EXPECT_TRUE(services.GetIntegerFeature(43).GetValue(number, 3));
  EXPECT_EQ(number, 7);
}

TEST_F(FeatureServicesTest, WritesToUnavailableOrUndeclaredFeaturesAreIgnored) {
  Declare({638});
  definition.SetFeatureAvailability(638, false);
  const ByteBuffer passcode(CXString(u"1234"));
  // Two reasons for refusal side by side: 638 is declared but switched off, while 640 was never
  // declared.
  EXPECT_FALSE(services.GetBytesFeature(638).SetValue(passcode, true, false));
  EXPECT_FALSE(services.GetBytesFeature(640).SetValue(passcode, true, false));
  EXPECT_FALSE(services.GetFeature(638).SetIsSpecified(true, false));
  // Switched on again to tell a dropped write from a hidden one. Had the passcode been stored
  // while the feature was off, the read below would find it.
  definition.SetFeatureAvailability(638, true);
  ByteBuffer read;
  EXPECT_FALSE(services.GetBytesFeature(638).GetValue(read, 3));
  // The refused SetIsSpecified must leave no trace either.
  EXPECT_FALSE(services.GetFeature(638).IsSpecified());
  // Wrong kind of value: ignored too.
  Declare({43});
  // The text "7" would make a valid number, but the kind of the reference decides, not the
  // content.
  EXPECT_FALSE(services.GetStringFeature(43).SetValue(u"7", true, false));
}

// Reads look first in the current settings, then in the integrate phase settings, then at the
// catalogue default. The test fills these layers from the bottom up and checks after each step
// which one answers.
TEST_F(FeatureServicesTest, ValuesFallBackToIntegratePhaseThenCatalogue) {
  Declare({43, 252, 216, 50});
  // A separate settings list with an instance id of its own. Writing to it must not count as
  // writing to the current settings.
  ListOfFeaturesRef phase = integrator.GetIntegratePhaseSettings();
  EXPECT_EQ(phase.GetSettingsInstanceId(), kSettingsInstanceIntegratePhase);
  LONG copies = 0;
  ASSERT_TRUE(services.GetIntegerFeature(43).GetValue(copies, 3));
  EXPECT_EQ(copies, 1);  // catalogue default
  EXPECT_EQ(services.GetOptionFeature(252).GetValue(), 7721);
  // The catalogue says 7721. With 7720 in the integrate phase, the current settings, which hold
  // nothing of their own yet, answer 7720.
  ASSERT_TRUE(phase.GetOptionFeature(252).SetValue(7720, true, false));
  EXPECT_EQ(services.GetOptionFeature(252).GetValue(), 7720);
  // The default follows the integrate phase as well, so it is no longer the catalogue's 7721.
  EXPECT_EQ(services.GetOptionFeature(252).GetDefaultValue(), 7720);
  // A value that only shines through from a lower layer does not make the feature specified.
  EXPECT_FALSE(services.GetFeature(252).IsSpecified());
  ASSERT_TRUE(services.GetOptionFeature(252).SetValue(7721, true, false));
  EXPECT_EQ(services.GetOptionFeature(252).GetValue(), 7721);
  // The write went into the current layer alone; the one below keeps 7720.
  EXPECT_EQ(phase.GetOptionFeature(252).GetValue(), 7720);
  EXPECT_TRUE(services.GetFeature(252).IsSpecified());
  // Unspecifying keeps the value.
  ASSERT_TRUE(services.GetFeature(252).SetIsSpecified(false, false));
  EXPECT_FALSE(services.GetFeature(252).IsSpecified());
  EXPECT_EQ(services.GetOptionFeature(252).GetValue(), 7721);
  // Starts as true so that the false read below can only come from the feature's default.
  bool booklet = true;
  ASSERT_TRUE(services.GetBooleanFeature(216).GetValue(booklet, 3));
  EXPECT_FALSE(booklet);
}

TEST_F(FeatureServicesTest, SetOptionValuesMergesOrReplaces) {
  Declare({210});
  const FeatureIdWithContext paper({2, 210, 168});
  // The steps run in order on one feature and each starts from what the last one left. In the
  // second, merging 6436, 11001 and 6430 into 6430, 6436 adds only 11001, at the end: present
  // values keep their place and are not doubled. Merging an empty list changes nothing, while
  // replacing with an empty list clears the values.
  struct Step {
    std::vector<ValueId> values;
    bool merge;
    std::vector<ValueId> expected;
  } steps[] = {
      {{6430, 6436}, false, {6430, 6436}},
      {{6436, ValueId::UserNamed(11001, u"Postcard"), 6430}, true, {6430, 6436, 11001}},
      {{6436}, false, {6436}},
      {{}, true, {6436}},
      {{}, false, {}},
  };
  for (const auto& s : steps) {
    ASSERT_TRUE(definition.SetOptionValues(paper, s.values, s.merge));
    std::vector<ValueId> read;
    // Reading succeeds even after the last step. An empty list is a valid answer for a declared
    // feature and differs from the failure of an undeclared one.
    ASSERT_TRUE(definition.ReadOptionValues(paper, read));
    EXPECT_EQ(read, s.expected);
  }
  EXPECT_FALSE(definition.SetOptionValues(43, {1}, false));  // not declared
}

TEST_F(FeatureServicesTest, OptionCapabilitiesAndChecks) {
  Declare({36, 43});
  // Only these two values are offered. 7894, used below, is the value outside the list.
  definition.SetOptionValues(36, {7890, 7891}, false);
  OptionFeatureRef jobType = services.GetOptionFeature(36);
  EXPECT_TRUE(jobType.GetOptionCapabilities().ValueIsSupported(7891));
  EXPECT_FALSE(jobType.GetOptionCapabilities().ValueIsSupported(7894));
  // Checked writes refuse what the feature does not offer; unchecked ones store it.
  EXPECT_FALSE(jobType.SetValue(7894, true, true));
  EXPECT_TRUE(jobType.SetValue(7891, true, true));
  EXPECT_TRUE(jobType.SetValue(7894, true, false));
  // The unchecked write really replaced 7891, even though 7894 is not among the offered values.
  EXPECT_EQ(jobType.GetValue(), 7894);
  // By name: a name that names no value leaves the feature unchanged.
  EXPECT_TRUE(jobType.SetValue(CXString(u"Secure"), true));
  // "Secure" is the catalogue's name for 7891, so the 7894 stored before is replaced.
  EXPECT_EQ(jobType.GetValue(), 7891);
  EXPECT_FALSE(jobType.SetValue(CXString(u"NoSuchValue"), true));
  EXPECT_EQ(jobType.GetValue(), 7891);
  // Integer ranges.
  ASSERT_TRUE(definition.SetIntegerRange(43, 1, 99));
  LONG lo = 0, hi = 0;
  ASSERT_TRUE(definition.ReadIntegerRange(43, lo, hi));
  EXPECT_EQ(hi, 99);
  // The upper bound belongs to the range: 100 is refused and 99 is accepted. The last argument
  // asks for the check.
  EXPECT_FALSE(services.GetIntegerFeature(43).SetValue(100, true, true));
  EXPECT_TRUE(services.GetIntegerFeature(43).SetValue(99, true, true));
  // Capability nodes.
  EXPECT_TRUE(services.GetCapabilities(36).IsRequired());
  // A declared feature starts as required, as the line above shows. The capabilities are fetched
  // again afterwards to see the change.
  definition.SetFeatureRequired(36, false);
  EXPECT_FALSE(services.GetCapabilities(36).IsRequired());
}

TEST_F(FeatureServicesTest, StringCapabilities) {
  Declare({638});
  // Without limits of its own the feature still answers a usable set: 0 to 255 characters, with an
  // alphabet that reaches as far as the tilde.
  auto defaults = services.GetBytesFeature(638).GetStringCapabilities();
  EXPECT_EQ(defaults->GetMinCharacters(), 0);
  EXPECT_EQ(defaults->GetMaxCharacters(), 255);
  EXPECT_GE(defaults->GetSupportedCharacters().Find(u'~'), 0);
  ASSERT_TRUE(definition.SetStringCapability(638, 4, 12, u"0123456789"));
  // Asked for again after the change; the test does not rely on the earlier object following it.
  auto caps = services.GetBytesFeature(638).GetStringCapabilities();
  EXPECT_EQ(caps->GetMinCharacters(), 4);
  EXPECT_EQ(caps->GetMaxCharacters(), 12);
  EXPECT_EQ(caps->GetSupportedCharacters(), u"0123456789");
}

TEST_F(FeatureServicesTest, ResolutionsAndDimensionRanges) {
  Declare({94, 210});
  // The third argument, 3, is the unit code for dots per inch.
  const std::vector<Resolution> offered = {Resolution(600, 600, 3), Resolution(1200, 1200, 3)};
  ASSERT_TRUE(definition.SetResolutionList(94, offered));
  std::vector<Resolution> read;
  ASSERT_TRUE(definition.GetResolutionList(94, read, false));
  EXPECT_EQ(read, offered);
  // The default resolution comes from the default settings list.
  ASSERT_TRUE(integrator.GetDefaultSettings().GetResolutionFeature(94).SetValue(Resolution(1200, 1200, 3)));
  Resolution resolution;
  // Nothing was written to the current settings. 1200 is the second offered resolution, so the
  // answer cannot be just the first one of the list.
  ASSERT_TRUE(services.GetCurrentSettings().GetResolutionFeature(94).GetDefaultValue(resolution, 3));
  EXPECT_EQ(resolution, Resolution(1200, 1200, 3));

  const FeatureIdWithContext width({210, 164, 172});
  Dimension lo, hi;
  // A dimension without a range answers false, so callers must look at the result before they use
  // lo and hi.
  EXPECT_FALSE(definition.GetDimensionRange(width, lo, hi, false));
  ASSERT_TRUE(definition.SetDimensionRange(width, Dimension(762, 11), Dimension(3200, 11)));
  ASSERT_TRUE(definition.GetDimensionRange(width, lo, hi, false));
  EXPECT_EQ(hi, Dimension(3200, 11));
  EXPECT_FALSE(definition.SetDimensionRange(FeatureIdWithContext({210, 168}), lo, hi));  // not a dimension
}

TEST_F(FeatureServicesTest, ListOfFeaturesItemsAndNestedPaths) {
  Declare({192});
  // Each entry of this list is itself a list of features, unlike feature 144 in the later tests,
  // whose entries are single options.
  ListOfValuesRef trays = services.GetListOfValues(192);
  EXPECT_EQ(trays.GetContainedFeatureRefType(), ListOfValuesRef::kContainsListsOfFeatures);
  EXPECT_EQ(trays.GetNumItems(), 0);
  // Every call appends one item, so first is item 0 and second is item 1. The two then get values
  // for different features, which shows whether a read lands in the right item.
  ListOfFeaturesRef first = trays.CreateListOfFeatures();
  ListOfFeaturesRef second = trays.CreateListOfFeatures();
  EXPECT_EQ(trays.GetNumItems(), 2);
  ASSERT_TRUE(first.GetOptionFeature(855).SetValue(9849, true, false));
  ASSERT_TRUE(second.GetDimensionFeature(FeatureIdWithContext({210, 164, 172})).SetValue(Dimension(2100, 11)));
  // The same features, reached by full paths with item indexes.
  FeatureIdWithContext item0(192);
  item0.SetListItem(0);
  // PushFeature changes the path it is called on, so a copy is extended and item0 itself stays as
  // it is.
  EXPECT_EQ(services.GetOptionFeature(FeatureIdWithContext(item0).PushFeature(855)).GetValue(), 9849);
  FeatureIdWithContext item1(192);
  item1.SetListItem(1);
  // Only item 0 has a value for 855. Item 1 must not borrow it.
  EXPECT_EQ(services.GetOptionFeature(FeatureIdWithContext(item1).PushFeature(855)).GetValue(), ValueId::kNotSet);
  Dimension width;
  // Inside an item the path starts at the item, with neither 192 nor an index in front.
  EXPECT_TRUE(trays.GetListOfFeatures(1).GetDimensionFeature(FeatureIdWithContext({210, 164, 172})).GetValue(width));
  EXPECT_EQ(width, Dimension(2100, 11));
  // Items beyond the list are not there.
  FeatureIdWithContext item5(192);
  item5.SetListItem(5);
  EXPECT_FALSE(services.GetOptionFeature(FeatureIdWithContext(item5).PushFeature(855)).SetValue(9849));
  // A reference to a missing item can still be asked for and used. It reads as not set, so callers
  // need no check before reading.
  EXPECT_EQ(trays.GetListOfFeatures(5).GetOptionFeature(855).GetValue(), ValueId::kNotSet);
  // A list of values asked as a list of features gives nothing.
  EXPECT_FALSE(trays.GetOptionFeature(0).IsAvailable());
}

TEST_F(FeatureServicesTest, PathThroughAListWithoutIndexMeansItemZero) {
  Declare({202});
  const ByteBuffer passcode(CXString(u"2468"));
  // The list has no items yet. Writing through it without an index creates the first one, which
  // the count below confirms.
  ASSERT_TRUE(services.GetBytesFeature(FeatureIdWithContext({202, 203, 640})).SetValue(passcode, true, false));
  EXPECT_EQ(services.GetListOfValues(FeatureIdWithContext({202, 203})).GetNumItems(), 1);
  FeatureIdWithContext item0({202, 203});
  item0.SetListItem(0);
  ByteBuffer read;
  // The full path with index 0 finds what was written without an index.
  ASSERT_TRUE(services.GetBytesFeature(item0.PushFeature(640)).GetValue(read, 3));
  EXPECT_EQ(read, passcode);
}

TEST_F(FeatureServicesTest, CurrentListsTakeTheIntegratePhaseItems) {
  Declare({144});
  // Only the integrate phase is filled here. The current settings get no entries of their own
  // before the checks begin.
  ListOfValuesRef phaseList = integrator.GetIntegratePhaseSettings().GetListOfValues(144);
  phaseList.CreateOptionFeature().SetValue(6254);
  phaseList.CreateOptionFeature().SetValue(6255);
  ListOfValuesRef current = services.GetListOfValues(144);
  EXPECT_EQ(current.GetContainedFeatureRefType(), ListOfValuesRef::kContainsOptionFeatures);
  // Both entries show through from the integrate phase.
  EXPECT_EQ(current.GetNumItems(), 2);
  EXPECT_EQ(current.GetOptionFeature(1).GetValue(), 6255);
  // A list feature read as one option answers its first entry.
  EXPECT_EQ(services.GetOptionFeature(144).GetValue(), 6254);
  // Overrides one entry and appends another. The current list then reads 6256, 6255, 6257: its own
  // value, the one still shining through, and the new one.
  ASSERT_TRUE(current.GetOptionFeature(0).SetValue(6256));
  current.CreateOptionFeature().SetValue(6257);
  EXPECT_EQ(current.GetNumItems(), 3);
  EXPECT_EQ(services.GetOptionFeature(144).GetValue(), 6256);
  EXPECT_EQ(current.GetOptionFeature(1).GetValue(), 6255);  // still the integrate phase's entry
  // Neither the changed nor the appended entry went down into the integrate phase.
  EXPECT_EQ(phaseList.GetNumItems(), 2);
}

// A list that was emptied on purpose differs from one that was never touched: the first stays
// empty, the second shows the integrate phase's items. New items in an emptied list must not pick
// up values from integrate phase items that have the same index.
TEST_F(FeatureServicesTest, EmptiedAndRefilledCurrentListsReadNothingOfTheIntegratePhase) {
  Declare({144, 192});
  ListOfFeaturesRef phase = integrator.GetIntegratePhaseSettings();
  phase.GetListOfValues(144).CreateOptionFeature().SetValue(6254);
  phase.GetListOfValues(144).CreateOptionFeature().SetValue(6252);
  // The tray below has values for both 855 and 710. The new tray sets only 710, so a value for 855
  // would have to come from here.
  ASSERT_TRUE(phase.GetListOfValues(192).CreateListOfFeatures().GetOptionFeature(855).SetValue(9849));
  phase.GetListOfValues(192).GetListOfFeatures(0).GetOptionFeature(710).SetValue(7153);

  ListOfValuesRef values = services.GetListOfValues(144);
  ASSERT_TRUE(values.RemoveAllItems());
  EXPECT_EQ(values.GetNumItems(), 0);
  // The new entry has index 0, where the integrate phase holds 6254. It must read as not set all
  // the same.
  EXPECT_EQ(values.CreateOptionFeature().GetValue(), ValueId::kNotSet);
  EXPECT_EQ(services.GetOptionFeature(144).GetValue(), ValueId::kNotSet);

  ListOfValuesRef trays = services.GetListOfValues(192);
  ASSERT_TRUE(trays.RemoveAllItems());
  ListOfFeaturesRef tray = trays.CreateListOfFeatures();
  ASSERT_TRUE(tray.GetOptionFeature(710).SetValue(7154));
  EXPECT_EQ(tray.GetOptionFeature(710).GetValue(), 7154);
  EXPECT_EQ(tray.GetOptionFeature(855).GetValue(), ValueId::kNotSet);  // never set in the new item
  FeatureIdWithContext item0(192);
  item0.SetListItem(0);
  EXPECT_FALSE(services.GetOptionFeature(item0.PushFeature(855)).IsSpecified());
  // Emptying the current list left the integrate phase's tray as it was.
  EXPECT_EQ(phase.GetListOfValues(192).GetListOfFeatures(0).GetOptionFeature(855).GetValue(), 9849);
}

TEST_F(FeatureServicesTest, EmptyListReadAsOptionIsNotSet) {
  Declare({144});
  // With no first entry to answer for the list, the result is kNotSet and not an error.
  EXPECT_EQ(services.GetOptionFeature(144).GetValue(), ValueId::kNotSet);
}

TEST_F(FeatureServicesTest, SetIsSpecifiedOnACollection) {
  Declare({739});
  // The path ends at a collection, which has no value of its own; 172 inside it is the dimension
  // that does.
  const FeatureIdWithContext size({739, 743, 210, 164});
  ListOfFeaturesRef current = services.GetCurrentSettings();
  ASSERT_TRUE(current.GetDimensionFeature(FeatureIdWithContext(size).PushFeature(172)).SetValue(Dimension(1000, 11)));
  ASSERT_TRUE(current.GetFeature(size).SetIsSpecified(true, false));
  EXPECT_TRUE(current.GetFeature(size).IsSpecified());
  // Clearing the collection reaches down to the dimension written above, which the last check
  // looks at on its own.
  ASSERT_TRUE(current.GetFeature(size).SetIsSpecified(false, true));
  EXPECT_FALSE(current.GetFeature(size).IsSpecified());
  EXPECT_FALSE(current.GetFeature(FeatureIdWithContext(size).PushFeature(172)).IsSpecified());
}

TEST_F(FeatureServicesTest, SmallQueries) {
  // 1 is the mode before anyone sets it, so the write of 0 is a real change.
  EXPECT_EQ(services.GetInputBinMergeMode(), 1);
  services.SetInputBinMergeMode(0);
  EXPECT_EQ(services.GetInputBinMergeMode(), 0);
  FeatureIdWithContext path({202, 203});
  // The copy is taken with 640 at the end. The 1 pushed onto the original afterwards must not show
  // up in it.
  std::unique_ptr<FeatureIdWithContext> copy = services.CopyFeatureIdWithContext(path.PushFeature(640));
  path.PushFeature(1);
  EXPECT_EQ(copy->ToString(), u"202/203/640");
  // Every model has one media handler, shared by integration and services, and the
  // ticket translators of the two feature sets.
  ASSERT_NE(services.GetMediaHandler(), nullptr);
  EXPECT_EQ(integrator.GetMediaHandler(), services.GetMediaHandler());
  // The caller owns the translator that comes back, so it goes straight into a unique_ptr.
  std::unique_ptr<AttributeTranslatorForXml> translator(services.GetVpifTranslator(218));
  EXPECT_NE(translator, nullptr);
}

}  // namespace
