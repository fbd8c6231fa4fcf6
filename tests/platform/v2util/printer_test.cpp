// Printer: handle validity, printer data with the spooler's access rules, the all-access
// handle, the separator-page choice and devmode-cache invalidation.
#include "v2util/printer.h"

#include <gtest/gtest.h>

#include "services_fixture.h"
#include "v2util/exceptions.h"
#include "win/registry.h"

namespace {

using v2util_test::PrinterFixture;
using PrinterTest = PrinterFixture;

TEST_F(PrinterTest, HandleValidity) {
  // A closed handle is neither null nor INVALID_HANDLE_VALUE, so comparing against those two
  // constants is not enough to judge validity.
  HANDLE closed = printer_.OpenClosedHandle();
  const struct {
    const char* what;
    HANDLE handle;
    bool valid;
  } cases[] = {
      {"null", nullptr, false},
      {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE, false},
      {"closed", closed, false},
      {"use handle", use_, true},
      {"admin handle", admin_, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Printer::IsValidHandle(c.handle), c.valid) << c.what;
    // The static and the member check must agree for each handle. Wrapping a bad handle is
    // allowed; it is the later queries that throw.
    EXPECT_EQ(Printer(c.handle).IsValidHandle(), c.valid) << c.what;
    if (!c.valid) {
      EXPECT_THROW(Printer(c.handle).GetPrinterName(), ExceptionPrinterFailure) << c.what;
      EXPECT_THROW(Printer(c.handle).GetPrinterDataUnwrapped(u"x"), ExceptionPrinterFailure) << c.what;
    }
  }
}

TEST_F(PrinterTest, NameAndPort) {
  Printer p(use_);
  EXPECT_EQ(p.GetPrinterName(), CXString(kPrinterName));
  EXPECT_EQ(p.GetPrinterPort(), CXString(u"IP_10.0.0.7"));
}

TEST_F(PrinterTest, PrinterDataRoundTripThroughAdministerHandle) {
  Printer admin(admin_);
  // The blob holds a 0 in the middle and ends in 255, so a reader that treated it as text or
  // stopped at the zero would return fewer than the five bytes.
  const BYTE blob[] = {1, 2, 3, 0, 255};
  admin.SetPrinterDataDword(u"VWorkflowDLL", 2);
  admin.SetPrinterDataBinary(u"TestHalftone_Data", ByteBuffer(blob, sizeof(blob)));
  admin.SetPrinterDataString(u"Note", u"h\u00e9llo");

  // Reading through a second object on the use handle proves that the values reached the spooler,
  // since nothing can come from a buffer inside `admin`.
  Printer reader(use_);
  ASSERT_TRUE(reader.GetPrinterDataUnwrapped(u"VWorkflowDLL"));
  EXPECT_EQ(reader.GetPrinterDataType(), REG_DWORD);
  ASSERT_EQ(reader.GetPrinterDataSize(), 4u);
  // A DWORD is stored low byte first, so the value 2 shows up in byte 0.
  EXPECT_EQ(reader.GetPrinterDataPtr()[0], 2);

  ByteBuffer bytes;
  DWORD type = 0;
  ASSERT_TRUE(reader.GetPrinterDataBytes(u"TestHalftone_Data", bytes, &type));
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(bytes, ByteBuffer(blob, sizeof(blob)));
  ASSERT_TRUE(reader.GetPrinterDataBytes(u"Note", bytes, &type));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(bytes.getAsStringValue(), CXString(u"h\u00e9llo"));

  DWORD dword = 0;
  EXPECT_FALSE(reader.GetPrinterDataDword(u"Note", dword)) << "a string is not a DWORD";
  // A failed read must also drop the result of the earlier successful one: the type falls back to
  // REG_NONE and the pointer to null, so old data can't be mistaken for the new answer.
  EXPECT_FALSE(reader.GetPrinterDataUnwrapped(u"Absent"));
  EXPECT_EQ(reader.GetPrinterDataType(), REG_NONE);
  EXPECT_EQ(reader.GetPrinterDataPtr(), nullptr);

  EXPECT_TRUE(admin.DeletePrinterData(u"Note"));
  EXPECT_FALSE(admin.DeletePrinterData(u"Note"));
  EXPECT_FALSE(reader.GetPrinterDataUnwrapped(u"Note"));
}

TEST_F(PrinterTest, UseHandleCannotWriteButItsAllAccessTwinCan) {
  Printer p(use_);
  EXPECT_THROW(p.SetPrinterDataDword(u"VWorkflowDLL", 1), ExceptionPrinterFailure);
  DWORD value = 0;
  EXPECT_FALSE(p.GetPrinterDataDword(u"VWorkflowDLL", value)) << "a refused write leaves nothing";

  // The handle is kept outside the block so that it can be tested after `owner` is destroyed. The
  // value 3 written through it outlives it, because it sits in the printer's data.
  HANDLE twin = nullptr;
  {
    Printer owner(use_);
    twin = owner.CreateAllAccessHandle();
    EXPECT_EQ(owner.CreateAllAccessHandle(), twin) << "made once";
    Printer(twin).SetPrinterDataDword(u"VWorkflowDLL", 3);
  }
  EXPECT_FALSE(Printer::IsValidHandle(twin)) << "the owner closes the twin";
  ASSERT_TRUE(p.GetPrinterDataDword(u"VWorkflowDLL", value));
  EXPECT_EQ(value, 3u);
}

TEST_F(PrinterTest, SeparatorPageFollowsTheSeparatorFile) {
  EXPECT_FALSE(Printer(use_).IsMSSeparatorPageSelected());
  // Absent and empty are separate cases here: the name now exists with an empty string, and the
  // answer must stay false until a real file name is set.
  Printer(admin_).SetPrinterDataString(u"SeparatorFile", u"");
  EXPECT_FALSE(Printer(use_).IsMSSeparatorPageSelected()) << "an empty file selects nothing";
  Printer(admin_).SetPrinterDataString(u"SeparatorFile", u"sysprint.sep");
  EXPECT_TRUE(Printer(use_).IsMSSeparatorPageSelected());
}

TEST_F(PrinterTest, InvalidationRaisesThePrintersGeneration) {
  // The counter belongs to the printer name and not to a handle, so one call through each handle
  // adds 2. Comparing with `before` keeps the test independent of earlier raises, and a name that
  // was never invalidated stays at 0.
  const uint32_t before = Printer::GetDevmodeCacheGeneration(kPrinterName);
  Printer(use_).Invalidate1stLevelDevmodeCache();
  Printer(admin_).Invalidate1stLevelDevmodeCache();
  EXPECT_EQ(Printer::GetDevmodeCacheGeneration(kPrinterName), before + 2);
  EXPECT_EQ(Printer::GetDevmodeCacheGeneration(u"Other printer"), 0u);
}

}  // namespace
