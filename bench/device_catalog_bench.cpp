// The device catalogue over a scripted PortAudio with 40 devices (ten
// microphones on each Windows host API): one listing, with the endpoint join,
// and one open ladder for an ordinary device with every fallback present;
// then the same two through the capture, with its locks and live lookups.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/audio/device_catalog.h"
#include "corvane/audio/endpoint_info.h"
#include "corvane/audio/mic_capture.h"
#include "corvane/audio/open_ladder.h"
#include "platform/portaudio/fake_portaudio.h"
#include "platform/portaudio/guarded_portaudio.h"

namespace {

using platform::portaudio::FakePortAudio;

FakePortAudio::Scripted forty_devices(std::vector<corvane::audio::LocalEndpointEntry>& local) {
  FakePortAudio::Scripted set = FakePortAudio::windows_host_apis();
  for (int i = 0; i < 10; ++i) {
    const std::string name = "Microphone (" + std::to_string(i + 1) + "- USB Audio Device " + std::to_string(i) + ")";
    FakePortAudio::add_on_every_host(set, name, 48000.0, 1);
    local.push_back({"ep" + std::to_string(i), name, corvane::audio::canonical_device_name(name)});
  }
  set.default_input = 0;
  return set;
}

void BM_ListDevicesOver40(benchmark::State& state) {
  std::vector<corvane::audio::LocalEndpointEntry> local;
  FakePortAudio pa(forty_devices(local));
  pa.initialize();
  const corvane::audio::AudioHost host{true, "Windows", nullptr};
  for (auto _ : state) {
    auto entries = corvane::audio::list_audio_devices(pa, host, local);
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_ListDevicesOver40);

// Lookups answered from the scripted lists, as the capture's would be.
class BenchLookups final : public corvane::audio::LadderLookups {
 public:
  explicit BenchLookups(const FakePortAudio& pa) : pa_(pa) {}
  corvane::audio::LadderSelection selection() const override {
    return {"Microphone (3- USB Audio Device 2)", "ref", "ep2", std::nullopt, 7, "ep2"};
  }
  const platform::portaudio::PortAudio& portaudio() const override { return pa_; }
  std::string device_display_name(int device) const override { return pa_.device_info(device).name; }
  std::optional<int> default_input_device_index() const override { return pa_.default_input_device(); }
  std::optional<int> find_same_mic_mme_sibling(int device) const override { return device - 2; }
  std::optional<int> resolve_host_api_index_for_device(int device) const override {
    return pa_.device_info(device).host_api;
  }
  std::optional<int> default_input_device_for_host(int) const override { return 10; }
  std::optional<int> first_input_device_for_host(int, const std::set<int>&) const override { return 14; }
  std::string host_api_name_for_device(std::optional<int> device) const override {
    return device ? pa_.host_api_info(pa_.device_info(*device).host_api).name : "default";
  }

 private:
  const FakePortAudio& pa_;
};

void BM_OpenLadderOver40(benchmark::State& state) {
  std::vector<corvane::audio::LocalEndpointEntry> local;
  FakePortAudio pa(forty_devices(local));
  pa.initialize();
  const BenchLookups lookups(pa);
  for (auto _ : state) {
    auto ladder = corvane::audio::build_open_candidates(lookups, 10);
    benchmark::DoNotOptimize(ladder.data());
  }
}
BENCHMARK(BM_OpenLadderOver40);

// The capture over the forty devices, the app's endpoints synced and the
// fourth microphone's WASAPI entry selected.
class CaptureBench {
 public:
  CaptureBench() {
    std::vector<corvane::audio::LocalEndpointEntry> local;
    auto fake = std::make_unique<FakePortAudio>(forty_devices(local));
    pa_ = std::make_unique<platform::portaudio::GuardedPortAudio>(std::move(fake));
    pa_->initialize();
    corvane::audio::MicCaptureOptions options;
    options.host = corvane::audio::AudioHost{true, "Windows", nullptr};
    options.capability_reader = &reader_;
    capture_ = std::make_unique<corvane::audio::MicCapture>(*pa_, std::move(options));
    base::Json endpoints = base::Json::array();
    for (const auto& entry : local) endpoints.push_back({{"id", entry.id}, {"label", entry.name}});
    capture_->sync_local_devices(endpoints);
    capture_->select_device(std::nullopt, std::nullopt, "ep3");
  }
  corvane::audio::MicCapture& capture() { return *capture_; }

 private:
  corvane::audio::NullEndpointCapabilityReader reader_;
  std::unique_ptr<platform::portaudio::GuardedPortAudio> pa_;
  std::unique_ptr<corvane::audio::MicCapture> capture_;
};

void BM_MicCaptureListDevicesOver40(benchmark::State& state) {
  CaptureBench bench;
  for (auto _ : state) {
    auto entries = bench.capture().list_devices();
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_MicCaptureListDevicesOver40);

void BM_MicCaptureOpenLadderOver40(benchmark::State& state) {
  CaptureBench bench;
  const std::optional<int> selected = bench.capture().device_index();
  for (auto _ : state) {
    auto ladder = bench.capture().build_open_candidates(selected);
    benchmark::DoNotOptimize(ladder.data());
  }
}
BENCHMARK(BM_MicCaptureOpenLadderOver40);

}  // namespace
