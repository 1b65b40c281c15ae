// The capture callback's work for one block, on the path of every captured
// block: 48 kHz stereo mixed down, resampled to 16 kHz, through noise
// cancellation and gain control, written into the ring.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/json.h"
#include "corvane/audio/capture_chain.h"
#include "corvane/audio/ring_buffer.h"

namespace {

using corvane::audio::PcmBlock;

// Stand-ins with the shape of the real stages: the canceller works in 20 ms
// frames and keeps the remainder; the gain control scales and clamps.
class FramedCanceller final : public corvane::audio::NoiseCanceller {
 public:
  void reset() override { pending_.clear(); }
  base::Json stats() const override { return base::Json::object(); }
  PcmBlock process(std::span<const std::int16_t> pcm) override {
    pending_.insert(pending_.end(), pcm.begin(), pcm.end());
    const std::size_t whole = pending_.size() / kFrame * kFrame;
    PcmBlock out(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
    return out;
  }

 private:
  static constexpr std::size_t kFrame = 320;
  PcmBlock pending_;
};

PcmBlock gain(std::span<const std::int16_t> pcm) {
  PcmBlock out(pcm.size());
  std::transform(pcm.begin(), pcm.end(), out.begin(), [](std::int16_t s) {
    return static_cast<std::int16_t>(std::clamp(static_cast<int>(s) * 3 / 2, -32768, 32767));
  });
  return out;
}

void BM_CaptureCallbackBlock48kStereo(benchmark::State& state) {
  FramedCanceller canceller;
  corvane::audio::ChunkConditioner conditioner{corvane::audio::ChunkConditioner::Stages{&canceller, {}, gain}};
  corvane::audio::AudioRingBuffer ring;
  corvane::audio::CaptureCallbackSetup setup;
  setup.capture_rate = 48000;
  setup.channels = 2;
  setup.conditioner = &conditioner;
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

}  // namespace
