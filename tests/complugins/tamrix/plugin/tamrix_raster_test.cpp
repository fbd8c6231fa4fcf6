// The raster road of a PDEV as the plug-in object drives it, with the host's Unidrv
// helper interface and core helper: EnablePDEV configures the writer and the halftone,
// MemoryUsage sizes the bands, FilterGraphics and ImageProcessing fill them, ResetPDEV
// hands the writer over, and the stream decodes back to the page.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "complugins/tamrix/pdev/pdev_fixture.h"
#include "complugins/tamrix/raster/raster_fixture.h"
#include "pluginhost.h"
#include "printcorehelper.h"
#include "support/testpages.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "tamrix/plugin/tamrix.h"
#include "v2util/globalcaches.h"

namespace {

using pdev_test::DevmodeBuffer;
using pdev_test::DevmodeWith;
using tamrix_test::Page1;

constexpr DWORD kDpi = 600;

class TamrixRasterTest : public pdev_test::PdevPrinter {
 protected:
  void SetUp() override {
    GlobalCaches::ClearAll();
    core_->SelectOption("GraphicsMode", "RASTERMODE");
    ASSERT_EQ(plugin_->PublishDriverInterface(&driver_), S_OK);
    ASSERT_EQ(plugin_->PublishDriverInterface(core_), S_OK);
    // A4 paper in master units, the job's resolution.
    driver_.SetStandardVariable(SVI_PHYSPAPERWIDTH, 210 * 24000 / 254);
    driver_.SetStandardVariable(SVI_PHYSPAPERLENGTH, 297 * 24000 / 254);
    driver_.SetStandardVariable(SVI_TEXTXRES, kDpi);
    driver_.SetStandardVariable(SVI_TEXTYRES, kDpi);
  }
  void TearDown() override {
    for (auto& c : contexts_)
      if (c->devobj.pdevOEM) plugin_->DisablePDEV(&c->devobj);
    plugin_->DisableDriver();
    while (plugin_->Release() != 0) {
    }
    core_->Release();
    PdevPrinter::TearDown();
  }

  struct Context {
    DevmodeBuffer dm = DevmodeWith({});
    DEVOBJ devobj{};
    GDIINFO gdi{};
    DEVINFO dev{};
    DRVENABLEDATA data{};
  };

  // EnablePDEV for a monochrome DEVMODE with Unidrv's dither format `dither`.
  Context& Enable(ULONG dither = BMF_1BPP) {
    auto c = std::make_unique<Context>();
    c->dm.devmode()->dmColor = DMCOLOR_MONOCHROME;
    c->devobj.dwSize = sizeof c->devobj;
    c->devobj.hPrinter = use_;
    c->devobj.pPublicDM = c->dm.devmode();
    c->gdi.ulHTPatternSize = HT_PATSIZE_DEFAULT;
    c->dev.iDitherFormat = dither;
    PDEVOEM pdev = nullptr;
    EXPECT_EQ(plugin_->EnablePDEV(&c->devobj, nullptr, 0, nullptr, sizeof c->gdi, &c->gdi, sizeof c->dev, &c->dev,
                                  &c->data, &pdev),
              S_OK);
    c->devobj.pdevOEM = pdev;
    contexts_.push_back(std::move(c));
    return *contexts_.back();
  }
  static VOemPdevPcl& Pdev(Context& c) { return *static_cast<VOemPdevPcl*>(c.devobj.pdevOEM); }

  // MemoryUsage with Unidrv's largest band: the plug-in's answer.
  HRESULT MemoryUsage(Context& c, DWORD maxBand) {
    OEMMEMORYUSAGE usage{};
    usage.dwMaxBandSize = maxBand;
    return plugin_->MemoryUsage(&c.devobj, &usage);
  }

  HRESULT Callback(Context& c, DWORD id) {
    INT result = 0;
    return Pdev(c).OnRasterCallback(id, 0, nullptr, &result);
  }
  // One page of 1-bit rows through FilterGraphics, as Unidrv sends a band's scanlines.
  void SendPage(Context& c, const Page1& page) {
    Pdev(c).StartRasterPage(false);
    ASSERT_EQ(Callback(c, 20), S_OK);
    for (uint32_t y = 0; y < page.height; ++y)
      ASSERT_EQ(plugin_->FilterGraphics(&c.devobj, const_cast<BYTE*>(page.Row(y)), page.rowBytes), S_OK) << y;
    ASSERT_EQ(Callback(c, 21), S_OK);
  }
  // The stream as the printer reads it: the job's units and resolution, what the plug-in
  // wrote, a form feed.
  std::string Stream() const {
    const std::string res = std::to_string(kDpi);
    const auto& bytes = driver_.GetSpoolBytes();
    return "\x1b&u" + res + "D\x1b*t" + res + "R" + std::string(bytes.begin(), bytes.end()) + "\x0c";
  }

  unidrv::DriverUni driver_;
  unidrv::PrintCoreHelper* core_ = new unidrv::PrintCoreHelper(unidrv::CorePdl::Pcl5, false);
  Tamrix* plugin_ = new Tamrix;
  std::vector<std::unique_ptr<Context>> contexts_;
};

TEST_F(TamrixRasterTest, FilterGraphicsBandsDecodeToThePage) {
  UsePrinter("KP07", 0x80);
  Context& c = Enable();
  ASSERT_TRUE(Pdev(c).IsRasterPath());
  EXPECT_TRUE(Pdev(c).GetRasterWriter().InBandMode());
  ASSERT_EQ(MemoryUsage(c, 1000000), S_OK);  // bands of 1 MiB: the page crosses several
  EXPECT_EQ(Pdev(c).GetRasterWriter().BandSize(), 0x100000u);

  const Page1 page = tamrix_test::MakeTextPage(4800, 2400, kDpi);
  SendPage(c, page);
  EXPECT_GT(Pdev(c).GetRasterWriter().RowsPerBand(), 0u);
  EXPECT_LT(Pdev(c).GetRasterWriter().RowsPerBand(), page.height);
  EXPECT_TRUE(raster_test::DecodesTo(Stream(), page));
  // The raster start counts as an image of the page.
  EXPECT_GE(Pdev(c).GetPageBuffer().imageCount, 1u);
}

TEST_F(TamrixRasterTest, WithoutAPageOrAPdevNothingIsWritten) {
  UsePrinter("KP07", 0x80);
  Context& c = Enable();
  const BYTE row[16] = {0xFF};
  EXPECT_EQ(plugin_->FilterGraphics(&c.devobj, const_cast<BYTE*>(row), sizeof row), E_FAIL);  // no page started
  DEVOBJ stranger = c.devobj;
  stranger.pdevOEM = &stranger;  // not a PDEV of this module
  EXPECT_EQ(plugin_->FilterGraphics(&stranger, const_cast<BYTE*>(row), sizeof row), E_FAIL);
  BYTE* result = nullptr;
  EXPECT_EQ(plugin_->ImageProcessing(&stranger, const_cast<BYTE*>(row), nullptr, nullptr, 0, nullptr, &result),
            E_NOTIMPL);
  EXPECT_TRUE(driver_.GetSpoolBytes().empty());
}

TEST_F(TamrixRasterTest, ImageProcessingHalftonesGreyToOneBitByThePdevMatrix) {
  UsePrinter("GN05", 0x80);  // a family with built-in matrices
  Context& c = Enable(BMF_8BPP);
  ASSERT_TRUE(Pdev(c).IsHalftoneBuilt());
  const PdevHalftone& ht = Pdev(c).GetHalftone();
  ASSERT_GT(ht.width, 0);
  ASSERT_GT(ht.height, 0);
  // GDI is told about the same matrix.
  EXPECT_EQ(c.gdi.ulHTPatternSize, HT_PATSIZE_USER);
  EXPECT_EQ(c.gdi.cxHTPat, static_cast<ULONG>(ht.width));
  EXPECT_EQ(c.gdi.pHTPatA, ht.matrix.getLpbyte());

  ASSERT_EQ(MemoryUsage(c, 4000000), S_OK);
  const tamrix_test::Page8 grey = tamrix_test::MakeGreyPage(1200, 256);
  Pdev(c).StartRasterPage(false);
  ASSERT_EQ(Callback(c, 20), S_OK);
  const uint32_t bandRows = 64;
  for (uint32_t top = 0; top < grey.height; top += bandRows) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(grey.width);
    header.biHeight = static_cast<LONG>(bandRows);
    header.biBitCount = 8;
    header.biSizeImage = grey.stride * bandRows;
    IPPARAMS params{};
    params.dwSize = sizeof params;
    params.ptOffset.y = static_cast<LONG>(top);
    BYTE* band = const_cast<BYTE*>(grey.pixels.data()) + size_t{top} * grey.stride;
    BYTE* result = nullptr;
    ASSERT_EQ(plugin_->ImageProcessing(&c.devobj, band, &header, nullptr, 0, &params, &result), S_OK);
    EXPECT_EQ(result, band);
  }
  ASSERT_EQ(Callback(c, 21), S_OK);

  // ink = 255 - pixel; black when ink is not 0 and the tone curve at ink reaches the
  // threshold under the pixel (the PDEV's matrix tiled from the top left).
  Page1 expected(grey.width, grey.height);
  for (uint32_t y = 0; y < grey.height; ++y) {
    for (uint32_t x = 0; x < grey.width; ++x) {
      const int ink = 255 - grey.pixels[size_t{y} * grey.stride + x];
      const int level = ht.toneCurve.isEmpty() ? ink : ht.toneCurve.getLpbyte()[ink];
      const int threshold = ht.matrix.getLpbyte()[(y % ht.height) * ht.width + x % ht.width];
      if (ink != 0 && level >= threshold) expected.Set(x, y);
    }
  }
  EXPECT_TRUE(raster_test::DecodesTo(Stream(), expected));
}

TEST_F(TamrixRasterTest, ResetHandsTheWriterOverWithTheNewBandSize) {
  UsePrinter("KP07", 0x80);
  Context& old = Enable();
  ASSERT_EQ(MemoryUsage(old, 1000000), S_OK);
  const Page1 first = tamrix_test::MakeTextPage(4800, 1600, kDpi, 0.5, 3);
  SendPage(old, first);
  EXPECT_TRUE(raster_test::DecodesTo(Stream(), first));

  // New settings between pages: the new PDEV has a larger band and takes the writer over.
  Context& fresh = Enable();
  ASSERT_EQ(MemoryUsage(fresh, 8000000), S_OK);
  ASSERT_EQ(plugin_->ResetPDEV(&old.devobj, &fresh.devobj), S_OK);
  EXPECT_EQ(Pdev(fresh).GetRasterWriter().BandSize(), 4080000u);
  EXPECT_TRUE(Pdev(fresh).GetRasterWriter().InBandMode());
  EXPECT_EQ(Pdev(old).GetRasterWriter().Flags(), 0u);
  EXPECT_EQ(plugin_->FilterGraphics(&old.devobj, const_cast<BYTE*>(first.Row(0)), first.rowBytes), E_FAIL);

  // The next page fills bands of the new size (the band buffer it took over was smaller:
  // a page start makes a new one) and still decodes, written through the new context.
  driver_.ClearSpoolBytes();
  const Page1 second = tamrix_test::MakeTextPage(4800, 4000, kDpi, 0.5, 4);
  SendPage(fresh, second);
  const PclRasterWriter& writer = Pdev(fresh).GetRasterWriter();
  EXPECT_EQ(writer.RowsPerBand(), 4080000u / writer.Stride());
  EXPECT_GT(writer.RowsPerBand(), 0x100000u / writer.Stride());
  EXPECT_TRUE(raster_test::DecodesTo(Stream(), second));
}

TEST_F(TamrixRasterTest, DisableDropsTheWriter) {
  UsePrinter("KP07", 0x80);
  Context& c = Enable();
  ASSERT_EQ(MemoryUsage(c, 1000000), S_OK);
  Pdev(c).StartRasterPage(false);
  ASSERT_TRUE(Pdev(c).GetRasterWriter().BuffersReady());
  Pdev(c).Disable();
  EXPECT_EQ(Pdev(c).GetRasterWriter().Flags(), 0u);
  EXPECT_FALSE(Pdev(c).GetRasterSetup().rasterFlag);
  const BYTE row[8] = {};
  EXPECT_EQ(plugin_->FilterGraphics(&c.devobj, const_cast<BYTE*>(row), sizeof row), E_FAIL);
}

}  // namespace
