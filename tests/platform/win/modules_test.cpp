// Modules: the "name.dll" -> "libname.so" rule, full paths only, GetModuleHandleEx by
// address and by path with its reference rules, module file names, and refused handles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/state_dir.h"
#include "win/kernel.h"

namespace {

namespace fs = std::filesystem;

using AnswerFn = int (*)();

// The first call only measures and the second fills. Because the length is passed explicitly, the
// count covers no NUL and the string has exactly the converted units.
std::u16string Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

// A failed call answers 0, so the result is then an empty string and a comparison with a real path
// fails.
std::string FileName(HMODULE m) {
  char16_t buf[4096];
  DWORD n = GetModuleFileNameW(m, buf, 4096);
  std::string out;
  for (DWORD i = 0; i < n; ++i) out.push_back(static_cast<char>(buf[i]));  // test paths are ASCII
  return out;
}

// Asks without taking a reference, so the tests can call it between loads and frees without
// changing what they measure. Any failure counts as not loaded.
bool Loaded(const std::string& path) {
  HMODULE m = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, Wide(path).c_str(), &m) == TRUE;
}

class Modules : public ::testing::Test {
 protected:
  // The test module copied into a fresh folder as lib<stem>.so; answers the folder.
  std::string Install(const std::string& stem) {
    // Links in the temporary path are resolved first, because the tests compare this folder with
    // the file name reported for the loaded module.
    std::string dir = fs::canonical(tamrix_test::MakeTempDir()).string();
    fs::copy_file(TESTMODULE_PATH, dir + "/lib" + stem + ".so");
    return dir;
  }
};

// The extension matches in either case, but only at the end and only after a non-empty stem. The
// stem keeps its own case, and names that don't match pass through unchanged.
TEST(ModuleNames, DllNamesMapToSharedObjects) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"v2coreZB.dll", "libv2coreZB.so"}, {"X.DLL", "libX.so"}, {"libplain.so", "libplain.so"},
               {".dll", ".dll"},                   {"name", "name"},      {"a.dll.bak", "a.dll.bak"}};
  for (const auto& c : cases) EXPECT_EQ(winstub::ModuleFileNameFromDll(c.in), c.out);
}

TEST_F(Modules, LoadsThroughTheDllNameRuleAndFrees) {
  std::string dir = Install("sample");
  // The Windows form of the path is used on purpose: the backslash must work as a separator and
  // sample.dll must lead to the installed libsample.so.
  HMODULE m = LoadLibraryExW(Wide(dir + "\\sample.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(m, nullptr) << GetLastError();
  auto answer = reinterpret_cast<AnswerFn>(GetProcAddress(m, "TestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(m, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(FileName(m), dir + "/libsample.so");

  // A second load is the same module, with its own reference.
  HMODULE again = LoadLibraryA((dir + "/libsample.so").c_str());
  EXPECT_EQ(again, m);
  // Two loads made two references. This drops the first, so the module stays; freeing `m` drops
  // the second and unloads it.
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_TRUE(Loaded(dir + "/libsample.so"));
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_FALSE(Loaded(dir + "/libsample.so"));
  EXPECT_FALSE(FreeLibrary(m));  // no reference left
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The stale handle must be turned away by the lookup as well, not passed on to the system's
  // loader.
  EXPECT_EQ(GetProcAddress(m, "TestModuleAnswer"), nullptr);
}

TEST_F(Modules, BareNamesAreRefusedEvenInTheWorkingFolder) {
  std::string dir = Install("sample");
  std::string cwd = fs::current_path().string();
  // The working folder now holds a libsample.so, so a loader that searched there would succeed and
  // the cases below would fail.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  struct Case {
    // Each call returns true when it was refused, which lets loads and handle lookups with
    // different signatures share one loop.
    std::function<bool()> call;
  } cases[] = {
      {[] { return LoadLibraryW(u"sample.dll") == nullptr; }},
      {[] { return LoadLibraryA("libsample.so") == nullptr; }},
      {[] { return LoadLibraryExA("sample.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH) == nullptr; }},
      {[] {
        HMODULE h = nullptr;
        return !GetModuleHandleExA(0, "sample.dll", &h) && h == nullptr;
      }},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Cleared before each case, so an error left by the previous one can't satisfy the check.
    SetLastError(0);
    EXPECT_TRUE(cases[i].call()) << "case " << i;
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << "case " << i;
  }
  // The working folder is shared by the whole process and must be restored for later tests. The
  // missing file after it shows that a full path to nothing gives the same error as a bare name.
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  EXPECT_EQ(LoadLibraryW(Wide(dir + "/missing.dll").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// Identity follows the full path, not the file name or content: both files are copies of the same
// library under the same name.
TEST_F(Modules, CopiesInTwoFoldersAreTwoModules) {
  std::string a = Install("sample");
  std::string b = Install("sample");
  HMODULE ma = LoadLibraryW(Wide(a + "/sample.dll").c_str());
  HMODULE mb = LoadLibraryW(Wide(b + "/sample.dll").c_str());
  ASSERT_NE(ma, nullptr);
  ASSERT_NE(mb, nullptr);
  EXPECT_NE(ma, mb);
  auto nextA = reinterpret_cast<AnswerFn>(GetProcAddress(ma, "TestModuleNextCount"));
  auto nextB = reinterpret_cast<AnswerFn>(GetProcAddress(mb, "TestModuleNextCount"));
  // Each copy has its own counter. With shared state, the first call through `nextB` would answer
  // 3 instead of 1.
  EXPECT_EQ(nextA(), 1);
  EXPECT_EQ(nextA(), 2);
  EXPECT_EQ(nextB(), 1);
  EXPECT_EQ(FileName(mb), b + "/libsample.so");
  FreeLibrary(ma);
  FreeLibrary(mb);
}

TEST_F(Modules, HandleFromAddressAndFromPath) {
  std::string dir = Install("sample");
  std::string path = dir + "/libsample.so";
  HMODULE m = LoadLibraryW(Wide(dir + "/sample.dll").c_str());
  ASSERT_NE(m, nullptr);
  auto fn = GetProcAddress(m, "TestModuleAnswer");

  // By address without UNCHANGED_REFCOUNT: one more reference to drop.
  HMODULE byAddress = nullptr;
  // With the from-address flag the name parameter carries an address, hence the cast of a function
  // pointer to a string pointer. Any address inside the module will do.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(fn), &byAddress));
  EXPECT_EQ(byAddress, m);
  // By path (the dll name rule applies) with UNCHANGED_REFCOUNT: no reference taken.
  HMODULE byPath = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, Wide(dir + "\\sample.dll").c_str(),
                                 &byPath));
  EXPECT_EQ(byPath, m);
  // The count is two here, one from the load and one from the address lookup. This leaves one, and
  // freeing `byAddress` ends it. Had the path lookup counted too, the module would still be loaded
  // at the end.
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_TRUE(Loaded(path));  // still held by the by-address reference
  EXPECT_EQ(FileName(byAddress), path);
  EXPECT_TRUE(FreeLibrary(byAddress));
  EXPECT_FALSE(Loaded(path));

  // Not loaded: found by neither way, and nothing is loaded by asking.
  HMODULE none = nullptr;
  EXPECT_FALSE(GetModuleHandleExW(0, Wide(path).c_str(), &none));
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(Loaded(path));
  // Pinning keeps a module for good, while the other flag asks for the count to be left alone. The
  // two contradict each other, so the call is refused as a parameter error before the missing
  // module matters.
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  Wide(path).c_str(), &none));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Without a place for the answer the call fails on its parameters, even though the bare name
  // would be refused as well.
  EXPECT_FALSE(GetModuleHandleExW(0, u"x", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Modules, PlainModuleHandleFindsLoadedModulesWithoutAReference) {
  std::string dir = Install("sample");
  std::string path = dir + "/libsample.so";
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);  // not loaded, and asking loads nothing
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(Loaded(path));
  HMODULE m = LoadLibraryW(Wide(dir + "/sample.dll").c_str());
  ASSERT_NE(m, nullptr);
  // Both spellings, the Windows one with the dll name and the plain path of the shared object,
  // must lead to the same handle.
  EXPECT_EQ(GetModuleHandleA((dir + "\\sample.dll").c_str()), m);
  EXPECT_EQ(GetModuleHandleW(Wide(path).c_str()), m);
  EXPECT_EQ(GetModuleHandleA("libsample.so"), nullptr);  // bare names never match
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(m));  // the only reference: the lookups took none
  EXPECT_FALSE(Loaded(path));
  // A null name means the running program, whose path Linux exposes through /proc/self/exe.
  EXPECT_EQ(FileName(GetModuleHandleW(nullptr)), fs::read_symlink("/proc/self/exe").string());
}

TEST(ModuleFiles, ProgramAndPlatformLibraryNames) {
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(FileName(nullptr), exe);

  // An address in this program finds the program; one in the platform library finds it.
  static int marker = 0;
  HMODULE self = nullptr;
  // `marker` is static so that its address lies in the program's image. A stack variable belongs
  // to no module, which the foreign handle test relies on.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&marker), &self));
  EXPECT_EQ(FileName(self), exe);
  HMODULE platform = nullptr;
  // The address of a function the platform library exports leads to that library's handle, without
  // taking a reference that would need freeing.
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCSTR>(&GetLastError), &platform));
  std::string lib = FileName(platform);
  EXPECT_EQ(fs::path(lib).filename(), "libwinstub.so");
  EXPECT_TRUE(fs::path(lib).is_absolute());
  EXPECT_NE(GetProcAddress(platform, "GetLastError"), nullptr);

  // A short buffer gets the cut name with its NUL and the buffer size as the answer.
  char buf[8];
  SetLastError(0);
  // Eight bytes hold seven characters and the NUL. The answer equals the buffer size, so a caller
  // can tell a cut name from a complete one, whose length is always smaller. Size 0 leaves no room
  // even for the NUL and answers 0.
  EXPECT_EQ(GetModuleFileNameA(platform, buf, 8), 8u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(buf), lib.substr(0, 7));
  EXPECT_EQ(GetModuleFileNameA(platform, buf, 0), 0u);
}

TEST(ModuleFiles, ForeignHandlesAreRefused) {
  int local = 0;
  // One value is an arbitrary number and the other a readable address that is no module, so a mere
  // null check or a test for readable memory would not be enough.
  for (HMODULE bad : {reinterpret_cast<HMODULE>(0x1234), reinterpret_cast<HMODULE>(&local)}) {
    EXPECT_EQ(GetProcAddress(bad, "GetLastError"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(FreeLibrary(bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    char16_t buf[16];
    // The file name query reports a missing module, where the two calls above report an invalid
    // handle.
    EXPECT_EQ(GetModuleFileNameW(bad, buf, 16), 0u);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  }
  // Null stands for the program when asking for a file name, but a symbol lookup doesn't accept
  // it.
  EXPECT_EQ(GetProcAddress(nullptr, "GetLastError"), nullptr);
}

}  // namespace
