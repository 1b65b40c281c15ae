// The sync-slice closer's intake of one 50 ms chunk, on the loop that also
// serves the slice requests and the UI link.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/log.h"
#include "corvane/stt/sync/slice_closer.h"

namespace corvane {
namespace {

std::string chunk_of(std::int16_t amplitude) {
  std::string bytes;
  for (int i = 0; i < 800; ++i) {
    auto sample = static_cast<std::uint16_t>(i % 2 == 0 ? amplitude : static_cast<std::int16_t>(-amplitude));
    bytes.push_back(static_cast<char>(sample & 0xff));
    bytes.push_back(static_cast<char>(sample >> 8));
  }
  return bytes;
}

// Speech and pauses in turn (2 s of speech, 0.8 s of quiet), so that the
// timer, the cuts and the pre-roll all run; p99 of single chunks in us.
void BM_SyncCloserChunk(benchmark::State& state) {
  base::log::set_threshold(base::log::Level::warning);
  std::uint64_t armed = 0;
  SliceCloser closer({}, {.now = [] { return 1.0; },
                          .arm_timer = [&armed](CloseReason, double, std::uint64_t token) { armed = token; },
                          .close_now = [](CloseReason) {},
                          .launch = [](SyncSlice slice) { benchmark::DoNotOptimize(slice.pcm.data()); },
                          .in_flight = [] { return std::size_t{0}; }});
  const std::string loud = chunk_of(8000);
  const std::string quiet = chunk_of(0);
  std::vector<double> samples_us;
  samples_us.reserve(1 << 20);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& chunk = i++ % 56 < 40 ? loud : quiet;
    const auto start = std::chrono::steady_clock::now();
    closer.on_pcm(chunk);
    if (armed != 0) closer.fire_timer(std::exchange(armed, 0));
    const auto stop = std::chrono::steady_clock::now();
    if (samples_us.size() < samples_us.capacity()) {
      samples_us.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    }
  }
  base::log::set_threshold(base::log::Level::info);
  if (!samples_us.empty()) {
    const auto p99 = samples_us.begin() + static_cast<std::ptrdiff_t>(samples_us.size() * 99 / 100);
    std::nth_element(samples_us.begin(), p99, samples_us.end());
    state.counters["p99_us"] = *p99;
  }
}
BENCHMARK(BM_SyncCloserChunk)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
