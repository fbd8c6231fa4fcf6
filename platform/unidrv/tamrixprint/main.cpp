// tamrix-print: prints documents through the plug-in for a model of the catalogue.
#include <unistd.h>

#include <iostream>

#include "outputfile.h"
#include "tamrixprint.h"

int main(int argc, char** argv) {
  tamrixprint::HandleTerminationSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tamrixprint::RunTamrixPrint(args, std::cout, std::cerr, isatty(STDOUT_FILENO) != 0,
                                     tamrixprint::PluginPathBesideProgram());
}
