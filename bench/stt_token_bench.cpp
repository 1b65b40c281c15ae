// A decoded text_delta frame through to the token callback: the frontier
// read and mapped on a socket clock holding ten seconds of 50 ms frames,
// the replay buffer confirmed up to it, the token built and delivered.
// Each frame is timed on its own; the p99 is reported as a counter (target:
// under 20 µs). The token's info line is filtered out, not written.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/json.h"
#include "base/log.h"
#include "bench/support/latency_samples.h"
#include "corvane/stt/replay_buffer.h"
#include "corvane/stt/token_emitter.h"

namespace {

constexpr std::int64_t kFrameMs = 50;
constexpr std::int64_t kFrames = 200;
constexpr std::int64_t kBytesPerMs = 32;

void BM_TextDeltaToToken(benchmark::State& state) {
  corvane::audio::AudioClockMap map(16000);
  corvane::SttReplayBuffer replay(corvane::replay_max_chunks(kFrameMs), kBytesPerMs);
  const corvane::audio::SttChunk chunk{std::vector<std::uint8_t>(kFrameMs * kBytesPerMs), {0, 1}};
  for (std::int64_t i = 0; i < kFrames; ++i) map.on_sent(kFrameMs * kBytesPerMs, corvane::audio::CapturePosition{i * kFrameMs, 1});
  std::int64_t delivered = 0;
  corvane::SttTokenEmitter emitter([&](const corvane::SttToken&) { ++delivered; }, [] { return 1.0; });
  const corvane::SttTokenContext context{"bench-session", 1};
  base::Json frame = base::Json::parse(R"({"type":"text_delta","text":" left lower lobe","turn_audio_ms":0})");
  corvane::bench::LatencySamples micros;
  std::int64_t i = 0;
  base::log::set_threshold(base::log::Level::warning);
  for (auto _ : state) {
    // Keep the buffer holding audio past the frontier, as in a live session.
    for (int k = 0; k < 2; ++k) replay.track(chunk);
    frame["turn_audio_ms"] = (i++ % kFrames) * kFrameMs;
    const auto start = corvane::bench::LatencySamples::Clock::now();
    emitter.on_text_delta(frame, corvane::read_appended_text_delta(frame), map, replay, context);
    micros.add_since(start);
  }
  base::log::set_threshold(base::log::Level::info);
  benchmark::DoNotOptimize(delivered);
  micros.report(state);
}
BENCHMARK(BM_TextDeltaToToken);

}  // namespace
