#pragma once
// Fatal-fault report: when the process dies of SIGSEGV, SIGILL, SIGABRT,
// SIGBUS or SIGFPE, the call stack of every thread is written to standard
// error before the signal's default action (core dump, death) runs. With a
// crash record set, the faulting thread's stack is also written to that
// file, for the next run to report.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Installs the handlers; calling it again is harmless.
void enable_fault_handler();

// The first line of every crash record.
inline constexpr std::string_view kCrashRecordMagic = "corvane-crash-record 1";

// Opens (creates, empties) `path` now; on a fatal signal the handler writes
// into it with write(2) alone, line by line:
//   corvane-crash-record 1
//   signal <number>
//   thread <id>
//   build <the program's GNU build id in hex, or "unknown">
//   tags <`tags` as given here, one line>
//   frame <hex address; "+0x..." relative to the program's own image>
//   ...
//   end
// A record that is still empty at the next start means the run ended
// without a fault. False when the file cannot be opened. Replaces an
// earlier record file.
bool set_crash_record(const std::filesystem::path& path, std::string_view tags);
// Closes this run's record file and removes it.
void clear_crash_record();
// The running program's GNU build id in hex, "unknown" when it has none.
std::string program_build_id();

}  // namespace platform
