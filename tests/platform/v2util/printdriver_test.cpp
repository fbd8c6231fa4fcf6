// PrintDriver: capability words answered through masks, driver files, names and the
// driver description written by the installer.
#include "v2util/printdriver.h"

#include <gtest/gtest.h>

#include "services_fixture.h"
#include "v2util/exceptions.h"

namespace {

using PrintDriverTest = v2util_test::PrinterFixture;

// The answer is the installed word ANDed with the mask, and it is 0 while no word is installed.
// The queries go through the use handle and the installs through the administer handle, so the
// word has to travel through the printer's stored data and not through a shared object.
TEST_F(PrintDriverTest, CapabilityWordAnswersOnlyTheMaskedBits) {
  EXPECT_EQ(PrintDriver::GetDriverCapability(use_, 0x7C0), 0u) << "no word installed";
  // A colour PCL XL driver with a further capability bit.
  PrintDriver::SetDriverCapabilityWord(admin_, 0x40 | 0x800 | 0x4000 | 0x2);
  // The installed word is 0x4842. Mask 0x1800 covers two bits but only 0x800 is set, so 0x800
  // comes back; mask 0x80 hits no set bit and gives 0, which must not be taken for a failure.
  const struct {
    uint64_t mask, expected;
  } cases[] = {
      {0x7C0, 0x40}, {0xF, 0x2}, {0x1800, 0x800}, {0x6000, 0x4000}, {0x80, 0}, {~0ull, 0x40 | 0x800 | 0x4000 | 0x2},
  };
  PrintDriver driver;  // one object serves several questions
  for (const auto& c : cases) EXPECT_EQ(driver.GetDriverCapability(use_, c.mask), c.expected) << c.mask;
  EXPECT_EQ(PrintDriver::GetDriverLanguageString(use_), CXString(u"PCLXL"));

  // A second install replaces the word. If the bits were merged, mask 0x7C0 would answer 0xC0 and
  // mask 0x1800 would answer 0x1800.
  PrintDriver::SetDriverCapabilityWord(admin_, 0x80 | 0x1000);
  EXPECT_EQ(PrintDriver::GetDriverCapability(use_, 0x7C0), 0x80u);
  EXPECT_EQ(PrintDriver::GetDriverCapability(use_, 0x1800), 0x1000u);
  EXPECT_EQ(PrintDriver::GetDriverLanguageString(use_), CXString(u"PCL5"));
}

TEST_F(PrintDriverTest, InstallingNeedsAdministerAccessAndQueriesNeedAValidHandle) {
  EXPECT_THROW(PrintDriver::SetDriverCapabilityWord(use_, 0x80), ExceptionPrintDriverFailure);
  // The full mask shows that the refused write stored no bit at all.
  EXPECT_EQ(PrintDriver::GetDriverCapability(use_, ~0ull), 0u);
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    EXPECT_THROW(PrintDriver::GetDriverCapability(bad, 0x7C0), ExceptionPrintDriverFailure);
    EXPECT_THROW(PrintDriver::GetDriverFiles(bad, 8, u""), ExceptionPrintDriverFailure);
    EXPECT_THROW(PrintDriver::GetDriverName(bad), ExceptionPrintDriverFailure);
  }
}

TEST_F(PrintDriverTest, DependentFilesAreFileNamesInTheDriversOrder) {
  // Comparing whole vectors fixes the order and the original letter case of the names. The filter
  // only selects: `.dll` keeps the `.DLL` entry as it is spelt and drops `product.xml`.
  const std::vector<CXString> expected = {u"v2utilZB.dll", u"V2WFTUZB.DLL", u"product.xml"};
  EXPECT_EQ(PrintDriver::GetDriverFiles(use_, 8, u""), expected);
  EXPECT_EQ(PrintDriver::GetDriverDependentFiles(use_), expected);
  const std::vector<CXString> dlls = {u"v2utilZB.dll", u"V2WFTUZB.DLL"};
  EXPECT_EQ(PrintDriver::GetDriverFiles(use_, 8, u".dll"), dlls) << "the filter ignores case";
}

TEST_F(PrintDriverTest, NamesVersionManufacturerAndFeatureStrings) {
  // These answers are read before the description is written, so they pin the defaults. Moving the
  // writes further down above them would break the expectations.
  EXPECT_EQ(PrintDriver::GetDriverName(use_), CXString(u"Velto Universal PCL"));
  EXPECT_FALSE(PrintDriver::GetVeltoDriverDataFilePathFromHandle(use_).IsEmpty());
  EXPECT_EQ(PrintDriver::GetDriverLanguageString(use_), CXString(u"Unknown"));
  EXPECT_EQ(PrintDriver::GetDisplayableDriverVersion(use_), CXString(u"1.0.0.0"));
  EXPECT_EQ(PrintDriver::GetDriverInfo(use_, 6).pszMfgName, CXString());
  EXPECT_EQ(PrintDriver::GetDeviceFeatureValueString(use_, u"xManufacturer"), CXString(u"\"Velto\""));
  EXPECT_EQ(PrintDriver::GetDeviceFeatureValueString(use_, u"xOther"), CXString());
  EXPECT_THROW(PrintDriver::GetDriverInfo(use_, 3), ExceptionPrintDriverFailure);

  PrintDriver::SetDriverDescriptionString(admin_, u"Version", u"7.1.0.12");
  PrintDriver::SetDriverDescriptionString(admin_, u"Manufacturer", u"Velto");
  // The key is `Feature:` followed by the feature name, and the quotes belong to the stored value
  // and come back with it.
  PrintDriver::SetDriverDescriptionString(admin_, u"Feature:xManufacturer", u"\"Velto Corp\"");
  EXPECT_EQ(PrintDriver::GetDisplayableDriverVersion(use_), CXString(u"7.1.0.12"));
  EXPECT_EQ(PrintDriver::GetDriverInfo(use_, 6).pszMfgName, CXString(u"Velto"));
  EXPECT_EQ(PrintDriver::GetDeviceFeatureValueString(use_, u"xManufacturer"), CXString(u"\"Velto Corp\""));
}

}  // namespace
