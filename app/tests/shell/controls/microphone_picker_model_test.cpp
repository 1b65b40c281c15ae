/*
 * Tests the model behind a microphone list: refreshing from an asynchronous source, the extra
 * phone row, choosing, and the status line with its level. Refreshes run against a fake that waits
 * on a gate, so a test can look at the model while one is pending and then let it finish. The
 * panel state and the device list are set separately and announced by separate signals.
 */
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
  // The call is counted before the wait, while fail and devices are read after it, so a test may
  // still change the outcome of a refresh that is pending.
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
  // Opening the gate resumes the waiting refresh before it returns, so the result can be checked
  // right away.
  source.gate->open();
  EXPECT_FALSE(picker.refreshing());
  ASSERT_EQ(picker.devices().size(), 2);
  EXPECT_EQ(picker.devices()[1].toMap()["name"], "");

  // The old gate is already open; a new one makes this refresh wait again and has to be in place
  // before refreshDevices() starts.
  source.gate = std::make_unique<app::test::ManualGate>();
  source.fail = true;
  picker.refreshDevices();
  source.gate->open();
  EXPECT_FALSE(picker.refreshing());
  EXPECT_EQ(picker.devices().size(), 2);
}

TEST(MicrophonePickerModelTest, ThePhoneRowAndASwitchInProgress) {
  app::MicrophonePickerModel picker;
  // An attached phone adds a row of its own with a fixed id, even when no device list has been
  // set.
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
  // Once the id being switched to becomes the selected one, its row stops showing as switching
  // without another call to setSwitching().
  picker.setSelected("__remote_phone_mic__");
  EXPECT_TRUE(picker.devices()[0].toMap()["selected"].toBool());
  EXPECT_FALSE(picker.devices()[0].toMap()["switching"].toBool());
}

TEST(MicrophonePickerModelTest, ARefreshThatOutlivesThePickerChangesNothing) {
  FakeDeviceList source;
  auto picker = std::make_unique<app::MicrophonePickerModel>();
  picker->setSource([&] { return source.list(); });
  picker->refreshDevices();
  // The refresh is now suspended with its picker gone, and opening the gate may resume it: it must
  // not touch the destroyed model. The source has to stay alive, as the resumed coroutine reads
  // it.
  picker.reset();
  source.gate->open();
  EXPECT_EQ(source.calls, 1);
}

}  // namespace

namespace {

// Reads one field from each row in list order. Booleans come out as "true" and "false", and a
// missing field as an empty string.
QStringList field(const app::MicrophonePickerModel& picker, const char* name) {
  QStringList out;
  for (const QVariant& entry : picker.devices()) out << entry.toMap().value(name).toString();
  return out;
}

TEST(MicrophonePickerModelTest, TheStatusLineChipAndLevelFollowThePanelState) {
  struct Row {
    const char* name;
    app::MicrophonePanelState panel;
    bool phoneAttached;
    bool phonePreferred;
    const char* status;
    const char* chip;
    double level;
    const char* middle;
    const char* last;
  };
  const QString usb = QStringLiteral("USB Mic");
  const Row rows[] = {
      {"idle", {.selectedLabel = usb}, false, false, "Microphone", "USB Mic", 0.0, "success", "success"},
      {"loading", {.loading = true, .selectedLabel = usb}, false, false, "Microphone", "Loading...", 0.0, "success",
       "success"},
      {"listening at 0.9 keeps its colours", {.testing = true, .level = 0.9, .selectedLabel = usb}, false, false,
       "Listening...", "USB Mic", 0.9, "success", "success"},
      {"above 0.9 the middle warns", {.testing = true, .level = 0.91, .selectedLabel = usb}, false, false,
       "Listening...", "USB Mic", 0.91, "warning", "success"},
      {"at 0.95 the last keeps its colour", {.testing = true, .level = 0.95, .selectedLabel = usb}, false, false,
       "Listening...", "USB Mic", 0.95, "warning", "success"},
      {"above 0.95 the last is an error", {.testing = true, .level = 0.96, .selectedLabel = usb}, false, false,
       "Listening...", "USB Mic", 0.96, "warning", "error"},
      {"a switch shows no level", {.switching = true, .testing = true, .level = 0.99, .selectedLabel = usb}, true,
       true, "Switching...", "Mobile Remote", 0.0, "success", "success"},
      {"the phone in use", {.testing = true, .level = 0.3, .selectedLabel = usb}, true, true, "Phone Microphone",
       "Mobile Remote", 0.3, "success", "success"},
      {"an attached phone not preferred", {.testing = true, .selectedLabel = usb}, true, false, "Listening...",
       "USB Mic", 0.0, "success", "success"},
      {"nothing selected", {}, false, false, "Microphone", "No microphone", 0.0, "success", "success"},
      {"an empty label", {.selectedLabel = QString()}, false, false, "Microphone", "Unknown Device", 0.0, "success",
       "success"},
  };
  // A new picker per row keeps one state from leaking into the next. Both limits are exclusive:
  // 0.9 leaves the middle tone alone and 0.91 changes it, 0.95 leaves the last one alone and 0.96
  // makes it an error.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    app::MicrophonePickerModel picker;
    picker.setPhone(row.phoneAttached, false, row.phonePreferred);
    picker.setPanel(row.panel);
    // A switch wins over testing: the status reads Switching... and the level is 0 although the
    // panel says 0.99. The phone's name shows when it is both attached and preferred; attached
    // alone, the chip keeps the device label. A missing label and an empty one give different
    // texts.
    EXPECT_EQ(picker.statusText(), row.status);
    EXPECT_EQ(picker.chipLabel(), row.chip);
    EXPECT_DOUBLE_EQ(picker.level(), row.level);
    EXPECT_EQ(picker.levelMiddleTone(), row.middle);
    EXPECT_EQ(picker.levelLastTone(), row.last);
  }
}

TEST(MicrophonePickerModelTest, ThePhoneComesFirstAndHidesTheChosenDeviceWhileInUse) {
  app::MicrophonePickerModel picker;
  picker.setDevices({{"usb-1", "USB Headset"}, {"mic-2", "Desk Mic"}});
  picker.setSelected("mic-2");
  EXPECT_EQ(picker.initialFocusId(), "mic-2");
  picker.setPhone(true, true, true);
  EXPECT_EQ(field(picker, "id"), (QStringList{"__remote_phone_mic__", "usb-1", "mic-2"}));
  // The phone takes over the mark, but mic-2 stays stored as the choice: it is marked again as
  // soon as the phone is no longer preferred.
  EXPECT_EQ(field(picker, "selected"), (QStringList{"true", "false", "false"}));
  EXPECT_EQ(picker.initialFocusId(), "__remote_phone_mic__");
  picker.setPhone(true, true, false);
  EXPECT_EQ(field(picker, "selected"), (QStringList{"false", "false", "true"}));
  EXPECT_EQ(picker.initialFocusId(), "mic-2");
  // With no matching id the focus goes to the first real device, not to the phone row above it.
  picker.setSelected("gone");
  EXPECT_EQ(picker.initialFocusId(), "usb-1") << "without a chosen entry the first device";
  EXPECT_FALSE(picker.empty());
  picker.setDevices({});
  picker.setPhone(false, false, false);
  EXPECT_TRUE(picker.empty());
  EXPECT_EQ(picker.initialFocusId(), "");
}

TEST(MicrophonePickerModelTest, WhileSwitchingEveryRowIsDisabledAndNoChoiceIsAnnounced) {
  app::MicrophonePickerModel picker;
  picker.setDevices({{"usb-1", "USB Headset"}, {"mic-2", "Desk Mic"}});
  picker.setPhone(true, false, false);
  std::vector<QString> chosen;
  QObject::connect(&picker, &app::MicrophonePickerModel::chooseRequested, [&](const QString& id) { chosen.push_back(id); });
  picker.setSwitching("usb-1");
  // With both the target and the panel flag set, rows other than the target are disabled too, the
  // phone included. The choice of mic-2 comes through again once both are cleared.
  picker.setPanel({.switching = true, .selectedLabel = std::nullopt});
  EXPECT_EQ(field(picker, "disabled"), (QStringList{"true", "true", "true"}));
  picker.choose("mic-2");
  picker.choose("__remote_phone_mic__");
  EXPECT_TRUE(chosen.empty());
  picker.setPanel({});
  picker.setSwitching({});
  picker.choose("mic-2");
  EXPECT_EQ(chosen, std::vector<QString>{"mic-2"});
}

TEST(MicrophonePickerModelTest, TheListIsToldOnlyWhenItChanges) {
  app::MicrophonePickerModel picker;
  // Set before the signals are connected, so this first change is not counted.
  picker.setDevices({{"usb-1", "USB Headset"}});
  int lists = 0;
  int panels = 0;
  QObject::connect(&picker, &app::MicrophonePickerModel::changed, [&] { ++lists; });
  QObject::connect(&picker, &app::MicrophonePickerModel::panelChanged, [&] { ++panels; });
  // The level moves ten times a second; the rows must not be rebuilt (and
  // lose the keyboard focus) for it.
  picker.setPanel({.testing = true, .level = 0.4, .selectedLabel = std::nullopt});
  picker.setPanel({.testing = true, .level = 0.5, .selectedLabel = std::nullopt});
  EXPECT_EQ(lists, 0);
  EXPECT_EQ(panels, 2);
  picker.setSelected("usb-1");
  EXPECT_EQ(lists, 1);
}

}  // namespace
