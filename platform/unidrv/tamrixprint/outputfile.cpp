#include "outputfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace tamrixprint {

namespace {

bool Fail(std::string* error, const std::string& path, const std::string& why) {
  *error = "cannot write " + path + ": " + why;
  return false;
}

}  // namespace

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool OutputFile::Open(const std::string& path, std::string* error) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return Fail(error, path, "it is a folder");
  const fs::path target(path);
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = mkstemp(name.data());
  if (fd_ < 0) return Fail(error, path, std::strerror(errno));
  temporary_ = name.data();
  path_ = path;
  return true;
}

bool OutputFile::Write(const uint8_t* data, size_t size, std::string* error) {
  if (fd_ < 0) return Fail(error, path_, "the file is not open");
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
  // mkstemp made the file private; the output gets the mode of any new file.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd_, 0666 & ~mask) != 0 || fsync(fd_) != 0) return Fail(error, path_, std::strerror(errno));
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return Fail(error, path_, std::strerror(errno));
  if (rename(temporary_.c_str(), path_.c_str()) != 0) return Fail(error, path_, std::strerror(errno));
  temporary_.clear();
  return true;
}

}  // namespace tamrixprint
