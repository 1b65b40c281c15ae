/*
 * Turns the crash records that earlier runs left in a directory into fatal events for the
 * CrashReporter. send_earlier_crash_records drives the work: it lists and sorts the files,
 * parse_crash_record checks each text and crash_record_event builds the event. The process id in a
 * file name lets it pass over an engine that is still running. A record's file is deleted from a
 * callback on the reporter's sender thread, so it can outlive the call that queued it.
 */
#include "corvane/diagnostics/crash_records.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>

#include "base/json.h"
#include "base/log.h"
#include "corvane/config/config.h"
#include "corvane/diagnostics/crash_reporter.h"
#include "platform/fault_handler/fault_handler.h"

namespace corvane {
namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log(std::string_view("corvane.crash_reporting"));
  return log;
}

// Takes "0x1f" and "+0x1f" but refuses a bare "0x" and upper-case digits. A frame that passes is
// thus not empty, which crash_record_event relies on when it reads the first character.
bool is_hex_address(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.size() < 3 || text.substr(0, 2) != "0x") return false;
  return std::all_of(text.begin() + 2, text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The numbers are those of Linux, where SIGBUS is 7. For any other signal the event's value text
// still tells the number.
const char* signal_name(int signal) {
  switch (signal) {
    case 11: return "SIGSEGV";
    case 4: return "SIGILL";
    case 6: return "SIGABRT";
    case 7: return "SIGBUS";
    case 8: return "SIGFPE";
    default: return "signal";
  }
}

struct Candidate {
  std::filesystem::path path;
  std::filesystem::file_time_type modified;
  std::uintmax_t size = 0;
};

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// The engine process a record file is named after ("engine-<pid>.crash").
std::optional<std::int64_t> record_pid(const std::filesystem::path& path) {
  const std::string stem = path.stem().string();
  constexpr std::string_view kPrefix = "engine-";
  if (!stem.starts_with(kPrefix)) return std::nullopt;
  const std::string digits = stem.substr(kPrefix.size());
  // The digit check comes first, so a sign or a blank is refused whatever the parser accepts:
  // "engine-4711" gives 4711, "engine-+5" gives nothing. A file without a pid counts as one of an
  // earlier run.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> pid = parse_int_text(digits);
  if (!pid || *pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

std::optional<CrashRecord> parse_crash_record(std::string_view text) {
  std::vector<std::string_view> lines;
  // A newline at the very end closes the last line and adds no empty one, so "end" is found last
  // with or without it.
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    lines.push_back(text.substr(0, newline));
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  }
  // Six lines are the smallest record: magic, signal, thread, build, tags and end, with no frames.
  // The closing line shows that writing was not cut short.
  if (lines.size() < 6 || lines.front() != platform::kCrashRecordMagic || lines.back() != "end") return std::nullopt;
  const auto field = [&](std::size_t index, std::string_view name) -> std::optional<std::string_view> {
    const std::string_view line = lines[index];
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ' ') {
      return std::nullopt;
    }
    return line.substr(name.size() + 1);
  };
  const auto signal = field(1, "signal");
  const auto thread = field(2, "thread");
  const auto build = field(3, "build");
  const auto tags = field(4, "tags");
  if (!signal || !thread || !build || !tags) return std::nullopt;
  const std::optional<std::int64_t> signal_number = parse_int_text(*signal);
  const std::optional<std::int64_t> thread_id = parse_int_text(*thread);
  if (!signal_number || *signal_number <= 0 || *signal_number > 64 || !thread_id) return std::nullopt;
  CrashRecord record;
  record.signal = static_cast<int>(*signal_number);
  record.thread = static_cast<long>(*thread_id);
  record.build_id = std::string(*build);
  // Parsing is told not to throw. Malformed text gives a discarded value, which is not an object,
  // so the next check refuses it as well.
  record.tags = base::Json::parse(*tags, nullptr, false);
  if (!record.tags.is_object()) return std::nullopt;
  // Stops before the "end" line: a record of eight lines has two frames. One bad frame refuses the
  // whole record.
  for (std::size_t i = 5; i + 1 < lines.size(); ++i) {
    const auto frame = field(i, "frame");
    if (!frame || !is_hex_address(*frame)) return std::nullopt;
    record.frames.emplace_back(*frame);
  }
  return record;
}

base::Json crash_record_event(const CrashRecord& record, std::string_view current_build_id) {
  // Two builds that both call themselves "unknown" need not be the same, so equal names prove
  // nothing there.
  const bool same_build = record.build_id == current_build_id && record.build_id != "unknown";
  base::Json frames = base::Json::array();
  // Most recent call last, as the service lists frames.
  for (auto it = record.frames.rbegin(); it != record.frames.rend(); ++it) {
    const bool relative = it->front() == '+';
    // "rel:0" points at the first entry of the debug_meta images, which is added below under the
    // same condition. "+0x1a2b" is sent as "0x1a2b" relative to that image.
    if (relative && same_build) {
      frames.push_back({{"instruction_addr", it->substr(1)}, {"addr_mode", "rel:0"}, {"package", "corvane"}});
    } else {
      frames.push_back({{"instruction_addr", relative ? it->substr(1) : *it}});
    }
  }
  base::Json tags = record.tags;
  tags["engine.fatal"] = "true";
  // Follows the shell's convention: signal 11 gives "139".
  tags["engine.exit_code"] = std::to_string(128 + record.signal);
  base::Json event = {
      {"level", "fatal"},
      {"tags", std::move(tags)},
      {"exception",
       {{"values", base::Json::array({{{"type", signal_name(record.signal)},
                                        {"value", "Fatal signal " + std::to_string(record.signal)},
                                        {"mechanism", {{"type", "signalhandler"}, {"handled", false}}},
                                        {"thread_id", record.thread},
                                        {"stacktrace", {{"frames", std::move(frames)}}}}})}}},
  };
  if (same_build) {
    event["debug_meta"] = {{"images", base::Json::array({{{"type", "elf"}, {"code_id", record.build_id},
                                                          {"image_addr", "0x0"}}})}};
  } else {
    event["extra"] = {{"crash_record_build", record.build_id}};
  }
  return event;
}

// The name must keep the form that record_pid reads and the extension that the directory scan
// looks for.
std::filesystem::path own_crash_record_path(const std::filesystem::path& dir) {
  return dir / ("engine-" + std::to_string(::getpid()) + std::string(CRASH_RECORD_SUFFIX));
}

bool process_is_running(std::int64_t pid) {
  // Zero and negative values would make kill address process groups, and a value beyond pid_t
  // would be cut to some other process's id.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // Signal 0 delivers nothing and only checks the target. EPERM means that the process exists but
  // belongs to someone else.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void send_earlier_crash_records(CrashReporter& reporter, const std::filesystem::path& dir,
                                const std::filesystem::path& own, std::string_view current_build_id,
                                const std::function<bool(std::int64_t pid)>& running) {
  std::vector<Candidate> candidates;
  // With an error code, a directory that cannot be opened gives an end iterator, and the loop has
  // nothing to do.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::filesystem::path& path = entry.path();
    if (path == own || path.extension() != CRASH_RECORD_SUFFIX || !entry.is_regular_file(ec)) continue;
    // Another engine running beside this one keeps its record open.
    if (const std::optional<std::int64_t> pid = record_pid(path); pid && running && running(*pid)) continue;
    candidates.push_back({path, entry.last_write_time(ec), entry.file_size(ec)});
  }
  // Newest first, so that the limit below falls on the oldest records.
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
  std::size_t sent = 0;
  for (const Candidate& candidate : candidates) {
    if (candidate.size == 0) {
      remove_quietly(candidate.path);
      continue;
    }
    // Only records that parsed count towards the limit: of seven whole ones, five are captured and
    // the two oldest deleted.
    if (sent >= MAX_CRASH_RECORDS) {
      remove_quietly(candidate.path);
      continue;
    }
    std::optional<CrashRecord> record;
    // The size is checked before reading, which bounds the memory a damaged file can take.
    if (candidate.size <= MAX_CRASH_RECORD_BYTES) {
      std::ifstream in(candidate.path, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      record = parse_crash_record(text);
    }
    if (!record) {
      logger().warning("Removed a malformed crash record: {}", candidate.path.filename().string());
      remove_quietly(candidate.path);
      continue;
    }
    ++sent;
    // The path is copied because the candidates are gone once this function returns. If the event
    // is refused, the callback does not run and the file stays.
    reporter.capture_event(crash_record_event(*record, current_build_id), [path = candidate.path](bool delivered) {
      if (delivered) remove_quietly(path);
    });
  }
}

}  // namespace corvane
