// A tiny shared library for the dynamic-loading tests.
extern "C" __attribute__((visibility("default"))) int sv_tiny_answer() { return 42; }
