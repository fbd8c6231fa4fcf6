// tamrix-print as a function, so that tests run it as the command does.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tamrixprint {

// Runs the command on `args` (without the program name): progress lines (on a terminal)
// and the summary go to `out`, one line per error to `err` prefixed "tamrix-print: ".
// `pluginPath` is the full path of libtamrix.so. Answers the exit status: 0 done, 1 the
// job failed (nothing is left at the output's name), 2 a malformed command line.
int RunTamrixPrint(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool terminal,
                   const std::string& pluginPath);

// libtamrix.so beside the running program's folder: "<program folder>/../lib/libtamrix.so".
std::string PluginPathBesideProgram();

}  // namespace tamrixprint
