#include "dlldelayloader.h"

#include <algorithm>
#include <cctype>

#include "v2util/exceptions.h"
#include "win/spooler.h"

namespace {

constexpr char kUtilityLibrary[] = "v2utilZB.dll";

bool EqualsNoCase(const std::string& a, const char* b) {
  const std::string other(b);
  return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A library name as an import carries it: a plain file name, never a path.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// "<folder>/<name>" when the folder is known and the result fits the path limit, else "".
std::string Candidate(const std::string& folderWithSeparator, const std::string& name) {
  if (folderWithSeparator.empty()) return {};
  std::string path = folderWithSeparator + name;
  return path.size() <= DllDelayLoader::kMaxPathChars ? path : std::string();
}

class PlatformLoader final : public DelayLoadModuleLoader {
 public:
  HMODULE FindLoaded(const std::string& path) override {
    HMODULE module = nullptr;
    return GetModuleHandleExA(0, path.c_str(), &module) ? module : nullptr;
  }
  HMODULE Load(const std::string& path) override {
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  void Unload(HMODULE module) override { FreeLibrary(module); }
  std::string ModulePath(HINSTANCE instance) override {
    if (!instance) return {};
    char buf[DllDelayLoader::kMaxPathChars + 1];
    DWORD n = GetModuleFileNameA(instance, buf, sizeof buf);
    return (n == 0 || n >= sizeof buf) ? std::string() : std::string(buf, n);
  }
  HMODULE ModuleAt(const void* address) override {
    HMODULE module = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCSTR>(address), &module)
               ? module
               : nullptr;
  }
  std::string PrinterDriverDirectory() override {
    BYTE buf[DllDelayLoader::kMaxPathChars + 1];
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, buf, sizeof buf, &needed)) return {};
    return std::string(reinterpret_cast<const char*>(buf));
  }
};

}  // namespace

DelayLoadModuleLoader& PlatformDelayLoadModuleLoader() {
  static PlatformLoader loader;
  return loader;
}

DllDelayLoader::~DllDelayLoader() { Shutdown(); }

void DllDelayLoader::CreateLock() {
  if (!lock_.impl) InitializeCriticalSection(&lock_);
}

void DllDelayLoader::Enable(HINSTANCE instance) {
  instance_ = instance;
  enabled_ = lock_.impl != nullptr;  // without its lock the loader cannot keep its list
}

HMODULE DllDelayLoader::Hook(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || !enabled_ || shutDown_ || !info || !info->szDll) return nullptr;
  const std::string name(info->szDll);
  // The utility library is an ordinary import: it is already bound, never searched for.
  if (EqualsNoCase(name, kUtilityLibrary)) return nullptr;
  HMODULE module = IsPlainFileName(name) ? Find(name) : nullptr;
  if (!module) ThrowDelayLoadDllLoadFailureException(name.c_str());
  return Record(name, module);
}

bool DllDelayLoader::CheckBound(const BoundLibrary* libraries, size_t count) {
  if (!enabled_ || shutDown_) return trusted_ = false;
  DelayLoadModuleLoader& loader = Loader();
  bool all = true;
  for (size_t i = 0; i < count; ++i) {
    const std::string name(libraries[i].dll ? libraries[i].dll : "");
    HMODULE bound = libraries[i].inside ? loader.ModuleAt(libraries[i].inside) : nullptr;
    // The bound copy passes when a candidate path names that very module.
    bool fromCandidate = false;
    if (bound && IsPlainFileName(name))
      for (const std::string& path : CandidatePaths(name)) {
        HMODULE there = path.empty() ? nullptr : loader.FindLoaded(path);
        if (there) loader.Unload(there);
        if (there && there == bound) {
          fromCandidate = true;
          break;
        }
      }
    if (fromCandidate) {
      Record(name, bound);
      continue;
    }
    all = false;
    const std::string from = bound ? loader.ModulePath(bound) : std::string();
    if (bound) loader.Unload(bound);
    CXString message;
    message.Format(u"The library %s was loaded from %s, neither next to the plug-in nor from the "
                   u"printer-driver folder; the plug-in serves no class.",
                   CXString(name.c_str()), CXString(from.empty() ? "an unknown place" : from.c_str()));
    VeltoException::AllowForExceptionDebug(message, u"utilitiesstaticlib\\dlldelayloader", __LINE__,
                                           u"DllDelayLoader::CheckBound");
  }
  return trusted_ = all;
}

// The two candidate paths, in order: next to this module, then the driver folder's "3"
// subfolder; an entry is empty when its folder is unknown or the path is too long.
std::vector<std::string> DllDelayLoader::CandidatePaths(const std::string& name) {
  DelayLoadModuleLoader& loader = Loader();
  std::string own = loader.ModulePath(instance_);
  const size_t cut = own.find_last_of("/\\");
  own = cut == std::string::npos ? std::string() : own.substr(0, cut + 1);
  std::string driverDir = loader.PrinterDriverDirectory();
  if (!driverDir.empty()) driverDir += "/3/";
  return {Candidate(own, name), Candidate(driverDir, name)};
}

// A copy already loaded from either candidate path wins over loading a new one.
HMODULE DllDelayLoader::Find(const std::string& name) {
  DelayLoadModuleLoader& loader = Loader();
  const std::vector<std::string> candidates = CandidatePaths(name);
  for (const std::string& path : candidates)
    if (!path.empty())
      if (HMODULE m = loader.FindLoaded(path)) return m;
  for (const std::string& path : candidates)
    if (!path.empty())
      if (HMODULE m = loader.Load(path)) return m;
  return nullptr;
}

HMODULE DllDelayLoader::Record(const std::string& name, HMODULE module) {
  CriticalSectionLock guard(lock_);
  auto it = std::find_if(loaded_.begin(), loaded_.end(), [&](const Loaded& l) { return l.name == name; });
  if (it == loaded_.end()) {
    loaded_.push_back(Loaded{name, module, 1});
  } else if (it->module == module) {
    ++it->references;
  } else {
    // The name is recorded for another module already: one record per name. Give back the
    // reference just taken and answer the recorded module, which stays loaded until
    // shutdown, so that no caller holds a module that nothing keeps alive.
    Loader().Unload(module);
    return it->module;
  }
  return module;
}

void DllDelayLoader::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  std::vector<Loaded> loaded;
  if (lock_.impl) {
    CriticalSectionLock guard(lock_);
    loaded.swap(loaded_);
  } else {
    loaded.swap(loaded_);
  }
  for (const Loaded& l : loaded)
    for (int i = 0; i < l.references; ++i) Loader().Unload(l.module);
  DeleteCriticalSection(&lock_);
}

std::vector<std::string> DllDelayLoader::LoadedNames() const {
  std::vector<std::string> names;
  if (!lock_.impl) return names;
  CriticalSectionLock guard(const_cast<CRITICAL_SECTION&>(lock_));
  for (const Loaded& l : loaded_) names.push_back(l.name);
  return names;
}

void ThrowDelayLoadDllLoadFailureException(const char* libraryName) {
  VELTO_THROW_AT(ExceptionDelayLoadDllLoadFailure, u"utilitiesstaticlib\\dlldelayloader", __LINE__,
                 u"ThrowDelayLoadDllLoadFailureException",
                 u"The library %s was found neither next to the plug-in nor in the printer-driver folder.",
                 CXString(libraryName ? libraryName : ""));
}
