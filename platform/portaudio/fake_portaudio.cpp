#include "platform/portaudio/fake_portaudio.h"

#include <utility>

namespace platform::portaudio {

namespace {

class FakeInputStream final : public InputStream {
 public:
  explicit FakeInputStream(std::optional<PortAudioError> start_error) : start_error_(std::move(start_error)) {}
  void start() override {
    if (start_error_) throw *start_error_;
    active_ = true;
  }
  void stop() override { active_ = false; }
  void abort() override { active_ = false; }
  void close() override { active_ = false; }
  bool is_active() const override { return active_; }

 private:
  std::optional<PortAudioError> start_error_;
  bool active_ = false;
};

}  // namespace

FakePortAudio::Scripted FakePortAudio::windows_host_apis() {
  Scripted set;
  for (const char* name : {MME, DIRECTSOUND, WASAPI, WDMKS}) set.host_apis.push_back(HostApiInfo{name, NO_DEVICE});
  return set;
}

int FakePortAudio::add_on_every_host(Scripted& set, const std::string& name, double rate, int channels) {
  const int first = static_cast<int>(set.devices.size());
  for (int host = 0; host < static_cast<int>(set.host_apis.size()); ++host) {
    set.devices.push_back(DeviceInfo{name, host, channels, rate});
  }
  return first;
}

void FakePortAudio::fail_open(int device, std::string message, int code) {
  open_failures_[device] = Failure{std::move(message), code};
}

void FakePortAudio::fail_start(int device, std::string message, int code) {
  start_failures_[device] = Failure{std::move(message), code};
}

void FakePortAudio::fail_initialize(std::string message, int code) {
  initialize_failure_ = Failure{std::move(message), code};
}

void FakePortAudio::initialize() {
  ++initialize_count_;
  if (initialize_failure_) {
    const Failure failure = std::move(*initialize_failure_);
    initialize_failure_.reset();
    throw PortAudioError(failure.message, failure.code);
  }
  if (pending_) {
    current_ = std::move(*pending_);
    pending_.reset();
  }
  ++initialized_;
}

void FakePortAudio::terminate() {
  if (initialized_ > 0) --initialized_;
}

void FakePortAudio::require_initialized() const {
  if (initialized_ == 0) throw PortAudioError("PortAudio not initialized", PA_NOT_INITIALIZED);
}

int FakePortAudio::device_count() const {
  require_initialized();
  return static_cast<int>(current_.devices.size());
}

DeviceInfo FakePortAudio::device_info(int index) const {
  require_initialized();
  if (index < 0 || index >= static_cast<int>(current_.devices.size())) {
    throw PortAudioError("Invalid device", PA_INVALID_DEVICE);
  }
  return current_.devices[static_cast<std::size_t>(index)];
}

int FakePortAudio::host_api_count() const {
  require_initialized();
  return static_cast<int>(current_.host_apis.size());
}

HostApiInfo FakePortAudio::host_api_info(int index) const {
  require_initialized();
  if (index < 0 || index >= static_cast<int>(current_.host_apis.size())) {
    throw PortAudioError("Invalid host API", -9978);
  }
  return current_.host_apis[static_cast<std::size_t>(index)];
}

int FakePortAudio::default_input_device() const {
  require_initialized();
  return current_.default_input;
}

std::unique_ptr<InputStream> FakePortAudio::open_input_stream(const InputStreamParameters& parameters,
                                                              InputCallback) {
  (void)device_info(parameters.device);
  opened_.push_back(parameters);
  if (auto failure = open_failures_.find(parameters.device); failure != open_failures_.end()) {
    const PortAudioError error(failure->second.message, failure->second.code);
    open_failures_.erase(failure);
    throw error;
  }
  std::optional<PortAudioError> start_error;
  if (auto failure = start_failures_.find(parameters.device); failure != start_failures_.end()) {
    start_error.emplace(failure->second.message, failure->second.code);
    start_failures_.erase(failure);
  }
  return std::make_unique<FakeInputStream>(std::move(start_error));
}

}  // namespace platform::portaudio
