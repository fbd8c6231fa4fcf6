// Numbered job names through the real state store, the colour permission and the
// job-type test.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "renbase/renbase.h"
#include "renbase_fixture.h"
#include "v2core/datamodelmanager.h"
#include "v2util/user.h"

namespace {

using namespace renbase_test;

class JobName : public PrinterTest {
 protected:
  void NumberingOn(bool on = true) { StoreDevice(List({Boolean(822, on)})); }
  LONG StoredIndex() { return User(u"PrinterDriver").GetUserDataLongFromRegistry(u"UserPreferenceVerticalFeature",
                                                                                 u"JobIndex", -12345); }
  void StoreIndex(LONG n) {
    User(u"PrinterDriver").StoreUserDataLongInRegistry(u"UserPreferenceVerticalFeature", u"JobIndex", n);
  }
  std::u16string Name(JobDevmode& job, const char16_t* given = u"Report.pdf") {
    return RenBase::GetAutoNumberedJobName(*job.settings, printer_, CXString(given)).str();
  }
};

TEST_F(JobName, NumberingOffGivesTheNameAndLeavesTheIndexAlone) {
  for (bool stored : {false, true}) {
    if (stored) NumberingOn(false);  // present and false, as well as absent
    JobDevmode job;
    job.SetUserName(u"jdoe");
    EXPECT_EQ(Name(job), u"Report.pdf");
    EXPECT_EQ(StoredIndex(), -12345);
  }
}

TEST_F(JobName, NumbersRunFrom1To999PerUser) {
  NumberingOn();
  JobDevmode job;
  job.SetUserName(u"jdoe");
  EXPECT_EQ(Name(job), u"jdoe001");
  EXPECT_EQ(StoredIndex(), 2);
  StoreIndex(999);
  EXPECT_EQ(Name(job), u"jdoe999");
  EXPECT_EQ(StoredIndex(), 1000);
  EXPECT_EQ(Name(job), u"jdoe001");
  EXPECT_EQ(StoredIndex(), 2);
  StoreIndex(0);
  EXPECT_EQ(Name(job), u"jdoe000");
  EXPECT_EQ(StoredIndex(), 1);
  StoreIndex(41);
  EXPECT_EQ(Name(job, u"ignored"), u"jdoe041");
}

TEST_F(JobName, PrefixIsPlainText) {
  NumberingOn();
  JobDevmode withoutProperty;
  EXPECT_EQ(Name(withoutProperty), u"001");
  JobDevmode job;
  job.SetUserName(u"%s%d%03d");
  EXPECT_EQ(Name(job), u"%s%d%03d002");
}

// Two jobs numbered at the same moment never take the same number.
TEST_F(JobName, ConcurrentNumberingsNeverShareANumber) {
  NumberingOn();
  constexpr int kPerThread = 150;
  std::vector<std::u16string> names[2];
  auto run = [&](int t) {
    HANDLE h = Open(PRINTER_ACCESS_USE);
    JobDevmode job;
    job.SetUserName(u"u");
    for (int i = 0; i < kPerThread; ++i) {
      names[t].push_back(RenBase::GetAutoNumberedJobName(*job.settings, h, CXString(u"x")).str());
    }
    ClosePrinter(h);
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  std::set<std::u16string> all(names[0].begin(), names[0].end());
  all.insert(names[1].begin(), names[1].end());
  EXPECT_EQ(all.size(), 2u * kPerThread);
  EXPECT_EQ(*all.begin(), u"u001");
  EXPECT_EQ(*all.rbegin(), u"u300");
  EXPECT_EQ(StoredIndex(), 301);
}

class ColourPermission : public PrinterTest {
 protected:
  bool Allowed(const char16_t* name, SHORT dmColor) {
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmColor = dmColor;
    return RenBase::IsColorPrintingAllowed(printer_, dmColor ? &dm : nullptr, CXString(name));
  }
};

TEST_F(ColourPermission, Table) {
  struct Case {
    const char* what;
    AttributeBytesIndexedList device;
    uint64_t kind;
    const char16_t* name;
    SHORT dmColor;  // 0: no DEVMODE
    bool allowed;
  } cases[] = {
      {"tag at the end", List({Boolean(665, true)}), 0x80, u"plan@C", 2, true},
      {"encoded tag inside", List({Boolean(665, true)}), 0x80, u"a%40cb", 2, true},
      {"lower-case tag", List({Boolean(665, true)}), 0x80, u"x@c", 2, true},
      {"other letter", List({Boolean(665, true)}), 0x80, u"x@D", 2, false},
      {"empty name", List({Boolean(665, true)}), 0x400, u"", 0, false},
      {"tag passes on to the DEVMODE", List({Boolean(665, true)}), 0x80, u"@C", 1, false},
      {"tag check off", List({Boolean(665, false)}), 0x80, u"", 2, true},
      {"never colour beats kind 0x400", List({Option(652, 9430)}), 0x400, u"x", 2, false},
      {"other policy", List({Option(652, 9431)}), 0x80, u"x", 2, true},
      {"kind 0x400 beats a mono DEVMODE", List({}), 0x400, u"x", 1, true},
      {"colour DEVMODE", List({}), 0x80, u"x", 2, true},
      {"mono DEVMODE", List({}), 0x80, u"x", 1, false},
      {"no DEVMODE", List({}), 0x80, u"x", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StoreDevice(c.device);
    SetKindWord(c.kind);
    EXPECT_EQ(Allowed(c.name, c.dmColor), c.allowed);
  }
}

// A source that declares the features and the values of feature 36 that a case asks for.
class JobTypeSource : public DataSource {
 public:
  JobTypeSource(bool declare960, std::vector<ValueId> jobTypes) : declare960_(declare960), types_(jobTypes) {}
  void IntegrateSourceData(SourceDataIntegratorInterfaces& integrator) override {
    auto& d = integrator.GetFeatureDefinitionInterface();
    std::vector<FeatureId> features = {36};
    if (declare960_) features.push_back(960);
    d.DeclareFeatures(2, features, true);
    d.SetOptionValues(36, types_, false);
  }

 private:
  bool declare960_;
  std::vector<ValueId> types_;
};

TEST(SupportsJobTypeOption, NeedsBothFeaturesAndTheSecureValue) {
  struct Case {
    bool has960;
    std::vector<ValueId> types;
    bool supported;
  } cases[] = {
      {true, {7890, 7891}, true},
      {true, {7890, 7898}, false},
      {false, {7890, 7891}, false},
  };
  for (const auto& c : cases) {
    JobTypeSource source(c.has960, c.types);
    DataModelManager manager(1, CXString(), nullptr, nullptr, false, true);
    manager.PopulateFromSourceData({&source}, false);
    EXPECT_EQ(RenBase::SupportsJobTypeOption(manager.GetFeatureServices()), c.supported);
  }
}

}  // namespace
