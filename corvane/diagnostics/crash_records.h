#pragma once
// Crash records left by the fault handler of an earlier run, turned into
// fatal events on the next start. A record holds no text of the session:
// the signal, the thread, return addresses and the tags rendered at start.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace corvane {

class CrashReporter;

inline constexpr std::size_t MAX_CRASH_RECORDS = 5;
inline constexpr std::size_t MAX_CRASH_RECORD_BYTES = 64 * 1024;
inline constexpr std::string_view CRASH_RECORD_SUFFIX = ".crash";

struct CrashRecord {
  int signal = 0;
  long thread = 0;
  std::string build_id = {};
  base::Json tags;  // an object
  std::vector<std::string> frames = {};  // "+0x..." (the program's image) or "0x..."
};

// Absent when the text is not one whole record (the handler's `end` line
// included) or its tags are not a JSON object.
std::optional<CrashRecord> parse_crash_record(std::string_view text);

// The fatal event of a record: tagged "engine.fatal" and "engine.exit_code"
// (128 plus the signal). A record of this build carries its frames against
// the program image and build id; one of another build only the addresses.
base::Json crash_record_event(const CrashRecord& record, std::string_view current_build_id);

// This run's record file in `dir`.
std::filesystem::path own_crash_record_path(const std::filesystem::path& dir);

// Whether process `pid` is running (a zombie counts); the operating
// system's answer.
bool process_is_running(std::int64_t pid);

// Queues the records of earlier runs in `dir` (not `own`), the newest
// MAX_CRASH_RECORDS of them; a record is deleted once the service took it
// (a 2xx), and kept for the next start otherwise. An empty file (a run that
// ended without a fault) and records beyond the limit are removed quietly;
// a malformed or oversized one is removed with one warning. The record of
// an engine still running ("engine-<pid>.crash" whose process `running`
// says lives) is its own: it is left alone, empty or not.
void send_earlier_crash_records(CrashReporter& reporter, const std::filesystem::path& dir,
                                const std::filesystem::path& own, std::string_view current_build_id,
                                const std::function<bool(std::int64_t pid)>& running = process_is_running);

}  // namespace corvane
