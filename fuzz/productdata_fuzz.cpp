// Fuzz target: ProductData reading a model folder whose product.ini and pdlcommands.txt
// are the fuzz bytes (split at the first "\n====\n"), then the lookups callers make.
// A malformed file must fail the load with a message, never crash.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_state.h"
#include "v2util/productdata.h"

namespace {

// Strips spaces, tabs and carriage returns from both ends, then one pair of braces, so " {PCL}\r"
// becomes "PCL". Blanks inside the braces stay, a lone brace is kept, and an all-blank field
// becomes empty.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r");
  std::string t = s.substr(b, e - b + 1);
  if (t.size() >= 2 && t.front() == '{' && t.back() == '}') t = t.substr(1, t.size() - 2);
  return t;
}

CXString Text(const std::string& utf8) { return CXString::FromUtf8(utf8); }

void WriteFile(const std::string& path, const std::string& bytes) {
  // Truncation matters because every input reuses the same two files: the tail of a longer earlier
  // input must not be read with this one.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  // Set up once per process. The result of mkdir is ignored, so a folder that already exists is
  // simply reused.
  static const std::string folder = [] {
    const std::string f = fuzz_support::StateDirectory() + "/FUZZ01";
    mkdir(f.c_str(), 0700);
    return f;
  }();
  std::string ini, commands;
  fuzz_support::Split(data, size, ini, commands);
  WriteFile(folder + "/product.ini", ini);
  WriteFile(folder + "/pdlcommands.txt", commands);

  ProductData pd;
  if (!pd.LoadFromFolder(folder)) {
    if (pd.GetLoadError().empty()) std::abort();
    return 0;
  }
  pd.GetControllerFamily();
  pd.GetPrinterProductUniqueId();
  for (int32_t key : {0, 14, 16, 19, 20, 23, -1}) {
    pd.GetInfo(key);
    pd.GetPath(key);
  }
  pd.GetInfo(CXString(u"MTKVERSION"));
  pd.GetInfo(CXString(u"VCPT_SUPPORT"));
  pd.IsAcceptableMinimumVCPTLevel(2.5);
  pd.GetResolutions();
  pd.GetDefaultResolution();
  pd.GetDriverKinds();
  pd.GetWorkflowModules();
  pd.GetDeviceFeatures();
  pd.GetProductString(2218);
  pd.GetValueString(7165);

  // Every command the table names, as written, and with other qualifiers.
  std::istringstream lines(commands);
  std::string line;
  for (int n = 0; n < 200 && std::getline(lines, line); ++n) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream parts(line);
    while (std::getline(parts, field, '|')) fields.push_back(Trim(field));
    // Fields 0 to 3 are read below. getline yields nothing after a final bar, so "a|b|1|" has
    // three fields and is skipped, while "a|b|1| " has four, the last one empty.
    if (fields.size() < 4) continue;
    // Only the first character counts: "3" and "31" both give 3. A character below '0' wraps to a
    // huge unsigned value, so the lookup meets out-of-range numbers too.
    const uint32_t pdl = fields[2].empty() ? 0 : static_cast<uint32_t>(fields[2][0] - '0');
    for (const std::string& qualifier : {fields[3], std::string(), std::string("T5010")}) {
      ByteBuffer out;
      pd.GetPDLCommand(Text(fields[0]), Text(fields[1]), pdl, out, nullptr, Text(qualifier));
    }
  }
  return 0;
}
