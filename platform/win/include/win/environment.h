// The process-wide facts that the platform answers from the machine, made injectable
// so that tests are repeatable: clock, tick source, random source, process context,
// user name, locale country, host address, and the folders that hold state.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace winstub {

// The process kinds that the driver distinguishes.
enum class ProcessContext { Spooler, Application, SplWow64 };

struct Environment {
  // Wall clock (UTC). Default: the system clock.
  std::function<std::chrono::system_clock::time_point()> now;
  // Milliseconds since an arbitrary start (tick count). Default: steady clock.
  std::function<uint64_t()> ticks;
  // Uniform random 32-bit values. Default: a random device.
  std::function<uint32_t()> random;
  ProcessContext context = ProcessContext::Spooler;
  // The process user as the spooler reports it. Default: the login name.
  std::u16string userName;
  // LOCALE_ICOUNTRY (telephone country code). Default 1, or $TAMRIX_COUNTRY.
  uint32_t countryCode = 1;
  // Local time offset from UTC in minutes (local time = UTC + offset).
  int32_t utcOffsetMinutes = 0;
  // The host's IPv4 address in dotted form. Default "127.0.0.1".
  std::string hostIPv4;
};

// The current environment (a copy; safe to call from any thread).
Environment CurrentEnvironment();
// Replaces the environment for the whole process; unset functions fall back to defaults.
void SetEnvironment(const Environment& env);
// Restores every default.
void ResetEnvironment();

// Folder of the state database and key files: $TAMRIX_STATE_DIR, else
// $XDG_STATE_HOME/tamrix, else ~/.local/state/tamrix; created 0700 on first use. Empty, with
// the reason in StateStoreError(), when the setting is not an absolute path or the folder
// is not one of the user's own that no one else may write.
std::string StateDirectory();
// Points the state folder somewhere else (tests give each test its own); closes any open
// state database so the next access opens the new one.
void SetStateDirectory(const std::string& dir);
// Keeps this process's state database in memory from now on (true), or in the state folder
// again (false; the memory copy is dropped). For tools whose state is thrown away when they
// end, such as the fuzz targets: nothing reaches the disk and no file locks are taken. The
// state folder still holds the key file and the private temporary folder.
void SetStateInMemory(bool inMemory);
// Why the last attempt to open the state database (or to find the driver folder) failed,
// naming the path and the cause ("<path>: ..."); empty after a successful open. Callers that
// only see ERROR_CANTOPEN or ERROR_PATH_NOT_FOUND show this to the user.
std::string StateStoreError();
// Private folder (mode 0700) for the files the driver makes: page buffer, spool file.
std::string PrivateTempDirectory();

}  // namespace winstub
