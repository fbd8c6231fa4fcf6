// The built plug-in (libtamrix.so) driven through the host as Unidrv drives it: load,
// the whole object lifecycle, the private DEVMODE part, unload.
#include "pluginhost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hostprinter.h"
#include "settings/vdevmode.h"
#include "support/state_dir.h"
#include "v2util/printdriver.h"
#include "win/handleowner.h"
#include "win/kernel.h"
#include "win/littleendian.h"
#include "win/spooler.h"

namespace {

using unidrv::DevmodeBytes;
using unidrv::PluginHost;

std::string PluginPath() { return tamrix_test::BuildDir() + "/lib/libtamrix.so"; }

using LittleEndian::ReadDword;

// A part that the plug-in wrote: right header, and a CRC that VDevmode accepts.
void ExpectValidPart(DevmodeBytes& dm) {
  BYTE* part = dm.PluginPart();
  ASSERT_NE(part, nullptr);
  ASSERT_GE(dm.PluginPartAvailable(), 5956u);
  EXPECT_EQ(ReadDword(part), 5956u);
  EXPECT_EQ(ReadDword(part + 4), 0x564C4E31u);  // 'VLN1'
  EXPECT_EQ(ReadDword(part + 8), 1u);
  EXPECT_EQ(ReadDword(part + 12), 5900u);
  VDevmode reader;
  reader.AttachToDevmode(dm.Public(), true, dm.bytes().size());
  EXPECT_TRUE(reader.IsAttached());
  EXPECT_TRUE(reader.LoadPropertyBag());
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unidrv::PrinterSetup setup;
    setup.name = u"Host KP07";
    setup.model = "KP07";
    setup.driverKind = 0x80;
    std::string error;
    ASSERT_TRUE(unidrv::InstallPrinter(setup, &installed_, &error)) << error;
    printerOwner_.Reset(unidrv::OpenHostPrinter(setup.name));
    printer_ = printerOwner_.Get();
    ASSERT_NE(printer_, nullptr);
    ASSERT_TRUE(host_.Load(PluginPath())) << host_.GetError();
  }
  void TearDown() override {
    host_.Stop();
    host_.Unload(true);
  }

  unidrv::InstalledPrinter installed_;
  PrinterHandle printerOwner_;  // closed after the host has stopped
  HANDLE printer_ = nullptr;
  PluginHost host_;
};

TEST_F(HostTest, PrinterIsMadeFromTheCatalogueModel) {
  EXPECT_EQ(installed_.capabilityWord, 0x80u | 0x1000u);  // PCL 5, mono
  EXPECT_EQ(PrintDriver::GetDriverCapability(printer_, 0xFFFFFFFF), 0x1080u);
  EXPECT_TRUE(std::filesystem::exists(installed_.driverDirectory + "/productdata/KP07/product.ini"));
  std::string error;
  unidrv::PrinterSetup bad;
  bad.name = u"Bad";
  bad.model = "../KP07";
  EXPECT_FALSE(unidrv::InstallPrinter(bad, nullptr, &error));
  bad.model = "KP07";
  bad.driverKind = 0x200;  // a kind the model does not ship
  EXPECT_FALSE(unidrv::InstallPrinter(bad, nullptr, &error));
}

TEST_F(HostTest, WholeObjectLifecycle) {
  ASSERT_EQ(host_.CanUnloadNow(), S_OK);
  ASSERT_EQ(host_.Start(), S_OK) << host_.GetError();
  EXPECT_EQ(host_.CanUnloadNow(), S_FALSE);  // a plug-in object lives

  const unidrv::PluginFacts& facts = host_.GetFacts();
  EXPECT_EQ(facts.signature, 0x564C4E31u);
  EXPECT_EQ(facts.version, 1u);
  EXPECT_EQ(facts.helperMask, 1u);
  EXPECT_EQ(facts.implemented, (std::vector<std::string>{"CommandCallback", "FilterGraphics", "HalftonePattern",
                                                         "ImageProcessing", "MemoryUsage", "WritePrinter"}));
  EXPECT_EQ(facts.driverVersion, 0x00010000u);
  EXPECT_EQ(facts.hookIndexes, (std::vector<ULONG>{19, 18, 20, 23, 31, 33, 32, 24, 35, 34, 37, 69, 70, 74, 76}));
  for (PFN hook : facts.hooks) EXPECT_NE(hook, nullptr);
  // Both published interfaces are kept by the plug-in.
  EXPECT_EQ(host_.GetDriverUni().GetReferenceCount(), 2u);

  DevmodeBytes dm;
  ASSERT_EQ(host_.MakeDefaultDevmode(printer_, &dm), S_OK);
  ExpectValidPart(dm);
  BOOL done = TRUE;
  EXPECT_EQ(host_.AdjustPdev(printer_, dm, PDEV_ADJUST_PAPER_MARGIN_TYPE, nullptr, 0, &done), S_OK);

  EXPECT_EQ(host_.Stop(), S_OK);
  EXPECT_EQ(host_.GetDriverUni().GetReferenceCount(), 1u);  // every reference given back
  EXPECT_EQ(host_.CanUnloadNow(), S_OK);
  EXPECT_TRUE(host_.Unload());
  // Unloaded for real: the plug-in is no longer in the process.
  EXPECT_EQ(dlopen(PluginPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_TRUE(host_.GetDriverUni().GetSpoolBytes().empty());  // nothing to print without a job
}

TEST_F(HostTest, PluginExportsOnlyItsTwoEntryPoints) {
  void* self = dlopen(PluginPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(self, nullptr);
  EXPECT_NE(dlsym(self, "DllGetClassObject"), nullptr);
  EXPECT_NE(dlsym(self, "DllCanUnloadNow"), nullptr);
  for (const char* hidden : {"_Z7DllMainP11HINSTANCE__jPv", "_Z13DelayLoadHookjP13DelayLoadInfo", "OEMStartDoc",
                             "_Z11OEMStartDocP7SURFOBJPDsj", "_ZN6TamrixC1Ev"})
    EXPECT_EQ(dlsym(self, hidden), nullptr) << hidden;
  dlclose(self);
}

TEST_F(HostTest, OnlyTheRenderClassIsServed) {
  void* p = nullptr;
  const CLSID other = {0x12345678, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
  EXPECT_EQ(host_.GetClassObjectEntry()(other, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(host_.GetClassObjectEntry()(CLSID_OEMRENDER, IID_IPrintOemUni3, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(host_.CanUnloadNow(), S_OK);
}

TEST_F(HostTest, ServerLockKeepsThePluginLoaded) {
  IClassFactory* factory = nullptr;
  ASSERT_EQ(host_.GetClassObjectEntry()(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  factory->LockServer(TRUE);
  factory->Release();
  EXPECT_FALSE(host_.Unload());  // DllCanUnloadNow says S_FALSE
  ASSERT_EQ(host_.GetClassObjectEntry()(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  factory->LockServer(FALSE);
  factory->Release();
  EXPECT_TRUE(host_.Unload());
}

TEST_F(HostTest, UnloadWithALiveObjectReleasesItThroughTheRegistry) {
  ASSERT_EQ(host_.Start(), S_OK);
  host_.AbandonPlugin();  // only the module's registry still knows the object
  EXPECT_EQ(host_.GetDriverUni().GetReferenceCount(), 2u);
  EXPECT_FALSE(host_.Unload());
  EXPECT_TRUE(host_.Unload(true));
  EXPECT_EQ(host_.GetDriverUni().GetReferenceCount(), 1u);  // released once, by the module's shutdown
  // Only DisableDriver gives the core helper back; an object that never saw it keeps its
  // reference, which the host drops here for it.
  host_.GetCoreHelper()->Release();
}

TEST_F(HostTest, DevModeSizeAndDefault) {
  ASSERT_EQ(host_.Start(), S_OK);
  DWORD size = 0;
  ASSERT_EQ(host_.QueryPrivateSize(&size), S_OK);
  EXPECT_EQ(size, 5956u);
  DevmodeBytes dm;
  ASSERT_EQ(host_.MakeDefaultDevmode(printer_, &dm), S_OK);
  ExpectValidPart(dm);
  EXPECT_EQ(dm.Public()->dmICMMethod, DMICMMETHOD_DEVICE);
  EXPECT_EQ(dm.Public()->dmPaperSize, DMPAPER_LETTER);
}

TEST_F(HostTest, DevModeConvertAndMergeKeepAGoodPartAndReplaceADamagedOne) {
  ASSERT_EQ(host_.Start(), S_OK);
  DevmodeBytes good;
  ASSERT_EQ(host_.MakeDefaultDevmode(printer_, &good), S_OK);
  {
    VDevmode writer;
    writer.AttachToDevmode(good.Public(), true, good.bytes().size());
    ByteBuffer value;
    const BYTE text[] = {'o', 'k'};
    value.setWithLpbyte(text, sizeof text);
    writer.SetProperty(7, value);
    ASSERT_TRUE(writer.SavePropertyBag());
  }
  const std::vector<BYTE> goodPart(good.PluginPart(), good.PluginPart() + 5956);

  struct Case {
    const char* what;
    std::function<DevmodeBytes()> make;
    bool keepsSettings;
  };
  const Case cases[] = {
      {"intact", [&] { return good; }, true},
      {"foreign signature",
       [&] {
         DevmodeBytes d = good;
         d.PluginPart()[4] = 'X';
         return d;
       },
       false},
      {"cut short after 40 bytes of the part",
       [&] {
         // Exactly as many bytes as the DEVMODE claims: the part's header says 5956.
         std::vector<BYTE> bytes(good.bytes().begin(), good.bytes().begin() + sizeof(DEVMODEW) +
                                                           DevmodeBytes::kUnidrvPrivateSize + 40);
         DevmodeBytes d(std::move(bytes));
         d.Public()->dmDriverExtra = DevmodeBytes::kUnidrvPrivateSize + 40;
         return d;
       },
       false},
  };
  for (DWORD mode : {OEMDM_CONVERT, OEMDM_MERGE}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (mode == OEMDM_MERGE ? " (merge)" : " (convert)"));
      DevmodeBytes in = c.make();
      DevmodeBytes out;
      ASSERT_EQ(host_.ValidateDevmode(printer_, in, mode, &out), S_OK);
      ExpectValidPart(out);
      const std::vector<BYTE> outPart(out.PluginPart(), out.PluginPart() + 5956);
      EXPECT_EQ(outPart == goodPart, c.keepsSettings);
    }
  }
}

TEST_F(HostTest, MergeKeepsThePublicFieldsTheApplicationMarked) {
  // Unidrv's merge: a field the application marks in dmFields replaces the default, an
  // unmarked one does not; the plug-in's part goes through its own merge.
  ASSERT_EQ(host_.Start(), S_OK);
  DevmodeBytes in;
  ASSERT_EQ(host_.MakeDefaultDevmode(printer_, &in), S_OK);
  DEVMODEW* dm = in.Public();
  dm->dmFields |= DM_COPIES | DM_DUPLEX | DM_ORIENTATION | DM_PAPERSIZE | DM_DEFAULTSOURCE | DM_COLLATE;
  dm->dmCopies = 3;
  dm->dmDuplex = DMDUP_VERTICAL;
  dm->dmOrientation = DMORIENT_LANDSCAPE;
  dm->dmPaperSize = DMPAPER_A3;
  dm->dmDefaultSource = 259;
  dm->dmCollate = DMCOLLATE_TRUE;
  dm->dmFields &= ~DM_SCALE;
  dm->dmScale = 50;
  DevmodeBytes out;
  ASSERT_EQ(host_.ValidateDevmode(printer_, in, OEMDM_MERGE, &out), S_OK);
  const DEVMODEW* merged = out.Public();
  EXPECT_EQ(merged->dmCopies, 3);
  EXPECT_EQ(merged->dmDuplex, DMDUP_VERTICAL);
  EXPECT_EQ(merged->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(merged->dmPaperSize, DMPAPER_A3);
  EXPECT_EQ(merged->dmDefaultSource, 259);
  EXPECT_EQ(merged->dmCollate, DMCOLLATE_TRUE);
  EXPECT_NE(merged->dmScale, 50);
  EXPECT_EQ(merged->dmFields & (DM_COPIES | DM_DUPLEX | DM_DEFAULTSOURCE), DM_COPIES | DM_DUPLEX | DM_DEFAULTSOURCE);
  ExpectValidPart(out);
}

TEST_F(HostTest, DevmodeShorterThanItClaimsIsRefusedBeforeThePluginSeesIt) {
  ASSERT_EQ(host_.Start(), S_OK);
  DevmodeBytes good;
  ASSERT_EQ(host_.MakeDefaultDevmode(printer_, &good), S_OK);
  DevmodeBytes cut(std::vector<BYTE>(good.bytes().begin(), good.bytes().end() - 1));
  DevmodeBytes out;
  EXPECT_EQ(host_.ValidateDevmode(printer_, cut, OEMDM_CONVERT, &out), E_INVALIDARG);
}

size_t OpenHandles() { return winstub::CountOpenFileHandles() + winstub::CountOpenPrinterHandles(); }

TEST_F(HostTest, PdevLifecycleThroughTheHost) {
  ASSERT_EQ(host_.Start(), S_OK);
  const size_t handles = OpenHandles();
  DevmodeBytes dm;
  ASSERT_EQ(host_.MakeDefaultDevmode(printer_, &dm), S_OK);
  std::unique_ptr<unidrv::DeviceContext> dc;
  ASSERT_EQ(host_.EnablePdev(printer_, u"Host KP07", dm, &dc), S_OK);
  ASSERT_TRUE(dc);
  EXPECT_NE(dc->devobj.pdevOEM, nullptr);
  EXPECT_EQ(dc->devInfo.cFonts, 8u);  // KP07 has device fonts: Unidrv's count stays
  EXPECT_EQ(dc->devInfo.flGraphicsCaps & GCAPS_DONTJOURNAL, 0u);
  OEMMEMORYUSAGE usage{};
  const HRESULT memory = host_.QueryMemoryUsage(*dc, 4000000, &usage);
  EXPECT_TRUE(memory == S_OK || memory == E_NOTIMPL);
  if (memory == S_OK) {
    EXPECT_EQ(usage.dwPercentMemoryUsage, 51u);
  }

  // The plug-in's WritePrinter reaches the job's output file.
  const std::string output = tamrix_test::MakeTempDir() + "/job.prn";
  ASSERT_GT(winstub::StartJob(printer_, u"Host job", output), 0u);
  const char text[] = "\x1b" "E";
  DWORD written = 0;
  EXPECT_EQ(host_.WritePrinter(*dc, text, 2, &written), S_OK);
  EXPECT_EQ(written, 2u);
  winstub::EndJob(printer_);
  EXPECT_EQ(std::filesystem::file_size(output), 2u);

  // The job changes settings: a new PDEV takes over, the old one is disabled.
  void* first = dc->devobj.pdevOEM;
  DevmodeBytes changed;
  ASSERT_EQ(host_.MakeDefaultDevmode(printer_, &changed), S_OK);
  changed.Public()->dmOrientation = DMORIENT_LANDSCAPE;
  EXPECT_EQ(host_.ChangeSettings(dc, changed), S_OK);
  ASSERT_TRUE(dc);
  EXPECT_NE(dc->devobj.pdevOEM, first);
  EXPECT_EQ(host_.DisablePdev(dc), S_OK);
  EXPECT_FALSE(dc);

  EXPECT_EQ(host_.Stop(), S_OK);
  EXPECT_EQ(OpenHandles(), handles);  // nothing the plug-in opened is left open
}

TEST_F(HostTest, FailingEnablePdevLeavesNothingOpen) {
  ASSERT_EQ(host_.Start(), S_OK);
  DevmodeBytes dm;
  ASSERT_EQ(host_.MakeDefaultDevmode(printer_, &dm), S_OK);
  // The same model without a workflow module among the driver's files.
  winstub::PrinterDefinition def;
  ASSERT_TRUE(winstub::FindPrinter(u"Host KP07", &def));
  def.name = u"No module";
  def.dependentFiles.clear();
  ASSERT_TRUE(winstub::DefinePrinter(def));
  const PrinterHandle bare(unidrv::OpenHostPrinter(def.name));
  ASSERT_TRUE(bare);
  const size_t handles = OpenHandles();
  std::unique_ptr<unidrv::DeviceContext> dc;
  EXPECT_EQ(host_.EnablePdev(bare.Get(), def.name, dm, &dc), E_FAIL);
  EXPECT_FALSE(dc);
  EXPECT_EQ(host_.EnablePdev(INVALID_HANDLE_VALUE, def.name, dm, &dc), E_FAIL);
  EXPECT_FALSE(dc);
  EXPECT_EQ(OpenHandles(), handles);
  EXPECT_EQ(host_.Stop(), S_OK);
}

// A printer of another catalogue model beside the fixture's, for the model-driven cases.
HANDLE InstallModel(const std::u16string& name, const std::string& model, unidrv::InstalledPrinter* installed) {
  unidrv::PrinterSetup setup;
  setup.name = name;
  setup.model = model;
  setup.driverKind = 0x80;
  std::string error;
  EXPECT_TRUE(unidrv::InstallPrinter(setup, installed, &error)) << error;
  return unidrv::OpenHostPrinter(name);
}

TEST_F(HostTest, HalftonePatternReachesGdiForAFamilyWithMatricesOnly) {
  struct Case {
    const char* model;
    bool pattern;
  };
  for (const Case& c : {Case{"GN05", true}, Case{"GN07", false}}) {
    const std::u16string name = u"Host " + std::u16string(c.model, c.model + 4);
    unidrv::InstalledPrinter installed;
    HANDLE printer = InstallModel(name, c.model, &installed);
    ASSERT_NE(printer, nullptr);
    // One plug-in object per printer, as Unidrv loads one per driver instance.
    ASSERT_EQ(host_.Start(), S_OK);
    DevmodeBytes dm;
    ASSERT_EQ(host_.MakeDefaultDevmode(printer, &dm), S_OK);
    dm.Public()->dmFields |= DM_COLOR;
    dm.Public()->dmColor = DMCOLOR_MONOCHROME;
    std::unique_ptr<unidrv::DeviceContext> dc;
    ASSERT_EQ(host_.EnablePdev(printer, name, dm, &dc), S_OK) << c.model;
    const GDIINFO& gdi = dc->gdiInfo;
    if (c.pattern) {
      EXPECT_EQ(gdi.ulHTPatternSize, HT_PATSIZE_USER) << c.model;
      ASSERT_GT(gdi.cxHTPat, 0u);
      ASSERT_GT(gdi.cyHTPat, 0u);
      ASSERT_NE(gdi.pHTPatA, nullptr);
      EXPECT_EQ(gdi.pHTPatB, gdi.pHTPatA);
      EXPECT_EQ(gdi.pHTPatC, gdi.pHTPatA);
      // The family's PCL 5 Normal matrix, whose first row opens with these thresholds.
      const BYTE* m = static_cast<const BYTE*>(gdi.pHTPatA);
      EXPECT_EQ((std::vector<BYTE>{m[0], m[1], m[2], m[3]}), (std::vector<BYTE>{151, 119, 86, 97}));
    } else {
      EXPECT_EQ(gdi.ulHTPatternSize, HT_PATSIZE_DEFAULT) << c.model;  // GDI halftones by itself
      EXPECT_EQ(gdi.pHTPatA, nullptr);
    }
    EXPECT_EQ(host_.DisablePdev(dc), S_OK);
    EXPECT_EQ(host_.Stop(), S_OK);
    ClosePrinter(printer);
  }
}

TEST_F(HostTest, MemoryUsageServesTheRasterPathOnly) {
  ASSERT_EQ(host_.Start(), S_OK);
  DevmodeBytes dm;
  ASSERT_EQ(host_.MakeDefaultDevmode(printer_, &dm), S_OK);
  std::unique_ptr<unidrv::DeviceContext> vector;
  ASSERT_EQ(host_.EnablePdev(printer_, u"Host KP07", dm, &vector), S_OK);
  OEMMEMORYUSAGE usage{};
  EXPECT_EQ(host_.QueryMemoryUsage(*vector, 4000000, &usage), E_NOTIMPL);  // HP-GL/2 graphics
  EXPECT_EQ(host_.DisablePdev(vector), S_OK);

  ASSERT_TRUE(host_.GetCoreHelper()->SelectOption("GraphicsMode", "RASTERMODE"));
  std::unique_ptr<unidrv::DeviceContext> raster;
  ASSERT_EQ(host_.EnablePdev(printer_, u"Host KP07", dm, &raster), S_OK);
  for (DWORD maxBand : {1000000u, 4000000u, 100000000u}) {
    usage = OEMMEMORYUSAGE{};
    EXPECT_EQ(host_.QueryMemoryUsage(*raster, maxBand, &usage), S_OK) << maxBand;
    EXPECT_EQ(usage.dwFixedMemoryUsage, 0u);
    EXPECT_EQ(usage.dwPercentMemoryUsage, 51u);
    EXPECT_EQ(usage.dwMaxBandSize, maxBand);  // Unidrv's own figure stays
  }
  // ResetPDEV on the raster path hands the writer over to a PDEV with a larger band.
  DevmodeBytes changed;
  ASSERT_EQ(host_.MakeDefaultDevmode(printer_, &changed), S_OK);
  changed.Public()->dmOrientation = DMORIENT_LANDSCAPE;
  EXPECT_EQ(host_.ChangeSettings(raster, changed), S_OK);
  EXPECT_EQ(host_.QueryMemoryUsage(*raster, 8000000, &usage), S_OK);
  EXPECT_EQ(host_.DisablePdev(raster), S_OK);
  EXPECT_EQ(host_.Stop(), S_OK);
}

// Each optional method the plug-in advertises is one it implements: called on a PDEV of
// the raster path, none answers E_NOTIMPL.
TEST_F(HostTest, EveryAdvertisedMethodIsImplemented) {
  ASSERT_EQ(host_.Start(), S_OK);
  ASSERT_TRUE(host_.GetCoreHelper()->SelectOption("GraphicsMode", "RASTERMODE"));
  DevmodeBytes dm;
  ASSERT_EQ(host_.MakeDefaultDevmode(printer_, &dm), S_OK);
  std::unique_ptr<unidrv::DeviceContext> dc;
  ASSERT_EQ(host_.EnablePdev(printer_, u"Host KP07", dm, &dc), S_OK);
  const std::string output = tamrix_test::MakeTempDir() + "/methods.prn";
  ASSERT_GT(winstub::StartJob(printer_, u"Methods", output), 0u);

  IPrintOemUni3* plugin = host_.GetPlugin();
  const std::vector<std::string>& names = host_.GetFacts().implemented;
  ASSERT_FALSE(names.empty());
  const std::map<std::string, std::function<HRESULT()>> calls = {
      {"CommandCallback",
       [&] {
         INT result = 0;
         return plugin->CommandCallback(&dc->devobj, 20, 0, nullptr, &result);
       }},
      {"FilterGraphics",
       [&] {
         const BYTE row[64] = {0x80};
         return host_.FilterGraphics(*dc, row, sizeof row);
       }},
      {"HalftonePattern", [&] { return plugin->HalftonePattern(&dc->devobj, nullptr, 0, 0, 0, 0, nullptr, 0); }},
      {"ImageProcessing",
       [&] {
         std::vector<BYTE> band(64 * 4, 0x40);
         BYTE* result = nullptr;
         return host_.ImageProcessing(*dc, band.data(), 64, 4, 64, 0, &result);
       }},
      {"MemoryUsage",
       [&] {
         OEMMEMORYUSAGE usage{};
         return host_.QueryMemoryUsage(*dc, 4000000, &usage);
       }},
      {"WritePrinter",
       [&] {
         DWORD written = 0;
         return host_.WritePrinter(*dc, "" "E", 2, &written);
       }},
  };
  for (const std::string& name : names) {
    const auto it = calls.find(name);
    ASSERT_NE(it, calls.end()) << "no call for " << name;
    EXPECT_NE(it->second(), E_NOTIMPL) << name;
  }
  winstub::EndJob(printer_);
  EXPECT_EQ(host_.DisablePdev(dc), S_OK);
  EXPECT_EQ(host_.Stop(), S_OK);
}

TEST(HostLoad, RefusesABareNameAndAMissingFile) {
  PluginHost host;
  EXPECT_FALSE(host.Load("libtamrix.so"));
  EXPECT_FALSE(host.GetError().empty());
  EXPECT_FALSE(host.Load(tamrix_test::MakeTempDir() + "/libtamrix.so"));
  EXPECT_EQ(host.CanUnloadNow(), E_UNEXPECTED);
  EXPECT_EQ(host.Start(), E_UNEXPECTED);
}

}  // namespace
