#pragma once
// Fatal-fault report: when the process dies of SIGSEGV, SIGILL, SIGABRT,
// SIGBUS or SIGFPE, the call stack of every thread is written to standard
// error before the signal's default action (core dump, death) runs.

namespace platform {

// Installs the handlers; calling it again is harmless.
void enable_fault_handler();

}  // namespace platform
