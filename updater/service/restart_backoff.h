#pragma once
// The service's restarts after failures: the unit restarts a failed service
// after 60 s (Restart=on-failure, RestartSec=60); the second and every later
// failure within a day waits 10 min before the service starts again, and the
// count starts afresh once a day passed without a failure. The per-user
// service manager of Debian 12 (systemd 252) has one fixed restart delay, so
// the longer waits are the service's own: each run notes in its runtime
// folder that it is under way and, when it ends cleanly, that it ended; a
// start that finds a run that never ended counts a failure.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ovelin::updater {

inline constexpr std::chrono::seconds kServiceRestartDelay{60};
inline constexpr std::chrono::seconds kServiceLaterRestartDelay{600};
inline constexpr std::chrono::hours kServiceFailureCountReset{24};
// The record's file, beside the service's socket.
inline constexpr std::string_view kServiceRunRecordName = "service-run";

struct ServiceRunRecord {
  bool running = false;
  int failures = 0;
  // CLOCK_BOOTTIME milliseconds of the last failure counted.
  std::int64_t last_failure_ms = 0;
  bool operator==(const ServiceRunRecord&) const = default;
};

struct ServiceRunStart {
  ServiceRunRecord record;
  // How long this start waits before the service does anything, on top of
  // the unit's restart delay.
  std::chrono::milliseconds hold_off{0};
};

// The record of a run beginning at `now_ms` after `previous`.
ServiceRunStart BeginServiceRun(const ServiceRunRecord& previous, std::int64_t now_ms);

// "running=1 failures=2 last_failure_ms=1234\n"; none for anything else.
std::string FormatServiceRunRecord(const ServiceRunRecord& record);
std::optional<ServiceRunRecord> ParseServiceRunRecord(std::string_view text);

}  // namespace ovelin::updater
