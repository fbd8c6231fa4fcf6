// The injectable process environment: clock, ticks, random source, process context, user
// name, locale country, local time offset and host address.
#include "win/environment.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "kernel_internal.h"

namespace winstub {
namespace {

std::chrono::system_clock::time_point SystemNow() { return std::chrono::system_clock::now(); }

uint64_t SteadyTicks() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t DeviceRandom() {
  thread_local std::random_device device;
  return static_cast<uint32_t>(device());
}

// The login name of the effective user; $USER when the password database has none.
std::u16string LoginName() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
    return internal::Utf8ToUtf16(found->pw_name);
  const char* user = std::getenv("USER");
  return internal::Utf8ToUtf16(user ? user : "");
}

// $TAMRIX_COUNTRY when it holds a whole number from 1 to 999, else 1 (United States).
uint32_t DefaultCountry() {
  const char* text = std::getenv("TAMRIX_COUNTRY");
  if (!text || !*text) return 1;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < 1 || v > 999) return 1;
  return static_cast<uint32_t>(v);
}

Environment Defaults() {
  Environment env;
  env.now = SystemNow;
  env.ticks = SteadyTicks;
  env.random = DeviceRandom;
  env.context = ProcessContext::Spooler;
  env.userName = LoginName();
  env.countryCode = DefaultCountry();
  env.utcOffsetMinutes = 0;
  env.hostIPv4 = "127.0.0.1";
  return env;
}

// Readers take a snapshot under the lock and call its functions outside it, so an injected
// clock may itself read the environment.
std::mutex g_mutex;
std::shared_ptr<const Environment> g_env;

std::shared_ptr<const Environment> Snapshot() {
  std::lock_guard lock(g_mutex);
  if (!g_env) g_env = std::make_shared<const Environment>(Defaults());
  return g_env;
}

}  // namespace

Environment CurrentEnvironment() { return *Snapshot(); }

void SetEnvironment(const Environment& env) {
  auto next = std::make_shared<Environment>(env);
  if (!next->now) next->now = SystemNow;
  if (!next->ticks) next->ticks = SteadyTicks;
  if (!next->random) next->random = DeviceRandom;
  std::lock_guard lock(g_mutex);
  g_env = std::move(next);
}

void ResetEnvironment() {
  auto next = std::make_shared<const Environment>(Defaults());
  std::lock_guard lock(g_mutex);
  g_env = std::move(next);
}

namespace internal {
std::chrono::system_clock::time_point Now() { return Snapshot()->now(); }
uint64_t Ticks() { return Snapshot()->ticks(); }
uint32_t Random() { return Snapshot()->random(); }
uint32_t CountryCode() { return Snapshot()->countryCode; }
int32_t UtcOffsetMinutes() { return Snapshot()->utcOffsetMinutes; }
}  // namespace internal

}  // namespace winstub
