// Files: dispositions, 0600 creation, Windows paths, append and the flush-and-truncate
// cycle, handle validation, delete-on-close, temporary names in the private folder, and
// the fault seam.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>

#include "support/state_dir.h"
#include "win/environment.h"
#include "win/kernel.h"

namespace {

namespace fs = std::filesystem;

// Two passes: the first call has no output buffer and only returns the number of UTF-16 units, the
// second fills the string sized from it. The length is passed explicitly, so no closing NUL is
// counted or written.
std::u16string Wide(const std::string& s) {
  std::u16string out;
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  out.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// The reverse of Wide, with the same two passes. The default-character arguments stay null because
// Windows does not accept them with CP_UTF8. A char16_t array passed here is first turned into a
// string that ends at its first NUL.
std::string Narrow(const std::u16string& s) {
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Binary mode keeps the bytes as stored. A file that cannot be opened reads as an empty string, so
// a test that must tell empty from absent asks fs::exists too.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the data is in the file
// before the next call opens it.
void Spit(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// The mask drops the file type bits and keeps the permission, set-id and sticky bits. A failed
// stat is reported but does not stop the test.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class Files : public ::testing::Test {
 protected:
  // The fault is set through a free function and not through the fixture, so it would outlive a
  // test that leaves early on a failed ASSERT. Clearing it here keeps it out of the next test.
  void TearDown() override { winstub::ClearFileFault(); }

  // googletest builds a new fixture object for each test, so this initializer gives each one a
  // folder of its own and names like "r" can be reused.
  std::string dir_ = tamrix_test::MakeTempDir();
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Opens a file of the test's folder from a UTF-8 name. The wide string is a temporary that lives
  // until the end of the full expression, so its c_str() stays valid during the call.
  HANDLE Open(const std::string& name, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileW(Wide(Path(name)).c_str(), access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
  }
  // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
  // the failure recorded. The count is checked as well, since a write is complete only when it
  // took the full size.
  void Write(HANDLE h, const std::string& data) {
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, nullptr));
    ASSERT_EQ(n, data.size());
  }
};

TEST_F(Files, DispositionsOnPresentAndAbsentFiles) {
  struct Case {
    DWORD disposition;
    bool present;
    bool opens;
    DWORD error;
    const char* contentAfter;  // null: no file afterwards
  } cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  // Numbers the files f0 to f9, one for each row, so no row sees what an earlier one left. f9 is
  // used again after the loop.
  int i = 0;
  for (const auto& c : cases) {
    std::string name = "f" + std::to_string(i++);
    if (c.present) Spit(Path(name), "old");
    // A value no row expects. It shows that a successful open sets the last error itself, to
    // ERROR_SUCCESS or ERROR_ALREADY_EXISTS, and does not leave the old one standing.
    SetLastError(12345);
    HANDLE h = Open(name, GENERIC_READ | GENERIC_WRITE, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << "disposition " << c.disposition << " present " << c.present;
    // Read before CloseHandle and the file checks, which could change it. The two ALWAYS
    // dispositions succeed on a present file and still report ERROR_ALREADY_EXISTS, which is how a
    // caller learns that the file was there.
    EXPECT_EQ(GetLastError(), c.error) << "disposition " << c.disposition << " present " << c.present;
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    // A refused open must leave nothing behind, and a refused CREATE_NEW must leave "old" as it
    // was.
    EXPECT_EQ(fs::exists(Path(name)), c.contentAfter != nullptr);
    if (c.contentAfter) {
      EXPECT_EQ(Slurp(Path(name)), c.contentAfter);
    }
  }
  // Bad dispositions and truncation without write access are refused.
  for (DWORD d : {0u, 6u}) {
    EXPECT_EQ(Open("bad", GENERIC_READ, d), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // f9 was left in place by the last row, so the refusal comes from the missing write access and
  // not from a missing file.
  EXPECT_EQ(Open("f9", GENERIC_READ, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Files, NewFilesAre0600WhateverTheUmask) {
  // With a umask of 0 nothing is masked off, so a file created with wider rights would show them.
  // Under a usual umask such a mistake could stay hidden.
  mode_t old = umask(0);
  HANDLE a = Open("a", GENERIC_WRITE, CREATE_NEW);
  HANDLE b = Open("b", GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY);
  // Restored before the first ASSERT, because the umask belongs to the whole process and a failed
  // ASSERT would return with it still at 0.
  umask(old);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  CloseHandle(a);
  CloseHandle(b);
  EXPECT_EQ(ModeOf(Path("a")), 0600u);
  EXPECT_EQ(ModeOf(Path("b")), 0600u);
}

TEST_F(Files, WindowsPathsWithBackslashesAndNonAsciiNames) {
  fs::create_directory(Path("sub"));
  std::u16string path = Wide(dir_) + u"\\sub\\Gr\u00FC\u00DFe.txt";
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Write(h, "x");
  CloseHandle(h);
  // The literal is split before the "e" because e is a hex digit: "\x9Fe" would be read as one
  // escape.
  EXPECT_EQ(Slurp(Path("sub/Gr\xC3\xBC\xC3\x9F" "e.txt")), "x");
  // The ANSI form reads its path in Windows-1252.
  std::string ansi = dir_ + "\\sub\\Gr\xFC\xDF" "e.txt";
  // 0xFC and 0xDF are the one-byte forms of the same two letters. OPEN_EXISTING succeeds only if
  // the conversion leads to the file made above.
  h = CreateFileA(ansi.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(DeleteFileA(ansi.c_str()));

  // A missing folder on the way is a missing path, not a missing file.
  EXPECT_EQ(Open("nofolder/x", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // A null path and an empty one get the same answer, the one for a missing path.
  for (LPCWSTR bad : {static_cast<LPCWSTR>(nullptr), u""}) {
    EXPECT_EQ(CreateFileW(bad, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  }
  // 0xD800 is the first half of a surrogate pair with no second half, so it has no UTF-8 form. The
  // name is refused even though CREATE_NEW could make a file.
  const char16_t loneSurrogate[] = {u'a', 0xD800, 0};
  EXPECT_EQ(CreateFileW(loneSurrogate, GENERIC_READ, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  // A folder is not a file.
  EXPECT_EQ(Open("sub", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Files, AppendAtEndThenFlushReadAndTruncate) {
  HANDLE h = Open("buf", GENERIC_WRITE, CREATE_NEW);
  Write(h, "abc");
  CloseHandle(h);

  h = Open("buf", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A newly opened file stands at position 0, so without this seek the write would go over "abc".
  // The end is at 3, and five more bytes make the size 8.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 3u);
  Write(h, "defgh");
  EXPECT_TRUE(FlushFileBuffers(h));
  // Reading and writing share one position, which stands at 8 after the append; the read below
  // needs it back at the start.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 8);
  // A start value other than 0 shows that the high half is written even when it is zero.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 8u);
  EXPECT_EQ(high, 0u);
  std::string data(8, '\0');
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(h, data.data(), 8, &got, nullptr));
  EXPECT_EQ(got, 8u);
  EXPECT_EQ(data, "abcdefgh");
  ASSERT_TRUE(ReadFile(h, data.data(), 8, &got, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(got, 0u);

  // The reads left the position at 8, and 8 - 3 = 5 is where SetEndOfFile cuts.
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_CURRENT), 5u);
  EXPECT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER to{};
  LARGE_INTEGER pos{};
  // Two before the end is 3 only if the file is now 5 bytes long; with the old size of 8 the
  // answer would be 6.
  to.QuadPart = -2;
  ASSERT_TRUE(SetFilePointerEx(h, to, &pos, FILE_END));
  EXPECT_EQ(pos.QuadPart, 3);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  EXPECT_TRUE(SetEndOfFile(h));
  CloseHandle(h);
  EXPECT_EQ(fs::file_size(Path("buf")), 0u);
}

TEST_F(Files, SeeksBeforeTheStartAndBeyond32Bits) {
  HANDLE h = Open("s", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  Write(h, "0123");
  SetLastError(0);
  // The file has 4 bytes, so 5 before its end would be position -1.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 4u);  // the position did not move
  // 3 is one past FILE_END, the last valid starting point.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, 3), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The high half is read and written through the pointer: 1 and 2 together make 0x100000002. That
  // lies far past the 4 bytes in the file, and the seek is still allowed.
  LONG high = 1;  // 4 GiB + 2
  EXPECT_EQ(SetFilePointer(h, 2, &high, FILE_BEGIN), 2u);
  EXPECT_EQ(high, 1);
  // The call before left ERROR_INVALID_PARAMETER. A successful seek has to clear it, or a caller
  // could not tell a low half of 0xFFFFFFFF from a failure.
  EXPECT_EQ(GetLastError(), NO_ERROR);
  high = -1;  // -1 as a 64-bit distance
  // From 0x100000002 one step back is 0x100000001, so both halves come back as 1.
  EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_CURRENT), 1u);
  EXPECT_EQ(high, 1);
  CloseHandle(h);
}

TEST_F(Files, AccessIsCheckedPerHandle) {
  Spit(Path("r"), "data");
  HANDLE ro = Open("r", GENERIC_READ, OPEN_EXISTING);
  // A second handle on the same file with the opposite right. Both must open, or the calls below
  // would report ERROR_INVALID_HANDLE instead of ERROR_ACCESS_DENIED.
  HANDLE wo = Open("r", GENERIC_WRITE, OPEN_EXISTING);
  char buf[4];
  DWORD n = 0;
  EXPECT_FALSE(WriteFile(ro, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(ro));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(ReadFile(wo, buf, 4, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(ro);
  CloseHandle(wo);
  // The refused write and the refused truncation left the contents alone.
  EXPECT_EQ(Slurp(Path("r")), "data");
}

TEST_F(Files, BadHandlesFailCleanly) {
  HANDLE closed = Open("c", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  ASSERT_TRUE(CloseHandle(closed));
  HANDLE reused = Open("d", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);  // may take the closed one's slot
  int local = 0;
  // Null, the failure value, a stale handle, an arbitrary number, the address of a live object and
  // a live handle's value moved by 0x100. The calls must recognise these by value; following them
  // as pointers would read memory that is no handle.
  HANDLE bad[] = {nullptr, INVALID_HANDLE_VALUE, closed, reinterpret_cast<HANDLE>(0x1234), &local,
                  reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(reused) + 0x100)};
  char buf[4];
  for (HANDLE h : bad) {
    // 99 is neither a result nor zero, so the ReadFile check passes only if the call sets the
    // count to 0 on failure.
    DWORD n = 99;
    LARGE_INTEGER size{};
    // The table is built anew for each handle, as the lambdas hold h, n and size by reference.
    // Each returns true when its function gave its own failure value, which differs: FALSE, false
    // or an all-ones number.
    std::function<bool()> calls[] = {
        [&] { return ReadFile(h, buf, 4, &n, nullptr) == FALSE && n == 0; },
        [&] { return WriteFile(h, "x", 1, &n, nullptr) == FALSE && n == 0; },
        [&] { return SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER; },
        [&] { return GetFileSize(h, nullptr) == INVALID_FILE_SIZE; },
        [&] { return GetFileSizeEx(h, &size) == FALSE; },
        [&] { return SetEndOfFile(h) == FALSE; },
        [&] { return FlushFileBuffers(h) == FALSE; },
        [&] { return !winstub::DescribeFileHandle(h, nullptr); },
        [&] { return CloseHandle(h) == FALSE; },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
      // Cleared before each call so that ERROR_INVALID_HANDLE must come from this one and not from
      // the one before.
      SetLastError(0);
      EXPECT_TRUE(calls[i]()) << "call " << i << " handle " << h;
      EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << "call " << i << " handle " << h;
    }
  }
  Write(reused, "ok");  // the live handle is untouched
  EXPECT_TRUE(CloseHandle(reused));
}

// Callers' tests pin the sharing and flags they open with; the seam reports them as given.
TEST_F(Files, HandlesReportHowTheyWereOpened) {
  const DWORD flags = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_RANDOM_ACCESS;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // The path goes in with a backslash and is reported below with a forward slash: the seam gives
  // the path as used on disk, while the numbers come back unchanged.
  HANDLE h = CreateFileW(Wide(dir_ + "\\buffer.tmp").c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                         CREATE_ALWAYS, flags, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  winstub::FileHandleInfo info;
  ASSERT_TRUE(winstub::DescribeFileHandle(h, &info));
  EXPECT_EQ(info.path, Path("buffer.tmp"));
  EXPECT_EQ(info.access, GENERIC_READ | GENERIC_WRITE);
  EXPECT_EQ(info.share, share);
  EXPECT_EQ(info.disposition, CREATE_ALWAYS);
  EXPECT_EQ(info.flagsAndAttributes, flags);
  ASSERT_TRUE(CloseHandle(h));
  // The description goes away with the handle.
  EXPECT_FALSE(winstub::DescribeFileHandle(h, &info));
}

TEST_F(Files, DeleteOnCloseDeleteAttributesAndFolders) {
  HANDLE h = Open("t", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE);
  Write(h, "temp");
  // The file must stay visible under its name while the handle is open; it goes at the close and
  // not at the open.
  EXPECT_TRUE(fs::exists(Path("t")));
  CloseHandle(h);
  EXPECT_FALSE(fs::exists(Path("t")));

  Spit(Path("k"), "keep");
  EXPECT_EQ(GetFileAttributesW(Wide(Path("k")).c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(Wide(dir_).c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(Wide(Path("none")).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(DeleteFileW(Wide(Path("k")).c_str()));
  // The second try fails because the first one really removed the file.
  EXPECT_FALSE(DeleteFileW(Wide(Path("k")).c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  EXPECT_TRUE(CreateDirectoryW(Wide(Path("new")).c_str(), nullptr));
  EXPECT_EQ(ModeOf(Path("new")), 0700u);
  EXPECT_FALSE(CreateDirectoryW(Wide(Path("new")).c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // "a" was not made in this test's folder, so the parent is missing. That is told apart from a
  // folder that already exists.
  EXPECT_FALSE(CreateDirectoryW(Wide(Path("a/b")).c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(DeleteFileW(Wide(Path("new")).c_str()));  // a folder is not deleted as a file
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(Files, TempPathIsThePrivateFolder) {
  std::u16string expected = Wide(winstub::PrivateTempDirectory());
  // GetTempPathW ends its answer with a separator. It is added here only if the private folder's
  // name lacks one, so the expected text never has two.
  if (expected.back() != u'/') expected.push_back(u'/');
  // For a path of L characters, a buffer that is too small gets L + 1, with the NUL counted, and a
  // successful call returns L. A caller detects the short buffer by comparing the answer with the
  // size it passed.
  DWORD need = GetTempPathW(0, nullptr);
  EXPECT_EQ(need, expected.size() + 1);
  std::u16string buf(need, u'\0');
  EXPECT_EQ(GetTempPathW(need, buf.data()), expected.size());
  // buf also holds the closing NUL, so the comparison goes through c_str(), which stops there.
  EXPECT_EQ(buf.c_str(), expected);
  char16_t small[4];
  EXPECT_EQ(GetTempPathW(4, small), expected.size() + 1);  // too small: the size needed
}

TEST_F(Files, TempFileNamesAreUniqueExclusive0600InThePrivateFolder) {
  char16_t dir[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, dir), 0u);
  // A random source stuck on one value still gives distinct names: the next free number.
  auto env = winstub::CurrentEnvironment();
  // Only the random source is replaced; the rest of the copied environment is handed back as it
  // was.
  env.random = [] { return 0x1234u; };
  winstub::SetEnvironment(env);
  std::set<std::u16string> names;
  for (int i = 0; i < 3; ++i) {
    char16_t name[MAX_PATH];
    // A number of 0 asks the function to choose one and to create the file. Three characters of
    // the prefix count, so "vltXYZ" gives names such as vlt1234.tmp.
    UINT n = GetTempFileNameW(dir, u"vltXYZ", 0, name);
    ASSERT_NE(n, 0u);
    std::string path = Narrow(name);
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(winstub::PrivateTempDirectory()));
    EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(), std::regex("vlt[0-9A-F]{4}\\.tmp")));
    // This form of file_size throws when the file is absent, so it also shows that the name was
    // claimed by creating an empty file.
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(ModeOf(path), 0600u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(ModeOf(winstub::PrivateTempDirectory()), 0700u);

  // A given number only makes the name.
  char16_t name[MAX_PATH];
  // The number is written in hex and returned as given, and the short prefix "ab" is not padded.
  EXPECT_EQ(GetTempFileNameW(Wide(dir_).c_str(), u"ab", 0x2BCD, name), 0x2BCDu);
  EXPECT_EQ(Narrow(name), dir_ + "/ab2BCD.tmp");
  EXPECT_FALSE(fs::exists(dir_ + "/ab2BCD.tmp"));
  // The prefix cannot lead out of the folder.
  EXPECT_EQ(GetTempFileNameW(Wide(dir_).c_str(), u"../", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_EQ(GetTempFileNameW(nullptr, u"vlt", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Files, FaultSeamFailsWritesAfterNCallsWithPartialBytes) {
  HANDLE h = Open("w", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  FileFault fault;
  fault.failWrites = true;
  // Two calls pass, then the third puts 3 of its bytes in the file and fails with the given error.
  fault.afterCalls = 2;
  fault.partial = 3;
  fault.error = ERROR_DISK_FULL;
  winstub::SetFileFault(fault);
  Write(h, "aa");
  Write(h, "bb");
  DWORD n = 0;
  EXPECT_FALSE(WriteFile(h, "ccccc", 5, &n, nullptr));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  // The partial count is capped by the request: 3 are allowed but only 1 was asked for, so n is 1.
  EXPECT_FALSE(WriteFile(h, "d", 1, &n, nullptr));  // stays failing
  EXPECT_EQ(n, 1u);
  // Reads are not affected by a write fault.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  char buf[16];
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  // 2 + 2 + 3 + 1 bytes: what a failed write reported as written is really in the file.
  EXPECT_EQ(std::string(buf, n), "aabbcccd");
  winstub::ClearFileFault();
  // Writing works again on the same handle once the fault is cleared, so the failure did not stick
  // to the handle.
  Write(h, "e");
  CloseHandle(h);
}

TEST_F(Files, FaultSeamFailsReads) {
  Spit(Path("r"), "0123456789");
  HANDLE h = Open("r", GENERIC_READ, OPEN_EXISTING);
  FileFault fault;
  fault.failReads = true;
  // The first read passes and takes "01". The second asks for 8 bytes, gets the next 4 and fails,
  // so a caller has to cope with both data and an error.
  fault.afterCalls = 1;
  fault.partial = 4;
  fault.error = ERROR_READ_FAULT;
  winstub::SetFileFault(fault);
  char buf[10];
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(h, buf, 2, &n, nullptr));
  EXPECT_FALSE(ReadFile(h, buf, 8, &n, nullptr));
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 4), "2345");
  EXPECT_EQ(GetLastError(), ERROR_READ_FAULT);
  CloseHandle(h);
}

}  // namespace
