// The module: its static objects, DllMain and the two exported COM entry points.
//
// On Windows the runtime constructs the module's statics, then calls DllMain; at unload
// DllMain runs for process detach, then the statics are destroyed in reverse order. Here
// the shared object's constructors and destructors play that part: the statics are the
// members of one object, in the order Windows would construct them, and the last member
// calls DllMain, so that its detach call comes before the other statics go.
#include <cstring>
#include <new>

#include "dlldelayloader.h"
#include "tamrix/plugin/tamrix.h"
#include "v2coms/ipaddress.h"
#include "v2core/featurecatalogue.h"
#include "v2rnut/pclxlemitter.h"

namespace {

// ---- Test seam: the steps of start-up and shutdown, recorded without allocating.
constexpr int kMaxEvents = 32;
const char* g_events[kMaxEvents] = {};
int g_eventCount = 0;
void (*g_trace)(const char*) = nullptr;

void Note(const char* step) {
  if (g_eventCount < kMaxEvents) g_events[g_eventCount++] = step;
  if (g_trace) g_trace(step);
}

volatile LONG g_liveObjects = 0;
volatile LONG g_serverLocks = 0;
HINSTANCE g_instance = nullptr;

// A registry lock: a critical section made before its registry and deleted after it.
struct StaticLock {
  StaticLock(const char* made, const char* deleted) : deleted_(deleted) {
    InitializeCriticalSection(&section);
    Note(made);
  }
  ~StaticLock() {
    DeleteCriticalSection(&section);
    Note(deleted_);
  }
  CRITICAL_SECTION section{};
  const char* deleted_;
};

// A registry with the module's name; notes its construction and the start of its shutdown.
template <class Registry>
struct ModuleRegistry : Registry {
  ModuleRegistry(CRITICAL_SECTION& lock, const char* made, const char* down)
      : Registry(u"TamRIX Plug-in", lock), down_(down) {
    Note(made);
  }
  ~ModuleRegistry() { Note(down_); }  // the base then releases or deletes what is left
  const char* down_;
};

struct ModuleDelayLoader : DllDelayLoader {
  ~ModuleDelayLoader() override { Note("delay loader down"); }  // the base then unloads
};

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&DllMain), &module);
  return module;
}

// The code address of a non-virtual member function: the first word of its member pointer
// (the Itanium C++ ABI that GCC and Clang follow on Linux).
template <class Member>
const void* MemberFunctionAddress(Member member) {
  static_assert(sizeof(Member) == 2 * sizeof(void*));
  const void* address = nullptr;
  std::memcpy(&address, &member, sizeof address);
  return address;
}

// The maker's libraries that the plug-in binds late on Windows, each with one of its
// functions: the module that holds it is the copy the system loader bound. Only the
// plug-in as its own shared object has a folder to check; linked into a program (unit
// tests) the program's own loading rules apply.
void CheckBoundLibraries(DllDelayLoader& loader, HINSTANCE instance) {
  if (!instance || instance == GetModuleHandleA(nullptr)) return;
  const BoundLibrary libraries[] = {
      {"v2coreZB.dll", reinterpret_cast<const void*>(&v2core::KindName)},
      {"v2rnutZB.dll", MemberFunctionAddress(&PCLXLEmitter::xl_endsession)},
      {"v2comsZB.dll", reinterpret_cast<const void*>(&CIPAddress::GetSingleIPv4HostInterface)},
  };
  loader.CheckBound(libraries, sizeof libraries / sizeof libraries[0]);
}

struct ModuleStatics {
  // Needs no construction of its own; as the first member it is destroyed last, after the
  // registries have released their objects, and deletes its lock then.
  ModuleDelayLoader delayLoader;
  struct DelayLoaderLock {
    explicit DelayLoaderLock(DllDelayLoader& loader) {
      loader.CreateLock();
      Note("delay loader lock");
    }
  } delayLoaderLock{delayLoader};
  StaticLock pdevLock{"pdev registry lock", "pdev registry lock deleted"};
  StaticLock pluginLock{"plugin registry lock", "plugin registry lock deleted"};
  ModuleRegistry<TamrixModule::PdevRegistry> pdevRegistry{pdevLock.section, "pdev registry", "pdev registry down"};
  ModuleRegistry<TamrixModule::PluginRegistry> pluginRegistry{pluginLock.section, "plugin registry",
                                                               "plugin registry down"};
  // Process attach once everything above exists; process detach before any of it goes.
  struct Attachment {
    Attachment() : instance(ThisModule()) { DllMain(instance, DLL_PROCESS_ATTACH, nullptr); }
    ~Attachment() { DllMain(instance, DLL_PROCESS_DETACH, nullptr); }
    HINSTANCE instance;
  } attachment;
};

ModuleStatics g_statics;

}  // namespace

namespace TamrixModule {

PluginRegistry& GetPluginRegistry() { return g_statics.pluginRegistry; }
PdevRegistry& GetPdevRegistry() { return g_statics.pdevRegistry; }
DllDelayLoader& GetDelayLoader() { return g_statics.delayLoader; }
HINSTANCE GetInstance() { return g_instance; }

LONG GetLiveObjectCount() { return g_liveObjects; }
LONG GetServerLockCount() { return g_serverLocks; }
void IncrementLiveObjectCount() { InterlockedIncrement(&g_liveObjects); }
void DecrementLiveObjectCount() { InterlockedDecrement(&g_liveObjects); }
void IncrementServerLockCount() { InterlockedIncrement(&g_serverLocks); }
void DecrementServerLockCount() { InterlockedDecrement(&g_serverLocks); }

std::vector<const char*> GetStaticsEventsForTest() { return std::vector<const char*>(g_events, g_events + g_eventCount); }
void SetStaticsTraceForTest(void (*trace)(const char*)) { g_trace = trace; }

}  // namespace TamrixModule

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_instance = instance;
    g_statics.delayLoader.Enable(instance);
    CheckBoundLibraries(g_statics.delayLoader, instance);
    Note("attach");
  } else if (reason == DLL_PROCESS_DETACH) {
    Note("detach");
  }
  return TRUE;
}

// The link-time delay-load hook of the module (the helper's notification hook).
HMODULE DelayLoadHook(unsigned notification, PDelayLoadInfo info) {
  return g_statics.delayLoader.Hook(notification, info);
}

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (rclsid != CLSID_OEMRENDER) return CLASS_E_CLASSNOTAVAILABLE;
  // A maker's library from anywhere but beside the plug-in or the driver folder: no class
  // (the start-up check traced which one).
  if (!g_statics.delayLoader.BoundLibrariesTrusted()) return CLASS_E_CLASSNOTAVAILABLE;
  IOemCF* factory = new (std::nothrow) IOemCF;
  if (!factory) return E_OUTOFMEMORY;
  const HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();  // leaves exactly the caller's reference, or none
  return hr;
}

extern "C" HRESULT DllCanUnloadNow() {
  return g_liveObjects == 0 && g_serverLocks == 0 ? S_OK : S_FALSE;
}
