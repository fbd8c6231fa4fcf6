/*
 * Turns strings into protected bytes and back, in two unrelated forms. The main form seals UTF-16
 * text with libsodium's secretbox under a random key kept in a file per user; both directions go
 * through LoadKey, which checks the key folder and file and makes the key on first use. The
 * VeltoSimple1 form XORs bytes with a stream grown from a key text in the registry, or from a
 * built-in default, and writes hex digits. The checks here report failure through Fail, which
 * throws ExceptionDataEncrypterFailure.
 */
#include "v2util/dataencrypter.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "v2util/crc32.h"
#include "v2util/exceptions.h"
#include "win/environment.h"
#include "win/kernel.h"
#include "win/littleendian.h"
#include "win/registry.h"

namespace {

constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;  // 32
constexpr BYTE kFormatVersion = 1;
// Protected bytes are laid out as one version byte, the 24-byte nonce, then secretbox's 16-byte
// tag and the ciphertext. EncryptString and DecryptString both rely on this offset of 25.
constexpr size_t kHeaderSize = 1 + crypto_secretbox_NONCEBYTES;
static_assert(kKeySize == 32);

// The key bytes, wiped when they go out of scope.
struct Key {
  std::array<unsigned char, kKeySize> bytes{};
  Key() = default;
  // Copying is forbidden so that no second copy of the key bytes can escape the wipe in the
  // destructor.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

[[noreturn]] void Fail(const WCHAR* context, const WCHAR* what, const std::string& path = std::string(), int err = 0) {
  // Paths and errno only: never key or text bytes.
  VELTO_THROW(ExceptionDataEncrypterFailure, context, u"%s %hs (errno %d)", what, path.c_str(), err);
}

void InitSodium(const WCHAR* context) {
  // sodium_init answers 1 when the library is already running, so only a negative result is a
  // failure and each LoadKey may call this.
  if (sodium_init() < 0) Fail(context, u"libsodium cannot start");
}

// The user name as a file name: [A-Za-z0-9_-] kept, every other byte of the UTF-8 form
// as %XX (one-to-one, so two users never share a key file).
std::string KeyFileName(const CXString& user) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : user.GetAsUtf8()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      // A space (0x20) becomes "%20", so "Ann Lee" gives "Ann%20Lee.key". The percent sign is
      // escaped as well ("%25"), which keeps the mapping one-to-one.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // No other name gives a lone "%", since an escape has two digits after it.
  if (out.empty()) out = "%";  // the nameless user still gets one well-defined file
  if (out.size() > 200) {
    // Too long for a file name: a fixed-length digest of the name instead.
    unsigned char digest[16];
    const std::string utf8 = user.GetAsUtf8();
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(),
                       nullptr, 0);
    // H is no hex digit, so a digest name cannot equal an escaped one. It has 2 + 32 characters
    // before ".key".
    out = "%H";
    for (unsigned char b : digest) {
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out + ".key";
}

std::string KeyFolder() { return winstub::StateDirectory() + "/keys"; }

// A folder or file that only this user can reach.
bool IsPrivate(const struct stat& st) { return st.st_uid == geteuid() && (st.st_mode & 077) == 0; }

void EnsureKeyFolder(const std::string& folder, const WCHAR* context) {
  // An existing folder is the usual case and goes on to the checks below, which apply to a new and
  // an old folder alike.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Fail(context, u"cannot make the key folder", folder, errno);
  struct stat st{};
  // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test. Mode 0700
  // passes IsPrivate, while 0750 leaves group bits in the 077 mask and is refused.
  if (lstat(folder.c_str(), &st) != 0) Fail(context, u"cannot read the key folder", folder, errno);
  if (!S_ISDIR(st.st_mode) || !IsPrivate(st)) Fail(context, u"key folder is not a private folder:", folder);
}

// Makes the key file with fresh random bytes unless it appeared meanwhile.
void CreateKeyFile(const std::string& folder, const std::string& path, const WCHAR* context) {
  // The temporary file lies in the key folder itself because link() cannot cross file systems.
  // mkstemp replaces the X's in place, so tmp then holds the real path.
  std::string tmp = folder + "/.new-key-XXXXXX";
  const int fd = mkstemp(tmp.data());  // 0600, exclusive
  if (fd < 0) Fail(context, u"cannot make a key file in", folder, errno);
  Key key;
  randombytes_buf(key.bytes.data(), key.bytes.size());
  // A short write counts as failure, and fsync comes before link(), so the final name is not given
  // to a half-written key.
  const bool written = write(fd, key.bytes.data(), key.bytes.size()) == static_cast<ssize_t>(key.bytes.size()) &&
                       fsync(fd) == 0;
  // close and unlink may change errno, so it is saved first for the message.
  const int writeErr = errno;
  close(fd);
  if (!written) {
    unlink(tmp.c_str());
    Fail(context, u"cannot write the key file", tmp, writeErr);
  }
  // link() never replaces: when another process made the key first, its key stays.
  const bool linked = link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST;
  const int linkErr = errno;
  // Removes only the temporary name; after a successful link the key lives on under its final one.
  unlink(tmp.c_str());
  if (!linked) Fail(context, u"cannot put the key file in place:", path, linkErr);
}

// Reads the calling user's key, making it on first use.
void LoadKey(Key& key, const WCHAR* context) {
  InitSodium(context);
  // Without a usable state folder there is no key: never a folder made from the root.
  if (winstub::StateDirectory().empty()) Fail(context, u"no usable state folder:", winstub::StateStoreError());
  const std::string folder = KeyFolder();
  EnsureKeyFolder(folder, context);
  const std::string path = DataEncrypter::GetKeyFilePath();
  // Without blocking: a FIFO in place of the key is refused below, never waited on.
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd = open(path.c_str(), kFlags);
  // Only a missing file leads to a new key; any other error is reported. The file is then opened
  // again instead of using the bytes just made, so processes racing here all end up with the key
  // that got the name first.
  if (fd < 0 && errno == ENOENT) {
    CreateKeyFile(folder, path, context);
    fd = open(path.c_str(), kFlags);
  }
  if (fd < 0) Fail(context, u"cannot open the key file", path, errno);
  struct stat st{};
  // The checks run on the open descriptor, not on the path, so the file checked is the file read.
  // The read comes last, after the size is known to be exactly 32 bytes.
  const bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && IsPrivate(st) &&
                      st.st_size == static_cast<off_t>(kKeySize) &&
                      read(fd, key.bytes.data(), kKeySize) == static_cast<ssize_t>(kKeySize);
  close(fd);
  if (!usable) Fail(context, u"key file is not a private 32-byte file (left as it is):", path);
}

// ---- VeltoSimple1.

std::string Simple1Key() {
  std::string key;
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DataEncrypter::kSimple1KeyPath, 0, KEY_QUERY_VALUE, &h) == ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(h, DataEncrypter::kSimple1KeyValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size > 0 && size <= 4096) {
      ByteBuffer data(size);
      // The value may change between the two queries, so its type is checked again and the buffer
      // cut to the size now reported.
      if (RegQueryValueExW(h, DataEncrypter::kSimple1KeyValue, nullptr, &type, data.getLpbyte(), &size) ==
              ERROR_SUCCESS &&
          type == REG_SZ) {
        data.resize(size);
        key = data.getAsStringValue().GetAsUtf8();
      }
    }
    RegCloseKey(h);
  }
  // Reached for a missing, unreadable, wrongly typed, oversized or empty registry value. Text must
  // be decoded under the same key text that encoded it.
  if (key.empty()) key = CXString(DataEncrypter::kDefaultSimple1Key).GetAsUtf8();
  return key;
}

// XORs `bytes` with the VeltoSimple1 key stream of `key` (its own inverse).
void ApplySimple1(const std::string& key, std::string& bytes) {
  // The key must not be empty, since i % key.size() divides by its length. The hash of the whole
  // key seeds a 32-bit state that wraps on overflow; each step's top byte is mixed with the key
  // bytes in turn, so with a 3-byte key, byte 4 uses key byte 1. Text already stored depends on
  // these exact steps.
  DWORD s = Hash32::GetHash32(reinterpret_cast<const BYTE*>(key.data()), static_cast<DWORD>(key.size()));
  for (size_t i = 0; i < bytes.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    const BYTE k = static_cast<BYTE>((s >> 24) ^ static_cast<BYTE>(key[i % key.size()]));
    bytes[i] = static_cast<char>(static_cast<BYTE>(bytes[i]) ^ k);
  }
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

std::string DataEncrypter::GetKeyFilePath() {
  // Depends on the current user, so the same protected bytes need the same user to be read back.
  // Only builds the path and makes no file.
  return KeyFolder() + "/" + KeyFileName(winstub::CurrentEnvironment().userName);
}

ByteBuffer DataEncrypter::EncryptString(const CXString& text) {
  static const WCHAR* const kContext = u"DataEncrypter::EncryptString";
  Key key;
  LoadKey(key, kContext);
  std::vector<unsigned char> plain;
  plain.reserve(text.view().size() * 2);
  // Low byte first, as ReadWord expects in DecryptString: 'A' (0x0041) is stored as 41 00.
  for (char16_t c : text.view()) {
    plain.push_back(static_cast<unsigned char>(c));
    plain.push_back(static_cast<unsigned char>(c >> 8));
  }
  // Three characters need 25 + 16 + 6 = 47 bytes.
  ByteBuffer out(static_cast<DWORD>(kHeaderSize + crypto_secretbox_MACBYTES + plain.size()));
  BYTE* p = out.getLpbyte();
  p[0] = kFormatVersion;
  // Secretbox must not see the same nonce twice under one key, so each call draws a new one. It is
  // stored in clear for decryption, and equal texts give different bytes.
  randombytes_buf(p + 1, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(p + kHeaderSize, plain.data(), plain.size(), p + 1, key.bytes.data());
  sodium_memzero(plain.data(), plain.size());
  return out;
}

CXString DataEncrypter::DecryptString(const ByteBuffer& protectedBytes) {
  static const WCHAR* const kContext = u"DataEncrypter::DecryptString";
  const DWORD n = protectedBytes.getDword();
  const BYTE* p = protectedBytes.getLpbyte();
  // The length is tested first, so p[0] is read only when it exists. An empty text makes 41 bytes,
  // the least accepted, and an odd rest cannot be whole UTF-16 units.
  if (n < kHeaderSize + crypto_secretbox_MACBYTES || p[0] != kFormatVersion ||
      (n - kHeaderSize - crypto_secretbox_MACBYTES) % 2 != 0)
    Fail(kContext, u"protected bytes are not in the protected form");
  Key key;
  LoadKey(key, kContext);
  std::vector<unsigned char> plain(n - kHeaderSize - crypto_secretbox_MACBYTES);
  // The tag is verified before any text is given out, so a changed nonce or ciphertext and a wrong
  // key all end here.
  if (crypto_secretbox_open_easy(plain.data(), p + kHeaderSize, n - kHeaderSize, p + 1, key.bytes.data()) != 0)
    Fail(kContext, u"protected bytes were changed or made under another key");
  std::u16string text(plain.size() / 2, u'\0');
  // The CXString constructor would silently cut the text at a NUL, so the loop notes one and the
  // call fails instead of returning part of the text.
  bool hasNul = false;
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(LittleEndian::ReadWord(plain.data() + 2 * i));
    hasNul = hasNul || text[i] == 0;
  }
  // Wiped before the NUL check, because a throw there would skip it.
  sodium_memzero(plain.data(), plain.size());
  if (hasNul) Fail(kContext, u"protected text holds a NUL");
  return CXString(std::move(text));
}

ByteBuffer DataEncrypter::EncryptStringWithVeltoSimple1(const CXString& text) {
  static const char kHex[] = "0123456789ABCDEF";
  // The text passes through the ANSI code page, which is why the decrypting side hands back bytes
  // and not a CXString.
  std::string bytes = text.GetAsMultiByte();
  ApplySimple1(Simple1Key(), bytes);
  ByteBuffer out;
  out.reserve(static_cast<DWORD>(bytes.size() * 2));
  for (unsigned char c : bytes) {
    out.append(static_cast<BYTE>(kHex[c >> 4]));
    out.append(static_cast<BYTE>(kHex[c & 15]));
  }
  return out;
}

ByteBuffer DataEncrypter::DecryptStringWithVeltoSimple1(const CXString& protectedText) {
  const std::u16string_view hex = protectedText.view();
  if (hex.size() % 2 != 0)
    Fail(u"DataEncrypter::DecryptStringWithVeltoSimple1", u"protected text has an odd number of digits");
  std::string bytes(hex.size() / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Both letter cases are accepted, though encryption writes capitals: "4F" gives (4 << 4) | 15
    // = 79. An empty text has no digits to refuse and gives an empty buffer.
    const int hi = HexDigit(hex[2 * i]);
    const int lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0)
      Fail(u"DataEncrypter::DecryptStringWithVeltoSimple1", u"protected text is not hexadecimal");
    bytes[i] = static_cast<char>((hi << 4) | lo);
  }
  // XOR with the same stream undoes itself, so this is the very call that encryption makes.
  ApplySimple1(Simple1Key(), bytes);
  return ByteBuffer(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
}
