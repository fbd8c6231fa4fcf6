// The plug-in printing whole jobs through the host as Unidrv drives it: for every
// controller family and PDL the stream decodes, holds the pages' raster, and starts with
// the job-start output of callback 1 in its order; escapes reach the escape hook; a
// settings change between pages resets the PDEV; outside text stays one value.
#include <gtest/gtest.h>

#include <string>

#include "hostjob_fixture.h"
#include "jobframe.h"
#include "support/streamdecoder.h"

namespace {

using tamrix_test::HostJobTest;
using tamrix_test::TestPage;
using unidrv::HostJob;

const std::string kEndOfJob("\r\n\x1b%-12345X@PJL EOJ\r\n", 21);

TEST_F(HostJobTest, WholeJobForEveryFamilyAndPdl) {
  struct Case {
    const char* model;
    bool endOfJob;  // with the separator page selected
    bool header;    // a PJL header (job-attribute or VCPT) precedes the ticket
  };
  const Case cases[] = {{"GN01", true, false},  {"GN03", false, false}, {"GN05", false, false},
                        {"GN07", true, true},   {"GN09", false, false}, {"GN11", false, false},
                        {"KP31", false, true},  {"KP32", false, false}};
  for (const Case& c : cases) {
    for (uint32_t kind : {0x80u, 0x40u}) {
      SCOPED_TRACE(std::string(c.model) + (kind == 0x80 ? " PCL 5" : " PCL XL"));
      Open(c.model, kind, {.separator = true});
      HostJob job(*host_, context_, *stream_, pdl_);
      const std::vector<unidrv::PageRaster> pages = {TestPage(96, 40, 0), TestPage(96, 40, 7)};
      ASSERT_TRUE(job.Run(pages, u"Quarterly report", 12)) << job.GetError();
      // Every callback was answered S_OK (none handled by a workflow module).
      for (const auto& e : job.GetEvents()) EXPECT_EQ(e.result, S_OK) << e.what << " " << e.id;
      const std::string stream = Stream();
      const tamrix_test::DecodedStream decoded = tamrix_test::Decode(stream);
      ASSERT_TRUE(decoded.ok()) << decoded.Dump();
      ASSERT_EQ(decoded.pages.size(), 2u) << decoded.Dump();
      // One language entry and one session, whether the plug-in or Unidrv framed the job.
      tamrix_test::ExpectOneJobFrame(decoded, kind == 0x80);
      const tamrix_test::PrintableArea area =
          tamrix_test::MarginTableArea(c.model, kind == 0x80, 600, tamrix_test::kA4Um[0], tamrix_test::kA4Um[1]);
      for (size_t p = 0; p < 2; ++p) {
        std::string first;
        EXPECT_EQ(tamrix_test::MisplacedDots(decoded.pages[p], pages[p], area, &first), 0u) << p << first;
      }
      // The job starts with callback 1's output: the end-of-job line only where the
      // separator page opened a job of its own, then the ticket.
      // A header written before the ticket comes first, from the UEL on.
      if (c.header) {
        EXPECT_EQ(stream.rfind("\x1b%-12345X@PJL", 0), 0u);
      }
      EXPECT_NE(stream.find("@PJL ENTER LANGUAGE"), std::string::npos);
      const size_t ticketAt = stream.find("<?xml");
      ASSERT_NE(ticketAt, std::string::npos);
      const size_t jobStart = c.header ? ticketAt - (c.endOfJob ? kEndOfJob.size() : 0) : 0;
      EXPECT_EQ(stream.compare(jobStart, kEndOfJob.size(), kEndOfJob) == 0, c.endOfJob) << stream.substr(0, 300);
      // Every job ends with its header's own end of job.
      EXPECT_EQ(decoded.FindPjl("EOJ").size(), (c.endOfJob ? 1u : 0u) + 1u);
      // The ticket (the XML form by default) follows at once, before Unidrv's job commands.
      const tamrix_test::StreamItem* first = nullptr;
      for (const auto& item : decoded.items)
        if (item.kind == tamrix_test::ItemKind::Text) {
          first = &item;
          break;
        }
      ASSERT_NE(first, nullptr) << decoded.Dump();
      EXPECT_EQ(first->offset, jobStart + (c.endOfJob ? kEndOfJob.size() : 0u));
      // Before the ticket only the separator page's end of job.
      size_t endsBeforeTicket = 0;
      for (const tamrix_test::StreamItem* eoj : decoded.FindPjl("EOJ")) endsBeforeTicket += eoj->offset < first->offset;
      EXPECT_EQ(endsBeforeTicket, c.endOfJob ? 1u : 0u);
      EXPECT_EQ(first->text.rfind("<?xml", 0), 0u);
      EXPECT_EQ(decoded.TextLines("<job-ticket").size(), 1u);
      Close();
    }
  }
}

// A document name holding '"', a line feed and "@PJL" never becomes a line of its own or
// a PJL command of the stream.
TEST_F(HostJobTest, DocumentNameStaysOneValue) {
  for (uint32_t kind : {0x80u, 0x40u}) {
    Open("GN03", kind);
    HostJob job(*host_, context_, *stream_, pdl_);
    ASSERT_TRUE(job.Run({TestPage(16, 8, 0)}, u"Q\"1\n@PJL SET COPIES=99\r\n\"", 5));
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(Stream());
    EXPECT_TRUE(decoded.ok()) << decoded.Dump();
    // The job's own copies line may be there; the name's never is.
    for (const auto* item : decoded.FindPjl("SET", "COPIES")) EXPECT_EQ(item->pjl.Value("COPIES"), "1") << item->text;
    for (const auto& line : decoded.TextLines()) EXPECT_EQ(line.find("@PJL"), std::string::npos) << line;
    Close();
  }
}

// The order of a job's steps as the printer description gives it: the job starts with
// its first page.
TEST_F(HostJobTest, StepsFollowThePrinterDescription) {
  Open("GN03", 0x80);
  HostJob job(*host_, context_, *stream_, pdl_);
  ASSERT_TRUE(job.Run({TestPage(16, 8, 0)}, u"One page", 1));
  std::vector<std::string> steps;
  for (const auto& e : job.GetEvents()) steps.push_back(e.what == "callback" ? std::to_string(e.id) : e.what);
  const std::vector<std::string> expected = {"StartDoc", "StartPage", "1",  "2",  "3",  "4", "30", "31", "5",
                                             "6",        "8",  "9",  "10", "11", "23", "20", "25",        "25", "25", "25",
                                             "25",       "25",       "25", "25", "21", "SendPage", "13", "14",
                                             "17",       "19",       "EndDoc"};
  EXPECT_EQ(steps, expected);
}

// In band mode the page goes to the plug-in in Unidrv's bands: 1-bit lines through
// FilterGraphics with a Y move over white lines, or 8-bit grey bands through
// ImageProcessing; no row is sent by Unidrv itself, and the page decodes dot for dot.
TEST_F(HostJobTest, BandModeHandsThePageToThePlugin) {
  unidrv::PageRaster page = unidrv::PageRaster::White(200, 300);
  for (uint32_t y : {3u, 4u, 250u, 299u})
    for (uint32_t x = y % 7; x < 200; x += 3) page.GreyRow(y)[x] = 0;
  page.ThresholdGreyToMono();
  for (bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey bands" : "1-bit lines");
    // The printer description selects raster graphics (and grey bands) for a new context.
    Open("GN03", 0x80);
    ASSERT_TRUE(host_->GetCoreHelper()->SelectOption("GraphicsMode", "RASTERMODE"));
    host_->GetDeviceDescription().greyBands = grey;
    const unidrv::DevmodeBytes dm = context_->devmode;
    const std::u16string name = context_->printerName;
    ASSERT_EQ(host_->DisablePdev(context_), S_OK);
    ASSERT_EQ(host_->EnablePdev(printer_, name, dm, &context_), S_OK);
    EXPECT_TRUE(context_->bandMode);
    EXPECT_EQ(context_->memoryUsage.dwPercentMemoryUsage, 51u);
    // Unidrv keeps the plug-in's share out of its own band.
    EXPECT_EQ(context_->BandBytes(), uint64_t{0x400000} * 100 / 151);
    HostJob job(*host_, context_, *stream_, pdl_);
    ASSERT_TRUE(job.Run({page, page}, u"Bands", 4)) << job.GetError();
    size_t moves = 0, blocks = 0, bands = 0;
    for (const auto& e : job.GetEvents()) {
      EXPECT_TRUE(SUCCEEDED(e.result)) << e.what << " " << e.id;
      moves += e.what == "callback" && e.id == 23;
      blocks += e.what == "callback" && e.id == 25;
      bands += e.what == "ImageProcessing";
    }
    EXPECT_EQ(blocks, 0u);
    // To the page's first row, then (1-bit lines) over rows 0-2, 5-249 and 251-298, on each page.
    EXPECT_EQ(moves, grey ? 2u : 8u);
    EXPECT_EQ(bands, grey ? 2u : 0u);
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(Stream());
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    ASSERT_EQ(decoded.pages.size(), 2u);
    for (const auto& p : decoded.pages) {
      ASSERT_FALSE(p.images.empty());
      for (const auto& image : p.images) EXPECT_EQ(image.compression, 5);
      std::string first;
      EXPECT_EQ(tamrix_test::MisplacedDots(
                    p, page, tamrix_test::MarginTableArea("GN03", true, 600, tamrix_test::kA4Um[0], tamrix_test::kA4Um[1]),
                    &first),
                0u)
          << first;
    }
    Close();
  }
}

TEST_F(HostJobTest, EscapesReachTheEscapeHook) {
  Open("GN03", 0x80);
  HostJob job(*host_, context_, *stream_, pdl_);
  BYTE out = 0;
  EXPECT_EQ(job.Escape(0xF4357630, 0, nullptr, 1, &out), 1u);
  EXPECT_EQ(out, 1);
  DWORD asked = 25;  // DRAWPATTERNRECT: not supported
  EXPECT_EQ(job.Escape(8, sizeof asked, &asked, 0, nullptr), 0u);
  EXPECT_EQ(job.Escape(0xF4357631, 0, nullptr, 0, nullptr), 1u);
}

TEST_F(HostJobTest, SettingsChangeBetweenPagesResetsThePdev) {
  Open("GN03", 0x40);
  HostJob job(*host_, context_, *stream_, pdl_);
  const unidrv::DevmodeBytes changed = context_->devmode;
  ASSERT_TRUE(job.StartDoc(u"Two settings", 3));
  ASSERT_TRUE(job.PrintPage(TestPage(64, 16, 0)));
  ASSERT_TRUE(job.PrintPage(TestPage(64, 16, 3), &changed)) << job.GetError();
  ASSERT_TRUE(job.EndDoc());
  bool reset = false;
  for (const auto& e : job.GetEvents())
    if (e.what == "ResetPDEV") reset = SUCCEEDED(e.result);
  EXPECT_TRUE(reset);
  const tamrix_test::DecodedStream decoded = tamrix_test::Decode(Stream());
  EXPECT_TRUE(decoded.ok()) << decoded.Dump();
  EXPECT_EQ(decoded.pages.size(), 2u);
}

}  // namespace
