// The plug-in the tests load, the files they read and write, and a test that runs
// tamrix-print in its own folder.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/state_dir.h"
#include "support/streamdecoder.h"
#include "tamrixprint.h"

namespace tamrix_test {

inline std::string PluginPath() { return BuildDir() + "/lib/libtamrix.so"; }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Bytes ReadFileBytes(const std::string& path) {
  const std::string text = ReadFile(path);
  return Bytes(text.begin(), text.end());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The names in a folder, sorted.
inline std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs tamrix-print with `args` in the test's folder; what it printed stays in out_ and err_.
class TamrixPrintRun : public InOwnFolder {
 protected:
  int Run(const std::vector<std::string>& args, bool terminal = false) {
    out_.str({});
    err_.str({});
    return tamrixprint::RunTamrixPrint(args, out_, err_, terminal, PluginPath());
  }

  std::ostringstream out_, err_;
};

}  // namespace tamrix_test
