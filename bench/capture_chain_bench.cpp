// The capture callback's work for one 32 ms block, on the path of every
// captured block: 48 kHz stereo mixed down, resampled to 16 kHz, through the
// engine's noise cancellation (the system's noise kit) and gain control,
// written into the ring. And the whole audio path of 100 ms of captured
// audio: that work, then the voice-activity model on the 32 ms frames it
// yields. Target: under 1 ms per 100 ms of audio.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "corvane/audio/agc.h"
#include "corvane/audio/capture_chain.h"
#include "corvane/audio/krisp_nc.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/audio/vad_model.h"
#include "platform/env/environment.h"
#include "platform/noise_suppression/noise_suppression.h"

namespace {

using corvane::audio::PcmBlock;

// The engine's own conditioning stages: the noise canceller over the
// system's noise kit in 20 ms frames, and the engine's gain control.
class RealConditioning {
 public:
  RealConditioning()
      : model_(write_model()),
        canceller_(settings(model_), platform::noise_suppression::system_kit(), platform::env::process_environment()),
        conditioner_(corvane::audio::ChunkConditioner::Stages{
            &canceller_, [this] { return canceller_.flush(); },
            [this](std::span<const std::int16_t> pcm) { return agc_.process(pcm); }}) {}
  ~RealConditioning() { std::filesystem::remove(model_); }
  RealConditioning(const RealConditioning&) = delete;
  RealConditioning& operator=(const RealConditioning&) = delete;

  corvane::audio::ChunkConditioner& conditioner() { return conditioner_; }

 private:
  static std::filesystem::path write_model() {
    const std::filesystem::path model = std::filesystem::temp_directory_path() / "corvane_bench_path_ns.kef";
    std::ofstream(model) << "format = noise-suppression-settings\nversion = 1\n";
    return model;
  }
  static corvane::audio::KrispSettings settings(const std::filesystem::path& model) {
    corvane::audio::KrispSettings out;
    out.model_path = model;
    out.frame_duration_ms = 20;
    return out;
  }

  std::filesystem::path model_;
  corvane::audio::KrispNC canceller_;
  corvane::audio::AGC agc_;
  corvane::audio::ChunkConditioner conditioner_;
};

void BM_CaptureCallbackBlock48kStereo(benchmark::State& state) {
  RealConditioning conditioning;
  corvane::audio::AudioRingBuffer ring;
  corvane::audio::CaptureCallbackSetup setup;
  setup.capture_rate = 48000;
  setup.channels = 2;
  setup.conditioner = &conditioning.conditioner();
  setup.sink = [&ring](std::span<const std::int16_t> pcm) { ring.write(pcm); };
  corvane::audio::CaptureCallback callback(std::move(setup));
  constexpr std::size_t kFrames = 1536;  // 32 ms
  PcmBlock block(kFrames * 2);
  for (std::size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<std::int16_t>(8000.0 * std::sin(static_cast<double>(i / 2) * 0.05));
  }
  std::int64_t blocks = 0;
  for (auto _ : state) {
    callback.on_block(block);
    if (++blocks % 900 == 0) {
      // Half a minute of audio: start a new generation, as sessions do.
      state.PauseTiming();
      ring.reset();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kFrames));
}
BENCHMARK(BM_CaptureCallbackBlock48kStereo);

// 100 ms of 48 kHz stereo speech-like audio, its two channels slightly apart.
PcmBlock stereo_speech(std::size_t frames, std::size_t offset) {
  PcmBlock block(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(offset + i) / 48000.0;
    const double level = 0.5 - 0.5 * std::cos(2.0 * M_PI * 2.0 * t);
    double voiced = 0.0;
    for (int h = 1; h <= 8; ++h) voiced += std::sin(2.0 * M_PI * 140.0 * h * t) / h;
    block[2 * i] = static_cast<std::int16_t>(6000.0 * level * voiced);
    block[2 * i + 1] = static_cast<std::int16_t>(5000.0 * level * voiced);
  }
  return block;
}

void BM_AudioPathPer100ms48kStereo(benchmark::State& state) {
  RealConditioning conditioning;
  corvane::audio::AudioRingBuffer ring;
  corvane::audio::CaptureCallbackSetup setup;
  setup.capture_rate = 48000;
  setup.channels = 2;
  setup.conditioner = &conditioning.conditioner();
  setup.sink = [&ring](std::span<const std::int16_t> pcm) { ring.write(pcm); };
  corvane::audio::CaptureCallback callback(std::move(setup));
  corvane::SileroVad vad;
  vad.load();

  constexpr std::size_t kFrames = 4800;  // 100 ms
  std::vector<PcmBlock> chunks;
  for (std::size_t i = 0; i < 20; ++i) chunks.push_back(stereo_speech(kFrames, i * kFrames));
  std::size_t next = 0;
  std::int64_t vad_frames = 0;
  std::int64_t chunks_done = 0;
  for (auto _ : state) {
    callback.on_block(chunks[next]);
    next = (next + 1) % chunks.size();
    while (std::optional<corvane::audio::VadChunk> frame = ring.drain_vad_stamped()) {
      benchmark::DoNotOptimize(vad.process_chunk(frame->pcm));
      ++vad_frames;
    }
    if (++chunks_done % 300 == 0) {
      // Half a minute of audio: a new generation, as sessions start.
      state.PauseTiming();
      ring.reset();
      state.ResumeTiming();
    }
  }
  state.counters["vad_frames_per_chunk"] =
      benchmark::Counter(static_cast<double>(vad_frames) / static_cast<double>(std::max<std::int64_t>(chunks_done, 1)));
}
BENCHMARK(BM_AudioPathPer100ms48kStereo)->Unit(benchmark::kMicrosecond);

}  // namespace
