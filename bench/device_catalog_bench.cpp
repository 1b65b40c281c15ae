// The device catalogue over a scripted PortAudio with 40 devices (ten
// microphones on each Windows host API): one listing, with the endpoint join.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "corvane/audio/device_catalog.h"
#include "platform/portaudio/fake_portaudio.h"

namespace {

using platform::portaudio::FakePortAudio;

void BM_ListDevicesOver40(benchmark::State& state) {
  FakePortAudio::Scripted set = FakePortAudio::windows_host_apis();
  std::vector<corvane::audio::LocalEndpointEntry> local;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "Microphone (" + std::to_string(i + 1) + "- USB Audio Device " + std::to_string(i) + ")";
    FakePortAudio::add_on_every_host(set, name, 48000.0, 1);
    local.push_back({"ep" + std::to_string(i), name, corvane::audio::canonical_device_name(name)});
  }
  set.default_input = 0;
  FakePortAudio pa(std::move(set));
  pa.initialize();
  const corvane::audio::AudioHost host{true, "Windows", nullptr};
  for (auto _ : state) {
    auto entries = corvane::audio::list_audio_devices(pa, host, local);
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_ListDevicesOver40);

}  // namespace
