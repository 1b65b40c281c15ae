// The session time limits and the client-gone grace over the real UI link,
// on a fake clock: the app leaving for good, the app coming back in time,
// the idle limit and the maximum duration.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "corvane/session/session_limits.h"
#include "corvane/tests/fakes/stop_fakes.h"
#include "corvane/tests/support/engine_harness.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using base::Json;
using test::command;
using test::EngineHarness;
using test::FakeLimitTimers;
using test::HarnessOptions;
using test::read_until;
using test::send_json;
using test::WsTestClient;

// The engine's timers, forwarded to one fake clock the test moves.
class SharedFakeTimers final : public LimitTimers {
 public:
  explicit SharedFakeTimers(std::shared_ptr<FakeLimitTimers> timers) : timers_(std::move(timers)) {}
  Id start(double delay_s, std::function<void()> fn) override { return timers_->start(delay_s, std::move(fn)); }
  void cancel(Id id) override { timers_->cancel(id); }

 private:
  std::shared_ptr<FakeLimitTimers> timers_;
};

HarnessOptions fake_clock_options(const std::shared_ptr<FakeLimitTimers>& timers) {
  HarnessOptions options;
  options.tweak = [timers](EngineServices& services) {
    services.monotonic_s = [timers] { return timers->now; };
    services.make_limit_timers = [timers](boost::asio::io_context&) {
      return std::make_unique<SharedFakeTimers>(timers);
    };
  };
  return options;
}

bool logged(const base::log::Capture& capture, std::string_view line) {
  const auto lines = capture.messages("corvane.engine");
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class EngineLimitsTest : public ::testing::Test {
 protected:
  EngineLimitsTest() : h(fake_clock_options(timers)) {}
  void SetUp() override {
    ASSERT_TRUE(h.start());
    client = &h.connect();
  }
  void start_session(Json fields = Json::object()) {
    fields["dareduziv_uuid"] = "sess1";
    ASSERT_TRUE(send_json(*client, command("session.start", "r1", std::move(fields))));
    ASSERT_TRUE(read_until(*client, "session.start.response", std::string("r1")).back().is_object());
  }
  // Moves the clock, then lets the loop carry out what fell due.
  void advance(double seconds) {
    timers->advance(seconds);
    h.run_until([] { return false; }, 30ms);
  }

  std::shared_ptr<FakeLimitTimers> timers = std::make_shared<FakeLimitTimers>();
  EngineHarness h;
  WsTestClient* client = nullptr;
  base::log::Capture capture;
};

TEST_F(EngineLimitsTest, TheAppGoneForTheWholeGraceStopsTheSessionWithoutAnEvent) {
  start_session();
  client->close();
  ASSERT_TRUE(h.run_until([&] { return logged(capture, "All clients disconnected \u2014 scheduling auto-stop in 5 s"); }));
  advance(4.9);
  EXPECT_TRUE(h.engine->pipeline_running());
  advance(0.2);
  ASSERT_TRUE(h.run_until([&] { return !h.engine->pipeline_running(); }));
  EXPECT_TRUE(logged(capture, "Auto-stopping pipeline \u2014 no clients reconnected within grace period"));
  EXPECT_TRUE(h.run_until([&] { return logged(capture, "Stopping audio pipeline... (request_id=auto_stop_disconnect)"); }));

  // The app that comes back later finds the engine idle and ready.
  WsTestClient& again = h.connect();
  ASSERT_TRUE(send_json(again, command("session.start", "r2", Json{{"dareduziv_uuid", "sess2"}})));
  const auto frames = read_until(again, "session.start.response", std::string("r2"));
  ASSERT_TRUE(frames.back().is_object());
  EXPECT_EQ(frames.back()["success"], true);
  for (const Json& frame : frames) EXPECT_NE(frame.value("type", ""), "session.auto_stopped");
}

TEST_F(EngineLimitsTest, AnAppBackWithinTheGraceKeepsTheSession) {
  start_session();
  client->close();
  ASSERT_TRUE(h.run_until([&] { return logged(capture, "All clients disconnected \u2014 scheduling auto-stop in 5 s"); }));
  advance(3.0);
  h.connect();
  ASSERT_TRUE(h.run_until([&] { return logged(capture, "Client reconnected \u2014 auto-stop cancelled"); }));
  advance(10.0);
  EXPECT_TRUE(h.engine->pipeline_running());
}

// Tokens come only for closed slices: speech the classifier hears, or audio
// the client hears, is dictation too, and only its end starts the idle count.
TEST_F(EngineLimitsTest, SpeechKeepsASyncSliceSessionAliveWithoutTokens) {
  h.stt_script->sync_slices = true;
  start_session();
  const double started = timers->now;
  for (int i = 0; i < 14; ++i) {  // 70 s of speech, no token
    advance(5.0);
    if (i % 2 == 0) {
      h.vad_script->last_speech = timers->now;
    } else {
      h.stt_script->last_activity = timers->now;
    }
  }
  EXPECT_TRUE(h.engine->pipeline_running());
  EXPECT_GE(timers->now - started, 70.0);
  advance(61.0);  // then silence past the idle limit
  const auto frames = read_until(*client, "pipeline.stopped");
  ASSERT_TRUE(frames.back().is_object());
  EXPECT_FALSE(h.engine->pipeline_running());
}

// The idle limit (the engine's default, 60 s, checked every 5 s) and the
// maximum duration (the client's, 120 s): each is announced, then stopped.
struct LimitCase {
  const char* name;
  Json start_fields;
  double before_s;  // the session still runs after this long
  double after_s;   // and has been stopped after this much more
  const char* reason;
  const char* message;
};

std::ostream& operator<<(std::ostream& out, const LimitCase& c) { return out << c.name; }

class AutoStopTest : public EngineLimitsTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(AutoStopTest, TheLimitIsAnnouncedThenTheSessionStops) {
  const LimitCase& c = GetParam();
  start_session(c.start_fields);
  advance(c.before_s);
  EXPECT_TRUE(h.engine->pipeline_running());
  advance(c.after_s);
  const auto frames = read_until(*client, "pipeline.stopped");
  ASSERT_TRUE(frames.back().is_object());
  std::vector<std::string> order;
  for (const Json& frame : frames) {
    const std::string type = frame.value("type", "");
    if (type == "session.auto_stopped" || type == "session.stats" || type == "pipeline.stopped") order.push_back(type);
  }
  ASSERT_EQ(order, (std::vector<std::string>{"session.auto_stopped", "session.stats", "pipeline.stopped"}));
  const Json* announced = test::first_of(frames, "session.auto_stopped");
  EXPECT_EQ((*announced)["payload"]["session_id"], "sess1");
  EXPECT_EQ((*announced)["payload"]["reason"], c.reason);
  EXPECT_EQ((*announced)["payload"]["message"], c.message);
  EXPECT_FALSE(frames.back()["payload"].contains("request_id"));  // a stop of its own, not the app's
  EXPECT_FALSE(h.engine->pipeline_running());
}

const LimitCase kLimitCases[] = {
    {"idle", Json::object(), 59.0, 2.0, "idle_timeout",
     "It looks like you stepped away \u2014 we've ended this session to save resources. Just press play when you're "
     "ready to continue!"},
    {"client_idle", Json{{"idle_timeout_s", 20}}, 19.0, 2.0, "idle_timeout",
     "It looks like you stepped away \u2014 we've ended this session to save resources. Just press play when you're "
     "ready to continue!"},
    {"client_max_duration", Json{{"idle_timeout_s", 7200}, {"max_duration_s", 120}}, 119.0, 1.5, "max_duration",
     "Great work! This session reached its maximum duration. Start a fresh session whenever you're ready to "
     "continue."},
};

INSTANTIATE_TEST_SUITE_P(Limits, AutoStopTest, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
