// A module for the loader tests: one constant answer and a counter that shows whether two
// loads share one copy of the module.
extern "C" __attribute__((visibility("default"))) int TestModuleAnswer() { return 42; }

extern "C" __attribute__((visibility("default"))) int TestModuleNextCount() {
  static int count = 0;
  return ++count;
}
