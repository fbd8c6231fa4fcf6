// The PJL job header of whole jobs through the host, for the families with the
// comment-and-extension header (8430, 8431, 8432, 8434), a partner-API product and a VCPT
// product, in PCL 5 and PCL XL: the decoded header holds the lines in their order, and a
// passcode set in the job reaches the printer only scrambled and never any trace.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/passcodescramblers.h"
#include "hostjob_fixture.h"
#include "jobframe.h"
#include "support/streamdecoder.h"
#include "support/trace_capture.h"

namespace {

using unidrv::HostJob;

// Whole jobs with the job's settings in the DEVMODE, no separator page.
class HeaderJobTest : public tamrix_test::HostJobTest {
 protected:
  void Open(const std::string& model, uint32_t kind, const std::vector<AttributeBytes>& settings) {
    tamrix_test::HostJobSetup job;
    job.settings = settings;
    HostJobTest::Open(model, kind, job);
  }
};

// Whether `lines` holds each of `expected` in order (other lines may come between).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const std::string& want : expected) {
    while (at < lines.size() && lines[at].rfind(want, 0) != 0) ++at;
    if (at == lines.size()) return ::testing::AssertionFailure() << "missing or out of order: " << want;
    ++at;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(HeaderJobTest, HeaderLinesInOrderAndNoPasscodeInAnyTrace) {
  const std::u16string passcode = u"4711";
  const std::string scrambled = ScramblePasscode(CXString(passcode.c_str()), PasscodeScrambleKeys{}).GetAsMultiByte();
  const std::vector<AttributeBytes> settings = {AttributeBytes(960, AttributeBytesStringValue(passcode.c_str())),
                                                AttributeBytes(1015, AttributeBytesStringValue(u"Report")),
                                                AttributeBytes(150, AttributeBytesOptionValue(7060))};
  const std::string password = "@PJL COMMENT OID_ATT_JOB_PASSWORD \"" + scrambled + "\";";
  const std::vector<std::string> oidBlock = {
      "@PJL JOB",
      "@PJL COMMENT VLTbegin",
      "@PJL COMMENT OID_ATT_JOB_OWNER",
      "@PJL COMMENT OID_ATT_JOB_NAME \"Report\"",
      "@PJL COMMENT OID_ATT_PRINT_QUALITY OID_VAL_PRINT_QUALITY_DRAFT;",
      "@PJL COMMENT OID_ATT_CONTENT_ORIENTATION OID_VAL_CONTENT_ORIENTATION_PORTRAIT;",
      "@PJL COMMENT OID_ATT_COLOR_MODE OID_VAL_COLOR_MODE_BLACK_WHITE;",
      "@PJL COMMENT OID_ATT_FINISHING OID_VAL_GENERIC_NONE;",
      "@PJL COMMENT OID_ATT_PUNCH 0;",
      "@PJL COMMENT OID_ATT_JOB_TYPE OID_VAL_JOB_TYPE_SECURE_PRINT;",
      password,
      "@PJL COMMENT VLTend"};
  const std::vector<std::string> trailer = {"@PJL COMMENT DriverName: ", "@PJL COMMENT DriverLanguage: ",
                                            "@PJL COMMENT MTKVer: ", "@PJL COMMENT DriverBuildVer: ",
                                            "@PJL COMMENT RenOSVer: ", "@PJL COMMENT DataType: "};
  struct Case {
    const char* model;
    std::vector<std::string> head;
    bool trailer = true;  // the driver comments of the family headers
    bool plainPasscode = false;  // the family's job settings send the passcode as typed
  };
  const std::vector<Case> cases = {
      {"GN01", {"@PJL JOB NAME = \"Report\"", "@PJL VJAUSERNAME = ", "@PJL VJAFILENAME = \"Report\""}, true, true},
      {"GN03", oidBlock},
      {"GN05", {"@PJL JOB"}},
      {"GN09", oidBlock},
      // A partner-API product and a VCPT product (no family header) beside them.
      {"KP26",
       {"@PJL JOB", "@PJL COMMENT VLTbegin", "@PJL COMMENT USERNAME= ", "@PJL SET USERNAME= ",
        "@PJL COMMENT DOCNAME= \"Report\"", "@PJL SET JOBNAME= \"Report\"", "@PJL SET ECONOMODE=ON",
        "@PJL COMMENT PRIVATE PRINT", "@PJL SET HOLD=ON", "@PJL SET HOLDTYPE=PRIVATE",
        "@PJL SET HOLDKEY= \"" + scrambled + "\"", "@PJL COMMENT VLTend"}},
      {"GN12", {"@PJL JOB", "@PJL COMMENT MTKVer: GN12 2.4.0"}, false},
  };
  for (const Case& c : cases) {
    for (uint32_t kind : {0x80u, 0x40u}) {
      SCOPED_TRACE(std::string(c.model) + (kind == 0x80 ? " PCL 5" : " PCL XL"));
      tamrix_test::TraceCapture capture;
      ASSERT_NO_FATAL_FAILURE(Open(c.model, kind, settings));
      HostJob job(*host_, context_, *stream_, pdl_);
      ASSERT_TRUE(job.Run({tamrix_test::TestPage(32, 16, 0)}, u"Report", 21)) << job.GetError();
      const std::string stream = Stream();
      Close();
      const tamrix_test::DecodedStream decoded = tamrix_test::Decode(stream);
      ASSERT_TRUE(decoded.ok()) << decoded.Dump();
      tamrix_test::ExpectOneJobFrame(decoded, kind == 0x80);
      std::vector<std::string> lines;
      for (const tamrix_test::StreamItem& item : decoded.items)
        if (item.kind == tamrix_test::ItemKind::Pjl) lines.push_back(item.text);
      std::vector<std::string> expected = c.head;
      if (c.trailer) expected.insert(expected.end(), trailer.begin(), trailer.end());
      if (kind == 0x40 && c.trailer) expected.push_back("@PJL SET BITSPERPIXEL=1");
      expected.push_back(kind == 0x80 ? "@PJL ENTER LANGUAGE=PCL" : "@PJL ENTER LANGUAGE=PCLXL");
      expected.push_back("@PJL EOJ");
      EXPECT_TRUE(InOrder(lines, expected)) << decoded.Dump();
      // The plain passcode is in the stream only where the family's job settings send it
      // as typed; no trace of the job holds it in either form.
      if (!c.plainPasscode) {
        EXPECT_EQ(stream.find("4711"), std::string::npos);
      }
      for (const VeltoTraceRecord& r : capture.Records()) {
        for (const CXString* text : {&r.message, &r.detail, &r.context}) {
          const std::string t = text->GetAsMultiByte();
          EXPECT_EQ(t.find("4711"), std::string::npos) << t;
          EXPECT_EQ(t.find(scrambled), std::string::npos) << t;
        }
      }
    }
  }
}

}  // namespace
