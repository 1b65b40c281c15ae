#pragma once
// The crash line: when the program dies of a fatal signal (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT), one line is appended to
// <temporary folder>/ovelin_dareduziv_crash.log and the signal's default
// action (core dump, death) then runs as it would without the handler:
//
//   [2024-05-01 08:30:05] ExceptionCode=0x0000000B ExceptionAddress=0x7f...
//
// The code is the signal number, the address the faulting address the
// system reports ((nil) when there is none). The handler runs on the crashing
// thread and uses only async-signal-safe calls; the local time's offset from
// UTC is taken when the handler is installed.
#include <ctime>
#include <filesystem>
#include <string>

namespace runner {

inline constexpr const char* kCrashLogName = "ovelin_dareduziv_crash.log";

// Installs the handlers; a later call replaces the folder.
void installCrashLog(const std::filesystem::path& temp_folder);

// The line for `code` at `address` and the local time `local` (what the
// handler writes, for tests).
std::string crashLine(int code, const void* address, const std::tm& local);

}  // namespace runner
