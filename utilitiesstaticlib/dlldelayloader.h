// Loading of the maker's libraries that the plug-in binds late (data-model core,
// communications and render-utility libraries): where they are looked for, what was
// loaded, and unloading it all when the plug-in goes away.
//
// Linux has no linker delay-load, so the plug-in links those libraries normally, with an
// "$ORIGIN" run path that the system loader reads before LD_LIBRARY_PATH: they are found
// beside the plug-in first. At start-up CheckBound asks where each of them was really
// loaded from and refuses them when it was not one of the two places below. This class
// keeps the search rule and the bookkeeping, over a module-loader interface whose
// platform implementation loads by full path only. A library is taken only from the
// plug-in's own folder or from the printer-driver folder's "3" subfolder (a copy already
// loaded from one of those two paths counts as found); never by bare name, never from the
// working directory or a search path. The utility library is linked, so it is not
// searched for at all.
#pragma once

#include <string>
#include <vector>

#include "win/kernel.h"

// Notifications of the delay-load helper; only the pre-load one is acted on.
inline constexpr unsigned dliStartProcessing = 0;
inline constexpr unsigned dliNotePreLoadLibrary = 1;
inline constexpr unsigned dliNotePreGetProcAddress = 2;
inline constexpr unsigned dliFailLoadLib = 3;
inline constexpr unsigned dliFailGetProc = 4;
inline constexpr unsigned dliNoteEndProcessing = 5;

// What the helper tells the hook about the import being bound.
struct DelayLoadInfo {
  DWORD cb;             // size of this record
  LPCSTR szDll;         // the library's name as the import names it ("v2coreZB.dll")
  LPCSTR szProcName;    // the function being bound (may be null)
  HMODULE hmodCur;      // the module bound so far (null before the load)
  FARPROC pfnCur;
  DWORD dwLastError;
};
using PDelayLoadInfo = DelayLoadInfo*;

// How the delay loader reaches the platform's module calls; tests may put their own in.
class DelayLoadModuleLoader {
 public:
  virtual ~DelayLoadModuleLoader() = default;
  // The module already loaded from `path` (a full path), with one reference taken for the
  // caller; null when no module of the process was loaded from that path.
  virtual HMODULE FindLoaded(const std::string& path) = 0;
  // Loads the module at `path` (a full path); null when it cannot be loaded.
  virtual HMODULE Load(const std::string& path) = 0;
  // Drops one reference taken by FindLoaded or Load.
  virtual void Unload(HMODULE module) = 0;
  // Full path of a loaded module; empty when unknown.
  virtual std::string ModulePath(HINSTANCE instance) = 0;
  // The module that holds `address`, with one reference taken for the caller; null when
  // no module of the process holds it.
  virtual HMODULE ModuleAt(const void* address) = 0;
  // The local machine's printer-driver directory; empty when unknown.
  virtual std::string PrinterDriverDirectory() = 0;
};

// A library that the module was bound to at link time: its import name ("v2coreZB.dll")
// and the address of one of its functions, which tells which loaded copy was bound.
struct BoundLibrary {
  const char* dll;
  const void* inside;
};

// The platform implementation (module calls of the kernel stand-in, over dlopen).
DelayLoadModuleLoader& PlatformDelayLoadModuleLoader();

// One instance per module, a static of the module (its lock is made by a separate static
// initialiser before the live-object registries; see CreateLock).
class DllDelayLoader {
 public:
  DllDelayLoader() = default;
  // Unloads what the hook loaded (once; see Shutdown).
  virtual ~DllDelayLoader();
  DllDelayLoader(const DllDelayLoader&) = delete;
  DllDelayLoader& operator=(const DllDelayLoader&) = delete;

  // Makes the lock that guards the list of loaded libraries; the module's static
  // initialiser calls it before anything else of the module exists.
  void CreateLock();
  // Process attach: remembers the module's own instance (whose folder is searched first)
  // and switches the hook on.
  void Enable(HINSTANCE instance);

  // The helper's notification hook. For the pre-load notification of a library other
  // than the utility library it answers the module found (and records its name) or throws
  // ExceptionDelayLoadDllLoadFailure when neither candidate path has it. Every other
  // notification, the utility library, and any call before Enable or after Shutdown
  // answer null.
  HMODULE Hook(unsigned notification, PDelayLoadInfo info);

  // Start-up check of the libraries the system loader bound the module to: each must be
  // the copy loaded from one of the two candidate paths. Records each one that is (its
  // reference is given back at shutdown); for each one that is not, or that cannot be
  // placed, traces its name and where it came from. Answers whether all of them passed;
  // BoundLibrariesTrusted keeps the answer.
  bool CheckBound(const BoundLibrary* libraries, size_t count);
  // False once CheckBound has found a library from anywhere else; true before any check.
  bool BoundLibrariesTrusted() const { return trusted_; }

  // Sets the shut-down flag, unloads every library the hook returned, deletes the lock and
  // empties the list. Only the first call acts; the destructor calls it.
  void Shutdown();

  bool IsEnabled() const { return enabled_; }
  bool IsShutDown() const { return shutDown_; }
  // The names the hook answered a module for, each once, in the order first loaded.
  std::vector<std::string> LoadedNames() const;

  // Test seam: the module loader to use (null restores the platform's).
  void SetModuleLoader(DelayLoadModuleLoader* loader) { loader_ = loader; }

  // Longest path tried, in characters (a terminating zero makes 261).
  static constexpr size_t kMaxPathChars = 260;

 private:
  struct Loaded {
    std::string name;
    HMODULE module = nullptr;
    int references = 0;  // one per module the hook answered for this name
  };

  DelayLoadModuleLoader& Loader() { return loader_ ? *loader_ : PlatformDelayLoadModuleLoader(); }
  std::vector<std::string> CandidatePaths(const std::string& name);
  HMODULE Find(const std::string& name);
  // Keeps `module` (one reference taken for it) under `name`; answers the module kept,
  // which is the one recorded first when the name was recorded for another module.
  HMODULE Record(const std::string& name, HMODULE module);

  bool enabled_ = false;
  bool shutDown_ = false;
  bool trusted_ = true;
  std::vector<Loaded> loaded_;
  HINSTANCE instance_ = nullptr;
  CRITICAL_SECTION lock_{};
  DelayLoadModuleLoader* loader_ = nullptr;
};

// The module's delay-load hook (the helper's notification hook): forwards to the
// module's static DllDelayLoader. Defined by the module that holds that static.
HMODULE DelayLoadHook(unsigned notification, PDelayLoadInfo info);

// Reports (throw convention) and throws ExceptionDelayLoadDllLoadFailure for `libraryName`.
[[noreturn]] void ThrowDelayLoadDllLoadFailureException(const char* libraryName);
