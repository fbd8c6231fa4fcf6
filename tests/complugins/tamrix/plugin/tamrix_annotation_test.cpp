// Callback 13: the end-of-page annotation from the job's settings and client data, and the
// PCL 5 page's form feed, written as two calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "complugins/tamrix/plugin/jobhooks_fixture.h"
#include "support/streamdecoder.h"
#include "v2util/clientjobdata.h"

namespace {

using jobhooks_test::JobFixture;

// The client data is written under this number and the PDEV is given the same one, which is how
// the callback finds it.
constexpr LONG kJobId = 5;

// Each field takes four bytes in memory order, so five fields make 20 bytes and ten make 40.
ByteBuffer Record(std::vector<int32_t> fields) {
  ByteBuffer out;
  for (int32_t f : fields) out.append(reinterpret_cast<const BYTE*>(&f), 4);
  return out;
}

class AnnotationTest : public JobFixture {
 protected:
  // `model` through `kind`, the job's annotation setting 931 at `mode` (none for 0).
  void OpenWith(const std::string& model, uint64_t kind, DWORD mode) {
    Open(model, kind);
    AttributeBytesIndexedList settings;
    // Mode 0 leaves the setting out altogether instead of storing a zero.
    if (mode) settings.SetAttributeBytes(931, AttributeBytesOptionValue(mode));
    dm_ = std::make_unique<pdev_test::DevmodeBuffer>(
        pdev_test::DevmodeWith({{1, pdev_test::SettingsBytes(settings)}}));
    // Replacing dm_ freed the DEVMODE that Open had put into devobj_, so the pointer has to be
    // renewed before anything reads it.
    devobj_.pPublicDM = dm_->devmode();
    pdev_->SetItemLong(16, kJobId);
  }
  // A null argument leaves that entry out. Parameter 42 holds the text and 43 the box.
  void ClientData(const CXString* text, const ByteBuffer* box) {
    ClientJobDataReaderWriter data(admin_, kJobId);
    if (text) data.SetStringInParameterList(42, *text);
    if (box) data.SetBytesInParameterList(43, *box);
    data.WriteParameterList();
  }
  // Page `page`'s callback 13: the answer, and the bytes of each write.
  bool EndPage(DWORD page, std::vector<std::string>* writes) {
    pdev_->SetPageCounter(page);
    driver_.bytes.clear();
    driver_.writes.clear();
    // Starts as a failure code, so a written page whose result was never set is noticed.
    HRESULT result = E_NOTIMPL;
    const bool answer = plugin_->WriteEndPageAnnotation(&devobj_, &result, pdev_);
    writes->clear();
    size_t at = 0;
    // The fake keeps all bytes in one run and the lengths apart, so each write is cut out at the
    // sum of the lengths before it.
    for (DWORD n : driver_.writes) {
      writes->emplace_back(driver_.bytes.begin() + at, driver_.bytes.begin() + at + n);
      at += n;
    }
    if (!writes->empty()) {
      EXPECT_EQ(result, S_OK);
    }
    return answer;
  }
};

TEST_F(AnnotationTest, Pcl5FirstPageOnlyCarriesTheBoxLaterPagesTheFormFeed) {
  OpenWith("GN03", 0x80, 10185);
  const CXString text(u"Job 7");
  const ByteBuffer box = Record({400, 60, 15, 600, 600});
  ClientData(&text, &box);
  std::vector<std::string> writes;
  EXPECT_TRUE(EndPage(1, &writes));
  ASSERT_EQ(writes.size(), 2u);
  // An answer of 0 from rfind at position 0 means that the output begins with this text. The first
  // two box fields, 400 and 60, come back as the size in the rectangle command.
  EXPECT_EQ(writes[0].rfind("\x1b*l252O\x1b*p24x24Y\x1b*c400a60b1P", 0), 0u);
  EXPECT_NE(writes[0].find("Job 7"), std::string::npos);
  EXPECT_EQ(writes[1], "\f");
  EXPECT_TRUE(EndPage(2, &writes));
  EXPECT_EQ(writes, std::vector<std::string>{"\f"});
  // Through the dispatcher, callback 13 ends the page the same way.
  pdev_->SetPageCounter(2);
  EXPECT_EQ(Callback(13), "\f");
}

TEST_F(AnnotationTest, MissingOrShortClientDataEndsThePageAndAnswersFalse) {
  const CXString text(u"Job 7");
  const ByteBuffer shortBox = Record({400, 60, 15, 600, 600});
  // One byte short of the five fields, which need 20.
  ByteBuffer nineteen = shortBox;
  nineteen.resize(19);
  struct Case {
    const char* name;
    const CXString* text;
    const ByteBuffer* box;
  };
  const Case cases[] = {{"no text", nullptr, &shortBox}, {"no box", &text, nullptr}, {"box of 19 bytes", &text, &nineteen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWith("GN03", 0x80, 10186);
    ClientData(c.text, c.box);
    std::vector<std::string> writes;
    // The answer reports the missing annotation, but the form feed is still written, as the page
    // would otherwise not be ejected.
    EXPECT_FALSE(EndPage(1, &writes));
    EXPECT_EQ(writes, std::vector<std::string>{"\f"});
    // Open overwrites pdev_, so the old PDEV must be disabled before the next round.
    Restart();
  }
}

// The client data is complete here, so only the mode can suppress the annotation. Having nothing
// to write is not a failure, hence the answer true.
TEST_F(AnnotationTest, ModesWithoutAnnotation) {
  const CXString text(u"Job 7");
  const ByteBuffer box = Record({400, 60, 15, 600, 600});
  for (DWORD mode : {0u, 10184u, 10343u}) {
    SCOPED_TRACE(mode);
    OpenWith("GN03", 0x80, mode);
    ClientData(&text, &box);
    std::vector<std::string> writes;
    EXPECT_TRUE(EndPage(1, &writes));
    EXPECT_EQ(writes, std::vector<std::string>{"\f"});
    Restart();
  }
}

TEST_F(AnnotationTest, PclXlWritesOperatorsAndNeverAFormFeed) {
  OpenWith("GN03", 0x40, 10186);
  std::vector<std::string> writes;
  EXPECT_FALSE(EndPage(1, &writes));  // due, but the job carries no client data
  EXPECT_TRUE(writes.empty());
  const CXString text(u"Job 7");
  const ByteBuffer box = Record({400, 60, 15, 600, 600, 30, 30, 30, 30, 30});
  // Written after the failed first page and found on the second, so a failure must not be
  // remembered for the job.
  ClientData(&text, &box);
  EXPECT_TRUE(EndPage(2, &writes));
  ASSERT_EQ(writes.size(), 1u);
  // The write is only a piece of a page, so the stream header is put in front for the decoder.
  const tamrix_test::DecodedStream d = tamrix_test::Decode(") HP-PCL XL;2;0\n" + writes[0]);
  EXPECT_TRUE(d.ok()) << d.Dump();
  ASSERT_EQ(d.Operators("Text").size(), 1u);
  EXPECT_EQ(d.Operators("Text")[0]->Find("TextData")->value.numbers,
            (std::vector<double>{'J', 'o', 'b', ' ', '7'}));
  EXPECT_EQ(writes[0].find('\f'), std::string::npos);
}

}  // namespace
