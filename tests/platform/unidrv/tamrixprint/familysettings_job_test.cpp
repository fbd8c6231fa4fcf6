// Page settings of families 8432 and 8433 in whole jobs through the host: three pages with
// a settings change (ResetPDEV) before the second, in both PDLs. What each page's
// callbacks wrote is decoded and must follow the table of the job's settings: every
// command once, in order, and nothing else; the 8433 covers become pages of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostjob.h"
#include "hostjob_fixture.h"
#include "jobframe.h"
#include "support/streamdecoder.h"

namespace {

using tamrix_test::HostJobTest;
using tamrix_test::TestPage;
using unidrv::HostJob;

// The settings a job's DEVMODE carries.
struct JobSettings {
  SHORT duplex = DMDUP_SIMPLEX;
  SHORT orientation = DMORIENT_PORTRAIT;
  SHORT paper = DMPAPER_A4;
  AttributeBytesIndexedList list;  // DocProp settings
};

// The job's page size as the settings list holds it beside the DEVMODE's paper.
void SetPageSize(AttributeBytesIndexedList& list, DWORD pageSize) {
  AttributeBytesIndexedList media;
  media.SetAttributeBytes(168, AttributeBytesOptionValue(pageSize));
  AttributeBytesIndexedList paper;
  paper.SetAttributeBytes(210, media);
  list.SetAttributeBytes(477, paper);
}

// The 8433 covers: a blank front cover from tray 7155 and a back cover from 7156.
AttributeBytesIndexedList BothCovers() {
  AttributeBytesIndexedList list;
  SetPageSize(list, 6436);
  list.SetAttributeBytes(272, AttributeBytesOptionValue(7764));
  AttributeBytesIndexedList source;
  source.SetAttributeBytes(193, AttributeBytesOptionValue(7155));
  AttributeBytesIndexedList front;
  front.SetAttributeBytes(186, AttributeBytesOptionValue(5950));
  front.SetAttributeBytes(210, source);
  list.SetAttributeBytes(197, front);
  source.SetAttributeBytes(193, AttributeBytesOptionValue(7156));
  AttributeBytesIndexedList back;
  back.SetAttributeBytes(210, source);
  list.SetAttributeBytes(198, back);
  return list;
}

// A decoded item as the tables spell it: a PCL 5 command's text ("&l26A"), a form feed
// ("FF"), or a PCL XL operator with its attributes ("BeginPage Orientation=0"). PJL lines
// belong to the job headers and are left out.
std::string Spelled(const tamrix_test::StreamItem& item) {
  switch (item.kind) {
    case tamrix_test::ItemKind::PclEscape: return item.pcl.Text();
    case tamrix_test::ItemKind::XlOperator: {
      std::string text = item.xl.name;
      for (const auto& a : item.xl.attributes) {
        text += " " + a.name + "=";
        for (size_t i = 0; i < a.value.numbers.size(); ++i)
          text += (i ? "," : "") + std::to_string(static_cast<int64_t>(a.value.Num(i)));
      }
      return text;
    }
    case tamrix_test::ItemKind::FormFeed: return "FF";
    default: return std::string();
  }
}

class FamilySettingsJob : public HostJobTest {
 protected:
  // Prints three pages: `first` for page 1, `second` (a ResetPDEV) for pages 2 and 3.
  // Answers, per part of the job (0 the job start, 1-3 the pages, 4 the job end), what
  // the plug-in's callbacks wrote.
  std::vector<std::vector<std::string>> Print(const std::string& model, uint32_t kind, const JobSettings& first,
                                              const JobSettings& second) {
    tamrix_test::HostJobSetup setup;
    setup.settings = {tamrix_test::Boolean(286, false)};  // no job ticket: no cover switch
    Open(model, kind, setup);
    Apply(context_->devmode, first);
    // The PDEV is made again with the first settings, as an application's DEVMODE gives them.
    unidrv::DevmodeBytes start = context_->devmode;
    host_->DisablePdev(context_);
    EXPECT_EQ(host_->EnablePdev(printer_, u"Job printer", start, &context_), S_OK);
    unidrv::DevmodeBytes changed = context_->devmode;
    Apply(changed, second);
    HostJob job(*host_, context_, *stream_, pdl_);
    EXPECT_TRUE(job.StartDoc(u"Settings", 7));
    EXPECT_TRUE(job.PrintPage(TestPage(64, 16, 0)));
    EXPECT_TRUE(job.PrintPage(TestPage(64, 16, 3), &changed)) << job.GetError();
    EXPECT_TRUE(job.PrintPage(TestPage(64, 16, 5)));
    EXPECT_TRUE(job.EndDoc());
    decoded_ = tamrix_test::Decode(Stream());
    std::vector<std::vector<std::string>> parts(5);
    size_t part = 0;
    for (const auto& e : job.GetEvents()) {
      if (e.what == "StartPage") ++part;
      if (e.what != "callback") continue;
      // The job's start and end apart from the pages; raster callbacks left out.
      if (e.id >= 20 && e.id <= 25) continue;
      const size_t at = e.id <= 4 ? 0 : (e.id == 17 || e.id == 19) ? 4 : part;
      for (const auto& item : decoded_.items) {
        if (item.offset < e.begin || item.offset >= e.end) continue;
        const std::string text = Spelled(item);
        if (!text.empty()) parts[at].push_back(text);
      }
    }
    return parts;
  }
  // Each setting of `changes` replaces the DEVMODE's own.
  static void ChangeSettings(unidrv::DevmodeBytes& dm, const AttributeBytesIndexedList& changes) {
    VDevmode reader;
    reader.AttachToDevmode(dm.Public(), true, dm.bytes().size());
    ASSERT_TRUE(reader.IsAttached());
    reader.LoadPropertyBag();
    AttributeBytesIndexedList list;
    if (const AttributeBytesIndexedList* current = reader.GetDocPropIndexedList()) list = *current;
    for (DWORD i = 0; i < changes.GetCount(); ++i) list.SetAttributeBytes(*changes.GetAttributeBytesByIndex(i));
    reader.SetProperty(1, vdevmode_test::SettingsBlob(list));
    ASSERT_TRUE(reader.SavePropertyBag());
  }
  static void Apply(unidrv::DevmodeBytes& dm, const JobSettings& s) {
    DEVMODEW* pub = dm.Public();
    ASSERT_NE(pub, nullptr);
    pub->dmFields |= DM_DUPLEX | DM_ORIENTATION | DM_PAPERSIZE;
    pub->dmDuplex = s.duplex;
    pub->dmOrientation = s.orientation;
    pub->dmPaperSize = s.paper;
    ChangeSettings(dm, s.list);
  }

  tamrix_test::DecodedStream decoded_;
};

using Parts = std::vector<std::vector<std::string>>;

// The PCL XL page operators of one body page: the page's attributes in queue order closed
// by the product's page size, the ROP, Unidrv's page scale and colour space, EndPage.
std::vector<std::string> XlPage(const std::string& attributes, int copies) {
  return {"BeginPage " + attributes, "SetROP ROP3=204", "SetPageScale PageScale=1,1", "SetColorSpace ColorSpace=1",
          "EndPage PageCopies=" + std::to_string(copies)};
}
// A blank 8433 cover page from `source` on `size`.
std::vector<std::string> XlCover(int source, int size) {
  return {"BeginPage Orientation=0 MediaSource=" + std::to_string(source) + " MediaSize=" + std::to_string(size),
          "SetPageRotation PageAngle=90",
          "SetPageDefaultCTM",
          "SetPageOrigin PageOrigin=0,0",
          "SetPageScale PageScale=1,1",
          "SetPageRotation PageAngle=0",
          "Comment CommentData=70,88,67,67,61,48,48",  // "FXCC=00"
          "EndPage PageCopies=0"};
}
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> pieces) {
  std::vector<std::string> all;
  for (const auto& p : pieces) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Page 1: one-sided, portrait, A4, automatic tray; pages 2 and 3: long-edge duplex,
// landscape, A5. Family 8433 jobs also ask for both covers (blank front from 7155, back
// from 7156). Each part of the job carries exactly the commands of the table.
TEST_F(FamilySettingsJob, PagesFollowTheSettingsTable) {
  JobSettings first;
  SetPageSize(first.list, 6436);
  JobSettings second = first;
  second.duplex = DMDUP_VERTICAL;
  second.orientation = DMORIENT_LANDSCAPE;
  second.paper = DMPAPER_A5;
  SetPageSize(second.list, 6437);
  JobSettings firstCovers = first, secondCovers = second;
  firstCovers.list = BothCovers();
  secondCovers.list = BothCovers();
  SetPageSize(secondCovers.list, 6437);

  const std::string mono = "&b1M";
  struct Case {
    const char* model;
    uint32_t kind;
    bool covers;
    Parts expected;  // job start, pages 1-3, job end
    size_t pages;    // pages the printer makes, covers included
  };
  const Case cases[] = {
      {"GN05", 0x80, false,
       {{"E", "*t600R", "&u600D", "*r0F"},
        // page size (30), colour (31), duplex and orientation (5), raster compression (9),
        // the page's form feed (13)
        {"&l26A", mono, "*t5J", "&l0S", "&l0O", "*b0M", "FF"},
        // what the new settings changed, once
        {"&l25A", "&l1S", "&l1O", "FF"},
        {"FF"},
        {}},
       3},
      {"GN05", 0x40, false,
       {{"BeginSession UnitsPerMeasure=600,600 Measure=0 ErrorReport=3", "OpenDataSource SourceType=0 DataOrg=1"},
        XlPage("Orientation=0 SimplexPageMode=0 MediaSize=2", 1),
        // landscape turns the long-edge binding into DuplexPageMode 0
        XlPage("Orientation=1 DuplexPageMode=0 MediaSize=16", 1),
        XlPage("Orientation=1 DuplexPageMode=0 MediaSize=16", 1),
        {"CloseDataSource", "EndSession"}},
       3},
      {"GN07", 0x80, true,
       // the blank front cover: its duplex, orientation, source, size and feed
       {{"E", "*r0F", "*t600R", "&u600D", "&l0S", "&l0O", "&l5H", "&l26A", "FF"},
        // the body's set-up, source and size; at its end the back cover's source, size, feed
        {mono, "*t5J", "&l0S", "&l0O", "&l20H", "&l26A", "*b0M", "FF", "&l8H", "&l26A", "FF"},
        // the changed settings; the back cover's size follows the paper
        {"&l1S", "&l1O", "&l25A", "FF", "&l25A"},
        {"FF"},
        {}},
       5},
      {"GN07", 0x40, true,
       {{"BeginSession UnitsPerMeasure=600,600 Measure=0 ErrorReport=3", "OpenDataSource SourceType=0 DataOrg=1"},
        Join({XlCover(0x13, 2), XlPage("Orientation=0 MediaSource=1 SimplexPageMode=0 MediaSize=2", 0),
              XlCover(0x14, 2)}),
        XlPage("Orientation=1 MediaSource=1 DuplexPageMode=0 MediaSize=16", 0),
        XlPage("Orientation=1 MediaSource=1 DuplexPageMode=0 MediaSize=16", 0),
        {"CloseDataSource", "EndSession"}},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.kind == 0x80 ? " PCL 5" : " PCL XL"));
    const Parts parts =
        Print(c.model, c.kind, c.covers ? firstCovers : first, c.covers ? secondCovers : second);
    ASSERT_TRUE(decoded_.ok()) << decoded_.Dump();
    tamrix_test::ExpectOneJobFrame(decoded_, c.kind == 0x80);
    for (size_t p = 0; p < parts.size(); ++p) EXPECT_EQ(parts[p], c.expected[p]) << "part " << p;
    EXPECT_EQ(decoded_.pages.size(), c.pages) << decoded_.Dump();
    // Family 8432 names its resolution in the PJL header as well.
    if (std::string(c.model) == "GN05") {
      EXPECT_FALSE(decoded_.FindPjl("SET", "RESOLUTION").empty());
    }
    Close();
  }
}

// The stream of a PCL XL page names its paper once, in its BeginPage, with the page's
// attributes; no page attribute is handed to another operator and each page ends once.
TEST_F(FamilySettingsJob, PclXlPagesOpenAndCloseOnce) {
  for (const char* model : {"GN01", "GN03", "GN05", "GN07", "GN09", "GN11", "KP31"}) {
    SCOPED_TRACE(model);
    const Parts parts = Print(model, 0x40, {}, {});
    ASSERT_TRUE(decoded_.ok()) << decoded_.Dump();
    EXPECT_EQ(decoded_.Operators("BeginPage").size(), 3u);
    EXPECT_EQ(decoded_.Operators("EndPage").size(), 3u);
    EXPECT_EQ(decoded_.pages.size(), 3u);
    // A4: its code 2, or its name where the page names its paper (the VCPT product's).
    for (const auto* begin : decoded_.Operators("BeginPage")) {
      const tamrix_test::XlValue& size = begin->Find("MediaSize")->value;
      EXPECT_TRUE(size.numbers.size() == 1 ? size.Num() == 2 : size.Text() == "A4") << size.Text();
    }
    Close();
  }
}

// What the host finds in the plug-in's page output.
TEST(PageFraming, FindsPageOperatorsAndOpenAttributes) {
  using unidrv::PageFraming;
  const auto found = [](const std::string& bytes) {
    return PageFraming::FoundIn(unidrv::JobPdl::PclXl, reinterpret_cast<const uint8_t*>(bytes.data()),
                                bytes.size());
  };
  // Attributes waiting for their operator.
  PageFraming f = found(std::string("\xC0\x00\xF8\x28\xC0\x01\xF8\x26", 8));
  EXPECT_FALSE(f.beginPage);
  EXPECT_EQ(f.openAttributes, (std::vector<uint8_t>{0x28, 0x26}));
  // A cover page, then the body's attributes closed by the page size's BeginPage.
  f = found(std::string("\xC0\x00\xF8\x25\x43\xC1\x00\x00\xF8\x31\x44\xC0\x02\xF8\x25\x43\xC0\xCC\xF8\x2C\xB4", 21));
  EXPECT_TRUE(f.beginPage);
  EXPECT_TRUE(f.endPage);
  EXPECT_TRUE(f.openAttributes.empty());
  // An array holding 0x43 and embedded data are values, not operators.
  f = found(std::string("\xC8\xC0\x02\x43\x44\xF8\x81\x47\xFB\x02\x43\x44", 12));
  EXPECT_FALSE(f.beginPage);
  EXPECT_FALSE(f.endPage);
  // The page buffer's marker before a BeginPage is passed over.
  f = found(std::string("\x1b&n17WhImageAssist=true\xC0\x00\xF8\x25\x43", 28));
  EXPECT_TRUE(f.beginPage);
  // PCL 5 output holds no page operators.
  EXPECT_FALSE(PageFraming::FoundIn(unidrv::JobPdl::Pcl5, reinterpret_cast<const uint8_t*>("\x43"), 1).beginPage);
}

}  // namespace
