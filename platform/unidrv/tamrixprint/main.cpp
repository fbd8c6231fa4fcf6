// tamrix-print: prints documents through the plug-in for a model of the catalogue.
#include <malloc.h>
#include <unistd.h>

#include <iostream>

#include "outputfile.h"
#include "tamrixprint.h"

int main(int argc, char** argv) {
  // Page-sized buffers (the renderer's own bitmaps of each page) come from the heap and go
  // back to it, to serve the next page, rather than being mapped and unmapped a page at a
  // time, where every 4 kB costs a fault and a zeroing.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  tamrixprint::HandleTerminationSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tamrixprint::RunTamrixPrint(args, std::cout, std::cerr, isatty(STDOUT_FILENO) != 0,
                                     tamrixprint::PluginPathBesideProgram());
}
