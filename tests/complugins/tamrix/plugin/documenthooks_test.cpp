// The document and page hooks: the escape routing table, the job id and document name
// of StartDoc, the page counter, the job state cleared at EndDoc, and that every hook
// ends in Unidrv's own function.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "complugins/tamrix/plugin/jobhooks_fixture.h"
#include "tamrix/plugin/ddihook.h"
#include "v2util/clientjobdata.h"
#include "win/spooler.h"

namespace {

using jobhooks_test::Calls;
using jobhooks_test::JobFixture;
using jobhooks_test::kUnidrvEscapeAnswer;

// The tests call the exported hooks directly. Each hook finds its PDEV through the surface, does
// its own part and passes on to the fixture's Unidrv functions, whose calls are counted in
// Calls(). State set by one hook is read by later ones, so the order StartDoc, StartPage,
// callback, SendPage, EndDoc matters.
class DocumentHooksTest : public JobFixture {};

TEST_F(DocumentHooksTest, EscapeRoutingTable) {
  Open("GN03", 0x80);
  const DWORD drawPatternRect = 25, other = 4115;
  BYTE out[4] = {};
  // The last field tells whether the call must reach Unidrv. The answer alone would not show that
  // a hook both answered by itself and passed the call on.
  struct Case {
    const char* name;
    ULONG code;
    ULONG inSize;
    const void* in;
    ULONG outSize;
    void* out;
    ULONG answer;
    bool unidrv;
  };
  // Code 8 is QUERYESCSUPPORT. The plug-in itself denies DRAWPATTERNRECT, but only if a whole
  // 4-byte code can be read; 2 bytes or a null pointer go to Unidrv. Among the private codes, an
  // unknown one is passed on, while a known one with bad sizes (2 bytes in, or 3 bytes out) ends
  // in E_FAIL without Unidrv being asked.
  const Case cases[] = {
      {"query DRAWPATTERNRECT", 8, 4, &drawPatternRect, 0, nullptr, 0, false},
      {"query other", 8, 4, &other, 0, nullptr, kUnidrvEscapeAnswer, true},
      {"query short input", 8, 2, &drawPatternRect, 0, nullptr, kUnidrvEscapeAnswer, true},
      {"query no input", 8, 4, nullptr, 0, nullptr, kUnidrvEscapeAnswer, true},
      {"present with output", 0xF4357630, 0, nullptr, 1, out, 1, false},
      {"present without output", 0xF4357630, 0, nullptr, 0, nullptr, kUnidrvEscapeAnswer, true},
      {"answer one", 0xF4357631, 0, nullptr, 0, nullptr, 1, false},
      {"journaling off", 0xF4357632, 0, nullptr, 0, nullptr, 0, false},
      {"below the private range", 0xF435749F, 0, nullptr, 0, nullptr, kUnidrvEscapeAnswer, true},
      {"ordinary escape", 4115, 0, nullptr, 0, nullptr, kUnidrvEscapeAnswer, true},
      {"private, unknown", 0xF43574A0, 0, nullptr, 4, out, kUnidrvEscapeAnswer, true},
      {"private, PDEV item refused", 0xF43574AD, 2, &other, 0, nullptr, static_cast<ULONG>(E_FAIL), false},
      {"above the devmode codes", 0xF4357572, 4, &other, 0, nullptr, kUnidrvEscapeAnswer, true},
      {"devmode setting, output too short", 0xF4357568, 4, &other, 3, out, static_cast<ULONG>(E_FAIL), false},
      {"devmode boolean answer", 0xF435756F, 4, &other, 0, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each row, so the count is 0 or 1 whatever the rows before did.
    Calls().escape = 0;
    out[0] = 0;
    const ULONG answer = OEMEscape(&surface_, c.code, c.inSize, const_cast<void*>(c.in), c.outSize, c.out);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(Calls().escape, c.unidrv ? 1 : 0);
    if (c.code == 0xF4357630 && c.out) {
      EXPECT_EQ(out[0], 1);
    }
    if (c.code == 0xF43574A0) {
      EXPECT_EQ(out[0], 0);  // buffers untouched on the way to Unidrv
    }
  }
  // The finishing-rotation test answers 0 or 1 from the job's settings.
  const ULONG rotated = OEMEscape(&surface_, 0xF4357633, 0, nullptr, 0, nullptr);
  EXPECT_TRUE(rotated == 0 || rotated == 1);
  // The count is still the 0 of the last table row, which does not reach Unidrv. A row added at
  // the end that does reach it would break this check.
  EXPECT_EQ(Calls().escape, 0);
}

TEST_F(DocumentHooksTest, DocumentAndPageCountersAndStateClearedAtEndDoc) {
  Open("GN03", 0x80);
  std::u16string name = u"Report";
  ASSERT_TRUE(OEMStartDoc(&surface_, name.data(), 42));
  LONG jobId = 0;
  EXPECT_TRUE(pdev_->GetItemLong(16, &jobId));
  EXPECT_EQ(jobId, 42);
  CXString doc;
  EXPECT_TRUE(pdev_->GetItemString(7, doc));
  EXPECT_EQ(doc.Compare(u"Report"), 0);
  // A job id of 0 and a null name leave both as they were.
  ASSERT_TRUE(OEMStartDoc(&surface_, nullptr, 0));
  EXPECT_TRUE(pdev_->GetItemLong(16, &jobId));
  EXPECT_EQ(jobId, 42);
  EXPECT_TRUE(pdev_->GetItemString(7, doc));

  INT result = 0;
  for (DWORD page = 1; page <= 3; ++page) {
    ASSERT_TRUE(OEMStartPage(&surface_));
    EXPECT_EQ(pdev_->GetPageCounter(), page);
    // The page number is kept twice, in the counter and in item 17, and StartPage must move both
    // together.
    LONG item = 0;
    EXPECT_TRUE(pdev_->GetItemLong(17, &item));
    EXPECT_EQ(item, static_cast<LONG>(page));
    // Callback 1 is the job start and builds the insertion queue, so it comes on page 1 alone; the
    // other pages use a later callback.
    plugin_->CommandCallback(&devobj_, page == 1 ? 1 : 30, 0, nullptr, &result);
    ASSERT_TRUE(OEMSendPage(&surface_));
  }
  EXPECT_EQ(pdev_->GetInsertionList().GetState(), PdlInsertionList::kBuilt);
  // No hook here sets item 45; it is put in by hand to show that EndDoc removes it too.
  pdev_->SetItemLong(45, 9);
  ByteBuffer devmodeBefore;
  // Item 1 belongs to the PDEV and not to the document. The next document on this PDEV still needs
  // it, so EndDoc must leave its bytes alone.
  ASSERT_TRUE(pdev_->GetItem(1, devmodeBefore));

  ASSERT_TRUE(OEMEndDoc(&surface_, 0));
  EXPECT_EQ(pdev_->GetPageCounter(), 0u);
  for (LONG id : {7, 16, 17, 45}) EXPECT_FALSE(pdev_->HasItem(id)) << id;
  ByteBuffer devmodeAfter;
  ASSERT_TRUE(pdev_->GetItem(1, devmodeAfter));
  EXPECT_EQ(devmodeAfter.bytes(), devmodeBefore.bytes());
  // Back to empty, not just without records: callback 1 of the next document has to build the
  // queue again.
  EXPECT_EQ(pdev_->GetInsertionList().GetState(), PdlInsertionList::kEmpty);
  EXPECT_TRUE(pdev_->GetInsertionList().GetRecords().empty());
  EXPECT_FALSE(pdev_->GetInsertionList().IsMerging());
  // The next document numbers from 1 again and builds its queue anew.
  ASSERT_TRUE(OEMStartPage(&surface_));
  EXPECT_EQ(pdev_->GetPageCounter(), 1u);
  plugin_->CommandCallback(&devobj_, 1, 0, nullptr, &result);
  EXPECT_EQ(pdev_->GetInsertionList().GetState(), PdlInsertionList::kBuilt);

  EXPECT_EQ(Calls().startDoc, 2);
  // Three pages of the first document and one after EndDoc. That last page is never sent, so
  // SendPage stays at 3.
  EXPECT_EQ(Calls().startPage, 4);
  EXPECT_EQ(Calls().sendPage, 3);
  EXPECT_EQ(Calls().endDoc, 1);
}

TEST_F(DocumentHooksTest, ASpoolFileStillHeldAtEndDocGoesToTheSpooler) {
  Open("GN03", 0x80);
  const std::string output = tamrix_test::MakeTempDir() + "/job.prn";
  ASSERT_GT(winstub::StartJob(use_, u"Report", output), 0u);
  // Opens the file anew on each call, so it returns what has reached the spooler up to that
  // moment.
  const auto readAll = [&] {
    std::ifstream in(output, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const auto write = [&](const std::string& bytes) {
    DWORD written = 0;
    EXPECT_EQ(plugin_->WritePrinter(&devobj_, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written),
              S_OK);
  };
  pdev_->SetItemLong(PdevItemId::SpoolToFile, 1);  // item 5 without item 9: no last write comes
  std::u16string name = u"Report";
  ASSERT_TRUE(OEMStartDoc(&surface_, name.data(), 1));
  ASSERT_TRUE(OEMStartPage(&surface_));
  const std::string job(5000, 'j');
  write(job);
  // The path has to be fetched while the document is open, because the test needs it after EndDoc
  // to look for the file.
  CXString path;
  ASSERT_TRUE(pdev_->GetItemString(PdevItemId::SpoolFilePath, path));
  // The 5000 bytes are held in the spool file; the printer job has received none of them yet.
  EXPECT_TRUE(readAll().empty());
  ASSERT_TRUE(OEMSendPage(&surface_));
  ASSERT_TRUE(OEMEndDoc(&surface_, 0));
  // EndDoc passes on the held bytes complete and once, then deletes the file.
  EXPECT_EQ(readAll(), job);
  EXPECT_FALSE(std::filesystem::exists(path.GetAsUtf8()));
  // The next document writes straight through.
  ASSERT_TRUE(OEMStartDoc(&surface_, name.data(), 2));
  write("next");
  EXPECT_EQ(readAll(), job + "next");
  winstub::EndJob(use_);
}

TEST_F(DocumentHooksTest, WhatUnidrvWritesAtStartPageLeavesThePageBufferAtOnce) {
  AttributeBytesIndexedList settings;
  settings.SetAttributeBytes(958, AttributeBytesOptionValue(10249));  // page buffering on
  Open("KP07", 0x80, settings);
  // With the buffer off, the bytes would go straight out anyway and the test would prove nothing.
  ASSERT_TRUE(pdev_->GetPageBuffer().buffer.IsEnabled());
  const std::string output = tamrix_test::MakeTempDir() + "/job.prn";
  ASSERT_GT(winstub::StartJob(use_, u"Report", output), 0u);
  // Writes from inside Unidrv's StartPage through the plug-in's own WritePrinter, so the bytes
  // arrive while OEMStartPage is still running.
  Calls().onStartPage = [this] {
    DWORD written = 0;
    char bytes[] = "\x1b&l0O";
    // The length 5 counts ESC, &, l, 0 and O and leaves out the terminating null of the array.
    plugin_->WritePrinter(&devobj_, bytes, 5, &written);
  };
  std::u16string name = u"Report";
  ASSERT_TRUE(OEMStartDoc(&surface_, name.data(), 1));
  ASSERT_TRUE(OEMStartPage(&surface_));
  std::ifstream in(output, std::ios::binary);
  // Read before any SendPage or EndDoc, so nothing but StartPage can have let the bytes out.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "\x1b&l0O");
  // The function captures this fixture, while Calls() is shared between tests; left in place it
  // would point to a destroyed object.
  Calls().onStartPage = nullptr;
  winstub::EndJob(use_);
}

TEST_F(DocumentHooksTest, SurfaceWithoutAPdevOfThisModule) {
  Open("GN03", 0x80);
  // A copy of a valid DEVOBJ that differs only in pdevOEM, so the refusal can come from nothing
  // else.
  DEVOBJ stranger = devobj_;
  VOemPdevPcl other;
  stranger.pdevOEM = &other;
  SURFOBJ surface{};
  surface.dhpdev = reinterpret_cast<DHPDEV>(&stranger);
  // The hooks do not fail alike without a known PDEV: StartDoc and SendPage return FALSE, EndDoc
  // and StartPage return TRUE, and the escape answers 0.
  EXPECT_FALSE(OEMStartDoc(&surface, nullptr, 1));
  EXPECT_TRUE(OEMEndDoc(&surface, 0));
  EXPECT_TRUE(OEMStartPage(&surface));
  EXPECT_FALSE(OEMSendPage(&surface));
  EXPECT_EQ(OEMEscape(&surface, 4115, 0, nullptr, 0, nullptr), 0u);
  // The foreign PDEV must not be touched, even though StartPage reported success.
  EXPECT_EQ(other.GetPageCounter(), 0u);
}


TEST_F(DocumentHooksTest, ClientJobDataBecomeItemsAtTheFirstPageOnly) {
  Open("GN03", 0x80);
  {
    // The writer lives in its own block, so the data are written and it is gone before the hooks
    // read them. They are filed under job 42, the id given to StartDoc below.
    ClientJobDataReaderWriter data(admin_, 42);
    data.SetStringInParameterList(46, u"host-a");
    data.SetLongInParameterList(13, 7);
    data.SetLongInParameterList(16, 99);  // the job id is the plug-in's own
    data.WriteParameterList();
  }
  std::u16string name = u"Report";
  ASSERT_TRUE(OEMStartDoc(&surface_, name.data(), 42));
  ASSERT_TRUE(OEMStartPage(&surface_));
  CXString host;
  EXPECT_TRUE(pdev_->GetItemString(46, host));
  EXPECT_EQ(host.GetAsUtf8(), "host-a");
  LONG value = 0;
  EXPECT_TRUE(pdev_->GetItemLong(13, &value));
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(pdev_->GetItemLong(16, &value));
  // The 99 from the client data must not replace the id that StartDoc stored.
  EXPECT_EQ(value, 42);
  // Changed data are not read again on page 2.
  {
    ClientJobDataReaderWriter data(admin_, 42);
    data.SetStringInParameterList(46, u"host-b");
    data.WriteParameterList();
  }
  // Removed so that a second reading would be noticed in two ways: item 13 would come back and
  // item 46 would change to host-b.
  pdev_->RemoveItem(13);
  ASSERT_TRUE(OEMStartPage(&surface_));
  EXPECT_TRUE(pdev_->GetItemString(46, host));
  EXPECT_EQ(host.GetAsUtf8(), "host-a");
  EXPECT_FALSE(pdev_->HasItem(13));
  // A job without data copies nothing.
  ASSERT_TRUE(OEMEndDoc(&surface_, 0));
  // Job 43 has no client data. The missing items also show that EndDoc dropped those of job 42
  // instead of leaving them to the next job.
  ASSERT_TRUE(OEMStartDoc(&surface_, name.data(), 43));
  ASSERT_TRUE(OEMStartPage(&surface_));
  EXPECT_FALSE(pdev_->HasItem(46));
  EXPECT_FALSE(pdev_->HasItem(13));
}

}  // namespace
