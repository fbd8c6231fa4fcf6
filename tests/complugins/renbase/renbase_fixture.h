// A printer of the stand-in spooler with device settings and a driver capability word,
// and a job's private devmode with DocProp settings and properties, for the job-ticket
// and job-owner tests of RenBase.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "complugins/settings/vdevmode_fixture.h"
#include "settings/vdevmode.h"
#include "v2util/attributebytes.h"
#include "v2util/devicesettings.h"
#include "v2util/printdriver.h"
#include "win/environment.h"
#include "win/spooler.h"

namespace renbase_test {

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winstub::PrinterDefinition def;
    def.name = kPrinterName;
    def.port = u"IP_10.0.0.9";
    def.driverName = u"Velto Universal PCL";
    def.driverDirectory = "/opt/velto/driver";
    def.model = "GN01";
    def.owner = u"spooluser";
    ASSERT_TRUE(winstub::DefinePrinter(def));
    printer_ = Open(PRINTER_ALL_ACCESS);
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    winstub::ResetEnvironment();
  }
  HANDLE Open(ACCESS_MASK access) {
    std::u16string name = kPrinterName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &h, &defaults));
    return h;
  }
  // Replaces the printer's device settings.
  void StoreDevice(const AttributeBytesIndexedList& settings) {
    DeviceSettingsManager::StoreDeviceSettings(printer_, settings);
  }
  void SetKindWord(uint64_t word) { PrintDriver::SetDriverCapabilityWord(printer_, word); }
  void SetContext(winstub::ProcessContext context, const std::u16string& user = u"appuser") {
    winstub::Environment env = winstub::CurrentEnvironment();
    env.context = context;
    env.userName = user;
    winstub::SetEnvironment(env);
  }

  static constexpr const char16_t* kPrinterName = u"Office\\Velto 4600";
  HANDLE printer_ = nullptr;
};

// A job's DEVMODE with a private part, read through a VDevmode.
struct JobDevmode {
  vdevmode_test::DevmodeBuffer buffer = vdevmode_test::DevmodeBuffer::WithPart();
  std::unique_ptr<VDevmode> settings;

  explicit JobDevmode(const AttributeBytesIndexedList& docProp = AttributeBytesIndexedList()) {
    settings = std::make_unique<VDevmode>(buffer.devmode());
    if (!docProp.IsEmpty()) settings->SetProperty(1, vdevmode_test::SettingsBlob(docProp));
  }
  void SetUserName(const CXString& name) { settings->SetProperty(4, ByteBuffer(name)); }
};

inline AttributeBytesIndexedList List(std::initializer_list<AttributeBytes> entries) {
  AttributeBytesIndexedList list;
  for (const auto& e : entries) list.SetAttributeBytes(e);
  return list;
}
inline AttributeBytes Boolean(DWORD f, bool v) { return AttributeBytes(f, AttributeBytesBooleanValue(v)); }
inline AttributeBytes Option(DWORD f, DWORD v) { return AttributeBytes(f, AttributeBytesOptionValue(v)); }
inline AttributeBytes Text(DWORD f, const char16_t* v) {
  return AttributeBytes(f, AttributeBytesStringValue(CXString(v)));
}
inline AttributeBytes Collection(DWORD f, const AttributeBytesIndexedList& l) {
  return AttributeBytes(f, AttributeBytesCollectionValue(l));
}

}  // namespace renbase_test
