// The capability groups built from catalogue models, record by record, and what a change
// of the data model does to them (dirty bits, group dropped or rebuilt).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <set>

#include "devicecaps_fixture.h"
#include "support/state_dir.h"
#include "v2core/featureservices.h"
#include "v2core/pagesize.h"
#include "v2util/printdriver.h"
#include "v2util/datacache.h"
#include "v2util/veltoutilities.h"

namespace {

using namespace caps_test;
using ::testing::ElementsAre;

// The part of a paper record that the tests compare. Width and length are in tenths of a
// millimetre, so Letter, 215.9 x 279.4 mm, is 2159 x 2794. The defaulted equality compares every
// field, so one wrong number or name fails the whole row.
struct PaperRow {
  uint16_t msId;
  uint16_t form;
  int32_t width;
  int32_t length;
  int32_t type;
  std::u16string name;
  friend bool operator==(const PaperRow&, const PaperRow&) = default;
};
// Keeps the records in blob order, so a comparison with ElementsAre checks the sort as well as the
// contents. The remaining fields of the record, such as its measurement units, are dropped and go
// unchecked here.
std::vector<PaperRow> Rows(const std::vector<MsPaperRecord>& papers) {
  std::vector<PaperRow> rows;
  for (const auto& p : papers)
    rows.push_back({p.msPaperId, p.formNumber, p.width, p.length, p.pageSizeType, std::u16string(p.name)});
  return rows;
}
// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, so a row
// reads "3/4 2794x4318 25001 Ledger" instead of a dump of its bytes.
void PrintTo(const PaperRow& r, std::ostream* os) {
  *os << r.msId << "/" << r.form << " " << r.width << "x" << r.length << " " << r.type << " "
      << CXString(r.name).GetAsUtf8();
}

class Groups : public CapsPrinter {};

// ---- Paper.

TEST_F(Groups, PaperSortsInchFirstForEnglishSizesAndKeepsTheFormNameTwin) {
  // The country has to be set before the model is populated: the paper group is built during that
  // step, and its order and the size of the custom record depend on the country.
  SetCountry(1);
  Populated("GN04");
  // The type is the first sort key (25001, 25002, 25004, 25008), then inch before metric, then the
  // preferred papers. That is why A4 comes after Executive but before Envelope #10, and why the
  // Ledger twin stands apart from Ledger itself. The custom record closes the list with the Letter
  // size.
  EXPECT_THAT(Rows(Papers()),
              ElementsAre(PaperRow{1, 1, 2159, 2794, 25001, u"Letter"}, PaperRow{5, 5, 2159, 3556, 25001, u"Legal"},
                          PaperRow{3, 4, 2794, 4318, 25001, u"Ledger"}, PaperRow{7, 7, 1841, 2667, 25001, u"Executive"},
                          PaperRow{9, 9, 2100, 2970, 25001, u"A4"}, PaperRow{8, 8, 2970, 4200, 25001, u"A3"},
                          PaperRow{11, 11, 1480, 2100, 25001, u"A5"},
                          PaperRow{20, 20, 1048, 2413, 25002, u"Envelope #10"},
                          PaperRow{37, 37, 984, 1905, 25002, u"Envelope Monarch"},
                          PaperRow{27, 27, 1100, 2200, 25002, u"Envelope DL"},
                          PaperRow{28, 28, 1620, 2290, 25002, u"Envelope C5"},
                          // Ledger's spooler form name: a twin whose form number is its paper id.
                          PaperRow{3, 3, 2794, 4318, 25004, u"11x17"},
                          PaperRow{256, 256, 2159, 2794, 25008, u"Custom Paper Size"}));
  // The paper group has a header of 16 bytes before its records. The dword at 0 is the forms CRC,
  // the one at 4 the checksum of the blob and the one at 8 the custom-forms CRC, which is the
  // plain seed here.
  const ByteBuffer* blob = caps->GetGroupBlob(CapabilityGroup::kPaper);
  EXPECT_EQ(U32(*blob, 0), caps->GetFormsDatabaseCrcField());
  EXPECT_EQ(U32(*blob, 8), MSDeviceCapabilities::kCacheSeed);  // custom-forms CRC
  // The checksum covers the whole blob, its own field included, and is computed while that field
  // is 0. The four bytes at offset 4 must therefore be cleared in a copy before the CRC is taken
  // again; with the stored value left in, the result would not match.
  ByteBuffer zeroed = *blob;
  std::memset(zeroed.getLpbyte() + 4, 0, 4);
  EXPECT_EQ(U32(*blob, 4), Crc32::GetCrc(zeroed, MSDeviceCapabilities::kCacheSeed));
}

TEST_F(Groups, PaperSortsMetricFirstElsewhereAndTheFillerTakesA4) {
  // With country 49 both choices turn round: metric sizes lead within each type, and the custom
  // record takes 2100 x 2970 from A4 rather than the Letter size.
  SetCountry(49);
  Populated("GN02");
  const auto papers = Rows(Papers());
  // Fatal on purpose: the checks below index up to 7 and call back(), which would read outside the
  // vector if the list were shorter.
  ASSERT_EQ(papers.size(), 13u);
  EXPECT_EQ(papers[0], (PaperRow{9, 9, 2100, 2970, 25001, u"A4"}));
  EXPECT_EQ(papers[1], (PaperRow{8, 8, 2970, 4200, 25001, u"A3"}));
  EXPECT_EQ(papers[3], (PaperRow{1, 1, 2159, 2794, 25001, u"Letter"}));
  EXPECT_EQ(papers[7].name, u"Envelope DL");  // metric envelopes before inch ones
  EXPECT_EQ(papers.back(), (PaperRow{256, 256, 2100, 2970, 25008, u"Custom Paper Size"}));
}

TEST_F(Groups, PaperSkipsLandscapeSizesAndListsSquareOnes) {
  Model& m = Populated("GN02");
  MediaHandler& media = m.media();
  // The two added sizes have the same length, so the width decides: 300 mm over 200 mm is
  // landscape and is left out, while 200 mm over 200 mm is not wider than long and stays.
  const ValueId landscape = media.AddNewMsForm(Dimension(300, kDimensionUnitMillimetre),
                                               Dimension(200, kDimensionUnitMillimetre), 7490, true, 300, u"Wide");
  const ValueId square = media.AddNewMsForm(Dimension(200, kDimensionUnitMillimetre),
                                            Dimension(200, kDimensionUnitMillimetre), 7490, true, 301, u"Square");
  // The new list replaces the model's page sizes altogether, so only A4 and the square size can
  // remain beside the custom record that the group adds by itself.
  m.definitions().SetOptionValues({210, 168}, {6436, 6732, landscape, square}, false);  // 6732 is never listed
  caps->UpdateCapabilityGroups(0x2000);
  std::vector<std::u16string> names;
  for (const auto& p : Papers()) names.push_back(p.name);
  EXPECT_THAT(names, ElementsAre(u"A4", u"Square", u"Custom Paper Size"));
}

TEST_F(Groups, PaperTwinsNeverPassTheCapacity) {
  Model& m = Populated("GN02");
  // 374 sizes that each want a form-name twin: the group stops at 374 records, no filler.
  std::vector<ValueId> values;
  // Widths run from 100 to 473 mm against a length of 500 mm, so no size is dropped as landscape.
  // The names repeat after 26 sizes (0 and 26 are both "Form A"), but the widths keep the sizes
  // apart. With a twin for each size and the filler, the group would want 374 * 2 + 1 = 749
  // records.
  for (int i = 0; i < 374; ++i)
    values.push_back(m.media().AddNewMsForm(Dimension(100 + i, kDimensionUnitMillimetre),
                                            Dimension(500, kDimensionUnitMillimetre), 7490, false, 0,
                                            CXString(u"Form ") + CXString(std::u16string(1, u'A' + i % 26))));
  m.definitions().SetOptionValues({210, 168}, values, false);
  caps->UpdateCapabilityGroups(0x2000);
  const auto papers = Papers();
  // Fatal, because the size and filler checks that follow only mean something when the group is
  // exactly full.
  ASSERT_EQ(papers.size(), 374u);
  // The blob must be exactly as long as its records need: 16 + 374 * 152 = 56864 bytes, so no room
  // is left over for twins that were not stored.
  EXPECT_EQ(caps->GetGroupBlob(CapabilityGroup::kPaper)->getDword(), 16u + 374u * 152u);
  EXPECT_EQ(std::count_if(papers.begin(), papers.end(), [](const MsPaperRecord& p) { return p.pageSizeType == 25008; }),
            0);
}

// Letter, Legal, A4 and A3 go first among papers of one type and one kind of units.
TEST(PaperOrder, PreferredPapersFirstWithinTypeAndUnits) {
  // Builds a record with only the fields that matter for the order; the rest are zero. The form
  // number equals the paper id, as in a record whose form has the same number as its paper.
  const auto record = [](uint16_t id, int32_t type, int32_t units) {
    MsPaperRecord r{};
    r.msPaperId = id;
    r.formNumber = id;
    r.pageSizeType = type;
    r.measurement = units;
    return r;
  };
  // Type and units are the same throughout, so only the preference can order these. A3 (8) must
  // end up behind A4 (9), and the unpreferred 2 behind 5, 9 and 8, which a plain sort by id would
  // not give.
  std::vector<MsPaperRecord> papers = {record(2, 25001, 0), record(8, 25001, 0), record(9, 25001, 0),
                                       record(5, 25001, 0), record(1, 25001, 0)};
  // Calls the comparator directly through qsort, without a printer or a model. qsort is not
  // stable, but the five ids differ and have a definite order, so the outcome does not depend on
  // that.
  std::qsort(papers.data(), papers.size(), sizeof(MsPaperRecord), &MSDeviceCapabilities::ComparePaperRecordsInchFirst);
  std::vector<uint16_t> ids;
  for (const auto& p : papers) ids.push_back(p.msPaperId);
  EXPECT_THAT(ids, ElementsAre(1, 5, 9, 8, 2));
}

// One value with a form-name twin: the record, its twin and the custom filler.
TEST_F(Groups, PaperRoomForEveryValueItsTwinAndTheFiller) {
  SetCountry(1);
  Model& m = Populated("GN04");
  const PageSizeDictionary dictionary(nullptr, true);
  // The page-size value is looked up by its MS paper id, 3, so that the test does not have to
  // spell out the value. The check for an empty result guards the front() call below.
  const std::vector<PageSizeDictionaryEntry> ledger = dictionary.GetPageSizeEntryRefs(3);
  ASSERT_FALSE(ledger.empty());
  // With a single value in the list, room counted per value alone would hold one record, but three
  // are needed. The twin and the filler must both still fit.
  m.definitions().SetOptionValues({210, 168}, {ledger.front().GetValueId()}, false);
  caps->UpdateCapabilityGroups(0x2000);
  std::vector<std::u16string> names;
  for (const auto& p : Papers()) names.push_back(p.name);
  EXPECT_THAT(names, ElementsAre(u"Ledger", u"11x17", u"Custom Paper Size"));
}

// ---- Bins.

TEST_F(Groups, BinsListAutomaticSelectionFirstThenTheTraysByNumber) {
  // The derived model has to exist before it is populated under its new name. Its tray list holds
  // the automatic tray itself and one tray, 7153, that has none of the low bin numbers.
  DerivedModel derived("GN04", "ZZ93", WithTrays("GN04", "ZZ93", "7165 : 7165, 7147, 7123, 7151, 7153"));
  Populated("ZZ93");
  std::vector<std::tuple<uint16_t, uint32_t, std::u16string>> bins;
  for (const auto& b : Bins()) bins.emplace_back(b.binId, b.trayValue, b.name);
  // The automatic bin goes first although its number, 15, is higher than 1, 2 and 4. The others
  // follow by ascending bin number, and 7153 takes 257, the first number for trays without a fixed
  // one.
  EXPECT_THAT(bins, ElementsAre(std::tuple(15, 7165, u"Automatic"), std::tuple(1, 7147, u"Upper"),
                                std::tuple(2, 7123, u"Lower"), std::tuple(4, 7151, u"BypassTray"),
                                std::tuple(257, 7153, u"Tray1")));
  // The media handler must know the tray by the same number that the bin record shows, so that
  // both sides agree on which tray 257 is.
  EXPECT_EQ(model->media().GetMsTrayId(7153, false), 257);
}

TEST_F(Groups, BinsAddTheAutomaticRecordAndSkipNumbersInUse) {
  DerivedModel derived("GN10", "ZZ94", WithTrays("GN10", "ZZ94", "7147 : 7147, 7123, 7153, 7154"));
  h_ = Define("ZZ94");
  model = std::make_unique<Model>(h_, "ZZ94", *caps);
  // This must happen before Populate, since the bins are numbered there. That is why the model is
  // set up step by step in this test instead of through Populated.
  model->media().SetMsTrayId(7160, 257, u"Taken");  // 257 already names another tray
  model->Populate();
  std::vector<std::pair<uint16_t, uint32_t>> bins;
  for (const auto& b : Bins()) bins.emplace_back(b.binId, b.trayValue);
  // Visited last first: 7154 takes 258, 7153 259; the automatic record is added once.
  EXPECT_THAT(bins, ElementsAre(std::pair(15, 7165), std::pair(1, 7147), std::pair(2, 7123), std::pair(258, 7154),
                                std::pair(259, 7153)));
  // This tray list does not hold 7165, so the automatic record is added by the builder and carries
  // its own text, unlike the "Automatic" of a model that lists the tray.
  EXPECT_EQ(std::u16string(Bins()[0].name), u"Automatically Select");
}

TEST_F(Groups, BinsLeaveOutExcludedTraysAndNumberMediaTypeTrays) {
  DerivedModel derived("GN08", "ZZ95", WithTrays("GN08", "ZZ95", "7165 : 7165, 7147, 7123, 7170, 7153"));
  Model& m = Populated("ZZ95");
  ListOfValuesRef trays = m.features().GetListOfValues(192);
  // Feature 192 has to be declared before entries are added to it; the list is then fetched again
  // so that the loop works on the declared feature.
  m.definitions().DeclareFeatures(2, {192}, true);
  trays = m.features().GetListOfValues(192);
  // Each pass adds a new entry, so 7153 gets two: first 9849, then 5001. If the last entry
  // counted, the tray would be listed, just as 7123 is with 5001. Its absence shows that the first
  // entry decides.
  for (auto [key, state] : {std::pair(7153, 9849), std::pair(7153, 5001), std::pair(7123, 5001)}) {
    ListOfFeaturesRef item = trays.CreateListOfFeatures();
    item.GetOptionFeature(710).SetValue(key);
    item.GetOptionFeature(855).SetValue(state);
  }
  caps->UpdateCapabilityGroups(0x4000);
  std::vector<std::pair<uint16_t, uint32_t>> bins;
  for (const auto& b : Bins()) bins.emplace_back(b.binId, b.trayValue);
  // Tray1 is excluded by its first entry; the Transparency tray is numbered by its value.
  EXPECT_THAT(bins, ElementsAre(std::pair(15, 7165), std::pair(1, 7147), std::pair(2, 7123), std::pair(7170, 7170)));
}

// Trays the media handler has not numbered take the fixed DMBIN numbers.
TEST_F(Groups, BinsOfTheFixedTrays) {
  const std::pair<int32_t, uint16_t> fixed[] = {{7165, 15}, {7147, 1}, {7123, 2},  {7149, 3},  {7151, 4}, {7125, 5},
                                                {7122, 6},  {7148, 7}, {7164, 9}, {7163, 10}, {7124, 11}};
  Model& m = Populated("GN08");
  std::vector<ValueId> trays;
  for (const auto& [tray, bin] : fixed) trays.push_back(ValueId(tray));
  // The list includes 7165 itself, so the builder has no automatic record to add and the bins
  // should match the table one for one.
  m.definitions().SetOptionValues({210, 193}, trays, false);
  caps->UpdateCapabilityGroups(0x4000);
  // Keyed by tray value, because the order of the records is not the point here.
  std::map<uint32_t, uint16_t> bins;
  for (const auto& b : Bins()) bins[b.trayValue] = b.binId;
  // Indexing the map inserts 0 for a tray that is not there. No expected bin is 0, so a missing
  // tray fails on this line, while the size check below catches trays that should not be listed.
  for (const auto& [tray, bin] : fixed) EXPECT_EQ(bins[static_cast<uint32_t>(tray)], bin) << tray;
  EXPECT_EQ(bins.size(), std::size(fixed));
}

// A PostScript driver takes its trays from 210/193 even when feature 201 is there.
// With the tray availability (201/191) declared, a PCL driver lists its trays, a
// PostScript-kind driver (0x200) those of the media (210/193).
TEST_F(Groups, PostScriptDriversTakeTheirTraysFromTheMedia) {
  for (uint64_t word : {0x80u, 0x200u}) {
    SCOPED_TRACE(word);
    Restart();
    h_ = Define("GN04");
    // The capability word is tied to the printer handle, so it is set after Define and before the
    // model is built; Populated would leave no place for it in between.
    PrintDriver::SetDriverCapabilityWord(h_, word);
    model = std::make_unique<Model>(h_, "GN04", *caps);
    model->Populate();
    model->definitions().DeclareFeatures(2, {201}, true);
    model->definitions().DeclareFeatures(201, {191}, true);
    // These two trays are put into 201/191 alone, which is how the test can tell which of the two
    // lists the bins came from.
    model->definitions().SetOptionValues({201, 191}, {7164, 7163}, false);
    caps->UpdateCapabilityGroups(0x4000);
    std::vector<ValueId> listed;
    // The expected trays are read back from the model through the context that this kind of driver
    // should use. The value 7165 is added to the set because the bins hold the automatic tray even
    // if the list lacks it.
    model->definitions().ReadOptionValues(word == 0x200 ? FeatureIdWithContext{210, 193} : FeatureIdWithContext{201, 191},
                                          listed);
    std::set<uint32_t> expected;
    for (const ValueId& v : listed) expected.insert(static_cast<uint32_t>(v.GetValueEnum()));
    expected.insert(7165);
    std::set<uint32_t> got;
    for (const auto& b : Bins()) got.insert(b.trayValue);
    EXPECT_EQ(got, expected);
    // Tests the choice of list separately from the set comparison: 7164 must appear for 0x80 and
    // stay out for 0x200. Without this, the test would also pass if both contexts gave the same
    // trays.
    EXPECT_EQ(got.count(7164), word == 0x200 ? 0u : 1u);
    model.reset();
  }
}

// ---- Media and media ready.

TEST_F(Groups, MediaTypesInListOrderWithProductTextsAndTheNoMediaRecord) {
  Model& m = Populated("GN04");
  // Reads the group anew on each call, so the same lambda serves before and after a rebuild.
  auto names = [this] {
    std::vector<std::pair<uint32_t, std::u16string>> out;
    for (const auto& r : Media()) out.emplace_back(r.value, r.name);
    return out;
  };
  EXPECT_THAT(names(), ElementsAre(std::pair(6800u, u"Standard"), std::pair(6801u, u"Transparency Film"),
                                   std::pair(6805u, u"Labels"), std::pair(6807u, u"HeavyPaper")));
  // When the media type is not required, the group gains a leading record with value 5001 for
  // leaving the choice to the printer: four types become five records.
  m.definitions().SetFeatureRequired({210, 175}, false);
  caps->UpdateCapabilityGroups(0x8000);
  ASSERT_EQ(Media().size(), 5u);
  EXPECT_EQ(names()[0], std::pair(5001u, std::u16string(u"Printer Default")));
  // An empty list with a required feature still gives a group, but one of only 8 bytes: the header
  // and no records. Making the feature unavailable, by contrast, drops the group.
  m.definitions().SetOptionValues({210, 175}, {}, false);
  m.definitions().SetFeatureRequired({210, 175}, true);
  caps->UpdateCapabilityGroups(0x8000);
  EXPECT_EQ(caps->GetGroupBlob(CapabilityGroup::kMedia)->getDword(), 8u);
}

TEST_F(Groups, MediaReadyMergesTraysAndNamesCustomSizes) {
  SetCountry(49);
  Model& m = Populated("GN04");
  m.definitions().DeclareFeatures(2, {192}, true);
  caps->UpdateCapabilityGroups(0x20000);
  ASSERT_EQ(MediaReady().size(), 1u);  // no tray holds paper: the locale's default paper
  EXPECT_EQ(std::u16string(MediaReady()[0].paper), u"A4");
  EXPECT_EQ(std::u16string(MediaReady()[0].media), u"");

  ListOfValuesRef trays = m.features().GetListOfValues(192);
  // Adds one tray entry with its paper and media type at 477/210. A media value of 0 means that
  // the feature is not set at all, which is the case for a tray with unknown media.
  auto add = [&](int32_t paper, int32_t media) {
    ListOfFeaturesRef inMedia = trays.CreateListOfFeatures().GetListOfFeatures(477).GetListOfFeatures(210);
    inMedia.GetOptionFeature(168).SetValue(paper);
    if (media) inMedia.GetOptionFeature(175).SetValue(media);
    return inMedia;
  };
  add(6436, 6801);
  add(6436, 6801);  // the same pair: merged
  add(6430, 0);     // no media type: empty name
  add(5001, 6800);  // no paper: nothing
  add(11999, 6805);  // a size without a page-size value: named by its width and length
  // The entry just added for 11999 is the last one, hence the index of the count less one. Its
  // width and length are set afterwards, since its name has to be made from them.
  ListOfFeaturesRef custom = trays.GetListOfFeatures(trays.GetNumItems() - 1);
  custom.GetDimensionFeature({210, 164, 172}).SetValue(Dimension(100, kDimensionUnitMillimetre));
  custom.GetDimensionFeature({210, 164, 173}).SetValue(Dimension(150, kDimensionUnitMillimetre));
  caps->UpdateCapabilityGroups(0x20000);
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  for (const auto& r : MediaReady()) pairs.emplace_back(r.paper, r.media);
  // Five entries leave three records: the repeated A4 pair counts once and the 5001 entry gives
  // nothing. The A4 record with an empty media name is gone too, as it only stands in while no
  // tray holds paper.
  EXPECT_THAT(pairs, ElementsAre(std::pair(u"A4", u"Transparency Film"), std::pair(u"Letter", u""),
                                 std::pair(u"100.0 x 150.0 mm", u"Labels")));
}

TEST(NamePairs, ComparedWithoutRegardToCase) {
  // Both parts of a pair have to match: the same paper with another media type, as in Letter with
  // Bond, is a different pair and must not be merged.
  const std::vector<MSDeviceCapabilities::NamePair> list = {{u"LETTER", u"plain"}};
  EXPECT_TRUE(MSDeviceCapabilities::ContainsNamePair(list, {u"Letter", u"Plain"}));
  EXPECT_FALSE(MSDeviceCapabilities::ContainsNamePair(list, {u"Letter", u"Bond"}));
  const Dimension w(100, kDimensionUnitMillimetre), l(150, kDimensionUnitMillimetre);
  // Millimetres are written with one decimal and inches with two: 100 / 25.4 = 3.937 becomes 3.94,
  // and 150 / 25.4 = 5.906 becomes 5.91.
  EXPECT_EQ(MSDeviceCapabilities::FormatCustomSizeName(w, l, 7491), u"100.0 x 150.0 mm");
  EXPECT_EQ(MSDeviceCapabilities::FormatCustomSizeName(w, l, 7492), u"3.94 x 5.91 inches");
}

// ---- Scalars, staple, resolutions, dependent files.

struct ScalarCase {
  const char* model;
  // One bit for each capability that the model declares. 0x1FF has all nine set; 0x10A is 0x100 +
  // 0x8 + 0x2, with six clear, matching the six fields for collation, copies, memory and the three
  // rates.
  DWORD presence;
  DWORD collation, colour, copies, duplex, memory, ppm, rate, unit;
  // Extents in tenths of a millimetre, stored as 16-bit words: 3200 is 320 mm. The minimum of
  // 0.99166 inch is 251.88 tenths and rounds up to 252.
  uint16_t maxWidth, maxLength, minWidth, minLength;
};

TEST_F(Groups, ScalarsAreFortyEightBytesWithPresenceBits) {
  const ScalarCase cases[] = {
      // Copies 1-32000 report 9999; the extents come from the custom-size ranges.
      {"GN04", 0x1FF, 1, 1, 9999, 1, 512, 30, 30, 7700, 3200, 4572, 762, 1270},
      {"GN02", 0x1FF, 1, 1, 999, 1, 512, 30, 30, 7700, 3200, 4572, 762, 1270},
      // Family 8432: both minimums are 0.99166 inch, whatever the model says.
      {"GN06", 0x1FF, 1, 1, 999, 1, 512, 30, 30, 7700, 3200, 4572, 252, 252},
      // No collation, copies range, memory or rates declared; no custom-size range (GN22 keeps
      // the baseline mono family 8430 shape).
      {"GN22", 0x10A, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const ScalarCase& c : cases) {
    SCOPED_TRACE(c.model);
    // Starts each model afresh, so that no group built for the previous one can satisfy the
    // checks.
    Restart();
    Populated(c.model);
    const ByteBuffer* blob = caps->GetGroupBlob(CapabilityGroup::kScalars);
    ASSERT_NE(blob, nullptr);
    // The offsets below reach up to the word at 46, which ends at byte 48, so a shorter blob has
    // to stop the test here.
    ASSERT_EQ(blob->getDword(), 48u);
    EXPECT_EQ(U32(*blob, 4), c.presence);
    EXPECT_EQ(U32(*blob, 8), c.collation);
    EXPECT_EQ(U32(*blob, 12), c.colour);
    EXPECT_EQ(U32(*blob, 16), c.copies);
    EXPECT_EQ(U32(*blob, 20), c.duplex);
    EXPECT_EQ(U32(*blob, 24), c.memory);
    EXPECT_EQ(U32(*blob, 28), c.ppm);
    EXPECT_EQ(U32(*blob, 32), c.rate);
    EXPECT_EQ(U32(*blob, 36), c.unit);
    EXPECT_EQ(U16(*blob, 40), c.maxWidth);
    EXPECT_EQ(U16(*blob, 42), c.maxLength);
    EXPECT_EQ(U16(*blob, 44), c.minWidth);
    EXPECT_EQ(U16(*blob, 46), c.minLength);
  }
}

// Duplex counts when feature 46 offers short-edge duplex alone, and a minimum extent
// rounds up to the next tenth of a millimetre.
TEST_F(Groups, ScalarsOfShortEdgeDuplexAloneAndAnUnevenMinimum) {
  // Each pair replaces a piece of the model's text. Besides the two identity lines, only 5421 is
  // taken out of feature 46 and the lower width limit is raised by 0.01 mm.
  DerivedModel derived("GN04", "ZZ46",
                       {{"Id = GN04", "Id = ZZ46"},
                        {"F543 = string GN04", "F543 = string ZZ46"},
                        {"F46 = option 5420 : 5420, 5421, 5422", "F46 = option 5420 : 5420, 5422"},
                        {"210/164/172 = 76.2..320 mm", "210/164/172 = 76.21..320 mm"}});
  Populated("ZZ46");
  const ByteBuffer* blob = caps->GetGroupBlob(CapabilityGroup::kScalars);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(U32(*blob, 20), 1u);
  EXPECT_TRUE(U32(*blob, 4) & 0x8);
  // 76.21 mm is 762.1 tenths and goes up to 763; rounding to the nearest would give 762. The
  // length limit is a whole number of tenths and stays at 1270.
  EXPECT_EQ(U16(*blob, 44), 763);
  EXPECT_EQ(U16(*blob, 46), 1270);
}

TEST_F(Groups, StapleFollowsFeature252OrIsBuiltEmptyWithoutIt) {
  Populated("GN01");  // no stapling feature: built at once, flag 0
  ASSERT_NE(caps->GetGroupBlob(CapabilityGroup::kStaple), nullptr);
  EXPECT_EQ(U32(*caps->GetGroupBlob(CapabilityGroup::kStaple), 4), 0u);
  Restart();
  Model& m = Populated("GN04");  // stapling is a device feature: built from its changes
  EXPECT_EQ(caps->GetGroupBlob(CapabilityGroup::kStaple), nullptr);
  // Setting the feature is enough to build the group: there is no call to UpdateCapabilityGroups.
  // The value 7720 gives flag 1 and 7721 gives flag 0, and the blob is asked for again after each
  // change because a rebuild may replace it.
  m.features().GetCurrentSettings().GetOptionFeature(252).SetValue(7720);
  ASSERT_NE(caps->GetGroupBlob(CapabilityGroup::kStaple), nullptr);
  EXPECT_EQ(U32(*caps->GetGroupBlob(CapabilityGroup::kStaple), 4), 1u);
  m.features().GetCurrentSettings().GetOptionFeature(252).SetValue(7721);
  EXPECT_EQ(U32(*caps->GetGroupBlob(CapabilityGroup::kStaple), 4), 0u);
}

// A resolution record as the tests compare it. Kind 0 marks the default, 2 the 200 x 200 entry and
// 1 the others.
struct ResRow {
  uint32_t kind;
  int32_t x, y;
  std::u16string name;
  friend bool operator==(const ResRow&, const ResRow&) = default;
};
void PrintTo(const ResRow& r, std::ostream* os) { *os << r.kind << " " << r.x << "x" << r.y; }

TEST_F(Groups, ResolutionsMarkTheDefaultAndThe200By200Entry) {
  Model& m = Populated("GN03");  // offers 200x200, 600x600 (default) and 1200x1200
  auto rows = [this] {
    std::vector<ResRow> out;
    for (const auto& r : Resolutions()) out.push_back({r.kind, r.x, r.y, r.name});
    return out;
  };
  // The default moves to the front and the 200 x 200 entry to the end, although the model lists
  // 200 x 200 first.
  EXPECT_THAT(rows(), ElementsAre(ResRow{0, 600, 600, u"600 x 600 dpi"}, ResRow{1, 1200, 1200, u"1200 x 1200 dpi"},
                                  ResRow{2, 200, 200, u"200 x 200 dpi"}));
  EXPECT_EQ(caps->GetGroupBlob(CapabilityGroup::kResolutions)->getLpbyte()[8], 1);

  // An asymmetric default marks only its own entry; a changed list clears the mapping.
  const int clears = m.media().GetResolutionMappingClearCount();
  // All three entries share a 600 on at least one axis with the new default, 1200 x 600. Only a
  // match on both axes may give kind 0, so 600 x 1200 must stay an ordinary entry.
  m.definitions().SetResolutionList(94, {{600, 600}, {1200, 600}, {600, 1200}});
  m.manager->GetSourceDataIntegratorInterfaces().GetDefaultSettings().GetResolutionFeature(94).SetValue(
      Resolution(1200, 600));
  caps->UpdateCapabilityGroups(0x800);
  EXPECT_THAT(rows(), ElementsAre(ResRow{0, 1200, 600, u"1200 x 600 dpi"}, ResRow{1, 600, 600, u"600 x 600 dpi"},
                                  ResRow{1, 600, 1200, u"600 x 1200 dpi"}));
  // Kept after the rebuild that saw the new list, so that the next, unchanged rebuild can be shown
  // to add no further clearing.
  const int changed = m.media().GetResolutionMappingClearCount();
  EXPECT_GT(changed, clears);
  caps->UpdateCapabilityGroups(0x800);  // unchanged: the mapping stays
  EXPECT_EQ(m.media().GetResolutionMappingClearCount(), changed);

  // A default that is not listed: the first entry stands in when no 600 x 600 is listed.
  m.definitions().SetResolutionList(94, {{300, 300}, {200, 200}});
  caps->UpdateCapabilityGroups(0x800);
  EXPECT_THAT(rows(), ElementsAre(ResRow{0, 300, 300, u"300 x 300 dpi"}, ResRow{2, 200, 200, u"200 x 200 dpi"}));
  // The default is still 1200 x 600 and still not listed. Now 600 x 600 is, so it is taken over
  // 300 x 300 although it comes second.
  m.definitions().SetResolutionList(94, {{300, 300}, {600, 600}});
  caps->UpdateCapabilityGroups(0x800);
  EXPECT_THAT(rows(), ElementsAre(ResRow{0, 600, 600, u"600 x 600 dpi"}, ResRow{1, 300, 300, u"300 x 300 dpi"}));
}

TEST_F(Groups, DependentFilesComeFromTheDriverInItsOrder) {
  h_ = Define("GN04");
  model = std::make_unique<Model>(h_, "GN04", *caps);
  model->Populate();
  const auto files = Records<FileRecord>(caps->GetGroupBlob(CapabilityGroup::kDependentFiles), 8, 4);
  ASSERT_EQ(files.size(), 2u);
  // Only the end of each name is compared, since the directory in front of it depends on where the
  // driver is installed.
  EXPECT_THAT(CXString(files[0].name).GetAsUtf8(), ::testing::EndsWith("v2utilZB.dll"));
  EXPECT_THAT(CXString(files[1].name).GetAsUtf8(), ::testing::EndsWith("v2wfwuZB.dll"));
}

// ---- What a change of the data model does.

struct ChangeCase {
  const char* what;
  std::function<void(CapsPrinter::Model&, HANDLE)> change;
  // The mask passed to UpdateCapabilityGroups after the change; a case rebuilds just the groups
  // that it is about.
  DWORD rebuild;
  // The bits expected to be set afterwards. The scalars share the eleven bits 0x7FF, so a change
  // to the copies alone marks them all; the other groups have one bit each, and together they make
  // up 0x3FFFF.
  DWORD dirty;
  CapabilityGroup group;
  // Whether the group still has a blob. Losing it counts as a change too, so a case can expect a
  // dirty bit and no group.
  bool present;
};

TEST_F(Groups, ChangesSetTheDirtyBitsOfTheGroupsTheyTouch) {
  const ChangeCase cases[] = {
      {"nothing changed", [](Model&, HANDLE) {}, 0x3FFFF, 0, CapabilityGroup::kPaper, true},
      {"fewer page sizes", [](Model& m, HANDLE) { m.definitions().SetOptionValues({210, 168}, {6430, 6436}, false); },
       0x2000, 0x2000, CapabilityGroup::kPaper, true},
      {"no current media", [](Model& m, HANDLE) { m.definitions().SetFeatureAvailability(477, false); }, 0x2000, 0x2000,
       CapabilityGroup::kPaper, false},
      {"fewer trays", [](Model& m, HANDLE) { m.definitions().SetOptionValues({210, 193}, {7147}, false); }, 0x4000,
       0x4000, CapabilityGroup::kBins, true},
      {"fewer media types", [](Model& m, HANDLE) { m.definitions().SetOptionValues({210, 175}, {6800}, false); }, 0x8000,
       0x8000, CapabilityGroup::kMedia, true},
      {"no media types", [](Model& m, HANDLE) { m.definitions().SetFeatureAvailability({210, 175}, false); }, 0x8000,
       0x8000, CapabilityGroup::kMedia, false},
      {"a tray loaded",
       [](Model& m, HANDLE) {
         m.definitions().DeclareFeatures(2, {192}, true);
         m.features().GetListOfValues(192).CreateListOfFeatures().GetListOfFeatures(477).GetListOfFeatures(210)
             .GetOptionFeature(168).SetValue(6436);
       },
       0x20000, 0x20000, CapabilityGroup::kMediaReady, true},
      {"other resolutions", [](Model& m, HANDLE) { m.definitions().SetResolutionList(94, {{300, 300}}); }, 0x800, 0x800,
       CapabilityGroup::kResolutions, true},
      {"fewer copies", [](Model& m, HANDLE) { m.definitions().SetIntegerRange(43, 1, 50); }, 0x7FF, 0x7FF,
       CapabilityGroup::kScalars, true},
      {"stapling off",
       [](Model& m, HANDLE) { m.features().GetCurrentSettings().GetOptionFeature(252).SetValue(7721, true); }, 0x10000,
       0x10000, CapabilityGroup::kStaple, true},
      {"no dependent files",
       [](Model&, HANDLE) {
         // Here the change is made in the printer's definition and not in the model: it is read,
         // emptied of files and stored again for the rebuild to find. A failing ASSERT only leaves
         // this lambda, not the test around it.
         winstub::PrinterDefinition def;
         ASSERT_TRUE(winstub::FindPrinter(kPrinter, &def));
         def.dependentFiles.clear();
         ASSERT_TRUE(winstub::DefinePrinter(def));
       },
       0x1000, 0x1000, CapabilityGroup::kDependentFiles, false},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Model& m = Populated("GN04", true);
    // Stapling is switched on first so that the group exists and switching it off in its case is a
    // real change.
    m.features().GetCurrentSettings().GetOptionFeature(252).SetValue(7720, true);
    caps->UpdateCapabilityGroups(0x3FFFF);  // every group built once
    // Building the groups for the first time marks them dirty, so the mask is cleared here. What
    // is set later then comes from the case's change alone; the "nothing changed" case shows that
    // a rebuild with equal content sets no bit.
    caps->SetDirtyMask(0);
    c.change(m, h_);
    caps->UpdateCapabilityGroups(c.rebuild);
    EXPECT_EQ(caps->GetDirtyMask(), c.dirty);
    EXPECT_EQ(caps->GetGroupBlob(c.group) != nullptr, c.present);
  }
}

// Unlike a ChangeCase this has no rebuild mask: the change itself has to set off the rebuild and
// the write.
struct NotificationCase {
  const char* what;
  std::function<void(CapsPrinter::Model&)> change;
  DWORD written;  // the dirty mask written with the groups (VCapsFlags)
};

TEST_F(Groups, NotificationsRebuildTheRegisteredGroupsAndWriteThem) {
  const NotificationCase cases[] = {
      {"page sizes", [](Model& m) { m.definitions().SetOptionValues({210, 168}, {6430, 6436}, false); }, 0x2000},
      {"trays", [](Model& m) { m.definitions().SetOptionValues({210, 193}, {7147}, false); }, 0x4000},
      {"media types", [](Model& m) { m.definitions().SetOptionValues({210, 175}, {6800}, false); }, 0x8000},
      {"resolutions", [](Model& m) { m.definitions().SetResolutionList(94, {{300, 300}}); }, 0x800},
      {"duplex values", [](Model& m) { m.definitions().SetOptionValues(46, {5420}, false); }, 0x7FF},
      {"collation unavailable", [](Model& m) { m.definitions().SetFeatureAvailability(45, false); }, 0x7FF},
      {"stapling", [](Model& m) { m.features().GetCurrentSettings().GetOptionFeature(252).SetValue(7721, true); },
       0x10000},
  };
  for (const NotificationCase& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    SetContext(winstub::ProcessContext::Application);
    Model& m = Populated("GN04");
    m.features().GetCurrentSettings().GetOptionFeature(252).SetValue(7720, true);
    c.change(m);
    // Opened after the change to read back what was written under the port's key. The fallback of
    // -1 equals none of the expected masks, so a value that was never written fails the test.
    DataCache registry(h_, HKEY_CURRENT_USER, VeltoUtilities::ConvertPortNameToRegistryKey(kPort),
                       MSDeviceCapabilities::kCacheSeed, true);
    // Only the bits of the changed group are expected. Bits left over from populating the model or
    // from switching stapling on would show up here as extra ones.
    EXPECT_EQ(registry.GetCachedLongValue(u"VCapsFlags", -1), static_cast<LONG>(c.written));
    // Once the groups are written, the mask must be back to 0, or the next write would report
    // these groups as changed again.
    EXPECT_EQ(caps->GetDirtyMask(), 0u);
  }
}

}  // namespace
