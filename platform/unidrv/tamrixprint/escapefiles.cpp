/*
 * Turns the escape options into entries of the job request, each holding its file's bytes, and
 * stops at the first file that fails. Entries added before a failure stay in the request.
 */
#include "escapefiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tamrixprint {

bool ReadEscapeFiles(const std::vector<EscapeOption>& escapes, unidrv::JobRequest* request, std::string* error) {
  for (const EscapeOption& e : escapes) {
    char code[16];
    // Eight hex digits, zero-padded: code 10 becomes "0x0000000A".
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(e.code));
    const std::string what = std::string("escape ") + code + " file " + e.path;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(e.path, ec)) {
      *error = what + " is not a readable file";
      return false;
    }
    const uintmax_t size = std::filesystem::file_size(e.path, ec);
    // Checked before reading, so that an oversized file is never loaded.
    if (ec || size > kMaxEscapeFileBytes) {
      *error = what + (ec ? " cannot be read" : " is larger than 16 MiB");
      return false;
    }
    std::ifstream in(e.path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators bypass the stream's state, which here tells of a failed open. The size is
    // tested again because the file may have grown since the first check.
    if ((!in.good() && !in.eof()) || bytes.size() > kMaxEscapeFileBytes) {
      *error = what + " cannot be read whole";
      return false;
    }
    unidrv::JobEscape escape;
    escape.code = e.code;
    escape.input = std::move(bytes);
    escape.afterFirstPage = e.afterFirstPage;
    escape.name = std::string(code) + " (" + e.path + ")";
    request->escapes.push_back(std::move(escape));
  }
  return true;
}

}  // namespace tamrixprint
