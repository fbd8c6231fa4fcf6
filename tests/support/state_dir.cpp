#include "support/state_dir.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "ddi/engine.h"
#include "v2util/exceptions.h"
#include "v2util/globalcaches.h"
#include "v2util/operatingsystem.h"
#include "v2util/productdata.h"
#include "win/environment.h"
#include "win/kernel.h"
#include "win/spooler.h"

namespace tamrix_test {
namespace {
std::string g_current;
std::vector<std::string> g_extra;
std::vector<void (*)()> g_resets;

// The variables that the platform reads (besides the state folder, which the listener sets).
constexpr const char* kVariables[] = {"TAMRIX_DRIVER_DIR", "TAMRIX_PRODUCTDATA_DIR", "TAMRIX_COUNTRY", "USER"};

// Everything process-wide that a test may have changed, back to how a run starts. The
// catalogue names stay as the core installed them: the core may have been loaded by a
// plug-in after the program started, and it is not loaded again to install them anew.
void ResetProcessState() {
  VeltoException::SetTraceSink(nullptr);
  GlobalCaches::ClearAll();
  OperatingSystem::SetThreadWithLowPermissions(false);
  OperatingSystem::SetOkToWriteToHkcu(true);
  OperatingSystem::OverrideNameOfModule(CXString());
  winstub::ClearFileFault();
  winstub::SetWritePrinterFault(-1);
  SetGdiEngineTable(nullptr);
  for (void (*reset)() : g_resets) reset();
}

std::string MakeDir(const char* tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string("tamrix-") + tag + "-XXXXXX")).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) std::abort();
  return std::string(buf.data());
}
}  // namespace

PerTestStateListener::PerTestStateListener() {
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    variables_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
}

void PerTestStateListener::OnTestStart(const ::testing::TestInfo&) {
  dir_ = MakeDir("state");
  g_current = dir_;
  for (const auto& [name, value] : variables_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  winstub::ResetEnvironment();
  ResetProcessState();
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

void AddPerTestReset(void (*reset)()) { g_resets.push_back(reset); }

std::string MakeTempDir() {
  g_extra.push_back(MakeDir("tmp"));
  return g_extra.back();
}

std::string BuildDir() {
  const char* b = std::getenv("TAMRIX_BUILD_DIR");
  return b ? b : ".";
}

}  // namespace tamrix_test
