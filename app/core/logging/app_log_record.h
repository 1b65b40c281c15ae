#pragma once
// The app log record: the text one record of the facility becomes on the
// console and in the app log file. A marker and a seven-character level
// text by the record's numeric level, the local time, the tag, the message
// and, when the record carries them, its error and the first lines of its
// stack trace; every line ends in "\n".
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "app/core/logging/log_record.h"

namespace app {

inline constexpr std::size_t kAppLogStackLines = 8;

std::string appLogRecordText(const LogRecord& record);

// The calling thread's stack as lines "#<n> <frame>", innermost first: a
// C++ error carries no stack of its own, so a failure is told with the one
// where it was caught.
std::string stackTraceHere();

// <prefix><local time>.log: the time in ISO 8601 form with every ":" made
// "-", cut before its first "." (app_2026-12-17T03-13-34.log).
std::string timestampedLogName(std::string_view prefix, std::chrono::system_clock::time_point now);

// Opens `file` for appending with only its owner allowed to read it: its
// folder made (with its parents) 0700, the file made 0600, and both
// tightened when they were there already with wider access (the log holds
// the user's activity, and other accounts of the machine may look).
// Throws std::system_error (or what the stream raises) naming the path.
std::unique_ptr<std::ofstream> openPrivateLog(const std::filesystem::path& file);

// Opens folder/timestampedLogName(prefix, now) as openPrivateLog does.
// Null when anything fails.
std::unique_ptr<std::ofstream> openTimestampedLog(const std::filesystem::path& folder, std::string_view prefix,
                                                  std::chrono::system_clock::time_point now);

}  // namespace app
