// The probe channel on gtk_field: the report of the focused entry, a range
// selected by offsets and the background-edit rehearsal, over the real
// bus and the X clipboard in the test's process; the report and a range
// through the real program with the probe module; and Tab taken over while
// XTest's own Tab still goes through to the field, while a user's Tab
// selects the field's placeholders one after another. Runs on the xcb
// platform, with a display of its own.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "runner/tests/fakes/captured_log.h"
#include "runner/tests/integration/automation_probe.h"
#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "runner/text_automation/probe/tab_keys.h"
#include "runner/text_automation/x11/xtest_keyboard.h"
#include "uiruntime/channel/method_result.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;
using uiruntime::testing::waitUntil;

const ChannelValue& at(const ChannelMap& map, const char* key) {
  static const ChannelValue missing("<missing>");
  const ChannelValue* value = map.find(key);
  return value ? *value : missing;
}

ChannelMap mapOf(const std::optional<MethodResult>& result) {
  if (!result || !result->isSuccess() || !result->value().map()) return {};
  return *result->value().map();
}

// The desktop's own Tab grab, and presses the test hands in as a user's
// keyboard would make them (the test desktop's only keyboard is XTest's,
// whose presses the grab gives back).
class UserTabKeys final : public text_automation::TabKeySource {
 public:
  explicit UserTabKeys(std::unique_ptr<TabKeySource> grab) : grab_(std::move(grab)) {}
  bool start(std::function<void(bool)> pressed) override {
    {
      std::lock_guard lock(mutex_);
      pressed_ = pressed;
    }
    return grab_->start(std::move(pressed));
  }
  void stop() override {
    grab_->stop();
    std::lock_guard lock(mutex_);
    pressed_ = nullptr;
  }
  bool running() const override { return grab_->running(); }
  // False while the keys are not taken.
  bool press(bool shift) {
    std::lock_guard lock(mutex_);
    if (!pressed_) return false;
    pressed_(shift);
    return true;
  }

 private:
  std::unique_ptr<TabKeySource> grab_;
  std::mutex mutex_;
  std::function<void(bool)> pressed_;
};

class UiaProbeOnGtkField : public ::testing::Test {
 protected:
  // One desktop and one automation for the suite (libatspi is set up once
  // per process).
  static void SetUpTestSuite() {
    desktop = new TestDesktop;
    grab_log = new CapturedLog;
    auto tabs = std::make_unique<UserTabKeys>(text_automation::MakeXi2TabKeySource(grab_log->log()));
    user_tabs = tabs.get();
    automation = new DesktopAutomation(nullptr, nullptr, nullptr, std::move(tabs));
  }
  static void TearDownTestSuite() {
    delete automation;
    delete grab_log;
    delete desktop;
  }

  void SetUp() override {
    ASSERT_TRUE(desktop->ready()) << desktop->problem();
    ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
    std::optional<std::uint32_t> window;
    ASSERT_TRUE(waitUntil([&] { return (window = display.findWindow(field.title())).has_value(); }, kDesktopDeadline));
    ASSERT_TRUE(waitUntil([&] { return TestDesktop::activeWindow() == window || (field.present() && false); },
                          kDesktopDeadline));
    window_ = *window;
  }

  // The report once it shows the expected text (a program registers its
  // fields a moment after its window shows); nullopt when it never did.
  std::optional<ChannelMap> reportOnceReadable(const std::function<std::optional<MethodResult>()>& probe,
                                               const std::string& expected_text) {
    ChannelMap report;
    const bool shown = waitUntil(
        [&] {
          report = mapOf(probe());
          const ChannelValue* text_pattern = report.find("textPattern");
          return text_pattern && text_pattern->map() && at(*text_pattern->map(), "text") == ChannelValue(expected_text);
        },
        kDesktopDeadline);
    if (!shown) return std::nullopt;
    return report;
  }

  static TestDesktop* desktop;
  static CapturedLog* grab_log;
  static UserTabKeys* user_tabs;
  static DesktopAutomation* automation;
  GtkField field{"probe target", "abc def ghi", "[name] and [date]"};
  XDisplay display;
  std::uint32_t window_ = 0;
};

TestDesktop* UiaProbeOnGtkField::desktop = nullptr;
DesktopAutomation* UiaProbeOnGtkField::automation = nullptr;
CapturedLog* UiaProbeOnGtkField::grab_log = nullptr;
UserTabKeys* UiaProbeOnGtkField::user_tabs = nullptr;

TEST_F(UiaProbeOnGtkField, ReportSelectionAndRehearsalInTheEntry) {
  ASSERT_TRUE(field.select(GtkPart::Entry, 11, 11));
  const std::optional<ChannelMap> read =
      reportOnceReadable([] { return automation->probeCall("probeFocusedText"); }, "abc def ghi");
  ASSERT_TRUE(read) << automation->logText();
  const ChannelMap& report = *read;
  EXPECT_EQ(at(report, "trigger"), ChannelValue("manual"));
  EXPECT_EQ(at(report, "ok"), ChannelValue(true));
  EXPECT_EQ(at(report, "controlTypeName"), ChannelValue("Edit"));
  EXPECT_EQ(at(report, "nativeHwnd"), ChannelValue("0x0000000000000000"));
  EXPECT_EQ(at(report, "supportsValuePattern"), ChannelValue(true));
  EXPECT_EQ(at(*report.find("textPattern")->map(), "selectionStart"), ChannelValue(11));

  // A range by offsets, read back from GTK too.
  const ChannelMap selected = mapOf(automation->probeCall("selectRange", ChannelMap{{"start", 4}, {"end", 7}}));
  EXPECT_EQ(at(selected, "ok"), ChannelValue(true)) << automation->logText();
  EXPECT_EQ(at(selected, "actualStart"), ChannelValue(4));
  EXPECT_EQ(at(selected, "actualEnd"), ChannelValue(7));
  EXPECT_EQ(field.caret(GtkPart::Entry), 7);
  EXPECT_EQ(automation->probeCall("selectRange", ChannelMap{{"start", 4}, {"end", 2}}),
            MethodResult::error("BAD_ARGS", "start/end required and end >= start"));

  // The rehearsal: def becomes XYZW, the caret goes back to the end, and
  // the user's copy is on the clipboard again.
  ASSERT_TRUE(field.select(GtkPart::Entry, 11, 11));
  QGuiApplication::clipboard()->setText(QStringLiteral("the user's copy"));
  const ChannelMap rehearsal =
      mapOf(automation->probeCall("simulateBackgroundEdit", ChannelMap{{"target", "def"}, {"replacement", "XYZW"}}));
  EXPECT_EQ(at(rehearsal, "ok"), ChannelValue(true)) << describe(ChannelValue(rehearsal)) << automation->logText();
  EXPECT_EQ(at(rehearsal, "caretReason"), ChannelValue("after_target"));
  EXPECT_EQ(at(rehearsal, "desiredCaret"), ChannelValue(12));
  EXPECT_EQ(at(rehearsal, "clipboardRestored"), ChannelValue(true));
  EXPECT_EQ(field.text(GtkPart::Entry), "abc XYZW ghi");
  EXPECT_TRUE(waitUntil([&] { return field.caret(GtkPart::Entry) == 12; }, kDesktopDeadline));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's copy"));
  EXPECT_EQ(automation->probeCall("simulateBackgroundEdit", ChannelMap{{"target", ""}}),
            MethodResult::error("BAD_ARGS", "target required"));
  for (const std::string& line : automation->log().lines()) {
    EXPECT_EQ(line.find("XYZW"), std::string::npos) << line;
    EXPECT_EQ(line.find("abc"), std::string::npos) << line;
  }
}

TEST_F(UiaProbeOnGtkField, XTestsOwnTabGoesThroughWhileTheProbeHoldsTab) {
  ASSERT_TRUE(field.select(GtkPart::Entry, 0, 0));
  ASSERT_TRUE(reportOnceReadable([] { return automation->probeCall("probeFocusedText"); }, "abc def ghi"))
      << automation->logText();
  EXPECT_EQ(automation->probeCall("setTabIntercept", ChannelMap{{"enabled", true}}),
            MethodResult::success(ChannelMap{{"enabled", true}}));
  text_automation::XTestKeyboard keyboard;
  ASSERT_TRUE(keyboard.pressKeysym(0xff09));
  // GTK moves the focus to the text view: the press reached it.
  EXPECT_TRUE(reportOnceReadable([] { return automation->probeCall("probeFocusedText"); }, "[name] and [date]"))
      << automation->logText();
  // Shift+Tab the same way: the text view takes it as a tab character.
  ASSERT_TRUE(keyboard.pressChord(uiruntime::KeyChord{0x09, false, true, false}));
  EXPECT_TRUE(waitUntil([&] { return field.text(GtkPart::View) == "[name] and [date]\t"; }, kDesktopDeadline))
      << field.text(GtkPart::View).value_or("?");
  EXPECT_TRUE(automation->tabProbeAnswers().empty());
  EXPECT_EQ(automation->probeCall("setTabIntercept", ChannelMap{{"enabled", false}}),
            MethodResult::success(ChannelMap{{"enabled", false}}));
  const std::vector<std::string> lines = automation->log().lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[UiaProbe] hook installed"), lines.end()) << automation->logText();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[UiaProbe] hook uninstalled"), lines.end());
}

TEST_F(UiaProbeOnGtkField, TabSelectsThePlaceholdersOneAfterAnother) {
  ASSERT_TRUE(field.focus(GtkPart::View));
  ASSERT_TRUE(field.select(GtkPart::View, 0, 0));
  ASSERT_TRUE(reportOnceReadable([] { return automation->probeCall("probeFocusedText"); }, "[name] and [date]"))
      << automation->logText();
  const std::size_t answered = automation->tabProbeAnswers().size();
  EXPECT_FALSE(user_tabs->press(false));
  automation->probeCall("setTabIntercept", ChannelMap{{"enabled", true}});
  automation->probeCall("setAutoSelectOnTab", ChannelMap{{"enabled", true}});

  struct Step {
    int start;
    int end;
  };
  const Step steps[] = {{0, 6}, {11, 17}, {0, 6}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    ASSERT_TRUE(user_tabs->press(false));
    ASSERT_TRUE(waitUntil([&] { return automation->tabProbeAnswers().size() == answered + i + 1; }, kDesktopDeadline))
        << automation->logText();
    const ChannelMap& answer = *automation->tabProbeAnswers().back().map();
    EXPECT_EQ(at(answer, "trigger"), ChannelValue("tab.afterSelect")) << describe(ChannelValue(answer));
    const ChannelMap& select = *answer.find("autoSelect")->map()->find("select")->map();
    EXPECT_EQ(at(select, "actualStart"), ChannelValue(steps[i].start));
    EXPECT_EQ(at(select, "actualEnd"), ChannelValue(steps[i].end));
    EXPECT_TRUE(waitUntil([&] { return field.caret(GtkPart::View) == steps[i].end; }, kDesktopDeadline));
  }
  automation->probeCall("setAutoSelectOnTab", ChannelMap{{"enabled", false}});
  automation->probeCall("setTabIntercept", ChannelMap{{"enabled", false}});
  EXPECT_FALSE(user_tabs->press(false));
  EXPECT_EQ(field.text(GtkPart::View), "[name] and [date]");
  for (const std::string& line : automation->log().lines()) EXPECT_EQ(line.find("[date]"), std::string::npos) << line;
}

TEST_F(UiaProbeOnGtkField, ReportAndRangeThroughTheProgram) {
  AutomationProbe program;
  ASSERT_TRUE(program.waitConnected()) << program.problem();
  // The program's own window may have taken the front: the field again.
  ASSERT_TRUE(waitUntil([&] { return TestDesktop::activeWindow() == window_ || (field.present() && false); },
                        kDesktopDeadline));
  ASSERT_TRUE(field.select(GtkPart::Entry, 2, 2));
  const std::optional<ChannelMap> read =
      reportOnceReadable([&] { return program.probeCall("probeFocusedText"); }, "abc def ghi");
  ASSERT_TRUE(read);
  const ChannelMap& report = *read;
  EXPECT_EQ(at(report, "ok"), ChannelValue(true));
  EXPECT_EQ(at(*report.find("textChild")->map(), "method"), ChannelValue("self"));
  const ChannelMap selected = mapOf(program.probeCall("selectRange", ChannelMap{{"start", 8}, {"end", 11}}));
  EXPECT_EQ(at(selected, "ok"), ChannelValue(true));
  EXPECT_EQ(at(selected, "actualStart"), ChannelValue(8));
  EXPECT_EQ(field.caret(GtkPart::Entry), 11);
  EXPECT_EQ(program.probeCall("selectRange", ChannelMap{{"start", -1}, {"end", 3}}),
            MethodResult::error("BAD_ARGS", "start/end required and end >= start"));
  EXPECT_EQ(program.probeCall("probeEverything"), MethodResult::notImplemented());
}

}  // namespace
}  // namespace runner::testing
