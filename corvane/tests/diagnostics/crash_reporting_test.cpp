#include "corvane/diagnostics/crash_reporting.h"

#include <gtest/gtest.h>

#include "base/log.h"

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
  EXPECT_EQ(config, (CrashReportingConfig{"https://key@reports.invalid/1", "production", "1.2.3", "4.5", "dev-1",
                                          "beta", "acct-9", true}));
}

TEST(CrashReportingConfig, BlankOrMissingDsnLeavesItDisabled) {
  EXPECT_EQ(CrashReportingConfig::from_env({}), CrashReportingConfig{});
  EXPECT_FALSE(CrashReportingConfig::from_env({{"SENTRY_DSN", "   "}}).enabled);
}

TEST(CrashReporting, NeverGoesLiveAndSaysWhy) {
  struct Case {
    CrashReportingConfig config;
    base::log::Level level;
    std::string message;
  };
  const Case cases[] = {
      {CrashReportingConfig{}, base::log::Level::info, "Crash reporting disabled (no SENTRY_DSN)"},
      {CrashReportingConfig::from_env({{"SENTRY_DSN", "https://k@reports.invalid/1"}}), base::log::Level::warning,
       "Crash reporting unavailable: no crash-report client in this build"},
  };
  for (const auto& c : cases) {
    base::log::Capture capture;
    EXPECT_FALSE(init_crash_reporting(c.config));
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].level, c.level);
    EXPECT_EQ(capture.records()[0].message, c.message);
    // Not live: tagging and flushing do nothing and say nothing.
    mark_fatal_exit(1);
    flush_crash_reports();
    EXPECT_EQ(capture.records().size(), 1u);
  }
}

}  // namespace
}  // namespace corvane
