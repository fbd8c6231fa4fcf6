/*
 * Opens handles on the current printer through the spooler and stores their owners in handles_, so
 * callers hold bare HANDLEs that last until CloseAll, the next Define or destruction. Both public
 * ways of opening a kept handle go through OpenOwned, which reports a failure to the test, and
 * then Keep, which stores the owner under mutex_.
 */
#include "support/test_printer.h"

#include <gtest/gtest.h>

namespace tamrix_test {

winstub::PrinterDefinition TestPrinter::Definition(const std::u16string& name, const std::string& model) {
  winstub::PrinterDefinition def;
  def.name = name;
  def.port = u"IP_10.0.0.9";
  def.driverName = u"Velto Universal PCL";
  def.model = model;
  return def;
}

bool TestPrinter::Define(const winstub::PrinterDefinition& def) {
  CloseAll();
  def_ = def;
  defined_ = winstub::DefinePrinter(def_);
  EXPECT_TRUE(defined_) << "cannot define the test printer";
  return defined_;
}

PrinterHandle TestPrinter::OpenOwned(const ACCESS_MASK* access) const {
  std::u16string name = def_.name;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access ? *access : 0};
  PrinterHandle h;
  EXPECT_TRUE(OpenPrinterW(name.data(), h.Receive(), access ? &defaults : nullptr)) << "cannot open the test printer";
  return h;
}

HANDLE TestPrinter::Open(ACCESS_MASK access) { return Keep(OpenOwned(&access)); }

HANDLE TestPrinter::OpenWithoutDefaults() { return Keep(OpenOwned(nullptr)); }

// The owner is a temporary that dies as the function returns, so the value is already closed and
// never enters handles_.
HANDLE TestPrinter::OpenClosedHandle(ACCESS_MASK access) { return OpenOwned(&access).Get(); }

HANDLE TestPrinter::Keep(PrinterHandle handle) {
  // Read before the move below takes the handle out of its owner.
  const HANDLE h = handle.Get();
  std::lock_guard lock(mutex_);
  if (h) handles_.push_back(std::move(handle));
  return h;
}

void TestPrinter::CloseAll() {
  std::lock_guard lock(mutex_);
  handles_.clear();
}

}  // namespace tamrix_test
