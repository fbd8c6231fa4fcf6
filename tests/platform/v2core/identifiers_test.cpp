/*
 * Checks how option values, features and paths of features are named, compared and bounded. A
 * value is identified by its number alone; its name comes from the catalogue, from the user, or is
 * empty. A path is a row of feature numbers, each with an optional item index, and both parts
 * count when two paths are compared. Feature 2 in front of a path is dropped, so rooted and
 * unrooted spellings are equal. Containment is looser than equality, because a container without
 * an index covers every item.
 */
#include "v2core/identifiers.h"

#include <gtest/gtest.h>

#include "v2util/exceptions.h"

namespace {

TEST(ValueIdTest, NamesComeFromTheCatalogueOrTheUserName) {
  EXPECT_EQ(ValueId(7720).GetValueName(), u"On");
  EXPECT_EQ(ValueId(7720).GetDisplayString(), u"On");
  EXPECT_EQ(ValueId(ValueId::kNotSet).GetValueEnum(), 5001);
  EXPECT_FALSE(ValueId().IsSet());

  const ValueId user = ValueId::UserNamed(11003, u"Recycled blue");
  EXPECT_TRUE(user.IsUserNamed());
  EXPECT_EQ(user.GetValueName(), u"Recycled blue");
  EXPECT_EQ(user, ValueId(11003));  // equality is by id

  // An id nobody names shows as its number and has no CPSS text.
  EXPECT_EQ(ValueId(99999).GetValueName(), u"");
  EXPECT_EQ(ValueId(99999).GetDisplayString(), u"99999");
  EXPECT_EQ(ValueId(99999).GetAsCpssString(), u"");
}

TEST(ValueIdTest, CpssTextIsCutTo63Characters) {
  // 70 characters are longer than the limit, so the result shows the cut and not the full length.
  const CXString longName(std::u16string(70, u'x'));
  EXPECT_EQ(ValueId::UserNamed(11001, longName).GetAsCpssString().GetLength(), 63);
}

TEST(ValueIdTest, LookupByFeatureAndCpssText) {
  EXPECT_EQ(ValueId(FeatureId(46), u"DuplexFlipLong"), ValueId(5421));
  EXPECT_TRUE(ValueId::DoesValueIdExist(46, u"Simplex"));
  // Names are exact and belong to the feature that offers them.
  EXPECT_FALSE(ValueId::DoesValueIdExist(46, u"simplex"));
  // "Simplex" is a real name, but 252 does not offer it. Building a value from that pair gives
  // kNotSet instead of failing.
  EXPECT_FALSE(ValueId::DoesValueIdExist(252, u"Simplex"));
  EXPECT_EQ(ValueId(FeatureId(252), u"Simplex").GetValueEnum(), ValueId::kNotSet);
}

TEST(FeatureIdTest, NameFromTheCatalogue) {
  EXPECT_EQ(FeatureId(252).GetName(), u"Stapling");
  EXPECT_EQ(FeatureId(9998).GetName(), u"");
}

TEST(FeatureIdWithContextTest, RootInFrontNamesTheSameFeature) {
  EXPECT_EQ(FeatureIdWithContext({2, 252}), FeatureIdWithContext(252));
  EXPECT_EQ(FeatureIdWithContext({2, 210, 168}), FeatureIdWithContext({210, 168}));
  // The root is dropped as well when the path grows step by step, not just when it is built from a
  // list.
  FeatureIdWithContext pushed(2);
  pushed.PushFeature(201);
  EXPECT_EQ(pushed, FeatureIdWithContext(201));
  EXPECT_EQ(FeatureIdWithContext(2).GetDepth(), 1u);  // the root alone stays the root
  EXPECT_FALSE(FeatureIdWithContext({210, 168}) == FeatureIdWithContext({477, 210, 168}));
}

TEST(FeatureIdWithContextTest, ListItemsAndInnermostFeature) {
  FeatureIdWithContext path(202);
  // The index given to PushFeature belongs to the element before the new one: 0 marks the item of
  // 203 in which 640 lies, not an item of 640.
  path.PushFeature(203).PushFeature(640, 0);
  EXPECT_EQ(path.GetDepth(), 3u);
  EXPECT_EQ(path.GetFeatureId(), 640);
  EXPECT_EQ(path.GetListItem(1), 0);
  EXPECT_EQ(path.GetListItem(0), FeatureIdWithContext::kNoItem);
  EXPECT_EQ(path.ToString(), u"202/203[0]/640");
  EXPECT_EQ(path.GetParent().ToString(), u"202/203[0]");
  FeatureIdWithContext other({202, 203, 640});
  EXPECT_FALSE(path == other);  // the item index is part of the path
}

TEST(FeatureIdWithContextTest, IsWithin) {
  FeatureIdWithContext item0({202, 203});
  item0.SetListItem(0);
  FeatureIdWithContext item1({202, 203});
  item1.SetListItem(1);
  // Copies are extended so that item0 and item1 can still serve as containers in the table.
  const FeatureIdWithContext in0 = FeatureIdWithContext(item0).PushFeature(640);
  const FeatureIdWithContext in1 = FeatureIdWithContext(item1).PushFeature(640);
  struct Case {
    FeatureIdWithContext path, container;
    bool within;
  } cases[] = {
      {in0, in0, true},
      {in0, item0, true},
      {in0, FeatureIdWithContext({202, 203}), true},  // no index covers every item
      {in1, item0, false},
      {FeatureIdWithContext({202, 203}), in0, false},
      {FeatureIdWithContext({926, 263}), FeatureIdWithContext(926), true},
      {FeatureIdWithContext(263), FeatureIdWithContext(926), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.path.IsWithin(c.container), c.within)
        << c.path.ToString().GetAsUtf8() << " in " << c.container.ToString().GetAsUtf8();
}

TEST(FeatureIdWithContextTest, DepthIsBounded) {
  FeatureIdWithContext path;
  // Fills the path to exactly kMaxDepth, which is still allowed. Only the next push throws.
  for (size_t i = 0; i < FeatureIdWithContext::kMaxDepth; ++i) path.PushFeature(210);
  EXPECT_THROW(path.PushFeature(168), ExceptionInvalidArgument);
  // An empty path has no element that could carry the index.
  EXPECT_THROW(FeatureIdWithContext().SetListItem(0), ExceptionInvalidArgument);
}

}  // namespace
