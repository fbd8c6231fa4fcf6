// Paper-size matching (MsDevmodeValueMapper::SetMsPaperSizeInDataModel): which data-model
// page size wins for a DEVMODEW's paper, and what is written for it. The candidates come
// from the media handler's own dictionary: the standard sizes plus entries a case adds.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devmode/msdevmodeusingreverseengineering.h"
#include "devmode/msdevmodevaluemapper.h"
#include "complugins/devmode/msdevmodevaluemapper_fixture.h"

namespace {

using namespace msdevmode_test;
using namespace msmapper_test;

const FeatureIdWithContext kPageSize{478, 210, 168};
const FeatureIdWithContext kDims{478, 210, 164};
const FeatureIdWithContext kWidth{478, 210, 164, 172};
const FeatureIdWithContext kLength{478, 210, 164, 173};
constexpr int32_t kA4 = 6436;
constexpr int32_t kLetter = 6430;

// An entry a case adds to the dictionary.
struct Extra {
  const char* label;
  int32_t msId;
  double widthMm, lengthMm;
  const char16_t* formName;
};

class PaperMatchingTest : public MsDevmodeFixture {
 protected:
  void SetUp() override {
    MsDevmodeFixture::SetUp();
    SetDriver(kPcl5Mono);
    Fresh();
  }
  // A new model (each case adds its own dictionary entries).
  void Fresh() {
    model_ = std::make_unique<Model>();
    model_->Populate({&device_});
  }
  // The DEVMODEW's paper: id, fields, size in tenths of a millimetre, form name.
  void SetPaper(int16_t id, DWORD fields, int16_t width, int16_t length, const char16_t* form) {
    DEVMODEW* dm = buffer_.dm();
    dm->dmPaperSize = id;
    dm->dmFields = fields;
    dm->dmPaperWidth = width;
    dm->dmPaperLength = length;
    std::memset(dm->dmFormName, 0, sizeof(dm->dmFormName));
    std::u16string f(form);
    std::memcpy(dm->dmFormName, f.data(), f.size() * 2);
  }
  ValueId Add(const Extra& e) {
    return model_->media()
        ->GetOwnDictionary()
        .AddNewEntry(Mm(e.widthMm), Mm(e.lengthMm), ValueId(7491), 25004, CXString(e.label), e.msId,
                     CXString(e.formName))
        .GetValueId();
  }
  void Match(ListOfFeaturesRef list) {
    MsDevmodeUsingReverseEngineering strategy(printer_, buffer_.dm(), 3);
    MsDevmodeValueMapper mapper(&strategy, nullptr, nullptr);
    mapper.SetMsPaperSizeInDataModel(list, model_->media());
  }
  ValueId Written(ListOfFeaturesRef list) { return list.GetOptionFeature(kPageSize).GetValue(); }
  std::pair<int, int> WrittenSize(ListOfFeaturesRef list) {
    Dimension w, l;
    list.GetDimensionFeature(kWidth).GetValue(w);
    list.GetDimensionFeature(kLength).GetValue(l);
    return {Tenths(w), Tenths(l)};
  }

  DeviceSource device_{MediaFeatures()};
  std::unique_ptr<Model> model_;
  DevmodeBuffer buffer_ = UnidrvDevmode();
};

// Scores: the first candidate with the highest score wins; the search mode decides
// which candidates there are.
struct ScoreCase {
  const char* name;
  int16_t id;
  DWORD fields;
  int16_t width, length;
  const char16_t* form;
  std::vector<Extra> extras;
  const char* winner;  // label of an extra, or "A4" / "Letter"
};

TEST_F(PaperMatchingTest, ScoresCandidatesAndKeepsTheFirstBest) {
  const std::vector<ScoreCase> cases = {
      // Id 9 with the DEVMODE's size (2) beats standard A4 with id 9 only (1), listed first.
      {"id and size beat id", 9, DM_PAPERSIZE, 2000, 3000, u"", {{"Near A4", 9, 200, 300, u""}}, "Near A4"},
      // Equal scores: the one listed first.
      {"tie goes to the first", 9, DM_PAPERSIZE, 2000, 3000, u"",
       {{"First", 9, 200, 300, u""}, {"Second", 9, 200, 300, u"x"}}, "First"},
      // 256 lies outside 1..118 and both sizes are flagged: by size, not by id.
      {"custom id searches by size", 256, DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH, 2159, 2794, u"",
       {{"Id 256", 256, 100, 100, u""}}, "Letter"},
      // Id outside 1..118 with a form name: by form name; id, size and name score 3.
      {"form name scores three", 300, DM_PAPERSIZE | DM_FORMNAME, 1500, 2500, u"Office 300",
       {{"Two", 300, 160, 260, u"Office 300"}, {"Three", 300, 150, 250, u"Office 300"}}, "Three"},
      // None of the four bits: by form name even though id 9 and A4's size are there.
      {"no bits searches by form name", 9, 0, 2100, 2970, u"Office 300",
       {{"Named", 300, 150, 250, u"Office 300"}}, "Named"},
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    std::map<std::string, ValueId> ids{{"A4", ValueId(kA4)}, {"Letter", ValueId(kLetter)}};
    for (const Extra& e : c.extras) ids[e.label] = Add(e);
    SetPaper(c.id, c.fields, c.width, c.length, c.form);
    Match(model_->current());
    EXPECT_EQ(Written(model_->current()).GetValueEnum(), ids.at(c.winner).GetValueEnum());
  }
}

// No candidate scores: a sheet named "Banner" only by its display name, with another id
// and another size.
class UnscoredMatchTest : public PaperMatchingTest {
 protected:
  void SetUp() override {
    PaperMatchingTest::SetUp();
    banner_ = Add({"Banner", 0, 100, 200, u""});
    SetPaper(77, 0, 1010, 2020, u"Banner");
  }
  void PresetModel(int32_t pageSize, double widthMm, double lengthMm) {
    ListOfFeaturesRef list = model_->current();
    list.GetOptionFeature(kPageSize).SetValue(ValueId(pageSize), true, false);
    list.GetDimensionFeature(kWidth).SetValue(Mm(widthMm), true, false);
    list.GetDimensionFeature(kLength).SetValue(Mm(lengthMm), true, false);
  }
  ValueId banner_;
};

TEST_F(UnscoredMatchTest, KeepsTheModelsPageSizeWhenItsSizeIsTheDevmodes) {
  PresetModel(kA4, 101, 202);
  Match(model_->current());
  EXPECT_EQ(Written(model_->current()), ValueId(kA4));
  EXPECT_EQ(WrittenSize(model_->current()), std::make_pair(2100, 2970));  // rewritten from A4
}

TEST_F(UnscoredMatchTest, OtherwiseTakesTheBestMatchAmongTheCandidates) {
  PresetModel(kA4, 210, 297);
  Match(model_->current());
  EXPECT_EQ(Written(model_->current()), banner_);
  EXPECT_EQ(WrittenSize(model_->current()), std::make_pair(1000, 2000));
}

TEST_F(UnscoredMatchTest, AnUnsetPageSizeWithTheDevmodesSizeTakesTheBestMatch) {
  PresetModel(ValueId::kNotSet, 101, 202);
  Match(model_->current());
  EXPECT_EQ(Written(model_->current()), banner_);
}

TEST_F(PaperMatchingTest, ModelPageSizeKeepsItsValueAndLosesItsDimensions) {
  ListOfFeaturesRef list = model_->current();
  list.GetOptionFeature(kPageSize).SetValue(ValueId(6732), true, false);
  SetPaper(9, DM_PAPERSIZE, 2100, 2970, u"");
  Match(list);
  EXPECT_EQ(Written(list), ValueId(6732));
  EXPECT_EQ(WrittenSize(list), std::make_pair(2100, 2970));
  EXPECT_FALSE(list.GetFeature(kDims).IsSpecified());
}

TEST_F(PaperMatchingTest, IntegratePhaseListDecidesByDefaults) {
  // The integrate-phase list holds 6732 as its default while the current settings hold
  // A4: on the integrate-phase list 6732 is kept; on the current list it is replaced.
  model_->integratePhase().GetOptionFeature(kPageSize).SetValue(ValueId(6732), true, false);
  model_->current().GetOptionFeature(kPageSize).SetValue(ValueId(kA4), true, false);
  SetPaper(1, DM_PAPERSIZE, 2159, 2794, u"");
  Match(model_->integratePhase());
  EXPECT_EQ(Written(model_->integratePhase()), ValueId(6732));
  Match(model_->current());
  EXPECT_EQ(Written(model_->current()), ValueId(kLetter));
}

// When the paper comes from the second media context (219 is 7261) and 210/168 holds no
// page size, the match is mirrored into 477/210: its page size is written as it stands,
// its dimensions follow the match, and its dimensions collection takes the specified flag
// of 478/210/164. The current list reads current values, the integrate phase defaults.
struct MirrorCase {
  const char* what;
  int32_t currentSource, defaultSource;  // 219 in the current list / the integrate phase (0: unset)
  int32_t plainPageSize;                 // 210/168 in the current list (0: unset)
  bool dimensionsSpecified;              // 478/210/164 marked specified before the match
  bool inIntegratePhase;                 // match into the integrate phase instead
  bool mirrored;
};

TEST_F(PaperMatchingTest, MirrorsIntoTheSecondMediaContextOnlyWhenItSuppliesThePaper) {
  const FeatureIdWithContext kSecond{477, 210, 168};
  const FeatureIdWithContext kSecondDims{477, 210, 164};
  const FeatureIdWithContext kSecondWidth{477, 210, 164, 172};
  const MirrorCase cases[] = {
      {"second context supplies the paper", 7261, 0, 0, true, false, true},
      {"first context supplies the paper", 7260, 0, 0, true, false, false},
      {"210/168 holds a page size", 7261, 0, kLetter, true, false, false},
      {"current value wins over the default", 7261, 7260, 0, true, false, true},
      {"current value, not the default", 7260, 7261, 0, true, false, false},
      {"integrate phase reads its defaults", 0, 7261, 0, true, true, true},
      {"unspecified dimensions stay unspecified", 7261, 0, 0, false, false, true},
  };
  for (const MirrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    if (c.defaultSource) model_->integratePhase().GetOptionFeature(219).SetValue(ValueId(c.defaultSource), true, false);
    ListOfFeaturesRef list = c.inIntegratePhase ? model_->integratePhase() : model_->current();
    if (c.currentSource) list.GetOptionFeature(219).SetValue(ValueId(c.currentSource), true, false);
    if (c.plainPageSize) {
      // 210 on its own is no media context of the device: declared here for the case.
      model_->manager.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface().DeclareFeatures(2, {210},
                                                                                                         true);
      ASSERT_TRUE(
          list.GetOptionFeature(FeatureIdWithContext{210, 168}).SetValue(ValueId(c.plainPageSize), true, false));
    }
    list.GetOptionFeature(kSecond).SetValue(ValueId(kLetter), true, false);
    list.GetFeature(kSecondDims).SetIsSpecified(!c.dimensionsSpecified, false);
    SetPaper(9, DM_PAPERSIZE, 2100, 2970, u"");
    list.GetFeature(kDims).SetIsSpecified(c.dimensionsSpecified, false);
    // The match writes 478/210/164's dimensions; their collection keeps the flag set here.
    Match(list);
    ASSERT_EQ(list.GetFeature(kDims).IsSpecified(), c.dimensionsSpecified);
    Dimension w;
    const bool mirrored = list.GetDimensionFeature(kSecondWidth).GetValue(w);
    EXPECT_EQ(mirrored, c.mirrored);
    if (mirrored) {
      EXPECT_EQ(Tenths(w), 2100);
      EXPECT_EQ(list.GetFeature(kSecondDims).IsSpecified(), c.dimensionsSpecified);
    }
    EXPECT_EQ(list.GetOptionFeature(kSecond).GetValue(), ValueId(kLetter));  // keeps its own value
    EXPECT_EQ(Written(list), ValueId(kA4));
  }
}

TEST_F(PaperMatchingTest, NoCandidatesWritesNothing) {
  ListOfFeaturesRef list = model_->current();
  list.GetOptionFeature(kPageSize).SetValue(ValueId(kLetter), true, false);
  SetPaper(500, DM_PAPERSIZE, 1000, 1000, u"");  // no size has id 500
  Match(list);
  SetPaper(9, 0, 2100, 2970, u"");  // no bits and an empty form name
  Match(list);
  EXPECT_EQ(Written(list), ValueId(kLetter));
  Dimension w;
  EXPECT_FALSE(list.GetDimensionFeature(kWidth).GetValue(w));
}

}  // namespace
