// The job owner's sources in their order: the application's name (setting 1014, PDEV item
// 45 when setting 961 allows), the spooler job's user, the process user outside the
// spooler, the devmode's user name.
#include <gtest/gtest.h>

#include <string>

#include "common/voempdev.h"
#include "renbase/renbase.h"
#include "renbase_fixture.h"
#include "support/state_dir.h"

namespace {

using namespace renbase_test;

class JobOwner : public PrinterTest {
 protected:
  std::u16string Owner(std::initializer_list<AttributeBytes> docProp, const char16_t* property4 = nullptr) {
    JobDevmode job(List(docProp));
    if (property4) job.SetUserName(property4);
    return RenBase::GetJobOwnerName(printer_, &pdev_, *job.settings).str();
  }
  VOemPdev pdev_;
};

TEST_F(JobOwner, ApplicationNamesComeFirst) {
  pdev_.SetItemString(PdevItemId::JobOwnerName, CXString(u"item45"));
  const DWORD job = winstub::StartJob(printer_, u"doc", tamrix_test::MakeTempDir() + "/out.prn");
  pdev_.SetItemLong(PdevItemId::JobId, static_cast<LONG>(job));
  EXPECT_EQ(Owner({Boolean(961, true), Text(1014, u"setting1014")}), u"setting1014");
  EXPECT_EQ(Owner({Boolean(961, true), Text(1014, u"")}), u"item45");
  EXPECT_EQ(Owner({Boolean(961, true)}), u"item45");
  EXPECT_EQ(Owner({Boolean(961, false)}), u"alice");  // item 45 not allowed: the spooler's user
  winstub::EndJob(printer_);
}

TEST_F(JobOwner, SpoolerUserInAnyProcess) {
  const DWORD job = winstub::StartJob(printer_, u"doc", tamrix_test::MakeTempDir() + "/out.prn");
  pdev_.SetItemLong(PdevItemId::JobId, static_cast<LONG>(job));
  for (auto context : {winstub::ProcessContext::Spooler, winstub::ProcessContext::Application}) {
    SetContext(context);
    EXPECT_EQ(Owner({Boolean(961, false)}, u"prop4"), u"alice");
  }
  winstub::EndJob(printer_);
}

TEST_F(JobOwner, FallbacksWhenTheSpoolerHasNoJob) {
  pdev_.SetItemLong(PdevItemId::JobId, 987654);  // no such job: the query fails quietly
  SetContext(winstub::ProcessContext::Spooler);
  EXPECT_EQ(Owner({}, u"prop4"), u"prop4");
  EXPECT_EQ(Owner({}), u"");
  for (auto context : {winstub::ProcessContext::Application, winstub::ProcessContext::SplWow64}) {
    SetContext(context, u"appuser");
    EXPECT_EQ(Owner({}, u"prop4"), u"appuser");
  }
}

}  // namespace
