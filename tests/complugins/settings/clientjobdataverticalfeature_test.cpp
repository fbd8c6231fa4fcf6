// Client job data copied into the PDEV's items: the parameter text walked item by item,
// values fetched by number, and the ids that only the plug-in writes refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/workflow/workflow_fixture.h"
#include "settings/clientjobdataverticalfeature.h"
#include "win/spooler.h"

namespace {

class ClientJobDataCopy : public workflow_test::WorkflowPrinter {
 protected:
  void SetUp() override { DefinePrinter("GN03", {}); }
  // Stores `text` as job 7's parameter text, as it stands.
  void Store(const std::u16string& text) {
    const ByteBuffer data{CXString(text)};
    ASSERT_EQ(SetPrinterDataExW(admin_, u"ClientJobData", u"7", REG_SZ, const_cast<LPBYTE>(data.getLpbyte()),
                                data.getDword()),
              ERROR_SUCCESS);
  }
  DWORD Copy(VOemPdev& items) {
    ClientJobDataVerticalFeature job(use_, 7);
    return ClientJobDataVerticalFeature::CopyParameters(job, items);
  }
};

TEST_F(ClientJobDataCopy, ItemsCopiedUnderTheirNumbers) {
  struct Case {
    const char* name;
    std::u16string text;
    DWORD count;
    std::vector<LONG> longs;     // id, value pairs
    std::vector<LONG> stringIds; // ids holding "abc"
  };
  const std::vector<Case> cases = {
      {"a number and a text", u"L11=1;S5=abc", 2, {11, 1}, {5}},
      {"other names, number 0, no '='", u"X3=1;L0=5;L7;S=abc;Lx=2", 0, {}, {}},
      {"a value the library does not find", u"S9=%zz;L12=twelve;L13=4", 1, {13, 4}, {}},
      {"trailing separator", u"L11=1;", 1, {11, 1}, {}},
      {"no data", u"", 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store(c.text);
    VOemPdev items;
    EXPECT_EQ(Copy(items), c.count);
    EXPECT_EQ(items.GetItemCount(), c.count);
    for (size_t i = 0; i + 1 < c.longs.size(); i += 2) {
      LONG value = 0;
      EXPECT_TRUE(items.GetItemLong(c.longs[i], &value));
      EXPECT_EQ(value, c.longs[i + 1]);
    }
    for (LONG id : c.stringIds) {
      CXString text;
      EXPECT_TRUE(items.GetItemString(id, text));
      EXPECT_EQ(text.GetAsUtf8(), "abc");
    }
  }
}

TEST_F(ClientJobDataCopy, IdsThatOnlyThePluginWritesAreSkippedUncounted) {
  std::u16string text;
  const std::vector<LONG> refused = {1, 6, 7, 8, 10, 16, 17, 22, 24, 32};
  for (LONG id : refused) text += u"L" + std::u16string(CXString(std::to_string(id).c_str()).view()) + u"=5;";
  text += u"S6=/tmp/elsewhere;S46=host-a;L13=3";
  Store(text);
  VOemPdev items;
  items.SetItemLong(16, 42);  // the job id the plug-in recorded
  EXPECT_EQ(Copy(items), 2u);
  LONG jobId = 0;
  EXPECT_TRUE(items.GetItemLong(16, &jobId));
  EXPECT_EQ(jobId, 42);
  for (LONG id : refused) {
    if (id != 16) {
      EXPECT_FALSE(items.HasItem(id)) << id;
    }
  }
  CXString host;
  EXPECT_TRUE(items.GetItemString(46, host));
  EXPECT_EQ(host.GetAsUtf8(), "host-a");
  EXPECT_TRUE(items.HasItem(13));
}

TEST_F(ClientJobDataCopy, UnknownJobOrPrinterCopiesNothing) {
  Store(u"L11=1");
  VOemPdev items;
  ClientJobDataVerticalFeature otherJob(use_, 8);
  EXPECT_EQ(ClientJobDataVerticalFeature::CopyParameters(otherJob, items), 0u);
  ClientJobDataVerticalFeature noPrinter(nullptr, 7);
  EXPECT_EQ(ClientJobDataVerticalFeature::CopyParameters(noPrinter, items), 0u);
  EXPECT_EQ(items.GetItemCount(), 0u);
}

}  // namespace
