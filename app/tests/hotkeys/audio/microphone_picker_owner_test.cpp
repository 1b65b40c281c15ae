// The home chip's menu over the microphone settings state: its list and
// marks follow the state, and a choice from it is saved and broadcast.
#include <gtest/gtest.h>

#include "app/hotkeys/audio/audio_settings_view_model.h"
#include "app/hotkeys/audio/microphone_picker_owner.h"
#include "app/shell/controls/microphone_picker_model.h"
#include "app/tests/hotkeys/audio/fakes/audio_rig.h"

namespace app::test {
namespace {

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
  vm.setOnChanged([&] { owner.sync(); });
  runTask(vm.initialize());

  menu.refreshDevices();
  ASSERT_TRUE(waitUntil([&] { return !menu.refreshing() && menu.devices().size() == 2; }));
  EXPECT_EQ(marked(menu, "selected"), QStringList{"alsa:builtin"});

  std::vector<QStringList> switching;
  vm.setOnChanged([&] {
    owner.sync();
    switching.push_back(marked(menu, "switching"));
  });
  menu.choose("alsa:usb");
  ASSERT_TRUE(waitUntil([&] { return rig.savedId() == "alsa:usb" && !vm.state().isSwitching; }));
  EXPECT_EQ(marked(menu, "selected"), QStringList{"alsa:usb"});
  EXPECT_TRUE(marked(menu, "switching").isEmpty());
  ASSERT_FALSE(switching.empty());
  EXPECT_EQ(switching.front(), QStringList{"alsa:usb"});
  EXPECT_TRUE(vm.state().isTesting) << "the level test restarts on the new device";
  EXPECT_EQ(rig.events.back().origin, AudioDeviceChangeOrigin::manualSelection);
}

}  // namespace
}  // namespace app::test
