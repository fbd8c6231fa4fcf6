// UTF8Ini: values and numbers round trip in a UTF-8 file, struct values carry the Windows
// checksum byte and damaged ones are refused, sections and keys can be removed.
#include "v2util/utf8ini.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "support/state_dir.h"

namespace {

// gtest builds a new fixture object for each test, so no test sees another's dir_ or ini_.
// FileText and WriteFile reach the file through plain streams and bypass ini_, which lets a test
// check the bytes on disk or plant text that UTF8Ini would not write itself.
class UTF8IniTest : public ::testing::Test {
 protected:
  // dir_ has to be set first because the path given to ini_ is built from it. Nothing is created
  // on disk for the ini file here: the first test relies on FileExists being false before its
  // first write.
  void SetUp() override {
    dir_ = tamrix_test::MakeTempDir();
    // A Windows-style path with a backslash reaches the same file.
    ini_ = std::make_unique<UTF8Ini>(CXString::FromUtf8(dir_) + u"\\vfd1.fax");
  }
  // Binary mode keeps the bytes as stored, so multi-byte sequences can be searched for directly. A
  // file that cannot be opened gives an empty string, not a failure.
  std::string FileText() const {
    std::ifstream in(dir_ + "/vfd1.fax", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // is on disk before the next call on ini_. Tests that use this also need ini_ to notice content
  // changed behind its back.
  void WriteFile(const std::string& text) const { std::ofstream(dir_ + "/vfd1.fax", std::ios::binary) << text; }

  std::string dir_;
  std::unique_ptr<UTF8Ini> ini_;
};

TEST_F(UTF8IniTest, StringsAndNumbersRoundTripAsUtf8) {
  EXPECT_FALSE(ini_->FileExists());
  // The file does not exist yet, so the read has to hand back the default, here the largest 32-bit
  // value.
  EXPECT_EQ(ini_->GetPrivateProfileUIntW(u"General", u"Version", 0xFFFFFFFFu), 0xFFFFFFFFu);
  ASSERT_TRUE(ini_->WritePrivateProfileIntW(u"General", u"Version", 5));
  ASSERT_TRUE(ini_->WritePrivateProfileIntW(u"General", u"Recipients", -3));
  ASSERT_TRUE(ini_->WritePrivateProfileStringW(u"Cover Sheet Note", u"Name", u"Ren\u00e9e \u4e2d"));
  ASSERT_TRUE(ini_->WritePrivateProfileStringW(u"Cover Sheet Note", u"Empty", u""));
  EXPECT_TRUE(ini_->FileExists());

  EXPECT_EQ(ini_->GetPrivateProfileUIntW(u"general", u"VERSION", 0), 5u) << "names without case";
  EXPECT_EQ(ini_->GetPrivateProfileIntW(u"General", u"Recipients", 0), -3);
  // The stored -3 must give the default 9. A plain cast would give 4294967293 instead.
  EXPECT_EQ(ini_->GetPrivateProfileUIntW(u"General", u"Recipients", 9), 9u) << "negative is no unsigned";
  EXPECT_EQ(ini_->GetPrivateProfileStringW(u"Cover Sheet Note", u"Name", u""), CXString(u"Ren\u00e9e \u4e2d"));
  EXPECT_EQ(ini_->GetPrivateProfileStringW(u"Cover Sheet Note", u"Empty", u"d"), CXString()) << "empty is not missing";
  EXPECT_EQ(ini_->GetPrivateProfileStringW(u"Cover Sheet Note", u"Missing", u"d"), CXString(u"d"));
  // The literal is split after \xA9 because a hex escape takes as many hex digits as follow, and
  // the next letter, e, is one.
  EXPECT_NE(FileText().find("Name=Ren\xC3\xA9" "e \xE4\xB8\xAD"), std::string::npos) << FileText();

  // Both values would give a plausible number if read carelessly: 4x stops at 4, and 4294967296 is
  // 2^32, which wraps to 0 in 32 bits. The default 7 differs from both, so the checks tell refusal
  // from a partial read.
  WriteFile("[General]\nVersion=4x\nBig=4294967296\n");
  EXPECT_EQ(ini_->GetPrivateProfileUIntW(u"General", u"Version", 7), 7u) << "not a whole number";
  EXPECT_EQ(ini_->GetPrivateProfileUIntW(u"General", u"Big", 7), 7u) << "out of range";
}

TEST_F(UTF8IniTest, StructValuesCarryTheWindowsChecksum) {
  const BYTE record[] = {1, 2, 3};
  ASSERT_TRUE(ini_->WritePrivateProfileStructW(u"Recipients", u"Recipient_1", record, 3));
  EXPECT_NE(FileText().find("Recipient_1=01020306"), std::string::npos) << "bytes, then their sum mod 256";

  // The factor 7 is odd, so i * 7 mod 256 runs through all 256 byte values before it repeats, and
  // the sum passes 256 many times. With the checksum byte the stored text is 2 * 505 = 1010 hex
  // digits.
  BYTE big[504];
  for (size_t i = 0; i < sizeof(big); ++i) big[i] = static_cast<BYTE>(i * 7);
  ASSERT_TRUE(ini_->WritePrivateProfileStructW(u"Recipients", u"Recipient_2", big, sizeof(big)));
  BYTE back[504] = {};
  ASSERT_TRUE(ini_->GetPrivateProfileStructW(u"Recipients", u"Recipient_2", back, sizeof(back)));
  EXPECT_EQ(0, memcmp(back, big, sizeof(big)));

  // Three bytes plus the checksum need exactly 8 hex digits. In the damaged byte row the sum is 1
  // + 2 + 4 = 7 while the stored checksum is 06. The last row is intact text, but a size of 2
  // would need 6 digits.
  const struct {
    const char* value;
    UINT size;
    const char* why;
  } refused[] = {
      {"01020307", 3, "damaged checksum"},
      {"01020406", 3, "damaged byte"},
      {"010206", 3, "too short"},
      {"0102030600", 3, "too long"},
      {"01020G06", 3, "not hexadecimal"},
      {"01020306", 2, "wrong size asked"},
  };
  for (const auto& r : refused) {
    WriteFile(std::string("[Recipients]\nRecipient_1=") + r.value + "\n");
    // The 0xEE fill is a marker that differs from the first stored byte, 01, so a decoder that
    // writes before it has checked the checksum is caught.
    BYTE out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_FALSE(ini_->GetPrivateProfileStructW(u"Recipients", u"Recipient_1", out, r.size)) << r.why;
    EXPECT_EQ(out[0], 0xEE) << r.why << ": the output stays untouched";
  }
  // The counterpart to the refused rows: the same key with an undamaged value is accepted, so the
  // refusals above come from the damage and not from the way the file is written here.
  WriteFile("[Recipients]\nRecipient_1=01020306\n");
  BYTE out[3] = {};
  EXPECT_TRUE(ini_->GetPrivateProfileStructW(u"Recipients", u"Recipient_1", out, 3));
  EXPECT_FALSE(ini_->GetPrivateProfileStructW(u"Recipients", u"Recipient_9", out, 3)) << "missing key";
}

TEST_F(UTF8IniTest, KeysAndSectionsCanBeRemoved) {
  // Recipients is used both as a key in General and as a section name, so the last read shows that
  // deleting the section does not touch a key of the same name.
  ASSERT_TRUE(ini_->WritePrivateProfileIntW(u"General", u"Recipients", 2));
  ASSERT_TRUE(ini_->WritePrivateProfileStringW(u"Recipients", u"Recipient_1", u"00"));
  ASSERT_TRUE(ini_->WritePrivateProfileStringW(u"Recipients", u"Recipient_2", u"00"));
  // The names are compared as an ordered list, so they must come back in the order in which they
  // were written.
  EXPECT_EQ(ini_->GetKeyNames(u"Recipients"), (std::vector<CXString>{u"Recipient_1", u"Recipient_2"}));
  ASSERT_TRUE(ini_->DeleteKey(u"Recipients", u"Recipient_1"));
  EXPECT_EQ(ini_->GetKeyNames(u"Recipients"), (std::vector<CXString>{u"Recipient_2"}));
  ASSERT_TRUE(ini_->DeleteSection(u"Recipients"));
  EXPECT_TRUE(ini_->GetKeyNames(u"Recipients").empty());
  EXPECT_EQ(ini_->GetPrivateProfileIntW(u"General", u"Recipients", 0), 2) << "other sections stay";
  // Written as is, the text after the line break would become a section header of its own on the
  // next read. The write has to fail as a whole.
  EXPECT_FALSE(ini_->WritePrivateProfileStringW(u"General", u"Evil", u"1\n[Injected]")) << "no line breaks";
}

}  // namespace
