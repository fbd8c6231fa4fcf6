// The job-settings builder's dispatch table (watched through a recording builder), its
// setters, and the tray-mapping comment block decoded as PJL.
#include "tamrix/insertion/vpclinsertioncode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "complugins/tamrix/insertion/insertion_fixture.h"
#include "support/streamdecoder.h"

namespace {

using insertion_test::ContextBuilder;
using insertion_test::FakeServices;
using insertion_test::RecordingBuilder;
using Calls = std::vector<std::string>;

// Each case's writers in calling order: within one callback point this is the order of
// the output (the page size before SetROP at point 30, framing before the family's
// point-10 pieces).
TEST(JobDispatch, EveryCaseRunsItsWritersInOrder) {
  // A row holds the three arguments of JobWritersFor and the log expected when its list is run.
  // The log strings include the arguments handed to a writer, so a wrong constant fails the row as
  // well as a wrong order.
  struct Case {
    bool vcpt;
    uint32_t family;
    bool pcl5;
    Calls calls;
  };
  // With vcpt set the family does not pick the writers: 8431 and 5001 give the same PCL 5 list.
  // Without it, a family that has no writers of its own (5001, 0) still gets its header and
  // nothing more. Two PCL 5 rows break the pattern of PageSize(1,1,1,168,30): 8433 ends in 8
  // instead of 30, and 8434 passes 1,0,0 and runs its page size before its settings.
  const std::vector<Case> cases = {
      {true, 8431, true, {"TrayMappingComments(1,3)", "Pcl5Framing", "ImageAssistMarker(1)", "VcptPcl5Job"}},
      {true,
       8433,
       false,
       {"TrayMappingComments(1,3)", "ImageAssistMarker(2)", "PclXlFraming", "XlSessionHeader", "VcptPclXlJob"}},
      {true, 5001, true, {"TrayMappingComments(1,3)", "Pcl5Framing", "ImageAssistMarker(1)", "VcptPcl5Job"}},
      {false,
       8430,
       true,
       {"OidCommentHeader", "Pcl5Framing", "FamilyAJobSettings", "FamilyAPcl5Settings", "PageSize(1,1,1,168,30)"}},
      {false,
       8430,
       false,
       {"OidCommentHeader", "PclXlFraming", "FamilyAJobSettings", "XlSessionHeader", "FamilyAPclXlSettings",
        "PageSize(2,1,1,168,30)"}},
      {false,
       8431,
       true,
       {"OidCommentHeader", "Pcl5Framing", "FamilyBJobSettings", "FamilyBPcl5Settings", "PageSize(1,1,1,168,30)"}},
      {false,
       8431,
       false,
       {"OidCommentHeader", "PclXlFraming", "FamilyBJobSettings", "XlSessionHeader", "FamilyBPclXlSettings",
        "PageSize(2,1,1,168,30)", "XlSetRop"}},
      {false, 8432, true, {"OidCommentHeader", "Pcl5Framing", "FamilyCPcl5Settings", "PageSize(1,1,1,168,30)"}},
      {false,
       8432,
       false,
       {"OidCommentHeader", "PclXlFraming", "XlSessionHeader", "FamilyCPclXlSettings", "PageSize(2,1,1,168,30)",
        "XlSetRop"}},
      {false, 8433, true, {"JobAttributeHeader(1)", "Pcl5Framing", "FamilyDPcl5Settings", "PageSize(1,1,1,168,8)"}},
      {false,
       8433,
       false,
       {"JobAttributeHeader(2)", "PclXlFraming", "XlSessionHeader", "FamilyDPclXlSettings", "PageSize(2,1,1,168,30)",
        "XlSetRop"}},
      {false,
       8434,
       true,
       {"OidCommentHeader", "Pcl5Framing", "ImageAssistMarker(1)", "FamilyEJobSettings", "PageSize(1,0,0,168,30)",
        "FamilyEPcl5Settings"}},
      {false,
       8434,
       false,
       {"OidCommentHeader", "ImageAssistMarker(2)", "PclXlFraming", "FamilyEJobSettings", "XlSessionHeader",
        "FamilyEPclXlSettings"}},
      {false, 5001, true, {"OidCommentHeader"}},
      {false, 0, false, {"OidCommentHeader"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vcpt " << c.vcpt << " family " << c.family << " pcl5 " << c.pcl5);
    // The comparison takes in the whole call log, so a row needs a recorder of its own.
    RecordingBuilder builder(nullptr);
    for (const JobWriterCall& call : JobWritersFor(c.vcpt, c.family, c.pcl5)) builder.RunWriter(call);
    EXPECT_EQ(builder.calls, c.calls);
  }
}

// "Header" is the partner-API header for products that use it, on every family but
// 8433 (whose attribute header stands alone) and never on VCPT products.
TEST(JobDispatch, PartnerApiProductsGetTheirHeader) {
  // 5001 covers the list that consists of the header alone. 8433 is left to the second loop, where
  // the header must be absent.
  for (uint32_t family : {8430u, 8431u, 8432u, 8434u, 5001u}) {
    RecordingBuilder builder(nullptr);
    // JobWritersFor is not told about this flag. The same arguments gave OidCommentHeader in the
    // test above, so the choice between the two headers falls in RunWriter, and the flag has to be
    // set before the loop.
    builder.SetPartnerApi(true);
    for (const JobWriterCall& call : JobWritersFor(false, family, true)) builder.RunWriter(call);
    // front() on an empty vector is undefined, so an empty log has to stop the test here.
    ASSERT_FALSE(builder.calls.empty());
    EXPECT_EQ(builder.calls.front(), "PartnerApiHeader") << family;
    EXPECT_EQ(std::count(builder.calls.begin(), builder.calls.end(), "OidCommentHeader"), 0) << family;
  }
  for (bool vcpt : {false, true}) {
    RecordingBuilder builder(nullptr);
    builder.SetPartnerApi(true);
    for (const JobWriterCall& call : JobWritersFor(vcpt, 8433, false)) builder.RunWriter(call);
    EXPECT_EQ(std::count(builder.calls.begin(), builder.calls.end(), "PartnerApiHeader"), 0) << vcpt;
  }
}

// The length comes from the buffer, not from a NUL: records are built from counted bytes, such as
// "old" with length 3 below, and may hold binary data.
std::string BytesOf(const PdlInsertion& ins) {
  return std::string(reinterpret_cast<const char*>(ins.bytes.getLpbyte()), ins.bytes.getDword());
}

TEST(JobSetters, FillIdBytesPointAndRuleOrRefuse) {
  ContextBuilder builder(nullptr);
  // The starting id, point and rule differ from the arguments used below, so a value that was kept
  // can be told from one that was written.
  PdlInsertion ins(77, ByteBuffer("old", 3), 9, 7);
  ins.sent = true;
  ins.skip = true;
  ins.lastPage = 4;
  const BYTE bytes[] = {0x1B, 'E'};

  // Refused: nothing changes.
  EXPECT_FALSE(builder.SetInsertion(ins, 1, nullptr, 2, 30, 2));
  // Having no bytes is refused in whichever form it arrives: a null pointer with a length, a
  // length of 0, an empty text or an empty buffer. A record without bytes is made with
  // SetEmptyInsertion instead.
  EXPECT_FALSE(builder.SetInsertion(ins, 1, bytes, 0, 30, 2));
  EXPECT_FALSE(builder.SetInsertionFromString(ins, 1, u"", 30, 2));
  EXPECT_FALSE(builder.SetInsertionFromBuffer(ins, 1, ByteBuffer(), 30, 2));
  EXPECT_EQ(ins.insertionId, 77);
  EXPECT_EQ(BytesOf(ins), "old");
  EXPECT_TRUE(ins.sent);

  // Filled: sent cleared, last page 0, skip kept.
  ASSERT_TRUE(builder.SetInsertion(ins, -998, bytes, 2, 4, 9));
  EXPECT_EQ(ins.insertionId, -998);
  // The literal is split because a hex escape takes in as many hex digits as follow it: written as
  // one piece, the E would become part of the number.
  EXPECT_EQ(BytesOf(ins),
            "\x1B"
            "E");
  EXPECT_EQ(ins.callbackPoint, 4);
  EXPECT_EQ(ins.pageRule, 9);
  EXPECT_FALSE(ins.sent);
  EXPECT_EQ(ins.lastPage, 0u);
  EXPECT_TRUE(ins.skip);

  // Text goes out in the ANSI code page without its NUL.
  ASSERT_TRUE(builder.SetInsertionFromString(ins, 0, u"@PJL COMMENT caf\u00e9 \u20ac\n", 3, 1));
  // One byte per character in the Windows code page: U+00E9 becomes E9 and U+20AC becomes 80. A
  // NUL copied along would make the string one byte longer and fail here.
  EXPECT_EQ(BytesOf(ins), "@PJL COMMENT caf\xe9 \x80\n");

  // The PDL-dependent rule: 3 for PCL 5, 2 for PCL XL.
  for (bool pcl5 : {true, false}) {
    // The setters only fill the record they are handed, so neither a list nor services are needed;
    // the last argument alone decides the rule.
    builder.Use(nullptr, nullptr, pcl5);
    const LONG rule = pcl5 ? 3 : 2;
    ASSERT_TRUE(builder.SetPdlInsertion(ins, 10, bytes, 2, 5));
    EXPECT_EQ(ins.pageRule, rule);
    ASSERT_TRUE(builder.SetPdlInsertionFromString(ins, 0, u"x", 2));
    EXPECT_EQ(ins.pageRule, rule);
    // Id 143 and point 31 come from the setter itself: the call above left the record with id 0
    // and point 2, and both must be overwritten.
    ASSERT_TRUE(builder.SetEmptyInsertion(ins));
    EXPECT_EQ(ins.insertionId, 143);
    EXPECT_EQ(ins.callbackPoint, 31);
    EXPECT_EQ(ins.pageRule, rule);
    EXPECT_TRUE(ins.bytes.isEmpty());
  }
}

// The empty placeholder is a real record: it writes nothing and a rebuild replaces an
// earlier screen setting at point 31 with it.
TEST(JobSetters, EmptyInsertionReplacesTheScreenSettingOnARebuild) {
  ContextBuilder builder(nullptr);
  PdlInsertionList list;
  builder.Use(&list, nullptr, true);
  PdlInsertion ins;
  list.BeginBuild();
  ASSERT_TRUE(builder.SetPdlInsertionFromString(ins, 143, u"\x1b*t4J", 31));
  list.AddInsertion(ins);
  list.FinishBuild();

  list.BeginBuild();
  ASSERT_TRUE(builder.SetEmptyInsertion(ins));
  list.AddInsertion(ins);
  list.FinishBuild();
  // The count shows that no second record was added beside the old one, and the empty bytes below
  // show that the one left is the placeholder and not the old escape.
  ASSERT_EQ(list.GetRecords().size(), 1u);
  EXPECT_EQ(list.GetRecords()[0].insertionId, 143);
  EXPECT_TRUE(list.GetRecords()[0].bytes.isEmpty());
}

// The tray-mapping block: its records, then the same block decoded as PJL.
class TrayCommentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services_.hasMappings = true;
    services_.mappingName = u"Floor set";
    // Only the bin id is set, so the expected lines are built from the number, as in "Bin (260)".
    // 260 stands before 15 to show that the block follows the order of the list and does not sort.
    InputBinRecord a{}, b{};
    a.binId = 260;
    b.binId = 15;
    services_.mappings = {a, b};
    list_.BeginBuild();
  }
  // The queued bytes, in order.
  std::string Stream() const {
    std::string s;
    for (const PdlInsertion& r : list_.GetRecords()) s += BytesOf(r);
    return s;
  }
  std::vector<std::string> Comments() const {
    std::vector<std::string> texts;
    // The decoded stream is a named local so that it outlives the item pointers the loop walks
    // over.
    const tamrix_test::DecodedStream decoded = tamrix_test::Decode(Stream());
    for (const auto* item : decoded.FindPjl("COMMENT")) texts.push_back(item->pjl.rest);
    return texts;
  }
  FakeServices services_;
  PdlInsertionList list_;
  ContextBuilder builder_{nullptr};
};

// Parentheses matter here: with braces, 64 and '-' would be taken as two characters, giving "@-"
// instead of 64 dashes.
const std::string kRule(64, '-');

TEST_F(TrayCommentsTest, WrappedBlockRecordsAndLines) {
  builder_.Use(&list_, &services_, false);
  ASSERT_TRUE(builder_.InsertTrayMappingComments(true, 3));
  const std::vector<std::string> expected = {
      "\x1b%-12345X@PJL JOB\n",
      "@PJL COMMENT " + kRule + "\n@PJL COMMENT Tray Mapping Driver Emulation: Floor set\n",
      "@PJL COMMENT Bin (260)\n",
      "@PJL COMMENT Bin (15)\n",
      "@PJL COMMENT " + kRule + "\n",
      "\x1b%-12345X@PJL EOJ\n",
  };
  ASSERT_EQ(list_.GetRecords().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const PdlInsertion& r = list_.GetRecords()[i];
    EXPECT_EQ(BytesOf(r), expected[i]) << i;
    // The six records share id 0 and point 3 and still stand side by side, so within a build this
    // id does not make a later record replace an earlier one.
    EXPECT_EQ(r.insertionId, 0);
    EXPECT_EQ(r.callbackPoint, 3);
    EXPECT_EQ(r.pageRule, 2) << "PCL XL rule";
  }

  const tamrix_test::DecodedStream decoded = tamrix_test::Decode(Stream());
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.FindPjl("JOB").size(), 1u);
  EXPECT_EQ(decoded.FindPjl("EOJ").size(), 1u);
}

TEST_F(TrayCommentsTest, UnwrappedAtTheCallersPointWithThePcl5Rule) {
  builder_.Use(&list_, &services_, true);
  ASSERT_TRUE(builder_.InsertTrayMappingComments(false, 5002));
  // Four is the wrapped block's six records without JOB and EOJ. They decode to five comments,
  // because the first record holds both the rule and the title.
  ASSERT_EQ(list_.GetRecords().size(), 4u);
  for (const PdlInsertion& r : list_.GetRecords()) {
    EXPECT_EQ(r.callbackPoint, 5002);
    EXPECT_EQ(r.pageRule, 3);
  }
  EXPECT_EQ(Comments(), (std::vector<std::string>{kRule, "Tray Mapping Driver Emulation: Floor set", "Bin (260)",
                                                  "Bin (15)", kRule}));
}

// An empty set name reads "No tray mapping enabled"; a name holding a quote, a line end
// and "@PJL" stays one comment value.
TEST_F(TrayCommentsTest, SetNameIsSanitisedOrNamedWhenEmpty) {
  builder_.Use(&list_, &services_, true);
  services_.mappingName = u"";
  ASSERT_TRUE(builder_.InsertTrayMappingComments(false, 3));
  EXPECT_EQ(Comments().at(1), "Tray Mapping Driver Emulation: No tray mapping enabled");

  // Stream() joins whatever the list holds, so without a new list at(1) would find the title from
  // the first call again.
  list_ = PdlInsertionList();
  list_.BeginBuild();
  // The quotes, the line feed, the carriage return and the escape are dropped. "@PJL SET HOLD=ON"
  // may stay because it no longer starts a line; had the line feed survived, it would decode as a
  // SET command of its own.
  services_.mappingName = u"Set \"A\"\n@PJL SET HOLD=ON\r\x1b";
  ASSERT_TRUE(builder_.InsertTrayMappingComments(false, 3));
  const tamrix_test::DecodedStream decoded = tamrix_test::Decode(Stream());
  ASSERT_TRUE(decoded.ok());
  EXPECT_TRUE(decoded.FindPjl("SET").empty());
  EXPECT_EQ(Comments().at(1), "Tray Mapping Driver Emulation: Set A@PJL SET HOLD=ON");
}

TEST_F(TrayCommentsTest, NothingWithoutServicesOrMappings) {
  builder_.Use(&list_, nullptr, true);
  EXPECT_FALSE(builder_.InsertTrayMappingComments(true, 3));
  services_.hasMappings = false;
  builder_.Use(&list_, &services_, true);
  EXPECT_FALSE(builder_.InsertTrayMappingComments(true, 3));
  // One check serves both refusals. Wrapping was asked for each time, so this also shows that no
  // JOB line is queued before the mappings are known to exist.
  EXPECT_TRUE(list_.GetRecords().empty());
}

}  // namespace
