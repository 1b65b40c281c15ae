/*
 * Drives SessionLimits on a fake clock and checks when it announces and stops a session: after a
 * disconnect, after idleness, or at the maximum duration. The hooks read the fixture's fields and
 * record events, stops and grace changes in its vectors, so a test sets fields, advances the clock
 * and reads the vectors. make() has to come before start_session(), which calls into the limits.
 * The last test leaves the fixture and runs the real loop timers.
 */
#include "corvane/session/session_limits.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/log.h"
#include "corvane/tests/fakes/stop_fakes.h"

namespace corvane {
namespace {

// An announcement as the client would get it; the defaulted comparison lets a test check id,
// reason and text at once.
struct AutoStopped {
  std::string session_id;
  std::string reason;
  std::string message;
  bool operator==(const AutoStopped&) const = default;
};

// The engine side of the limits: a session that runs on a fake clock.
class LimitsTest : public ::testing::Test {
 protected:
  // The lambdas read the fields when they are called, not when they are built, so a test can
  // change a value between two advances and the next check sees it.
  SessionLimits::Hooks hooks() {
    SessionLimits::Hooks h;
    h.monotonic_s = [this] { return timers.now; };
    h.pipeline_running = [this] { return running; };
    h.session_id = [] { return std::string("s_1"); };
    h.sync_slice_stt = [this] { return sync_slices; };
    h.last_stt_token_time = [this] { return last_token; };
    h.session_start_time = [this] { return started_at; };
    h.last_speech_frame_mono = [this] { return last_speech; };
    h.client_last_activity_monotonic = [this] { return client_heard; };
    h.client_idle_timeout_s = [this] { return client_idle; };
    h.client_max_duration_s = [this] { return client_max; };
    h.emit_auto_stopped = [this](std::string_view id, std::string_view reason, std::string_view message) {
      // Throws before anything is recorded, so a failed announcement leaves events empty.
      if (fail_emit) throw std::runtime_error("send failed");
      events.push_back({std::string(id), std::string(reason), std::string(message)});
    };
    // Plays the engine's part in a stop. The limits call this from inside one of their own timers
    // and are called back through on_session_stopping before it returns, so they must bear being
    // re-entered at that point.
    h.start_stop = [this](std::string request_id) {
      stops.push_back(request_id);
      running = false;  // phase one clears the flag before its first wait
      limits->on_session_stopping();
    };
    h.on_grace_started = [this] { grace.push_back("started"); };
    h.on_grace_cancelled = [this] { grace.push_back("cancelled"); };
    h.on_grace_expired = [this] { grace.push_back("expired"); };
    return h;
  }

  void make(double idle_s = 60.0, double max_s = 3600.0) {
    limits = std::make_unique<SessionLimits>(hooks(), timers, idle_s, max_s);
  }

  // The start and token times are set before the limits are told, so both the idle time and the
  // duration count from this moment and not from zero.
  void start_session() {
    running = true;
    started_at = timers.now;
    last_token = timers.now;
    limits->on_session_started();
  }

  std::vector<std::string> engine_lines(const base::log::Capture& capture) {
    return capture.messages("corvane.engine");
  }

  test::FakeLimitTimers timers;
  std::unique_ptr<SessionLimits> limits;
  bool running = false;
  bool sync_slices = false;
  bool fail_emit = false;
  double last_token = 0.0;
  double started_at = 0.0;
  // Empty means no reading for the two times below, and no limit of the client's own for the two
  // after them.
  std::optional<double> last_speech;
  std::optional<double> client_heard;
  std::optional<double> client_idle;
  std::optional<double> client_max;
  std::vector<AutoStopped> events;
  std::vector<std::string> stops;
  std::vector<std::string> grace;
};

TEST_F(LimitsTest, AReconnectWithinTheGraceCancelsTheStop) {
  make();
  start_session();
  base::log::Capture capture;
  limits->on_all_clients_disconnected();
  timers.advance(3.0);
  limits->on_client_connected();
  // Now 13 s after the disconnect, past the 5 s grace but short of the 60 s idle limit, so a stop
  // here could come only from a grace timer that was not cancelled.
  timers.advance(10.0);
  EXPECT_TRUE(stops.empty());
  EXPECT_TRUE(running);
  EXPECT_EQ(engine_lines(capture), (std::vector<std::string>{"All clients disconnected \u2014 scheduling auto-stop in 5 s",
                                                             "Client reconnected \u2014 auto-stop cancelled"}));
  EXPECT_EQ(grace, (std::vector<std::string>{"started", "cancelled"}));
}

TEST_F(LimitsTest, NoReconnectStopsQuietlyWithTheDisconnectRequestId) {
  make();
  start_session();
  base::log::Capture capture;
  limits->on_all_clients_disconnected();
  timers.advance(4.9);
  EXPECT_TRUE(stops.empty());
  timers.advance(0.1);
  // The request id names the cause because no event does; stops for idleness or duration pass an
  // empty id and announce themselves instead.
  EXPECT_EQ(stops, std::vector<std::string>{"auto_stop_disconnect"});
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(engine_lines(capture).back(), "Auto-stopping pipeline \u2014 no clients reconnected within grace period");
  // A reconnect after the grace does not interrupt the stop and logs nothing.
  capture.clear();
  limits->on_client_connected();
  EXPECT_TRUE(engine_lines(capture).empty());
  EXPECT_EQ(grace, (std::vector<std::string>{"started", "expired"}));
}

TEST_F(LimitsTest, AnIdleEngineSchedulesNothingWhenTheClientLeaves) {
  make();
  base::log::Capture capture;
  limits->on_all_clients_disconnected();
  EXPECT_FALSE(limits->auto_stop_pending());
  EXPECT_EQ(timers.pending(), 0u);
  EXPECT_TRUE(engine_lines(capture).empty());
}

// The second notice neither adds a timer nor restarts the grace: the stop still comes 5 s after
// the first, and just once.
TEST_F(LimitsTest, ASecondDisconnectNoticeWhilePendingAddsNothing) {
  make();
  start_session();
  base::log::Capture capture;
  limits->on_all_clients_disconnected();
  const std::size_t timers_after_first = timers.pending();
  limits->on_all_clients_disconnected();
  EXPECT_EQ(timers.pending(), timers_after_first);
  EXPECT_EQ(engine_lines(capture).size(), 1u);
  timers.advance(5.0);
  EXPECT_EQ(stops.size(), 1u);
}

TEST_F(LimitsTest, AStreamingSessionWithoutTokensStopsAtTheFirstCheckPastTheLimit) {
  make();
  start_session();
  base::log::Capture capture;
  timers.advance(59.0);
  EXPECT_TRUE(stops.empty());
  timers.advance(1.0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (AutoStopped{"s_1", "idle_timeout",
                                    "It looks like you stepped away \u2014 we've ended this session to save resources. "
                                    "Just press play when you're ready to continue!"}));
  // No client asked for this stop, so the request id is empty.
  EXPECT_EQ(stops, std::vector<std::string>{""});
  EXPECT_EQ(engine_lines(capture).back(),
            "Idle timeout (60s without speech or STT tokens) \u2014 auto-stopping session");
}

TEST_F(LimitsTest, TokensKeepTheSessionAlive) {
  make();
  start_session();
  // Runs for 150 s, more than twice the limit, but a token is never more than 5 s old when a check
  // looks at it.
  for (int i = 0; i < 30; ++i) {
    timers.advance(5.0);
    last_token = timers.now;
  }
  EXPECT_TRUE(stops.empty());
  EXPECT_TRUE(running);
}

TEST_F(LimitsTest, SpeechKeepsASyncSliceSessionAliveWithoutTokens) {
  make();
  sync_slices = true;
  start_session();
  // The last token ends up 300 s old, far beyond the 60 s limit, while the last speech frame is at
  // most 5.2 s old at a check.
  for (int i = 0; i < 60; ++i) {  // five minutes of speech, no token
    timers.advance(5.0);
    last_speech = timers.now - 0.2;
  }
  EXPECT_TRUE(stops.empty());
  last_speech.reset();
  // With no speech reading, the client's last message, 1 s ago, outweighs the much older token.
  client_heard = timers.now - 1.0;
  EXPECT_DOUBLE_EQ(limits->seconds_since_user_activity(), 1.0);
}

TEST_F(LimitsTest, UserActivityTakesTheMostRecentSign) {
  make();
  // Ages in seconds, turned into times by subtracting them from the clock; a negative age
  // therefore lies in the future.
  struct Case {
    bool sync;
    double token_age;
    std::optional<double> speech_age;
    std::optional<double> heard_age;
    double expected;
  };
  // A synchronous session takes the smallest usable age: 40, 2 and 7 give 2. A token from the
  // future is clamped to 0, but a speech frame from the future is ignored, so the last row gives
  // 40 and not 0.
  const std::array<Case, 6> cases = {{
      {false, 40.0, 1.0, 1.0, 40.0},             // streaming: tokens only
      {false, -3.0, std::nullopt, std::nullopt, 0.0},  // never negative
      {true, 40.0, 2.0, 7.0, 2.0},
      {true, 40.0, std::nullopt, 7.0, 7.0},
      {true, 40.0, std::nullopt, std::nullopt, 40.0},
      {true, 40.0, -1.0, std::nullopt, 40.0},    // a frame "in the future" does not count
  }};
  for (const Case& c : cases) {
    sync_slices = c.sync;
    last_token = timers.now - c.token_age;
    last_speech = c.speech_age ? std::optional<double>(timers.now - *c.speech_age) : std::nullopt;
    client_heard = c.heard_age ? std::optional<double>(timers.now - *c.heard_age) : std::nullopt;
    EXPECT_DOUBLE_EQ(limits->seconds_since_user_activity(), c.expected);
  }
  // The last case left sync_slices on, so the client's reading is consulted here; zero counts as
  // absent, and the token's 12 s remain.
  client_heard = 0.0;  // no reading
  last_speech.reset();
  last_token = timers.now - 12.0;
  EXPECT_DOUBLE_EQ(limits->seconds_since_user_activity(), 12.0);
}

TEST_F(LimitsTest, AClientLimitReplacesTheEnginesOwn) {
  make();
  client_idle = 10.0;  // what session.start makes of an idle_timeout_s of 5
  start_session();
  timers.advance(10.0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, "idle_timeout");

  client_idle = 0.0;  // a zero keeps the engine's limit
  // Zero and empty both fall back to the 60 s given to make(), so a client cannot switch the limit
  // off with a zero.
  EXPECT_EQ(limits->idle_limit_s(), 60.0);
  client_idle.reset();
  EXPECT_EQ(limits->idle_limit_s(), 60.0);
}

TEST_F(LimitsTest, TheMaximumDurationEndsALiveSession) {
  make();
  client_max = 60.0;
  start_session();
  base::log::Capture capture;
  // Twelve steps of 5 s reach the client's 60 s maximum, which replaces the engine's 3600 s. The
  // idle limit is also 60 s, so the tokens are kept fresh to leave the duration as the only cause.
  for (int i = 0; i < 12; ++i) {
    timers.advance(5.0);
    last_token = timers.now;
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (AutoStopped{"s_1", "max_duration",
                                    "Great work! This session reached its maximum duration. Start a fresh session "
                                    "whenever you're ready to continue."}));
  EXPECT_EQ(stops, std::vector<std::string>{""});
  bool warned = false;
  for (const auto& line : engine_lines(capture)) {
    warned |= line == "Hard session timeout (60s) reached \u2014 auto-stopping session";
  }
  EXPECT_TRUE(warned);
}

TEST_F(LimitsTest, AStoppedSessionsTimersNeverReportAndTheNextSessionCountsAfresh) {
  // The idle limit is set far away so that only the 100 s maximum can act.
  make(1000.0, 100.0);
  start_session();
  timers.advance(50.0);
  last_token = timers.now;
  running = false;
  limits->on_session_stopping();
  // At 250 s the first session's maximum is long past; a timer left over from it would have
  // reported here.
  timers.advance(200.0);
  EXPECT_TRUE(events.empty());
  start_session();
  timers.advance(99.0);
  last_token = timers.now;
  EXPECT_TRUE(events.empty());
  // Exactly 100 s into the second session: the 50 s that the first one ran are not carried over.
  timers.advance(1.0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].reason, "max_duration");
}

TEST_F(LimitsTest, ChecksFindingTheSessionAlreadyStoppingDoNothing) {
  make();
  start_session();
  running = false;  // a session.stop began; its phase one has not cancelled the timers yet
  // Goes past both the idle limit and the 3600 s maximum, so each check has had its chance to fire
  // and found the pipeline no longer running.
  timers.advance(4000.0);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(stops.empty());
}

TEST_F(LimitsTest, AFailedAnnouncementEndsTheCheckWithoutAStop) {
  make();
  fail_emit = true;
  start_session();
  base::log::Capture capture;
  timers.advance(60.0);
  EXPECT_TRUE(stops.empty());
  const auto lines = capture.messages("corvane.engine");
  // The first line announces the idle stop and the second reports the failed send: the exception
  // is caught inside the check, before a stop is requested.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("Idle timeout check failed\n", 0), 0u) << lines[1];
  // The session runs on without its idle limit.
  timers.advance(600.0);
  // Only 660 s have passed in all, below the 3600 s maximum, so a stop here could come only from
  // an idle check that had been armed again.
  EXPECT_TRUE(stops.empty());
}

TEST(LoopTimers, RunAndCancelOnTheLoop) {
  boost::asio::io_context io;
  auto timers = make_loop_timers(io.get_executor());
  std::vector<int> fired;
  timers->start(0.01, [&] { fired.push_back(1); });
  const auto cancelled = timers->start(0.01, [&] { fired.push_back(2); });
  timers->cancel(cancelled);
  timers->cancel(cancelled);  // a second cancel is no error
  // A later timer shows that the cancelled one, due before it, stayed quiet.
  timers->start(0.03, [&] { fired.push_back(3); });
  // Waits for two timers on the real clock. Had the cancelled one fired, the list would hold a 2
  // and the comparison would fail.
  ASSERT_TRUE(test::run_until(io, [&] { return fired.size() >= 2; }));
  EXPECT_EQ(fired, (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace corvane
