// Recognition audio the ring trims while its reader stalls (a socket in its
// reconnect back-off) reaches the app: the pressure monitor publishes the
// critical level as `pipeline.pressure` with the dropped milliseconds, and
// the session's statistics carry the roll-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/task_group.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/diagnostics/pressure_monitor.h"
#include "corvane/tests/support/engine_harness.h"
#include "platform/env/environment.h"

namespace corvane {
namespace {

using base::Json;
using test::command;
using test::EngineHarness;
using test::HarnessOptions;
using test::read_until;
using test::send_json;

// Ticks the test hands out: each set of the event is one tick.
class EventTicks final : public PressureTicks {
 public:
  explicit EventTicks(base::AsyncEvent event) : event_(std::move(event)) {}
  boost::asio::awaitable<void> next(base::CancelToken token) override {
    co_await event_.wait(std::nullopt, token);
    event_.clear();
  }

 private:
  base::AsyncEvent event_;
};

// Ticks that fail at the first wait: the monitor's run ends with it.
class FailingTicks final : public PressureTicks {
 public:
  boost::asio::awaitable<void> next(base::CancelToken) override {
    throw std::runtime_error("tick source gone");
    co_return;
  }
};

// `seconds` of captured audio written into the engine's ring as the
// microphone's callback does, in 20 ms blocks.
void capture(audio::AudioRingBuffer& ring, double seconds) {
  const std::vector<std::int16_t> block(320, 100);
  for (int i = 0; i < static_cast<int>(seconds * 50.0); ++i) ring.write(block);
}

// An engine whose pressure ticks the test hands out, with a microphone
// session running; `escalate_after` is read from the environment as the
// engine is built.
struct PressureEngine {
  explicit PressureEngine(std::optional<std::string> escalate_after = std::nullopt, bool ticks_fail = false) {
    const std::optional<std::string> saved = platform::env::get("PRESSURE_ESCALATE_AFTER_TICKS");
    if (escalate_after) platform::env::set("PRESSURE_ESCALATE_AFTER_TICKS", *escalate_after);
    HarnessOptions options;
    options.tweak = [tick = tick, ticks_fail](EngineServices& services) {
      services.make_pressure_ticks = [tick, ticks_fail]() -> std::unique_ptr<PressureTicks> {
        if (ticks_fail) return std::make_unique<FailingTicks>();
        return std::make_unique<EventTicks>(tick);
      };
    };
    h = std::make_unique<EngineHarness>(options);
    if (saved) {
      platform::env::set("PRESSURE_ESCALATE_AFTER_TICKS", *saved);
    } else {
      platform::env::unset("PRESSURE_ESCALATE_AFTER_TICKS");
    }
    if (!h->start()) return;
    client = &h->connect();
    started = send_json(*client, command("session.start", "r1", Json{{"start_attempt_id", "a-r1"}})) &&
              read_until(*client, "session.start.response", std::string("r1")).back().is_object();
    ring = h->mic_script->ring;
  }

  base::AsyncEvent tick;
  std::unique_ptr<EngineHarness> h;
  test::WsTestClient* client = nullptr;
  audio::AudioRingBuffer* ring = nullptr;
  bool started = false;
};

TEST(EnginePressure, TrimmedRecognitionAudioReachesTheAppAndTheSessionStatistics) {
  PressureEngine e;
  ASSERT_TRUE(e.started);
  ASSERT_NE(e.ring, nullptr);
  EngineHarness& h = *e.h;
  test::WsTestClient& client = *e.client;
  audio::AudioRingBuffer* ring = e.ring;
  base::AsyncEvent& tick = e.tick;

  // The scripted recognition client never drains: four seconds fill the
  // backlog to its cap, and every later block pushes the oldest out.
  // Each tick is taken before the next is handed out.
  const auto tick_now = [&] {
    tick.set();
    ASSERT_TRUE(h.run_until([&] { return !tick.is_set(); }));
  };
  capture(*ring, 3.98);
  tick_now();
  capture(*ring, 0.5);
  tick_now();
  const std::vector<Json> frames = read_until(client, "pipeline.pressure");
  ASSERT_TRUE(frames.back().is_object()) << ::testing::PrintToString(test::types_of(frames));
  const Json& payload = frames.back()["payload"];
  EXPECT_EQ(payload["state"], "critical");
  EXPECT_EQ(payload["reasons"], Json::array({"STT backlog dropped 500ms of audio"}));
  // A whole number of milliseconds, as the app reads it.
  EXPECT_EQ(payload["metrics"]["stt_dropped_ms_delta"].dump(), "500");
  EXPECT_EQ(payload["metrics"]["stt_backlog_s"], 4.0);
  EXPECT_TRUE(payload["at_ms"].is_number_integer());

  ASSERT_TRUE(send_json(client, command("session.stop", "s1")));
  const std::vector<Json> stopped = read_until(client, "pipeline.stopped");
  const Json* stats = test::first_of(stopped, "session.stats");
  ASSERT_NE(stats, nullptr) << ::testing::PrintToString(test::types_of(stopped));
  const Json& pressure = (*stats)["payload"]["pipeline_pressure"];
  EXPECT_EQ(pressure["worst_state"], "critical") << pressure.dump();
  EXPECT_EQ(pressure["final_state"], "critical");
  EXPECT_EQ(pressure["critical_s"], 2.0);
  ASSERT_EQ(pressure["transitions"].size(), 1u);
  EXPECT_EQ(pressure["transitions"][0]["state"], "critical");
  EXPECT_EQ(pressure["transitions"][0]["reasons"], Json::array({"STT backlog dropped 500ms of audio"}));
}

// The first tick of a session is never charged with audio trimmed before
// it: its dropped count is the reading the next tick is measured from.
TEST(EnginePressure, TheFirstTickOfASessionReportsNoDroppedAudio) {
  PressureEngine e("1");
  ASSERT_TRUE(e.started);
  ASSERT_NE(e.ring, nullptr);
  audio::AudioRingBuffer* ring = e.ring;
  test::WsTestClient& client = *e.client;
  base::AsyncEvent& tick = e.tick;
  // Past the four-second cap before the first tick: 480 ms trimmed.
  capture(*ring, 4.48);
  tick.set();
  const std::vector<Json> frames = read_until(client, "pipeline.pressure");
  ASSERT_TRUE(frames.back().is_object()) << ::testing::PrintToString(test::types_of(frames));
  const Json& payload = frames.back()["payload"];
  EXPECT_EQ(payload["state"], "critical");
  EXPECT_EQ(payload["reasons"], Json::array({"STT backlog 4.0s unsent"}));
  EXPECT_EQ(payload["metrics"]["stt_dropped_ms_delta"].dump(), "0");
}

// A session task that fails ends; the stop collects its outcome, and no
// line of its own tells of it.
TEST(EnginePressure, AFailedMonitorEndsWithoutALineOfItsOwn) {
  base::log::Capture capture;
  PressureEngine e(std::nullopt, /*ticks_fail=*/true);
  ASSERT_TRUE(e.started);
  ASSERT_TRUE(send_json(*e.client, command("session.stop", "s1")));
  const std::vector<Json> stopped = read_until(*e.client, "pipeline.stopped");
  ASSERT_NE(test::first_of(stopped, "pipeline.stopped"), nullptr) << ::testing::PrintToString(test::types_of(stopped));
  for (const std::string& line : capture.messages("corvane.engine")) {
    EXPECT_EQ(line.find("task failed"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace corvane
