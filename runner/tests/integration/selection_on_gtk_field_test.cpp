// The selection methods on real fields: gtk_field's entry and text view on
// the test desktop, reached through libatspi as the program reaches them.
// The window lookup is fixed to gtk_field's process (the window manager's
// side has tests of its own); everything about the field goes over the
// accessibility bus, and what GTK then holds is asked of gtk_field itself.
#include <gtest/gtest.h>

#include <atomic>

#include "runner/log/native_log.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/text_automation/atspi/atspi_accessibility.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/method_table.h"
#include "runner/text_automation/seams/seams.h"
#include "runner/text_automation/ui_automation_handler.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {
namespace {

using text_automation::AutomationContext;
using text_automation::Element;
using text_automation::TextSpan;
using text_automation::WindowId;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

// FieldWindows hands this id out as the active window, and its windowPid and activate accept no
// other, so the step from active window to process closes within that class.
constexpr WindowId kFieldWindow = 0x100;

// The active window is gtk_field's.
class FieldWindows final : public text_automation::DesktopWindows {
 public:
  // The pid is fixed for the object's life, so the process must already be running when this is
  // built.
  explicit FieldWindows(int pid) : pid_(pid) {}
  std::optional<WindowId> activeWindow() override { return kFieldWindow; }
  std::optional<int> windowPid(WindowId window) override {
    return window == kFieldWindow ? std::optional<int>(pid_) : std::nullopt;
  }
  std::optional<std::string> windowTitle(WindowId) override { return std::nullopt; }
  std::optional<std::vector<WindowId>> clientList() override { return std::vector<WindowId>{kFieldWindow}; }
  bool activate(WindowId window, std::chrono::milliseconds) override { return window == kFieldWindow; }
  // The callback is dropped and the subscription is empty, so nothing run through this class hears
  // of a change of window.
  text_automation::Subscription onActiveWindowChanged(std::function<void(std::optional<WindowId>)>) override {
    return {};
  }
  std::optional<std::filesystem::path> executableOf(int) override { return std::nullopt; }

 private:
  int pid_;
};

// The selection methods press no key and touch no clipboard.
class NoKeys final : public text_automation::KeySender {
 public:
  bool sendKey(int, bool) override { return false; }
  bool pressKey(int, text_automation::KeyModifiers) override { return false; }
  bool typeText(std::string_view) override { return false; }
};
class NoClipboard final : public text_automation::ClipboardBridge {
 public:
  std::optional<text_automation::ClipboardSnapshot> snapshot() override { return std::nullopt; }
  bool restore(const text_automation::ClipboardSnapshot&) override { return false; }
  bool setText(std::string_view) override { return false; }
  std::optional<std::string> text() override { return std::nullopt; }
};
// Work handed to post is discarded, and call answers false without running it, so a method that
// needed the GUI thread could not succeed here.
class NoGui final : public text_automation::GuiThread {
 public:
  void post(std::function<void()>) override {}
  bool call(std::function<void()>, std::chrono::milliseconds) override { return false; }
};

class Automation {
 public:
  explicit Automation(int pid)
      : log_(settings()),
        accessibility_(log_),
        windows_(pid),
        seams_(log_),
        context_{accessibility_, windows_, keys_, clipboard_, gui_, seams_.seams(), log_, clock_, teardown_, {}, {}, {}},
        table_(text_automation::MakeAutomationMethodTable()) {
    // Attaching waits until every member is built; the destructor detaches first, while the log
    // and the context still exist.
    accessibility_.attach();
  }
  ~Automation() { accessibility_.detach(); }

  bool started() const { return accessibility_.started(); }

  // Fits only methods that answer before DispatchAutomationCall returns: the callback writes to a
  // local by reference, and that local is read straight afterwards. Without an answer the result
  // is the TEST error, which no expected value equals, so a silent method fails its check.
  MethodResult call(const std::string& method, ChannelValue argument) {
    std::optional<MethodResult> answer;
    text_automation::DispatchAutomationCall(table_, context_, uiruntime::MethodCall{method, std::move(argument)},
                                            [&](MethodResult result) { answer = std::move(result); });
    return answer.value_or(MethodResult::error("TEST", "no answer"));
  }

  // The field's focused element appears once GTK has registered it.
  bool waitForFocusedText() {
    return uiruntime::testing::waitUntil(
        [&] {
          // The probe is a real call: once it succeeds, the caret of the focused field stands at
          // 0, whatever it was before.
          const MethodResult probe = call("setSelection", ChannelMap{{"start", 0}, {"end", 0}});
          return probe.isSuccess();
        },
        kDesktopDeadline);
  }

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  // With file logging off, log lines go to lines_ through a sink that captures this. The object
  // must therefore stay where it was built, which the atomic member ensures by ruling out copy and
  // move.
  NativeLog::Settings settings() {
    NativeLog::Settings s;
    s.file_logging_enabled = [] { return false; };
    s.debug_output = [this](std::string_view line) { lines_.emplace_back(line); };
    return s;
  }

  // Declared ahead of log_ so that it exists before the first line can be written and is destroyed
  // after the log that writes to it.
  std::vector<std::string> lines_;
  NativeLog log_;
  text_automation::AtspiAccessibility accessibility_;
  FieldWindows windows_;
  NoKeys keys_;
  NoClipboard clipboard_;
  NoGui gui_;
  text_automation::NullSeams seams_;
  text_automation::SteadyAutomationClock clock_;
  std::atomic<bool> teardown_{false};
  AutomationContext context_;
  text_automation::MethodTable table_;
};

// Null means either that the answer is no map or that the key is absent. Keep the result alive
// while the pointer is in use.
const ChannelValue* entry(const MethodResult& result, const char* key) {
  const ChannelMap* map = result.value().map();
  return map ? map->find(key) : nullptr;
}

TEST(SelectionOnGtkField, SelectionMethodsOnTheGtkEntryAndTextView) {
  // Declared first and so destroyed last: the automation detaches and the field goes before the
  // desktop they run on.
  TestDesktop desktop;
  ASSERT_TRUE(desktop.ready()) << desktop.problem();
  GtkField field("selection target", "the quick brown fox", "one {{a}} two\n3. {{dose}} end\nthree");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  Automation automation(static_cast<int>(field.pid()));
  ASSERT_TRUE(automation.started());
  ASSERT_TRUE(automation.waitForFocusedText());

  // The entry: a range with its expected text, then a caret.
  EXPECT_EQ(automation.call("setSelection", ChannelMap{{"start", 4}, {"end", 9}, {"expectedText", "quick"}}),
            MethodResult::success(true));
  // The end offset is exclusive: "quick" fills 4 to 8, so the caret rests at 9.
  EXPECT_EQ(field.caret(GtkPart::Entry), 9);
  EXPECT_EQ(automation.call("setSelection", ChannelMap{{"start", 16}, {"end", 16}}), MethodResult::success(true));
  EXPECT_EQ(field.caret(GtkPart::Entry), 16);
  // "brown" spans 10 to 15 in the entry. The caret stands at 16 from the step before, so finding
  // it at 15 shows that this call moved it.
  const MethodResult by_text =
      automation.call("setSelectionByText", ChannelMap{{"text", "brown"}, {"start", 10}, {"targetStart", 10},
                                                       {"targetEnd", 15}, {"windowBefore", 64}, {"windowAfter", 64}});
  ASSERT_TRUE(by_text.isSuccess());
  EXPECT_EQ(*entry(by_text, "selected"), ChannelValue(true)) << describe(by_text);
  EXPECT_EQ(field.caret(GtkPart::Entry), 15);

  // The text view: placeholders forward from the start, the list marker
  // left out.
  ASSERT_TRUE(field.focus(GtkPart::View));
  // The placeholder search runs forward from the caret, so the view's caret is put at 0 to have
  // both placeholders ahead of it.
  ASSERT_TRUE(field.select(GtkPart::View, 0, 0));
  ASSERT_TRUE(uiruntime::testing::waitUntil(
      [&] {
        const MethodResult result = automation.call("setSelection", ChannelMap{{"start", 0}, {"end", 0}});
        return result.isSuccess() && field.caret(GtkPart::View) == 0;
      },
      kDesktopDeadline));
  MethodResult first = automation.call("selectNearestPlaceholder", ChannelMap{{"windowAfterChars", 4096}});
  ASSERT_TRUE(first.value().map()) << describe(first);
  EXPECT_EQ(*entry(first, "nativeSelectedText"), ChannelValue("{{a}}"));
  // "one " takes offsets 0 to 3 and "{{a}}" takes 4 to 8, which leaves the caret at 9.
  EXPECT_EQ(field.caret(GtkPart::View), 9);
  // The same argument gives a different answer because the search goes on from the selection the
  // first call left.
  MethodResult second = automation.call("selectNearestPlaceholder", ChannelMap{{"windowAfterChars", 4096}});
  ASSERT_TRUE(second.value().map()) << describe(second);
  EXPECT_EQ(*entry(second, "nativeSelectedText"), ChannelValue("{{dose}}"));
  // The second line starts at 14 and its marker "3. " takes three characters, so "{{dose}}" runs
  // from 17 to 25. A selection that took in the marker would fail the text check above.
  EXPECT_EQ(field.caret(GtkPart::View), 25);

  // A range the field does not hold is not selected; field text stays out
  // of the log.
  EXPECT_EQ(automation.call("setSelection", ChannelMap{{"start", 500}, {"end", 505}, {"expectedText", "zebra"}}),
            MethodResult::error("UNSUPPORTED", "Focused element does not support selection via UI Automation"));
  // The lines cover the whole run since the Automation was built, including the refused range just
  // before.
  for (const std::string& line : automation.lines()) {
    EXPECT_EQ(line.find("brown"), std::string::npos) << line;
    EXPECT_EQ(line.find("dose}}"), std::string::npos) << line;
  }
  // Selecting must not edit: both texts are compared with what the field was started with.
  EXPECT_EQ(field.text(GtkPart::Entry), "the quick brown fox");
  EXPECT_EQ(field.text(GtkPart::View), "one {{a}} two\n3. {{dose}} end\nthree");
}

}  // namespace
}  // namespace runner::testing
