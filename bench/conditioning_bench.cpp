// Conditioning of 100 ms of captured audio: noise suppression through the
// system's kit (20 ms frames, fed in 32 ms capture chunks) and gain control
// (20 ms noise-cancelled chunks). Both run inline on the capture thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <vector>

#include "corvane/audio/agc.h"
#include "corvane/audio/krisp_nc.h"
#include "platform/env/environment.h"
#include "platform/noise_suppression/noise_suppression.h"

namespace {

// Speech-like harmonics in steady noise, long enough that the loop does not
// repeat a short pattern.
std::vector<std::int16_t> speech_in_noise(std::size_t samples) {
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0.0, 800.0);
  std::vector<std::int16_t> out(samples);
  double phase = 0.0;
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    phase += 2.0 * M_PI * (140.0 + 30.0 * std::sin(2.0 * M_PI * 3.0 * t)) / 16000.0;
    double voiced = 0.0;
    for (int h = 1; h <= 10; ++h) voiced += std::sin(h * phase) / h;
    out[i] = static_cast<std::int16_t>(std::lround(4000.0 * (0.5 - 0.5 * std::cos(2.0 * M_PI * 4.0 * t)) * voiced +
                                                   noise(random)));
  }
  return out;
}

constexpr std::size_t k100ms = 1600;

void BM_NoiseSuppressionPer100ms(benchmark::State& state) {
  const std::filesystem::path model = std::filesystem::temp_directory_path() / "corvane_bench_ns.kef";
  std::ofstream(model) << "format = noise-suppression-settings\nversion = 1\n";
  corvane::audio::KrispSettings settings;
  settings.model_path = model;
  settings.frame_duration_ms = 20;
  corvane::audio::KrispNC nc(settings, platform::noise_suppression::system_kit(),
                             platform::env::process_environment());
  const std::vector<std::int16_t> audio = speech_in_noise(64 * 512 * 10);
  std::size_t at = 0;
  for (auto _ : state) {
    // 100 ms as the capture delivers it: 512-sample chunks, the carry
    // between iterations kept by the canceller.
    std::size_t fed = 0;
    while (fed < k100ms) {
      const std::size_t n = std::min<std::size_t>(512, k100ms - fed);
      if (at + n > audio.size()) at = 0;
      benchmark::DoNotOptimize(nc.process(std::span(audio).subspan(at, n)));
      at += n;
      fed += n;
    }
  }
  std::filesystem::remove(model);
}
BENCHMARK(BM_NoiseSuppressionPer100ms);

void BM_GainControlPer100ms(benchmark::State& state) {
  corvane::audio::AGC agc;
  const std::vector<std::int16_t> audio = speech_in_noise(320 * 500);
  std::size_t at = 0;
  for (auto _ : state) {
    for (int chunk = 0; chunk < 5; ++chunk) {
      if (at + 320 > audio.size()) at = 0;
      benchmark::DoNotOptimize(agc.process(std::span(audio).subspan(at, 320)));
      at += 320;
    }
  }
}
BENCHMARK(BM_GainControlPer100ms);

}  // namespace
