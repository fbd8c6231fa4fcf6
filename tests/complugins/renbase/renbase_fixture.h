// A printer of the stand-in spooler with device settings and a driver capability word,
// and a job's private devmode with DocProp settings and properties, for the job-ticket
// and job-owner tests of RenBase.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "complugins/settings/vdevmode_fixture.h"
#include "platform/v2util/services_fixture.h"
#include "settings/vdevmode.h"
#include "support/attribute_lists.h"
#include "v2util/attributebytes.h"
#include "v2util/devicesettings.h"
#include "v2util/printdriver.h"
#include "win/environment.h"
#include "win/spooler.h"

namespace renbase_test {

// The utility library's test printer (administer handle), with the job's neighbours.
class PrinterTest : public v2util_test::PrinterFixture {
 protected:
  void SetUp() override {
    PrinterFixture::SetUp();
    printer_ = admin_;
  }
  void TearDown() override {
    PrinterFixture::TearDown();
    winstub::ResetEnvironment();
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

  HANDLE printer_ = nullptr;
};

// A job's DEVMODE with a private part, read through a VDevmode.
struct JobDevmode {
  vdevmode_test::DevmodeBuffer buffer = vdevmode_test::DevmodeBuffer::WithPart();
  std::unique_ptr<VDevmode> settings;

  // `more` are further properties of the private part (such as 22, the client address).
  explicit JobDevmode(const AttributeBytesIndexedList& docProp = AttributeBytesIndexedList(),
                      std::vector<vdevmode_test::Entry> more = {}) {
    if (!docProp.IsEmpty()) more.insert(more.begin(), {1, vdevmode_test::Bytes(vdevmode_test::SettingsBlob(docProp))});
    if (!more.empty()) vdevmode_test::WriteBag(buffer.part(), more);
    settings = std::make_unique<VDevmode>(buffer.devmode());
  }
  void SetUserName(const CXString& name) { settings->SetProperty(4, ByteBuffer(name)); }
};

using tamrix_test::Boolean;
using tamrix_test::Collection;
using tamrix_test::List;
using tamrix_test::Option;
using tamrix_test::Text;

}  // namespace renbase_test
