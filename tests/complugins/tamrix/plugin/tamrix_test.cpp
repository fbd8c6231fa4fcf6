// The plug-in object as Unidrv sees it before any device context exists: identity,
// published interfaces, the hook table, the private DEVMODE part and the adjustments.
#include "tamrix/plugin/tamrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "complugins/tamrix/plugin/tamrix_fakes.h"
#include "settings/applicationfeatureservices.h"
#include "settings/vdevmode.h"
#include "support/state_dir.h"
#include "support/test_printer.h"
#include "support/trace_capture.h"
#include "v2util/exceptions.h"
#include "win/littleendian.h"
#include "win/spooler.h"

namespace {

using tamrix_test::FakeCoreHelper;
using tamrix_test::FakeDriverUni;

// Checks the plug-in object through its COM methods, without enabling a PDEV. Fakes count the
// references it takes and gives back, a DevMode fixture feeds it private parts of various sizes
// and headers, and captured trace reports show which failures are logged. Each test makes its own
// plug-in, held by a pointer whose deleter calls Release until the count is zero, so references
// left over from QueryInterface do not leak. Where a test publishes fakes, they must be declared
// before the plug-in so that they outlive its last Release.
struct PluginDeleter {
  void operator()(Tamrix* t) const {
    while (t->Release() != 0) {
    }
  }
};
using PluginPtr = std::unique_ptr<Tamrix, PluginDeleter>;

PluginPtr MakePlugin() { return PluginPtr(new Tamrix); }

TEST(TamrixInterface, QueryInterfaceAnswersIUnknownAndIPrintOemUni3Only) {
  auto plugin = MakePlugin();
  void* p = nullptr;
  EXPECT_EQ(plugin->QueryInterface(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(p, static_cast<IPrintOemUni3*>(plugin.get()));
  EXPECT_EQ(plugin->QueryInterface(IID_IPrintOemUni3, &p), S_OK);
  // The creator's reference and two successful queries make three, so the releases answer 2 and
  // then 1, and the object stays alive.
  EXPECT_EQ(plugin->Release(), 2u);
  EXPECT_EQ(plugin->Release(), 1u);
  // A non-null start value shows that a failed query clears the pointer itself.
  p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(plugin->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  // The plug-in consumes this interface and does not offer it.
  EXPECT_EQ(plugin->QueryInterface(IID_IPrintOemDriverUni, &p), E_NOINTERFACE);
}

TEST(TamrixInterface, GetInfoAnswersByMode) {
  struct Case {
    DWORD mode;
    DWORD size;
    HRESULT hr;
    DWORD needed;
    DWORD lastError;  // 0: not set by the call
    DWORD value;
  };
  // 0xDEAD is the start value of needed: a mode that is refused outright leaves it alone, while a
  // buffer that is too small still learns the size it needs. The publisher-info row fails with a
  // size but sets no last error. A buffer larger than needed is accepted.
  const Case cases[] = {
      {OEMGI_GETSIGNATURE, 4, S_OK, 4, 0, 0x564C4E31},
      {OEMGI_GETSIGNATURE, 3, E_FAIL, 4, ERROR_INSUFFICIENT_BUFFER, 0},
      {OEMGI_GETVERSION, 8, S_OK, 4, 0, 1},
      {OEMGI_GETREQUESTEDHELPERINTERFACES, 4, S_OK, 4, 0, 1},
      {OEMGI_GETREQUESTEDHELPERINTERFACES, 0, E_FAIL, 4, ERROR_INSUFFICIENT_BUFFER, 0},
      {OEMGI_GETPUBLISHERINFO, 8, E_FAIL, 8, 0, 0},
      {OEMGI_GETINTERFACEVERSION, 4, E_FAIL, 0xDEAD, ERROR_INVALID_PARAMETER, 0},
      {0, 4, E_FAIL, 0xDEAD, ERROR_INVALID_PARAMETER, 0},
      {6, 4, E_FAIL, 0xDEAD, ERROR_INVALID_PARAMETER, 0},
  };
  auto plugin = MakePlugin();
  for (const Case& c : cases) {
    DWORD buffer = 0, needed = 0xDEAD;
    // The last error persists between calls, so it is cleared to tell a value set by this call
    // from one left by the previous case.
    SetLastError(0);
    EXPECT_EQ(plugin->GetInfo(c.mode, &buffer, c.size, &needed), c.hr) << c.mode;
    EXPECT_EQ(needed, c.needed) << c.mode;
    EXPECT_EQ(GetLastError(), c.lastError) << c.mode;
    EXPECT_EQ(buffer, c.value) << c.mode;
  }
  // The signature as bytes in memory: one 32-bit value, first character most significant.
  BYTE bytes[4] = {};
  DWORD needed = 0;
  ASSERT_EQ(plugin->GetInfo(OEMGI_GETSIGNATURE, bytes, 4, &needed), S_OK);
  // 0x564C4E31 is stored low byte first on a little-endian machine: 0x31, 0x4E, 0x4C, 0x56, which
  // reads as 1NLV in memory.
  EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 4), (std::vector<BYTE>{'1', 'N', 'L', 'V'}));
  SetLastError(0);
  // The two null pointers fail differently: a missing needed is an invalid parameter, while a
  // missing buffer counts as too small even when the size given is sufficient.
  EXPECT_EQ(plugin->GetInfo(OEMGI_GETSIGNATURE, bytes, 4, nullptr), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(plugin->GetInfo(OEMGI_GETSIGNATURE, nullptr, 4, &needed), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// An object that answers both interfaces Unidrv publishes.
class BothInterfaces final : public FakeDriverUni {
 public:
  // The core helper is a separate object with its own count, so the tests can tell which of the
  // two interfaces a reference was taken on.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IPrintCoreHelper) return helper.QueryInterface(riid, ppv);
    return FakeDriverUni::QueryInterface(riid, ppv);
  }
  FakeCoreHelper helper;
};

// One call fills one slot. The driver interface is tried first, and the core helper is taken only
// by a later call that finds the driver slot occupied.
TEST(TamrixInterface, PublishFillsDriverInterfaceThenCoreHelper) {
  BothInterfaces both;
  auto plugin = MakePlugin();
  EXPECT_EQ(plugin->PublishDriverInterface(&both), S_OK);
  EXPECT_EQ(plugin->GetDriverInterface(), static_cast<IPrintOemDriverUni*>(&both));
  EXPECT_EQ(plugin->GetCoreHelper(), nullptr);
  EXPECT_EQ(plugin->PublishDriverInterface(&both), S_OK);
  EXPECT_EQ(plugin->GetCoreHelper(), static_cast<IPrintCoreHelper*>(&both.helper));
  EXPECT_EQ(plugin->PublishDriverInterface(&both), E_FAIL);  // both kept already
  // The fake's own reference plus one kept by the plug-in. A higher count would mean that the
  // second or third publish leaked a reference.
  EXPECT_EQ(both.refs, 2);
  EXPECT_EQ(both.helper.refs, 2);

  // Gives back both interfaces and clears both slots, while the plug-in object itself lives on.
  EXPECT_EQ(plugin->DisableDriver(), S_OK);
  EXPECT_EQ(plugin->GetDriverInterface(), nullptr);
  EXPECT_EQ(plugin->GetCoreHelper(), nullptr);
  EXPECT_EQ(both.refs, 1);
  EXPECT_EQ(both.helper.refs, 1);
}

// An object that answers IUnknown only.
class NeitherInterface final : public IUnknown {
 public:
  virtual ~NeitherInterface() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (!(riid == IID_IUnknown)) return E_NOINTERFACE;
    *ppv = this;
    ++refs;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
  int refs = 1;
};

TEST(TamrixInterface, PublishOfAnObjectWithNeitherInterfaceFails) {
  // Both fakes come before the plug-in so that they are destroyed after it and its last Release
  // cannot reach a dead object.
  FakeDriverUni driver;
  FakeCoreHelper helper;
  auto plugin = MakePlugin();
  NeitherInterface neither;
  EXPECT_EQ(plugin->PublishDriverInterface(&neither), E_FAIL);
  EXPECT_EQ(plugin->GetDriverInterface(), nullptr);
  EXPECT_EQ(plugin->GetCoreHelper(), nullptr);
  EXPECT_EQ(neither.refs, 1);  // no reference kept
  EXPECT_EQ(plugin->PublishDriverInterface(&helper), S_OK);  // no driver interface: kept as core helper
  EXPECT_EQ(plugin->GetDriverInterface(), nullptr);
  EXPECT_EQ(plugin->GetCoreHelper(), static_cast<IPrintCoreHelper*>(&helper));
  // The helper's slot is taken and the object has no driver interface to fill the other one, so
  // nothing can be kept.
  EXPECT_EQ(plugin->PublishDriverInterface(&helper), E_FAIL);
  EXPECT_EQ(plugin->PublishDriverInterface(nullptr), E_FAIL);
  // The driver slot is still free, so the two interfaces may also arrive in the opposite order.
  EXPECT_EQ(plugin->PublishDriverInterface(&driver), S_OK);
  plugin->DisableDriver();
}

TEST(TamrixInterface, LastReleaseReleasesTheDriverInterfaceButNotTheCoreHelper) {
  BothInterfaces both;
  // Held by a raw pointer because the test needs the return value of the final Release; the object
  // must not be used after that.
  Tamrix* plugin = new Tamrix;
  plugin->PublishDriverInterface(&both);
  plugin->PublishDriverInterface(&both);
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(both.refs, 1);
  EXPECT_EQ(both.helper.refs, 2);  // only DisableDriver gives the core helper back
}

TEST(TamrixInterface, ImplementsExactlySixOptionalMethods) {
  struct Case {
    const char* name;
    HRESULT hr;
  };
  // Names are compared whole and with case, so a different case, a longer name, a prefix and an
  // empty name are all refused.
  const Case cases[] = {
      {"CommandCallback", S_OK},      {"FilterGraphics", S_OK},    {"HalftonePattern", S_OK},
      {"ImageProcessing", S_OK},      {"MemoryUsage", S_OK},       {"WritePrinter", S_OK},
      {"Compression", S_FALSE},       {"DownloadFontHeader", S_FALSE}, {"DownloadCharGlyph", S_FALSE},
      {"OutputCharStr", S_FALSE},     {"SendFontCmd", S_FALSE},    {"TextOutAsBitmap", S_FALSE},
      {"TTDownloadMethod", S_FALSE},  {"TTYGetInfo", S_FALSE},     {"writeprinter", S_FALSE},
      {"WritePrinterX", S_FALSE},     {"Write", S_FALSE},          {"", S_FALSE},
  };
  auto plugin = MakePlugin();
  for (const Case& c : cases) {
    // The method takes a non-const char pointer, so the literal is copied into a writable string
    // first.
    std::string name = c.name;
    EXPECT_EQ(plugin->GetImplementedMethod(name.data()), c.hr) << c.name;
  }
  EXPECT_EQ(plugin->GetImplementedMethod(nullptr), S_FALSE);
}

TEST(TamrixInterface, EnableDriverHandsOutTheFifteenHooks) {
  auto plugin = MakePlugin();
  DRVENABLEDATA data{};
  ASSERT_EQ(plugin->EnableDriver(0x00030000, sizeof data, &data), S_OK);
  // The plug-in reports its own driver version, not the engine version that was passed in.
  EXPECT_EQ(data.iDriverVersion, 0x00010000u);
  ASSERT_EQ(data.c, 15u);
  // The comparison covers the order as well as the set of indexes, so rearranging the hook table
  // fails here too.
  const std::vector<ULONG> expected = {19, 18, 20, 23, 31, 33, 32, 24, 35, 34, 37, 69, 70, 74, 76};
  std::vector<ULONG> indexes;
  for (ULONG i = 0; i < data.c; ++i) {
    indexes.push_back(data.pdrvfn[i].iFunc);
    EXPECT_NE(data.pdrvfn[i].pfn, nullptr);
  }
  EXPECT_EQ(indexes, expected);
  EXPECT_EQ(plugin->EnableDriver(0, 0, nullptr), E_FAIL);
}

TEST(TamrixInterface, MethodsNotImplementedHereLeaveTheWorkToUnidrv) {
  auto plugin = MakePlugin();
  EXPECT_EQ(plugin->DriverDMS(nullptr, nullptr, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin->Compression(nullptr, nullptr, nullptr, 0, 0, nullptr), E_NOTIMPL);
  // The exception in this group: HalftonePattern is among the methods GetImplementedMethod claims,
  // so it has to succeed, even though null arguments leave it nothing to do.
  EXPECT_EQ(plugin->HalftonePattern(nullptr, nullptr, 0, 0, 0, 0, nullptr, 0), S_OK);
  EXPECT_EQ(plugin->TTYGetInfo(nullptr, 0, nullptr, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(plugin->DownloadPattern(nullptr, nullptr, 0), E_NOTIMPL);
  EXPECT_EQ(plugin->SetBandSize(nullptr, 0, 0, nullptr), E_NOTIMPL);
}

// ---- DevMode.

constexpr DWORD kPart = VDevmode::kPartSize;

using LittleEndian::ReadDword;

// Checks the 16 header bytes only: the part's size, signature and version, then a fourth fixed
// value. The data behind them may hold anything, so the merge tests can use it on parts that are
// not empty.
void ExpectEmptyPartHeader(const BYTE* part) {
  EXPECT_EQ(ReadDword(part), 5956u);
  EXPECT_EQ(ReadDword(part + 4), 0x564C4E31u);
  EXPECT_EQ(ReadDword(part + 8), 1u);
  EXPECT_EQ(ReadDword(part + 12), 5900u);
}

class TamrixDevModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    publicIn_.dmSize = sizeof(DEVMODEW);
    // The filler is neither zero nor a valid header, so bytes the plug-in fails to write stand
    // out.
    out_.assign(kPart, 0xCC);
    param_.cbSize = sizeof param_;
    param_.pPublicDMIn = &publicIn_;
    param_.pOEMDMOut = out_.data();
  }
  // Unidrv fills the output part with defaults before it converts or merges into it.
  void DefaultOutput() {
    // Works on a copy without a public DEVMODE, so the defaults go to the private part only and
    // the test's publicIn_ and param_ stay as they were.
    OEMDMPARAM p = param_;
    p.pPublicDMIn = nullptr;
    ASSERT_EQ(plugin_->DevMode(OEMDM_DEFAULT, &p), S_OK);
  }
  PluginPtr plugin_ = MakePlugin();
  DEVMODEW publicIn_{};
  std::vector<BYTE> out_;
  OEMDMPARAM param_{};
};

TEST_F(TamrixDevModeTest, SizeIsThePrivatePartSize) {
  ASSERT_EQ(plugin_->DevMode(OEMDM_SIZE, &param_), S_OK);
  EXPECT_EQ(param_.cbBufSize, 5956u);
}

TEST_F(TamrixDevModeTest, DefaultClearsThePartAndSetsPaperAndColourMatching) {
  ASSERT_EQ(plugin_->DevMode(OEMDM_DEFAULT, &param_), S_OK);
  ExpectEmptyPartHeader(out_.data());
  // Behind the 16 header bytes, the remaining 5940 of the 5956 must all be zero, with none of the
  // 0xCC filler left.
  EXPECT_EQ(std::count(out_.begin() + 16, out_.end(), 0), static_cast<std::ptrdiff_t>(kPart - 16));
  EXPECT_EQ(publicIn_.dmICMMethod, DMICMMETHOD_DEVICE);
  EXPECT_EQ(publicIn_.dmPaperSize, DMPAPER_LETTER);  // the default country (1)

  param_.pPublicDMIn = nullptr;  // no public DEVMODE: only the part
  EXPECT_EQ(plugin_->DevMode(OEMDM_DEFAULT, &param_), S_OK);
}

TEST_F(TamrixDevModeTest, ConvertCopiesAMatchingPartAndClearsAForeignOne) {
  std::vector<BYTE> in(kPart, 0);
  VDevmode::ClearOemDevmode(in.data());
  // A byte in the data area, so the comparison below proves that more than the header is copied.
  in[100] = 0x5A;
  param_.pOEMDMIn = in.data();
  DefaultOutput();
  ASSERT_EQ(plugin_->DevMode(OEMDM_CONVERT, &param_), S_OK);
  EXPECT_EQ(out_, in);

  in[4] = 'X';  // another plug-in's signature
  ASSERT_EQ(plugin_->DevMode(OEMDM_CONVERT, &param_), S_OK);
  ExpectEmptyPartHeader(out_.data());
  // The first conversion left 0x5A here, so a zero means the output was cleared again and not
  // merely left without a copy.
  EXPECT_EQ(out_[100], 0);
}

TEST_F(TamrixDevModeTest, MergeCopiesThenStampsTheHeader) {
  std::vector<BYTE> in(kPart, 0);
  VDevmode::ClearOemDevmode(in.data());
  // The input claims a size of 200 and version 0. Only 200 bytes may be copied, and the header
  // must then be stamped anew, or the output would carry on the old size and version.
  const DWORD shortSize = 200, oldVersion = 0;
  std::memcpy(in.data(), &shortSize, 4);
  std::memcpy(in.data() + 8, &oldVersion, 4);
  in[150] = 0x11;
  in[300] = 0x22;  // beyond the part's own size: not copied
  param_.pOEMDMIn = in.data();
  DefaultOutput();
  ASSERT_EQ(plugin_->DevMode(OEMDM_MERGE, &param_), S_OK);
  ExpectEmptyPartHeader(out_.data());
  EXPECT_EQ(out_[150], 0x11);
  // Zero comes from DefaultOutput: the merge leaves bytes beyond the input's size at their
  // defaults.
  EXPECT_EQ(out_[300], 0);
}

TEST_F(TamrixDevModeTest, PartClaimingMoreThanItsDevmodeHoldsIsReadOnlyToItsEnd) {
  // A DEVMODE from an application whose private part is 40 bytes but claims 5956.
  const size_t partBytes = 40;
  // The heap block ends exactly where the part ends, so reading even one byte too many is
  // detectable.
  auto raw = std::make_unique<BYTE[]>(sizeof(DEVMODEW) + partBytes);
  DEVMODEW dm{};
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = partBytes;
  std::memcpy(raw.get(), &dm, sizeof dm);
  BYTE* part = raw.get() + sizeof(DEVMODEW);
  std::memset(part, 0x77, partBytes);
  // Stamped after the fill, which would otherwise overwrite the header. It claims the full 5956
  // bytes, so the real limit of 40 has to come from dmDriverExtra.
  VDevmode::StampOemDevmodeHeader(part);
  param_.pPublicDMIn = reinterpret_cast<DEVMODEW*>(raw.get());
  param_.pOEMDMIn = part;
  DefaultOutput();
  ASSERT_EQ(plugin_->DevMode(OEMDM_MERGE, &param_), S_OK);  // AddressSanitizer guards the read
  ExpectEmptyPartHeader(out_.data());
  // Byte 39 is the last one the input holds and is copied; byte 40 keeps its default.
  EXPECT_EQ(out_[partBytes - 1], 0x77);
  EXPECT_EQ(out_[partBytes], 0);
}

TEST_F(TamrixDevModeTest, OutputDevmodeTooShortForAWholePartIsNeverWritten) {
  // An output DEVMODE whose driver-private room ends 100 bytes into the part.
  const size_t room = 100;
  std::vector<BYTE> raw(sizeof(DEVMODEW) + room, 0xCC);
  DEVMODEW dm{};
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = room;
  std::memcpy(raw.data(), &dm, sizeof dm);
  BYTE* part = raw.data() + sizeof(DEVMODEW);
  // With a public output DEVMODE present, the plug-in can work out the room for the part: 100
  // bytes where 5956 are needed.
  param_.pPublicDMOut = reinterpret_cast<DEVMODEW*>(raw.data());
  param_.pOEMDMOut = part;
  std::vector<BYTE> in(kPart);
  // The input is a valid whole part, so the short output is the only thing that can make the two
  // copying modes fail.
  VDevmode::ClearOemDevmode(in.data());
  param_.pOEMDMIn = in.data();

  SetLastError(0);
  EXPECT_EQ(plugin_->DevMode(OEMDM_DEFAULT, &param_), E_FAIL);  // AddressSanitizer guards the writes
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  for (DWORD mode : {OEMDM_CONVERT, OEMDM_MERGE}) {
    SetLastError(0);
    EXPECT_EQ(plugin_->DevMode(mode, &param_), E_FAIL) << mode;
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER) << mode;
  }
  // Not even the part that would fit is written: the room is checked before the first byte goes
  // out.
  EXPECT_TRUE(std::all_of(part, part + room, [](BYTE b) { return b == 0xCC; }));
}

TEST_F(TamrixDevModeTest, DefaultWritesNoPublicFieldPastDmSize) {
  // An older DEVMODE of 156 bytes: the form name (102..165) and the colour-matching method
  // (188) lie past its end, the paper size (46) inside.
  publicIn_.dmSize = 156;
  std::memset(reinterpret_cast<BYTE*>(&publicIn_) + 100, 0xAB, sizeof(DEVMODEW) - 100);
  const DEVMODEW before = publicIn_;
  ASSERT_EQ(plugin_->DevMode(OEMDM_DEFAULT, &param_), S_OK);
  EXPECT_EQ(publicIn_.dmPaperSize, DMPAPER_LETTER);
  // The comparison starts at 102, inside the 156 bytes, because the form name begins there and
  // ends beyond them. A field that fits only partly must be left alone entirely.
  EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(&publicIn_) + 102, reinterpret_cast<const BYTE*>(&before) + 102,
                        sizeof(DEVMODEW) - 102),
            0);
}

TEST_F(TamrixDevModeTest, OtherModesAndFailuresAnswerEFail) {
  // The four valid modes are numbered 1 to 4, so 0 and 5 lie just outside the range.
  for (DWORD mode : {0u, 5u, 99u}) {
    SetLastError(0);
    EXPECT_EQ(plugin_->DevMode(mode, &param_), E_FAIL) << mode;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(plugin_->DevMode(OEMDM_SIZE, nullptr), E_FAIL);

  // Capturing starts after the failures above, so the single report expected belongs to the
  // missing output part.
  tamrix_test::TraceCapture sink(tamrix_test::TraceCapture::Keep::kReports);
  param_.pOEMDMOut = nullptr;
  EXPECT_EQ(plugin_->DevMode(OEMDM_DEFAULT, &param_), E_FAIL);
  ASSERT_EQ(sink.Reports().size(), 1u);
  EXPECT_EQ(sink.Reports()[0].context, CXString(u"Tamrix::DevMode"));
  EXPECT_EQ(sink.Reports()[0].sourceFile, CXString(u"complugins\\tamrix\\tamrix"));
  EXPECT_FALSE(sink.Reports()[0].flag1);
  EXPECT_TRUE(sink.Reports()[0].flag2);
}

// ---- Feature services.

TEST(TamrixFeatureServices, KeptForOneThreadAndRetargetedWhenThreadOrSettingsChange) {
  auto plugin = MakePlugin();
  DEVMODEW first{}, second{};
  first.dmSize = second.dmSize = sizeof(DEVMODEW);
  int marker = 0;  // stands for the data model's root; never dereferenced
  auto* root = reinterpret_cast<DataModelRoot*>(&marker);

  ApplicationFeatureServices* services = plugin->GetApplicationFeatureServices(nullptr, &first);
  ASSERT_NE(services, nullptr);
  EXPECT_EQ(services->GetDevmode(), &first);
  // The root serves as a probe: it is still there if the services were left alone, and null if
  // they were re-targeted.
  services->SetDataModelInterfaces(nullptr, root, nullptr, nullptr);
  EXPECT_EQ(plugin->GetApplicationFeatureServices(nullptr, &first), services);
  EXPECT_EQ(services->GetDataModelRoot(), root);  // same thread and settings: not reset

  DWORD otherThread = 0;
  ApplicationFeatureServices* fromOther = nullptr;
  // The join comes before the results are read, so the two threads do not use the plug-in or the
  // locals at the same time.
  std::thread([&] {
    fromOther = plugin->GetApplicationFeatureServices(nullptr, &first);
    otherThread = GetCurrentThreadId();
  }).join();
  EXPECT_EQ(fromOther, services);  // one object, re-targeted
  EXPECT_EQ(plugin->GetOwnerThread(), otherThread);
  EXPECT_EQ(services->GetDataModelRoot(), nullptr);

  // The probe is set again because the other thread's call cleared it; otherwise the null expected
  // next would prove nothing.
  services->SetDataModelInterfaces(nullptr, root, nullptr, nullptr);
  EXPECT_EQ(plugin->GetApplicationFeatureServices(nullptr, &first), services);  // back on this thread
  EXPECT_EQ(services->GetDataModelRoot(), nullptr);
  services->SetDataModelInterfaces(nullptr, root, nullptr, nullptr);
  EXPECT_EQ(plugin->GetApplicationFeatureServices(nullptr, &second), services);  // another DEVMODE
  EXPECT_EQ(services->GetDevmode(), &second);
  EXPECT_EQ(services->GetDataModelRoot(), nullptr);
}

// ---- GetPDEVAdjustment.

TEST(TamrixAdjustment, AnswersWithoutTouchingAnythingItCannotJudge) {
  auto plugin = MakePlugin();
  BOOL done = FALSE;
  // A missing DEVOBJ answers S_OK, whereas a DEVOBJ with an unusable printer handle answers
  // S_FALSE. In both cases done keeps its value.
  EXPECT_EQ(plugin->GetPDEVAdjustment(nullptr, PDEV_ADJUST_PHYSICAL_PAPER_SIZE_TYPE, nullptr, 0, &done), S_OK);
  DEVOBJ devobj{};
  devobj.hPrinter = nullptr;
  EXPECT_EQ(plugin->GetPDEVAdjustment(&devobj, PDEV_ADJUST_PAPER_MARGIN_TYPE, nullptr, 0, &done), S_FALSE);
  devobj.hPrinter = INVALID_HANDLE_VALUE;
  EXPECT_EQ(plugin->GetPDEVAdjustment(&devobj, PDEV_ADJUST_PAPER_MARGIN_TYPE, nullptr, 0, &done), S_FALSE);
  EXPECT_FALSE(done);
}

TEST(TamrixAdjustment, PhysicalSizeWithoutWorkflowModuleIsReportedAndRefused) {
  winstub::PrinterDefinition def = tamrix_test::TestPrinter::Definition(u"Adjust");
  // An empty directory as the driver's own, so no workflow module can be found in it.
  def.driverDirectory = tamrix_test::MakeTempDir();
  tamrix_test::TestPrinter adjust(def);
  const HANDLE printer = adjust.OpenWithoutDefaults();
  ASSERT_TRUE(printer);
  DEVMODEW dm{};
  dm.dmSize = sizeof(DEVMODEW);
  DEVOBJ devobj{};
  devobj.hPrinter = printer;
  devobj.pPublicDM = &dm;

  auto plugin = MakePlugin();
  tamrix_test::TraceCapture sink(tamrix_test::TraceCapture::Keep::kReports);
  BOOL done = FALSE;
  EXPECT_EQ(plugin->GetPDEVAdjustment(&devobj, PDEV_ADJUST_PHYSICAL_PAPER_SIZE_TYPE, nullptr, 0, &done), S_FALSE);
  ASSERT_EQ(sink.Reports().size(), 1u);
  EXPECT_EQ(sink.Reports()[0].context, CXString(u"Tamrix::GetPDEVAdjustment"));
  EXPECT_EQ(sink.Reports()[0].exceptionClass, CXString(u"ExceptionWorkflowObjectNotInitialized"));
  EXPECT_FALSE(sink.Reports()[0].flag2);
  // The same printer answers a margin query without trouble: this request does not depend on the
  // workflow module.
  EXPECT_EQ(plugin->GetPDEVAdjustment(&devobj, PDEV_ADJUST_PAPER_MARGIN_TYPE, nullptr, 0, &done), S_OK);
  EXPECT_FALSE(done);

  // Without a public DEVMODE there are no settings to judge: reported and refused.
  devobj.pPublicDM = nullptr;
  EXPECT_EQ(plugin->GetPDEVAdjustment(&devobj, PDEV_ADJUST_PAPER_MARGIN_TYPE, nullptr, 0, &done), S_FALSE);
  // Two reports in total also confirms that the successful margin query in between logged nothing.
  ASSERT_EQ(sink.Reports().size(), 2u);
  EXPECT_EQ(sink.Reports()[1].exceptionClass, CXString(u"ExceptionInvalidArgumentNullPointer"));
}

}  // namespace
