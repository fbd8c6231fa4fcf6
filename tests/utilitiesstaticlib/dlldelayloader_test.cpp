// The delay loader against real shared objects placed in temporary folders: the search
// order (own folder, then the driver folder's "3"), the refusal of every other place, the
// bookkeeping of what was loaded and the unload at shutdown.
#include "dlldelayloader.h"

#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "support/state_dir.h"
#include "v2util/exceptions.h"
#include "win/handleowner.h"
#include "win/spooler.h"

namespace fs = std::filesystem;

namespace {

// The hook is asked for the Windows name, while the file on disk carries the "lib" prefix and
// ".so" suffix; tests place the second and request the first.
constexpr char kCore[] = "v2coreZB.dll";
constexpr char kCoreFile[] = "libv2coreZB.so";

// Installs the probe library under the wanted file name, replacing a copy already there. The
// canonical path is returned because PathOf gives one too, so a symbolic link in the temporary
// path cannot make equal files compare unequal.
std::string Place(const std::string& dir, const char* file) {
  fs::create_directories(dir);
  const std::string path = dir + "/" + file;
  fs::copy_file(DELAYLOAD_PROBE_PATH, path, fs::copy_options::overwrite_existing);
  return fs::canonical(path).string();
}

// A failed query gives an empty string, which matches no placed file, instead of passing an empty
// path to canonical, which would throw.
std::string PathOf(HMODULE m) {
  char buf[4096];
  DWORD n = GetModuleFileNameA(m, buf, sizeof buf);
  return n ? fs::canonical(std::string(buf, n)).string() : std::string();
}

// Whether a module of the process was loaded from `path` (takes no reference).
bool IsLoaded(const std::string& path) {
  HMODULE m = nullptr;
  // A counted lookup would itself keep the library loaded, and the checks after Shutdown could
  // then not see it go.
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &m) == TRUE;
}

// Gives a test a plug-in really loaded from its own temporary folder, so the loader has a true
// "own folder" to derive from that module. The lock is created and the loader enabled before any
// test calls Hook.
class DelayLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ownDir_ = tamrix_test::MakeTempDir();
    plugin_.Reset(LoadLibraryExA(Place(ownDir_, "libtamrix.so").c_str(), nullptr, 0));
    ASSERT_TRUE(plugin_);
    BYTE buf[300];
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, buf, sizeof buf, &needed));
    // The driver folder's "3" is the second candidate; tests place files here to reach it.
    driverThree_ = std::string(reinterpret_cast<char*>(buf)) + "/3";
    loader_.CreateLock();
    loader_.Enable(plugin_.Get());
  }
  void TearDown() override {
    // The loader gives back its libraries while the plug-in it was enabled with is still loaded. A
    // test may already have called Shutdown, as a second run does nothing.
    loader_.Shutdown();
    plugin_.Reset();
  }

  // Builds the record the delay-load helper would pass, with just the library name filled in. An
  // exception from the loader passes through to the test.
  HMODULE Hook(const char* name, unsigned notification = dliNotePreLoadLibrary) {
    DelayLoadInfo info{sizeof(DelayLoadInfo), name, nullptr, nullptr, nullptr, 0};
    return loader_.Hook(notification, &info);
  }

  std::string ownDir_, driverThree_;
  ModuleHandle plugin_;
  DllDelayLoader loader_;
};

TEST_F(DelayLoaderTest, CopyBesideThePluginWinsOverTheDriverFolder) {
  const std::string own = Place(ownDir_, kCoreFile);
  Place(driverThree_, kCoreFile);
  HMODULE m = Hook(kCore);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(PathOf(m), own);
  // The record keeps the name as it was requested, not the file name or path that was found.
  EXPECT_EQ(loader_.LoadedNames(), std::vector<std::string>{kCore});
}

TEST_F(DelayLoaderTest, DriverFolderThreeIsTheSecondPlace) {
  const std::string driver = Place(driverThree_, kCoreFile);
  HMODULE m = Hook(kCore);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(PathOf(m), driver);
}

// Sets two traps: a library of the same file name already loaded from a third folder, and one in
// the working directory. A lookup by bare name could find either, so the throw proves that full
// candidate paths decide.
TEST_F(DelayLoaderTest, SameNamedLibraryElsewhereOrInWorkingDirectoryIsNotUsed) {
  const std::string cwdDir = tamrix_test::MakeTempDir();
  Place(cwdDir, kCoreFile);
  const ModuleHandle elsewhere(LoadLibraryExA(Place(tamrix_test::MakeTempDir(), kCoreFile).c_str(), nullptr, 0));
  ASSERT_TRUE(elsewhere);
  const fs::path before = fs::current_path();
  fs::current_path(cwdDir);
  EXPECT_THROW(Hook(kCore), ExceptionDelayLoadDllLoadFailure);
  // The working directory belongs to the whole process. EXPECT_THROW does not leave the test on
  // failure, so this line is reached and later tests are not affected.
  fs::current_path(before);
  EXPECT_TRUE(loader_.LoadedNames().empty());
}

TEST_F(DelayLoaderTest, NameHoldingAPathIsRefused) {
  // A copy does exist in the subfolder, so the refusal is not simply due to an empty directory.
  // The second name checks the backslash form.
  Place(ownDir_ + "/sub", kCoreFile);
  EXPECT_THROW(Hook("sub/v2coreZB.dll"), ExceptionDelayLoadDllLoadFailure);
  EXPECT_THROW(Hook("..\\v2coreZB.dll"), ExceptionDelayLoadDllLoadFailure);
}

TEST_F(DelayLoaderTest, PathOverTheLimitIsNotTried) {
  // Own folder so deep that "<folder>/libv2coreZB.so" exceeds 260 characters.
  std::string deep = ownDir_;
  while (deep.size() < DllDelayLoader::kMaxPathChars) deep += "/abcdefghijklmnopqrstuvwxyz";
  // Each loop step adds 27 characters, so the folder alone reaches the limit and the file name
  // takes the path beyond it. Short components keep the file system's own limit on a single name
  // out of play.
  Place(deep, kCoreFile);
  const ModuleHandle plugin(LoadLibraryExA(Place(deep, "libtamrix.so").c_str(), nullptr, 0));
  ASSERT_TRUE(plugin);
  DllDelayLoader loader;
  loader.CreateLock();
  loader.Enable(plugin.Get());
  DelayLoadInfo info{sizeof(DelayLoadInfo), kCore, nullptr, nullptr, nullptr, 0};
  // The driver folder must not hold a copy yet: the file in the deep folder exists, so the throw
  // comes from skipping its path.
  EXPECT_THROW(loader.Hook(dliNotePreLoadLibrary, &info), ExceptionDelayLoadDllLoadFailure);
  const std::string driver = Place(driverThree_, kCoreFile);
  // The same request now succeeds, which shows that the overlong path does not stop the search and
  // that the earlier failure is not remembered.
  HMODULE m = loader.Hook(dliNotePreLoadLibrary, &info);
  EXPECT_EQ(PathOf(m), driver);
  // TearDown shuts down the fixture's loader, not this local one.
  loader.Shutdown();
}

TEST_F(DelayLoaderTest, AlreadyLoadedCopyIsTakenAndItsReferenceGivenBackAtShutdown) {
  const std::string own = Place(ownDir_, kCoreFile);
  HMODULE mine = LoadLibraryExA(own.c_str(), nullptr, 0);
  ASSERT_NE(mine, nullptr);
  // The hook returns the same module but holds a second reference. Shutdown drops that one, and
  // FreeLibrary then drops the last, which unloads the file.
  EXPECT_EQ(Hook(kCore), mine);
  loader_.Shutdown();
  EXPECT_TRUE(IsLoaded(own));  // the reference this test took still holds it
  FreeLibrary(mine);
  EXPECT_FALSE(IsLoaded(own));
}

TEST_F(DelayLoaderTest, ShutdownUnloadsEverythingOnceAndSwitchesTheHookOff) {
  const std::string core = Place(ownDir_, kCoreFile);
  const std::string rnut = Place(driverThree_, "libv2rnutZB.so");
  ASSERT_NE(Hook(kCore), nullptr);
  ASSERT_NE(Hook(kCore), nullptr);  // bound twice: one name, both references released
  ASSERT_NE(Hook("v2rnutZB.dll"), nullptr);
  EXPECT_EQ(loader_.LoadedNames(), (std::vector<std::string>{kCore, "v2rnutZB.dll"}));
  EXPECT_TRUE(IsLoaded(core));
  loader_.Shutdown();
  EXPECT_TRUE(loader_.IsShutDown());
  // The core library was bound twice, so releasing a single reference would leave it loaded here.
  EXPECT_FALSE(IsLoaded(core));
  EXPECT_FALSE(IsLoaded(rnut));
  EXPECT_TRUE(loader_.LoadedNames().empty());
  // The file is still in place, so null means the hook is off; an active hook would load it again.
  EXPECT_EQ(Hook(kCore), nullptr);
  loader_.Shutdown();  // a second run does nothing
}

TEST_F(DelayLoaderTest, HookAnswersNullWhereItDoesNotAct) {
  Place(ownDir_, kCoreFile);
  // With the file present, null for this name means it is passed over on purpose, in either letter
  // case. A name that was handled but not found would throw instead.
  Place(ownDir_, "libv2utilZB.so");
  for (unsigned n : {dliStartProcessing, dliNotePreGetProcAddress, dliFailLoadLib, dliFailGetProc, dliNoteEndProcessing})
    EXPECT_EQ(Hook(kCore, n), nullptr) << n;
  EXPECT_EQ(Hook("v2utilZB.dll"), nullptr);
  EXPECT_EQ(Hook("V2UTILZB.DLL"), nullptr);
  EXPECT_EQ(loader_.Hook(dliNotePreLoadLibrary, nullptr), nullptr);
  EXPECT_TRUE(loader_.LoadedNames().empty());

  DllDelayLoader notAttached;
  // This loader has its lock but was never enabled, so it answers null even though a matching file
  // exists.
  notAttached.CreateLock();
  DelayLoadInfo info{sizeof(DelayLoadInfo), kCore, nullptr, nullptr, nullptr, 0};
  EXPECT_FALSE(notAttached.IsEnabled());
  EXPECT_EQ(notAttached.Hook(dliNotePreLoadLibrary, &info), nullptr);
}

// A loader whose finds answer given modules in turn, recording every unload.
class ScriptedLoader final : public DelayLoadModuleLoader {
 public:
  std::vector<HMODULE> finds;
  std::vector<HMODULE> unloaded;
  HMODULE FindLoaded(const std::string&) override {
    // Answers are used up front to back, and an exhausted script reports that nothing is loaded.
    if (finds.empty()) return nullptr;
    HMODULE m = finds.front();
    finds.erase(finds.begin());
    return m;
  }
  // Loading never succeeds, so a module the loader returns must have come from the finds.
  HMODULE Load(const std::string&) override { return nullptr; }
  void Unload(HMODULE module) override { unloaded.push_back(module); }
  std::string ModulePath(HINSTANCE) override { return "/opt/driver/libtamrix.so"; }
  HMODULE ModuleAt(const void*) override { return nullptr; }
  std::string PrinterDriverDirectory() override { return "/opt/drivers"; }
};

TEST(DelayLoaderRecord, NameBoundToASecondModuleAnswersTheOneItKeeps) {
  int a = 0, b = 0;
  // The addresses of two locals serve as distinct non-null handles; the script just passes them
  // along and never looks behind them.
  HMODULE first = reinterpret_cast<HMODULE>(&a), second = reinterpret_cast<HMODULE>(&b);
  ScriptedLoader scripted;
  scripted.finds = {first, second};
  DllDelayLoader loader;
  loader.SetModuleLoader(&scripted);
  loader.CreateLock();
  loader.Enable(reinterpret_cast<HINSTANCE>(&a));
  DelayLoadInfo info{sizeof(DelayLoadInfo), kCore, nullptr, nullptr, nullptr, 0};
  EXPECT_EQ(loader.Hook(dliNotePreLoadLibrary, &info), first);
  // The second module's reference is given back at once; the answer is the kept module.
  EXPECT_EQ(loader.Hook(dliNotePreLoadLibrary, &info), first);
  // Releasing the second module at once leaves one reference to return at shutdown, hence the
  // final order second, first.
  EXPECT_EQ(scripted.unloaded, std::vector<HMODULE>{second});
  loader.Shutdown();
  EXPECT_EQ(scripted.unloaded, (std::vector<HMODULE>{second, first}));
}

// The start-up check, with a probe's function standing for a bound library's code.
TEST_F(DelayLoaderTest, BoundLibraryPassesOnlyWhenLoadedFromACandidatePath) {
  struct Case {
    const char* what;
    bool besidePlugin;  // else a folder that is neither candidate
    bool trusted;
  };
  for (const Case& c : {Case{"beside the plug-in", true, true}, Case{"elsewhere", false, false}}) {
    DllDelayLoader loader;
    loader.CreateLock();
    loader.Enable(plugin_.Get());
    const std::string path = Place(c.besidePlugin ? ownDir_ : tamrix_test::MakeTempDir(), kCoreFile);
    HMODULE bound = LoadLibraryExA(path.c_str(), nullptr, 0);
    ASSERT_NE(bound, nullptr);
    // The function's address is what the check starts from: it leads to the module holding it,
    // whose path must be a candidate.
    const BoundLibrary library{kCore, reinterpret_cast<const void*>(GetProcAddress(bound, "DelayLoadProbe"))};
    EXPECT_EQ(loader.CheckBound(&library, 1), c.trusted) << c.what;
    EXPECT_EQ(loader.BoundLibrariesTrusted(), c.trusted) << c.what;
    // A library that fails the check is not entered in the record of loaded names.
    EXPECT_EQ(loader.LoadedNames().size(), c.trusted ? 1u : 0u) << c.what;
    loader.Shutdown();
    FreeLibrary(bound);
    EXPECT_FALSE(IsLoaded(path)) << c.what << ": every reference the check took is given back";
  }
  // An address no module holds cannot be placed.
  static const BoundLibrary nowhere{kCore, nullptr};
  EXPECT_FALSE(loader_.CheckBound(&nowhere, 1));
}

TEST_F(DelayLoaderTest, FailureIsReportedByTheThrowConvention) {
  try {
    // Nothing was placed under this name, so both candidates fail. FAIL returns from the test
    // without throwing, so the handler below cannot hide a missing exception.
    Hook("v2comsZB.dll");
    FAIL() << "no exception";
  } catch (const ExceptionDelayLoadDllLoadFailure& e) {
    EXPECT_EQ(e.GetSourceFile(), CXString(u"utilitiesstaticlib\\dlldelayloader"));
    EXPECT_EQ(e.GetContext(), CXString(u"ThrowDelayLoadDllLoadFailureException"));
    // The detail must carry the requested name, which tells a reader of the error which library
    // was missing.
    EXPECT_NE(e.GetDetail().view().find(u"v2comsZB.dll"), std::u16string_view::npos);
  }
}

}  // namespace
