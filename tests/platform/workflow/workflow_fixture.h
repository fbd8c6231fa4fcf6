// A printer of the stand-in spooler for the workflow-module tests: a catalogue model,
// the driver's dependent files, an administer handle, and where the modules were built.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/state_dir.h"
#include "support/test_printer.h"
#include "v2util/printer.h"
#include "win/kernel.h"
#include "win/spooler.h"

namespace workflow_test {

inline constexpr const char16_t* kPrinterName = u"Office\\Workflow";
inline constexpr const char16_t* kModuleNames[] = {u"v2wftuZB.dll", u"v2wfwuZB.dll", u"v2wfuvZB.dll"};

// The build folder: $TAMRIX_BUILD_DIR (as ctest sets it), else the folder above the
// test program's own (<build>/bin), so the programs also run by hand.
inline std::string BuildFolder() {
  if (std::getenv("TAMRIX_BUILD_DIR")) return tamrix_test::BuildDir();
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string();
}
inline std::u16string Utf16Folder(const std::string& dir) {
  return CXString::FromUtf8(dir).str();
}
// Folder of the project's shared objects (the real modules), with a trailing '/'.
inline std::u16string LibDir() { return Utf16Folder(BuildFolder() + "/lib/"); }
// Folder of the test-only modules built under the same three names, with a trailing '/'.
inline std::u16string FakeDir() { return Utf16Folder(BuildFolder() + "/workflow-fakes/"); }

// Whether the module file `folder` + `dll` is loaded in this process (takes no reference).
inline bool IsLoaded(const std::u16string& folder, const std::u16string& dll) {
  const std::u16string path = folder + dll;
  HMODULE m = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &m) != FALSE;
}
// 0 when none of the three modules in `folder` is loaded, else the number (1-3) of the
// loaded one; -1 when several are.
inline int LoadedModule(const std::u16string& folder) {
  int found = 0;
  for (int i = 0; i < 3; ++i)
    if (IsLoaded(folder, kModuleNames[i])) found = found ? -1 : i + 1;
  return found;
}

class WorkflowPrinter : public ::testing::Test {
 protected:
  // (Re)defines the printer with `model` and the driver's dependent files, without any
  // printer data, and opens it.
  void DefinePrinter(const std::string& model, const std::vector<std::u16string>& dependentFiles) {
    printer_.CloseAll();
    winstub::RemovePrinter(kPrinterName);
    winstub::PrinterDefinition def = tamrix_test::TestPrinter::Definition(kPrinterName, model);
    def.driverDirectory = tamrix_test::MakeTempDir();
    def.dependentFiles = dependentFiles;
    def.owner = u"alice";
    ASSERT_TRUE(printer_.Define(def));
    admin_ = printer_.Open(PRINTER_ALL_ACCESS);
    use_ = printer_.Open(PRINTER_ACCESS_USE);
  }

  HANDLE Open(ACCESS_MASK access) { return printer_.Open(access); }
  void SetDword(const char16_t* name, DWORD value) { Printer(admin_).SetPrinterDataDword(name, value); }
  // The printer's DWORD value `name`, or -1 when absent or not a DWORD.
  int64_t GetDword(const char16_t* name) {
    DWORD value = 0;
    return Printer(admin_).GetPrinterDataDword(name, value) ? static_cast<int64_t>(value) : -1;
  }

  tamrix_test::TestPrinter printer_;
  HANDLE admin_ = nullptr;
  HANDLE use_ = nullptr;
};

}  // namespace workflow_test
