// Modules over the dynamic loader. Only full paths load (a bare name would let the search
// order pick a same-named library from elsewhere); "name.dll" stands for "libname.so" in
// the same folder. An HMODULE is the loader's handle; every one handed out is recorded,
// so that a stale or foreign module handle is refused instead of reaching the loader.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "kernel_internal.h"
#include "win/kernel.h"

namespace {

using winstub::internal::AnsiToUtf16;
using winstub::internal::LinuxPath;

struct Module {
  std::string path;  // the real path of the shared object
  int refs = 0;      // references taken for callers, each dropped by one FreeLibrary
};

std::mutex g_mutex;
std::map<void*, Module> g_modules;

BOOL Fail(DWORD err) {
  SetLastError(err);
  return FALSE;
}

void* MainProgram() {
  static void* const handle = dlopen(nullptr, RTLD_NOW);
  return handle;
}

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string RealPathOf(void* handle) {
  link_map* lm = nullptr;
  if (handle == MainProgram() || dlinfo(handle, RTLD_DI_LINKMAP, &lm) != 0 || !lm || !lm->l_name || !*lm->l_name)
    return ExecutablePath();
  char* real = realpath(lm->l_name, nullptr);
  std::string path = real ? real : lm->l_name;
  std::free(real);
  return path;
}

// A module path for the loader: must name a folder; "x.dll" becomes "libx.so" there.
std::optional<std::string> LoaderPath(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  auto slash = path->find_last_of('/');
  if (slash == std::string::npos) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return std::nullopt;
  }
  return path->substr(0, slash + 1) + winstub::ModuleFileNameFromDll(path->substr(slash + 1));
}

// Records a loader reference taken for the caller (counted when `counted`).
void Record(void* handle, bool counted) {
  std::string path = RealPathOf(handle);
  std::lock_guard lock(g_mutex);
  Module& m = g_modules[handle];
  if (m.path.empty()) m.path = std::move(path);
  if (counted) ++m.refs;
}

// The record of a live module handle; call with g_mutex held. A module that the caller
// holds no counted reference on is checked to be still loaded from its path.
Module* Find(HMODULE m) {
  void* handle = static_cast<void*>(m);
  auto it = g_modules.find(handle);
  if (it == g_modules.end()) return nullptr;
  if (it->second.refs > 0) return &it->second;
  void* again = dlopen(it->second.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (again) dlclose(again);
  if (again == handle) return &it->second;
  g_modules.erase(it);
  return nullptr;
}

std::optional<std::string> FileNameOf(HMODULE m) {
  if (!m || static_cast<void*>(m) == MainProgram()) return ExecutablePath();
  std::lock_guard lock(g_mutex);
  Module* mod = Find(m);
  if (!mod) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return std::nullopt;
  }
  return mod->path;
}

// Windows' GetModuleFileName rule: a short buffer gets the cut name with a NUL, and the
// answer is the buffer size with ERROR_INSUFFICIENT_BUFFER.
template <typename Char>
DWORD CopyName(const std::basic_string<Char>& name, Char* buf, DWORD cch) {
  if (cch == 0) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (!buf) return Fail(ERROR_INVALID_PARAMETER);
  if (name.size() < cch) {
    name.copy(buf, name.size());
    buf[name.size()] = Char{};
    return static_cast<DWORD>(name.size());
  }
  name.copy(buf, cch - 1);
  buf[cch - 1] = Char{};
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return cch;
}

}  // namespace

namespace winstub {
std::string ModuleFileNameFromDll(const std::string& name) {
  static constexpr char kDll[] = ".dll";
  if (name.size() <= 4) return name;
  for (size_t i = 0; i < 4; ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - 4 + i])) != kDll[i]) return name;
  return "lib" + name.substr(0, name.size() - 4) + ".so";
}
}  // namespace winstub

HMODULE LoadLibraryExW(LPCWSTR path, HANDLE reserved, DWORD flags) {
  if (reserved || (flags & ~(LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = LoaderPath(LinuxPath(path));
  if (!p) return nullptr;
  // Windows keeps each module's names to itself: load with local symbol scope.
  void* handle = dlopen(p->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Record(handle, true);
  return static_cast<HMODULE>(handle);
}

HMODULE LoadLibraryW(LPCWSTR path) { return LoadLibraryExW(path, nullptr, 0); }

HMODULE LoadLibraryExA(LPCSTR path, HANDLE reserved, DWORD flags) {
  if (!path) return LoadLibraryExW(nullptr, reserved, flags);
  std::u16string wide = AnsiToUtf16(path);
  return LoadLibraryExW(wide.c_str(), reserved, flags);
}

HMODULE LoadLibraryA(LPCSTR path) { return LoadLibraryExA(path, nullptr, 0); }

FARPROC GetProcAddress(HMODULE m, LPCSTR name) {
  if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) {  // no export ordinals here
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard lock(g_mutex);
  if (!m || (static_cast<void*>(m) != MainProgram() && !Find(m))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* sym = dlsym(static_cast<void*>(m), name);
  if (!sym) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

BOOL FreeLibrary(HMODULE m) {
  void* handle = static_cast<void*>(m);
  if (handle && handle == MainProgram()) return TRUE;
  {
    std::lock_guard lock(g_mutex);
    auto it = g_modules.find(handle);
    if (it == g_modules.end() || it->second.refs == 0) return Fail(ERROR_INVALID_HANDLE);
    if (--it->second.refs == 0) g_modules.erase(it);
  }
  // Outside the lock: the module's destructors may free modules of their own.
  dlclose(handle);
  return TRUE;
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* out) {
  constexpr DWORD kKnown =
      GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
  if (out) *out = nullptr;
  if (!out || (flags & ~kKnown) ||
      ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)))
    return Fail(ERROR_INVALID_PARAMETER);
  void* handle = nullptr;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    Dl_info info{};
    link_map* lm = nullptr;
    if (!name || !dladdr1(name, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) || !lm)
      return Fail(ERROR_MOD_NOT_FOUND);
    handle = (lm->l_name && *lm->l_name) ? dlopen(lm->l_name, RTLD_NOW | RTLD_NOLOAD) : dlopen(nullptr, RTLD_NOW);
  } else if (!name) {
    handle = dlopen(nullptr, RTLD_NOW);
  } else {
    auto p = LoaderPath(LinuxPath(name));
    if (!p) return FALSE;
    handle = dlopen(p->c_str(), RTLD_NOW | RTLD_NOLOAD);  // found only when already loaded
  }
  if (!handle) return Fail(ERROR_MOD_NOT_FOUND);
  if (handle == MainProgram()) {
    dlclose(handle);  // the program itself never unloads
  } else if (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) {
    Record(handle, false);
    dlclose(handle);
  } else {
    Record(handle, !(flags & GET_MODULE_HANDLE_EX_FLAG_PIN));  // a pinned reference is never dropped
  }
  *out = static_cast<HMODULE>(handle);
  return TRUE;
}

BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* out) {
  if (!name || (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS))
    return GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(name), out);
  std::u16string wide = AnsiToUtf16(name);
  return GetModuleHandleExW(flags, wide.c_str(), out);
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  HMODULE m = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, name, &m) ? m : nullptr;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  HMODULE m = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, name, &m) ? m : nullptr;
}

DWORD GetModuleFileNameW(HMODULE m, LPWSTR buf, DWORD cch) {
  auto path = FileNameOf(m);
  if (!path) return 0;
  return CopyName(winstub::internal::Utf8ToUtf16(*path), buf, cch);
}

DWORD GetModuleFileNameA(HMODULE m, LPSTR buf, DWORD cch) {
  auto path = FileNameOf(m);
  if (!path) return 0;
  return CopyName(winstub::internal::Utf16ToAnsi(winstub::internal::Utf8ToUtf16(*path)), buf, cch);
}
