// Loads a plug-in through the host in a process of its own, so that a test can choose the
// process's environment (LD_LIBRARY_PATH) and libraries loaded before the plug-in.
//
//   plugin_load_probe <plug-in path> [<library loaded first>...]
//
// Loads each library named after the plug-in (full paths, global scope, as another part
// of the process might have), then the plug-in, then starts it. Prints one line per trace
// of the utility library ("trace: ..."), then "load failed: <error>" (exit 2) or
// "start: <HRESULT in hex>" (exit 0 when it started, 1 when not).
#include <dlfcn.h>

#include <cstdio>

#include "pluginhost.h"
#include "v2util/exceptions.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <plug-in path> [<library loaded first>...]\n", argv[0]);
    return 64;
  }
  VeltoException::SetTraceSink(
      [](const VeltoTraceRecord& r) { std::printf("trace: %s\n", r.message.GetAsUtf8().c_str()); });
  for (int i = 2; i < argc; ++i)
    if (!dlopen(argv[i], RTLD_NOW | RTLD_GLOBAL)) {
      std::fprintf(stderr, "cannot load %s: %s\n", argv[i], dlerror());
      return 64;
    }
  unidrv::PluginHost host;
  if (!host.Load(argv[1])) {
    std::printf("load failed: %s\n", host.GetError().c_str());
    return 2;
  }
  const HRESULT hr = host.Start();
  std::printf("start: 0x%08X\n", static_cast<unsigned>(hr));
  std::fflush(stdout);
  host.Stop();
  host.Unload(true);
  return hr == S_OK ? 0 : 1;
}
