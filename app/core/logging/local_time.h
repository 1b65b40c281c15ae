#pragma once
// Time texts of log lines and wire stamps.
#include <chrono>
#include <string>

namespace app {

// 2026-03-02T08:15:30.123, or 2026-03-02T08:15:30.123456 when the part
// below the millisecond is not zero (local time, no zone).
std::string isoLocalTime(std::chrono::system_clock::time_point time);

// 2026-03-02 08:15:30.123456 (local time, always six fraction digits).
std::string plainLocalDateTime(std::chrono::system_clock::time_point time);

// 08:15:30.123 (local time).
std::string clockLocalTime(std::chrono::system_clock::time_point time);

// 2026-03-02T07:15:30.123456Z (UTC, microseconds).
std::string isoUtcTime(std::chrono::system_clock::time_point time);

}  // namespace app
