// The home chip's menu over the microphone settings state: its list and
// marks follow the state, and a choice from it is saved and broadcast.
#include <gtest/gtest.h>

#include "app/hotkeys/audio/audio_settings_view_model.h"
#include "app/hotkeys/audio/microphone_picker_owner.h"
#include "app/shell/controls/microphone_picker_model.h"
#include "app/tests/hotkeys/audio/fakes/audio_rig.h"
#include "app/tests/hotkeys/audio/fakes/fake_phone_mic_source.h"

namespace app::test {
namespace {

// Returns, in menu order, the ids of the entries whose field is true. An entry without that field
// reads as false and is left out, so a misspelt field name gives an empty list and not an error.
QStringList marked(const MicrophonePickerModel& menu, const char* field) {
  QStringList out;
  for (const QVariant& entry : menu.devices()) {
    const QVariantMap map = entry.toMap();
    if (map.value(field).toBool()) out << map.value("id").toString();
  }
  return out;
}

TEST(MicrophonePickerOwner, TheMenuListsTheStatesDevicesAndAChoiceSwitchesToIt) {
  MonitorRig rig;
  rig.start({kBuiltIn, kUsb}, "alsa:builtin");
  AudioSettingsViewModel vm{rig.settings, rig.monitor, rig.coordinator, rig.recorders.factory(), rig.clock};
  MicrophonePickerModel menu;
  MicrophonePickerOwner owner{vm, menu};
  runTask(vm.initialize());

  menu.refreshDevices();
  // The refresh finishes through the event loop, so the test waits for both the flag and the two
  // entries.
  ASSERT_TRUE(waitUntil([&] { return !menu.refreshing() && menu.devices().size() == 2; }));
  EXPECT_EQ(marked(menu, "selected"), QStringList{"alsa:builtin"});

  std::vector<QStringList> switching;
  // The marks are sampled inside the state's notifications, because the switching mark is gone
  // again by the time the wait below ends.
  vm.listenToChanges([&] { switching.push_back(marked(menu, "switching")); });
  menu.choose("alsa:usb");
  // The saved id can change while the switch is still under way, so both conditions are needed
  // before the final marks are read.
  ASSERT_TRUE(waitUntil([&] { return rig.savedId() == "alsa:usb" && !vm.state().isSwitching; }));
  EXPECT_EQ(marked(menu, "selected"), QStringList{"alsa:usb"});
  EXPECT_TRUE(marked(menu, "switching").isEmpty());
  ASSERT_FALSE(switching.empty());
  EXPECT_EQ(switching.front(), QStringList{"alsa:usb"});
  // Nothing in this test started a level test, so the choice itself must have done so.
  EXPECT_TRUE(vm.state().isTesting) << "the level test restarts on the new device";
  EXPECT_EQ(rig.events.back().origin, AudioDeviceChangeOrigin::manualSelection);
}

// The owner over the real settings state, a phone the test attaches and a
// guided tour that may run.
class PickerRig : public MonitorRig {
 public:
  // The body runs after every member is built, so the owner is already in place when initialize()
  // changes the state.
  PickerRig() {
    start({kBuiltIn, kUsb}, "alsa:builtin");
    runTask(vm.initialize());
    QObject::connect(&menu, &MicrophonePickerModel::closeRequested, [this] { ++closes; });
  }
  // Index 2 again: the base class hands the factory to the settings and the monitor before this
  // view model gets it.
  uiruntime::FakeAudioRecorder& testRecorder() { return *recorders.made().at(2); }
  bool settled() { return !vm.state().isSwitching; }

  AudioSettingsViewModel vm{settings, monitor, coordinator, recorders.factory(), clock};
  MicrophonePickerModel menu;
  FakePhoneMicSource phone;
  bool touring = false;
  int closes = 0;
  // Declared last because it refers to the view model, the menu and the phone, and so it is also
  // destroyed first. The tour is asked about through a callback, so a test can set touring after
  // the owner exists.
  MicrophonePickerOwner owner{vm, menu, &phone, [this] { return touring; }};
};

TEST(MicrophonePickerOwner, ThePanelRunsTheLevelTestWhileItIsOpen) {
  PickerRig rig;
  rig.menu.panelOpened();
  // Opening starts the test asynchronously and needs a wait; closing, further down, is checked
  // immediately.
  ASSERT_TRUE(waitUntil([&] { return rig.vm.state().isTesting; }));
  EXPECT_EQ(rig.testRecorder().last_config()->device_id, "alsa:builtin");
  EXPECT_EQ(rig.menu.statusText(), "Listening...");
  rig.recorders.script().amplitude_dbfs = -30;
  rig.clock.advance(AudioSettingsViewModel::kLevelPeriod);
  // The view model's level for -30 is 0.5, and the menu has to pass it on unchanged.
  EXPECT_DOUBLE_EQ(rig.menu.level(), 0.5);
  rig.menu.panelClosed();
  EXPECT_FALSE(rig.vm.state().isTesting);
  EXPECT_FALSE(rig.testRecorder().streaming());
  EXPECT_DOUBLE_EQ(rig.menu.level(), 0.0);
}

TEST(MicrophonePickerOwner, ThePhoneEntryFollowsTheRelayAndItsChoiceStaysWithTheRelay) {
  PickerRig rig;
  EXPECT_EQ(marked(rig.menu, "isPhone"), QStringList{});
  // The entry appears because a peer is connected, and takes the selected mark from the microphone
  // because the phone is preferred.
  rig.phone.set({.peerConnected = true, .phoneMicPreferred = true, .streaming = true});
  EXPECT_EQ(marked(rig.menu, "isPhone"), QStringList{"__remote_phone_mic__"});
  EXPECT_EQ(marked(rig.menu, "selected"), QStringList{"__remote_phone_mic__"});
  EXPECT_TRUE(rig.menu.phoneStreaming());
  EXPECT_EQ(rig.menu.chipLabel(), "Mobile Remote");

  // A device chosen: the phone's preference goes first, then the switch.
  rig.menu.choose("alsa:usb");
  EXPECT_FALSE(rig.phone.state.phoneMicPreferred);
  ASSERT_TRUE(waitUntil([&] { return rig.savedId() == "alsa:usb" && rig.settled(); }));
  EXPECT_EQ(marked(rig.menu, "selected"), QStringList{"alsa:usb"});
  EXPECT_TRUE(rig.vm.state().isTesting) << "the level test restarts on the new device";

  // The phone chosen: only the relay's preference changes, nothing is saved.
  rig.menu.choose("__remote_phone_mic__");
  EXPECT_TRUE(rig.phone.state.phoneMicPreferred);
  // The phone's choice and the saved device are kept apart, which is why the USB microphone can
  // take the mark back once the phone is gone.
  EXPECT_EQ(rig.savedId(), "alsa:usb");
  EXPECT_EQ(rig.closes, 0) << "outside a tour the panel stays open";

  // The phone goes away and comes back with the same choice.
  rig.phone.set({.peerConnected = false, .phoneMicPreferred = true});
  // The preference is still true here, but without a connected peer there is no entry to mark.
  // Reconnecting restores the mark with no new choice.
  EXPECT_EQ(marked(rig.menu, "isPhone"), QStringList{});
  EXPECT_EQ(marked(rig.menu, "selected"), QStringList{"alsa:usb"});
  rig.phone.set({.peerConnected = true, .phoneMicPreferred = true});
  EXPECT_EQ(marked(rig.menu, "selected"), QStringList{"__remote_phone_mic__"});
}

TEST(MicrophonePickerOwner, TheChosenDeviceAgainOnlyClearsThePhonePreference) {
  PickerRig rig;
  rig.phone.set({.peerConnected = true, .phoneMicPreferred = true});
  // Counted at this point so that broadcasts from the rig's start do not matter.
  const std::size_t broadcasts = rig.events.size();
  rig.menu.choose("alsa:builtin");
  EXPECT_FALSE(rig.phone.state.phoneMicPreferred);
  ASSERT_TRUE(waitUntil([&] { return rig.settled(); }));
  EXPECT_EQ(rig.events.size(), broadcasts) << "nothing is saved or broadcast";
}

TEST(MicrophonePickerOwner, DuringAGuidedTourAChoiceClosesThePanelWithoutRestartingTheTest) {
  PickerRig rig;
  rig.touring = true;
  rig.menu.panelOpened();
  // The test must be running before the choice; otherwise its absence afterwards would not show
  // that the choice ended it.
  ASSERT_TRUE(waitUntil([&] { return rig.vm.state().isTesting; }));
  rig.menu.choose("alsa:usb");
  ASSERT_TRUE(waitUntil([&] { return rig.savedId() == "alsa:usb" && rig.settled(); }));
  EXPECT_FALSE(rig.vm.state().isTesting);
  EXPECT_EQ(rig.closes, 1);
  rig.phone.set({.peerConnected = true, .phoneMicPreferred = false});
  rig.menu.choose("__remote_phone_mic__");
  // Choosing the phone closes the panel as well, which raises the running count from 1 to 2.
  EXPECT_EQ(rig.closes, 2);
}

}  // namespace
}  // namespace app::test
