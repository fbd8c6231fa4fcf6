// The passcode rules of a job model: product x passcode feature x text -> accepted or
// refused, for the reason the rules give.
#include "features/passcoderules.h"

#include <gtest/gtest.h>

#include "passcode_fixture.h"

namespace {

using namespace passcode_test;

// The fixed length of 6 lies inside 4 to 8, so "12345" and "1234567" both pass this rule and fail
// when the fixed length applies.
const Rule kDigits4to8{4, 8, u"0123456789"};
// The minimum of 0 lets the empty text through. The maximum of 10 differs from the fallback maxima
// 12 and 20, so a maximum of 10 in the second test has to come from the model.
const Rule kWide{0, 10, u"0123456789ABCDEF\u00e9"};

TEST(PasscodeRules, AcceptedOrRefusedByProductFeatureAndText) {
  struct Case {
    const char* why;
    Model model;
    int32_t feature;
    std::u16string text;
    bool valid;
  };
  const Model digits{kDigits4to8, kDigits4to8};
  // A Model takes the rule of F 638 first and that of F 640 second, then a model name and the
  // switch for the fixed length. The refused texts mostly break one condition at a time: "1234x"
  // has 5 units, within 4 to 8, so its last character alone refuses it. A missing feature switches
  // the check off instead of applying the fallbacks, as the text longer than 12 units shows.
  const Case cases[] = {
      {"fits the length and the characters", digits, 638, u"12345", true},
      {"too short", digits, 638, u"123", false},
      {"too long", digits, 640, u"123456789", false},
      {"a letter among digits, length fits", digits, 640, u"12a4", false},
      {"the last character is refused", digits, 638, u"1234x", false},
      {"the alias 2055 asks 638's rules", digits, 2055, u"123", false},
      {"the alias 2318 asks 640's rules", digits, 2318, u"1234", true},
      {"empty under a minimum of 4", digits, 638, u"", false},
      {"empty under a minimum of 0", Model{kWide, kWide}, 638, u"", true},
      {"a code unit beyond ASCII in the set", Model{kWide, kWide}, 640, u"AB\u00e9", true},
      {"a code unit beyond ASCII not in the set", digits, 640, u"12\u00e934", false},
      {"no F 638: no length rule applies", Model{std::nullopt, kDigits4to8}, 638, u"", true},
      {"no F 638: no character rule applies, nor the fallback maximum",
       Model{std::nullopt, kDigits4to8}, 638, u"any text at all, 30 units!", true},
      {"no F 640: no rule applies", Model{kDigits4to8, std::nullopt}, 640, u"x", true},
      {"KP34 fixed: 6 digits", Model{kDigits4to8, kDigits4to8, u"KP34", true}, 638, u"123456", true},
      {"KP34 fixed: 5 digits too short", Model{kDigits4to8, kDigits4to8, u"KP34", true}, 638, u"12345", false},
      {"KP34 fixed: 7 digits too long", Model{kDigits4to8, kDigits4to8, u"KP34", true}, 640, u"1234567", false},
      {"KP34 fixed: 6 units, one not allowed", Model{kDigits4to8, kDigits4to8, u"KP34", true}, 638, u"12345a",
       false},
      {"KP33 fixed", Model{kDigits4to8, kDigits4to8, u"KP33", true}, 640, u"12345", false},
      {"KP35 fixed", Model{kDigits4to8, kDigits4to8, u"KP35", true}, 640, u"123456", true},
      {"KP34 unswitched: the capability", Model{kDigits4to8, kDigits4to8, u"KP34", false}, 638, u"12345", true},
      {"another model switched: the capability", Model{kDigits4to8, kDigits4to8, u"KP32", true}, 638, u"12345",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The job is a named local because PasscodeRules works on its feature services and must not
    // outlive it.
    Job job(c.model);
    EXPECT_EQ(PasscodeRules(job.fs()).IsValidPasscode(c.feature, CXString(c.text.c_str())), c.valid);
  }
}

TEST(PasscodeRules, FallbacksAndModelAnswers) {
  struct Case {
    const char* why;
    Model model;
    int32_t feature;
    int32_t min, max;
    std::u16string allowed;
    bool modelAnswer;
  };
  const Case cases[] = {
      {"no F 638", Model{std::nullopt, kDigits4to8}, 638, 0, 12, u"0123456789", false},
      {"no F 640: the maximum is 20", Model{kDigits4to8, std::nullopt}, 640, 0, 20, u"0123456789", false},
      {"F 638 of the model", Model{kWide, std::nullopt}, 638, 0, 10, u"0123456789ABCDEF\u00e9", true},
      {"fixed length", Model{kDigits4to8, kDigits4to8, u"KP35", true}, 640, 6, 6, u"0123456789", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Job job(c.model);
    const PasscodeRules rules(job.fs());
    // The flags start as the opposite of the expected answer, so a getter that forgets to write
    // its flag fails the row.
    bool minAnswer = !c.modelAnswer, maxAnswer = !c.modelAnswer, charsAnswer = !c.modelAnswer;
    EXPECT_EQ(rules.GetMinLength(c.feature, minAnswer), c.min);
    EXPECT_EQ(rules.GetMaxLength(c.feature, maxAnswer), c.max);
    // In the row for F 638 of the model the minimum equals the fallback 0, so the maximum, the
    // characters and the flags are what tell the two sources apart.
    EXPECT_EQ(rules.GetAllowedCharacters(c.feature, charsAnswer).view(), c.allowed);
    EXPECT_EQ(minAnswer, c.modelAnswer);
    EXPECT_EQ(maxAnswer, c.modelAnswer);
    EXPECT_EQ(charsAnswer, c.modelAnswer);
  }
  // Another feature id: 0, 12 and no characters, the flag untouched.
  Job job(Model{kDigits4to8, kDigits4to8});
  const PasscodeRules rules(job.fs());
  // The fallbacks of 638 and 640 write false, so starting from true shows that an unknown feature
  // leaves the flag alone.
  bool flag = true;
  EXPECT_EQ(rules.GetMinLength(960, flag), 0);
  EXPECT_EQ(rules.GetMaxLength(960, flag), 12);
  EXPECT_TRUE(rules.GetAllowedCharacters(960, flag).IsEmpty());
  EXPECT_TRUE(flag);
}

}  // namespace
