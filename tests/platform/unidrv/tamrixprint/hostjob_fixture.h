// One printer of the catalogue with the plug-in started on it through the host and a
// device context whose DEVMODE turns the job ticket on, for the host-job tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "complugins/settings/vdevmode_fixture.h"
#include "hostjob.h"
#include "hostprinter.h"
#include "support/attribute_lists.h"
#include "support/state_dir.h"
#include "v2util/devicesettings.h"
#include "v2util/printer.h"
#include "win/spooler.h"

namespace tamrix_test {

// What a job brings besides its model.
struct HostJobSetup {
  bool separator = false;                // the separator page selected
  std::vector<AttributeBytes> settings;  // more entries of the DEVMODE's settings
  int16_t copies = 0;                    // the DEVMODE's copies; 0 keeps the default
  std::optional<DWORD> ticketForm;       // device setting 546 (8701: the text ticket)
};

// A test calls Open, builds a HostJob from host_, context_, stream_ and pdl_, and reads the result
// with Stream before Close, because Close destroys the host that holds the spooled bytes.
class HostJobTest : public ::testing::Test {
 protected:
  // Runs even when an assertion ended Open half way, so Close has to cope with members that were
  // never set.
  void TearDown() override { Close(); }

  static std::string PluginPath() { return BuildDir() + "/lib/libtamrix.so"; }

  // A kind of 0x80 gives PCL 5 and any other value PCL XL. A failed ASSERT returns only from Open,
  // so a caller that must not go on wraps the call in ASSERT_NO_FATAL_FAILURE.
  void Open(const std::string& model, uint32_t kind, const HostJobSetup& job = {}) {
    Close();
    unidrv::PrinterSetup setup;
    setup.name = u"Job printer";
    setup.model = model;
    setup.driverKind = kind;
    std::string error;
    ASSERT_TRUE(unidrv::InstallPrinter(setup, nullptr, &error)) << error;
    printer_ = unidrv::OpenHostPrinter(setup.name);
    ASSERT_NE(printer_, nullptr);
    {
      // OpenPrinterW takes a non-const name, so it gets a copy; setup.name is needed again for
      // EnablePdev.
      std::u16string name = setup.name;
      PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
      HANDLE admin = nullptr;
      ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &all));
      // Written in both cases, so an earlier Open with a separator page can't carry over to this
      // printer of the same name.
      Printer(admin).SetPrinterDataString(u"SeparatorFile", job.separator ? u"sep.sep" : u"");
      if (job.ticketForm) {
        DeviceSettingsManager::StoreDeviceSettings(admin,
                                                   List({Collection(926, List({Option(546, *job.ticketForm)}))}));
      }
      ClosePrinter(admin);
    }
    pdl_ = kind == 0x80 ? unidrv::CorePdl::Pcl5 : unidrv::CorePdl::PclXl;
    host_ = std::make_unique<unidrv::PluginHost>(pdl_);
    ASSERT_TRUE(host_->Load(PluginPath())) << host_->GetError();
    ASSERT_EQ(host_->Start(), S_OK) << host_->GetError();
    unidrv::DevmodeBytes dm;
    ASSERT_EQ(host_->MakeDefaultDevmode(printer_, &dm), S_OK);
    WriteSettings(dm, job.settings);
    // A4, the paper of the job's stream.
    dm.Public()->dmFields |= DM_PAPERSIZE;
    dm.Public()->dmPaperSize = DMPAPER_A4;
    // Tenths of a millimetre: 2100 x 2970 is the 210 x 297 mm given to the raster stream below.
    // The 600 dpi must agree with the stream too.
    dm.Public()->dmPaperWidth = 2100;
    dm.Public()->dmPaperLength = 2970;
    dm.Public()->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
    dm.Public()->dmPrintQuality = dm.Public()->dmYResolution = 600;
    if (job.copies) {
      dm.Public()->dmFields |= DM_COPIES;
      dm.Public()->dmCopies = job.copies;
    }
    ASSERT_EQ(host_->EnablePdev(printer_, setup.name, dm, &context_), S_OK);
    stream_ =
        unidrv::RasterStream::Make(kind == 0x80 ? unidrv::JobPdl::Pcl5 : unidrv::JobPdl::PclXl, 600, 6436, 210, 297);
  }
  // The job ticket switch (setting 286) on in the DEVMODE's settings, with `more`.
  static void WriteSettings(unidrv::DevmodeBytes& dm, const std::vector<AttributeBytes>& more) {
    VDevmode reader;
    reader.AttachToDevmode(dm.Public(), true, dm.bytes().size());
    ASSERT_TRUE(reader.IsAttached());
    reader.LoadPropertyBag();
    AttributeBytesIndexedList list;
    // Starts from the entries the DEVMODE already holds, so its other settings survive; without a
    // list it starts empty.
    if (const AttributeBytesIndexedList* current = reader.GetDocPropIndexedList()) list = *current;
    list.SetAttributeBytes(Boolean(286, true));
    for (const AttributeBytes& e : more) list.SetAttributeBytes(e);
    reader.SetProperty(1, vdevmode_test::SettingsBlob(list));
    ASSERT_TRUE(reader.SavePropertyBag());
  }
  // The context goes first, while the plug-in is still loaded, then the host stops and unloads. A
  // second call does nothing, since host_ and printer_ are null by then; tests that close in a
  // loop rely on this before TearDown.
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
  // Needs a live host_. The copy is made by range, so zero bytes in the raster data stay in, and
  // it remains valid after Close.
  std::string Stream() {
    const auto& b = host_->GetDriverUni().GetSpoolBytes();
    return std::string(b.begin(), b.end());
  }

  // Owned by the fixture as a plain handle, so only Close releases it.
  HANDLE printer_ = nullptr;
  unidrv::CorePdl pdl_ = unidrv::CorePdl::Pcl5;
  std::unique_ptr<unidrv::PluginHost> host_;
  std::unique_ptr<unidrv::DeviceContext> context_;
  std::unique_ptr<unidrv::RasterStream> stream_;
};

}  // namespace tamrix_test
