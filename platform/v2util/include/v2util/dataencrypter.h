// DataEncrypter: the utility library's two kinds of string protection.
//
// 1. At rest (EncryptString / DecryptString): real encryption for values the driver
//    keeps, such as the user's saved passcodes. libsodium crypto_secretbox_easy
//    (XSalsa20-Poly1305) under a per-user key of 32 random bytes.
//    Protected form: 1 byte format version (1), 24-byte random nonce, then the
//    secretbox output (16-byte tag + the text as UTF-16LE units). Any changed, cut or
//    foreign byte fails the tag check and throws ExceptionDataEncrypterFailure.
//    Key file: "<state folder>/keys/<user>.key" (state folder: winstub::StateDirectory();
//    user: the environment's user name with every byte outside [A-Za-z0-9_-] of its
//    UTF-8 form written as %XX, so two names never share a file). The folder is made
//    0700 and the file is made on first use: 32 random bytes written to a temporary
//    file (0600) in the same folder and linked into place, so a concurrent first use in
//    another process either wins or reads the finished file, never a half-written one.
//    A key folder or file that is a symbolic link, not owned by this process's user,
//    open to group or others, or (file) not exactly 32 bytes is refused with
//    ExceptionDataEncrypterFailure and left as it is: replacing it would make every
//    value protected with the old key unreadable, so it needs a person to look at it.
//
// 2. In the print stream (EncryptStringWithVeltoSimple1 / DecryptStringWithVeltoSimple1):
//    "VeltoSimple1", a reversible obfuscation, NOT protection. The protected passcodes
//    travel inside the job to the printer, which reverses them with the same key, so the
//    scheme must stay simple and deterministic; anyone who knows the key (a setting, not
//    a secret) can reverse it.
//    Key K: the UTF-8 bytes of the machine setting HKEY_LOCAL_MACHINE
//    "Software\Velto\PrinterDriver" value "Simple1Key" (REG_SZ); when that is missing,
//    empty or unreadable, the default text kDefaultSimple1Key.
//    Plain bytes P: the text in the ANSI code page (Windows-1252, '?' for what it cannot
//    hold).
//    Key stream: s := Hash32 (FNV-1a) of K; for byte i: s := s x 1664525 + 1013904223
//    (mod 2^32), k_i := (s >> 24) XOR K[i mod |K|].
//    Protected form: the bytes P_i XOR k_i written as upper-case hexadecimal ASCII, two
//    characters per byte and no terminator, so the form survives being read as ANSI text.
#pragma once

#include <string>

#include "v2util/bytebuffer.h"
#include "v2util/cxstring.h"

class DataEncrypter {
 public:
  // The VeltoSimple1 key used when the machine setting gives none.
  static constexpr const WCHAR* kDefaultSimple1Key = u"Velto-Simple1-Default";
  // Where the VeltoSimple1 key setting lives (HKEY_LOCAL_MACHINE).
  static constexpr const WCHAR* kSimple1KeyPath = u"Software\\Velto\\PrinterDriver";
  static constexpr const WCHAR* kSimple1KeyValue = u"Simple1Key";

  // Encrypts `text` under the calling user's key (made on first use). Throws
  // ExceptionDataEncrypterFailure when the key cannot be made or read.
  static ByteBuffer EncryptString(const CXString& text);
  // Reverses EncryptString. Throws ExceptionDataEncrypterFailure for bytes it cannot
  // read: empty, cut, changed, made under another key, or a key problem.
  static CXString DecryptString(const ByteBuffer& protectedBytes);

  // The VeltoSimple1 form of `text` (hex ASCII bytes, see above); an empty text gives
  // no bytes.
  static ByteBuffer EncryptStringWithVeltoSimple1(const CXString& text);
  // Reverses EncryptStringWithVeltoSimple1 from its form read as text: the plain ANSI
  // bytes. Throws ExceptionDataEncrypterFailure when the text is not an even number of
  // hexadecimal digits.
  static ByteBuffer DecryptStringWithVeltoSimple1(const CXString& protectedText);

  // The key file path of the calling user (for tests and administrators).
  static std::string GetKeyFilePath();
};
