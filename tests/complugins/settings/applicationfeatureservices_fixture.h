// Test helpers for ApplicationFeatureServices: a printer of the stand-in spooler, a
// settings reader holding forged capability groups (papers, resolutions, bins), record
// builders, and a data model that hands its interfaces to the services.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "devicecaps/msdevicecapabilities.h"
#include "settings/applicationfeatureservices.h"
#include "settings/vdevmode.h"
#include "support/test_printer.h"
#include "v2core/datamodelmanager.h"
#include "v2core/mediaextensions.h"
#include "v2util/attributebytes.h"
#include "v2util/persistentattributes.h"
#include "win/environment.h"
#include "win/spooler.h"

namespace afs_test {

template <size_t N>
void PutName(WCHAR (&field)[N], std::u16string_view name) {
  std::memcpy(field, name.data(), std::min(name.size(), N - 1) * sizeof(WCHAR));
}

inline MsPaperRecord Paper(uint16_t msId, uint16_t form, int32_t widthTenths, int32_t lengthTenths, int32_t value,
                           int32_t type, std::u16string_view name) {
  MsPaperRecord r;
  r.msPaperId = msId;
  r.formNumber = form;
  r.width = widthTenths;
  r.length = lengthTenths;
  r.pageSizeValue = value;
  r.measurement = kMeasurementMetric;
  r.pageSizeType = type;
  PutName(r.name, name);
  return r;
}

inline ResolutionRecord Res(uint32_t kind, int32_t x, int32_t y) {
  ResolutionRecord r;
  r.kind = kind;
  r.x = x;
  r.y = y;
  PutName(r.name, u"dpi");
  return r;
}

inline InputBinRecord Bin(uint16_t bin, uint32_t tray, std::u16string_view name) {
  InputBinRecord r;
  r.binId = bin;
  r.trayValue = tray;
  PutName(r.name, name);
  return r;
}

inline Dimension Tenths(int32_t v) { return Dimension(v, kDimensionUnitTenthMillimetre); }
inline Dimension Mm(double v) { return Dimension(v, kDimensionUnitMillimetre); }

// A settings reader (not attached to a DEVMODE) whose private devmode holds the
// capability groups set here. Counts the loads of the capability name space.
class CapsReader : public VDevmode {
 public:
  // `forgedCount`, when not 0, is written as the record count instead of the real one.
  void SetPapers(const std::vector<MsPaperRecord>& papers, DWORD forgedCount = 0) {
    SetGroup(MSDeviceCapabilities::kPaperGroupKey, MSDeviceCapabilities::kPaperHeaderSize, 12, papers, forgedCount);
  }
  void SetResolutions(const std::vector<ResolutionRecord>& records, DWORD forgedCount = 0) {
    SetGroup(MSDeviceCapabilities::kResolutionRecordsKey, MSDeviceCapabilities::kResolutionHeaderSize, 4, records,
             forgedCount);
  }
  void SetBins(const std::vector<InputBinRecord>& bins) {
    SetGroup(MSDeviceCapabilities::kBinGroupKey, MSDeviceCapabilities::kBinHeaderSize, 4, bins, 0);
  }
  AttributeBytesIndexedList* LoadIndexedListForNameSpace(const AttributeBytesNameSpacesId& ns) override {
    if (!(ns == PersistentAttributes::GetMsDeviceCapabilitiesNameSpaceId())) return &other_;
    ++capsLoads;
    return &caps_;
  }
  int capsLoads = 0;

 private:
  // Stored as the private devmode keeps a group: a 4-byte CRC prefix, then the payload.
  template <class Record>
  void SetGroup(DWORD key, DWORD header, DWORD countOffset, const std::vector<Record>& records, DWORD forgedCount) {
    const DWORD bytes = header + static_cast<DWORD>(records.size() * sizeof(Record));
    ByteBuffer blob(4 + bytes);
    const DWORD count = forgedCount ? forgedCount : static_cast<DWORD>(records.size());
    std::memcpy(blob.getLpbyte() + 4 + countOffset, &count, 4);
    if (!records.empty()) std::memcpy(blob.getLpbyte() + 4 + header, records.data(), records.size() * sizeof(Record));
    caps_.SetAttributeBytes(key, AttributeBytesDataBlobValue(blob));
  }
  AttributeBytesIndexedList caps_;
  AttributeBytesIndexedList other_;
};

// A printer of the stand-in spooler, opened for the test.
class PrinterFixture : public ::testing::Test {
 protected:
  static constexpr const char16_t* kPrinter = u"Services Printer";

  void SetUp() override {
    winstub::PrinterDefinition def = tamrix_test::TestPrinter::Definition(kPrinter);
    def.port = u"IP_10.0.0.7";
    ASSERT_TRUE(printer_.Define(def));
    h_ = printer_.Open();
  }
  void TearDown() override { winstub::ResetEnvironment(); }
  HANDLE Open() { return printer_.Open(); }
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

  tamrix_test::TestPrinter printer_;
  HANDLE h_ = nullptr;
};

// Services on a CapsReader: the device lists come from the groups set on `reader`.
class ServicesFixture : public PrinterFixture {
 protected:
  void SetUp() override {
    PrinterFixture::SetUp();
    services = std::make_unique<ApplicationFeatureServices>(&reader, h_);
    api = services.get();
  }
  void TearDown() override {
    services.reset();
    PrinterFixture::TearDown();
  }
  static std::vector<int32_t> Ids(const std::vector<PageSize>& pages) {
    std::vector<int32_t> ids;
    for (const PageSize& p : pages) ids.push_back(p.GetValueId().GetValueEnum());
    return ids;
  }

  CapsReader reader;
  std::unique_ptr<ApplicationFeatureServices> services;
  ApplicationFeatureServicesBase* api = nullptr;  // every call goes through the interface
};

// A data model whose media extensions hand the model's interfaces to `services`, with
// the media collections declared. Destroy it before the services.
struct Model {
  explicit Model(ApplicationFeatureServicesBase* services)
      : manager(1, u"", nullptr, services, false, true), extensions(CreateMediaDataModelExtensions(manager)) {
    definitions().DeclareFeatures(2, {210, 477, 94}, true);
  }
  FeatureDefinitionInterface& definitions() {
    return manager.GetSourceDataIntegratorInterfaces().GetFeatureDefinitionInterface();
  }
  ListOfFeaturesRef defaults() { return manager.GetSourceDataIntegratorInterfaces().GetIntegratePhaseSettings(); }
  DataModelFeatureServices& features() { return manager.GetFeatureServices(); }

  DataModelManager manager;
  std::unique_ptr<DataModelExtensions> extensions;
};

}  // namespace afs_test
