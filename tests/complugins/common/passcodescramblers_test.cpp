// The passcode scramblers: pinned values of the default keys (printers reverse them),
// every length edge decoded back with an independent Base64 decoder (libsodium), the
// texts that would break a header line, and the keys read from the printer.
#include "common/passcodescramblers.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "platform/v2util/services_fixture.h"
#include "v2util/printer.h"
#include "win/registry.h"

namespace {

const PasscodeScrambleKeys kDefaults;

// `count` characters of the repeating digits "1234567890".
std::u16string Digits(size_t count) {
  std::u16string s;
  for (size_t i = 0; i < count; ++i) s.push_back(static_cast<char16_t>(u'0' + (i + 1) % 10));
  return s;
}

// The bytes of a Base64 text (standard alphabet, "=" padding), or none when not valid.
std::vector<unsigned char> DecodeBase64(const std::u16string& text) {
  const std::string ascii(text.begin(), text.end());
  std::vector<unsigned char> bytes(ascii.size());
  size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), ascii.data(), ascii.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    ADD_FAILURE() << "not Base64: " << ascii;
    return {};
  }
  bytes.resize(length);
  return bytes;
}

// What the printer does with a Base64 passcode: decode, XOR with key A and its zero.
std::u16string UnscrambleBase64(const std::u16string& text, const CXString& keyA) {
  std::u16string plain;
  const std::vector<unsigned char> bytes = DecodeBase64(text);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char16_t k = i < keyA.view().size() ? keyA.view()[i] : 0;
    plain.push_back(static_cast<char16_t>(bytes[i] ^ (k & 0xFF)));
  }
  return plain;
}

TEST(EncodeBase64Triplet, FourCharactersOfThe24BitGroup) {
  struct Case {
    BYTE b0, b1, b2;
    const char16_t* text;
  } cases[] = {
      {0x00, 0x00, 0x00, u"AAAA"}, {0xFF, 0xFF, 0xFF, u"////"}, {'M', 'a', 'n', u"TWFu"},
      {0xFB, 0xEF, 0xBE, u"++++"}, {0x80, 0x00, 0x01, u"gAAB"},
  };
  for (const Case& c : cases) {
    WCHAR out[5] = {u'x', u'x', u'x', u'x', u'#'};
    EncodeBase64Triplet(c.b0, c.b1, c.b2, out);
    EXPECT_EQ(std::u16string(out, 4), c.text);
    EXPECT_EQ(out[4], u'#') << "no terminator is written";
  }
}

// The defaults are what printers without their own keys reverse: a changed default key
// breaks every held job, so the scrambled forms are pinned.
TEST(PasscodeScramblers, DefaultKeysGivePinnedForms) {
  EXPECT_EQ(kDefaults.keyA.str(), u"qmzvtrkxaplhwcnfjdsg");
  EXPECT_EQ(kDefaults.keyB.str(), u"hbkwyxqnmr");
  struct Case {
    const char16_t* passcode;
    const char16_t* base64;
    const char16_t* scrambled;
  } cases[] = {
      {u"1234", u"QF9JQg==", u"YPXC"},
      {u"0000", u"QV1KRg==", u"XR[G"},
      {u"987654", u"SFVNQEFG", u"QZ\\ALL"},
      {u"123456789012345678901", u"QF9JQkFEXEBYQF1aRFdbUF1cSlcx", u"YPXCLNFVTB12345678901"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScramblePasscodeToBase64(CXString(c.passcode), kDefaults).str(), c.base64);
    EXPECT_EQ(ScramblePasscode(CXString(c.passcode), kDefaults).str(), c.scrambled);
  }
}

TEST(PasscodeScramblers, Base64ByLength) {
  struct Case {
    size_t length;
    size_t textLength;
    const char16_t* ending;  // what the text ends in (padding), null for no "="
  } cases[] = {
      {0, 0, nullptr},  {1, 4, u"=="},  {2, 4, u"="},  {3, 4, nullptr}, {4, 8, u"=="},
      {5, 8, u"="},     {20, 28, u"="}, {21, 28, nullptr}, {22, 0, nullptr}, {300, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::u16string passcode = Digits(c.length);
    const std::u16string text = ScramblePasscodeToBase64(CXString(passcode), kDefaults).str();
    ASSERT_EQ(text.size(), c.textLength);
    if (text.empty()) continue;
    const size_t padding = text.size() - text.find_last_not_of(u'=') - 1;
    EXPECT_EQ(padding, c.ending ? std::u16string(c.ending).size() : 0u);
    EXPECT_EQ(UnscrambleBase64(text, kDefaults.keyA), passcode);
    const std::vector<unsigned char> bytes = DecodeBase64(text);
    if (c.length == 21) {
      EXPECT_EQ(bytes[20], '1') << "the 21st character meets the key's zero";
    }
    for (size_t i = 0; i < bytes.size() && i < 20; ++i) EXPECT_NE(bytes[i], passcode[i]) << i;
  }
}

TEST(PasscodeScramblers, Base64UsesLowBytesAndStopsAtTheFirstNul) {
  EXPECT_EQ(ScramblePasscodeToBase64(CXString(u"\u0131\u0132\u0133\u0134"), kDefaults).str(), u"QF9JQg==");
  EXPECT_EQ(ScramblePasscodeToBase64(CXString(std::u16string(u"1234\0" "99", 7)), kDefaults).str(), u"QF9JQg==");
  EXPECT_EQ(ScramblePasscodeToBase64(CXString(std::u16string(u"\0" "1234", 5)), kDefaults).str(), u"");
}

TEST(PasscodeScramblers, ScrambleByLength) {
  for (size_t length : {0u, 1u, 2u, 3u, 10u, 11u, 12u, 20u, 21u, 22u, 300u}) {
    SCOPED_TRACE(length);
    const std::u16string passcode = Digits(length);
    const std::u16string scrambled = ScramblePasscode(CXString(passcode), kDefaults).str();
    ASSERT_EQ(scrambled.size(), length);
    for (size_t i = 0; i < length; ++i) {
      const char16_t expected = i < 10 ? static_cast<char16_t>(passcode[i] ^ kDefaults.keyB.view()[i]) : passcode[i];
      ASSERT_EQ(scrambled[i], expected) << "character " << i + 1;
    }
    // The printer reverses it with the same key: scrambling twice gives the passcode.
    EXPECT_EQ(ScramblePasscode(CXString(scrambled), kDefaults).str(), passcode);
  }
}

TEST(PasscodeScramblers, ScrambleKeepsWholeUnits) {
  // U+0431 XOR 'h' keeps the high byte: the printer needs it to get the character back.
  const std::u16string scrambled = ScramblePasscode(CXString(u"\u04311"), kDefaults).str();
  EXPECT_EQ(scrambled, std::u16string({static_cast<char16_t>(0x0431 ^ 'h'), static_cast<char16_t>('1' ^ 'b')}));
}

// A scrambled character that is NUL, CR, LF or '"' cannot go between the quotes of a
// header line: the answer is the empty passcode (the header then holds the job with an
// empty passcode), wherever in the passcode that character comes from.
TEST(PasscodeScramblers, TextThatWouldBreakItsLineBecomesEmpty) {
  for (char16_t breaker : {u'\0', u'\r', u'\n', u'"'}) {
    for (size_t position : {0u, 3u, 9u}) {
      std::u16string passcode = u"4711" u"4711" u"47";
      passcode[position] = static_cast<char16_t>(kDefaults.keyB.view()[position] ^ breaker);
      EXPECT_EQ(ScramblePasscode(CXString(passcode), kDefaults).str(), u"")
          << "breaker " << int(breaker) << " at " << position;
    }
    if (breaker != u'\0') {  // from the 11th character on the passcode goes out as it is
      std::u16string passcode = u"47114711471";
      passcode += breaker;
      EXPECT_EQ(ScramblePasscode(CXString(passcode), kDefaults).str(), u"");
    }
  }
  // Other letters scramble into control characters the line carries; the printer gets
  // them back.
  const std::u16string letters = ScramblePasscode(CXString(u"secret"), kDefaults).str();
  ASSERT_EQ(letters.size(), 6u);
  EXPECT_EQ(ScramblePasscode(CXString(letters), kDefaults).str(), u"secret");
  // The Base64 form never holds such a character.
  EXPECT_EQ(ScramblePasscodeToBase64(CXString(u"h"), kDefaults).str().find_first_of(u"\r\n\"", 0), std::u16string::npos);
}

class ScrambleKeys : public v2util_test::PrinterFixture {
 protected:
  void SetKey(const WCHAR* name, const CXString& value) { Printer(admin_).SetPrinterDataString(name, value); }
};

TEST_F(ScrambleKeys, PrinterValuesReplaceTheDefaults) {
  PasscodeScrambleKeys keys = PasscodeScrambleKeys::ForPrinter(use_);
  EXPECT_EQ(keys.keyA.str(), kDefaults.keyA.str());
  EXPECT_EQ(keys.keyB.str(), kDefaults.keyB.str());

  SetKey(PasscodeScrambleKeys::kKeyAValueName, u"abcdefghijklmnopqrst");
  SetKey(PasscodeScrambleKeys::kKeyBValueName, u"zyxwvutsrq");
  keys = PasscodeScrambleKeys::ForPrinter(use_);
  EXPECT_EQ(keys.keyA.str(), u"abcdefghijklmnopqrst");
  EXPECT_EQ(keys.keyB.str(), u"zyxwvutsrq");
  const std::u16string passcode = Digits(21);
  EXPECT_EQ(UnscrambleBase64(ScramblePasscodeToBase64(CXString(passcode), keys).str(), keys.keyA), passcode);
  EXPECT_NE(ScramblePasscodeToBase64(CXString(passcode), keys).str(),
            ScramblePasscodeToBase64(CXString(passcode), kDefaults).str());
  EXPECT_EQ(ScramblePasscode(CXString(u"1234"), keys).str(),
            std::u16string({'1' ^ 'z', '2' ^ 'y', '3' ^ 'x', '4' ^ 'w'}));
}

TEST_F(ScrambleKeys, UnusableValuesCountAsAbsent) {
  for (const char16_t* bad : {u"abcdefghijklmnopqrs", u"abcdefghijklmnopqrstu", u"Abcdefghijklmnopqrst",
                              u"abcdefghij1lmnopqrst", u"abcdefghij lmnopqrst", u"", u"abcdefghij\u00e9lmnopqrst"}) {
    SetKey(PasscodeScrambleKeys::kKeyAValueName, bad);
    EXPECT_EQ(PasscodeScrambleKeys::ForPrinter(use_).keyA.str(), kDefaults.keyA.str()) << CXString(bad).GetAsUtf8();
  }
  SetKey(PasscodeScrambleKeys::kKeyBValueName, u"zyxwvutsr");
  EXPECT_EQ(PasscodeScrambleKeys::ForPrinter(use_).keyB.str(), kDefaults.keyB.str());
  // A key of letters stored as another type is not a key either.
  Printer(admin_).SetPrinterDataBinary(PasscodeScrambleKeys::kKeyBValueName, ByteBuffer(CXString(u"zyxwvutsrq")));
  EXPECT_EQ(PasscodeScrambleKeys::ForPrinter(use_).keyB.str(), kDefaults.keyB.str());
}

}  // namespace
