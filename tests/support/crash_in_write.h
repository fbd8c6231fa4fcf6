// Runs code in a child process that dies in the middle of a state-store write, so tests can
// show that a crash leaves the old value whole.
#pragma once

#include <functional>

#include <gtest/gtest.h>

namespace tamrix_test {

// Forks; the child runs `body`, which calls `arm()` right before the write under test. The
// registry stamps a key's write time inside the value's transaction, after the value row
// is written, so an armed clock is where the child dies. Succeeds when the child died
// there; the parent's state store is reopened either way.
::testing::AssertionResult DiesInsideAStateWrite(const std::function<void(const std::function<void()>& arm)>& body);

}  // namespace tamrix_test
