// The session tracker's end side on its own: what a finished session sends
// and saves, its word count, and the bounded wait for its statistics.
#include "app/dictation/session_tracker_end.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/scripted_session_edges.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until the task ends; false when the deadline passed.
bool awaitTask(QCoro::Task<> task) {
  auto done = std::make_shared<bool>(false);
  auto watcher = task.then([done] { *done = true; });
  return uiruntime::testing::waitUntil([&] { return *done; });
}

SessionStats statsWithAudit(std::vector<int> wordCounts) {
  SessionStatsFields fields;
  std::vector<JsonMap> rows;
  for (int words : wordCounts) rows.emplace_back(base::Json{{"word_count", words}});
  fields.spellcheckAudit = List<JsonMap>(std::move(rows));
  fields.llmRequestCount = 1;
  return SessionStats(std::move(fields));
}

SessionHealthState healthWithWords(std::optional<std::int64_t> words) {
  SessionHealthStateFields fields;
  fields.wordCount = words;
  return SessionHealthState(std::move(fields));
}

TEST(EffectiveWordCountTest, TheLargestOfTextHealthAndAudit) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> health;
    std::vector<int> audit;
    std::int64_t expected;
  };
  for (const Case& c : {Case{"one two three", 5, {4}, 5}, Case{"  one two three  ", std::nullopt, {}, 3},
                        Case{"", std::nullopt, {}, 0}, Case{"a b", 1, {3, 4}, 7}, Case{"a\tb\n c", 0, {}, 3}}) {
    EXPECT_EQ(effectiveWordCount(c.text, healthWithWords(c.health), statsWithAudit(c.audit)), c.expected) << c.text;
  }
  EXPECT_EQ(effectiveWordCount("one two", healthWithWords(std::nullopt)), 2);
}

class TrackerEndTest : public ::testing::Test {
 protected:
  FinishedSession session(std::string text, std::optional<std::string> id = "d-1") {
    if (id) tracker.onSessionStarted(*id, "hotkey");
    return FinishedSession{.text = std::move(text),
                           .pipelineText = "",
                           .startedAt = TimePoint::utc(0),
                           .sessionId = std::move(id),
                           .stats = stats,
                           .trigger = "hotkey"};
  }
  int events(const std::string& type) const {
    return static_cast<int>(std::count_if(telemetry.events.begin(), telemetry.events.end(),
                                          [&](const std::string& e) { return e.rfind(type + " ", 0) == 0; }));
  }
  std::string event(const std::string& type) const {
    for (const std::string& e : telemetry.events) {
      if (e.rfind(type + " ", 0) == 0) return e.substr(type.size() + 1);
    }
    return {};
  }
  bool logged(const std::string& message) const {
    const auto all = logger.messages();
    return std::find(all.begin(), all.end(), message) != all.end();
  }

  test::FakeEngineClock clock;
  SessionHealthNotifier health;
  test::RecordingTelemetry telemetry;
  SessionTracker tracker{health, telemetry, [] { return TimePoint::utc(0); }};
  test::RecordingSessionRecords records;
  test::CountingUuids uuids;
  test::CapturingLogger logger;
  SessionStatsFuture stats;
  SessionTrackerEnd end{SessionTrackerEndDeps{.tracker = tracker,
                                              .health = health,
                                              .telemetry = telemetry,
                                              .records = records,
                                              .clock = clock,
                                              .uuids = uuids,
                                              .now = [] { return TimePoint::utc(1500000); },
                                              .logger = logger}};
};

TEST_F(TrackerEndTest, AStoppedSessionSendsItsEventsWaitsForItsStatisticsAndIsSaved) {
  FinishedSession finished = session("Two words.");
  finished.pipelineText = "Two words";
  auto stopping = end.onSessionStopped(finished);
  stats.set(statsWithAudit({6}));
  ASSERT_TRUE(awaitTask(std::move(stopping)));
  EXPECT_EQ(event("END"),
            R"({"trigger":"hotkey","duration_ms":1500,"word_count":2,"character_count":10,"dictated_text":"Two words."})");
  // The typed chunks were reconciled into the final text.
  EXPECT_EQ(event("FIRST_INJECT"), R"({"pipeline_text":"Two words","reconciled":true})");
  EXPECT_EQ(events("SESSION_SUMMARY"), 1);
  ASSERT_EQ(records.saved.size(), 1u);
  EXPECT_EQ(records.saved[0].wordCount, 6);
  EXPECT_EQ(records.saved[0].durationMs, 1500);
  EXPECT_EQ(records.diagnostics, (std::vector<std::string>{"d-1 words=6"}));
  EXPECT_EQ(records.reloads, 1);
  EXPECT_TRUE(logged("Session saved to history (6 words, 1500ms, stats=present)"));
  EXPECT_FALSE(tracker.current().dareduzivId);
}

TEST_F(TrackerEndTest, FirstInjectIsNotReconciledWhenTheTextsMatchAfterTrimming) {
  FinishedSession finished = session(" Same text ");
  finished.pipelineText = "Same text";
  stats.set(std::nullopt);
  ASSERT_TRUE(awaitTask(end.onSessionStopped(finished)));
  EXPECT_EQ(event("FIRST_INJECT"), R"({"pipeline_text":"Same text","reconciled":false})");
}

TEST_F(TrackerEndTest, AnEmptyTranscriptSendsEventsButSavesNothing) {
  ASSERT_TRUE(awaitTask(end.onSessionStopped(session("   "))));
  EXPECT_EQ(events("END"), 1);
  EXPECT_TRUE(records.saved.empty());
  EXPECT_TRUE(records.diagnostics.empty());
  EXPECT_FALSE(logged("Session stats not received within timeout"));
}

TEST_F(TrackerEndTest, AnInAppOrTourSessionKeepsItsTextOutOfTrackingAndHistory) {
  FinishedSession finished = session("Practice words");
  finished.skipHistory = true;
  finished.pipelineText = "Practice words";
  stats.set(std::nullopt);
  ASSERT_TRUE(awaitTask(end.onSessionStopped(finished)));
  EXPECT_EQ(event("END"), R"({"trigger":"hotkey","duration_ms":1500,"word_count":2,"character_count":14})");
  EXPECT_EQ(events("FIRST_INJECT"), 0);
  EXPECT_TRUE(records.saved.empty());
  EXPECT_EQ(records.diagnostics.size(), 1u);
}

TEST_F(TrackerEndTest, WithoutASessionIdTheRecordTakesAFreshIdAndNoSummaryOrDiagnostics) {
  stats.set(statsWithAudit({}));
  ASSERT_TRUE(awaitTask(end.onSessionStopped(session("Unknown session", std::nullopt))));
  ASSERT_EQ(records.saved.size(), 1u);
  EXPECT_EQ(records.saved[0].sessionId, "uuid-1");
  EXPECT_EQ(events("SESSION_SUMMARY"), 0);
  EXPECT_TRUE(records.diagnostics.empty());
}

TEST_F(TrackerEndTest, StatisticsThatNeverComeAreGivenUpAfterFifteenSeconds) {
  auto stopping = end.onSessionStopped(session("Waiting for stats"));
  clock.advance(14900ms);
  EXPECT_TRUE(records.saved.empty());
  clock.advance(200ms);
  ASSERT_TRUE(awaitTask(std::move(stopping)));
  EXPECT_TRUE(logged("Session stats not received within timeout"));
  ASSERT_EQ(records.saved.size(), 1u);
  EXPECT_FALSE(records.saved[0].stats);
  EXPECT_TRUE(logged("Session saved to history (3 words, 1500ms, stats=null)"));
}

TEST_F(TrackerEndTest, ASaveFailureIsLoggedWithItsKindAndTheSessionIsStillReleased) {
  records.failWith = "history down";
  stats.set(std::nullopt);
  ASSERT_TRUE(awaitTask(end.onSessionFailed(session("Lost words"), "upstream closed")));
  EXPECT_TRUE(logged("Failed to save failed session to history (dictation will not appear in DB): ServerFailure - "
                     "history down"));
  EXPECT_EQ(event("ERROR"),
            R"({"error_type":"stt_terminal_failure","error_message":"upstream closed","trigger":"hotkey"})");
  EXPECT_FALSE(tracker.current().dareduzivId);
}

TEST_F(TrackerEndTest, ACancelledSessionIsTrackedAndReleased) {
  session("");
  end.onSessionCancelled(std::string("voice_command"), TimePoint::utc(0), std::string("d-1"), "voice_cancel_flow");
  EXPECT_EQ(event("CANCEL"), R"({"trigger":"voice_cancel_flow","duration_ms":1500,"reason":"voice_command"})");
  EXPECT_FALSE(tracker.current().dareduzivId);
  EXPECT_TRUE(logged("Dareduziv cancelled — not saved to history"));
}

}  // namespace
}  // namespace app
