// A module of the loader's tests: one entry point with a known answer.
extern "C" int tuneweld_probe_answer(void) { return 42; }
