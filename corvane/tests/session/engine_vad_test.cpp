// Voice activity end to end over the real UI link: a spoken sentence sent as
// phone-microphone frames goes through the phone ingest, the ring, the real
// model and the pause classifier, and comes back as `audio.pause` events and
// the session's voice-activity counters. Only the classifier's clock is
// replaced, by one that advances a frame's length per frame, so the pauses
// follow the audio and not the speed of the test machine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "corvane/audio/vad_pipeline.h"
#include "corvane/tests/support/engine_harness.h"
#include "corvane/tests/support/vad_fixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using base::Json;
using test::command;
using test::EngineHarness;
using test::HarnessOptions;
using test::read_until;
using test::send_json;

HarnessOptions real_vad_options() {
  HarnessOptions options;
  options.tweak = [](EngineServices& services) {
    services.make_vad = [](const VadPipelineSetup& setup) -> std::unique_ptr<VadPipeline> {
      VadPipelineDeps deps;
      auto frame_ms = std::make_shared<std::int64_t>(0);
      deps.classifier_clock = VadClock{[frame_ms] { return 1'700'000'000'000 + *frame_ms; },
                                       [frame_ms] {
                                         *frame_ms += 32;
                                         return 10'000.0 + static_cast<double>(*frame_ms) / 1000.0;
                                       }};
      return std::make_unique<SileroVadPipeline>(setup, std::move(deps));
    };
  };
  return options;
}

TEST(EngineVoiceActivity, PhoneSentenceYieldsPausesThroughHardPauseAndItsSpeechTime) {
  const test::VadFixture fixture = test::load_vad_fixture();
  EngineHarness h(real_vad_options());
  ASSERT_TRUE(h.start());
  test::WsTestClient& client = h.connect();
  ASSERT_TRUE(send_json(client, command("session.start", "r1",
                                        Json{{"start_attempt_id", "a-r1"}, {"audio_source", "websocket"}})));
  const std::vector<Json> started = read_until(client, "session.start.response", std::string("r1"));
  ASSERT_TRUE(started.back().is_object());
  ASSERT_EQ(started.back()["success"], true);

  // 32 ms phone frames, paced as the app sends them: sent all at once they
  // overrun the ingest queue on a loaded machine, which drops the oldest
  // (its designed back-pressure) and shortens the speech measured.
  const std::size_t frame_bytes = 512 * 2;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(fixture.pcm.data());
  auto due = std::chrono::steady_clock::now();
  for (std::size_t at = 0; at + frame_bytes <= fixture.pcm.size() * 2; at += frame_bytes) {
    std::this_thread::sleep_until(due);
    due += 32ms;
    ASSERT_TRUE(client.send_binary(std::span(bytes + at, frame_bytes)));
  }

  std::vector<std::string> pauses;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline && (pauses.empty() || pauses.back() != "hard_pause")) {
    std::optional<Json> frame = client.read_json(100ms);
    if (frame && frame->value("type", "") == "audio.pause") {
      pauses.push_back((*frame)["payload"]["derived_state"].get<std::string>());
    }
  }
  // The sentence may hold a brief pause between words; it must begin with
  // speech and end at the hard pause after it.
  ASSERT_FALSE(pauses.empty());
  EXPECT_EQ(pauses.back(), "hard_pause");
  const std::vector<std::string> tail = {"trailing", "short_pause", "soft_pause", "hard_pause"};
  ASSERT_GE(pauses.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(pauses.end() - 4, pauses.end()), tail);

  ASSERT_TRUE(send_json(client, command("session.stop", "s1")));
  const std::vector<Json> stopped = read_until(client, "pipeline.stopped", std::nullopt, 10s);
  const Json* stats = test::first_of(stopped, "session.stats");
  ASSERT_NE(stats, nullptr);
  const Json& payload = (*stats)["payload"];
  ASSERT_TRUE(payload.contains("vad_speech_ms")) << payload.dump();
  const double speech_ms = payload["vad_speech_ms"].get<double>();
  EXPECT_NEAR(speech_ms, static_cast<double>(fixture.voiced_ms), 0.15 * static_cast<double>(fixture.voiced_ms))
      << payload.dump();
}

}  // namespace
}  // namespace corvane
