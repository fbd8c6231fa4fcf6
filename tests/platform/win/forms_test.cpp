// The spooler's forms database: built-in forms in DMPAPER order, user forms that persist,
// and the rules of AddFormW / SetFormW / DeleteFormW.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/state_dir.h"
#include "win/environment.h"
#include "win/kernel.h"
#include "win/spooler.h"

namespace {

// A copy of a FORM_INFO_1W that owns its name. The structure itself only points to the text, and
// Enum's buffer is gone once Enum returns.
struct FormView {
  std::u16string name;
  DWORD flags;
  SIZEL_FORM size;
  RECTL_FORM area;
};

class FormsTest : public ::testing::Test {
 protected:
  // A null printer name opens the print server itself, which is where forms are kept. If this
  // ASSERT fails, googletest skips the test body but still runs TearDown.
  void SetUp() override { ASSERT_TRUE(OpenPrinterW(nullptr, &server_, nullptr)); }
  void TearDown() override { ClosePrinter(server_); }

  // Lists the forms with the usual two calls: the first has no buffer, must fail and gives the
  // size, the second fills a buffer of exactly that size.
  std::vector<FormView> Enum() {
    // 7 is a false count, so the check for 0 shows that the failing call wrote to it.
    DWORD needed = 0, returned = 7;
    EXPECT_FALSE(EnumFormsW(server_, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(returned, 0u);
    std::vector<BYTE> buf(needed);
    EXPECT_TRUE(EnumFormsW(server_, 1, buf.data(), needed, &needed, &returned));
    std::vector<FormView> out;
    auto* forms = reinterpret_cast<FORM_INFO_1W*>(buf.data());
    for (DWORD i = 0; i < returned; ++i)
      out.push_back({forms[i].pName, forms[i].Flags, forms[i].Size, forms[i].ImageableArea});
    return out;
  }

  // Makes a form whose printable area is the full sheet, from 0,0 to cx,cy. Sizes are in
  // thousandths of a millimetre, so A4 is 210000 by 297000. The const_cast only satisfies the
  // structure's non-const name field.
  static FORM_INFO_1W Form(const char16_t* name, LONG cx, LONG cy, DWORD flags = FORM_USER) {
    return FORM_INFO_1W{flags, const_cast<LPWSTR>(name), {cx, cy}, {0, 0, cx, cy}};
  }

  // Takes the form by value, so the table rows and the caller's copy stay as they are whatever the
  // call does with its pointer.
  BOOL Add(FORM_INFO_1W f) { return AddFormW(server_, 1, reinterpret_cast<LPBYTE>(&f)); }

  HANDLE server_ = nullptr;
};

TEST_F(FormsTest, BuiltinFormsComeInDmpaperOrder) {
  auto forms = Enum();
  ASSERT_EQ(forms.size(), 118u);
  struct Expect {
    int dmpaper;
    const char16_t* name;
    LONG cx, cy;
  };
  // Samples spread over the table up to its last entry. Inch sizes are converted exactly: Letter
  // is 8.5 by 11 inches, 215.9 by 279.4 mm, hence 215900 and 279400.
  const Expect cases[] = {
      {1, u"Letter", 215900, 279400},         {5, u"Legal", 215900, 355600},
      {7, u"Executive", 184150, 266700},      {8, u"A3", 297000, 420000},
      {9, u"A4", 210000, 297000},             {11, u"A5", 148000, 210000},
      {13, u"B5 (JIS)", 182000, 257000},      {20, u"Envelope #10", 104775, 241300},
      {27, u"Envelope DL", 110000, 220000},   {28, u"Envelope C5", 162000, 229000},
      {37, u"Envelope Monarch", 98425, 190500}, {41, u"German Legal Fanfold", 215900, 330200},
      {43, u"Japanese Postcard", 100000, 148000}, {70, u"A6", 105000, 148000},
      {88, u"B6 (JIS)", 128000, 182000},      {118, u"PRC Envelope #10 Rotated", 458000, 324000},
  };
  for (const auto& c : cases) {
    // DMPAPER numbers start at 1 and the list at 0, so A4, number 9, is at index 8. One form
    // missing or out of place would shift the ones after it.
    const FormView& f = forms[c.dmpaper - 1];
    EXPECT_EQ(f.name, c.name) << "DMPAPER " << c.dmpaper;
    EXPECT_EQ(f.flags, FORM_BUILTIN);
    EXPECT_EQ(f.size.cx, c.cx) << "DMPAPER " << c.dmpaper;
    EXPECT_EQ(f.size.cy, c.cy) << "DMPAPER " << c.dmpaper;
    EXPECT_EQ(f.area.right, c.cx);
    EXPECT_EQ(f.area.bottom, c.cy);
  }
}

TEST_F(FormsTest, UserFormsAddSetGetDeleteAndPersist) {
  ASSERT_TRUE(Add(Form(u"Receipt 80", 80000, 200000)));
  ASSERT_TRUE(Add(Form(u"Banner", 210000, 900000, FORM_PRINTER)));

  SetLastError(0);
  // Names are compared without regard to case, against user forms here and against built-in ones
  // with "a4" below.
  EXPECT_FALSE(Add(Form(u"receipt 80", 1000, 1000)));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(Add(Form(u"a4", 1000, 1000)));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

  // SetFormW finds the form by its name argument; the name inside the structure does not rename
  // it, as the check after reopening shows.
  FORM_INFO_1W changed = Form(u"ignored", 80000, 300000, FORM_PRINTER);
  std::u16string receipt = u"RECEIPT 80";
  ASSERT_TRUE(SetFormW(server_, receipt.data(), 1, reinterpret_cast<LPBYTE>(&changed)));
  std::u16string a4 = u"A4";
  // Built-in forms can be neither changed nor deleted.
  EXPECT_FALSE(SetFormW(server_, a4.data(), 1, reinterpret_cast<LPBYTE>(&changed)));
  EXPECT_FALSE(DeleteFormW(server_, a4.data()));
  std::u16string none = u"None";
  EXPECT_FALSE(SetFormW(server_, none.data(), 1, reinterpret_cast<LPBYTE>(&changed)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);

  // Reopened: user forms follow the built-in ones, in the order they were added.
  winstub::SetStateDirectory(tamrix_test::CurrentStateDir());
  auto forms = Enum();
  ASSERT_EQ(forms.size(), 120u);
  // Indexes 0 to 117 are the built-in forms, so 118 is the first user form. It keeps the spelling
  // it was added with, although it was changed through "RECEIPT 80".
  EXPECT_EQ(forms[118].name, u"Receipt 80");
  EXPECT_EQ(forms[118].flags, FORM_PRINTER);
  EXPECT_EQ(forms[118].size.cy, 300000);
  EXPECT_EQ(forms[119].name, u"Banner");

  DWORD needed = 0;
  EXPECT_FALSE(GetFormW(server_, receipt.data(), 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetFormW(server_, receipt.data(), 1, buf.data(), needed, &needed));
  EXPECT_EQ(std::u16string(reinterpret_cast<FORM_INFO_1W*>(buf.data())->pName), u"Receipt 80");

  ASSERT_TRUE(DeleteFormW(server_, receipt.data()));
  EXPECT_FALSE(GetFormW(server_, receipt.data(), 1, buf.data(), needed, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);
  // 118 built-in forms and "Banner": only the named form was removed.
  EXPECT_EQ(Enum().size(), 119u);
}

TEST_F(FormsTest, MalformedFormsAreRefused) {
  struct Case {
    FORM_INFO_1W form;
    DWORD error;
  };
  // "Area" has a right edge of 2000 on a sheet 1000 wide, and "Flipped" has its left edge at 500,
  // beyond its right edge at 100. An empty name and a null one give the same error. The built-in
  // flag is reserved, so a caller cannot add a form that carries it.
  const Case cases[] = {
      {Form(u"Zero", 0, 1000), ERROR_INVALID_FORM_SIZE},
      {Form(u"Negative", 1000, -5), ERROR_INVALID_FORM_SIZE},
      {{FORM_USER, const_cast<LPWSTR>(u"Area"), {1000, 1000}, {0, 0, 2000, 1000}}, ERROR_INVALID_FORM_SIZE},
      {{FORM_USER, const_cast<LPWSTR>(u"Flipped"), {1000, 1000}, {500, 0, 100, 1000}}, ERROR_INVALID_FORM_SIZE},
      {Form(u"", 1000, 1000), ERROR_INVALID_FORM_NAME},
      {Form(nullptr, 1000, 1000), ERROR_INVALID_FORM_NAME},
      {Form(u"Builtin flag", 1000, 1000, FORM_BUILTIN), ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(Add(c.form));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_FALSE(AddFormW(server_, 1, nullptr));
  // None of the refused forms got into the list.
  EXPECT_EQ(Enum().size(), 118u);
}

}  // namespace
