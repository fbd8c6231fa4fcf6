// Every model of the catalogue prints the sample job through tamrix-print in both of its
// PDLs, and every stream decodes as one job frame with its page and without an unknown or
// malformed command (the one model whose driver names no workflow module is refused). Pages are kept
// small (an envelope at the model's lowest resolution) so that the whole catalogue runs
// in seconds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "jobframe.h"
#include "support/state_dir.h"
#include "support/streamdecoder.h"
#include "tamrixprint.h"
#include "tamrixprintrun.h"


namespace {

using tamrix_test::PluginPath;

class CatalogueJobs : public tamrix_test::TamrixPrintRun {
 protected:
  // The model ids that tamrix-print lists, in its order.
  std::vector<std::string> Models() {
    EXPECT_EQ(Run({"--list-models"}), 0) << err_.str();
    std::vector<std::string> ids;
    std::istringstream lines(out_.str());
    for (std::string line; std::getline(lines, line);) {
      const std::string id = line.substr(0, line.find(' '));
      if (!id.empty()) ids.push_back(id);
    }
    return ids;
  }

};

TEST_F(CatalogueJobs, EveryModelPrintsTheSampleJobInBothPdls) {
  const std::vector<std::string> models = Models();
  ASSERT_GE(models.size(), 60u);
  for (const std::string& model : models) {
    for (const char* pdl : {"pcl5", "pclxl"}) {
      SCOPED_TRACE(model + " " + pdl);
      // The smallest page at the lowest resolution the model takes; a model without the
      // envelope keeps its default paper.
      int result = 1;
      for (const char* paper : {"PageSize=DL", ""}) {
        for (const char* resolution : {"Resolution=200", "Resolution=300", "Resolution=600"}) {
          std::vector<std::string> args = {"--model", model, "--pdl", pdl, "-o", "job.prn", resolution};
          if (*paper) args.push_back(paper);
          if ((result = Run(args)) == 0) break;
        }
        if (result == 0) break;
      }
      if (model == "GN33") {
        // Its driver names no workflow module: the plug-in refuses the device context.
        EXPECT_EQ(result, 1);
        EXPECT_NE(err_.str().find("refused the job's device context"), std::string::npos) << err_.str();
        continue;
      }
      ASSERT_EQ(result, 0) << err_.str();
      std::ifstream in("job.prn", std::ios::binary);
      const tamrix_test::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      const tamrix_test::DecodedStream decoded = tamrix_test::Decode(bytes);
      ASSERT_TRUE(decoded.ok()) << decoded.Dump();
      tamrix_test::ExpectOneJobFrame(decoded, std::string(pdl) == "pcl5");
      EXPECT_EQ(decoded.pages.size(), 1u) << decoded.Dump();
    }
  }
}

}  // namespace
