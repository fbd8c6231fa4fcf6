// Whole jobs through the host for controller families 8430, 8431 and 8434 in both PDLs:
// three pages with a settings change between pages 1 and 2 (ResetPDEV), decoded. The job's
// PJL settings go out once, at the job's start; each page's settings follow a table of
// what each page's settings must send, each command once and in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "complugins/settings/vdevmode_fixture.h"
#include "hostjob.h"
#include "hostprinter.h"
#include "jobframe.h"
#include "tamrixprintrun.h"
#include "support/state_dir.h"
#include "support/streamdecoder.h"
#include "v2util/printer.h"
#include "win/spooler.h"

namespace {

using tamrix_test::DecodedStream;
using tamrix_test::ItemKind;
using tamrix_test::StreamItem;
using unidrv::CorePdl;

constexpr uint32_t kColourWord = 0x800;  // a colour driver

using tamrix_test::PluginPath;

// The settings of one stretch of the job: public fields and settings-list entries.
struct PageSettings {
  SHORT orientation = DMORIENT_PORTRAIT;
  SHORT duplex = DMDUP_SIMPLEX;
  SHORT color = DMCOLOR_MONOCHROME;
  DWORD media = 6800;                                  // 477/210/175
  std::vector<std::pair<DWORD, DWORD>> options;        // top-level options
  std::vector<std::pair<DWORD, std::vector<DWORD>>> lists;
};

// The commands a decoded page carries, in order, as short texts: the PCL 5 escapes of the
// page settings that the plug-in's callbacks wrote (`ranges`: the bytes each callback
// wrote; Unidrv's own page size and units aside), PCL XL BeginPage attributes and
// EndPage copies.
std::vector<std::vector<std::string>> PageCommands(const DecodedStream& d, bool pcl5,
                                                   const std::vector<std::pair<size_t, size_t>>& ranges) {
  const auto fromPlugin = [&](size_t offset) {
    for (const auto& [begin, end] : ranges)
      if (offset >= begin && offset < end) return true;
    return false;
  };
  static const std::map<std::string, std::string> kPcl5 = {
      {"&lA", "size"}, {"&lO", "orient"}, {"&lH", "tray"}, {"&lS", "duplex"}, {"&nW", "media"},
      {"*tR", "res"},  {"&bM", "mono"},  {"*vN", "colour"}, {"*vW", "config"}, {"*oW", "render"}};
  std::vector<std::vector<std::string>> pages(1);
  for (const StreamItem& item : d.items) {
    if (pcl5 && item.kind == ItemKind::FormFeed) pages.emplace_back();
    if (pcl5 && item.kind == ItemKind::PclEscape && fromPlugin(item.offset)) {
      const std::string key = item.pcl.Key() + item.pcl.terminator;
      const auto it = kPcl5.find(key);
      if (it == kPcl5.end()) continue;
      std::string text = it->second + "=" + std::to_string(item.pcl.Int());
      if (key == "&nW") text = "media=" + std::string(item.pcl.data.begin() + 1, item.pcl.data.end());
      pages.back().push_back(text);
    }
    if (!pcl5 && item.kind == ItemKind::XlOperator) {
      if (item.xl.name == "BeginPage") {
        for (const auto& a : item.xl.attributes) {
          const std::string value = a.name == "MediaType" ? a.value.Text() : std::to_string(int(a.value.Num()));
          pages.back().push_back(a.name + "=" + value);
        }
      }
      // The page's colour space (the plug-in's, then Unidrv's own for its gray image) and
      // the colour treatment of colour pages.
      if (item.xl.name == "SetColorSpace")
        pages.back().push_back("ColorSpace=" + std::to_string(int(item.xl.Find("ColorSpace")->value.Num())));
      if (item.xl.name == "SetColorTreatment") pages.back().push_back("SetColorTreatment");
      if (item.xl.name == "EndPage") {
        pages.back().push_back("copies=" + std::to_string(int(item.xl.Find("PageCopies")->value.Num())));
        pages.emplace_back();
      }
    }
  }
  pages.pop_back();  // after the last page's end
  return pages;
}

// The PJL lines of the job's settings (the language entry and job end aside).
std::vector<std::string> JobLines(const DecodedStream& d) {
  std::vector<std::string> lines;
  for (const StreamItem& item : d.items) {
    if (item.kind != ItemKind::Pjl || item.pjl.command == "ENTER" || item.pjl.command == "EOJ") continue;
    lines.push_back(item.text);
  }
  return lines;
}

class FamilyJobTest : public ::testing::Test {
 protected:
  void TearDown() override { Close(); }

  // A printer of `model` whose job starts with `first`.
  void Open(const std::string& model, uint32_t kind, const PageSettings& first) {
    Close();
    unidrv::PrinterSetup setup;
    setup.name = u"Family printer";
    setup.model = model;
    setup.driverKind = kind & 0xC0;
    std::string error;
    ASSERT_TRUE(unidrv::InstallPrinter(setup, nullptr, &error)) << error;
    printer_ = unidrv::OpenHostPrinter(setup.name);
    ASSERT_NE(printer_, nullptr);
    pdl_ = (kind & 0x80) ? CorePdl::Pcl5 : CorePdl::PclXl;
    host_ = std::make_unique<unidrv::PluginHost>(pdl_, (kind & kColourWord) != 0);
    ASSERT_TRUE(host_->Load(PluginPath())) << host_->GetError();
    ASSERT_EQ(host_->Start(), S_OK) << host_->GetError();
    ASSERT_EQ(host_->MakeDefaultDevmode(printer_, &defaults_), S_OK);
    unidrv::DevmodeBytes dm = With(first);
    ASSERT_EQ(host_->EnablePdev(printer_, setup.name, dm, &context_), S_OK);
    stream_ = unidrv::RasterStream::Make((kind & 0x80) ? unidrv::JobPdl::Pcl5 : unidrv::JobPdl::PclXl, 600, 6436,
                                         210, 297);
  }
  // The default DEVMODE with `s`.
  unidrv::DevmodeBytes With(const PageSettings& s) {
    unidrv::DevmodeBytes dm = defaults_;
    DEVMODEW* pub = dm.Public();
    pub->dmFields |= DM_ORIENTATION | DM_DUPLEX | DM_COLOR | DM_COPIES | DM_COLLATE | DM_PAPERSIZE;
    pub->dmOrientation = s.orientation;
    pub->dmDuplex = s.duplex;
    pub->dmColor = s.color;
    pub->dmCopies = 1;
    pub->dmCollate = DMCOLLATE_TRUE;
    pub->dmPaperSize = 9;  // A4
    pub->dmPaperWidth = 2100;
    pub->dmPaperLength = 2970;
    VDevmode reader;
    reader.AttachToDevmode(pub, true, dm.bytes().size());
    EXPECT_TRUE(reader.IsAttached());
    reader.LoadPropertyBag();
    AttributeBytesIndexedList list;
    if (const AttributeBytesIndexedList* current = reader.GetDocPropIndexedList()) list = *current;
    AttributeBytesIndexedList media;
    media.SetAttributeBytes(175, AttributeBytesOptionValue(s.media));
    AttributeBytesIndexedList job;
    job.SetAttributeBytes(210, media);
    list.SetAttributeBytes(477, job);
    for (const auto& [f, v] : s.options) list.SetAttributeBytes(f, AttributeBytesOptionValue(v));
    for (const auto& [f, v] : s.lists) list.SetAttributeBytes(f, AttributeBytesValueListValue(v));
    reader.SetProperty(1, vdevmode_test::SettingsBlob(list));
    EXPECT_TRUE(reader.SavePropertyBag());
    return dm;
  }
  // Three pages: `first` on page 1, `second` from page 2 on.
  DecodedStream RunJob(const PageSettings& second) {
    unidrv::HostJob job(*host_, context_, *stream_, pdl_);
    const unidrv::DevmodeBytes changed = With(second);
    EXPECT_TRUE(job.StartDoc(u"Three pages", 7));
    EXPECT_TRUE(job.PrintPage(tamrix_test::TestPage(64, 16, 0)));
    EXPECT_TRUE(job.PrintPage(tamrix_test::TestPage(64, 16, 3), &changed)) << job.GetError();
    EXPECT_TRUE(job.PrintPage(tamrix_test::TestPage(64, 16, 5)));
    EXPECT_TRUE(job.EndDoc());
    ranges_.clear();
    for (const auto& e : job.GetEvents())
      if (e.what == "callback") ranges_.emplace_back(e.begin, e.end);
    const auto& b = host_->GetDriverUni().GetSpoolBytes();
    return tamrix_test::Decode(std::string(b.begin(), b.end()));
  }
  void Close() {
    if (host_) {
      if (context_) host_->DisablePdev(context_);
      host_->Stop();
      host_->Unload(true);
      host_.reset();
    }
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
  }

  HANDLE printer_ = nullptr;
  CorePdl pdl_ = CorePdl::Pcl5;
  unidrv::DevmodeBytes defaults_;
  std::vector<std::pair<size_t, size_t>> ranges_;  // the stream bytes of each callback
  std::unique_ptr<unidrv::PluginHost> host_;
  std::unique_ptr<unidrv::DeviceContext> context_;
  std::unique_ptr<unidrv::RasterStream> stream_;
};

// The expected lines, in this order, among the job's lines, each as often as the table says.
void ExpectEachOnceInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const std::string& want : expected) {
    // A line the table names n times is there n times.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), want), std::count(expected.begin(), expected.end(), want))
        << want;
    const auto it = std::find(lines.begin() + std::min(at, lines.size()), lines.end(), want);
    EXPECT_NE(it, lines.end()) << want << " out of order";
    if (it != lines.end()) at = static_cast<size_t>(it - lines.begin()) + 1;
  }
}

struct FamilyCase {
  const char* model;
  uint32_t kind;
  PageSettings first, second;
  std::vector<std::string> jobLines;
  std::vector<std::vector<std::string>> pages;
};

// Page 1: portrait, one-sided, monochrome, plain paper, the automatic tray. From page 2:
// landscape, long-edge duplex, colour, transparencies.
PageSettings First(std::vector<std::pair<DWORD, DWORD>> options, std::vector<std::pair<DWORD, std::vector<DWORD>>> lists = {}) {
  PageSettings s;
  s.options = std::move(options);
  s.lists = std::move(lists);
  return s;
}
PageSettings Second(PageSettings s) {
  s.orientation = DMORIENT_LANDSCAPE;
  s.duplex = DMDUP_VERTICAL;
  s.color = DMCOLOR_COLOR;  // on colour models
  s.media = 6801;
  return s;
}

TEST_F(FamilyJobTest, PageSettingsFollowTheTableAcrossASettingsChange) {
  // Family 8430: output bin, economy, edge-to-edge, job offset, staple and punch.
  const PageSettings a = First({{139, 6386}, {150, 8390}, {52, 5470}, {311, 8011}}, {{147, {6362}}, {144, {6254, 6270}}});
  const std::vector<std::string> aLines = {
      "@PJL SET OUTBIN=OPTIONALOUTPUTBIN2",
      "@PJL SET QTY=1",
      "@PJL SET VEDGETOEDGE=ON",
      "@PJL SET JOBOFFSET=SET",
      "@PJL SET RESOLUTION=1200",
      "@PJL SET ECONOMODE=OFF",
      "@PJL SET OUTBIN=OPTIONALOUTPUTBIN2",
      "@PJL SET FINISH=STAPLEFRONT",
      "@PJL SET OUTBIN=OPTIONALOUTPUTBIN2",
      "@PJL SET VPUNCH=ON",
      "@PJL SET VPUNCHHOLES=2",
  };
  // Families 8431 and 8434: the OID dialect.
  const PageSettings b = First({{139, 6384}, {154, 7102}, {706, 9587}}, {{147, {6362}}});
  // Job lines at callback 1, then the comments at callback 2.
  const std::vector<std::string> bPcl5Lines = {
      "@PJL SET RESOLUTION=600",
      "@PJL SET COPIES=1",
      "@PJL SET JOBOFFSET=ON",
      "@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_TYPE \"Standard\";",
      "@PJL COMMENT OID_ATT_OUTPUT OID_VAL_OUTPUT_PAGE_COLLATE;",
      "@PJL COMMENT OID_ATT_OUTPUT_BINS OID_VAL_OUTPUT_BIN_STACKER;",
      "@PJL COMMENT OID_ATT_START_SHEET OID_VAL_JOB_SHEET_FULL;",
      "@PJL COMMENT OID_ATT_OUTPUT_FACE_UP TRUE;",
      "@PJL COMMENT OID_ATT_DEFAULT_MEDIUM_COLOUR \"Unspecified\";",
  };
  std::vector<std::string> bXlLines = bPcl5Lines;
  bXlLines.erase(bXlLines.begin() + 1);  // copies go in EndPage on these products
  std::vector<std::string> ePcl5Lines = bPcl5Lines;
  ePcl5Lines.erase(ePcl5Lines.begin() + 3);  // the medium goes as a PCL 5 escape
  std::vector<std::string> eXlLines = bXlLines;
  eXlLines.erase(eXlLines.begin());    // no PJL resolution line
  eXlLines.erase(eXlLines.begin() + 1);  // the medium goes in BeginPage
  // Rule 3 commands go out again only when a rebuild changed them; PCL XL BeginPage
  // attributes go with every page, the 8430 MediaType only with pages whose rebuild
  // changed it. Families 8431 and 8434 send the orientation at two callbacks.
  const std::vector<std::string> xlMono = {"ColorSpace=1", "ColorSpace=1"};  // the plug-in's, Unidrv's
  const auto xlPage = [](std::vector<std::string> attributes, std::vector<std::string> colour) {
    attributes.insert(attributes.end(), colour.begin(), colour.end());
    attributes.push_back("copies=1");
    return attributes;
  };
  const std::vector<std::string> a1 = {"Orientation=0", "MediaSource=1", "MediaType=Paper", "SimplexPageMode=0",
                                       "MediaSize=2"};
  const std::vector<std::string> a2 = {"Orientation=1", "MediaSource=1", "MediaType=Transparency",
                                       "DuplexPageMode=0", "MediaSize=2"};
  const std::vector<std::string> a3 = {"Orientation=1", "MediaSource=1", "DuplexPageMode=0", "MediaSize=2"};
  const std::vector<std::string> b1 = {"Orientation=0", "MediaSource=1", "SimplexPageMode=0", "MediaSize=2"};
  const std::vector<std::string> b2 = {"Orientation=1", "MediaSource=1", "DuplexPageMode=0", "MediaSize=2"};
  const std::vector<std::string> e1 = {"Orientation=0", "MediaSource=1", "MediaSize=2", "MediaType=Plain",
                                       "SimplexPageMode=0"};
  const std::vector<std::string> e2 = {"Orientation=1", "MediaSource=1", "MediaSize=2", "MediaType=Transparency",
                                       "DuplexPageMode=0"};
  const std::vector<std::string> xlColour = {"ColorSpace=2", "SetColorTreatment", "ColorSpace=1"};
  const FamilyCase cases[] = {
      {"GN01", 0x80, a, Second(a), aLines,
       {{"res=600", "size=26", "mono=1", "duplex=0", "orient=0", "media=Paper", "tray=7"},
        {"duplex=1", "orient=1", "media=Transparency"},
        {}}},
      {"GN01", 0x40, a, Second(a), aLines, {xlPage(a1, xlMono), xlPage(a2, xlMono), xlPage(a3, xlMono)}},
      {"GN02", 0x880, a, Second(a), aLines,
       {{"res=600", "size=26", "mono=1", "duplex=0", "orient=0", "media=Paper", "tray=7"},
        {"colour=1", "config=6", "render=3", "duplex=1", "orient=1", "media=Transparency"},
        {}}},
      {"GN02", 0x840, a, Second(a), aLines,
       {xlPage(a1, xlMono), xlPage(a2, {"ColorSpace=2", "ColorSpace=1"}), xlPage(a3, {"ColorSpace=2", "ColorSpace=1"})}},
      {"GN03", 0x80, b, Second(b), bPcl5Lines,
       {{"res=600", "size=26", "mono=1", "duplex=0", "orient=0", "orient=0", "tray=0"},
        {"duplex=1", "orient=1", "orient=1"},
        {}}},
      {"GN04", 0x840, b, Second(b), bXlLines, {xlPage(b1, xlMono), xlPage(b2, xlColour), xlPage(b2, xlColour)}},
      {"GN09", 0x80, b, Second(b), ePcl5Lines,
       {{"res=600", "size=26", "orient=0", "duplex=0", "media=Plain", "tray=7", "orient=0"},
        {"orient=1", "duplex=1", "media=Transparency", "orient=1"},
        {}}},
      {"GN10", 0x880, b, Second(b), ePcl5Lines,
       {{"res=600", "size=26", "orient=0", "duplex=0", "mono=1", "config=6", "render=3", "media=Plain", "tray=7",
         "orient=0"},
        {"orient=1", "duplex=1", "colour=1", "config=6", "render=3", "media=Transparency", "orient=1"},
        {}}},
      {"GN10", 0x840, b, Second(b), eXlLines,
       {xlPage(e1, {"ColorSpace=1", "SetColorTreatment", "ColorSpace=1"}), xlPage(e2, xlColour),
        xlPage(e2, xlColour)}},
  };
  for (const FamilyCase& c : cases) {
    SCOPED_TRACE(std::string(c.model) + ((c.kind & 0x80) ? " PCL 5" : " PCL XL"));
    Open(c.model, c.kind, c.first);
    const DecodedStream d = RunJob(c.second);
    ASSERT_TRUE(d.ok()) << d.Dump();
    tamrix_test::ExpectOneJobFrame(d, (c.kind & 0x80) != 0);
    ExpectEachOnceInOrder(JobLines(d), c.jobLines);
    EXPECT_EQ(PageCommands(d, (c.kind & 0x80) != 0, ranges_), c.pages) << d.Dump();
    Close();
  }
}

}  // namespace
