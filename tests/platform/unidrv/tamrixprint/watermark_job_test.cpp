// A whole job through tamrix-print with a watermark block file sent by the application's
// escape: part C opens the job on its first page, part A goes on each page before the
// page's image, part B follows the job's end; read back with the stream decoder.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "jobframe.h"
#include "support/streamdecoder.h"
#include "tamrixprint.h"
#include "tamrixprintrun.h"
#include "win/littleendian.h"

namespace {

using tamrix_test::DecodedStream;
using tamrix_test::ItemKind;
using tamrix_test::StreamItem;
using tamrix_test::PluginPath;
using tamrix_test::ReadFileBytes;


// A block file: header, then parts C, A and B.
void WriteBlock(const std::string& path, uint32_t flags, const std::string& c, const std::string& a,
                const std::string& b) {
  std::string block(32, '\0');
  const uint32_t fields[8] = {static_cast<uint32_t>(32 + c.size() + a.size() + b.size()),
                              flags,
                              static_cast<uint32_t>(32 + c.size()),
                              static_cast<uint32_t>(a.size()),
                              static_cast<uint32_t>(32 + c.size() + a.size()),
                              static_cast<uint32_t>(b.size()),
                              32,
                              static_cast<uint32_t>(c.size())};
  for (int i = 0; i < 8; ++i) LittleEndian::WriteDword(reinterpret_cast<BYTE*>(block.data()) + 4 * i, fields[i]);
  std::ofstream(path, std::ios::binary) << block << c << a << b;
}

// A PCL XL Comment operator carrying `text` (CommentData, a ubyte array).
std::string XlComment(const std::string& text) {
  std::string op = "\xC8\xC1";
  op += static_cast<char>(text.size());
  op += '\0';
  return op + text + "\xF8\x81\x47";
}

// Part B: a PJL comment of its own after the job.
const std::string kEndPart = "\x1b%-12345X@PJL COMMENT WATERMARK END\r\n";

bool IsEndPart(const StreamItem& item) {
  return item.kind == ItemKind::Pjl && item.pjl.command == "COMMENT" && item.text.find("WATERMARK END") != std::string::npos;
}

// Where the watermark's pieces and the job's landmarks stand, as item indexes.
struct Landmarks {
  std::vector<size_t> c, a, b;
  std::vector<size_t> pageStarts;  // PCL XL BeginPage; PCL 5: the item after each form feed
  std::vector<size_t> images;      // PCL 5 start of raster; PCL XL BeginImage
  size_t enterLanguage = 0, lastEoj = 0;
};

Landmarks Find(const DecodedStream& d, bool pcl5) {
  Landmarks m;
  m.pageStarts.push_back(0);
  for (size_t i = 0; i < d.items.size(); ++i) {
    const StreamItem& item = d.items[i];
    if (item.kind == ItemKind::Pjl && item.pjl.command == "ENTER") m.enterLanguage = i;
    if (item.kind == ItemKind::Pjl && item.pjl.command == "EOJ") m.lastEoj = i;
    if (IsEndPart(item)) m.b.push_back(i);
    if (pcl5) {
      if (item.kind == ItemKind::FormFeed) m.pageStarts.push_back(i + 1);
      if (item.kind == ItemKind::PclEscape && item.pcl.Key() == "*r" && item.pcl.terminator == 'A')
        m.images.push_back(i);
      if (item.kind == ItemKind::PclEscape && item.pcl.Key() == "*c" && item.pcl.terminator == 'G') {
        if (item.pcl.Int() == 7) m.c.push_back(i);
        if (item.pcl.Int() == 8) m.a.push_back(i);
      }
    } else if (item.kind == ItemKind::XlOperator) {
      if (item.xl.name == "BeginPage") m.pageStarts.push_back(i);
      if (item.xl.name == "BeginImage") m.images.push_back(i);
      if (item.xl.name == "Comment") {
        const std::string text = item.xl.Find("CommentData") ? item.xl.Find("CommentData")->value.Text() : "";
        if (text == "WM-C") m.c.push_back(i);
        if (text == "WM-A") m.a.push_back(i);
      }
    }
  }
  if (!pcl5) m.pageStarts.erase(m.pageStarts.begin());
  return m;
}

class WatermarkPrint : public tamrix_test::TamrixPrintRun {
 protected:
  // Two pages of ink.
  void WritePages() { std::ofstream("two.pbm") << "P1 3 2 101 010 P1 2 1 11"; }
};

TEST_F(WatermarkPrint, PartsStandWhereTheJobPlacesThemInBothPdls) {
  WritePages();
  for (bool pcl5 : {true, false}) {
    SCOPED_TRACE(pcl5 ? "PCL 5" : "PCL XL");
    // Flags 0: the page part goes with the page's last start callback, on every page.
    if (pcl5)
      WriteBlock("wm.bin", 0, "\x1b*c7G", "\x1b*c8G", kEndPart);
    else
      WriteBlock("wm.bin", 0, XlComment("WM-C"), XlComment("WM-A"), kEndPart);
    const std::vector<std::string> args =
        pcl5 ? std::vector<std::string>{"--model", "GN03", "--escape", "0xF4357504=wm.bin", "-o", "job.prn", "two.pbm"}
             : std::vector<std::string>{"--model", "KP07", "--pdl", "pclxl", "--escape=0xF4357504=wm.bin", "-o",
                                        "job.prn", "two.pbm"};
    ASSERT_EQ(Run(args), 0) << err_.str();
    const DecodedStream d = tamrix_test::Decode(ReadFileBytes("job.prn"));
    tamrix_test::ExpectOneJobFrame(d, pcl5);
    ASSERT_EQ(d.pages.size(), 2u) << d.Dump();
    const Landmarks m = Find(d, pcl5);
    ASSERT_EQ(m.c.size(), 1u) << d.Dump();
    ASSERT_EQ(m.a.size(), 2u) << d.Dump();
    ASSERT_EQ(m.b.size(), 1u) << d.Dump();
    ASSERT_EQ(m.pageStarts.size(), pcl5 ? 3u : 2u);
    ASSERT_EQ(m.images.size(), 2u);
    // C: once, in the job's language, ahead of the first page's content.
    EXPECT_GT(m.c[0], m.enterLanguage);
    EXPECT_LT(m.c[0], m.a[0]);
    // A: on each page, after the page's start and before its image.
    for (size_t page = 0; page < 2; ++page) {
      EXPECT_GT(m.a[page], m.pageStarts[page]) << page;
      EXPECT_LT(m.a[page], m.images[page]) << page;
    }
    // B: after the job's own end.
    EXPECT_GT(m.b[0], m.lastEoj);
    EXPECT_EQ(m.b[0], d.items.size() - 1);
  }
}

TEST_F(WatermarkPrint, AnEscapeAfterTheFirstPageStartsThePartsThere) {
  WritePages();
  // Flags 0x10: the page part goes at once with part C, and at callback 10 of the next page.
  WriteBlock("wm.bin", 0x10, "\x1b*c7G", "\x1b*c8G", kEndPart);
  ASSERT_EQ(Run({"--model", "GN03", "--escape-after-first-page", "0xF4357504=wm.bin", "-o", "job.prn", "two.pbm"}), 0)
      << err_.str();
  const DecodedStream d = tamrix_test::Decode(ReadFileBytes("job.prn"));
  tamrix_test::ExpectOneJobFrame(d, true);
  ASSERT_EQ(d.pages.size(), 2u);
  const Landmarks m = Find(d, true);
  ASSERT_EQ(m.c.size(), 1u);
  ASSERT_EQ(m.a.size(), 2u);
  ASSERT_EQ(m.images.size(), 2u);
  // C and A where the escape came, after the first page's form feed; A again with the
  // second page's start, ahead of its image.
  EXPECT_GE(m.c[0], m.pageStarts[1]);
  EXPECT_LT(m.c[0], m.a[0]);
  EXPECT_LT(m.a[0], m.a[1]);
  EXPECT_LT(m.a[1], m.images[1]);
  EXPECT_EQ(m.b.size(), 1u);
}

TEST_F(WatermarkPrint, BadEscapesStopTheJobWithOneLine) {
  WritePages();
  std::ofstream("short.bin") << "too short for a block";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--escape", "zz=short.bin"}, 2, "'zz' is no escape code"},
      {{"--escape", "0x1F4357504=short.bin"}, 2, "is no escape code"},
      {{"--escape", "0xF4357504"}, 2, "takes CODE=FILE"},
      {{"--escape", "0xF4357504=missing.bin"}, 1, "missing.bin is not a readable file"},
      {{"--escape", "0xF4357504=short.bin"}, 1, "refused escape 0xF4357504 (short.bin) (answer 0x80004005)"},
      {{"--escape-after-first-page", "0xF4357504=short.bin"}, 1, "refused escape 0xF4357504"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    for (const char* more : {"-o", "job.prn", "two.pbm"}) args.push_back(more);
    EXPECT_EQ(Run(args), c.status) << c.args[1];
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
    EXPECT_FALSE(std::filesystem::exists("job.prn")) << c.args[1];
  }
}

}  // namespace
