// A printer of the stand-in spooler with a use handle and an administer handle, for the
// tests of the utility library's printer, driver, job and cache services.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "win/spooler.h"

namespace v2util_test {

class PrinterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    winstub::PrinterDefinition def;
    def.name = kPrinterName;
    def.port = u"IP_10.0.0.7";
    def.driverName = u"Velto Universal PCL";
    def.driverDirectory = "/opt/velto/driver";
    def.model = "GN01";
    def.dependentFiles = {u"v2utilZB.dll", u"V2WFTUZB.DLL", u"product.xml"};
    def.owner = u"alice";
    ASSERT_TRUE(winstub::DefinePrinter(def));
    use_ = Open(PRINTER_ACCESS_USE);
    admin_ = Open(PRINTER_ALL_ACCESS);
  }
  void TearDown() override {
    if (use_) ClosePrinter(use_);
    if (admin_) ClosePrinter(admin_);
  }
  HANDLE Open(ACCESS_MASK access) {
    std::u16string name = kPrinterName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &h, &defaults));
    return h;
  }

  static constexpr const char16_t* kPrinterName = u"Office\\Velto 4500";
  HANDLE use_ = nullptr;
  HANDLE admin_ = nullptr;
};

}  // namespace v2util_test
