// Page sizes, the page-size dictionary, the media handler (alone and in front of the
// driver's application feature services) and resolutions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "v2core/appfeatureservicesbase.h"
#include "v2core/datamodelmanager.h"
#include "v2core/mediaextensions.h"
#include "v2core/mediahandler.h"
#include "v2core/pagesize.h"
#include "v2core/resolution.h"
#include "v2util/productdata.h"
#include "v2util/productstringloader.h"

namespace {

using ::testing::ElementsAre;

// The three helpers let each test write a sheet in the unit in which it is usually given. 2159
// tenths of a millimetre, 8.5 inches and 215900 micrometres are the same width.
Dimension Tenths(double v) { return Dimension(v, kDimensionUnitTenthMillimetre); }
Dimension Inches(double v) { return Dimension(v, kDimensionUnitInch); }
Dimension Microns(double v) { return Dimension(v, kDimensionUnitMicrometre); }

// Reduces entries to their numbers and keeps their order, so that a test can check with one
// ElementsAre both which sizes were found and in what order.
std::vector<int32_t> Ids(const std::vector<PageSizeDictionaryEntry>& entries) {
  std::vector<int32_t> ids;
  for (const auto& e : entries) ids.push_back(e.GetValueId().GetValueEnum());
  return ids;
}
std::vector<int32_t> Ids(const std::vector<PageSize>& pages) {
  std::vector<int32_t> ids;
  for (const auto& p : pages) ids.push_back(p.GetValueId().GetValueEnum());
  return ids;
}
// Brings sizes kept in different units to one scale, so that they can be compared as plain
// numbers.
double TenthsOf(const Dimension& d) { return d.GetValue(kDimensionUnitTenthMillimetre).GetDoubleValue(); }

// ---------------------------------------------------------------------------
// The standard sizes
// ---------------------------------------------------------------------------

struct StandardCase {
  int32_t value;
  // 0 stands for a size without such a number, as with SRA3 below.
  uint16_t msId;
  // Given in tenths of a millimetre for inch sizes too: Letter is 8.5 times 254, which is 2159.
  double widthTenths;
  double lengthTenths;
  // The unit in which the size is shown to the user. It does not affect the two fields above.
  int32_t units;
  int32_t type;
  const char16_t* display;
};

TEST(PageSizeDictionary, StandardSizesByValueId) {
  const StandardCase cases[] = {
      {6430, 1, 2159, 2794, kMeasurementInch, kPageSizeTypeStandard, u"Letter"},
      {6436, 9, 2100, 2970, kMeasurementMetric, kPageSizeTypeStandard, u"A4"},
      {6434, 7, 1841.5, 2667, kMeasurementInch, kPageSizeTypeStandard, u"Executive"},
      {6441, 20, 1047.75, 2413, kMeasurementInch, kPageSizeTypeStandardEnvelope, u"Envelope #10"},
      {6446, 34, 1760, 2500, kMeasurementMetric, kPageSizeTypeStandardEnvelope, u"Envelope B5"},
      {6457, 0, 3200, 4500, kMeasurementMetric, kPageSizeTypeStandard, u"SRA3"},
  };
  PageSizeDictionary dictionary;
  for (const auto& c : cases) {
    // Names the row in the failure message, because all rows share the same checks.
    SCOPED_TRACE(c.value);
    PageSize p = dictionary.MakePageSize(ValueId(c.value));
    EXPECT_EQ(p.GetValueId(), c.value);
    EXPECT_EQ(p.GetMsId(), c.msId);
    // The tolerance absorbs rounding in the conversion. Executive, for instance, is 7.25 inches
    // and gives 1841.5.
    EXPECT_NEAR(TenthsOf(p.GetWidth()), c.widthTenths, 0.05);
    EXPECT_NEAR(TenthsOf(p.GetLength()), c.lengthTenths, 0.05);
    EXPECT_EQ(p.GetDisplayUnits(), c.units);
    EXPECT_EQ(p.GetType(), c.type);
    EXPECT_EQ(p.GetDisplayString(), CXString(c.display));
  }
}

TEST(PageSizeDictionary, ProductTextsBecomeDefaultDisplayStrings) {
  // The loader gets the address of product, and the dictionary that of the loader. Locals are
  // destroyed in reverse order, so each one outlives the object that was given its address.
  ProductData product;
  // The test needs the model folder on disk. If it cannot be loaded, the load error is printed
  // with the failure.
  ASSERT_TRUE(product.LoadFromFolder(ProductData::FindModelFolder("", "GN01"))) << product.GetLoadError();
  ProductStringLoader strings(&product);
  PageSizeDictionary dictionary(&strings);
  // GN01 names 6441 "Envelope #10" and 6442 "Envelope DL"; 6452 keeps the table's name.
  EXPECT_EQ(dictionary.MakePageSize(ValueId(6442)).GetDisplayString(), CXString(u"Envelope DL"));
  // A size without a product text falls back to the built-in name.
  EXPECT_EQ(dictionary.MakePageSize(ValueId(6452)).GetDisplayString(), CXString(u"A6"));
}

TEST(PageSizeDictionary, LookupsByMsIdNameAndType) {
  PageSizeDictionary dictionary;
  EXPECT_THAT(Ids(dictionary.GetPageSizeEntryRefs(9)), ElementsAre(6436));
  EXPECT_THAT(Ids(dictionary.GetPageSizeEntryRefs(1)), ElementsAre(6430));
  // Sizes such as SRA3 carry 0 because they have no MS id. Searching for 0 must not return all of
  // them.
  EXPECT_TRUE(dictionary.GetPageSizeEntryRefs(0).empty());
  EXPECT_TRUE(dictionary.GetPageSizeEntryRefs(-9).empty());

  // Names ignore case, as the spooler's form names do; the empty name finds nothing.
  EXPECT_THAT(Ids(dictionary.GetPageSizeEntryRefs(CXString(u"a4"))), ElementsAre(6436));
  EXPECT_THAT(Ids(dictionary.GetPageSizeEntryRefs(CXString(u"ENVELOPE #10"))), ElementsAre(6441));
  EXPECT_TRUE(dictionary.GetPageSizeEntryRefs(CXString()).empty());
  // The entry gets a form name in addition to its own, and the search by name looks at it too,
  // again without regard to case.
  ASSERT_TRUE(dictionary.SetMsFormName(ValueId(6436), CXString(u"A4 (Office)")));
  EXPECT_THAT(Ids(dictionary.GetPageSizeEntryRefs(CXString(u"a4 (office)"))), ElementsAre(6436));

  // A group code stands for its types in group order: sheets first, then envelopes.
  const auto standard = dictionary.GetPageSizeEntriesOfType(kPageSizeGroupStandard);
  // Stops here if the list is empty, since front and back below need at least one element.
  ASSERT_FALSE(standard.empty());
  EXPECT_EQ(standard.front().GetType(), kPageSizeTypeStandard);
  EXPECT_EQ(standard.back().GetType(), kPageSizeTypeStandardEnvelope);
  // A new dictionary holds no custom sizes; they come only from the calls that add them.
  EXPECT_TRUE(dictionary.GetPageSizeEntriesOfType(kPageSizeTypeCustom).empty());
}

TEST(PageSizeDictionary, LookupByDimensionsUsesOneMillimetreAndOrientation) {
  PageSizeDictionary dictionary;
  // Each row gives a sheet and the ids expected for it, in table order. An empty id list means
  // that no size matches.
  struct Case {
    Dimension w, l;
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {Tenths(2100), Tenths(2970), {6436}},
      {Tenths(2110), Tenths(2960), {6436}},      // 1 mm off on both sides still matches
      {Tenths(2111), Tenths(2970), {}},          // 1.1 mm off does not
      {Tenths(2970), Tenths(2100), {}},          // landscape A4 is no portrait size
      {Inches(8.5), Inches(11), {6430}},
      {Microns(215900), Microns(279400), {6430}},
      {Tenths(1760), Tenths(2500), {6446, 6455}},  // B5 envelope and ISO B5, in table order
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(TenthsOf(c.w));
    EXPECT_EQ(Ids(dictionary.GetPageSizeEntryRefs(c.w, c.l)), c.ids);
    // The quick question must agree with the full search on every row.
    EXPECT_EQ(dictionary.AnyExist(c.w, c.l), !c.ids.empty());
  }
}

TEST(PageSizeDictionary, CustomSizesAreKeptWithStableIds) {
  PageSizeDictionary dictionary;
  // The id is given out at run time, from kFirstUserNamed upwards, so the checks refer to
  // a.GetValueId() and not to a fixed number.
  const auto a = dictionary.AddCustomSize(CXString(u"Poster"), Tenths(3000), Tenths(4000),
                                          ValueId(kMeasurementMetric), 0);
  EXPECT_GE(a.GetValueId().GetValueEnum(), ValueId::kFirstUserNamed);
  EXPECT_EQ(a.GetType(), kPageSizeTypeCustom);
  EXPECT_EQ(a.GetMsId(), 10000);
  EXPECT_EQ(a.GetValueId().GetValueName(), CXString(u"Poster"));

  // The same name keeps its MS id; a second name gets the next one.
  EXPECT_EQ(dictionary.GetCustomSizeMsId(CXString(u"POSTER")), 10000);
  // Asking for the MS id of an unknown name is enough to reserve the next number. No size called
  // Banner was added.
  EXPECT_EQ(dictionary.GetCustomSizeMsId(CXString(u"Banner")), 10001);

  // Adding the same entry again answers it and adds nothing.
  const auto again = dictionary.AddCustomSize(CXString(u"Poster"), Tenths(3000), Tenths(4000),
                                              ValueId(kMeasurementMetric), 0);
  EXPECT_EQ(again.GetValueId(), a.GetValueId());
  // Has the same sheet as the custom size but another type and name, so it becomes an entry of its
  // own with a different id.
  const auto form = dictionary.AddNewEntry(Tenths(3000), Tenths(4000), ValueId(kMeasurementMetric),
                                           kPageSizeTypeSpoolerForm, CXString(u"Poster form"), 300,
                                           CXString(u"Poster form"));
  EXPECT_NE(form.GetValueId(), a.GetValueId());

  // Every lookup finds the kept sizes.
  EXPECT_TRUE(dictionary.Exists(a.GetValueId()));
  // Both entries share the sheet and come back in the order in which they were added.
  EXPECT_THAT(Ids(dictionary.GetPageSizeEntryRefs(Tenths(3000), Tenths(4000))),
              ElementsAre(a.GetValueId().GetValueEnum(), form.GetValueId().GetValueEnum()));
  EXPECT_THAT(Ids(dictionary.GetPageSizeEntryRefs(300)), ElementsAre(form.GetValueId().GetValueEnum()));
  // The whole name must match: "poster" finds the first entry but not "Poster form".
  EXPECT_THAT(Ids(dictionary.GetPageSizeEntryRefs(CXString(u"poster"))), ElementsAre(a.GetValueId().GetValueEnum()));
  // Custom sizes and spooler forms both belong to the user-defined group.
  EXPECT_THAT(Ids(dictionary.GetPageSizeEntriesOfType(kPageSizeGroupUserDefined)),
              ElementsAre(a.GetValueId().GetValueEnum(), form.GetValueId().GetValueEnum()));
}

TEST(PageSizeDictionary, FlaggedEntriesLeaveListsAndReplaceEntryWorks) {
  PageSizeDictionary dictionary;
  // Works on a copy of the entry. The flag has no effect on the dictionary until ReplaceEntry puts
  // the copy back.
  PageSizeDictionaryEntry a4 = *dictionary.GetPageSizeEntryRef(ValueId(6436));
  a4.SetFlaggedForDeletion(true);
  ASSERT_TRUE(dictionary.ReplaceEntry(a4));
  EXPECT_TRUE(dictionary.GetPageSizeEntryRefs(9).empty());
  EXPECT_FALSE(dictionary.AnyExist(Tenths(2100), Tenths(2970)));
  // A flagged size disappears from the searches by MS id and by dimensions, but its value id stays
  // known.
  EXPECT_TRUE(dictionary.Exists(ValueId(6436)));
  // An entry built from nothing has no id that the dictionary knows. There is nothing to replace,
  // and it is not added either.
  PageSizeDictionaryEntry unknown;
  EXPECT_FALSE(dictionary.ReplaceEntry(unknown));
}

TEST(PageSizeDictionary, PageSizeTaggingReachesTheDictionaryAndOutlivesIt) {
  // Held by pointer so that the test can destroy the dictionary while the page size taken from it
  // lives on.
  auto dictionary = std::make_unique<PageSizeDictionary>();
  PageSize statement = dictionary->MakePageSize(ValueId(6433));
  // The setters on a page size also write to the dictionary that made it. The searches below ask
  // the dictionary, not the page.
  statement.SetMsId(250);
  statement.SetMsFormName(CXString(u"Half letter"));
  EXPECT_THAT(Ids(dictionary->GetPageSizeEntryRefs(250)), ElementsAre(6433));
  EXPECT_EQ(dictionary->GetPageSizeEntryRef(ValueId(6433))->GetMsFormName(), CXString(u"Half letter"));
  // From here on statement has no dictionary behind it, and its setters must notice that.
  dictionary.reset();
  statement.SetMsId(251);  // the dictionary is gone: only the copy changes
  EXPECT_EQ(statement.GetMsId(), 251);
}

TEST(PageSizeDictionary, DefaultMarginsRoundTrip) {
  PageSizeDictionary dictionary;
  Dimension l, t, r, b;
  dictionary.GetDefaultMargins(l, t, r, b);
  EXPECT_NEAR(l.GetDoubleValue(kDimensionUnitInch, 4, 0), 0.1666, 0.0001);
  // Four different values, so that two swapped sides would show. 1500 of 7200 parts is about 0.208
  // inch, clearly not the default read before.
  dictionary.SetDefaultMargins(Dimension(1500, kDimensionUnit7200thInch), Tenths(1), Tenths(2), Tenths(3));
  dictionary.GetDefaultMargins(l, t, r, b);
  EXPECT_EQ(l, Dimension(1500, kDimensionUnit7200thInch));
  EXPECT_EQ(b, Tenths(3));
}

TEST(PageSizeDictionary, SizeTextFromDimensions) {
  // The last argument decides whether the unit follows the numbers: "8.5 x 11 in" with it, "210 x
  // 297" without. The measurement value chooses the unit of the numbers themselves.
  EXPECT_EQ(PageSizeDictionaryEntry::GetPageSizeStringFromDimensions(Inches(8.5), Inches(11),
                                                                     ValueId(kMeasurementInch), true),
            CXString(u"8.5 x 11 in"));
  EXPECT_EQ(PageSizeDictionaryEntry::GetPageSizeStringFromDimensions(Tenths(2100), Tenths(2970),
                                                                     ValueId(kMeasurementMetric), false),
            CXString(u"210 x 297"));
}

// ---------------------------------------------------------------------------
// Best match
// ---------------------------------------------------------------------------

TEST(PageSizeDictionary, BestMatch) {
  PageSizeDictionary dictionary;
  // Passed where the caller has no preferred size.
  const ValueId none(ValueId::kNotSet);
  // Exact and near sheets find their size.
  EXPECT_EQ(dictionary.GetBestMatchPageSize(Tenths(2100), Tenths(2970), none, false, nullptr).GetValueId(), 6436);
  // 2163 by 2790 is 0.4 mm off Letter on each side, but more than 6 mm too wide and 18 mm too
  // short for A4.
  EXPECT_EQ(dictionary.GetBestMatchPageSize(Tenths(2163), Tenths(2790), none, false, nullptr).GetValueId(), 6430);
  // Two sizes of one sheet: the earlier wins, unless the hint names the other.
  EXPECT_EQ(dictionary.GetBestMatchPageSize(Tenths(1760), Tenths(2500), none, false, nullptr).GetValueId(), 6446);
  // 6446 and 6455 have the same dimensions, so the hint only settles a tie here.
  EXPECT_EQ(dictionary.GetBestMatchPageSize(Tenths(1760), Tenths(2500), ValueId(6455), false, nullptr).GetValueId(),
            6455);

  // No match: value id 5001 and zero size, never null.
  for (bool nearest : {false, true}) {
    // Asking for the nearest size makes no difference without a candidate list: a sheet that is
    // far from everything stays unmatched.
    PageSize p = dictionary.GetBestMatchPageSize(Tenths(1234), Tenths(5678), none, nearest, nullptr);
    EXPECT_EQ(p.GetValueId(), ValueId::kNotSet);
    EXPECT_EQ(TenthsOf(p.GetWidth()), 0);
    EXPECT_EQ(TenthsOf(p.GetLength()), 0);
    EXPECT_EQ(p.GetMsId(), 0);
  }

  // With candidates: only they are scored; nearestIfNone takes the nearest of them.
  const std::vector<PageSize> candidates = {dictionary.MakePageSize(ValueId(6430)),
                                            dictionary.MakePageSize(ValueId(6432))};
  // An A4 sheet is 5.9 mm narrower than Letter and Legal, the only two candidates. That is too far
  // for a match, even though the dictionary itself knows A4.
  EXPECT_EQ(dictionary.GetBestMatchPageSize(Tenths(2100), Tenths(2970), none, false, &candidates).GetValueId(),
            ValueId::kNotSet);
  // Both candidates have the right width, so the length decides: 3400 is 606 away from Letter's
  // 2794 but only 156 from Legal's 3556.
  EXPECT_EQ(dictionary.GetBestMatchPageSize(Tenths(2159), Tenths(3400), none, true, &candidates).GetValueId(), 6432);
  const std::vector<PageSize> empty;
  // An empty candidate list is not the same as a null one. Null means the whole dictionary, while
  // empty means that there is nothing to choose from, not even the nearest.
  EXPECT_EQ(dictionary.GetBestMatchPageSize(Tenths(2100), Tenths(2970), none, true, &empty).GetValueId(),
            ValueId::kNotSet);
}

// ---------------------------------------------------------------------------
// MediaHandler on its own
// ---------------------------------------------------------------------------

TEST(MediaHandlerAlone, PageSizeQueries) {
  // With no driver behind it, the handler answers from a dictionary of its own.
  MediaHandler handler(nullptr, nullptr);
  EXPECT_EQ(handler.GetPageSize(ValueId(6436)).GetMsId(), 9);
  PageSize unknown = handler.GetPageSize(ValueId(7165));  // a tray, no page size
  // A value that is no page size gives the same "not set" page as a failed best match, so callers
  // test the id.
  EXPECT_EQ(unknown.GetValueId(), ValueId::kNotSet);
  EXPECT_EQ(TenthsOf(unknown.GetWidth()), 0);
  EXPECT_TRUE(handler.Exists(ValueId(6430)));
  EXPECT_FALSE(handler.Exists(ValueId(5001)));
  EXPECT_TRUE(handler.AnyExist(Tenths(2159), Tenths(2794)));
  EXPECT_THAT(Ids(handler.GetPageSizes(Tenths(2159), Tenths(2794), true, false)), ElementsAre(6430));
  EXPECT_THAT(Ids(handler.GetPageSizes(CXString(u"legal"))), ElementsAre(6432));
  // MS id 5 and the name "legal" lead to the same entry.
  EXPECT_THAT(Ids(handler.GetPageSizes(5, false)), ElementsAre(6432));
  for (const PageSize& p : handler.GetPageSizes(kPageSizeGroupStandard))
    EXPECT_TRUE(p.GetType() == kPageSizeTypeStandard || p.GetType() == kPageSizeTypeStandardEnvelope);

  // A sheet that matches nothing gets a user size when asked to add one.
  const auto added = handler.GetPageSizes(Tenths(1000), Tenths(1500), true, true);
  // Guards the index below: added[0] must not be read from an empty result.
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].GetType(), kPageSizeTypeUserCustom);
  // The new size stays in the handler after the call, so its id can be looked up later.
  EXPECT_TRUE(handler.Exists(added[0].GetValueId()));
}

TEST(MediaHandlerAlone, MsFormsAreAddedAndClearedWithThePageSizeData) {
  MediaHandler handler(nullptr, nullptr);
  // The flag before the MS id chooses the kind of form: true gives a spooler form, false a device
  // form.
  const ValueId user = handler.AddNewMsForm(Microns(100000), Microns(200000), ValueId(kPageSizeKindValue), true, 130,
                                            CXString(u"Label sheet"));
  // 10 mm longer than the first form, so the two differ in size as well as in name and kind.
  const ValueId device = handler.AddNewMsForm(Microns(100000), Microns(210000), ValueId(kPageSizeKindValue), false,
                                              131, CXString(u"Card"));
  EXPECT_GE(user.GetValueEnum(), ValueId::kFirstUserNamed);
  EXPECT_NE(user, device);
  EXPECT_EQ(handler.GetPageSize(user).GetType(), kPageSizeTypeSpoolerForm);
  EXPECT_EQ(handler.GetPageSize(user).GetMsFormName(), CXString(u"Label sheet"));
  EXPECT_EQ(handler.GetPageSize(device).GetType(), kPageSizeTypeDeviceForm);
  EXPECT_THAT(Ids(handler.GetPageSizes(CXString(u"card"))), ElementsAre(device.GetValueEnum()));

  // Margins are changed before the clearing to show that they survive it.
  Dimension m(3, kDimensionUnitMillimetre);
  handler.SetDefaultMargins(m, m, m, m);
  handler.ClearPageSizeData();
  EXPECT_FALSE(handler.Exists(user));
  // Only the added forms go; the built-in sizes remain.
  EXPECT_TRUE(handler.Exists(ValueId(6436)));
  Dimension l, t, r, b;
  handler.GetDefaultMargins(l, t, r, b);
  EXPECT_EQ(l, m);  // margins are no page-size data
}

TEST(MediaHandlerAlone, TrayNumbering) {
  MediaHandler handler(nullptr, nullptr);
  // Before any numbering, a tray answers 0 as its number, and a number answers kNotSet as its
  // tray.
  EXPECT_EQ(handler.GetMsTrayId(ValueId(7153), true), 0);
  EXPECT_EQ(handler.GetTrayEnum(257), ValueId::kNotSet);
  EXPECT_EQ(handler.GetTrayValueId(257), ValueId::kNotSet);
  handler.SetMsTrayId(ValueId(7153), 257, CXString(u"Tray 1"));
  // The empty name makes GetTrayName below fall back to the name of the value.
  handler.SetMsTrayId(ValueId(7154), 258, CXString());
  EXPECT_EQ(handler.GetMsTrayId(ValueId(7153), false), 257);
  EXPECT_EQ(handler.GetTrayEnum(258), 7154);
  EXPECT_EQ(handler.GetTrayName(ValueId(7153), true), CXString(u"Tray 1"));
  EXPECT_EQ(handler.GetTrayName(ValueId(7154), true), CXString(u"Tray2"));  // the value's name
  handler.SetMsTrayId(ValueId(7153), 259, CXString(u"Tray 1"));             // renumbered
  // A tray has one number at a time. Once it moved to 259, its old number 257 no longer leads to
  // it.
  EXPECT_EQ(handler.GetTrayEnum(257), ValueId::kNotSet);

  EXPECT_TRUE(handler.IsTrayMediaType(ValueId(6805)));  // a media type value (Labels)
  EXPECT_FALSE(handler.IsTrayMediaType(ValueId(7153)));
  // Mappings come from the driver, and there is none here. The list is then empty.
  EXPECT_FALSE(handler.IsTrayMappingEnabled());
  EXPECT_TRUE(handler.GetMappedTrays().empty());
}

TEST(MediaHandlerAlone, RecordedCalls) {
  MediaHandler handler(nullptr, nullptr);
  // These calls are only counted and remembered, so the counters are all there is to check. One
  // sync call and two clear calls must be kept apart.
  handler.PrepareForFormSync(true);
  handler.ClearResolutionMapping();
  handler.ClearResolutionMapping();
  EXPECT_EQ(handler.GetFormSyncCallCount(), 1);
  EXPECT_TRUE(handler.GetLastFormSyncFlag());
  EXPECT_EQ(handler.GetResolutionMappingClearCount(), 2);
}

// ---------------------------------------------------------------------------
// MediaHandler in front of the driver's services
// ---------------------------------------------------------------------------

// The driver's services as the tests need them: a dictionary of its own, one user tray
// mapping, and a log of the calls that the handler passes on.
class FakeApplicationServices : public ApplicationFeatureServicesBase {
 public:
  // Public, so that a test can look into it directly and see whether a change made through the
  // handler arrived.
  PageSizeDictionary main;
  // Holds names in call order. Only the methods that a test wants to follow add to it; the others
  // stay silent.
  std::vector<std::string> calls;
  // Left, top, right, bottom, in the order of the arguments of SetDefaultMargins.
  Dimension margins[4];

  void SetDataModelInterfaces(FeatureServices* fs, DataModelRoot* root, DataModelSettingsView* view,
                              DataModelRootProvider* provider) override {
    // The members belong to the base class. Its getters, such as GetFeatureServices, answer from
    // them, so they must be filled here for the last tests to work.
    featureServices_ = fs;
    root_ = root;
    settingsView_ = view;
    rootProvider_ = provider;
  }
  // The same object is returned for either flag, and by GetBasePageSizeDictionary, so every path
  // ends in one dictionary.
  PageSizeDictionary* GetPageSizeDictionary(bool) override { return &main; }
  TrayHandler* GetTrayHandler(bool) override { return nullptr; }
  bool AnyPageSizeExists(const Dimension& w, const Dimension& l) override { return main.AnyExist(w, l); }
  bool IsPageSizeAvailable(const ValueId& id) override {
    calls.push_back("IsPageSizeAvailable");
    return main.Exists(id);
  }
  void GetPageSizesByNameFrom(PageSizeDictionary*, CXString, PageSizeList&) override {}
  void GetPageSizesByMsIdFrom(PageSizeDictionary*, int32_t, bool, PageSizeList&) override {}
  void GetPageSizesByDimensionsFrom(PageSizeDictionary*, const Dimension&, const Dimension&, bool, bool,
                                    PageSizeList&) override {}
  PageSizeList GetPageSizesByName(CXString name) override { return Wrap(main.GetPageSizeEntryRefs(name)); }
  PageSizeList GetPageSizesByMsId(int32_t id, bool) override { return Wrap(main.GetPageSizeEntryRefs(id)); }
  PageSizeList GetPageSizesByType(int32_t type) override { return Wrap(main.GetPageSizeEntriesOfType(type)); }
  PageSizeList GetPageSizesByDimensions(const Dimension& w, const Dimension& l, bool, bool) override {
    calls.push_back("GetPageSizesByDimensions");
    return Wrap(main.GetPageSizeEntryRefs(w, l));
  }
  PageSize GetPageSizeFrom(PageSizeDictionary* d, const ValueId& id) override { return d->MakePageSize(id); }
  PageSize GetPageSize(const ValueId& id) override {
    calls.push_back("GetPageSize");
    return main.MakePageSize(id);
  }
  PageSize SelectPageSize(const Dimension&, const Dimension&, ValueId, bool, const PageSizeList*) override {
    return PageSize();
  }
  // The only pair this driver knows is tray value 7155 and bin 3, and the lookups in both
  // directions must agree on it. Other trays give 0, other bins kNotSet.
  int32_t GetBinForTrayValue(const ValueId& tray, bool) override { return tray == 7155 ? 3 : 0; }
  ValueId GetTrayValueForBin(int32_t bin) override { return ValueId(bin == 3 ? 7155 : ValueId::kNotSet); }
  int32_t GetMediaTypeForTrayValue(const ValueId&) override { return ValueId::kNotSet; }
  int32_t GetTrayValueEnumForBin(int32_t bin) override { return bin == 3 ? 7155 : ValueId::kNotSet; }
  CXString GetBinName(int32_t) override { return CXString(); }
  CXString GetTrayDisplayName(const ValueId& tray, bool) override {
    return tray == 7155 ? CXString(u"Drawer 3") : CXString();
  }
  void GetDefaultMargins(Dimension&, Dimension&, Dimension&, Dimension&) override {}
  Resolution GetDefaultResolution() override { return Resolution(); }
  ValueId GetMeasurementSystem() override { return ValueId(kMeasurementMetric); }
  HRESULT GetCachedDeviceCapabilities(uint16_t, void*, DWORD*) override { return 0; }
  AttributeBytesReader* GetVDevmode(bool) override { return nullptr; }
  // Claims 7156 and nothing else, unlike the handler on its own, which accepts 6805. That makes it
  // visible who answered.
  bool IsMediaTypeValueName(const ValueId& tray) override { return tray == 7156; }
  bool HasTrayMappings() override { return true; }
  void GetTrayMappings(std::vector<InputBinRecord>& out) override {
    // The output is replaced, not extended, so a caller may pass a used vector.
    out.clear();
    InputBinRecord r;
    r.binId = 3;
    r.trayValue = 7155;
    r.name[0] = u'D';
    out.push_back(r);
  }
  bool SetTrayMappings(const CXString&, const std::vector<InputBinRecord>&) override { return false; }
  bool SaveTrayMappings(const CXString&) override { return false; }
  PageSize AddPageSize(const Dimension& w, const Dimension& l, const ValueId& measurement, bool custom, int32_t msId,
                       const CXString& formName) override {
    calls.push_back("AddPageSize");
    // The entry is added first and then turned into a page size by the same dictionary, so that
    // later setters on the page reach main.
    return main.MakePageSize(main.AddNewEntry(w, l, measurement,
                                              custom ? kPageSizeTypeSpoolerForm : kPageSizeTypeDeviceForm,
                                              CXString(), msId, formName));
  }
  void AddTrayMappingWithValueName(const ValueId&, int32_t) override {}
  void AddTrayMappingForValue(const ValueId&, int32_t, const CXString&) override {}
  void AddTrayMapping(int32_t, int32_t, const CXString&) override {}
  void SetDefaultMargins(const Dimension& l, const Dimension& t, const Dimension& r, const Dimension& b) override {
    margins[0] = l;
    margins[1] = t;
    margins[2] = r;
    margins[3] = b;
  }
  PageSize AddCustomPageSize(const Dimension&, const Dimension&, CXString, int32_t, int32_t, bool) override {
    return PageSize();
  }
  void RefreshTrayValuesFromMediaTypes() override {}
  void ResetServices() override {}
  void RefreshServices() override {}
  void LoadDevicePaperList(bool, bool) override {}
  void LoadDeviceResolutionList() override {}
  bool IsResolutionSupported(Resolution) override { return false; }
  bool IsBinMapped(int32_t) override { return false; }
  bool IsTrayValueMapped(const ValueId&) override { return false; }
  bool ContainsPageSizeOfType(const PageSizeList&, int32_t) override { return false; }
  bool ContainsUserDefinedPageSize(const PageSizeList&, int32_t) override { return false; }
  bool IsUserDefinedMsId(int32_t) override { return false; }
  void ResetDeviceCapabilitiesCache() override {}
  void ClearPaperList() override { calls.push_back("ClearPaperList"); }
  void ClearResolutionList() override {}
  void ResetTrayHandler(bool) override {}
  CXString GetTrayMappingName() override { return CXString(); }
  CXString DescribeBinMapping(int32_t) override { return CXString(); }
  void Reserved() override {}
  PageSizeDictionary* GetBasePageSizeDictionary(bool) override { return &main; }

 private:
  // Lets main build each page size, which ties the pages to it. Changes to a page then show up in
  // the driver's dictionary.
  PageSizeList Wrap(const std::vector<PageSizeDictionaryEntry>& entries) {
    PageSizeList out;
    for (const auto& e : entries) out.push_back(main.MakePageSize(e));
    return out;
  }
};

TEST(MediaHandlerWithDriver, PageSizesComeFromTheDriver) {
  FakeApplicationServices driver;
  MediaHandler handler(&driver, nullptr);
  // The handler hands back the very driver it was given.
  EXPECT_EQ(handler.GetApplicationFeatureServices(), &driver);

  // A size only the driver knows is found through the handler, and tagging it reaches
  // the driver's dictionary.
  const ValueId form = handler.AddNewMsForm(Microns(90000), Microns(140000), ValueId(kPageSizeKindValue), true, 140,
                                            CXString(u"Ticket"));
  // Passed on to IsPageSizeAvailable, the second name in the call log checked at the end.
  EXPECT_TRUE(handler.Exists(form));
  PageSize page = handler.GetPageSize(form);
  EXPECT_EQ(page.GetType(), kPageSizeTypeSpoolerForm);
  page.SetMsFormName(CXString(u"Ticket 2"));
  EXPECT_EQ(driver.main.GetPageSizeEntryRef(form)->GetMsFormName(), CXString(u"Ticket 2"));
  // The form went to the driver only. The handler's own dictionary is not a second copy.
  EXPECT_FALSE(handler.GetOwnDictionary().Exists(form));

  // Best match without candidates asks the driver for the sizes of the sheet.
  EXPECT_EQ(handler.GetBestMatchPageSize(Microns(90000), Microns(140000), ValueId(ValueId::kNotSet), false, nullptr)
                .GetValueId(),
            form);
  // No size fits a sheet of 1 by 1 mm. The driver is asked all the same, which accounts for the
  // second GetPageSizesByDimensions in the log.
  EXPECT_EQ(handler.GetBestMatchPageSize(Tenths(10), Tenths(10), ValueId(ValueId::kNotSet), false, nullptr)
                .GetValueId(),
            ValueId::kNotSet);

  handler.ClearPageSizeData();
  // ElementsAre wants exactly these calls in this order, so one extra or missing request to the
  // driver fails the test. Adding a handler call above means adding its entry here.
  EXPECT_THAT(driver.calls, ElementsAre("AddPageSize", "IsPageSizeAvailable", "GetPageSize",
                                        "GetPageSizesByDimensions", "GetPageSizesByDimensions", "ClearPaperList"));
}

TEST(MediaHandlerWithDriver, TraysAndMargins) {
  FakeApplicationServices driver;
  MediaHandler handler(&driver, nullptr);
  // Follows from HasTrayMappings of the driver; without a driver the same question answers false.
  EXPECT_TRUE(handler.IsTrayMappingEnabled());
  const auto trays = handler.GetMappedTrays();
  // The checks below read trays[0], so the size must be settled first.
  ASSERT_EQ(trays.size(), 1u);
  EXPECT_EQ(trays[0].binId, 3);
  EXPECT_EQ(trays[0].trayValue, 7155u);

  // The driver answers for trays the handler has not numbered, only when asked to.
  EXPECT_EQ(handler.GetMsTrayId(ValueId(7155), true), 3);
  EXPECT_EQ(handler.GetMsTrayId(ValueId(7155), false), 0);
  // Bin 3 was never numbered in the handler, so this answer comes from the driver too.
  EXPECT_EQ(handler.GetTrayEnum(3), 7155);
  EXPECT_EQ(handler.GetTrayName(ValueId(7155), true), CXString(u"Drawer 3"));
  // A number and a name set in the handler take precedence: afterwards it answers 260 and "Big
  // drawer" where the driver would say 3 and "Drawer 3".
  handler.SetMsTrayId(ValueId(7155), 260, CXString(u"Big drawer"));
  EXPECT_EQ(handler.GetMsTrayId(ValueId(7155), true), 260);
  EXPECT_EQ(handler.GetTrayName(ValueId(7155), true), CXString(u"Big drawer"));
  EXPECT_TRUE(handler.IsTrayMediaType(ValueId(7156)));
  EXPECT_FALSE(handler.IsTrayMediaType(ValueId(6805)));  // the driver decides

  const Dimension edge(1500, kDimensionUnit7200thInch);
  handler.SetDefaultMargins(edge, edge, edge, edge);
  // The bottom margin is the last of the four, so its arrival shows that the call was passed on.
  EXPECT_EQ(driver.margins[3], edge);
}

TEST(ApplicationFeatureServicesBase, RootComesFromTheProviderOnce) {
  struct Provider : DataModelRootProvider {
    // Counts the requests, because the returned pointer alone could not show whether the root was
    // fetched again.
    int asked = 0;
    DataModelRoot* GetDataModelRoot() override {
      ++asked;
      // The pointer is no real root. The test only compares it and never reads through it.
      return reinterpret_cast<DataModelRoot*>(this);
    }
  } provider;
  FakeApplicationServices services;
  // With neither a root nor a provider the answer is null.
  EXPECT_EQ(services.GetDataModelRoot(), nullptr);
  services.SetDataModelInterfaces(nullptr, nullptr, nullptr, &provider);
  EXPECT_EQ(services.GetDataModelRoot(), reinterpret_cast<DataModelRoot*>(&provider));
  EXPECT_EQ(services.GetDataModelRoot(), reinterpret_cast<DataModelRoot*>(&provider));
  // The second request was answered from the root kept after the first one.
  EXPECT_EQ(provider.asked, 1);
}

TEST(MediaDataModelExtensions, GiveTheDriverTheModelsInterfacesWhileTheyLive) {
  // Declared before the manager, which receives its address, and therefore destroyed after it.
  FakeApplicationServices driver;
  DataModelManager manager(1, CXString(), nullptr, &driver, false, true);
  {
    // The inner block limits the life of the extensions. While they exist the driver can reach the
    // model; the checks after the block show that the connection is taken back.
    auto extensions = CreateMediaDataModelExtensions(manager);
    EXPECT_EQ(extensions->GetMediaHandler()->GetApplicationFeatureServices(), &driver);
    EXPECT_EQ(driver.GetFeatureServices(), &manager.GetFeatureServices());
    // For the driver, the root of the model is the feature definition interface.
    EXPECT_EQ(driver.GetDataModelRoot(), &manager.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface());
    // The view is used further down, so a null pointer must end the test here.
    ASSERT_NE(driver.GetSettingsView(), nullptr);
    FeatureDefinitionInterface& definitions =
        manager.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface();
    // Declared after the extensions were created: the driver's view must read the live model and
    // not a snapshot. The declaration also has to come before SetResolutionList, which sets a
    // property of feature 94.
    definitions.DeclareFeatures(FeatureIdWithContext(2), {94}, true);
    definitions.SetResolutionList(94, {Resolution(600, 600), Resolution(1200, 1200)});
    std::vector<Resolution> offered;
    EXPECT_TRUE(driver.GetSettingsView()->GetSupportedResolutions(94, offered));
    EXPECT_EQ(offered.size(), 2u);
  }
  // The driver outlives the extensions, so pointers left behind here could outlive the model they
  // lead to.
  EXPECT_EQ(driver.GetFeatureServices(), nullptr);
  EXPECT_EQ(driver.GetSettingsView(), nullptr);
}

// ---------------------------------------------------------------------------
// Resolution
// ---------------------------------------------------------------------------

TEST(Resolution, DefaultAndEquality) {
  // Built without arguments, it is 600 by 600 dpi and not an empty value.
  const Resolution r;
  EXPECT_EQ(r.GetCrossFeedValue(), 600);
  EXPECT_EQ(r.GetFeedValue(), 600);
  EXPECT_EQ(r.GetUnits(), kResolutionUnitsDpi);
  // The rows show that both directions and the unit all take part in the comparison. Leaving out
  // the unit, as in the second and fourth row, gives both sides the same default.
  struct Case {
    Resolution a, b;
    bool equal;
  };
  const Case cases[] = {
      {Resolution(600, 600, 3), Resolution(), true},
      {Resolution(600, 1200), Resolution(1200, 600), false},  // x and y are not interchangeable
      {Resolution(600, 600, 3), Resolution(600, 600, 4), false},
      {Resolution(1200, 1200), Resolution(1200, 1200), true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal);
}

}  // namespace
