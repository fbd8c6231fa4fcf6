// INI files: section reads as "line\0line\0\0" with truncation, string/int lookups without
// regard to case, lists of sections and keys, and atomic writes that keep untouched lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/state_dir.h"
#include "win/kernel.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::u16string Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sample with the awkward cases together: a byte order mark, a comment before the first section,
// blanks around keys and values, a quoted value, an empty line, a line without "=" and UTF-8 text.
// The writing tests compare the file with these bytes, so a change here must be made there too.
constexpr char kSample[] =
    "\xEF\xBB\xBF; product margins\n"
    "[PCL5]\n"
    "A4 = {10, 20}  \n"
    "Letter=  \"quoted value\"\n"
    "; skipped\n"
    "\n"
    " Key Spaces = v \n"
    "bare line\n"
    "[Other]\n"
    "n=42\n"
    "neg=-7\n"
    "text=abc\n"
    "Name=Gr\xC3\xBC\xC3\x9F" "e\n";

class Ini : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(path_, std::ios::binary) << kSample; }
  // The three members are initialised in the order they are declared and each is built from the
  // one before, so the order must stay.
  std::string dir_ = tamrix_test::MakeTempDir();
  std::string path_ = dir_ + "/product.ini";
  std::u16string wpath_ = Wide(path_);
};

TEST_F(Ini, SectionReturnsItsLinesAsAList) {
  char16_t buf[4096];
  // The s suffix makes a string that keeps its embedded NULs. Blanks around "=" are dropped and
  // quotes kept, while comments and empty lines are left out. The NUL that ends the list is not
  // part of the returned count.
  const std::u16string expected = u"A4={10, 20}\0Letter=\"quoted value\"\0Key Spaces=v\0bare line\0"s;
  EXPECT_EQ(GetPrivateProfileSectionW(u"pcl5", buf, 4096, wpath_.c_str()), expected.size());
  EXPECT_EQ(std::u16string(buf, expected.size() + 1), expected + u'\0');

  // 5 + 7 + 9 + 11 = 32 characters, with one NUL for each line. The last line starts after the
  // first three, at 21.
  EXPECT_EQ(GetPrivateProfileSectionW(u"OTHER", buf, 4096, wpath_.c_str()), 32u);
  EXPECT_EQ(std::u16string(buf + 21), u"Name=Gr\u00FC\u00DFe");  // read as UTF-8

  // Too small: cut, two NULs, and cch - 2 as the answer.
  char16_t small[10];
  EXPECT_EQ(GetPrivateProfileSectionW(u"PCL5", small, 10, wpath_.c_str()), 8u);
  EXPECT_EQ(std::u16string(small, 10), u"A4={10, \0\0"s);

  // "product margins" does stand in the file, but in a comment, so it must not be found as a
  // section.
  for (const char16_t* missing : {u"PCL6", u"product margins"}) {
    // Filled first, so the check shows that a miss clears the buffer.
    buf[0] = buf[1] = u'x';
    EXPECT_EQ(GetPrivateProfileSectionW(missing, buf, 4096, wpath_.c_str()), 0u);
    EXPECT_EQ(buf[0], u'\0');
  }
  EXPECT_EQ(GetPrivateProfileSectionW(u"PCL5", buf, 4096, Wide(dir_ + "/none.ini").c_str()), 0u);
}

TEST_F(Ini, StringsAndIntsMatchWithoutRegardToCase) {
  struct Case {
    const char16_t* section;
    const char16_t* key;
    std::u16string expected;
  } cases[] = {
      {u"PCL5", u"a4", u"{10, 20}"},          {u"pcl5", u"LETTER", u"quoted value"},
      {u"Pcl5", u"key spaces", u"v"},         {u"PCL5", u"n", u"dflt"},
      {u"Other", u"name", u"Gr\u00FC\u00DFe"}, {u"Nowhere", u"a4", u"dflt"},
  };
  char16_t buf[64];
  for (const auto& c : cases) {
    // The default has two trailing blanks and comes back as "dflt" without them. A string lookup
    // also takes the quotes off a value, which the section read does not. Key n exists only in
    // [Other], so asking [PCL5] for it gives the default.
    DWORD n = GetPrivateProfileStringW(c.section, c.key, u"dflt  ", buf, 64, wpath_.c_str());
    EXPECT_EQ(std::u16string(buf), c.expected);
    EXPECT_EQ(n, c.expected.size());
  }
  // A short buffer gets what fits with a NUL.
  EXPECT_EQ(GetPrivateProfileStringW(u"PCL5", u"Letter", u"", buf, 4, wpath_.c_str()), 3u);
  EXPECT_EQ(std::u16string(buf), u"quo");
  // A null default acts as an empty one.
  EXPECT_EQ(GetPrivateProfileStringW(u"PCL5", u"none", nullptr, buf, 64, wpath_.c_str()), 0u);
  EXPECT_EQ(buf[0], u'\0');

  EXPECT_EQ(GetPrivateProfileIntW(u"other", u"N", 5, wpath_.c_str()), 42u);
  // The function returns an unsigned number; the cast brings the negative value back.
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"Other", u"neg", 5, wpath_.c_str())), -7);
  // A value that is no number gives 0. The default of 5 is only for a key that is absent.
  EXPECT_EQ(GetPrivateProfileIntW(u"Other", u"text", 5, wpath_.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileIntW(u"Other", u"missing", 5, wpath_.c_str()), 5u);
}

TEST_F(Ini, ListsOfSectionsAndKeys) {
  char16_t buf[64];
  // A null section lists the section names: 5 + 6 = 11 characters with their NULs, and the NUL
  // that ends the list is not counted.
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 64, wpath_.c_str()), 11u);
  EXPECT_EQ(std::u16string(buf, 12), u"PCL5\0Other\0\0"s);
  EXPECT_EQ(GetPrivateProfileStringW(u"other", nullptr, u"", buf, 64, wpath_.c_str()), 16u);
  EXPECT_EQ(std::u16string(buf, 17), u"n\0neg\0text\0Name\0\0"s);
  // Cut as in the section read: 7 - 2 = 5 characters, then two NULs. Here the cut falls right
  // after "PCL5" and its own NUL, which makes three in a row.
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, u"", buf, 7, wpath_.c_str()), 5u);
  EXPECT_EQ(std::u16string(buf, 7), u"PCL5\0\0\0"s);
}

TEST_F(Ini, WritesReplaceAddAndDeleteKeepingOtherLines) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"other", u"N", u"43", wpath_.c_str()));       // replace, key kept as written
  ASSERT_TRUE(WritePrivateProfileStringW(u"PCL5", u"B5", u"{1, 2}", wpath_.c_str()));   // add to a section
  ASSERT_TRUE(WritePrivateProfileStringW(u"New", u"city", u"K\u00F8benhavn", wpath_.c_str()));  // new section
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"TEXT", nullptr, wpath_.c_str()));  // delete a key
  // Deleting a key or a section that is not there succeeds and changes nothing.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"absent", nullptr, wpath_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Absent", nullptr, nullptr, wpath_.c_str()));
  // Untouched lines keep their blanks, quotes and comments. The new key goes after the last line
  // of its section, and the new section goes to the end after an empty line.
  EXPECT_EQ(Slurp(path_),
            "\xEF\xBB\xBF; product margins\n"
            "[PCL5]\n"
            "A4 = {10, 20}  \n"
            "Letter=  \"quoted value\"\n"
            "; skipped\n"
            "\n"
            " Key Spaces = v \n"
            "bare line\n"
            "B5={1, 2}\n"
            "[Other]\n"
            "n=43\n"
            "neg=-7\n"
            "Name=Gr\xC3\xBC\xC3\x9F" "e\n"
            "\n"
            "[New]\n"
            "city=K\xC3\xB8" "benhavn\n");
  ASSERT_TRUE(WritePrivateProfileStringW(u"pcl5", nullptr, nullptr, wpath_.c_str()));  // delete a section
  char16_t buf[64];
  EXPECT_EQ(GetPrivateProfileStringW(u"PCL5", u"A4", u"gone", buf, 64, wpath_.c_str()), 4u);
  // 29 bytes: 3 for the byte order mark, 18 for the comment line and 8 for "[Other]" with its line
  // end. The comment comes before the first section, so it survives the deletion of [PCL5].
  EXPECT_EQ(Slurp(path_).substr(0, 29), "\xEF\xBB\xBF; product margins\n[Other]\n");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(Ini, WritesKeepModeAndLineEndsAndCreateNewFiles0600) {
  // 0640 differs from the 0600 of a new file, so a write that replaced the file without carrying
  // its mode over would show.
  chmod(path_.c_str(), 0640);
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"n", u"1", wpath_.c_str()));
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  std::string crlf = dir_ + "/crlf.ini";
  std::ofstream(crlf, std::ios::binary) << "[S]\r\na=1\r\n";
  // The added line takes the line end the file already uses; a new file, below, gets a plain "\n".
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"b", u"2", Wide(crlf).c_str()));
  EXPECT_EQ(Slurp(crlf), "[S]\r\na=1\r\nb=2\r\n");

  std::string fresh = dir_ + "/fresh.ini";
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", Wide(fresh).c_str()));
  EXPECT_EQ(Slurp(fresh), "[S]\nk=v\n");
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A file read once is kept only while it is the same file: one changed in place by another
// writer, one put in its place, one removed and one of another path are each read anew.
TEST_F(Ini, AFileChangedBetweenReadsIsReadAgain) {
  // The same lookup is used for the reads in this test, so a changed answer can come only from the
  // file. The string is cut by the returned count.
  auto read = [&](const std::u16string& path) {
    char16_t buf[64];
    const DWORD n = GetPrivateProfileStringW(u"Other", u"text", u"none", buf, 64, path.c_str());
    return std::u16string(buf, n);
  };
  EXPECT_EQ(read(wpath_), u"abc");
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << "[Other]\ntext=changed in place\n";
  EXPECT_EQ(read(wpath_), u"changed in place");
  const std::string other = dir_ + "/other.ini";
  std::ofstream(other, std::ios::binary) << "[Other]\ntext=renamed over\n";
  EXPECT_EQ(read(Wide(other)), u"renamed over");
  // The path now leads to another file, whose text was last read under its old name. An answer
  // kept for path_ alone would still say "changed in place".
  fs::rename(other, path_);
  EXPECT_EQ(read(wpath_), u"renamed over");
  fs::remove(path_);
  EXPECT_EQ(read(wpath_), u"none");
}

// Each row would change the structure of the file or could not be read back: a line break in a
// value or key, "=" in a key, "]" in a section name, a key that starts like a section or a
// comment, a blank key, and a key without a section.
TEST_F(Ini, TextThatWouldAddLinesOrSectionsIsRefused) {
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } cases[] = {
      {u"Other", u"n", u"1\n[Evil]"}, {u"Other", u"a=b", u"1"},   {u"Oth]er", u"n", u"1"},
      {u"Other", u"n\r", u"1"},       {u"Other", u"[x", u"1"},    {u"Other", u";c", u"1"},
      {u"Other", u"  ", u"1"},        {nullptr, u"n", u"1"},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(c.section, c.key, c.value, wpath_.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // Compared byte by byte: a refused write must not even rewrite the file in another form.
  EXPECT_EQ(Slurp(path_), kSample);
  // A folder that does not exist: refused, nothing made.
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", Wide(dir_ + "/no/such.ini").c_str()));
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

}  // namespace
