// OperatingSystem, DriverLoadedContext and the small services: country rules, file
// chores, the module name, process context, text resources, test automation and the
// impersonation wrapper.
#include "v2util/operatingsystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "services_fixture.h"
#include "support/state_dir.h"
#include "v2util/driverloadedcontext.h"
#include "v2util/impersonation.h"
#include "v2util/printer.h"
#include "v2util/testautomation.h"
#include "v2util/textresourceloader.h"
#include "win/environment.h"
#include "win/registry.h"

namespace {

// Starts from the current environment and changes just two fields, so other settings survive. The
// change stays in force after the test, which is why the tests that depend on these fields set
// them first.
void SetCountryAndContext(uint32_t country, winstub::ProcessContext context) {
  winstub::Environment env = winstub::CurrentEnvironment();
  env.countryCode = country;
  env.context = context;
  winstub::SetEnvironment(env);
}

TEST(OperatingSystemTest, CountriesOneAndTwoUseInchesAndEnglishPaper) {
  // 1 and 2 are the exceptions and the other listed codes are metric, including 0. A country code
  // of zero therefore leads to metric sizes.
  const struct {
    uint32_t country;
    bool metric;
  } cases[] = {{1, false}, {2, false}, {44, true}, {49, true}, {81, true}, {0, true}};
  for (const auto& c : cases) {
    SetCountryAndContext(c.country, winstub::ProcessContext::Spooler);
    EXPECT_EQ(OperatingSystem::IsMetricCountry(), c.metric) << c.country;
    EXPECT_EQ(OperatingSystem::UseEnglishPaperSizes(), !c.metric) << c.country;
  }
}

// The two queries must be exact opposites in each context. SplWow64 counts with applications, so
// code that asks about the spooler takes its other branch there.
TEST(OperatingSystemTest, ProcessContext) {
  const struct {
    winstub::ProcessContext context;
    bool spooler;
  } cases[] = {{winstub::ProcessContext::Spooler, true},
               {winstub::ProcessContext::Application, false},
               {winstub::ProcessContext::SplWow64, false}};
  for (const auto& c : cases) {
    // The country has no part in this test; it is passed because the helper sets both fields.
    SetCountryAndContext(1, c.context);
    EXPECT_EQ(DriverLoadedContext::IsSpoolerContext(), c.spooler);
    EXPECT_EQ(DriverLoadedContext::IsApplicationOrSplWow64Context(), !c.spooler);
  }
}

// Writing to HKCU needs two conditions, the switch being on and the thread not having low
// permissions. Each is turned off by itself and then put back, because the settings outlive the
// test and the first two lines expect the defaults.
TEST(OperatingSystemTest, PermissionsAndModuleName) {
  EXPECT_FALSE(OperatingSystem::IsThreadWithLowPermissions());
  EXPECT_TRUE(OperatingSystem::IsOkToWriteToHkcu());
  OperatingSystem::SetThreadWithLowPermissions(true);
  EXPECT_TRUE(OperatingSystem::IsThreadWithLowPermissions());
  EXPECT_FALSE(OperatingSystem::IsOkToWriteToHkcu()) << "a low-permission thread leaves HKCU alone";
  OperatingSystem::SetThreadWithLowPermissions(false);
  OperatingSystem::SetOkToWriteToHkcu(false);
  EXPECT_FALSE(OperatingSystem::IsOkToWriteToHkcu());
  OperatingSystem::SetOkToWriteToHkcu(true);

  // Without an override the name is that of the running test program, so renaming the test binary
  // changes this expectation.
  EXPECT_EQ(OperatingSystem::GetNameOfModule(false), CXString(u"v2util_operatingsystem_test"));
  OperatingSystem::OverrideNameOfModule(u"C:\\Program Files\\AutoCAD\\acad.exe");
  // False asks for the part after the last backslash, and true for the full path as it was given.
  EXPECT_EQ(OperatingSystem::GetNameOfModule(false), CXString(u"acad.exe"));
  EXPECT_EQ(OperatingSystem::GetNameOfModule(true), CXString(u"C:\\Program Files\\AutoCAD\\acad.exe"));
  OperatingSystem::OverrideNameOfModule(u"");
  EXPECT_TRUE(OperatingSystem::IsOsVersionVistaOrLater());
  EXPECT_FALSE(OperatingSystem::GetDisplayableOsVersion().IsEmpty());
}

TEST(OperatingSystemTest, TemporaryFilesReadOnlyAndDelete) {
  // The same prefix and a zero number are used twice, so the names must be made unique by the
  // call. It also creates the file, as the existence check on the first one shows.
  const CXString a = OperatingSystem::GetTempFileNameW(u"vlt", 0);
  const CXString b = OperatingSystem::GetTempFileNameW(u"vlt", 0);
  ASSERT_FALSE(a.IsEmpty());
  EXPECT_NE(a, b);
  EXPECT_NE(a.Find(u"vlt"), CXString::npos);
  EXPECT_TRUE(OperatingSystem::FileExists(a));

  ASSERT_TRUE(OperatingSystem::SetFileReadonlyHidden(a, true));
  struct stat st{};
  ASSERT_EQ(stat(a.GetAsUtf8().c_str(), &st), 0);
  // The mask 0222 covers the write bits of owner, group and others, so read-only must clear all
  // three. Undoing it is only required to give the owner the write bit back.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  ASSERT_TRUE(OperatingSystem::SetFileReadonlyHidden(a, false));
  // The structure holds the state at the time of the call, so it has to be filled again after the
  // change.
  ASSERT_EQ(stat(a.GetAsUtf8().c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);

  EXPECT_TRUE(OperatingSystem::DeleteFileW(a));
  EXPECT_FALSE(OperatingSystem::FileExists(a));
  // A missing file is reported with false and not with an exception, for the delete as well as for
  // the attribute change.
  EXPECT_FALSE(OperatingSystem::DeleteFileW(a));
  EXPECT_FALSE(OperatingSystem::SetFileReadonlyHidden(a, true));
  EXPECT_FALSE(OperatingSystem::FileExists(CXString::FromUtf8(tamrix_test::MakeTempDir()))) << "a folder is no file";
}

// A link planted where the driver keeps a file must not redirect a permission change or a
// delete: neither a linked file nor a file inside a linked folder is touched.
TEST(OperatingSystemTest, FileChoresRefuseSymbolicLinks) {
  const std::string dir = tamrix_test::MakeTempDir();
  const std::string target = dir + "/target.dat";
  // The temporary stream is destroyed at the end of the statement, which writes out and closes the
  // file before the links are made.
  std::ofstream(target) << "keep";
  const std::string realDir = dir + "/real";
  ASSERT_EQ(mkdir(realDir.c_str(), 0700), 0);
  std::ofstream(realDir + "/inner.dat") << "keep";
  ASSERT_EQ(symlink(target.c_str(), (dir + "/link.dat").c_str()), 0);
  ASSERT_EQ(symlink(realDir.c_str(), (dir + "/linkdir").c_str()), 0);

  // The first path ends in a link. The second ends in a regular file but passes through a linked
  // folder, so testing only the last part of a path would let it through.
  for (const std::string& path : {dir + "/link.dat", dir + "/linkdir/inner.dat"}) {
    const CXString p = CXString::FromUtf8(path);
    EXPECT_FALSE(OperatingSystem::SetFileReadonlyHidden(p, true)) << path;
    EXPECT_FALSE(OperatingSystem::DeleteFileW(p)) << path;
  }
  struct stat st{};
  for (const std::string& path : {target, realDir + "/inner.dat"}) {
    // Looks at the real files behind the links: both must still exist and still be writable by
    // their owner.
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_NE(st.st_mode & S_IWUSR, 0u) << path;
  }
  // lstat does not follow links, so success means the link itself was not removed either.
  EXPECT_EQ(lstat((dir + "/link.dat").c_str(), &st), 0);
  // The same chores on the real path still work.
  CXString inner = CXString::FromUtf8(realDir + "/inner.dat");
  EXPECT_TRUE(OperatingSystem::SetFileReadonlyHidden(inner, true));
  // The file was made read-only one line earlier, so this also shows that a read-only file can be
  // deleted without first clearing the attribute.
  EXPECT_TRUE(OperatingSystem::DeleteFileW(inner));
}

TEST(OperatingSystemTest, TextResources) {
  TextResourceLoader::Initialize(nullptr, true);
  // These ids must have text in the resource table. An unknown id gives an empty string instead of
  // an error, so a missing entry would otherwise show up only as blank output.
  for (UINT id : {4187u, 2005u, 632u, 1027u, 1514u, 1860u, 1930u, 2189u, 2366u, 2704u, 3715u})
    EXPECT_FALSE(TextResourceLoader::LoadStringW(id).IsEmpty()) << id;
  EXPECT_TRUE(TextResourceLoader::LoadStringW(1).IsEmpty());
  CXString text;
  // The loaded texts serve as format strings, so their placeholders must fit the callers: one
  // string for 4187, two integers for 3715 and 1027. Editing such a text can break the formatting.
  EXPECT_TRUE(text.Format(TextResourceLoader::LoadStringW(4187), u"2019-2026"));
  EXPECT_NE(text.Find(u"2019-2026"), CXString::npos);
  EXPECT_TRUE(text.Format(TextResourceLoader::LoadStringW(3715), 600, 1200));
  EXPECT_TRUE(text.Format(TextResourceLoader::LoadStringW(1027), 600, 1200));
}

TEST(OperatingSystemTest, ImpersonationWrapperRecordsTheRevert) {
  // The counters add up over the whole process, so the test compares differences and does not
  // expect absolute values.
  const uint32_t reverts = RevertToPrinterSelfWrapper::GetRevertCount();
  const uint32_t restores = RevertToPrinterSelfWrapper::GetRestoreCount();
  {
    RevertToPrinterSelfWrapper wrapper;
    EXPECT_FALSE(wrapper.IsReverted());
    // Creating the wrapper does nothing yet; the revert happens in this call, and the restore
    // follows when the wrapper leaves its scope.
    wrapper.RemoveImpersonationToken();
    EXPECT_TRUE(wrapper.IsReverted());
  }
  { RevertToPrinterSelfWrapper unused; }
  // Two wrappers existed but only one reverted, so both counters go up by 1. A destructor that
  // restored regardless would make the restore count 2.
  EXPECT_EQ(RevertToPrinterSelfWrapper::GetRevertCount(), reverts + 1);
  EXPECT_EQ(RevertToPrinterSelfWrapper::GetRestoreCount(), restores + 1);
}

using TestAutomationTest = v2util_test::PrinterFixture;

// The same call is made before and after the switch is set. It must look at the registry each
// time, because a result remembered from the first call would leave the value unwritten.
TEST_F(TestAutomationTest, BuildTypeIsRecordedOnlyWhenSwitchedOn) {
  Printer reader(use_);
  TestAutomationSupport::RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(use_);
  EXPECT_FALSE(reader.GetPrinterDataUnwrapped(u"VTestAutomationBuildType"));

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velto\\TestAutomation", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD on = 1;
  // The value is passed as raw bytes, with 4 as the size of a DWORD.
  ASSERT_EQ(RegSetValueExW(key, u"Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4), ERROR_SUCCESS);
  RegCloseKey(key);
  TestAutomationSupport::RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(use_);
  EXPECT_TRUE(reader.GetPrinterDataUnwrapped(u"VTestAutomationBuildType"));
  TestAutomationSupport::RecordPrinterBuildTypeIfAutomationEnabledDuringInitialization(nullptr);  // no throw
}

}  // namespace
