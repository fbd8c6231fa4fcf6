// Fuzz target: text from outside. Byte 0 picks the reader and the caller's buffer size,
// the rest is the text.
//   byte0 & 1 == 0  an INI file: UTF8Ini and GetPrivateProfileSectionW/StringW/IntW, with
//                   buffers of exactly the size the caller passes (1 to 64 units, or 4096)
//   byte0 & 1 == 1  client job data: the rest is the REG_SZ bytes stored for a job (any
//                   length, not necessarily terminated), read and rewritten by number
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "fuzz_state.h"
#include "v2util/clientjobdata.h"
#include "v2util/utf8ini.h"
#include "win/kernel.h"
#include "win/registry.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Sections and (section, key) pairs of the text, a few of each: every key under the
// section it follows, and under the next section as well (a key it may lack), so each
// ask has a reason; asking every key in every section made a thousand reads an input.
void GuessNames(const std::string& text, std::set<std::string>& sections,
                std::set<std::pair<std::string, std::string>>& pairs) {
  constexpr size_t kMostSections = 6, kMostPairs = 12;
  std::string section;
  size_t at = 0;
  while (at < text.size() && pairs.size() < kMostPairs) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t open = line.find('['), close = line.find(']');
    if (open != std::string::npos && close != std::string::npos && close > open) {
      section = line.substr(open + 1, close - open - 1);
      if (sections.size() < kMostSections) sections.insert(section);
    }
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
      pairs.emplace(section, line.substr(0, eq));
      pairs.emplace(section + "x", line.substr(0, eq));
    }
    at = end + 1;
  }
}

std::u16string Wide(const std::string& s) { return CXString::FromUtf8(s).c_str(); }

void FuzzIni(const std::string& text, DWORD cch) {
  static const std::string path = fuzz_support::StateDirectory() + "/fuzz.ini";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::set<std::string> sectionNames = {"", "Product"};
  std::set<std::pair<std::string, std::string>> pairs = {{"Product", "Id"}, {"", "x"}};
  GuessNames(text, sectionNames, pairs);
  const std::u16string widePath = Wide(path);
  const CXString iniPath(widePath.c_str());
  UTF8Ini ini(iniPath);

  // A buffer of exactly cch units; the answer must stay inside it.
  std::unique_ptr<WCHAR[]> buf(new WCHAR[cch]);
  auto checkTerminated = [&](DWORD n) { Check(n < cch || (cch == 0 && n == 0)); };

  DWORD n = GetPrivateProfileStringW(nullptr, nullptr, u"", buf.get(), cch, widePath.c_str());
  checkTerminated(n);
  for (const std::string& s : sectionNames) {
    const std::u16string section = Wide(s);
    n = GetPrivateProfileSectionW(section.c_str(), buf.get(), cch, widePath.c_str());
    checkTerminated(n);
    n = GetPrivateProfileStringW(section.c_str(), nullptr, u"def", buf.get(), cch, widePath.c_str());
    checkTerminated(n);
    ini.GetKeyNames(CXString(section.c_str()));
  }
  for (const auto& [s, k] : pairs) {
    const std::u16string section = Wide(s), key = Wide(k);
    n = GetPrivateProfileStringW(section.c_str(), key.c_str(), u"default", buf.get(), cch, widePath.c_str());
    checkTerminated(n);
    GetPrivateProfileIntW(section.c_str(), key.c_str(), -7, widePath.c_str());
    // One UTF8Ini reader a key, chosen by the key's length (each reads the value twice
    // or more): every reader meets every kind of key over the inputs, at a quarter of the
    // reads an input.
    const CXString cs(section.c_str()), ck(key.c_str());
    switch (k.size() % 4) {
      case 0:
        ini.GetPrivateProfileStringW(cs, ck, CXString(u"d"));
        break;
      case 1:
        ini.GetPrivateProfileIntW(cs, ck, 3);
        break;
      case 2:
        ini.GetPrivateProfileUIntW(cs, ck, 3);
        break;
      default: {
        BYTE record[16];
        ini.GetPrivateProfileStructW(cs, ck, record, static_cast<UINT>(cch % 17));
        break;
      }
    }
  }
}

void FuzzClientJobData(const uint8_t* bytes, size_t size) {
  const HANDLE printer = fuzz_support::Printer();
  const fuzz_support::ExactCopy copy(bytes, size);
  SetPrinterDataExW(printer, u"ClientJobData", u"7", REG_SZ, copy.bytes.get(), static_cast<DWORD>(size));
  ClientJobDataReaderWriter job(printer, 7);
  const CXString text = job.GetParameterList();
  // Numbers to ask for: small ones and those written in the text.
  std::set<DWORD> numbers = {0, 1, 5, 11, 43, 0xFFFFFFFF};
  DWORD value = 0;
  bool inNumber = false;
  for (int i = 0; i < text.GetLength() && numbers.size() < 64; ++i) {
    const WCHAR c = text.GetAt(i);
    if (c >= u'0' && c <= u'9') {
      value = value * 10 + static_cast<DWORD>(c - u'0');
      inNumber = true;
    } else if (inNumber) {
      numbers.insert(value);
      value = 0;
      inNumber = false;
    }
  }
  for (DWORD n : numbers) {
    LONG l = 0;
    CXString s;
    ByteBuffer b;
    job.GetLongFromParameterList(n, l);
    job.GetStringFromParameterList(n, s);
    job.GetBytesFromParameterList(n, b);
  }
  // Rewrites keep every other item readable.
  job.SetStringInParameterList(5, CXString(u"a;b%c"));
  job.SetLongInParameterList(11, -1);
  const BYTE raw[] = {0, 0xFF, 0x3B};
  job.SetBytesInParameterList(43, ByteBuffer(raw, 3));
  CXString s;
  Check(job.GetStringFromParameterList(5, s) && s == CXString(u"a;b%c"));
  LONG l = 0;
  Check(job.GetLongFromParameterList(11, l) && l == -1);
  ByteBuffer b;
  Check(job.GetBytesFromParameterList(43, b) && b == ByteBuffer(raw, 3));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  fuzz_support::StateDirectory();
  if ((data[0] & 1) == 0) {
    const DWORD cch = (data[0] >> 1) == 127 ? 4096 : std::max<DWORD>(1, (data[0] >> 1) % 64);
    FuzzIni(std::string(reinterpret_cast<const char*>(data + 1), size - 1), cch);
  } else {
    FuzzClientJobData(data + 1, size - 1);
  }
  return 0;
}
