// The page buffer: the ImageAssist marker and its search, marker removal by the page's
// image count, the flush through a real buffer file, a failed append and a failed read
// (file-fault seam) that keep the page's order and lose nothing, the file's mode and
// folder, and the hand-over at ResetPDEV.
#include "tamrix/raster/pclperformance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "support/streamdecoder.h"
#include "support/trace_capture.h"
#include "v2rnut/pclxlemitter.h"
#include "v2util/exceptions.h"
#include "win/environment.h"
#include "win/kernel.h"

namespace {

using tamrix_test::Decode;
using tamrix_test::DecodedStream;
using tamrix_test::ItemKind;

const std::string kEsc = "\x1b";

std::string Str(const ByteBuffer& b) { return std::string(reinterpret_cast<const char*>(b.getLpbyte()), b.getDword()); }

std::string Pcl5Marker() { return Str(ImageAssistMarker(false)); }

// Records each call of the normal writer as one string.
struct RecordingWriter {
  std::vector<std::string> calls;
  PCLPerformance::Writer Get() {
    return [this](const uint8_t* bytes, uint32_t count, uint32_t* written) {
      calls.emplace_back(reinterpret_cast<const char*>(bytes), count);
      if (written) *written = count;
      return S_OK;
    };
  }
  std::string All() const {
    std::string s;
    for (const auto& c : calls) s += c;
    return s;
  }
};

// A PCL 5 page as the printer gets it: cursor, the marker, a small raster image (two rows
// of method 0), the same marker again when asked, a form feed.
std::string Pcl5Page(bool secondMarker) {
  std::string p = kEsc + "*p300x300Y" + Pcl5Marker() + kEsc + "*t300R" + kEsc + "*r16S" + kEsc + "*r1A" + kEsc +
                  "*b0M" + kEsc + "*b2W\xF0\x0F" + kEsc + "*b2W\x0F\xF0" + kEsc + "*rB";
  if (secondMarker) p += Pcl5Marker();
  return p + "\f";
}

// The marker commands ("&n" with data) of a decoded stream.
std::vector<std::string> MarkerCommands(const DecodedStream& d) {
  std::vector<std::string> out;
  for (const auto* c : d.Commands("&n", 'W')) out.emplace_back(c->data.begin(), c->data.end());
  return out;
}

// Rows of the first image of the first page, as bytes.
std::vector<std::string> FirstImageRows(const DecodedStream& d) {
  std::vector<std::string> rows;
  if (d.pages.empty() || d.pages[0].images.empty()) return rows;
  for (const auto& r : d.pages[0].images[0].rows) rows.emplace_back(r.begin(), r.end());
  return rows;
}

size_t FileSize(const CXString& path) {
  struct stat st {};
  return stat(CXString(path).GetAsUtf8().c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : SIZE_MAX;
}

bool Exists(const CXString& path) {
  struct stat st {};
  return stat(path.GetAsUtf8().c_str(), &st) == 0;
}

// A page buffer with its file open and active, as after StartDoc.
struct Buffer {
  PCLPerformance perf;
  RecordingWriter out;
  explicit Buffer(bool pclxl = false, uint32_t threshold = 25) {
    perf.Configure(true, pclxl, threshold);
    EXPECT_TRUE(perf.OpenTempFile());
    perf.SetActive(true);
  }
  // The plug-in's WritePrinter: into the buffer while it takes writes, else to `out`.
  PCLPerformance::Writer PluginWriter() {
    return [this](const uint8_t* bytes, uint32_t count, uint32_t* written) {
      return perf.Append(bytes, count, written, out.Get());
    };
  }
  void Write(const std::string& s) {
    ASSERT_TRUE(perf.IsBuffering());
    uint32_t written = 0;
    // Even a fallback to a writer that buffers while active must reach `out`.
    EXPECT_EQ(perf.Append(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()), &written,
                          PluginWriter()),
              S_OK);
    EXPECT_EQ(written, s.size());
  }
  // The flush writes through the plug-in's WritePrinter, as at StartPage.
  void Flush(uint32_t images) { perf.ProcessAndSendBufferedPageData(images, PluginWriter()); }
};

// ---- The marker.

TEST(ImageAssistMarker, Pcl5IsTwentyThreeBytesOfOneCommandWithItsText) {
  const ByteBuffer marker = ImageAssistMarker(false);
  EXPECT_EQ(marker.getDword(), 23u);
  const DecodedStream d = Decode(Str(marker));
  ASSERT_TRUE(d.ok()) << d.Dump();
  ASSERT_EQ(d.items.size(), 1u) << d.Dump();
  EXPECT_EQ(d.items[0].pcl.Key(), "&n");
  EXPECT_EQ(d.items[0].pcl.Int(), 17);
  EXPECT_EQ(MarkerCommands(d), std::vector<std::string>{"hImageAssist=true"});
}

TEST(ImageAssistMarker, PclXlIsTheCommentOperatorWithItsText) {
  const ByteBuffer marker = ImageAssistMarker(true);
  ByteBuffer same;
  ASSERT_TRUE(PCLXLEmitter().xl_comment(CXString(u"ImageAssist=true"), same));
  EXPECT_EQ(marker, same);
  const DecodedStream d = Decode(") HP-PCL XL;2;0\n" + Str(marker));
  ASSERT_TRUE(d.ok()) << d.Dump();
  const auto comments = d.Operators("Comment");
  ASSERT_EQ(comments.size(), 1u);
  ASSERT_NE(comments[0]->Find("CommentData"), nullptr);
  EXPECT_EQ(comments[0]->Find("CommentData")->value.Text(), "ImageAssist=true");
}

// ---- The search.

TEST(FindByteSequence, FirstWholeMatchFromTheStartWithZeroAsWildcard) {
  struct Case {
    std::string data, pattern;
    size_t start;
    int64_t expected;
  };
  const std::string wild("b\0d", 3);
  const Case cases[] = {
      {"abcabc", "abc", 0, 0},     {"xxabcabc", "abc", 3, 5},  {"xxabc", "abc", 0, 2},
      {"abab", "abc", 0, -1},      {"ab", "abc", 0, -1},       {"abc", "abc", 3, -1},
      {"abc", "abc", 7, -1},       {"abxd", wild, 0, 1},       {"ab", wild, 0, -1},
      {"aacaab", "aab", 0, 3},     {"", "a", 0, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindByteSequence(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(),
                               reinterpret_cast<const uint8_t*>(c.pattern.data()), c.pattern.size(), c.start),
              c.expected)
        << "'" << c.data << "' from " << c.start;
  }
}

// ---- Sending one page.

TEST(SendBufferedPageData, LightPageLosesItsFirstMarkerOnlyAndKeepsEverythingElse) {
  PCLPerformance perf;
  perf.Configure(true, false, 25);
  RecordingWriter out;
  const std::string page = Pcl5Page(true);
  perf.SendBufferedPageData(reinterpret_cast<const uint8_t*>(page.data()), page.size(), 3, out.Get());

  const size_t at = page.find(Pcl5Marker());
  ASSERT_EQ(out.calls.size(), 2u);
  EXPECT_EQ(out.calls[0], page.substr(0, at));
  // The removal leaves the ESC that followed the marker in place.
  EXPECT_EQ(out.calls[1], page.substr(at + 23));
  const DecodedStream d = Decode(out.All());
  ASSERT_TRUE(d.ok()) << d.Dump();
  EXPECT_EQ(MarkerCommands(d).size(), 1u);
  EXPECT_EQ(d.Commands("*t", 'R').size(), 1u);
  EXPECT_EQ(FirstImageRows(d), (std::vector<std::string>{"\xF0\x0F", "\x0F\xF0"}));
}

TEST(SendBufferedPageData, WhereTheMarkerIsDecidesTheWrites) {
  const std::string m = Pcl5Marker();
  const std::string rest = kEsc + "*p0X\f";
  struct Case {
    const char* name;
    std::string page;
    uint32_t images;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"heavy page unchanged", rest + m + rest, 25, {rest + m + rest}},
      {"above the threshold", rest + m, 26, {rest + m}},
      {"marker at offset 0", m + rest, 0, {"", rest}},
      {"marker at the end", rest + m, 24, {rest}},
      {"no marker", rest + rest, 0, {rest + rest}},
      {"only the marker", m, 1, {""}},
  };
  for (const auto& c : cases) {
    PCLPerformance perf;
    perf.Configure(true, false, 25);
    RecordingWriter out;
    perf.SendBufferedPageData(reinterpret_cast<const uint8_t*>(c.page.data()), c.page.size(), c.images, out.Get());
    EXPECT_EQ(out.calls, c.calls) << c.name;
  }
}

TEST(SendBufferedPageData, PclXlMarkerLeavesTheOtherOperators) {
  PCLXLEmitter xl;
  ByteBuffer page;
  ASSERT_TRUE(xl.xl_beginpage(0, -1, CXString(u"A4"), CXString(), -1, -1, false, -1, page));
  ASSERT_TRUE(xl.xl_comment(CXString(u"ImageAssist=true"), page));
  ASSERT_TRUE(xl.xl_setcursor(10, 20, page));
  ASSERT_TRUE(xl.xl_endpage(1, page));
  PCLPerformance perf;
  perf.Configure(true, true, 100);
  RecordingWriter out;
  perf.SendBufferedPageData(page.getLpbyte(), page.getDword(), 99, out.Get());
  ASSERT_EQ(out.calls.size(), 2u);

  ByteBuffer session;
  ASSERT_TRUE(xl.xlputstring(CXString(u") HP-PCL XL;2;0\n"), session));
  ASSERT_TRUE(xl.xl_beginsession(600, 600, 0, 3, session));
  const DecodedStream d = Decode(Str(session) + out.All());
  ASSERT_TRUE(d.ok()) << d.Dump();
  EXPECT_TRUE(d.Operators("Comment").empty());
  EXPECT_EQ(d.Operators("BeginPage").size(), 1u);
  ASSERT_EQ(d.Operators("SetCursor").size(), 1u);
  EXPECT_EQ(d.Operators("SetCursor")[0]->Find("Point")->value.numbers, (std::vector<double>{10, 20}));
  EXPECT_EQ(d.Operators("EndPage").size(), 1u);
}

TEST(SendBufferedPageData, PclXlMarkerMatchesBytesThatDifferAtItsZeroBytes) {
  ByteBuffer marker = ImageAssistMarker(true);
  std::string page = Str(marker);
  size_t zeros = 0;
  for (auto& ch : page)
    if (ch == '\0') ch = '\x7F', ++zeros;
  ASSERT_GT(zeros, 0u);  // the element count's high byte
  page = "ab" + page + "cd";
  PCLPerformance perf;
  perf.Configure(true, true, 25);
  RecordingWriter out;
  perf.SendBufferedPageData(reinterpret_cast<const uint8_t*>(page.data()), page.size(), 0, out.Get());
  EXPECT_EQ(out.calls, (std::vector<std::string>{"ab", "cd"}));
}

// ---- The buffer file.

TEST(PageBufferFile, PrivateFolderModeSixHundredNotSharedAndDeletedAtTheEnd) {
  CXString path;
  {
    Buffer b;
    path = b.perf.GetPath();
    const std::string linuxPath = path.GetAsUtf8();
    const std::string folder = winstub::PrivateTempDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(linuxPath.substr(0, linuxPath.find_last_of('/')), folder);
    EXPECT_EQ(linuxPath.substr(linuxPath.find_last_of('/') + 1, 3), "vlt");
    struct stat st {};
    ASSERT_EQ(stat(linuxPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    winstub::FileHandleInfo info;
    ASSERT_TRUE(winstub::DescribeFileHandle(b.perf.GetFileHandle(), &info));
    EXPECT_EQ(info.share, 0u);
    EXPECT_EQ(info.access, GENERIC_READ | GENERIC_WRITE);
    // A second StartDoc keeps the same file.
    EXPECT_TRUE(b.perf.OpenTempFile());
    EXPECT_EQ(b.perf.GetPath(), path);
  }
  EXPECT_FALSE(Exists(path));
}

TEST(PageBufferFile, NoFileAndNoBufferingWhenBufferingIsOff) {
  PCLPerformance perf;
  perf.Configure(false, false, 0);
  EXPECT_FALSE(perf.OpenTempFile());
  perf.SetActive(true);
  EXPECT_FALSE(perf.HasFile());
  EXPECT_FALSE(perf.IsBuffering());
  RecordingWriter out;
  perf.ProcessAndSendBufferedPageData(0, out.Get());
  EXPECT_TRUE(out.calls.empty());
  uint32_t written = 0;
  EXPECT_EQ(perf.Append(reinterpret_cast<const uint8_t*>("abc"), 3, &written, out.Get()), S_OK);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(out.calls, std::vector<std::string>{"abc"});
}

TEST(PageBufferFlush, PagesLeaveAtTheirFlushJudgedByTheirImageCount) {
  Buffer b;
  const std::string light = Pcl5Page(false), heavy = Pcl5Page(false);
  b.Write(light.substr(0, 10));
  b.Write(light.substr(10));
  EXPECT_TRUE(b.out.calls.empty());  // held until the flush
  EXPECT_EQ(FileSize(b.perf.GetPath()), light.size());
  b.Flush(3);
  EXPECT_TRUE(b.perf.IsActive());
  EXPECT_EQ(FileSize(b.perf.GetPath()), 0u);
  b.Flush(3);  // an empty file: nothing to send
  ASSERT_EQ(b.out.calls.size(), 2u);
  b.Write(heavy);
  b.Flush(40);
  ASSERT_EQ(b.out.calls.size(), 3u);
  EXPECT_EQ(b.out.calls[2], heavy);

  const DecodedStream d = Decode(b.out.All());
  ASSERT_TRUE(d.ok()) << d.Dump();
  ASSERT_EQ(d.pages.size(), 2u);
  EXPECT_EQ(MarkerCommands(d).size(), 1u);  // only the heavy page keeps its marker
  EXPECT_EQ(d.pages[0].Compose().bits, d.pages[1].Compose().bits);
}

TEST(PageBufferFlush, FailedAppendSendsThePageSoFarThenTheRestInOrder) {
  Buffer b;
  const std::string page = Pcl5Page(true);
  const std::string a = page.substr(0, 40), c = page.substr(40, 20), d = page.substr(60);
  b.Write(a);
  // The next write puts 5 of its bytes into the file, then fails.
  winstub::SetFileFault(FileFault{true, false, 0, 5, ERROR_DISK_FULL});
  b.Write(c);
  winstub::ClearFileFault();
  ASSERT_EQ(b.out.calls.size(), 2u);
  EXPECT_EQ(b.out.calls[0], a + c.substr(0, 5));  // unchanged: the marker is still in it
  EXPECT_EQ(b.out.calls[1], c.substr(5));
  EXPECT_EQ(FileSize(b.perf.GetPath()), 0u);
  EXPECT_TRUE(b.perf.IsBuffering());
  b.Write(d);  // buffered again
  EXPECT_EQ(b.out.calls.size(), 2u);
  b.Flush(3);
  EXPECT_EQ(b.out.All(), page.substr(0, page.rfind(Pcl5Marker())) + page.substr(page.rfind(Pcl5Marker()) + 23));

  const DecodedStream decoded = Decode(b.out.All());
  ASSERT_TRUE(decoded.ok()) << decoded.Dump();
  EXPECT_EQ(FirstImageRows(decoded), (std::vector<std::string>{"\xF0\x0F", "\x0F\xF0"}));
}

TEST(PageBufferFlush, FailedReadKeepsThePageForTheNextFlush) {
  tamrix_test::TraceCapture sink(tamrix_test::TraceCapture::Keep::kReports);
  Buffer b;
  const std::string page = Pcl5Page(false);
  const std::string first = page.substr(0, 50), later = page.substr(50);
  b.Write(first);
  winstub::SetFileFault(FileFault{false, true, 0, 7, ERROR_READ_FAULT});
  b.Flush(3);
  winstub::ClearFileFault();
  EXPECT_TRUE(b.out.calls.empty());
  ASSERT_EQ(sink.Reports().size(), 1u);
  EXPECT_EQ(sink.Reports()[0].context, CXString(u"PCLPerformance::ProcessAndSendBufferedPageData"));
  EXPECT_EQ(FileSize(b.perf.GetPath()), first.size());
  EXPECT_TRUE(b.perf.IsBuffering());
  b.Write(later);  // follows the kept bytes, never overwrites them
  b.Flush(3);
  const size_t at = page.find(Pcl5Marker());
  EXPECT_EQ(b.out.All(), page.substr(0, at) + page.substr(at + 23));
  EXPECT_EQ(FileSize(b.perf.GetPath()), 0u);
}

TEST(PageBufferFlush, WriterExceptionIsReportedAndBufferingGoesOn) {
  tamrix_test::TraceCapture sink(tamrix_test::TraceCapture::Keep::kReports);
  Buffer b;
  b.Write("page");
  b.perf.ProcessAndSendBufferedPageData(0, [](const uint8_t*, uint32_t, uint32_t*) -> HRESULT {
    throw ExceptionPrintJobFailure(u"spool", u"test", 1, u"test");
  });
  ASSERT_EQ(sink.Reports().size(), 1u);
  EXPECT_EQ(sink.Reports()[0].context, CXString(u"PCLPerformance::ProcessAndSendBufferedPageData"));
  EXPECT_EQ(sink.Reports()[0].exceptionClass, CXString(u"ExceptionPrintJobFailure"));
  EXPECT_TRUE(b.perf.IsBuffering());
}

// ResetPDEV: the flush of the new PDEV counts no images of the old one, so a heavy page
// held at the reset loses its marker.
TEST(PageBufferHandOver, NewPdevTakesTheFileAndFlushesWithItsOwnCount) {
  auto old = std::make_unique<Buffer>();
  const std::string page = Pcl5Page(false);
  old->Write(page);
  const CXString path = old->perf.GetPath();

  PCLPerformance fresh;
  fresh.Configure(false, false, 25);  // the new PDEV's own choice is replaced by the old one's
  fresh.TakeOver(old->perf);
  EXPECT_FALSE(old->perf.HasFile());
  EXPECT_FALSE(old->perf.IsEnabled());
  EXPECT_FALSE(old->perf.IsActive());
  old.reset();
  EXPECT_TRUE(Exists(path));
  EXPECT_TRUE(fresh.IsBuffering());
  EXPECT_EQ(fresh.GetPath(), path);

  RecordingWriter out;
  const uint32_t newPdevImageCount = 0;
  fresh.ProcessAndSendBufferedPageData(newPdevImageCount, out.Get());
  const DecodedStream d = Decode(out.All());
  ASSERT_TRUE(d.ok()) << d.Dump();
  EXPECT_TRUE(MarkerCommands(d).empty());
  EXPECT_EQ(FirstImageRows(d).size(), 2u);

  fresh.CloseTempFile();
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(fresh.IsEnabled());
}

}  // namespace
