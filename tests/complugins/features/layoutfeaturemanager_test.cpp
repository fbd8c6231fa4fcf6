// The job-layout items that every page start stores in the PDEV.
#include "features/layoutfeaturemanager.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/voempdev.h"
#include "complugins/settings/vdevmode_fixture.h"
#include "platform/workflow/workflow_fixture.h"
#include "settings/vdevmode.h"
#include "v2util/printdriver.h"
#include "win/environment.h"

namespace {

using vdevmode_test::DevmodeBuffer;

struct LayoutCase {
  const char* name;
  uint64_t word;
  bool booklet;
  DWORD jobType, layout219, layout751;
  std::optional<DWORD> pageSize;  // option 168 inside collection 210; none: no collection
  bool spooler;
  LONG item8;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class JobLayout : public workflow_test::WorkflowPrinter, public ::testing::WithParamInterface<LayoutCase> {
 protected:
  void TearDown() override {
    winstub::ResetEnvironment();
    WorkflowPrinter::TearDown();
  }
};

TEST_P(JobLayout, ItemEightFollowsKindCapabilityAndSettings) {
  const LayoutCase& c = GetParam();
  DefinePrinter("KP07", {});
  PrintDriver::SetDriverCapabilityWord(admin_, c.word);
  winstub::Environment env;
  env.context = c.spooler ? winstub::ProcessContext::Spooler : winstub::ProcessContext::Application;
  winstub::SetEnvironment(env);

  AttributeBytesIndexedList settings;
  settings.SetAttributeBytes(216, AttributeBytesBooleanValue(c.booklet));
  settings.SetAttributeBytes(36, AttributeBytesOptionValue(c.jobType));
  settings.SetAttributeBytes(219, AttributeBytesOptionValue(c.layout219));
  settings.SetAttributeBytes(751, AttributeBytesOptionValue(c.layout751));
  if (c.pageSize) settings.SetAttributeBytes(210, vdevmode_test::OptionList(168, *c.pageSize));
  DevmodeBuffer dm = DevmodeBuffer::WithPart();
  vdevmode_test::WriteBag(dm.part(), {{1, vdevmode_test::SettingsBlob(settings).bytes()}});
  VDevmode reader(dm.devmode());

  VOemPdev pdev;
  DEVOBJ devobj{};
  devobj.hPrinter = use_;
  devobj.pdevOEM = &pdev;
  LayoutFeatureManager().ApplyJobLayoutToPdevItems(&devobj, reader);
  LONG item8 = -1;
  EXPECT_TRUE(pdev.GetItemLong(8, &item8));
  EXPECT_EQ(item8, c.item8);
}

constexpr uint64_t kPs = 0x200;
INSTANTIATE_TEST_SUITE_P(
    Table, JobLayout,
    ::testing::Values(
        LayoutCase{"NotPostScript", 0x80, true, 7000, 7260, 5001, std::nullopt, false, 0},
        LayoutCase{"NoBooklet", kPs, false, 7000, 7260, 5001, std::nullopt, false, 0},
        LayoutCase{"DirectSecondMode", kPs, true, 7000, 7260, 5001, std::nullopt, true, 2},
        LayoutCase{"DirectFaxJob", kPs, true, 7894, 7260, 5001, std::nullopt, true, 1},
        LayoutCase{"ClientInAnApplication", kPs | 0x4000, true, 7000, 5001, 5001, std::nullopt, false, 1},
        LayoutCase{"ClientInTheSpooler", kPs | 0x4000, true, 7000, 5001, 5001, std::nullopt, true, 0},
        LayoutCase{"ClientWithKind400", kPs | 0x400 | 0x4000, true, 7000, 5001, 5001, std::nullopt, false, 0},
        LayoutCase{"Layout751WithoutCollection", kPs, true, 7000, 5001, 9685, std::nullopt, true, 1},
        LayoutCase{"Layout751With6732", kPs, true, 7000, 5001, 9685, 6732u, true, 1},
        LayoutCase{"Layout751WithAPageSize", kPs, true, 7000, 5001, 9685, 6500u, true, 2}));

class JobLayoutItem32 : public workflow_test::WorkflowPrinter {};

TEST_F(JobLayoutItem32, TwoUpWith9795) {
  DefinePrinter("KP07", {});
  PrintDriver::SetDriverCapabilityWord(admin_, 0x80);
  for (auto [pages, f799, expected] : {std::tuple{7241u, 9795u, 1}, std::tuple{7240u, 9795u, 0},
                                       std::tuple{7241u, 9794u, 0}}) {
    AttributeBytesIndexedList settings;
    settings.SetAttributeBytes(215, AttributeBytesOptionValue(pages));
    settings.SetAttributeBytes(799, AttributeBytesOptionValue(f799));
    DevmodeBuffer dm = DevmodeBuffer::WithPart();
    vdevmode_test::WriteBag(dm.part(), {{1, vdevmode_test::SettingsBlob(settings).bytes()}});
    VDevmode reader(dm.devmode());
    VOemPdev pdev;
    DEVOBJ devobj{};
    devobj.hPrinter = use_;
    devobj.pdevOEM = &pdev;
    LayoutFeatureManager().ApplyJobLayoutToPdevItems(&devobj, reader);
    LONG item32 = -1;
    EXPECT_TRUE(pdev.GetItemLong(32, &item32));
    EXPECT_EQ(item32, expected) << pages << " " << f799;
  }
}

}  // namespace
