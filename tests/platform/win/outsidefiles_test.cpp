// Files from outside in the place of an INI or data file: a FIFO, a folder, a device or an
// oversized file is refused at once with an error code (never a hang, never a whole
// device read into memory), and an allocation failing inside a profile call is answered
// as an error, not thrown through the C interface.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "support/state_dir.h"
#include "win/kernel.h"

// Allocation that fails on demand, for the whole test program (the stand-in's library
// allocates through it too). GCC takes the malloc/free pair below for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<bool> g_failAllocations{false};
}  // namespace

void* operator new(std::size_t n) {
  if (g_failAllocations.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Kills the test (SIGALRM) if a call blocks, so a hang fails instead of stalling the run.
struct Watchdog {
  Watchdog() { alarm(20); }
  ~Watchdog() { alarm(0); }
};

// The INI path in `dir`, after `make` put something there.
std::string Made(const std::string& dir, void (*make)(const char* path)) {
  std::string p = dir + "/margins.ini";
  make(p.c_str());
  return p;
}

struct FileKind {
  const char* name;
  std::function<std::string(const std::string& dir)> make;  // answers the path
  DWORD error;  // GetLastError() after a refused read
};

const FileKind kKinds[] = {
    {"fifo without a writer", [](const std::string& d) { return Made(d, [](const char* p) { mkfifo(p, 0600); }); },
     ERROR_INVALID_DATA},
    {"folder", [](const std::string& d) { return Made(d, [](const char* p) { mkdir(p, 0700); }); },
     ERROR_ACCESS_DENIED},
    {"endless device", [](const std::string&) { return std::string("/dev/zero"); }, ERROR_INVALID_DATA},
    {"file over the cap",
     [](const std::string& d) {
       std::string p = d + "/margins.ini";
       int fd = open(p.c_str(), O_WRONLY | O_CREAT, 0600);
       EXPECT_EQ(ftruncate(fd, static_cast<off_t>(winstub::kMaxTextFileBytes) + 1), 0);
       close(fd);
       return p;
     },
     ERROR_FILE_TOO_LARGE},
};

TEST(OutsideFiles, ProfileCallsRefuseWhatIsNotASmallRegularFile) {
  for (const FileKind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const std::string path = k.make(tamrix_test::MakeTempDir());
    const std::u16string wpath = Wide(path);
    Watchdog watchdog;
    char16_t buf[64];
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"dflt", buf, 64, wpath.c_str()), 4u);
    EXPECT_EQ(std::u16string(buf), u"dflt");
    EXPECT_EQ(GetLastError(), k.error);
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", 17, wpath.c_str()), 17u);
    EXPECT_EQ(GetPrivateProfileSectionW(u"S", buf, 64, wpath.c_str()), 0u);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", wpath.c_str()));
    EXPECT_EQ(GetLastError(), k.error);

    HANDLE h = CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (std::string(k.name) == "file over the cap") {
      EXPECT_NE(h, INVALID_HANDLE_VALUE);  // a file handle has no cap: its reader sizes it
      CloseHandle(h);
    } else {
      EXPECT_EQ(h, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), k.error);
    }
  }
}

TEST(OutsideFiles, AllocationFailureInsideAProfileCallIsAnErrorCode) {
  const std::string path = tamrix_test::MakeTempDir() + "/product-with-a-long-enough-name.ini";
  FILE* f = fopen(path.c_str(), "w");
  fputs("[S]\nk = a value long enough to need its own allocation\n", f);
  fclose(f);
  const std::u16string wpath = Wide(path);
  char16_t buf[128];
  g_failAllocations = true;
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetPrivateProfileStringW(u"S", u"k", u"dflt", buf, 128, wpath.c_str());
  const DWORD err = GetLastError();
  const BOOL wrote = WritePrivateProfileStringW(u"S", u"k", u"v", wpath.c_str());
  const DWORD writeErr = GetLastError();
  g_failAllocations = false;
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(buf[0], u'\0');
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_FALSE(wrote);
  EXPECT_EQ(writeErr, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // Nothing changed, and the file still reads.
  EXPECT_GT(GetPrivateProfileStringW(u"S", u"k", u"dflt", buf, 128, wpath.c_str()), 10u);
}

}  // namespace
