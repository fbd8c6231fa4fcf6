// Many jobs in one host process, as a spooler runs them: different models, languages and
// settings one after another give each the stream that tamrix-print writes for it in a
// process of its own, with a state folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "jobframe.h"
#include "tamrixprintrun.h"
#include "printjob.h"
#include "support/state_dir.h"
#include "support/streamdecoder.h"
#include "tamrixprint.h"

namespace {

using tamrix_test::ReadFile;

class JobsInOneProcess : public tamrix_test::InOwnFolder {};

TEST_F(JobsInOneProcess, EachJobGivesItsStreamAlone) {
  // Jobs that differ in model, family, language and settings; the first comes back at the
  // end, after the others have run.
  const std::vector<std::vector<std::string>> jobs = {
      {"--model", "GN03", "Duplex=DuplexFlipLong"},
      {"--model", "KP31", "--pdl", "pclxl", "PageSize=Letter", "Duplex=DuplexFlipShort"},
      {"--model", "GN07", "MediaType=HeavyPaper"},
      {"--model", "GN02", "--pdl", "pclxl"},
      {"--model", "GN03", "Duplex=DuplexFlipLong"},
  };
  const std::string program = tamrix_test::BuildDir() + "/bin/tamrix-print";
  const std::string plugin = tamrix_test::BuildDir() + "/lib/libtamrix.so";
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE("job " + std::to_string(i + 1) + ": " + jobs[i][1]);
    const std::string name = "job" + std::to_string(i);
    // Alone: a process and a state folder of its own.
    std::string command = "TAMRIX_STATE_DIR=" + tamrix_test::MakeTempDir() + " " + program + " -t Report -U alice";
    for (const std::string& arg : jobs[i]) command += " " + arg;
    command += " -o " + name + ".alone >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Here, after the jobs before it, in this process and its state folder.
    std::vector<std::string> args = {"-t", "Report", "-U", "alice", "-o", name + ".here"};
    args.insert(args.end(), jobs[i].begin(), jobs[i].end());
    std::ostringstream out, err;
    ASSERT_EQ(tamrixprint::RunTamrixPrint(args, out, err, false, plugin), 0) << err.str();
    const std::string alone = ReadFile(name + ".alone");
    const std::string here = ReadFile(name + ".here");
    ASSERT_FALSE(alone.empty());
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(here);
    EXPECT_TRUE(decoded.ok()) << decoded.Dump();
    EXPECT_EQ(decoded.pages.size(), 1u);
    if (here != alone) {
      // Show where they part, decoded.
      EXPECT_EQ(decoded.Dump(), tamrix_test::Decode(alone).Dump());
      ADD_FAILURE() << "the stream differs from the job's own";
    }
  }
}

// One page with a frame and a diagonal.
class OnePage : public unidrv::PageSource {
 public:
  uint32_t PageCount() const override { return 1; }
  bool RenderPage(uint32_t, const unidrv::PageGeometry&, unidrv::PageRaster* page, std::string*) override {
    *page = tamrix_test::TestPage(96, 40, 5);
    return true;
  }
};

// A printer whose model changes between jobs is served the new model's data: a job on
// it after another model's job gives the stream of its first run.
TEST_F(JobsInOneProcess, APrinterWhoseModelChangesGetsTheNewModelsData) {
  const auto run = [](const std::string& model, unidrv::JobPdl pdl) {
    unidrv::JobRequest request;
    request.model = model;
    request.pdl = pdl;
    request.printerName = u"Office";
    request.pluginPath = tamrix_test::BuildDir() + "/lib/libtamrix.so";
    request.userName = "alice";
    OnePage source;
    tamrix_test::MemorySink sink;
    const unidrv::JobResult result = unidrv::RunJob(request, source, sink);
    EXPECT_TRUE(result.ok) << result.error;
    return std::string(sink.bytes.begin(), sink.bytes.end());
  };
  const std::string first = run("GN03", unidrv::JobPdl::Pcl5);
  const std::string other = run("KP31", unidrv::JobPdl::PclXl);
  EXPECT_NE(other, first);
  const std::string again = run("GN03", unidrv::JobPdl::Pcl5);
  EXPECT_EQ(tamrix_test::Decode(again).Dump(), tamrix_test::Decode(first).Dump());
  EXPECT_EQ(again, first);
}

}  // namespace
