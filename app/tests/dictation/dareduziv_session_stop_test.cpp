// The stop of a dictation session over the real engine link client: the
// test plays the engine (pipeline.stopped, session.stats) on the fake
// clock and reads what the tracker filed.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/session_end_fixture.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using uiruntime::testing::drainEvents;

class SessionStopTest : public test::SessionEndFixture {
 protected:
  // Starts the stop; the task is awaited by the caller.
  QCoro::Task<Outcome<Unit>> stopping(std::string trigger = "hotkey") { return controller->runStop(trigger); }
  // A hotkey start whose "session.start" the engine has not answered yet.
  QCoro::Task<Outcome<Unit>> startAwaitingReply() {
    engine.connect();
    auto starting = controller->start({.trigger = "hotkey"});
    EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return !engine.unanswered("session.start").empty(); }));
    return starting;
  }
  void commit(const std::string& session, const std::string& id, const std::string& text, int turn = 0) {
    base::Json payload{{"commit_id", id}, {"text", text}, {"session_id", session}};
    if (turn > 0) payload["turn_order"] = turn;
    engine.event("inject.commit", payload);
  }
  std::size_t acks(const std::string& id) const {
    const auto all = engine.sent("inject.ack");
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const base::Json& ack) { return ack.value("commit_id", "") == id; }));
  }
};

TEST_F(SessionStopTest, AStopWhileIdleOrStoppingReturnsAtOnceAndLogsNothing) {
  for (const Status status : {Status::idle, Status::stopping}) {
    controller->updateState([status](const DareduzivState& s) {
      DareduzivState next = s.copyWith();
      next.status = status;
      return next;
    });
    logger.clear();
    const auto result = awaitTask(stopping());
    ASSERT_TRUE(result && result->ok());
    EXPECT_TRUE(logger.messages().empty()) << memberName(status);
    EXPECT_TRUE(engine.sent("session.stop").empty());
  }
}

TEST_F(SessionStopTest, AStopDrainsTheEngineSavesTheSessionWithItsStatisticsAndEndsIdle) {
  const std::string id = startSession();
  setTranscript("Patient is stable.", 2);
  auto stop = stopping();
  drainEvents();
  EXPECT_EQ(state().status, Status::stopping);
  ASSERT_EQ(engine.sent("session.stop").size(), 1u);
  EXPECT_TRUE(controller->stopDrainPending());
  EXPECT_TRUE(called("pad session stopped"));
  EXPECT_TRUE(called("learning session-end"));
  // Another session's figures are not this one's.
  engineStats("other-session", 99);
  engineStopped(id);
  engineStats(id, 3);
  const auto result = awaitTask(std::move(stop));
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(state().status, Status::idle);
  EXPECT_FALSE(controller->stopDrainPending());
  EXPECT_FALSE(controller->core().sessionRunning());
  ASSERT_EQ(records->saved.size(), 1u);
  EXPECT_EQ(records->saved[0].sessionId, id);
  EXPECT_EQ(records->saved[0].text, "Patient is stable.");
  EXPECT_EQ(records->saved[0].wordCount, 3);
  ASSERT_TRUE(records->saved[0].stats);
  EXPECT_EQ((*records->saved[0].stats)->llmRequestCount, 3);
  EXPECT_EQ(events("END"), 1);
  EXPECT_EQ(events("FIRST_INJECT"), 1);
  EXPECT_TRUE(logged("Dareduziv stopped (2 commits)"));
  EXPECT_TRUE(logged("Session saved to history (3 words, 0ms, stats=present)"));
  EXPECT_FALSE(controller->tracker().current().dareduzivId);
}

// A press released before the engine session runs: the session's id is
// known only once the start has tracked it, and the stop's statistics and
// drain record belong to that id.
TEST_F(SessionStopTest, AShortPressBindsTheStatisticsAndTheDrainRecordToTheSessionThatStarted) {
  engine.connect();
  auto starting = controller->start({.trigger = "hotkey"});
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !engine.unanswered("session.start").empty(); }));
  EXPECT_FALSE(controller->tracker().current().dareduzivId);
  auto stop = stopping();
  drainEvents();
  advance(100ms);
  engine.answer("session.start", startReply("s1"));
  awaitTask(std::move(starting));
  const std::string id = sessionId();
  ASSERT_FALSE(id.empty());
  setTranscript("Short note.");
  advance(50ms);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !engine.sent("session.stop").empty(); }));
  // The late commits of the session are still taken in while it drains.
  EXPECT_TRUE(controller->stopDrainPending());
  engineStopped(id);
  engineStats(id, 4);
  const auto result = awaitTask(std::move(stop));
  ASSERT_TRUE(result && result->ok());
  ASSERT_EQ(records->saved.size(), 1u);
  ASSERT_TRUE(records->saved[0].stats);
  EXPECT_EQ((*records->saved[0].stats)->llmRequestCount, 4);
  EXPECT_FALSE(controller->stopDrainPending());
  EXPECT_FALSE(logged("Session stats not received within timeout"));
}

TEST_F(SessionStopTest, WithoutASessionIdNothingIsAwaitedAndTheTrackerIsStillCalled) {
  engine.connect();
  controller->updateState([](const DareduzivState& s) {
    DareduzivState next = s.copyWith();
    next.status = Status::connecting;
    next.transcript = std::string("A few words");
    return next;
  });
  auto stop = stopping();
  // The commit-arm wait runs its 2 s; then the stop goes on at once.
  advance(2100ms);
  const auto result = awaitTask(std::move(stop), 1s);
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(events("END"), 1);
  ASSERT_EQ(records->saved.size(), 1u);
  EXPECT_FALSE(records->saved[0].stats);
  EXPECT_EQ(records->saved[0].sessionId, "uuid-1");
  EXPECT_FALSE(logged("Timed out waiting for pipeline.stopped — tearing down injection anyway"));
  EXPECT_FALSE(logged("Session stats not received within timeout"));
}

TEST_F(SessionStopTest, WithoutPipelineStoppedOneWarningAfterTwelveSecondsAndTheStopTearsDown) {
  const std::string id = startSession();
  auto stop = stopping();
  advance(11900ms);
  EXPECT_EQ(state().status, Status::stopping);
  advance(200ms);
  const auto result = awaitTask(std::move(stop), 1s);
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(count("Timed out waiting for pipeline.stopped — tearing down injection anyway"), 1);
  EXPECT_EQ(state().status, Status::idle);
  advance(20s);
  EXPECT_EQ(count("Timed out waiting for pipeline.stopped — tearing down injection anyway"), 1);
}

// A stop or a cancel that fails on its way still ends the session it ran
// for: what the engine sends afterwards is no longer typed (nor answered)
// while the screen says idle.
TEST_F(SessionStopTest, AStopOrCancelThatFailsOnItsWayStopsListeningToTheSession) {
  struct Row {
    const char* name;
    const char* failingCall;
    bool cancel;
  };
  for (const Row& row : {Row{"stop", "pad session stopped", false}, Row{"cancel", "pad discard", true}}) {
    SCOPED_TRACE(row.name);
    startSession();
    scratchpadEdges->throwAt = row.failingCall;
    const auto result = awaitTask(row.cancel ? controller->cancelDareduziv("hotkey") : stopping());
    scratchpadEdges->throwAt.clear();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
    EXPECT_EQ(state().status, Status::idle);
    EXPECT_FALSE(controller->core().sessionRunning());
    const std::string late = std::string("late ") + row.name;
    commit("s1", late, "Words after the failed end.");
    drainEvents();
    EXPECT_EQ(field.utf8().find("Words after the failed end."), std::string::npos);
    EXPECT_EQ(acks(late), 0u);
  }
}

// A press while the last stop still drains primes the microphone at once
// and waits for that drain: the commits queued behind a slow field and the
// turn's reconcile are typed for the stopped session, which is saved with
// them and ends as usual, and only then is the next session started.
TEST_F(SessionStopTest, APressDuringTheDrainWaitsForItSoEveryQueuedWordIsTypedFirst) {
  const std::string first = startSession();
  test::ManualGate slowField;
  orchestrator->gate = &slowField;
  commit(first, "c1", "Continue lisinopril 10 mg daily,", 2);
  commit(first, "c2", "recheck in 2 weeks", 2);
  auto stop = stopping();
  drainEvents();
  engine.event("inject.turn_reconcile", {{"session_id", first},
                                          {"turn_order", 2},
                                          {"text", "Continue lisinopril 20 mg daily, recheck in 2 weeks."}});
  engineStopped(first);
  engineStats(first, 1);
  const std::size_t startsSent = engine.sent("session.start").size();
  const std::size_t primesSent = engine.sent("audio.prime_capture").size();
  auto starting = controller->start({.trigger = "hotkey"});
  drainEvents();
  EXPECT_TRUE(logged("Start requested while stopping — waiting for the last stop's drain (trigger=hotkey)"));
  EXPECT_EQ(engine.sent("audio.prime_capture").size(), primesSent + 1);
  EXPECT_EQ(engine.sent("session.start").size(), startsSent);

  orchestrator->gate = nullptr;
  slowField.open();
  const auto stopped = awaitTask(std::move(stop));
  ASSERT_TRUE(stopped && stopped->ok());
  engine.answer("session.start", startReply("s2"));
  const auto started = awaitTask(std::move(starting));
  ASSERT_TRUE(started && started->ok());
  EXPECT_EQ(field.utf8(), "Continue lisinopril 20 mg daily, recheck in 2 weeks.");
  EXPECT_EQ(acks("c1"), 1u);
  EXPECT_EQ(acks("c2"), 1u);
  EXPECT_EQ(engine.sent("inject.turn_reconcile.ack").size(), 1u);
  ASSERT_EQ(records->saved.size(), 1u);
  EXPECT_EQ(records->saved[0].sessionId, first);
  EXPECT_EQ(records->saved[0].text, "Continue lisinopril 20 mg daily, recheck in 2 weeks.");
  EXPECT_TRUE(logged("Dareduziv stopped (2 commits)"));
  EXPECT_FALSE(logged("Start requested while stopping — superseding prior session (trigger=hotkey)"));
  EXPECT_EQ(state().status, Status::active);
  EXPECT_NE(sessionId(), first);
}

// The drain outlasts the press's wait: the press takes the session over,
// the stop still saves its own session, and yet the stopped session's
// commits queued behind the slow field are typed, and the new session's
// commit that came before it was active is kept for it, typed after them;
// whether the engine's drain ended before the takeover (the stop then
// waits for the queue) or after it.
TEST_F(SessionStopTest, ADrainPastThePressesWaitStillTypesItsQueuedWordsAndTheNewSessionsEarlyOnes) {
  struct Case {
    const char* name;
    bool stoppedBeforeTakeover;
    const char* supersededLine;
  };
  const std::vector<Case> cases{
      {"engine drained after the takeover", false, "Stop superseded after drain — skipping engine teardown"},
      {"field still busy at the takeover", true, "Stop superseded before save — skipping engine teardown"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logger.clear();
    field.reset(U"");
    const std::string n = std::to_string(round++);
    const std::string first = startSession();
    setTranscript("Continue lisinopril 20 mg daily,", 1);
    test::ManualGate slowField;
    orchestrator->gate = &slowField;
    commit(first, "c1" + n, "Continue lisinopril 20 mg daily,");
    commit(first, "c2" + n, "recheck in 2 weeks.");
    auto stop = stopping();
    drainEvents();
    if (c.stoppedBeforeTakeover) {
      engineStopped(first);
      engineStats(first, 1);
    }
    auto starting = controller->start({.trigger = "hotkey"});
    drainEvents();
    advance(DareduzivSessionController::kPressDrainWait + 100ms);
    EXPECT_TRUE(logged("The last stop still drains after 3000 ms — starting anyway"));
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !engine.unanswered("session.start").empty(); }));
    const std::string second = engine.unanswered("session.start").front()["dareduziv_uuid"].get<std::string>();
    ASSERT_NE(second, first);
    if (!c.stoppedBeforeTakeover) {
      engineStopped(first);
      engineStats(first, 1);
    }
    commit(second, "e1" + n, "Lungs are clear.");

    orchestrator->gate = nullptr;
    slowField.open();
    drainEvents();
    EXPECT_TRUE(logged(c.supersededLine));
    engine.answer("session.start", startReply(second));
    const auto started = awaitTask(std::move(starting));
    ASSERT_TRUE(started && started->ok());
    const auto result = awaitTask(std::move(stop));
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(field.utf8(), "Continue lisinopril 20 mg daily, recheck in 2 weeks. Lungs are clear.");
    for (const char* id : {"c1", "c2", "e1"}) EXPECT_EQ(acks(id + n), 1u) << id;
    EXPECT_TRUE(logged("Dareduziv stopped (1 commits, superseded)"));
    ASSERT_FALSE(records->saved.empty());
    EXPECT_EQ(records->saved.back().sessionId, first);
    EXPECT_EQ(state().status, Status::active);
    EXPECT_EQ(sessionId(), second);
    // The next case starts from idle.
    auto ending = stopping();
    drainEvents();
    engineStopped(second);
    engineStats(second, 1);
    advance(2s);
    const auto ended = awaitTask(std::move(ending));
    ASSERT_TRUE(ended && ended->ok());
    ASSERT_EQ(state().status, Status::idle);
  }
}

// While a press waits for the drain, its release and a cancel are its
// own: a release stops the session it starts (as one let go during its
// start), a cancel starts nothing, and neither does a change of the
// signed-in account; the drain of the stop goes on meanwhile.
TEST_F(SessionStopTest, AReleaseACancelOrAnAccountChangeWhileThePressWaitsIsThatPresssOwn) {
  enum class Then { release, cancel, accountChange };
  for (const Then then : {Then::release, Then::cancel, Then::accountChange}) {
    SCOPED_TRACE(then == Then::release ? "release" : then == Then::cancel ? "cancel" : "account change");
    const std::string first = startSession();
    auto stop = stopping();
    drainEvents();
    const std::size_t startsSent = engine.sent("session.start").size();
    const std::size_t stopsSent = engine.sent("session.stop").size();
    auto starting = controller->start({.trigger = "hotkey"});
    drainEvents();
    if (then == Then::cancel) {
      const auto dropped = awaitTask(controller->cancelDareduziv("hotkey", "user_cancelled_via_hotkey"));
      ASSERT_TRUE(dropped && dropped->ok());
      EXPECT_EQ(state().status, Status::stopping);
    } else if (then == Then::release) {
      const auto released = awaitTask(stopping());
      ASSERT_TRUE(released && released->ok());
      EXPECT_EQ(state().status, Status::stopping);
    } else {
      controller->dropForAccountChange();
    }
    engineStopped(first);
    engineStats(first, 1);
    const auto stopped = awaitTask(std::move(stop));
    ASSERT_TRUE(stopped && stopped->ok());
    if (then != Then::release) {
      const auto started = awaitTask(std::move(starting));
      ASSERT_TRUE(started && started->ok());
      EXPECT_EQ(engine.sent("session.start").size(), startsSent);
      if (then == Then::cancel) {
        EXPECT_EQ(state().status, Status::idle);
      } else {
        EXPECT_TRUE(logged("Start dropped: the signed-in account changed while it waited (trigger=hotkey)"));
        controller->resetPublishedState();
      }
      continue;
    }
    engine.answer("session.start", startReply("s2"));
    const auto started = awaitTask(std::move(starting));
    ASSERT_TRUE(started && started->ok());
    EXPECT_TRUE(logged("Start completed after stop was requested — arming commit drain without entering active"));
    EXPECT_GT(engine.sent("session.stop").size(), stopsSent);
    // The release's stop finds the session armed and drains it.
    advance(100ms);
    engineStopped(sessionId());
    engineStats(sessionId(), 1);
    advance(2s);
    EXPECT_EQ(state().status, Status::idle);
  }
}

// The field held the first commit past the stop's 1 s drain wait: the
// clean-up ends the session's running, yet the commit and the turn's
// reconcile queued behind still reach the field, and the history holds
// what it shows.
TEST_F(SessionStopTest, CommitsQueuedBehindASlowFieldAreTypedAndSavedWithTheSession) {
  const std::string id = startSession();
  test::ManualGate slowField;
  orchestrator->gate = &slowField;
  commit(id, "c1", "Patient is stable.", 1);
  commit(id, "c2", "Start aspirin 81 mg daily.", 2);
  auto stop = stopping();
  drainEvents();
  engine.event("inject.turn_reconcile", {{"turn_order", 2}, {"text", "Start aspirin 81 mg once daily."}});
  engineStopped(id);
  engineStats(id, 1);
  advance(1100ms);
  EXPECT_TRUE(logged("InjectionGuard still queued after 1 s drain wait — proceeding with cleanup"));
  EXPECT_TRUE(records->saved.empty());
  orchestrator->gate = nullptr;
  slowField.open();
  const auto result = awaitTask(std::move(stop));
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(field.utf8(), "Patient is stable. Start aspirin 81 mg once daily.");
  EXPECT_EQ(acks("c1"), 1u);
  EXPECT_EQ(acks("c2"), 1u);
  EXPECT_EQ(engine.sent("inject.turn_reconcile.ack").size(), 1u);
  ASSERT_EQ(records->saved.size(), 1u);
  EXPECT_EQ(records->saved[0].text, "Patient is stable. Start aspirin 81 mg once daily.");
  EXPECT_TRUE(logged("Dareduziv stopped (2 commits)"));
  EXPECT_EQ(state().status, Status::idle);
  EXPECT_FALSE(controller->stopDrainPending());
}

// A typing given up at its bound while the stop drains: when it lands
// while the commit path still moves, the session is saved with its text;
// when it never does, the stop gives up one stall bound later and saves
// what was typed.
TEST_F(SessionStopTest, ATypingGivenUpDuringTheDrainIsSavedIfItLandsBeforeTheStallBound) {
  struct Case {
    std::string name;
    std::optional<std::chrono::milliseconds> landsAfterGiveUp;
    std::string stoppedLine;
  };
  const std::vector<Case> cases{
      {"lands", 5s, "Dareduziv stopped (1 commits)"},
      {"never lands", std::nullopt, "Dareduziv stopped (0 commits)"},
  };
  const std::string stall = "Dictation queue made no progress for 11 s after the drain — saving what was typed";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = startSession();
    logger.clear();
    test::ManualGate hungField;
    orchestrator->gate = &hungField;
    commit(id, c.name, "Held words.");
    auto stop = stopping();
    drainEvents();
    engineStopped(id);
    engineStats(id, 1);
    advance(10s);
    EXPECT_TRUE(logged("Injection of " + c.name + " still running after 10 s — counted as failed"));
    orchestrator->gate = nullptr;
    if (c.landsAfterGiveUp) {
      advance(*c.landsAfterGiveUp);
      EXPECT_FALSE(logged(c.stoppedLine));
      hungField.open();
    } else {
      advance(DareduzivSessionController::kQueuedCommitStall - 100ms);
      EXPECT_FALSE(logged(c.stoppedLine));
      advance(200ms);
    }
    const auto result = awaitTask(std::move(stop));
    ASSERT_TRUE(result && result->ok());
    EXPECT_TRUE(logged(c.stoppedLine));
    EXPECT_EQ(logged(stall), !c.landsAfterGiveUp);
    EXPECT_EQ(acks(c.name), c.landsAfterGiveUp ? 1u : 0u);
    if (c.landsAfterGiveUp) {
      ASSERT_FALSE(records->saved.empty());
      EXPECT_EQ(records->saved.back().text, "Held words.");
    }
    // The typing ends before the next case.
    hungField.open();
    drainEvents();
  }
}

// The engine answered the start only after the stop had given up waiting
// for it and finished: the session the engine opened ends there instead
// of leaving the controller stopping, and a new press starts at once.
TEST_F(SessionStopTest, AStartReplyAfterTheStopFinishedEndsTheSessionThere) {
  auto starting = startAwaitingReply();
  auto stop = stopping();
  drainEvents();
  advance(2100ms);
  const auto stopped = awaitTask(std::move(stop));
  ASSERT_TRUE(stopped && stopped->ok());
  ASSERT_TRUE(logged("Dareduziv stopped (0 commits)"));
  const std::size_t stopsSent = engine.sent("session.stop").size();
  engine.answer("session.start", startReply("s1"));
  const auto started = awaitTask(std::move(starting));
  ASSERT_TRUE(started && started->ok());
  EXPECT_EQ(state().status, Status::idle);
  EXPECT_FALSE(controller->core().sessionRunning());
  EXPECT_FALSE(controller->gate().isDareduzivInProgress());
  EXPECT_FALSE(controller->tracker().current().dareduzivId);
  EXPECT_EQ(engine.sent("session.stop").size(), stopsSent + 1);
  EXPECT_EQ(events("END"), 1);
  startSession();
  EXPECT_EQ(state().status, Status::active);
}

// A short press whose link dropped before the stop could tell the engine:
// the engine keeps the session it opened for a vanished client a few
// seconds, and the reconnect within them stops it.
TEST_F(SessionStopTest, ALinkDropWhileStoppingBeforeTheStopWentOutOwesItToTheReconnect) {
  auto starting = startAwaitingReply();
  auto stop = stopping();
  drainEvents();
  advance(500ms);
  closeSocket(rig.sockets.last(), 1006, "");
  drainEvents();
  // The commit-arm wait ends and the stop's session.stop finds no link.
  advance(1600ms);
  const auto stopped = awaitTask(std::move(stop));
  ASSERT_TRUE(stopped && stopped->ok());
  EXPECT_TRUE(engine.sent("session.stop").empty());
  // The link is back within the engine's grace.
  advance(500ms);
  openSocket(rig.sockets.last());
  drainEvents();
  EXPECT_EQ(engine.sent("session.stop").size(), 1u);
  // The start's own request ends at its limit.
  advance(10s);
  awaitTask(std::move(starting));
}

TEST_F(SessionStopTest, AContextualEditStopWithNothingSaidShowsNoCommandHeard) {
  startSession();
  controller->setContextualEditSession(true);
  auto stop = stopping();
  // The transcript wait (500 ms), then the engine's drain.
  advance(600ms);
  engineStopped(sessionId());
  EXPECT_TRUE(logged("Contextual edit: no spoken command after drain — committedText was empty"));
  EXPECT_TRUE(called("overlay processing No command heard"));
  EXPECT_TRUE(called("overlay flow error "));
  EXPECT_FALSE(controller->fillOwnerPending());
  advance(2600ms);
  const auto result = awaitTask(std::move(stop), 1s);
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(rig.calls.back(), "overlay hide after 260ms");
}

TEST_F(SessionStopTest, ContextualEditProcessingLabelsKeepThirtyFiveCharactersAndShortenLonger) {
  struct Case {
    std::string error;
    std::string shown;
  };
  const std::string thirtyFive(35, 'e');
  for (const Case& c : {Case{thirtyFive, thirtyFive}, Case{thirtyFive + "x", "Edit failed"}}) {
    startSession();
    setTranscript("make it bullets");
    controller->setContextualEditSession(true);
    editModes->duringEdit = [&] {
      controller->updateState([&](const DareduzivState& s) {
        DareduzivState next = s.copyWith();
        next.errorMessage = c.error;
        return next;
      });
    };
    rig.calls.clear();
    auto stop = stopping();
    drainEvents();
    engineStopped(sessionId());
    engineStats(sessionId(), 1);
    EXPECT_TRUE(called("contextual edit make it bullets"));
    EXPECT_TRUE(called("overlay processing " + c.shown)) << c.error.size();
    advance(3s);
    ASSERT_TRUE(awaitTask(std::move(stop), 1s));
  }
}

TEST_F(SessionStopTest, AFlowStopFillsWithTheSessionTextAndLogsOnlyItsShape) {
  for (const std::size_t length : {80u, 81u}) {
    startSession();
    const std::string text(length, 'a');
    setTranscript(text, 2);
    controller->setFlowSession(true);
    rig.calls.clear();
    auto stop = stopping();
    drainEvents();
    EXPECT_TRUE(controller->fillOwnerPending());
    engineStopped(sessionId());
    engineStats(sessionId(), 1);
    ASSERT_TRUE(awaitTask(std::move(stop), 1s));
    EXPECT_TRUE(logged("Flow stop: accumulated " + std::to_string(length) + " chars, 2 commits: \u2039" +
                       std::to_string(length) + " chars\u203a"));
    for (const std::string& line : logger.messages()) EXPECT_EQ(line.find("aaaa"), std::string::npos) << line;
    EXPECT_TRUE(called("overlay processing after recording Filling fields…"));
    EXPECT_TRUE(called("flow fill " + text));
    EXPECT_FALSE(controller->fillOwnerPending());
  }
}

TEST_F(SessionStopTest, CancelFlowHeardWhileDrainingSkipsTheFillAndStillSaves) {
  startSession();
  setTranscript("chief complaint cough");
  controller->setFlowSession(true);
  auto stop = stopping();
  drainEvents();
  controller->requestFlowCancelDuringDrain();
  engineStopped(sessionId());
  engineStats(sessionId(), 1);
  ASSERT_TRUE(awaitTask(std::move(stop), 1s));
  EXPECT_TRUE(called("flow fill skipped"));
  EXPECT_FALSE(called("flow fill chief complaint cough"));
  EXPECT_TRUE(logged("Skipping Flow fill — cancel flow arrived while draining"));
  EXPECT_EQ(records->saved.size(), 1u);
}

// An auto-stop while the stop drains: the stop still owns the session's
// subscriptions and files the one record.
TEST_F(SessionStopTest, AnAutoStopWhileStoppingOnlySetsTheNotice) {
  const std::string id = startSession();
  setTranscript("Late words arrive.");
  auto stop = stopping();
  drainEvents();
  engine.event("session.auto_stopped", {{"session_id", id}, {"reason", "idle_timeout"}});
  EXPECT_EQ(state().status, Status::stopping);
  EXPECT_TRUE(state().noticeMessage && state().noticeMessage->rfind("It looks like you stepped away", 0) == 0);
  // A late commit is still taken in (and acknowledged).
  engine.event("inject.commit", {{"commit_id", "late-1"}, {"text", "more"}, {"session_id", id}});
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] {
    for (const base::Json& ack : engine.sent("inject.ack")) {
      if (ack.value("commit_id", "") == "late-1") return true;
    }
    return false;
  }));
  engineStopped(id);
  engineStats(id, 1);
  ASSERT_TRUE(awaitTask(std::move(stop), 1s));
  EXPECT_EQ(events("AUTO_STOP"), 0);
  EXPECT_EQ(events("END"), 1);
  EXPECT_EQ(records->saved.size(), 1u);
}

TEST_F(SessionStopTest, ACancelDuringTheDrainEndsTheStopWithoutEndOrHistory) {
  const std::string id = startSession();
  setTranscript("Never kept.");
  auto stop = stopping();
  drainEvents();
  const auto cancelled = awaitTask(controller->cancelDareduziv("hotkey", "user"));
  ASSERT_TRUE(cancelled && cancelled->ok());
  EXPECT_EQ(state().status, Status::idle);
  engineStopped(id);
  const auto result = awaitTask(std::move(stop), 1s);
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(events("END"), 0);
  EXPECT_EQ(events("CANCEL"), 1);
  EXPECT_TRUE(records->saved.empty());
  EXPECT_FALSE(controller->stopDrainPending());
}

TEST_F(SessionStopTest, ADisposedControllerEndsTheStopWithDisposed) {
  startSession();
  auto stop = stopping();
  drainEvents();
  controller->dispose();
  advance(13s);
  const auto result = awaitTask(std::move(stop), 1s);
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(toUtf8(result->failure().message()), "Disposed");
  EXPECT_TRUE(records->saved.empty());
}

}  // namespace
}  // namespace app
