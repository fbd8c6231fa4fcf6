// The job ticket of a whole job: a printer with a driver data file, a product of its own,
// the job's private devmode and PDEV, and the ticket read back (the XML re-parsed).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "common/voempdev.h"
#include "renbase/renbase.h"
#include "renbase_fixture.h"
#include "support/state_dir.h"
#include "v2util/executioncontext.h"
#include "v2util/productdata.h"

namespace {

using namespace renbase_test;
using ::testing::HasSubstr;
using ::testing::Not;

// A RenBase as the plug-in object is one (nothing of the spool writer is used here).
class Ticketing : public RenBase {
 public:
  HRESULT PostSpoolFileHook(PDEVOBJ, PDEVOEM, const CXString&) override { return S_OK; }
  void ReservedOperation() override {}
};

struct Product {
  const char* id = "TK01";
  int family = 8430;
  const char* vcpt = "0.5";
};

// A model folder with the features the ticket tests set.
std::string WriteModel(const Product& p) {
  const std::string folder = tamrix_test::MakeTempDir() + "/" + p.id;
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/product.ini") << "[Product]\nId = " << p.id << "\nFamily = " << p.family
                                          << "\nColor = false\nRatedSpeed = 30\n\n[Info]\n14 = Mono\nVCPT_SUPPORT = "
                                          << p.vcpt
                                          << "\n\n[Resolutions]\nDefault = 600x600\nOffered = 600x600\n\n"
                                             "[Drivers]\nKinds = 0x80, 0x40\n\n[Workflow]\nModules =\n\n"
                                             "[DeviceFeatures]\nF247 = bool false\nF285 = option "
                                          << p.family << "\nF543 = string " << p.id
                                          << "\nF978 = bool false\n"
                                             "F36 = option 7890 : 7890, 7891, 7894, 7899\n"
                                             "F46 = option 5420 : 5420, 5421, 5422\n"
                                             "F78 = string Untitled\n"
                                             "F960 = string none\n"
                                             "F965 = string none\n"
                                             "F175 = option 6800 : 6800, 6801, 6805\n";
  return folder;
}

class GenerateVpif : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    // A printer whose driver folder holds the model's data file.
    driverDir_ = tamrix_test::MakeTempDir();
    winstub::PrinterDefinition def;
    ASSERT_TRUE(winstub::FindPrinter(kPrinterName, &def));
    def.driverDirectory = driverDir_;
    def.model = "TK01";
    ASSERT_TRUE(winstub::DefinePrinter(def));
    std::ofstream(driverDir_ + "/TK01.GPD") << "*GPDFileName: \"TK01.GPD\"\n";
    SetKindWord(0x80);
    pdev_.SetItemString(PdevItemId::DocumentName, CXString(u"Report.pdf"));
  }
  void UseProduct(const Product& p) { ASSERT_TRUE(product_.LoadFromFolder(WriteModel(p))) << product_.GetLoadError(); }
  void TicketFormat(DWORD value) { StoreDevice(List({Collection(926, List({Option(546, value)}))})); }

  // The job's settings: the ticket switch on and the given DocProp entries.
  bool Run(std::initializer_list<AttributeBytes> docProp, uint64_t kind = 0x80, bool ticketOn = true) {
    AttributeBytesIndexedList list = List(docProp);
    list.SetAttributeBytes(Boolean(286, ticketOn));
    JobDevmode job(list);
    output_.clear();
    return ticketing_.GenerateVpif(printer_, job.buffer.devmode(), &pdev_, *job.settings, output_, kind, 0x1000,
                                   &product_, nullptr, nullptr);
  }
  std::string Output() const { return std::string(output_.bytes().begin(), output_.bytes().end()); }
  // The XML ticket re-parsed: root attributes and every feature element by path.
  struct Xml {
    std::string featureSet, form;
    std::multimap<std::string, std::string> features;
  };
  Xml Parse() {
    pugi::xml_document doc;
    const std::string text = Output();
    pugi::xml_parse_result ok = doc.load_buffer(text.data(), text.size());
    EXPECT_TRUE(ok) << ok.description() << "\n" << text;
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    Xml xml;
    pugi::xml_node root = doc.child("job-ticket");
    EXPECT_TRUE(root);
    xml.featureSet = root.attribute("feature-set").value();
    xml.form = root.attribute("form").value();
    for (pugi::xml_node f : root.children("feature")) {
      xml.features.emplace(f.attribute("path").value(), f.text().get());
    }
    return xml;
  }

  std::string driverDir_;
  ProductData product_;
  VOemPdev pdev_;
  Ticketing ticketing_;
  ByteBuffer output_;
};

TEST_F(GenerateVpif, SwitchOffOrNoModelGivesNoTicket) {
  UseProduct({});
  EXPECT_FALSE(Run({Text(78, u"t")}, 0x80, /*ticketOn=*/false));
  EXPECT_TRUE(output_.isEmpty());
  std::filesystem::remove(driverDir_ + "/TK01.GPD");  // the model cannot be populated
  EXPECT_FALSE(Run({Text(78, u"t")}));
  EXPECT_TRUE(output_.isEmpty());
  EXPECT_TRUE(UtilitiesDllPerThreadStorage::GetExecutionContextStack().IsEmpty());
}

TEST_F(GenerateVpif, TextTicketWhenTheDeviceAsksForIt) {
  UseProduct({});
  for (auto [format, text] : {std::pair{8701u, true}, std::pair{8700u, false}}) {
    TicketFormat(format);
    ASSERT_TRUE(Run({Text(78, u"Q3 \"final\"\n@PJL SET HOLD=ON"), Option(46, 5421)}));
    if (!text) {
      EXPECT_THAT(Output(), HasSubstr("<job-ticket"));
      continue;
    }
    const std::string ticket = Output();
    EXPECT_EQ(ticket.rfind("%VLTbegin: 001.0300\n%VLTtitle: Q3 final@PJL SET HOLD=ON\n", 0), 0u) << ticket;
    EXPECT_THAT(ticket, HasSubstr("\n%VLTrequirements: duplex\n"));
    EXPECT_THAT(ticket, Not(HasSubstr("\n@PJL")));
  }
}

TEST_F(GenerateVpif, FeatureSetFollowsTheJobTypeAndPasscodesNeverLeave) {
  UseProduct({});
  struct Case {
    DWORD jobType;
    const char* set;
  } cases[] = {{7894, "228"}, {7899, "218"}, {7890, "218"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jobType);
    ASSERT_TRUE(Run({Option(36, c.jobType), Text(960, u"4711secret"), Text(965, u"0815secret"),
                     Text(78, u"Budget \"Q3\"\n@PJL EOJ")}));
    const Xml xml = Parse();
    EXPECT_EQ(xml.featureSet, c.set);
    EXPECT_THAT(Output(), Not(HasSubstr("secret")));
    EXPECT_EQ(xml.features.count("960"), 0u);
    EXPECT_EQ(xml.features.count("965"), 0u);
    ASSERT_EQ(xml.features.count("78"), 1u);
    EXPECT_EQ(xml.features.find("78")->second, "Budget \"Q3\"@PJL EOJ");  // one value, controls gone
  }
}

TEST_F(GenerateVpif, EncodingByTicketLevelAndDriverKind) {
  struct Case {
    const char* vcpt;
    uint64_t kind;
    const char* form;
  } cases[] = {{"1.0", 0x80, "2"}, {"1.5", 0x40, "2"}, {"1.0", 0x400, "1"}, {"0.5", 0x80, "1"}, {"n/a", 0x80, "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.vcpt) + " " + std::to_string(c.kind));
    UseProduct({.vcpt = c.vcpt});
    ASSERT_TRUE(Run({}, c.kind));
    EXPECT_EQ(Parse().form, c.form);
  }
}

TEST_F(GenerateVpif, KP31ReadsMediaTypesByName) {
  const auto media = [](DWORD type) { return Collection(210, List({Option(175, type)})); };
  const auto current = [](DWORD type) { return Collection(477, List({Collection(210, List({Option(175, type)}))})); };
  for (const char* id : {"KP31", "TK01"}) {
    SCOPED_TRACE(id);
    UseProduct({.id = id, .family = 8433, .vcpt = "1.0"});
    ASSERT_TRUE(Run({media(6805), current(6801)}));
    const std::string xml = Output();
    const bool kp31 = std::string(id) == "KP31";
    EXPECT_EQ(xml.find(R"(syntax="keyword")") == std::string::npos, kp31) << xml;
    size_t byName = 0;
    for (size_t at = 0; (at = xml.find(R"(<media-type syntax="name">)", at)) != std::string::npos; ++at) ++byName;
    EXPECT_EQ(byName, kp31 ? 2u : 0u) << xml;
    Parse();
  }
  // The text ticket is never rewritten.
  UseProduct({.id = "KP31", .family = 8433, .vcpt = "1.0"});
  TicketFormat(8701);
  ASSERT_TRUE(Run({media(6805)}));
  EXPECT_THAT(Output(), HasSubstr("%VLTpaperType-opacity: opaque\n"));
}

}  // namespace
