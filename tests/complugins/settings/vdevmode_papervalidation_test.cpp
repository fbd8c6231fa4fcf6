// VDevmode::ValidatePaperSize: the paper fields of a DEVMODE made to agree with one page
// size of the driver's services, found by id, then form name, then size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/applicationfeatureservices.h"
#include "complugins/devmode/msdevmodevaluemapper_fixture.h"
#include "settings/vdevmode.h"
#include "v2util/devicesettings.h"
#include "win/environment.h"
#include "win/spooler.h"

namespace {

using namespace msdevmode_test;
using namespace msmapper_test;

// The four dmFields bits that these tests own. Set replaces just these and Get reports just these,
// so other bits already in the DEVMODE neither get lost nor disturb a comparison.
constexpr DWORD kPaperBits = DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_FORMNAME;

// One set of paper fields, used both as input and as expected result. The form pointer is
// borrowed; expected rows leave it out, which makes it null, so such a row must not be passed to
// Set.
struct Paper {
  int16_t id;
  DWORD fields;
  int16_t width, length;
  const char16_t* form;
};

class PaperValidationTest : public MsDevmodeFixture {
 protected:
  void SetUp() override {
    MsDevmodeFixture::SetUp();
    SetDriver(kPcl5Mono);
  }
  // Overwrites the paper fields, so a table row doesn't inherit what validation wrote for the row
  // before. The name is copied without a terminator: the zero fill supplies it and clears the tail
  // of a longer earlier name, so the name must be shorter than dmFormName.
  void Set(const Paper& p) {
    DEVMODEW* dm = buffer_.dm();
    dm->dmPaperSize = p.id;
    dm->dmFields = (dm->dmFields & ~kPaperBits) | p.fields;
    dm->dmPaperWidth = p.width;
    dm->dmPaperLength = p.length;
    std::memset(dm->dmFormName, 0, sizeof(dm->dmFormName));
    const std::u16string f(p.form);
    std::memcpy(dm->dmFormName, f.data(), f.size() * 2);
  }
  // Leaves the form pointer null; the name has to be read through Form, which returns its own
  // copy.
  Paper Get() {
    const DEVMODEW* dm = buffer_.dm();
    return {dm->dmPaperSize, dm->dmFields & kPaperBits, dm->dmPaperWidth, dm->dmPaperLength, nullptr};
  }
  std::u16string Form() { return CXString::FromFixedArray(buffer_.dm()->dmFormName).str(); }
  // Builds a new reader on each call, after Set has changed the buffer. The services are given the
  // reader's address, so the reader is declared first and destroyed last.
  bool Validate(bool withServices = true) {
    VDevmode reader(buffer_.dm(), true);
    ApplicationFeatureServices services(&reader, printer_);
    return VDevmode::ValidatePaperSize(reader, printer_, buffer_.dm(), withServices ? &services : nullptr);
  }

  DevmodeBuffer buffer_ = FullDevmode();
};

// Each row fails the lookups that come before the one it names. Id 999 is unknown, so "Legal"
// decides and gives id 5, although DM_FORMNAME is not set. With no id and no name, 2970 x 2100
// matches A4 only once turned, and is written back as 2100 x 2970.
TEST_F(PaperValidationTest, FindsThePaperByIdThenFormNameThenSize) {
  struct Case {
    const char* name;
    Paper in;
    Paper out;
    const char16_t* form;
  };
  const std::vector<Case> cases = {
      {"by id", {9, DM_PAPERSIZE, 0, 0, u""}, {9, DM_PAPERSIZE, 2100, 2970}, u"A4"},
      {"by form name", {0, DM_FORMNAME, 0, 0, u"Letter"}, {1, DM_PAPERSIZE | DM_FORMNAME, 2159, 2794}, u"Letter"},
      {"unknown id falls to its name", {999, DM_PAPERSIZE, 0, 0, u"Legal"}, {5, DM_PAPERSIZE, 2159, 3556}, u"Legal"},
      {"by size, turned upright", {0, 0, 2970, 2100, u""}, {9, DM_PAPERSIZE, 2100, 2970}, u"A4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(c.in);
    EXPECT_TRUE(Validate());
    const Paper got = Get();
    EXPECT_EQ(got.id, c.out.id);
    EXPECT_EQ(got.fields, c.out.fields);
    EXPECT_EQ(got.width, c.out.width);
    EXPECT_EQ(got.length, c.out.length);
    if (c.form) {
      EXPECT_EQ(Form(), c.form);
    }
  }
}

// The id field stays DMPAPER_USER while its DM_PAPERSIZE bit is cleared: the width and length bits
// alone then describe the sheet.
TEST_F(PaperValidationTest, CustomSizeKeepsItsIdAndLosesItsName) {
  Set({DMPAPER_USER, DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_FORMNAME, 1234, 2345, u"Odd"});
  EXPECT_TRUE(Validate());
  const Paper got = Get();
  EXPECT_EQ(got.id, DMPAPER_USER);
  EXPECT_EQ(got.fields, DWORD{DM_PAPERWIDTH | DM_PAPERLENGTH});
  EXPECT_EQ(got.width, 1234);
  EXPECT_EQ(got.length, 2345);
  EXPECT_EQ(Form(), u"");
}

// Services whose dictionaries find nothing by size either, in a chosen measurement system.
class NoMatchServices : public ApplicationFeatureServices {
 public:
  NoMatchServices(VDevmode* reader, HANDLE printer, int32_t measurement)
      : ApplicationFeatureServices(reader, printer), measurement_(measurement) {}
  // Closes off the last lookup, the one by size. Lookups by id and form name are inherited, so a
  // test must also supply an id and a name that don't exist.
  PageSizeList GetPageSizesByDimensions(const Dimension&, const Dimension&, bool, bool) override { return {}; }
  ValueId GetMeasurementSystem() override { return ValueId(measurement_); }

 private:
  int32_t measurement_;
};

TEST_F(PaperValidationTest, PaperThatMatchesNothingBecomesTheDefaultOfTheMeasurementSystem) {
  const struct {
    int32_t measurement;
    Paper out;
    const char16_t* form;
  } cases[] = {
      {kMeasurementInch, {1, DM_PAPERSIZE, 2159, 2794}, u"Letter"},
      {kMeasurementMetric, {9, DM_PAPERSIZE, 2100, 2970}, u"A4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.measurement);
    // Id 999, the name "Nowhere" and 1234 x 2345 make all three lookups miss. The input is set
    // again for each row because validation has overwritten it with the default sheet.
    Set({999, DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_FORMNAME, 1234, 2345, u"Nowhere"});
    VDevmode reader(buffer_.dm(), true);
    NoMatchServices services(&reader, printer_, c.measurement);
    EXPECT_TRUE(VDevmode::ValidatePaperSize(reader, printer_, buffer_.dm(), &services));
    const Paper got = Get();
    EXPECT_EQ(got.id, c.out.id);
    EXPECT_EQ(got.fields, c.out.fields) << "the size and form-name bits are dropped";
    EXPECT_EQ(got.width, c.out.width);
    EXPECT_EQ(got.length, c.out.length);
    EXPECT_EQ(Form(), c.form);
  }
}

// With services, id 9 would get A4's 2100 x 2970, as the "by id" row above shows; the width still
// being 100 proves that no lookup took place.
TEST_F(PaperValidationTest, WithoutServicesNothingIsFoundOrChanged) {
  Set({9, DM_PAPERSIZE, 100, 200, u"x"});
  EXPECT_FALSE(Validate(false));
  const Paper got = Get();
  EXPECT_EQ(got.id, 9);
  EXPECT_EQ(got.width, 100);
}


// The spreadsheet application names built-in forms past Windows' own papers by their
// numbers; with device setting 720 on, such a paper becomes the country's default sheet.
// Without services nothing else changes, so the correction shows alone.
TEST_F(PaperValidationTest, SpreadsheetPaperPastWindowsPapersBecomesTheCountrysSheet) {
  // Forms 119 (a printer form) and 120 (a user's form) follow the 118 built-in ones.
  FORM_INFO_1W form{};
  // Form sizes are in thousandths of a millimetre, so this sheet is 100 x 150 mm. The printer form
  // has to be added before the user's form, since the order decides which becomes 119 and which
  // 120.
  form.Size = {100000, 150000};
  form.ImageableArea = {0, 0, 100000, 150000};
  std::u16string printerForm = u"Printer Sheet", userForm = u"My Sheet";
  form.Flags = FORM_PRINTER;
  form.pName = printerForm.data();
  ASSERT_TRUE(AddFormW(admin_, 1, reinterpret_cast<LPBYTE>(&form)));
  form.Flags = FORM_USER;
  form.pName = userForm.data();
  ASSERT_TRUE(AddFormW(admin_, 1, reinterpret_cast<LPBYTE>(&form)));
  // The name goes into the private part of the DEVMODE and must be saved there, because Validate
  // reads it through a reader of its own.
  const auto setApplication = [&](const char16_t* name) {
    VDevmode reader(buffer_.dm(), true);
    reader.LoadPropertyBag();
    ASSERT_TRUE(reader.SetProperty(VDevmodePropertyId::ApplicationFileName, ByteBuffer(CXString(name))));
    ASSERT_TRUE(reader.SavePropertyBag());
  };
  const auto setCorrection = [&](bool on) {
    AttributeBytesIndexedList device;
    device.SetAttributeBytes(720, AttributeBytesBooleanValue(on));
    DeviceSettingsManager::StoreDeviceSettings(admin_, device);
  };
  struct Case {
    const char* name;
    bool correction;
    const char16_t* application;
    uint32_t country;
    int16_t paper;
    int16_t expected;
  };
  // The first two rows differ only in country: 119 becomes 9 (A4) for 49 and 1 (Letter) for 1. The
  // other rows each change one condition of the first row and keep their id; 118 is the last
  // built-in form, so it marks the lower boundary.
  const Case cases[] = {
      {"printer form, metric country", true, u"excel.exe", 49, 119, 9},
      {"printer form, inch country", true, u"excel.exe", 1, 119, 1},
      {"user's form stays", true, u"excel.exe", 49, 120, 120},
      {"correction off", false, u"excel.exe", 49, 119, 119},
      {"another application", true, u"winword.exe", 49, 119, 119},
      {"a Windows paper stays", true, u"excel.exe", 49, 118, 118},
  };
  const winstub::Environment saved = winstub::CurrentEnvironment();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setCorrection(c.correction);
    setApplication(c.application);
    winstub::Environment env = winstub::CurrentEnvironment();
    env.countryCode = c.country;
    winstub::SetEnvironment(env);
    Set({c.paper, DM_PAPERSIZE, 2100, 2970, u""});
    // The result is false even in the rows where the id is corrected: it tells whether a page size
    // was found, not whether the DEVMODE changed.
    EXPECT_FALSE(Validate(false));
    EXPECT_EQ(Get().id, c.expected);
  }
  // Undoes the country code left by the last row.
  winstub::SetEnvironment(saved);
}

}  // namespace
