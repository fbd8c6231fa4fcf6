// LAN-fax jobs through the host: the application sends the recipients, options and
// cover-sheet blocks by escape, as a fax-sending application does; the decoded stream
// carries the family's fax lines in order, the cover page at callback 5 of page 1 only,
// and the ticket of the fax job the recipients of the user's recipients file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "hostjob_fixture.h"
#include "jobframe.h"
#include "renbase/lanfaxsettings.h"
#include "tamrixprint.h"
#include "support/job_ticket.h"
#include "support/streamdecoder.h"
#include "v2util/crc32.h"
#include "v2util/user.h"
#include "v2util/utf8ini.h"
#include "win/littleendian.h"

namespace {

using namespace tamrix_test;

constexpr DWORD kFaxJob = 7894;

std::vector<BYTE> Recipients(const std::u16string& number, const std::u16string& mailbox) {
  std::vector<BYTE> block(4 + 102);
  LittleEndian::WriteDword(block.data(), 1);
  for (size_t i = 0; i < number.size(); ++i) LittleEndian::WriteWord(block.data() + 4 + 2 * i, number[i]);
  for (size_t i = 0; i < mailbox.size(); ++i) LittleEndian::WriteWord(block.data() + 4 + 94 + 2 * i, mailbox[i]);
  return block;
}
std::vector<BYTE> Options() {
  std::vector<BYTE> block(58);
  LittleEndian::WriteDword(block.data(), 8221);      // confirmation on
  LittleEndian::WriteDword(block.data() + 4, 8112);  // super fine
  LittleEndian::WriteDword(block.data() + 8, 8102);  // 14400
  return block;
}
const std::string kCover = "\x1b" "E COVER \x0c";

class FaxJob : public HostJobTest {
 protected:
  // Sends the three blocks, prints `pages` pages (the second with changed settings when
  // `reset`) and answers the decoded stream.
  DecodedStream Print(const std::string& model, uint32_t kind, int pages, bool reset, bool cover,
                      std::vector<unidrv::HostJobEvent>* events = nullptr) {
    HostJobSetup setup;
    setup.settings = {Option(36, kFaxJob)};
    Open(model, kind, setup);
    if (HasFatalFailure()) return {};
    unidrv::HostJob job(*host_, context_, *stream_, pdl_);
    std::vector<BYTE> r = Recipients(u"5551234", u"7"), o = Options();
    std::string c = kCover;
    BYTE status = 0;
    EXPECT_EQ(job.Escape(LanFaxSettings::kEscapeRecipients, static_cast<ULONG>(r.size()), r.data(), 1, &status), 0u);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(job.Escape(LanFaxSettings::kEscapeOptions, static_cast<ULONG>(o.size()), o.data(), 0, nullptr), 0u);
    if (cover) {
      EXPECT_EQ(job.Escape(LanFaxSettings::kEscapeCoverSheet, static_cast<ULONG>(c.size()), c.data(), 0, nullptr), 0u);
    }
    // A second recipients block is refused (the answer is E_FAIL as a ULONG).
    EXPECT_EQ(job.Escape(LanFaxSettings::kEscapeRecipients, static_cast<ULONG>(r.size()), r.data(), 0, nullptr),
              static_cast<ULONG>(E_FAIL));
    EXPECT_TRUE(job.StartDoc(u"Fax.pdf", 3)) << job.GetError();
    for (int i = 0; i < pages; ++i) {
      unidrv::DevmodeBytes dm;
      if (reset && i == 1) {
        EXPECT_EQ(host_->MakeDefaultDevmode(printer_, &dm), S_OK);
        WriteSettings(dm, {Option(36, kFaxJob)});
      }
      EXPECT_TRUE(job.PrintPage(TestPage(16, 8, static_cast<uint32_t>(i)), reset && i == 1 ? &dm : nullptr))
          << job.GetError();
      // A cover sheet that comes once page 1 is under way is never written.
      if (i == 0 && !cover)
        job.Escape(LanFaxSettings::kEscapeCoverSheet, static_cast<ULONG>(c.size()), c.data(), 0, nullptr);
    }
    EXPECT_TRUE(job.EndDoc()) << job.GetError();
    if (events) *events = job.GetEvents();
    const std::string bytes = Stream();
    Close();
    return Decode(bytes);
  }
};

std::vector<std::string> FaxLines(const DecodedStream& decoded) {
  std::vector<std::string> lines;
  for (const StreamItem& item : decoded.items) {
    const std::string& t = item.text;
    const bool jobAttribute = t.find("JOBATTR=\"@FARE") != std::string::npos ||
                              t.find("JOBATTR=\"@TRRE") != std::string::npos ||
                              t.find("JOBATTR=\"@TXHE") != std::string::npos ||
                              t.find("JOBATTR=\"@FAEN") != std::string::npos;
    if (t.find("OID_ATT_FAX") != std::string::npos || jobAttribute)
      lines.push_back(item.kind == ItemKind::Pjl ? "@PJL " + item.pjl.command + " " + item.pjl.rest : t);
  }
  return lines;
}

// One model of each family in both PDLs: the fax lines of the family's form, in order.
TEST_F(FaxJob, FamilyLinesInTheDecodedStream) {
  const std::vector<std::string> comments = {
      "@PJL COMMENT OID_ATT_FAX_COVER_SHEET TRUE;", "@PJL COMMENT OID_ATT_FAX_CONFIRMATION_SHEET TRUE;",
      "@PJL COMMENT OID_ATT_FAX_RESOLUTION 2;", "@PJL COMMENT OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_14400;",
      "@PJL COMMENT OID_ATT_FAX_DESTINATION_PHONE \"5551234\";", "@PJL COMMENT OID_ATT_FAX_MAILBOX 7;"};
  const std::vector<std::string> jobAttributes = {
      "@PJL SET JOBATTR=\"@FARE=SUPERFINE\"", "@PJL SET JOBATTR=\"@TRRE=ON\"", "@PJL SET JOBATTR=\"@TXHE=ON\"",
      "@PJL SET JOBATTR=\"@FAEN=5551234{20}{31}{40007}\""};
  struct Case {
    const char* model;
    const std::vector<std::string>* lines;
  } cases[] = {{"GN01", &comments}, {"GN03", &comments}, {"GN05", &comments}, {"GN07", &jobAttributes},
               {"GN09", &comments}};
  for (const Case& c : cases) {
    for (uint32_t kind : {0x80u, 0x40u}) {
      SCOPED_TRACE(std::string(c.model) + (kind == 0x80 ? " PCL 5" : " PCL XL"));
      // The cover block is a PCL 5 page: only PCL 5 jobs get one.
      const bool pcl5 = kind == 0x80;
      const DecodedStream decoded = Print(c.model, kind, 1, false, pcl5);
      EXPECT_TRUE(decoded.ok()) << decoded.Dump();
      EXPECT_EQ(decoded.pages.size(), pcl5 ? 2u : 1u) << decoded.Dump();
      std::vector<std::string> lines = FaxLines(decoded);
      for (std::string& l : lines) {
        while (!l.empty() && l.back() == ' ') l.pop_back();
      }
      std::vector<std::string> expected = *c.lines;
      if (!pcl5 && c.lines == &comments) expected[0] = "@PJL COMMENT OID_ATT_FAX_COVER_SHEET FALSE;";
      EXPECT_EQ(lines, expected) << decoded.Dump();
    }
  }
}

// The cover page is written by callback 5 of page 1, once, also across a ResetPDEV; a
// block that comes during page 1 is not written on page 2.
TEST_F(FaxJob, CoverSheetAtCallbackFiveOfPageOne) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "with ResetPDEV" : "plain");
    std::vector<unidrv::HostJobEvent> events;
    const DecodedStream decoded = Print("GN03", 0x80, 2, reset, true, &events);
    // The stream holds the cover text once, inside what callback 5 of page 1 wrote.
    std::vector<size_t> covers;
    for (const StreamItem& item : decoded.items) {
      if (item.kind == ItemKind::PclText && item.text.find(" COVER ") != std::string::npos) covers.push_back(item.offset);
    }
    ASSERT_EQ(covers.size(), 1u) << decoded.Dump();
    int page = 0, writtenOnPage = 0;
    for (const unidrv::HostJobEvent& e : events) {
      if (e.what == "StartPage") ++page;
      if (e.what == "callback" && e.id == 5 && covers[0] >= e.begin && covers[0] < e.end) writtenOnPage = page;
    }
    EXPECT_EQ(writtenOnPage, 1);
    if (reset) {
      EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](auto& e) { return e.what == "ResetPDEV"; }));
    }
  }
  // Late: no block before page 1, one during it: never written.
  const DecodedStream late = Print("GN03", 0x80, 2, true, false);
  for (const StreamItem& item : late.items) EXPECT_EQ(item.text.find(" COVER "), std::string::npos) << late.Dump();
}

// In PCL XL the cover page is a page of its own, written by callback 5 before page 1's
// BeginPage, never inside it.
TEST_F(FaxJob, PclXlCoverPageStandsBeforeThePage) {
  // Orientation, MediaSize, BeginPage; EndPage.
  const std::string cover("\xc0\x00\xf8\x28\xc0\x02\xf8\x25\x43\x44", 10);
  HostJobSetup setup;
  setup.settings = {Option(36, kFaxJob)};
  Open("GN03", 0x40, setup);
  unidrv::HostJob job(*host_, context_, *stream_, pdl_);
  std::vector<BYTE> r = Recipients(u"5551234", u"7"), o = Options();
  std::string c = cover;
  BYTE status = 0;
  EXPECT_EQ(job.Escape(LanFaxSettings::kEscapeRecipients, static_cast<ULONG>(r.size()), r.data(), 1, &status), 0u);
  EXPECT_EQ(job.Escape(LanFaxSettings::kEscapeOptions, static_cast<ULONG>(o.size()), o.data(), 0, nullptr), 0u);
  EXPECT_EQ(job.Escape(LanFaxSettings::kEscapeCoverSheet, static_cast<ULONG>(c.size()), c.data(), 0, nullptr), 0u);
  const unidrv::PageRaster page = TestPage(16, 8, 0);
  ASSERT_TRUE(job.Run({page}, u"Fax.pdf", 3)) << job.GetError();
  const std::string bytes = Stream();
  const DecodedStream decoded = Decode(bytes);
  EXPECT_TRUE(decoded.ok()) << decoded.Dump();
  // Two pages: the cover (blank) and page 1 with its image.
  ASSERT_EQ(decoded.pages.size(), 2u) << decoded.Dump();
  EXPECT_EQ(decoded.pages[0].Compose().CountSet(), 0u);
  EXPECT_GT(decoded.pages[1].Compose().CountSet(), 0u);
  // Callback 5 wrote the cover, ahead of the page's own start at callback 8.
  size_t coverAt = bytes.find(cover), pageStart = 0;
  for (const unidrv::HostJobEvent& e : job.GetEvents()) {
    if (e.what == "callback" && e.id == 5 && e.begin <= coverAt && coverAt < e.end) coverAt = e.begin;
    if (e.what == "callback" && e.id == 8 && !pageStart) pageStart = e.begin;
  }
  ASSERT_NE(coverAt, std::string::npos);
  EXPECT_LT(coverAt, pageStart);
}

// The ticket of a fax job is written with the fax feature set and carries the records of
// the user's recipients file in the recipient list, the dialling prefix before each number;
// the file is then deleted (no persistence preference set). One model of each family that
// sends fax jobs offers the list.
TEST_F(FaxJob, TicketCarriesTheFileRecipients) {
  // Where the driver looks: <application folder>\Velto\vfd<CRC-32 of the name's UTF-16>.fax.
  const std::u16string printer = u"Job printer";
  std::vector<BYTE> nameBytes;
  for (char16_t ch : printer) {
    nameBytes.push_back(static_cast<BYTE>(ch));
    nameBytes.push_back(static_cast<BYTE>(ch >> 8));
  }
  const std::string file = User(u"PrinterDriver").GetUserApplicationDirectory().GetAsUtf8() + "/Velto/vfd" +
                           std::to_string(Crc32::GetCrc(nameBytes.data(), static_cast<DWORD>(nameBytes.size()))) + ".fax";
  const CXString path = CXString::FromUtf8(file);
  mkdir(file.substr(0, file.rfind('/')).c_str(), 0700);
  // Version 5, two records: Ann, 5550101, value 3; Bob, 555,0202, two texts, value 0.
  auto writeFile = [&] {
    UTF8Ini ini(path);
    ini.WritePrivateProfileIntW(u"General", u"Version", 5);
    ini.WritePrivateProfileIntW(u"General", u"Recipients", 2);
    auto put = [](std::vector<BYTE>& record, DWORD at, const std::u16string& text) {
      for (size_t i = 0; i < text.size(); ++i) LittleEndian::WriteWord(record.data() + at + 2 * i, text[i]);
    };
    std::vector<BYTE> ann(LanFaxSettings::kFileRecordBytes), bob(LanFaxSettings::kFileRecordBytes);
    put(ann, 4, u"Ann");
    put(ann, 68, u"5550101");
    LittleEndian::WriteDword(ann.data() + 496, 3);
    put(bob, 4, u"Bob");
    put(bob, 68, u"555,0202");
    put(bob, 162, u"Sales");
    put(bob, 376, u"Floor 2");
    ini.WritePrivateProfileStructW(u"Recipients", u"Recipient_1", ann.data(), static_cast<UINT>(ann.size()));
    ini.WritePrivateProfileStructW(u"Recipients", u"Recipient_2", bob.data(), static_cast<UINT>(bob.size()));
  };
  for (const char* model : {"GN34", "GN03", "GN05", "GN07", "GN09"}) {
    for (uint32_t kind : {0x80u, 0x40u}) {
      SCOPED_TRACE(std::string(model) + (kind == 0x80 ? " PCL 5" : " PCL XL"));
      writeFile();
      HostJobSetup setup;
      setup.settings = {Option(36, kFaxJob), Collection(332, List({Text(345, u"9")}))};
      Open(model, kind, setup);
      ASSERT_FALSE(HasFatalFailure());
      unidrv::HostJob job(*host_, context_, *stream_, pdl_);
      EXPECT_TRUE(job.Run({TestPage(16, 8, 0)}, u"Fax.pdf", 4)) << job.GetError();
      const DecodedStream decoded = Decode(Stream());
      Close();
      const std::string ticket = decoded.JobTicket();
      ASSERT_FALSE(ticket.empty()) << decoded.Dump();
      const XmlTicket xml = ParseXmlTicket(ticket);
      EXPECT_EQ(xml.featureSet, "228") << ticket;
      // Family 8433 writes the parts of a number with hyphens.
      const std::string bobNumber = std::string(model) == "GN07" ? "9-555-0202" : "9-555,0202";
      ExpectLines(xml, {{"36", Name(kFaxJob)},
                        {"332.345", "9"},
                        {"332.377[0].379", "Ann"},
                        {"332.377[0].380", "9-5550101"},
                        {"332.377[0].384", "3"},
                        {"332.377[1].379", "Bob"},
                        {"332.377[1].380", bobNumber},
                        {"332.377[1].381", "Sales"},
                        {"332.377[1].383", "Floor 2"}});
      EXPECT_EQ(xml.At("332.377[1].384"), std::nullopt) << "a value of 0 is not specified";
      EXPECT_EQ(xml.At("332.377[2].379"), std::nullopt) << ticket;
      struct stat st{};
      EXPECT_NE(stat(file.c_str(), &st), 0) << "the recipients file is deleted";
    }
  }
}

// A whole fax job by tamrix-print, the blocks given as files, in both PDLs, on one model of
// each family that sends fax jobs: the comment form, or the job attributes of family 8433.
class FaxByTamrixPrint : public InOwnFolder {};

TEST_F(FaxByTamrixPrint, BlocksFromFilesBecomeTheFaxLines) {
  const std::vector<BYTE> r = Recipients(u"5551234", u""), o = Options();
  std::ofstream("recipients.bin", std::ios::binary).write(reinterpret_cast<const char*>(r.data()), r.size());
  std::ofstream("options.bin", std::ios::binary).write(reinterpret_cast<const char*>(o.data()), o.size());
  const std::vector<std::string> comments = {
      "@PJL COMMENT OID_ATT_FAX_COVER_SHEET FALSE;", "@PJL COMMENT OID_ATT_FAX_CONFIRMATION_SHEET TRUE;",
      "@PJL COMMENT OID_ATT_FAX_RESOLUTION 2;", "@PJL COMMENT OID_ATT_FAX_TYPE OID_VAL_FAX_TYPE_G3_14400;",
      "@PJL COMMENT OID_ATT_FAX_DESTINATION_PHONE \"5551234\";"};
  const std::vector<std::string> jobAttributes = {
      "@PJL SET JOBATTR=\"@FARE=SUPERFINE\"", "@PJL SET JOBATTR=\"@TRRE=ON\"", "@PJL SET JOBATTR=\"@TXHE=ON\"",
      "@PJL SET JOBATTR=\"@FAEN=5551234{20}{31}\""};
  for (const char* model : {"GN34", "GN03", "GN05", "GN07", "GN09"}) {
    for (const char* pdl : {"pcl5", "pclxl"}) {
      SCOPED_TRACE(std::string(model) + " " + pdl);
      std::ostringstream out, err;
      ASSERT_EQ(tamrixprint::RunTamrixPrint({"--model", model, "--pdl", pdl, "-o", "fax.prn", "--fax-recipients",
                                             "recipients.bin", "--fax-options", "options.bin", "JobType=Fax"},
                                            out, err, false, BuildDir() + "/lib/libtamrix.so"),
                0)
          << err.str();
      std::ifstream in("fax.prn", std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      const DecodedStream decoded = Decode(bytes);
      EXPECT_TRUE(decoded.ok()) << decoded.Dump();
      std::vector<std::string> lines = FaxLines(decoded);
      for (std::string& l : lines) {
        while (!l.empty() && l.back() == ' ') l.pop_back();
      }
      EXPECT_EQ(lines, std::string(model) == "GN07" ? jobAttributes : comments) << decoded.Dump();
    }
  }
}

TEST_F(FaxByTamrixPrint, ARefusedOrUnreadableBlockStopsTheJob) {
  std::ofstream("short.bin", std::ios::binary) << "x";
  for (const char* file : {"short.bin", "missing.bin"}) {
    SCOPED_TRACE(file);
    std::ostringstream out, err;
    EXPECT_EQ(tamrixprint::RunTamrixPrint({"--model", "GN34", "-o", "fax.prn", "--fax-recipients", file, "JobType=Fax"},
                                          out, err, false, BuildDir() + "/lib/libtamrix.so"),
              1);
    const std::string said = err.str();
    EXPECT_NE(said.find(file), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(std::ifstream("fax.prn").good());
  }
}

}  // namespace
