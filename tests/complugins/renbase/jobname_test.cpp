// Numbered job names through the real state store, the colour permission and the
// job-type test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "renbase/renbase.h"
#include "renbase_fixture.h"
#include "support/state_dir.h"
#include "v2core/datamodelmanager.h"
#include "v2util/user.h"
#include "win/handleowner.h"

namespace {

using namespace renbase_test;

// The child prints this many names and the parent expects twice as many, so both sides must use
// the same constant. Two children reach 240, below the wrap at 999, so the sorted names also stay
// in numeric order.
constexpr int kChildNames = 120;

class JobName : public PrinterTest {
 protected:
  // Setting 822 in the stored device settings turns numbering on or off for the printer.
  void NumberingOn(bool on = true) { StoreDevice(List({Boolean(822, on)})); }
  // The default of -12345 lies outside the numbers a job can get, so reading it back means that no
  // index has been written.
  LONG StoredIndex() { return User(u"PrinterDriver").GetUserDataLongFromRegistry(u"UserPreferenceVerticalFeature",
                                                                                 u"JobIndex", -12345); }
  void StoreIndex(LONG n) {
    User(u"PrinterDriver").StoreUserDataLongInRegistry(u"UserPreferenceVerticalFeature", u"JobIndex", n);
  }
  // With numbering on, each call uses up a number and moves the stored index on, so the order of
  // the calls in a test matters.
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
    // The index must not even be created while numbering is off.
    EXPECT_EQ(StoredIndex(), -12345);
  }
}

TEST_F(JobName, NumbersRunFrom1To999PerUser) {
  NumberingOn();
  JobDevmode job;
  job.SetUserName(u"jdoe");
  // With no index stored, the count starts at 1. The store holds the next number to hand out, not
  // the last one used, hence 2 afterwards.
  EXPECT_EQ(Name(job), u"jdoe001");
  EXPECT_EQ(StoredIndex(), 2);
  StoreIndex(999);
  EXPECT_EQ(Name(job), u"jdoe999");
  // The wrap happens on reading, not on storing: after 999 the index is saved as 1000, and the
  // next call finds it out of range and starts again at 1.
  EXPECT_EQ(StoredIndex(), 1000);
  EXPECT_EQ(Name(job), u"jdoe001");
  EXPECT_EQ(StoredIndex(), 2);
  StoreIndex(0);
  // A stored 0 is taken as it stands and gives 000, although the count itself never returns to 0.
  EXPECT_EQ(Name(job), u"jdoe000");
  EXPECT_EQ(StoredIndex(), 1);
  StoreIndex(41);
  // The given document name has no part in a numbered name.
  EXPECT_EQ(Name(job, u"ignored"), u"jdoe041");
}

TEST_F(JobName, PrefixIsPlainText) {
  NumberingOn();
  JobDevmode withoutProperty;
  // Without a user name the prefix is empty and the number stands alone. This call uses up number
  // 1, so the next name ends in 002.
  EXPECT_EQ(Name(withoutProperty), u"001");
  JobDevmode job;
  // The user name holds printf conversions and must come out unchanged, which fails if it is ever
  // used as a format string.
  job.SetUserName(u"%s%d%03d");
  EXPECT_EQ(Name(job), u"%s%d%03d002");
}

// Two jobs numbered at the same moment never take the same number.
TEST_F(JobName, ConcurrentNumberingsNeverShareANumber) {
  NumberingOn();
  constexpr int kPerThread = 150;
  // One vector for each thread, so the test needs no lock of its own and leaves the numbering as
  // the only thing the threads compete for.
  std::vector<std::u16string> names[2];
  auto run = [&](int t) {
    const HANDLE h = Open(PRINTER_ACCESS_USE);  // one handle per thread, closed with the printer
    JobDevmode job;
    job.SetUserName(u"u");
    for (int i = 0; i < kPerThread; ++i) {
      names[t].push_back(RenBase::GetAutoNumberedJobName(*job.settings, h, CXString(u"x")).str());
    }
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  std::set<std::u16string> all(names[0].begin(), names[0].end());
  all.insert(names[1].begin(), names[1].end());
  // A set drops duplicates, so a shared number would leave fewer than 300 names. With the first
  // name u001 and the last u300, this also proves that there are no gaps.
  EXPECT_EQ(all.size(), 2u * kPerThread);
  EXPECT_EQ(*all.begin(), u"u001");
  EXPECT_EQ(*all.rbegin(), u"u300");
  EXPECT_EQ(StoredIndex(), 301);
}

// The same across processes: two copies of this test program number at once in one
// state folder (the child case below runs only when started by this test).
TEST_F(JobName, ConcurrentProcessesNeverShareANumber) {
  NumberingOn();
  // The children run the very binary that is running now, found through the Linux /proc link,
  // wherever it was built.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = "TAMRIX_TEST_SHARED_STATE='" + tamrix_test::CurrentStateDir() + "' '" + self +
                              "' --gtest_filter=JobNameChild.NumbersInTheParentsState";
  // Both children are started before either is read, so that they number at the same time.
  // Starting the second after draining the first would test nothing.
  FILE* children[2] = {popen(command.c_str(), "r"), popen(command.c_str(), "r")};
  // A multiset keeps duplicates, so a missing name and a repeated name fail in different checks
  // below.
  std::multiset<std::string> names;
  for (FILE* child : children) {
    ASSERT_NE(child, nullptr);
    char line[256];
    while (fgets(line, sizeof line, child)) {
      // The child's output also holds the test framework's own lines. Only those marked JOBNAME
      // count, and strcspn cuts the line break off the name.
      if (std::strncmp(line, "JOBNAME ", 8) == 0) names.insert(std::string(line + 8, std::strcspn(line + 8, "\n")));
    }
    // The exit status is 0 only if the child's own test passed.
    EXPECT_EQ(pclose(child), 0);
  }
  ASSERT_EQ(names.size(), 2u * kChildNames);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());  // no number twice
  EXPECT_EQ(*names.begin(), "p001");
  EXPECT_EQ(*names.rbegin(), "p" + std::to_string(2 * kChildNames));
}

TEST(JobNameChild, NumbersInTheParentsState) {
  const char* shared = std::getenv("TAMRIX_TEST_SHARED_STATE");
  // In an ordinary run of the whole program the variable is not set, and the case steps aside.
  if (!shared) GTEST_SKIP() << "started by JobName.ConcurrentProcessesNeverShareANumber";
  // Must come before the printer is opened, so that this process works on the parent's state and
  // not on its own.
  winstub::SetStateDirectory(shared);
  // The using-declaration in a struct makes the fixture's printer name public, so it can be read
  // here without running the fixture.
  struct TestPrinter : v2util_test::PrinterFixture {
    using PrinterFixture::kPrinterName;
  };
  // A copy, because OpenPrinterW takes a pointer to non-const text.
  std::u16string printerName = TestPrinter::kPrinterName;
  PrinterHandle printer;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(printerName.data(), printer.Receive(), &defaults));
  JobDevmode job;
  job.SetUserName(u"p");
  for (int i = 0; i < kChildNames; ++i) {
    std::printf("JOBNAME %s\n",
                RenBase::GetAutoNumberedJobName(*job.settings, printer.Get(), CXString(u"x")).GetAsUtf8().c_str());
  }
}

class ColourPermission : public PrinterTest {
 protected:
  // A dmColor of 0 stands for no DEVMODE at all and passes a null pointer; 1 is monochrome and 2
  // is colour.
  bool Allowed(const char16_t* name, SHORT dmColor) {
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmColor = dmColor;
    return RenBase::IsColorPrintingAllowed(printer_, dmColor ? &dm : nullptr, CXString(name));
  }
};

TEST_F(ColourPermission, Table) {
  // The rows fix the order of the tests. With 665 on, a name without the tag is refused first,
  // even for kind 0x400. Then 652 with 9430 refuses, then kind 0x400 allows, and last the DEVMODE
  // decides. A missing DEVMODE allows colour. The tag may also be written with %40, the URL form
  // of @.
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
      {"encoded upper-case tag inside", List({Boolean(665, true)}), 0x80, u"a%40Cb", 2, true},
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
  // Feature 36 is declared in each case and 960 only on request, so a row can take away either the
  // passcode feature or the value 7891.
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
    // A new manager for each row, so that features declared by one source cannot linger in the
    // next.
    DataModelManager manager(1, CXString(), nullptr, nullptr, false, true);
    manager.PopulateFromSourceData({&source}, false);
    EXPECT_EQ(RenBase::SupportsJobTypeOption(manager.GetFeatureServices()), c.supported);
  }
}

}  // namespace
