/*
 * A forked child swaps in a clock that ends the process once armed, and its exit status tells the
 * parent whether the write got as far as reading the time.
 */
#include "support/crash_in_write.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "support/state_dir.h"
#include "win/environment.h"

namespace tamrix_test {
namespace {

constexpr int kDiedInsideTheWrite = 42;
// Set only in the child's copy of memory, so the parent's flag stays false and a later call starts
// unarmed.
std::atomic<bool> g_armed{false};

}  // namespace

::testing::AssertionResult DiesInsideAStateWrite(const std::function<void(const std::function<void()>& arm)>& body) {
  winstub::SetStateDirectory(CurrentStateDir());  // no open database across fork
  const pid_t child = fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork failed";
  if (child == 0) {
    winstub::Environment env = winstub::CurrentEnvironment();
    env.now = [] {
      // _exit runs no destructors or atexit handlers, so no orderly cleanup finishes or undoes the
      // write.
      if (g_armed) _exit(kDiedInsideTheWrite);
      return std::chrono::system_clock::now();
    };
    winstub::SetEnvironment(env);
    body([] { g_armed = true; });
    // Reached when body returns without an armed clock read; status 0 then differs from 42, and
    // the child never runs on into the parent's remaining tests.
    _exit(0);
  }
  int status = 0;
  const bool waited = waitpid(child, &status, 0) == child;
  winstub::SetStateDirectory(CurrentStateDir());
  // A child killed by a signal stops here, as WEXITSTATUS has meaning only after a normal exit.
  if (!waited || !WIFEXITED(status)) return ::testing::AssertionFailure() << "the child did not exit";
  if (WEXITSTATUS(status) != kDiedInsideTheWrite)
    return ::testing::AssertionFailure() << "the child did not die inside the write";
  return ::testing::AssertionSuccess();
}

}  // namespace tamrix_test
