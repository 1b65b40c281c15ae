#pragma once
// Follows the local capture devices: remembers the ids present, handles the
// desktop program's device-change notifications one at a time (one that
// arrives meanwhile waits as the single pending one), works out what was
// added and removed, switches the saved choice by itself when the saved
// device returns, when it is replaced within 30 s, or when exactly one
// device was added, and broadcasts every outcome. Log tag
// "AudioDeviceMonitor".
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/dictation/dictation_seams.h"
#include "app/dictation/microphone_services.h"
#include "app/dictation/mid_session_mic_switch.h"
#include "app/shell/registration/device_monitor_start.h"
#include "uiruntime/plugins/audio_recorder/audio_recorder.h"

namespace app {

class LocalAudioSettings;
class LoggingService;
class Scheduler;

class LocalAudioDeviceMonitor final : public AudioDeviceMonitor, public RecentlyAddedDevices {
 public:
  // A steady clock: the program's reads std::chrono::steady_clock.
  using Clock = std::function<std::chrono::milliseconds()>;
  using Listener = std::function<void(const AudioDeviceChangeEvent&)>;

  static constexpr std::chrono::milliseconds kSettle{250};
  static constexpr std::chrono::seconds kReplacementWindow{30};
  static constexpr std::chrono::seconds kRecentlyAddedWindow{10};
  static constexpr std::chrono::seconds kRecentlyPluggedWindow{30};

  LocalAudioDeviceMonitor(LocalAudioSettings& settings, const uiruntime::AudioRecorderFactory& recorders,
                          Scheduler& scheduler, LoggingService& logging, Clock now);
  ~LocalAudioDeviceMonitor() override;

  // Fills the known ids from the recorder's list; the count of devices.
  // Throws what the recorder throws (the registration logs it).
  QCoro::Task<std::size_t> start() override;
  // The desktop program's notification; not awaited.
  void onNativeDevicesChanged(std::optional<std::int64_t> seq);
  // The same, awaited: ends when this notification (and a pending one it
  // left) has been handled, or at once when it was left pending.
  QCoro::Task<> handleNativeDevicesChanged(std::optional<std::int64_t> seq);
  std::vector<Text> recentlyAddedIds() override;
  // Whether `id` is the device recorded as just plugged in (the first one a
  // change added) at most 30 s ago; an older record is forgotten.
  bool isRecentlyPlugged(const Text& id);
  void notifyManualSelection(const LocalInputDevice& device, const std::vector<LocalInputDevice>& devices);
  void notifyInitialSelection(const LocalInputDevice& device, const std::vector<LocalInputDevice>& devices);
  // Events reach only the listeners present when they are sent.
  Unsubscribe listen(Listener listener);

 private:
  QCoro::Task<> handleOne(std::int64_t n);
  void broadcast(const AudioDeviceChangeEvent& event);

  LocalAudioSettings& settings_;
  std::unique_ptr<uiruntime::AudioRecorder> recorder_;
  Scheduler& scheduler_;
  LoggingService& logging_;
  Clock now_;
  DetachedTasks tasks_;

  std::set<Text> knownIds_;
  std::int64_t seq_ = 0;
  bool processing_ = false;
  std::optional<std::int64_t> pending_;
  std::optional<Text> trackedRemovedId_;
  std::optional<std::chrono::milliseconds> removedAt_;
  std::set<Text> recentAddedIds_;
  std::optional<std::chrono::milliseconds> addedAt_;
  std::optional<Text> pluggedId_;
  std::optional<std::chrono::milliseconds> pluggedAt_;
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t nextListener_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
