// The job spool writer: straight to the spooler, or through the plug-in's own spool file
// that is handed to the workflow module or copied to the spooler at the job's last write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "complugins/tamrix/pdev/pdev_fixture.h"
#include "renbase/renbase.h"
#include "v2util/printer.h"
#include "win/kernel.h"
#include "win/spooler.h"

namespace {

using pdev_test::FakePlugin;

std::vector<BYTE> Pattern(size_t n) {
  std::vector<BYTE> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>(i * 7 + i / 251);
  return b;
}

std::vector<BYTE> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SpoolWriterTest : public pdev_test::PdevPrinter {
 protected:
  void SetUp() override {
    UsePrinter("KP07", 0x80);
    output_ = tamrix_test::MakeTempDir() + "/job.prn";
    ASSERT_GT(winstub::StartJob(use_, u"Report", output_), 0u);
    devobj_.dwSize = sizeof devobj_;
    devobj_.hPrinter = use_;
    devobj_.pdevOEM = &pdev_;
  }
  void TearDown() override {
    winstub::SetWritePrinterFault(-1);
    winstub::EndJob(use_);
    PdevPrinter::TearDown();
  }
  HRESULT Write(const std::vector<BYTE>& bytes, bool last = false) {
    DWORD written = 0;
    const HRESULT hr = plugin_->WritePrinter(&devobj_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, last);
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(written, bytes.size());
    }
    return hr;
  }
  std::string SpoolPath() {
    CXString path;
    pdev_.GetItemString(PdevItemId::SpoolFilePath, path);
    return path.GetAsUtf8();
  }
  LONG Item10() {
    LONG v = 0;
    return pdev_.GetItemLong(PdevItemId::SpooledThroughFile, &v) ? v : -1;
  }

  std::unique_ptr<FakePlugin> plugin_ = std::make_unique<FakePlugin>();
  VOemPdev pdev_;
  DEVOBJ devobj_{};
  std::string output_;
};

TEST_F(SpoolWriterTest, WithoutAPdevobjOnlyAnEmptyWriteSucceeds) {
  DWORD written = 0;
  EXPECT_EQ(plugin_->WritePrinter(nullptr, nullptr, 0, &written, false), S_OK);
  const BYTE b = 1;
  EXPECT_EQ(plugin_->WritePrinter(nullptr, &b, 1, &written, false), E_FAIL);
}

TEST_F(SpoolWriterTest, WritesGoStraightToTheSpooler) {
  const auto a = Pattern(100), b = Pattern(50);
  EXPECT_EQ(Write(a), S_OK);
  EXPECT_EQ(Write(b, true), S_OK);  // a last write without a spool file hands nothing over
  std::vector<BYTE> both = a;
  both.insert(both.end(), b.begin(), b.end());
  EXPECT_EQ(ReadAll(output_), both);
  EXPECT_EQ(Item10(), -1);
  EXPECT_TRUE(plugin_->postedPaths.empty());
  EXPECT_EQ(plugin_->GetSpoolFileHandle(), nullptr);
}

TEST_F(SpoolWriterTest, OwnSpoolFileIsPrivateAndCopiedInPiecesAtTheLastWrite) {
  pdev_.SetItemLong(PdevItemId::SpoolToFile, 1);
  const auto job = Pattern(10000);
  EXPECT_EQ(Write({job.begin(), job.begin() + 6000}), S_OK);
  const std::string path = SpoolPath();
  ASSERT_FALSE(path.empty());
  // Made by the plug-in: mode 0600 in its private temporary folder (0700).
  WCHAR temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  EXPECT_EQ(std::filesystem::path(path).parent_path().string() + "/", CXString(temp).GetAsUtf8());
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(std::filesystem::path(path).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(ReadAll(output_).empty());  // held in the file until the last write

  EXPECT_EQ(Write({job.begin() + 6000, job.end()}, true), S_OK);
  EXPECT_EQ(ReadAll(output_), job);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Item10(), 1);
  ASSERT_EQ(plugin_->postedPaths.size(), 1u);
  EXPECT_EQ(plugin_->postedPaths[0].GetAsUtf8(), path);
  EXPECT_EQ(plugin_->GetSpoolFileHandle(), nullptr);
}

TEST_F(SpoolWriterTest, ASpoolerThatRefusesKeepsTheFileAndAnswersFailure) {
  pdev_.SetItemLong(PdevItemId::SpoolToFile, 1);
  const auto job = Pattern(10000);
  EXPECT_EQ(Write(job), S_OK);
  const std::string path = SpoolPath();
  winstub::SetWritePrinterFault(2);  // the third piece is refused
  EXPECT_EQ(Write({}, true), E_FAIL);
  // Two whole pieces of 4096 bytes went out; the file still holds the whole job.
  EXPECT_EQ(ReadAll(output_), std::vector<BYTE>(job.begin(), job.begin() + 8192));
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ReadAll(path), job);
}

TEST_F(SpoolWriterTest, AWorkflowModuleThatTakesTheFileGetsItAlone) {
  Printer(admin_).SetPrinterDataDword(u"VWorkflowTakesSpoolFile", 1);
  pdev_.SetItemLong(PdevItemId::SpoolToFile, 1);
  const auto job = Pattern(5000);
  EXPECT_EQ(Write(job, true), S_OK);
  EXPECT_EQ(ReadAll(output_), job);  // once: the module sent it, the plug-in did not
  EXPECT_FALSE(std::filesystem::exists(SpoolPath()));
  EXPECT_EQ(plugin_->postedPaths.size(), 1u);

  // A module that took the file and failed (anything but E_NOTIMPL) still has it: the
  // plug-in sends nothing of its own and the file stays for the module.
  const auto next = Pattern(10000);
  EXPECT_EQ(Write(next), S_OK);
  const std::string path = SpoolPath();
  winstub::SetWritePrinterFault(2);  // the module's third piece is refused
  EXPECT_EQ(Write({}, true), S_OK);
  std::vector<BYTE> sent = job;
  sent.insert(sent.end(), next.begin(), next.begin() + 8192);
  EXPECT_EQ(ReadAll(output_), sent);
  EXPECT_EQ(ReadAll(path), next);
}

TEST_F(SpoolWriterTest, AbortClosesAndKeepsTheFileAndFailsEveryWrite) {
  pdev_.SetItemLong(PdevItemId::SpoolToFile, 1);
  const auto job = Pattern(300);
  EXPECT_EQ(Write(job), S_OK);
  const std::string path = SpoolPath();
  pdev_.SetItemLong(PdevItemId::AbortSpoolFile, 1);
  EXPECT_EQ(Write(job), E_FAIL);
  EXPECT_EQ(plugin_->GetSpoolFileHandle(), nullptr);
  EXPECT_EQ(Write(job, true), E_FAIL);
  EXPECT_EQ(ReadAll(path), job);
  EXPECT_TRUE(ReadAll(output_).empty());
  EXPECT_TRUE(plugin_->postedPaths.empty());
}

TEST_F(SpoolWriterTest, HeldFileIsFinishedAtTheEndOfTheDocument) {
  EXPECT_TRUE(plugin_->FinishHeldSpoolFile(&devobj_));  // nothing held: nothing to do
  pdev_.SetItemLong(PdevItemId::SpoolToFile, 1);
  const auto job = Pattern(4097);
  EXPECT_EQ(Write(job), S_OK);  // no last write comes
  const std::string path = SpoolPath();
  EXPECT_TRUE(plugin_->FinishHeldSpoolFile(&devobj_));
  EXPECT_EQ(ReadAll(output_), job);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(plugin_->GetSpoolFileHandle(), nullptr);
  // The next job (items cleared) writes straight through.
  pdev_.ClearItems();
  const auto next = Pattern(10);
  EXPECT_EQ(Write(next), S_OK);
  std::vector<BYTE> both = job;
  both.insert(both.end(), next.begin(), next.end());
  EXPECT_EQ(ReadAll(output_), both);
}

TEST_F(SpoolWriterTest, EveryJobGetsAFileOfItsOwn) {
  pdev_.SetItemLong(PdevItemId::SpoolToFile, 1);
  EXPECT_EQ(Write(Pattern(10), true), S_OK);
  const std::string first = SpoolPath();
  EXPECT_EQ(Write(Pattern(10), true), S_OK);
  EXPECT_NE(SpoolPath(), first);
  EXPECT_EQ(ReadAll(output_).size(), 20u);
}

}  // namespace
