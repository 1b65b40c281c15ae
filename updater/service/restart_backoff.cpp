/*
 * Works out from the last run's record whether that run failed and how long this start must wait.
 * A record still marked as running counts as a failure, so the caller has to store the returned
 * record and clear the mark on a clean end. The text form is read back strictly, in the order it
 * is written.
 */
#include "updater/service/restart_backoff.h"

#include <charconv>

namespace ovelin::updater {
namespace {

// "name=value" with a whole number of at most 19 digits; the rest after it.
std::optional<std::int64_t> field(std::string_view& text, std::string_view name) {
  if (!text.starts_with(name) || text.size() <= name.size() || text[name.size()] != '=') return std::nullopt;
  text.remove_prefix(name.size() + 1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes a minus sign, hence the test for negative values; a number too large for 64
  // bits comes back as an error.
  if (error != std::errc() || end == text.data() || value < 0) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

bool separator(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

ServiceRunStart BeginServiceRun(const ServiceRunRecord& previous, std::int64_t now_ms) {
  ServiceRunStart start;
  start.record = previous;
  if (previous.running) {
    const std::int64_t reset =
        std::chrono::duration_cast<std::chrono::milliseconds>(kServiceFailureCountReset).count();
    // A time before the last failure, as after a reboot restarted the clock, is not recent and the
    // count begins at 1.
    const bool recent = previous.failures > 0 && now_ms >= previous.last_failure_ms &&
                        now_ms - previous.last_failure_ms < reset;
    start.record.failures = recent ? previous.failures + 1 : 1;
    start.record.last_failure_ms = now_ms;
    // The unit has already waited 60 s, so 600 - 60 = 540 s remain. With failures=1 at 1000 ms and
    // a start at 61000 ms, the count becomes 2 and this wait applies.
    if (start.record.failures >= 2) start.hold_off = kServiceLaterRestartDelay - kServiceRestartDelay;
  }
  start.record.running = true;
  return start;
}

std::string FormatServiceRunRecord(const ServiceRunRecord& record) {
  return "running=" + std::to_string(record.running ? 1 : 0) + " failures=" + std::to_string(record.failures) +
         " last_failure_ms=" + std::to_string(record.last_failure_ms) + "\n";
}

std::optional<ServiceRunRecord> ParseServiceRunRecord(std::string_view text) {
  const auto running = field(text, "running");
  if (!running || *running > 1 || !separator(text, ' ')) return std::nullopt;
  const auto failures = field(text, "failures");
  // The upper bound keeps the cast to int below, and the later `failures + 1`, within range.
  if (!failures || *failures > 1000000 || !separator(text, ' ')) return std::nullopt;
  const auto last = field(text, "last_failure_ms");
  // The newline must be the last byte, so a record cut short is refused rather than read with a
  // shortened number.
  if (!last || !separator(text, '\n') || !text.empty()) return std::nullopt;
  return ServiceRunRecord{*running == 1, static_cast<int>(*failures), *last};
}

}  // namespace ovelin::updater
