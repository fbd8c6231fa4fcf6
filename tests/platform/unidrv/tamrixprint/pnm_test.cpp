// PBM/PGM pages: each format read to the same dots, several images in one file, and a
// clear error for every malformed file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pagesources.h"
#include "support/state_dir.h"

namespace {

using unidrv::PageRaster;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<PageRaster> Read(const std::string& s) {
  std::vector<PageRaster> pages;
  std::string error;
  EXPECT_TRUE(tamrixprint::ReadPnmPages(Bytes(s), &pages, &error)) << error;
  return pages;
}

// The ink of a page as rows of '#' and '.'.
std::vector<std::string> Ink(const PageRaster& p) {
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < p.height; ++y) {
    std::string row;
    for (uint32_t x = 0; x < p.width; ++x) row += p.Ink(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

const std::vector<std::string> kPattern = {"#.........", ".#.......#", "##########"};

TEST(PnmPages, EveryFormatGivesTheSameDots) {
  // P1 with a comment and pixels written without blanks; P4 with 10-pixel rows (2 bytes).
  const std::string p1 = "P1\n# made by hand\n10 3\n1000000000\n0 1 0 0 0 0 0 0 0 1\n1111111111\n";
  const std::string p4 = std::string("P4 10 3\n") + std::string("\x80\x00\x40\x40\xFF\xC0", 6);
  // Grey maps: black 0 and white maxval; 100 of 255 is ink, 160 is not.
  const std::string p2 = "P2 10 3 255\n0 255 255 255 255 255 255 255 255 255\n"
                         "160 100 160 160 160 160 160 160 160 127\n0 0 0 0 0 0 0 0 0 0\n";
  std::string p5 = "P5\n10 3\n65535\n";  // 16-bit samples, high byte first
  for (const std::string& row : kPattern)
    for (char c : row) p5 += c == '#' ? std::string("\x12\x34", 2) : std::string("\xFF\xFF", 2);
  for (const std::string* file : std::initializer_list<const std::string*>{&p1, &p4, &p2, &p5}) {
    const std::vector<PageRaster> pages = Read(*file);
    ASSERT_EQ(pages.size(), 1u) << *file;
    EXPECT_EQ(Ink(pages[0]), kPattern) << file->substr(0, 2);
  }
  // Grey levels are scaled to 0..255.
  const PageRaster grey = Read("P2 3 1 4\n0 2 4\n")[0];
  EXPECT_EQ(grey.grey, (std::vector<uint8_t>{0, 128, 255}));
}

TEST(PnmPages, SeveralImagesAreSeveralPages) {
  const std::vector<PageRaster> pages = Read(std::string("P4 8 1\n\xF0P5 2 2 255\n") + std::string("\x00\xFF\xFF\x00\n", 5));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(Ink(pages[0]), (std::vector<std::string>{"####...."}));
  EXPECT_EQ(Ink(pages[1]), (std::vector<std::string>{"#.", ".#"}));
}

TEST(PnmPages, MalformedFilesAreRefusedWithTheirFault) {
  const struct {
    std::string bytes;
    const char* error;
  } cases[] = {
      {"", "image 1: no PBM/PGM signature (P1, P2, P4 or P5)"},
      {"P7 1 1\n", "image 1: no PBM/PGM signature (P1, P2, P4 or P5)"},
      {"P6 1 1 255\n\0\0\0", "image 1: a colour PPM image; only PBM and PGM pages print"},
      {"P4\n", "image 1: the header has no width"},
      {"P4 8\n", "image 1: the header has no height"},
      {"P4 8x 1\n", "image 1: the header's width is not a number"},
      {"P5 2 2\n", "image 1: the header has no maxval"},
      {"P4 0 5\n", "image 1: a page of no pixels"},
      {"P4 40000 1\n", "image 1: a page of 40000 x 1 pixels; at most 32767 a side print"},
      {"P4 99999999999 1\n", "image 1: a page of 4294967295 x 1 pixels; at most 32767 a side print"},
      {"P5 1 1 0\n\0", "image 1: maxval 0 outside 1..65535"},
      {"P5 1 1 70000\n\0\0", "image 1: maxval 70000 outside 1..65535"},
      {"P4 16 2\n\xFF\xFF\xFF", "image 1: the pixel data ends early"},
      {"P5 2 1 65535\n\x00\x01\x02", "image 1: the pixel data ends early"},
      {"P4 8 1x\xFF", "image 1: the header's height is not a number"},
      {"P1 2 1\n1 2\n", "image 1: a PBM pixel that is not 0 or 1"},
      {"P2 2 1 10\n3 11\n", "image 1: a sample above maxval 10"},
      {"P2 2 1 10\n3 x\n", "image 1: a PGM sample that is not a number"},
      {"P5 1 1 200\n\xC9", "image 1: a sample above maxval 200"},
      {"P4 8 1\n\xFFjunk", "image 2: no PBM/PGM signature (P1, P2, P4 or P5)"},
      // Headers that claim more pixels than the bytes hold, refused before any page is made.
      {"P5 32767 32767 255\n", "image 1: the pixel data ends early"},
      {"P2 32767 32767 255\n0 1", "image 1: the pixel data ends early"},
      {"P4 8 1\n\xFFP4 32767 32767\n", "image 2: the pixel data ends early"},
  };
  for (const auto& c : cases) {
    std::vector<PageRaster> pages;
    std::string error;
    EXPECT_FALSE(tamrixprint::ReadPnmPages(Bytes(c.bytes), &pages, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// A file's pages are read from it as they print, each as often as asked, and a file cut
// short after it was opened fails that page with its reason.
TEST(PnmPages, AFileIsReadPageByPageAsItPrints) {
  const std::string path = tamrix_test::MakeTempDir() + "/pages.pbm";
  const std::string bytes = std::string("P4 10 3\n\x80\x00\x40\x40\xFF\xC0", 14) + "\nP2 2 1 # comment\n4\n0 4\n";
  std::ofstream(path, std::ios::binary) << bytes;
  std::string error;
  const std::unique_ptr<unidrv::PageSource> doc = tamrixprint::OpenPnm(path, &error);
  ASSERT_TRUE(doc) << error;
  ASSERT_EQ(doc->PageCount(), 2u);
  PageRaster page;
  for (uint32_t index : {1u, 0u, 0u}) ASSERT_TRUE(doc->RenderPage(index, {}, &page, &error)) << error;
  EXPECT_EQ(Ink(page), kPattern);
  ASSERT_TRUE(doc->RenderPage(1, {}, &page, &error));
  EXPECT_EQ(Ink(page), (std::vector<std::string>{"#."}));
  std::filesystem::resize_file(path, 12);
  EXPECT_FALSE(doc->RenderPage(0, {}, &page, &error));
  EXPECT_EQ(error, "image 1 changed while it printed: the pixel data ends early");
}

}  // namespace
