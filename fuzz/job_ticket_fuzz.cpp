// Fuzz target: the job ticket built from what a job brings from outside: the private
// devmode's settings and properties and the PDEV items that escapes and client job data
// may write.
//
// Input: byte 0 picks the driver kind (bit 0: PCL 5 or PCL XL), the ticket's form (bit 1:
// the "%VLT" text ticket, else XML) and how the settings arrive (bit 2: the rest's first
// part is the stored settings blob as it stands; else records, each a u16 feature, a kind
// byte (option, integer, boolean, text, value list, collection of the next record) and a
// length byte with that many value bytes). The parts are split at "\n====\n": settings,
// PDEV items (records of an id byte, a length byte and the bytes; ids the plug-in keeps
// for itself are skipped, as the escapes refuse them) and the client address (property
// 22, UTF-8).
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/voempdev.h"
#include "fuzz_state.h"
#include "renbase/renbase.h"
#include "settings/vdevmode.h"
#include "v2util/attributebytes.h"
#include "v2util/crc32.h"
#include "v2util/devicesettings.h"
#include "v2util/persistentattributes.h"
#include "v2util/printdriver.h"
#include "v2util/productdata.h"
#include "win/littleendian.h"

namespace {

class Ticketing : public RenBase {
 public:
  HRESULT PostSpoolFileHook(PDEVOBJ, PDEVOEM, const CXString&) override { return S_OK; }
  void ReservedOperation() override {}
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A model with the features the ticket's inputs read, and a printer whose driver folder
// holds its data file; made once.
struct Setup {
  HANDLE printer = nullptr;
  ProductData product;
  Setup() {
    const std::string base = fuzz_support::StateDirectory();
    const std::string model = base + "/TK01", driver = base + "/driver";
    mkdir(model.c_str(), 0700);
    mkdir(driver.c_str(), 0700);
    WriteFile(model + "/product.ini",
              "[Product]\nId = TK01\nFamily = 8430\nColor = false\nRatedSpeed = 30\n\n[Flags]\nVCPTSupported = false\n\n"
              "[Info]\n14 = Mono\nMTKVERSION = 2.4.0\nVCPT_SUPPORT = 0.5\n\n[Resolutions]\nDefault = 600x600\n"
              "Offered = 600x600\n\n[Drivers]\nKinds = 0x80, 0x40\n\n[Workflow]\nModules =\n\n[DeviceFeatures]\n"
              "F247 = bool false\nF285 = option 8430\nF543 = string TK01\nF978 = bool false\n"
              "F36 = option 7890 : 7890, 7891, 7894, 7895, 7898, 7899, 7900, 7901\nF46 = option 5420 : 5420, 5421, 5422\n"
              "F78 = string Untitled\nF960 = string\nF965 = string\nF175 = option 6800 : 6800, 6801, 6805\n"
              "F639 = option 8795 : 8795\nF63 = option 5530 : 5530, 5531, 5532\nF736 = string\n"
              "F800 = option 9790 : 9790\nF43 = integer 1\nF82 = string\n\n[StringCapabilities]\n"
              "638 = 4..8 0123456789\n202/203/640 = 4..8 0123456789\n");
    WriteFile(driver + "/TK01.GPD", "*GPDFileName: \"TK01.GPD\"\n");
    if (!product.LoadFromFolder(model)) std::abort();
    winstub::PrinterDefinition def;
    def.name = u"Ticket Printer";
    def.port = u"IP_10.0.0.8";
    def.driverName = u"Velto Universal PCL";
    def.driverDirectory = driver;
    def.model = "TK01";
    def.owner = u"alice";
    if (!winstub::DefinePrinter(def)) std::abort();
    std::u16string name = def.name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(name.data(), &printer, &defaults)) std::abort();
  }
};

Setup& TheSetup() {
  static Setup* setup = new Setup();
  return *setup;
}

// One setting from its record; advances `p`. False when the bytes end.
bool NextSetting(const uint8_t*& p, const uint8_t* end, AttributeBytesIndexedList& list, int depth) {
  if (end - p < 4) return false;
  const DWORD feature = DWORD{p[0]} | DWORD{p[1]} << 8;
  const uint8_t kind = p[2] % 6;
  const size_t length = std::min<size_t>(p[3], static_cast<size_t>(end - p - 4));
  const uint8_t* v = p + 4;
  p += 4 + length;
  DWORD word = 0;
  std::memcpy(&word, v, std::min<size_t>(length, 4));
  switch (kind) {
    case 0:
      list.SetAttributeBytes(feature, AttributeBytesOptionValue(word));
      break;
    case 1:
      list.SetAttributeBytes(feature, AttributeBytesIntegerValue(static_cast<LONG>(word)));
      break;
    case 2:
      list.SetAttributeBytes(feature, AttributeBytesBooleanValue(word != 0));
      break;
    case 3:
      list.SetAttributeBytes(
          feature, AttributeBytesStringValue(CXString::FromUtf8(std::string(reinterpret_cast<const char*>(v), length))));
      break;
    case 4: {
      std::vector<DWORD> ids;
      for (size_t i = 0; i + 2 <= length; i += 2) ids.push_back(5000u + (v[i] | v[i + 1] << 8));
      list.SetAttributeBytes(feature, AttributeBytesValueListValue(std::move(ids)));
      break;
    }
    default: {
      AttributeBytesIndexedList inner;
      if (depth < 3) NextSetting(p, end, inner, depth + 1);
      list.SetAttributeBytes(feature, AttributeBytesCollectionValue(inner));
      break;
    }
  }
  return true;
}

// The private part's bag: property 1 the settings blob, property 22 the client address.
void WriteBag(BYTE* part, const ByteBuffer& blob, const CXString& address) {
  std::memset(part + VDevmode::kCrcOffset, 0, VDevmode::kDataSize);
  std::vector<std::pair<WORD, ByteBuffer>> entries = {{1, blob}};
  if (!address.IsEmpty()) entries.push_back({22, ByteBuffer(address)});
  WORD count = 0;
  DWORD offset = VDevmode::kEntriesOffset;
  for (const auto& [id, value] : entries) {
    if (offset + 4 + value.getDword() > VDevmode::kPartSize) continue;
    LittleEndian::WriteWord(part + offset, id);
    LittleEndian::WriteWord(part + offset + 2, static_cast<WORD>(value.getDword()));
    if (value.getDword()) std::memcpy(part + offset + 4, value.getLpbyte(), value.getDword());
    offset += 4 + value.getDword();
    ++count;
  }
  LittleEndian::WriteWord(part + VDevmode::kBagOffset, count);
  LittleEndian::WriteDword(part + VDevmode::kCrcOffset, Crc32::GetCrc(part + VDevmode::kBagOffset, VDevmode::kBagBytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16 * 1024) return 0;
  Setup& setup = TheSetup();
  const uint8_t pick = data[0];
  std::string settingsPart, rest, itemsPart, addressPart;
  fuzz_support::Split(data + 1, size - 1, settingsPart, rest);
  fuzz_support::Split(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), itemsPart, addressPart);

  ByteBuffer blob;
  if (pick & 4) {
    blob = ByteBuffer(reinterpret_cast<const BYTE*>(settingsPart.data()), static_cast<DWORD>(settingsPart.size()));
  } else {
    AttributeBytesIndexedList docProp;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(settingsPart.data());
    const uint8_t* end = p + settingsPart.size();
    while (NextSetting(p, end, docProp, 0)) {
    }
    PersistentAttributes attributes;
    attributes.SetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId(), docProp);
    blob = attributes.GetPersistentAttributesState();
  }

  AttributeBytesIndexedList device;
  AttributeBytesIndexedList format;
  format.SetAttributeBytes(546, AttributeBytesOptionValue(pick & 2 ? 8701 : 8700));
  device.SetAttributeBytes(926, AttributeBytesCollectionValue(format));
  DeviceSettingsManager::StoreDeviceSettings(setup.printer, device);
  const uint64_t kind = pick & 1 ? 0x40 : 0x80;
  PrintDriver::SetDriverCapabilityWord(setup.printer, kind);

  // The usual DEVMODE: 220 public bytes, Unidrv's 16 private bytes naming the part's offset.
  constexpr WORD kUnidrvBytes = 16;
  const WORD extra = static_cast<WORD>(kUnidrvBytes + VDevmode::kPartSize);
  std::vector<BYTE> buffer(220 + extra);
  auto* dm = reinterpret_cast<DEVMODEW*>(buffer.data());
  dm->dmSize = 220;
  dm->dmDriverExtra = extra;
  dm->dmSpecVersion = DM_SPECVERSION;
  LittleEndian::WriteWord(buffer.data() + 220 + 8, kUnidrvBytes);
  dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_DUPLEX | DM_COLLATE |
                 DM_COLOR;
  dm->dmOrientation = pick & 8 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  dm->dmPaperSize = 9;
  dm->dmPaperWidth = 2100;
  dm->dmPaperLength = 2970;
  dm->dmCopies = static_cast<short>(1 + (pick >> 4));
  dm->dmDuplex = DMDUP_SIMPLEX;
  dm->dmColor = DMCOLOR_MONOCHROME;
  BYTE* part = buffer.data() + 220 + kUnidrvBytes;
  VDevmode::ClearOemDevmode(part);
  WriteBag(part, blob, CXString::FromUtf8(addressPart));
  VDevmode settings(dm);

  VOemPdev pdev;
  pdev.SetItemString(PdevItemId::DocumentName, CXString(u"Report.pdf"));
  const uint8_t* p = reinterpret_cast<const uint8_t*>(itemsPart.data());
  const uint8_t* end = p + itemsPart.size();
  while (end - p >= 2) {
    const LONG id = p[0];
    const size_t length = std::min<size_t>(p[1], static_cast<size_t>(end - p - 2));
    if (VOemPdev::IsWritableFromOutside(id)) pdev.SetItem(id, ByteBuffer(p + 2, static_cast<DWORD>(length)));
    p += 2 + length;
  }

  Ticketing ticketing;
  ByteBuffer output;
  try {
    ticketing.GenerateVpif(setup.printer, dm, &pdev, settings, output, kind, 0x1000, &setup.product, nullptr, nullptr);
  } catch (...) {
    // The utility library refuses some inputs by throwing; in the plug-in its guard
    // around every entry point catches them. Memory faults still stop the run.
  }
  return 0;
}
