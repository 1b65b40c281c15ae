/*
 * Connects the device monitor, the saved preference and the selection coordinator to a scripted
 * recorder, so a test can follow a device change through to its broadcast. A test calls start()
 * with its devices and saved id, then change() for later lists, and reads the outcome from events
 * or the store.
 */
#pragma once
// The audio services as the program builds them, over a real credential
// store, a scripted recorder and a fake clock; a listener keeps every
// broadcast of the monitor.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/audio/audio_device_monitor.h"
#include "app/hotkeys/audio/local_audio_settings.h"
#include "app/hotkeys/audio/local_input_devices.h"
#include "app/hotkeys/audio/mic_selection_coordinator.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/signed_in_store.h"
#include "uiruntime/plugins/audio_recorder/fake_audio_recorder.h"

namespace app::test {

using Devices = std::vector<uiruntime::AudioInputDevice>;

inline const uiruntime::AudioInputDevice kBuiltIn{"alsa:builtin", "Built-in Mic"};
inline const uiruntime::AudioInputDevice kUsb{"alsa:usb", "USB Mic"};
inline const uiruntime::AudioInputDevice kHeadset{"alsa:headset", "Headset"};
inline const uiruntime::AudioInputDevice kDockA{"alsa:dock-a", "Dock Mic"};
inline const uiruntime::AudioInputDevice kDockB{"alsa:dock-b", "Dock Line In"};

class MonitorRig {
 public:
  // Subscribing here, before start(), means that broadcasts made during the start are kept too.
  MonitorRig() {
    store.init();
    unsubscribe = monitor.listen([this](const AudioDeviceChangeEvent& e) { events.push_back(e); });
  }
  // Runs while the monitor still exists, and ends a subscription whose callback writes to this
  // object.
  ~MonitorRig() { unsubscribe(); }

  void start(const Devices& devices, const char* savedId) {
    recorders.script().devices = devices;
    // The preference is saved before the monitor starts, so the monitor finds it in place.
    if (savedId != nullptr) {
      EXPECT_TRUE(runTask(settings.savePreference(preferenceFromLegacyId(toText(savedId)))).ok());
    }
    EXPECT_EQ(runTask(monitor.start()), devices.size());
  }
  // The desktop program's notification, handled past its settle.
  void change(const Devices& devices, std::optional<std::int64_t> seq = std::nullopt) {
    // The new list is in place before the notification, so whatever the monitor reads afterwards
    // is current.
    recorders.script().devices = devices;
    monitor.onNativeDevicesChanged(seq);
    clock.advance(LocalAudioDeviceMonitor::kSettle);
  }
  std::optional<std::string> savedId() { return store.secure.read(kLegacyDeviceKey); }
  std::vector<std::string> info() { return logging.messages("AudioDeviceMonitor", LogLevel::info); }

  // Declaration order matters: later members take references to earlier ones.
  SignedInStore store;
  uiruntime::FakeAudioRecorders recorders;
  RecordedLogging logging;
  FakeScheduler clock;
  LocalAudioSettings settings{store.secure, recorders.factory(), logging.service};
  LocalAudioDeviceMonitor monitor{settings, recorders.factory(), clock, logging.service, [this] { return clock.now(); }};
  MicSelectionCoordinator coordinator{settings, monitor};
  std::vector<AudioDeviceChangeEvent> events;
  Unsubscribe unsubscribe;
};

}  // namespace app::test
