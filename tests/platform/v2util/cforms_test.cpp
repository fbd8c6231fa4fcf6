// CForms: the spooler's forms as 292-byte records, lookups by MS id and name, and forms
// added and changed through the object.
#include "v2util/cforms.h"

#include <gtest/gtest.h>

#include "services_fixture.h"
#include "v2util/crc32.h"
#include "v2util/exceptions.h"

namespace {

// Opens form tables on the fixture's printer handles and checks lookups, additions, changes and
// handles that give no table. One object makes the changes and a second, opened afterwards on
// another handle, reads them back, so the addition has to reach the printer and not just the
// object that made it. Counts and checksums taken before the changes are the baseline for those
// taken after.
class CFormsTest : public v2util_test::PrinterFixture {
 protected:
  static FORM_INFO_1W Form(const char16_t* name, DWORD flags, LONG cx, LONG cy) {
    return FORM_INFO_1W{flags, const_cast<LPWSTR>(name), {cx, cy}, {0, 0, cx, cy}};
  }
};

TEST_F(CFormsTest, RecordsFollowTheDatabaseOrder) {
  CForms forms(use_, true);
  ASSERT_GE(forms.GetFormCount(), 118);
  // Sizes are in thousandths of a millimetre, so 215900 x 279400 is 215.9 x 279.4 mm.
  const struct {
    int msId;
    const char16_t* name;
    LONG cx, cy;
  } cases[] = {{1, u"Letter", 215900, 279400}, {9, u"A4", 210000, 297000}};
  for (const auto& c : cases) {
    const CFormRecord* r = forms.GetFormW(c.msId);
    ASSERT_NE(r, nullptr) << c.msId;
    EXPECT_EQ(r->wFormNumber, c.msId);
    EXPECT_EQ(r->dwFlags, FORM_BUILTIN);
    EXPECT_EQ(CXString::FromFixedArray(r->szName), CXString(c.name));
    EXPECT_EQ(r->Size.cx, c.cx);
    EXPECT_EQ(r->Size.cy, c.cy);
    EXPECT_EQ(forms.GetFormW(CXString(c.name).GetUpper()), r) << "names match without case";
  }
  // Valid numbers run from 1 to the form count, so zero, negative numbers and count + 1 must all
  // give null.
  for (int bad : {0, -1, -32768, forms.GetFormCount() + 1}) EXPECT_EQ(forms.GetFormW(bad), nullptr) << bad;
  EXPECT_EQ(forms.GetFormW(CXString(u"No such form")), nullptr);
  // Form n sits at index n - 1, so form 9 is eight records past the start. Comparing pointers also
  // shows that a lookup answers a place in the array, not a copy.
  EXPECT_EQ(forms.GetFormRecords() + 8, forms.GetFormW(9)) << "records are one array";
}

TEST_F(CFormsTest, AddedAndChangedFormsAndTheirChecksum) {
  CForms forms(use_, true);
  const WORD before = forms.GetFormCount();
  const DWORD crcBefore = Crc32::GetCrc(reinterpret_cast<const BYTE*>(forms.GetFormRecords()), before * 292u, 0x534B47B9);

  FORM_INFO_1W added = Form(u"Velto Banner 210 x 900 mm", FORM_USER, 210000, 900000);
  ASSERT_TRUE(forms.AddFormW(use_, &added));
  ASSERT_EQ(forms.GetFormCount(), before + 1);
  const CFormRecord* r = forms.GetFormW(u"Velto Banner 210 x 900 mm");
  ASSERT_NE(r, nullptr);
  // The new form is numbered after the existing ones: with 118 forms before, it becomes 119.
  EXPECT_EQ(r->wFormNumber, before + 1);
  EXPECT_EQ(r->dwFlags, FORM_USER);
  EXPECT_EQ(r->ImageableArea.bottom, 900000);
  EXPECT_FALSE(forms.AddFormW(use_, &added)) << "the name is taken";

  FORM_INFO_1W changed = Form(u"Velto Banner 210 x 900 mm", FORM_PRINTER, 210000, 800000);
  ASSERT_TRUE(forms.SetFormW(use_, u"Velto Banner 210 x 900 mm", &changed));
  // The record is looked up again after the change, so the test does not rely on the earlier
  // pointer staying valid.
  r = forms.GetFormW(u"Velto Banner 210 x 900 mm");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Size.cy, 800000);

  CForms again(admin_, true);
  ASSERT_EQ(again.GetFormCount(), before + 1);
  const DWORD crcAfter =
      Crc32::GetCrc(reinterpret_cast<const BYTE*>(again.GetFormRecords()), again.GetFormCount() * 292u, 0x534B47B9);
  EXPECT_NE(crcAfter, crcBefore);

  FORM_INFO_1W builtin = Form(u"A4", FORM_PRINTER, 1000, 1000);
  EXPECT_FALSE(forms.SetFormW(use_, u"A4", &builtin)) << "built-in forms stay";
  // The refused size was 1000 x 1000, so an unchanged width of 210000 shows that nothing was
  // written before the refusal.
  EXPECT_EQ(forms.GetFormW(9)->Size.cx, 210000);
}

TEST_F(CFormsTest, AnInvalidHandleThrowsUserFailureOrGivesNoForms) {
  EXPECT_THROW(CForms(nullptr, true), ExceptionUserFailure);
  CForms none(INVALID_HANDLE_VALUE, false);
  EXPECT_EQ(none.GetFormCount(), 0);
  EXPECT_EQ(none.GetFormRecords(), nullptr);
  EXPECT_EQ(none.GetFormW(1), nullptr);
}

}  // namespace
