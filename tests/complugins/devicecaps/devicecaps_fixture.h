// Test helpers for MSDeviceCapabilities: a printer of a catalogue model in the stand-in
// spooler, its data model (the product's DeviceInterface beside the capability object),
// readers of the group payloads, and a settings reader holding stored groups.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devicecaps/msdevicecapabilities.h"
#include "support/state_dir.h"
#include "support/test_printer.h"
#include "v2core/datamodelmanager.h"
#include "v2core/deviceinterface.h"
#include "v2core/mediahandler.h"
#include "v2util/attributebytes.h"
#include "v2util/crc32.h"
#include "v2util/operatingsystem.h"
#include "v2util/persistentattributes.h"
#include "v2util/productdata.h"
#include "v2util/productstringloader.h"
#include "win/environment.h"
#include "win/spooler.h"

namespace caps_test {

inline DWORD U32(const ByteBuffer& b, DWORD at) {
  DWORD v = 0;
  std::memcpy(&v, b.getLpbyte() + at, 4);
  return v;
}
inline uint16_t U16(const ByteBuffer& b, DWORD at) {
  uint16_t v = 0;
  std::memcpy(&v, b.getLpbyte() + at, 2);
  return v;
}
inline std::u16string Text(const BYTE* p, size_t units) {
  std::u16string s;
  for (size_t i = 0; i < units; ++i) {
    char16_t c;
    std::memcpy(&c, p + 2 * i, 2);
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

// The records of a group payload, decoded.
template <class Record>
std::vector<Record> Records(const ByteBuffer* blob, DWORD header, DWORD countAt) {
  std::vector<Record> out;
  if (!blob) return out;
  const DWORD count = U32(*blob, countAt);
  out.resize(count);
  if (count) std::memcpy(out.data(), blob->getLpbyte() + header, count * sizeof(Record));
  return out;
}
struct MediaRecord {
  uint32_t value;
  char16_t name[64];
};
static_assert(sizeof(MediaRecord) == 132);
struct MediaReadyRecord {
  char16_t paper[64];
  char16_t media[64];
};
struct FileRecord {
  char16_t name[64];
};

// A catalogue model copied under another id with lines of its product file replaced; the
// product-data search finds it while the object lives.
class DerivedModel {
 public:
  DerivedModel(const std::string& from, const std::string& id,
               const std::vector<std::pair<std::string, std::string>>& replaced) {
    const std::string base = tamrix_test::MakeTempDir();
    const std::filesystem::path folder = std::filesystem::path(base) / id;
    std::filesystem::copy(ProductData::FindModelFolder("", from), folder);
    std::stringstream text;
    text << std::ifstream(folder / "product.ini").rdbuf();
    std::string ini = text.str();
    for (auto [line, with] : replaced) {
      const size_t at = ini.find(line + "\n");
      EXPECT_NE(at, std::string::npos) << line;
      if (at != std::string::npos) ini.replace(at, line.size(), with);
    }
    std::ofstream(folder / "product.ini", std::ios::trunc) << ini;
    setenv("TAMRIX_PRODUCTDATA_DIR", base.c_str(), 1);
  }
  ~DerivedModel() { unsetenv("TAMRIX_PRODUCTDATA_DIR"); }
};

// The lines that copy catalogue model `from` as `id` offering the input trays `trays`
// (feature 193: "<default> : <offered>"). The bin tests need trays that no catalogue model
// offers, since a model offers only the trays its family's source table addresses: the
// fixed DMBIN trays (Upper, Lower) and a model without automatic selection.
inline std::vector<std::pair<std::string, std::string>> WithTrays(const std::string& from, const std::string& id,
                                                                  const std::string& trays) {
  std::ifstream ini(std::filesystem::path(ProductData::FindModelFolder("", from)) / "product.ini");
  std::string traysLine;
  for (std::string line; std::getline(ini, line);)
    if (line.rfind("F193 = ", 0) == 0) traysLine = line;
  EXPECT_FALSE(traysLine.empty()) << from;
  return {{"Id = " + from, "Id = " + id},
          {"F543 = string " + from, "F543 = string " + id},
          {traysLine, "F193 = option " + trays}};
}

// A settings reader whose capability name space holds the blobs set here.
class StoredGroups : public AttributeBytesReader {
 public:
  // Stores `payload` as the private devmode keeps a group: a 4-byte CRC, then the payload.
  void Set(DWORD key, const ByteBuffer& payload) {
    ByteBuffer blob(4);
    const DWORD crc = Crc32::GetCrc(payload, 0);
    std::memcpy(blob.getLpbyte(), &crc, 4);
    blob.append(payload);
    caps.SetAttributeBytes(key, AttributeBytesDataBlobValue(blob));
  }
  AttributeBytesIndexedList* LoadIndexedListForNameSpace(const AttributeBytesNameSpacesId& ns) override {
    return ns == PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId() ? &caps : &other_;
  }
  AttributeBytesIndexedList caps;

 private:
  AttributeBytesIndexedList other_;
};

// A printer of a catalogue model, opened for the test, in the spooler or an application.
class CapsPrinter : public ::testing::Test {
 protected:
  static constexpr const char16_t* kPrinter = u"Caps Printer";
  static constexpr const char16_t* kPort = u"IP_10.0.0.9";

  void TearDown() override {
    Restart();
    winstub::ResetEnvironment();
    OperatingSystem::OverrideNameOfModule(CXString());
  }
  // A fresh capability object, with no model and no open printer (the environment stays).
  void Restart() {
    model.reset();
    printers_.clear();
    caps = std::make_unique<MSDeviceCapabilities>();
  }
  // Defines the printer for `modelId` and opens it.
  // The driver's dependent files are the utility library and the model's workflow modules,
  // as the host installs them.
  HANDLE Define(const std::string& modelId, const std::u16string& name = kPrinter,
                const std::u16string& port = kPort) {
    ProductData product;
    EXPECT_TRUE(product.LoadFromFolder(ProductData::FindModelFolder("", modelId)));
    std::vector<std::u16string> files = {u"v2utilZB.dll"};
    for (const CXString& module : product.GetWorkflowModules()) files.push_back(module.str());
    winstub::PrinterDefinition def = tamrix_test::TestPrinter::Definition(name, modelId);
    def.port = port;
    def.dependentFiles = std::move(files);
    printers_.push_back(std::make_unique<tamrix_test::TestPrinter>(def));
    return printers_.back()->Open();
  }
  static void SetContext(winstub::ProcessContext context) {
    winstub::Environment env = winstub::CurrentEnvironment();
    env.context = context;
    winstub::SetEnvironment(env);
  }
  static void SetCountry(uint32_t country) {
    winstub::Environment env = winstub::CurrentEnvironment();
    env.countryCode = country;
    winstub::SetEnvironment(env);
  }


 public:
  // A catalogue model's data model with the capability object as its second source.
  struct Model {
    // `services` (may be null) are the driver's application feature services the model's
    // media handler asks (tray mappings, page sizes).
    Model(HANDLE printer, const std::string& modelId, MSDeviceCapabilities& caps,
          ApplicationFeatureServicesBase* services = nullptr)
        : caps(caps) {
      EXPECT_TRUE(product.LoadFromFolder(ProductData::FindModelFolder("", modelId))) << product.GetLoadError();
      strings = std::make_unique<ProductStringLoader>(&product);
      device = std::make_unique<DeviceInterface>(&product);
      manager = std::make_unique<DataModelManager>(1, u"", strings.get(), services, false, true);
      caps.Initialize(printer);
    }
    // Drives both sources through population.
    void Populate() { manager->PopulateFromSourceData({device.get(), &caps}, false); }
    // The device alone is populated; the capability object is handed the model's
    // interfaces without registering for its changes (builders driven by hand).
    void Attach() {
      manager->PopulateFromSourceData({device.get()}, false);
      caps.IntegrateSourceData(manager->GetSourceDataIntegratorInterfaces());
      caps.SetFeatureServices(manager->GetFeatureServices());
    }
    FeatureDefinitionInterface& definitions() {
      return manager->GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface();
    }
    FeatureServices& features() { return manager->GetFeatureServices(); }
    MediaHandler& media() { return *definitions().GetMediaHandler(); }

    MSDeviceCapabilities& caps;
    ProductData product;
    std::unique_ptr<ProductStringLoader> strings;
    std::unique_ptr<DeviceInterface> device;
    std::unique_ptr<DataModelManager> manager;
  };

 protected:
  // Opens `modelId`, builds its data model and populates it.
  Model& Populated(const std::string& modelId, bool attachOnly = false) {
    h_ = Define(modelId);
    model = std::make_unique<Model>(h_, modelId, *caps);
    if (attachOnly)
      model->Attach();
    else
      model->Populate();
    return *model;
  }

  std::vector<MsPaperRecord> Papers() {
    return Records<MsPaperRecord>(caps->GetGroupBlob(CapabilityGroup::kPaper), 16, 12);
  }
  std::vector<_tag_InputBinRec> Bins() {
    return Records<_tag_InputBinRec>(caps->GetGroupBlob(CapabilityGroup::kBins), 8, 4);
  }
  std::vector<ResolutionRecord> Resolutions() {
    return Records<ResolutionRecord>(caps->GetGroupBlob(CapabilityGroup::kResolutions), 12, 4);
  }
  std::vector<MediaRecord> Media() { return Records<MediaRecord>(caps->GetGroupBlob(CapabilityGroup::kMedia), 8, 4); }
  std::vector<MediaReadyRecord> MediaReady() {
    return Records<MediaReadyRecord>(caps->GetGroupBlob(CapabilityGroup::kMediaReady), 8, 4);
  }

  HANDLE h_ = nullptr;
  std::unique_ptr<MSDeviceCapabilities> caps = std::make_unique<MSDeviceCapabilities>();
  std::unique_ptr<Model> model;
  std::vector<std::unique_ptr<tamrix_test::TestPrinter>> printers_;
};

}  // namespace caps_test
