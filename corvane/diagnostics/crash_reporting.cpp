/*
 * Starts and stops crash reporting for the process and ties it to logging, the terminate handler
 * and the fault handler's record file. init_crash_reporting builds the reporter, hooks in the log
 * sink and the terminate handler, sends earlier records and then opens this run's own. The
 * reporter, sink and replaced handler live in one shared state, and g_initialized tells the other
 * functions whether that state may be used. shutdown_crash_reporting takes it all down in an order
 * that keeps the sink from outliving the reporter.
 */
#include "corvane/diagnostics/crash_reporting.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/json.h"
#include "base/log.h"
#include "base/log_sinks.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/config/host_platform.h"
#include "corvane/diagnostics/crash_capture.h"
#include "corvane/diagnostics/crash_records.h"
#include "corvane/diagnostics/crash_reporter.h"
#include "corvane/postedit/packaged_prompts.h"
#include "platform/fault_handler/fault_handler.h"

namespace corvane {
namespace {

constexpr std::string_view kTagApp = "ovelin-corvane";
constexpr std::string_view kTagProcess = "engine";
// Bounds how long a crashing process waits for its last report.
constexpr std::chrono::milliseconds kTerminateFlush{2000};

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.crash_reporting");
  return log;
}

// A variable of blanks alone comes out empty and counts as unset, so such a DSN leaves reporting
// disabled.
std::string trimmed(const std::map<std::string, std::string>& environ, const std::string& name) {
  auto it = environ.find(name);
  if (it == environ.end()) return {};
  return base::u32_to_utf8(base::unicode::strip(base::utf8_to_u32(it->second)));
}

// The live reporter, its log sink and the terminate handler it replaced.
// The process has one: the terminate handler can reach nothing else.
struct LiveReporting {
  std::unique_ptr<CrashReporter> reporter;
  std::shared_ptr<spdlog::sinks::sink> sink;
  std::terminate_handler previous_terminate = nullptr;
};
LiveReporting& live() {
  static LiveReporting state;
  return state;
}
// Set only once the reporter, sink and terminate handler are in place. A terminate before that
// goes straight to abort without touching the reporter.
std::atomic<bool> g_initialized{false};
std::atomic<bool> g_terminating{false};

[[noreturn]] void report_and_abort() {
  // One report per crash: a second terminate (another thread, or a failure
  // inside this one) goes straight to abort.
  if (!g_terminating.exchange(true) && g_initialized.load()) {
    // No exception may leave a terminate handler, so a failure to report is swallowed and the
    // abort still follows.
    try {
      CrashReporter& reporter = *live().reporter;
      reporter.capture_event(terminate_event(current_failure()));
      // The sender thread does the posting, so this thread has to wait for it; aborting at once
      // would lose the event.
      reporter.flush(kTerminateFlush);
      // The abort below must not leave a second report of this crash.
      platform::clear_crash_record();
    } catch (...) {
    }
  }
  std::abort();
}

CrashScope scope_of(const CrashReportingConfig& config) {
  CrashScope scope;
  scope.environment = config.environment;
  scope.release = config.release;
  scope.server_name = config.device_id.empty() ? "unknown-device" : config.device_id;
  scope.tags = {{"app", std::string(kTagApp)},
                {"process", std::string(kTagProcess)},
                {"platform", operating_system()},
                {"runtime", is_packaged_build() ? "compiled" : "source"},
                {"runtime_version", "gcc " __VERSION__}};
  // Leaves out unset values instead of sending empty tags. An account id is sent twice, as a tag
  // and as the event's user.
  const auto tag_if_set = [&scope](const char* name, const std::string& value) {
    if (!value.empty()) scope.tags.emplace_back(name, value);
  };
  tag_if_set("build_channel", config.build_channel);
  tag_if_set("app_version", config.app_version);
  tag_if_set("device_id", config.device_id);
  tag_if_set("tarvik_account_id", config.tarvik_account_id);
  if (!config.tarvik_account_id.empty()) scope.user_id = config.tarvik_account_id;
  return scope;
}

// Indent -1 keeps the object on one line, and JSON escapes line breaks inside values.
// parse_crash_record needs both, because it splits a record at newlines. Invalid UTF-8 is
// replaced, where the default would throw.
std::string rendered_tags(const CrashScope& scope) {
  base::Json tags = base::Json::object();
  for (const auto& [name, value] : scope.tags) tags[name] = value;
  return tags.dump(-1, ' ', false, base::Json::error_handler_t::replace);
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

bool init_crash_reporting(const CrashReportingConfig& config, const std::filesystem::path& crash_dir) {
  if (!config.enabled) {
    logger().info("Crash reporting disabled (no SENTRY_DSN)");
    return false;
  }
  // A second call changes nothing: its configuration and directory are ignored while reporting is
  // live.
  if (g_initialized.load()) return true;
  try {
    std::optional<base::CrashDsn> dsn = base::parse_dsn(config.dsn);
    // The DSN holds the key: never part of the line.
    if (!dsn) {
      logger().warning("Crash reporting init failed: {}", "SENTRY_DSN is not a valid https DSN");
      return false;
    }
    // Kept as a local because it is used twice: copied into the reporter, and rendered below as
    // the tags of this run's crash record.
    const CrashScope scope = scope_of(config);
    LiveReporting& state = live();
    state.reporter = std::make_unique<CrashReporter>(scope, http_envelope_sender(std::move(*dsn)));
    // The sink is built on the reporter, so the reporter has to exist first and has to be
    // destroyed after it.
    state.sink = crash_log_sink(*state.reporter);
    base::log::add_sink(state.sink);
    state.previous_terminate = std::set_terminate(report_and_abort);
    g_initialized.store(true);
    if (!crash_dir.empty()) {
      std::error_code ec;
      // An error is not looked at here; if the directory is unusable, opening the record below
      // fails and logs it.
      std::filesystem::create_directories(crash_dir, ec);
      const std::filesystem::path own = own_crash_record_path(crash_dir);
      const std::string build_id = platform::program_build_id();
      send_earlier_crash_records(*state.reporter, crash_dir, own, build_id);
      // Failing to open the record costs only the report of a fatal signal; the rest stays live.
      if (!platform::set_crash_record(own, rendered_tags(scope))) {
        logger().warning("Crash record file could not be opened in {}", crash_dir.string());
      }
    }
  } catch (const std::exception& e) {
    logger().warning("Crash reporting init failed: {}", e.what());
    return false;
  }
  logger().info("Crash reporting enabled (env={} release={})", config.environment.empty() ? "-" : config.environment,
                config.release.empty() ? "-" : config.release);
  return true;
}

void mark_fatal_exit(int exit_code) {
  if (!g_initialized.load()) return;
  try {
    // Goes into the reporter's scope, so events already queued are not changed. The crash record's
    // tags were rendered at start and do not change either.
    live().reporter->set_tag("engine.fatal", "true");
    live().reporter->set_tag("engine.exit_code", std::to_string(exit_code));
  } catch (...) {
  }
}

void flush_crash_reports(double timeout_s) {
  if (!g_initialized.load()) return;
  try {
    // Fractions of a millisecond are cut off: 2.0 gives 2000 ms, 0.0005 gives 0.
    live().reporter->flush(std::chrono::milliseconds(static_cast<std::int64_t>(timeout_s * 1000.0)));
    // The process ends next: this run left no fault to report.
    platform::clear_crash_record();
  } catch (...) {
  }
}

void shutdown_crash_reporting() {
  // The exchange lets just one caller do the teardown and turns later calls into no-ops.
  if (!g_initialized.exchange(false)) return;
  LiveReporting& state = live();
  // Removed first, so that no new log line is routed to a reporter that is about to go.
  base::log::remove_sink(state.sink);
  std::set_terminate(state.previous_terminate);
  platform::clear_crash_record();
  state.sink.reset();
  // Joins the sender thread, which may have to finish a post under way; events still queued are
  // dropped.
  state.reporter.reset();
}

}  // namespace corvane
