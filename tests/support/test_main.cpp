// Test entry point: every test gets its own state folder (registry, printers, key files,
// private temporary files), made fresh before the test and removed after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/state_dir.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new tamrix_test::PerTestStateListener);
  return RUN_ALL_TESTS();
}
