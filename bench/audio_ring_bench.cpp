// The audio path's hot spots: resampling 100 ms of 48 kHz capture to
// 16 kHz, a ring write while the recognition backlog sits at its cap, and a
// voice-activity and a recognition drain with 64,000 samples waiting.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "corvane/audio/resampling.h"
#include "corvane/audio/ring_buffer.h"

namespace {

using corvane::audio::AudioRingBuffer;
using corvane::audio::RingFormat;
using corvane::audio::RingOptions;
using corvane::audio::SttBacklogPolicy;

std::vector<std::int16_t> tone(std::size_t n) {
  std::vector<std::int16_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>((i * 7919) % 20000) - 10000;
  return out;
}

RingOptions bench_options() {
  RingOptions o;
  o.stt_backlog_policy = SttBacklogPolicy{};  // 4 s: 64,000 samples
  o.format = RingFormat{800, 16000};
  return o;
}

void BM_Resample100msFrom48kTo16k(benchmark::State& state) {
  corvane::audio::PolyphaseResampler resampler(1, 3);
  const std::vector<std::int16_t> block = tone(4800);
  std::vector<std::int16_t> out;
  out.reserve(2000);
  for (auto _ : state) {
    out.clear();
    resampler.process(std::span<const std::int16_t>(block), out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Resample100msFrom48kTo16k)->Unit(benchmark::kMicrosecond);

// A 10 ms write with both backlogs full: the recognition side trims what
// the write brings and the voice-activity side holds its 30 s.
void BM_RingWriteAtTheCap(benchmark::State& state) {
  AudioRingBuffer ring(bench_options());
  const std::vector<std::int16_t> block = tone(160);
  for (int i = 0; i < 3000; ++i) ring.write(block);
  for (auto _ : state) ring.write(block);
}
BENCHMARK(BM_RingWriteAtTheCap)->Unit(benchmark::kMicrosecond);

void BM_DrainAtA64000SampleBacklog(benchmark::State& state, bool vad) {
  AudioRingBuffer ring(bench_options());
  const std::vector<std::int16_t> block = tone(160);
  for (int i = 0; i < 400; ++i) ring.write(block);  // 64,000 samples in 10 ms blocks
  const std::int64_t generation = ring.generation();
  // Back to 64,000 waiting after each drain.
  const std::vector<std::int16_t> refill = tone(vad ? 512 : 800);
  for (auto _ : state) {
    if (vad) {
      benchmark::DoNotOptimize(ring.drain_vad_stamped());
    } else {
      benchmark::DoNotOptimize(ring.drain_stt_if_current(generation));
    }
    state.PauseTiming();
    ring.write(refill);
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(BM_DrainAtA64000SampleBacklog, vad, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrainAtA64000SampleBacklog, stt, false)->Unit(benchmark::kMicrosecond);

}  // namespace
