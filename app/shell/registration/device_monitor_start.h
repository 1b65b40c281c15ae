#pragma once
// The registration's start of the microphone listing, bounded: a sound
// server that never answers would otherwise keep the splash up for ever.
// After 5 s the registration goes on with the listing's warning; a listing
// that answers later is ignored here.
#include <chrono>
#include <cstddef>

#include <qcoro/qcorotask.h>

namespace app {

class LoggingService;
class Scheduler;

class AudioDeviceMonitor {
 public:
  virtual ~AudioDeviceMonitor() = default;
  // Lists the current microphones; answers how many there are.
  virtual QCoro::Task<std::size_t> start() = 0;
};

// The null form of this build: no devices, at once.
class NullAudioDeviceMonitor final : public AudioDeviceMonitor {
 public:
  QCoro::Task<std::size_t> start() override { co_return std::size_t{0}; }
};

inline constexpr std::chrono::seconds kDeviceListingBound{5};

// Never throws: a failure or the time-out becomes the warning
// "Failed to initialize device list: ..." (tag "AudioDeviceMonitor").
QCoro::Task<> startDeviceMonitor(AudioDeviceMonitor& monitor, Scheduler& scheduler, LoggingService& logging,
                                 std::chrono::milliseconds bound = kDeviceListingBound);

}  // namespace app
