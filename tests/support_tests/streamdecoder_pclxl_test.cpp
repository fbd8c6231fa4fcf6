// PCL XL sessions: operators, attributes of each data type, embedded data, images.
#include <gtest/gtest.h>

#include "pclencode.h"
#include "support/streamdecoder.h"

namespace tamrix_test {
namespace {

using enc::Append;

// The escape sequence that ends the current language and returns the stream to PJL. Session puts
// it before the first PJL line, after EndSession and at the very end, so PJL can be recognised on
// both sides of the binary part.
const std::string kUel = "\x1B%-12345X";

// A job around `body`: PJL switch, stream header, BeginSession (600 dpi) and OpenDataSource
// as the plug-in writes them, then CloseDataSource and EndSession.
Bytes Session(const Bytes& body) {
  Bytes b;
  // The leading ")" announces low-byte-first binary data, and the newline after the comment text
  // ends the stream header. The next byte is already a binary tag.
  Append(b, kUel + "@PJL JOB\n@PJL ENTER LANGUAGE=PCLXL\n) HP-PCL XL;2;0;Comment test\n");
  // Values come before the attribute they belong to, and attributes before their operator. 0xD1
  // opens a pair of 16-bit numbers, so 58 02 58 02 is 0x0258 twice, or 600 by 600, and F8 89 names
  // it UnitsPerMeasure. The closing 0x41 is BeginSession, which takes the attributes gathered so
  // far.
  Append(b, Bytes{0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0xC0, 0x00, 0xF8, 0x86, 0xC0, 0x03, 0xF8, 0x8F, 0x41});
  Append(b, Bytes{0xC0, 0x00, 0xF8, 0x88, 0xC0, 0x01, 0xF8, 0x82, 0x48});
  Append(b, body);
  Append(b, Bytes{0x49, 0x42});
  // The trailing EOJ lets tests check that the decoder found its way back to PJL after the
  // session, even when `body` was malformed.
  Append(b, kUel + "@PJL EOJ\n" + kUel);
  return b;
}

// Operator names in stream order. PJL lines and the stream header are items too, so they are
// filtered out here.
std::vector<std::string> OperatorNames(const DecodedStream& s) {
  std::vector<std::string> r;
  for (const auto& it : s.items) {
    if (it.kind == ItemKind::XlOperator) r.push_back(it.xl.name);
  }
  return r;
}

TEST(PclXlSession, DecodesThePlugInsPageSetup) {
  Bytes matrix(384);
  // Even positions hold the low byte of the index and odd ones ESC. The decoder therefore has to
  // skip the matrix by its stated length, since looking for an ESC would end the session early.
  for (size_t i = 0; i < matrix.size(); ++i) matrix[i] = static_cast<uint8_t>(i % 2 ? 0x1B : i);  // ESC bytes inside
  // The matrix size is 0x10 by 0x18, that is 16 x 24 = 384 one-byte cells. The length after 0xFA
  // is four bytes, low byte first: 80 01 00 00 = 0x180 = 384. It has to equal matrix.size(), or
  // the decoder would take matrix bytes for tags or swallow the operators that follow.
  Bytes body{0xC0, 0x00, 0xF8, 0x22, 0xD1, 0x10, 0x00, 0x18, 0x00, 0xF8, 0x32,
             0xC0, 0x02, 0xF8, 0x33, 0x6D, 0xFA, 0x80, 0x01, 0x00, 0x00};
  Append(body, matrix);
  // The media size is sent by name, as a byte array whose own length is a tagged 16-bit value: C1
  // 02 00 means the two characters of "A4".
  Append(body, Bytes{0xC0, 0x01, 0xF8, 0x28, 0xC0, 0x02, 0xF8, 0x26, 0xC8, 0xC1, 0x02,
                     0x00, 'A',  '4',  0xF8, 0x25, 0xC0, 0x00, 0xF8, 0x34, 0x43});
  Append(body, Bytes{0xD5, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0xF8, 0x2B, 0x77});
  Append(body, Bytes{0xC0, 0x02, 0xF8, 0x03, 0x6A});
  // 0x0010 is the length of "ImageAssist=true", 16 characters. Changing the text means changing
  // this count.
  Append(body, Bytes{0xC8, 0xC1, 0x10, 0x00});
  Append(body, std::string("ImageAssist=true"));
  Append(body, Bytes{0xF8, 0x81, 0x47});
  // Signed values in two's complement: A6 FF is 0xFFA6 = -90 for the angle, and the pair 10 00, F0
  // FF is (16, -16) for the origin.
  Append(body, Bytes{0xC3, 0xA6, 0xFF, 0xF8, 0x29, 0x76, 0xD3, 0x10, 0x00, 0xF0, 0xFF, 0xF8, 0x2A, 0x75});
  Append(body, Bytes{0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44});
  DecodedStream s = Decode(Session(body));
  ASSERT_TRUE(s.ok()) << s.Dump();
  EXPECT_EQ(OperatorNames(s),
            (std::vector<std::string>{"BeginSession", "OpenDataSource", "SetHalftoneMethod", "BeginPage",
                                      "SetPageScale", "SetColorSpace", "Comment", "SetPageRotation", "SetPageOrigin",
                                      "EndPage", "CloseDataSource", "EndSession"}));
  EXPECT_EQ(s.FindPjl("ENTER")[0]->pjl.Value("LANGUAGE"), "PCLXL");
  const XlOperator& session = *s.Operators("BeginSession")[0];
  EXPECT_EQ(session.Find("UnitsPerMeasure")->value.numbers, (std::vector<double>{600, 600}));
  EXPECT_EQ(session.Find("ErrorReport")->value.Num(), 3);
  const XlOperator& ht = *s.Operators("SetHalftoneMethod")[0];
  EXPECT_EQ(ht.Find("DitherMatrixSize")->value.numbers, (std::vector<double>{16, 24}));
  EXPECT_EQ(ht.Find("DitherMatrixDepth")->value.Num(), 2);
  // The embedded bytes belong to the operator before them and not to an attribute, so they are
  // compared through `data`.
  EXPECT_EQ(ht.data, matrix);
  const XlOperator& page = *s.Operators("BeginPage")[0];
  EXPECT_EQ(page.Find("MediaSize")->value.Text(), "A4");
  EXPECT_EQ(page.Find("MediaSource")->value.Num(), 2);
  EXPECT_NE(page.Find("SimplexPageMode"), nullptr);
  EXPECT_EQ(s.Operators("SetPageScale")[0]->Find("PageScale")->value.numbers, (std::vector<double>{1.0, 1.0}));
  EXPECT_EQ(s.Operators("Comment")[0]->Find("CommentData")->value.Text(), "ImageAssist=true");
  EXPECT_EQ(s.Operators("SetPageRotation")[0]->Find("PageAngle")->value.Num(), -90);
  EXPECT_EQ(s.Operators("SetPageOrigin")[0]->Find("PageOrigin")->value.numbers, (std::vector<double>{16, -16}));
  EXPECT_EQ(s.Operators("EndPage")[0]->Find("PageCopies")->value.Num(), 1);
  // No image was sent, so this page counts because of its BeginPage and EndPage alone.
  EXPECT_EQ(s.pages.size(), 1u);
  EXPECT_EQ(s.FindPjl("EOJ").size(), 1u);
}

TEST(PclXlSession, ReadsEveryDataType) {
  struct Case {
    // The type tag and payload only; the loop below adds the attribute and the operator.
    Bytes value;
    XlType type;
    std::vector<double> numbers;
  };
  // Multi-byte numbers are low byte first: C1 34 12 is 0x1234, and the real 00 00 C0 3F is
  // 0x3FC00000 = 1.5. An array has a tagged element count before its elements, so C9 C1 02 00
  // announces two 16-bit numbers, and a count of 0 gives an empty list. Pairs hold two numbers and
  // boxes four, with no count. The rows with FF bytes tell signed from unsigned: four of them are
  // 4294967295 under 0xCA but -1 under 0xCC.
  const Case cases[] = {
      {{0xC0, 0x7F}, XlType::UByte, {127}},
      {{0xC1, 0x34, 0x12}, XlType::UInt16, {0x1234}},
      {{0xC2, 0x78, 0x56, 0x34, 0x12}, XlType::UInt32, {0x12345678}},
      {{0xC3, 0xFE, 0xFF}, XlType::SInt16, {-2}},
      {{0xC4, 0xFE, 0xFF, 0xFF, 0xFF}, XlType::SInt32, {-2}},
      {{0xC5, 0x00, 0x00, 0xC0, 0x3F}, XlType::Real32, {1.5}},
      {{0xC8, 0xC0, 0x03, 'a', 'b', 'c'}, XlType::UByteArray, {'a', 'b', 'c'}},
      {{0xC9, 0xC1, 0x02, 0x00, 0x01, 0x00, 0x02, 0x01}, XlType::UInt16Array, {1, 0x0102}},
      {{0xCA, 0xC0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, XlType::UInt32Array, {4294967295.0}},
      {{0xCB, 0xC0, 0x02, 0xFF, 0xFF, 0x05, 0x00}, XlType::SInt16Array, {-1, 5}},
      {{0xCC, 0xC0, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, XlType::SInt32Array, {-1}},
      {{0xCD, 0xC0, 0x01, 0x00, 0x00, 0x80, 0xBF}, XlType::Real32Array, {-1.0}},
      {{0xC8, 0xC0, 0x00}, XlType::UByteArray, {}},
      {{0xD0, 0x01, 0x02}, XlType::UByteXy, {1, 2}},
      {{0xD1, 0x01, 0x00, 0x02, 0x00}, XlType::UInt16Xy, {1, 2}},
      {{0xD2, 0x01, 0, 0, 0, 0x02, 0, 0, 0}, XlType::UInt32Xy, {1, 2}},
      {{0xD3, 0xFF, 0xFF, 0x02, 0x00}, XlType::SInt16Xy, {-1, 2}},
      {{0xD4, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0}, XlType::SInt32Xy, {-1, 2}},
      {{0xD5, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}, XlType::Real32Xy, {1, 2}},
      {{0xE0, 1, 2, 3, 4}, XlType::UByteBox, {1, 2, 3, 4}},
      {{0xE1, 1, 0, 2, 0, 3, 0, 4, 0}, XlType::UInt16Box, {1, 2, 3, 4}},
      {{0xE2, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}, XlType::UInt32Box, {1, 2, 3, 4}},
      {{0xE3, 0xFF, 0xFF, 2, 0, 3, 0, 0xFC, 0xFF}, XlType::SInt16Box, {-1, 2, 3, -4}},
      {{0xE4, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}, XlType::SInt32Box, {-1, 2, 3, 4}},
      {{0xE5, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40}, XlType::Real32Box, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    Bytes body = c.value;
    Append(body, Bytes{0xF8, 0x4C, 0x85});  // Point, NewPath
    DecodedStream s = Decode(Session(body));
    ASSERT_TRUE(s.ok()) << s.Dump();
    const XlOperator& op = *s.Operators("NewPath").at(0);
    ASSERT_EQ(op.attributes.size(), 1u);
    EXPECT_EQ(op.attributes[0].name, "Point");
    // The tag is cast to int because a byte would otherwise be printed as a character in the
    // failure message.
    EXPECT_EQ(op.attributes[0].value.type, c.type) << int(c.value[0]);
    EXPECT_EQ(op.attributes[0].value.numbers, c.numbers) << int(c.value[0]);
  }
  // Two-byte attribute ids and ids without a name.
  DecodedStream s = Decode(Session({0xC0, 0x01, 0xF9, 0x4C, 0x00, 0xC0, 0x02, 0xF8, 0xEE, 0x85}));
  ASSERT_TRUE(s.ok()) << s.Dump();
  // 0xF9 carries a two-byte id, low byte first, so 4C 00 is the same Point as F8 4C. An id that
  // has no name still decodes without an error and is shown by its number.
  EXPECT_EQ(s.Operators("NewPath")[0]->attributes[0].name, "Point");
  EXPECT_EQ(s.Operators("NewPath")[0]->attributes[1].name, "Attr_0xEE");
}

// Builds BeginImage / ReadImage blocks / EndImage for a 1-bit gray image. The delta-row seed
// is zero at BeginImage and carries from one delta-row block to the next.
Bytes ImageOps(const std::vector<Bytes>& rows, uint16_t width, const std::vector<int>& blockModes) {
  Bytes b;
  enc::SInt16Xy(b, 100, 200, 0x4C);
  b.push_back(0x6B);  // SetCursor
  enc::UByte(b, 0, 0x64);
  enc::UByte(b, 0, 0x62);
  enc::UInt16(b, width, 0x6C);
  // 0x6B is an attribute id here, while the bare 0x6B pushed above is an operator. The two number
  // spaces overlap, and only the tag in front of an attribute id tells them apart.
  enc::UInt16(b, static_cast<uint16_t>(rows.size()), 0x6B);
  enc::UInt16Xy(b, width * 2, static_cast<uint16_t>(rows.size() * 2), 0x67);
  b.push_back(0xB0);
  // The division has to come out even, or the last rows would never be sent: 12 rows in 3 blocks
  // gives 4 each. `blockModes` and `rows` must not be empty, because of this division and the use
  // of rows[0] below.
  size_t per = rows.size() / blockModes.size();
  Bytes seed(rows[0].size(), 0);
  for (size_t k = 0; k < blockModes.size(); ++k) {
    int mode = blockModes[k];
    Bytes data;
    for (size_t r = k * per; r < (k + 1) * per; ++r) {
      // Only delta-row blocks move the seed on. With modes 3, 1, 3 and four rows a block, row 8 is
      // encoded against row 3, the last delta row, and not against row 7 from the run-length
      // block. The decoder has to keep its seed by the same rule.
      if (mode == 3) {
        Bytes d = enc::DeltaRow(rows[r], seed);
        // Each delta row is preceded by its byte count in two bytes, since encoded rows differ in
        // length. These rows are not padded.
        enc::Le(data, d.size(), 2);
        Append(data, d);
        seed = rows[r];
      } else {
        Bytes padded = rows[r];
        // Rounds the row up to a multiple of four bytes: 3 becomes (3 + 3) / 4 * 4 = 4, and 4
        // stays 4.
        padded.resize((padded.size() + 3) / 4 * 4, 0);
        Append(data, padded);
      }
    }
    // Packs the block as a whole after padding, so the pad bytes are part of the compressed data
    // and a run may cross from one row into the next.
    if (mode == 1) data = enc::PackBits(data);
    // The start line counts from the top of the image, so the third block of four rows begins at
    // 8.
    enc::UInt16(b, static_cast<uint16_t>(k * per), 0x6D);
    enc::UInt16(b, static_cast<uint16_t>(per), 0x63);
    enc::UByte(b, static_cast<uint8_t>(mode), 0x65);
    b.push_back(0xB1);
    // The data has to follow ReadImage directly, as embedded data belongs to the operator just
    // before it.
    enc::Data(b, data);
  }
  b.push_back(0xB2);
  return b;
}

TEST(PclXlImage, RebuildsRowsInEachCompression) {
  const uint16_t width = 21;  // 3 bytes, padded to 4 in uncompressed and RLE data
  auto rows = enc::Picture(12, 3, 11);
  // Each compression alone, then a mix, then two plans for the delta seed: carried across
  // neighbouring blocks, and across a run-length block in between. One or three blocks both divide
  // the 12 rows evenly.
  const std::vector<std::vector<int>> plans = {{0}, {1}, {3}, {0, 1, 3}, {3, 3, 3}, {3, 1, 3}};
  for (const auto& plan : plans) {
    // The body has no BeginPage. The image and the EndPage after it are enough to make one page.
    Bytes body = ImageOps(rows, width, plan);
    Append(body, Bytes{0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44});
    DecodedStream s = Decode(Session(body));
    ASSERT_TRUE(s.ok()) << s.Dump();
    ASSERT_EQ(s.pages.size(), 1u);
    ASSERT_EQ(s.pages[0].images.size(), 1u);
    const RasterImage& im = s.pages[0].images[0];
    EXPECT_TRUE(im.pclxl);
    EXPECT_EQ(im.x, 100);
    EXPECT_EQ(im.y, 200);
    EXPECT_EQ(im.width, width);
    EXPECT_EQ(im.destWidth, width * 2u);
    // The rebuilt rows are 3 bytes long again, so this also fails if the pad byte is left on.
    EXPECT_EQ(im.rows, rows) << "plan starting " << plan[0] << " with " << plan.size() << " blocks";
  }
}

// A landscape page (BeginPage Orientation 1) is the sheet turned a quarter clockwise: its
// origin at the sheet's bottom left corner, X running up the sheet, Y to the right. An image
// at (100, 200) in a session of 600 units an inch has its pixel (0, 0) at sheet (200,
// H - 1 - 100), H the sheet's length in dots: 6600 on Letter, 7016 on A4 (297 mm).
TEST(PclXlImage, LandscapeImagesRunUpTheSheet) {
  const std::vector<Bytes> rows = {{0x7F}, {0xFE}};  // in gray a 0 bit is black: pixels 0 and 7
  const struct {
    const char* what;
    Bytes media;
    // Letter is 11 x 600 = 6600 dots. A4 is 297 / 25.4 x 600 = 7015.7, rounded to 7016.
    uint32_t length;
  } cases[] = {
      {"Letter by enumeration", {0xC0, 0x00, 0xF8, 0x25}, 6600},
      {"A4 by name", {0xC8, 0xC0, 0x02, 'A', '4', 0xF8, 0x25}, 7016},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The media attribute has to stand before BeginPage in the stream, so the body starts with it
    // and the operator is pushed after the orientation.
    Bytes body = c.media;
    enc::UByte(body, 1, 0x28);  // Orientation: landscape
    body.push_back(0x43);       // BeginPage
    Append(body, ImageOps(rows, 8, {0}));
    Append(body, Bytes{0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44});
    const DecodedStream s = Decode(Session(body));
    ASSERT_TRUE(s.ok()) << s.Dump();
    ASSERT_EQ(s.pages.size(), 1u);
    // Taller than both papers, so a wrong sheet length shows up as a misplaced dot and not as one
    // clipped away.
    const Bitmap sheet = s.pages[0].Compose(5100, 7100);
    // Two dots, although ImageOps asks for a destination twice the image's size: the composed page
    // is expected to have one dot for each source pixel.
    EXPECT_EQ(sheet.CountSet(), 2u);
    EXPECT_TRUE(sheet.Get(200, c.length - 1 - 100));
    // Pixel 7 of row 1 is at page (107, 201), so it lands one dot to the right of pixel 0 and
    // seven dots further up: (201, 6492) on Letter.
    EXPECT_TRUE(sheet.Get(201, c.length - 1 - 107));
  }
}

// SetColorSpace with ColorSpace and, when `palette` is not empty, an 8-bit palette.
Bytes ColorSpace(uint8_t space, const Bytes& palette = {}) {
  Bytes b;
  enc::UByte(b, space, 0x03);
  // Without a palette both palette attributes are left out, which is how the tests select a colour
  // space that has none.
  if (!palette.empty()) {
    enc::UByte(b, 2, 0x02);  // PaletteDepth 8-bit
    // The count is a single byte, so a palette can have at most 255 bytes here; a longer one would
    // be sent with a truncated length.
    Append(b, Bytes{0xC8, 0xC0, static_cast<uint8_t>(palette.size())});
    Append(b, palette);
    enc::Attr(b, 0x06);
  }
  b.push_back(0x6A);
  return b;
}

// One uncompressed image row at (0,0): ColorDepth `depth` (0 1-bit, 1 4-bit, 2 8-bit) and
// ColorMapping `mapping` (0 direct, 1 indexed).
Bytes OneRowImage(uint8_t depth, uint8_t mapping, uint16_t width, const Bytes& row) {
  Bytes b;
  enc::SInt16Xy(b, 0, 0, 0x4C);
  b.push_back(0x6B);
  enc::UByte(b, mapping, 0x64);
  enc::UByte(b, depth, 0x62);
  enc::UInt16(b, width, 0x6C);
  enc::UInt16(b, 1, 0x6B);
  b.push_back(0xB0);
  enc::UInt16(b, 0, 0x6D);
  enc::UInt16(b, 1, 0x63);
  enc::UByte(b, 0, 0x65);
  // Overrides the four-byte padding that ImageOps relies on, so a row of 1, 3 or 6 bytes can be
  // sent as it is.
  enc::UByte(b, 1, 0x6E);  // PadBytesMultiple 1
  b.push_back(0xB1);
  enc::Data(b, row);
  b.push_back(0xB2);
  return b;
}

// Complete operators without attributes, ready to be joined to other pieces with Cat.
const Bytes kPushGS{0x61}, kPopGS{0x60}, kBeginPage{0x43}, kEndPage{0x44};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) Append(b, p);
  return b;
}

// The ink of the page's first row, '#' for ink and '.' for paper.
std::string InkRow(const DecodedPage& page, uint32_t width) {
  // The image has to start at the sheet's corner, as OneRowImage puts it, because only the top row
  // is composed.
  std::string r;
  Bitmap bm = page.Compose(width, 1);
  for (uint32_t x = 0; x < width; ++x) r += bm.Get(x, 0) ? '#' : '.';
  return r;
}

TEST(PclXlImage, RgbImagesUseThreeComponents) {
  // Two pixels of three 8-bit components make the 6-byte row.
  DecodedStream s = Decode(Session(Cat({ColorSpace(2), OneRowImage(2, 0, 2, {1, 2, 3, 4, 5, 6})})));
  ASSERT_TRUE(s.ok()) << s.Dump();
  ASSERT_EQ(s.pages.size(), 1u);  // the session ends without EndPage: the marked page still counts
  const RasterImage& im = s.pages[0].images.at(0);
  EXPECT_EQ(im.bitsPerPixel, 24u);
  EXPECT_EQ(im.rows.at(0), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(InkRow(s.pages[0], 2), "##");  // composed by luminance: both pixels are nearly black
}

TEST(PclXlImage, PixelsAreReadThroughTheColourSpaceAndPalette) {
  const Bytes levels4{0x0F, 0x78, 0x9A};  // 4-bit pixels 0, 15, 7, 8, 9, 10
  struct Case {
    const char* name;
    Bytes prelude;
    uint8_t depth, mapping;
    uint16_t width;
    Bytes row;
    std::string ink;
  };
  // Ink means a level below the midpoint: 127 is ink and 128 is paper, and at 4 bits 7 is ink and
  // 8 is paper. For direct gray, 0xA0 is 10100000, so the two 1 bits stay paper. In the 16-entry
  // palette only entries 8, 10 and 15 are black, so pixels 0, 15, 7, 8, 9, 10 give ".#.#.#". In
  // the PopGS case the palette {255, 0}, set between the two save and restore pairs, has to be the
  // one in force for the image.
  const Case cases[] = {
      {"default_gray_direct_1bit_0_is_black", {}, 0, 0, 8, {0x0F}, "####...."},
      {"gray_direct_1bit", ColorSpace(1), 0, 0, 8, {0xA0}, ".#.#####"},
      {"indexed_black_then_white", ColorSpace(1, {0, 255}), 0, 1, 8, {0x0F}, "####...."},
      {"indexed_white_then_black", ColorSpace(1, {255, 0}), 0, 1, 8, {0x0F}, "....####"},
      {"indexed_levels_at_the_midpoint", ColorSpace(1, {127, 128}), 0, 1, 4, {0x50}, "#.#."},
      {"gray_direct_8bit_midpoint", ColorSpace(1), 2, 0, 4, {0, 127, 128, 255}, "##.."},
      {"gray_direct_4bit", ColorSpace(1), 1, 0, 6, levels4, "#.#..."},
      {"gray_indexed_4bit", ColorSpace(1, {255, 255, 255, 255, 255, 255, 255, 255, 0, 255, 0, 255, 255, 255, 255, 0}),
       1, 1, 6, levels4, ".#.#.#"},
      {"popgs_restores_the_palette",
       Cat({kPushGS, ColorSpace(1, {0, 255}), kPopGS, ColorSpace(1, {255, 0}), kPushGS, ColorSpace(1), kPopGS}),
       0,
       1,
       4,
       {0x30},
       "..##"},
      {"beginpage_resets_the_palette", Cat({ColorSpace(1, {255, 0}), kEndPage, kBeginPage}), 0, 0, 4, {0x30}, "##.."},
  };
  for (const auto& c : cases) {
    DecodedStream s = Decode(Session(Cat({c.prelude, OneRowImage(c.depth, c.mapping, c.width, c.row), kEndPage})));
    ASSERT_TRUE(s.ok()) << c.name << "\n" << s.Dump();
    // Has to stop the test, since back() on an empty list is undefined.
    ASSERT_FALSE(s.pages.empty()) << c.name;
    EXPECT_EQ(InkRow(s.pages.back(), c.width), c.ink) << c.name;  // the image is on the last page
  }
}

// Images land on the sheet at the cursor from the page origin: the sheet's corner after
// BeginPage and SetPageDefaultCTM, moved by SetPageOrigin, saved and restored with the
// graphics state.
TEST(PclXlImage, ImagesLandAtTheCursorFromThePageOrigin) {
  const auto origin = [](int16_t x, int16_t y) {
    Bytes b;
    enc::SInt16Xy(b, x, y, 0x2A);
    b.push_back(0x75);  // SetPageOrigin
    return b;
  };
  const Bytes defaultCtm{0x74};
  // The expected place is the page origin plus the cursor (100, 200) set by ImageOps. Origins add
  // up: moved twice gives 100 + 50 + 10 = 160 and 200 + 60 - 20 = 240.
  const struct {
    const char* what;
    Bytes prelude;
    int32_t x, y;
  } cases[] = {
      {"the sheet's corner", {}, 100, 200},
      {"a moved origin", origin(50, 60), 150, 260},
      {"moved twice", Cat({origin(50, 60), origin(10, -20)}), 160, 240},
      {"the default CTM puts it back", Cat({origin(50, 60), defaultCtm}), 100, 200},
      {"PopGS restores it", Cat({origin(50, 60), kPushGS, defaultCtm, kPopGS}), 150, 260},
      {"a new page starts at the corner", Cat({origin(50, 60), kEndPage, kBeginPage}), 100, 200},
  };
  const std::vector<Bytes> rows(4, Bytes{0xF0});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedStream s = Decode(Session(Cat({c.prelude, ImageOps(rows, 8, {0}), kEndPage})));
    ASSERT_TRUE(s.ok()) << s.Dump();
    ASSERT_FALSE(s.pages.empty());
    // The case that starts a new page yields two pages, and the image is on the last.
    const RasterImage& im = s.pages.back().images.at(0);
    EXPECT_EQ(im.x, c.x);
    EXPECT_EQ(im.y, c.y);
  }
}

TEST(PclXlImage, ShortOrMalformedPalettesAreReported) {
  struct Case {
    const char* name;
    Bytes body;
  };
  // Built by hand because ColorSpace writes only the 8-bit palette depth.
  Bytes wrongDepth;
  enc::UByte(wrongDepth, 1, 0x03);
  enc::UByte(wrongDepth, 0, 0x02);  // PaletteDepth 1-bit
  Append(wrongDepth, Bytes{0xC8, 0xC0, 0x02, 0, 255});
  enc::Attr(wrongDepth, 0x06);
  wrongDepth.push_back(0x6A);
  // The short palette is reported for its length: the 4-bit pixels are 0 and 1, both within its
  // two entries, but that depth can address 16. The RGB palette has 4 bytes, which is not a
  // multiple of 3.
  const Case cases[] = {
      {"indexed_without_palette", Cat({ColorSpace(1), OneRowImage(0, 1, 8, {0x0F})})},
      {"palette_shorter_than_the_pixels", Cat({ColorSpace(1, {0, 255}), OneRowImage(1, 1, 2, {0x01})})},
      {"rgb_palette_not_whole_entries", ColorSpace(2, {0, 0, 0, 255})},
      {"palette_depth_not_8bit", wrongDepth},
      {"popgs_without_pushgs", kPopGS},
  };
  for (const auto& c : cases) {
    DecodedStream s = Decode(Session(c.body));
    // Exactly one error, so a palette fault must not set off further errors in the rest of the
    // session.
    EXPECT_EQ(s.errors.size(), 1u) << c.name << "\n" << s.Dump();
  }
}

TEST(PclXlSession, ReportsMalformedInput) {
  struct Case {
    const char* name;
    Bytes body;
  };
  // Each body breaks one rule of the encoding. The array case gives its element count as a 32-bit
  // value (0xC2), where only 8-bit and 16-bit counts are accepted. The ESC case sends ESC E, after
  // which the decoder still has to find the real exit sequence that Session appends.
  const Case cases[] = {
      {"unknown_tag", {0x3F, 0x85}},
      {"value_without_attribute", {0xC0, 0x01, 0x85}},
      {"attribute_without_value", {0xF8, 0x4C, 0x85}},
      {"data_without_operator", {0xC0, 0x01, 0xF8, 0x4C, 0xFB, 0x01, 0x00}},
      {"bad_array_length_type", {0xC8, 0xC2, 0x01, 0, 0, 0, 0x41, 0xF8, 0x81, 0x47}},
      {"read_image_outside_image", {0xC1, 0, 0, 0xF8, 0x6D, 0xB1, 0xFB, 0x00}},
      {"begin_image_without_size", {0xC0, 0x00, 0xF8, 0x62, 0xB0}},
      {"esc_not_uel", {0x1B, 0x45}},
      // A page's MediaSize given to SetROP instead of BeginPage.
      {"page_attribute_on_another_operator", {0xC0, 0x00, 0xF8, 0x28, 0x43, 0xC0, 0x00, 0xF8, 0x25, 0xC0, 0xCC, 0xF8,
                                              0x2C, 0xB4, 0xC1, 0x01, 0x00, 0xF8, 0x31, 0x44}},
  };
  for (const auto& c : cases) {
    DecodedStream s = Decode(Session(c.body));
    // Does not stop the test on failure, so the check for recovery below still runs for the same
    // body.
    EXPECT_FALSE(s.ok()) << c.name;
    EXPECT_EQ(s.FindPjl("EOJ").size(), 1u) << c.name << "\n" << s.Dump();  // decoding resumes after the session
  }
}

TEST(PclXlSession, BigEndianBindingIsRefusedClearly) {
  Bytes job;
  // "(" in place of ")" announces high-byte-first data, and the pair below is written that way: 02
  // 58 is 600.
  Append(job, kUel + "@PJL ENTER LANGUAGE=PCLXL\n( HP-PCL XL;2;0\n");
  Append(job, Bytes{0xD1, 0x02, 0x58, 0x02, 0x58, 0xF8, 0x89, 0x41});
  Append(job, kUel);
  DecodedStream s = Decode(job);
  // One error for the whole session: its bytes are passed over and not decoded in the wrong order,
  // which is why no BeginSession appears either.
  ASSERT_EQ(s.errors.size(), 1u) << s.Dump();
  EXPECT_NE(s.errors[0].message.find("big-endian"), std::string::npos);
  EXPECT_TRUE(s.Operators("BeginSession").empty());
}

TEST(PclXlSession, StreamHeaderAloneOpensASession) {
  Bytes job;
  // No exit sequence and no PJL come first, so the decoder has to recognise the language from the
  // header line itself.
  Append(job, std::string(") HP-PCL XL;3;0\n"));
  Append(job, Bytes{0x41, 0x42});
  DecodedStream s = Decode(job);
  ASSERT_TRUE(s.ok()) << s.Dump();
  EXPECT_EQ(s.items[0].kind, ItemKind::XlHeader);
  // The newline that ends the header is not part of the item's text.
  EXPECT_EQ(s.items[0].text, ") HP-PCL XL;3;0");
  EXPECT_EQ(OperatorNames(s), (std::vector<std::string>{"BeginSession", "EndSession"}));
}

}  // namespace
}  // namespace tamrix_test
