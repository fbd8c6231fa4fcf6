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
  Record(name, module);
  return module;
}

// The two candidate paths, in order: next to this module, then the driver folder's "3"
// subfolder. A copy already loaded from either path wins over loading a new one.
HMODULE DllDelayLoader::Find(const std::string& name) {
  DelayLoadModuleLoader& loader = Loader();
  std::string own = loader.ModulePath(instance_);
  const size_t cut = own.find_last_of("/\\");
  own = cut == std::string::npos ? std::string() : own.substr(0, cut + 1);
  std::string driverDir = loader.PrinterDriverDirectory();
  if (!driverDir.empty()) driverDir += "/3/";

  const std::string candidates[] = {Candidate(own, name), Candidate(driverDir, name)};
  for (const std::string& path : candidates)
    if (!path.empty())
      if (HMODULE m = loader.FindLoaded(path)) return m;
  for (const std::string& path : candidates)
    if (!path.empty())
      if (HMODULE m = loader.Load(path)) return m;
  return nullptr;
}

void DllDelayLoader::Record(const std::string& name, HMODULE module) {
  CriticalSectionLock guard(lock_);
  auto it = std::find_if(loaded_.begin(), loaded_.end(), [&](const Loaded& l) { return l.name == name; });
  if (it == loaded_.end()) {
    loaded_.push_back(Loaded{name, module, 1});
  } else if (it->module == module) {
    ++it->references;
  } else {
    // The name is recorded for another module already; keep one record per name and give
    // back the extra reference so that nothing stays loaded after shutdown.
    Loader().Unload(module);
  }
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
