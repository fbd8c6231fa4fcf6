// PCL 5 splitting (escapes, combined sequences, binary data) and page raster rebuilding.
#include <gtest/gtest.h>

#include "pclencode.h"
#include "support/streamdecoder.h"

namespace tamrix_test {
namespace {

using enc::Esc;

std::vector<std::string> EscapeTexts(const DecodedStream& s) {
  std::vector<std::string> r;
  for (const auto& it : s.items) {
    if (it.kind == ItemKind::PclEscape) r.push_back(it.pcl.Text());
  }
  return r;
}

TEST(Pcl5Split, SplitsSequencesIntoCommands) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {"combined_page_setting",
       Esc("&l26a1E") + Esc("*p0x0Y") + Esc("*c0t5952x8418Y"),
       {"&l26A", "&l1E", "*p0X", "*p0Y", "*c0T", "*c5952X", "*c8418Y"}},
      {"two_character_escape", Esc("E") + Esc("9"), {"E", "9"}},
      {"no_group_and_signs", Esc("(8U") + Esc("*p+100x-20Y"), {"(8U", "*p+100X", "*p-20Y"}},
      {"decimals", Esc("(s10.5h-0.25V"), {"(s10.5H", "(s-0.25V"}},
      {"no_value", Esc("*rB") + Esc("*rC"), {"*rB", "*rC"}},
      {"colour_block",
       Esc("*v0a0b0c7i255a255b255c0I"),
       {"*v0A", "*v0B", "*v0C", "*v7I", "*v255A", "*v255B", "*v255C", "*v0I"}},
  };
  for (const auto& c : cases) {
    DecodedStream s = Decode(c.stream);
    EXPECT_TRUE(s.ok()) << c.name << "\n" << s.Dump();
    EXPECT_EQ(EscapeTexts(s), c.commands) << c.name;
  }
}

TEST(Pcl5Split, BinaryDataTravelsWithItsCommand) {
  // Data holding ESC, form feeds and text that looks like commands.
  std::string junk = "\x1B*p9X\x0C\x1B%-12345X";
  std::string stream = Esc("*b") + std::to_string(junk.size()) + "W" + junk + Esc("(s3W") + "\x1B\x1B\x1B" +
                       Esc("&p4X") +
                       "\x0C\x0C\x1B"
                       "E" +
                       Esc("&n17Wh") + "ImageAssist=true" + Esc("*v6W") + std::string("\x00\x03\x08\x08\x08\x08", 6) +
                       Esc("*b3m2W") + "\x1B\x1B" + Esc("E");
  DecodedStream s = Decode(stream);
  ASSERT_TRUE(s.ok()) << s.Dump();
  EXPECT_EQ(EscapeTexts(s), (std::vector<std::string>{"*b15W[15]", "(s3W[3]", "&p4X[4]", "&n17W[17]", "*v6W[6]", "*b3M",
                                                      "*b2W[2]", "E"}));
  auto marker = s.Commands("&n", 'W');
  ASSERT_EQ(marker.size(), 1u);
  EXPECT_EQ(std::string(marker[0]->data.begin(), marker[0]->data.end()), "hImageAssist=true");
  EXPECT_TRUE(s.Operators("BeginPage").empty());
  EXPECT_TRUE(s.FindPjl("ENTER").empty());
}

TEST(Pcl5Split, TextAndFormFeedsAreItems) {
  DecodedStream s = Decode(Esc("E") + "Hello\r\n\x0C" + Esc("&l1S") + "x");
  ASSERT_TRUE(s.ok()) << s.Dump();
  std::vector<ItemKind> kinds;
  for (const auto& it : s.items) kinds.push_back(it.kind);
  EXPECT_EQ(kinds, (std::vector<ItemKind>{ItemKind::PclEscape, ItemKind::PclText, ItemKind::FormFeed,
                                          ItemKind::PclEscape, ItemKind::PclText}));
  EXPECT_EQ(s.items[1].text, "Hello\r\n");
  EXPECT_EQ(s.pages.size(), 1u);  // the form feed; the trailing text made no raster page
}

TEST(Pcl5Split, MalformedSequencesGiveErrorsWithOffsets) {
  struct Case {
    std::string stream;
    size_t offset;
  };
  const Case cases[] = {
      {"ab" + Esc("*p12"), 2},             // cut off in the value
      {Esc("*b10W") + "abc", 0},           // data past the end
      {"x" + Esc("*p1\x01") + "rest", 1},  // a control byte in place of a letter
      {Esc("\x01"), 0},                    // no escape sequence
      {"\x1B", 0},                         // lone ESC
  };
  for (const auto& c : cases) {
    DecodedStream s = Decode(c.stream);
    ASSERT_FALSE(s.ok()) << s.Dump();
    EXPECT_EQ(s.errors[0].offset, c.offset) << s.Dump();
  }
}

TEST(Pcl5Split, IgnoredCompressionMethodIsReportedAndTheOldOneKept) {
  DecodedStream s = Decode(Esc("*t300R") + Esc("*r16S") + Esc("*r1A") + Esc("*b1M") + Esc("*b4M") + Esc("*b2W") +
                           std::string("\x01\xF0", 2) + Esc("*rB"));
  ASSERT_EQ(s.errors.size(), 1u) << s.Dump();
  ASSERT_EQ(s.pages.size(), 1u);
  EXPECT_EQ(s.pages[0].images[0].rows[0], (Bytes{0xF0, 0xF0}));
}

// Builds a PCL 5 page whose rows are sent one transfer each with `method`.
std::string RowPage(int method, const std::vector<Bytes>& rows, size_t rowBytes, int x, int y) {
  std::string s =
      Esc("E") + Esc("*t600R") + Esc("&u600D") + Esc("*p" + std::to_string(x) + "x" + std::to_string(y) + "Y") +
      Esc("*r" + std::to_string(rowBytes * 8) + "S") + Esc("*r1A") + Esc("*b" + std::to_string(method) + "M");
  Bytes seed(rowBytes, 0);
  for (const auto& r : rows) {
    Bytes d = enc::EncodeRow(method, r, seed);
    s += Esc("*b" + std::to_string(d.size()) + "W") + std::string(d.begin(), d.end());
    seed = r;
  }
  return s + Esc("*rB") + "\x0C";
}

TEST(Pcl5Raster, EveryMethodRebuildsThePageAtTheCursor) {
  const size_t rowBytes = 12;
  auto rows = enc::Picture(25, rowBytes, 99);
  for (int method : {0, 1, 2, 3, 9}) {
    DecodedStream s = Decode(RowPage(method, rows, rowBytes, 80, 40));
    ASSERT_TRUE(s.ok()) << "method " << method << "\n" << s.Dump();
    ASSERT_EQ(s.pages.size(), 1u);
    ASSERT_EQ(s.pages[0].images.size(), 1u);
    // On the sheet: the default logical page (Letter, 150 dots in at 600 dpi) and top margin
    // (half an inch) hold the cursor's origin.
    const RasterImage& im = s.pages[0].images[0];
    EXPECT_EQ(im.x, 150 + 80);
    EXPECT_EQ(im.y, 300 + 40);
    EXPECT_EQ(im.width, rowBytes * 8);
    EXPECT_EQ(im.rows, rows) << "method " << method;
    Bitmap page = s.pages[0].Compose(400, 400);
    for (uint32_t y = 0; y < rows.size(); ++y) {
      for (uint32_t x = 0; x < rowBytes * 8; ++x) {
        ASSERT_EQ(page.Get(230 + x, 340 + y), ((rows[y][x / 8] >> (7 - x % 8)) & 1) != 0) << x << "," << y;
      }
    }
  }
}

TEST(Pcl5Raster, AdaptiveBlocksFromTheWriterRebuildRows) {
  // The writer's band output: cursor, width + start, method 5, one block per call, end raster.
  auto rows = enc::Picture(40, 100, 5);
  Bytes first = enc::AdaptiveBlock({rows.begin(), rows.begin() + 20}, 100);
  std::string s = Esc("*t600R") + Esc("&u600D") + Esc("*p800x16Y") + Esc("*r800s1A") + Esc("*b5M") +
                  Esc("*b" + std::to_string(first.size()) + "W") + std::string(first.begin(), first.end());
  // The writer clears its seed row after each block: the second block opens with a delta row
  // against zeros, which a reader that kept the first block's last row would misread.
  Bytes second = enc::AdaptiveBlock({rows.begin() + 20, rows.end()}, 100, 3);
  ASSERT_EQ(second[0], 3) << "the second block must start with a delta row";
  s += Esc("*b" + std::to_string(second.size()) + "W") + std::string(second.begin(), second.end());
  // A delta row after the last block also starts from the cleared seed row.
  s += Esc("*b3M") + Esc("*b2W") + "\x01\xAB" + Esc("*rB") + Esc("*b0M") + "\x0C";
  rows.push_back(Bytes(100, 0));
  rows.back()[1] = 0xAB;
  DecodedStream d = Decode(s);
  ASSERT_TRUE(d.ok()) << d.Dump();
  ASSERT_EQ(d.pages.size(), 1u);
  const RasterImage& im = d.pages[0].images[0];
  EXPECT_EQ(im.x, 150 + 800);
  EXPECT_EQ(im.y, 300 + 16);
  ASSERT_EQ(im.rows.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(im.rows[i], rows[i]) << i;
}

TEST(Pcl5Raster, YOffsetMovesRowsAndClearsTheSeed) {
  // Row 1 unencoded, 2 rows down, then a delta row that must apply to a zero seed.
  std::string s = Esc("*t300R") + Esc("*p0x0Y") + Esc("*r16S") + Esc("*r1A") + Esc("*b0M") + Esc("*b2W") + "\xFF\xFF" +
                  Esc("*b2Y") + Esc("*b3M") + Esc("*b2W") + "\x01\x0F" + Esc("*b0W") + Esc("*rB") + "\x0C";
  DecodedStream d = Decode(s);
  ASSERT_TRUE(d.ok()) << d.Dump();
  ASSERT_EQ(d.pages.size(), 1u);
  const auto& images = d.pages[0].images;
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].y, 150);  // the default top margin at 300 dpi
  EXPECT_EQ(images[0].rows, (std::vector<Bytes>{{0xFF, 0xFF}}));
  EXPECT_EQ(images[1].y, 153);  // one row sent, two skipped
  EXPECT_EQ(images[1].rows, (std::vector<Bytes>{{0x00, 0x0F}, {0x00, 0x0F}}));
}

TEST(Pcl5Raster, CursorUnitsAndPagesAreTracked) {
  // 300 PCL units per inch, raster at 600 dpi: cursor 150 units = 300 dots.
  std::string s = Esc("*t600R") + Esc("*p150x75Y") + Esc("*r1A") + Esc("*b1W") + "\x80" + Esc("*rB") + "\x0C" +
                  Esc("*r0A") + Esc("*b1W") + "\x01" + Esc("*rC") + "\x0C\x0C";
  DecodedStream d = Decode(s);
  ASSERT_TRUE(d.ok()) << d.Dump();
  ASSERT_EQ(d.pages.size(), 3u);
  // On the sheet: plus the logical page's 150 dots and the top margin's 300.
  EXPECT_EQ(d.pages[0].images[0].x, 150 + 300);
  EXPECT_EQ(d.pages[0].images[0].y, 300 + 150);
  EXPECT_EQ(d.pages[1].images[0].x, 150);  // ESC*r0A starts at the logical page's left edge
  EXPECT_TRUE(d.pages[2].images.empty());
}

TEST(Pcl5Raster, ColourRowsAreKeptAsBytes) {
  // Configure image data: RGB, direct by pixel, 8 bits per primary = 24-bit rows.
  std::string s = Esc("*v6W") + std::string("\x00\x03\x08\x08\x08\x08", 6) + Esc("*r2S") + Esc("*r1A") + Esc("*b1M") +
                  Esc("*b2W") + std::string("\x05\xAB", 2) + Esc("*rB") + "\x0C";
  DecodedStream d = Decode(s);
  ASSERT_TRUE(d.ok()) << d.Dump();
  const RasterImage& im = d.pages.at(0).images.at(0);
  EXPECT_EQ(im.bitsPerPixel, 24u);
  EXPECT_EQ(im.rowBytes, 6u);
  EXPECT_EQ(im.rows.at(0), Bytes(6, 0xAB));
  // Composed by luminance: 0xABABAB is light, so no ink; black RGB and white CMY are ink.
  EXPECT_EQ(d.pages[0].Compose().width, 19u + 2);  // the logical page's left edge at 75 dpi, rounded
  EXPECT_EQ(d.pages[0].Compose().CountSet(), 0u);
  for (const char space : {'\x00', '\x01'}) {
    std::string dark = Esc("*v6W") + std::string(1, space) + std::string("\x03\x08\x08\x08\x08", 5) + Esc("*r1S") +
                       Esc("*r1A") + Esc("*b3W") + std::string(3, '\x00') + Esc("*rB") +
                       "\x0C";
    DecodedStream c = Decode(dark);
    ASSERT_TRUE(c.ok()) << c.Dump();
    EXPECT_EQ(c.pages.at(0).Compose().CountSet(), space ? 0u : 1u) << "colour space " << int(space);
  }
}

// Where a printer puts the cursor's origin on the sheet: the logical page's left edge by
// paper (0.25 inch in on inch-sized paper, 0.24 inch on metric paper) and the top margin
// (half an inch until ESC&l#E sets it in lines; a page size or orientation sets it back).
TEST(Pcl5Raster, ImagesLandWhereThePrintersLogicalPageAndTopMarginPutThem) {
  const struct {
    const char* what;
    std::string setup;  // before the cursor move to (0, 0)
    int32_t x, y;       // the image's top left on the sheet, dots at 600 dpi
  } cases[] = {
      {"printer defaults (Letter)", "", 150, 300},
      {"Letter", Esc("&l2A"), 150, 300},
      {"A4", Esc("&l26A"), 142, 300},
      {"top margin 0", Esc("&l26A") + Esc("&l0E"), 142, 0},
      {"top margin of 2 lines at 8 lines an inch", Esc("&l8D") + Esc("&l2E"), 150, 150},
      {"top margin of 1 line of 12/48 inch", Esc("&l12C") + Esc("&l1E"), 150, 150},
      {"a page size sets the top margin back", Esc("&l0E") + Esc("&l26A"), 142, 300},
      {"so does an orientation", Esc("&l0E") + Esc("&l0O"), 150, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedStream d = Decode(Esc("E") + Esc("&u600D") + Esc("*t600R") + c.setup + Esc("*p0x0Y") + Esc("*r8S") +
                                   Esc("*r1A") + Esc("*b1W") + "\x80" + Esc("*rB") + "\x0C");
    ASSERT_TRUE(d.ok()) << d.Dump();
    ASSERT_EQ(d.pages.size(), 1u);
    const RasterImage& im = d.pages[0].images.at(0);
    EXPECT_EQ(im.x, c.x);
    EXPECT_EQ(im.y, c.y);
  }
}

// A landscape page (ESC&l1O) is the sheet turned a quarter clockwise: its origin at the
// sheet's bottom left corner, its X running up the sheet, its Y to the right. The landscape
// logical page begins 0.2 inch (120 dots at 600 dpi) up from the bottom edge; raster in
// presentation mode 0 follows it. On Letter (5100 x 6600 dots) with the cursor at (30, 40)
// and a top margin of 0, pixel (0, 0) is at page (150, 40): sheet (40, 6600 - 1 - 150).
TEST(Pcl5Raster, LandscapeRowsRunUpTheSheetFromTheLandscapeLogicalPage) {
  const std::string rows = Esc("*r8S") + Esc("*r1A") + Esc("*b1W") + "\x80" + Esc("*b1W") + "\x01" + Esc("*rB");
  const std::string head = Esc("E") + Esc("&u600D") + Esc("*t600R") + Esc("&l2A") + Esc("&l1O");
  const struct {
    const char* what;
    std::string setup;
    uint32_t x0, y0;  // pixel (0, 0) of row 0 on the sheet
  } cases[] = {
      {"top margin 0", Esc("*r0F") + Esc("&l0E"), 40, 6449},
      {"the default top margin of half an inch", Esc("*r0F"), 340, 6449},
      {"A4 (59 dots at 300 dpi up from a 3507-dot edge)", Esc("&l26A") + Esc("&l1O") + Esc("*r0F") + Esc("&l0E"), 40,
       7014 - 1 - 118 - 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedStream d = Decode(head + c.setup + Esc("*p30x40Y") + rows + "\x0C");
    ASSERT_TRUE(d.ok()) << d.Dump();
    ASSERT_EQ(d.pages.size(), 1u);
    const Bitmap sheet = d.pages[0].Compose(5100, 7100);
    EXPECT_EQ(sheet.CountSet(), 2u);
    EXPECT_TRUE(sheet.Get(c.x0, c.y0));          // row 0, pixel 0
    EXPECT_TRUE(sheet.Get(c.x0 + 1, c.y0 - 7));  // row 1, pixel 7
  }
  // The printer's own presentation mode (3) lays raster along the sheet: not modelled.
  const DecodedStream d = Decode(head + Esc("*p30x40Y") + rows + "\x0C");
  EXPECT_FALSE(d.ok());
}

TEST(Pcl5Raster, PlanesAreConcatenatedPerRow) {
  std::string s = Esc("*r-3U") + Esc("*r8S") + Esc("*r1A") + Esc("*b1V") + "\x11" + Esc("*b1V") + "\x22" + Esc("*b1W") +
                  "\x33" + Esc("*b1V") + "\x44" + Esc("*b0W") + Esc("*rB") + "\x0C";
  DecodedStream d = Decode(s);
  ASSERT_TRUE(d.ok()) << d.Dump();
  const RasterImage& im = d.pages.at(0).images.at(0);
  EXPECT_EQ(im.planes, 3u);
  EXPECT_EQ(im.rows, (std::vector<Bytes>{{0x11, 0x22, 0x33}, {0x44, 0x00, 0x00}}));
}

}  // namespace
}  // namespace tamrix_test
