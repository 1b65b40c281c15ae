#pragma once
// Included by exactly one file of each Qt test executable (the one with its
// main): under LeakSanitizer, the suppressions of the allocations Qt keeps
// until exit (QT_LSAN_SUPPRESSIONS, scripts/lsan-qt.supp). Leaks in our own
// code still fail the run. Read by the sanitizer runtime before main, so it
// also holds while the build lists the tests.
extern "C" const char* __lsan_default_options() { return "suppressions=" QT_LSAN_SUPPRESSIONS; }
