#pragma once
// The microphone's status texts, as the capture reports them on its own
// threads (the real-time callback among them): `audio.status` events for
// the app, a run of input overflows counted into an error, and a lost input
// device recovered onto the system default without ending the dictation.
//
// The handler does no blocking work and takes no lock: the overflow count
// is an atomic, and everything further is handed to the loop. Each
// device-lost status starts a recovery of its own; the audio thread orders
// their stops and starts, and a start finds a capture already running
// untouched.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "corvane/session/engine.h"

namespace corvane {

// One `audio.status` event's payload.
struct MicStatusReport {
  std::string kind;
  std::string level;
  std::string message;
  std::string code;
  std::int64_t overflow_count = 0;

  bool operator==(const MicStatusReport&) const = default;
};

class MicStatusMonitor {
 public:
  struct Hooks {
    // Hands `fn` to the loop from any thread; false, with nothing handed,
    // while the engine's loop is not bound.
    std::function<bool(std::function<void()>)> submit;
    // On the loop.
    std::function<void(const MicStatusReport&)> emit;
    // On the loop: the recovery.
    std::function<void(std::string original_error)> recover;
  };

  explicit MicStatusMonitor(Hooks hooks);

  // Any thread.
  void on_status(const std::string& status);

  std::int64_t overflow_count() const { return overflow_count_.load(); }

 private:
  Hooks hooks_;
  std::atomic<std::int64_t> overflow_count_{0};
};

// The recovery of a lost microphone during a dictation: the dead stream is
// stopped (a failure there is only logged), the selection reset to the
// system default and capture restarted, reported as "mic_device_switched";
// a failure of the reset or the restart is reported as "mic_device_lost".
// Nothing happens while no dictation runs.
boost::asio::awaitable<void> recover_lost_microphone(Corvane::Impl& impl, std::string original_error);

}  // namespace corvane
