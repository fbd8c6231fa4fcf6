// The job ticket of a whole job: a printer with a driver data file, a model of its own
// (product id, family, print-ticket level, the device features it declares), the job's
// public DEVMODE, private settings and PDEV, and the ticket read back (the XML re-parsed
// into its feature lines).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstring>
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
#include "support/state_dir.h"
#include "v2core/identifiers.h"
#include "v2util/dataencrypter.h"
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

// The XML ticket re-parsed: root attributes and every feature element by path.
struct Xml {
  std::string featureSet, form;
  std::multimap<std::string, std::string> features;
  // The one value at `path`, or nullopt when the ticket has no line for it.
  std::optional<std::string> At(const std::string& path) const {
    auto [first, last] = features.equal_range(path);
    if (first == last) return std::nullopt;
    EXPECT_EQ(std::distance(first, last), 1) << path;
    return first->second;
  }
};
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
      // A media type is written as an element of its own: its text is the value.
      const pugi::xml_node media = f.child("media-type");
      xml.features.emplace(f.attribute("path").value(), media ? media.text().get() : f.text().get());
    }
    return xml;
  }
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

inline AttributeBytes Integer(DWORD f, LONG v) { return AttributeBytes(f, AttributeBytesIntegerValue(v)); }
inline AttributeBytes Values(DWORD f, std::vector<DWORD> ids) {
  return AttributeBytes(f, AttributeBytesValueListValue(std::move(ids)));
}

// The ticket's text of an option value (the model's name of it).
inline std::string Name(int32_t value) { return ValueId(value).GetValueName().GetAsUtf8(); }

// The ticket's form of a passcode: the printer form of the text, written as hex.
inline std::string Protected(const char16_t* text) {
  const ByteBuffer printerForm = DataEncrypter::EncryptStringWithVeltoSimple1(CXString(text));
  std::string hex;
  for (BYTE b : printerForm.bytes()) {
    static const char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  return hex;
}

inline AttributeBytes Bytes(DWORD f, const char* ansi) {
  return AttributeBytes(f, AttributeBytesDataBlobValue(ByteBuffer(reinterpret_cast<const BYTE*>(ansi),
                                                                  static_cast<DWORD>(std::strlen(ansi)))));
}
// A saved-job collection with one entry.
inline AttributeBytes SavedJob(std::vector<AttributeBytes> entry, DWORD disposition = 5531) {
  AttributeBytesIndexedList members;
  for (const auto& e : entry) members.SetAttributeBytes(e);
  return Collection(202, List({Option(63, disposition), Collection(203, List({Collection(0, members)}))}));
}

// Expected lines of a ticket: a value, or absent (nullopt).
using Lines = std::map<std::string, std::optional<std::string>>;

// Checks each expected line of `xml`.
inline void ExpectLines(const Xml& xml, const Lines& expected) {
  for (const auto& [path, value] : expected) {
    EXPECT_EQ(xml.At(path), value) << "line " << path;
  }
}

}  // namespace renbase_test
