// The tray synchronisation of a build: the job's media type, media colour and paper
// source against the printer's trays and current values, and what goes back into the
// private devmode and the DEVMODE's bin.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "complugins/tamrix/insertion/insertion_fixture.h"
#include "v2util/exceptions.h"
#include "v2util/persistentattributes.h"

namespace {

using insertion_test::BuildFixture;
using insertion_test::Options;
using insertion_test::PublicFields;
using insertion_test::RecordingBuilder;

constexpr SHORT kBin = 260;  // the DEVMODE's bin, tray 7155
constexpr DWORD kTray = 7155;
constexpr DWORD kOtherTray = 7156;

// Job type 36, media type 477/210/175 and the top-level 210 with colour 174 and tray 193
// (0: left out).
AttributeBytesIndexedList TraySettings(DWORD jobType, DWORD mediaType, DWORD mediaColour, DWORD tray = 0) {
  AttributeBytesIndexedList inner;
  if (mediaType) inner.SetAttributeBytes(175, AttributeBytesOptionValue(mediaType));
  AttributeBytesIndexedList paper;
  paper.SetAttributeBytes(210, inner);
  AttributeBytesIndexedList top;
  if (mediaColour) top.SetAttributeBytes(174, AttributeBytesOptionValue(mediaColour));
  if (tray) top.SetAttributeBytes(193, AttributeBytesOptionValue(tray));
  AttributeBytesIndexedList list = Options({{36, jobType}});
  list.SetAttributeBytes(477, paper);
  list.SetAttributeBytes(210, top);
  return list;
}

DWORD StoredMediaType(const AttributeBytesIndexedList& s) {
  auto paper = s.GetCollection(477);
  auto inner = paper ? paper->GetCollection(210) : std::nullopt;
  return inner ? inner->GetOptionValue(175) : 5001;
}
DWORD StoredTop(const AttributeBytesIndexedList& s, DWORD feature) {
  auto top = s.GetCollection(210);
  return top ? top->GetOptionValue(feature) : 5001;
}

class TraySyncTest : public BuildFixture {
 protected:
  // GN03 (family 8431) or another model, the DEVMODE on bin 260 = tray 7155.
  void PrepareJob(const AttributeBytesIndexedList& settings, const char* model = "GN03", SHORT bin = kBin) {
    PublicFields fields;
    fields.defaultSource = bin;
    Prepare(model, 0x80, settings, fields);
    services_.trayForBin[kBin] = kTray;
  }
  SHORT Bin() const { return dm_->devmode()->dmDefaultSource; }
  void BuildJob() {
    builder_ = std::make_unique<RecordingBuilder>(module_.get());
    Build(*builder_);
  }
  std::unique_ptr<RecordingBuilder> builder_;
};

// A tray with its own media: the media type follows the tray, the paper source the
// printer's current one; a tray that no bin carries selects bin 15, never bin 0.
TEST_F(TraySyncTest, TrayMediaAndPrinterSourceAreWrittenBack) {
  struct Case {
    const char* what;
    uint32_t deviceSource;  // kind 10 answer
    int32_t binOfNewTray;   // 0: no bin carries it
    DWORD source;
    SHORT bin;
  };
  const std::vector<Case> cases = {
      {"new tray without a bin: bin 15", kOtherTray, 0, kOtherTray, 15},
      {"new tray with its bin", kOtherTray, 261, kOtherTray, 261},
      {"no current value: automatic", 11001, 0, 7165, 15},
      {"5001 counts as automatic", 5001, 0, 7165, 15},
      {"same tray: the bin stays", kTray, 0, kTray, kBin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrepareJob(TraySettings(7890, 6800, 0, kTray));
    services_.mediaForTray[kTray] = 6850;
    if (c.binOfNewTray) services_.binForTray[static_cast<int32_t>(c.source)] = c.binOfNewTray;
    module_->values[10] = c.deviceSource;
    BuildJob();
    EXPECT_TRUE(builder_->IsMediaFromTray());
    EXPECT_EQ(builder_->GetMediaType(), 6850);
    EXPECT_EQ(builder_->GetPaperSource(), static_cast<int32_t>(c.source));
    EXPECT_EQ(Bin(), c.bin);
    EXPECT_EQ(module_->queries, std::vector<DWORD>{10});
    const AttributeBytesIndexedList stored = StoredSettings();
    EXPECT_EQ(StoredMediaType(stored), 6850u);
    EXPECT_EQ(StoredTop(stored, 193), c.source);
    TearDown();
    SetUp();
  }
}

// A tray without media of its own: the printer's current media type and colour replace
// the job's, except the kept values 6884 and 6776 and unset ones. A media type the
// printer has no value for becomes 5001 and is written so (kept as the rule says).
TEST_F(TraySyncTest, PrinterMediaForATrayWithoutMedia) {
  struct Case {
    const char* what;
    DWORD jobType, jobColour;
    uint32_t deviceType, deviceColour;
    DWORD type, colour;
  };
  const std::vector<Case> cases = {
      {"printer values", 6850, 6790, 6860, 6800, 6860, 6800},
      {"printer has no type: 5001 replaces the job's", 6850, 6790, 11005, 11001, 5001, 6810},
      {"kept type and colour", 6884, 6776, 6860, 6800, 6884, 6776},
      {"unset ones stay unset", 0, 0, 6860, 6800, 5001, 5001},
      {"same values", 6860, 6800, 6860, 6800, 6860, 6800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrepareJob(TraySettings(7890, c.jobType, c.jobColour));
    module_->values[8] = c.deviceType;
    module_->values[9] = c.deviceColour;
    BuildJob();
    EXPECT_FALSE(builder_->IsMediaFromTray());
    EXPECT_EQ(builder_->GetMediaType(), static_cast<int32_t>(c.type));
    EXPECT_EQ(builder_->GetMediaColor(), static_cast<int32_t>(c.colour));
    EXPECT_EQ((module_->queries), (std::vector<DWORD>{8, 9}));
    const AttributeBytesIndexedList stored = StoredSettings();
    EXPECT_EQ(StoredMediaType(stored), c.type);
    EXPECT_EQ(StoredTop(stored, 174), c.colour);
    EXPECT_EQ(Bin(), kBin);
    TearDown();
    SetUp();
  }
}

// Nothing is asked or changed for an automatic tray, or on family 8430 for a tray without
// media.
TEST_F(TraySyncTest, AutomaticTrayAsksNothing) {
  PrepareJob(TraySettings(7890, 6850, 6790), "GN03", 15);
  module_->values = {{8, 6860}, {9, 6800}, {10, kOtherTray}};
  BuildJob();
  EXPECT_EQ(builder_->GetPaperSource(), 7165);
  EXPECT_TRUE(module_->queries.empty());
  EXPECT_EQ(builder_->GetMediaType(), 6850);
}

TEST_F(TraySyncTest, FamilyA8430KeepsTheJobsMediaForATrayWithoutMedia) {
  PrepareJob(TraySettings(7890, 6850, 6790), "GN01");
  module_->values = {{8, 6860}, {9, 6800}};
  BuildJob();
  EXPECT_TRUE(module_->queries.empty());
  EXPECT_EQ(builder_->GetMediaType(), 6850);
  EXPECT_EQ(builder_->GetMediaColor(), 6790);
  EXPECT_EQ(StoredMediaType(StoredSettings()), 6850u);
}

// A fax job takes its tray from the settings, not from the DEVMODE's bin.
TEST_F(TraySyncTest, FaxJobTrayFromTheSettings) {
  PrepareJob(TraySettings(7894, 6850, 0, kTray), "GN03", 999);
  services_.mediaForTray[kTray] = 6870;
  module_->values[10] = kTray;
  BuildJob();
  EXPECT_EQ(builder_->GetPaperSource(), static_cast<int32_t>(kTray));
  EXPECT_EQ(builder_->GetMediaType(), 6870);
}

// A DEVMODE bin without a tray value ends the build with the mapping failure.
TEST_F(TraySyncTest, BinWithoutTrayEndsTheBuild) {
  PrepareJob(TraySettings(7890, 6850, 0), "GN03", 999);
  RecordingBuilder builder(module_.get());
  EXPECT_THROW(Build(builder), ExceptionMicrosoftDevmodeValueMappingFailed);
  EXPECT_TRUE(builder.calls.empty());
}

// A synchronised state over 5400 bytes is not stored; the build keeps its values.
TEST_F(TraySyncTest, LargeStateIsNotStored) {
  // Pad the settings until the stored state sits just under the limit.
  AttributeBytesIndexedList settings;
  DWORD size = 0;
  for (int n = 2400; n < 2800 && size <= 5390; ++n) {
    settings = TraySettings(7890, 0, 0, kTray);
    settings.SetAttributeBytes(999, AttributeBytesStringValue(CXString(std::u16string(n, u'x'))));
    PersistentAttributes state;
    state.SetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId(), settings);
    size = state.GetPersistentAttributesState().getDword();
  }
  ASSERT_GT(size, 5390u);
  ASSERT_LE(size, 5400u);
  PrepareJob(settings);
  ASSERT_NE(StoredSettings().GetAttributeBytes(999), nullptr) << "the padded settings are in the DEVMODE";
  services_.mediaForTray[kTray] = 6850;
  module_->values[10] = kTray;
  BuildJob();
  EXPECT_EQ(builder_->GetMediaType(), 6850);
  EXPECT_EQ(StoredMediaType(StoredSettings()), 5001u) << "property 1 untouched";

  // Without the padding the same change is stored.
  TearDown();
  SetUp();
  PrepareJob(TraySettings(7890, 0, 0, kTray));
  services_.mediaForTray[kTray] = 6850;
  module_->values[10] = kTray;
  BuildJob();
  EXPECT_EQ(StoredMediaType(StoredSettings()), 6850u);
}

// The limit itself: a synchronised state of exactly 5400 bytes is stored, 5401 is not.
TEST_F(TraySyncTest, StateOfExactlyTheLimitIsStored) {
  // The padding that makes the synchronised settings (the tray's media added) `target` bytes.
  const auto padded = [](DWORD mediaType, DWORD target) {
    for (DWORD n = 4000; n < 6000; ++n) {
      AttributeBytesIndexedList settings = TraySettings(7890, mediaType, 0, kTray);
      settings.SetAttributeBytes(999, AttributeBytesDataBlobValue(ByteBuffer(std::vector<BYTE>(n, 0x5A).data(), n)));
      PersistentAttributes state;
      state.SetAttributeBytesListForNameSpace(PersistentAttributes::GetDataModelDocPropNameSpaceId(), settings);
      if (state.GetPersistentAttributesState().getDword() == target) return n;
    }
    return DWORD{0};
  };
  for (const auto& [target, stored] : {std::pair<DWORD, bool>{5400, true}, {5401, false}}) {
    SCOPED_TRACE(target);
    const DWORD n = padded(6850, target);
    ASSERT_NE(n, 0u);
    AttributeBytesIndexedList settings = TraySettings(7890, 0, 0, kTray);
    settings.SetAttributeBytes(999, AttributeBytesDataBlobValue(ByteBuffer(std::vector<BYTE>(n, 0x5A).data(), n)));
    PrepareJob(settings);
    services_.mediaForTray[kTray] = 6850;
    module_->values[10] = kTray;
    BuildJob();
    EXPECT_EQ(StoredMediaType(StoredSettings()), stored ? 6850u : 5001u);
    TearDown();
    SetUp();
  }
}

}  // namespace
