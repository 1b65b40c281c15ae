/*
 * Checks how crash reporting is configured from environment values, how it starts and stops, and
 * what an escaped exception sends. `from_env` turns a map into a config, and
 * `init_crash_reporting` takes that config and answers whether reporting went live. The reporting
 * functions work without a handle, on state shared by the whole process, so each case that starts
 * reporting must flush and shut it down before the next one. The last test starts reporting in a
 * forked child instead and reads its report from a server in the parent.
 */
#include "corvane/diagnostics/crash_reporting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <signal.h>

#include <stdexcept>
#include <thread>

#include "base/json.h"
#include "base/log.h"
#include "corvane/diagnostics/crash_records.h"
#include "corvane/tests/support/loopback_http_server.h"
#include "corvane/tests/support/scripted_envelope_sender.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane {
namespace {

TEST(CrashReportingConfig, ReadsTrimmedValuesAndIsEnabledByADsn) {
  const auto config = CrashReportingConfig::from_env({
      {"SENTRY_DSN", "  https://key@reports.invalid/1 \n"},
      {"SENTRY_ENVIRONMENT", " production"},
      {"SENTRY_RELEASE", "1.2.3 "},
      {"APP_VERSION", "4.5"},
      {"DEVICE_ID", "\tdev-1"},
      {"BUILD_CHANNEL", "beta"},
      {"SENTRY_USER_ID", " acct-9 "},
      {"UNRELATED", "x"},
  });
  // Compared as a whole, so no field can be filled by the wrong variable: `APP_VERSION` stays
  // apart from `SENTRY_RELEASE`, and the unrelated variable leaves no trace. The closing `true`
  // follows from the DSN.
  EXPECT_EQ(config, (CrashReportingConfig{"https://key@reports.invalid/1", "production", "1.2.3", "4.5", "dev-1",
                                          "beta", "acct-9", true}));
}

TEST(CrashReportingConfig, BlankOrMissingDsnLeavesItDisabled) {
  EXPECT_EQ(CrashReportingConfig::from_env({}), CrashReportingConfig{});
  // Three blanks are trimmed to nothing, which counts as no DSN.
  EXPECT_FALSE(CrashReportingConfig::from_env({{"SENTRY_DSN", "   "}}).enabled);
}

TEST(CrashReporting, GoesLiveOnlyWithAUsableDsnAndNeverLogsItsKey) {
  struct Case {
    CrashReportingConfig config;
    bool live;
    base::log::Level level;
    std::string message;
  };
  const Case cases[] = {
      {CrashReportingConfig{}, false, base::log::Level::info, "Crash reporting disabled (no SENTRY_DSN)"},
      {CrashReportingConfig::from_env({{"SENTRY_DSN", "https://s3cr3tkey@reports.example/not-a-project"}}), false,
       base::log::Level::warning, "Crash reporting init failed: SENTRY_DSN is not a valid https DSN"},
      {CrashReportingConfig::from_env({{"SENTRY_DSN", "http://s3cr3tkey@reports.example/1"}}), false,
       base::log::Level::warning, "Crash reporting init failed: SENTRY_DSN is not a valid https DSN"},
      {CrashReportingConfig::from_env({{"SENTRY_DSN", "http://s3cr3tkey@127.0.0.1:9/1"},
                                       {"SENTRY_ENVIRONMENT", "staging"},
                                       {"SENTRY_RELEASE", "1.2.3"}}),
       true, base::log::Level::info, "Crash reporting enabled (env=staging release=1.2.3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A new folder for each case, so a record left by one cannot be found by the next.
    const platform::testing::TempDir dir;
    base::log::Capture capture;
    EXPECT_EQ(init_crash_reporting(c.config, dir.path()), c.live);
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].level, c.level);
    EXPECT_EQ(capture.records()[0].message, c.message);
    EXPECT_EQ(capture.records()[0].message.find("s3cr3tkey"), std::string::npos);
    // This run's crash record waits, empty, only while reporting is live;
    // a clean exit's flush removes it.
    EXPECT_EQ(std::filesystem::exists(own_crash_record_path(dir.path())), c.live);
    // Runs for the cases that did not go live too: there the calls have no record to remove and
    // must not create one.
    mark_fatal_exit(1);
    flush_crash_reports(0.5);
    EXPECT_FALSE(std::filesystem::exists(own_crash_record_path(dir.path())));
    shutdown_crash_reporting();
  }
}

// An exception that escapes a thread ends the process with one fatal
// report, sent before the abort.
void die_of_an_escaped_exception(const std::string& dsn) {
  // Nothing in the thread catches the exception, so the language calls `std::terminate` and `join`
  // does not return. The word in its message is what the parent looks for in the report.
  init_crash_reporting(CrashReportingConfig::from_env({{"SENTRY_DSN", dsn}}));
  std::thread([] { throw std::out_of_range("no entry for hypertension"); }).join();
}

TEST(CrashReportingDeathTest, AnEscapedExceptionIsReportedOnceBeforeTheAbort) {
  // Forked without a new start, so this test's server takes the report; it
  // serves only after the fork (the child's report waits in its backlog).
  GTEST_FLAG_SET(death_test_style, "fast");
  test::LoopbackHttpServer server({200}, test::LoopbackHttpServer::StartLater{});
  const std::string url = server.url("");
  const std::string dsn = "http://k3y@127.0.0.1:" + url.substr(url.rfind(':') + 1) + "/7";
  // This runs in the child, so the parent's own reporting state is not touched; the child must die
  // of SIGABRT, not merely exit.
  EXPECT_EXIT(die_of_an_escaped_exception(dsn), ::testing::KilledBySignal(SIGABRT), "");
  server.start();
  ASSERT_TRUE(server.wait_for_requests(1));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const base::Json event = test::event_of(requests[0].body);
  EXPECT_EQ(event["level"], "fatal");
  EXPECT_EQ(event["exception"]["values"][0]["type"], "std::out_of_range");
  EXPECT_EQ(event["exception"]["values"][0]["value"], "<redacted>");
  EXPECT_EQ(requests[0].body.find("hypertension"), std::string::npos);
}

}  // namespace
}  // namespace corvane
