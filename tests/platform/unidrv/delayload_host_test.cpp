// The built plug-in loaded by a host in a process of its own: the maker's libraries come
// from beside the plug-in whatever the search path says, a copy bound from anywhere else
// gets no class, and a missing one fails the load with its name.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/state_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr char kCoreFile[] = "libv2coreZB.so";
constexpr char kNoClass[] = "start: 0x80040111";  // CLASS_E_CLASSNOTAVAILABLE

std::string LibDir() { return tamrix_test::BuildDir() + "/lib"; }

struct ProbeRun {
  int exitCode = -1;
  std::string output;
};

// Runs the host probe on `args` with LD_LIBRARY_PATH set to `searchPath` (empty: unset)
// and this test's state folder.
ProbeRun RunProbe(const std::vector<std::string>& args, const std::string& searchPath) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (entry.rfind("LD_LIBRARY_PATH=", 0) != 0 && entry.rfind("TAMRIX_STATE_DIR=", 0) != 0) env.push_back(entry);
  }
  if (!searchPath.empty()) env.push_back("LD_LIBRARY_PATH=" + searchPath);
  env.push_back("TAMRIX_STATE_DIR=" + tamrix_test::CurrentStateDir());
  std::vector<std::string> argStrings{PLUGIN_LOAD_PROBE_PATH};
  argStrings.insert(argStrings.end(), args.begin(), args.end());

  std::vector<char*> argv, envp;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  ProbeRun run;
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) run.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

// A folder holding a copy of every shared object of the build, as the driver's files lie.
std::string CopyOfTheDriverFiles() {
  const std::string dir = tamrix_test::MakeTempDir() + "/driver";
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(LibDir()))
    if (entry.path().extension() == ".so") fs::copy_file(entry.path(), dir + "/" + entry.path().filename().string());
  return dir;
}

TEST(PluginLoadedByTheHost, StartsWithTheLibrariesBesideIt) {
  const ProbeRun run = RunProbe({LibDir() + "/libtamrix.so"}, "");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("start: 0x00000000"), std::string::npos) << run.output;
}

TEST(PluginLoadedByTheHost, SameNamedLibrariesOnTheSearchPathAreNotBound) {
  // Stand-ins that hold none of the libraries' functions: binding any of them fails the load.
  const std::string planted = tamrix_test::MakeTempDir();
  for (const char* file : {kCoreFile, "libv2rnutZB.so", "libv2comsZB.so"})
    fs::copy_file(DELAYLOAD_PROBE_PATH, planted + "/" + file);
  const ProbeRun run = RunProbe({LibDir() + "/libtamrix.so"}, planted);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("start: 0x00000000"), std::string::npos) << run.output;
}

TEST(PluginLoadedByTheHost, LibraryBoundFromElsewhereGetsNoClassAndATrace) {
  // Another part of the process loaded a same-named copy first; the system loader binds the
  // plug-in to it by its name.
  const std::string elsewhere = fs::canonical(tamrix_test::MakeTempDir()).string() + "/" + kCoreFile;
  fs::copy_file(LibDir() + "/" + kCoreFile, elsewhere);
  const ProbeRun run = RunProbe({LibDir() + "/libtamrix.so", elsewhere}, "");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find(kNoClass), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("trace: The library v2coreZB.dll was loaded from " + elsewhere), std::string::npos)
      << run.output;
}

TEST(PluginLoadedByTheHost, MissingLibraryFailsTheLoadWithItsName) {
  for (const char* missing : {kCoreFile, "libv2rnutZB.so", "libv2comsZB.so"}) {
    const std::string driver = CopyOfTheDriverFiles();
    // The copied plug-in starts when all its libraries lie beside it.
    if (missing == kCoreFile) {
      const ProbeRun whole = RunProbe({driver + "/libtamrix.so"}, "");
      EXPECT_EQ(whole.exitCode, 0) << whole.output;
    }
    fs::remove(driver + "/" + missing);
    const ProbeRun run = RunProbe({driver + "/libtamrix.so"}, "");
    EXPECT_EQ(run.exitCode, 2) << missing << ": " << run.output;
    EXPECT_NE(run.output.find(std::string("load failed: ") + missing), std::string::npos) << run.output;
  }
}

}  // namespace
