#pragma once
// A PortAudio that lets no query or open overlap an initialise or
// terminate: PortAudio's device lists are rebuilt on re-initialisation, so
// a reader on the event loop must not walk them while the audio thread
// renumbers them. Queries share a reader-writer lock; initialise, terminate
// and reinitialize hold it alone. Streams already open are not guarded.
//
// The first initialise may be handed to another thread (defer_initialize):
// until it has ended, every query and open waits for it, up to a deadline,
// so a caller that comes first never sees an uninitialised PortAudio. After
// a failed initialise the queries raise "PortAudio failed to initialise:
// <its message>" with its code, whatever the inner PortAudio would say,
// until an initialise succeeds; the initialise itself raises the error as
// it came.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "platform/portaudio/portaudio.h"

namespace platform::portaudio {

class GuardedPortAudio final : public PortAudio {
 public:
  explicit GuardedPortAudio(std::unique_ptr<PortAudio> inner);

  // Announces an initialise that another thread will run: queries and opens
  // wait for it to end, at most `bound` from now; past that they raise
  // "PortAudio initialisation did not finish within <n> ms".
  void defer_initialize(std::chrono::milliseconds bound);
  // Waits as a query would and gives the failure of the initialise, none
  // after a successful one (or when none was ever announced or run). Raises
  // the deadline error as a query would.
  std::optional<PortAudioError> await_initialized() const;

  // Terminate and initialise as one step, so no reader sees the gap.
  void reinitialize();

  void initialize() override;
  void terminate() override;
  int device_count() const override;
  DeviceInfo device_info(int index) const override;
  int host_api_count() const override;
  HostApiInfo host_api_info(int index) const override;
  int default_input_device() const override;
  std::unique_ptr<InputStream> open_input_stream(const InputStreamParameters& parameters,
                                                 InputCallback callback) override;

 private:
  // Initialises the inner PortAudio under the exclusive lock and records
  // the outcome; the caller holds the lock.
  void initialize_locked();
  // Waits for a deferred initialise, then raises its failure, if any.
  void require_ready() const;

  std::unique_ptr<PortAudio> inner_;
  mutable std::shared_mutex lock_;

  mutable std::mutex ready_mutex_;
  mutable std::condition_variable ready_changed_;
  bool pending_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::milliseconds bound_{0};
  std::optional<PortAudioError> failure_;
};

}  // namespace platform::portaudio
