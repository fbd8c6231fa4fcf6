// Client job data from the application's side to the printed page: the host attaches the
// user and this computer's name (and what --job-data adds) to the job, the plug-in copies
// them at the first page into the job headers, and the annotation they ask for lands on
// the page in both PDLs.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "clientjobdata.h"
#include "hostprinter.h"
#include "jobframe.h"
#include "printjob.h"
#include "support/state_dir.h"
#include "support/streamdecoder.h"
#include "tamrixprint.h"
#include "tamrixprintrun.h"
#include "v2util/clientjobdata.h"
#include "win/environment.h"
#include "win/handleowner.h"

namespace {

using tamrix_test::DecodedStream;
using tamrix_test::ItemKind;
using unidrv::PageRaster;

using tamrix_test::PluginPath;

// Yields the name the tests expect as HOSTID. The buffer starts zeroed and one byte less than its
// size is offered, so the string stays terminated even when a long name is cut; a failed call
// gives an empty string.
std::string HostName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

class ClientJobDataJob : public tamrix_test::TamrixPrintRun {
 protected:
};

TEST_F(ClientJobDataJob, KP20JobCarriesTheUserAndThisComputersName) {
  ASSERT_EQ(Run({"--model", "KP20", "-o", "a.prn"}), 0) << err_.str();
  std::ifstream in("a.prn", std::ios::binary);
  const tamrix_test::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The output is decoded rather than searched as raw bytes, so the text has to stand in a real
  // PJL line and exactly one such line may exist.
  const DecodedStream d = tamrix_test::Decode(bytes);
  const auto lines = d.FindPjl("LJOBINFO");
  ASSERT_EQ(lines.size(), 1u) << d.Dump();
  const std::string user = CXString(winstub::CurrentEnvironment().userName).GetAsUtf8();
  // With an empty name the pattern below would become USERID = "" and would pass for a job that
  // had lost its user.
  ASSERT_FALSE(user.empty());
  EXPECT_NE(lines[0]->pjl.rest.find("USERID = \"" + user + "\" HOSTID = \"" + HostName() + "\""), std::string::npos)
      << lines[0]->pjl.rest;
}

TEST_F(ClientJobDataJob, JobDataOptionsAreCheckedBeforeTheJob) {
  // Each row pairs a malformed item with a fragment of the message it must give. The limits are
  // tried just outside: 4294967296 is 2^32, one more than 32 bits hold, and 0A0 has three digits,
  // leaving half a byte over.
  const struct {
    const char* item;
    const char* error;
  } cases[] = {
      {"X4=1", "the kind is L (number), S (text) or B (hexadecimal bytes)"},
      {"S0=text", "the number after the kind must be 1 to 4294967295"},
      {"S=text", "is not KINDNUMBER=VALUE"},
      {"L5=five", "an L value is a 32-bit decimal number"},
      {"L5=4294967296", "an L value is a 32-bit decimal number"},
      {"B43=0A0", "a B value is pairs of hex digits"},
      {"B43=0G", "a B value is pairs of hex digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(Run({"--job-data", c.item, "-o", "bad.prn"}), 2);
    EXPECT_NE(err_.str().find(c.error), std::string::npos) << err_.str();
    // Exit code 2 alone would not show that the item was refused early; the output file must not
    // have been created either. All rows share its name, so a file left by one row fails the later
    // ones too.
    EXPECT_FALSE(std::ifstream("bad.prn").good());
  }
}

TEST_F(ClientJobDataJob, AttachedDataReadBackReplacedAndRemoved) {
  unidrv::PrinterSetup setup;
  setup.name = u"Data printer";
  setup.model = "GN03";
  std::string error;
  ASSERT_TRUE(unidrv::InstallPrinter(setup, nullptr, &error)) << error;
  // Sized beforehand because the parser fills an existing element through a pointer.
  std::vector<unidrv::ClientJobDataItem> items(3);
  ASSERT_TRUE(unidrv::ParseClientJobDataItem("S42=a;b%c", &items[0], &error)) << error;
  ASSERT_TRUE(unidrv::ParseClientJobDataItem("L11=-5", &items[1], &error)) << error;
  ASSERT_TRUE(unidrv::ParseClientJobDataItem("B43=0a0B", &items[2], &error)) << error;
  ASSERT_TRUE(unidrv::AttachClientJobData(setup.name, 9, items, &error)) << error;
  PrinterHandle printer(unidrv::OpenHostPrinter(setup.name));
  {
    // Printer and job number 9 together pick the data. The values are chosen to show changes on
    // the way: a semicolon and a percent sign in the text, a negative number, and hex digits in
    // mixed case (0a0B gives the bytes 0x0A and 0x0B).
    ClientJobDataReaderWriter data(printer.Get(), 9);
    CXString text;
    EXPECT_TRUE(data.GetStringFromParameterList(42, text));
    EXPECT_EQ(text.GetAsUtf8(), "a;b%c");
    LONG number = 0;
    EXPECT_TRUE(data.GetLongFromParameterList(11, number));
    EXPECT_EQ(number, -5);
    ByteBuffer bytes;
    EXPECT_TRUE(data.GetBytesFromParameterList(43, bytes));
    EXPECT_EQ(bytes.bytes(), (std::vector<BYTE>{0x0A, 0x0B}));
  }
  // A second attach starts from nothing: the former items are gone.
  ASSERT_TRUE(unidrv::AttachClientJobData(setup.name, 9, {items[1]}, &error)) << error;
  {
    // A new reader is made after each change, so the result does not depend on what an earlier
    // reader may have kept.
    ClientJobDataReaderWriter data(printer.Get(), 9);
    CXString text;
    EXPECT_FALSE(data.GetStringFromParameterList(42, text));
  }
  unidrv::DetachClientJobData(setup.name, 9);
  ClientJobDataReaderWriter data(printer.Get(), 9);
  EXPECT_TRUE(data.GetParameterList().IsEmpty());
}

// Two white pages; the annotation is asked for on the first page only.
class WhitePages : public unidrv::PageSource {
 public:
  uint32_t PageCount() const override { return 2; }
  // The geometry is ignored and every page is the same small white raster, so text or a box found
  // on a page does not come from its content.
  bool RenderPage(uint32_t, const unidrv::PageGeometry&, PageRaster* page, std::string*) override {
    *page = PageRaster::White(96, 40);
    return true;
  }
};

// The items of page `index` of a decoded stream (after the former page's end, up to its own).
std::vector<const tamrix_test::StreamItem*> PageItems(const DecodedStream& d, size_t index) {
  // The item at a page's end offset belongs to neither page: the page stops before it and the next
  // starts one past it. Page 0 starts at offset 0 and so also holds whatever precedes the first
  // page. The pointers refer into `d`, which must outlive them.
  const size_t begin = index == 0 ? 0 : d.pages[index - 1].endOffset + 1;
  std::vector<const tamrix_test::StreamItem*> out;
  for (const auto& item : d.items)
    if (item.offset >= begin && item.offset < d.pages[index].endOffset) out.push_back(&item);
  return out;
}

// The record's fields are 32-bit little-endian numbers in hex: 90010000 is 0x190 = 400 and
// 58020000 is 0x258 = 600. The five advances match the five characters of "Job 7", the space
// included.
TEST_F(ClientJobDataJob, AnnotationLandsOnTheFirstPageInBothPdls) {
  // Box 400 x 60 dots, baseline 15 dots above its bottom, 600 dpi, five advances of 30.
  const std::string record = "90010000" "3C000000" "0F000000" "58020000" "58020000" +
                             std::string("1E000000") + "1E000000" + "1E000000" + "1E000000" + "1E000000";
  for (unidrv::JobPdl pdl : {unidrv::JobPdl::Pcl5, unidrv::JobPdl::PclXl}) {
    SCOPED_TRACE(unidrv::PdlName(pdl));
    unidrv::JobRequest request;
    request.model = "GN03";
    request.pdl = pdl;
    request.pluginPath = PluginPath();
    request.settings.push_back({931, 10185});  // first page only
    std::string error;
    request.clientJobData.resize(2);
    ASSERT_TRUE(unidrv::ParseClientJobDataItem("S42=Job 7", &request.clientJobData[0], &error));
    ASSERT_TRUE(unidrv::ParseClientJobDataItem("B43=" + record, &request.clientJobData[1], &error));
    WhitePages source;
    tamrix_test::MemorySink sink;
    const unidrv::JobResult result = unidrv::RunJob(request, source, sink);
    ASSERT_TRUE(result.ok) << result.error;
    const DecodedStream d = tamrix_test::Decode(sink.bytes);
    EXPECT_TRUE(d.ok()) << d.Dump();
    // Must stop the test on failure, since PageItems indexes the pages without a check of its own.
    ASSERT_EQ(d.pages.size(), 2u) << d.Dump();
    for (size_t page = 0; page < 2; ++page) {
      SCOPED_TRACE(page + 1);
      const auto items = PageItems(d, page);
      std::vector<std::string> pcl;
      std::string text;
      // These keep the last operator of their kind on the page, and stay empty when there is none.
      std::vector<double> rectangle, cursor, glyphs;
      for (const auto* item : items) {
        if (item->kind == ItemKind::PclEscape) pcl.push_back(item->pcl.Text());
        if (item->kind == ItemKind::PclText) text += item->text;
        if (item->kind != ItemKind::XlOperator) continue;
        if (item->xl.name == "RectanglePath") rectangle = item->xl.Find("BoundingBox")->value.numbers;
        if (item->xl.name == "SetCursor") cursor = item->xl.Find("Point")->value.numbers;
        if (item->xl.name == "Text") glyphs = item->xl.Find("TextData")->value.numbers;
      }
      const bool annotated = page == 0;
      if (pdl == unidrv::JobPdl::Pcl5) {
        // The white box from (24, 24), 1 mm in at 600 dpi; the text's baseline at 69.
        const std::vector<std::string> box = {"*p24X", "*p24Y", "*c400A", "*c60B", "*c1P", "*p24X", "*p69Y"};
        // The commands must appear as one unbroken run in this order, because each acts on the
        // cursor and sizes set before it. Comparing with `annotated` also makes the second page
        // fail if the box shows up there. The baseline is 24 + 60 - 15 = 69.
        EXPECT_EQ(std::search(pcl.begin(), pcl.end(), box.begin(), box.end()) != pcl.end(), annotated);
        EXPECT_EQ(text.find("Job 7") != std::string::npos, annotated) << text;
      } else {
        const std::vector<double> none;
        // PCL XL gives the box by its corners, not its size: 24 + 400 = 424 and 24 + 60 = 84.
        EXPECT_EQ(rectangle, annotated ? std::vector<double>({24, 24, 424, 84}) : none);
        // The page's last cursor move is the text's baseline where the page is annotated.
        if (annotated) {
          EXPECT_EQ(cursor, (std::vector<double>{24, 69}));
        }
        // The text arrives as character codes, hence the comparison with numbers.
        EXPECT_EQ(glyphs, annotated ? std::vector<double>({'J', 'o', 'b', ' ', '7'}) : none);
      }
    }
  }
}

}  // namespace
