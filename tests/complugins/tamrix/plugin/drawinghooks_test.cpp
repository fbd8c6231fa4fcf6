// The drawing hooks in front of Unidrv: which drawings count as pictures of the page,
// the arguments they repair, the brushes they make solid, and the glyph mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "complugins/tamrix/pdev/pdev_fixture.h"
#include "ddi/engine.h"
#include "printcorehelper.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "tamrix/plugin/ddihook.h"
#include "tamrix/plugin/tamrix.h"
#include "v2util/globalcaches.h"

namespace {

using pdev_test::DevmodeBuffer;
using pdev_test::DevmodeWith;

// What reached Unidrv (or GDI): the call's name and the arguments the tests look at.
struct Seen {
  // Unidrv's fakes record the plain call name and GDI's fakes put Eng in front of it, so a test
  // can tell which side received a drawing.
  std::string call;
  RECTL rect{};
  // Tells a null source point or text origin from a real (0, 0), because point holds zeros in both
  // cases.
  bool hasPoint = false;
  POINTL point{};
  POINTL mask{};
  POINTL brushOrigin{};
  DWORD rop = 0;
};
// Filled in call order and emptied by SetUp. A test that reads back() right after a call sees that
// call only if it drew nothing nested.
std::vector<Seen> g_seen;
// Hooks to run from inside Unidrv's StretchBlt and BitBlt (drawing that Unidrv does itself).
void (*g_insideStretch)(SURFOBJ*) = nullptr;
void (*g_insideBitBlt)(SURFOBJ*) = nullptr;

BOOL UniCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
  g_seen.push_back({"CopyBits"});
  return TRUE;
}
// Copies what the pointers refer to, since the hook may pass the address of a local that is gone
// when the test looks. A null rectangle, mask or brush origin leaves zeros; only the source point
// has a flag for being absent.
BOOL UniBitBlt(SURFOBJ* pso, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL* rect, POINTL* src, POINTL* mask,
               BRUSHOBJ*, POINTL* brush, ROP4) {
  Seen s{"BitBlt", rect ? *rect : RECTL{}, src != nullptr, src ? *src : POINTL{}};
  if (mask) s.mask = *mask;
  if (brush) s.brushOrigin = *brush;
  // Recorded before the inner drawing runs, so in g_seen a nested call follows the call that
  // caused it.
  g_seen.push_back(s);
  if (g_insideBitBlt) g_insideBitBlt(pso);
  return TRUE;
}
BOOL UniStretchBlt(SURFOBJ* pso, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                   POINTL*, ULONG) {
  g_seen.push_back({"StretchBlt"});
  if (g_insideStretch) g_insideStretch(pso);
  return TRUE;
}
BOOL UniTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL* origin, MIX) {
  // The text origin shares the point fields with BitBlt's source point.
  g_seen.push_back({"TextOut", {}, origin != nullptr, origin ? *origin : POINTL{}});
  return TRUE;
}
BOOL UniLineTo(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) {
  g_seen.push_back({"LineTo"});
  return TRUE;
}
BOOL UniStretchBltRop(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                      POINTL*, ULONG, BRUSHOBJ*, DWORD rop) {
  Seen s{"StretchBltROP"};
  s.rop = rop;
  g_seen.push_back(s);
  return TRUE;
}
BOOL UniPlgBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, POINTFIX*, RECTL*, POINTL*,
               ULONG) {
  g_seen.push_back({"PlgBlt"});
  return TRUE;
}
BOOL UniTransparentBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG) {
  g_seen.push_back({"TransparentBlt"});
  return TRUE;
}
BOOL UniQueryDeviceSupport(SURFOBJ*, XLATEOBJ*, XFORMOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) {
  g_seen.push_back({"QueryDeviceSupport"});
  return TRUE;
}

// GDI's side.
BOOL GdiStretchBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*,
                   ULONG) {
  g_seen.push_back({"EngStretchBlt"});
  return TRUE;
}
BOOL GdiStretchBltRop(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*,
                      POINTL*, ULONG, BRUSHOBJ*, DWORD rop) {
  Seen s{"EngStretchBltROP"};
  s.rop = rop;
  g_seen.push_back(s);
  return TRUE;
}
// Only the address matters: a brush that was realised through GdiRealise carries it in pvRbrush.
int g_realisation = 0;
// Tests overwrite this, so SetUp puts it back. 0xFFFFFFFF is also the iSolidColor value that marks
// a BRUSHOBJ as not solid.
ULONG g_brushColour = 0xFFFFFFFF;
PVOID GdiRealise(BRUSHOBJ*) { return &g_realisation; }
ULONG GdiBrushColour(BRUSHOBJ*) { return g_brushColour; }
IFIMETRICS g_ifi{};
IFIMETRICS* GdiIfi(FONTOBJ*) { return &g_ifi; }
IFIMETRICS* GdiNoIfi(FONTOBJ*) { return nullptr; }

// The cast goes by way of void (*)() because GCC's function cast warning accepts that type as a
// go-between for unrelated signatures. The table's user must cast back to the exact type before
// calling.
template <class F>
PFN AsPfn(F f) {
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}

// Builds the chain that the hooks walk from a surface to its PDEV, with fakes at both ends:
// unidrv_ is handed to EnablePDEV and engine_ stands in for GDI. SetUp only publishes the core
// interface and picks the printer; a test calls Enable itself, so that it can choose raster
// graphics first or do without a PDEV.
class DrawingHooksTest : public pdev_test::PdevPrinter {
 protected:
  void SetUp() override {
    GlobalCaches::ClearAll();
    g_seen.clear();
    g_insideStretch = nullptr;
    g_insideBitBlt = nullptr;
    g_brushColour = 0xFFFFFFFF;
    engine_ = GdiEngineTable{&GdiStretchBlt, &GdiStretchBltRop, &GdiRealise, &GdiBrushColour, &GdiIfi, nullptr};
    // The installed table is a member of this fixture, so TearDown must put the previous one back
    // before the fixture dies. Because the pointer is installed, a test can still change an entry
    // of engine_ afterwards.
    previous_ = SetGdiEngineTable(&engine_);
    ASSERT_EQ(plugin_->PublishDriverInterface(core_), S_OK);
    UsePrinter("KP07", 0x80);
  }
  void TearDown() override {
    SetGdiEngineTable(previous_);
    // Null when the test never called Enable or EnablePDEV failed. The PDEV has to go while the
    // plug-in object still exists, since that object disables it.
    if (devobj_.pdevOEM) plugin_->DisablePDEV(&devobj_);
    plugin_->DisableDriver();
    // Drops every reference that is left, so the object is freed whatever count the test ended
    // with.
    while (plugin_->Release() != 0) {
    }
    // Comes after the plug-in's last Release, because the plug-in was given this interface in
    // SetUp.
    core_->Release();
    PdevPrinter::TearDown();
  }

  // A PDEV for the surface; `raster` selects raster graphics.
  void Enable(bool raster = false) {
    // Chosen before EnablePDEV runs, so that the PDEV is made with the option already in place.
    if (raster) core_->SelectOption("GraphicsMode", "RASTERMODE");
    devobj_.dwSize = sizeof devobj_;
    devobj_.hPrinter = use_;
    devobj_.pPublicDM = dm_.devmode();
    GDIINFO gdi{};
    DEVINFO dev{};
    PDEVOEM pdev = nullptr;
    ASSERT_EQ(plugin_->EnablePDEV(&devobj_, nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, &data_, &pdev),
              S_OK);
    devobj_.pdevOEM = pdev;
    // The hooks reach the PDEV from the surface alone: dhpdev leads to devobj_, and
    // devobj_.pdevOEM to the object just made. Both links must be set before any hook is called.
    surface_.dhpdev = reinterpret_cast<DHPDEV>(&devobj_);
    surface_.iType = STYPE_DEVICE;
  }
  VOemPdevPcl& Pdev() { return *static_cast<VOemPdevPcl*>(devobj_.pdevOEM); }
  uint32_t Images() { return Pdev().GetPageBuffer().imageCount; }
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const Seen& s : g_seen) calls.push_back(s.call);
    return calls;
  }
  BOOL BitBlt(RECTL* rect = nullptr, POINTL* src = nullptr, POINTL* mask = nullptr, POINTL* brush = nullptr) {
    return OEMBitBlt(&surface_, nullptr, nullptr, nullptr, nullptr, rect, src, mask, nullptr, brush, 0xCCCC);
  }
  // Takes the rectangle by value, so callers can pass a braced list and the hook gets the address
  // of a private copy.
  BOOL StretchBlt(RECTL dest) {
    return OEMStretchBlt(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dest, nullptr, nullptr, 0);
  }
  BOOL StretchBltRop(DWORD rop) {
    return OEMStretchBltROP(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            0, nullptr, rop);
  }

  // This and plugin_ are raw pointers because reference counts govern their lifetime; TearDown
  // gives the references back.
  unidrv::PrintCoreHelper* core_ = new unidrv::PrintCoreHelper(unidrv::CorePdl::Pcl5, false);
  Tamrix* plugin_ = new Tamrix;
  DevmodeBuffer dm_ = DevmodeWith({});
  DEVOBJ devobj_{};
  SURFOBJ surface_{};
  DRVFN unidrv_[9] = {{INDEX_DrvCopyBits, AsPfn(&UniCopyBits)},
                      {INDEX_DrvBitBlt, AsPfn(&UniBitBlt)},
                      {INDEX_DrvStretchBlt, AsPfn(&UniStretchBlt)},
                      {INDEX_DrvTextOut, AsPfn(&UniTextOut)},
                      {INDEX_DrvLineTo, AsPfn(&UniLineTo)},
                      {INDEX_DrvStretchBltROP, AsPfn(&UniStretchBltRop)},
                      {INDEX_DrvPlgBlt, AsPfn(&UniPlgBlt)},
                      {INDEX_DrvTransparentBlt, AsPfn(&UniTransparentBlt)},
                      {INDEX_DrvQueryDeviceSupport, AsPfn(&UniQueryDeviceSupport)}};
  // The 9 repeats the size of unidrv_ by hand, so a further fake needs the array bound and this
  // count changed together.
  DRVENABLEDATA data_{0x20000, 9, unidrv_};
  GdiEngineTable engine_{};
  const GdiEngineTable* previous_ = nullptr;
};

// The picture count runs 0 after the erase, 1 after the second BitBlt, 2 and 3 after the two
// stretches, and 7 after four more picture calls.
TEST_F(DrawingHooksTest, PicturesCountOnceAndThePageEraseNot) {
  Enable();
  // The page's first BitBlt is its erase, and what Unidrv draws inside it is no picture.
  g_insideBitBlt = [](SURFOBJ* pso) { OEMCopyBits(pso, nullptr, nullptr, nullptr, nullptr, nullptr); };
  EXPECT_TRUE(BitBlt());
  EXPECT_EQ(Images(), 0u);
  // The depth must be balanced again after each outer call, and the mark that skips the erase must
  // be used up by it.
  EXPECT_EQ(Pdev().GetPageBuffer().nestingDepth, 0);
  EXPECT_FALSE(Pdev().GetPageBuffer().skipNextDrawing);
  g_insideBitBlt = nullptr;
  // Forgets the erase and the CopyBits nested in it, so the list compared at the end begins with
  // the second BitBlt.
  g_seen.clear();
  EXPECT_TRUE(BitBlt());
  EXPECT_EQ(Images(), 1u);

  // Drawing that Unidrv does inside a counted call adds nothing; GDI's stretch counts too.
  g_insideStretch = [](SURFOBJ* pso) {
    OEMBitBlt(pso, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0xCCCC);
  };
  // Unidrv's fake calls back into OEMBitBlt here, yet the count rises by one only, from 1 to 2.
  EXPECT_TRUE(StretchBlt({0, 0, 100, 100}));
  EXPECT_EQ(Images(), 2u);
  EXPECT_EQ(Pdev().GetPageBuffer().nestingDepth, 0);
  // Left 100 lies beyond right 50. The nested BitBlt does not happen this time, because only
  // Unidrv's fake runs g_insideStretch.
  EXPECT_TRUE(StretchBlt({100, 0, 50, 100}));  // inverted: GDI's own stretch
  EXPECT_EQ(Images(), 3u);

  // The other picture calls count; text, lines and queries do not.
  EXPECT_TRUE(OEMCopyBits(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(OEMPlgBlt(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_TRUE(OEMTransparentBlt(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0));
  EXPECT_TRUE(StretchBltRop(0xCCCC));
  EXPECT_EQ(Images(), 7u);
  EXPECT_TRUE(OEMTextOut(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_TRUE(OEMLineTo(&surface_, nullptr, nullptr, 0, 0, 1, 1, nullptr, 0));
  EXPECT_TRUE(OEMQueryDeviceSupport(&surface_, nullptr, nullptr, 0, 0, nullptr, 0, nullptr));
  EXPECT_EQ(Images(), 7u);
  // Eleven calls against six new pictures since the erase: the nested BitBlt, the text, the line
  // and the query are all forwarded although they are not counted.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"BitBlt", "StretchBlt", "BitBlt", "EngStretchBlt",
                                                "CopyBits", "PlgBlt", "TransparentBlt", "StretchBltROP", "TextOut",
                                                "LineTo", "QueryDeviceSupport"}));
}

// The same helper with 0xCCCC reaches Unidrv in the test above, so the raster operation decides
// the route. This is also the page's first drawing and still counts: the skipped erase is a first
// BitBlt, not just whichever call comes first.
TEST_F(DrawingHooksTest, TransparentPatternsGoToGdiOnlyOutsideRasterGraphics) {
  Enable(false);
  EXPECT_TRUE(StretchBltRop(0xB8B8));
  EXPECT_EQ(Images(), 1u);
  EXPECT_EQ(g_seen.back().call, "EngStretchBltROP");
  EXPECT_EQ(g_seen.back().rop, 0xB8B8u);
}

TEST_F(DrawingHooksTest, RasterGraphicsCountNothing) {
  Enable(true);
  ASSERT_TRUE(Pdev().IsRasterPath());
  BitBlt();
  // The second call matters: with the erase rule alone it would bring the count to 1.
  BitBlt();
  StretchBlt({0, 0, 10, 10});
  EXPECT_TRUE(StretchBltRop(0xB8B8));
  EXPECT_EQ(Images(), 0u);
  EXPECT_EQ(g_seen.back().call, "StretchBltROP");  // Unidrv's, raster graphics
}

TEST_F(DrawingHooksTest, BitBltTargetLeftOfOrAboveThePageIsClipped) {
  Enable();
  RECTL rect{-10, -4, 50, 60};
  POINTL src{3, 5}, mask{7, 8}, brush{1, 2};
  // The left edge moves from -10 to 0 and the top from -4 to 0, so the source point moves by the
  // same amounts, from (3, 5) to (13, 9). Without that shift the visible part would show the wrong
  // pixels. Right and bottom stay at 50 and 60.
  EXPECT_TRUE(BitBlt(&rect, &src, &mask, &brush));
  const Seen& s = g_seen.back();
  EXPECT_EQ((std::vector<LONG>{s.rect.left, s.rect.top, s.rect.right, s.rect.bottom}),
            (std::vector<LONG>{0, 0, 50, 60}));
  EXPECT_EQ((std::vector<LONG>{s.point.x, s.point.y}), (std::vector<LONG>{13, 9}));
  // The mask point and the brush origin are passed as they came.
  EXPECT_EQ((std::vector<LONG>{s.mask.x, s.mask.y, s.brushOrigin.x, s.brushOrigin.y}),
            (std::vector<LONG>{7, 8, 1, 2}));
  // Clipping by one pixel with no source point: there is nothing to shift, and the null must not
  // be followed.
  RECTL again{-1, 0, 5, 5};
  EXPECT_TRUE(BitBlt(&again));
  EXPECT_FALSE(g_seen.back().hasPoint);  // a missing source point stays missing
  EXPECT_EQ(g_seen.back().rect.left, 0);
}

TEST_F(DrawingHooksTest, TextGetsAnOriginAndSolidBrushesOnEngineBitmaps) {
  Enable();
  EXPECT_TRUE(OEMTextOut(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  ASSERT_TRUE(g_seen.back().hasPoint);
  EXPECT_EQ((std::vector<LONG>{g_seen.back().point.x, g_seen.back().point.y}), (std::vector<LONG>{0, 0}));

  // From here the surface is a bitmap that GDI manages, the kind on which the text hook may make
  // brushes solid.
  surface_.iType = STYPE_BITMAP;
  surface_.iBitmapFormat = BMF_1BPP;
  // Red text on a 1-bit page stays a pattern; black text and its background go solid.
  g_brushColour = 0x0000FF;
  // Both start as not solid. The second text call reuses them, which works only because the first
  // must leave them untouched.
  BRUSHOBJ fore{0xFFFFFFFF, nullptr, 0}, opaque{0xFFFFFFFF, nullptr, 0};
  OEMTextOut(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, &fore, &opaque, nullptr, 0);
  EXPECT_EQ(fore.iSolidColor, 0xFFFFFFFFu);
  EXPECT_EQ(fore.pvRbrush, nullptr);
  EXPECT_EQ(opaque.pvRbrush, nullptr);
  g_brushColour = 0xFF000000;  // black, with bits above the colour
  OEMTextOut(&surface_, nullptr, nullptr, nullptr, nullptr, nullptr, &fore, &opaque, nullptr, 0);
  // Only the low 24 bits are the colour: 0xFF000000 is stored as 0.
  EXPECT_EQ(fore.iSolidColor, 0u);
  EXPECT_EQ(opaque.iSolidColor, 0u);
  EXPECT_EQ(opaque.pvRbrush, &g_realisation);

  // A solid brush is left alone; a device surface keeps its brushes as they come.
  BRUSHOBJ solid{0x123456, nullptr, 0};
  // False means that nothing was changed. This brush already has a colour, and the null brush on
  // the next line gets the same answer.
  EXPECT_FALSE(RealizeSolidBrushColor(&solid));
  EXPECT_FALSE(RealizeSolidBrushColor(nullptr));
  surface_.iType = STYPE_DEVICE;
  BRUSHOBJ line{0xFFFFFFFF, nullptr, 0};
  // The brush colour is still black from above, so the brush would turn solid if the surface type
  // were not looked at.
  OEMLineTo(&surface_, nullptr, &line, 0, 0, 1, 1, nullptr, 0);
  EXPECT_EQ(line.iSolidColor, 0xFFFFFFFFu);
}

// Bitmap fonts give glyph bits even at 1200 dpi. Fonts that return bitmaps give bits at 300 and
// 600 but paths at 1200, where the font type is rewritten too. With neither flag the answer is a
// path and the type stays. No PDEV is enabled, as the hook is called with a null first argument.
TEST_F(DrawingHooksTest, GlyphModeFollowsTheFontTechnology) {
  struct Case {
    FLONG info;
    LONG dpi;
    ULONG mode;
    FLONG fontType;  // after the call, from FO_TYPE_RASTER
  };
  for (const Case& c : {Case{FM_INFO_TECH_BITMAP, 1200, FO_GLYPHBITS, FO_TYPE_RASTER},
                        Case{FM_INFO_RETURNS_BITMAPS, 300, FO_GLYPHBITS, FO_TYPE_RASTER},
                        Case{FM_INFO_RETURNS_BITMAPS, 600, FO_GLYPHBITS, FO_TYPE_RASTER},
                        Case{FM_INFO_RETURNS_BITMAPS, 1200, FO_PATHOBJ, FO_TYPE_DEVICE | FO_TYPE_TRUETYPE},
                        Case{0, 600, FO_PATHOBJ, FO_TYPE_RASTER}}) {
    g_ifi.flInfo = c.info;
    // Fresh for each case, because the call may rewrite flFontType.
    FONTOBJ font{};
    font.flFontType = FO_TYPE_RASTER;
    // Only the horizontal resolution is set, so the expected modes must follow from cx alone.
    font.sizLogResPpi.cx = c.dpi;
    EXPECT_EQ(OEMGetGlyphMode(nullptr, &font), c.mode) << c.info << " " << c.dpi;
    EXPECT_EQ(font.flFontType, c.fontType) << c.info << " " << c.dpi;
  }
  // Changes the installed table in place. Without font metrics the hook must fall back to paths.
  engine_.pfnFONTOBJ_pifi = &GdiNoIfi;
  FONTOBJ font{};
  EXPECT_EQ(OEMGetGlyphMode(nullptr, &font), FO_PATHOBJ);
}

// A valid PDEV exists, so the refusal comes from the surface: one leads to a DEVOBJ whose pdevOEM
// is null, the other is null itself. Neither Unidrv's nor GDI's fakes may be reached.
TEST_F(DrawingHooksTest, ASurfaceWithoutOurPdevReachesNobody) {
  Enable();
  SURFOBJ stranger{};
  DEVOBJ other{};
  stranger.dhpdev = reinterpret_cast<DHPDEV>(&other);
  EXPECT_FALSE(OEMBitBlt(&stranger, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(OEMCopyBits(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(g_seen.empty());
}

}  // namespace
