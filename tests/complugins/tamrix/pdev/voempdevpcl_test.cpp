// The PDEV: what EnablePDEV sets up from the printer and the settings, what ResetPDEV
// carries to the new PDEV, and what DisablePDEV lets go.
#include "tamrix/pdev/voempdevpcl.h"

#include <gtest/gtest.h>

#include <cstring>

#include "complugins/tamrix/pdev/pdev_fixture.h"
#include "v2util/exceptions.h"
#include "v2util/globalcaches.h"

namespace {

using pdev_test::DevmodeBuffer;
using pdev_test::DevmodeWith;
using pdev_test::FakePlugin;
using pdev_test::SettingsBytes;

// The cast goes through void (*)() because PFN has another signature. The result serves only for
// comparing addresses; a call would first need a cast back to the real type.
template <class F>
PFN AsPfn(F f) {
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}
// Two functions with separate addresses, so a swap of the StartPage and SendPage slots shows up in
// the comparison.
BOOL Unidrv1(SURFOBJ*) { return TRUE; }
BOOL Unidrv2(SURFOBJ*) { return TRUE; }

// The plug-in's hook table (DDI indexes in hook order) and what Unidrv lists.
const DRVFN kOurHooks[15] = {{19, nullptr}, {18, nullptr}, {20, nullptr}, {23, nullptr}, {31, nullptr},
                             {33, nullptr}, {32, nullptr}, {24, nullptr}, {35, nullptr}, {34, nullptr},
                             {37, nullptr}, {69, nullptr}, {70, nullptr}, {74, nullptr}, {76, nullptr}};

// Holds everything EnablePDEV gets from outside as members, since the PDEV and the DEVOBJ work
// with pointers to them. Tests call Enable as often as they like; each call resets the output
// structures and puts a new PDEV in pdev_.
class PdevEnableTest : public pdev_test::PdevPrinter {
 protected:
  // The caches are global and outlive a PDEV. Tests here define the same model with different
  // capability words (KP07 with 0x80 and with 0x40), so facts cached by one test must not reach
  // the next.
  void SetUp() override { GlobalCaches::ClearAll(); }

  // EnablePDEV's steps on a fresh PDEV for `dm`, with a DEVINFO dither format.
  void Enable(DevmodeBuffer& dm, ULONG dither = BMF_1BPP) {
    devobj_.dwSize = sizeof devobj_;
    devobj_.hPrinter = use_;
    // Only the pointer is stored, so the caller's buffer must live as long as devobj_ is used with
    // it.
    devobj_.pPublicDM = dm.devmode();
    // Cleared on each run because enabling may set GCAPS_DONTJOURNAL or zero cFonts; a leftover
    // from the previous table row would hide a wrong result.
    devInfo_ = DEVINFO{};
    // Any count other than 0 would do: it lets a test tell "left alone" (12) from "fonts removed"
    // (0).
    devInfo_.cFonts = 12;
    devInfo_.iDitherFormat = dither;
    gdiInfo_ = GDIINFO{};
    // This destroys the PDEV of the previous run. A test that needs both, as at a reset, must move
    // the old one out of pdev_ first.
    pdev_ = std::make_unique<VOemPdevPcl>();
    pdev_->Enable(plugin_, nullptr, nullptr, &devobj_, nullptr, 0, nullptr, sizeof gdiInfo_, &gdiInfo_,
                  sizeof devInfo_, &devInfo_, &enableData_, kOurHooks);
  }

  FakePlugin plugin_;
  DEVOBJ devobj_{};
  DEVINFO devInfo_{};
  GDIINFO gdiInfo_{};
  // Unidrv's table is matched by DDI index, not by position: index 33 is entry 0 here but slot 5
  // of kOurHooks, and 32 is entry 1 here but slot 6 there.
  DRVFN unidrv_[2] = {{33, AsPfn(&Unidrv1)}, {32, AsPfn(&Unidrv2)}};
  DRVENABLEDATA enableData_{0x20000, 2, unidrv_};
  std::unique_ptr<VOemPdevPcl> pdev_;
};

// The value type matters as well as the number: 155 is stored as an integer, 36 and 958 as
// options. The list goes into the DEVMODE as property 1.
AttributeBytesIndexedList Settings(LONG watermark, DWORD jobType, DWORD buffering) {
  AttributeBytesIndexedList list;
  list.SetAttributeBytes(155, AttributeBytesIntegerValue(watermark));
  list.SetAttributeBytes(36, AttributeBytesOptionValue(jobType));
  list.SetAttributeBytes(958, AttributeBytesOptionValue(buffering));
  return list;
}

TEST_F(PdevEnableTest, TakesPrinterFactsSettingsAndUnidrvsFunctions) {
  UsePrinter("KP07", 0x80);
  // Property 11 holds the input bin as a little-endian word, so {7, 0} must arrive in
  // dmDefaultSource as 7.
  DevmodeBuffer dm = DevmodeWith({{1, SettingsBytes(Settings(0, 5001, 10249))}, {11, {7, 0}}});
  // Copied before Enable, which writes the input bin into this very buffer.
  const std::vector<BYTE> before(dm.data(), dm.data() + dm.size());
  Enable(dm);

  EXPECT_EQ(pdev_->GetDriverCapabilities(), 0x80u);
  EXPECT_TRUE(pdev_->IsPcl5());
  EXPECT_EQ(pdev_->GetControllerFamily(), 8431u);
  ASSERT_NE(pdev_->GetProductData(), nullptr);
  // Unidrv's own functions in the order of the hook table; null where Unidrv has none.
  EXPECT_EQ(pdev_->GetUnidrvHook(5), AsPfn(&Unidrv1));  // StartPage
  EXPECT_EQ(pdev_->GetUnidrvHook(6), AsPfn(&Unidrv2));  // SendPage
  EXPECT_EQ(pdev_->GetUnidrvHook(0), nullptr);
  // The hook table has slots 0 to 14, so 15 is the first index past it and must give null rather
  // than a read beyond the end.
  EXPECT_EQ(pdev_->GetUnidrvHook(15), nullptr);
  // Item 1 is the DEVMODE as it came (before the input bin was applied); item 22 holds
  // the settings list as the halftone's caching reader parsed it.
  ByteBuffer item;
  ASSERT_TRUE(pdev_->GetItem(1, item));
  EXPECT_EQ(item.bytes(), before);
  EXPECT_TRUE(pdev_->GetItem(22, item));
  EXPECT_EQ(dm.devmode()->dmDefaultSource, 7);
  EXPECT_EQ(pdev_->GetFinishing().GetPrinterHandle(), use_);
  EXPECT_EQ(pdev_->GetWatermark().GetCapabilityWord(), 0x80u);
  EXPECT_EQ(pdev_->GetPageBuffer().writer, &plugin_);
  EXPECT_FALSE(pdev_->GetPageBuffer().buffer.IsPclXl());
  EXPECT_EQ(devInfo_.cFonts, 12u);  // the model has device fonts
  EXPECT_FALSE(pdev_->IsDoNotJournal());
}

TEST_F(PdevEnableTest, JournallingAndPageBufferFollowTheSettings) {
  UsePrinter("KP07", 0x40);
  // Buffering options 5001 and 10248 leave the buffer off with threshold 0; 10249, 10250 and 10251
  // switch it on with 25, 100 and 255. A watermark other than 0 or job type 7894 stops
  // journalling. The fax row keeps threshold 100 yet is disabled, so the threshold alone does not
  // tell whether pages are buffered.
  struct Case {
    LONG watermark;
    DWORD jobType;
    DWORD buffering;
    bool dontJournal;
    DWORD threshold;
    bool enabled;
  } cases[] = {
      {0, 5001, 5001, false, 0, false},  {0, 5001, 10248, false, 0, false}, {0, 5001, 10249, false, 25, true},
      {0, 5001, 10251, false, 255, true}, {0, 5001, 10250, false, 100, true}, {2, 5001, 10250, true, 100, true},
      {0, 7894, 10250, true, 100, false},  // a fax job: not journalled, not buffered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.watermark << " " << c.jobType << " " << c.buffering);
    DevmodeBuffer dm = DevmodeWith({{1, SettingsBytes(Settings(c.watermark, c.jobType, c.buffering))}});
    Enable(dm);
    // The same decision is kept twice, as a capability bit for GDI in the DEVINFO and as a flag in
    // the PDEV, and the two must agree.
    EXPECT_EQ((devInfo_.flGraphicsCaps & GCAPS_DONTJOURNAL) != 0, c.dontJournal);
    EXPECT_EQ(pdev_->IsDoNotJournal(), c.dontJournal);
    EXPECT_EQ(pdev_->GetWatermark().GetWatermarkNumber(), c.watermark);
    EXPECT_EQ(pdev_->GetPageBuffer().buffer.GetThreshold(), c.threshold);
    EXPECT_EQ(pdev_->GetPageBuffer().buffer.IsEnabled(), c.enabled);
    EXPECT_TRUE(pdev_->GetPageBuffer().buffer.IsPclXl());
    EXPECT_FALSE(pdev_->IsRasterPath());  // PCL XL never takes the raster path
  }
  // No settings at all: watermark 0, buffering off.
  DevmodeBuffer bare = DevmodeWith({});
  Enable(bare);
  EXPECT_EQ(pdev_->GetWatermark().GetWatermarkNumber(), 0);
  EXPECT_FALSE(pdev_->GetPageBuffer().buffer.IsEnabled());
}

TEST_F(PdevEnableTest, RasterWriterFormatFromTheDitherFormat) {
  UsePrinter("KP07", 0x80);
  DevmodeBuffer dm = DevmodeWith({});
  // BMF_8BPP does not keep its own format: it ends as format 1 without colour, just like BMF_1BPP.
  // Of the three, BMF_24BPP alone passes through and switches colour on.
  for (auto [dither, format, colour] : {std::tuple{BMF_1BPP, 1u, false}, std::tuple{BMF_8BPP, 1u, false},
                                        std::tuple{BMF_24BPP, static_cast<DWORD>(BMF_24BPP), true}}) {
    Enable(dm, dither);
    EXPECT_EQ(pdev_->GetRasterSetup().outputFormat, format) << dither;
    EXPECT_EQ(pdev_->GetRasterSetup().colour, colour) << dither;
  }
}

TEST_F(PdevEnableTest, ProductWithoutDeviceFontsHasNoneInTheDevinfo) {
  UsePrinter("GN22", 0x80);
  DevmodeBuffer dm = DevmodeWith({});
  Enable(dm);
  // Enable starts from 12, so the 0 must have been written for this model.
  EXPECT_EQ(devInfo_.cFonts, 0u);
}

TEST_F(PdevEnableTest, PrinterWithoutWorkflowModuleThrows) {
  WorkflowObject::SetModuleDirectory(workflow_test::LibDir());
  // The printer is defined directly with an empty second argument. Enable reports the lack by an
  // exception, not by a result, so its callers must be ready for one.
  DefinePrinter("KP07", {});
  DevmodeBuffer dm = DevmodeWith({});
  EXPECT_THROW(Enable(dm), ExceptionWorkflowObjectNotInitialized);
}

// ---- ResetPDEV.

class PdevResetTest : public PdevEnableTest {};

TEST_F(PdevResetTest, JobStateMovesToTheNewPdev) {
  UsePrinter("KP07", 0x80);
  // The properties cover three cases against the new DEVMODE below: 14 exists only here, 15 exists
  // in both with different bytes, and 17 exists only here but is not one of those carried.
  DevmodeBuffer oldDm = DevmodeWith({{1, SettingsBytes(Settings(0, 5001, 10249))}, {14, {1, 2}}, {15, {3}}, {17, {9}}});
  Enable(oldDm);
  // Moved out so that the second Enable does not destroy it; TakeOverJob needs both PDEVs alive.
  auto old = std::move(pdev_);
  old->SetItemLong(16, 4711);
  old->SetPageCounter(3);
  ASSERT_TRUE(old->GetPageBuffer().buffer.OpenTempFile());
  old->GetPageBuffer().buffer.SetActive(true);
  // Kept to prove that the new PDEV gets this very handle and not a file of its own.
  const HANDLE file = old->GetPageBuffer().buffer.GetFileHandle();
  old->GetLastPageSizeSent() = {true, 1, 2, 3};
  old->GetWatermark().SetPageBlock(std::make_unique<ByteBuffer>(ByteBuffer::createFromLongValue(5)));
  old->GetInsertionList().BeginBuild();
  old->GetInsertionList().AddInsertion(PdlInsertion(1, ByteBuffer::createFromLongValue(1), 6, 2));
  old->GetInsertionList().FinishBuild();

  DevmodeBuffer newDm = DevmodeWith({{1, SettingsBytes(Settings(0, 5001, 10251))}, {15, {8, 8}}});
  // Taken before Enable, so the later comparison covers both Enable and TakeOverJob.
  const std::vector<BYTE> unidrvsCopy(newDm.data(), newDm.data() + newDm.size());
  Enable(newDm);
  // The old PDEV has a page block but no start block. Giving the new one a start block shows that
  // the blocks are replaced as a set: the result must be null, not this block.
  pdev_->GetWatermark().SetStartBlock(std::make_unique<ByteBuffer>(ByteBuffer::createFromLongValue(6)));
  pdev_->TakeOverJob(*old, newDm.devmode());

  LONG jobId = 0;
  EXPECT_TRUE(pdev_->GetItemLong(16, &jobId));
  EXPECT_EQ(jobId, 4711);
  // Job items are moved, not copied.
  EXPECT_FALSE(old->HasItem(16));
  EXPECT_EQ(pdev_->GetPageCounter(), 3u);
  // The record survives, but the list is marked for a rebuild, since the new settings may ask for
  // other insertions.
  EXPECT_EQ(pdev_->GetInsertionList().GetState(), PdlInsertionList::kToRebuild);
  EXPECT_EQ(pdev_->GetInsertionList().GetRecords().size(), 1u);
  EXPECT_TRUE(pdev_->GetInsertionList().IsMerging());
  EXPECT_EQ(pdev_->GetPageBuffer().buffer.GetFileHandle(), file);
  EXPECT_TRUE(pdev_->GetPageBuffer().buffer.IsActive());
  // The old PDEV must give up the file, so that one owner is left for the handle.
  EXPECT_FALSE(old->GetPageBuffer().buffer.HasFile());
  EXPECT_FALSE(old->GetPageBuffer().buffer.IsEnabled());
  EXPECT_TRUE(pdev_->GetLastPageSizeSent().sent);
  EXPECT_EQ(pdev_->GetLastPageSizeSent().c, 3);
  // The watermark blocks are the old PDEV's (the new one's own are freed).
  ASSERT_NE(pdev_->GetWatermark().GetPageBlock(), nullptr);
  EXPECT_EQ(pdev_->GetWatermark().GetStartBlock(), nullptr);

  // Item 1: the new DEVMODE with properties 14 and 15 of the old one; 17 is not carried;
  // Unidrv's DEVMODE itself is unchanged.
  EXPECT_EQ(std::vector<BYTE>(newDm.data(), newDm.data() + newDm.size()), unidrvsCopy);
  ByteBuffer item1;
  ASSERT_TRUE(pdev_->GetItem(1, item1));
  // The copy keeps the length of the new DEVMODE even though property 14 was added to it.
  ASSERT_EQ(item1.getDword(), newDm.size());
  VDevmode reader;
  reader.AttachToDevmode(reinterpret_cast<DEVMODEW*>(item1.getLpbyte()), true, item1.getDword());
  ASSERT_NE(reader.GetProperty(14), nullptr);
  EXPECT_EQ(reader.GetProperty(14)->bytes(), (std::vector<BYTE>{1, 2}));
  EXPECT_EQ(reader.GetProperty(15)->bytes(), (std::vector<BYTE>{3}));
  EXPECT_EQ(reader.GetProperty(17), nullptr);
  EXPECT_EQ(reader.GetOptionValueFromAttributeBytes(958), 10251u);  // the new settings
  ByteBuffer item22;
  // Item 22 is still there but empty, so the list parsed during Enable no longer stands beside the
  // changed item 1.
  EXPECT_TRUE(pdev_->GetItem(22, item22) && item22.isEmpty());
}

TEST_F(PdevResetTest, ItemOneShorterThanADevmodeCarriesNothing) {
  UsePrinter("KP07", 0x80);
  DevmodeBuffer oldDm = DevmodeWith({{14, {1, 2}}});
  Enable(oldDm);
  auto old = std::move(pdev_);
  ByteBuffer shortCopy;
  old->GetItem(1, shortCopy);
  // A DEVMODEW has 220 bytes, so at 219 not even its fixed fields can be read whole. Property 14
  // must then be left behind and item 1 be the plain new DEVMODE.
  shortCopy.resize(219);  // one byte short of the public record
  old->SetItem(1, shortCopy);
  DevmodeBuffer newDm = DevmodeWith({});
  Enable(newDm);
  pdev_->TakeOverJob(*old, newDm.devmode());
  ByteBuffer item1;
  ASSERT_TRUE(pdev_->GetItem(1, item1));
  EXPECT_EQ(item1.bytes(), std::vector<BYTE>(newDm.data(), newDm.data() + newDm.size()));
  // A copy that claims more bytes than it holds carries nothing either.
  DevmodeBuffer claimsMore = DevmodeWith({{14, {1, 2}}});
  // The last 100 bytes are missing while the size fields inside still describe the full length.
  // The length of the item has to be checked against them.
  ByteBuffer cut(claimsMore.data(), static_cast<DWORD>(claimsMore.size() - 100));
  pdev_->SetItem(1, cut);
  // This PDEV was never enabled: taking over item 1 needs only the old PDEV and the new DEVMODE.
  auto next = std::make_unique<VOemPdevPcl>();
  next->TakeOverJob(*pdev_, newDm.devmode());
  next->GetItem(1, item1);
  EXPECT_EQ(item1.bytes(), std::vector<BYTE>(newDm.data(), newDm.data() + newDm.size()));
}

TEST_F(PdevResetTest, DisableLetsGoOfBlocksAndInterfaces) {
  UsePrinter("KP07", 0x80);
  DevmodeBuffer dm = DevmodeWith({});
  Enable(dm);
  pdev_->GetWatermark().SetPageBlock(std::make_unique<ByteBuffer>(ByteBuffer::createFromLongValue(5)));
  pdev_->GetRasterSetup().rasterFlag = true;
  // Disable releases what the PDEV holds but leaves the object itself usable, so the getters may
  // still be called.
  pdev_->Disable();
  EXPECT_EQ(pdev_->GetWatermark().GetPageBlock(), nullptr);
  EXPECT_EQ(pdev_->GetWatermark().GetDriverInterface(), nullptr);
  EXPECT_FALSE(pdev_->GetRasterSetup().rasterFlag);
}

TEST(PdevConstruction, StartsEmpty) {
  VOemPdevPcl pdev;
  // The family before a printer has been read; enabling on KP07 turns it into 8431.
  EXPECT_EQ(pdev.GetControllerFamily(), 5001u);
  EXPECT_EQ(pdev.GetPageCounter(), 0u);
  EXPECT_EQ(pdev.GetInsertionList().GetState(), PdlInsertionList::kEmpty);
  EXPECT_TRUE(pdev.GetPageBuffer().skipNextDrawing);
  EXPECT_FALSE(pdev.GetPageBuffer().buffer.HasFile());
  EXPECT_FALSE(pdev.GetLastPageSizeSent().sent);
  // The sizes start at -1 and the printer handle at INVALID_HANDLE_VALUE, so neither null nor 0
  // means "not set" for them.
  EXPECT_EQ(pdev.GetLastPageSizeSent().a, -1);
  EXPECT_EQ(pdev.GetFinishing().GetPrinterHandle(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(pdev.GetWatermark().GetWatermarkNumber(), 0);
}

}  // namespace
