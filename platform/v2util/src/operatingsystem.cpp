// OperatingSystem and DriverLoadedContext: machine facts from the environment and the
// file chores of the driver.
#include "v2util/operatingsystem.h"

#include <fcntl.h>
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

// Whether the file at `p`, or the folder that holds it, is a symbolic link. The driver's
// file chores refuse such paths, so a link planted in a user folder cannot turn a
// permission change or a delete onto another file.
bool IsLinkedPath(const std::string& p) {
  struct stat st{};
  if (lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
  std::string folder = p;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t cut = folder.rfind('/');
  folder = cut == std::string::npos ? std::string(".") : (cut == 0 ? std::string("/") : folder.substr(0, cut));
  return lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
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
  if (p.empty() || IsLinkedPath(p)) return false;
  // Change the file that was opened, never one a link swapped in after the check.
  const int fd = open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    mode_t mode = st.st_mode & 07777;
    mode = set ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
    ok = fchmod(fd, mode) == 0;
  }
  close(fd);
  return ok;
}

bool OperatingSystem::DeleteFileW(const CXString& path) {
  const std::string p = LinuxPath(path);
  if (p.empty() || IsLinkedPath(p)) return false;
  return ::DeleteFileW(path.c_str()) != FALSE;
}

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
