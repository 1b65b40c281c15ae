// The settings view model without a window, over the real registration
// service on fake global hotkeys: what a recording accepts and refuses and
// with which message, that the hotkeys are off only while recording, the
// switches, and the reset.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/hotkey_bindings.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/hotkeys/hotkey_settings_vm.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/hotkeys/fakes/hotkey_fakes.h"
#include "app/tests/store/db/support/run_task.h"
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"

namespace app::test {
namespace {

using namespace uiruntime::keyids;
using M = uiruntime::HotkeyModifier;

class HotkeySettingsVMTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runTask(service.initialize()).ok());
    vm = std::make_unique<HotkeySettingsVM>(repo, service, logging.service, analytics);
    ASSERT_TRUE(waitUntil([&] { return vm->state()->bindings.size() == 9 && !vm->isLoading(); }));
  }

  // Records the keys for the action and saves.
  void record(HotkeyAction action, const std::vector<KeyId>& keys) {
    runTask(vm->startRecording(action));
    for (KeyId key : keys) vm->recordKey(key);
    runTask(vm->saveRecording());
  }
  std::string error() const {
    return vm->state()->error ? toUtf8((*vm->state()->error)->message) : std::string();
  }
  std::optional<HotkeyAction> errorAction() const {
    return vm->state()->error ? (*vm->state()->error)->action : std::nullopt;
  }
  std::string comboOf(HotkeyAction action) const {
    for (const HotkeyBinding& b : vm->state()->bindings) {
      if (b->action == action) return formatHotkeyCombo(b).toStdString();
    }
    return {};
  }
  void edit(HotkeyAction action, std::vector<KeyId> modifiers, KeyId key, bool enabled = true) {
    repo.replace(bound(action, std::move(modifiers), key, enabled));
    runTask(vm->load());
  }

  FakeHotkeyRepo repo;
  uiruntime::FakeGlobalHotkeys facility;
  RecordedLogging logging;
  RecordingAnalytics analytics;
  HotkeyService service{repo, facility, logging.service};
  std::unique_ptr<HotkeySettingsVM> vm;
};

TEST_F(HotkeySettingsVMTest, RecordingsAcceptedAndRefused) {
  struct Case {
    const char* what;
    HotkeyAction action;
    std::vector<KeyId> keys;
    // Empty: accepted.
    std::string refusal;
  };
  const std::vector<Case> cases{
      {"stop on start's combination", HotkeyAction::stopDareduziv, {kControlLeft, kShiftLeft, 'd'}, ""},
      {"undo on contextual edit's", HotkeyAction::undoEdit, {kControl, kShift, 'e'},
       "Ctrl + Shift + E is already used by Contextual Edit."},
      {"undo on cancel's, which is off", HotkeyAction::undoEdit, {kControl, kShift, 'c'}, ""},
      {"only a modifier", HotkeyAction::flowMode, {kControl},
       "Add a key to go with the modifier, for example Ctrl + D. Ctrl, Alt, Shift and Win can't be used on their own."},
      {"two main keys", HotkeyAction::flowMode, {kControl, 'd', 'e'},
       "Use one main key, plus Ctrl, Alt, Shift or Win if you like. You pressed: D, E."},
      {"next field with Win", HotkeyAction::nextField, {kMetaLeft, kTab},
       "Next Field can't use the Windows key, because Windows keeps it for its own shortcuts. Try Ctrl or Alt "
       "instead."},
      {"next field with Alt + Tab", HotkeyAction::nextField, {kAltRight, kTab},
       "Alt + Tab switches windows, so it can't be used for Next Field."},
      {"next field on J", HotkeyAction::nextField, {'j'},
       "Next Field can't be a letter, number or Space on its own, or it would jump fields while you type. Try Tab, "
       "[ or ], an F-key or a numpad key, or add Ctrl or Alt."},
      {"previous field on Shift + J", HotkeyAction::previousField, {kShift, 'j'},
       "Previous Field can't be a letter, number or Space on its own, or it would jump fields while you type. Try "
       "Tab, [ or ], an F-key or a numpad key, or add Ctrl or Alt."},
      {"previous field on Space", HotkeyAction::previousField, {kSpace},
       "Previous Field can't be a letter, number or Space on its own, or it would jump fields while you type. Try "
       "Tab, [ or ], an F-key or a numpad key, or add Ctrl or Alt."},
      {"next field on a key without a code", HotkeyAction::nextField, {kControl, kNumpadParenLeft},
       "Numpad Paren Left can't be used for Next Field on this keyboard. Try a different key."},
      {"previous field on ! with Alt", HotkeyAction::previousField, {kAlt, '!'},
       "! can't be used for Previous Field on this keyboard. Try a different key."},
      {"an unknown key is skipped", HotkeyAction::flowMode, {kControl, 0x10000ffff},
       "Add a key to go with the modifier, for example Ctrl + D. Ctrl, Alt, Shift and Win can't be used on their own."},
      {"next field on Ctrl + J", HotkeyAction::nextField, {kControl, 'j'}, ""},
      {"next field on Numpad +", HotkeyAction::nextField, {kNumpadAdd}, ""},
      {"flow on Win + F2: only field navigation keeps Win out", HotkeyAction::flowMode, {kMeta, kF1 + 1}, ""},
  };
  for (const Case& c : cases) {
    record(c.action, c.keys);
    EXPECT_FALSE(vm->isRecording()) << c.what;
    EXPECT_FALSE(service.isPaused()) << c.what;
    if (c.refusal.empty()) {
      EXPECT_EQ(error(), "") << c.what;
      EXPECT_TRUE(toUtf8(*vm->state()->successMessage).starts_with("Updated " + hotkeyActionDisplayName(c.action).toStdString() + " to "))
          << c.what;
    } else {
      EXPECT_EQ(error(), c.refusal) << c.what;
      EXPECT_EQ(errorAction(), c.action) << c.what;
    }
    // Each case starts from the defaults.
    repo.bindings = defaultHotkeyBindings();
    runTask(service.reload());
    runTask(vm->load());
  }
}

TEST_F(HotkeySettingsVMTest, SavedRecordingRegistersTheNewCombinationOnceResumed) {
  runTask(vm->startRecording(HotkeyAction::undoEdit));
  EXPECT_TRUE(service.isPaused());
  EXPECT_TRUE(facility.registered().empty());
  // A repeated key adds nothing.
  for (KeyId key : std::vector<KeyId>{kControlLeft, kAlt, kControlLeft, 'u'}) vm->recordKey(key);
  EXPECT_EQ(vm->recordedKeysText(), "Control Left + Alt + U");
  runTask(vm->saveRecording());
  EXPECT_EQ(toUtf8(*vm->state()->successMessage), "Updated Undo Edit to Ctrl + Alt + U");
  EXPECT_EQ(comboOf(HotkeyAction::undoEdit), "Ctrl + Alt + U");
  EXPECT_FALSE(vm->isSaving());
  EXPECT_EQ(facility.press('u', {M::control, M::alt}), 1);
  EXPECT_EQ(facility.press('z', {M::control, M::shift}), 0);
  ASSERT_EQ(analytics.events.size(), 1u);
  EXPECT_EQ(analytics.events[0].first, "hotkeyConfigured");
  EXPECT_EQ(analytics.events[0].second, (base::Json{{"action", "undoEdit"}, {"has_modifiers", true}}));
  const std::vector<std::string> debug = logging.messages("HotkeySettingsVM", LogLevel::fine);
  EXPECT_EQ(debug, (std::vector<std::string>{"Started recording for undoEdit", "Paused global hotkeys for settings",
                                             "Resumed global hotkeys after settings"}));
}

TEST_F(HotkeySettingsVMTest, SaveWithoutKeysKeepsTheRecordingOpen) {
  runTask(vm->startRecording(HotkeyAction::flowMode));
  runTask(vm->saveRecording());
  EXPECT_TRUE(vm->isRecording());
  EXPECT_TRUE(service.isPaused());
  EXPECT_EQ(error(), "Press the keys you want to use, then Save.");
  EXPECT_EQ(errorAction(), HotkeyAction::flowMode);
  runTask(vm->cancelRecording());
  EXPECT_FALSE(vm->isRecording());
  EXPECT_EQ(facility.registered().size(), 5u);
}

TEST_F(HotkeySettingsVMTest, FailedSaveShowsItUnderTheRowAndResumes) {
  repo.failSaves = true;
  record(HotkeyAction::contextualEdit, {kAlt, 'e'});
  EXPECT_EQ(error(), "Couldn't save Contextual Edit. Try again.");
  EXPECT_EQ(errorAction(), HotkeyAction::contextualEdit);
  EXPECT_FALSE(vm->isSaving());
  EXPECT_EQ(comboOf(HotkeyAction::contextualEdit), "Ctrl + Shift + E");
  EXPECT_EQ(facility.registered().size(), 5u);
  EXPECT_EQ(logging.messages("HotkeySettingsVM", LogLevel::warning),
            std::vector<std::string>{"Failed to save contextualEdit: Failed to save hotkey binding: disk full"});
}

// Leaving the screen while recording leaves every global hotkey off until
// the user comes back and cancels or saves the recording.
TEST_F(HotkeySettingsVMTest, LeavingTheScreenWhileRecordingKeepsTheHotkeysPausedUntilItEnds) {
  runTask(vm->startRecording(HotkeyAction::pressAndHold));
  vm->recordKey(kControl);
  vm->screenClosed();
  EXPECT_TRUE(vm->isRecording());
  EXPECT_TRUE(service.isPaused());
  EXPECT_EQ(facility.press(kSpace, {M::control}), 0) << "a global hotkey answered while the recording was open";
  EXPECT_EQ(vm->recordedKeysText().toStdString(), "Control");
  runTask(vm->cancelRecording());
  EXPECT_FALSE(service.isPaused());
  EXPECT_EQ(facility.press(kSpace, {M::control}), 1);
}

// A switch checks no combination: switched on over another action's
// enabled combination, both run on one press.
TEST_F(HotkeySettingsVMTest, SwitchesOnAndOffAndAFailedSwitch) {
  edit(HotkeyAction::flowMode, {kControl, kShift}, 'c');
  runTask(vm->toggleBinding(HotkeyAction::cancelDareduziv, true));
  EXPECT_EQ(error(), "");
  EXPECT_EQ(toUtf8(*vm->state()->successMessage), "Cancel Dareduziv enabled");
  EXPECT_TRUE(vm->state()->bindings[5]->isEnabled);
  EXPECT_EQ(facility.press('c', {M::control, M::shift}), 1);
  runTask(vm->toggleBinding(HotkeyAction::flowMode, false));
  EXPECT_EQ(toUtf8(*vm->state()->successMessage), "Autofill disabled");
  EXPECT_FALSE(vm->state()->bindings[6]->isEnabled);
  repo.failSaves = true;
  runTask(vm->toggleBinding(HotkeyAction::undoEdit, false));
  EXPECT_EQ(error(), "Couldn't turn Undo Edit off. Try again.");
  EXPECT_EQ(errorAction(), HotkeyAction::undoEdit);
  EXPECT_EQ(logging.messages("HotkeySettingsVM", LogLevel::warning),
            std::vector<std::string>{"Failed to toggle undoEdit: Failed to save hotkey binding: disk full"});
}

TEST_F(HotkeySettingsVMTest, ResetLoadsTheDefaultsAgain) {
  edit(HotkeyAction::flowMode, {kAlt}, 'q');
  runTask(vm->resetToDefaults());
  EXPECT_EQ(repo.resets, 1);
  EXPECT_EQ(comboOf(HotkeyAction::flowMode), "Ctrl + Shift + F");
  EXPECT_EQ(toUtf8(*vm->state()->successMessage), "Reset to default hotkeys");
  EXPECT_FALSE(vm->isSaving());
  EXPECT_EQ(analytics.events.back().first, "hotkeyReset");
  repo.failLoads = true;
  runTask(vm->load());
  EXPECT_EQ(error(), "Couldn't load your hotkeys. Try again in a moment.");
  EXPECT_EQ(errorAction(), std::nullopt);
  EXPECT_EQ(vm->bannerError(), "Couldn't load your hotkeys. Try again in a moment.");
  vm->clearError();
  EXPECT_EQ(vm->bannerError(), "");
}

TEST_F(HotkeySettingsVMTest, KeypadKeysAreRecordedAsKeypadKeys) {
  runTask(vm->startRecording(HotkeyAction::nextField));
  const QKeyEvent keypadOne(QEvent::KeyPress, Qt::Key_1, Qt::KeypadModifier, QStringLiteral("1"));
  const QKeyEvent digitOne(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
  const QKeyEvent release(QEvent::KeyRelease, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
  EXPECT_TRUE(vm->recordKeyEvent(keypadOne));
  EXPECT_TRUE(vm->recordKeyEvent(digitOne));
  EXPECT_FALSE(vm->recordKeyEvent(release));
  EXPECT_EQ(std::vector<std::int64_t>(vm->state()->recordedKeyIds.begin(), vm->state()->recordedKeyIds.end()),
            (std::vector<std::int64_t>{kNumpad0 + 1, '1'}));
  runTask(vm->cancelRecording());
}

TEST_F(HotkeySettingsVMTest, HomeCardAndPlaceholderHintTexts) {
  edit(HotkeyAction::nextField, {kControl}, ']');
  edit(HotkeyAction::previousField, {}, kTab, false);
  EXPECT_EQ(vm->nextFieldCombo(), "Ctrl + ]");
  EXPECT_EQ(vm->previousFieldCombo(), "Shift + Tab");
  QStringList lines;
  for (const QVariant& row : vm->enabledRows()) lines << row.toMap()["name"].toString() + ": " + row.toMap()["combo"].toString();
  EXPECT_EQ(lines, (QStringList{"Press & Hold: Ctrl + Space", "Start Dareduziv: Ctrl + Shift + D",
                                "Stop Dareduziv: Ctrl + Shift + D", "Contextual Edit: Ctrl + Shift + E",
                                "Undo Edit: Ctrl + Shift + Z", "Autofill: Ctrl + Shift + F", "Next Field: Ctrl + ]"}));
}

}  // namespace
}  // namespace app::test
