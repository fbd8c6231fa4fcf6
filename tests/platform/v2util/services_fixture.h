// A printer of the stand-in spooler with a use handle and an administer handle, for the
// tests of the utility library's printer, driver, job and cache services.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/test_printer.h"
#include "win/spooler.h"

namespace v2util_test {

class PrinterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    winstub::PrinterDefinition def = tamrix_test::TestPrinter::Definition(kPrinterName);
    def.port = u"IP_10.0.0.7";
    def.driverDirectory = "/opt/velto/driver";
    def.dependentFiles = {u"v2utilZB.dll", u"V2WFTUZB.DLL", u"product.xml"};
    def.owner = u"alice";
    ASSERT_TRUE(printer_.Define(def));
    use_ = Open(PRINTER_ACCESS_USE);
    admin_ = Open(PRINTER_ALL_ACCESS);
  }
  HANDLE Open(ACCESS_MASK access) { return printer_.Open(access); }

  static constexpr const char16_t* kPrinterName = u"Office\\Velto 4500";
  tamrix_test::TestPrinter printer_;
  HANDLE use_ = nullptr;
  HANDLE admin_ = nullptr;
};

}  // namespace v2util_test
