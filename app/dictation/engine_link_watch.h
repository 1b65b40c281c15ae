#pragma once
// The dictation controller's side of the engine link's state: the set-up
// each time the link comes up, the device generation and warm cache that
// follow it, and the end of a session whose engine dropped. The engine
// keeps a session whose client vanished alive for a few seconds, and the
// link reconnects within them; so the first connected state after such a
// drop stops that orphaned session, or it would go on recording unheard.
// A drop while stopping owes that stop too when the stop had not gone out
// yet.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/core/time/scheduler.h"
#include "app/dictation/dareduziv_state_core.h"
#include "app/dictation/mic_preference_cache.h"
#include "app/store/db/app_logger.h"
#include "app/store/enums/engine_enums.h"

namespace app {

struct EngineLinkWatchDeps {
  DareduzivStateCore& core;
  MicPreferenceCache& cache;
  Scheduler& scheduler;
  TaggedLogger log;
  // Started without waiting when the link comes up: the dictionary and
  // hint pushes, device watching, the upload-address prefetch, the boot
  // microphone prewarm and the overlay's pre-start.
  std::function<void()> onConnected;
  std::function<void()> stopWatchingDeviceChanges;
  // The session's end after a drop.
  std::function<void()> recordDropFailure;
  std::function<void()> cancelSessionSubscriptions;
  std::function<void()> endTranscriptSession;
  std::function<void(const std::string&)> showOverlayError;
  std::function<void()> hideOverlayNow;
  // Sends "session.stop" without waiting.
  std::function<void()> sendSessionStop;
  // The stopping session's "session.stop" went out before the link went.
  std::function<bool()> sessionStopWritten = [] { return true; };
};

class EngineLinkWatch {
 public:
  static constexpr std::chrono::milliseconds kErrorReset{3000};

  explicit EngineLinkWatch(EngineLinkWatchDeps deps) : deps_(std::move(deps)) {}
  // The scheduler may outlive the watch (the engine's clock runs what is
  // still due as the link's world ends, after the controller): the reset
  // of a drop's error does nothing once the watch is gone.
  ~EngineLinkWatch() { *alive_ = false; }
  EngineLinkWatch(const EngineLinkWatch&) = delete;
  EngineLinkWatch& operator=(const EngineLinkWatch&) = delete;

  // `lastError` is the link's last error text, empty when none.
  void onEngineLinkState(EngineConnectionState state, const std::string& lastError);
  std::int64_t deviceGeneration() const { return deviceGeneration_; }

 private:
  EngineLinkWatchDeps deps_;
  std::int64_t deviceGeneration_ = 0;
  bool stopOwedAfterDrop_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
