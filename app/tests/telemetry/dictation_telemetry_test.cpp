// A dictation's tracking events as the tracking endpoint receives them,
// over the real event service: which events a session sends, that none of
// them but END's transcript and FIRST_INJECT's typed text carries a word
// of the dictation, and the usage analytics of a finished and a failed
// session.
#include "app/telemetry/dictation_telemetry.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/telemetry/dareduziv_event_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/dictation/session_tracker_end.h"
#include "app/dictation/system_check_summaries.h"
#include "app/telemetry/analytics.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_analytics.h"
#include "app/tests/core/fakes/recording_event_poster.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/core/fakes/stepped_clock.h"
#include "app/tests/dictation/fakes/scripted_dictation_services.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

// "<name> <properties>" of each analytics event.
std::vector<std::string> trackedOf(const RecordingAnalytics& analytics) {
  std::vector<std::string> out;
  for (const auto& [name, properties] : analytics.events) out.push_back(name + " " + properties.dump());
  return out;
}

// Nothing kept in a history; the events go on.
class EventsOnlyRecords final : public SessionRecords {
 public:
  explicit EventsOnlyRecords(SessionEvents& events) : events_(events) {}
  QCoro::Task<Outcome<Unit>> saveDareduziv(SessionHistoryRecord) override { return doneOutcome(); }
  bool keptForLater(const std::string&) override { return false; }
  void reloadHistoryList() override {}
  void maybeShowRatingNudge(std::int64_t, const std::string&, std::int64_t) override {}
  void trackDareduzivCompleted(std::int64_t durationMs, std::int64_t words) override {
    events_.trackDareduzivCompleted(durationMs, words);
  }
  void trackSessionSummary(std::int64_t characters, std::int64_t durationMs, const std::string& id,
                           const SessionStats& stats, std::int64_t words) override {
    events_.trackSessionSummary(characters, durationMs, id, stats, words);
  }
  void sendSessionDiagnostics(const std::string& id, const SessionHealthState& health,
                              const std::optional<DiagnosticResultSummary>& check) override {
    events_.sendSessionDiagnostics(id, health, check);
  }
  void sendTurnLifecycle(const JsonMap& flags, const std::vector<JsonMap>& rows, const std::string& id) override {
    events_.sendTurnLifecycle(flags, rows, id);
  }

 private:
  SessionEvents& events_;
};

bool awaitTask(QCoro::Task<> task) {
  auto done = std::make_shared<bool>(false);
  auto watcher = task.then([done] { *done = true; });
  return uiruntime::testing::waitUntil([&] { return *done; });
}

// Every text inside `value` with the path of keys that leads to it.
void textsIn(const base::Json& value, const std::string& path, std::vector<std::pair<std::string, std::string>>& out) {
  if (value.is_string()) {
    out.emplace_back(path, value.get<std::string>());
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.items()) textsIn(member, path + "." + key, out);
  } else if (value.is_array()) {
    for (const base::Json& member : value) textsIn(member, path + "[]", out);
  }
}

struct TelemetryWorld {
  RecordedLogging log;
  const AppEnvironment environment{EnvironmentSettings{}};
  std::shared_ptr<RecordingEventPoster> poster = std::make_shared<RecordingEventPoster>();
  FakeScheduler scheduler;
  DetachedTasks tasks;
  DareduzivEventService service{log.service, environment, [] { return std::optional<std::int64_t>(7); },
                                poster,      scheduler,   tasks};
  RecordingAnalytics analytics;
  std::shared_ptr<SteppedClock> wallClock = std::make_shared<SteppedClock>();
  EventDictationTelemetry telemetry{
      DictationTelemetryDeps{.events = service,
                             .analytics = analytics,
                             .machineId = [] { return std::string("machine-1"); },
                             .showWarning = {},
                             .cloudLogSession = {},
                             .clock = wallClock}};
  DareduzivSessionEvents sessionEvents{service, analytics};
  EventsOnlyRecords records{sessionEvents};
  FakeEngineClock clock;
  SessionHealthNotifier health;
  SessionTracker tracker{health, telemetry, [] { return TimePoint::utc(0); }};
  CountingUuids uuids;
  CapturingLogger logger;
  TurnLifecycleRows turnRows;
  // The system check's and the onboarding check's results; none: never ran.
  std::optional<List<DiagnosticCheckResult>> systemCheck;
  std::optional<List<DiagnosticCheckResult>> onboardingCheck;
  SessionTrackerEnd end{SessionTrackerEndDeps{.tracker = tracker,
                                              .health = health,
                                              .telemetry = telemetry,
                                              .records = records,
                                              .clock = clock,
                                              .uuids = uuids,
                                              .now = [] { return TimePoint::utc(90'000'000); },
                                              .logger = logger,
                                              .debug = [](std::string_view) {},
                                              .foregroundAppSamples = {},
                                              .systemChecks = {std::make_shared<CheckResultsSummary>([this] {
                                                                 return systemCheck;
                                                               }),
                                                               std::make_shared<CheckResultsSummary>([this] {
                                                                 return onboardingCheck;
                                                               })},
                                              .turnRows = &turnRows,
                                              .sessionFlags = {}}};

  void drain() { uiruntime::testing::waitUntil([&] { return tasks.running() == 0; }); }
};

constexpr const char* kDictated = "Continue lisinopril twenty milligrams daily.";

SessionStats statsNamingTheWords() {
  SessionStatsFields fields;
  fields.rawSttText = U"continue lisinopril twenty milligrams daily";
  fields.postEditRequestCount = 2;
  fields.spellcheckAudit = List<JsonMap>({JsonMap(base::parse_json(
      R"({"status": "ok", "input_text": "lisinoprill", "output_text": "lisinopril", "word_count": 5,
          "corrections": [{"from": "lisinoprill", "to": "lisinopril"}], "latency_ms": 40})"))});
  fields.cutMarks = JsonMap(base::Json{{"placed", 1}, {"last_word", "daily"}});
  return SessionStats(std::move(fields));
}

TEST(DictationTelemetryTest, OnlyTheTwoNamedFieldsCarryTheDictationOut) {
  TelemetryWorld world;
  world.tracker.onSessionStarted("d-1", "hotkey");
  world.turnRows.record(JsonMap(base::Json{
      {"session_id", "d-1"}, {"commit_mode", "word"}, {"turn_lifecycle_telemetry", true}, {"words", 5}}));
  SessionStatsFuture stats;
  auto stopping = world.end.onSessionStopped(FinishedSession{.text = kDictated,
                                                             .skipHistory = false,
                                                             .pipelineText = "Continue lisinopril 20 mg daily",
                                                             .startedAt = TimePoint::utc(0),
                                                             .sessionId = "d-1",
                                                             .stats = stats,
                                                             .trigger = "hotkey"});
  stats.set(statsNamingTheWords());
  ASSERT_TRUE(awaitTask(std::move(stopping)));
  world.drain();

  EXPECT_EQ(world.poster->actions(), (std::vector<std::string>{"START", "END", "FIRST_INJECT", "SESSION_SUMMARY",
                                                                "SESSION_DIAGNOSTICS", "TURN_LIFECYCLE"}));
  for (const base::Json& envelope : world.poster->posted) {
    EXPECT_EQ(envelope["uuid"], "d-1") << envelope["action"];
    std::vector<std::pair<std::string, std::string>> texts;
    textsIn(envelope, "", texts);
    for (const auto& [path, text] : texts) {
      const bool named = (envelope["action"] == "END" && path == ".payload.dictated_text") ||
                         (envelope["action"] == "FIRST_INJECT" && path == ".payload.pipeline_text");
      if (named) continue;
      for (const char* word : {"lisinopril", "milligrams", "daily"}) {
        EXPECT_EQ(text.find(word), std::string::npos) << envelope["action"] << path << ": " << text;
      }
    }
  }
  EXPECT_EQ(world.poster->posted[1]["payload"]["dictated_text"], kDictated);
  EXPECT_EQ(world.poster->posted[2]["payload"]["reconciled"], true);
  const base::Json& diagnostics = world.poster->posted[4]["payload"];
  EXPECT_EQ(diagnostics["schema_version"], 3);
  EXPECT_EQ(diagnostics["spellcheck_corrections_applied"], 1);
  EXPECT_EQ(diagnostics["word_count"], 5);
  EXPECT_EQ(world.poster->posted[0]["payload"]["machine_id"], "machine-1");
  EXPECT_EQ(trackedOf(world.analytics), (std::vector<std::string>{
                                         R"(dareduzivCompleted {"mode":"startStop","duration_ms":90000,"word_count":5})"}));
  // The session ended with its own events.
  EXPECT_FALSE(world.service.currentDareduzivSession());
}

DiagnosticCheckResult checkResult(const char* id, DiagnosticCheckStatus status) {
  return DiagnosticCheckResult({.id = toText(id), .group = DiagnosticCheckGroup::connection, .status = status,
                                .durationMs = 10, .detailCode = {}, .detailMessage = {}, .metrics = {}});
}

// The diagnostics of a session carry the counts of the latest system check
// that ran: the system check's own first, else the onboarding check's.
TEST(DictationTelemetryTest, TheDiagnosticsCarryTheLatestSystemCheckSummary) {
  struct Case {
    const char* name;
    std::optional<List<DiagnosticCheckResult>> systemCheck;
    std::optional<List<DiagnosticCheckResult>> onboardingCheck;
    std::optional<base::Json> expected;
  };
  const List<DiagnosticCheckResult> ran({checkResult("engine_process", DiagnosticCheckStatus::pass),
                                         checkResult("websocket", DiagnosticCheckStatus::fail),
                                         checkResult("citrix_ping", DiagnosticCheckStatus::skipped)});
  const List<DiagnosticCheckResult> onboarding({checkResult("stt_socket", DiagnosticCheckStatus::fail)});
  const Case cases[] = {
      {"no check ran", std::nullopt, std::nullopt, std::nullopt},
      {"the system check's", ran, onboarding,
       base::Json{{"passed", 1}, {"warned", 0}, {"failed", 1}, {"skipped", 1}}},
      {"the onboarding check's when the system check has no results", List<DiagnosticCheckResult>{}, onboarding,
       base::Json{{"passed", 0}, {"warned", 0}, {"failed", 1}, {"skipped", 0}}},
  };
  for (const Case& c : cases) {
    TelemetryWorld world;
    world.systemCheck = c.systemCheck;
    world.onboardingCheck = c.onboardingCheck;
    world.tracker.onSessionStarted("d-3", "hotkey");
    SessionStatsFuture stats;
    stats.set(std::nullopt);
    ASSERT_TRUE(awaitTask(world.end.onSessionStopped(FinishedSession{.text = "Chest clear.",
                                                                     .skipHistory = false,
                                                                     .pipelineText = "Chest clear.",
                                                                     .startedAt = TimePoint::utc(0),
                                                                     .sessionId = "d-3",
                                                                     .stats = stats,
                                                                     .trigger = "hotkey"})))
        << c.name;
    world.drain();
    std::optional<base::Json> sent;
    for (const base::Json& envelope : world.poster->posted) {
      if (envelope["action"] == "SESSION_DIAGNOSTICS") sent = envelope["payload"];
    }
    ASSERT_TRUE(sent.has_value()) << c.name;
    if (c.expected) {
      EXPECT_EQ(sent->value("system_check_summary", base::Json()), *c.expected) << c.name;
    } else {
      EXPECT_FALSE(sent->contains("system_check_summary")) << c.name;
    }
  }
}

TEST(DictationTelemetryTest, AFailedSessionCountsAnErrorAndSendsItForTheCurrentSession) {
  TelemetryWorld world;
  world.tracker.onSessionStarted("d-2", "hotkey");
  SessionStatsFuture stats;
  stats.set(std::nullopt);
  ASSERT_TRUE(awaitTask(world.end.onSessionFailed(FinishedSession{.text = "",
                                                                  .skipHistory = false,
                                                                  .pipelineText = "",
                                                                  .startedAt = TimePoint::utc(0),
                                                                  .sessionId = "d-2",
                                                                  .stats = stats,
                                                                  .trigger = "hotkey"},
                                                  "Lost connection to the dictation service. Please try again.")));
  world.drain();
  EXPECT_EQ(world.poster->actions(), (std::vector<std::string>{"START", "ERROR"}));
  EXPECT_EQ(world.poster->posted[1]["uuid"], "d-2");
  EXPECT_EQ(world.poster->posted[1]["payload"]["error_type"], "stt_terminal_failure");
  EXPECT_EQ(trackedOf(world.analytics),
            (std::vector<std::string>{R"(dareduzivError {"error_type":"stt_terminal_failure"})"}));
  // The event is made here, at the dictation's own time.
  ASSERT_EQ(world.analytics.madeEvents.size(), 1u);
  EXPECT_EQ(world.analytics.madeEvents[0]->type, AnalyticsEventType::dareduzivError);
  EXPECT_EQ(world.analytics.madeEvents[0]->timestamp, world.wallClock->time);
}

}  // namespace
}  // namespace app::test
