// TestPrinter: a printer of the stand-in spooler made from a catalogue model for one test.
// It defines the printer, opens handles on demand, and closes every handle it opened when
// it goes or is defined anew (the state folder, and with it the printer's row, goes with
// the test).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "win/handleowner.h"
#include "win/spooler.h"

namespace tamrix_test {

class TestPrinter {
 public:
  // A definition with the usual test values: port "IP_10.0.0.9", driver "Velto Universal
  // PCL", no driver folder, no dependent files.
  static winstub::PrinterDefinition Definition(const std::u16string& name, const std::string& model = "GN01");

  TestPrinter() = default;
  explicit TestPrinter(const winstub::PrinterDefinition& def) { Define(def); }
  TestPrinter(const TestPrinter&) = delete;
  TestPrinter& operator=(const TestPrinter&) = delete;

  // Closes every handle opened so far and (re)defines the printer; answers DefinePrinter's
  // answer, which IsDefined keeps.
  bool Define(const winstub::PrinterDefinition& def);
  bool IsDefined() const { return defined_; }
  const winstub::PrinterDefinition& GetDefinition() const { return def_; }

  // Opens one more handle with `access` (a failure is a test failure and answers null).
  // Open and OpenWithoutDefaults may be called from several threads at once.
  HANDLE Open(ACCESS_MASK access = PRINTER_ALL_ACCESS);
  // Opens one more handle without defaults, as a caller that asks for nothing does.
  HANDLE OpenWithoutDefaults();
  // A handle that was opened on the printer and is closed again: what a caller holds
  // after its handle went away.
  HANDLE OpenClosedHandle(ACCESS_MASK access = PRINTER_ACCESS_USE);
  void CloseAll();

 private:
  PrinterHandle OpenOwned(const ACCESS_MASK* access) const;  // null: no defaults
  HANDLE Keep(PrinterHandle handle);

  winstub::PrinterDefinition def_;
  bool defined_ = false;
  std::mutex mutex_;  // guards handles_
  std::vector<PrinterHandle> handles_;
};

}  // namespace tamrix_test
