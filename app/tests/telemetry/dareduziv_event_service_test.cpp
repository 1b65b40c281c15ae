// The tracking-event service: one session id per service, each event
// posted with its envelope and logged without its payload, failures kept
// (the newest 100) with their account for one retry 30 s after the last of
// them.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/auth/track_logout.h"
#include "app/telemetry/dareduziv_event_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_event_poster.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

struct EventWorld {
  RecordedLogging log;
  const AppEnvironment environment{EnvironmentSettings{}};
  std::shared_ptr<RecordingEventPoster> poster = std::make_shared<RecordingEventPoster>();
  FakeScheduler scheduler;
  DetachedTasks tasks;
  // The account signed in.
  std::optional<std::int64_t> account = 42;
  DareduzivEventService service{log.service, environment, [this] { return account; }, poster, scheduler, tasks};

  void track(const std::string& action, base::Json payload = base::Json::object()) {
    service.track(action, payload);
    drain();
  }
  void drain() { uiruntime::testing::waitUntil([&] { return tasks.running() == 0; }); }
  std::size_t count(LogLevel level, std::string_view prefix) const {
    std::size_t n = 0;
    for (const LogRecord& record : const_cast<RecordedLogging&>(log).records()) {
      n += record.level == level && record.loggerName == "DareduzivEvent" && record.message.starts_with(prefix);
    }
    return n;
  }
};

TEST(DareduzivEventServiceTest, OneSessionIdPerServiceLoggedWithTheVersionAtDebug) {
  EventWorld world;
  DareduzivEventService second(world.log.service, world.environment, {}, world.poster, world.scheduler, world.tasks);
  const DareduzivEventService& first = world.service;
  EXPECT_NE(first.appSessionId(), second.appSessionId());
  EXPECT_EQ(first.appSessionId().size(), 36u);
  EXPECT_EQ(first.appSessionId()[14], '4');
  const std::vector<LogRecord>& records = world.log.records();
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[0].message, "App session ID: " + first.appSessionId());
  EXPECT_EQ(records[0].loggerName, "DareduzivEvent");
  EXPECT_EQ(records[0].level, LogLevel::fine);
  EXPECT_EQ(records[1].message, "Using compile-time version: 0.6.82");
}

TEST(DareduzivEventServiceTest, AnEventIsPostedWithItsEnvelopeAndLoggedWithoutItsPayload) {
  EventWorld world;
  world.track("END", {{"dictated_text", "Continue lisinopril 20 mg daily"}, {"duration_ms", 1200}});
  ASSERT_EQ(world.poster->posted.size(), 1u);
  const base::Json& envelope = world.poster->posted[0];
  EXPECT_EQ(envelope["action"], "END");
  EXPECT_EQ(envelope["tag"], "DAREDUZIV_DESKTOP");
  EXPECT_EQ(envelope["tarvik_account_id"], 42);
  EXPECT_EQ(envelope["payload"]["app_session_id"], world.service.appSessionId());
  // A track outside a dictation carries no dictation uuid.
  EXPECT_TRUE(envelope["uuid"].is_null());
  EXPECT_FALSE(envelope["payload"].contains("dareduziv_session_uuid"));
  EXPECT_EQ(world.log.messages("DareduzivEvent", LogLevel::info),
            (std::vector<std::string>{"DAREDUZIV_DESKTOP - END",
                                      "Sending event: DAREDUZIV_DESKTOP to " + world.environment.backendBaseUrl() +
                                          "/v1/track/tarvik_event",
                                      "Event sent: DAREDUZIV_DESKTOP, status: 202"}));
  for (const LogRecord& record : world.log.records()) {
    EXPECT_EQ(record.message.find("lisinopril"), std::string::npos) << record.message;
  }
  EXPECT_TRUE(world.service.buffered().empty());
  EXPECT_FALSE(world.service.retryPending());
}

TEST(DareduzivEventServiceTest, FailedPostsAreKeptAndPostedAgainOnceThirtySecondsAfterTheLast) {
  EventWorld world;
  world.poster->failing = true;
  world.track("FIRST");
  world.scheduler.advance(20s);
  world.track("SECOND");
  EXPECT_EQ(world.service.buffered().size(), 2u);
  EXPECT_EQ(world.count(LogLevel::severe, "Failed to send event DAREDUZIV_DESKTOP: "), 2u);
  EXPECT_EQ(world.count(LogLevel::severe, R"(Response status: 503, body: {"detail": string(4)})"), 2u);
  world.poster->failing = false;
  world.poster->posted.clear();
  // The first failure's timer was replaced by the second's.
  world.scheduler.advance(29s);
  uiruntime::testing::drainEvents();
  EXPECT_TRUE(world.poster->posted.empty());
  world.scheduler.advance(1s);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return world.poster->posted.size() == 2u; }));
  EXPECT_EQ(world.poster->actions(), (std::vector<std::string>{"FIRST", "SECOND"}));
  EXPECT_TRUE(world.service.buffered().empty());
  EXPECT_FALSE(world.service.retryPending());
}

// An event that failed while one account was signed in goes out again for
// that account, whoever signed in since.
TEST(DareduzivEventServiceTest, AFailedEventIsPostedAgainForTheAccountItWasFirstPostedFor) {
  EventWorld world;
  world.poster->failing = true;
  world.track("END", {{"dictated_text", "Continue lisinopril 20 mg daily"}});
  world.account = std::nullopt;
  world.track("LOGOUT");
  world.account = 1003;
  world.poster->failing = false;
  world.poster->posted.clear();
  world.scheduler.advance(30s);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return world.poster->posted.size() == 2u; }));
  EXPECT_EQ(world.poster->posted[0]["action"], "END");
  EXPECT_EQ(world.poster->posted[0]["tarvik_account_id"], 42);
  EXPECT_EQ(world.poster->posted[1]["action"], "LOGOUT");
  EXPECT_TRUE(world.poster->posted[1]["tarvik_account_id"].is_null());
}

TEST(DareduzivEventServiceTest, TheBufferKeepsTheNewestHundredAndARetryThatFailsKeepsThemAgain) {
  EventWorld world;
  world.poster->failing = true;
  for (int i = 0; i < 120; ++i) world.track("E" + std::to_string(i));
  ASSERT_EQ(world.service.buffered().size(), 100u);
  EXPECT_EQ(world.service.buffered().front().action(), "E20");
  EXPECT_EQ(world.service.buffered().back().action(), "E119");
  EXPECT_EQ(world.count(LogLevel::warning, "Event buffer full, dropping oldest event: DAREDUZIV_DESKTOP"), 20u);

  // Still failing: every event goes back in order and the retry is armed.
  world.poster->posted.clear();
  world.scheduler.advance(30s);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return world.poster->posted.size() == 100u; }));
  uiruntime::testing::waitUntil([&] { return world.tasks.running() == 0; });
  EXPECT_EQ(world.service.buffered().size(), 100u);
  EXPECT_EQ(world.service.buffered().front().action(), "E20");
  EXPECT_TRUE(world.service.retryPending());

  world.poster->failing = false;
  world.poster->posted.clear();
  world.scheduler.advance(30s);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return world.poster->posted.size() == 100u; }));
  EXPECT_EQ(world.poster->actions().front(), "E20");
  EXPECT_EQ(world.poster->actions().back(), "E119");
  EXPECT_TRUE(world.service.buffered().empty());
}

TEST(DareduzivEventServiceTest, TrackedEventsCarryTheDictationSessionUntilItsOwnEndClearsIt) {
  EventWorld world;
  EXPECT_EQ(world.service.startDareduzivSession("s-1"), "s-1");
  world.track("DURING");
  // A late end of an older session leaves the current one.
  world.service.endDareduzivSession(std::string("s-0"));
  world.track("AFTER_STALE_END");
  world.service.endDareduzivSession(std::string("s-1"));
  world.track("AFTER_END");
  ASSERT_EQ(world.poster->posted.size(), 3u);
  EXPECT_EQ(world.poster->posted[0]["uuid"], "s-1");
  EXPECT_EQ(world.poster->posted[1]["uuid"], "s-1");
  EXPECT_TRUE(world.poster->posted[2]["uuid"].is_null());
  const std::vector<std::string> debug = world.log.messages("DareduzivEvent", LogLevel::fine);
  for (const char* line : {"Started dictation session: s-1", "Skipping endDareduzivSession for s-0 — current is s-1",
                           "Ended dictation session: s-1"}) {
    EXPECT_NE(std::find(debug.begin(), debug.end(), line), debug.end()) << line;
  }
}

// The sign-out's event never belongs to a dictation session.
TEST(DareduzivEventServiceTest, TheLogoutEventCarriesItsReasonAndNoDictationSession) {
  EventWorld world;
  world.service.startDareduzivSession("s-1");
  trackLogout(world.service, "session_expired");
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return world.poster->posted.size() == 1u; }));
  EXPECT_EQ(world.poster->posted[0]["action"], "LOGOUT");
  EXPECT_EQ(world.poster->posted[0]["payload"]["reason"], "session_expired");
  EXPECT_TRUE(world.poster->posted[0]["uuid"].is_null());
}

TEST(DareduzivEventServiceTest, EachEndOfSessionEventGoesOncePerSessionAndOnlyTheLastUuidIsRemembered) {
  EventWorld world;
  const SessionDiagnostics diagnostics{SessionDiagnosticsFields{}};
  for (const char* uuid : {"A", "A", "B", "A"}) world.service.sendSessionDiagnostics(diagnostics, uuid);
  const SessionStats stats{SessionStatsFields{}};
  for (int i = 0; i < 2; ++i) world.service.trackSessionSummary(10, 1500, "A", stats, 2);
  std::vector<JsonMap> rows;
  for (int i = 0; i < 250; ++i) rows.emplace_back(base::Json{{"session_id", "engine-1"}, {"turn", i}});
  const JsonMap arm{base::Json{{"commit_mode", "word"}, {"turn_lifecycle_telemetry", true}}};
  world.service.sendTurnLifecycle(arm, {}, "A");
  world.service.sendTurnLifecycle(arm, rows, "A");
  world.service.sendTurnLifecycle(arm, rows, "A");
  world.drain();

  EXPECT_EQ(world.poster->actions(),
            (std::vector<std::string>{"SESSION_DIAGNOSTICS", "SESSION_DIAGNOSTICS", "SESSION_DIAGNOSTICS",
                                      "SESSION_SUMMARY", "TURN_LIFECYCLE", "TURN_LIFECYCLE", "TURN_LIFECYCLE"}));
  EXPECT_EQ(world.poster->posted[2]["uuid"], "A");
  EXPECT_EQ(world.count(LogLevel::fine, "SESSION_DIAGNOSTICS already sent for A — skipping"), 1u);
  EXPECT_EQ(world.count(LogLevel::fine, "SESSION_SUMMARY already sent for A — skipping"), 1u);
  EXPECT_EQ(world.count(LogLevel::fine, "TURN_LIFECYCLE already sent for A — skipping"), 1u);
  std::vector<std::size_t> sizes;
  for (std::size_t i = 4; i < 7; ++i) {
    const base::Json& payload = world.poster->posted[i]["payload"];
    sizes.push_back(payload["turns"].size());
    EXPECT_EQ(payload["turn_count"], 250);
    EXPECT_EQ(payload["chunk_count"], 3);
    EXPECT_EQ(payload["chunk_index"], i - 4);
    EXPECT_EQ(payload["commit_mode"], "word");
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 100, 50}));
}

}  // namespace
}  // namespace app::test
