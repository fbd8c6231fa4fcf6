// The PDEV's life as the plug-in object runs it: EnablePDEV registers a PDEV or leaves
// nothing behind, ResetPDEV hands the job over, DisablePDEV unregisters and deletes, and
// MemoryUsage answers for PDEVs on the raster path.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

#include "complugins/tamrix/pdev/pdev_fixture.h"
#include "complugins/tamrix/plugin/tamrix_fakes.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "tamrix/raster/pclperformance.h"
#include "tamrix/plugin/tamrix.h"
#include "v2util/globalcaches.h"
#include "win/kernel.h"
#include "win/spooler.h"

namespace {

using pdev_test::DevmodeBuffer;
using pdev_test::DevmodeWith;

// Drives one Tamrix object through the PDEV calls in the order a driver host makes them: enable,
// store the returned pointer in the DEVOBJ, write or reset, disable. The PDEV registry and the
// handle counts are shared by the whole process, so the tests compare them with a baseline taken
// beforehand, not with fixed numbers. Several tests cast the returned PDEVOEM to VOemPdevPcl to
// set items, flags or counters directly, which puts the PDEV in the wanted state without a full
// print job.
class TamrixPdevTest : public pdev_test::PdevPrinter {
 protected:
  // What an earlier test left in the global caches must not carry over, since these tests reuse
  // the same printer names with different definitions.
  void SetUp() override { GlobalCaches::ClearAll(); }
  void TearDown() override {
    // Drops whatever references a test left, down to the last, before the base fixture is torn
    // down.
    while (plugin_ && plugin_->Release() != 0) {
    }
    PdevPrinter::TearDown();
  }
  size_t Pdevs() { return TamrixModule::GetPdevRegistry().GetCount(); }
  size_t Handles() { return winstub::CountOpenFileHandles() + winstub::CountOpenPrinterHandles(); }

  // The DEVOBJ is rebuilt from zero on each call and does not receive the new PDEV: the caller has
  // to store it in pdevOEM before any other plug-in call. The DEVOBJ points at the DEVMODE of dm,
  // so dm must outlive it. out is passed on unchecked so that a test can hand in null.
  HRESULT Enable(DevmodeBuffer& dm, DEVOBJ& devobj, PDEVOEM* out, HANDLE printer) {
    devobj = DEVOBJ{};
    devobj.dwSize = sizeof devobj;
    devobj.hPrinter = printer;
    devobj.pPublicDM = dm.devmode();
    GDIINFO gdi{};
    DEVINFO dev{};
    DRVENABLEDATA data{};
    return plugin_->EnablePDEV(&devobj, nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, &data, out);
  }

  Tamrix* plugin_ = new Tamrix;
};

TEST_F(TamrixPdevTest, EnableRegistersAndDisableUnregistersAndDeletes) {
  UsePrinter("KP07", 0x80);
  DevmodeBuffer dm = DevmodeWith({});
  const size_t pdevs = Pdevs();
  DEVOBJ devobj;
  PDEVOEM pdev = nullptr;
  ASSERT_EQ(Enable(dm, devobj, &pdev, use_), S_OK);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(Pdevs(), pdevs + 1);
  devobj.pdevOEM = pdev;
  EXPECT_EQ(Tamrix::PdevOf(&devobj), pdev);
  EXPECT_EQ(plugin_->DisablePDEV(&devobj), S_OK);
  EXPECT_EQ(Pdevs(), pdevs);
  // A PDEV that is gone (or never was) is refused, not used.
  EXPECT_EQ(Tamrix::PdevOf(&devobj), nullptr);
  // devobj still carries the address of the deleted PDEV. The lookup has to go by the registry,
  // not by the pointer being non-null, or this call would delete the object twice.
  EXPECT_EQ(plugin_->DisablePDEV(&devobj), E_FAIL);
  OEMMEMORYUSAGE usage{};
  EXPECT_EQ(plugin_->MemoryUsage(&devobj, &usage), E_NOTIMPL);
}

TEST_F(TamrixPdevTest, FailedEnableLeavesNoPdevAndNoHandle) {
  WorkflowObject::SetModuleDirectory(workflow_test::LibDir());
  DefinePrinter("KP07", {});  // no workflow module among the driver's files
  DevmodeBuffer dm = DevmodeWith({});
  const size_t pdevs = Pdevs();
  // Both baselines are taken after the printer is defined, so handles opened by the setup do not
  // count as leaks.
  const size_t handles = Handles();
  DEVOBJ devobj;
  PDEVOEM pdev = nullptr;
  EXPECT_EQ(Enable(dm, devobj, &pdev, use_), E_FAIL);
  EXPECT_EQ(pdev, nullptr);
  EXPECT_EQ(Pdevs(), pdevs);
  EXPECT_EQ(Handles(), handles);
  // An invalid printer, or no place for the PDEV: refused before anything is made.
  for (HANDLE printer : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    EXPECT_EQ(Enable(dm, devobj, &pdev, printer), E_FAIL);
    EXPECT_EQ(Pdevs(), pdevs);
  }
  // This printer setup enables without trouble in the other tests, which leaves the null out
  // pointer as the reason for the failure.
  UsePrinter("KP07", 0x80);
  EXPECT_EQ(Enable(dm, devobj, nullptr, use_), E_FAIL);
  EXPECT_EQ(Pdevs(), pdevs);
}

TEST_F(TamrixPdevTest, ResetMovesTheJobAndMemoryUsageServesTheRasterPath) {
  UsePrinter("KP07", 0x80);
  DevmodeBuffer dm1 = DevmodeWith({});
  DevmodeBuffer dm2 = DevmodeWith({});
  DEVOBJ old, fresh;
  PDEVOEM p1 = nullptr, p2 = nullptr;
  ASSERT_EQ(Enable(dm1, old, &p1, use_), S_OK);
  ASSERT_EQ(Enable(dm2, fresh, &p2, use_), S_OK);
  old.pdevOEM = p1;
  fresh.pdevOEM = p2;
  // An item set on the old PDEV alone: finding it on the new one after the reset proves that it
  // was handed over.
  static_cast<VOemPdevPcl*>(p1)->SetItemLong(16, 12);
  EXPECT_EQ(plugin_->ResetPDEV(&old, &fresh), S_OK);
  EXPECT_TRUE(static_cast<VOemPdevPcl*>(p2)->HasItem(16));
  EXPECT_EQ(static_cast<VOemPdevPcl*>(p2)->GetInsertionList().GetState(), PdlInsertionList::kToRebuild);
  // Old and new must be different PDEVs; a reset onto itself is refused.
  EXPECT_EQ(plugin_->ResetPDEV(&old, &old), E_FAIL);

  OEMMEMORYUSAGE usage{};
  usage.dwMaxBandSize = 4000000;
  EXPECT_EQ(plugin_->MemoryUsage(&fresh, &usage), E_NOTIMPL);  // not on the raster path
  // Set by hand, this flag is enough to make MemoryUsage treat the PDEV as being on the raster
  // path.
  static_cast<VOemPdevPcl*>(p2)->GetRasterSetup().rasterFlag = true;
  // Unidrv's largest band -> the writer's band size: 51 %, at least 1 MiB, never wrapped.
  struct Case {
    DWORD maxBand, limit;
  };
  // 51 % of 1000000 is 510000, so the 1 MiB minimum applies; 4000000 gives 2040000. 100000000
  // times 51 is 5100000000, more than 32 bits hold, so the product needs a wider type. The largest
  // DWORD gives 2190433320.45, cut to 2190433320.
  for (const Case& c : {Case{0, 0x100000}, Case{1000000, 1048576}, Case{4000000, 2040000},
                        Case{100000000, 51000000}, Case{0xFFFFFFFF, 2190433320u}}) {
    usage = OEMMEMORYUSAGE{};
    usage.dwMaxBandSize = c.maxBand;
    EXPECT_EQ(plugin_->MemoryUsage(&fresh, &usage), S_OK);
    EXPECT_EQ(usage.dwFixedMemoryUsage, 0u);
    EXPECT_EQ(usage.dwPercentMemoryUsage, 51u);
    // Unidrv's own figure comes back unchanged; the reduced size goes to the raster writer only.
    EXPECT_EQ(usage.dwMaxBandSize, c.maxBand);
    EXPECT_EQ(static_cast<VOemPdevPcl*>(p2)->GetRasterWriter().BandSize(), c.limit) << c.maxBand;
  }
  // A reset leaves the old PDEV registered, so each of the two needs its own DisablePDEV.
  EXPECT_EQ(plugin_->DisablePDEV(&old), S_OK);
  EXPECT_EQ(plugin_->DisablePDEV(&fresh), S_OK);
}

TEST_F(TamrixPdevTest, WritePrinterTakesTheLastWriteFromItemNine) {
  UsePrinter("KP07", 0x80);
  const std::string output = tamrix_test::MakeTempDir() + "/job.prn";
  ASSERT_GT(winstub::StartJob(use_, u"Doc", output), 0u);
  DevmodeBuffer dm = DevmodeWith({});
  DEVOBJ devobj;
  PDEVOEM pdev = nullptr;
  ASSERT_EQ(Enable(dm, devobj, &pdev, use_), S_OK);
  devobj.pdevOEM = pdev;
  auto* items = static_cast<VOemPdevPcl*>(pdev);
  // With this item set, the first write goes to a spool file, whose handle stays open between
  // calls.
  items->SetItemLong(PdevItemId::SpoolToFile, 1);
  BYTE bytes[3] = {'a', 'b', 'c'};
  DWORD written = 0;
  EXPECT_EQ(plugin_->WritePrinter(&devobj, bytes, 3, &written), S_OK);
  EXPECT_NE(plugin_->GetSpoolFileHandle(), nullptr);
  // Marks the coming write as the last one: that call closes the spool file and notes in
  // SpooledThroughFile that the job went through it.
  items->SetItemLong(PdevItemId::LastWrite, 1);
  EXPECT_EQ(plugin_->WritePrinter(&devobj, bytes, 3, &written), S_OK);
  EXPECT_EQ(plugin_->GetSpoolFileHandle(), nullptr);
  LONG through = 0;
  EXPECT_TRUE(items->GetItemLong(PdevItemId::SpooledThroughFile, &through));
  EXPECT_EQ(through, 1);
  // Two writes of 3 bytes each: the spooled part and the last write both reached the job.
  EXPECT_EQ(std::filesystem::file_size(output), 6u);
  // A PDEVOBJ whose PDEV is not one of this module's is refused.
  DEVOBJ stranger = devobj;
  // A genuine PDEV object that was never registered, so the refusal rests on the registry and not
  // on the object's type.
  VOemPdevPcl other;
  stranger.pdevOEM = &other;
  EXPECT_EQ(plugin_->WritePrinter(&stranger, bytes, 3, &written), E_FAIL);
  EXPECT_EQ(plugin_->DisablePDEV(&devobj), S_OK);
  winstub::EndJob(use_);
}

TEST_F(TamrixPdevTest, BufferedPagesReachTheJobAtFlushesAndAtReset) {
  UsePrinter("KP07", 0x80);
  const std::string output = tamrix_test::MakeTempDir() + "/buffered.prn";
  ASSERT_GT(winstub::StartJob(use_, u"Doc", output), 0u);
  AttributeBytesIndexedList settings;
  settings.SetAttributeBytes(958, AttributeBytesOptionValue(10249));  // buffering, threshold 25
  DevmodeBuffer dm1 = DevmodeWith({{1, pdev_test::SettingsBytes(settings)}});
  DevmodeBuffer dm2 = DevmodeWith({{1, pdev_test::SettingsBytes(settings)}});
  DEVOBJ old, fresh;
  PDEVOEM p1 = nullptr, p2 = nullptr;
  ASSERT_EQ(Enable(dm1, old, &p1, use_), S_OK);
  old.pdevOEM = p1;
  auto& first = *static_cast<VOemPdevPcl*>(p1);
  ASSERT_TRUE(first.GetPageBuffer().buffer.IsEnabled());
  // The settings only enable buffering. The test opens the file and activates the buffer itself,
  // so that the following writes are held back.
  ASSERT_TRUE(first.GetPageBuffer().buffer.OpenTempFile());
  first.GetPageBuffer().buffer.SetActive(true);

  const ByteBuffer marker = ImageAssistMarker(false);
  const std::string mark(reinterpret_cast<const char*>(marker.getLpbyte()), marker.getDword());
  // Expects the full byte count as written even while the page is only being held in the buffer.
  auto write = [&](DEVOBJ& devobj, const std::string& bytes) {
    DWORD written = 0;
    EXPECT_EQ(plugin_->WritePrinter(&devobj, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                                    &written),
              S_OK);
    EXPECT_EQ(written, bytes.size());
  };
  // A page with many images keeps its marker.
  write(old, "A" + mark + "B");
  // The count is judged at the flush, not at the write, so it can be set afterwards: 30 images
  // exceed the threshold of 25.
  first.GetPageBuffer().imageCount = 30;
  first.FlushBufferedPage();
  // The next page is held when the settings change: the new PDEV sends it on, judged by
  // its own image count of 0, so the marker goes although the page had many images.
  first.GetPageBuffer().imageCount = 0;
  write(old, "C" + mark + "D");
  first.GetPageBuffer().imageCount = 30;
  ASSERT_EQ(Enable(dm2, fresh, &p2, use_), S_OK);
  fresh.pdevOEM = p2;
  EXPECT_EQ(plugin_->ResetPDEV(&old, &fresh), S_OK);
  // The buffer file has changed owner, so disabling the old PDEV below cannot take it away from
  // the new one.
  EXPECT_FALSE(first.GetPageBuffer().buffer.HasFile());
  EXPECT_TRUE(static_cast<VOemPdevPcl*>(p2)->GetPageBuffer().buffer.IsBuffering());
  EXPECT_EQ(plugin_->DisablePDEV(&old), S_OK);
  EXPECT_EQ(plugin_->DisablePDEV(&fresh), S_OK);  // closes and deletes the buffer file
  winstub::EndJob(use_);

  // Read after both PDEVs are disabled and the job has ended, when nothing more can be added to
  // the output.
  std::ifstream in(output, std::ios::binary);
  const std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(job, "A" + mark + "B" + "C" + "D");
}

TEST_F(TamrixPdevTest, AdjustmentsAnswerPrintableAreaAndResolution) {
  UsePrinter("KP07", 0x80);
  DevmodeBuffer dm = DevmodeWith({});
  DEVMODEW* pub = dm.devmode();
  pub->dmPaperSize = 9;
  pub->dmPaperWidth = 2100;
  pub->dmPaperLength = 2970;
  pub->dmOrientation = 1;
  pub->dmPrintQuality = pub->dmYResolution = 600;
  // No PDEV is enabled here: the adjustments work from the printer handle and the public DEVMODE
  // alone.
  DEVOBJ devobj{};
  devobj.hPrinter = use_;
  devobj.pPublicDM = pub;
  BYTE record[17] = {};
  // The record is four 32-bit values, origin first and size after it, so the size starts 8 bytes
  // past record + 1. 4960 by 7015 is A4 at 600 dpi.
  int32_t page[2] = {4960, 7015};
  std::memcpy(record + 9, page, 8);  // at an odd address, as a caller may hand it
  BOOL done = FALSE;
  EXPECT_EQ(plugin_->GetPDEVAdjustment(&devobj, PDEV_ADJUST_IMAGEABLE_ORIGIN_AREA_TYPE, record + 1, 16, &done), S_OK);
  int32_t area[4];
  std::memcpy(area, record + 1, 16);
  EXPECT_EQ(area[0], 150);
  EXPECT_EQ(area[1], 100);
  EXPECT_EQ(area[2], 4661);
  EXPECT_TRUE(done);
  // A resolution the printer's list does not hold becomes its default.
  BYTE resolution[9] = {};
  const DWORD asked[2] = {300, 300};
  std::memcpy(resolution + 1, asked, 8);
  done = FALSE;
  EXPECT_EQ(plugin_->GetPDEVAdjustment(&devobj, PDEV_ADJUST_GRAPHICS_RESOLUTION_TYPE, resolution + 1, 8, &done), S_OK);
  DWORD answer[2];
  std::memcpy(answer, resolution + 1, 8);
  EXPECT_EQ(answer[0], 600u);
  EXPECT_EQ(answer[1], 600u);
  EXPECT_TRUE(done);
  // The default goes into the caller's buffer; the refused 300 dpi must not reach the DEVMODE.
  EXPECT_EQ(pub->dmPrintQuality, 600);
  // Other sizes adjust nothing.
  done = FALSE;
  // 4 bytes where a resolution takes 8, and 12 where an area takes 16, still answer S_OK; only the
  // untouched done flag tells the caller that nothing was changed.
  EXPECT_EQ(plugin_->GetPDEVAdjustment(&devobj, PDEV_ADJUST_GRAPHICS_RESOLUTION_TYPE, resolution + 1, 4, &done), S_OK);
  EXPECT_EQ(plugin_->GetPDEVAdjustment(&devobj, PDEV_ADJUST_IMAGEABLE_ORIGIN_AREA_TYPE, record + 1, 12, &done), S_OK);
  EXPECT_FALSE(done);
}

}  // namespace
