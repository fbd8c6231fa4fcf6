// The module: start-up and shutdown order of its statics, the exported entry points and
// the class factory.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "dlldelayloader.h"
#include "tamrix/plugin/tamrix.h"
#include "complugins/tamrix/plugin/tamrix_fakes.h"

namespace {

using TamrixModule::GetPluginRegistry;

// The order matters because each registry is made with a lock that must already exist, and
// attaching comes only when all of them are ready. Statics are destroyed in reverse, so this order
// also fixes the shutdown that the death test below checks.
TEST(ModuleStatics, AreMadeInOrderThenAttached) {
  const std::vector<std::string> expected = {"delay loader lock", "pdev registry lock", "plugin registry lock",
                                             "pdev registry",     "plugin registry",    "attach"};
  std::vector<std::string> seen;
  for (const char* e : TamrixModule::GetStaticsEventsForTest()) seen.emplace_back(e);
  EXPECT_EQ(seen, expected);
  EXPECT_NE(TamrixModule::GetInstance(), nullptr);
  EXPECT_TRUE(TamrixModule::GetDelayLoader().IsEnabled());
  EXPECT_EQ(std::u16string(GetPluginRegistry().GetName()), u"TamRIX Plug-in");
  EXPECT_EQ(std::u16string(TamrixModule::GetPdevRegistry().GetName()), u"TamRIX Plug-in");
}

// Writes to stderr because that is the stream a death test matches against its pattern.
void PrintStep(const char* step) { std::fprintf(stderr, "%s\n", step); }

// Its destructor calls back into the registry that is deleting it. The object still counts as
// registered afterwards, which shows that Unregister changes nothing during shutdown.
struct ReportingPdev : VOemPdev {
  ~ReportingPdev() override {
    // The plug-in registry is gone; the PDEV registry no longer takes changes.
    TamrixModule::GetPdevRegistry().Unregister(this);
    std::fprintf(stderr, "pdev deleted while registered=%d\n", TamrixModule::GetPdevRegistry().Contains(this) ? 1 : 0);
  }
};

// Shows when the plug-in object lets go of the interface it was given through
// PublishDriverInterface.
struct ReportingDriver : tamrix_test::FakeDriverUni {
  ULONG STDMETHODCALLTYPE Release() override {
    std::fprintf(stderr, "driver interface released\n");
    return FakeDriverUni::Release();
  }
};

// The plug-in object is left unreleased on purpose, so that unloading has to release it. The
// plug-in registry goes first and takes the driver interface reference with it, then the PDEV
// registry deletes its PDEV, then the locks go, and the delay loader is last.
TEST(ModuleStaticsDeathTest, UnloadReleasesLiveObjectsThenGoesInReverseOrder) {
  // This style runs the test binary again for the child, which therefore has freshly made statics
  // and nothing left over from other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        IClassFactory* factory = nullptr;
        DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory));
        IPrintOemUni3* plugin = nullptr;
        factory->CreateInstance(nullptr, IID_IPrintOemUni3, reinterpret_cast<void**>(&plugin));
        factory->Release();
        // Never destroyed, so that it outlives the module's statics.
        alignas(ReportingDriver) static unsigned char storage[sizeof(ReportingDriver)];
        plugin->PublishDriverInterface(new (storage) ReportingDriver);
        TamrixModule::GetPdevRegistry().Register(new ReportingPdev);
        TamrixModule::SetStaticsTraceForTest(&PrintStep);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "detach\nplugin registry down\ndriver interface released\npdev registry down\n"
      "pdev deleted while registered=1\nplugin registry lock deleted\npdev registry lock deleted\n"
      "delay loader down\n");
}

TEST(DllGetClassObject, AnswersOnlyTheRenderPluginClass) {
  void* p = reinterpret_cast<void*>(0x1);
  const CLSID other = {0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xED}};
  EXPECT_EQ(DllGetClassObject(other, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  // An interface identifier in the place of the class identifier is refused as well.
  EXPECT_EQ(DllGetClassObject(IID_IUnknown, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
}

TEST(DllGetClassObject, FactoryAnswersIUnknownAndIClassFactoryOnly) {
  struct Case {
    const IID& iid;
    HRESULT hr;
  };
  for (const Case& c : {Case{IID_IUnknown, S_OK}, Case{IID_IClassFactory, S_OK}, Case{IID_IPrintOemUni3, E_NOINTERFACE},
                        Case{IID_IPrintOemDriverUni, E_NOINTERFACE}}) {
    // Starts as a non-null junk value, so the null expected after a refusal must have been written
    // by the call.
    void* p = reinterpret_cast<void*>(0x1);
    ASSERT_EQ(DllGetClassObject(CLSID_OEMRENDER, c.iid, &p), c.hr);
    if (c.hr == S_OK) {
      ASSERT_NE(p, nullptr);
      auto* factory = static_cast<IClassFactory*>(p);
      // An answer of 2 means that the count was 1 before, the single reference handed to the
      // caller.
      EXPECT_EQ(factory->AddRef(), 2u);     // exactly the caller's reference was left
      EXPECT_EQ(factory->Release(), 1u);
      EXPECT_EQ(factory->Release(), 0u);    // freed; LeakSanitizer would see a leftover one
    } else {
      EXPECT_EQ(p, nullptr);
    }
  }
}

// Holds one factory reference for the whole of each test.
class FactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, reinterpret_cast<void**>(&factory_)), S_OK);
  }
  void TearDown() override { factory_->Release(); }
  IClassFactory* factory_ = nullptr;
};

TEST_F(FactoryTest, CreateInstanceRegistersTheObjectUntilItsLastRelease) {
  IPrintOemUni3* plugin = nullptr;
  ASSERT_EQ(factory_->CreateInstance(nullptr, IID_IPrintOemUni3, reinterpret_cast<void**>(&plugin)), S_OK);
  EXPECT_EQ(GetPluginRegistry().GetCount(), 1u);
  // The registry stores Tamrix pointers, so the interface pointer is converted to the class before
  // it is looked up.
  EXPECT_TRUE(GetPluginRegistry().Contains(static_cast<Tamrix*>(plugin)));
  EXPECT_EQ(TamrixModule::GetLiveObjectCount(), 1);
  // S_FALSE while the object lives and S_OK after its last Release: the answer follows the live
  // objects, not the references held on them.
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(plugin->AddRef(), 2u);
  EXPECT_EQ(plugin->Release(), 1u);
  EXPECT_EQ(plugin->Release(), 0u);
  EXPECT_EQ(GetPluginRegistry().GetCount(), 0u);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(FactoryTest, UnsupportedInterfaceLeavesNothingRegistered) {
  void* p = reinterpret_cast<void*>(0x1);
  // The plug-in object does not offer IClassFactory. A failed request must null the output and
  // leave both the registry and the live count at 0, or the module could never be unloaded.
  EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(GetPluginRegistry().GetCount(), 0u);
  EXPECT_EQ(TamrixModule::GetLiveObjectCount(), 0);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(FactoryTest, AggregationIsRefused) {
  tamrix_test::FakeDriverUni outer;
  void* p = nullptr;
  // A non-null outer object asks for aggregation. COM allows that only together with IID_IUnknown,
  // so using it here makes sure that the refusal is about the outer object and not about the
  // interface.
  EXPECT_EQ(factory_->CreateInstance(&outer, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(GetPluginRegistry().GetCount(), 0u);
}

// Locks are counted: two locks and one unlock still hold the module, and only the second unlock
// frees it.
TEST_F(FactoryTest, ServerLockKeepsTheModuleLoaded) {
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  EXPECT_EQ(factory_->LockServer(TRUE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory_->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory_->LockServer(FALSE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory_->LockServer(FALSE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

// The fixture holds a factory reference at this moment and the module still reports that it can
// go. A caller that needs it to stay has to use LockServer.
TEST_F(FactoryTest, FactoryItselfDoesNotKeepTheModule) { EXPECT_EQ(DllCanUnloadNow(), S_OK); }

}  // namespace
