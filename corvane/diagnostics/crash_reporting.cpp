#include "corvane/diagnostics/crash_reporting.h"

#include <string_view>

#include "base/log.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace corvane {
namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.crash_reporting");
  return log;
}

std::string trimmed(const std::map<std::string, std::string>& environ, const std::string& name) {
  auto it = environ.find(name);
  if (it == environ.end()) return {};
  return base::u32_to_utf8(base::unicode::strip(base::utf8_to_u32(it->second)));
}

}  // namespace

CrashReportingConfig CrashReportingConfig::from_env(const std::map<std::string, std::string>& environ) {
  CrashReportingConfig config;
  config.dsn = trimmed(environ, "SENTRY_DSN");
  config.environment = trimmed(environ, "SENTRY_ENVIRONMENT");
  config.release = trimmed(environ, "SENTRY_RELEASE");
  config.app_version = trimmed(environ, "APP_VERSION");
  config.device_id = trimmed(environ, "DEVICE_ID");
  config.build_channel = trimmed(environ, "BUILD_CHANNEL");
  config.tarvik_account_id = trimmed(environ, "SENTRY_USER_ID");
  config.enabled = !config.dsn.empty();
  return config;
}

bool init_crash_reporting(const CrashReportingConfig& config) {
  if (!config.enabled) {
    logger().info("Crash reporting disabled (no SENTRY_DSN)");
    return false;
  }
  logger().warning("Crash reporting unavailable: {}", "no crash-report client in this build");
  return false;
}

void mark_fatal_exit(int /*exit_code*/) {
  // Without a live client there is no scope to tag.
}

void flush_crash_reports(double /*timeout_s*/) {
  // Without a live client nothing is ever queued.
}

}  // namespace corvane
