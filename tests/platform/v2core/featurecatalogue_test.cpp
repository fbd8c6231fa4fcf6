/*
 * Checks the feature catalogue from two sides. The first group of tests reads the one compiled-in
 * catalogue, walks its tables for inner consistency, and compares chosen ids, kinds, containment,
 * values, defaults and ranges with tables written out by hand. The second group loads small texts
 * of its own to pin down how references are resolved and which line an error names. The tests
 * share nothing but the compiled-in instance, which they only read, so they do not depend on their
 * order.
 */
#include "v2core/featurecatalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::UnorderedElementsAre;
using v2core::CatalogueError;
using v2core::FeatureCatalogue;
using v2core::FeatureDef;
using v2core::FeatureKind;
using v2core::kValueNotSet;

// Loads the catalogue on first use and then returns the same object, so pointers and references
// taken from it stay usable across calls.
const FeatureCatalogue& Cat() { return FeatureCatalogue::Builtin(); }

// Lists the values a feature offers in stored order. Values borrowed from another feature are
// included, because they stand in the same list as its own.
std::vector<int32_t> ValueIds(const FeatureDef& f) {
  std::vector<int32_t> ids;
  for (const auto& v : f.values) ids.push_back(v.id);
  return ids;
}

// ---------------------------------------------------------------------------
// The compiled-in catalogue
// ---------------------------------------------------------------------------

TEST(BuiltinCatalogue, LoadsOnceAndMatchesItsText) {
  const FeatureCatalogue& a = FeatureCatalogue::Builtin();
  // Compares addresses, not content: a second call must return the very same object.
  EXPECT_EQ(&a, &FeatureCatalogue::Builtin());
  // Lower bounds rather than exact counts, so that additions to the catalogue do not break the
  // test.
  EXPECT_GT(a.Features().size(), 250u);
  EXPECT_GT(a.ValueCount(), 800u);
  // Loading the same text again gives the same tables.
  FeatureCatalogue b = FeatureCatalogue::Load(FeatureCatalogue::BuiltinText());
  // b is a separate object built from the same text. The tables are compared by their sizes, not
  // entry by entry.
  EXPECT_EQ(b.Features().size(), a.Features().size());
  EXPECT_EQ(b.ValueCount(), a.ValueCount());
  EXPECT_EQ(b.Specials().size(), a.Specials().size());
}

TEST(BuiltinCatalogue, FirstUseFromManyThreadsSeesOneCatalogue) {
  // Sized before the threads start, so each thread writes to a slot of its own and the vector
  // never reallocates under them.
  std::vector<const FeatureCatalogue*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop changes it while the thread may not have
    // started yet.
    threads.emplace_back([&seen, i] { seen[i] = &FeatureCatalogue::Builtin(); });
  }
  // The slots are read only after the joins, which make the threads' writes visible here.
  for (auto& t : threads) t.join();
  for (const auto* p : seen) EXPECT_EQ(p, seen[0]);
}

// Walks the loaded tables without relying on the loader's own checks.
TEST(BuiltinCatalogue, IsConsistent) {
  std::set<std::string> featureNames;
  // Collected over the whole catalogue, while the set of value names below starts anew for each
  // feature: an id has one owner, but two features may use the same value name.
  std::set<int32_t> ownedValues;
  int32_t lastId = 0;
  for (const FeatureDef& f : Cat().Features()) {
    SCOPED_TRACE("feature " + std::to_string(f.id));
    // Strictly greater, so this rules out duplicate ids too, and starting from 0 it also requires
    // positive ids.
    EXPECT_GT(f.id, lastId) << "features are in ascending id order";
    lastId = f.id;
    EXPECT_TRUE(featureNames.insert(f.name).second) << "duplicate feature name " << f.name;
    // The lookup by name must lead to this same entry, not to an equal copy.
    EXPECT_EQ(Cat().FindFeature(f.name), &f);
    for (int32_t child : f.contained) {
      EXPECT_NE(Cat().FindFeature(child), nullptr) << "contains undefined feature " << child;
      // Containment is kept in both directions, and this checks that each child names the feature
      // as one of its parents.
      EXPECT_THAT(Cat().ParentsOf(child), testing::Contains(f.id));
    }
    // Only these two kinds may list values, and only the two below may contain features; for other
    // kinds both lists have to be empty.
    const bool holdsValues = f.kind == FeatureKind::Option || f.kind == FeatureKind::ListOfValues;
    const bool holdsFeatures =
        f.kind == FeatureKind::Collection || f.kind == FeatureKind::ListOfFeatures;
    if (!holdsValues) {
      EXPECT_TRUE(f.values.empty());
    }
    if (!holdsFeatures) {
      EXPECT_TRUE(f.contained.empty());
    }
    std::set<std::string> valueNames;
    for (const auto& v : f.values) {
      EXPECT_TRUE(valueNames.insert(v.name).second) << "duplicate value name " << v.name;
      EXPECT_LE(v.name.size(), 63u);
      // For a borrowed value, v.feature names the owner and not the feature whose list is being
      // walked.
      EXPECT_EQ(Cat().OwnerOf(v.id), v.feature) << "value " << v.id;
      EXPECT_EQ(Cat().FindValue(f.id, v.name)->id, v.id);
      // Counts a value only at its owner. 5410, for example, is offered by both 6 and 45 but
      // belongs to 45, so it is inserted once.
      if (v.feature == f.id) {
        EXPECT_TRUE(ownedValues.insert(v.id).second) << "value " << v.id;
      }
      EXPECT_EQ(Cat().FindSpecial(v.id), nullptr) << "value " << v.id << " is also special";
    }
    if (holdsValues) {
      // Features that hold values carry a default in each case, with kValueNotSet when there is no
      // real one. The assertion protects the dereference below.
      ASSERT_TRUE(f.defaultValue.has_value());
      EXPECT_TRUE(*f.defaultValue == kValueNotSet || f.OffersValue(*f.defaultValue))
          << "default " << *f.defaultValue;
    }
    if (f.range) {
      ASSERT_EQ(f.kind, FeatureKind::Integer);
      EXPECT_LE(f.range->min, f.range->max);
      // An integer may have a range without a default, so the bounds are compared only when there
      // is one.
      if (f.defaultValue) {
        EXPECT_GE(*f.defaultValue, f.range->min);
        EXPECT_LE(*f.defaultValue, f.range->max);
      }
    }
  }
  // Equality means that each value the catalogue counts was reached through its owner.
  EXPECT_EQ(ownedValues.size(), Cat().ValueCount());
  EXPECT_EQ(Cat().FindValue(kValueNotSet), nullptr);
  // Owner 0 means "no owner"; it cannot be mistaken for a feature, as the loop above requires ids
  // above 0.
  EXPECT_EQ(Cat().OwnerOf(kValueNotSet), 0);
}

struct KindCase {
  int32_t feature;
  FeatureKind kind;
  const char* name;  // empty: not checked
};

TEST(BuiltinCatalogue, FeatureKindsAndNames) {
  // The kinds decide what else a feature may have, such as values, a range or contained features,
  // so a changed kind here affects the other tables as well.
  const KindCase cases[] = {
      {2, FeatureKind::Collection, "DeviceFeatures"},
      {3, FeatureKind::Option, "FEAT_MS_ORIENTATION"},
      {5, FeatureKind::Integer, "FEAT_MS_COPIES"},
      {6, FeatureKind::Option, "FEAT_MS_COLLATION"},
      {36, FeatureKind::Option, "JobType"},
      {43, FeatureKind::Integer, "CopyCount"},
      {45, FeatureKind::Option, "Collation"},
      {46, FeatureKind::Option, "Duplex"},
      {94, FeatureKind::Resolution, ""},
      {144, FeatureKind::ListOfValues, "Finishing"},
      {147, FeatureKind::ListOfValues, ""},
      {164, FeatureKind::Collection, ""},
      {168, FeatureKind::Option, "PageSize"},
      {172, FeatureKind::Dimension, ""},
      {173, FeatureKind::Dimension, ""},
      {175, FeatureKind::Option, "MediaType"},
      {192, FeatureKind::ListOfFeatures, ""},
      {193, FeatureKind::Option, ""},
      {199, FeatureKind::ListOfFeatures, ""},
      {200, FeatureKind::ListOfFeatures, ""},
      {202, FeatureKind::Collection, ""},
      {203, FeatureKind::ListOfFeatures, ""},
      {206, FeatureKind::ListOfFeatures, ""},
      {210, FeatureKind::Collection, "Media"},
      {216, FeatureKind::Boolean, ""},
      {247, FeatureKind::Boolean, ""},
      {252, FeatureKind::Option, ""},
      {263, FeatureKind::Option, ""},
      {272, FeatureKind::Option, ""},
      {285, FeatureKind::Option, "ControllerFamily"},
      {332, FeatureKind::Collection, ""},
      {377, FeatureKind::ListOfFeatures, ""},
      {543, FeatureKind::String, ""},
      {638, FeatureKind::Bytes, ""},
      {640, FeatureKind::Bytes, ""},
      {827, FeatureKind::DateTime, ""},
      {840, FeatureKind::Option, ""},
      {926, FeatureKind::Collection, ""},
      {960, FeatureKind::String, ""},
      {961, FeatureKind::Boolean, ""},
      {978, FeatureKind::Boolean, ""},
      {1014, FeatureKind::String, ""},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE("feature " + std::to_string(c.feature));
    const FeatureDef* f = Cat().FindFeature(c.feature);
    ASSERT_NE(f, nullptr);
    // The message adds the name of the kind actually found, which is easier to read than a bare
    // enum value.
    EXPECT_EQ(f->kind, c.kind) << v2core::KindName(f->kind);
    if (*c.name != '\0') {
      EXPECT_EQ(f->name, c.name);
    }
  }
}

TEST(BuiltinCatalogue, Containment) {
  // Returns a copy of the list. It does not check the lookup, so the ids used below must exist in
  // the catalogue.
  auto contained = [](int32_t id) { return Cat().FindFeature(id)->contained; };
  // The matcher tells how strict a line is: IsSupersetOf allows further members,
  // UnorderedElementsAre fixes the members, and ElementsAre fixes their order as well.
  EXPECT_THAT(contained(210), IsSupersetOf({168, 175, 164, 193, 174, 176, 178, 179, 238, 711}));
  EXPECT_THAT(contained(164), ElementsAre(172, 173));
  // 192 holds 210 directly and also 477, which holds 210 again, so one feature can be reached by
  // two paths inside the same list.
  EXPECT_THAT(contained(192), UnorderedElementsAre(710, 855, 477, 210));
  EXPECT_THAT(contained(477), ElementsAre(210));
  EXPECT_THAT(contained(478), ElementsAre(210));
  EXPECT_THAT(contained(202), UnorderedElementsAre(63, 203));
  EXPECT_THAT(contained(203), IsSupersetOf({65, 635, 640, 641}));
  EXPECT_THAT(contained(926), IsSupersetOf({239, 263}));
  EXPECT_THAT(contained(739), UnorderedElementsAre(740, 743));
  EXPECT_THAT(contained(743), ElementsAre(210));
  EXPECT_THAT(contained(911), UnorderedElementsAre(913, 914));
  EXPECT_THAT(contained(332), IsSupersetOf({348, 377, 827}));
  EXPECT_THAT(contained(197), IsSupersetOf({210, 186}));
  EXPECT_THAT(contained(201), ElementsAre(191));
  EXPECT_THAT(contained(206), ElementsAre(71));
  EXPECT_THAT(contained(209), UnorderedElementsAre(146, 769));
  EXPECT_THAT(contained(420), UnorderedElementsAre(418, 419, 210));
  EXPECT_THAT(Cat().ParentsOf(168), ElementsAre(210));
  // The reverse view of the lines above: 210 has several parents, while 168 has just one.
  EXPECT_THAT(Cat().ParentsOf(210), IsSupersetOf({192, 197, 198, 199, 200, 420, 477, 478, 743}));
  EXPECT_TRUE(Cat().ParentsOf(36).empty());
  EXPECT_TRUE(Cat().FindFeature(2)->contained.empty()) << "the root holds every feature implicitly";
}

struct ValueCase {
  int32_t value;
  int32_t owner;
  const char* name;  // empty: not checked
};

TEST(BuiltinCatalogue, ValuesTheDriverComparesAgainst) {
  // The two custom media types mark the ends of a numbered run: name 1 has id 10650 and name 150
  // has id 10799, which is 10650 + 149.
  const ValueCase cases[] = {
      {5010, 3, "Portrait"},        {5011, 3, "Landscape"},       {5026, 8, "1200x1200dpi"},
      {5970, 9, "Color"},           {5971, 9, "Monochrome"},      {5972, 9, "CustomMono"},
      {5410, 45, "Collated"},       {5411, 45, "Uncollated"},     {5420, 46, "Simplex"},
      {5421, 46, ""},               {5422, 46, ""},               {5441, 48, ""},
      {5600, 88, ""},               {5602, 88, ""},               {6018, 673, ""},
      {6087, 673, ""},              {6254, 144, ""},              {6280, 144, ""},
      {6299, 144, ""},              {6430, 168, "Letter"},        {6436, 168, "A4"},
      {6446, 168, ""},              {6732, 168, ""},              {9195, 168, ""},
      {6750, 174, "Clear"},         {6800, 175, "Standard"},      {6822, 175, "Cardstock"},
      {6810, 175, "System-Default"}, {10346, 175, ""},             {10650, 175, "custom-media-type-1"},
      {10799, 175, "custom-media-type-150"},                      {7151, 193, ""},
      {7153, 193, "Tray1"},         {7165, 193, "Automatic"},     {7241, 215, "2-Up"},
      {7261, 219, ""},              {7363, 231, ""},              {7491, 237, "Metric"},
      {7492, 237, "Inch"},          {7620, 239, ""},              {7681, 246, ""},
      {7700, 251, ""},              {7720, 252, ""},              {7721, 252, ""},
      {7760, 272, ""},              {7787, 263, ""},              {10609, 263, ""},
      {7890, 36, "Normal"},         {7891, 36, "Secure"},         {7894, 36, "Fax"},
      {7899, 36, "Proof"},          {8010, 311, ""},              {8011, 311, ""},
      {8430, 285, ""},              {8434, 285, ""},              {8620, 486, ""},
      {8701, 546, ""},              {8795, 639, ""},              {9430, 652, ""},
      {9685, 751, ""},              {9790, 800, ""},              {9841, 840, ""},
      {9849, 855, ""},              {10097, 913, ""},             {10208, 934, ""},
      {10240, 950, ""},             {10248, 958, ""},             {10301, 972, ""},
      {6520, 947, ""},              {8110, 348, ""},              {7060, 150, ""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE("value " + std::to_string(c.value));
    // The owner is checked before the lookup is asserted, so a missing value still reports which
    // owner was expected.
    EXPECT_EQ(Cat().OwnerOf(c.value), c.owner);
    const auto* v = Cat().FindValue(c.value);
    ASSERT_NE(v, nullptr);
    if (*c.name != '\0') {
      EXPECT_EQ(v->name, c.name);
      // The lookup by owner and name has to return the same entry as the lookup by id, so the
      // addresses are compared.
      EXPECT_EQ(Cat().FindValue(c.owner, c.name), v);
    }
  }
}

TEST(BuiltinCatalogue, SharedEnumerations) {
  struct Shared {
    int32_t feature;
    int32_t value;
    int32_t owner;
  };
  // In each row the feature and the owner differ: 5410, for instance, is offered by 6 but owned by
  // 45.
  const Shared cases[] = {
      {6, 5410, 45},   {10, 5422, 46},  {34, 5972, 9},   {115, 5971, 9},  {19, 7245, 215},
      {238, 7492, 237}, {813, 8011, 311}, {575, 8711, 591}, {641, 8795, 639}, {843, 8795, 639},
      {143, 6087, 673}, {710, 7165, 193}, {191, 7153, 193}, {859, 6822, 175}, {947, 6436, 168},
  };
  for (const Shared& c : cases) {
    SCOPED_TRACE("feature " + std::to_string(c.feature) + " value " + std::to_string(c.value));
    const FeatureDef* f = Cat().FindFeature(c.feature);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->OffersValue(c.value));
    EXPECT_EQ(Cat().OwnerOf(c.value), c.owner);
    // The shared value carries its owner's name in every feature that offers it.
    const std::string& name = Cat().FindValue(c.value)->name;
    // Looks the owner's name up through the borrowing feature: "Collated" within 6 must give 5410,
    // although 45 defines it.
    EXPECT_EQ(Cat().FindValue(c.feature, name)->id, c.value);
  }
  // A name resolves only within the features that offer the value.
  EXPECT_EQ(Cat().FindValue(168, "Cardstock"), nullptr);
  EXPECT_EQ(Cat().FindValue(99, "Letter"), nullptr);
}

TEST(BuiltinCatalogue, OptionValueSetsAndDefaults) {
  // These sets are checked in full, so a value added to or removed from one of these features has
  // to be entered here too.
  EXPECT_THAT(ValueIds(*Cat().FindFeature(285)), ElementsAre(8430, 8431, 8432, 8433, 8434));
  EXPECT_THAT(ValueIds(*Cat().FindFeature(252)), ElementsAre(7720, 7721));
  EXPECT_THAT(ValueIds(*Cat().FindFeature(237)), ElementsAre(7491, 7492));
  EXPECT_THAT(ValueIds(*Cat().FindFeature(215)), ElementsAre(7240, 7241, 7242, 7243, 7244, 7245));

  struct DefaultCase {
    int32_t feature;
    int32_t value;
  };
  // What the number means depends on the kind: a value id for an option such as 252, the number
  // itself for an integer such as 43, and 0 or 1 for a boolean such as 978.
  const DefaultCase defaults[] = {
      {840, kValueNotSet},  // an absent devmode option 840 reads as "not set"
      {285, kValueNotSet}, {36, kValueNotSet}, {252, 7721}, {215, 7240}, {217, 7611},
      {311, 8010},         {51, 5460},         {50, 8121},  {591, 8710}, {4, 100},
      {5, 1},              {160, 100},         {312, 8467}, {313, 0},    {571, 5},
      {43, 1},             {216, 0},            {438, 1},           {978, 0},    {982, 1},    {471, 0},
  };
  for (const DefaultCase& d : defaults) {
    SCOPED_TRACE("feature " + std::to_string(d.feature));
    const FeatureDef* f = Cat().FindFeature(d.feature);
    ASSERT_NE(f, nullptr);
    // Tells "has no default" from "has the default kValueNotSet". An option reports the latter,
    // while the string feature 543 below reports no default at all.
    ASSERT_TRUE(f->defaultValue.has_value());
    EXPECT_EQ(*f->defaultValue, d.value);
  }
  EXPECT_FALSE(Cat().FindFeature(543)->defaultValue.has_value());

  struct RangeCase {
    int32_t feature, min, max;
  };
  // Both bounds are inclusive. The default 0 of 313 lies exactly on its lower bound, and 5 has its
  // default 1 there as well.
  const RangeCase ranges[] = {{4, 10, 400}, {5, 1, 9999}, {43, 1, 9999}, {160, 1, 999},
                              {312, 0, 76200}, {313, 0, 353}, {571, 1, 1200}};
  for (const RangeCase& r : ranges) {
    SCOPED_TRACE("feature " + std::to_string(r.feature));
    const auto& range = Cat().FindFeature(r.feature)->range;
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->min, r.min);
    EXPECT_EQ(range->max, r.max);
  }
}

TEST(BuiltinCatalogue, FinishingValuesThatNeedStapling) {
  // The 64 finishing selections that need 7720, plus 7787 and one that does not (7800).
  std::vector<int32_t> ids;
  for (auto [a, b] : std::vector<std::pair<int32_t, int32_t>>{
           {7793, 7799}, {7803, 7805}, {7807, 7812}, {7827, 7829}, {7864, 7866}, {7946, 7948},
           {7956, 7963}, {8886, 8893}, {10287, 10289}}) {
    // The pairs include both ends: {7803, 7805} adds three ids. The nine pairs together give 44.
    for (int32_t v = a; v <= b; ++v) ids.push_back(v);
  }
  for (int32_t v : {7815, 7817, 7820, 7822, 7824, 7825, 7872, 7874, 7875, 7942, 7944, 7951, 8895,
                    8896, 9890, 10292, 10293, 10341, 10342, 10609}) {
    ids.push_back(v);
  }
  // 44 ids from the pairs and 20 single ones. The count guards the table itself, so it has to be
  // checked before the two additional ids go in.
  ASSERT_EQ(ids.size(), 64u);
  ids.push_back(7787);
  ids.push_back(7800);
  // Checks that 263 owns each of them; the need for 7720 is not examined here.
  for (int32_t v : ids) EXPECT_EQ(Cat().OwnerOf(v), 263) << v;
}

TEST(BuiltinCatalogue, SpecialNumbers) {
  struct SpecialCase {
    int32_t id;
    const char* group;
  };
  // Special numbers cannot be told by their range alone: 7490 is one, while its neighbours 7491
  // and 7492 are ordinary values of 237.
  const SpecialCase cases[] = {
      {5001, "value"},         {11001, "value"},        {23002, "settings"},
      {23003, "settings"},     {23004, "settings"},     {22003, "change"},
      {22007, "change"},       {21002, "event"},        {21003, "event"},
      {21004, "event"},        {21040, "event"},        {26007, "registration"},
      {26018, "registration"}, {26019, "registration"}, {26021, "registration"},
      {26023, "registration"}, {7490, "pagesizekind"},  {25001, "pagesizetype"},
      {25008, "pagesizetype"}, {25010, "pagesizegroup"}, {27001, "comparison"},
  };
  for (const SpecialCase& c : cases) {
    SCOPED_TRACE(c.id);
    const auto* s = Cat().FindSpecial(c.id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->group, c.group);
    // A number is either a special or a feature, never both; the consistency test makes the same
    // check for values.
    EXPECT_EQ(Cat().FindFeature(c.id), nullptr);
  }
  EXPECT_EQ(Cat().SpecialsOf("pagesizetype").size(), 8u);
  // A group entry is a special number too and lists the ids of its members, here compared in
  // order.
  EXPECT_THAT(Cat().FindSpecial(25010)->members, ElementsAre(25001, 25002));
  EXPECT_THAT(Cat().FindSpecial(25009)->members, ElementsAre(25003, 25005, 25007, 25008));
  EXPECT_EQ(Cat().FindSpecial(21040)->name, "MediaReady");
  // Controller families are values of feature 285, not special numbers.
  EXPECT_EQ(Cat().FindSpecial(8431), nullptr);
}

// ---------------------------------------------------------------------------
// Loading other texts
// ---------------------------------------------------------------------------

TEST(CatalogueLoad, ResolvesForwardReferencesAndOrdersById) {
  // The text mixes the forms a reader has to accept: a comment, a blank line, CRLF line ends, and
  // spaces or a tab as indentation. 20 names 12 and 11 before they are defined, and 12 borrows
  // 5003 before 11 defines it, so references can be resolved only after the whole text is read.
  FeatureCatalogue c = FeatureCatalogue::Load(
      "# a small catalogue\r\n"
      "\r\n"
      "feature 20 Outer collection\r\n"
      "  contains 12 11\r\n"
      "feature 12 Shared option default=5003\r\n"
      "  uses 5003\r\n"
      "feature 11 Own option\r\n"
      "\tvalue 5003 Three\r\n"
      "\tvalue 5002 Two\r\n"
      "feature 13 Flag boolean default=true\r\n"
      "feature 14 Count integer default=-3 range=-5..5\r\n"
      "special settings 23002 Current\r\n");
  ASSERT_EQ(c.Features().size(), 5u);
  // The text starts with 20, but the table is ordered by id: 11, 12, 13, 14, 20.
  EXPECT_EQ(c.Features().front().id, 11);
  EXPECT_EQ(c.Features().back().id, 20);
  // Contained features are not sorted; they keep the order of the text, 12 before 11.
  EXPECT_THAT(c.FindFeature(20)->contained, ElementsAre(12, 11));
  EXPECT_EQ(*c.FindFeature(12)->defaultValue, 5003);
  // 11 gives no default in the text, and for an option this is stored as kValueNotSet.
  EXPECT_EQ(*c.FindFeature(11)->defaultValue, kValueNotSet);
  // Booleans share the number field for defaults, with true stored as 1.
  EXPECT_EQ(*c.FindFeature(13)->defaultValue, 1);
  EXPECT_EQ(*c.FindFeature(14)->defaultValue, -3);
  // The borrowed value still names 11 as its feature when it is found through 12. "Two" is not
  // found there, because 12 borrows 5003 alone.
  EXPECT_EQ(c.FindValue(12, "Three")->feature, 11);
  EXPECT_EQ(c.FindValue(12, "Two"), nullptr);
  EXPECT_EQ(c.OwnerOf(5002), 11);
  // 5002 and 5003; borrowing 5003 in 12 does not count it again.
  EXPECT_EQ(c.ValueCount(), 2u);
  EXPECT_THAT(c.ParentsOf(11), ElementsAre(20));
  EXPECT_EQ(c.FindFeature("Own")->id, 11);
  EXPECT_EQ(c.FindSpecial(23002)->name, "Current");
}

// One faulty text, the line its error must name, counted from 1, and a fragment that the message
// must hold.
struct BadText {
  const char* text;
  size_t line;
  const char* message;
};

TEST(CatalogueLoad, RejectsMalformedTextNamingTheLine) {
  // One character more than the 63 a name may have.
  const std::string longName(64, 'n');
  // The table below keeps a bare pointer into this string, so it has to live as long as the table.
  const std::string longNameText = "feature 10 " + longName + " option\n";
  const BadText cases[] = {
      {"feature 10 A option\nbogus 3\n", 2, "unknown entry 'bogus'"},
      {"# header\n  value 5002 X\n", 2, "before any feature"},
      {"feature 10 A option\nfeature 10 B option\n", 2, "defined twice"},
      {"feature 10 A option\nfeature 11 A option\n", 2, "used twice"},
      {"feature 10 A option\n value 5002 X\nfeature 11 B option\n value 5002 Y\n", 4,
       "already owned by feature 10"},
      {"feature 10 A option\n value 5002 X\n value 5003 X\n", 3, "two values named 'X'"},
      {"feature 10 A option\n value 5001 X\n", 2, "outside"},
      {"feature 10 A option\n value 50x2 X\n", 2, "not a decimal number"},
      {"feature 10 A option\n value 5002\n", 2, "expected 'value <id> <name>'"},
      {"feature 10 A string\n value 5002 X\n", 2, "offers no values"},
      {"feature 10 A option\n contains 11\nfeature 11 B option\n", 2, "contains no features"},
      {"feature 10 A collection\n contains 99\n", 2, "not defined"},
      {"feature 10 A collection\n contains 10\n", 2, "contains itself"},
      {"feature 10 A option\n\n uses 5009\n", 3, "owned by no feature"},
      {"feature 10 A option\n value 5002 X\n uses 5002\n", 3, "twice"},
      {"feature 10 A option default=5003\n value 5002 X\n", 1, "not a value of feature 10"},
      {"feature 10 A integer default=11 range=1..10\n", 1, "outside the range"},
      {"feature 10 A integer range=5..1\n", 1, "above its maximum"},
      {"feature 10 A option range=1..2\n", 1, "only integer"},
      {"feature 10 A boolean default=maybe\n", 1, "true or false"},
      {"feature 10 A string default=x\n", 1, "takes no default"},
      {"feature 10 A widget\n", 1, "unknown kind 'widget'"},
      {"feature x A option\n", 1, "not a decimal number"},
      {"feature 10000 A option\n", 1, "outside"},
      {"feature 10 A option colour=red\n", 1, "unknown field"},
      {"feature 10 A\n", 1, "expected 'feature"},
      {"feature 10 A=B option\n", 1, "may not hold"},
      {longNameText.c_str(), 1, "1 to 63 characters"},
      {"special settings 23002 A\nfeature 10 A option\n value 23002 B\n", 1, "also a value"},
      {"special settings 23002 A\nspecial event 23002 B\n", 2, "listed twice"},
      {"special settings 23002 A\n value 5002 X\n", 2, "before any feature"},
  };
  for (const BadText& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      FeatureCatalogue::Load(c.text);
      // Reached only when the load did not throw. An exception of another type is not caught below
      // and fails the test through the framework.
      ADD_FAILURE() << "loaded";
    } catch (const CatalogueError& e) {
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_THAT(e.what(), HasSubstr(c.message));
      EXPECT_THAT(e.what(), HasSubstr("line " + std::to_string(c.line) + ":"));
    }
  }
}

TEST(CatalogueLoad, KindNamesRoundTrip) {
  // The kinds are listed by hand, so a new one has to be added here to be covered.
  for (FeatureKind k : {FeatureKind::Option, FeatureKind::Integer, FeatureKind::Boolean,
                        FeatureKind::String, FeatureKind::Bytes, FeatureKind::Dimension,
                        FeatureKind::DateTime, FeatureKind::Resolution, FeatureKind::ListOfValues,
                        FeatureKind::ListOfFeatures, FeatureKind::Collection}) {
    // KindFromName returns an optional; an empty one is unequal to k, so an unknown name fails
    // here without being dereferenced.
    EXPECT_EQ(v2core::KindFromName(v2core::KindName(k)), k);
  }
  // Kind names are case-sensitive: the catalogue text writes "option", and the capitalised form is
  // not accepted.
  EXPECT_FALSE(v2core::KindFromName("Option").has_value());
}

}  // namespace
