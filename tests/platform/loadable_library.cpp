// A library for the loading tests to load: one symbol to find.
extern "C" __attribute__((visibility("default"))) int vx_loadable_answer() { return 42; }
