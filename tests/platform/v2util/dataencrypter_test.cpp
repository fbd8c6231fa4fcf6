// String protection: secretbox at rest with the per-user key file, and the reversible
// VeltoSimple1 form of the print stream.
#include "v2util/dataencrypter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/state_dir.h"
#include "v2util/exceptions.h"
#include "win/environment.h"
#include "win/registry.h"

namespace {

// Covers two kinds of string protection. The first seals text with a key file kept for each user,
// so the tests switch the user name in the stubbed environment, damage the sealed bytes or the
// file, and expect an exception instead of wrong text. The second turns text into hex digits that
// can be reversed with a key from the machine registry, or with a default key when that setting is
// empty. TearDown resets the environment, so a user name set in one test does not carry into the
// next.
class DataEncrypterTest : public ::testing::Test {
 protected:
  // Changes only the name in a copy of the current environment, so the other settings stay as they
  // are.
  void SetUser(const char16_t* name) {
    winstub::Environment env = winstub::CurrentEnvironment();
    env.userName = name;
    winstub::SetEnvironment(env);
  }
  void SetUp() override { SetUser(u"alice"); }
  void TearDown() override { winstub::ResetEnvironment(); }

  // Uses lstat so that a symbolic link is examined itself and not its target. The mask drops the
  // file type and keeps the permission and special bits.
  static mode_t Mode(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
};

TEST_F(DataEncrypterTest, RoundTripMakesAPrivateKeyOnce) {
  const std::string keyPath = DataEncrypter::GetKeyFilePath();
  EXPECT_EQ(keyPath, tamrix_test::CurrentStateDir() + "/keys/alice.key");
  for (const char16_t* text : {u"", u"1234", u"P\u00e4ss w\u00f6rd \u4e2d\U0001F600"}) {
    const ByteBuffer sealed = DataEncrypter::EncryptString(text);
    // Sealing adds 41 bytes: a 24-byte nonce, a 16-byte authentication tag and one byte more. The
    // text takes two bytes per UTF-16 unit, so "1234" gives 49 bytes and the empty string 41.
    EXPECT_EQ(sealed.getDword(), 1u + 24u + 16u + 2u * CXString(text).GetLength());
    EXPECT_EQ(DataEncrypter::DecryptString(sealed), CXString(text));
  }
  EXPECT_EQ(Mode(keyPath), 0600u);
  EXPECT_EQ(Mode(tamrix_test::CurrentStateDir() + "/keys"), 0700u);
  struct stat st{};
  ASSERT_EQ(stat(keyPath.c_str(), &st), 0);
  // A secretbox key is 32 bytes long.
  EXPECT_EQ(st.st_size, 32);

  // Same text twice: fresh nonces, different bytes; the key file is reused, not remade.
  const ByteBuffer a = DataEncrypter::EncryptString(u"same");
  std::ifstream before(keyPath, std::ios::binary);
  const std::string keyBefore((std::istreambuf_iterator<char>(before)), {});
  const ByteBuffer b = DataEncrypter::EncryptString(u"same");
  std::ifstream after(keyPath, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), keyBefore);
  EXPECT_NE(a, b);
  EXPECT_EQ(DataEncrypter::DecryptString(a), DataEncrypter::DecryptString(b));
}

TEST_F(DataEncrypterTest, TamperedOrCutBytesAreRefused) {
  const std::vector<BYTE> good = DataEncrypter::EncryptString(u"4711").bytes();
  // One bit is flipped in each byte in turn, so the nonce, the tag, the text and the extra byte
  // must each be covered by the check.
  for (size_t i = 0; i < good.size(); ++i) {
    std::vector<BYTE> bad = good;
    bad[i] ^= 0x01;
    EXPECT_THROW(DataEncrypter::DecryptString(ByteBuffer(bad.data(), static_cast<DWORD>(bad.size()))),
                 ExceptionDataEncrypterFailure)
        << "byte " << i;
  }
  // Cuts to every shorter length, from no bytes at all up to one byte missing.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_THROW(DataEncrypter::DecryptString(ByteBuffer(good.data(), static_cast<DWORD>(n))),
                 ExceptionDataEncrypterFailure)
        << "cut at " << n;
  // Surplus bytes at the end are refused as well, not ignored.
  std::vector<BYTE> longer = good;
  longer.push_back(0);
  EXPECT_THROW(DataEncrypter::DecryptString(ByteBuffer(longer.data(), static_cast<DWORD>(longer.size()))),
               ExceptionDataEncrypterFailure);
}

TEST_F(DataEncrypterTest, EachUserHasOwnKey) {
  const ByteBuffer sealed = DataEncrypter::EncryptString(u"alice's");
  SetUser(u"../bob");
  // Dots and slashes in the user name become %2E and %2F, so the name stays a single file inside
  // the keys folder.
  EXPECT_EQ(DataEncrypter::GetKeyFilePath(), tamrix_test::CurrentStateDir() + "/keys/%2E%2E%2Fbob.key");
  EXPECT_THROW(DataEncrypter::DecryptString(sealed), ExceptionDataEncrypterFailure);
  EXPECT_EQ(DataEncrypter::DecryptString(DataEncrypter::EncryptString(u"bob's")), CXString(u"bob's"));
  SetUser(u"alice");
  // Switching back finds the first user's key unchanged, so making a key for another user did not
  // replace it.
  EXPECT_EQ(DataEncrypter::DecryptString(sealed), CXString(u"alice's"));
}

TEST_F(DataEncrypterTest, DamagedKeyFileIsRefusedAndKept) {
  const ByteBuffer sealed = DataEncrypter::EncryptString(u"kept");
  const std::string keyPath = DataEncrypter::GetKeyFilePath();

  ASSERT_EQ(chmod(keyPath.c_str(), 0644), 0);  // readable by others
  EXPECT_THROW(DataEncrypter::DecryptString(sealed), ExceptionDataEncrypterFailure);
  // Encrypting refuses too. Making a new key at this point would leave everything sealed with the
  // old one unreadable.
  EXPECT_THROW(DataEncrypter::EncryptString(u"x"), ExceptionDataEncrypterFailure);
  EXPECT_EQ(Mode(keyPath), 0644u);  // left for a person to look at
  ASSERT_EQ(chmod(keyPath.c_str(), 0600), 0);
  // Once the mode is 0600 again the old text opens, which shows that the key bytes were kept.
  EXPECT_EQ(DataEncrypter::DecryptString(sealed), CXString(u"kept"));

  ASSERT_EQ(truncate(keyPath.c_str(), 31), 0);  // wrong size
  EXPECT_THROW(DataEncrypter::EncryptString(u"x"), ExceptionDataEncrypterFailure);
  struct stat st{};
  ASSERT_EQ(stat(keyPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 31);

  // A symbolic link in place of the key file is not followed.
  const std::string other = tamrix_test::MakeTempDir() + "/k";
  std::ofstream(other) << std::string(32, 'k');
  chmod(other.c_str(), 0600);
  ASSERT_EQ(unlink(keyPath.c_str()), 0);
  ASSERT_EQ(symlink(other.c_str(), keyPath.c_str()), 0);
  EXPECT_THROW(DataEncrypter::EncryptString(u"x"), ExceptionDataEncrypterFailure);
}

TEST_F(DataEncrypterTest, KeyFolderOpenToOthersIsRefused) {
  // This first call makes the folder and the key, so the mode set below is the only thing wrong at
  // the second call.
  DataEncrypter::EncryptString(u"x");
  const std::string folder = tamrix_test::CurrentStateDir() + "/keys";
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  EXPECT_THROW(DataEncrypter::EncryptString(u"x"), ExceptionDataEncrypterFailure);
  chmod(folder.c_str(), 0700);
}

// ---- VeltoSimple1.

void SetSimple1Key(const char16_t* key) {
  // A failed ASSERT returns from this helper only, so the calling test would carry on with the old
  // key.
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, DataEncrypter::kSimple1KeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &h, nullptr),
            ERROR_SUCCESS);
  const ByteBuffer data{CXString(key)};
  ASSERT_EQ(RegSetValueExW(h, DataEncrypter::kSimple1KeyValue, 0, REG_SZ, data.getLpbyte(), data.getDword()),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

// Copies the bytes unconverted, so results can be compared with plain narrow literals.
std::string Text(const ByteBuffer& b) { return std::string(b.bytes().begin(), b.bytes().end()); }

TEST_F(DataEncrypterTest, Simple1IsAReversibleHexForm) {
  // Pinned: the printer reverses exactly this form with the default key.
  EXPECT_EQ(Text(DataEncrypter::EncryptStringWithVeltoSimple1(u"1234")), "79FF762E");
  for (const char16_t* text : {u"", u"1234", u"Caf\u00e9 & co", u"\u4e2d"}) {
    const ByteBuffer form = DataEncrypter::EncryptStringWithVeltoSimple1(text);
    // The form has two hex digits for each Windows-1252 byte: "Café & co" is 9 bytes and gives 18
    // digits. U+4E2D is not in that code page and becomes '?', so it gives 2 digits and comes back
    // as '?'.
    EXPECT_EQ(form.getDword(), 2u * CXString(text).GetAsMultiByte().size());
    for (BYTE c : form.bytes()) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    // As the stream does: protected bytes read as ANSI text, reversed, read as ANSI again.
    const ByteBuffer plain = DataEncrypter::DecryptStringWithVeltoSimple1(form.getAsStringValueFromAnsiBuffer());
    EXPECT_EQ(Text(plain), CXString(text).GetAsMultiByte());
  }
  // Unlike the sealed form, this one has no nonce, and equal text gives equal output.
  EXPECT_EQ(DataEncrypter::EncryptStringWithVeltoSimple1(u"1234"), DataEncrypter::EncryptStringWithVeltoSimple1(u"1234"));
}

TEST_F(DataEncrypterTest, Simple1KeyComesFromTheMachineSetting) {
  // Taken before the setting is written, to compare with the results under the site key and after
  // the setting is emptied.
  const ByteBuffer withDefault = DataEncrypter::EncryptStringWithVeltoSimple1(u"4711");
  SetSimple1Key(u"site key 7");
  const ByteBuffer withSetKey = DataEncrypter::EncryptStringWithVeltoSimple1(u"4711");
  EXPECT_NE(withSetKey, withDefault);
  EXPECT_EQ(Text(DataEncrypter::DecryptStringWithVeltoSimple1(withSetKey.getAsStringValueFromAnsiBuffer())), "4711");
  // A wrong key raises no exception here but gives other text, since this form carries nothing to
  // check the key against.
  EXPECT_NE(Text(DataEncrypter::DecryptStringWithVeltoSimple1(withDefault.getAsStringValueFromAnsiBuffer())), "4711");
  SetSimple1Key(u"");  // empty setting: the default again
  EXPECT_EQ(DataEncrypter::EncryptStringWithVeltoSimple1(u"4711"), withDefault);
}

TEST_F(DataEncrypterTest, Simple1RefusesTextThatIsNotItsForm) {
  // "ABC" has an odd number of digits and "G0" a character that is not hex. Empty text is valid
  // and gives no bytes.
  EXPECT_THROW(DataEncrypter::DecryptStringWithVeltoSimple1(u"ABC"), ExceptionDataEncrypterFailure);
  EXPECT_THROW(DataEncrypter::DecryptStringWithVeltoSimple1(u"G0"), ExceptionDataEncrypterFailure);
  EXPECT_EQ(DataEncrypter::DecryptStringWithVeltoSimple1(u"").getDword(), 0u);
  // Lowercase digits are accepted when reversing, although encrypting produces only capitals.
  EXPECT_EQ(DataEncrypter::DecryptStringWithVeltoSimple1(u"79ff762e"),
            DataEncrypter::DecryptStringWithVeltoSimple1(u"79FF762E"));
}

}  // namespace
