#include "common/passcodescramblers.h"

#include <iterator>
#include <string>
#include <vector>

#include "v2util/bytebuffer.h"
#include "v2util/printer.h"
#include "win/registry.h"

namespace {

constexpr char16_t kBase64Alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 21 bytes make seven Base64 groups, 28 characters: the longest text the printers take.
constexpr size_t kMaxBase64Passcode = 21;
// Scrambled characters that a header line cannot carry between its quotes.
constexpr char16_t kLineBreakers[] = {u'\0', u'\r', u'\n', u'"'};

// The characters before the first NUL: the passcode as its users count it.
std::u16string_view PasscodeCharacters(const CXString& passcode) {
  std::u16string_view text = passcode.view();
  const size_t end = text.find(u'\0');
  return end == std::u16string_view::npos ? text : text.substr(0, end);
}

// Key character i, where the key's terminating zero follows its last letter and the
// characters after that zero count as zero too.
char16_t KeyAt(const CXString& key, size_t i) { return i < key.view().size() ? key.view()[i] : u'\0'; }

// The key stored in printer-data value `name`, or `fallback` when it is not a usable key.
CXString ReadKey(Printer& printer, const WCHAR* name, DWORD length, const WCHAR* fallback) {
  ByteBuffer bytes;
  DWORD type = REG_NONE;
  if (!printer.GetPrinterDataBytes(CXString(name), bytes, &type) || type != REG_SZ) return CXString(fallback);
  CXString key = bytes.getAsStringValue();
  return PasscodeScrambleKeys::IsValidKey(key, length) ? key : CXString(fallback);
}

}  // namespace

bool PasscodeScrambleKeys::IsValidKey(const CXString& key, DWORD length) {
  if (key.view().size() != length) return false;
  for (char16_t c : key.view()) {
    if (c < u'a' || c > u'z') return false;
  }
  return true;
}

PasscodeScrambleKeys PasscodeScrambleKeys::ForPrinter(HANDLE printer) {
  Printer data(printer);
  PasscodeScrambleKeys keys;
  keys.keyA = ReadKey(data, kKeyAValueName, kKeyALength, kDefaultKeyA);
  keys.keyB = ReadKey(data, kKeyBValueName, kKeyBLength, kDefaultKeyB);
  return keys;
}

void EncodeBase64Triplet(BYTE b0, BYTE b1, BYTE b2, WCHAR* out) {
  const DWORD v = (DWORD{b0} << 16) | (DWORD{b1} << 8) | DWORD{b2};
  out[0] = kBase64Alphabet[(v >> 18) & 0x3F];
  out[1] = kBase64Alphabet[(v >> 12) & 0x3F];
  out[2] = kBase64Alphabet[(v >> 6) & 0x3F];
  out[3] = kBase64Alphabet[v & 0x3F];
}

CXString ScramblePasscodeToBase64(CXString passcode, const PasscodeScrambleKeys& keys) {
  const std::u16string_view plain = PasscodeCharacters(passcode);
  const size_t n = plain.size();
  if (n == 0 || n > kMaxBase64Passcode) return CXString();

  BYTE bytes[kMaxBase64Passcode + 2] = {};  // two spare zero bytes pad the last group
  for (size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<BYTE>((plain[i] ^ KeyAt(keys.keyA, i)) & 0xFF);
  }
  std::u16string text;
  for (size_t i = 0; i < n; i += 3) {
    WCHAR group[4];
    EncodeBase64Triplet(bytes[i], bytes[i + 1], bytes[i + 2], group);
    const size_t left = n - i;
    if (left == 1) group[2] = u'=';
    if (left <= 2) group[3] = u'=';
    text.append(group, 4);
  }
  return CXString(std::move(text));
}

CXString ScramblePasscode(CXString passcode, const PasscodeScrambleKeys& keys) {
  const std::u16string_view plain = PasscodeCharacters(passcode);
  std::u16string scrambled(plain.size(), u'\0');
  for (size_t i = 0; i < plain.size(); ++i) {
    // Key B's ten letters cover the first ten characters; its zero and what follows it
    // leave the rest as they are.
    scrambled[i] = static_cast<char16_t>(plain[i] ^ KeyAt(keys.keyB, i));
  }
  // A zero would cut the text short; CR, LF or a quote would end its line or its quotes.
  // Either way the printer could not get the passcode back from it.
  if (scrambled.find_first_of(kLineBreakers, 0, std::size(kLineBreakers)) != std::u16string::npos) return CXString();
  return CXString(std::move(scrambled));
}
