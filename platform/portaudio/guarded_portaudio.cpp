#include "platform/portaudio/guarded_portaudio.h"

#include <mutex>
#include <utility>

namespace platform::portaudio {

GuardedPortAudio::GuardedPortAudio(std::unique_ptr<PortAudio> inner) : inner_(std::move(inner)) {}

void GuardedPortAudio::reinitialize() {
  const std::unique_lock hold(lock_);
  inner_->terminate();
  inner_->initialize();
}

void GuardedPortAudio::initialize() {
  const std::unique_lock hold(lock_);
  inner_->initialize();
}

void GuardedPortAudio::terminate() {
  const std::unique_lock hold(lock_);
  inner_->terminate();
}

int GuardedPortAudio::device_count() const {
  const std::shared_lock hold(lock_);
  return inner_->device_count();
}

DeviceInfo GuardedPortAudio::device_info(int index) const {
  const std::shared_lock hold(lock_);
  return inner_->device_info(index);
}

int GuardedPortAudio::host_api_count() const {
  const std::shared_lock hold(lock_);
  return inner_->host_api_count();
}

HostApiInfo GuardedPortAudio::host_api_info(int index) const {
  const std::shared_lock hold(lock_);
  return inner_->host_api_info(index);
}

int GuardedPortAudio::default_input_device() const {
  const std::shared_lock hold(lock_);
  return inner_->default_input_device();
}

std::unique_ptr<InputStream> GuardedPortAudio::open_input_stream(const InputStreamParameters& parameters,
                                                                 InputCallback callback) {
  const std::shared_lock hold(lock_);
  return inner_->open_input_stream(parameters, std::move(callback));
}

}  // namespace platform::portaudio
