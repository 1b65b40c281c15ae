/*
 * Hands one finished report to SystemCheckService and follows it to its three destinations: an
 * info line, a warning with structured data and a posted telemetry event. Logging and the event
 * poster are recording fakes, so everything can be read back once reportRun returns.
 */
#include "app/targets/system_check/system_check_service.h"

#include <gtest/gtest.h>

#include "app/telemetry/dareduziv_event_service.h"
#include "app/core/environment/environment.h"
#include "app/core/time/detached_tasks.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_event_poster.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "base/json.h"

namespace app::test {
namespace {

TEST(SystemCheckServiceTest, AFinishedRunIsLoggedWarnedAndTracked) {
  RecordedLogging log;
  const AppEnvironment environment{EnvironmentSettings{}};
  auto poster = std::make_shared<RecordingEventPoster>();
  FakeScheduler scheduler;
  DetachedTasks tasks;
  DareduzivEventService events(log.service, environment, {}, poster, scheduler, tasks);
  SystemCheckService service(log.service, &events);
  // The verdict readyWithGaps is what this test expects to be logged as a warning in addition to
  // the info line. The two profiles differ, so mixing them up in the context would show.
  service.reportRun(DiagnosticReport({.runId = U"r1",
                                      .detectedProfile = DiagnosticProfile::citrix,
                                      .selectedProfile = DiagnosticProfile::citrixMeditech,
                                      .enabledGroups = {DiagnosticCheckGroup::connection},
                                      .verdict = DiagnosticVerdict::readyWithGaps}));
  EXPECT_EQ(log.messages("Diagnostics", LogLevel::info),
            (std::vector<std::string>{"diagnostic_run verdict=readyWithGaps profile=citrix_meditech"}));
  const LogRecord* warning = nullptr;
  for (const LogRecord& record : log.records()) {
    if (record.loggerName == "Diagnostics" && record.level == LogLevel::warning) warning = &record;
  }
  // Both conditions must hold before the record and its optional object are dereferenced below.
  ASSERT_NE(warning, nullptr);
  ASSERT_TRUE(warning->object);
  EXPECT_EQ(warning->object->code, std::optional<std::string>("diagnostic_run"));
  EXPECT_EQ(warning->object->context, (LogData{{"source", "diagnostics"},
                                               {"verdict", "readyWithGaps"},
                                               {"selected_profile", "citrix_meditech"},
                                               {"detected_profile", "citrix"}}));
  // Only the last data key is checked, which leaves the entries before it open.
  EXPECT_EQ(warning->object->data.back().first, "is_diagnostic");
  ASSERT_EQ(poster->posted.size(), 1u);
  const std::string event = poster->posted[0].dump();
  // Searches the dumped event for single pieces, so other fields can change without breaking the
  // test.
  EXPECT_NE(event.find("DIAGNOSTIC_RUN"), std::string::npos) << event;
  EXPECT_NE(event.find(R"("source":"diagnostics")"), std::string::npos) << event;
  EXPECT_NE(event.find(R"("run_id":"r1")"), std::string::npos) << event;
}

}  // namespace
}  // namespace app::test
