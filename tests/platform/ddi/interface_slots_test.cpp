// The host and the plug-in reach each other's methods by vtable slot, as COM callers do.
// These tests call every slot of an interface directly through the vtable and check which
// method answers, so a reordered, inserted or removed method is caught.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ddi/ddi.h"

namespace {

// Calls slot `slot` of a COM object with null/zero arguments. Every parameter of these
// interfaces is passed in an integer register or stack word, and surplus arguments are
// ignored by the callee, so one wide signature reaches every method.
void CallSlot(void* object, size_t slot) {
  using AnySlot = intptr_t (*)(void*, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                               uintptr_t, uintptr_t, uintptr_t, uintptr_t);
  // The first pointer-sized word of the object is its vtable pointer, so `object` must be the
  // address of the interface itself and not of some other base or member.
  void** vtable = *static_cast<void***>(object);
  // The object goes first, as the callee's `this`, followed by eleven zeros. The widest methods
  // here, such as EnablePDEV and TextOutAsBitmap, take ten parameters, so each gets a word. An
  // interface method with more than eleven would need a longer signature here.
  reinterpret_cast<AnySlot>(vtable[slot])(object, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Each method writes its own name into `called`.
struct Recorder {
  // Holds the last method reached. MethodsBySlot empties it before each call and copies it
  // afterwards.
  std::string called;
};

// Expands to two statements, so it has to be the whole body of a braced method. The text comes
// from the macro argument and not from the enclosing function, so the argument must be spelled
// exactly like the method and like its entry in the expected list.
#define RECORD(name) \
  rec.called = #name; \
  return S_OK

// The order of the overrides in this class has no influence on the slots: an override takes the
// slot that the interface gave the method. Moving lines here changes nothing, while moving them in
// IPrintOemUni3 changes what the test sees.
class OemUniRecorder final : public IPrintOemUni3 {
 public:
  // Public because MethodsBySlot reads it through the concrete class, while the calls themselves
  // go through the interface.
  Recorder rec;
  // The REFIID is a reference, yet CallSlot passes zero for it. That works because the recorders
  // leave their parameters unnamed and never read them.
  HRESULT QueryInterface(REFIID, void**) override { RECORD(QueryInterface); }
  // Written out by hand because RECORD returns S_OK, which is 0 and would be an odd reference
  // count. The constant 1 also means that no call ever destroys the recorder, which lives on the
  // test's stack.
  ULONG AddRef() override {
    rec.called = "AddRef";
    return 1;
  }
  ULONG Release() override {
    rec.called = "Release";
    return 1;
  }
  HRESULT GetInfo(DWORD, PVOID, DWORD, PDWORD) override { RECORD(GetInfo); }
  HRESULT DevMode(DWORD, POEMDMPARAM) override { RECORD(DevMode); }
  HRESULT EnableDriver(DWORD, DWORD, PDRVENABLEDATA) override { RECORD(EnableDriver); }
  // Takes no parameters, so all eleven zeros are surplus here.
  HRESULT DisableDriver() override { RECORD(DisableDriver); }
  // Ten parameters plus `this` fill eleven of the twelve words that CallSlot passes.
  HRESULT EnablePDEV(PDEVOBJ, PWSTR, ULONG, HSURF*, ULONG, GDIINFO*, ULONG, DEVINFO*, DRVENABLEDATA*,
                     PDEVOEM*) override {
    RECORD(EnablePDEV);
  }
  HRESULT DisablePDEV(PDEVOBJ) override { RECORD(DisablePDEV); }
  HRESULT ResetPDEV(PDEVOBJ, PDEVOBJ) override { RECORD(ResetPDEV); }
  HRESULT PublishDriverInterface(IUnknown*) override { RECORD(PublishDriverInterface); }
  HRESULT GetImplementedMethod(PSTR) override { RECORD(GetImplementedMethod); }
  HRESULT DriverDMS(PVOID, PVOID, DWORD, PDWORD) override { RECORD(DriverDMS); }
  HRESULT CommandCallback(PDEVOBJ, DWORD, DWORD, PDWORD, INT*) override { RECORD(CommandCallback); }
  HRESULT ImageProcessing(PDEVOBJ, PBYTE, PBITMAPINFOHEADER, PBYTE, DWORD, PIPPARAMS, PBYTE*) override {
    RECORD(ImageProcessing);
  }
  HRESULT FilterGraphics(PDEVOBJ, PBYTE, DWORD) override { RECORD(FilterGraphics); }
  HRESULT Compression(PDEVOBJ, PBYTE, PBYTE, DWORD, DWORD, INT*) override { RECORD(Compression); }
  HRESULT HalftonePattern(PDEVOBJ, PBYTE, DWORD, DWORD, DWORD, DWORD, PBYTE, DWORD) override {
    RECORD(HalftonePattern);
  }
  HRESULT MemoryUsage(PDEVOBJ, POEMMEMORYUSAGE) override { RECORD(MemoryUsage); }
  HRESULT DownloadFontHeader(PDEVOBJ, PUNIFONTOBJ, DWORD*) override { RECORD(DownloadFontHeader); }
  HRESULT DownloadCharGlyph(PDEVOBJ, PUNIFONTOBJ, HGLYPH, PDWORD, DWORD*) override { RECORD(DownloadCharGlyph); }
  HRESULT TTDownloadMethod(PDEVOBJ, PUNIFONTOBJ, DWORD*) override { RECORD(TTDownloadMethod); }
  HRESULT OutputCharStr(PDEVOBJ, PUNIFONTOBJ, DWORD, DWORD, PVOID) override { RECORD(OutputCharStr); }
  HRESULT SendFontCmd(PDEVOBJ, PUNIFONTOBJ, PFINVOCATION) override { RECORD(SendFontCmd); }
  HRESULT TextOutAsBitmap(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                          MIX) override {
    RECORD(TextOutAsBitmap);
  }
  HRESULT TTYGetInfo(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*) override { RECORD(TTYGetInfo); }
  HRESULT WritePrinter(PDEVOBJ, PVOID, DWORD, PDWORD) override { RECORD(WritePrinter); }
  HRESULT DownloadPattern(PDEVOBJ, SURFOBJ*, LONG) override { RECORD(DownloadPattern); }
  HRESULT GetPDEVAdjustment(PDEVOBJ, DWORD, PVOID, DWORD, BOOL*) override { RECORD(GetPDEVAdjustment); }
  HRESULT SetBandSize(PDEVOBJ, DWORD, DWORD, DWORD*) override { RECORD(SetBandSize); }
};

// Works like OemUniRecorder for the interface that the host offers to the plug-in. It is a
// separate class because its slots are numbered from 0 again.
class DriverUniRecorder final : public IPrintOemDriverUni {
 public:
  Recorder rec;
  HRESULT QueryInterface(REFIID, void**) override { RECORD(QueryInterface); }
  ULONG AddRef() override {
    rec.called = "AddRef";
    return 1;
  }
  ULONG Release() override {
    rec.called = "Release";
    return 1;
  }
  HRESULT DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override { RECORD(DrvGetDriverSetting); }
  HRESULT DrvWriteSpoolBuf(PDEVOBJ, PVOID, DWORD, DWORD*) override { RECORD(DrvWriteSpoolBuf); }
  // Has the same signature as DrvYMoveTo, so the compiler would accept the two in either order.
  // Only the recorded name tells slot 5 from slot 6.
  HRESULT DrvXMoveTo(PDEVOBJ, INT, DWORD, INT*) override { RECORD(DrvXMoveTo); }
  HRESULT DrvYMoveTo(PDEVOBJ, INT, DWORD, INT*) override { RECORD(DrvYMoveTo); }
  HRESULT DrvGetStandardVariable(PDEVOBJ, DWORD, PVOID, DWORD, PDWORD) override { RECORD(DrvGetStandardVariable); }
  HRESULT DrvGetGPDData(PDEVOBJ, DWORD, PVOID, PVOID, DWORD, PDWORD) override { RECORD(DrvGetGPDData); }
  HRESULT DrvUniTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                        MIX) override {
    RECORD(DrvUniTextOut);
  }
  HRESULT DrvWriteAbortBuf(PDEVOBJ, PVOID, DWORD, DWORD) override { RECORD(DrvWriteAbortBuf); }
};

// Same scheme for the core helper, whose own methods begin at slot 3, after the three inherited
// from IUnknown.
class CoreHelperRecorder final : public IPrintCoreHelper {
 public:
  Recorder rec;
  HRESULT QueryInterface(REFIID, void**) override { RECORD(QueryInterface); }
  ULONG AddRef() override {
    rec.called = "AddRef";
    return 1;
  }
  ULONG Release() override {
    rec.called = "Release";
    return 1;
  }
  HRESULT GetOption(const DEVMODEW*, DWORD, PCSTR, PCSTR*) override { RECORD(GetOption); }
  HRESULT SetOptions(DEVMODEW*, DWORD, BOOL, const PRINT_FEATURE_OPTION*, DWORD, DWORD*, DWORD*) override {
    RECORD(SetOptions);
  }
  HRESULT EnumConstrainedOptions(const DEVMODEW*, DWORD, PCSTR, PCSTR**, DWORD*) override {
    RECORD(EnumConstrainedOptions);
  }
  HRESULT WhyConstrained(const DEVMODEW*, DWORD, PCSTR, PCSTR, const PRINT_FEATURE_OPTION**, DWORD*) override {
    RECORD(WhyConstrained);
  }
  HRESULT EnumFeatures(PCSTR**, DWORD*) override { RECORD(EnumFeatures); }
  HRESULT EnumOptions(PCSTR, PCSTR**, DWORD*) override { RECORD(EnumOptions); }
  HRESULT GetFontSubstitution(PCWSTR, PCWSTR*) override { RECORD(GetFontSubstitution); }
  HRESULT SetFontSubstitution(PCWSTR, PCWSTR) override { RECORD(SetFontSubstitution); }
  HRESULT CreateInstanceOfMSXMLObject(REFCLSID, IUnknown*, DWORD, REFIID, LPVOID*) override {
    RECORD(CreateInstanceOfMSXMLObject);
  }
};

#undef RECORD

// Calls slots 0..n-1 of `iface` and answers which method each reached.
template <typename Interface, typename Impl>
std::vector<std::string> MethodsBySlot(Impl& impl, size_t n) {
  // Converting to the interface before the pointer becomes void* matters: CallSlot has no type to
  // adjust by and takes the vtable at exactly this address.
  Interface* iface = &impl;
  std::vector<std::string> names;
  // `n` must not exceed the number of methods in the interface, because a slot past the end would
  // be called as if the word found there were a function.
  for (size_t slot = 0; slot < n; ++slot) {
    // Without this, a slot whose method records nothing would be credited with the name from the
    // slot before. Now it yields an empty string and the comparison fails at that position.
    impl.rec.called.clear();
    CallSlot(iface, slot);
    names.push_back(impl.rec.called);
  }
  return names;
}

TEST(InterfaceSlots, PrintOemUni3MethodsSitInTheirSlots) {
  // The position in the list is the slot number: EnablePDEV is at 7, WritePrinter at 26 and
  // SetBandSize at 29.
  const std::vector<std::string> expected = {
      "QueryInterface", "AddRef", "Release", "GetInfo", "DevMode", "EnableDriver", "DisableDriver", "EnablePDEV",
      "DisablePDEV", "ResetPDEV", "PublishDriverInterface", "GetImplementedMethod", "DriverDMS", "CommandCallback",
      "ImageProcessing", "FilterGraphics", "Compression", "HalftonePattern", "MemoryUsage", "DownloadFontHeader",
      "DownloadCharGlyph", "TTDownloadMethod", "OutputCharStr", "SendFontCmd", "TextOutAsBitmap", "TTYGetInfo",
      "WritePrinter", "DownloadPattern", "GetPDEVAdjustment", "SetBandSize"};
  // An ASSERT rather than an EXPECT, so that a list of the wrong length stops the test before its
  // size is used to walk the vtable.
  ASSERT_EQ(expected.size(), 30u);
  OemUniRecorder impl;
  // Only the interface is named; the recorder type is deduced from `impl`. Comparing whole vectors
  // makes a failure show the order that was found.
  EXPECT_EQ(MethodsBySlot<IPrintOemUni3>(impl, expected.size()), expected);
}

// Eleven methods, slots 0 to 10. The list's own length sets how far the walk goes, so a new method
// needs both an override in the recorder and an entry here.
TEST(InterfaceSlots, PrintOemDriverUniMethodsSitInTheirSlots) {
  const std::vector<std::string> expected = {"QueryInterface", "AddRef", "Release", "DrvGetDriverSetting",
                                             "DrvWriteSpoolBuf", "DrvXMoveTo", "DrvYMoveTo",
                                             "DrvGetStandardVariable", "DrvGetGPDData", "DrvUniTextOut",
                                             "DrvWriteAbortBuf"};
  DriverUniRecorder impl;
  EXPECT_EQ(MethodsBySlot<IPrintOemDriverUni>(impl, expected.size()), expected);
}

// Twelve methods, slots 0 to 11. GetFontSubstitution at 9 and SetFontSubstitution at 10 are
// checked by name like the rest.
TEST(InterfaceSlots, PrintCoreHelperMethodsSitInTheirSlots) {
  const std::vector<std::string> expected = {"QueryInterface", "AddRef", "Release", "GetOption", "SetOptions",
                                             "EnumConstrainedOptions", "WhyConstrained", "EnumFeatures",
                                             "EnumOptions", "GetFontSubstitution", "SetFontSubstitution",
                                             "CreateInstanceOfMSXMLObject"};
  CoreHelperRecorder impl;
  EXPECT_EQ(MethodsBySlot<IPrintCoreHelper>(impl, expected.size()), expected);
}

}  // namespace
