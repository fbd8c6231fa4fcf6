// VeltoUtilities: separator parsing, file-name helpers, module paths, registry key names
// of hostile printer and port names, the hive by context and the ANSI replacement.
#include <gtest/gtest.h>

#include "v2util/veltoutilities.h"
#include "win/environment.h"
#include "win/kernel.h"
#include "win/registry.h"

namespace {

using Items = std::vector<CXString>;

// Trimming comes before the test for empty items. In " ,\t," the three items are a space, a tab
// and nothing: with trimming all three are empty and dropped, without it just the last one goes. A
// separator at the end opens one more, empty item, so "a,,b," has four items when none are
// skipped, and empty text has one.
TEST(VeltoUtilitiesTest, SeparatedStrings) {
  const struct {
    const char16_t* text;
    bool trim, skipEmpty;
    Items expected;
  } cases[] = {
      {u"30, 45 ,60", true, true, {u"30", u"45", u"60"}},
      {u"30, 45 ,60", false, false, {u"30", u" 45 ", u"60"}},
      {u"a,,b,", true, true, {u"a", u"b"}},
      {u"a,,b,", false, false, {u"a", u"", u"b", u""}},
      {u" ,\t,", true, true, {}},
      {u" ,\t,", false, true, {u" ", u"\t"}},
      {u"", true, true, {}},
      {u"", false, false, {u""}},
      {u"any", true, true, {u"any"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VeltoUtilities::parseCharacterSeparatedStrings(c.text, u',', c.trim, c.skipEmpty), c.expected)
        << CXString(c.text).GetAsUtf8() << " trim " << c.trim << " skip " << c.skipEmpty;
}

// The extension starts at the last dot after the last separator, slash or backslash. So "my
// app.v2.exe" loses just ".exe", and the dot in "C:\dir.d\tool" belongs to a folder and stays. A
// leading dot counts too, which leaves nothing of ".hidden". Spaces are removed inside the name,
// not just at its ends.
TEST(VeltoUtilitiesTest, NamesWithoutExtensionOrSpaces) {
  const struct {
    const char16_t* name;
    const char16_t* withoutExtension;
    const char16_t* withoutSpaces;
  } cases[] = {
      {u"excel.exe", u"excel", u"excel"},
      {u"my app.v2.exe", u"my app.v2", u"myapp.v2"},
      {u"noext", u"noext", u"noext"},
      {u"C:\\dir.d\\tool", u"C:\\dir.d\\tool", u"C:\\dir.d\\tool"},
      {u"/opt/x.y/Word Pad.EXE", u"/opt/x.y/Word Pad", u"/opt/x.y/WordPad"},
      {u".hidden", u"", u""},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VeltoUtilities::GetNameWithoutExtension(c.name), CXString(c.withoutExtension))
        << CXString(c.name).GetAsUtf8();
    EXPECT_EQ(VeltoUtilities::GetNameWithoutExtensionOrSpaces(c.name), CXString(c.withoutSpaces))
        << CXString(c.name).GetAsUtf8();
  }
}

TEST(VeltoUtilitiesTest, ModulePathAndItsFolder) {
  HMODULE self = nullptr;
  // With the FROM_ADDRESS flag the name parameter carries an address inside the wanted module,
  // hence the cast of a function pointer to a string type. UNCHANGED_REFCOUNT leaves the reference
  // count alone, so no FreeLibrary call has to follow.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&VeltoUtilities::getPathFromFileName), &self));
  const CXString path = VeltoUtilities::getModulePath(self);
  ASSERT_FALSE(path.IsEmpty());
  // This ties the test to the library's file name: renaming the library means changing it here and
  // in the folder check below.
  EXPECT_NE(path.Find(u"libv2utilZB.so"), CXString::npos) << path.GetAsUtf8();
  const CXString folder = VeltoUtilities::getPathFromFileName(path);
  // The folder keeps its trailing separator, so callers can append a file name directly. A bare
  // name such as x.dll gives an empty folder, which keeps folder plus name equal to the input.
  EXPECT_EQ(folder + u"libv2utilZB.so", path);

  EXPECT_EQ(VeltoUtilities::getPathFromFileName(u"C:\\drv\\x.dll"), CXString(u"C:\\drv\\"));
  EXPECT_EQ(VeltoUtilities::getPathFromFileName(u"x.dll"), CXString());
  EXPECT_EQ(VeltoUtilities::getModulePath(nullptr).IsEmpty(), false) << "null: the main program";
}

TEST(VeltoUtilitiesTest, RegistryKeysFromHostileNamesAreOneComponent) {
  // A backslash separates levels in a registry path, so each one becomes a comma and the result
  // stays a single key: the two in front of server give two commas. Slash, colon and dots pass
  // unchanged. An empty name becomes "," so that the key is never empty, which also means that ""
  // and a lone backslash share one key.
  const struct {
    const char16_t* name;
    const char16_t* key;
  } cases[] = {
      {u"Office Printer", u"Office Printer"},
      {u"\\\\server\\Office Printer", u",,server,Office Printer"},
      {u"..\\..\\Software", u"..,..,Software"},
      {u"\\", u","},
      {u"", u","},
      {u"IP_10.0.0.7:9100/raw", u"IP_10.0.0.7:9100/raw"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VeltoUtilities::ConvertPortNameToRegistryKey(c.name), CXString(c.key)) << CXString(c.name).GetAsUtf8();
    EXPECT_EQ(VeltoUtilities::ConvertPrinterNameToRegistryKey(c.name, nullptr), CXString(c.key));
    // The handle is an invented value, and the key must be the same as with a null handle.
    EXPECT_EQ(VeltoUtilities::ConvertPrinterNameToRegistryKey(c.name, reinterpret_cast<HANDLE>(0x1234)),
              CXString(c.key))
        << "the handle does not change the key";
  }
}

TEST(VeltoUtilitiesTest, HiveByContext) {
  // Just the spooler context uses the machine-wide hive; the application and SplWow64 contexts
  // both use the current user's.
  const struct {
    winstub::ProcessContext context;
    HKEY hive;
  } cases[] = {{winstub::ProcessContext::Spooler, HKEY_LOCAL_MACHINE},
               {winstub::ProcessContext::Application, HKEY_CURRENT_USER},
               {winstub::ProcessContext::SplWow64, HKEY_CURRENT_USER}};
  for (const auto& c : cases) {
    // SetEnvironment takes a whole environment, so the current one is copied and just its context
    // changed. The other settings keep their values.
    winstub::Environment env = winstub::CurrentEnvironment();
    env.context = c.context;
    winstub::SetEnvironment(env);
    EXPECT_EQ(VeltoUtilities::GetRegistryHiveByContext(), c.hive);
  }
}

TEST(VeltoUtilitiesTest, ReplaceAllOccurrencesAppends) {
  // Pointer and size are passed separately, so the buffer holds the characters without a
  // terminating NUL, and comparisons see exactly the text of the row.
  const auto bytes = [](std::string_view s) { return ByteBuffer(s.data(), static_cast<DWORD>(s.size())); };
  // Matches do not overlap, and the search goes on behind the last match: "aaaa" holds "aa" twice,
  // while "aaa" holds it once and keeps its last a. An empty search text matches nothing, so the
  // source is copied unchanged with a count of 0. The same holds for a search text longer than the
  // source.
  const struct {
    std::string_view source, find, replacement, expected;
    DWORD count;
  } cases[] = {
      {R"(<media-type syntax="keyword">a</media-type syntax="keyword">)", R"(media-type syntax="keyword")",
       R"(media-type syntax="name")", R"(<media-type syntax="name">a</media-type syntax="name">)", 2},
      {"aaaa", "aa", "b", "bb", 2},
      {"aaa", "aa", "", "a", 1},
      {"abc", "", "x", "abc", 0},
      {"ab", "abc", "x", "ab", 0},
      {"", "a", "x", "", 0},
  };
  for (const auto& c : cases) {
    // The buffer starts with ">" and the expected bytes below start with it too, so a version that
    // overwrote dest instead of appending would fail.
    ByteBuffer dest = bytes(">");
    EXPECT_EQ(VeltoUtilities::ReplaceAllOccurrencesOfAnsiStringAndAppendToByteBuffer(bytes(c.source), c.find,
                                                                                    c.replacement, dest),
              c.count)
        << c.source;
    EXPECT_EQ(dest, bytes(std::string(">") + std::string(c.expected))) << c.source;
  }
}

}  // namespace
