// The selection methods on real fields: gtk_field's entry and text view,
// and Chromium's textarea and contenteditable, on the test desktop, reached
// through libatspi as the program reaches them. The window in front is
// fixed to the target's process (the window manager's side has tests of its
// own); everything about the field goes over the accessibility bus, and
// what lands is asked of gtk_field itself or read back by the read methods.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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

constexpr WindowId kFieldWindow = 0x100;

// The active window is gtk_field's.
class FieldWindows final : public text_automation::DesktopWindows {
 public:
  void setPid(int pid) { pid_ = pid; }
  std::optional<WindowId> activeWindow() override { return kFieldWindow; }
  std::optional<int> windowPid(WindowId window) override {
    return window == kFieldWindow ? std::optional<int>(pid_) : std::nullopt;
  }
  std::optional<std::string> windowTitle(WindowId) override { return std::nullopt; }
  std::optional<std::vector<WindowId>> clientList() override { return std::vector<WindowId>{kFieldWindow}; }
  bool activate(WindowId window, std::chrono::milliseconds) override { return window == kFieldWindow; }
  text_automation::Subscription onActiveWindowChanged(std::function<void(std::optional<WindowId>)>) override {
    return {};
  }
  std::optional<std::filesystem::path> executableOf(int) override { return std::nullopt; }

 private:
  int pid_ = 0;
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
  bool textFetched() override { return false; }
};
class NoGui final : public text_automation::GuiThread {
 public:
  void post(std::function<void()>) override {}
  bool call(std::function<void()>, std::chrono::milliseconds) override { return false; }
};

// libatspi starts once per process: one for all the tests.
class Automation {
 public:
  Automation()
      : log_(settings()),
        accessibility_(log_),
        seams_(log_),
        context_{accessibility_, windows_, keys_, clipboard_, gui_, seams_.seams(), log_, clock_, teardown_, {}, {}, {}},
        table_(text_automation::MakeAutomationMethodTable()) {
    accessibility_.attach();
  }
  ~Automation() { accessibility_.detach(); }

  bool started() const { return accessibility_.started(); }
  // The program whose window is in front.
  void target(int pid) { windows_.setPid(pid); }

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
          const MethodResult probe = call("setSelection", ChannelMap{{"start", 0}, {"end", 0}});
          return probe.isSuccess();
        },
        kDesktopDeadline);
  }

  const std::vector<std::string>& lines() const { return lines_; }
  // The native log's last lines, for a failure's message.
  std::string lastLines() const {
    std::string out;
    for (std::size_t i = lines_.size() > 30 ? lines_.size() - 30 : 0; i < lines_.size(); ++i) out += lines_[i] + "\n";
    return out;
  }

 private:
  NativeLog::Settings settings() {
    NativeLog::Settings s;
    s.file_logging_enabled = [] { return false; };
    s.debug_output = [this](std::string_view line) { lines_.emplace_back(line); };
    return s;
  }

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

// Chromium showing one local page, its accessibility on, in a profile of
// its own (the password store basic: a keyring prompt would take the
// focus).
class ChromiumPage {
 public:
  explicit ChromiumPage(const QByteArray& html) {
    QFile page(dir_.filePath("page.html"));
    if (!page.open(QIODevice::WriteOnly) || page.write(html) != html.size()) return;
    page.close();
    process_.start("chromium", {"--no-sandbox", "--password-store=basic", "--force-renderer-accessibility",
                                "--user-data-dir=" + dir_.filePath("profile"), "--no-first-run", "--disable-gpu",
                                "--remote-debugging-port=0", "file://" + page.fileName()});
    process_.waitForStarted();
  }
  ~ChromiumPage() {
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished(10000);
  }
  int pid() const { return static_cast<int>(process_.processId()); }

 private:
  QTemporaryDir dir_;
  QProcess process_;
};

// One test desktop and one accessibility client for the process.
class SelectionOnLiveFields : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new TestDesktop;
    if (desktop_->ready()) automation_ = new Automation;
  }
  static void TearDownTestSuite() {
    delete automation_;
    automation_ = nullptr;
    delete desktop_;
    desktop_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(desktop_->ready()) << desktop_->problem();
    ASSERT_TRUE(automation_->started());
  }
  static TestDesktop* desktop_;
  static Automation* automation_;
};
TestDesktop* SelectionOnLiveFields::desktop_ = nullptr;
Automation* SelectionOnLiveFields::automation_ = nullptr;

const ChannelValue* entry(const MethodResult& result, const char* key) {
  const ChannelMap* map = result.value().map();
  return map ? map->find(key) : nullptr;
}

TEST_F(SelectionOnLiveFields, SelectionMethodsOnTheGtkEntryAndTextView) {
  GtkField field("selection target", "the quick brown fox", "one {{a}} two\n3. {{dose}} end\nthree");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  Automation& automation = *automation_;
  automation.target(static_cast<int>(field.pid()));
  ASSERT_TRUE(automation.waitForFocusedText()) << automation.lastLines();

  // The entry: a range with its expected text, then a caret.
  EXPECT_EQ(automation.call("setSelection", ChannelMap{{"start", 4}, {"end", 9}, {"expectedText", "quick"}}),
            MethodResult::success(true));
  EXPECT_EQ(field.caret(GtkPart::Entry), 9);
  EXPECT_EQ(automation.call("setSelection", ChannelMap{{"start", 16}, {"end", 16}}), MethodResult::success(true));
  EXPECT_EQ(field.caret(GtkPart::Entry), 16);
  const MethodResult by_text =
      automation.call("setSelectionByText", ChannelMap{{"text", "brown"}, {"start", 10}, {"targetStart", 10},
                                                       {"targetEnd", 15}, {"windowBefore", 64}, {"windowAfter", 64}});
  ASSERT_TRUE(by_text.isSuccess());
  EXPECT_EQ(*entry(by_text, "selected"), ChannelValue(true)) << describe(by_text);
  EXPECT_EQ(field.caret(GtkPart::Entry), 15);

  // The text view: placeholders forward from the start, the list marker
  // left out.
  ASSERT_TRUE(field.focus(GtkPart::View));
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
  EXPECT_EQ(field.caret(GtkPart::View), 9);
  MethodResult second = automation.call("selectNearestPlaceholder", ChannelMap{{"windowAfterChars", 4096}});
  ASSERT_TRUE(second.value().map()) << describe(second);
  EXPECT_EQ(*entry(second, "nativeSelectedText"), ChannelValue("{{dose}}"));
  EXPECT_EQ(field.caret(GtkPart::View), 25);

  // A range the field does not hold is not selected; field text stays out
  // of the log.
  EXPECT_EQ(automation.call("setSelection", ChannelMap{{"start", 500}, {"end", 505}, {"expectedText", "zebra"}}),
            MethodResult::error("UNSUPPORTED", "Focused element does not support selection via UI Automation"));
  for (const std::string& line : automation.lines()) {
    EXPECT_EQ(line.find("brown"), std::string::npos) << line;
    EXPECT_EQ(line.find("dose}}"), std::string::npos) << line;
  }
  EXPECT_EQ(field.text(GtkPart::Entry), "the quick brown fox");
  EXPECT_EQ(field.text(GtkPart::View), "one {{a}} two\n3. {{dose}} end\nthree");
}

// The field's selection as the read methods see it, in document offsets.
std::optional<std::pair<int, int>> readSelection(Automation& automation) {
  const MethodResult info = automation.call(
      "getFocusedTextInfo", ChannelMap{{"windowBeforeChars", 4096}, {"windowAfterChars", 4096}});
  const ChannelValue* start = entry(info, "selectionStart");
  const ChannelValue* end = entry(info, "selectionEnd");
  if (!start || !end || !start->get<std::int32_t>() || !end->get<std::int32_t>()) return std::nullopt;
  return std::make_pair(*start->get<std::int32_t>(), *end->get<std::int32_t>());
}

TEST_F(SelectionOnLiveFields, SelectionMethodsInChromiumFields) {
  Automation& automation = *automation_;
  {
    ChromiumPage page("<!doctype html><title>t</title><textarea autofocus>alpha beta gamma beta</textarea>");
    automation.target(page.pid());
    ASSERT_TRUE(automation.waitForFocusedText()) << automation.lastLines();
    EXPECT_EQ(automation.call("setSelection", ChannelMap{{"start", 17}, {"end", 21}, {"expectedText", "beta"}}),
              MethodResult::success(true));
    EXPECT_EQ(readSelection(automation), std::make_pair(17, 21));
    const MethodResult by_text = automation.call(
        "setSelectionByText", ChannelMap{{"text", "beta"}, {"start", 6}, {"targetStart", 6}, {"targetEnd", 10},
                                         {"windowBefore", 64}, {"windowAfter", 64}});
    EXPECT_EQ(*entry(by_text, "selected"), ChannelValue(true)) << describe(by_text);
    EXPECT_EQ(readSelection(automation), std::make_pair(6, 10));
  }
  {
    ChromiumPage page(
        "<!doctype html><title>e</title><body onload=\"document.getElementById('e').focus()\">"
        "<div id=e contenteditable=true><p>Dose: {{dose}}</p><p>Route: {{route}}</p></div>");
    automation.target(page.pid());
    ASSERT_TRUE(automation.waitForFocusedText()) << automation.lastLines();
    MethodResult first = automation.call("selectNearestPlaceholder", ChannelMap{{"windowAfterChars", 4096}});
    ASSERT_TRUE(first.value().map()) << describe(first);
    EXPECT_EQ(*entry(first, "nativeSelectedText"), ChannelValue("{{dose}}"));
    EXPECT_EQ(readSelection(automation), std::make_pair(6, 14));
    MethodResult second = automation.call("selectNearestPlaceholder", ChannelMap{{"windowAfterChars", 4096}});
    ASSERT_TRUE(second.value().map()) << describe(second);
    EXPECT_EQ(*entry(second, "nativeSelectedText"), ChannelValue("{{route}}"));
    EXPECT_EQ(readSelection(automation), std::make_pair(22, 31));
  }
}

}  // namespace
}  // namespace runner::testing
