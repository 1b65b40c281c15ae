// A loadable shared library that exports none of the module's entry points.
extern "C" int runner_test_no_entry_marker() { return 0; }
