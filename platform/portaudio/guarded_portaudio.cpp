/*
 * Each query and open passes two gates in a fixed order: the ready state under ready_mutex_, then
 * the shared side of lock_ around the inner call. Initialising takes lock_ exclusively and
 * publishes its outcome under ready_mutex_ before letting go. Waiting for readiness while holding
 * lock_ would block the very initialise being waited for.
 */
#include "platform/portaudio/guarded_portaudio.h"

#include <exception>
#include <string>
#include <utility>

namespace platform::portaudio {

GuardedPortAudio::GuardedPortAudio(std::unique_ptr<PortAudio> inner) : inner_(std::move(inner)) {}

void GuardedPortAudio::defer_initialize(std::chrono::milliseconds bound) {
  const std::lock_guard hold(ready_mutex_);
  pending_ = true;
  bound_ = bound;
  // The deadline is fixed here, not per caller: with a bound of 5000 ms, a query arriving 3000 ms
  // later waits at most 2000 ms.
  deadline_ = std::chrono::steady_clock::now() + bound;
}

std::optional<PortAudioError> GuardedPortAudio::await_initialized() const {
  std::unique_lock hold(ready_mutex_);
  // The predicate is tested before any waiting, so with nothing pending this passes at once, even
  // with a deadline never set or long past.
  if (!ready_changed_.wait_until(hold, deadline_, [this] { return !pending_; })) {
    throw PortAudioError(
        "PortAudio initialisation did not finish within " + std::to_string(bound_.count()) + " ms", PA_NOT_INITIALIZED);
  }
  return failure_;
}

void GuardedPortAudio::require_ready() const {
  if (std::optional<PortAudioError> failure = await_initialized()) throw *failure;
}

void GuardedPortAudio::initialize_locked() {
  std::optional<PortAudioError> failure;
  std::exception_ptr raised;
  try {
    inner_->initialize();
  } catch (const PortAudioError& error) {
    // Built from message(), not what(), so the code suffix appears once: "X" with -9985 becomes
    // "PortAudio failed to initialise: X [PaErrorCode -9985]".
    failure.emplace("PortAudio failed to initialise: " + error.message(), error.code());
    raised = std::current_exception();
  } catch (const std::exception& error) {
    failure.emplace(std::string("PortAudio failed to initialise: ") + error.what(), PA_NOT_INITIALIZED);
    raised = std::current_exception();
  }
  {
    const std::lock_guard hold(ready_mutex_);
    // Cleared on failure too, or waiters would sit until the deadline. A success moves in an empty
    // failure_, which wipes an earlier one.
    pending_ = false;
    failure_ = std::move(failure);
  }
  ready_changed_.notify_all();
  // Rethrown only after the outcome is published and the waiters are woken.
  if (raised) std::rethrow_exception(raised);
}

void GuardedPortAudio::reinitialize() {
  const std::unique_lock hold(lock_);
  inner_->terminate();
  initialize_locked();
}

void GuardedPortAudio::initialize() {
  const std::unique_lock hold(lock_);
  initialize_locked();
}

void GuardedPortAudio::terminate() {
  const std::unique_lock hold(lock_);
  inner_->terminate();
}

int GuardedPortAudio::device_count() const {
  require_ready();
  const std::shared_lock hold(lock_);
  return inner_->device_count();
}

DeviceInfo GuardedPortAudio::device_info(int index) const {
  require_ready();
  const std::shared_lock hold(lock_);
  return inner_->device_info(index);
}

int GuardedPortAudio::host_api_count() const {
  require_ready();
  const std::shared_lock hold(lock_);
  return inner_->host_api_count();
}

HostApiInfo GuardedPortAudio::host_api_info(int index) const {
  require_ready();
  const std::shared_lock hold(lock_);
  return inner_->host_api_info(index);
}

int GuardedPortAudio::default_input_device() const {
  require_ready();
  const std::shared_lock hold(lock_);
  return inner_->default_input_device();
}

std::unique_ptr<InputStream> GuardedPortAudio::open_input_stream(const InputStreamParameters& parameters,
                                                                 InputCallback callback) {
  require_ready();
  const std::shared_lock hold(lock_);
  return inner_->open_input_stream(parameters, std::move(callback));
}

}  // namespace platform::portaudio
