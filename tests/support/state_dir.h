// Per-test state folder for the platform stand-ins.
#pragma once

#include <gtest/gtest.h>
#include <string>

namespace tamrix_test {

// Makes a fresh temporary folder, points the state store at it, and removes it after.
class PerTestStateListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& info) override;
  void OnTestEnd(const ::testing::TestInfo& info) override;

 private:
  std::string dir_;
};

// The current test's state folder.
const std::string& CurrentStateDir();
// A fresh temporary folder (removed at the end of the current test).
std::string MakeTempDir();
// The build's folder (shared objects are in <build>/lib).
std::string BuildDir();

}  // namespace tamrix_test
