// tamrix-print as a function, so that tests run it as the command does.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tamrixprint {

// The command's exit statuses (the README's table). A signal that ends a job gives 128 +
// its number.
inline constexpr int kExitPrinted = 0;
// The job failed: an input or the output could not be used, or the plug-in or the host
// refused it. Nothing is left at the output's name.
inline constexpr int kExitJobFailed = 1;
// The command line asks for something that cannot be: an unknown option, model, setting
// or value, a language the model lacks, an output that is an input.
inline constexpr int kExitBadCommandLine = 2;

// Runs the command on `args` (without the program name): progress lines (on a terminal)
// and the summary go to `out`, one line per error to `err` prefixed "tamrix-print: ".
// `pluginPath` is the full path of libtamrix.so. Answers one of the exit statuses below.
int RunTamrixPrint(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal,
                   const std::string& pluginPath);

// libtamrix.so beside the running program's folder: "<program folder>/../lib/libtamrix.so".
std::string PluginPathBesideProgram();

}  // namespace tamrixprint
