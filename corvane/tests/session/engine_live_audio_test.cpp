// The engine's own microphone over real audio: a private PulseAudio daemon
// whose default source is a null sink's monitor, the spoken sentence played
// into that sink with paplay, and the engine with the services it ships,
// driven over the UI link. Faint room noise plays while the microphone
// opens: a monitor of nothing delivers digital zeros, which the stream check
// rightly takes for a dead microphone. The capture runs through PortAudio's ALSA
// "default" device, the capture callback, the resampler when the capture
// rate is not 16 kHz, the ring and the real voice-activity model. Skips when
// the daemon cannot start here.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "corvane/tests/fakes/fake_stt_proxy.h"
#include "corvane/tests/support/engine_harness.h"
#include "corvane/tests/support/pulse_daemon.h"
#include "corvane/tests/support/subprocess.h"
#include "corvane/tests/support/vad_fixture.h"
#include "platform/tests/fakes/scoped_env.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using base::Json;
using Clock = std::chrono::steady_clock;
using test::command;
using test::EngineHarness;
using test::HarnessOptions;
using test::read_until;
using test::send_json;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

class LiveMicrophone : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(CaptureRates, LiveMicrophone, ::testing::Values(16000, 48000),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Hz"; });

TEST_P(LiveMicrophone, ASpokenSentenceReachesTheLevelMeterAndThePauseClassifierInRealTime) {
  const std::string paplay = test::find_on_path("paplay");
  if (paplay.empty()) GTEST_SKIP() << "paplay is not installed";
  test::PulseDaemon daemon;
  if (const std::string why = daemon.start(); !why.empty()) GTEST_SKIP() << why;
  const test::PulseClientScope pulse(daemon);
  const platform::env::ScopedEnv env{{"AUDIO_CAPTURE_RATE", std::to_string(GetParam())}};

  tests::Environment play_env = tests::current_environment();
  play_env["PULSE_SERVER"] = daemon.server();
  const std::filesystem::path room = daemon.folder() / "room.wav";
  test::write_room_noise(room, 60);
  // A short playback latency: paplay's default makes the null sink render,
  // and so its monitor deliver, in chunks longer than the stream check waits
  // for a first block.
  tests::RunningProcess room_noise(paplay, {"--latency-msec=10", room.string()}, play_env);

  const base::log::Capture log;
  // The shipped recognition client, against a scripted proxy.
  test::FakeSttProxy proxy;
  proxy.add_script("assembly", test::settling_stop_script());
  HarnessOptions options;
  options.settings.vestrel_ws_url = proxy.url();
  options.settings.vestrel_auth_token = base::Secret("tok-1");
  options.shipped_services = true;
  options.shipped_microphone = true;
  EngineHarness h(options);
  ASSERT_TRUE(h.start());
  test::WsTestClient& client = h.connect();

  ASSERT_TRUE(send_json(client, command("devices.list", "d1")));
  const std::vector<Json> listed = read_until(client, "devices.list.response", std::string("d1"));
  ASSERT_TRUE(listed.back().is_object());
  const Json& devices = listed.back()["devices"];
  EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [](const Json& d) { return d.value("name", "") == "pulse"; }))
      << devices.dump();

  const Clock::time_point asked = Clock::now();
  ASSERT_TRUE(send_json(client, command("session.start", "r1", Json{{"start_attempt_id", "a-r1"}})));
  const std::vector<Json> starting = read_until(client, "pipeline.started", std::nullopt, 10s);
  // The open's log lines tell why a start failed.
  ASSERT_TRUE(starting.back().is_object()) << ::testing::PrintToString(test::types_of(starting)) << "\n"
                                           << ::testing::PrintToString(log.messages("corvane.audio.open_attempt"));
  const Json& started_payload = starting.back()["payload"];
  ASSERT_TRUE(started_payload.contains("capture_live_ms")) << started_payload.dump();
  ASSERT_TRUE(started_payload["capture_live_ms"].is_number()) << started_payload.dump();
  // The first captured audio reached the ring this long after the start
  // began.
  const Clock::time_point first_audio =
      asked + std::chrono::milliseconds(started_payload["capture_live_ms"].get<std::int64_t>());

  // The stream passed its check; from now on the monitor is silent but for
  // the sentence.
  room_noise.send_signal(SIGTERM);
  ASSERT_TRUE(room_noise.wait(5s).has_value());

  tests::RunningProcess player(paplay, {"--latency-msec=10", (test::vad_fixture_dir() / "vad_sentence.wav").string()},
                               play_env);

  double loudest = 0.0;
  std::vector<std::string> pauses;
  bool played = false;
  const auto deadline = Clock::now() + 30s;
  // Speech, then the hard pause after it.
  while (Clock::now() < deadline && !(played && !pauses.empty() && pauses.back() == "hard_pause" &&
                                      std::find(pauses.begin(), pauses.end(), "speaking") != pauses.end())) {
    if (!played) {
      if (const auto result = player.wait(0ms)) {
        ASSERT_EQ(result->exit_code, 0) << result->err;
        played = true;
      }
    }
    const std::optional<Json> frame = client.read_json(50ms);
    if (!frame) continue;
    const std::string type = frame->value("type", "");
    if (type == "audio.amplitude") loudest = std::max(loudest, (*frame)["payload"]["rms"].get<double>());
    if (type == "audio.pause") pauses.push_back((*frame)["payload"]["derived_state"].get<std::string>());
  }
  ASSERT_TRUE(played);
  EXPECT_GT(loudest, 0.0);
  ASSERT_FALSE(pauses.empty());
  EXPECT_NE(std::find(pauses.begin(), pauses.end(), "speaking"), pauses.end()) << ::testing::PrintToString(pauses);
  EXPECT_EQ(pauses.back(), "hard_pause") << ::testing::PrintToString(pauses);

  // Ten seconds of capture in all, so that the start's own timing stays
  // small beside it.
  while (Clock::now() < first_audio + 10s) client.read_json(50ms);
  ASSERT_TRUE(send_json(client, command("session.stop", "s1")));
  const Clock::time_point stopping = Clock::now();
  const std::vector<Json> stopped = read_until(client, "pipeline.stopped", std::nullopt, 10s);
  const Clock::time_point stopped_at = Clock::now();
  const Json* stats = test::first_of(stopped, "session.stats");
  ASSERT_NE(stats, nullptr) << ::testing::PrintToString(test::types_of(stopped));
  const Json& payload = (*stats)["payload"];
  ASSERT_TRUE(payload.contains("vad_audio_frames")) << payload.dump();
  // Every 32 ms frame the microphone captured reached the classifier: the
  // capture ran from the start's first audio until the engine took the stop,
  // which it did after the stop was sent and before it answered it (the
  // blocks the stream check held back before that first write are within
  // the margin). A busy machine takes the stop late: its capture is longer.
  const double classified_ms = 32.0 * payload["vad_audio_frames"].get<double>();
  const double captured_at_least_ms = ms_between(first_audio, stopping);
  const double captured_at_most_ms = ms_between(first_audio, stopped_at);
  EXPECT_GE(classified_ms, 0.98 * captured_at_least_ms) << payload.dump();
  EXPECT_LE(classified_ms, 1.02 * captured_at_most_ms) << payload.dump();
}

}  // namespace
}  // namespace corvane
