// The state folder and the private temporary folder inside it.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "statestore.h"
#include "win/environment.h"

namespace winstub {
namespace {

std::mutex g_dirMutex;
std::optional<std::string> g_override;
std::string g_ensured;  // the last folder known to exist (saves a mkdir per database call)

std::string HomeDirectory() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return {};
}

// The folder the environment names, or empty with the reason in *why. A TAMRIX_STATE_DIR
// that is set must be an absolute path: a relative one would put the store wherever the
// process happens to run.
std::string DefaultStateDirectory(std::string* why) {
  if (const char* d = std::getenv("TAMRIX_STATE_DIR")) {
    if (*d == '/') return d;
    *why = std::string("TAMRIX_STATE_DIR must be an absolute path, not '") + d + "'";
    return {};
  }
  // XDG asks to ignore a relative XDG_STATE_HOME.
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') return std::string(x) + "/tamrix";
  std::string home = HomeDirectory();
  if (home.empty()) *why = "no state folder: set TAMRIX_STATE_DIR, XDG_STATE_HOME or HOME";
  return home.empty() ? std::string() : home + "/.local/state/tamrix";
}

// mkdir -p; folders made here get `mode`. True when `path` is a folder afterwards.
bool MakeFolders(const std::string& path, mode_t mode) {
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string prefix = path.substr(0, pos);
    if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

namespace state {

std::string ResolveStateDirectory(std::string* why) {
  std::lock_guard<std::mutex> lock(g_dirMutex);
  std::string ignored;
  if (!why) why = &ignored;
  std::string dir = g_override ? *g_override : DefaultStateDirectory(why);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir.empty()) return dir;
  if (dir != g_ensured) {
    if (!MakeFolders(dir, 0700)) return dir;  // the database open then reports the failure
    g_ensured = dir;
  }
  return dir;
}

std::string PrivateFolderProblem(const std::string& dir, const char* what) {
  struct stat st{};
  if (stat(dir.c_str(), &st) != 0) return what + (": cannot use " + dir + ": ") + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return what + (" " + dir + " is not a folder");
  if (st.st_uid != geteuid()) return what + (" " + dir + " belongs to another user");
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return what + (" " + dir + " may be written by other users (mode ") + mode + "); allow only its owner to write";
  }
  return {};
}

}  // namespace state

std::string StateDirectory() {
  std::string why;
  std::string dir = state::ResolveStateDirectory(&why);
  if (!dir.empty()) why = state::PrivateFolderProblem(dir, "state folder");
  if (why.empty()) return dir;
  state::SetStateError(why);
  return {};
}

void SetStateDirectory(const std::string& dir) {
  {
    std::lock_guard<std::mutex> lock(g_dirMutex);
    if (dir.empty())
      g_override.reset();
    else
      g_override = dir;
    g_ensured.clear();
  }
  state::CloseDatabase();
}

std::string PrivateTempDirectory() {
  std::string state = StateDirectory();
  if (state.empty()) return {};
  std::string dir = state + "/tmp";
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // An existing entry must be our own folder (not a link), and is kept private.
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
  if ((st.st_mode & 07777) != 0700 && chmod(dir.c_str(), 0700) != 0) return {};
  return dir;
}

}  // namespace winstub
