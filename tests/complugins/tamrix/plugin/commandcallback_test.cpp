// The command-callback dispatcher: what callback 1 writes and in which order for every
// controller family and PDL, side jobs, builds and tickets that throw, the halftone
// download, and the records due at later callbacks.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "complugins/tamrix/plugin/jobhooks_fixture.h"
#include "settings/vdevmode.h"
#include "support/streamdecoder.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "tamrix/plugin/commandcallbackhandler.h"

namespace {

using jobhooks_test::JobFixture;
namespace cc = CommandCallbackHandler;

const std::string kEndOfJob("\r\n\x1b%-12345X@PJL EOJ\r\n", 21);
const std::string kTicket = "%VLT-TICKET DOCUMENT=\"test\"\r\n";

// The real builder, which also queues one PJL line at the ticket point and one at
// callback 1 from its framing writers, and throws after that on its first `failures` runs.
class QueuingBuilder : public VPCLInsertionCode {
 public:
  QueuingBuilder(WorkflowModuleObject* module, PdlInsertionList* list, int* runs, int failures)
      : VPCLInsertionCode(module), list_(list), runs_(runs), failures_(failures) {}
  bool InsertPcl5Framing() override { return Queue(); }
  bool InsertPclXlFraming() override { return Queue(); }
  // The job headers and VCPT jobs queue nothing here: the two records above stand alone.
  bool InsertOidCommentHeader() override { return true; }
  bool InsertPartnerApiHeader() override { return true; }
  bool InsertJobAttributeHeader(int32_t) override { return true; }
  bool InsertVcptPcl5Job() override { return true; }
  bool InsertVcptPclXlJob() override { return true; }

 private:
  bool Queue() {
    const std::string a = "@PJL COMMENT TICKETPOINT\r\n", b = "\x1b%-12345X@PJL JOB\r\n";
    list_->AddInsertion(PdlInsertion(901, ByteBuffer(a.data(), static_cast<DWORD>(a.size())), 5002, 2));
    list_->AddInsertion(PdlInsertion(902, ByteBuffer(b.data(), static_cast<DWORD>(b.size())), 1, 2));
    if ((*runs_)++ < failures_) throw std::runtime_error("settings library failed");
    return true;
  }
  PdlInsertionList* list_;
  int* runs_;
  int failures_;
};

class CommandCallbackTest : public JobFixture {
 protected:
  void TearDown() override {
    cc::SetBuilderFactoryForTest(nullptr);
    cc::SetTicketSourceForTest(nullptr);
    JobFixture::TearDown();
  }
  // The ticket seam answers kTicket and counts its calls.
  void UseTestTicket() {
    cc::SetTicketSourceForTest([this](ByteBuffer& t) {
      ++tickets_;
      t.append(reinterpret_cast<const BYTE*>(kTicket.data()), static_cast<DWORD>(kTicket.size()));
      return true;
    });
  }
  // Builds with QueuingBuilder on the open PDEV's list, failing `failures` times first.
  void UseQueuingBuilder(int failures) {
    runs_ = 0;
    PdlInsertionList* list = &pdev_->GetInsertionList();
    cc::SetBuilderFactoryForTest([this, list, failures](WorkflowModuleObject* m) {
      return std::make_unique<QueuingBuilder>(m, list, &runs_, failures);
    });
  }
  int tickets_ = 0;
  int runs_ = 0;
};

TEST_F(CommandCallbackTest, EndOfJobLineIsTheTwentyOneLiteralBytes) {
  const ByteBuffer line = cc::EndOfJobLine();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.getLpbyte()), line.getDword()), kEndOfJob);
  EXPECT_EQ(line.getDword(), 21u);
}

// Callback 1 for each controller family and PDL: the records of the ticket point, the
// end-of-job line only on families 8430 and 8433 below VCPT 1.0 with the separator page
// (never on product KP32), the ticket, then the records of callback 1.
TEST_F(CommandCallbackTest, JobStartOrderForEveryFamilyAndPdl) {
  struct Case {
    const char* model;
    bool endOfJobWhenSeparator;
    bool framed = true;  // the builder runs framing writers (not without a controller family)
  };
  const Case cases[] = {{"GN01", true},  {"GN03", false}, {"GN05", false}, {"GN07", true},
                        {"GN09", false}, {"KP31", false}, {"KP32", false}, {"GN11", false, false}};
  for (const Case& c : cases) {
    for (uint64_t kind : {0x80u, 0x40u}) {
      for (bool separator : {false, true}) {
        SCOPED_TRACE(std::string(c.model) + (kind == 0x80 ? " PCL 5" : " PCL XL") + (separator ? " separator" : ""));
        tickets_ = 0;
        UseTestTicket();
        Open(c.model, kind);
        UseQueuingBuilder(0);
        SetSeparatorPage(separator);
        HRESULT hr = E_UNEXPECTED;
        const std::string out = Callback(1, &hr);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(pdev_->GetInsertionList().GetState(), PdlInsertionList::kBuilt);
        const bool eoj = separator && c.endOfJobWhenSeparator;
        const std::string pointTicket = Records(PdlInsertion::kPointJobTicket), pointOne = Records(1);
        EXPECT_EQ(pointTicket.find("TICKETPOINT") != std::string::npos, c.framed);
        EXPECT_EQ(pointOne.find("@PJL JOB") != std::string::npos, c.framed);
        EXPECT_EQ(out, pointTicket + (eoj ? kEndOfJob : "") + kTicket + pointOne);
        EXPECT_EQ(tickets_, 1);
        // Decoded: the ticket is one text line, and the end-of-job line ends a job of its own.
        const tamrix_test::DecodedStream decoded = tamrix_test::Decode(out);
        EXPECT_EQ(decoded.TextLines("%VLT-TICKET").size(), 1u) << decoded.Dump();
        EXPECT_EQ(decoded.FindPjl("EOJ").size(), eoj ? 1u : 0u) << decoded.Dump();
        EXPECT_EQ(decoded.FindPjl("JOB").size(), c.framed ? 1u : 0u);
        // The next callback only drains: the ticket is not written again.
        Callback(2);
        EXPECT_EQ(tickets_, 1);
        Restart();
      }
    }
  }
}

TEST_F(CommandCallbackTest, SideJobGetsNoTicketButItsRecords) {
  // Item 11 absent or 0 is no side job.
  for (std::optional<LONG> sideJob : {std::optional<LONG>(), std::optional<LONG>(0), std::optional<LONG>(1)}) {
    SCOPED_TRACE(sideJob ? std::to_string(*sideJob) : "absent");
    tickets_ = 0;
    UseTestTicket();
    Open("GN03", 0x80);
    UseQueuingBuilder(0);
    if (sideJob) pdev_->SetItemLong(11, *sideJob);
    const std::string out = Callback(1);
    const bool side = sideJob && *sideJob != 0;
    EXPECT_EQ(tickets_, side ? 0 : 1);
    EXPECT_EQ(out, Records(PdlInsertion::kPointJobTicket) + (side ? "" : kTicket) + Records(1));
    Restart();
  }
  UseTestTicket();
  Open("GN01", 0x80);
  UseQueuingBuilder(0);
  SetSeparatorPage(true);
  pdev_->SetItemLong(11, 1);
  const std::string out = Callback(1);
  EXPECT_EQ(out, Records(PdlInsertion::kPointJobTicket) + Records(1));
  EXPECT_EQ(out.find("@PJL EOJ\r\n", 0) == 0, false);
}

// A non-zero byte 16 of the private part overrides dmDuplex, sign-extended.
TEST_F(CommandCallbackTest, PrivateDuplexByteOverridesThePublicDuplex) {
  for (const auto& [byte, duplex] : {std::pair<BYTE, SHORT>{0, DMDUP_VERTICAL}, {2, 2}, {0xFF, -1}}) {
    SCOPED_TRACE(int(byte));
    UseTestTicket();
    Open("GN03", 0x80);
    UseQueuingBuilder(0);
    DEVMODEW* dm = dm_->devmode();
    dm->dmDuplex = DMDUP_VERTICAL;
    BYTE* part = VDevmode::GetOemDevmodeFromDevmode(dm, static_cast<size_t>(dm->dmSize) + dm->dmDriverExtra);
    ASSERT_NE(part, nullptr);
    part[16] = byte;
    Callback(1);
    EXPECT_EQ(dm->dmDuplex, duplex);
    Restart();
  }
}

TEST_F(CommandCallbackTest, BuildThatThrowsRestoresTheQueueAndIsRetried) {
  UseTestTicket();
  Open("GN03", 0x80);
  UseQueuingBuilder(1);
  HRESULT hr = S_OK;
  EXPECT_EQ(Callback(1, &hr), "");
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(pdev_->GetInsertionList().GetState(), PdlInsertionList::kBuilding);
  EXPECT_TRUE(pdev_->GetInsertionList().GetRecords().empty());
  EXPECT_EQ(tickets_, 0);
  // The retry builds once more; each record is queued once.
  Callback(1, &hr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(runs_, 2);
  const std::string pointOne = Records(1), job = "\x1b%-12345X@PJL JOB\r\n";
  EXPECT_NE(pointOne.find(job), std::string::npos);
  EXPECT_EQ(pointOne.find(job), pointOne.rfind(job));
  EXPECT_EQ(pdev_->GetInsertionList().GetState(), PdlInsertionList::kBuilt);
  const auto& records = pdev_->GetInsertionList().GetRecords();
  for (size_t i = 0; i < records.size(); ++i)
    for (size_t j = i + 1; j < records.size(); ++j)
      if (records[i].insertionId != 0) {
        EXPECT_FALSE(records[i].insertionId == records[j].insertionId &&
                     records[i].callbackPoint == records[j].callbackPoint)
            << "record " << records[i].insertionId << " queued twice";
      }
  EXPECT_EQ(tickets_, 1);
}

TEST_F(CommandCallbackTest, TicketThatThrowsStillSendsTheJobStartRecords) {
  cc::SetTicketSourceForTest([](ByteBuffer& t) -> bool {
    t.append(reinterpret_cast<const BYTE*>("partial"), 7);
    throw std::runtime_error("ticket failed");
  });
  Open("GN01", 0x80);
  UseQueuingBuilder(0);
  SetSeparatorPage(true);
  HRESULT hr = S_OK;
  const std::string out = Callback(1, &hr);
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_NE(out.find("@PJL JOB"), std::string::npos);
  EXPECT_EQ(out, Records(PdlInsertion::kPointJobTicket) + Records(1));
  EXPECT_EQ(out.find("partial"), std::string::npos);
  EXPECT_EQ(pdev_->GetInsertionList().GetState(), PdlInsertionList::kBuilt);
}

TEST_F(CommandCallbackTest, TicketNotMadeWritesNeitherEndOfJobNorTicket) {
  cc::SetTicketSourceForTest([](ByteBuffer&) { return false; });
  Open("GN01", 0x80);
  SetSeparatorPage(true);
  HRESULT hr = E_FAIL;
  const std::string out = Callback(1, &hr);
  EXPECT_EQ(out, Records(PdlInsertion::kPointJobTicket) + Records(1));
  EXPECT_EQ(out.find("@PJL EOJ"), std::string::npos);
  EXPECT_EQ(hr, S_OK);
}

TEST_F(CommandCallbackTest, HalftoneHeaderIsWrittenHeightFirst) {
  ByteBuffer matrix(384);
  const ByteBuffer out = cc::XlHalftoneDownload(24, 16, matrix);
  const BYTE header[21] = {0xC0, 0x00, 0xF8, 0x22, 0xD1, 0x10, 0x00, 0x18, 0x00, 0xF8, 0x32,
                           0xC0, 0x02, 0xF8, 0x33, 0x6D, 0xFA, 0x80, 0x01, 0x00, 0x00};
  ASSERT_EQ(out.getDword(), 21u + 384u);
  EXPECT_EQ(std::memcmp(out.getLpbyte(), header, 21), 0);
  // Decoded as PCL XL operators: the three dither attributes and SetHalftoneMethod with
  // its embedded matrix.
  std::string stream = ") HP-PCL XL;2;0\n";
  stream.append(reinterpret_cast<const char*>(out.getLpbyte()), out.getDword());
  const tamrix_test::DecodedStream decoded = tamrix_test::Decode(stream);
  const auto ops = decoded.Operators("SetHalftoneMethod");
  ASSERT_EQ(ops.size(), 1u) << decoded.Dump();
  EXPECT_EQ(ops[0]->data.size(), 384u);
  // No matrix, or a matrix shorter than W x H: nothing.
  EXPECT_TRUE(cc::XlHalftoneDownload(0, 16, matrix).isEmpty());
  EXPECT_TRUE(cc::XlHalftoneDownload(24, 17, matrix).isEmpty());
}

// The raster writer answers its callbacks before anything else of the dispatcher runs:
// the answer is S_OK, its command is the only output, and no queue is built then.
TEST_F(CommandCallbackTest, RasterWriterHandlesItsCallbacksFirst) {
  UseTestTicket();
  Open("GN03", 0x80);
  UseQueuingBuilder(0);
  DWORD x[2] = {2400, 0};  // one inch in master units
  INT result = -1;
  driver_.bytes.clear();
  EXPECT_EQ(plugin_->CommandCallback(&devobj_, 22, 2, x, &result), S_OK);
  const tamrix_test::DecodedStream decoded = tamrix_test::Decode(std::string(driver_.bytes.begin(), driver_.bytes.end()));
  ASSERT_EQ(decoded.items.size(), 1u) << decoded.Dump();
  EXPECT_EQ(decoded.items[0].pcl.Key(), "*p");
  EXPECT_EQ(decoded.items[0].pcl.terminator, 'X');
  EXPECT_EQ(result, decoded.items[0].pcl.Int());
  EXPECT_EQ(pdev_->GetInsertionList().GetState(), PdlInsertionList::kEmpty);
  EXPECT_EQ(runs_, 0);
  EXPECT_EQ(tickets_, 0);
}

TEST_F(CommandCallbackTest, LaterCallbacksWriteOnlyTheirDueRecords) {
  UseTestTicket();
  Open("GN03", 0x40);
  Callback(1);
  for (DWORD id : {2u, 3u, 4u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Callback(id), Records(static_cast<LONG>(id)));
  }
  // An unknown PDEV is refused.
  DEVOBJ stranger = devobj_;
  VOemPdevPcl other;
  stranger.pdevOEM = &other;
  INT result = 5;
  EXPECT_EQ(plugin_->CommandCallback(&stranger, 1, 0, nullptr, &result), E_FAIL);
  EXPECT_EQ(result, 0);
}

}  // namespace
