// The passcode of a secure, held or saved job in the form the printer's controller expects
// it in the job header: XORed with a key of letters, then Base64 (job-attribute headers)
// or kept as UTF-16 (comment-style headers). This is a reversible scheme that the printers
// undo with the same keys, not protection: the keys are printer settings with built-in
// defaults, and never secrets of the code.
//
// No function here traces, logs or throws with a passcode, plain or scrambled.
#pragma once

#include "v2util/cxstring.h"
#include "win/types.h"

// The two scrambling keys of a printer.
//   A (Base64 form): 20 lower-case ASCII letters; only the low byte of each is used.
//   B (UTF-16 form): 10 lower-case ASCII letters; whole 16-bit units are used.
// Stored as the printer-data texts "VScrambleKeyA" and "VScrambleKeyB" (REG_SZ); a value
// that is absent, of another type, of the wrong length or not all lower-case ASCII letters
// counts as absent and the built-in default applies.
struct PasscodeScrambleKeys {
  static constexpr DWORD kKeyALength = 20;
  static constexpr DWORD kKeyBLength = 10;
  static constexpr const WCHAR* kKeyAValueName = u"VScrambleKeyA";
  static constexpr const WCHAR* kKeyBValueName = u"VScrambleKeyB";
  // The defaults, in this one place; a printer without its own values uses these.
  static constexpr const WCHAR* kDefaultKeyA = u"qmzvtrkxaplhwcnfjdsg";
  static constexpr const WCHAR* kDefaultKeyB = u"hbkwyxqnmr";

  CXString keyA = kDefaultKeyA;
  CXString keyB = kDefaultKeyB;

  // The keys of `printer` (defaults for what it lacks). Throws ExceptionPrinterFailure
  // when the handle is not valid or the spooler fails.
  static PasscodeScrambleKeys ForPrinter(HANDLE printer);
  // Whether `key` is a usable key of `length` lower-case ASCII letters.
  static bool IsValidKey(const CXString& key, DWORD length);
};

// Writes the four Base64 characters (RFC 4648 alphabet) of the 24-bit group b0 b1 b2 to
// out[0..3]; no terminator.
void EncodeBase64Triplet(BYTE b0, BYTE b1, BYTE b2, WCHAR* out);

// The passcode (up to its first NUL) XORed byte-wise with key A and written as padded
// Base64: at most 28 ASCII characters. The 21st character is XORed with the key's
// terminator, so it goes through unchanged. Empty for an empty passcode and for one of
// more than 21 characters (the printer takes no longer text). Never fails.
CXString ScramblePasscodeToBase64(CXString passcode, const PasscodeScrambleKeys& keys);

// The passcode (up to its first NUL) XORed unit-wise with key B; the 11th and every later
// character go through unchanged. The result goes between the quotes of a header line, so
// when a scrambled character is NUL (it would cut the text short), CR, LF or '"' the
// answer is the empty text, as for a passcode the printer cannot take: the header still
// holds the job and writes the empty passcode. Passcodes of digits never meet this.
// Never fails.
CXString ScramblePasscode(CXString passcode, const PasscodeScrambleKeys& keys);
