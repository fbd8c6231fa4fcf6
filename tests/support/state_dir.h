// Per-test state folder for the platform stand-ins.
#pragma once

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tamrix_test {

// Makes a fresh temporary folder, points the state store at it, and removes it after.
// Before every test it also puts back everything else that lives process-wide (the
// environment stand-in and the variables the platform reads, the trace sink, the
// utility library's caches and switches, file and spooler faults, the engine table, and
// whatever a test folder registered with AddPerTestReset), so that no test inherits
// another's state.
class PerTestStateListener : public ::testing::EmptyTestEventListener {
 public:
  PerTestStateListener();
  void OnTestStart(const ::testing::TestInfo& info) override;
  void OnTestEnd(const ::testing::TestInfo& info) override;

 private:
  std::string dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> variables_;  // as the run began
};

// Adds a reset that runs before every test (state of the code under test that the
// support library cannot reach itself, such as the plug-in's own switches).
void AddPerTestReset(void (*reset)());

// The current test's state folder.
const std::string& CurrentStateDir();
// A fresh temporary folder (removed at the end of the current test).
std::string MakeTempDir();
// The build's folder (shared objects are in <build>/lib).
std::string BuildDir();

}  // namespace tamrix_test
