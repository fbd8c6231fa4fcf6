// Page settings of controller family 8432: the settings of a job to the ordered records of
// each PDL, the conditions on duplex and orientation with the cover switch, the numbered
// trays, and what a changed rebuild re-arms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "complugins/tamrix/insertion/family_writer_fixture.h"

namespace {

using family_test::Context;
using family_test::FamilyBuilder;
using writer_test::DecodePcl5;
using writer_test::DecodeXl;
using writer_test::EscapeTexts;
using writer_test::Record;
using writer_test::Records;

// Each test fills a Context, and sometimes job settings, builds a queue for one PDL through the
// fixture, and compares the queued records with exact ids, bytes, insertion points and rules. The
// queue in list_ lives on between builds within a test. Assigning an empty PdlInsertionList starts
// a fresh first build, while building again without that makes a rebuild on the records already
// there. The re-arm checks depend on this order: build, Print, change the Context, build again,
// then read Unsent.
const std::string kMonoColour = "\x1b&b1M\x1b*t5J";
// The length is given because the third byte is a NUL, at which a plain literal would end. The
// bytes are a 16-bit 1 with its low byte first, the PageCopies attribute, then the EndPage
// operator.
const std::string kXlEndPage("\xC1\x01\x00\xF8\x31\x44", 6);

class Family8432Test : public family_test::FamilyWriterTest {
 protected:
  void SetUp() override { Use("GN05", 8432); }
  void Pcl5(const Context& c, const AttributeBytesIndexedList& settings = {}) {
    Build(true, settings, c, [](FamilyBuilder& b) {
      b.InsertPcl5Framing();
      b.InsertFamilyCPcl5Settings();
    });
  }
  void Xl(const Context& c, const AttributeBytesIndexedList& settings = {}) {
    Build(false, settings, c, [](FamilyBuilder& b) { b.InsertFamilyCPclXlSettings(); });
  }
};

TEST_F(Family8432Test, Pcl5SettingsInQueueOrder) {
  Context c;
  c.duplex = 5421;
  c.orientation = 5011;
  c.paperSource = 7123;
  Pcl5(c);
  // Fields are id, bytes, point and rule. Records stand in queue order, not point order: the
  // second goes out at point 9 and the third at point 1.
  const std::vector<Record> expected = {
      {-998, "\x1b" "E", 4, 3},
      {-1000, "\x1b*b0M", 9, 3},
      {0, "@PJL SET RESOLUTION=600\n", 1, 3},
      {-997, "\x1b*t600R\x1b&u600D", 4, 3},
      {-996, "\x1b*r0F", 4, 3},
      {10, "\x1b&l1S", 5, 3},
      {3, "\x1b&l1O", 5, 3},
      {7, "\x1b&l4H", 6, 3},
      {9, kMonoColour, 31, 3},
      {143, "", 31, 3},
  };
  EXPECT_EQ(Records(list_), expected);
}

TEST_F(Family8432Test, PclXlSettingsInQueueOrder) {
  Context c;
  c.duplex = 5421;
  c.paperSource = 7140;
  Xl(c);
  const std::vector<Record> expected = {
      {5, kXlEndPage, 13, 7},
      {0, "@PJL SET RESOLUTION=600\n", 1, 2},
      {3, std::string("\xC0\x00\xF8\x28", 4), 8, 7},
      {46, std::string("\xC0\x01\xF8\x35", 4), 8, 7},
      {7, std::string("\xC0\x16\xF8\x26", 4), 8, 7},
  };
  EXPECT_EQ(Records(list_), expected);
  // The page's attributes and EndPage decode as one page.
  std::string page;
  // Only point 8 holds page attributes. PCL XL puts attributes before their operator, so the three
  // four-byte records come first, then 0x43 for BeginPage, then the EndPage record.
  for (const Record& r : Records(list_))
    if (r.point == 8) page += r.bytes;
  const auto decoded = DecodeXl(page + "\x43" + kXlEndPage);
  ASSERT_TRUE(decoded.ok()) << decoded.Dump();
  const auto* begin = decoded.Operators("BeginPage").at(0);
  EXPECT_EQ(begin->Find("MediaSource")->value.Num(), 0x16);
  EXPECT_EQ(begin->Find("DuplexPageMode")->value.Num(), 1);
  EXPECT_EQ(decoded.Operators("EndPage").at(0)->Find("PageCopies")->value.Num(), 1);
}

TEST_F(Family8432Test, ResolutionAndSourceTables) {
  const struct {
    int resolution;
    const char* pjl;
    const char* escape;
  } resolutions[] = {{5021, "@PJL SET RESOLUTION=300\n", "*t300R"},
                     {5023, "@PJL SET RESOLUTION=600\n", "*t600R"},
                     {5026, "@PJL SET RESOLUTION=600\n", "*t600R"}};  // 1200 dpi is not offered
  for (const auto& r : resolutions) {
    // The resolution comes from the manager's code 8, not from the Context, so it has to be set
    // before the build.
    manager_.codes[8] = r.resolution;
    list_ = PdlInsertionList();
    Pcl5({});
    EXPECT_EQ(WithId(0).at(0).bytes, r.pjl);
    // The record holds two escapes, and only the first is compared: 5021 must give *t300R.
    EXPECT_EQ(EscapeTexts(DecodePcl5(WithId(-997).at(0).bytes)).at(0), r.escape) << r.resolution;
  }
  const struct {
    int source;
    const char* pcl5;  // empty: no command
    int xl;
  } sources[] = {{5001, "&l1H", 0x01}, {7120, "&l1H", 0x02}, {7126, "&l8H", 0x08}, {7127, "&l20H", 0x09},
                 {7140, "&l33H", 0x16}, {7146, "&l39H", 0x1C}, {7165, "", 0},     {7147, "", 0}};
  for (const auto& s : sources) {
    Context c;
    c.paperSource = s.source;
    list_ = PdlInsertionList();
    Pcl5(c);
    const auto pcl5 = WithId(7);
    list_ = PdlInsertionList();
    Xl(c);
    const auto xl = WithId(7);
    // A source without a command must leave id 7 out of both PDLs, not queue an empty record.
    if (*s.pcl5 == 0) {
      EXPECT_TRUE(pcl5.empty()) << s.source;
      EXPECT_TRUE(xl.empty()) << s.source;
      continue;
    }
    ASSERT_EQ(pcl5.size(), 1u) << s.source;
    EXPECT_EQ(EscapeTexts(DecodePcl5(pcl5[0].bytes)), std::vector<std::string>{s.pcl5});
    ASSERT_EQ(xl.size(), 1u) << s.source;
    // For source 7140 this gives C0 16 F8 26: a one-byte value 0x16 tagged as MediaSource.
    EXPECT_EQ(xl[0].bytes, std::string("\xC0", 1) + static_cast<char>(s.xl) + "\xF8\x26") << s.source;
  }
}

// The cover switch keeps duplex (unless setting 216) and orientation (unless the rotation
// setting is unset) to the printer; a changed rebuild re-arms only what may be sent.
TEST_F(Family8432Test, CoverSwitchConditionsAndTheirRearm) {
  struct Case {
    bool feature216;
    int32_t rotation;
    bool duplexQueued, orientationQueued;
    std::vector<LONG> rearmed;  // after a change of paper source
  } cases[] = {
      {false, 5600, false, false, {-998, -997, -996, 7}},
      {true, 5600, true, false, {-998, -997, -996, 7}},
      {false, 5001, false, true, {-998, -997, -996, 3, 7}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.feature216) + " " + std::to_string(k.rotation));
    AttributeBytesIndexedList settings;
    if (k.feature216) settings.SetAttributeBytes(216, AttributeBytesBooleanValue(true));
    Context c;
    c.feature286 = true;
    c.rotation = k.rotation;
    c.paperSource = 7121;
    list_ = PdlInsertionList();
    Pcl5(c, settings);
    EXPECT_EQ(WithId(10).size(), k.duplexQueued ? 1u : 0u);
    EXPECT_EQ(WithId(3).size(), k.orientationQueued ? 1u : 0u);
    // Printing marks the first build's records as sent; otherwise they would still be unsent after
    // the rebuild and hide what it re-armed.
    Print(1);
    c.paperSource = 7122;
    Pcl5(c, settings);
    EXPECT_TRUE(changed_);
    std::vector<LONG> unsent = Unsent();
    // The PJL record, id 0, is left out of the comparison, so these cases say nothing about its
    // re-arming.
    std::erase_if(unsent, [](LONG id) { return id == 0; });
    // Queued and re-armed differ: with setting 216 the duplex record 10 is queued on the first
    // build, yet the changed paper source does not re-arm it.
    EXPECT_EQ(unsent, k.rearmed);
  }
  // Without the switch a change re-arms the whole set-up; no change re-arms nothing.
  list_ = PdlInsertionList();
  Context c;
  Pcl5(c);
  Print(1);
  Pcl5(c);
  EXPECT_FALSE(changed_);
  EXPECT_TRUE(Unsent().empty());
  c.colour = 5970;
  Pcl5(c);
  EXPECT_TRUE(changed_);
  // Only the colour changed, yet duplex 10 and orientation 3 are due again too, in queue order.
  EXPECT_EQ(Unsent(), (std::vector<LONG>{-998, -997, -996, 10, 3, 9, 143}));
}

TEST_F(Family8432Test, PclXlOrientationFollowsSetting286AndProductDuplexWins) {
  AttributeBytesIndexedList settings;
  // Here 286 arrives through the job's settings; the cover switch test sets it in the Context.
  settings.SetAttributeBytes(286, AttributeBytesBooleanValue(true));
  Xl({}, settings);
  EXPECT_TRUE(WithId(3).empty());
  // Without a rotation setting the orientation goes whatever 286 says.
  Context unrotated;
  unrotated.rotation = 5001;
  list_ = PdlInsertionList();
  Xl(unrotated, settings);
  EXPECT_EQ(WithId(3).size(), 1u);
  // GN29 carries its own duplex command.
  Use("GN29", 8432);
  Context c;
  c.duplex = 5421;
  Xl(c);
  ASSERT_FALSE(WithId(46).empty());
  // This only proves that the built-in row for 5421 was replaced; the product's exact bytes are
  // not pinned.
  EXPECT_NE(WithId(46)[0].bytes, std::string("\xC0\x01\xF8\x35", 4));
  EXPECT_EQ(WithId(46)[0].point, 8);
}

}  // namespace
