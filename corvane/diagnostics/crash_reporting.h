#pragma once
// Crash reporting as the main sequence drives it. This build carries no
// crash-report client, so reporting never goes live: a configured DSN is
// reported as unavailable and the engine runs on without it.
#include <map>
#include <string>

namespace corvane {

struct CrashReportingConfig {
  std::string dsn;                // SENTRY_DSN
  std::string environment;        // SENTRY_ENVIRONMENT
  std::string release;            // SENTRY_RELEASE
  std::string app_version;        // APP_VERSION
  std::string device_id;          // DEVICE_ID
  std::string build_channel;      // BUILD_CHANNEL
  std::string tarvik_account_id;  // SENTRY_USER_ID
  bool enabled = false;           // a DSN is set

  // Each field is the trimmed value of its variable, empty when unset.
  static CrashReportingConfig from_env(const std::map<std::string, std::string>& environ);

  bool operator==(const CrashReportingConfig&) const = default;
};

// True when crash reporting is live; never fails. Logs why it is not.
bool init_crash_reporting(const CrashReportingConfig& config);

// Tags the scope so that the next reported event reads as the one that ends
// the process. Does nothing while reporting is not live.
void mark_fatal_exit(int exit_code);

// Blocks at most `timeout_s` until queued reports are sent. Does nothing
// while reporting is not live.
void flush_crash_reports(double timeout_s = 2.0);

}  // namespace corvane
