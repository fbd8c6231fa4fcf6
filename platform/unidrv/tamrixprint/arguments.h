// tamrix-print's command line: options, input files and feature=value settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "printjob.h"

namespace tamrixprint {

// --escape CODE=FILE (sent before the job) or --escape-after-first-page CODE=FILE.
struct EscapeOption {
  uint32_t code = 0;
  std::string path;
  bool afterFirstPage = false;
};

struct Options {
  bool help = false;
  bool listModels = false;
  std::string listSettingsModel;  // --list-settings MODEL
  std::string model;              // --model; empty: the default model
  std::optional<unidrv::JobPdl> pdl;
  std::string output;             // -o; empty: derived from the first input
  std::string title;              // -t; empty: the document's own title or file name
  std::string user;               // -U; empty: the user who runs the command
  std::vector<std::string> inputs;
  std::vector<std::pair<std::string, std::string>> settings;  // in command-line order
  std::vector<EscapeOption> escapes;                          // in command-line order
  std::vector<std::string> jobData;  // --job-data items ("S42=text"), in command-line order
  // Files of the fax blocks the host sends as a fax-sending application would.
  std::string faxRecipients, faxOptions, faxCover;
};

// Parses the arguments after the program name. False with a one-line `error` on a
// malformed command line (unknown option, missing or bad option value, a setting
// without a name, an option or a setting given twice).
bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error);

// The usage text.
const char* UsageText();

// The output file of a job: `options.output`, else the first input's path with its
// extension replaced by ".prn", else "sample.prn".
std::string DefaultOutputPath(const Options& options);

}  // namespace tamrixprint
