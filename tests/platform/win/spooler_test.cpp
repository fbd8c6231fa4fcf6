// The spooler stand-in: printer handles, GetPrinter/GetPrinterDriver buffer rules, the
// driver directory, printer data with its access rule, jobs and WritePrinter.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/state_dir.h"
#include "win/environment.h"
#include "win/kernel.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace {

// Binary mode keeps the bytes of a print job as they are. A file that can't be opened reads as an
// empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tells whether p starts within the buffer; the address one past the last byte counts as outside.
// It does not look at how far the string runs.
bool Inside(const void* p, const std::vector<BYTE>& buf) {
  auto b = static_cast<const BYTE*>(p);
  return b >= buf.data() && b < buf.data() + buf.size();
}

class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own driver directory, so expected paths can be built from driverDir_.
    driverDir_ = tamrix_test::MakeTempDir();
    winstub::PrinterDefinition def;
    def.name = kPrinter;
    def.port = u"IP_10.0.0.7";
    def.driverName = u"Tamrix PCL6";
    def.driverDirectory = driverDir_;
    def.model = "m100";
    // One bare name and one absolute path: the driver test expects the first under the driver
    // directory and the second unchanged.
    def.dependentFiles = {u"m100.ini", u"/opt/tamrix/halftone.xml"};
    // A fatal failure in SetUp keeps the test body from running, so the tests can take the printer
    // as defined.
    ASSERT_TRUE(winstub::DefinePrinter(def));
  }
  void TearDown() override {
    // Closes what Open() handed out. A test that closes such a handle itself must also take it off
    // open_.
    for (HANDLE h : open_) ClosePrinter(h);
  }

  // Access 0 passes no defaults at all, which is not the same as asking for no rights: such a
  // handle gets PRINTER_ACCESS_USE. The handle belongs to the fixture, so callers don't close it.
  HANDLE Open(ACCESS_MASK access) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    // OpenPrinterW takes a writable string, so it gets a local copy instead of the constant.
    std::u16string name = kPrinter;
    EXPECT_TRUE(OpenPrinterW(name.data(), &h, access ? &defaults : nullptr));
    open_.push_back(h);
    return h;
  }

  static constexpr const char16_t* kPrinter = u"Tamrix Office";
  std::string driverDir_;
  std::vector<HANDLE> open_;
};

TEST_F(SpoolerTest, OpenPrinterNamesAndAccess) {
  // Non-null at the start, so the check below proves that a failed open clears it.
  HANDLE h = reinterpret_cast<HANDLE>(1);
  std::u16string unknown = u"No Such Printer";
  EXPECT_FALSE(OpenPrinterW(unknown.data(), &h, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_EQ(h, nullptr);

  // Printer names compare without case; the handle carries the printer and its access.
  std::u16string lower = u"tamrix office";
  ASSERT_TRUE(OpenPrinterW(lower.data(), &h, nullptr));
  winstub::PrinterDefinition def;
  ACCESS_MASK access = 0;
  ASSERT_TRUE(winstub::PrinterOfHandle(h, &def, &access));
  // The handle reports the name as defined, not the lower-case spelling it was opened with.
  EXPECT_EQ(def.name, kPrinter);
  EXPECT_EQ(def.model, "m100");
  EXPECT_EQ(access, PRINTER_ACCESS_USE);
  // Opened without Open(), so TearDown doesn't know it and the test closes it.
  EXPECT_TRUE(ClosePrinter(h));

  HANDLE all = Open(PRINTER_ALL_ACCESS);
  // Each result may be left out; here only the access is asked for.
  ASSERT_TRUE(winstub::PrinterOfHandle(all, nullptr, &access));
  EXPECT_EQ(access, PRINTER_ALL_ACCESS);

  HANDLE server = nullptr;
  // A null name opens the print server. The handle is valid and can be closed, but no printer
  // stands behind it, so calls that need one refuse it.
  ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
  EXPECT_FALSE(winstub::PrinterOfHandle(server, nullptr, nullptr));
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(server, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(ClosePrinter(server));
}

TEST_F(SpoolerTest, InvalidHandlesAreRefusedEverywhere) {
  HANDLE closed = Open(PRINTER_ALL_ACCESS);
  ASSERT_TRUE(ClosePrinter(closed));
  // The closed handle was the only entry; dropping it keeps TearDown from closing it a second
  // time.
  open_.clear();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::string filePath = tamrix_test::MakeTempDir() + "/f";
  HANDLE file = CreateFileA(filePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  int local = 0;
  // The key and the file are open handles of other kinds, so being a live handle is not enough:
  // the spooler has to recognise its own.
  const HANDLE bad[] = {nullptr, INVALID_HANDLE_VALUE, closed, reinterpret_cast<HANDLE>(key), file, &local};
  for (HANDLE h : bad) {
    // Big enough that a small buffer is unlikely to be the reason for a refusal; the handle error
    // has to come first anyway.
    BYTE buf[512];
    DWORD needed = 0, returned = 0, written = 0, type = 0;
    // Cleared so that an error code left by an earlier call can't satisfy the first check.
    SetLastError(0);
    EXPECT_FALSE(GetPrinterW(h, 2, buf, sizeof buf, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(WritePrinter(h, buf, 4, &written));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(EnumFormsW(h, 1, buf, sizeof buf, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The printer data calls return their error code, so GetLastError is not consulted here.
    EXPECT_EQ(GetPrinterDataW(h, nullptr, &type, buf, sizeof buf, &needed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(winstub::StartJob(h, u"doc", driverDir_ + "/out.prn"), 0u);
    // Closing must refuse foreign handles as well; otherwise the spooler would end the registry
    // key or the file, and the close of the file below would fail.
    EXPECT_FALSE(ClosePrinter(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  RegCloseKey(key);
  EXPECT_TRUE(CloseHandle(file));  // the kernel's handle was left alone
}

TEST_F(SpoolerTest, GetPrinterBufferRules) {
  HANDLE h = Open(0);
  for (DWORD level : {1u, 2u}) {
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_FALSE(GetPrinterW(h, level, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The strings lie behind the structure in the same buffer, so the size needed is more than the
    // structure alone.
    ASSERT_GT(needed, level == 1 ? sizeof(PRINTER_INFO_1W) : sizeof(PRINTER_INFO_2W));

    // One byte short is still refused, and the answer names the same full size as the call without
    // a buffer.
    std::vector<BYTE> buf(needed - 1);
    DWORD again = 0;
    EXPECT_FALSE(GetPrinterW(h, level, buf.data(), needed - 1, &again));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(again, needed);

    // Exactly the size asked for must be enough. The 0xCC filling makes a field that was not
    // written stand out.
    buf.assign(needed, 0xCC);
    ASSERT_TRUE(GetPrinterW(h, level, buf.data(), needed, &again));
    if (level == 1) {
      auto* p1 = reinterpret_cast<PRINTER_INFO_1W*>(buf.data());
      ASSERT_TRUE(Inside(p1->pName, buf));
      EXPECT_EQ(std::u16string(p1->pName), kPrinter);
    } else {
      auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
      // The pointers must lead into the caller's buffer, so the answer is complete in itself. A
      // null pointer fails this check too.
      for (LPWSTR s : {p2->pPrinterName, p2->pPortName, p2->pDriverName, p2->pComment}) EXPECT_TRUE(Inside(s, buf));
      EXPECT_EQ(std::u16string(p2->pPrinterName), kPrinter);
      EXPECT_EQ(std::u16string(p2->pPortName), u"IP_10.0.0.7");
      EXPECT_EQ(std::u16string(p2->pDriverName), u"Tamrix PCL6");
      // The buffer was full of 0xCC, so null here means the field was set to null.
      EXPECT_EQ(p2->pDevMode, nullptr);
    }
  }
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(h, 5, nullptr, 0, &needed));
  // The level is checked before the size: with no buffer given, the answer is still the level
  // error.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(SpoolerTest, DriverInformationAndDirectory) {
  HANDLE h = Open(0);
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buf(needed);
  // needed serves as capacity and as result; the capacity is passed by value, so the call can
  // overwrite the variable.
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, buf.data(), needed, &needed));
  auto* d = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  EXPECT_EQ(std::u16string(d->pName), u"Tamrix PCL6");
  std::vector<std::u16string> files;
  ASSERT_TRUE(Inside(d->pDependentFiles, buf));
  // The list is NUL-ended strings closed by an empty one. Adding size() + 1 steps over a string
  // and its NUL; for an empty string *p is 0 and the walk ends.
  for (const char16_t* p = d->pDependentFiles; *p; p += std::u16string(p).size() + 1) {
    ASSERT_TRUE(Inside(p, buf));
    files.emplace_back(p);
  }
  // Widens byte by byte, which is right only while the temporary path is ASCII.
  std::u16string dir(driverDir_.begin(), driverDir_.end());
  EXPECT_EQ(files, (std::vector<std::u16string>{dir + u"/m100.ini", u"/opt/tamrix/halftone.xml"}));

  // Driver directory: <state>/drivers by default, made on first use, or $TAMRIX_DRIVER_DIR.
  char ansi[261];
  ASSERT_TRUE(GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(ansi), sizeof ansi, &needed));
  std::string expected = tamrix_test::CurrentStateDir() + "/drivers";
  EXPECT_EQ(std::string(ansi), expected);
  // The A call counts bytes with the NUL: a path of 20 characters needs 21. The W call below needs
  // 42 for the same path.
  EXPECT_EQ(needed, expected.size() + 1);
  struct stat st{};
  // Asking for the directory must also have made it, since a caller goes on to open files in it.
  EXPECT_EQ(stat(expected.c_str(), &st), 0);

  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(needed, (expected.size() + 1) * 2);

  setenv("TAMRIX_DRIVER_DIR", driverDir_.c_str(), 1);
  std::vector<char16_t> wide(512);
  // The size is in bytes, so 512 units are passed as 1024.
  bool ok = GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(wide.data()), 1024, &needed);
  // Unset before the result is asserted, so a failure here can't leave the variable set for later
  // tests.
  unsetenv("TAMRIX_DRIVER_DIR");
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::u16string(wide.data()), dir);
}

TEST_F(SpoolerTest, PrinterDataReadsWritesAndRights) {
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  HANDLE user = Open(PRINTER_ACCESS_USE);
  std::u16string name = u"VWorkflowDLL";
  DWORD two = 2;
  ASSERT_EQ(SetPrinterDataW(admin, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&two), 4), ERROR_SUCCESS);
  EXPECT_EQ(SetPrinterDataW(user, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&two), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DeletePrinterDataW(user, name.data()), ERROR_ACCESS_DENIED);
  // The size rule of the registry holds here too: a REG_DWORD of 2 bytes is refused even with full
  // access.
  EXPECT_EQ(SetPrinterDataW(admin, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&two), 2), ERROR_INVALID_PARAMETER);

  DWORD type = 0, needed = 0, value = 0;
  // PRINTER_ACCESS_USE is enough to read; only setting and deleting need more.
  ASSERT_EQ(GetPrinterDataW(user, name.data(), &type, reinterpret_cast<LPBYTE>(&value), 4, &needed), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(needed, 4u);

  BYTE small[2] = {0xCC, 0xCC};
  needed = 0;
  EXPECT_EQ(GetPrinterDataW(user, name.data(), &type, small, 2, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(small[0], 0xCC);
  // Unlike RegQueryValueExW, which answers a null buffer with success, this call reports
  // ERROR_MORE_DATA when only the size is asked for.
  EXPECT_EQ(GetPrinterDataW(user, name.data(), &type, nullptr, 0, &needed), ERROR_MORE_DATA);
  std::u16string missing = u"Missing";
  EXPECT_EQ(GetPrinterDataW(user, missing.data(), &type, small, 2, &needed), ERROR_FILE_NOT_FOUND);

  // Ex keys are separate; "PrinterDriverData" is the plain calls' key.
  const char16_t text[] = u"on";
  // sizeof counts the NUL: "on" takes 3 units, 6 bytes.
  ASSERT_EQ(SetPrinterDataExW(admin, u"Halftone\\Test", u"Mode", REG_SZ, (LPBYTE)text, sizeof text), ERROR_SUCCESS);
  // Mode was stored under Halftone\Test, so the plain calls' key must not show it.
  EXPECT_EQ(GetPrinterDataExW(user, u"PrinterDriverData", u"Mode", &type, small, 2, &needed), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrinterDataExW(user, u"PrinterDriverData", name.c_str(), &type, (LPBYTE)&value, 4, &needed),
            ERROR_SUCCESS);
  BYTE buf[16];
  // Key path and value name are both matched without regard to case.
  ASSERT_EQ(GetPrinterDataExW(user, u"halftone\\TEST", u"mode", &type, buf, sizeof buf, &needed), ERROR_SUCCESS);
  EXPECT_EQ(needed, sizeof text);
  // The key name is required, so an empty one is an invalid parameter and not a missing value.
  EXPECT_EQ(GetPrinterDataExW(user, u"", u"Mode", &type, buf, sizeof buf, &needed), ERROR_INVALID_PARAMETER);

  // Stored in the registry at the documented place, and kept across reopening.
  winstub::SetStateDirectory(tamrix_test::CurrentStateDir());
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"System\\CurrentControlSet\\Control\\Print\\Printers\\Tamrix Office\\PrinterDriverData", 0,
                          KEY_READ, &k),
            ERROR_SUCCESS);
  DWORD cb = 4;
  // Reading through the registry itself shows that both interfaces work on the same stored value.
  EXPECT_EQ(RegQueryValueExW(k, u"VWorkflowDLL", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &cb), ERROR_SUCCESS);
  RegCloseKey(k);

  ASSERT_EQ(DeletePrinterDataW(admin, name.data()), ERROR_SUCCESS);
  // The second delete finds nothing, which shows that the first one removed the value.
  EXPECT_EQ(DeletePrinterDataW(admin, name.data()), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrinterDataW(user, name.data(), &type, (LPBYTE)&value, 4, &needed), ERROR_FILE_NOT_FOUND);
}

// Reads are kept while the database is unchanged: a change by another process, and one by
// this process that reaches the same rows another way, must show in the next answer.
TEST_F(SpoolerTest, KeptReadsSeeChangesFromAnywhere) {
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  std::u16string name = u"Level";
  auto set = [&](DWORD v) { return SetPrinterDataW(admin, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&v), 4); };
  // Answers 0xFFFFFFFF when the read fails, so the test must not store that number as a value.
  auto get = [&] {
    DWORD type = 0, needed = 0, v = 0;
    return GetPrinterDataW(admin, name.data(), &type, reinterpret_cast<LPBYTE>(&v), 4, &needed) == ERROR_SUCCESS
               ? v
               : 0xFFFFFFFFu;
  };
  ASSERT_EQ(set(1), ERROR_SUCCESS);
  ASSERT_EQ(get(), 1u);
  ASSERT_EQ(get(), 1u);  // kept now

  // Another process (its own connection to the same file) changes the value and the forms.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FORM_INFO_1W form{};
    std::u16string formName = u"Child Form";
    form.pName = formName.data();
    form.Size = {100000, 200000};
    form.ImageableArea = {0, 0, 100000, 200000};
    // The child reports through its exit code and leaves with _exit, so it doesn't run the rest of
    // the test or the fixture's TearDown.
    _exit(set(2) == ERROR_SUCCESS && AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&form)) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child has ended, so its changes are complete before the parent reads again.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(get(), 2u);
  DWORD needed = 0, count = 0;
  // Called only for the size. The result is not checked because a refusal for want of a buffer is
  // expected.
  EnumFormsW(admin, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> forms(needed);
  ASSERT_TRUE(EnumFormsW(admin, 1, forms.data(), needed, &needed, &count));
  const auto* list = reinterpret_cast<const FORM_INFO_1W*>(forms.data());
  // A form added later comes after the others, so the child's form is the last entry.
  EXPECT_EQ(std::u16string(list[count - 1].pName), u"Child Form");

  // This process through the registry: the printer-data answer follows.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"System\\CurrentControlSet\\Control\\Print\\Printers\\Tamrix Office\\PrinterDriverData", 0,
                          KEY_ALL_ACCESS, &k),
            ERROR_SUCCESS);
  DWORD three = 3, type = 0, cb = 4, read = 0;
  // Read before the change so that the registry side has given an answer as well; the read after
  // the write must show 3 and not repeat this 2.
  ASSERT_EQ(RegQueryValueExW(k, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&read), &cb), ERROR_SUCCESS);
  EXPECT_EQ(read, 2u);
  ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&three), 4), ERROR_SUCCESS);
  EXPECT_EQ(get(), 3u);
  cb = 4;
  ASSERT_EQ(RegQueryValueExW(k, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&read), &cb), ERROR_SUCCESS);
  EXPECT_EQ(read, 3u);
  // A removed printer is gone for its handles at once.
  RegCloseKey(k);
  ASSERT_TRUE(winstub::RemovePrinter(kPrinter));
  // The handle stays open, but its printer and data are gone, so get() answers its failure mark
  // instead of the 3 it read before.
  EXPECT_EQ(get(), 0xFFFFFFFFu);
  DWORD printerNeeded = 0;
  EXPECT_FALSE(GetPrinterW(admin, 2, nullptr, 0, &printerNeeded));
}

TEST_F(SpoolerTest, JobsAppendToTheirFileAndReportTheirOwner) {
  winstub::Environment env = winstub::CurrentEnvironment();
  env.userName = u"carol";
  // A fixed clock makes the submission time predictable. The date noted here is UTC, so the fields
  // checked below are UTC as well.
  env.now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };  // 2023-11-14 22:13:20
  winstub::SetEnvironment(env);

  HANDLE h = Open(PRINTER_ACCESS_USE);
  // Starts at 7 so that the check for 0 proves the refused write sets the count.
  DWORD written = 7;
  EXPECT_FALSE(WritePrinter(h, (LPVOID) "x", 1, &written));
  EXPECT_EQ(GetLastError(), ERROR_SPL_NO_STARTDOC);
  EXPECT_EQ(written, 0u);

  std::string out = tamrix_test::MakeTempDir() + "/job.prn";
  DWORD id = winstub::StartJob(h, u"Report.pdf", out);
  ASSERT_GT(id, 0u);
  // The first job must stay usable after this refusal; the writes below still go to it.
  EXPECT_EQ(winstub::StartJob(h, u"Second", out), 0u);  // one job per handle
  // The escape ends at '%', which is no hex digit, so this is ESC and 8 characters: 9 bytes.
  ASSERT_TRUE(WritePrinter(h, (LPVOID) "\x1b%-12345X", 9, &written));
  EXPECT_EQ(written, 9u);
  ASSERT_TRUE(WritePrinter(h, (LPVOID) "@PJL\r\n", 6, &written));

  DWORD needed = 0;
  EXPECT_FALSE(GetJobW(h, id, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetJobW(h, id, 1, buf.data(), needed, &needed));
  auto* job = reinterpret_cast<JOB_INFO_1W*>(buf.data());
  EXPECT_EQ(job->JobId, id);
  EXPECT_EQ(std::u16string(job->pPrinterName), kPrinter);
  EXPECT_EQ(std::u16string(job->pUserName), u"carol");
  EXPECT_EQ(std::u16string(job->pDocument), u"Report.pdf");
  EXPECT_EQ(job->Submitted.wYear, 2023);
  EXPECT_EQ(job->Submitted.wMonth, 11);
  EXPECT_EQ(job->Submitted.wDay, 14);
  EXPECT_EQ(job->Submitted.wHour, 22);
  EXPECT_EQ(job->Submitted.wMinute, 13);
  // No job has this number, and the buffer would be large enough, so the number alone causes the
  // refusal.
  EXPECT_FALSE(GetJobW(h, id + 100, 1, buf.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  winstub::EndJob(h);
  // Both writes in order, 9 + 6 = 15 bytes, with nothing added between them or at the end.
  EXPECT_EQ(ReadFile(out), "\x1b%-12345X@PJL\r\n");
  EXPECT_FALSE(GetJobW(h, id, 1, buf.data(), needed, &needed));
  // Ending the job puts the handle back to having none, so writing is refused until StartJob is
  // called again.
  EXPECT_FALSE(WritePrinter(h, (LPVOID) "x", 1, &written));

  // A printer with an owner of its own names it in its jobs.
  winstub::PrinterDefinition def;
  ASSERT_TRUE(winstub::FindPrinter(kPrinter, &def));
  def.owner = u"dave";
  // Defining a printer of the same name replaces its definition. The open handle h stays in use,
  // and its next job takes the new owner instead of carol.
  ASSERT_TRUE(winstub::DefinePrinter(def));
  id = winstub::StartJob(h, u"Doc", out);
  ASSERT_GT(id, 0u);
  // Either result leaves the size in needed. An error other than a short buffer stops the test
  // before the buffer is sized from it.
  ASSERT_TRUE(GetJobW(h, id, 1, nullptr, 0, &needed) || GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  buf.assign(needed, 0);
  ASSERT_TRUE(GetJobW(h, id, 1, buf.data(), needed, &needed));
  EXPECT_EQ(std::u16string(reinterpret_cast<JOB_INFO_1W*>(buf.data())->pUserName), u"dave");
  EXPECT_EQ(ReadFile(out), "");  // a new job starts a new file
}

TEST_F(SpoolerTest, WriteFaultSeam) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  std::string out = tamrix_test::MakeTempDir() + "/fault.prn";
  ASSERT_GT(winstub::StartJob(h, u"doc", out), 0u);
  // One write goes through, then each further write puts 3 bytes into the file and fails.
  winstub::SetWritePrinterFault(1, 3);
  DWORD written = 0;
  EXPECT_TRUE(WritePrinter(h, (LPVOID) "first-", 6, &written));
  SetLastError(0);
  EXPECT_FALSE(WritePrinter(h, (LPVOID) "second", 6, &written));
  // The count tells how much of a failed write was taken, so the caller can see that "sec"
  // arrived.
  EXPECT_EQ(written, 3u);
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_FALSE(WritePrinter(h, (LPVOID) "third", 5, &written));  // stays broken until cleared
  // Clearing the fault is enough; the job stays open and takes the next write.
  winstub::SetWritePrinterFault(-1);
  EXPECT_TRUE(WritePrinter(h, (LPVOID) "!", 1, &written));
  winstub::EndJob(h);
  // The pieces are "first-" in full, "sec" and "thi" from the two failed writes, and "!" after
  // clearing.
  EXPECT_EQ(ReadFile(out), "first-secthi!");
}

TEST_F(SpoolerTest, RemovedPrinterTakesItsDataAlong) {
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  std::u16string name = u"v";
  DWORD one = 1;
  ASSERT_EQ(SetPrinterDataW(admin, name.data(), REG_DWORD, (LPBYTE)&one, 4), ERROR_SUCCESS);
  // Removal matches the name without case, as opening does.
  ASSERT_TRUE(winstub::RemovePrinter(u"TAMRIX OFFICE"));
  EXPECT_FALSE(winstub::FindPrinter(kPrinter, nullptr));
  EXPECT_FALSE(winstub::RemovePrinter(kPrinter));
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(admin, 2, nullptr, 0, &needed));
  // The handle is still a printer handle, so the error is about the name it leads to and not
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  HKEY k = nullptr;
  // The whole key of the printer must go, not only the value, or a printer defined later under
  // this name would find old data.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Print\\Printers\\Tamrix Office", 0,
                          KEY_READ, &k),
            ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(winstub::DefinePrinter(winstub::PrinterDefinition{}));  // a printer needs a name
}

}  // namespace
