#include "app/shell/controls/microphone_picker_model.h"

#include <stdexcept>
#include <vector>

#include <QVariantMap>
#include <gtest/gtest.h>

#include "app/tests/core/fakes/manual_gate.h"

namespace {

using app::MicrophoneDeviceEntry;

// A device listing that answers when its gate opens.
struct FakeDeviceList {
  QCoro::Task<std::vector<MicrophoneDeviceEntry>> list() {
    ++calls;
    co_await gate->wait();
    if (fail) throw std::runtime_error("sound server gone");
    co_return devices;
  }
  std::unique_ptr<app::test::ManualGate> gate = std::make_unique<app::test::ManualGate>();
  std::vector<MicrophoneDeviceEntry> devices{{"usb-1", "USB Headset"}, {"mic-2", ""}};
  bool fail = false;
  int calls = 0;
};

TEST(MicrophonePickerModelTest, OneRefreshAtATimeAndAFailedOneKeepsTheList) {
  FakeDeviceList source;
  app::MicrophonePickerModel picker;
  picker.setSource([&] { return source.list(); });
  picker.refreshDevices();
  picker.refreshDevices();  // Enter pressed again while the refresh runs
  EXPECT_EQ(source.calls, 1);
  EXPECT_TRUE(picker.refreshing());
  source.gate->open();
  EXPECT_FALSE(picker.refreshing());
  ASSERT_EQ(picker.devices().size(), 2);
  EXPECT_EQ(picker.devices()[1].toMap()["name"], "");

  source.gate = std::make_unique<app::test::ManualGate>();
  source.fail = true;
  picker.refreshDevices();
  source.gate->open();
  EXPECT_FALSE(picker.refreshing());
  EXPECT_EQ(picker.devices().size(), 2);
}

TEST(MicrophonePickerModelTest, ThePhoneRowAndASwitchInProgress) {
  app::MicrophonePickerModel picker;
  picker.setPhone(true, false);
  ASSERT_EQ(picker.devices().size(), 1);
  const QVariantMap phone = picker.devices()[0].toMap();
  EXPECT_EQ(phone["id"], "__remote_phone_mic__");
  EXPECT_EQ(phone["name"], "Mobile Remote");
  EXPECT_TRUE(phone["isPhone"].toBool());

  std::vector<QString> chosen;
  QObject::connect(&picker, &app::MicrophonePickerModel::chooseRequested, [&](const QString& id) { chosen.push_back(id); });
  picker.setSwitching("__remote_phone_mic__");
  picker.choose("__remote_phone_mic__");
  EXPECT_TRUE(chosen.empty()) << "a row being switched to ignores a second choice";
  picker.setSelected("__remote_phone_mic__");
  EXPECT_TRUE(picker.devices()[0].toMap()["selected"].toBool());
  EXPECT_FALSE(picker.devices()[0].toMap()["switching"].toBool());
}

TEST(MicrophonePickerModelTest, ARefreshThatOutlivesThePickerChangesNothing) {
  FakeDeviceList source;
  auto picker = std::make_unique<app::MicrophonePickerModel>();
  picker->setSource([&] { return source.list(); });
  picker->refreshDevices();
  picker.reset();
  source.gate->open();
  EXPECT_EQ(source.calls, 1);
}

}  // namespace
