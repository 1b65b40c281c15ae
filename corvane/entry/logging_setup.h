#pragma once
// The engine's logging set-up: a console handler on standard output, an
// optional size-rotating log file, and the line formats both write.
//
// Console line: "14:03:27 [INFO   ] corvane.main                   │ text"
// File line:    "2025-03-07 14:03:27.042 [INFO   ] corvane.main                   │ text"
// (local time; the level padded to 7 characters, the logger name to 30, longer
// ones written in full; every line ends with "\n").
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/log.h"

namespace spdlog::sinks {
class sink;
}

namespace corvane {

enum class LineStyle { console, file };

// One record as a line of the given style, "\n" included.
std::string format_log_line(LineStyle style, std::chrono::system_clock::time_point time, base::log::Level level,
                            std::string_view logger_name, std::string_view message);

inline constexpr std::uintmax_t LOG_FILE_MAX_BYTES = 10485760;  // 10 MiB
inline constexpr int LOG_FILE_BACKUP_COUNT = 5;

// "engine_%Y-%m-%d_%H%M%S.log" from `now` in the local time zone.
std::string log_file_name(std::chrono::system_clock::time_point now);

// The engine's on/off switches of this form (ENABLE_FILE_LOGGING,
// RECORD_SESSIONS): on when the text, trimmed and lower-cased, is "1",
// "true" or "yes".
bool switch_text_on(std::string_view text);

// ENABLE_FILE_LOGGING, unset counting as "1".
bool file_logging_enabled(const std::optional<std::string>& value);

// Loggers through which the libraries the engine uses report; their records
// are held to a level of their own (HTTP client and connection layer:
// WARNING, WebSocket library: INFO, ONNX Runtime: WARNING). A logger below
// one of these names ("http.client.pool") counts as that library's.
inline constexpr std::string_view HTTP_CLIENT_LOGGER = "http.client";
inline constexpr std::string_view HTTP_CONNECTION_LOGGER = "http.connection";
inline constexpr std::string_view WEBSOCKET_LOGGER = "websocket";
inline constexpr std::string_view ONNXRUNTIME_LOGGER = "onnxruntime";
// The lowest level a record of `logger_name` needs to be written, when the
// logger belongs to one of those libraries.
std::optional<base::log::Level> library_min_level(std::string_view logger_name);

// Sinks writing the line formats. Each writes one whole line at a time under
// its own lock and flushes it at once; a failing write is reported on
// standard error and logging goes on.
std::shared_ptr<spdlog::sinks::sink> make_console_sink(std::FILE* stream, base::log::Level level);
// Appends to `path` (created when missing). Before a line is written, when
// the file's size plus the line would reach `max_bytes`, the copies
// "<path>.1".."<path>.<backups-1>" move up one number (the oldest is
// dropped), the file becomes "<path>.1" and a new file is started. With
// `max_bytes` 0 or no copies the file just grows. Throws std::system_error
// when the file cannot be opened.
std::shared_ptr<spdlog::sinks::sink> make_rotating_file_sink(const std::filesystem::path& path,
                                                             std::uintmax_t max_bytes, int backups,
                                                             base::log::Level level);

// Before setup_logging: records of WARNING and above go to standard error as
// the bare message. Installed once; setup_logging replaces it.
void install_bootstrap_logging();

// Configures logging once per process: the console handler (DEBUG when
// `verbose`, else INFO), the log file when ENABLE_FILE_LOGGING allows it (in
// default_log_dir of the engine folder, created with its parents), every
// logger at DEBUG. Throws when the folder or the file cannot be made.
void setup_logging(bool verbose = false);

// Flushes every handler that setup_logging attached, each on its own; a
// failing flush does not stop the others.
void flush_log_handlers();

}  // namespace corvane
