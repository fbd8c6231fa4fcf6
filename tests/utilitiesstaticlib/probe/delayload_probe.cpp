// A minimal shared object for the delay-loader tests: something real to load and unload.
extern "C" __attribute__((visibility("default"))) int DelayLoadProbe() { return 42; }
