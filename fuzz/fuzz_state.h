// Shared start-up of the fuzz targets that reach the platform stand-ins: the state database
// in memory (a transaction costs no file locks or log writes, and a run leaves nothing),
// and one private state folder for the files that remain files (key, temporary files, on
// tmpfs when there is one), made once.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "win/environment.h"
#include "win/spooler.h"

namespace fuzz_support {

// Points the state store at a fresh folder the first time it is called; answers the folder.
inline const std::string& StateDirectory() {
  // Never destroyed, so the exit handler below can still read it.
  static const std::string* dir = [] {
    const char* base = std::getenv("TAMRIX_FUZZ_TMP");
    std::string pattern = std::string(base ? base : "/dev/shm") + "/tamrix-fuzz-XXXXXX";
    char* made = mkdtemp(pattern.data());
    if (!made) {
      pattern = "/tmp/tamrix-fuzz-XXXXXX";
      made = mkdtemp(pattern.data());
    }
    if (!made) std::abort();
    winstub::SetStateDirectory(pattern);
    winstub::SetStateInMemory(true);
    return new std::string(pattern);
  }();
  static const bool cleanup = [] {
    // libFuzzer ends with exit(): the folder goes with the process.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*dir, ec);
    });
    return true;
  }();
  (void)cleanup;
  return *dir;
}

// A printer of model GN01 with all access, defined once.
inline HANDLE Printer() {
  static HANDLE printer = [] {
    StateDirectory();
    winstub::PrinterDefinition def;
    def.name = u"Fuzz Printer";
    def.port = u"IP_10.0.0.9";
    def.driverName = u"Velto Universal PCL";
    def.model = "GN01";
    if (!winstub::DefinePrinter(def)) std::abort();
    std::u16string name = def.name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    if (!OpenPrinterW(name.data(), &h, &defaults)) std::abort();
    return h;
  }();
  return printer;
}

// An exact-size heap copy of fuzz bytes, so AddressSanitizer catches a read past the end.
struct ExactCopy {
  ExactCopy(const uint8_t* data, size_t size) : bytes(new uint8_t[size == 0 ? 1 : size]), size(size) {
    if (size) std::memcpy(bytes.get(), data, size);
  }
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
};

// Splits fuzz bytes at the first "\n====\n" (or takes all as the first part).
inline void Split(const uint8_t* data, size_t size, std::string& first, std::string& second) {
  const std::string all(reinterpret_cast<const char*>(data), size);
  const size_t at = all.find("\n====\n");
  if (at == std::string::npos) {
    first = all;
    second.clear();
  } else {
    first = all.substr(0, at);
    second = all.substr(at + 6);
  }
}

}  // namespace fuzz_support
