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

  std::vector<std::string> pauses;
  int levels = 0;
  const auto read_event = [&](std::chrono::milliseconds bound) {
    const std::optional<Json> frame = client.read_json(bound);
    if (!frame) return;
    const std::string type = frame->value("type", "");
    if (type == "audio.pause") pauses.push_back((*frame)["payload"]["derived_state"].get<std::string>());
    if (type == "audio.amplitude") ++levels;
  };

  // 32 ms phone frames, one voice-activity chunk each. The level meter reads
  // every third chunk, so after every third frame the test waits for the
  // reading that frame completes: the frames reach the engine as they are
  // sent (this test and the engine share one loop, which runs only while
  // the test sends or reads), and the ingest holds a few at most, however
  // busy the machine.
  const std::size_t frame_bytes = 512 * 2;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(fixture.pcm.data());
  int sent = 0;
  for (std::size_t at = 0; at + frame_bytes <= fixture.pcm.size() * 2; at += frame_bytes) {
    ASSERT_TRUE(client.send_binary(std::span(bytes + at, frame_bytes)));
    if (++sent % 3 != 0) continue;
    const auto bound = std::chrono::steady_clock::now() + 10s;
    while (levels < sent / 3 && std::chrono::steady_clock::now() < bound) read_event(100ms);
    ASSERT_EQ(levels, sent / 3) << "frame " << sent;
  }

  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline && (pauses.empty() || pauses.back() != "hard_pause")) {
    read_event(100ms);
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
  EXPECT_EQ(payload["websocket_audio_ingest"]["dropped_chunks"], 0) << payload.dump();
  ASSERT_TRUE(payload.contains("vad_speech_ms")) << payload.dump();
  const double speech_ms = payload["vad_speech_ms"].get<double>();
  EXPECT_NEAR(speech_ms, static_cast<double>(fixture.voiced_ms), 0.15 * static_cast<double>(fixture.voiced_ms))
      << payload.dump();
}

}  // namespace
}  // namespace corvane
