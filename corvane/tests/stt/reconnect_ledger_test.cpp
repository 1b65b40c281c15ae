/*
 * Drives the reconnect ledger by hand, with no socket or clock: connection outcomes are fed in as
 * calls, and the tests read back delays, status texts and the failure that ends a run. A normal
 * cycle opens an attempt, reports a session or an ending, and then asks for a decision, which is
 * either a wait or a terminal failure. An established session widens the retry budget and restarts
 * the delay, so the order of calls decides the expected numbers. The helpers around the ledger
 * (clamped settings, jitter, status debounce and lease parsing) are checked separately with small
 * tables.
 */
#include "corvane/stt/reconnect_ledger.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "base/json.h"

namespace corvane {
namespace {

using base::Json;

TEST(SttReconnectLedger, DelaysAreClampedFromTheirMilliseconds) {
  EXPECT_DOUBLE_EQ(SttReconnectSettings{}.initial_delay_s(), 0.8);
  EXPECT_DOUBLE_EQ(SttReconnectSettings{}.max_delay_s(), 8.0);
  // The initial delay has a floor: 50 ms comes back as 0.1 s, not 0.05 s. The extra parentheses
  // are needed because the preprocessor does not treat braces as grouping, so the comma would
  // otherwise split the macro argument.
  EXPECT_DOUBLE_EQ((SttReconnectSettings{50, 8000}).initial_delay_s(), 0.1);
  // A maximum below the initial delay is lifted to it, so 900 and 300 give 0.9 s and the cap can't
  // undercut the first wait.
  EXPECT_DOUBLE_EQ((SttReconnectSettings{900, 300}).max_delay_s(), 0.9);
}

TEST(SttReconnectLedger, JitterKeepsTheWaitBetweenHalfAndTheWholeDelay) {
  // A random value of 0 gives half the delay and 1 gives all of it.
  EXPECT_DOUBLE_EQ(jittered_backoff(0.8, [] { return 0.0; }), 0.4);
  EXPECT_DOUBLE_EQ(jittered_backoff(0.8, [] { return 1.0; }), 0.8);
  // An out-of-range random value is clamped, so 7.0 still yields 0.8 and can't stretch the wait
  // past the delay.
  EXPECT_DOUBLE_EQ(jittered_backoff(0.8, [] { return 7.0; }), 0.8);
  EXPECT_DOUBLE_EQ(jittered_backoff(0.0, [] { return 0.5; }), 0.0);
  // A negative delay becomes zero instead of a negative wait.
  EXPECT_DOUBLE_EQ(jittered_backoff(-1.0, [] { return 0.5; }), 0.0);
}

TEST(SttReconnectLedger, StatusDebounceDropsRepeatedConnectingAndConnected) {
  struct Case {
    std::vector<std::string_view> states;
    std::vector<bool> admitted;
  };
  // The debounce compares with the state before it, not with all states seen: the second
  // "connecting" of the last case passes because "reconnecting" came between. Repeated
  // "reconnecting" is let through, so successive retries can all be reported.
  const std::array cases{
      Case{{"connecting", "connecting"}, {true, false}},
      Case{{"connected", "connected"}, {true, false}},
      Case{{"reconnecting", "reconnecting"}, {true, true}},
      Case{{"connecting", "reconnecting", "connecting"}, {true, true, true}},
  };
  for (const Case& c : cases) {
    // A new debounce for each case keeps the remembered state of one case out of the next.
    SttStatusDebounce debounce;
    for (std::size_t i = 0; i < c.states.size(); ++i) EXPECT_EQ(debounce.admit(c.states[i]), c.admitted[i]) << i;
  }
}

TEST(SttReconnectLedger, RoutingLeaseOnlyFromANumericStickyOfAShedNegativeGivingZero) {
  struct Case {
    const char* frame;
    // The optional separates no lease at all from a lease of zero seconds, which a negative or
    // zero sticky_s produces.
    std::optional<std::int64_t> lease;
  };
  // Fractions are cut toward zero (90.9 gives 90) and the result is held within 0 to 3600. The
  // 1e300 row needs the upper bound applied before the conversion to an integer, since converting
  // an out-of-range double is undefined in C++. A boolean or a quoted number yields no lease, and
  // neither does another code.
  const std::array cases{
      Case{R"({"code":"stt_provider_shed","sticky_s":30})", 30},
      Case{R"({"code":"stt_provider_shed","sticky_s":90.9})", 90},
      Case{R"({"code":"stt_provider_shed","sticky_s":-5})", 0},
      Case{R"({"code":"stt_provider_shed","sticky_s":-0.5})", 0},
      Case{R"({"code":"stt_provider_shed","sticky_s":0})", 0},
      Case{R"({"code":"stt_provider_shed","sticky_s":3601})", 3600},
      Case{R"({"code":"stt_provider_shed","sticky_s":1e300})", 3600},
      Case{R"({"code":"stt_provider_shed","sticky_s":true})", std::nullopt},
      Case{R"({"code":"stt_provider_shed","sticky_s":"30"})", std::nullopt},
      Case{R"({"code":"stt_provider_shed"})", std::nullopt},
      Case{R"({"code":"other","sticky_s":30})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(routing_lease_from_frame(Json::parse(c.frame)), c.lease) << c.frame;
}

// One scripted run of connection outcomes, and the decision that ends it.
struct Event {
  enum Kind { SESSION, ERROR, CLOSED, STREAM_DONE, PROXY_ERROR } kind;
  // Read only for PROXY_ERROR, so the other kinds can leave it out.
  const char* frame = "";
};

struct BudgetCase {
  const char* name;
  std::vector<Event> events;
  // The delays of the back-offs before the end, then the failure.
  std::vector<double> delays;
  SttFailure failure;
  // The reconnecting statuses' details, when the case names them.
  std::vector<std::string> details = {};
};

TEST(SttReconnectLedger, BudgetsEndTheRunWithTheExactFailure) {
  const Event refused{Event::ERROR};
  const Event session{Event::SESSION};
  const Event closed{Event::CLOSED};
  // Before a session one failure ends the run; after it the fifth does, so five drops leave four
  // back-offs, each 1.8 times the last: 0.8, 1.44, 2.592, 4.6656. Non-retryable proxy errors end
  // it at the second, after a single 0.8 s wait. A shed that carries a lease ends it at once with
  // no wait, and its missing reason and message become "upstream_error" and an empty text.
  const std::array cases{
      BudgetCase{"initial refusal", {refused}, {}, {"stt_unreachable", "initial_connect",
                                                     "WebSocketError: 401 after 1 attempt(s)", false, 1}},
      BudgetCase{"five drops after a session",
                 {session, closed, refused, refused, refused, refused},
                 {0.8, 1.44, 2.592, 4.6656},
                 {"stt_unreachable", "reconnect", "WebSocketError: 401 after 5 attempt(s)", true, 5}},
      BudgetCase{"non-retryable twice",
                 {session, {Event::PROXY_ERROR, R"({"code":"x","reason":"r","message":"m","retryable":false})"},
                  {Event::PROXY_ERROR, R"({"code":"x","reason":"r","message":"m","retryable":false})"}},
                 {0.8},
                 {"x", "r", "m (reconnected 2x, still failing)", false, 2}},
      BudgetCase{"shed with sticky_s",
                 {session, {Event::PROXY_ERROR, R"({"code":"stt_provider_shed","retryable":false,"sticky_s":30})"}},
                 {},
                 {"stt_provider_shed", "upstream_error", "", false, 0, 30}},
      BudgetCase{"stream_done unstopped, budget of a session",
                 {session, {Event::STREAM_DONE}, {Event::STREAM_DONE}, {Event::STREAM_DONE}, {Event::STREAM_DONE},
                  {Event::STREAM_DONE}},
                 {0.8, 1.44, 2.592, 4.6656},
                 {"stt_unreachable", "reconnect", "connection failed after 5 attempt(s)", true, 5}},
      BudgetCase{"closed sockets name the close",
                 {session, closed, closed, closed, closed, closed},
                 {0.8, 1.44, 2.592, 4.6656},
                 {"stt_unreachable", "reconnect", "stream closed after 5 attempt(s)", true, 5}},
      // Each attempt starts without the text of the one before.
      BudgetCase{"a close earlier in the run is not the last error",
                 {session, closed, refused, closed, {Event::STREAM_DONE}, {Event::STREAM_DONE}},
                 {0.8, 1.44, 2.592, 4.6656},
                 {"stt_unreachable", "reconnect", "connection failed after 5 attempt(s)", true, 5},
                 {"stream closed", "WebSocketError: 401", "stream closed", ""}},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    SttReconnectLedger ledger;
    std::vector<double> delays;
    std::optional<SttFailure> failure;
    std::vector<std::string> details;
    bool attempt_open = false;
    for (const Event& event : c.events) {
      // Catches a ledger that gives up too early: the loop goes on after a terminal decision, so a
      // leftover event fails here.
      ASSERT_FALSE(failure.has_value()) << "the run had already ended";
      // A session arrives on an attempt that is still open; every other
      // event ends the attempt it belongs to.
      if (!attempt_open) ledger.begin_attempt();
      // Only a session leaves the attempt open. For session, closed, refused, the close therefore
      // shares the session's attempt and the refusal begins a second one.
      attempt_open = event.kind == Event::SESSION;
      switch (event.kind) {
        // The continue goes to the next event, skipping the decision below, because a new session
        // is not an ending.
        case Event::SESSION: ledger.on_session_created(); continue;
        case Event::ERROR: ledger.on_connection_error("WebSocketError: 401"); break;
        case Event::CLOSED: ledger.on_connection_ended("stream_closed"); break;
        case Event::STREAM_DONE: ledger.on_connection_ended("stream_done"); break;
        case Event::PROXY_ERROR:
          // False means the error stops reading, so the connection's end is reported right after
          // it, before the decision is asked for.
          ASSERT_FALSE(ledger.on_proxy_error(Json::parse(event.frame)));
          ledger.on_connection_ended("proxy_error");
          break;
      }
      auto decision = ledger.decide();
      if (decision.terminal) {
        failure = decision.terminal;
        continue;
      }
      EXPECT_EQ(decision.status.state, STT_STATE_RECONNECTING);
      EXPECT_EQ(decision.status.attempt, ledger.attempt());
      EXPECT_EQ(decision.status.detail, ledger.last_error());
      details.push_back(decision.status.detail);
      delays.push_back(decision.delay_s);
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, c.failure);
    // An empty list means the case doesn't check details, not that none are expected.
    if (!c.details.empty()) {
      EXPECT_EQ(details, c.details);
    }
    // The sizes must match before the loop indexes both vectors.
    ASSERT_EQ(delays.size(), c.delays.size());
    for (std::size_t i = 0; i < delays.size(); ++i) EXPECT_NEAR(delays[i], c.delays[i], 1e-9) << i;
  }
}

TEST(SttReconnectLedger, RetryableErrorsKeepReadingAndChargeNothing) {
  SttReconnectLedger ledger;
  ledger.on_session_created();
  // Only a literal JSON false makes an error non-retryable. A missing field, the string "false"
  // and the number 0 all count as retryable.
  for (const char* frame : {R"({"retryable":true})", R"({})", R"({"retryable":"false"})", R"({"retryable":0})"}) {
    EXPECT_TRUE(ledger.on_proxy_error(Json::parse(frame))) << frame;
  }
  EXPECT_EQ(ledger.attempt(), 0);
  EXPECT_FALSE(ledger.backend_giveup());
}

TEST(SttReconnectLedger, DelayGrowsToItsCapAndASessionRestartsIt) {
  SttReconnectLedger ledger;
  // Without a session the budget is one failure, and the first error would already be terminal.
  ledger.on_session_created();
  std::vector<double> delays;
  for (int i = 0; i < 4; ++i) {
    ledger.on_connection_error("e");
    delays.push_back(ledger.decide().delay_s);
  }
  // The next wait falls back from 4.6656 to 0.8, and the failures before this session no longer
  // count; otherwise the error below would be the fifth and end the run.
  ledger.on_session_created();
  ledger.on_connection_error("e");
  delays.push_back(ledger.decide().delay_s);
  const std::vector<double> expected{0.8, 1.44, 2.592, 4.6656, 0.8};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(delays[i], expected[i], 1e-9) << i;

  // Zero budgets mean no limit, so eight errors in a row still give no terminal decision.
  SttReconnectLedger unbounded({800, 8000, 0, 0, 0});
  for (int i = 0; i < 8; ++i) unbounded.on_connection_error("e");
  EXPECT_EQ(unbounded.budget_cap_label(), "inf");
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(unbounded.decide().terminal.has_value());
  // The uncapped step after 4.6656 would be 8.39808, so the delay settles on exactly 8.0.
  EXPECT_DOUBLE_EQ(unbounded.reconnect_delay_s(), 8.0);
}

TEST(SttReconnectLedger, LabelsShowTheBudgetRunningOut) {
  SttReconnectLedger ledger;
  EXPECT_EQ(ledger.phase_label(), "initial_connect");
  EXPECT_EQ(ledger.budget_cap_label(), "1");
  ledger.on_session_created();
  EXPECT_EQ(ledger.phase_label(), "mid_session");
  EXPECT_EQ(ledger.budget_cap_label(), "5");
  // A non-retryable error lowers the cap from 5 to 2 until another session restores it.
  ledger.on_proxy_error(Json::parse(R"({"code":"x","retryable":false})"));
  EXPECT_EQ(ledger.budget_cap_label(), "2");
  ledger.on_session_created();
  EXPECT_EQ(ledger.budget_cap_label(), "5");
}

}  // namespace
}  // namespace corvane
