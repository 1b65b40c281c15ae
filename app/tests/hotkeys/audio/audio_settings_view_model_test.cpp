// The microphone settings' state without a window, over the real audio
// services: the state after each operation and each broadcast, the level
// test on the fake clock, and the level bars' colours.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/hotkeys/audio/audio_settings_view_model.h"
#include "app/tests/hotkeys/audio/fakes/audio_rig.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;

// Puts one device through the same conversion the view model's list goes through, so expected
// values compare equal in every converted field and not just by id.
LocalInputDevice dev(const uiruntime::AudioInputDevice& d) { return localInputDevices({d})[0]; }

// Inheriting from MonitorRig builds the store, settings, monitor and coordinator before the view
// model that holds them, and destroys them after it.
class ViewModelRig : public MonitorRig {
 public:
  // Keeps the error standing at each notification. A message that a later step clears or replaces
  // can still be checked, which the final state alone would not allow.
  ViewModelRig() {
    vm.listenToChanges([this] {
      if (vm.state().errorMessage) messages.push_back(*vm.state().errorMessage);
    });
  }
  // The recorder the view model holds (the third one the factory made).
  uiruntime::FakeAudioRecorder& testRecorder() { return *recorders.made().at(2); }

  // The settings and the monitor were handed the recorder factory earlier, in the base class, so
  // the recorder made for this view model sits at index 2. Another factory user built before this
  // member would shift that index.
  AudioSettingsViewModel vm{settings, monitor, coordinator, recorders.factory(), clock};
  // Holds one entry per notification with an error set, so a message that stays through two
  // notifications appears twice.
  std::vector<std::string> messages;
};

// Each row scripts the recorder, loads the state once and checks the selection and the banner. The
// fallback message needs a device to fall back to: with "alsa:gone" saved and an empty list there
// is neither a selection nor an error.
TEST(AudioSettingsViewModel, InitialisationShowsTheSavedDeviceOrSaysWhyNot) {
  const struct {
    const char* name;
    Devices devices;
    // Null means that no preference is written before the start, which differs from a saved id
    // that matches no device.
    const char* saved;
    bool granted;
    // Null leaves the call working. In the row that sets this text, granted is true, so the denied
    // state can come from the failing check alone.
    const char* permissionFailure;
    const char* listFailure;
    std::optional<uiruntime::AudioInputDevice> selected;
    std::optional<std::string> error;
    bool hasPermission;
  } cases[] = {
      {"the saved device present", {kBuiltIn, kUsb}, "alsa:usb", true, nullptr, nullptr, kUsb, std::nullopt, true},
      {"nothing saved: the first device", {kBuiltIn, kUsb}, nullptr, true, nullptr, nullptr, kBuiltIn, std::nullopt,
       true},
      {"the saved device unplugged", {kBuiltIn, kUsb}, "alsa:gone", true, nullptr, nullptr, kBuiltIn,
       "Previously selected microphone is not connected. Using fallback.", true},
      {"the saved device unplugged and no devices", {}, "alsa:gone", true, nullptr, nullptr, std::nullopt,
       std::nullopt, true},
      {"permission denied", {kBuiltIn}, nullptr, false, nullptr, nullptr, std::nullopt,
       "Microphone permission denied. Please grant access in system settings.", false},
      {"the permission check failing counts as denied", {kBuiltIn}, nullptr, true, "portal gone", nullptr,
       std::nullopt, "Microphone permission denied. Please grant access in system settings.", false},
      {"the listing failing", {kBuiltIn}, nullptr, true, nullptr, "no sound server", std::nullopt,
       "Failed to load audio devices: no sound server", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each row, because the saved preference and the scripted failures would
    // otherwise carry over into the next one.
    ViewModelRig rig;
    // The services start while the recorder still works. The denial and the failures are scripted
    // afterwards so that they meet initialize() and not the monitor's start, whose device count
    // the rig checks.
    rig.start(c.devices, c.saved);
    rig.recorders.script().permission = c.granted;
    if (c.permissionFailure) rig.recorders.script().failures.fail("has_permission", c.permissionFailure);
    if (c.listFailure) rig.recorders.script().failures.fail("list_input_devices", c.listFailure);
    runTask(rig.vm.initialize());
    const AudioSettingsState& s = rig.vm.state();
    EXPECT_FALSE(s.isLoading);
    EXPECT_EQ(s.hasPermission, c.hasPermission);
    EXPECT_EQ(s.errorMessage, c.error);
    // The expected device is converted only when there is one; dereferencing an empty optional
    // would be undefined.
    EXPECT_EQ(s.selectedDevice, c.selected ? std::optional(dev(*c.selected)) : std::nullopt);
    // What the screen shows is not saved.
    EXPECT_EQ(rig.savedId(), c.saved ? std::optional<std::string>(c.saved) : std::nullopt);
  }
}

// The origin decides what happens to the carried device. With the built-in microphone current, a
// carried USB microphone replaces it for a manual selection but not for an initial one. With no
// origin nothing is carried: the current device stays if listed, otherwise the first listed one is
// taken, so USB current with {headset, built-in} gives the headset.
TEST(AudioSettingsViewModel, BroadcastsReplaceTheListAndTheChoiceByTheirOrigin) {
  using O = AudioDeviceChangeOrigin;
  const struct {
    const char* name;
    // Empty means the row begins with no selection, a state the test has to create after
    // initialize().
    std::optional<uiruntime::AudioInputDevice> current;
    O origin;
    std::optional<uiruntime::AudioInputDevice> carried;
    Devices devices;
    std::optional<uiruntime::AudioInputDevice> expected;
  } cases[] = {
      {"an automatic switch takes its device", kBuiltIn, O::autoSwitch, kHeadset, {kBuiltIn, kHeadset}, kHeadset},
      {"a manual choice takes its device", kBuiltIn, O::manualSelection, kUsb, {kBuiltIn, kUsb}, kUsb},
      {"an initial choice does not replace a current one", kBuiltIn, O::initialSelection, kUsb, {kBuiltIn, kUsb},
       kBuiltIn},
      {"an initial choice with nothing current", std::nullopt, O::initialSelection, kUsb, {kBuiltIn, kUsb}, kUsb},
      {"a refresh keeps the current device while present", kUsb, O::none, std::nullopt, {kBuiltIn, kUsb}, kUsb},
      {"a refresh without the current device takes the first", kUsb, O::none, std::nullopt, {kHeadset, kBuiltIn},
       kHeadset},
      {"a refresh to an empty list", kUsb, O::none, std::nullopt, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ViewModelRig rig;
    // The string made by toStdString() lives until the end of this full statement, so the pointer
    // stays valid throughout start(). "alsa:none" matches neither device.
    rig.start({kBuiltIn, kUsb}, c.current ? c.current->id.toStdString().c_str() : "alsa:none");
    runTask(rig.vm.initialize());
    // With an unknown saved id, initialize() selects the first device and sets the fallback
    // banner. A broadcast with an empty list and no origin takes that selection away again.
    if (!c.current) rig.vm.onDeviceChange({.devices = {}, .selected = std::nullopt, .origin = O::none, .sequence = 0});
    ASSERT_EQ(rig.vm.state().selectedDevice, c.current ? std::optional(dev(*c.current)) : std::nullopt);
    const std::vector<LocalInputDevice> listed = localInputDevices(c.devices);
    // The event goes straight to the view model instead of through the monitor, so a row can
    // combine any origin, device and list.
    rig.vm.onDeviceChange({.devices = listed,
                           .selected = c.carried ? std::optional(dev(*c.carried)) : std::nullopt,
                           .origin = c.origin,
                           .sequence = 9});
    EXPECT_EQ(rig.vm.state().devices, listed);
    EXPECT_EQ(rig.vm.state().selectedDevice, c.expected ? std::optional(dev(*c.expected)) : std::nullopt);
    // This also covers the row that started from an unknown id, whose fallback banner must be gone
    // by now.
    EXPECT_EQ(rig.vm.state().errorMessage, std::nullopt);
  }
}

// Takes the full route: the recorder's list changes, the monitor settles and broadcasts, and the
// view model updates from that broadcast.
TEST(AudioSettingsViewModel, AnAutomaticSwitchWhileTheScreenIsOpenClearsTheBanner) {
  ViewModelRig rig;
  rig.start({kBuiltIn}, "alsa:gone");
  runTask(rig.vm.initialize());
  // Without a banner at this point, the check for its absence at the end would prove nothing.
  ASSERT_TRUE(rig.vm.state().errorMessage);
  rig.change({kBuiltIn, kHeadset});
  EXPECT_EQ(rig.vm.state().selectedDevice, dev(kHeadset));
  EXPECT_EQ(rig.vm.state().devices, localInputDevices({kBuiltIn, kHeadset}));
  EXPECT_EQ(rig.vm.state().errorMessage, std::nullopt);
}

// The fake clock drives the readings, so each advance by kLevelPeriod brings the next level into
// the state.
TEST(AudioSettingsViewModel, TheLevelTestFollowsTheAmplitudeUntilStopped) {
  ViewModelRig rig;
  rig.start({kBuiltIn, kUsb}, "alsa:usb");
  runTask(rig.vm.initialize());
  runTask(rig.vm.startTest());
  ASSERT_TRUE(rig.vm.state().isTesting);
  // Only the device id is set, so the comparison also requires the rest of the recording
  // configuration to keep its defaults.
  uiruntime::RecordConfig expected;
  expected.device_id = "alsa:usb";
  EXPECT_EQ(rig.testRecorder().last_config(), expected);

  const struct {
    double dbfs;
    double level;
  } readings[] = {{-30.0, 0.5}, {-160.0, 0.0}, {-60.0, 0.0}, {0.0, 1.0}, {3.0, 1.0}};
  // The results fit (dbfs + 60) / 60 held between 0 and 1: -30 gives 30 / 60 = 0.5, -160 would be
  // negative and gives 0, and 3 would exceed 1 and gives 1. The last row leaves the level at 1.0,
  // which the failed reading below has to preserve.
  for (const auto& r : readings) {
    rig.recorders.script().amplitude_dbfs = r.dbfs;
    rig.clock.advance(AudioSettingsViewModel::kLevelPeriod);
    EXPECT_DOUBLE_EQ(rig.vm.state().level, r.level) << r.dbfs;
  }
  // A failed reading keeps the last level and the timer.
  rig.recorders.script().failures.fail("current_amplitude_dbfs", "busy", 1);
  // The failure is scripted for one call and this tick uses it up. The next tick reads normally,
  // which shows that the timer survived.
  rig.clock.advance(AudioSettingsViewModel::kLevelPeriod);
  EXPECT_DOUBLE_EQ(rig.vm.state().level, 1.0);
  rig.recorders.script().amplitude_dbfs = -30.0;
  rig.clock.advance(AudioSettingsViewModel::kLevelPeriod);
  EXPECT_DOUBLE_EQ(rig.vm.state().level, 0.5);

  // Stopping takes effect before the call returns, so the state is checked at once with no task to
  // run.
  rig.vm.stopTest();
  EXPECT_FALSE(rig.vm.state().isTesting);
  EXPECT_FALSE(rig.testRecorder().streaming());
  EXPECT_DOUBLE_EQ(rig.vm.state().level, 0.0);
  // The scripted amplitude is still -30, so a timer left running would bring the level back to
  // 0.5.
  rig.clock.advance(10 * AudioSettingsViewModel::kLevelPeriod);
  EXPECT_DOUBLE_EQ(rig.vm.state().level, 0.0);
}

// Here the error comes from a stream that is already open, not from a failing call. The test ends
// by itself, and the recorder's text is shown after a fixed prefix.
TEST(AudioSettingsViewModel, AStreamErrorEndsTheTest) {
  ViewModelRig rig;
  rig.start({kBuiltIn}, nullptr);
  runTask(rig.vm.initialize());
  runTask(rig.vm.startTest());
  ASSERT_TRUE(rig.testRecorder().fail_stream("device busy"));
  EXPECT_FALSE(rig.vm.state().isTesting);
  EXPECT_EQ(rig.vm.state().errorMessage, "Audio stream error: device busy");
}

TEST(AudioSettingsViewModel, ADeviceGoneBeforeATestIsReportedAndTheListRefreshed) {
  ViewModelRig rig;
  rig.start({kBuiltIn, kUsb}, "alsa:usb");
  runTask(rig.vm.initialize());
  // The recorder's list changes without a notification to the monitor, so the state still offers
  // the USB microphone and startTest() has to discover the loss itself.
  rig.recorders.script().devices = {kBuiltIn};
  runTask(rig.vm.startTest());
  EXPECT_FALSE(rig.vm.state().isTesting);
  EXPECT_FALSE(rig.testRecorder().streaming());
  ASSERT_FALSE(rig.messages.empty());
  // Read from the recorded messages, since the refresh that follows may already have changed the
  // state's current error.
  EXPECT_EQ(rig.messages.front(), "Selected microphone is no longer available.");
  EXPECT_EQ(rig.vm.state().devices, localInputDevices({kBuiltIn}));
  // With the USB microphone missing from the refreshed list, the selection moves to the first
  // device left.
  EXPECT_EQ(rig.vm.state().selectedDevice, dev(kBuiltIn));
}

// An empty list leaves nothing selected, and startTest() must then finish without opening a
// stream.
TEST(AudioSettingsViewModel, NoTestWithoutASelectedDevice) {
  ViewModelRig rig;
  rig.start({}, nullptr);
  runTask(rig.vm.initialize());
  runTask(rig.vm.startTest());
  EXPECT_FALSE(rig.vm.state().isTesting);
  EXPECT_FALSE(rig.testRecorder().streaming());
}

TEST(AudioSettingsViewModel, AScreenChoiceIsSavedAndAFailedOneRestoresThePrevious) {
  ViewModelRig rig;
  rig.start({kBuiltIn, kUsb}, "alsa:builtin");
  runTask(rig.vm.initialize());
  runTask(rig.vm.selectDevice(dev(kUsb)));
  EXPECT_EQ(rig.savedId(), "alsa:usb");
  EXPECT_EQ(rig.events.back().origin, AudioDeviceChangeOrigin::manualSelection);
  EXPECT_EQ(rig.vm.state().selectedDevice, dev(kUsb));

  // From here the database refuses every insert into the table, so the next save fails in the real
  // store. The trigger comes after the first choice because that one has to be saved.
  ASSERT_EQ(sqlite3_exec(rig.store.opened().connection(),
                         "CREATE TRIGGER refuse BEFORE INSERT ON AuthStorageEntity BEGIN SELECT RAISE(ABORT, 'disk "
                         "full'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  runTask(rig.vm.selectDevice(dev(kBuiltIn)));
  // The failed choice must not stay on screen: the selection returns to the USB microphone, the
  // last one saved.
  EXPECT_EQ(rig.vm.state().selectedDevice, dev(kUsb));
  ASSERT_TRUE(rig.vm.state().errorMessage);
  // Only the start is compared, because the text after the two prefixes comes from the layer
  // below.
  EXPECT_TRUE(rig.vm.state().errorMessage->starts_with("Failed to save preference: Failed to save microphone "
                                                       "preference: "))
      << *rig.vm.state().errorMessage;
}

TEST(AudioSettingsViewModel, APickerChoiceRestartsTheTestOnTheNewDevice) {
  ViewModelRig rig;
  rig.start({kBuiltIn, kUsb}, "alsa:builtin");
  runTask(rig.vm.initialize());
  runTask(rig.vm.startTest());
  // The listener is added after startTest(), so the notifications from starting the test are not
  // among those collected.
  std::vector<bool> switching;
  rig.vm.listenToChanges([&] { switching.push_back(rig.vm.state().isSwitching); });

  runTask(rig.vm.switchDevice(dev(kBuiltIn), true));
  // No notification at all means the call returned before touching the state, even though a
  // restart was requested.
  EXPECT_TRUE(switching.empty()) << "the selected device again does nothing";

  runTask(rig.vm.switchDevice(dev(kUsb), true));
  EXPECT_EQ(rig.savedId(), "alsa:usb");
  EXPECT_TRUE(rig.vm.state().isTesting);
  EXPECT_EQ(rig.testRecorder().last_config()->device_id, "alsa:usb");
  EXPECT_FALSE(rig.vm.state().isSwitching);
  EXPECT_EQ(rig.vm.state().switchingDeviceId, std::nullopt);
  ASSERT_FALSE(switching.empty());
  // The first notification must already show the switch in progress, so a screen can mark it
  // before the save and the restart are done.
  EXPECT_TRUE(switching.front());

  // With false the running test is stopped and not started again on the new device.
  runTask(rig.vm.switchDevice(dev(kBuiltIn), false));
  EXPECT_FALSE(rig.vm.state().isTesting);
}

TEST(AudioSettingsViewModel, AfterDisposalBroadcastsAreIgnoredAndTheRecorderIsReleased) {
  ViewModelRig rig;
  rig.start({kBuiltIn}, nullptr);
  runTask(rig.vm.initialize());
  rig.vm.dispose();
  EXPECT_TRUE(rig.testRecorder().disposed());
  // The monitor still broadcasts the USB microphone here; the disposed view model must keep the
  // list it had.
  rig.change({kBuiltIn, kUsb});
  EXPECT_EQ(rig.vm.state().devices, localInputDevices({kBuiltIn}));
}

// The rows sit on both sides of each threshold, and the comparisons are strict: 0.5 keeps the
// lowest colour and 0.51 takes the next. The screen's colour changes above 0.5 and 0.8, the
// panel's gradient above 0.9 and 0.95, so the two functions never change at the same level.
TEST(LevelColours, TheBarsChangeColourOnlyAboveTheirThresholds) {
  const struct {
    double level;
    std::uint32_t screen;
    PanelLevelGradient panel;
  } cases[] = {
      {0.0, 0xFF479E4C, {}},
      {0.5, 0xFF479E4C, {}},
      {0.51, 0xFF1132EE, {}},
      {0.8, 0xFF1132EE, {}},
      {0.81, 0xFFBB1411, {}},
      {0.9, 0xFFBB1411, {}},
      {0.91, 0xFFBB1411, {.first = LevelTone::success, .middle = LevelTone::warning, .last = LevelTone::success}},
      {0.95, 0xFFBB1411, {.first = LevelTone::success, .middle = LevelTone::warning, .last = LevelTone::success}},
      {0.96, 0xFFBB1411, {.first = LevelTone::success, .middle = LevelTone::warning, .last = LevelTone::error}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(screenLevelColour(c.level), c.screen) << c.level;
    EXPECT_EQ(panelLevelGradient(c.level), c.panel) << c.level;
  }
}

}  // namespace
}  // namespace app::test
