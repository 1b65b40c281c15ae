#pragma once
// Crash reporting as the main sequence drives it. The engine speaks the
// crash-report protocol itself (crash_reporter.h): with a DSN set it
// reports errors logged anywhere in the engine (warnings travel as
// breadcrumbs), an exception that ends the process, and the fatal signal of
// an earlier run left behind as a crash record. Every report passes the
// scrubbing filter first. Without a DSN nothing is started.
#include <filesystem>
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

// True when crash reporting is live; never fails. Logs why it is not; a
// malformed DSN logs "Crash reporting init failed: ..." without the key.
// `crash_dir` holds the crash records: the one this run's fault handler
// writes, and those of earlier runs, sent from here on the sender thread.
bool init_crash_reporting(const CrashReportingConfig& config, const std::filesystem::path& crash_dir = {});

// Tags the scope so that the next reported event reads as the one that ends
// the process. Does nothing while reporting is not live.
void mark_fatal_exit(int exit_code);

// Blocks at most `timeout_s` until queued reports are sent. Does nothing
// while reporting is not live.
void flush_crash_reports(double timeout_s = 2.0);

// Stops reporting (tests): the sink and the terminate handler go, and
// this run's crash record is removed.
void shutdown_crash_reporting();

}  // namespace corvane
