// Watermark blocks in a job: which part the plug-in writes at callbacks 8, 10 and 11, at
// the escape itself and at the end of the document, for each flag, moment and output kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "complugins/tamrix/plugin/jobhooks_fixture.h"
#include "tamrix/plugin/ddihook.h"
#include "win/littleendian.h"

namespace {

using jobhooks_test::JobFixture;

constexpr ULONG kWatermarkEscape = 0xF4357504;

// A block whose parts are "<A>", "<B>" and "<C>", in the order C, A, B behind the header.
std::vector<uint8_t> Block(uint32_t flags) {
  const std::string data = "<C><A><B>";
  std::vector<uint8_t> block(32 + data.size());
  const uint32_t fields[8] = {static_cast<uint32_t>(block.size()), flags, 35, 3, 38, 3, 32, 3};
  for (int i = 0; i < 8; ++i) LittleEndian::WriteDword(block.data() + 4 * i, fields[i]);
  std::copy(data.begin(), data.end(), block.begin() + 32);
  return block;
}

// The watermark pieces in `bytes`, in order: "C", "A", "B", and the page words "false"
// and "true"; space-separated.
std::string Pieces(const std::string& bytes) {
  static const std::pair<const char*, const char*> kPieces[] = {
      {"<C>", "C"}, {"<A>", "A"}, {"<B>", "B"}, {"false ", "false"}, {"true ", "true"}};
  std::string out;
  for (size_t at = 0; at < bytes.size();) {
    bool found = false;
    for (const auto& [text, name] : kPieces) {
      if (bytes.compare(at, std::strlen(text), text) == 0) {
        out += (out.empty() ? "" : " ") + std::string(name);
        at += std::strlen(text);
        found = true;
        break;
      }
    }
    if (!found) ++at;
  }
  return out;
}

enum class Moment { BeforeTheJob, AfterPageOne };

struct Scenario {
  uint32_t flags;
  Moment moment;
  bool postScript;
  const char* trace;  // "<page>/<callback>:<pieces>", "esc:", "end:"; only where something is written
};

void PrintTo(const Scenario& s, std::ostream* os) {
  *os << "flags 0x" << std::hex << s.flags << (s.moment == Moment::BeforeTheJob ? " before the job" : " after page 1")
      << (s.postScript ? ", PostScript kind" : "");
}

class WatermarkFixture : public JobFixture {
 protected:
  std::string Escape(uint32_t flags) {
    driver_.bytes.clear();
    std::vector<uint8_t> block = Block(flags);
    EXPECT_EQ(OEMEscape(&surface_, kWatermarkEscape, static_cast<ULONG>(block.size()), block.data(), 0, nullptr), 1u);
    return std::string(driver_.bytes.begin(), driver_.bytes.end());
  }
  void Note(std::string& trace, const std::string& where, const std::string& bytes) {
    const std::string pieces = Pieces(bytes);
    if (!pieces.empty()) trace += (trace.empty() ? "" : " ") + where + ":" + pieces;
  }
};

class WatermarkJob : public WatermarkFixture, public ::testing::WithParamInterface<Scenario> {};

TEST_P(WatermarkJob, PiecesAtCallbacksEscapeAndEndDoc) {
  const Scenario& s = GetParam();
  // PCL 5 with, for the PostScript kind, its bit in the driver's kind word.
  Open("GN03", s.postScript ? 0x280 : 0x80);
  std::string trace;
  if (s.moment == Moment::BeforeTheJob) Note(trace, "esc", Escape(s.flags));
  std::u16string name = u"Doc";
  ASSERT_TRUE(OEMStartDoc(&surface_, name.data(), 5));
  for (DWORD page = 1; page <= 2; ++page) {
    ASSERT_TRUE(OEMStartPage(&surface_));
    if (page == 1) Note(trace, "1/1", Callback(1));
    for (DWORD id : {8u, 9u, 10u, 11u}) Note(trace, std::to_string(page) + "/" + std::to_string(id), Callback(id));
    if (page == 1 && s.moment == Moment::AfterPageOne) Note(trace, "esc", Escape(s.flags));
    ASSERT_TRUE(OEMSendPage(&surface_));
  }
  driver_.bytes.clear();
  ASSERT_TRUE(OEMEndDoc(&surface_, 0));
  Note(trace, "end", std::string(driver_.bytes.begin(), driver_.bytes.end()));
  EXPECT_EQ(trace, s.trace);
  EXPECT_FALSE(pdev_->GetWatermark().IsJobStarted());
  EXPECT_FALSE(pdev_->GetWatermark().IsStartSent());
}

constexpr Moment kBefore = Moment::BeforeTheJob, kAfter = Moment::AfterPageOne;
INSTANTIATE_TEST_SUITE_P(
    Table, WatermarkJob,
    ::testing::Values(
        Scenario{0x00, kBefore, false, "1/8:C 1/11:A 2/11:A end:B"},
        Scenario{0x10, kBefore, false, "1/8:C 1/10:A 2/10:A end:B"},
        Scenario{0x20, kBefore, false, "1/8:C 1/11:A end:B"},
        Scenario{0x30, kBefore, false, "1/8:C 1/10:A end:B"},
        Scenario{0x00, kAfter, false, "esc:C 2/11:A end:B"},
        Scenario{0x10, kAfter, false, "esc:C A 2/10:A end:B"},
        Scenario{0x20, kAfter, false, "esc:C end:B"},
        Scenario{0x30, kAfter, false, "esc:C A end:B"},
        Scenario{0x00, kBefore, true, "1/8:C 1/11:false A 2/11:true A end:B"},
        Scenario{0x10, kBefore, true, "1/8:C 1/10:false A 2/10:true A end:B"},
        Scenario{0x20, kBefore, true, "1/8:C 1/11:false A end:B"},
        Scenario{0x30, kBefore, true, "1/8:C 1/10:false A end:B"},
        Scenario{0x00, kAfter, true, "esc:C 2/11:true A end:B"},
        Scenario{0x10, kAfter, true, "esc:C false A 2/10:true A end:B"},
        Scenario{0x20, kAfter, true, "esc:C end:B"},
        Scenario{0x30, kAfter, true, "esc:C false A end:B"}));

class WatermarkMidPage : public WatermarkFixture {};

TEST_F(WatermarkMidPage, AnEscapeAfterCallbackEightGoesOutAtOnce) {
  Open("GN03", 0x80);
  struct Case {
    uint32_t flags;
    DWORD page;  // the escape comes right after this page's callback 8
    const char* atEscape;
  };
  for (const Case& c : {Case{0x10, 1, "C A"}, Case{0x00, 1, "C"}, Case{0x30, 2, "C"}}) {
    SCOPED_TRACE(c.flags);
    // Blocks outlive a document: each case starts without the previous case's.
    pdev_->GetWatermark().SetStartBlock(nullptr);
    pdev_->GetWatermark().SetPageBlock(nullptr);
    std::u16string name = u"Doc";
    ASSERT_TRUE(OEMStartDoc(&surface_, name.data(), 5));
    std::string atEscape;
    for (DWORD page = 1; page <= c.page; ++page) {
      ASSERT_TRUE(OEMStartPage(&surface_));
      Callback(8);
      if (page == c.page) atEscape = Pieces(Escape(c.flags));
    }
    EXPECT_EQ(atEscape, c.atEscape);
    EXPECT_EQ(Pieces(Callback(8)), "");  // part C once per job
    ASSERT_TRUE(OEMEndDoc(&surface_, 0));
  }
}

TEST_F(WatermarkMidPage, EscapesOtherThanTheWatermarkStillReachUnidrv) {
  Open("GN03", 0x80);
  std::vector<uint8_t> block = Block(0);
  EXPECT_EQ(OEMEscape(&surface_, kWatermarkEscape + 1, static_cast<ULONG>(block.size()), block.data(), 0, nullptr),
            jobhooks_test::kUnidrvEscapeAnswer);
  EXPECT_EQ(pdev_->GetWatermark().GetPageBlock(), nullptr);
  // A block cut short is refused with E_FAIL and goes no further.
  EXPECT_EQ(OEMEscape(&surface_, kWatermarkEscape, 20, block.data(), 0, nullptr), static_cast<ULONG>(E_FAIL));
  EXPECT_EQ(jobhooks_test::Calls().escape, 1);
}

}  // namespace
