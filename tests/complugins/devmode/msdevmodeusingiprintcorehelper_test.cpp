// MsDevmodeUsingIPrintCoreHelper against the host's own IPrintCoreHelper (the pairs it is
// sent, the options it then holds) and against a scripted helper (refusals, missing
// features, paper fields rewritten by the call); and the agreement of the two devmode
// strategies on the value enums they read.
#include "devmode/msdevmodeusingiprintcorehelper.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "complugins/devmode/msdevmode_fixture.h"
#include "devmode/msdevmodeusingreverseengineering.h"
// The host's helper comes from the host library, which this test links.
#include "printcorehelper.h"
#include "support/corehelper_stub.h"

namespace {

using namespace msdevmode_test;
using unidrv::CorePdl;
using unidrv::PrintCoreHelper;
using Pair = PrintCoreHelper::SentPair;

// Drives the strategy that routes driver settings through an IPrintCoreHelper instead of the
// private bytes of the DEVMODEW. A test prepares a helper and a buffer, then calls Make, which
// sets the driver word before it builds the strategy on both. Settings are then written or read by
// code, and the helper's record is compared with the buffer. HostHelper wraps the real host class
// and shows which pairs arrive and what stays selected; ScriptedHelper gives fixed answers, so
// that a failure or side effect can be forced. Both are declared before the strategy, so they
// outlive it.
constexpr const char16_t* kFile = u"complugins\\msdevmodeusingiprintcorehelper";

// The host's helper, released at the end of the scope.
struct HostHelper {
  // Holds the single reference that new returns. Hand out the pointer, not a copy of this struct:
  // a copy's destructor would release that same reference again.
  PrintCoreHelper* p;
  HostHelper(CorePdl pdl, bool colour) : p(new PrintCoreHelper(pdl, colour)) {}
  ~HostHelper() { p->Release(); }
  PrintCoreHelper* operator->() const { return p; }
};

// A scripted IPrintCoreHelper: answers options from a map (a missing keyword fails),
// answers SetOptions with a chosen outcome, counts GetOption calls per keyword, and can
// rewrite a DEVMODEW during either call as a conflict resolution would.
class ScriptedHelper final : public tamrix_test::CoreHelperStub {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The helper lives on the stack, so the reference count is a constant and Release never deletes.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // The strategy has to pass no DEVMODEW and size 0, which leaves the helper to answer for its own
  // current settings. A call is counted before the lookup, so a failed question shows in asked as
  // well. On failure the option pointer is left as the caller set it.
  HRESULT STDMETHODCALLTYPE GetOption(const DEVMODEW* dm, DWORD size, PCSTR feature, PCSTR* option) override {
    ++asked[feature];
    EXPECT_EQ(dm, nullptr);
    EXPECT_EQ(size, 0u);
    if (during) during();
    const auto it = options.find(feature);
    if (it == options.end()) return E_FAIL;
    *option = it->second.c_str();
    return S_OK;
  }
  // Records the pairs before it answers, so a refused write can still be inspected. It does not
  // update options: a GetOption after a successful write still returns the scripted text, not the
  // option just sent.
  HRESULT STDMETHODCALLTYPE SetOptions(DEVMODEW* dm, DWORD size, BOOL resolve, const PRINT_FEATURE_OPTION* pairs,
                                       DWORD count, DWORD* written, DWORD* result) override {
    EXPECT_EQ(dm, nullptr);
    EXPECT_EQ(resolve, TRUE);
    // The caller must zero both outputs beforehand. The strategy judges a write by this count too,
    // and a helper that fails early may leave it unwritten.
    EXPECT_EQ(*written, 0u);
    EXPECT_EQ(*result, 0u);
    for (DWORD i = 0; i < count; ++i) sent.emplace_back(pairs[i].pszFeature, pairs[i].pszOption);
    if (during) during();
    *written = setWritten;
    *result = 1;
    return setResult;
  }

  // Both keywords that decide whether rows are dropped are present by default, so a test sees the
  // full set of rows unless it erases one of them.
  std::map<std::string, std::string> options = {{"%MetafileSpooling", "True"}, {"%Negative", "False"}};
  HRESULT setResult = S_OK;
  // Returned whatever the number of pairs, which allows contradictory answers such as S_OK with 0
  // written or E_FAIL with 1.
  DWORD setWritten = 1;
  // Runs in the middle of GetOption and SetOptions; left empty, it is skipped.
  std::function<void()> during;
  std::map<std::string, int> asked;
  std::vector<Pair> sent;
};

class CoreHelperStrategyTest : public MsDevmodeFixture {
 protected:
  // The driver word must be set before construction, because the strategy is built from printer_.
  // The strategy works on the caller's buffer, so tests can look at buf afterwards.
  MsDevmodeUsingIPrintCoreHelper Make(uint64_t word, DevmodeBuffer& buf, IPrintCoreHelper* helper) {
    SetDriver(word);
    return MsDevmodeUsingIPrintCoreHelper(printer_, buf.dm(), helper);
  }
};

// Keeps the order of the rows, because one test compares the whole list and not just its members.
std::vector<int32_t> Codes(const MsDevmodeBase& b) {
  std::vector<int32_t> out;
  for (const MsFeatureRow& r : b.GetFeatureRows()) out.push_back(r.code);
  return out;
}
bool HasCode(const MsDevmodeBase& b, int32_t code) { return b.FindRow(code) != nullptr; }

// Packs a resolution as the strategy takes it, x in the high 16 bits and y in the low 16.
// Res(1200, 1200) is 1200 * 65536 + 1200 = 78644400. It needs y from 0 to 65535 and x from 0 to
// 32767, or the halves overlap or the int overflows.
constexpr int Res(int x, int y) { return (x << 16) | y; }

// One write per case, each on a fresh host, so the sent list must hold exactly one pair. The
// option text can run against the number: code 30 with value 0 sends %TextAsGraphics True. Code 19
// sends a sheet count, not its value: value 1 becomes 2.
TEST_F(CoreHelperStrategyTest, WritesSendTheCodesKeywordAndOptionToTheHost) {
  const struct {
    uint64_t word;
    CorePdl pdl;
    int32_t code;
    int value;
    // True if value is a value enum such as 5972, false if it is the MS value such as 2. The read
    // back uses the same form.
    bool asEnum;
    Pair pair;
    bool readsBack;  // false: a public setting, read from the DEVMODEW
  } cases[] = {
      {kPcl5Colour, CorePdl::Pcl5, 3, 2, false, {"Orientation", "LANDSCAPE_CC90"}, false},
      {kPcl5Colour, CorePdl::Pcl5, 8, Res(1200, 1200), false, {"Resolution", "Res1200x1200"}, false},
      {kPcl5Colour, CorePdl::Pcl5, 10, 2, false, {"Duplex", "VERTICAL"}, false},
      {kPcl5Colour, CorePdl::Pcl5, 19, 1, false, {"%PagePerSheet", "2"}, true},
      {kPcl5Colour, CorePdl::Pcl5, 20, 1, false, {"%PagePerSheet", "Booklet"}, true},
      {kPcl5Colour, CorePdl::Pcl5, 21, 1, false, {"%PageOrder", "BackToFront"}, true},
      {kPcl5Colour, CorePdl::Pcl5, 23, 0, false, {"%MetafileSpooling", "False"}, true},
      {kPcl5Colour, CorePdl::Pcl5, 30, 0, false, {"%TextAsGraphics", "True"}, true},
      {kPcl5Colour, CorePdl::Pcl5, 31, 1, false, {"GraphicsMode", "RASTERMODE"}, true},
      {kPcl5Colour, CorePdl::Pcl5, 32, 1, false, {"VltTrueTypeFontDlOption", "TTF_DOWNLOAD_AS_BITMAP"}, true},
      {kPcl5Colour, CorePdl::Pcl5, 33, 2, false, {"VltHalftone", "VLT_HIGH_BRIGHT_HT"}, true},
      {kPcl5Colour, CorePdl::Pcl5, 34, 5972, true, {"ColorMode", "CustomMono"}, true},
      {kPcl5Colour, CorePdl::Pcl5, 35, 5261, true, {"VltEdgeToEdge", "EDGE_TO_EDGE_ON"}, true},
      {kPclXlMono, CorePdl::PclXl, 10, 5422, true, {"Duplex", "HORIZONTAL"}, false},
      {kPclXlMono, CorePdl::PclXl, 32, 2, false, {"VltTrueTypeFontDlOption", "TTF_DOWNLOAD_NONE"}, true},
      {kPclXlMono, CorePdl::PclXl, 33, 5241, true, {"VltHalftone", "VLT_HIGH_CONTRAST_HT"}, true},
      {kPclXlColour, CorePdl::PclXl, 34, 0, false, {"ColorMode", "Mono"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " value " << c.value);
    // Bit 0x800 of the driver word marks colour here. The host has to agree with the word, since a
    // monochrome host does not serve ColorMode and would refuse the code 34 cases.
    HostHelper host(c.pdl, (c.word & 0x800) != 0);
    DevmodeBuffer buf = UnidrvDevmode();
    // Taken before Make, so a change made by the constructor would be noticed as well as one made
    // by the write.
    const std::vector<BYTE> before = buf.bytes;
    MsDevmodeUsingIPrintCoreHelper s = Make(c.word, buf, host.p);
    s.SetMsFeatureValue(c.code, c.value, c.asEnum);
    EXPECT_EQ(host->GetSentPairs(), std::vector<Pair>{c.pair});
    EXPECT_EQ(host->GetCurrentOption(c.pair.first), c.pair.second);
    EXPECT_EQ(buf.bytes, before) << "the DEVMODEW is not written";
    // Public settings are left out: the write went to the host alone and the buffer did not
    // change, so reading the DEVMODEW would not return the value just sent.
    if (c.readsBack) {
      EXPECT_EQ(s.GetMsFeatureValue(c.code, c.asEnum), c.value);
    }
  }
}

// N-up (code 19) and booklet (code 20) are two views of the one option %PagePerSheet, so a write
// to either can destroy the other. The test makes four writes, of which only the two that change
// the state of their own code may reach the host.
TEST_F(CoreHelperStrategyTest, NupAndBookletShareOnePagesPerSheetFeature) {
  HostHelper host(CorePdl::Pcl5, false);
  DevmodeBuffer buf = UnidrvDevmode();
  MsDevmodeUsingIPrintCoreHelper s = Make(kPcl5Mono, buf, host.p);
  s.SetMsFeatureValue(20, 1, false);
  EXPECT_EQ(s.GetMsFeatureValue(19, true), 7240);  // "1-Up (But Booklet)"
  EXPECT_EQ(s.GetMsFeatureValue(20, true), 5111);
  s.SetMsFeatureValue(19, 0, false);    // N-up already reads 0: nothing sent, booklet stays on
  s.SetMsFeatureValue(20, 5111, true);  // the current value: nothing sent
  EXPECT_EQ(host->GetCurrentOption("%PagePerSheet"), "Booklet");
  // Booklet off cannot restore an earlier N-up, since both share the option; it sends 1.
  s.SetMsFeatureValue(20, 0, false);
  // Changes the host's option directly and adds nothing to the sent pairs, which is why 4 is
  // missing from the list checked at the end. The strategy then reads 4 as N-up value 2, so it
  // asks the host again and does not rely on its own last write.
  ASSERT_TRUE(host->SelectOption("%PagePerSheet", "4"));
  EXPECT_EQ(s.GetMsFeatureValue(19, false), 2);
  EXPECT_EQ(s.GetMsFeatureValue(20, true), 5110);
  EXPECT_EQ(host->GetSentPairs(), (std::vector<Pair>{{"%PagePerSheet", "Booklet"}, {"%PagePerSheet", "1"}}));
}

TEST_F(CoreHelperStrategyTest, SettingsWithoutAKeywordStayInThePublicFields) {
  HostHelper host(CorePdl::PclXl, true);
  DevmodeBuffer buf = UnidrvDevmode();
  buf.dm()->dmCopies = 3;
  // Set without DM_ORIENTATION in dmFields. The later read still returns landscape, so the value
  // comes from the field and the flag is not consulted.
  buf.dm()->dmOrientation = DMORIENT_LANDSCAPE;
  MsDevmodeUsingIPrintCoreHelper s = Make(kPclXlColour, buf, host.p);
  EXPECT_EQ(s.GetMsFeatureValue(5, false), 3);
  s.SetMsFeatureValue(5, 7, false);
  s.SetMsFeatureValue(9, 5970, true);
  EXPECT_EQ(buf.dm()->dmCopies, 7);
  EXPECT_EQ(buf.dm()->dmColor, DMCOLOR_COLOR);
  // Each public write adds its own flag. Reading orientation adds none, so exactly these two
  // remain.
  EXPECT_EQ(buf.dm()->dmFields, DM_COPIES | DM_COLOR);
  EXPECT_TRUE(host->GetSentPairs().empty());
  // Orientation has a keyword, but is read from the DEVMODEW.
  EXPECT_EQ(s.GetMsFeatureValue(3, true), 5011);
  // Code 22 has neither a row nor a public field.
  ExpectThrow<ExceptionMicrosoftFeatureNotFound>([&] { s.GetMsFeatureValue(22, true); },
                                                 u"MsDevmodeBase::GetPublicDmFeatureValue_Helper",
                                                 u"complugins\\msdevmodebase");
}

TEST_F(CoreHelperStrategyTest, ReadsFallBackToTheDefaultAndRejectUnknownOptions) {
  ScriptedHelper helper;
  DevmodeBuffer buf = UnidrvDevmode();
  MsDevmodeUsingIPrintCoreHelper s = Make(kPcl5Mono, buf, &helper);
  EXPECT_EQ(s.GetMsFeatureValue(31, false), 0);  // GetOption fails: the default, Vector
  EXPECT_EQ(s.GetMsFeatureValue(31, true), 5231);
  helper.options["GraphicsMode"] = "";
  EXPECT_EQ(s.GetMsFeatureValue(31, true), 5231);
  // Option names are matched without regard to case: rastermode gives the same 5230 as RASTERMODE
  // would.
  helper.options["GraphicsMode"] = "rastermode";
  EXPECT_EQ(s.GetMsFeatureValue(31, true), 5230);
  // A name outside the table must raise an error. Falling back to the default here would report
  // Vector for a driver that is in some other mode.
  helper.options["GraphicsMode"] = "PLOTTER";
  ExpectThrow<ExceptionMicrosoftDevmodeValueMappingFailed>(
      [&] { s.GetMsFeatureValue(31, true); }, u"MsDevmodeBase::GetFeatureValueFromIPrintCoreHelperValue_Helper",
      u"complugins\\msdevmodebase");
  // Forgets the questions asked so far, so that the check covers only the read and write of code
  // 5, which has no keyword. The value read is dropped because only the calls matter.
  helper.asked.clear();
  s.GetMsFeatureValue(5, false);
  s.SetMsFeatureValue(5, 2, false);
  EXPECT_TRUE(helper.asked.empty());
  EXPECT_TRUE(helper.sent.empty());
}

// Each block prepares its keywords before Make, as they decide which rows the strategy keeps. The
// same missing keyword costs different rows by driver kind: without %MetafileSpooling a PCL driver
// loses 19, 20, 21 and 23, PostScript only 21 and 23.
TEST_F(CoreHelperStrategyTest, RowsOfFeaturesTheCoreDriverLacksAreDropped) {
  DevmodeBuffer buf = UnidrvDevmode();
  {  // PCL without metafile spooling loses page order, metafile spooling, N-up and booklet.
    ScriptedHelper helper;
    helper.options.erase("%MetafileSpooling");
    MsDevmodeUsingIPrintCoreHelper s = Make(kPcl5Colour, buf, &helper);
    for (int32_t code : {19, 20, 21, 23}) EXPECT_FALSE(HasCode(s, code)) << code;
    EXPECT_EQ(Codes(s).size(), 20u);
    // Uses count, because indexing the map with operator[] would insert the keyword with a zero
    // and spoil later checks on its size.
    EXPECT_EQ(helper.asked.count("%Negative"), 0u) << "a PCL driver is never asked";
    // A dropped row's keyword still comes from the static table; no keyword means supported.
    helper.asked.clear();
    EXPECT_FALSE(s.IsMsFeatureSupported(23));
    EXPECT_EQ(helper.asked["%MetafileSpooling"], 1);
    EXPECT_TRUE(s.IsMsFeatureSupported(5));
    EXPECT_TRUE(s.IsMsFeatureSupported(28));  // no row applies to a PCL driver
    // Counts distinct keywords, not calls. Codes 5 and 28 have added none, so only the question
    // for code 23 is there.
    EXPECT_EQ(helper.asked.size(), 1u);
  }
  {  // PostScript keeps N-up and booklet.
    ScriptedHelper helper;
    helper.options.erase("%MetafileSpooling");
    MsDevmodeUsingIPrintCoreHelper s = Make(kPostScriptMono, buf, &helper);
    EXPECT_FALSE(HasCode(s, 21));
    EXPECT_FALSE(HasCode(s, 23));
    EXPECT_TRUE(HasCode(s, 19));
    EXPECT_TRUE(HasCode(s, 20));
    EXPECT_TRUE(HasCode(s, 28));
  }
  {  // PostScript monochrome without "%Negative".
    ScriptedHelper helper;
    helper.options.erase("%Negative");
    MsDevmodeUsingIPrintCoreHelper s = Make(kPostScriptMono, buf, &helper);
    EXPECT_FALSE(HasCode(s, 28));
    EXPECT_TRUE(HasCode(s, 23));
  }
  {  // Kind 0x400 has no keyword for 23 and 28: all rows stay, nothing is asked.
    ScriptedHelper helper;
    // With no options at all, any question would fail and could cost a row. The full list below
    // together with an empty asked map shows that this driver kind is left alone.
    helper.options.clear();
    MsDevmodeUsingIPrintCoreHelper s = Make(kKind400Mono, buf, &helper);
    EXPECT_EQ(Codes(s), (std::vector<int32_t>{10, 3, 8, 5, 6, 9, 12, 13, 14, 7, 17}));
    EXPECT_TRUE(helper.asked.empty());
  }
  ExpectThrow<ExceptionInvalidArgumentNullPointer>(
      [&] { Make(kPcl5Mono, buf, nullptr); }, u"MsDevmodeUsingIPrintCoreHelper::MsDevmodeUsingIPrintCoreHelper", kFile);
}

// For an ordinary code a write counts as done only if at least one option was written and the
// result is a success code or E_UNEXPECTED. So S_OK with 0 written throws, E_FAIL with 1 written
// throws, and E_UNEXPECTED with 1 written passes. Codes 32 and 29 are exempt: E_FAIL with 0
// written is swallowed.
TEST_F(CoreHelperStrategyTest, RefusedWritesThrowExceptForTheTrueTypeDownloadOptions) {
  const struct {
    uint64_t word;
    int32_t code;
    int value;
    HRESULT hr;
    DWORD written;
    bool throws;
  } cases[] = {
      {kPcl5Mono, 31, 1, S_OK, 1, false},         {kPcl5Mono, 31, 1, S_FALSE, 1, false},
      {kPcl5Mono, 31, 1, E_FAIL, 0, true},        {kPcl5Mono, 31, 1, S_OK, 0, true},
      {kPcl5Mono, 31, 1, E_FAIL, 1, true},        {kPcl5Mono, 31, 1, E_UNEXPECTED, 1, false},
      {kPcl5Mono, 31, 1, E_UNEXPECTED, 0, true},  {kPcl5Mono, 33, 1, E_INVALIDARG, 0, true},
      {kPcl5Mono, 3, 2, E_FAIL, 0, true},         {kPcl5Mono, 32, 1, E_FAIL, 0, false},
      {kPostScriptMono, 29, 1, E_FAIL, 0, false}, {kPostScriptMono, 25, 2, S_OK, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " hr " << std::hex << c.hr << " written " << c.written);
    ScriptedHelper helper;
    helper.setResult = c.hr;
    helper.setWritten = c.written;
    DevmodeBuffer buf = UnidrvDevmode();
    MsDevmodeUsingIPrintCoreHelper s = Make(c.word, buf, &helper);
    if (c.throws) {
      ExpectThrow<ExceptionIPrintCoreHelperWriteFailure>([&] { s.SetMsFeatureValue(c.code, c.value, false); },
                                                         u"MsDevmodeUsingIPrintCoreHelper::SetMsFeatureValue", kFile);
    } else {
      s.SetMsFeatureValue(c.code, c.value, false);
    }
    // Holds for the throwing and the tolerated cases alike: the pair goes out once, with no retry
    // after a refusal, and the exempt codes are really sent and not skipped.
    EXPECT_EQ(helper.sent.size(), 1u);
  }
  // A value that the driver's table lacks is refused before anything is sent.
  HostHelper host(CorePdl::Pcl5, true);
  // The exception comes from the mapping step in the base class, which runs before SetOptions.
  // That is why the expected context differs from the one in the loop above.
  DevmodeBuffer buf = UnidrvDevmode();
  MsDevmodeUsingIPrintCoreHelper s = Make(kPcl5Colour, buf, host.p);
  ExpectThrow<ExceptionMicrosoftDevmodeValueMappingFailed>(
      [&] { s.SetMsFeatureValue(8, Res(1800, 1800), false); },
      u"MsDevmodeBase::GetIPrintCoreHelperValueFromFeatureValue_Helper", u"complugins\\msdevmodebase");
  EXPECT_TRUE(host->GetSentPairs().empty());
}

// The two words, 0x1204 and 0x1202, differ only in the bits 0x4 and 0x2, and that alone switches
// the keyword from PageOrientation to %Orientation.
TEST_F(CoreHelperStrategyTest, PostScriptOrientationKeywordFollowsTheLanguageBits) {
  const struct {
    uint64_t word;
    Pair pair;
  } cases[] = {
      {0x200 | 0x1000 | 0x4, {"PageOrientation", "RotatedLandscape"}},
      {0x200 | 0x1000 | 0x2, {"%Orientation", "RotatedLandscape"}},
  };
  for (const auto& c : cases) {
    ScriptedHelper helper;
    DevmodeBuffer buf = PostScriptDevmode();
    MsDevmodeUsingIPrintCoreHelper s = Make(c.word, buf, &helper);
    s.SetMsFeatureValue(3, 3, false);
    EXPECT_EQ(helper.sent, std::vector<Pair>{c.pair});
    // The write goes to the helper only; the public orientation field keeps its 0.
    EXPECT_EQ(buf.dm()->dmOrientation, 0);
    // The support question asks the same keyword.
    helper.asked.clear();
    // The scripted helper knows no orientation keyword by default, so one is added to make the
    // support question succeed. Comparing the whole map proves that the other keyword was not
    // tried first.
    helper.options[c.pair.first] = "Portrait";
    EXPECT_TRUE(s.IsMsFeatureSupported(3));
    EXPECT_EQ(helper.asked, (std::map<std::string, int>{{c.pair.first, 1}}));
  }
}

// The helper may rewrite the caller's DEVMODEW while it is being called, so the strategy saves the
// paper fields around each call and puts them back. The script here swaps A4 for Letter on every
// call; a write and a read are both tried, as either one could leak the change.
TEST_F(CoreHelperStrategyTest, PaperFieldsRewrittenDuringACallAreRestored) {
  ScriptedHelper helper;
  DevmodeBuffer buf = UnidrvDevmode();
  DEVMODEW* dm = buf.dm();
  dm->dmPaperSize = DMPAPER_A4;
  dm->dmPaperWidth = 2100;
  dm->dmPaperLength = 2970;
  const std::u16string form = u"A4";
  std::copy(form.begin(), form.end(), dm->dmFormName);
  dm->dmFields = DM_PAPERSIZE | DM_FORMNAME | DM_COPIES;
  helper.during = [dm] {
    dm->dmPaperSize = DMPAPER_LETTER;
    dm->dmPaperWidth = 2159;
    dm->dmPaperLength = 2794;
    // Fills all 32 characters with no terminator, so a restore that stops at the end of the short
    // name A4 would leave letters behind and fail the byte comparison.
    for (int i = 0; i < 32; ++i) dm->dmFormName[i] = u'L';
    // Clears the two paper flags that were set, sets two that were clear, and swaps DM_COPIES for
    // DM_COLOR. After the restore the paper flags are back to the first state, while the swap of
    // the other two stays.
    dm->dmFields = DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COLOR;
  };
  const std::vector<BYTE> before = buf.bytes;
  MsDevmodeUsingIPrintCoreHelper s = Make(kPcl5Mono, buf, &helper);
  s.SetMsFeatureValue(31, 1, false);
  s.GetMsFeatureValue(32, false);
  EXPECT_EQ(dm->dmFields, DM_PAPERSIZE | DM_FORMNAME | DM_COLOR) << "only the paper bits are restored";
  // Puts the flags back by hand, since DM_COLOR stays by design. The comparison can then demand
  // that every other byte is unchanged.
  dm->dmFields = DM_PAPERSIZE | DM_FORMNAME | DM_COPIES;
  EXPECT_EQ(buf.bytes, before);

  // The frame nests: only the outermost save copies the fields.
  s.SavePaperFields();
  // Changed between the two saves to tell them apart. If the inner save took its own copy, the
  // inner restore would give A3; it gives A4, the value from the outer save.
  dm->dmPaperSize = DMPAPER_A3;
  s.SavePaperFields();
  s.RestorePaperFields();
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);
  s.RestorePaperFields();
}

// With the same settings, both strategies read the same value enums. Two rulings make
// exceptions, pinned here: CustomMono shares MS value 0 with Mono in the private part, and
// a colour PCL driver's private part keeps no halftone word (which then reads as not set).
TEST_F(CoreHelperStrategyTest, BothStrategiesReadTheSameValueEnums) {
  const struct {
    uint64_t word;
    CorePdl pdl;
  } drivers[] = {{kPcl5Mono, CorePdl::Pcl5},
                 {kPcl5Colour, CorePdl::Pcl5},
                 {kPclXlMono, CorePdl::PclXl},
                 {kPclXlColour, CorePdl::PclXl}};
  // Private settings written through each strategy (value enums).
  const std::vector<std::pair<int32_t, int>> writes = {{21, 5121}, {19, 7243}, {23, 5150}, {30, 5220}, {31, 5230},
                                                       {32, 5252}, {35, 5261}, {33, 5242}, {34, 5971}};
  for (const auto& d : drivers) {
    SCOPED_TRACE(testing::Message() << std::hex << d.word);
    const bool colour = (d.word & 0x800) != 0;
    HostHelper host(d.pdl, colour);
    DevmodeBuffer viaHelper = UnidrvDevmode();
    DevmodeBuffer viaOffsets = UnidrvDevmode();
    // Public settings are read from the DEVMODEW by both strategies, so both buffers need the same
    // start.
    for (DevmodeBuffer* b : {&viaHelper, &viaOffsets}) {
      b->dm()->dmOrientation = DMORIENT_LANDSCAPE;
      b->dm()->dmPrintQuality = 1200;
      b->dm()->dmYResolution = 1200;
      b->dm()->dmDuplex = DMDUP_VERTICAL;
      b->dm()->dmCopies = 2;
      // Must be monochrome. Writing 5971 to code 34 through the offsets also sets dmColor to
      // monochrome, whereas the helper path leaves the buffer alone; a colour start would make the
      // buffers differ.
      b->dm()->dmColor = DMCOLOR_MONOCHROME;
    }
    MsDevmodeUsingIPrintCoreHelper h = Make(d.word, viaHelper, host.p);
    // Relies on the Make call just before it, which set the driver word on the shared printer_.
    // Built earlier, this strategy would see the previous driver.
    MsDevmodeUsingReverseEngineering r(printer_, viaOffsets.dm(), 3);
    for (const auto& [code, value] : writes) {
      // The list serves four drivers, so codes without a row on this one are skipped for both
      // strategies together.
      if (h.FindRow(code) == nullptr) continue;
      h.SetMsFeatureValue(code, value, true);
      r.SetMsFeatureValue(code, value, true);
    }
    for (const MsFeatureRow& row : h.GetFeatureRows()) {
      SCOPED_TRACE(row.code);
      if (row.code == 33 && colour) {
        EXPECT_EQ(r.GetMsFeatureValue(33, true), 5001);
        continue;
      }
      EXPECT_EQ(h.GetMsFeatureValue(row.code, true), r.GetMsFeatureValue(row.code, true));
    }
    if (colour) {
      // Done after the comparison loop, because from here on the two strategies disagree on code
      // 34: the helper keeps CustomMono as its own option name, the private word cannot.
      h.SetMsFeatureValue(34, 5972, true);
      r.SetMsFeatureValue(34, 5972, true);
      EXPECT_EQ(h.GetMsFeatureValue(34, true), 5972);
      EXPECT_EQ(r.GetMsFeatureValue(34, true), 5971);
    }
  }
}

// Pins the host behaviour that the tests above lean on: which keywords it serves, that a failed
// batch changes nothing, and that its reference count starts at 1.
TEST(HostPrintCoreHelper, ServesItsDescriptionsFeaturesOnly) {
  HostHelper mono(CorePdl::PclXl, false);
  PCSTR option = nullptr;
  EXPECT_EQ(mono->GetOption(nullptr, 0, "ColorMode", &option), E_INVALIDARG);
  EXPECT_EQ(mono->GetOption(nullptr, 0, "GraphicsMode", &option), E_INVALIDARG);
  EXPECT_EQ(mono->GetOption(nullptr, 0, "Resolution", &option), S_OK);
  EXPECT_STREQ(option, "Res600x600");
  EXPECT_EQ(mono->GetOption(nullptr, 0, "resolution", &option), E_INVALIDARG) << "keywords are exact";
  DevmodeBuffer buf = UnidrvDevmode();
  // 780 is the 220 bytes of the DEVMODEW plus a private part of 560. The host answers only for its
  // own state, so a caller's DEVMODEW is turned down whatever the keyword.
  EXPECT_EQ(mono->GetOption(buf.dm(), 780, "Resolution", &option), E_NOTIMPL);

  // A bad pair anywhere applies none of the pairs, but every pair is recorded.
  const PRINT_FEATURE_OPTION pairs[] = {{"Duplex", "VERTICAL"}, {"Resolution", "Res999"}};
  // Both start at 9 so that the zeros checked below must have been stored by the call, even by the
  // one that fails.
  DWORD written = 9, result = 9;
  EXPECT_EQ(mono->SetOptions(nullptr, 0, TRUE, pairs, 2, &written, &result), E_INVALIDARG);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(mono->GetCurrentOption("Duplex"), "NONE");
  // The same array with a count of 1, so only the valid Duplex pair is passed and applied.
  EXPECT_EQ(mono->SetOptions(nullptr, 0, TRUE, pairs, 1, &written, &result), S_OK);
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(mono->GetCurrentOption("Duplex"), "VERTICAL");
  // Two pairs from the refused call and one from the accepted call.
  EXPECT_EQ(mono->GetSentPairs().size(), 3u);
  EXPECT_FALSE(mono->SelectOption("Duplex", "SIDEWAYS"));

  void* itf = nullptr;
  EXPECT_EQ(mono->QueryInterface(IID_IPrintCoreHelper, &itf), S_OK);
  EXPECT_EQ(itf, static_cast<IPrintCoreHelper*>(mono.p));
  // Gives back the reference that QueryInterface added. The 1 that remains belongs to HostHelper,
  // whose destructor releases it.
  EXPECT_EQ(mono->Release(), 1u);
  EXPECT_EQ(mono->QueryInterface(IID_IPrintOemUni3, &itf), E_NOINTERFACE);
  EXPECT_EQ(mono->EnumFeatures(nullptr, nullptr), E_NOTIMPL);
}

}  // namespace
