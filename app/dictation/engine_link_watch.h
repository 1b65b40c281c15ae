#pragma once
// The dictation controller's side of the engine link's state: the set-up
// each time the link comes up, the device generation and warm cache that
// follow it, and the end of a session whose engine dropped. The engine
// keeps a session whose client vanished alive for a few seconds, and the
// link reconnects within them; so the first connected state after such a
// drop stops that orphaned session, or it would go on recording unheard.
// A drop while stopping owes that stop too when the stop had not gone out
// yet. A drop's error shows for 3 s; then, unless a new state took it
// off, the overlay hides at once and the dictation is idle again.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "app/dictation/dareduziv_state_core.h"
#include "app/dictation/mic_preference_cache.h"
#include "app/store/db/app_logger.h"
#include "app/store/enums/engine_enums.h"

namespace app {

struct EngineLinkWatchDeps {
  DareduzivStateCore& core;
  MicPreferenceCache& cache;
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
  // The overlay hidden without its usual delay.
  std::function<void()> hideOverlayNow;
  // Runs the action after the delay, only while the controller lives.
  std::function<void(std::chrono::milliseconds, std::function<void()>)> after;
  // Sends "session.stop" without waiting.
  std::function<void()> sendSessionStop;
  // The stopping session's "session.stop" went out before the link went.
  std::function<bool()> sessionStopWritten = [] { return true; };
};

class EngineLinkWatch {
 public:
  explicit EngineLinkWatch(EngineLinkWatchDeps deps) : deps_(std::move(deps)) {}
  EngineLinkWatch(const EngineLinkWatch&) = delete;
  EngineLinkWatch& operator=(const EngineLinkWatch&) = delete;

  static constexpr std::chrono::milliseconds kDropErrorShown{3000};

  // `lastError` is the link's last error text, empty when none.
  void onEngineLinkState(EngineConnectionState state, const std::string& lastError);
  std::int64_t deviceGeneration() const { return deviceGeneration_; }

 private:
  EngineLinkWatchDeps deps_;
  std::int64_t deviceGeneration_ = 0;
  bool stopOwedAfterDrop_ = false;
};

}  // namespace app
