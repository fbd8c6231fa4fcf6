// Where tamrix-print's stream goes: a regular file replaced whole with its mode kept, a
// FIFO, a device and standard output written as the job goes, a link followed to its
// target, a folder refused; and the program itself ended by a signal or writing into a
// closed pipe.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "jobframe.h"
#include "support/scoped_env.h"
#include "support/state_dir.h"
#include "support/streamdecoder.h"
#include "tamrixprint.h"
#include "tamrixprintrun.h"

namespace fs = std::filesystem;

namespace {

using tamrix_test::ReadFile;
using tamrix_test::WriteFile;
using tamrix_test::Listing;

// A whole one-page PCL 5 job.
void ExpectSampleJob(const std::string& bytes, const std::string& what) {
  const tamrix_test::DecodedStream d = tamrix_test::Decode(tamrix_test::Bytes(bytes.begin(), bytes.end()));
  EXPECT_TRUE(d.ok()) << what << "\n" << d.Dump();
  EXPECT_EQ(d.pages.size(), 1u) << what;
}

// Everything read from `fd` until its writers close it.
std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

class TamrixPrintOutput : public tamrix_test::TamrixPrintRun {
 protected:
  // Starts the program in the test's folder with its standard output on `stdoutFd`;
  // standard error goes to a file outside the folder.
  pid_t Start(const std::vector<std::string>& args, int stdoutFd) {
    errPath_ = tamrix_test::MakeTempDir() + "/stderr";
    const std::string program = tamrix_test::BuildDir() + "/bin/tamrix-print";
    const std::string state = tamrix_test::CurrentStateDir();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{"TAMRIX_STATE_DIR=" + state};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("TAMRIX_STATE_DIR=", 0) != 0) env.emplace_back(*e);
    // Everything the child needs is made before fork: it only calls what is safe there.
    std::vector<char*> rawArgs, rawEnv;
    for (std::string& a : argv) rawArgs.push_back(a.data());
    for (std::string& e : env) rawEnv.push_back(e.data());
    rawArgs.push_back(nullptr);
    rawEnv.push_back(nullptr);
    const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(stdoutFd, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      execve(program.c_str(), rawArgs.data(), rawEnv.data());
      _exit(127);
    }
    close(err);
    return pid;
  }

  static int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

  std::string Stderr() const { return ReadFile(errPath_); }

  std::string errPath_;
};

TEST_F(TamrixPrintOutput, ARegularFileIsReplacedKeepingItsMode) {
  WriteFile("kept.prn", "older job");
  ASSERT_EQ(chmod("kept.prn", 0640), 0);
  ASSERT_EQ(Run({"-o", "kept.prn"}), 0) << err_.str();
  struct stat st {};
  ASSERT_EQ(stat("kept.prn", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ExpectSampleJob(ReadFile("kept.prn"), "replaced file");
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"kept.prn"}));
  // A new file gets the mode of any new file.
  const mode_t mask = umask(022);
  ASSERT_EQ(Run({"-o", "new.prn"}), 0) << err_.str();
  umask(mask);
  ASSERT_EQ(stat("new.prn", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(TamrixPrintOutput, ALinkIsFollowedToItsTargetAndNeverReplaced) {
  fs::create_directory("real");
  WriteFile("real/target.prn", "older job");
  ASSERT_EQ(chmod("real/target.prn", 0600), 0);
  fs::create_symlink("real/target.prn", "link.prn");
  ASSERT_EQ(Run({"-o", "link.prn"}), 0) << err_.str();
  EXPECT_TRUE(fs::is_symlink("link.prn"));
  EXPECT_EQ(fs::read_symlink("link.prn"), "real/target.prn");
  ExpectSampleJob(ReadFile("real/target.prn"), "the link's target");
  EXPECT_EQ(fs::status("real/target.prn").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Listing("real"), (std::vector<std::string>{"target.prn"}));
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"link.prn", "real"}));
}

TEST_F(TamrixPrintOutput, WhatCannotTakeTheStreamIsRefusedAndLeftAsItWas) {
  fs::create_directory("folder");
  fs::create_symlink("folder", "to-folder");
  fs::create_symlink("missing/target.prn", "dangling.prn");
  const struct {
    std::string output;
    std::string line;
  } cases[] = {
      {"folder", "cannot write folder: it is a folder"},
      {"to-folder", "cannot write to-folder: it is a folder"},
      {"dangling.prn", "cannot write dangling.prn: a symbolic link to a file that does not exist"},
  };
  const std::vector<std::string> before = Listing(dir_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(Run({"-o", c.output}), 1);
    EXPECT_EQ(err_.str(), "tamrix-print: " + c.line + "\n");
    EXPECT_EQ(Listing(dir_), before);
    EXPECT_TRUE(Listing("folder").empty());
    EXPECT_TRUE(fs::is_symlink("dangling.prn"));
  }
}

TEST_F(TamrixPrintOutput, AFifoAndADeviceAreWrittenAsTheyAre) {
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = open("pipe", O_RDONLY);
    received = ReadAll(fd);
    close(fd);
  });
  const int status = Run({"-o", "pipe"});
  reader.join();
  ASSERT_EQ(status, 0) << err_.str();
  EXPECT_TRUE(fs::is_fifo("pipe"));
  ExpectSampleJob(received, "through the FIFO");
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"pipe"}));

  ASSERT_EQ(Run({"-o", "/dev/null"}), 0) << err_.str();
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(Listing(dir_) == std::vector<std::string>{"pipe"});
}

TEST_F(TamrixPrintOutput, StandardOutputTakesTheStreamAndErrorTheSummary) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = Start({"-o", "-"}, fds[1]);
  close(fds[1]);
  const std::string received = ReadAll(fds[0]);
  close(fds[0]);
  ASSERT_EQ(Wait(pid), 0) << Stderr();
  ExpectSampleJob(received, "standard output");
  EXPECT_NE(Stderr().find("bytes to standard output in "), std::string::npos) << Stderr();
  EXPECT_TRUE(Listing(dir_).empty());
}

TEST_F(TamrixPrintOutput, AClosedPipeFailsOnlyTheOutputThatUsesIt) {
  // The summary line meets a closed pipe after the file was written: the job printed.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  pid_t pid = Start({"-o", "job.prn"}, fds[1]);
  EXPECT_EQ(Wait(pid), 0) << Stderr();
  ExpectSampleJob(ReadFile("job.prn"), "file beside a closed pipe");
  // The stream itself meets it: a clear error, not a death by SIGPIPE.
  pid = Start({"-o", "-"}, fds[1]);
  EXPECT_EQ(Wait(pid), 1);
  EXPECT_EQ(Stderr(), "tamrix-print: cannot write standard output: Broken pipe\n");
  close(fds[1]);
}

TEST_F(TamrixPrintOutput, ASignalRemovesTheTemporaryFileAndKeepsTheOlderOutput) {
  // Pages enough that the job is still printing when the signal comes, rendered ahead on
  // several threads: the signal still ends the whole program.
  const tamrix_test::ScopedEnv threads("TAMRIX_RENDER_THREADS", "4");
  std::string pbm;
  const std::string rows(size_t{1200} / 8 * 1600, '\x81');
  for (int i = 0; i < 60; ++i) pbm += "P4 1200 1600\n" + rows;
  WriteFile("pages.pbm", pbm);
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    WriteFile("pages.prn", "older job");
    const int null = open("/dev/null", O_WRONLY);
    const pid_t pid = Start({"pages.pbm"}, null);
    close(null);
    // Waits until the temporary file is there, then signals.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Listing(dir_).size() < 3 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Listing(dir_).size(), 3u) << Stderr();
    ASSERT_EQ(kill(pid, c.signal), 0);
    EXPECT_EQ(Wait(pid), c.status) << Stderr();
    EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"pages.pbm", "pages.prn"}));
    EXPECT_EQ(ReadFile("pages.prn"), "older job");
  }
}

}  // namespace
