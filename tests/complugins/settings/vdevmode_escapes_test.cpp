// The devmode escapes: single settings of the job's DEVMODE, the paper of a paper
// collection and the printable area, with every size checked before it is read.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "complugins/settings/vdevmode_fixture.h"
#include "platform/workflow/workflow_fixture.h"
#include "settings/vdevmode.h"
#include "v2util/printdriver.h"
#include "v2util/productdata.h"

namespace {

using vdevmode_test::DevmodeBuffer;

// Packs each value into four bytes in the machine's own order, as an escape's caller would pass
// them: Words({5}) is 05 00 00 00. Cases that need a wrong size list their bytes by hand instead.
std::vector<BYTE> Words(std::initializer_list<DWORD> words) {
  std::vector<BYTE> bytes(words.size() * 4);
  size_t i = 0;
  for (DWORD w : words) std::memcpy(bytes.data() + 4 * i++, &w, 4);
  return bytes;
}

// Nests the settings as the reader expects them: 210 holds the media, in which 164 holds width
// (172) and length (173) and 168 the page size. A width of 0 leaves out 164 but keeps 168, giving
// a collection whose page size can be read while its dimensions cannot.
AttributeBytesIndexedList PaperCollection(int widthTenths, int lengthTenths, DWORD pageSize) {
  AttributeBytesIndexedList size;
  size.SetAttributeBytes(172, AttributeBytesDimensionValue(Dimension(widthTenths, kDimensionUnitTenthMillimetre)));
  size.SetAttributeBytes(173, AttributeBytesDimensionValue(Dimension(lengthTenths, kDimensionUnitTenthMillimetre)));
  AttributeBytesIndexedList media;
  if (widthTenths > 0) media.SetAttributeBytes(164, size);
  media.SetAttributeBytes(168, AttributeBytesOptionValue(pageSize));
  AttributeBytesIndexedList paper;
  paper.SetAttributeBytes(210, media);
  return paper;
}

// A PCL 5 printer of KP07 whose job asks for edge-to-edge printing (which the printable
// area ignores), at 300 dpi on a custom paper that KP07's margin table does not list.
class DevmodeEscapes : public workflow_test::WorkflowPrinter {
 protected:
  // Settings 5, 6 and 7 hold an option, an integer and a boolean, so each code can be tried on the
  // right type and on a wrong one. Collection 479 and setting 99 are left out on purpose and stand
  // for absent values.
  void SetUp() override {
    DefinePrinter("KP07", {});
    PrintDriver::SetDriverCapabilityWord(admin_, 0x80);
    ASSERT_TRUE(product_.LoadFromFolder(ProductData::FindModelFolder("", "KP07")));
    DEVMODEW* dm = dm_.devmode();
    dm->dmPaperSize = 256;
    dm->dmPaperWidth = dm->dmPaperLength = 1000;
    dm->dmOrientation = 1;
    dm->dmPrintQuality = dm->dmYResolution = 300;
    AttributeBytesIndexedList settings;
    settings.SetAttributeBytes(5, AttributeBytesOptionValue(5010));
    settings.SetAttributeBytes(6, AttributeBytesIntegerValue(-7));
    settings.SetAttributeBytes(7, AttributeBytesBooleanValue(true));
    settings.SetAttributeBytes(311, AttributeBytesOptionValue(8011));
    settings.SetAttributeBytes(477, PaperCollection(2100, 2970, 6436));
    settings.SetAttributeBytes(478, PaperCollection(0, 0, 6430));
    vdevmode_test::WriteBag(dm_.part(), {{1, vdevmode_test::SettingsBlob(settings).bytes()}});
    // The escape finds the job by following pointers from the surface to the DEVOBJ and on to the
    // DEVMODE. All three are members of the fixture, so the pointers stay valid for the whole
    // test.
    devobj_.hPrinter = use_;
    devobj_.pPublicDM = dm;
    surface_.dhpdev = reinterpret_cast<DHPDEV>(&devobj_);
  }

  ProductData product_;
  DevmodeBuffer dm_ = DevmodeBuffer::WithPart();
  DEVOBJ devobj_{};
  SURFOBJ surface_{};
};

TEST_F(DevmodeEscapes, AnswerAndOutputOfEveryCode) {
  constexpr LONG kFail = E_FAIL, kNotHandled = E_NOTIMPL;
  struct Case {
    const char* name;
    DWORD code;
    std::vector<BYTE> in;
    DWORD outSize;
    LONG answer;
    std::vector<BYTE> out;  // the output after the call (0xA5 where untouched)
  };
  const std::vector<BYTE> untouched4(4, 0xA5);
  // Sizes come back in one LONG, length in the high word and width in the low. The page of 800 by
  // 900 loses 150 each way and gives 650 and 750. Its 7-byte input is the same two numbers, 0x320
  // and 0x384, without the last byte. Codes that answer directly give 5001 or 0 for an absent
  // setting, so a caller cannot tell an absent integer from a stored 0.
  const std::vector<Case> cases = {
      {"option to output", 0xF4357568, Words({5}), 4, 1, Words({5010})},
      {"option, output of 3 bytes", 0xF4357568, Words({5}), 3, kFail, {0xA5, 0xA5, 0xA5}},
      {"option absent", 0xF4357568, Words({99}), 4, kFail, untouched4},
      {"option, input of 3 bytes", 0xF4357568, {5, 0, 0}, 4, kFail, untouched4},
      {"integer to output", 0xF4357569, Words({6}), 4, 1, Words({static_cast<DWORD>(-7)})},
      {"integer of an option setting", 0xF4357569, Words({5}), 4, kFail, untouched4},
      {"code between them", 0xF435756A, Words({5}), 4, kNotHandled, untouched4},
      {"boolean to one byte", 0xF435756B, Words({7}), 4, 1, {1, 0xA5, 0xA5, 0xA5}},
      {"boolean without output", 0xF435756B, Words({7}), 0, kFail, {}},
      {"option as answer", 0xF435756C, Words({5}), 0, 5010, {}},
      {"absent option as answer", 0xF435756C, Words({99}), 0, 5001, {}},
      {"integer as answer", 0xF435756D, Words({6}), 0, -7, {}},
      {"absent integer as answer", 0xF435756D, Words({99}), 0, 0, {}},
      {"paper of collection 477", 0xF435756E, Words({477}), 0, (2970 << 16) | 2100, {}},
      {"collection 478 without a paper size", 0xF435756E, Words({478}), 0, kFail, {}},
      {"paper of collection 479", 0xF435756E, Words({479}), 0, kFail, {}},
      {"boolean as answer", 0xF435756F, Words({7}), 0, 1, {}},
      {"absent boolean as answer", 0xF435756F, Words({99}), 0, 0, {}},
      {"boolean answer, input of 2 bytes", 0xF435756F, {7, 0}, 0, kFail, {}},
      {"page size of collection 477", 0xF4357570, Words({477}), 0, 6436, {}},
      {"page size of collection 478", 0xF4357570, Words({478}), 0, 6430, {}},
      {"page size of collection 479", 0xF4357570, Words({479}), 0, kFail, {}},
      {"printable area, forced past edge-to-edge", 0xF4357571, Words({800, 900}), 0, (750 << 16) | 650, {}},
      {"printable area, input of 7 bytes", 0xF4357571, {0x20, 3, 0, 0, 0x84, 3, 0}, 0, kFail, {}},
      {"code above them", 0xF4357572, Words({5}), 4, kNotHandled, untouched4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VDevmode reader(dm_.devmode());
    std::vector<BYTE> in = c.in;
    // The 0xA5 filling shows which bytes were written: a boolean changes one byte of four, and a
    // refused call changes none.
    std::vector<BYTE> out(c.outSize, 0xA5);
    // The null checks keep the pointers null for empty buffers, since data() of an empty vector
    // need not be null.
    const LONG answer = VDevmode::HandlePrivateEscape(reader, &surface_, c.code, static_cast<DWORD>(in.size()),
                                                      in.empty() ? nullptr : in.data(), c.outSize,
                                                      out.empty() ? nullptr : out.data(), &product_);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(out, c.out);
  }
}

TEST_F(DevmodeEscapes, MissingBuffersAndSettingsAreRefusedNotRead) {
  VDevmode reader(dm_.devmode());
  DWORD out = 0xA5A5A5A5;
  // Each code is told that 8 bytes of input exist, enough even for the two numbers of the
  // printable area, so the size check passes and the null pointer itself has to be refused.
  // 0xF435756A is missing because it is not handled at all.
  for (DWORD code : {0xF4357568u, 0xF4357569u, 0xF435756Bu, 0xF435756Cu, 0xF435756Du, 0xF435756Eu, 0xF435756Fu,
                     0xF4357570u, 0xF4357571u}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(VDevmode::HandlePrivateEscape(reader, &surface_, code, 8, nullptr, 4, &out, &product_), E_FAIL);
  }
  const DWORD feature = 5;
  EXPECT_EQ(VDevmode::HandlePrivateEscape(reader, &surface_, 0xF4357568, 4, &feature, 4, nullptr, &product_), E_FAIL);
  // Checked after all the refused calls, so none of them may have written to the output.
  EXPECT_EQ(out, 0xA5A5A5A5u);

  // A DEVMODE without settings: a present value is needed for the output codes, the
  // answer codes give the empty values.
  DevmodeBuffer empty = DevmodeBuffer::WithPart();
  VDevmode bare(empty.devmode());
  EXPECT_EQ(VDevmode::HandlePrivateEscape(bare, &surface_, 0xF4357568, 4, &feature, 4, &out, &product_), E_FAIL);
  EXPECT_EQ(VDevmode::HandlePrivateEscape(bare, &surface_, 0xF435756C, 4, &feature, 0, nullptr, &product_), 5001);
  // Without product data the page comes back as it was asked for.
  const DWORD page[2] = {800, 900};
  EXPECT_EQ(VDevmode::HandlePrivateEscape(reader, &surface_, 0xF4357571, 8, page, 0, nullptr, nullptr),
            (900 << 16) | 800);
}

}  // namespace
