// The ticket lines of page size, orientation and finishing positions, and product
// KP31's media types: custom sizes, the orientation value, staple and edge positions on
// portrait and landscape sheets, simplex and duplex, and the rotated positions of the
// sizes found within 1 mm.
#include <set>
#include <utility>

#include "renbase/jobticketinputs.h"
#include "ticket_fixture.h"
#include "v2core/datamodelmanager.h"

namespace {

using namespace renbase_test;

// A4, A3, A5 and Ledger in tenths of a millimetre, portrait.
struct Sheet {
  // SHORT matches dmPaperWidth and dmPaperLength, which these values are copied into. Brace
  // initialisers such as {2794 + 9, 4318 - 9} compile only because they are constants that fit in
  // a SHORT.
  SHORT width, length;
};
// Ledger is 279.4 by 431.8 mm, so the cases further down that are 0.9 and 1.1 mm off add 9 and 11
// to its numbers.
constexpr Sheet kA4{2100, 2970}, kA3{2970, 4200}, kA5{1480, 2100}, kLedger{2794, 4318};

// The value before the colon is the default, the list after it the declared options. The list of
// F144 is narrower than what the cases use: 6271 and 6294, for example, are not in it, yet the
// tests expect them on the ticket.
const char* const kPageFeatures =
    "F740 = option 9666 : 9666\nF751 = option 9685 : 9685\nF934 = option 10208 : 10208, 10209\n"
    "F215 = option 7240 : 7240, 7241, 7242, 7243\nF216 = bool false\n"
    "F144 = option 6254 : 6254, 6255, 6258, 6259, 6260, 6261, 6266, 6267, 6268, 6269, 6270, 6273, 6274, 6285, "
    "6291, 6292, 6295, 6296, 6298, 6299\n";

// The unit is fixed here, so 2000 stands for 200.0 mm and is also the number the ticket is
// expected to show.
AttributeBytes Dim(DWORD f, LONG tenths) {
  return AttributeBytes(f, AttributeBytesDimensionValue(Dimension(tenths, kDimensionUnitTenthMillimetre)));
}
// The current media's width and length (477 -> 210 -> 164).
AttributeBytes CurrentSize(LONG width, LONG length) {
  // Each level needs its own one-item list. The ticket repeats the inner part of this path,
  // 210.164.172 and 210.164.173, under 739.743 once the custom size has been filled in.
  return Collection(477, List({Collection(210, List({Collection(164, List({Dim(172, width), Dim(173, length)}))}))}));
}

// The custom-size request of F 739, with a page size chosen for it or none.
AttributeBytes Custom(DWORD request, std::optional<DWORD> pageSize = std::nullopt) {
  // The request in 740 is sent even when it equals the model's default, so a case does not depend
  // on kPageFeatures.
  AttributeBytesIndexedList custom = List({Option(740, request)});
  // Collection 743 is added only with a chosen size. Without one it is absent, not empty, which is
  // the state in which the current media size is taken over.
  if (pageSize) custom.SetAttributeBytes(Collection(743, List({Collection(210, List({Option(168, *pageSize)}))})));
  return Collection(739, custom);
}

// Turns the finishing list of a ticket, and the values a test expects, into string vectors, so
// that one comparison checks content, order, length and duplicates.
class TicketPage : public TicketTest {
 protected:
  // The finishing list of the ticket, entry by entry.
  std::vector<std::string> Finishing(const Xml& xml) {
    std::vector<std::string> entries;
    // The loop has no upper bound: it ends at the first index the ticket lacks. Entries after a
    // gap in the numbering would therefore not be seen.
    for (int i = 0;; ++i) {
      const auto entry = xml.At("144[" + std::to_string(i) + "]");
      if (!entry) return entries;
      entries.push_back(*entry);
    }
  }
  // Gives values the same spelling that the ticket uses. It takes a braced list only, so the table
  // tests, which hold vectors, build their expected names in a loop of their own.
  static std::vector<std::string> Names(std::initializer_list<int32_t> values) {
    std::vector<std::string> names;
    for (int32_t v : values) names.push_back(Name(v));
    return names;
  }
};

// The size is copied only if three things hold: 740 asks for it with 9666, no page size is chosen
// in 743, and the current media has a size. Then 2000 by 3000 appears unchanged; if one condition
// fails, both lines must be absent, which the table writes as {}.
TEST_F(TicketPage, CustomSizeTakesTheCurrentMediaSize) {
  UseProduct({.features = kPageFeatures});
  const std::string width = "739.743.210.164.172", length = "739.743.210.164.173";
  struct Case {
    const char* what;
    std::vector<AttributeBytes> docProp;
    Lines lines;
  } cases[] = {
      {"asked, no page size", {Custom(9666), CurrentSize(2000, 3000)}, {{width, "2000"}, {length, "3000"}}},
      {"asked, page size chosen", {Custom(9666, 6436), CurrentSize(2000, 3000)}, {{width, {}}, {length, {}}}},
      {"asked, no current size", {Custom(9666)}, {{width, {}}, {length, {}}}},
      {"not asked", {Custom(9667), CurrentSize(2000, 3000)}, {{width, {}}, {length, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Job for each case keeps settings of the case before from leaking into this ticket.
    Job job;
    job.docProp = c.docProp;
    ExpectLines(Ticket(job), c.lines);
  }
}

// The sheet orientation gives 10208 for portrait and 10209 for landscape. 2-up (7241), 6-up (7243)
// and booklet turn the pages, so they swap the two, while 4-up (7242) does not: landscape 6-up
// ends as 10208. A value set in 934 wins over the computed one, as the last case shows with 10209
// on a portrait sheet.
TEST_F(TicketPage, EveryOrientation) {
  UseProduct({.features = kPageFeatures});
  struct Case {
    const char* what;
    SHORT orientation;
    std::vector<AttributeBytes> docProp;
    int32_t value;
  } cases[] = {
      {"portrait", DMORIENT_PORTRAIT, {}, 10208},
      {"landscape", DMORIENT_LANDSCAPE, {}, 10209},
      {"portrait 2-up", DMORIENT_PORTRAIT, {Option(215, 7241)}, 10209},
      {"landscape 6-up", DMORIENT_LANDSCAPE, {Option(215, 7243)}, 10208},
      {"portrait 4-up", DMORIENT_PORTRAIT, {Option(215, 7242)}, 10208},
      {"landscape booklet", DMORIENT_LANDSCAPE, {Boolean(216, true)}, 10208},
      {"set by the user", DMORIENT_PORTRAIT, {Option(934, 10209)}, 10209},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Job job;
    job.docProp = c.docProp;
    // Only the orientation comes through the DEVMODE; the pages per sheet and the booklet flag
    // come from docProp. The hook refers to the loop's case, so the ticket has to be made within
    // the same pass.
    job.devmode = [&](DEVMODEW& dm) { dm.dmOrientation = c.orientation; };
    EXPECT_EQ(Ticket(job).At("934"), Name(c.value));
  }
}

// Option 840 picks the edge: 9843 is the top edge and 9841 follows the duplex mode. Dual staple
// 6258 with 9843 becomes 6259 on portrait A4 but 6261 on landscape A4. With 9841 it becomes 6259
// only for short-edge duplex. Without 840, portrait A4 keeps 6258, while landscape A3 still turns
// it into 6261.
TEST_F(TicketPage, StapleAndEdgePositionsOnTheSheet) {
  struct Case {
    const char* what;
    std::vector<DWORD> finishing;
    Sheet sheet;
    SHORT orientation, duplex;
    std::optional<DWORD> edge;  // devmode option 840
    // The whole list in order. Staples are replaced where they stand, while a punch entry stays
    // and its edge is appended: 6270 on portrait A4 gives 6270, 6266. Appended values are not
    // merged, so 6270 and 6299 on landscape A3 add 6268 twice.
    std::vector<int32_t> expected;
  } cases[] = {
      {"one staple, portrait", {6254}, kA4, DMORIENT_PORTRAIT, DMDUP_SIMPLEX, {}, {6254}},
      {"one staple, landscape", {6254}, kA4, DMORIENT_LANDSCAPE, DMDUP_SIMPLEX, {}, {6254}},
      {"one staple, landscape, edge chosen", {6254}, kA4, DMORIENT_LANDSCAPE, DMDUP_SIMPLEX, 9842, {6255}},
      {"dual, top edge, portrait", {6258}, kA4, DMORIENT_PORTRAIT, DMDUP_SIMPLEX, 9843, {6259}},
      {"dual, top edge, landscape", {6258}, kA4, DMORIENT_LANDSCAPE, DMDUP_SIMPLEX, 9843, {6261}},
      {"dual by duplex, simplex", {6258}, kA4, DMORIENT_PORTRAIT, DMDUP_SIMPLEX, 9841, {6258}},
      {"dual by duplex, long edge", {6258}, kA4, DMORIENT_PORTRAIT, DMDUP_VERTICAL, 9841, {6258}},
      {"dual by duplex, short edge", {6258}, kA4, DMORIENT_PORTRAIT, DMDUP_HORIZONTAL, 9841, {6259}},
      {"dual, no edge preference", {6258}, kA4, DMORIENT_PORTRAIT, DMDUP_SIMPLEX, {}, {6258}},
      {"dual on long paper, landscape", {6258}, kA3, DMORIENT_LANDSCAPE, DMDUP_SIMPLEX, {}, {6261}},
      {"quad on long paper", {6285}, kA3, DMORIENT_PORTRAIT, DMDUP_SIMPLEX, {}, {6292}},
      {"quad on long paper, landscape", {6285}, kA3, DMORIENT_LANDSCAPE, DMDUP_SIMPLEX, {}, {6294}},
      {"quad on A4", {6285}, kA4, DMORIENT_PORTRAIT, DMDUP_SIMPLEX, {}, {6291}},
      {"multi on small paper", {6295}, kA5, DMORIENT_LANDSCAPE, DMDUP_SIMPLEX, {}, {6295}},
      {"multi on long paper, landscape", {6295}, kA3, DMORIENT_LANDSCAPE, DMDUP_SIMPLEX, {}, {6298}},
      {"multi on long paper, portrait", {6295}, kA3, DMORIENT_PORTRAIT, DMDUP_SIMPLEX, {}, {6296}},
      {"punch on A4", {6270}, kA4, DMORIENT_PORTRAIT, DMDUP_SIMPLEX, {}, {6270, 6266}},
      {"punch on A4, short-edge duplex", {6270}, kA4, DMORIENT_LANDSCAPE, DMDUP_HORIZONTAL, 9841, {6270, 6268}},
      {"punch on A3, portrait", {6271}, kA3, DMORIENT_PORTRAIT, DMDUP_SIMPLEX, {}, {6271, 6267}},
      {"two edges, each appended once", {6270, 6299}, kA3, DMORIENT_LANDSCAPE, DMDUP_VERTICAL, {},
       {6270, 6299, 6268, 6268}},
      {"other entries stay", {6273, 6254}, kA4, DMORIENT_PORTRAIT, DMDUP_SIMPLEX, {}, {6273, 6254}},
  };
  // Both the version and the support flag are set here, because positions are made concrete only
  // on a model with ticket support. One product serves all cases, so it is set up once, before the
  // loop.
  UseProduct({.vcpt = "1.0", .vcptSupported = true, .features = kPageFeatures});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Job job;
    job.docProp = {Values(144, c.finishing)};
    // An empty edge leaves 840 out of the job altogether, which is the case of no preference, not
    // a value of its own.
    if (c.edge) job.docProp.push_back(Option(840, *c.edge));
    job.devmode = [&](DEVMODEW& dm) {
      // Width and length stay in portrait order even for the landscape cases; only dmOrientation
      // tells them apart.
      dm.dmPaperWidth = c.sheet.width;
      dm.dmPaperLength = c.sheet.length;
      dm.dmOrientation = c.orientation;
      dm.dmDuplex = c.duplex;
    };
    std::vector<std::string> expected;
    for (int32_t v : c.expected) expected.push_back(Name(v));
    EXPECT_EQ(Finishing(Ticket(job)), expected);
  }
}

// The counterpart of the test above: there 6258 with top edge 9843 becomes 6259 on portrait A4 and
// 6270 gains an edge entry. Without ticket support neither happens and the list comes through as
// given.
TEST_F(TicketPage, WithoutTicketSupportPositionsStayAbstract) {
  UseProduct({.features = kPageFeatures});
  Job job;
  job.docProp = {Values(144, {6258, 6270}), Option(840, 9843)};
  EXPECT_EQ(Finishing(Ticket(job)), Names({6258, 6270}));
}

// Positions rotate only if the list holds an anchor, 6274 (right) or 6273 (left), wherever it
// stands. The anchor itself stays and decides the result: on Ledger 6261 becomes 6260 with 6274
// but 6258 with 6273. Width and length are compared in that order, so a Ledger of 4318 by 2794
// does not match. An offset of 9 tenths on both sides still matches, 11 on one side does not.
TEST_F(TicketPage, RotatedPositionsOfSizesFoundWithin1mm) {
  struct Case {
    const char* what;
    int family;
    bool vcpt;
    Sheet sheet;
    std::vector<DWORD> finishing;
    // Settings sent besides the finishing list. The last cases use them to put Ledger in the model
    // and A4 in the DEVMODE, so the result tells which of the two was used: with 751 at 9685 the
    // model's size rotates the positions, with 9686 the A4 sheet leaves them alone.
    std::vector<AttributeBytes> more;
    std::vector<int32_t> expected;
  } cases[] = {
      {"Ledger, right anchor", 8430, false, kLedger, {6274, 6261, 6267}, {}, {6274, 6260, 6269}},
      {"Ledger, left anchor", 8430, false, kLedger, {6261, 6263, 6273, 6294}, {}, {6258, 6262, 6273, 6291}},
      {"A3, right anchor", 8430, false, kA3, {6266, 6292, 6274}, {}, {6269, 6293, 6274}},
      {"Ledger 0.9 mm off", 8430, false, {2794 + 9, 4318 - 9}, {6274, 6261}, {}, {6274, 6260}},
      {"Ledger 1.1 mm off", 8430, false, {2794 + 11, 4318}, {6274, 6261}, {}, {6274, 6261}},
      {"Ledger fed landscape", 8430, false, {4318, 2794}, {6274, 6261}, {}, {6274, 6261}},
      {"A4", 8430, false, kA4, {6274, 6261}, {}, {6274, 6261}},
      {"no anchor", 8430, false, kLedger, {6261, 6267}, {}, {6261, 6267}},
      {"family D with ticket support", 8433, true, kLedger, {6274, 6261}, {}, {6274, 6261}},
      {"family D without ticket support", 8433, false, kLedger, {6274, 6261}, {}, {6274, 6260}},
      {"sheet size from the model", 8430, false, kA4, {6274, 6261},
       {Option(751, 9685), CurrentSize(kLedger.width, kLedger.length)}, {6274, 6260}},
      {"sheet size from the model, size not set", 8430, false, kA4, {6274, 6261}, {Option(751, 9685)},
       {6274, 6261}},
      {"sheet size from the DEVMODE", 8430, false, kA4, {6274, 6261},
       {Option(751, 9686), CurrentSize(kLedger.width, kLedger.length)}, {6274, 6261}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Family and ticket support differ between cases, so the product is set up anew in each pass.
    // On family 8433 that support alone decides: with it 6261 stays, without it 6261 becomes 6260.
    UseProduct({.family = c.family, .vcpt = c.vcpt ? "1.0" : "0.5", .vcptSupported = c.vcpt,
                .features = kPageFeatures});
    Job job;
    job.docProp = c.more;
    job.docProp.push_back(Values(144, c.finishing));
    job.devmode = [&](DEVMODEW& dm) {
      dm.dmPaperWidth = c.sheet.width;
      dm.dmPaperLength = c.sheet.length;
    };
    std::vector<std::string> expected;
    for (int32_t v : c.expected) expected.push_back(Name(v));
    EXPECT_EQ(Finishing(Ticket(job)), expected);
  }
}

// ---- Product KP31's media types.

TEST(MediaTypeMap, OneToOneOntoTheProductsValues) {
  // The 38 sources must give 38 different targets. With 10346 as the smallest and 10383 as the
  // largest, 10383 - 10346 + 1 = 38, so the targets also fill their range without a gap.
  const int32_t sources[] = {6803, 6805, 6814, 6815, 6816, 6817, 6818, 6819, 6820, 6821, 6822, 6832, 6833,
                             6834, 6838, 6839, 6840, 6841, 6842, 6843, 6844, 6851, 6853, 6854, 6856, 6857,
                             6859, 6863, 6869, 6878, 6885, 6888, 6889, 10294, 10396, 10398, 10400, 10401};
  std::set<int32_t> targets;
  for (int32_t v : sources) targets.insert(RenBase::MapMediaTypeValue(v));
  // An assertion that stops the test, since the two lines after it dereference the ends of the set
  // and need it to be non-empty.
  ASSERT_EQ(targets.size(), 38u);
  EXPECT_EQ(*targets.begin(), 10346);
  EXPECT_EQ(*targets.rbegin(), 10383);
  // The set above would not notice two targets that changed places, so each pair is also checked
  // by itself.
  const std::pair<int32_t, int32_t> pairs[] = {
      {6803, 10376},  {6805, 10374},  {6814, 10360},  {6815, 10370},  {6816, 10371},  {6817, 10346},
      {6818, 10348},  {6819, 10364},  {6820, 10372},  {6821, 10359},  {6822, 10363},  {6832, 10350},
      {6833, 10349},  {6834, 10351},  {6838, 10347},  {6839, 10358},  {6840, 10379},  {6841, 10380},
      {6842, 10381},  {6843, 10382},  {6844, 10383},  {6851, 10365},  {6853, 10367},  {6854, 10375},
      {6856, 10368},  {6857, 10369},  {6859, 10373},  {6863, 10362},  {6869, 10378},  {6878, 10366},
      {6885, 10377},  {6888, 10353},  {6889, 10354},  {10294, 10356}, {10396, 10361}, {10398, 10352},
      {10400, 10355}, {10401, 10357}};
  for (const auto& [value, becomes] : pairs) EXPECT_EQ(RenBase::MapMediaTypeValue(value), becomes) << value;
  // Values without a mapping come back unchanged. Both ends of the target range are among them, so
  // mapping these results a second time does not move them.
  for (int32_t same : {5001, 6800, 6801, 10346, 10383}) EXPECT_EQ(RenBase::MapMediaTypeValue(same), same);
}

// Mode 272 decides which cover is remapped: 7761 the front, 7762 the back, 7763 and 7764 both,
// 7760 neither. With 7761, front 6803 becomes 10376 while back 6805 stays. TK01 in mode 7763 keeps
// both, so the product id matters as well as the mode.
TEST_F(TicketPage, KP31CoversTakeTheProductsMediaTypes) {
  const auto cover = [](DWORD f, DWORD type) { return Collection(f, List({Collection(210, List({Option(175, type)}))})); };
  struct Case {
    const char* id;
    DWORD mode;
    std::optional<int32_t> front, back;
  } cases[] = {
      {"KP31", 7761, 10376, 6805}, {"KP31", 7762, 6803, 10374}, {"KP31", 7763, 10376, 10374},
      {"KP31", 7764, 10376, 10374}, {"KP31", 7760, 6803, 6805},  {"TK01", 7763, 6803, 6805},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.mode));
    UseProduct({.id = c.id, .family = 8433, .vcpt = "1.0",
                .features = "F272 = option 7760 : 7760, 7761, 7762, 7763, 7764\n"});
    Job job;
    job.docProp = {Option(272, c.mode), cover(197, 6803), cover(198, 6805)};
    const Xml xml = Ticket(job);
    // Both optionals are dereferenced unchecked, so every case has to fill in front and back.
    ExpectLines(xml, {{"197.210.175", Name(*c.front)}, {"198.210.175", Name(*c.back)}});
    const bool byName = std::string(c.id) == "KP31";
    // Product KP31 must write this attribute in every mode, even in 7760 where no cover changes;
    // TK01 must not. The output is read after the ticket has been made.
    EXPECT_EQ(Output().find(R"(syntax="name")") != std::string::npos, byName);
  }
}

// Inserts and page exceptions are job data the device does not declare: a model that
// has them, made here, shows their media types remapped item by item.
class JobLists : public DataSource {
 public:
  // Only declares 199, 200 and 272 and supplies no list items; the test creates those itself
  // afterwards.
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override {
    integrator.GetFeatureDefinitionInterface().DeclareFeatures(2, {199, 200, 272}, true);
  }
};

TEST_F(TicketPage, KP31InsertsAndPageExceptions) {
  UseProduct({.id = "KP31", .family = 8433});
  DataModelManager manager(1, CXString(), nullptr, nullptr, false, true);
  JobLists lists;
  // The features have to be in the model before its current settings are fetched and filled below.
  manager.PopulateFromSourceData({&lists}, false);
  DataModelFeatureServices& services = manager.GetFeatureServices();
  ListOfFeaturesRef current = services.GetCurrentSettings();
  // 6800 has no mapping and stands between two values that do, so the test shows that such an item
  // is skipped without ending the pass over the list.
  for (int32_t type : {6814, 6800, 10294}) {
    current.GetListOfValues(200).CreateListOfFeatures().GetListOfFeatures(210).GetOptionFeature(175).SetValue(type);
  }
  current.GetListOfValues(199).CreateListOfFeatures().GetListOfFeatures(210).GetOptionFeature(175).SetValue(6889);
  JobDevmode devmode;
  const AttributeBytesIndexedList deviceList;
  JobTicketInputs job{printer_, devmode.buffer.devmode(), &pdev_, *devmode.settings, 0x80, 0x1000, &product_,
                      nullptr,  CXString(u"KP31"), services, current, deviceList, CXString(), CXString()};
  // Works in place on the current settings, which is why the checks read the same object again.
  ApplyMediaTypeRemap(job);
  // Walks the model on each call, so it returns the value as it is after the latest remap.
  const auto typeOf = [&](int32_t list, int32_t item) {
    return current.GetListOfValues(list).GetListOfFeatures(item).GetListOfFeatures(210).GetOptionFeature(175).GetValue();
  };
  EXPECT_EQ(typeOf(200, 0), 10360);
  EXPECT_EQ(typeOf(200, 1), 6800);
  EXPECT_EQ(typeOf(200, 2), 10356);
  EXPECT_EQ(typeOf(199, 0), 10354);
  // Another product leaves them alone.
  current.GetListOfValues(200).GetListOfFeatures(1).GetListOfFeatures(210).GetOptionFeature(175).SetValue(6814);
  // Only the id in the inputs changes; the product itself is still the one set up as KP31. Item 1
  // now holds 6814, which became 10360 under KP31 and has to stay as it is here.
  job.productId = u"KP30";
  ApplyMediaTypeRemap(job);
  EXPECT_EQ(typeOf(200, 1), 6814);
}

}  // namespace
