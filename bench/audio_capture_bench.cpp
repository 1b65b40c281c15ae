// Native capture's per-packet conversion and the audio thread's hand-over
// from the event loop: both sit on the path of every captured block or
// microphone operation.
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "corvane/audio/native_capture.h"
#include "corvane/audio/serial_audio_thread.h"

namespace {

namespace asio = boost::asio;
using corvane::audio::PacketFormat;
using corvane::audio::SampleEncoding;

// 10 ms of 48 kHz float stereo: 480 frames.
void BM_ConvertFloatStereoPacket(benchmark::State& state) {
  constexpr std::uint32_t kFrames = 480;
  std::vector<float> samples(kFrames * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(static_cast<float>(i) * 0.01f);
  const PacketFormat format{2, 32, 8, SampleEncoding::float32};
  for (auto _ : state) {
    auto block = corvane::audio::frames_to_int16_mono(samples.data(), kFrames, format);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ConvertFloatStereoPacket);

// One empty job queued from a coroutine on the loop and awaited back there.
void BM_AudioThreadRoundTripFromTheLoop(benchmark::State& state) {
  corvane::audio::SerialAudioThread thread;
  thread.start();
  asio::io_context loop;
  for (auto _ : state) {
    bool done = false;
    asio::co_spawn(loop, thread.run_async([] {}), [&](std::exception_ptr) { done = true; });
    while (!done) loop.run_one();
    loop.restart();
  }
  thread.shutdown();
}
BENCHMARK(BM_AudioThreadRoundTripFromTheLoop)->UseRealTime();

}  // namespace
