// The device monitor over the real settings and a scripted recorder, on a
// fake clock: what a change adds and removes, when it switches the saved
// choice by itself, its sequence numbers, and notifications that arrive
// while one is handled.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/tests/hotkeys/audio/fakes/audio_rig.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

struct Step {
  std::chrono::milliseconds after;
  Devices devices;
  AudioDeviceChangeOrigin origin;
  const char* selected;  // the chosen device's id, or null
  const char* savedAfter;
};

struct MonitorCase {
  const char* name;
  Devices initial;
  const char* saved;
  std::vector<Step> steps;
};

TEST(AudioDeviceMonitor, ChangesSwitchTheSavedChoiceOnlyInTheirThreeCases) {
  using O = AudioDeviceChangeOrigin;
  const MonitorCase cases[] = {
      {"one headset plugged in beside the saved microphone",
       {kBuiltIn},
       "alsa:builtin",
       {{0ms, {kBuiltIn, kHeadset}, O::autoSwitch, "alsa:headset", "alsa:headset"}}},
      {"a dock that adds two devices keeps the choice",
       {kBuiltIn},
       "alsa:builtin",
       {{0ms, {kBuiltIn, kDockA, kDockB}, O::none, nullptr, "alsa:builtin"}}},
      {"the saved microphone unplugged and plugged back much later",
       {kBuiltIn, kUsb},
       "alsa:usb",
       {{0ms, {kBuiltIn}, O::none, nullptr, "alsa:usb"}, {600s, {kBuiltIn, kUsb}, O::autoSwitch, "alsa:usb", "alsa:usb"}}},
      {"two new devices 20 s after the saved one went: the first replaces it",
       {kBuiltIn, kUsb},
       "alsa:usb",
       {{0ms, {kBuiltIn}, O::none, nullptr, "alsa:usb"},
        {20s, {kBuiltIn, kDockA, kDockB}, O::autoSwitch, "alsa:dock-a", "alsa:dock-a"}}},
      {"two new devices 40 s after: the tracking has lapsed",
       {kBuiltIn, kUsb},
       "alsa:usb",
       {{0ms, {kBuiltIn}, O::none, nullptr, "alsa:usb"},
        {40s, {kBuiltIn, kDockA, kDockB}, O::none, nullptr, "alsa:usb"},
        // Lapsed for good: a later single device is rule c, not a replacement.
        {1s, {kBuiltIn, kDockA, kDockB, kHeadset}, O::autoSwitch, "alsa:headset", "alsa:headset"}}},
      {"a removal alone only refreshes the list",
       {kBuiltIn, kUsb},
       "alsa:builtin",
       {{0ms, {kBuiltIn}, O::none, nullptr, "alsa:builtin"}}},
      {"no saved choice and one device added",
       {kBuiltIn},
       nullptr,
       {{0ms, {kBuiltIn, kUsb}, O::autoSwitch, "alsa:usb", "alsa:usb"}}},
  };
  for (const MonitorCase& c : cases) {
    SCOPED_TRACE(c.name);
    MonitorRig rig;
    rig.start(c.initial, c.saved);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      rig.clock.advance(step.after);
      rig.change(step.devices, static_cast<std::int64_t>(i + 1));
      ASSERT_EQ(rig.events.size(), i + 1);
      const AudioDeviceChangeEvent& e = rig.events.back();
      EXPECT_EQ(e.origin, step.origin);
      EXPECT_EQ(e.sequence, static_cast<std::int64_t>(i + 1));
      EXPECT_EQ(e.devices, localInputDevices(step.devices));
      EXPECT_EQ(e.selected ? std::optional<std::string>(toUtf8((*e.selected)->id)) : std::nullopt,
                step.selected ? std::optional<std::string>(step.selected) : std::nullopt);
      EXPECT_EQ(rig.savedId(), step.savedAfter);
    }
  }
}

TEST(AudioDeviceMonitor, TheSavedDeviceComingBackIsSavedWithoutEngineFields) {
  MonitorRig rig;
  rig.start({kBuiltIn, kUsb}, nullptr);
  ASSERT_TRUE(runTask(rig.settings.savePreference(SelectedMicrophonePreference(
                          {.localEndpointId = LocalMicEndpointId({.value = U"alsa:usb"}),
                           .localLabel = U"USB Mic",
                           .engineMicRef = EngineMicRef({.value = U"ref-3"}),
                           .engineDeviceName = U"USB Mic",
                           .engineWindowsEndpointId = U"usb",
                           .engineHostApi = U"ALSA"})))
                  .ok());
  rig.change({kBuiltIn});
  rig.change({kBuiltIn, kUsb});
  const auto saved = runTask(rig.settings.getPreference());
  ASSERT_TRUE(saved.ok() && saved.value());
  EXPECT_EQ((*saved.value())->engineMicRef, std::nullopt);
  EXPECT_EQ((*saved.value())->engineDeviceName, Text());
  EXPECT_EQ((*saved.value())->localLabel, U"USB Mic");
}

TEST(AudioDeviceMonitor, NotificationsWithoutANumberTakeTheNextOne) {
  MonitorRig rig;
  rig.start({kBuiltIn}, "alsa:builtin");
  rig.change({kBuiltIn});
  rig.change({kBuiltIn});
  rig.change({kBuiltIn}, 40);
  ASSERT_TRUE(runTask(rig.coordinator.selectDevice(localInputDevices({kBuiltIn}), localInputDevices({kBuiltIn})[0])).ok());
  std::vector<std::int64_t> seqs;
  for (const auto& e : rig.events) seqs.push_back(e.sequence);
  EXPECT_EQ(seqs, (std::vector<std::int64_t>{1, 2, 40, 3}));
  EXPECT_EQ(rig.events.back().origin, AudioDeviceChangeOrigin::manualSelection);
  EXPECT_EQ(rig.info().back(), "Manual device selection: Built-in Mic");
}

// A change during the settle (or while the outcome is saved and sent)
// used to be dropped, leaving the list and the removal tracking stale.
TEST(AudioDeviceMonitor, ANotificationDuringAHandlingIsHandledAfterIt) {
  MonitorRig rig;
  rig.start({kBuiltIn}, "alsa:builtin");
  rig.recorders.script().devices = {kBuiltIn, kHeadset};
  rig.monitor.onNativeDevicesChanged(1);
  rig.clock.advance(100ms);
  // Two more during the settle: the newest stands for both.
  rig.monitor.onNativeDevicesChanged(2);
  rig.monitor.onNativeDevicesChanged(3);
  rig.clock.advance(150ms);
  ASSERT_EQ(rig.events.size(), 1u);
  EXPECT_EQ(rig.events[0].sequence, 1);
  // The headset goes again before the pending one is listed.
  rig.recorders.script().devices = {kBuiltIn};
  rig.clock.advance(LocalAudioDeviceMonitor::kSettle);
  ASSERT_EQ(rig.events.size(), 2u);
  EXPECT_EQ(rig.events[1].sequence, 3);
  EXPECT_EQ(rig.events[1].devices, localInputDevices({kBuiltIn}));
  // Free again: the next one is handled at once.
  rig.change({kBuiltIn, kUsb}, 4);
  ASSERT_EQ(rig.events.size(), 3u);
  EXPECT_EQ(rig.events[2].selected, localInputDevices({kUsb})[0]);
}

TEST(AudioDeviceMonitor, AListingFailureSendsNothingAndKeepsTheKnownDevices) {
  MonitorRig rig;
  rig.start({kBuiltIn}, "alsa:builtin");
  rig.recorders.script().failures.fail("list_input_devices", "sound server gone", 1);
  rig.change({kBuiltIn, kUsb});
  EXPECT_TRUE(rig.events.empty());
  EXPECT_EQ(rig.logging.messages("AudioDeviceMonitor", LogLevel::severe),
            std::vector<std::string>{"Failed to handle device change"});
  // Still known: the next change adds only the new device.
  rig.change({kBuiltIn, kUsb});
  ASSERT_EQ(rig.events.size(), 1u);
  EXPECT_EQ(rig.events[0].selected, localInputDevices({kUsb})[0]);
}

TEST(AudioDeviceMonitor, RecentlyAddedDevicesLastTenSeconds) {
  MonitorRig rig;
  rig.start({kBuiltIn}, "alsa:builtin");
  rig.change({kBuiltIn, kDockA, kDockB});
  EXPECT_EQ(rig.monitor.recentlyAddedIds(), (std::vector<Text>{U"alsa:dock-a", U"alsa:dock-b"}));
  rig.clock.advance(10s);
  EXPECT_EQ(rig.monitor.recentlyAddedIds().size(), 2u);
  rig.clock.advance(1ms);
  EXPECT_TRUE(rig.monitor.recentlyAddedIds().empty());
}

TEST(AudioDeviceMonitor, TheDeviceJustPluggedInCountsAsRecentForThirtySeconds) {
  MonitorRig rig;
  rig.start({kBuiltIn}, "alsa:builtin");
  EXPECT_FALSE(rig.monitor.isRecentlyPlugged(U"alsa:builtin"));
  rig.change({kBuiltIn, kHeadset});
  rig.clock.advance(29s);
  EXPECT_TRUE(rig.monitor.isRecentlyPlugged(U"alsa:headset"));
  EXPECT_FALSE(rig.monitor.isRecentlyPlugged(U"alsa:builtin"));
  rig.clock.advance(2s);
  EXPECT_FALSE(rig.monitor.isRecentlyPlugged(U"alsa:headset"));
  EXPECT_FALSE(rig.monitor.isRecentlyPlugged(U"alsa:headset"));

  // Of two devices plugged in at once the first is the one recorded, and a
  // removal leaves the record as it was.
  rig.change({kBuiltIn, kHeadset, kDockA, kDockB});
  rig.change({kBuiltIn, kDockA, kDockB});
  EXPECT_TRUE(rig.monitor.isRecentlyPlugged(U"alsa:dock-a"));
  EXPECT_FALSE(rig.monitor.isRecentlyPlugged(U"alsa:dock-b"));
}

TEST(MicSelectionCoordinator, ASaveFailureYieldsItAndBroadcastsNothing) {
  MonitorRig rig;
  rig.start({kBuiltIn}, nullptr);
  ASSERT_EQ(sqlite3_exec(rig.store.opened().connection(),
                         "CREATE TRIGGER refuse BEFORE INSERT ON AuthStorageEntity BEGIN SELECT RAISE(ABORT, 'disk "
                         "full'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const auto devices = localInputDevices({kBuiltIn});
  const Outcome<Unit> chosen = runTask(rig.coordinator.selectDevice(devices, devices[0], true));
  ASSERT_FALSE(chosen.ok());
  EXPECT_EQ(chosen.failure().kindName(), "StorageFailure");
  EXPECT_TRUE(rig.events.empty());
}

}  // namespace
}  // namespace app::test
