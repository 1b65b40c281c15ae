// The session tracker's end side on its own: what a finished session sends
// and saves, its word count, and the bounded wait for its statistics.
#include "app/dictation/session_tracker_end.h"

#include <algorithm>
#include <array>
#include <stdexcept>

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
  // The flag is shared and not a plain local because the deadline may pass first: this function
  // then returns while the task is still suspended, and the callback that sets the flag later
  // needs it alive.
  auto done = std::make_shared<bool>(false);
  auto watcher = task.then([done] { *done = true; });
  return uiruntime::testing::waitUntil([&] { return *done; });
}

// Builds statistics with one spellcheck audit row per count. The tracker adds the rows up, so {3,
// 4} stands for 7 words. An empty list still gives statistics that are present, unlike
// std::nullopt.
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

// The count is the largest of three sources: the whitespace-separated words of the text, the count
// in the health state, and the sum of the audit rows. For "a b" with health 1 and audit {3, 4}
// that is max(2, 1, 7) = 7.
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

// Holds the parts a SessionTrackerEnd works with, and the tracker end itself. The parts have to be
// declared before it: its initializer calls trackerDeps(), which reads them, and they must still
// exist when it is destroyed.
class TrackerEndTest : public ::testing::Test {
 protected:
  // Opens the session in the tracker, as a real start would, and returns the matching finished
  // one. It starts at time zero and the end side's now() reads 1,500,000 microseconds, hence the
  // 1500 ms in the expectations. Its stats field is a copy of the fixture's future that shares its
  // answer, so a test may call stats.set() before or after this.
  FinishedSession session(std::string text, std::optional<std::string> id = "d-1") {
    if (id) tracker.onSessionStarted(*id, "hotkey");
    return FinishedSession{.text = std::move(text),
                           .pipelineText = "",
                           .startedAt = TimePoint::utc(0),
                           .sessionId = std::move(id),
                           .stats = stats,
                           .trigger = "hotkey"};
  }
  // An event is recorded as its type, a space and its JSON. The space in the prefix makes the type
  // match in full, so a longer type with the same beginning is not counted.
  int events(const std::string& type) const {
    return static_cast<int>(std::count_if(telemetry.events.begin(), telemetry.events.end(),
                                          [&](const std::string& e) { return e.rfind(type + " ", 0) == 0; }));
  }
  // Gives the JSON of the first event of that type, or an empty string when there was none, so a
  // missing event shows up as a failed comparison.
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
  // Unanswered until a test calls set(). Setting std::nullopt is an answer too, "no statistics",
  // and ends the wait; leaving it unset lets the wait run to its limit.
  SessionStatsFuture stats;
  std::vector<std::string> debugLines;
  std::function<std::vector<std::pair<std::string, std::int64_t>>()> appSamples;
  std::vector<std::shared_ptr<SystemCheckSummarySource>> systemChecks;
  TurnLifecycleRows turnRows;
  // Read through a callback when the flags are asked for, so a test can change it without building
  // the tracker again. std::nullopt means that none were recorded.
  std::optional<JsonMap> recordedFlags;
  // The tracker over the fixture's parts; built again by a test that
  // changes the system checks.
  SessionTrackerEndDeps trackerDeps() {
    // The clock drives the waiting and now() gives the end time. They are separate, so advancing
    // the clock leaves durations at 1500 ms. The callbacks and the turn rows point back into the
    // fixture, so a tracker built from this must not outlive it.
    return SessionTrackerEndDeps{
        .tracker = tracker,
        .health = health,
        .telemetry = telemetry,
        .records = records,
        .clock = clock,
        .uuids = uuids,
        .now = [] { return TimePoint::utc(1500000); },
        .logger = logger,
        .debug = [this](std::string_view line) { debugLines.emplace_back(line); },
        .foregroundAppSamples = [this]() -> QCoro::Task<std::vector<std::pair<std::string, std::int64_t>>> {
          co_return appSamples ? appSamples() : std::vector<std::pair<std::string, std::int64_t>>();
        },
        .systemChecks = systemChecks,
        .turnRows = &turnRows,
        .sessionFlags = [this](const std::string&) { return recordedFlags; },
    };
  }
  SessionTrackerEnd end{trackerDeps()};
};

// END reports the 2 words of the text, while the summary, the saved record and the diagnostics
// report 6, the larger sum from the audit. The stop begins before the statistics are set, so it
// has to pause for them and then carry on.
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
  EXPECT_EQ(records.summaries, (std::vector<std::string>{"d-1 10 chars 1500ms 6 words"}));
  ASSERT_EQ(records.saved.size(), 1u);
  EXPECT_EQ(records.saved[0].wordCount, 6);
  EXPECT_EQ(records.saved[0].durationMs, 1500);
  EXPECT_EQ(records.diagnostics, (std::vector<std::string>{"d-1 words=6"}));
  EXPECT_EQ(records.reloads, 1);
  EXPECT_TRUE(logged("Session saved to history (6 words, 1500ms, stats=present)"));
  EXPECT_FALSE(tracker.current().dareduzivId);
}

// The summary counts the transcript as the backend counts text, in UTF-16
// code units: a character beyond the Basic Multilingual Plane is two.
TEST_F(TrackerEndTest, TheSummaryCountsItsCharactersInUtf16Units) {
  // The outer spaces are trimmed before counting: the raw text has 12 units, the trimmed one 10.
  auto stopping = end.onSessionStopped(session(" Pain \U0001F600 \u00E9. "));
  stats.set(statsWithAudit({3}));
  ASSERT_TRUE(awaitTask(std::move(stopping)));
  // "Pain ", two units for the emoji, " ", "é" and ".".
  EXPECT_EQ(records.summaries, (std::vector<std::string>{"d-1 10 chars 1500ms 3 words"}));
}

// Only the dictated text has outer spaces, so comparing the raw strings would call this pair
// different.
TEST_F(TrackerEndTest, FirstInjectIsNotReconciledWhenTheTextsMatchAfterTrimming) {
  FinishedSession finished = session(" Same text ");
  finished.pipelineText = "Same text";
  stats.set(std::nullopt);
  ASSERT_TRUE(awaitTask(end.onSessionStopped(finished)));
  EXPECT_EQ(event("FIRST_INJECT"), R"({"pipeline_text":"Same text","reconciled":false})");
}

// Three spaces trim to nothing, so the stop ends without waiting for statistics. They are never
// set and the clock never advances here, so a wait would keep the task from ending and fail the
// assertion.
TEST_F(TrackerEndTest, AnEmptyTranscriptSendsEventsButSavesNothing) {
  ASSERT_TRUE(awaitTask(end.onSessionStopped(session("   "))));
  EXPECT_EQ(events("END"), 1);
  EXPECT_TRUE(records.saved.empty());
  EXPECT_TRUE(records.diagnostics.empty());
  EXPECT_FALSE(logged("Session stats not received within timeout"));
}

// skipHistory removes the dictated_text field from END, the FIRST_INJECT event and the saved
// record. The counts and the diagnostics remain: "Practice words" is 2 words and 14 characters.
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

// The summary and the diagnostics are filed under the session's id, so without one they are
// skipped. The text is still saved, under the first id from the uuid source.
TEST_F(TrackerEndTest, WithoutASessionIdTheRecordTakesAFreshIdAndNoSummaryOrDiagnostics) {
  stats.set(statsWithAudit({}));
  ASSERT_TRUE(awaitTask(end.onSessionStopped(session("Unknown session", std::nullopt))));
  ASSERT_EQ(records.saved.size(), 1u);
  EXPECT_EQ(records.saved[0].sessionId, "uuid-1");
  EXPECT_TRUE(records.summaries.empty());
  EXPECT_TRUE(records.diagnostics.empty());
}

// The clock goes to 14.9 s, just short of the limit, and then to 15.1 s, just past it. The first
// step shows that nothing is saved early, the second that the session is saved without statistics,
// its 3 words counted from the text alone.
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

// A failed save must not keep the session open: the error is logged with its type and text, and
// the release still happens. The ERROR event carries the caller's message, not the one from the
// history.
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

// A session the history kept on this machine after its save failed is
// posted later: the failure's line says so, whichever way the session
// ended.
TEST_F(TrackerEndTest, AFailedSaveOfAKeptSessionSaysItIsKept) {
  records.failWith = "history down";
  // Lists the ids the history reports as kept. session() opens "d-1" again for each of the three
  // endings, so they all meet the same kept id.
  records.keptLocally = {"d-1"};
  stats.set(std::nullopt);
  ASSERT_TRUE(awaitTask(end.onSessionStopped(session("Kept words"))));
  ASSERT_TRUE(awaitTask(end.onSessionAutoStopped(session("Kept words"), "silence")));
  ASSERT_TRUE(awaitTask(end.onSessionFailed(session("Kept words"), "upstream closed")));
  for (const std::string& line : logger.messages()) EXPECT_EQ(line.find("will not appear"), std::string::npos) << line;
  EXPECT_TRUE(logged("Failed to save session to history (kept on this machine until the server takes it): "
                     "ServerFailure \u2014 history down"));
  EXPECT_TRUE(logged("Failed to save auto-stopped session to history (kept on this machine until the server takes "
                     "it): ServerFailure \u2014 history down"));
  // The failed ending joins type and message with a hyphen, the other two with an em dash. The
  // match is exact, so merging these log lines would have to keep the difference.
  EXPECT_TRUE(logged("Failed to save failed session to history (kept on this machine until the server takes it): "
                     "ServerFailure - history down"));
}

TEST_F(TrackerEndTest, ACancelledSessionIsTrackedAndReleased) {
  session("");
  // Runs to its end within the call, with no task to await. The last argument becomes the event's
  // trigger in place of the "hotkey" the session began with, and the first becomes its reason.
  end.onSessionCancelled(std::string("voice_command"), TimePoint::utc(0), std::string("d-1"), "voice_cancel_flow");
  EXPECT_EQ(event("CANCEL"), R"({"trigger":"voice_cancel_flow","duration_ms":1500,"reason":"voice_command"})");
  EXPECT_FALSE(tracker.current().dareduzivId);
  EXPECT_TRUE(logged("Dareduziv cancelled — not saved to history"));
}

// A system check's keeper of its latest run.
class FixedSystemCheck final : public SystemCheckSummarySource {
 public:
  explicit FixedSystemCheck(std::optional<DiagnosticResultSummary> summary, bool throws = false)
      : summary_(std::move(summary)), throws_(throws) {}
  bool hasSummary() const override {
    if (throws_) throw std::runtime_error("system check store closed");
    return summary_.has_value();
  }
  // May be called only after hasSummary() returned true, since an empty optional must not be
  // dereferenced.
  DiagnosticResultSummary summary() const override { return *summary_; }

 private:
  std::optional<DiagnosticResultSummary> summary_;
  bool throws_;
};

class TrackerDiagnosticsTest : public TrackerEndTest {
 protected:
  // A stopped session whose statistics arrive at once; the diagnostics
  // are what the record heard.
  void stopWith(std::optional<SessionStats> arrived) {
    // The answer has to be there before the stop: nothing sets it later and the clock stands
    // still, so the wait would not end.
    stats.set(std::move(arrived));
    ASSERT_TRUE(awaitTask(end.onSessionStopped(session("Three spoken words"))));
  }
  std::vector<test::LogEntry> warnings() const { return logger.at(test::LogEntry::Level::warning); }
  bool debugged(const std::string& line) const {
    return std::find(debugLines.begin(), debugLines.end(), line) != debugLines.end();
  }
};

// The word count is 9, the audit's 4 + 5, which beats the 3 words of the text. The harvest counts
// rows by status, so "noop" does not add to ok.
TEST_F(TrackerDiagnosticsTest, TheRecordCarriesTheHarvestTheWordCountAndTheDuration) {
  SessionStatsFields fields;
  fields.spellcheckAudit = List<JsonMap>({JsonMap(base::Json{{"word_count", 4}, {"status", "ok"}}),
                                          JsonMap(base::Json{{"word_count", 5}, {"status", "noop"}})});
  fields.postEditRequestCount = 3;
  stopWith(SessionStats(std::move(fields)));
  ASSERT_EQ(records.diagnosed.size(), 1u);
  const SessionHealthState& sent = records.diagnosed[0];
  ASSERT_TRUE(sent->statsHarvest);
  EXPECT_EQ((*sent->statsHarvest)->bpeServerRequestCount, 3);
  EXPECT_EQ((*(*sent->statsHarvest)->spellcheck)->ok, 1);
  EXPECT_EQ(sent->wordCount, 9);
  EXPECT_EQ(sent->durationMs, 1500);
  EXPECT_TRUE(warnings().empty());
}

// Three separate fields of the statistics each raise a warning of their own. The lists are
// compared in order: noise cancellation, drops, failover.
TEST_F(TrackerDiagnosticsTest, TheStatisticsWarnOfNoiseCancellationDropsAndFailover) {
  // Each warning: its message, code and data map (what cloud logging gets).
  struct Warning {
    std::string message;
    std::string code;
    LogValues data;
    bool operator==(const Warning&) const = default;
  };
  const Warning krisp{"Krisp noise cancellation failed to initialize — session ran without noise suppression",
                      "engine_krisp_init_failed",
                      {{"dareduziv_session_uuid", std::string("d-1")}}};
  const auto failover = [](std::string target, std::int64_t attempts, std::string message) {
    return Warning{"STT provider failover (reason=" + target + ")",
                   "stt_provider_failover",
                   {{"dareduziv_session_uuid", std::string("d-1")}, {"attempts", attempts}, {"message", message}}};
  };
  struct Case {
    const char* name;
    std::optional<base::Json> krisp;
    std::int64_t drops;
    std::optional<base::Json> failover;
    std::vector<Warning> warnings;
  };
  // Missing parts of a failover block have defaults: target "unknown", 0 attempts, an empty
  // message. A target that is a number counts as missing, and an empty block raises no warning.
  const std::array cases{
      Case{"all three", base::Json{{"status", "init_failed"}}, 2,
           base::Json{{"to_provider", "mistral"}, {"attempts", 2}, {"message", "socket closed"}},
           {krisp,
            {"DEZ holdback dropped pure incomplete command prefix(es) — speech was not injected as note text",
             "dez_pure_incomplete_command_dropped",
             {{"dareduziv_session_uuid", std::string("d-1")}, {"drop_count", std::int64_t{2}}}},
            failover("mistral", 2, "socket closed")}},
      Case{"failover without a target", base::Json{{"status", "ok"}}, 0, base::Json{{"attempts", 1}},
           {failover("unknown", 1, "")}},
      Case{"a target that is no text", std::nullopt, 0, base::Json{{"to_provider", 5}}, {failover("unknown", 0, "")}},
      Case{"an empty failover block", std::nullopt, 0, base::Json::object(), {}},
  };
  for (const Case& c : cases) {
    SessionStatsFields fields;
    if (c.krisp) fields.krispStats = JsonMap(*c.krisp);
    fields.dezPureIncompleteCommandDrops = c.drops;
    if (c.failover) fields.sttProviderFailover = JsonMap(*c.failover);
    // Each case needs both resets: the earlier warnings would be counted again, and the earlier
    // future already holds an answer. The new future must be in place before stopWith(), because
    // session() copies it.
    logger.clear();
    stats = SessionStatsFuture();
    stopWith(SessionStats(std::move(fields)));
    std::vector<Warning> logged;
    for (const test::LogEntry& entry : warnings()) {
      EXPECT_EQ(entry.tag, "SessionTracker") << c.name;
      logged.push_back({entry.message, entry.code, entry.values});
    }
    EXPECT_EQ(logged, c.warnings) << c.name;
  }
}

TEST_F(TrackerDiagnosticsTest, ForegroundApplicationsAndTheSystemCheckJoinTheRecord) {
  // The sample with an empty name is left out of the record, so two samples become one.
  appSamples = [] { return std::vector<std::pair<std::string, std::int64_t>>{{"epic.exe", 4}, {"", 2}}; };
  // The first check has nothing to report and is passed over; the summary of the second is used.
  systemChecks = {std::make_shared<FixedSystemCheck>(std::nullopt),
                  std::make_shared<FixedSystemCheck>(DiagnosticResultSummary({.passed = 5, .failed = 1}))};
  SessionTrackerEnd withChecks(trackerDeps());
  stats.set(std::nullopt);
  ASSERT_TRUE(awaitTask(withChecks.onSessionStopped(session("Into the chart"))));
  ASSERT_EQ(records.diagnosed.size(), 1u);
  const Map<Text, std::int64_t>& samples = records.diagnosed[0]->targetAppSamples;
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(*samples.find(U"epic.exe"), 4);
  EXPECT_EQ(records.systemChecks[0], DiagnosticResultSummary({.passed = 5, .failed = 1}));
  EXPECT_FALSE(records.diagnosed[0]->statsHarvest);
}

// Samples and system checks are extras: when both throw, each is left empty, and the record, with
// its word count of 2, and the history save still go ahead.
TEST_F(TrackerDiagnosticsTest, FailingSamplesOrSystemChecksStillSendTheRecord) {
  appSamples = []() -> std::vector<std::pair<std::string, std::int64_t>> {
    throw std::runtime_error("datasource gone");
  };
  systemChecks = {std::make_shared<FixedSystemCheck>(DiagnosticResultSummary({.passed = 1}), true)};
  SessionTrackerEnd failing(trackerDeps());
  stats.set(std::nullopt);
  ASSERT_TRUE(awaitTask(failing.onSessionStopped(session("Still sent"))));
  ASSERT_EQ(records.diagnosed.size(), 1u);
  EXPECT_TRUE(records.diagnosed[0]->targetAppSamples.empty());
  EXPECT_EQ(records.diagnosed[0]->wordCount, 2);
  EXPECT_FALSE(records.systemChecks[0]);
  EXPECT_EQ(records.saved.size(), 1u);
}

// Flags recorded for the session decide first, even when they say no and the rows say yes. The
// rows' own flags count when nothing was recorded, and with no flag in either place the rows stay
// local.
TEST_F(TrackerDiagnosticsTest, TurnRowsGoOutOnlyWhenTheSessionsFlagsAskAndLeaveTheStoreEitherWay) {
  struct Case {
    const char* name;
    std::optional<base::Json> recorded;
    base::Json rowFlags;
    bool sent;
  };
  const std::array cases{
      Case{"recorded flags on", base::Json{{"turn_lifecycle_telemetry", true}}, base::Json::object(), true},
      Case{"recorded flags off over rows that ask", base::Json{{"turn_lifecycle_telemetry", false}},
           base::Json{{"commit_mode", "turn"}, {"turn_lifecycle_telemetry", true}}, false},
      Case{"the rows' flags on", std::nullopt, base::Json{{"force_policy", "fast"}, {"turn_lifecycle_telemetry", true}},
           true},
      Case{"the rows carry no flag", std::nullopt, base::Json{{"commit_mode", "turn"}}, false},
  };
  for (const Case& c : cases) {
    records.turnLifecycles.clear();
    debugLines.clear();
    recordedFlags = c.recorded ? std::optional(JsonMap(*c.recorded)) : std::nullopt;
    // Two rows per case: they leave in a single send, or the debug line counts them as 2 turns.
    for (int turn = 0; turn < 2; ++turn) {
      base::Json row = c.rowFlags;
      row["session_id"] = "d-1";
      row["turn"] = turn;
      turnRows.record(JsonMap(std::move(row)));
    }
    end.sendTurnLifecycleIfEnabled("d-1");
    EXPECT_EQ(records.turnLifecycles.size(), c.sent ? 1u : 0u) << c.name;
    EXPECT_EQ(debugged("Turn lifecycle rows kept local for d-1 (telemetry flag off, 2 turns)"), !c.sent) << c.name;
    // take() hands rows out and removes them, so an empty result here shows that they were already
    // gone, sent or not.
    EXPECT_TRUE(turnRows.take("d-1").empty()) << c.name;
  }
  // A session without rows sends nothing and says nothing.
  debugLines.clear();
  end.sendTurnLifecycleIfEnabled("d-2");
  EXPECT_TRUE(debugLines.empty());
}

TEST(TurnLifecycleRowsTest, RowsAreKeptPerSessionWithinTheirLimits) {
  TurnLifecycleRows rows;
  const auto row = [](const std::string& session) { return JsonMap(base::Json{{"session_id", session}}); };
  // This row and the next name no session; the results below must be the same as without them.
  rows.record(JsonMap(base::Json{{"turn", 1}}));
  rows.record(JsonMap(base::Json{{"session_id", ""}}));
  // The <= writes one row more than a session may hold, so s0 is full when the others arrive.
  for (std::size_t i = 0; i <= TurnLifecycleRows::kRowsPerSession; ++i) rows.record(row("s0"));
  // s0 to s8 are nine sessions; s1 still being there shows that just one was evicted.
  for (int session = 1; session <= 8; ++session) rows.record(row("s" + std::to_string(session)));
  // The ninth session evicted the first one seen.
  EXPECT_TRUE(rows.take("s0").empty());
  EXPECT_EQ(rows.take("s1").size(), 1u);
  EXPECT_EQ(rows.take("s8").size(), 1u);

  TurnLifecycleRows capped;
  for (std::size_t i = 0; i <= TurnLifecycleRows::kRowsPerSession; ++i) capped.record(row("s"));
  EXPECT_EQ(capped.take("s").size(), TurnLifecycleRows::kRowsPerSession);
}

// The second row supplies "fast" and "m2"; the "turn" of the third row is not used, and
// commit_mode stays null.
TEST(TurnLifecycleRowsTest, FlagsComeFromTheFirstRowThatCarriesThem) {
  const std::vector<JsonMap> rows{
      JsonMap(base::Json{{"session_id", "s"}, {"commit_mode", nullptr}}),
      JsonMap(base::Json{{"session_id", "s"}, {"force_policy", "fast"}, {"stt_model", "m2"}}),
      JsonMap(base::Json{{"session_id", "s"}, {"commit_mode", "turn"}}),
  };
  // A row's force_policy comes out as force_endpoint_policy, and flags without a value are written
  // as null. The text is compared whole, so the order of the keys matters too.
  EXPECT_EQ(flagsFromTurnRows(rows).get().dump(),
            R"({"commit_mode":null,"force_endpoint_policy":"fast","turn_protocol_v2":null,"confirm_turn_head":null,)"
            R"("stt_model":"m2","medical_mode":null,"turn_lifecycle_telemetry":null})");
  // Rows that carry no flag give an empty map, not one full of nulls.
  EXPECT_TRUE(flagsFromTurnRows({JsonMap(base::Json{{"turn", 1}})}).empty());
}

}  // namespace
}  // namespace app
