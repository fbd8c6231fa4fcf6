/*
 * Carries a job's bytes to their destination in the order Open, Write as often as needed, then
 * Commit. Open chooses between writing directly and writing to a hidden temporary file, whose name
 * it keeps both in the object and in a global for the signal handler. Commit renames that file
 * onto the target; if it never succeeds, the destructor or a termination signal deletes the file.
 */
#include "outputfile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace tamrixprint {

namespace {

// The temporary file a signal handler removes: one output is open at a time. Set and
// cleared with the signals blocked, so the handler never sees half a name.
char g_temporary[PATH_MAX + 1];
// Nonzero only while g_temporary names a file that mkostemp has created.
volatile sig_atomic_t g_hasTemporary = 0;

// Holds back the three termination signals in the calling thread for one scope, then restores the
// earlier mask; a signal that arrives meanwhile is delivered after that.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

void OnTerminationSignal(int signal) {
  // Only async-signal-safe calls may be made here, so the handler ends with _exit, which runs no
  // destructors. SIGINT, number 2, gives status 130.
  if (g_hasTemporary) unlink(g_temporary);
  _exit(128 + signal);
}

bool Fail(std::string* error, const std::string& path, const std::string& why) {
  *error = "cannot write " + (path == "-" ? std::string("standard output") : path) + ": " + why;
  return false;
}

}  // namespace

void HandleTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // Keeps a second termination signal from interrupting the handler.
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0 && ownsFd_) close(fd_);
  // Still set when Commit was not called or failed on the way.
  if (!temporary_.empty()) {
    SignalsBlocked blocked;
    unlink(temporary_.c_str());
    g_hasTemporary = 0;
  }
}

bool OutputFile::Open(const std::string& path, std::string* error) {
  path_ = path;
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    ownsFd_ = false;
    return true;
  }
  std::string target = path;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(error, path, "it is a folder");
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
      // A pipe or device takes the stream as it comes; there is nothing to rename onto it.
      fd_ = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) return Fail(error, path, std::strerror(errno));
      return true;
    }
    if (!S_ISREG(st.st_mode)) return Fail(error, path, "not a regular file, FIFO or character device");
    keepMode_ = true;
    mode_ = st.st_mode & 0777;
    // The new file replaces the link's target, so that the link still leads to it.
    std::error_code ec;
    const fs::path resolved = fs::canonical(path, ec);
    if (ec) return Fail(error, path, ec.message());
    target = resolved.string();
  } else if (errno != ENOENT) {
    return Fail(error, path, std::strerror(errno));
  } else if (struct stat link {}; lstat(path.c_str(), &link) == 0) {
    // stat found nothing but lstat did, so the link dangles. When both find nothing, the path is
    // free and a new file is made.
    return Fail(error, path, "a symbolic link to a file that does not exist");
  }
  const fs::path name(target);
  fs::path folder = name.parent_path();
  if (folder.empty()) folder = ".";
  // "out/job.prn" gives "out/.job.prn.XXXXXX". Staying in the target's folder keeps both names on
  // one file system, which rename requires.
  std::string pattern = (folder / ("." + name.filename().string() + ".XXXXXX")).string();
  if (pattern.size() > PATH_MAX) return Fail(error, path, std::strerror(ENAMETOOLONG));
  // Blocked until return, because mkostemp fills in the X's in the very buffer the handler reads.
  SignalsBlocked blocked;
  std::memcpy(g_temporary, pattern.c_str(), pattern.size() + 1);
  fd_ = mkostemp(g_temporary, O_CLOEXEC);
  if (fd_ < 0) return Fail(error, path, std::strerror(errno));
  g_hasTemporary = 1;
  temporary_ = g_temporary;
  target_ = target;
  return true;
}

bool OutputFile::Write(const uint8_t* data, size_t size, std::string* error) {
  if (fd_ < 0) return Fail(error, path_, "the file is not open");
  // A write may take only part of the data, so the loop goes on from where it stopped. A return of
  // zero counts as an I/O error, or the loop might never end.
  while (size > 0) {
    const ssize_t n = write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(error, path_, std::strerror(n < 0 ? errno : EIO));
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (fd_ < 0) return Fail(error, path_, "the file is not open");
  const int fd = fd_;
  // Cleared first, so the destructor cannot close the descriptor twice and a later Write or Commit
  // is refused.
  fd_ = -1;
  if (temporary_.empty()) {
    if (ownsFd_ && close(fd) != 0) return Fail(error, path_, std::strerror(errno));
    return true;
  }
  // mkstemp made the file private: the output keeps the mode of the file it replaces, or
  // gets that of any new file.
  mode_t mode = static_cast<mode_t>(mode_);
  if (!keepMode_) {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // The data is synced before the rename, so that the final name does not come to stand for
  // contents not yet on disk.
  if (fchmod(fd, mode) != 0 || fsync(fd) != 0) {
    // close may change errno, so the cause is saved first.
    const int saved = errno;
    close(fd);
    return Fail(error, path_, std::strerror(saved));
  }
  if (close(fd) != 0) return Fail(error, path_, std::strerror(errno));
  SignalsBlocked blocked;
  // On failure `temporary_` stays set and the destructor removes the file.
  if (rename(temporary_.c_str(), target_.c_str()) != 0) return Fail(error, path_, std::strerror(errno));
  temporary_.clear();
  g_hasTemporary = 0;
  return true;
}

}  // namespace tamrixprint
