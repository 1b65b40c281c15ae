// Voice activity per 32 ms frame: the Silero model on our own forward pass
// (on the calling thread, as the engine runs it) with its context and
// state, and the pause classifier's update. Target: well under 0.2 ms per
// scored frame on one core, so the inference worker keeps up with 31 frames
// a second with room to spare.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "corvane/audio/pause_classifier.h"
#include "corvane/audio/vad_model.h"

namespace {

// A voiced-like frame: a few harmonics with a slow level change.
std::vector<std::int16_t> voiced_frame(int index) {
  std::vector<std::int16_t> pcm(corvane::VAD_FRAME_SAMPLES);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    const double t = static_cast<double>(static_cast<std::size_t>(index) * pcm.size() + i) / 16000.0;
    const double v = 0.2 * std::sin(2 * M_PI * 140 * t) + 0.1 * std::sin(2 * M_PI * 280 * t) +
                     0.05 * std::sin(2 * M_PI * 1100 * t);
    pcm[i] = static_cast<std::int16_t>(v * 32767.0);
  }
  return pcm;
}

void BM_SileroVadFrame(benchmark::State& state) {
  corvane::SileroVad vad;
  vad.load();
  std::vector<std::vector<std::int16_t>> frames;
  for (int i = 0; i < 16; ++i) frames.push_back(voiced_frame(i));
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vad.process_chunk(frames[next]));
    next = (next + 1) % frames.size();
  }
}
BENCHMARK(BM_SileroVadFrame)->Unit(benchmark::kMicrosecond);

// The engine scores one frame every 32 ms, long enough for other work to
// evict the weights (1.2 MB) from the caches: the same frame after a walk
// over more memory than the last-level cache holds, the walk untimed.
void BM_SileroVadFrameColdCache(benchmark::State& state) {
  corvane::SileroVad vad;
  vad.load();
  const std::vector<std::int16_t> frame = voiced_frame(0);
  std::vector<unsigned char> evict(std::size_t{64} << 20);
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < evict.size(); i += 64) ++evict[i];
    benchmark::DoNotOptimize(evict.data());
    state.ResumeTiming();
    benchmark::DoNotOptimize(vad.process_chunk(frame));
  }
}
BENCHMARK(BM_SileroVadFrameColdCache)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_PauseClassifierUpdate(benchmark::State& state) {
  std::int64_t now_ms = 0;
  corvane::PauseClassifierOptions options;
  options.clock = corvane::VadClock{[&] { return now_ms; }, [&] { return static_cast<double>(now_ms) / 1000.0; }};
  options.on_state_change = [](corvane::PauseState, const corvane::VadState&) {};
  corvane::PauseClassifier classifier(options);
  const std::vector<std::int16_t> frame = voiced_frame(0);
  int n = 0;
  for (auto _ : state) {
    now_ms += 32;
    // Alternating runs of speech and silence exercise every branch.
    const double prob = (n++ / 20) % 2 == 0 ? 0.9 : 0.05;
    benchmark::DoNotOptimize(classifier.update(prob, frame));
  }
}
BENCHMARK(BM_PauseClassifierUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
