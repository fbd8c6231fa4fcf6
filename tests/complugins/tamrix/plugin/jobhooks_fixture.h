// A plug-in object with the driver interface published and an enabled PDEV for a model of
// the catalogue, for the tests of the command callbacks and the document and page hooks.
// Unidrv's own document and page functions are fakes that count their calls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "complugins/tamrix/pdev/pdev_fixture.h"
#include "complugins/tamrix/plugin/tamrix_fakes.h"
#include "ddi/gdi.h"
#include "tamrix/pdev/voempdevpcl.h"
#include "tamrix/plugin/tamrix.h"
#include "v2util/globalcaches.h"
#include "v2util/printer.h"

namespace jobhooks_test {

struct UnidrvCalls {
  int startDoc = 0, endDoc = 0, startPage = 0, sendPage = 0, escape = 0;
  ULONG lastEscape = 0;
  std::function<void()> onStartPage;  // what Unidrv does while starting a page
};
inline UnidrvCalls& Calls() {
  static UnidrvCalls calls;
  return calls;
}
// Unidrv's escape answers this, so that a routed escape can be told apart.
inline constexpr ULONG kUnidrvEscapeAnswer = 77;

inline BOOL FakeStartDoc(SURFOBJ*, LPWSTR, DWORD) { return ++Calls().startDoc, TRUE; }
inline BOOL FakeEndDoc(SURFOBJ*, FLONG) { return ++Calls().endDoc, TRUE; }
inline BOOL FakeStartPage(SURFOBJ*) {
  if (Calls().onStartPage) Calls().onStartPage();
  return ++Calls().startPage, TRUE;
}
inline BOOL FakeSendPage(SURFOBJ*) { return ++Calls().sendPage, TRUE; }
inline ULONG FakeEscape(SURFOBJ*, ULONG code, ULONG, PVOID, ULONG, PVOID) {
  ++Calls().escape;
  Calls().lastEscape = code;
  return kUnidrvEscapeAnswer;
}

template <class F>
PFN AsPfn(F f) {
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}

class JobFixture : public pdev_test::PdevPrinter {
 protected:
  void SetUp() override {
    GlobalCaches::ClearAll();
    Calls() = UnidrvCalls{};
  }
  void TearDown() override {
    if (pdev_) plugin_->DisablePDEV(&devobj_);
    while (plugin_ && plugin_->Release() != 0) {
    }
    PdevPrinter::TearDown();
  }

  // `model` through its `kind` driver; the DEVMODE holds `settings` (empty by default).
  void Open(const std::string& model, uint64_t kind, const AttributeBytesIndexedList& settings = {}) {
    UsePrinter(model, kind);
    ASSERT_EQ(plugin_->PublishDriverInterface(&driver_), S_OK);
    dm_ = std::make_unique<pdev_test::DevmodeBuffer>(
        pdev_test::DevmodeWith({{1, pdev_test::SettingsBytes(settings)}}));
    devobj_ = DEVOBJ{};
    devobj_.dwSize = sizeof devobj_;
    devobj_.hPrinter = use_;
    devobj_.pPublicDM = dm_->devmode();
    GDIINFO gdi{};
    DEVINFO dev{};
    static DRVFN unidrv[] = {{INDEX_DrvStartDoc, AsPfn(&FakeStartDoc)},   {INDEX_DrvEndDoc, AsPfn(&FakeEndDoc)},
                             {INDEX_DrvStartPage, AsPfn(&FakeStartPage)}, {INDEX_DrvSendPage, AsPfn(&FakeSendPage)},
                             {INDEX_DrvEscape, AsPfn(&FakeEscape)}};
    DRVENABLEDATA data{0x20000, static_cast<ULONG>(std::size(unidrv)), unidrv};
    PDEVOEM pdev = nullptr;
    ASSERT_EQ(plugin_->EnablePDEV(&devobj_, nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, &data, &pdev),
              S_OK);
    devobj_.pdevOEM = pdev;
    pdev_ = static_cast<VOemPdevPcl*>(pdev);
    surface_ = SURFOBJ{};
    surface_.dhpdev = reinterpret_cast<DHPDEV>(&devobj_);
  }

  // Drops the PDEV and the plug-in object and starts over with fresh ones (the next Open
  // may define another printer).
  void Restart() {
    if (pdev_) plugin_->DisablePDEV(&devobj_);
    pdev_ = nullptr;
    while (plugin_->Release() != 0) {
    }
    plugin_ = new Tamrix;
    driver_ = tamrix_test::FakeDriverUni();
    GlobalCaches::ClearAll();
  }

  // Selects (or clears) the printer's Windows separator page.
  void SetSeparatorPage(bool on) { Printer(admin_).SetPrinterDataString(u"SeparatorFile", on ? u"sep.sep" : u""); }

  // Runs callback `id` and answers the bytes it wrote.
  std::string Callback(DWORD id, HRESULT* hr = nullptr) {
    driver_.bytes.clear();
    INT result = -1;
    const HRESULT answer = plugin_->CommandCallback(&devobj_, id, 0, nullptr, &result);
    if (hr) *hr = answer;
    EXPECT_EQ(result, 0);
    return std::string(driver_.bytes.begin(), driver_.bytes.end());
  }

  // The bytes of the queued records of `point`, in list order.
  std::string Records(LONG point) {
    std::string out;
    for (const PdlInsertion& r : pdev_->GetInsertionList().GetRecords())
      if (r.callbackPoint == point) out.append(reinterpret_cast<const char*>(r.bytes.getLpbyte()), r.bytes.getDword());
    return out;
  }

  Tamrix* plugin_ = new Tamrix;
  tamrix_test::FakeDriverUni driver_;
  std::unique_ptr<pdev_test::DevmodeBuffer> dm_;
  DEVOBJ devobj_{};
  VOemPdevPcl* pdev_ = nullptr;
  SURFOBJ surface_{};
};

}  // namespace jobhooks_test
