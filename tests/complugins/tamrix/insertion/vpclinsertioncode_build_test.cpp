// A whole build over a catalogue printer, its PDEV and a job DEVMODE: the case the
// dispatch picks, the job context (job type, colour, passcode, finishing gate, names),
// and the tray synchronisation with what it writes back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "complugins/tamrix/insertion/insertion_fixture.h"
#include "devmode/mslayoutvalues.h"
#include "settings/layoutservices.h"
#include "tamrix/insertion/vpclinsertioncode.h"
#include "v2util/devicesettings.h"

namespace {

using insertion_test::BuildFixture;
using insertion_test::Options;
using insertion_test::PublicFields;
using insertion_test::RecordingBuilder;

class JobBuildTest : public BuildFixture {};

// The build picks the case by the given product's VCPT flag and family and by the PDEV's
// driver kind, and hands the given product data to the session header.
struct DispatchCase {
  const char* model;
  uint64_t kind;
  bool vcpt;
  uint32_t family;
  bool pcl5;
};
class JobBuildDispatchTest : public BuildFixture, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(JobBuildDispatchTest, FollowsProductAndDriverKind) {
  const DispatchCase& c = GetParam();
  Prepare(c.model, c.kind, Options({}));
  RecordingBuilder builder(module_.get());
  EXPECT_TRUE(Build(builder));
  EXPECT_EQ(builder.GetControllerFamily(), c.family);
  EXPECT_EQ(builder.IsPcl5Job(), c.pcl5);
  RecordingBuilder expected(nullptr);
  for (const JobWriterCall& call : JobWritersFor(c.vcpt, c.family, c.pcl5)) expected.RunWriter(call);
  EXPECT_EQ(builder.calls, expected.calls);
  if (!c.pcl5 && c.family != 5001) {
    EXPECT_EQ(builder.sessionProduct, pdev_->GetProductData());
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, JobBuildDispatchTest,
                         ::testing::Values(DispatchCase{"GN03", 0x40, false, 8431, false},
                                           DispatchCase{"GN07", 0x80, false, 8433, true},
                                           DispatchCase{"KP31", 0x40, true, 8433, false},
                                           DispatchCase{"GN11", 0x80, false, 5001, true}));

TEST_F(JobBuildTest, ListGetsOnePagePerSideAndTheDuplexFlag) {
  for (SHORT duplex : {DMDUP_SIMPLEX, DMDUP_VERTICAL}) {
    PublicFields fields;
    fields.duplex = duplex;
    Prepare("GN03", 0x80, Options({}), fields);
    list_.SetPagesPerSide(4);
    RecordingBuilder builder(module_.get());
    Build(builder);
    EXPECT_EQ(list_.GetPagesPerSide(), 1u);
    EXPECT_EQ(list_.IsDuplex(), duplex != DMDUP_SIMPLEX);
    EXPECT_EQ(builder.GetDuplex(), duplex == DMDUP_SIMPLEX ? 5420 : 5421);
    TearDown();
    SetUp();
  }
}

}  // namespace

namespace {

using insertion_test::ContextBuilder;

AttributeBytesIndexedList WithString(AttributeBytesIndexedList list, DWORD feature, const CXString& text) {
  list.SetAttributeBytes(feature, AttributeBytesStringValue(text));
  return list;
}

// The secure hold of the printer's device settings, the passcode and the proof rule.
TEST_F(JobBuildTest, JobType) {
  struct Case {
    const char* what;
    AttributeBytesIndexedList settings;
    DWORD deviceHold;  // device setting 486, 0: absent
    SHORT copies;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"as set", Options({{36, 7890}}), 0, 1, 7890},
      {"passcode makes it secure", WithString(Options({{36, 7890}}), 960, u"1234"), 0, 1, 7891},
      {"an empty passcode does not", WithString(Options({{36, 7899}}), 960, u""), 0, 2, 7899},
      {"device hold", Options({{36, 7890}}), 8620, 1, 7891},
      {"other device value", Options({{36, 7890}}), 8621, 1, 7890},
      {"proof of one copy prints", Options({{36, 7899}, {800, 9790}}), 0, 1, 7890},
      {"proof of two copies stays", Options({{36, 7899}, {800, 9790}}), 0, 2, 7899},
      {"proof without the switch stays", Options({{36, 7899}, {800, 9791}}), 0, 1, 7899},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PublicFields fields;
    fields.copies = c.copies;
    Prepare("GN03", 0x80, c.settings, fields);
    if (c.deviceHold) DeviceSettingsManager::StoreDeviceSettings(admin_, Options({{486, c.deviceHold}}));
    RecordingBuilder builder(module_.get());
    Build(builder);
    EXPECT_EQ(builder.GetJobType(), c.expected);
    TearDown();
    SetUp();
  }
}

// Feature 960 first, then the PDEV's item 30, then 965 for a secure job or the DocProp
// blob 202/203[0]/640 for any other.
TEST_F(JobBuildTest, JobPasscodePrecedence) {
  AttributeBytesIndexedList element;
  element.SetAttributeBytes(640, AttributeBytesDataBlobValue(ByteBuffer("4444", 4)));
  AttributeBytesIndexedList entries, passcodes;
  entries.SetAttributeBytes(1, element);
  passcodes.SetAttributeBytes(203, entries);
  AttributeBytesIndexedList withBlob = Options({{36, 7890}});
  withBlob.SetAttributeBytes(202, passcodes);
  struct Case {
    const char* what;
    AttributeBytesIndexedList settings;
    const char16_t* item30;
    DWORD deviceHold;
    const char16_t* expected;
  };
  const std::vector<Case> cases = {
      {"960 over item 30", WithString(WithString(withBlob, 960, u"1111"), 965, u"3333"), u"2222", 0, u"1111"},
      {"item 30 over 965", WithString(Options({{36, 7890}}), 965, u"3333"), u"2222", 8620, u"2222"},
      {"965 of a secure job", WithString(withBlob, 965, u"3333"), nullptr, 8620, u"3333"},
      {"blob of another job", WithString(withBlob, 965, u"3333"), nullptr, 0, u"4444"},
      {"none", Options({{36, 7890}}), nullptr, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare("GN03", 0x80, c.settings);
    if (c.deviceHold) DeviceSettingsManager::StoreDeviceSettings(admin_, Options({{486, c.deviceHold}}));
    if (c.item30) pdev_->SetItemString(30, c.item30);
    RecordingBuilder builder(module_.get());
    Build(builder);
    CXString passcode;
    EXPECT_EQ(builder.GetJobPasscode(passcode), *c.expected != 0);
    EXPECT_EQ(passcode.Compare(c.expected), 0) << passcode.GetAsUtf8();
    TearDown();
    SetUp();
  }
}

// Uncollated copies (MS code 6 = 5411) with more than one copy keep finishing commands
// out, except on family 8434 and products KP14 and KP12.
TEST_F(JobBuildTest, FinishingGate) {
  struct Case {
    SHORT collate, copies;
    uint32_t family;
    const char16_t* product;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {DMCOLLATE_FALSE, 2, 8431, u"KP06", false}, {DMCOLLATE_FALSE, 2, 8434, u"KP09", true},
      {DMCOLLATE_FALSE, 2, 8431, u"KP14", true},  {DMCOLLATE_FALSE, 2, 8431, u"KP12", true},
      {DMCOLLATE_FALSE, 1, 8431, u"KP06", true},  {DMCOLLATE_TRUE, 2, 8431, u"KP06", true},
      {DMCOLLATE_FALSE, 3, 8433, u"KP17", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.collate << " " << c.copies << " " << c.family);
    PublicFields fields;
    fields.collate = c.collate;
    fields.copies = c.copies;
    Prepare("GN03", 0x80, Options({}), fields);
    ContextBuilder builder(module_.get());
    builder.UseProduct(manager_.get(), c.family, c.product);
    EXPECT_EQ(builder.AreFinishingCommandsAllowed(), c.allowed);
    TearDown();
    SetUp();
  }
  ContextBuilder noManager(nullptr);
  EXPECT_TRUE(noManager.AreFinishingCommandsAllowed());
}

// The context the header writers read: owner and computer names pass the text gate,
// side job, orientation, rotation, edge-to-edge, the cover switch and the public paper
// dimensions come from their settings.
TEST_F(JobBuildTest, ContextFields) {
  AttributeBytesIndexedList settings = Options({{311, 8011}, {88, 5602}, {673, 6087}, {143, 6090}});
  settings.SetAttributeBytes(286, AttributeBytesBooleanValue(true));
  PublicFields fields;
  fields.orientation = DMORIENT_LANDSCAPE;
  Prepare("GN03", 0x80, settings, fields);
  dm_->devmode()->dmFields |= DM_PAPERWIDTH;
  pdev_->SetItemString(46, u"HOST\"1\n@PJL");
  pdev_->SetItemLong(11, 1);
  RecordingBuilder builder(module_.get());
  Build(builder, u"Ann \"Admin\"\r\n@PJL SET HOLD=ON");
  EXPECT_EQ(builder.GetUserName().Compare(u"Ann Admin@PJL SET HOLD=ON"), 0) << builder.GetUserName().GetAsUtf8();
  EXPECT_EQ(builder.GetComputerName().Compare(u"HOST1@PJL"), 0);
  EXPECT_TRUE(builder.GetSideJob());
  EXPECT_EQ(builder.GetOrientation(), 5011);
  EXPECT_EQ(builder.GetRotation(), 5602);
  EXPECT_EQ(builder.GetEdgeToEdge(), 8011);
  EXPECT_TRUE(builder.GetFeature286Flag());
  EXPECT_TRUE(builder.HasPublicPaperDimensions());
  EXPECT_EQ(builder.GetProductId().Compare(u"GN03"), 0);
  // A monochrome product: both colour fields monochrome; screen 6087 defers to 143.
  EXPECT_FALSE(builder.IsColorDevice());
  EXPECT_EQ(builder.GetColor(), 5971);
  EXPECT_EQ(builder.GetColorMode(), 5971);
  EXPECT_EQ(builder.GetScreen(), 6090);
}

TEST_F(JobBuildTest, ColourDeviceTakesColourAndMode) {
  PublicFields fields;
  fields.color = DMCOLOR_COLOR;
  Prepare("GN04", 0x80 | 0x800, Options({{115, 5970}, {673, 6018}}), fields);
  RecordingBuilder builder(module_.get());
  Build(builder);
  EXPECT_TRUE(builder.IsColorDevice());
  EXPECT_EQ(builder.GetColor(), 5970);
  EXPECT_EQ(builder.GetColorMode(), 5970);
  EXPECT_EQ(builder.GetScreen(), 6018);
}

// On a colour device with VCPT level 1.0, a monochrome job makes the colour mode
// monochrome unless feature 972 keeps it.
TEST_F(JobBuildTest, VcptMonochromeJobTakesTheColourModeUnlessKept) {
  for (const auto& [keep, mode] : {std::pair<DWORD, int32_t>{10300, 5971}, {10301, 5970}}) {
    SCOPED_TRACE(keep);
    PublicFields fields;
    fields.color = DMCOLOR_MONOCHROME;
    Prepare("GN12", 0x80 | 0x800, Options({{115, 5970}, {972, keep}}), fields);
    RecordingBuilder builder(module_.get());
    Build(builder);
    ASSERT_TRUE(builder.IsColorDevice());
    EXPECT_EQ(builder.GetColor(), 5971);
    EXPECT_EQ(builder.GetColorMode(), mode);
  }
}

// A driver without the colour word cannot answer the colour code: the failure is
// reported and swallowed, the fields keep what they held, and the build goes on.
TEST_F(JobBuildTest, ColourFailureIsSwallowed) {
  PublicFields fields;
  fields.color = DMCOLOR_COLOR;
  Prepare("GN04", 0x80, Options({{115, 5970}, {673, 6018}}), fields);
  RecordingBuilder builder(module_.get());
  EXPECT_TRUE(Build(builder));
  EXPECT_TRUE(builder.IsColorDevice());
  EXPECT_EQ(builder.GetColor(), 5971);
  EXPECT_EQ(builder.GetColorMode(), 5971);
  EXPECT_EQ(builder.GetScreen(), 5001);
  EXPECT_FALSE(builder.calls.empty());
}

}  // namespace

namespace {

// The layout rules read a real feature manager through its view: the driver's kind word
// and the DEVMODE's orientation and paper.
TEST_F(JobBuildTest, LayoutRulesReadTheFeatureManager) {
  PublicFields fields;
  fields.orientation = DMORIENT_LANDSCAPE;
  Prepare("GN03", 0x40, Options({{215, 7241}}), fields);
  dm_->devmode()->dmPaperWidth = 2970;
  dm_->devmode()->dmPaperLength = 4200;
  dm_->devmode()->dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
  MsFeatureManagerLayoutValues view(*manager_);
  EXPECT_EQ(view.GetDriverCapabilityWord() & 0x7C0, 0x40u);
  EXPECT_EQ(GetEffectiveOrientation(*reader_, view), 5010);
  EXPECT_TRUE(IsOrientationRotated(*reader_, view)) << "landscape 2-up on a PCL driver";
  EXPECT_EQ(GetPaperSizeTenthsMm(*reader_, view), PackPaperSize(2970, 4200));
  const LayoutPdevFacts facts{pdev_.get(), pdev_->GetPageCounter()};
  EXPECT_TRUE(IsFinishingPositionRotated(pdev_->GetProductData(), *reader_, view, facts, true));
}

}  // namespace
