// A whole job through the host on a family-8433 printer of the catalogue, in PCL 5 and
// PCL XL: the decoded PJL header carries the job-attribute lines in their order before
// the language switch, and a passcode set in the job reaches no trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostjob_fixture.h"
#include "jobframe.h"
#include "support/attribute_lists.h"
#include "support/streamdecoder.h"
#include "support/trace_capture.h"

namespace {

using tamrix_test::TestPage;
using unidrv::HostJob;

constexpr const char16_t* kPasscode = u"7315";

class JobAttributeHostTest : public tamrix_test::HostJobTest {
 protected:
  // A secure job's passcode, output bin 6381 and colour mode 5970 in the job settings.
  void OpenSecureJob(const std::string& model, uint32_t kind) {
    Open(model, kind,
         {.settings = {tamrix_test::Text(960, kPasscode), tamrix_test::Option(139, 6381),
                       tamrix_test::Option(115, 5970)}});
  }
};

// The index of the first PJL line at or after `from` whose text starts with `prefix`.
size_t Find(const std::vector<std::string>& lines, const std::string& prefix, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return i;
  return lines.size();
}

// The PJL lines of a decoded job, in stream order.
std::vector<std::string> PjlLines(const tamrix_test::DecodedStream& decoded) {
  std::vector<std::string> lines;
  for (const auto& item : decoded.items)
    if (item.kind == tamrix_test::ItemKind::Pjl) lines.push_back(item.text);
  return lines;
}

// Each prefix of `order` starts a line after the line of the prefix before it.
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& order,
                   const tamrix_test::DecodedStream& decoded) {
  size_t at = 0;
  for (const std::string& prefix : order) {
    const size_t found = Find(lines, prefix, at);
    ASSERT_LT(found, lines.size()) << prefix << "\n" << decoded.Dump();
    at = found + 1;
  }
}

TEST_F(JobAttributeHostTest, SecureJobHeaderInOrderAndPasscodeNeverTraced) {
  const std::string plain = "7315";
  for (uint32_t kind : {0x80u, 0x40u}) {
    SCOPED_TRACE(kind == 0x80 ? "PCL 5" : "PCL XL");
    tamrix_test::TraceCapture capture;
    OpenSecureJob("GN08", kind);
    HostJob job(*host_, context_, *stream_, pdl_);
    ASSERT_TRUE(job.Run({TestPage(64, 16, 0), TestPage(64, 16, 3)}, u"Plan \"B\"\n@PJL EOJ", 21))
        << job.GetError();
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(Stream());
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    EXPECT_EQ(decoded.pages.size(), 2u);
    tamrix_test::ExpectOneJobFrame(decoded, kind == 0x80);

    const std::vector<std::string> lines = PjlLines(decoded);
    // The lines of the header, in the header's order.
    const std::vector<std::string> order = {
        "@PJL JOB MODE=PRINTER",
        "@PJL SET HOLD=STORE",
        "@PJL SET HOLDTYPE=PRIVATE",
        "@PJL SET HOLDENCRYPTKEY=\"",
        "@PJL SET USERNAME=\"",
        "@PJL SET JOBNAME=\"Plan B@PJL EOJ\"",
        "@PJL SET JOBATTR=\"@TRCH=ON\"",
        "@PJL SET JOBATTR=\"@BANR=OFF\"",
        "@PJL COMMENT VLTbegin",
        "@PJL COMMENT VLTend",
        "@PJL SET ECONOMODE=OFF",
        "@PJL SET FINISH=NONE",
        "@PJL SET STAPLE=NONE",
        "@PJL SET PUNCH=NONE",
        "@PJL SET JOBATTR=\"@FOLD=OFF\"",
        "@PJL SET JOBATTR=\"@PODR=NORMAL\"",
        "@PJL SET COPIES=",
        "@PJL SET QTY=",
        "@PJL SET JOBOFFSET=OFF",
        "@PJL SET JOBATTR=\"@CNAM=",
        "@PJL SET JOBATTR=\"@LUNA=",
        "@PJL SET JOBATTR=\"@ACNA=Plan B@PJL EOJ\"",
        "@PJL SET OUTBIN=MAINTRAY3",
        "@PJL SET RENDERMODE=COLOR",
        "@PJL SET SLIPSHEET=OFF",
        "@PJL SET RET=ON",
        "@PJL COMMENT DNAME=Plan B@PJL EOJ",
        "@PJL COMMENT DriverName: ",
        "@PJL COMMENT MTKVer: GN08 2.4.0",
        kind == 0x80 ? "@PJL ENTER LANGUAGE=PCL" : "@PJL ENTER LANGUAGE=PCLXL",
    };
    ExpectInOrder(lines, order, decoded);
    // The screens only in PCL XL, before the document name.
    const size_t screen = Find(lines, "@PJL SET JOBATTR=\"@TSCR=");
    EXPECT_EQ(screen < Find(lines, "@PJL COMMENT DNAME="), kind == 0x40);
    // The document name made no line of its own: one end of job, at the end.
    EXPECT_EQ(decoded.FindPjl("EOJ").size(), 1u) << decoded.Dump();
    EXPECT_EQ(lines.back(), "@PJL EOJ");
    // The hold key is scrambled: the plain passcode is nowhere in the stream.
    const std::string key = lines[Find(lines, "@PJL SET HOLDENCRYPTKEY=")];
    EXPECT_GT(key.size(), std::string("@PJL SET HOLDENCRYPTKEY=\"\"").size());
    EXPECT_EQ(key.find(plain), std::string::npos);
    EXPECT_EQ(Stream().find(plain), std::string::npos);
    Close();
    for (const VeltoTraceRecord& r : capture.Records()) {
      for (const CXString* text : {&r.message, &r.detail, &r.context, &r.sourceFile}) {
        EXPECT_EQ(text->GetAsMultiByte().find(plain), std::string::npos) << text->GetAsMultiByte();
      }
    }
  }
}

// The L dialect of "KP20": its own lines before the ticket point, the hold entry of a
// secure job and the staple line after it, then the language switch.
TEST_F(JobAttributeHostTest, LDialectJob) {
  for (uint32_t kind : {0x80u, 0x40u}) {
    SCOPED_TRACE(kind == 0x80 ? "PCL 5" : "PCL XL");
    OpenSecureJob("KP20", kind);
    HostJob job(*host_, context_, *stream_, pdl_);
    ASSERT_TRUE(job.Run({TestPage(64, 16, 0)}, u"Memo", 22)) << job.GetError();
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(Stream());
    ASSERT_TRUE(decoded.ok()) << decoded.Dump();
    tamrix_test::ExpectOneJobFrame(decoded, kind == 0x80);
    const std::vector<std::string> lines = PjlLines(decoded);
    const std::vector<std::string> order = {
        "@PJL JOB",
        "@PJL SET LBLANKPAGES=PRINT",
        "@PJL SET TIMEOUT=0",
        "@PJL SET JOBNAME=\"Memo\"",
        "@PJL SET LCOLORMODEL=COLOR",
        "@PJL SET HOLD=ON",
        "@PJL SET HOLDTYPE=PRIVATE",
        "@PJL SET QTY= 1",
        "@PJL SET HOLDKEY= \"7315\"",
        "@PJL SET LSTAPLE = OFF",
        "@PJL COMMENT MTKVer: KP20 2.4.0",
        kind == 0x80 ? "@PJL ENTER LANGUAGE=PCL" : "@PJL ENTER LANGUAGE=PCLXL",
    };
    ExpectInOrder(lines, order, decoded);
    EXPECT_EQ(Find(lines, "@PJL SET JOBATTR="), lines.size());
    EXPECT_EQ(lines.back(), "@PJL EOJ");
    Close();
  }
}

}  // namespace
