/*
 * Drives a DareduzivSessionGate against fakes: a plain state struct, a listener list and a
 * scripted cancel call. The gate reads the state on demand, cancels a running dictation when the
 * session expires, and holds back a logout action until a state change shows that no dictation
 * runs. Tests steer it by setting the state, with or without notifying the listeners, then check
 * the recorded cancels, the log lines and how many listeners remain subscribed.
 */
#include "app/dictation/dareduziv_session_gate.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/plugins/listeners.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

// A cancel can go wrong in two ways, by returning a failure or by throwing, and the gate has to
// turn both into false.
enum class CancelOutcome { ok, failure, throws };

struct DareduzivSessionGateTest : ::testing::Test {
  DareduzivState state;
  bool readThrows = false;
  CancelOutcome outcome = CancelOutcome::ok;
  std::vector<std::string> cancels;
  test::CapturingLogger logger;
  std::vector<std::string> debugLines;
  uiruntime::Listeners<> stateListeners;
  // Every gate built from these deps shares the fixture's state, listeners and records, so a test
  // can run a gate of its own beside the member one.
  DareduzivSessionGateDeps deps() {
    return DareduzivSessionGateDeps{
      .readState = [this]() -> const DareduzivState& {
        if (readThrows) throw std::runtime_error("container disposed");
        return state;
      },
      .cancelDareduziv = [this](std::string trigger, std::string reason) -> QCoro::Task<Outcome<Unit>> {
        // Recorded before the outcome is chosen, so a cancel that fails or throws still counts as
        // an attempt.
        cancels.push_back(trigger + "/" + reason);
        // The lambda is a coroutine, so this exception is kept in the task and reaches the gate
        // when it awaits the result, not at the call.
        if (outcome == CancelOutcome::throws) throw std::runtime_error("engine link gone");
        if (outcome == CancelOutcome::failure) co_return Outcome<Unit>(makeFailure<NetworkFailure>("Engine request timed out"));
        co_return Outcome<Unit>(Unit{});
      },
      .log = TaggedLogger(logger, "DareduzivSessionGate"),
      .debug = [this](std::string_view line) { debugLines.emplace_back(line); },
      .listenToState = [this](std::function<void()> listener) { return stateListeners.add(std::move(listener)); },
      .stopListening = [this](uiruntime::ListenerId id) { stateListeners.remove(id); },
    };
  }
  // Declared last: deps() uses the members above, and the gate is destroyed before the listener
  // list it unsubscribes from.
  DareduzivSessionGate gate{deps()};
  // Notifies even if the status is unchanged, which the repeated-state case needs. Assigning
  // state.status directly changes it silently.
  void setStatus(DareduzivStatus status) {
    state.status = status;
    stateListeners.notify();
  }
  bool expire() { return *uiruntime::testing::awaitTask(gate.cancelForSessionExpiry()); }
};

TEST_F(DareduzivSessionGateTest, OnlyARunningSessionIsCancelled) {
  const std::array<std::pair<DareduzivStatus, bool>, 5> rows{{
      {DareduzivStatus::idle, false},
      {DareduzivStatus::error, false},
      {DareduzivStatus::connecting, true},
      {DareduzivStatus::active, true},
      {DareduzivStatus::stopping, true},
  }};
  // The last row must be a running status: cancels is cleared for each row, and the check after
  // the loop reads the entry that row left.
  for (const auto& [status, running] : rows) {
    state.status = status;
    cancels.clear();
    EXPECT_EQ(gate.isDareduzivInProgress(), running) << memberName(status);
    // With nothing running, expiry still reports success; false is kept for a cancel that went
    // wrong.
    EXPECT_TRUE(expire()) << memberName(status);
    EXPECT_EQ(cancels.size(), running ? 1u : 0u) << memberName(status);
  }
  EXPECT_EQ(cancels.front(), "session_expired/session_expired");

  // A failed read counts as no dictation, and its text goes to the debug sink.
  readThrows = true;
  EXPECT_FALSE(gate.isDareduzivInProgress());
  EXPECT_EQ(debugLines.back(), "Could not read dictation state: container disposed");
}

TEST_F(DareduzivSessionGateTest, AFailedOrThrowingCancelIsReported) {
  state.status = DareduzivStatus::active;
  outcome = CancelOutcome::failure;
  EXPECT_FALSE(expire());
  EXPECT_EQ(logger.messages().back(), "Failed to cancel dictation during session expiry: Engine request timed out");
  // The fake cancel leaves the status active, so the second expiry tries again.
  outcome = CancelOutcome::throws;
  EXPECT_FALSE(expire());
  EXPECT_EQ(logger.messages().back(), "Failed to cancel dictation during session expiry: engine link gone");
}

// The deferred action runs once, on the first change to a state in which
// no dictation runs; a state that still runs, or a repeat of the same,
// does not end the wait.
TEST_F(DareduzivSessionGateTest, TheDeferredActionRunsWhenTheDictationStops) {
  using S = DareduzivStatus;
  struct Case {
    const char* name;
    S from;
    std::vector<S> then;
    int runs;
  };
  const Case cases[] = {
      {"stop then idle", S::active, {S::stopping, S::idle}, 1},
      {"an error", S::active, {S::error}, 1},
      {"connecting then active", S::connecting, {S::active, S::stopping}, 0},
      {"the same state again", S::active, {S::active}, 0},
      {"idle, then a new dictation and idle again", S::active, {S::idle, S::connecting, S::idle}, 1},
  };
  for (const Case& c : cases) {
    // A fresh gate per case: a wait still pending in a case with 0 runs ends with its gate, so the
    // next case starts without listeners.
    DareduzivSessionGate caseGate{deps()};
    state.status = c.from;
    int runs = 0;
    caseGate.deferLogout([&runs] { ++runs; });
    EXPECT_TRUE(caseGate.deferred()) << c.name;
    EXPECT_TRUE(caseGate.pending()) << c.name;
    // For idle, connecting, idle, the first idle runs the action and unsubscribes, so the second
    // finds no listener and the count stays 1.
    for (const S status : c.then) setStatus(status);
    EXPECT_EQ(runs, c.runs) << c.name;
    EXPECT_EQ(caseGate.pending(), c.runs == 0) << c.name;
    EXPECT_EQ(stateListeners.empty(), c.runs == 1) << c.name;
  }
}

TEST_F(DareduzivSessionGateTest, OnlyTheFirstDeferralIsKeptAndClearDeferredOnlyLowersTheFlag) {
  state.status = DareduzivStatus::active;
  std::vector<std::string> ran;
  gate.deferLogout([&] { ran.push_back("first"); });
  EXPECT_EQ(logger.messages().back(), "Auth expired during dictation — deferring logout until the session ends");
  gate.deferLogout([&] { ran.push_back("second"); });
  EXPECT_EQ(debugLines.back(), "Logout already deferred until the dictation session ends");
  EXPECT_EQ(stateListeners.size(), 1u);
  // Only the flag drops; the listener and the stored action stay, so the next idle still runs
  // "first".
  gate.clearDeferred();
  EXPECT_FALSE(gate.deferred());
  EXPECT_TRUE(gate.pending());
  setStatus(DareduzivStatus::idle);
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
  // Once the first ran, a new one is deferred again.
  state.status = DareduzivStatus::active;
  gate.deferLogout([&] { ran.push_back("third"); });
  EXPECT_TRUE(gate.deferred());
  setStatus(DareduzivStatus::idle);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "third"}));
}

TEST_F(DareduzivSessionGateTest, DisposalEndsTheWaitAndDropsLaterDeferrals) {
  state.status = DareduzivStatus::active;
  int runs = 0;
  {
    // Dropped with a wait pending: a later change calls nothing of it.
    std::optional<DareduzivSessionGate> dropped(std::in_place, deps());
    dropped->deferLogout([&runs] { ++runs; });
    // Shows the wait was really subscribed; otherwise the empty list after the block would prove
    // nothing.
    ASSERT_EQ(stateListeners.size(), 1u);
  }
  EXPECT_TRUE(stateListeners.empty());
  setStatus(DareduzivStatus::idle);

  state.status = DareduzivStatus::active;
  gate.deferLogout([&runs] { ++runs; });
  gate.dispose();
  EXPECT_FALSE(gate.deferred());
  EXPECT_FALSE(gate.pending());
  EXPECT_TRUE(stateListeners.empty());
  // A disposed gate refuses the action with the same debug line as a duplicate deferral, so that
  // line alone doesn't tell the two apart.
  gate.deferLogout([&runs] { ++runs; });
  EXPECT_EQ(debugLines.back(), "Logout already deferred until the dictation session ends");
  EXPECT_FALSE(gate.deferred());
  EXPECT_TRUE(stateListeners.empty());
  setStatus(DareduzivStatus::idle);
  // One counter serves both gates, so zero covers the dropped wait, the disposed one and the
  // refused deferral.
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace app
