#include "support/state_dir.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "win/environment.h"

namespace tamrix_test {
namespace {
std::string g_current;
std::vector<std::string> g_extra;

std::string MakeDir(const char* tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string("tamrix-") + tag + "-XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) std::abort();
  return std::string(buf.data());
}
}  // namespace

void PerTestStateListener::OnTestStart(const ::testing::TestInfo&) {
  dir_ = MakeDir("state");
  g_current = dir_;
  winstub::ResetEnvironment();
  winstub::SetStateDirectory(dir_);
}

void PerTestStateListener::OnTestEnd(const ::testing::TestInfo&) {
  // Re-pointing at the same folder closes the state database before the folder goes.
  winstub::SetStateDirectory(dir_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
  for (const auto& d : g_extra) std::filesystem::remove_all(d, ec);
  g_extra.clear();
}

const std::string& CurrentStateDir() { return g_current; }

std::string MakeTempDir() {
  g_extra.push_back(MakeDir("tmp"));
  return g_extra.back();
}

std::string BuildDir() {
  const char* b = std::getenv("TAMRIX_BUILD_DIR");
  return b ? b : ".";
}

}  // namespace tamrix_test
