// The job ticket of a whole job: a printer with a driver data file, a model of its own
// (product id, family, print-ticket level, the device features it declares), the job's
// public DEVMODE, private settings and PDEV, and the ticket read back (the XML re-parsed
// into its feature lines).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/voempdev.h"
#include "renbase/lanfaxsettings.h"
#include "renbase/renbase.h"
#include "renbase_fixture.h"
#include "support/job_ticket.h"
#include "support/state_dir.h"
#include "v2util/productdata.h"

namespace renbase_test {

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
  bool vcptSupported = false;
  // More [DeviceFeatures] and [StringCapabilities] lines ("F673 = option 6019 : ...").
  std::string features;
  std::string strings;
};

// A model folder with the features every ticket test sets, and the product's own.
inline std::string WriteModel(const Product& p) {
  const std::string folder = tamrix_test::MakeTempDir() + "/" + p.id;
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/product.ini")
      << "[Product]\nId = " << p.id << "\nFamily = " << p.family
      << "\nColor = false\nRatedSpeed = 30\n\n[Flags]\nVCPTSupported = " << (p.vcptSupported ? "true" : "false")
      << "\n\n[Info]\n14 = Mono\nMTKVERSION = 2.4.0\nVCPT_SUPPORT = " << p.vcpt
      << "\n\n[Resolutions]\nDefault = 600x600\nOffered = 600x600\n\n"
         "[Drivers]\nKinds = 0x80, 0x40\n\n[Workflow]\nModules =\n\n"
         "[DeviceFeatures]\nF247 = bool false\nF285 = option "
      << p.family << "\nF543 = string " << p.id
      << "\nF978 = bool false\n"
         "F36 = option 7890 : 7890, 7891, 7894, 7895, 7898, 7899, 7900, 7901\n"
         "F46 = option 5420 : 5420, 5421, 5422\n"
         "F78 = string Untitled\n"
         "F960 = string\n"
         "F965 = string\n"
         "F175 = option 6800 : 6800, 6801, 6805\n"
      << p.features << (p.strings.empty() ? "" : "\n[StringCapabilities]\n") << p.strings;
  return folder;
}

// What a job brings besides its model: private settings, public DEVMODE fields, device
// settings and PDEV items are set on the fixture before Run.
struct Job {
  std::vector<AttributeBytes> docProp;
  uint64_t kind = 0x80;
  uint64_t colour = 0x1000;
  bool ticketOn = true;
  std::optional<std::u16string> address;  // devmode property 22
  std::function<void(DEVMODEW&)> devmode;
};

using tamrix_test::Blob;
using tamrix_test::ExpectLines;
using tamrix_test::Integer;
using tamrix_test::Lines;
using tamrix_test::Name;
using tamrix_test::Protected;
using tamrix_test::SavedJob;
using tamrix_test::TicketCase;
using tamrix_test::ExpectTextLines;
using tamrix_test::Values;
using Xml = tamrix_test::XmlTicket;

class TicketTest : public PrinterTest {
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

  // Runs the ticket of one job. The DEVMODE is portrait A4, one copy, simplex,
  // uncollated, in colour, unless the job changes it.
  bool Run(const Job& spec) {
    AttributeBytesIndexedList list;
    for (const auto& e : spec.docProp) list.SetAttributeBytes(e);
    list.SetAttributeBytes(Boolean(286, spec.ticketOn));
    std::vector<vdevmode_test::Entry> properties;
    if (spec.address) properties.push_back({22, vdevmode_test::TextBytes(CXString(*spec.address))});
    JobDevmode job(list, properties);
    DEVMODEW& dm = *job.buffer.devmode();
    dm.dmFields |= DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_DUPLEX |
                   DM_COLLATE | DM_COLOR;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = 9;
    dm.dmPaperWidth = 2100;
    dm.dmPaperLength = 2970;
    dm.dmCopies = 1;
    dm.dmDuplex = DMDUP_SIMPLEX;
    dm.dmCollate = DMCOLLATE_FALSE;
    dm.dmColor = DMCOLOR_COLOR;
    if (spec.devmode) spec.devmode(dm);
    output_.clear();
    return ticketing_.GenerateVpif(printer_, &dm, &pdev_, *job.settings, output_, spec.kind, spec.colour, &product_,
                                   nullptr, fax_);
  }
  bool Run(std::initializer_list<AttributeBytes> docProp, uint64_t kind = 0x80, bool ticketOn = true) {
    Job spec;
    spec.docProp = docProp;
    spec.kind = kind;
    spec.ticketOn = ticketOn;
    return Run(spec);
  }
  std::string Output() const { return std::string(output_.bytes().begin(), output_.bytes().end()); }

  Xml Parse() { return tamrix_test::ParseXmlTicket(Output()); }
  // Runs the job and answers its XML ticket.
  Xml Ticket(const Job& spec) {
    EXPECT_TRUE(Run(spec));
    return Parse();
  }

  std::string driverDir_;
  ProductData product_;
  VOemPdev pdev_;
  Ticketing ticketing_;
  ByteBuffer output_;
  LanFaxSettings* fax_ = nullptr;
};

}  // namespace renbase_test
