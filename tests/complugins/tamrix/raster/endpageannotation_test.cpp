// The end-of-page annotation's bytes: the PCL 5 box and text (sanitised), the PCL XL
// operators (text cut to the advances given), the placement rules and the box record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/streamdecoder.h"
#include "tamrix/raster/endpageannotation.h"

namespace {

using tamrix_test::Decode;
using tamrix_test::DecodedStream;
using tamrix_test::ItemKind;

// The length is passed explicitly, so a zero byte inside the stream does not end the string early.
std::string Str(const ByteBuffer& b) { return std::string(reinterpret_cast<const char*>(b.getLpbyte()), b.getDword()); }

// Each field is stored as four bytes in the host's byte order. Five fields make 20 bytes, the
// shortest record that Parse accepts in these tests.
ByteBuffer Record(std::vector<int32_t> fields) {
  ByteBuffer out;
  for (int32_t f : fields) out.append(reinterpret_cast<const BYTE*>(&f), 4);
  return out;
}

// The check is non-fatal, so after a failed Parse the caller still gets a box and the test runs on
// with it.
AnnotationBox Box(std::vector<int32_t> fields) {
  AnnotationBox box;
  EXPECT_TRUE(AnnotationBox::Parse(Record(fields), &box));
  return box;
}

// The PCL 5 commands (compact form) and plain text of a stream, in order.
std::vector<std::string> Pcl5Items(const DecodedStream& d) {
  // The "text:" prefix keeps printed text apart from commands, so text that looks like a command
  // cannot satisfy a comparison with one. Items of other kinds are left out.
  std::vector<std::string> out;
  for (const auto& item : d.items) {
    if (item.kind == ItemKind::PclEscape) out.push_back(item.pcl.Text());
    if (item.kind == ItemKind::PclText) out.push_back("text:" + item.text);
  }
  return out;
}

// True when a text item holds `text`.
bool HasText(const std::vector<std::string>& items, const std::string& text) {
  // Finding the prefix at position 0 picks the text items; the wanted text may then stand anywhere
  // inside one.
  for (const std::string& item : items)
    if (item.rfind("text:", 0) == 0 && item.find(text) != std::string::npos) return true;
  return false;
}

TEST(EndPageAnnotation, Pcl5BoxAndTextInPortrait) {
  // The fields are width 400, height 60, baseline 15 above the bottom edge, then 600 dpi both
  // ways. The baseline lands at 24 + 60 - 15 = 69, which is the second cursor move in the bytes
  // below.
  const AnnotationBox box = Box({400, 60, 15, 600, 600});
  const AnnotationPlacement place = PlaceAnnotation(box, false, false, true, 2100, 2970);
  EXPECT_EQ(place.x, 24);
  EXPECT_EQ(place.y, 24);
  const ByteBuffer bytes = BuildPcl5Annotation(CXString(u"Job 7"), box, place);
  EXPECT_EQ(Str(bytes),
            "\x1b*l252O\x1b*p24x24Y\x1b*c400a60b1P\x1b*p24x69Y\x1b)19U\x1b)s16602t0b0s9v1P\x1b*p0P\x1b*r1U"
            "\x1b*v1S\x0e\x1b&d@Job 7\x0f\x1b*p1P");
  // The exact bytes pin the compact form; decoding them again shows that a PCL reader splits
  // combined commands as meant, so "*p24x24Y" comes back as "*p24X" and "*p24Y".
  const DecodedStream d = Decode(Str(bytes));
  EXPECT_TRUE(d.ok()) << d.Dump();
  // Box at (24, 24), 400 x 60 white; the baseline 15 dots above its bottom edge.
  const std::vector<std::string> items = Pcl5Items(d);
  // This has to be fatal, because the next comparison takes an iterator six items in and would run
  // past the end of a shorter list.
  ASSERT_GE(items.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 6),
            (std::vector<std::string>{"*l252O", "*p24X", "*p24Y", "*c400A", "*c60B", "*c1P"}));
  EXPECT_TRUE(HasText(items, "Job 7")) << d.Dump();
}

TEST(EndPageAnnotation, Pcl5PlacementDoublingAndLandscape) {
  const AnnotationBox box = Box({400, 60, 15, 600, 600});
  const AnnotationPlacement doubled = PlaceAnnotation(box, true, false, true, 2159, 2794);
  // The plain margin is 24, yet the doubled one is 47 and not 48, so the doubling must not be
  // applied to the already rounded value.
  EXPECT_EQ(doubled.x, 47);
  EXPECT_EQ(doubled.y, 47);
  // Letter turned: x moves by (5100 - 6600) / 2 dots; PCL XL never shifts x.
  const AnnotationPlacement turned = PlaceAnnotation(box, false, true, true, 2159, 2794);
  EXPECT_EQ(turned.x, 24 - 750);
  EXPECT_EQ(turned.y, 24);
  EXPECT_EQ(PlaceAnnotation(box, false, true, false, 2159, 2794).x, 24);
  // The paper sizes are in tenths of a millimetre: 279.4 mm is 11 inches, which is 6600 dots at
  // 600 dpi.
  EXPECT_EQ(PlaceAnnotation(box, false, true, false, 2159, 2794).paperLengthDots, 6600);
  const std::string bytes = Str(BuildPcl5Annotation(CXString(u"x"), box, turned));
  // The rotation has to come before the cursor move, and the negative x goes into the command with
  // its sign: 24 - 750 = -726.
  EXPECT_EQ(bytes.rfind("\x1b&a90P\x1b*l252O\x1b*p-726x24Y", 0), 0u) << bytes;
  // The turn is undone after the text has ended, so what follows on the page is not rotated.
  EXPECT_NE(bytes.find("\x0f\x1b&a0P\x1b*p1P"), std::string::npos);
}

TEST(EndPageAnnotation, Pcl5TextCannotLeaveItsLine) {
  const AnnotationBox box = Box({400, 60, 15, 600, 600});
  const AnnotationPlacement place = PlaceAnnotation(box, false, false, true, 2100, 2970);
  // The text carries the sequence that leaves PCL, line ends, a quote, and the shift bytes 0x0E
  // and 0x0F. The builder itself puts those two around the text, so one coming from the text would
  // switch the font in the middle of it.
  const CXString hostile(u"A\x1b%-12345X@PJL FSDELETE\r\n\"B\x0e\x0f\u20ac");
  const DecodedStream d = Decode(Str(BuildPcl5Annotation(hostile, box, place)));
  EXPECT_TRUE(d.ok()) << d.Dump();
  // Without its escape byte the exit sequence is ordinary characters, so the decoder must find
  // neither a language exit nor a PJL line.
  for (const auto& item : d.items) {
    EXPECT_NE(item.kind, ItemKind::Uel);
    EXPECT_NE(item.kind, ItemKind::Pjl);
  }
  const std::vector<std::string> items = Pcl5Items(d);
  // Controls and quotes dropped; the euro sign in the ANSI code page (0x80).
  EXPECT_TRUE(HasText(items, "A%-12345X@PJL FSDELETEB\x80")) << d.Dump();
  for (const std::string& item : items) EXPECT_EQ(item.find("\r"), std::string::npos);
}

TEST(EndPageAnnotation, PclXlOperatorsAndTextCutToTheAdvances) {
  // 12 characters, 10 advances: the text goes out as its first 10.
  std::vector<int32_t> fields = {400, 60, 15, 600, 600};
  // The first advance is 0x1001E, whose low 16 bits are 30. The set bit above them shows that the
  // upper half is dropped rather than making the value too large.
  for (int i = 0; i < 10; ++i) fields.push_back(0x10000 + 30 + i);  // low 16 bits used
  const AnnotationBox box = Box(fields);
  ASSERT_EQ(box.advances.size(), 10u);
  const AnnotationPlacement place = PlaceAnnotation(box, false, false, false, 2100, 2970);
  const ByteBuffer bytes = BuildPclXlAnnotation(CXString(u"Hello\x1b world"), box, place);
  // The builder returns operators only, so the stream header is put in front; the decoder needs it
  // to read what follows as PCL XL.
  const DecodedStream d = Decode(") HP-PCL XL;2;0\n" + Str(bytes));
  EXPECT_TRUE(d.ok()) << d.Dump();
  std::vector<std::string> names;
  for (const auto& item : d.items)
    if (item.kind == ItemKind::XlOperator) names.push_back(item.xl.name);
  // The whole order is pinned. PushGS and PopGS enclose the rest, so the clip, raster operation,
  // brush, pen and font set here do not leak into the page.
  EXPECT_EQ(names, (std::vector<std::string>{"PushGS", "SetClipToPage", "SetROP", "SetSourceTxMode", "SetPaintTxMode",
                                             "NewPath", "SetColorSpace", "SetBrushSource", "SetPenSource",
                                             "RectanglePath", "PaintPath", "SetBrushSource", "SetCursor", "SetFont",
                                             "SetPenSource", "Text", "PopGS"}));
  const auto rect = d.Operators("RectanglePath");
  ASSERT_EQ(rect.size(), 1u);
  const auto* box4 = rect[0]->Find("BoundingBox");
  ASSERT_NE(box4, nullptr);
  // The box is given by its corners, not its size: 24 + 400 = 424 and 24 + 60 = 84. The text
  // cursor below sits 15 above that bottom edge, at 69.
  EXPECT_EQ(box4->value.numbers, (std::vector<double>{24, 24, 424, 84}));
  const auto cursor = d.Operators("SetCursor");
  ASSERT_EQ(cursor.size(), 1u);
  EXPECT_EQ(cursor[0]->Find("Point")->value.numbers, (std::vector<double>{24, 69}));
  const auto font = d.Operators("SetFont");
  ASSERT_EQ(font.size(), 1u);
  EXPECT_EQ(font[0]->Find("CharSize")->value.Num(), 75);  // 9 points at 600 dpi
  EXPECT_EQ(font[0]->Find("SymbolSet")->value.Num(), 629);
  // The name is padded with blanks to 16 characters, and the padding is part of the comparison.
  EXPECT_EQ(font[0]->Find("FontName")->value.Text(), "Arial           ");
  const auto text = d.Operators("Text");
  ASSERT_EQ(text.size(), 1u);
  const auto* data = text[0]->Find("TextData");
  ASSERT_NE(data, nullptr);
  // The escape byte stays in, unlike in the PCL 5 form: here the text is a counted array, so its
  // bytes are not read as commands. It also uses up one of the ten advances.
  EXPECT_EQ(data->value.numbers, (std::vector<double>{'H', 'e', 'l', 'l', 'o', 0x1b, ' ', 'w', 'o', 'r'}));
  const auto* advances = text[0]->Find("XSpacingData");
  ASSERT_NE(advances, nullptr);
  EXPECT_EQ(advances->value.numbers, (std::vector<double>{30, 31, 32, 33, 34, 35, 36, 37, 38, 39}));
  EXPECT_EQ(text[0]->Find("YSpacingData"), nullptr);
}

TEST(EndPageAnnotation, PclXlRotatedPageTurnsAndComesBack) {
  // The sixth field is the only advance, so just the first of the two characters has a place in
  // the text.
  const AnnotationBox box = Box({400, 60, 15, 600, 600, 30});
  const AnnotationPlacement place = PlaceAnnotation(box, false, true, false, 2159, 2794);
  const DecodedStream d = Decode(") HP-PCL XL;2;0\n" + Str(BuildPclXlAnnotation(CXString(u"ab"), box, place)));
  EXPECT_TRUE(d.ok()) << d.Dump();
  const auto rotations = d.Operators("SetPageRotation");
  // Both the angle and the origin must appear twice with opposite signs, so that they add up to
  // zero and the page's coordinate system is restored. The shift of 6600 is the paper length in
  // dots.
  ASSERT_EQ(rotations.size(), 2u);
  EXPECT_EQ(rotations[0]->Find("PageAngle")->value.Num(), 90);
  EXPECT_EQ(rotations[1]->Find("PageAngle")->value.Num(), -90);
  const auto origins = d.Operators("SetPageOrigin");
  ASSERT_EQ(origins.size(), 2u);
  EXPECT_EQ(origins[0]->Find("PageOrigin")->value.numbers, (std::vector<double>{-6600, 0}));
  EXPECT_EQ(origins[1]->Find("PageOrigin")->value.numbers, (std::vector<double>{6600, 0}));
}

TEST(EndPageAnnotation, BoxRecordBounds) {
  AnnotationBox box;
  EXPECT_FALSE(AnnotationBox::Parse(Record({1, 2, 3, 4}), &box));  // 16 bytes
  // One byte short of the five fixed fields is refused as well, so the limit is 20 bytes and not
  // merely more than 16.
  ByteBuffer nineteen = Record({1, 2, 3, 4, 5});
  nineteen.resize(19);
  EXPECT_FALSE(AnnotationBox::Parse(nineteen, &box));
  // Bytes past the last whole advance are not read.
  ByteBuffer partial = Record({1, 2, 3, 4, 5, 6});
  // Growing the 24-byte record to 26 leaves 20 fixed bytes, one whole advance of four bytes, and
  // two bytes over.
  partial.resize(26);
  ASSERT_TRUE(AnnotationBox::Parse(partial, &box));
  EXPECT_EQ(box.advances, (std::vector<int16_t>{6}));
  EXPECT_EQ(box.dpiY, 5);
}

}  // namespace
