// MsDevmodeUsingReverseEngineering: the private-part bytes at the fixed offsets after a
// write, for every recognised layout; reads back; refusal of unknown layouts and of
// accesses outside the part; the halftone word that colour drivers lack.
#include "devmode/msdevmodeusingreverseengineering.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "complugins/devmode/msdevmode_fixture.h"

namespace {

using namespace msdevmode_test;

// Checks the strategy that keeps driver settings as 16-bit words at fixed offsets in the private
// part of a DEVMODEW. A test builds a buffer with a chosen size word, lets Make set the driver
// word and construct the strategy, writes a setting and then inspects the raw bytes behind the
// public part. CheckWrites does this for tables of writes, once per size word; the other tests set
// up single buffers for shared words, refusals and moved parts. Byte snapshots taken before a call
// show that a refusal left nothing half written.
constexpr const char16_t* kFile = u"complugins\\msdevmodeusingreverseengineering";
constexpr const char16_t* kGetContext = u"MsDevmodeUsingReverseEngineering::GetMsFeatureValue";
constexpr const char16_t* kSetContext = u"MsDevmodeUsingReverseEngineering::SetMsFeatureValue";
// The expected context tells which step refused. A code the driver does not have stops in the get
// or set method itself, while a bad offset or an unknown layout stops in these helpers.
constexpr const char16_t* kReadBounds = u"MsDevmodeUsingReverseEngineering::GetMsPrivateDmFeatureValue_Helper";
constexpr const char16_t* kWriteBounds = u"MsDevmodeUsingReverseEngineering::SetMsPrivateDmFeatureValue_Helper";

// One write and the private words it leaves (offset -> word), then the value read back.
struct WriteCase {
  int32_t code;
  int value;  // MS value
  // Offsets count from the start of the private part. The keys also name the only words the write
  // may change, so a code that touches another word needs an entry here.
  std::map<uint32_t, uint16_t> words;
  int readBack;
};

class ReverseEngineeringTest : public MsDevmodeFixture {
 protected:
  // Sets the driver word first, since the offsets depend on the driver as well as on the size word
  // in the buffer.
  MsDevmodeUsingReverseEngineering Make(uint64_t word, DevmodeBuffer& buf) {
    SetDriver(word);
    return MsDevmodeUsingReverseEngineering(printer_, buf.dm(), 3);
  }

  // Applies each case to a fresh buffer of the layout and checks the words at their
  // offsets, that no other private byte changed, and the value read back.
  void CheckWrites(uint64_t word, bool postScript, uint16_t sizeWord, const std::vector<WriteCase>& cases) {
    for (const WriteCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "size word " << sizeWord << " code " << c.code << " value " << c.value);
      DevmodeBuffer buf = postScript ? PostScriptDevmode(sizeWord) : UnidrvDevmode(sizeWord);
      for (const auto& [offset, v] : c.words) buf.SetPrivateWord(offset, 0x5A5A);  // not the expected word
      // Taken after the words are preset, so the presets do not count as changes made by the
      // strategy.
      std::vector<BYTE> before = buf.bytes;
      MsDevmodeUsingReverseEngineering s = Make(word, buf);
      ASSERT_TRUE(s.HasKnownLayout());
      s.SetMsFeatureValue(c.code, c.value, false);
      for (const auto& [offset, v] : c.words) {
        EXPECT_EQ(buf.PrivateWord(offset), v) << "offset " << offset;
        const size_t at = sizeof(DEVMODEW) + offset;
        // Copies the two bytes of each expected word into the snapshot. They were checked just
        // above, so the comparison that follows is left with the bytes that must not move.
        before[at] = buf.bytes[at];
        before[at + 1] = buf.bytes[at + 1];
      }
      // Leaves out the public part on purpose: a write to code 34 also stores dmColor there.
      EXPECT_EQ(std::vector<BYTE>(buf.bytes.begin() + sizeof(DEVMODEW), buf.bytes.end()),
                std::vector<BYTE>(before.begin() + sizeof(DEVMODEW), before.end()))
          << "other private bytes changed";
      EXPECT_EQ(s.GetMsFeatureValue(c.code, false), c.readBack);
    }
  }
};

// Codes 23 and 30 each own one bit of word 16 and must keep the rest. From 0x5A5A, clearing 0x10
// gives 0x5A4A and clearing 0x2 gives 0x5A58. With {23, 0} the bit is already set, so the word has
// to stay 0x5A5A. Booklet has no word of its own and is stored as 6 in the N-up word at 24.
TEST_F(ReverseEngineeringTest, UnidrvWritesLandAtTheirOffsetsInEveryRecognisedLayout) {
  // Words that the bit writes start from are set to 0x5A5A first (bits 0x2 and 0x10 set).
  const std::vector<WriteCase> pcl5Mono = {
      {21, 1, {{20, 1}}, 1},      {19, 4, {{24, 4}}, 4},
      {20, 1, {{24, 6}}, 1},      {23, 1, {{16, 0x5A4A}}, 1},  // on: bit 0x10 cleared
      {23, 0, {{16, 0x5A5A}}, 0}, {30, 1, {{16, 0x5A58}}, 1},  // on: text not as graphics, bit 0x2 cleared
      {31, 1, {{52, 1}}, 1},      {32, 2, {{54, 2}}, 2},
      {35, 1, {{56, 1}}, 1},      {33, 2, {{58, 2}}, 2},
  };
  // PCL XL has no graphics-mode word at 52, so the words after it sit 2 bytes lower than for PCL
  // 5: code 32 is at 52 instead of 54, code 35 at 54 instead of 56.
  const std::vector<WriteCase> pclXlColour = {
      {32, 1, {{52, 1}}, 1},
      {35, 1, {{54, 1}}, 1},
      {34, 1, {{56, 1}}, 1},
  };
  // The three size words share the same offsets, so one table serves them all.
  for (uint16_t size : {560, 564, 572}) {
    CheckWrites(kPcl5Mono, false, size, pcl5Mono);
    CheckWrites(kPclXlColour, false, size, pclXlColour);
  }
}

// Codes 26, 27 and 28 are single bits of the same word at offset 4. From 0x5A5A, clearing 0x2
// gives 0x5A58, setting 0x4 gives 0x5A5E and clearing 0x10 gives 0x5A4A; a write that replaced the
// whole word would lose its neighbours.
TEST_F(ReverseEngineeringTest, PostScriptWritesLandAtTheirOffsetsInEveryRecognisedLayout) {
  const std::vector<WriteCase> cases = {
      {21, 1, {{132, 1}}, 1},    {19, 3, {{136, 3}}, 3}, {20, 1, {{136, 6}}, 1},    {24, 2, {{124, 2}}, 2},
      {25, 2, {{140, 2}}, 2},    {29, 3, {{128, 3}}, 3}, {26, 0, {{4, 0x5A58}}, 0},  // error handler: bit 0x2
      {27, 1, {{4, 0x5A5E}}, 1},                                                     // mirrored: bit 0x4
      {28, 0, {{4, 0x5A4A}}, 0},                                                     // negative: bit 0x10
  };
  for (uint16_t size : {708, 724}) CheckWrites(kPostScriptMono, true, size, cases);

  // Metafile spooling is bit 0x20 of the word at the odd offset 5.
  DevmodeBuffer buf = PostScriptDevmode();
  // The word at offset 5 covers bytes 5 and 6, so the words at 4 and 6 are both cleared to give it
  // a known start.
  buf.SetPrivateWord(4, 0);
  buf.SetPrivateWord(6, 0);
  MsDevmodeUsingReverseEngineering s = Make(kPostScriptMono, buf);
  s.SetMsFeatureValue(23, 5151, true);
  // The low byte comes first, so bit 0x20 lands in byte 5. Byte 4, with the flags of the other
  // codes, must stay 0.
  EXPECT_EQ(buf.priv()[5], 0x20);
  EXPECT_EQ(buf.priv()[4], 0);
  EXPECT_EQ(s.GetMsFeatureValue(23, true), 5151);
}

// The value 6 in word 24 means booklet and any N-up read then gives 1-up. A booklet write may only
// switch between 6 and 0, and a write that does not change the state of its own code must leave
// the word alone.
TEST_F(ReverseEngineeringTest, PagesPerSheetWordCarriesBothNupAndBooklet) {
  DevmodeBuffer buf = UnidrvDevmode();
  buf.SetPrivateWord(24, 6);
  MsDevmodeUsingReverseEngineering s = Make(kPcl5Colour, buf);
  EXPECT_EQ(s.GetMsFeatureValue(19, true), 7240);
  EXPECT_EQ(s.GetMsFeatureValue(20, true), 5111);
  s.SetMsFeatureValue(19, 0, false);  // N-up 0 leaves booklet on
  EXPECT_EQ(buf.PrivateWord(24), 6);
  s.SetMsFeatureValue(20, 2, false);  // no such booklet value: nothing
  EXPECT_EQ(buf.PrivateWord(24), 6);
  // The two input forms fail differently: an unknown MS value such as 2 is ignored, an unknown
  // value enum such as 7241 throws. Neither touches the word.
  ExpectThrow<ExceptionMicrosoftDevmodeValueMappingFailed>([&] { s.SetMsFeatureValue(20, 7241, true); },
                                                           u"MsDevmodeBase::GetMsDmValueFromValueEnum_Helper",
                                                           u"complugins\\msdevmodebase");
  EXPECT_EQ(buf.PrivateWord(24), 6);
  s.SetMsFeatureValue(20, 5110, true);
  EXPECT_EQ(buf.PrivateWord(24), 0);
  s.SetMsFeatureValue(20, 0, false);  // already off: stays as it is
  EXPECT_EQ(buf.PrivateWord(24), 0);
  s.SetMsFeatureValue(20, 1, false);
  EXPECT_EQ(buf.PrivateWord(24), 6);
}

// The value fills words 28 and 30 as one 32-bit number, low word first. So -1 gives 0xFFFF twice,
// and 1 gives 1 and 0. The second write must clear word 30 too, or the upper half of -1 would
// remain.
TEST_F(ReverseEngineeringTest, QualityMacroKeepsItsCustomMarker) {
  // The quality macro has no row, so it is written and read as an MS value.
  DevmodeBuffer buf = UnidrvDevmode();
  MsDevmodeUsingReverseEngineering s = Make(kPcl5Mono, buf);
  s.SetMsFeatureValue(22, -1, false);
  EXPECT_EQ(buf.PrivateWord(28), 0xFFFF);
  EXPECT_EQ(buf.PrivateWord(30), 0xFFFF);
  EXPECT_EQ(s.GetMsFeatureValue(22, false), -1);
  s.SetMsFeatureValue(22, 1, false);
  EXPECT_EQ(buf.PrivateWord(28), 1);
  EXPECT_EQ(buf.PrivateWord(30), 0);
}

// The public field knows only landscape; bit 0x2 of the private word at 5 tells rotated (value 3)
// from plain (value 2). A write has to keep both in step.
TEST_F(ReverseEngineeringTest, RotatedLandscapeIsAPrivateBitOfThePostScriptDriver) {
  DevmodeBuffer buf = PostScriptDevmode();
  buf.SetPrivateWord(5, 0);
  MsDevmodeUsingReverseEngineering s = Make(kPostScriptMono, buf);
  s.SetMsFeatureValue(3, 3, false);
  EXPECT_EQ(buf.dm()->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(buf.dm()->dmFields, DM_ORIENTATION);
  EXPECT_EQ(buf.PrivateWord(5) & 0x2, 0x2);
  EXPECT_EQ(s.GetMsFeatureValue(3, false), 3);
  EXPECT_EQ(s.GetMsFeatureValue(3, true), 5012);
  // Plain landscape must clear the bit. Left set, the next read would still report 3.
  s.SetMsFeatureValue(3, 5011, true);
  EXPECT_EQ(buf.PrivateWord(5) & 0x2, 0);
  EXPECT_EQ(s.GetMsFeatureValue(3, false), 2);

  // A refused private write leaves dmOrientation as it was.
  DevmodeBuffer unknown = PostScriptDevmode(700);
  MsDevmodeUsingReverseEngineering u = Make(kPostScriptMono, unknown);
  // The private bit has to be written before the public fields. In the other order, this refusal
  // would leave a landscape orientation that was never fully applied.
  ExpectThrow<ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds>([&] { u.SetMsFeatureValue(3, 3, false); },
                                                                 kWriteBounds, kFile);
  EXPECT_EQ(unknown.dm()->dmOrientation, 0);
  EXPECT_EQ(unknown.dm()->dmFields, 0u);
}

// The size word must match a known layout exactly. 561 is one above 560, and 716 lies between 708
// and 724, yet both are refused: writing at assumed offsets could damage settings of an unknown
// layout.
TEST_F(ReverseEngineeringTest, UnknownLayoutRefusesEveryPrivateWriteAndWritesNothing) {
  const struct {
    uint64_t word;
    bool postScript;
    uint16_t sizeWord;
    std::vector<int32_t> codes;
  } cases[] = {
      {kPcl5Mono, false, 600, {19, 20, 21, 22, 23, 30, 31, 32, 33, 35}},
      {kPclXlColour, false, 561, {19, 20, 21, 23, 30, 32, 34, 35}},
      {kPostScriptMono, true, 716, {3, 19, 20, 21, 23, 24, 25, 26, 27, 28, 29}},
  };
  for (const auto& c : cases) {
    DevmodeBuffer buf = c.postScript ? PostScriptDevmode(c.sizeWord) : UnidrvDevmode(c.sizeWord);
    if (c.postScript) buf.dm()->dmOrientation = DMORIENT_LANDSCAPE;
    const std::vector<BYTE> before = buf.bytes;
    MsDevmodeUsingReverseEngineering s = Make(c.word, buf);
    EXPECT_FALSE(s.HasKnownLayout());
    for (int32_t code : c.codes) {
      SCOPED_TRACE(code);
      // Value 3 is the orientation that needs a private bit, so it is the one that reaches the
      // private write. The other codes can use 1.
      const int value = code == 3 ? 3 : 1;
      ExpectThrow<ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds>([&] { s.SetMsFeatureValue(code, value, false); },
                                                                     kWriteBounds, kFile);
      (void)s.GetMsFeatureValue(code, false);  // reads keep only the size-word bound
    }
    EXPECT_EQ(buf.bytes, before);
  }
}

// An inconsistent size makes the whole part unusable, not just the offsets beyond it. With 100
// extra bytes and a size word of 560, word 24 would fit but is refused; so is PostScript code 23
// at offset 5 in a part of 116 bytes.
TEST_F(ReverseEngineeringTest, AccessesOutsideThePrivatePartAreRefused) {
  struct Case {
    const char* what;
    uint64_t word;
    DevmodeBuffer buf;
  };
  std::vector<Case> cases;
  cases.push_back({"size word 0", kPcl5Mono, DevmodeBuffer(sizeof(DEVMODEW), 560, 8, 0)});
  cases.back().buf.SetPrivateWord(8, 0);
  cases.push_back({"Unidrv extra 10", kPcl5Mono, DevmodeBuffer(sizeof(DEVMODEW), 10)});
  cases.push_back({"PostScript extra 116", kPostScriptMono, DevmodeBuffer(sizeof(DEVMODEW), 116)});
  cases.push_back({"size word above extra", kPcl5Mono, DevmodeBuffer(sizeof(DEVMODEW), 100, 8, 560)});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<BYTE> before = c.buf.bytes;
    MsDevmodeUsingReverseEngineering s = Make(c.word, c.buf);
    for (int32_t code : {19, 20, 21, 23}) {
      ExpectThrow<ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds>([&] { s.GetMsFeatureValue(code, false); },
                                                                     kReadBounds, kFile);
      ExpectThrow<ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds>([&] { s.SetMsFeatureValue(code, 1, false); },
                                                                     kWriteBounds, kFile);
    }
    // Covers four reads and four writes per case: none of them may leave a trace before it throws.
    EXPECT_EQ(c.buf.bytes, before);
  }

  // The last whole word of a part of 560 bytes is at 558; 559 would end outside it.
  DevmodeBuffer buf = UnidrvDevmode();
  MsDevmodeUsingReverseEngineering s = Make(kPcl5Mono, buf);
  EXPECT_EQ(s.GetMsPrivateDmFeatureValue_Helper(558, 0), buf.PrivateWord(558));
  ExpectThrow<ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds>([&] { s.GetMsPrivateDmFeatureValue_Helper(559, 0); },
                                                                 kReadBounds, kFile);
  ExpectThrow<ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds>(
      [&] { s.SetMsPrivateDmFeatureValue_Helper(559, 0, 1); }, kWriteBounds, kFile);
  // The marker for a setting without a place needs no check of its own; it fails the same bounds
  // test as any offset that is too large.
  ExpectThrow<ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds>(
      [&] { s.GetMsPrivateDmFeatureValue_Helper(MsDevmodeUsingReverseEngineering::kNoOffset, 0); }, kReadBounds, kFile);
  // Settings that the Unidrv part has no place for are out of bounds, not missing.
  for (int32_t code : {24, 25, 29})
    ExpectThrow<ExceptionMicrosoftPrivateDevmodeOffsetOutOfBounds>([&] { s.GetMsFeatureValue(code, false); },
                                                                   kReadBounds, kFile);
}

// Codes that belong to the other driver family are reported as not found, by the read and by the
// write. This differs from codes 24, 25 and 29 on a Unidrv part, which fail on their offset.
TEST_F(ReverseEngineeringTest, SettingsOfTheOtherDriverAreNotFound) {
  DevmodeBuffer uni = UnidrvDevmode();
  MsDevmodeUsingReverseEngineering u = Make(kPcl5Mono, uni);
  for (int32_t code : {26, 27, 28}) {
    ExpectThrow<ExceptionMicrosoftFeatureNotFound>([&] { u.GetMsFeatureValue(code, false); }, kGetContext, kFile);
    ExpectThrow<ExceptionMicrosoftFeatureNotFound>([&] { u.SetMsFeatureValue(code, 0, false); }, kSetContext, kFile);
  }
  DevmodeBuffer ps = PostScriptDevmode();
  MsDevmodeUsingReverseEngineering p = Make(kPostScriptMono, ps);
  for (int32_t code : {22, 30}) {
    ExpectThrow<ExceptionMicrosoftFeatureNotFound>([&] { p.GetMsFeatureValue(code, false); }, kGetContext, kFile);
    ExpectThrow<ExceptionMicrosoftFeatureNotFound>([&] { p.SetMsFeatureValue(code, 0, false); }, kSetContext, kFile);
  }
  // PCL XL has no graphics-mode word: code 31 falls to the public fields, which lack it.
  DevmodeBuffer xl = UnidrvDevmode();
  // On monochrome PCL XL the halftone word is at 56, not at 58 as for PCL 5, again because the
  // graphics-mode word is absent.
  xl.SetPrivateWord(56, 2);
  MsDevmodeUsingReverseEngineering x = Make(kPclXlMono, xl);
  EXPECT_EQ(x.GetMsFeatureValue(33, true), 5242);
  ExpectThrow<ExceptionMicrosoftFeatureNotFound>([&] { x.GetMsFeatureValue(31, false); },
                                                 u"MsDevmodeBase::GetPublicDmFeatureValue_Helper",
                                                 u"complugins\\msdevmodebase");
}

// Code 34 is kept in two places, the private word at 58 and the public dmColor, and a write must
// update both so that they do not contradict each other.
TEST_F(ReverseEngineeringTest, ColourPrintingModeAlsoSetsTheDevmodeColour) {
  DevmodeBuffer buf = UnidrvDevmode();
  buf.dm()->dmFields = DM_COPIES;
  MsDevmodeUsingReverseEngineering s = Make(kPcl5Colour, buf);
  s.SetMsFeatureValue(34, 1, false);
  EXPECT_EQ(buf.PrivateWord(58), 1);
  EXPECT_EQ(buf.dm()->dmColor, DMCOLOR_COLOR);
  // dmColor changes, but DM_COLOR is not added to dmFields; the flags stay as the caller set them.
  EXPECT_EQ(buf.dm()->dmFields, DM_COPIES);
  s.SetMsFeatureValue(34, 5971, true);
  EXPECT_EQ(buf.PrivateWord(58), 0);
  EXPECT_EQ(buf.dm()->dmColor, DMCOLOR_MONOCHROME);
  // CustomMono and Mono share MS value 0, so CustomMono reads back as Monochrome.
  s.SetMsFeatureValue(34, 5972, true);
  EXPECT_EQ(buf.PrivateWord(58), 0);
  EXPECT_EQ(s.GetMsFeatureValue(34, true), 5971);
}

// Word 58, which holds halftone on a monochrome PCL 5 driver, holds the colour mode (code 34) on a
// colour one. A halftone write that went through would therefore change the colour mode, so it is
// dropped without an exception.
TEST_F(ReverseEngineeringTest, HalftoneOnAColourPcl5DriverReadsNotSetAndIgnoresWrites) {
  DevmodeBuffer buf = UnidrvDevmode();
  const std::vector<BYTE> before = buf.bytes;
  MsDevmodeUsingReverseEngineering s = Make(kPcl5Colour, buf);
  // The row exists although the word does not, so callers that walk the rows do reach this case.
  ASSERT_NE(s.FindRow(33), nullptr);
  EXPECT_EQ(s.GetMsFeatureValue(33, true), 5001);
  // The not-set marker 5001 comes back unchanged even when an MS value is asked for, so a caller
  // must test for it before using the number.
  EXPECT_EQ(s.GetMsFeatureValue(33, false), 5001);
  s.SetMsFeatureValue(33, 5241, true);
  s.SetMsFeatureValue(33, 1, false);
  EXPECT_EQ(buf.bytes, before);
  // A monochrome PCL 5 driver keeps it at 48 + 10.
  DevmodeBuffer mono = UnidrvDevmode();
  MsDevmodeUsingReverseEngineering m = Make(kPcl5Mono, mono);
  m.SetMsFeatureValue(33, 5241, true);
  EXPECT_EQ(mono.PrivateWord(58), 1);
}

TEST_F(ReverseEngineeringTest, ShortPublicPartMovesThePrivatePartAndKeepsFieldsPastItUntouched) {
  // The public part is 156 bytes instead of the full 220, so the private part starts at 156.
  // Offsets are relative to that start: word 20 is at byte 176 of the buffer.
  DevmodeBuffer buf(156, 560, 8, 560);
  MsDevmodeUsingReverseEngineering s = Make(kPcl5Colour, buf);
  EXPECT_TRUE(s.HasKnownLayout());
  s.SetMsFeatureValue(21, 1, false);
  EXPECT_EQ(buf.PrivateWord(20), 1);
  EXPECT_EQ(buf.bytes[156 + 20], 1);
  const std::vector<BYTE> before = buf.bytes;
  // The field for code 15 lies beyond these 156 bytes, where the private part already begins.
  // Writing it would overwrite private data, so it is reported as not found.
  ExpectThrow<ExceptionMicrosoftFeatureNotFound>([&] { s.SetMsFeatureValue(15, 5070, true); },
                                                 u"MsDevmodeBase::SetPublicDmFeatureValue_Helper",
                                                 u"complugins\\msdevmodebase");
  EXPECT_EQ(buf.bytes, before);
}

// A strategy can be pointed at another buffer. The size and the layout must be worked out again:
// 600 is unknown, 564 is known, and a write then lands in the second buffer.
TEST_F(ReverseEngineeringTest, SetDevmodeFollowsTheNewPrivatePart) {
  DevmodeBuffer first = UnidrvDevmode(600);
  MsDevmodeUsingReverseEngineering s = Make(kPcl5Mono, first);
  EXPECT_FALSE(s.HasKnownLayout());
  DevmodeBuffer second = UnidrvDevmode(564);
  s.SetDevmode(second.dm());
  EXPECT_TRUE(s.HasKnownLayout());
  EXPECT_EQ(s.GetPrivateSize(), 564);
  s.SetMsFeatureValue(31, 1, false);
  EXPECT_EQ(second.PrivateWord(52), 1);
  ExpectThrow<ExceptionInvalidArgumentNullPointer>([&] { s.SetDevmode(nullptr); },
                                                   u"MsDevmodeUsingReverseEngineering::SetDevmode", kFile);
  // Support is not tied to the driver in this strategy: code 28 counts as supported even on a PCL
  // 5 driver, where reading it throws not found.
  EXPECT_TRUE(s.IsMsFeatureSupported(28));
}

}  // namespace
