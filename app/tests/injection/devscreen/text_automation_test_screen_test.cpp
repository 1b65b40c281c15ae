#include "app/injection/devscreen/text_automation_test_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/injection/automation/text_automation.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using uiruntime::HotkeyModifier;

// Placeholder operations that answer as scripted; a gate holds the clear.
class ScriptedPlaceholders final : public TestScreenPlaceholders {
 public:
  QCoro::Task<Outcome<std::int64_t>> insertMacro(Text macroTemplate) override {
    calls.push_back("insertMacro " + toUtf8(macroTemplate));
    co_return std::int64_t{0};
  }
  QCoro::Task<Outcome<Unit>> next() override { return answer("next"); }
  QCoro::Task<Outcome<Unit>> previous() override { return answer("previous"); }
  QCoro::Task<Outcome<Unit>> runFillEdit() override { return answer("fill"); }
  QCoro::Task<Outcome<Unit>> clearMacro() override {
    calls.push_back("clear");
    if (clearGate != nullptr) co_await clearGate->wait();
    if (clearFailure) co_return makeFailure<ValidationFailure>(*clearFailure);
    co_return Unit();
  }
  std::shared_ptr<void> trackedMacroChanges(
      std::function<void(std::optional<PlaceholderSession>)> listener) override {
    this->listener = std::move(listener);
    return std::shared_ptr<void>(nullptr, [this](void*) { this->listener = nullptr; });
  }
  QCoro::Task<Outcome<Unit>> answer(std::string call) {
    calls.push_back(call);
    if (failure) co_return makeFailure<ValidationFailure>(*failure);
    co_return Unit();
  }

  std::vector<std::string> calls;
  std::optional<std::string> failure;
  std::optional<std::string> clearFailure;
  test::ManualGate* clearGate = nullptr;
  std::function<void(std::optional<PlaceholderSession>)> listener;
};

class TextAutomationTestScreenTest : public ::testing::Test {
 protected:
  std::unique_ptr<TextAutomationTestScreen> open() {
    return std::make_unique<TextAutomationTestScreen>(TextAutomationTestScreenDeps{
        .automation = automation, .placeholders = placeholders, .hotkeys = hotkeys, .scheduler = scheduler});
  }
  bool statusBecomes(const TextAutomationTestScreen& screen, const QString& status) {
    return uiruntime::testing::waitUntil([&] { return screen.status() == status; }, std::chrono::seconds(10));
  }
  static PlaceholderSession macro(std::vector<const char32_t*> labels, std::int64_t active) {
    std::vector<Shared<Placeholder>> placeholders;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      placeholders.push_back(Shared<Placeholder>::make(
          Placeholder({.index = static_cast<std::int64_t>(i), .label = labels[i]})));
    }
    return PlaceholderSession(
        {.placeholders = List<Shared<Placeholder>>(std::move(placeholders)), .activeIndex = active});
  }

  test::RecordedLogging logs;
  test::FakeField field{U"Chart note"};
  test::FakeUiAutomationHost host{field};
  TextAutomation automation{[this] { return std::make_shared<LocalTextDatasource>(host.invoke()); }, logs.service};
  ScriptedPlaceholders placeholders;
  uiruntime::FakeGlobalHotkeys hotkeys;
  test::FakeScheduler scheduler;
};

TEST_F(TextAutomationTestScreenTest, OpensWithItsTextsAndItsFourHotkeys) {
  const auto screen = open();
  EXPECT_EQ(screen->status(), "Ready to test");
  EXPECT_FALSE(screen->statusIsError());
  EXPECT_EQ(screen->result(), "Click \"Get Focused Info\" while another app has focus");
  EXPECT_EQ(screen->macroTemplate(),
            "Patient: [name]\nChief Complaint: [chief complaint]\nAssessment: [assessment]\nPlan: [plan]");
  EXPECT_EQ(screen->textToInsert(), "Hello from Skein UI Automation!");
  EXPECT_EQ(screen->fillButtonLabel(), "Fill \"Test Value\"");
  EXPECT_EQ(screen->instructionLines().front(), "🎯 TEST WITH HOTKEYS (Keep Notepad focused!)");
  EXPECT_FALSE(screen->macroTracked());
  ASSERT_EQ(hotkeys.registered().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const uiruntime::Hotkey hotkey = hotkeys.registered()[static_cast<std::size_t>(i)];
    EXPECT_EQ(hotkey.key, '1' + i);
    EXPECT_EQ(hotkey.modifiers, (std::vector<HotkeyModifier>{HotkeyModifier::control, HotkeyModifier::alt}));
  }
}

// The user's dictation hotkey survives the screen: closing it unregisters
// only its own four.
TEST_F(TextAutomationTestScreenTest, ClosingUnregistersOnlyItsOwnHotkeys) {
  const uiruntime::Hotkey dictation{.identifier = QStringLiteral("dictation"), .key = ' ',
                                    .modifiers = {HotkeyModifier::control}};
  int dictations = 0;
  hotkeys.register_hotkey(dictation, [&] { ++dictations; }, {});
  open().reset();
  ASSERT_EQ(hotkeys.registered().size(), 1u);
  EXPECT_EQ(hotkeys.registered()[0].identifier, "dictation");
  EXPECT_EQ(hotkeys.press(' ', {HotkeyModifier::control}), 1);
  EXPECT_EQ(dictations, 1);
}

TEST_F(TextAutomationTestScreenTest, StatusIsRedForAnError) {
  const auto screen = open();
  placeholders.failure = "No active macro";
  screen->nextPlaceholder();
  ASSERT_TRUE(statusBecomes(*screen, "Error: No active macro"));
  EXPECT_TRUE(screen->statusIsError());
  placeholders.failure.reset();
  screen->previousPlaceholder();
  ASSERT_TRUE(statusBecomes(*screen, "Moved to previous placeholder"));
  EXPECT_FALSE(screen->statusIsError());
}

// "Clear" reports what the clear did, once it has done it.
TEST_F(TextAutomationTestScreenTest, ClearWaitsForTheClearAndShowsItsFailure) {
  const auto screen = open();
  test::ManualGate held;
  placeholders.clearGate = &held;
  placeholders.clearFailure = "Clear failed";
  screen->clearMacro();
  uiruntime::testing::drainEvents();
  EXPECT_EQ(screen->status(), "Ready to test");
  held.open();
  ASSERT_TRUE(statusBecomes(*screen, "Error: Clear failed"));
  placeholders.clearGate = nullptr;
  placeholders.clearFailure.reset();
  screen->clearMacro();
  ASSERT_TRUE(statusBecomes(*screen, "Macro cleared"));
}

TEST_F(TextAutomationTestScreenTest, ButtonsWaitTwoSecondsAndHotkeysActAtOnce) {
  const auto screen = open();
  field.reset(U"ab", 2);
  screen->simulateKey(QStringLiteral("Enter"));
  ASSERT_TRUE(statusBecomes(*screen, "Simulating key in 2s..."));
  scheduler.advance(std::chrono::milliseconds(1999));
  EXPECT_TRUE(host.callsOf("simulateKeyPress").empty());
  scheduler.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(statusBecomes(*screen, "Key simulated!"));
  ASSERT_EQ(host.callsOf("simulateKeyPress").size(), 1u);
  EXPECT_EQ(host.callsOf("simulateKeyPress")[0].arguments,
            uiruntime::ChannelValue(uiruntime::ChannelMap{{"vkCode", uiruntime::ChannelValue(std::int32_t{13})},
                                                          {"ctrl", uiruntime::ChannelValue(false)},
                                                          {"shift", uiruntime::ChannelValue(false)},
                                                          {"alt", uiruntime::ChannelValue(false)}}));

  EXPECT_EQ(hotkeys.press('2', {HotkeyModifier::control, HotkeyModifier::alt}), 1);
  ASSERT_TRUE(statusBecomes(*screen, "Text inserted via Ctrl+Alt+2!"));
  EXPECT_EQ(host.callsOf("insertText").size(), 1u);

  EXPECT_EQ(hotkeys.press('1', {HotkeyModifier::control, HotkeyModifier::alt}), 1);
  ASSERT_TRUE(statusBecomes(*screen, "Success via Ctrl+Alt+1!"));
  EXPECT_TRUE(screen->result().startsWith("Text ("));

  EXPECT_EQ(hotkeys.press('3', {HotkeyModifier::control, HotkeyModifier::alt}), 1);
  ASSERT_TRUE(statusBecomes(*screen, "Macro inserted via Ctrl+Alt+3! 0 placeholders"));
  EXPECT_EQ(hotkeys.press('4', {HotkeyModifier::control, HotkeyModifier::alt}), 1);
  ASSERT_TRUE(statusBecomes(*screen, "Filled placeholder via Ctrl+Alt+4!"));

  screen->insertMacro();
  ASSERT_TRUE(statusBecomes(*screen, "Inserting macro..."));
  scheduler.advance(TextAutomationTestScreen::kClickBackDelay);
  ASSERT_TRUE(statusBecomes(*screen, "Macro inserted! 0 placeholders"));
}

TEST_F(TextAutomationTestScreenTest, TheTrackedMacroBox) {
  const auto screen = open();
  ASSERT_TRUE(placeholders.listener);
  placeholders.listener(macro({U"name", U"complaint", U"plan"}, 0));
  EXPECT_TRUE(screen->macroTracked());
  EXPECT_EQ(screen->activeMacroText(), "Active Macro: 3 placeholders");
  EXPECT_EQ(screen->currentPlaceholderText(), "Current: name (1/3)");
  placeholders.listener(macro({U"dose %2"}, 0));
  EXPECT_EQ(screen->currentPlaceholderText(), "Current: dose %2 (1/1)");
  placeholders.listener(macro({U"name"}, -1));
  EXPECT_EQ(screen->currentPlaceholderText(), "Current: none (0/1)");
  placeholders.listener(std::nullopt);
  EXPECT_FALSE(screen->macroTracked());
}

struct ReadCase {
  const char* name;
  std::size_t length;
  bool cut;
};

TEST(TextAutomationTestScreenReadTest, AReadIsShownWholeUpTo100Characters) {
  EXPECT_EQ(TextAutomationTestScreen::describeRead(std::nullopt), "No focused text element found");
  FocusedTextInfoFields percent;
  percent.text = U"50%3 dose";
  EXPECT_TRUE(TextAutomationTestScreen::describeRead(FocusedTextInfo(std::move(percent)))
                  .startsWith("Text (9 chars): \"50%3 dose\"\nCaret Position: 0\n"));
  for (const ReadCase& c : {ReadCase{"100", 100, false}, ReadCase{"101", 101, true}}) {
    SCOPED_TRACE(c.name);
    FocusedTextInfoFields fields;
    fields.text = Text(c.length, U'x');
    fields.caret = 4;
    fields.selectionStart = 2;
    fields.selectionEnd = 4;
    fields.textPattern = true;
    const QString shown = c.cut ? QString(100, u'x') + "..." : QString(100, u'x');
    EXPECT_EQ(TextAutomationTestScreen::describeRead(FocusedTextInfo(std::move(fields))),
              QStringLiteral("Text (%1 chars): \"%2\"\nCaret Position: 4\nSelection: 2-4\nTextPattern: true\n"
                             "ValuePattern: false\n")
                  .arg(c.length)
                  .arg(shown));
  }
}

}  // namespace
}  // namespace app
