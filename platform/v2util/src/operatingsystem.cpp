// OperatingSystem and DriverLoadedContext: machine facts from the environment and the
// file chores of the driver.
#include "v2util/operatingsystem.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <string>

#include "win/environment.h"
#include "win/kernel.h"

namespace {

// Countries (LOCALE_ICOUNTRY telephone codes) that measure in inches and print on
// Letter-first paper sizes: 1 (USA, Canada and the rest of the NANP) and 2 (Canada, French).
constexpr uint32_t kInchCountries[] = {1, 2};

bool IsInchCountry() {
  const uint32_t country = winstub::CurrentEnvironment().countryCode;
  for (uint32_t c : kInchCountries)
    if (c == country) return true;
  return false;
}

thread_local bool t_lowPermissions = false;
std::atomic<bool> g_hkcuWritable{true};
std::mutex g_moduleNameLock;
CXString g_moduleNameOverride;

// A UTF-16 path as a Linux path ('\\' read as '/').
std::string LinuxPath(const CXString& path) {
  std::string p = path.GetAsUtf8();
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

}  // namespace

CXString OperatingSystem::GetTempFileNameW(const CXString& prefix, UINT unique) {
  WCHAR dir[MAX_PATH] = {};
  WCHAR path[MAX_PATH] = {};
  if (GetTempPathW(MAX_PATH, dir) == 0) return CXString();
  if (::GetTempFileNameW(dir, prefix.c_str(), unique, path) == 0) return CXString();
  return CXString(path);
}

bool OperatingSystem::IsMetricCountry() { return !IsInchCountry(); }

bool OperatingSystem::UseEnglishPaperSizes() { return IsInchCountry(); }

bool OperatingSystem::IsThreadWithLowPermissions() { return t_lowPermissions; }

void OperatingSystem::SetThreadWithLowPermissions(bool low) { t_lowPermissions = low; }

bool OperatingSystem::IsOkToWriteToHkcu() { return g_hkcuWritable.load() && !t_lowPermissions; }

void OperatingSystem::SetOkToWriteToHkcu(bool ok) { g_hkcuWritable.store(ok); }

CXString OperatingSystem::GetDisplayableOsVersion() {
  struct utsname u{};
  if (uname(&u) != 0) return CXString(u"Linux");
  return CXString::FromUtf8(std::string(u.sysname) + " " + u.release + " " + u.machine);
}

bool OperatingSystem::SetFileReadonlyHidden(const CXString& path, bool set) {
  const std::string p = LinuxPath(path);
  struct stat st{};
  if (p.empty() || stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  mode_t mode = st.st_mode & 07777;
  mode = set ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
  return chmod(p.c_str(), mode) == 0;
}

bool OperatingSystem::DeleteFileW(const CXString& path) { return ::DeleteFileW(path.c_str()) != FALSE; }

bool OperatingSystem::FileExists(const CXString& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CXString OperatingSystem::GetNameOfModule(bool fullPath) {
  {
    std::lock_guard<std::mutex> lock(g_moduleNameLock);
    if (!g_moduleNameOverride.IsEmpty()) {
      if (fullPath) return g_moduleNameOverride;
      const int cut = std::max(g_moduleNameOverride.ReverseFind(u'/'), g_moduleNameOverride.ReverseFind(u'\\'));
      return g_moduleNameOverride.Mid(cut + 1);
    }
  }
  char buf[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return CXString();
  std::string path(buf, static_cast<size_t>(n));
  if (!fullPath) path = path.substr(path.rfind('/') + 1);
  return CXString::FromUtf8(path);
}

void OperatingSystem::OverrideNameOfModule(const CXString& path) {
  std::lock_guard<std::mutex> lock(g_moduleNameLock);
  g_moduleNameOverride = path;
}
