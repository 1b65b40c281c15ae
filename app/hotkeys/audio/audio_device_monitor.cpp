#include "app/hotkeys/audio/audio_device_monitor.h"

#include <exception>
#include <string>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "app/dictation/mic_preference_cache.h"
#include "app/hotkeys/audio/local_audio_settings.h"
#include "app/hotkeys/audio/local_input_devices.h"
#include "app/store/enums/enum_table.h"

namespace app {

namespace {

constexpr std::string_view kTag = "AudioDeviceMonitor";

std::string idList(const std::vector<Text>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + toUtf8(ids[i]);
  return out + "]";
}

}  // namespace

LocalAudioDeviceMonitor::LocalAudioDeviceMonitor(LocalAudioSettings& settings,
                                                 const uiruntime::AudioRecorderFactory& recorders,
                                                 Scheduler& scheduler, LoggingService& logging, Clock now)
    : settings_(settings), recorder_(recorders()), scheduler_(scheduler), logging_(logging), now_(std::move(now)) {}

LocalAudioDeviceMonitor::~LocalAudioDeviceMonitor() {
  *alive_ = false;
  if (recorder_) recorder_->dispose();
}

QCoro::Task<std::size_t> LocalAudioDeviceMonitor::start() {
  const std::vector<LocalInputDevice> devices = localInputDevices(recorder_->list_input_devices());
  knownIds_.clear();
  for (const LocalInputDevice& device : devices) knownIds_.insert(device->id);
  co_return devices.size();
}

void LocalAudioDeviceMonitor::onNativeDevicesChanged(std::optional<std::int64_t> seq) {
  tasks_.spawn([this, seq]() -> QCoro::Task<> { co_await handleNativeDevicesChanged(seq); });
}

QCoro::Task<> LocalAudioDeviceMonitor::handleNativeDevicesChanged(std::optional<std::int64_t> seq) {
  std::int64_t n = 0;
  if (seq) {
    n = *seq;
  } else {
    n = ++seq_;
  }
  if (processing_) {
    // A change during the settle or the save would otherwise be lost and
    // leave the list stale; the newest waiting one stands for all of them.
    logging_.info("Deferring device change seq=" + std::to_string(n) + " until the current one is handled", kTag);
    pending_ = n;
    co_return;
  }
  processing_ = true;
  const std::shared_ptr<bool> alive = alive_;
  std::optional<std::int64_t> next = n;
  while (next) {
    const std::int64_t current = *next;
    co_await handleOne(current);
    if (!*alive) co_return;
    next = std::exchange(pending_, std::nullopt);
  }
  processing_ = false;
}

QCoro::Task<> LocalAudioDeviceMonitor::handleOne(std::int64_t n) {
  const std::shared_ptr<bool> alive = alive_;
  const std::string seqText = std::to_string(n);
  logging_.info("Native device change detected (seq=" + seqText + "), re-enumerating...", kTag);
  try {
    co_await sleepFor(scheduler_, kSettle);
    if (!*alive) co_return;
    const std::vector<LocalInputDevice> devices = localInputDevices(recorder_->list_input_devices());
    logging_.debug("Found " + std::to_string(devices.size()) + " devices after change (was " +
                       std::to_string(knownIds_.size()) + ")",
                   kTag);
    std::set<Text> newIds;
    for (const LocalInputDevice& device : devices) newIds.insert(device->id);
    std::vector<const LocalInputDevice*> added;
    std::vector<Text> addedIds;
    for (const LocalInputDevice& device : devices) {
      if (!knownIds_.contains(device->id)) {
        added.push_back(&device);
        addedIds.push_back(device->id);
      }
    }
    std::vector<Text> removedIds;
    for (const Text& id : knownIds_) {
      if (!newIds.contains(id)) removedIds.push_back(id);
    }
    const std::chrono::milliseconds now = now_();
    if (!added.empty()) {
      recentAddedIds_ = std::set<Text>(addedIds.begin(), addedIds.end());
      addedAt_ = now;
      pluggedId_ = addedIds.front();
      pluggedAt_ = now;
      std::string labels;
      for (std::size_t i = 0; i < added.size(); ++i) labels += (i ? ", " : "") + toUtf8(deviceLabel(*added[i]));
      logging_.info("Devices added: " + labels, kTag);
    }
    if (!removedIds.empty()) logging_.info("Devices removed: " + std::to_string(removedIds.size()) + " device(s)", kTag);
    knownIds_ = newIds;

    const Outcome<std::optional<Text>> saved = co_await settings_.getSelectedDeviceId();
    if (!*alive) co_return;
    const std::optional<Text> savedId = saved.ok() ? saved.value() : std::nullopt;
    const auto isRemoved = [&](const Text& id) {
      return std::find(removedIds.begin(), removedIds.end(), id) != removedIds.end();
    };
    if (savedId && isRemoved(*savedId)) {
      trackedRemovedId_ = savedId;
      removedAt_ = now;
      logging_.info("Saved device removed — tracking for replacement (savedId=" + toUtf8(*savedId) +
                        ", seq=" + seqText + ")",
                    kTag);
    }

    std::optional<LocalInputDevice> chosen;
    AudioDeviceChangeOrigin origin = AudioDeviceChangeOrigin::none;
    if (!added.empty()) {
      const LocalInputDevice* returned = nullptr;
      for (const LocalInputDevice* device : added) {
        if (savedId && (*device)->id == *savedId) returned = device;
      }
      bool replacementPending = false;
      if (trackedRemovedId_ && removedAt_ && !newIds.contains(*trackedRemovedId_)) {
        if (now - *removedAt_ <= kReplacementWindow) {
          replacementPending = true;
        } else {
          trackedRemovedId_.reset();
          removedAt_.reset();
        }
      }
      if (returned != nullptr) {
        chosen = *returned;
        logging_.info("Auto-switching to preferred device: " + toUtf8(deviceLabel(*chosen)) + " (seq=" + seqText + ")",
                      kTag);
        origin = AudioDeviceChangeOrigin::autoSwitch;
      } else if (replacementPending) {
        chosen = *added.front();
        logging_.info("Auto-switching to replacement device: " + toUtf8(deviceLabel(*chosen)) +
                          " (trackedRemovedId=" + toUtf8(*trackedRemovedId_) + " replaced, seq=" + seqText + ")",
                      kTag);
        trackedRemovedId_.reset();
        removedAt_.reset();
        origin = AudioDeviceChangeOrigin::autoSwitch;
      } else if (added.size() == 1) {
        chosen = *added.front();
        logging_.info(
            "Auto-switching to newly added device: " + toUtf8(deviceLabel(*chosen)) + " (seq=" + seqText + ")", kTag);
        origin = AudioDeviceChangeOrigin::autoSwitch;
      } else {
        logging_.info("Keeping microphone preference on device discovery (seq=" + seqText +
                          ", added=" + idList(addedIds) + ")",
                      kTag);
      }
    }
    if (origin == AudioDeviceChangeOrigin::autoSwitch) {
      // A failed save is logged by the save itself.
      (void)co_await settings_.savePreference(preferenceFromLocalDevice(*chosen));
      if (!*alive) co_return;
    }
    logging_.info("Device change seq=" + seqText + " resolved: devices=" + std::to_string(devices.size()) +
                      ", added=" + idList(addedIds) + ", removed=" + idList(removedIds) +
                      ", origin=" + std::string(memberName(origin)) +
                      ", selected=" + (chosen ? toUtf8(deviceLabel(*chosen)) : std::string("none")),
                  kTag);
    broadcast(AudioDeviceChangeEvent{.devices = devices, .selected = chosen, .origin = origin, .sequence = n});
  } catch (...) {
    if (!*alive) co_return;
    logging_.error("Failed to handle device change", kTag,
                   {.code = {}, .context = {}, .data = {}, .error = std::current_exception(), .stackTrace = {}});
  }
}

std::vector<Text> LocalAudioDeviceMonitor::recentlyAddedIds() {
  if (!addedAt_ || now_() - *addedAt_ > kRecentlyAddedWindow) {
    recentAddedIds_.clear();
    addedAt_.reset();
    return {};
  }
  return std::vector<Text>(recentAddedIds_.begin(), recentAddedIds_.end());
}

bool LocalAudioDeviceMonitor::isRecentlyPlugged(const Text& id) {
  if (!pluggedId_ || !pluggedAt_) return false;
  if (now_() - *pluggedAt_ > kRecentlyPluggedWindow) {
    pluggedId_.reset();
    pluggedAt_.reset();
    return false;
  }
  return *pluggedId_ == id;
}

void LocalAudioDeviceMonitor::notifyManualSelection(const LocalInputDevice& device,
                                                    const std::vector<LocalInputDevice>& devices) {
  ++seq_;
  logging_.info("Manual device selection: " + toUtf8(deviceLabel(device)), kTag);
  broadcast({.devices = devices, .selected = device, .origin = AudioDeviceChangeOrigin::manualSelection, .sequence = seq_});
}

void LocalAudioDeviceMonitor::notifyInitialSelection(const LocalInputDevice& device,
                                                     const std::vector<LocalInputDevice>& devices) {
  ++seq_;
  logging_.info("Initial device selection: " + toUtf8(deviceLabel(device)), kTag);
  broadcast(
      {.devices = devices, .selected = device, .origin = AudioDeviceChangeOrigin::initialSelection, .sequence = seq_});
}

Unsubscribe LocalAudioDeviceMonitor::listen(Listener listener) {
  const std::uint64_t id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  std::weak_ptr<bool> alive = alive_;
  return [this, id, alive] {
    if (const auto a = alive.lock(); a && *a) listeners_.erase(id);
  };
}

void LocalAudioDeviceMonitor::broadcast(const AudioDeviceChangeEvent& event) {
  std::vector<Listener> present;
  for (const auto& [id, listener] : listeners_) present.push_back(listener);
  for (const Listener& listener : present) listener(event);
}

}  // namespace app
